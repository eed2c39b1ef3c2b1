// The locate editor's window over the sample project: its lists show the model, its buttons run
// the operations, Cancel restores the locate list, and the import dialog's choice.
#include "ide/options/link_locate_dialog.h"

#include "dialog_test.h"
#include "editor/editor_window.h"
#include "editor/engine.h"
#include "platform/base/process.h"
#include "platform/base/registered_messages.h"
#include "tests/ide/options/options_test_support.h"

namespace {

using options::LinkLocate;
using options::LinkLocateImport;
using options::LocateModel;

// Runs the locate window over the sample project's linker record and compares three things: what
// the lists show, what the model behind them holds, and the location indexes in the record
// afterwards. User actions go in as button clicks, drags and key presses, and each window is ended
// with OK or Cancel inside its callback, after which the record is read. One test opens the window
// under a main frame instead, because exporting to an editor sends that frame a message and
// expects an editor back.
class LocateWindow : public options_test::DialogTest {
protected:
    options_test::SampleProject sample;
    project::linkFDX& record = sample.form.linkOptions;
    LinkLocate dialog;
};

TEST_F(LocateWindow, ButtonsRunTheOperationsAndCancelRestores) {
    ASSERT_EQ(sample.readResult, 0);
    std::vector<std::int32_t> before;
    // The numbers are copied, since the list holds pointers and an entry looked at later would
    // show its changed index.
    for (const auto& entry : record.locateList) before.push_back(entry->locationIndex);
    const int result = Run<LinkLocate, project::linkFDX>(dialog, &record, [](LinkLocate& d) {
        WListView* located = d.Located();
        ASSERT_EQ(located->GetRowCount(), static_cast<int>(d.model.Rows().size()));
        EXPECT_FALSE(d.Control(LinkLocate::kRight)->IsVisible());  // every module is located
        EXPECT_TRUE(d.Control(LinkLocate::kExport)->IsEnabled());
        EXPECT_EQ(located->GetCellText(0, 0), "cstart.obj");
        // Counted from the end, so the number is tied to how many rows follow the first segment in
        // the sample; modules in front of it may come and go.
        const int code = static_cast<int>(d.model.Rows().size()) - 10;  // the first segment
        EXPECT_EQ(located->GetCellText(code, 1), "CODE");
        EXPECT_EQ(located->GetCellText(code, 2), "01100");
        // The model selects row 1 at opening when there are more than two rows; without this, Left
        // would take that row as well.
        located->ClearSelection();
        located->SetSelected(0);
        d.Button(LinkLocate::kLeft)->Click();
        EXPECT_EQ(d.ListBox(LinkLocate::kModules)->GetItemText(0), "cstart.obj");
        // One unlocated module is enough to bring Right back and to block the export, which needs
        // every module located.
        EXPECT_TRUE(d.Control(LinkLocate::kRight)->IsVisible());
        EXPECT_FALSE(d.Control(LinkLocate::kExport)->IsEnabled());
        EXPECT_TRUE(wtesting::SaveImage(d, OutputFile("link-locate.png")));
        d.Button(LinkLocate::kCancel)->Click();
    });
    EXPECT_EQ(result, 0);
    std::vector<std::int32_t> after;
    for (const auto& entry : record.locateList) after.push_back(entry->locationIndex);
    EXPECT_EQ(after, before);

    // OK keeps a move.
    Run<LinkLocate, project::linkFDX>(dialog, &record, [](LinkLocate& d) {
        d.Located()->ClearSelection();
        d.Located()->SetSelected(1);
        d.Button(LinkLocate::kDown)->Click();
        d.Button(LinkLocate::kOk)->Click();
    });
    // Row 1 went down one place: main.c from 1 to 2, and table.c from 2 to 1 to fill the gap.
    EXPECT_EQ(sample.Item("main.c").locationIndex, 2);
    EXPECT_EQ(sample.Item("table.c").locationIndex, 1);
}

// Modules and located rows go between the lists by dragging, the rows show their images and the
// controls follow the dialog's size.
TEST_F(LocateWindow, DragsBetweenTheListsRowImagesAndResizing) {
    ASSERT_EQ(sample.readResult, 0);
    Run<LinkLocate, project::linkFDX>(dialog, &record, [](LinkLocate& d) {
        WListView* located = d.Located();
        WListBox* modules = d.ListBox(LinkLocate::kModules);
        const int rows = located->GetRowCount();
        ASSERT_GE(rows, 3);
        // Reads the images from the control itself, so comparing them with RowImages checks that
        // the list was refreshed after each change of the model.
        auto images = [&] {
            std::vector<int> shown;
            for (int row = 0; row < located->GetRowCount(); ++row)
                shown.push_back(located->GetRowImage(row));
            return shown;
        };
        EXPECT_EQ(images(), d.model.RowImages());
        EXPECT_EQ(images().front(), LocateModel::kFirstImage);
        EXPECT_EQ(images().back(), LocateModel::kLastImage);
        // Measured anew at each call, because rows shift as modules leave and return.
        auto middle = [&](int row) {
            const WRect cell = located->GetCellRectangle(row, 0);
            return WPoint{cell.x + cell.w / 2, cell.y + cell.h / 2};
        };

        // A located module dragged onto the modules list is unlocated.
        wtesting::DragTo(*located, middle(0), *modules, {20, 40});
        wtesting::ProcessEvents();
        ASSERT_EQ(modules->GetCount(), 1);
        EXPECT_EQ(modules->GetItemText(0), "cstart.obj");
        // Exactly one row has gone, the one that now stands in the modules list.
        EXPECT_EQ(located->GetRowCount(), rows - 1);
        EXPECT_EQ(images(), d.model.RowImages());
        // Rows dropped on their own list stay.
        wtesting::DragTo(*located, middle(0), *located, middle(2));
        EXPECT_EQ(located->GetRowCount(), rows - 1);
        // The module dragged back onto the second row is located after it.
        const std::string second = located->GetCellText(1, 0);
        wtesting::DragTo(*modules, {10, 5}, *located, middle(1));
        wtesting::ProcessEvents();
        EXPECT_EQ(modules->GetCount(), 0);
        ASSERT_EQ(located->GetRowCount(), rows);
        EXPECT_EQ(located->GetCellText(1, 0), second);
        EXPECT_EQ(located->GetCellText(2, 0), "cstart.obj");
        EXPECT_EQ(images(), d.model.RowImages());

        // Wider and taller: the located list takes the width, both lists the height, OK and
        // Cancel keep their distance to the corner, Up and Down to the bottom.
        const WRect list = located->GetRectangle(), left = modules->GetRectangle();
        const WRect ok = d.Control(LinkLocate::kOk)->GetRectangle();
        const WRect up = d.Control(LinkLocate::kUp)->GetRectangle();
        const WRect right = d.Control(LinkLocate::kRight)->GetRectangle();
        const WRect frame = d.GetRectangle();
        // Width and height grow by different amounts, so a control that follows the wrong
        // direction is noticed.
        d.SetSize(frame.w + 120, frame.h + 80);
        wtesting::ProcessEvents();
        EXPECT_EQ(located->GetRectangle().w, list.w + 120);
        EXPECT_EQ(located->GetRectangle().h, list.h + 80);
        EXPECT_EQ(modules->GetRectangle().w, left.w);
        EXPECT_EQ(modules->GetRectangle().h, left.h + 80);
        EXPECT_EQ(d.Control(LinkLocate::kOk)->GetRectangle().x, ok.x + 120);
        EXPECT_EQ(d.Control(LinkLocate::kOk)->GetRectangle().y, ok.y + 80);
        EXPECT_EQ(d.Control(LinkLocate::kUp)->GetRectangle().x, up.x);
        EXPECT_EQ(d.Control(LinkLocate::kUp)->GetRectangle().y, up.y + 80);
        // Right moves by half of the added height, 80 / 2 = 40, which keeps it at the same
        // relative place beside the lists.
        EXPECT_EQ(d.Control(LinkLocate::kRight)->GetRectangle().y, right.y + 40);
        EXPECT_TRUE(wtesting::SaveImage(d, OutputFile("link-locate-resized.png")));
        d.Button(LinkLocate::kCancel)->Click();
    });
}

TEST_F(LocateWindow, KeysLocateAndUnlockAndTheTextGoesIntoAnEditor) {
    // The main window's side of "CMDopenFileOrvane": the file's editor, new when it is missing.
    WMDIParent frame;
    ASSERT_TRUE(frame.Create("Orvane", 800, 600));
    std::string asked;
    Editor* shown = nullptr;
    frame.AddEventHandler(WEventId::Message, [&](WEventData& d) {
        // Other messages are passed on unhandled; only the registered one is answered here.
        if (d.message != platform::registerWindowMessage("CMDopenFileOrvane")) return false;
        // The path arrives as a character pointer in wParam and is copied into a string, so the
        // test can still compare it after the message is over.
        asked = reinterpret_cast<const char*>(d.wParam);
        Editor::OpenEditor(shown, &frame, asked, 0, false);
        // The editor goes back to the sender as the result of the message; the export then has
        // somewhere to put its text.
        d.result = reinterpret_cast<intptr_t>(shown);
        return true;
    });
    // Set up before Create, which does not return until this callback has closed the dialog.
    wtesting::OnNextModal([](WDialog& form) {
        auto& d = dynamic_cast<LinkLocate&>(form);
        d.Located()->ClearSelection();
        d.Located()->SetSelected(0);
        // Ctrl+U acts as Left does: row 0, cstart.obj, moves to the modules list.
        wtesting::PressKey(d, 'U', FCONTROL);
        EXPECT_EQ(d.model.Modules().size(), 1u);
        d.ListBox(LinkLocate::kModules)->SetSelected(0);
        d.Located()->ClearSelection();
        d.Located()->SetSelected(0);
        // Ctrl+L acts as Right does and puts the module after the selected row. Row 0 is selected,
        // so cstart.obj comes back as row 1 and not in its old place.
        wtesting::PressKey(d, 'L', FCONTROL);
        EXPECT_TRUE(d.model.Modules().empty());
        EXPECT_EQ(d.model.Rows()[1].texts[0], "cstart.obj");
        d.RunExport(LinkLocate::kToEditor);
        d.Button(LinkLocate::kCancel)->Click();
    });
    // Create is called directly instead of through Run, so that the frame with the message handler
    // is the parent.
    ASSERT_TRUE(dialog.Create(&frame, &record));
    EXPECT_EQ(asked, (sample.Folder() / "calc.link").string());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->engine(), nullptr);
    const std::string text = shown->engine()->wholeText();
    // Lines end in "\r\n", so the text up to the first '\r' is the first line: the library folder
    // under the program folder.
    EXPECT_EQ(text.substr(0, text.find('\r')), "-l'" + platform::programFolder() + "/Lib'");
    EXPECT_NE(text.find("\r\n'cstart.obj'\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(sample.Folder() / "calc.link"));  // nothing on disk
    frame.Destroy();
}

TEST_F(LocateWindow, TheImportChoiceIsAskedEachTime) {
    LinkLocateImport import;
    std::uint32_t choice = 0;
    const int result =
        Run<LinkLocateImport, std::uint32_t>(import, &choice, [](LinkLocateImport& d) {
            EXPECT_EQ(d.GetText(), "Importing modules");
            EXPECT_TRUE(d.OptionButton(LinkLocateImport::kShowNoMatch)->GetCheck());
            // Choosing this button and pressing OK turns choice from 0 into 1, the value checked
            // after the run.
            d.OptionButton(LinkLocateImport::kNoPrompts)->SetCheck(true);
            EXPECT_TRUE(wtesting::SaveImage(d, OutputFile("link-locate-import.png")));
            d.Button(LinkLocateImport::kOk)->Click();
        });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(choice, 1u);
}

}  // namespace
