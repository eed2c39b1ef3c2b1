/*
 * Drives dialogs, modeless forms and MDI windows from the outside and checks what the program sees
 * afterwards. A shared template describes the controls; the sample dialog makes them in its Create
 * handler, binds them to a record owned by the test, loads them, and stores them back when OK is
 * clicked. Creating a modal dialog returns only once it has ended, so tests that look inside queue
 * a callback with OnNextModal first and compare records, captured locals and the return value
 * afterwards. Modeless forms return at once, and their tests run the event handling themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

struct SampleFDX {
    std::string name = "first";
    bool verbose = false;
    // Matches the value bound to kLarge, so that option starts checked.
    uint32_t model = 2;
    // Row index into the combo box, not the rate itself: 1 stands for "19200".
    int32_t rate = 1;
    // Row index into the folder list, -1 while no row is chosen.
    int32_t port = -1;
    std::vector<std::string> folders{"/usr/include", "/opt/lib"};
};

// The template and the GetControl lookups meet through these numbers, so a control must carry the
// same id in both. The labels and the group box use plain numbers in the table because no code
// looks them up.
enum {
    kName = 102,
    kVerbose = 103,
    kSmall = 105,
    kLarge = 106,
    kRate = 108,
    kFolders = 110,
    kOk = 111,
    kCancel = 112
};

WDialogTemplate sampleTemplate() {
    WDialogTemplate t;
    t.caption = "Sample options";
    t.cx = 220;
    t.cy = 150;
    // Each row is kind, id, text, x, y, width, height and style, with positions in dialog units.
    // WS_GROUP on kSmall opens a group that kLarge joins by leaving the flag out; giving kLarge
    // the flag too would let both be checked.
    t.controls = {
        {WControlKind::Label, 101, "&Name:", 7, 9, 40, 8, 0},
        {WControlKind::TextBox, kName, "", 50, 7, 100, 12, 0},
        {WControlKind::CheckBox, kVerbose, "&Verbose", 7, 26, 80, 10, 0},
        {WControlKind::GroupBox, 104, "Model", 7, 40, 100, 40, 0},
        {WControlKind::OptionButton, kSmall, "&Small", 14, 52, 80, 10, WS_GROUP},
        {WControlKind::OptionButton, kLarge, "&Large", 14, 64, 80, 10, 0},
        {WControlKind::Label, 107, "&Rate:", 115, 42, 30, 8, 0},
        {WControlKind::ComboBox, kRate, "", 145, 40, 65, 60, CBS_DROPDOWNLIST},
        {WControlKind::Label, 109, "&Folders:", 7, 86, 50, 8, 0},
        {WControlKind::ListBox, kFolders, "", 7, 96, 150, 46, 0},
        {WControlKind::CommandButton, kOk, "OK", 163, 110, 50, 14, BS_DEFPUSHBUTTON},
        {WControlKind::CommandButton, kCancel, "Cancel", 163, 128, 50, 14, BS_CANCEL},
    };
    return t;
}

// A dialog of the usual shape: controls from the table, bound to the record, OK stores them.
class SampleDialog : public WDialog {
public:
    // Only registers a handler; no control exists until the window raises Create. The bindings
    // point straight into the record, so it must outlive the dialog.
    explicit SampleDialog(SampleFDX* record) : record_(record) {
        AddEventHandler(WEventId::Create, [this](WEventData&) {
            // Has to come first, because the lookups below use the returned pointers without
            // testing them.
            CreateControls();
            auto* name = static_cast<WTextBox*>(GetControl(kName));
            name->SetDataSource(&record_->name);
            name->SetName("name");
            static_cast<WCheckBox*>(GetControl(kVerbose))->SetDataSource(&record_->verbose);
            // The second argument is what the record receives when this option is the checked one:
            // picking kSmall stores 1 in model, picking kLarge stores 2.
            static_cast<WOptionButton*>(GetControl(kSmall))->SetDataSource(&record_->model, 1);
            static_cast<WOptionButton*>(GetControl(kLarge))->SetDataSource(&record_->model, 2);
            auto* rate = static_cast<WComboBox*>(GetControl(kRate));
            // The rows must exist before the controls are loaded, since the bound value selects
            // one of them by index.
            for (const char* r : {"9600", "19200", "57600", "115200"}) rate->Add(r);
            rate->SetDataSource(&record_->rate);
            auto* folders = static_cast<WListBox*>(GetControl(kFolders));
            // Two bindings on one list: the entries supply the rows, the data source holds the
            // index of the selected row.
            folders->SetEntriesSource(&record_->folders);
            folders->SetDataSource(&record_->port);
            // Copies the record into the controls, so it follows all the bindings.
            FDXInitializeControls();
            GetControl(kOk)->AddEventHandler(WEventId::Click, [this](WEventData&) {
                // Copies the controls back into the record. If that reports failure the dialog
                // stays open, and 1 is returned only after a successful store.
                if (FDXUpdateControls()) Dismiss(1);
                return true;
            });
            GetControl(kCancel)->AddEventHandler(WEventId::Click, [this](WEventData&) {
                // Leaves without copying anything back, so edits made in the controls never reach
                // the record.
                Dismiss(0);
                return true;
            });
            return false;
        });
    }

private:
    // Not owned; the tests keep the record on their stack, declared before the dialog.
    SampleFDX* record_;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override { wtesting::EnsureApplication(); }
};

TEST_F(FormTest, ControlsArePlacedInDialogUnitsOfTheFormFont) {
    SampleFDX record;
    SampleDialog dialog(&record);
    WRect nameRect, okRect;
    WDialogUnits units;
    // The rectangles are copied out here because the controls are gone by the time Create returns.
    wtesting::OnNextModal([&](WDialog& d) {
        units = d.GetDialogUnits();
        nameRect = static_cast<WForm&>(d).GetControl(kName)->GetRectangle();
        okRect = static_cast<WForm&>(d).GetControl(kOk)->GetRectangle();
        EXPECT_TRUE(wtesting::SaveImage(d, ORVANE_TEST_OUTPUT_DIR "/form_sample.png"));
        // Ends the modal dialog; Create could not return to the checks below without it.
        d.Dismiss(0);
    });
    ASSERT_TRUE(dialog.Create(nullptr, sampleTemplate()));
    // The template names no font, and the dialog is expected to measure with this one.
    WDialogUnits expected = WDialogUnits::ForFont(WFont::FromDescription("8.MS Sans Serif"));
    // Guards the comparisons below: with metrics of zero, every rectangle would be zero and match
    // for no good reason.
    EXPECT_GT(expected.averageCharWidth, 2);
    EXPECT_GT(expected.charHeight, 6);
    EXPECT_EQ(units.averageCharWidth, expected.averageCharWidth);
    EXPECT_EQ(nameRect, (WRect{expected.X(50), expected.Y(7), expected.X(100), expected.Y(12)}));
    EXPECT_EQ(okRect, (WRect{expected.X(163), expected.Y(110), expected.X(50), expected.Y(14)}));
    // x = units * average width / 4, y = units * height / 8
    EXPECT_EQ(expected.X(40), (40 * expected.averageCharWidth + 2) / 4);
    // 16 is a whole multiple of 8, so no rounding enters. The 2 added in the line above rounds to
    // the nearest pixel, but at 40 units it changes nothing: with a width of 6, 242 / 4 is still
    // 60.
    EXPECT_EQ(expected.Y(16), 2 * expected.charHeight);
}

TEST_F(FormTest, ButtonCaptionsChangeOnTheButtonNotTheForm) {
    SampleFDX record;
    SampleDialog dialog(&record);
    wtesting::OnNextModal([](WDialog& d) {
        // The captions the table gave them.
        EXPECT_EQ(static_cast<WForm&>(d).GetControl(kVerbose)->GetText(), "&Verbose");
        EXPECT_EQ(static_cast<WForm&>(d).GetControl(kSmall)->GetText(), "&Small");
        // One of each button kind: check box, option button and command button. The ampersand must
        // come back unchanged, as in "COM&103".
        for (int id : {kVerbose, kSmall, kOk}) {
            WControl* button = static_cast<WForm&>(d).GetControl(id);
            button->SetText("COM&" + std::to_string(id));
            EXPECT_EQ(button->GetText(), "COM&" + std::to_string(id));
        }
        // Read after all three changes, so a caption that landed on the form instead would show
        // here.
        EXPECT_EQ(d.GetText(), "Sample options");
        d.Dismiss(0);
    });
    ASSERT_TRUE(dialog.Create(nullptr, sampleTemplate()));
}

TEST_F(FormTest, ModalDialogLoadsTakesInputAndStoresOnEnter) {
    SampleFDX record;
    SampleDialog dialog(&record);
    std::string shownName, shownFolder;
    bool largeChecked = false;
    wtesting::OnNextModal([&](WDialog& d) {
        auto& form = static_cast<WForm&>(d);
        auto* name = static_cast<WTextBox*>(form.GetControl(kName));
        shownName = name->GetText();
        shownFolder = static_cast<WListBox*>(form.GetControl(kFolders))->GetItemText(1);
        largeChecked = static_cast<WOptionButton*>(form.GetControl(kLarge))->GetCheck();
        name->SetFocus();
        // Selecting the old text makes the typed characters replace "first" instead of joining it.
        name->SelectAll();
        wtesting::TypeText(*name, "board7");
        wtesting::Click(*form.GetControl(kVerbose), {5, 5});
        wtesting::Click(*form.GetControl(kSmall), {5, 5});
        // Row 3 is "115200"; the record is expected to receive the 3.
        static_cast<WComboBox*>(form.GetControl(kRate))->SetSelected(3);
        static_cast<WListBox*>(form.GetControl(kFolders))->SetSelected(0);
        // Enter in the text box presses the default button, whose Click handler stores the
        // controls and dismisses with 1.
        wtesting::PressKey(*name, VK_RETURN);
    });
    ASSERT_TRUE(dialog.Create(nullptr, sampleTemplate()));
    EXPECT_EQ(dialog.GetReturnValue(), 1);
    EXPECT_EQ(shownName, "first");
    EXPECT_EQ(shownFolder, "/opt/lib");
    EXPECT_TRUE(largeChecked);
    EXPECT_EQ(record.name, "board7");
    EXPECT_TRUE(record.verbose);
    EXPECT_EQ(record.model, 1u);  // the option buttons of one group exclude each other
    EXPECT_EQ(record.rate, 3);
    EXPECT_EQ(record.port, 0);
    EXPECT_FALSE(dialog.IsValid());  // the window is gone once the dialog ended
}

TEST_F(FormTest, EscapePressesTheCancelButtonAndStoresNothing) {
    SampleFDX record;
    SampleDialog dialog(&record);
    wtesting::OnNextModal([&](WDialog& d) {
        auto* name = static_cast<WTextBox*>(static_cast<WForm&>(d).GetControl(kName));
        name->SetText("changed");
        // Escape goes to the button marked BS_CANCEL, which dismisses with 0. The changed text was
        // only in the control, so the record keeps "first".
        wtesting::PressKey(*name, VK_ESCAPE);
    });
    ASSERT_TRUE(dialog.Create(nullptr, sampleTemplate()));
    EXPECT_EQ(dialog.GetReturnValue(), 0);
    EXPECT_EQ(record.name, "first");
}

// No callback is queued here, so nothing would ever dismiss the dialog if it waited.
TEST_F(FormTest, WithoutADisplayAModalDialogEndsAsCancelled) {
    SampleFDX record;
    SampleDialog dialog(&record);
    ASSERT_TRUE(dialog.Create(nullptr, sampleTemplate()));  // returns instead of waiting for nobody
    EXPECT_EQ(dialog.GetReturnValue(), 0);
    EXPECT_FALSE(dialog.IsValid());
    EXPECT_EQ(record.name, "first");
}

TEST_F(FormTest, QuitEndsTheRunningLoopAndLeavesLaterDialogsAbleToRun) {
    WModelessDialog form;
    ASSERT_TRUE(form.Create(nullptr, sampleTemplate()));
    form.AddEventHandler(WEventId::User, [](WEventData& d) {
        WApplication::Quit(int(d.wParam));
        return true;
    });
    // Posted before the loop starts; the event waits in the queue until Run delivers it, and the 3
    // travels through Quit to Run's result.
    form.PostUserEvent(3);
    EXPECT_EQ(WApplication::Run(), 3);
    // Asked with no loop running, as when the main window goes after the loop ended.
    WApplication::Quit(0);
    // A quit request left pending would end the first dialog before its callback ran. The second
    // round shows that a finished dialog leaves nothing behind either.
    for (int round = 0; round < 2; ++round) {
        SampleFDX record;
        SampleDialog dialog(&record);
        bool shown = false;
        wtesting::OnNextModal([&](WDialog& d) {
            shown = true;
            d.Dismiss(1);
        });
        ASSERT_TRUE(dialog.Create(nullptr, sampleTemplate()));
        EXPECT_TRUE(shown) << round;
        EXPECT_EQ(dialog.GetReturnValue(), 1) << round;
    }
}

TEST_F(FormTest, AcceleratorsRaiseTheFormsCommandWithHighWordOne) {
    WModelessDialog form;
    WDialogTemplate t = sampleTemplate();
    ASSERT_TRUE(form.Create(nullptr, t));
    // This form has no Create handler to make its controls, so the test does it after the window
    // exists.
    form.CreateControls();
    // Each entry is a key, its modifiers and the command id to raise.
    form.SetAcceleratorTable(WAcceleratorTable({{'L', FCONTROL, 4001}, {VK_DELETE, 0, 4002}}));
    std::vector<intptr_t> commands;
    form.AddEventHandler(WEventId::Command, [&](WEventData& d) {
        commands.push_back(d.wParam);
        return true;
    });
    // (An edit field keeps its own editing keys, such as Delete, as users expect.)
    WControl* box = form.GetControl(kVerbose);
    box->SetFocus();
    wtesting::ProcessEvents();
    wtesting::PressKey(*box, 'L', FCONTROL);
    wtesting::PressKey(*box, VK_DELETE);
    ASSERT_EQ(commands.size(), 2u);
    // The high word marks the command as coming from an accelerator: 65536 + 4001 = 69537.
    EXPECT_EQ(commands[0], (1 << 16) | 4001);
    EXPECT_EQ(commands[1], (1 << 16) | 4002);
}

TEST_F(FormTest, MdiChildrenActivateAndCloseThroughTheirHandlers) {
    WMDIParent frame;
    ASSERT_TRUE(frame.Create("Frame", 640, 480));
    frame.Show();
    WDialogTemplate t;
    t.caption = "View";
    t.cx = 120;
    t.cy = 60;
    WMDIChild first, second;
    int created = 0, destroyed = 0;
    for (WMDIChild* c : {&first, &second}) {
        // The comma expression counts the event and then returns false, so the handler does not
        // claim it.
        c->AddEventHandler(WEventId::Create, [&](WEventData&) { return ++created, false; });
        c->AddEventHandler(WEventId::Destroy, [&](WEventData&) { return ++destroyed, false; });
    }
    ASSERT_TRUE(first.Create(&frame, t));
    ASSERT_TRUE(second.Create(&frame, t));
    EXPECT_EQ(created, 2);
    EXPECT_EQ(frame.GetChildren().size(), 2u);
    // The second child was created last, so activating the first shows a real change.
    first.Activate();
    wtesting::ProcessEvents();
    EXPECT_EQ(frame.GetActiveChild(), &first);
    EXPECT_TRUE(wtesting::SaveImage(frame, ORVANE_TEST_OUTPUT_DIR "/mdi_frame.png"));

    // A Close handler that takes the close keeps the window.
    WHandlerId keep = second.AddEventHandler(WEventId::Close, [](WEventData&) { return true; });
    second.Close();
    EXPECT_TRUE(second.IsValid());
    // While this handler stays registered, the next Close would be refused as well.
    second.RemoveEventHandler(keep);
    second.Close();
    EXPECT_FALSE(second.IsValid());
    // One, not two: the refused close raised no Destroy, and the first child is still open.
    EXPECT_EQ(destroyed, 1);
    wtesting::ProcessEvents();
    EXPECT_EQ(frame.GetChildren().size(), 1u);
}

TEST_F(FormTest, UserEventsArriveFromTheEventLoop) {
    WModelessDialog form;
    ASSERT_TRUE(form.Create(nullptr, sampleTemplate()));
    std::vector<intptr_t> got;
    form.AddEventHandler(WEventId::User, [&](WEventData& d) {
        got.push_back(d.wParam);
        return true;
    });
    form.PostUserEvent(7);
    form.PostUserEvent(9);
    // Posting only queues; the handler must not run inside PostUserEvent.
    EXPECT_TRUE(got.empty());
    wtesting::ProcessEvents();
    EXPECT_EQ(got, (std::vector<intptr_t>{7, 9}));
}

TEST_F(FormTest, MessagesFromAWorkerThreadReachTheWindowOnItsThread) {
    WModelessDialog form;
    ASSERT_TRUE(form.Create(nullptr, sampleTemplate()));
    const uint32_t kUpdate = 0xC123;
    std::vector<std::pair<intptr_t, bool>> got;
    std::thread::id uiThread = std::this_thread::get_id();
    form.AddEventHandler(WEventId::Message, [&](WEventData& d) {
        if (d.message != kUpdate) return false;
        got.push_back({d.wParam, std::this_thread::get_id() == uiThread});
        // Becomes the return value of SendMessage, so 21 is answered with 42.
        d.result = d.wParam * 2;
        return true;
    });
    std::atomic<bool> finished{false};
    intptr_t answer = 0;
    std::thread worker([&] {
        // Posting returns at once while sending waits for the answer. Both go through the window's
        // thread, so 1 must arrive before 21.
        form.PostMessage(kUpdate, 1, 0);
        answer = form.SendMessage(kUpdate, 21, 0);  // waits for the window's thread
        bool ranOnUi = false;
        // The last argument makes the worker wait; it reads a local that the function writes
        // through a reference.
        WApplication::Invoke([&] { ranOnUi = std::this_thread::get_id() == uiThread; }, true);
        EXPECT_TRUE(ranOnUi);
        finished = true;
    });
    // This thread must keep handling events while the worker runs. Joining straight away would
    // deadlock, since SendMessage and Invoke both wait for this thread.
    WApplication::WaitWhileHandlingEvents([&] { return finished.load(); });
    // The answer is a plain variable, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(got, (std::vector<std::pair<intptr_t, bool>>{{1, true}, {21, true}}));  // in order
    // Comes after the check of the recorded messages, because this call adds a third one.
    EXPECT_EQ(form.SendMessage(kUpdate, 5, 0), 10);  // on the window's own thread: at once
}

// A long choice laid out in a tall box wraps inside it: the caption reaches the box's lower part,
// and a click there picks the choice. A caption that fits stays on its line.
TEST_F(FormTest, LongCaptionsOfTallChoicesWrapInsideTheirBoxes) {
    WDialogTemplate t;
    t.caption = "Choices";
    t.cx = 200;
    t.cy = 110;
    const std::string longText =
        "Create a located and linked output file for the target, which needs the linker to "
        "combine the modules and the library routines they call.";
    t.controls = {
        {WControlKind::OptionButton, 101, longText, 7, 7, 150, 30, WS_GROUP},
        {WControlKind::OptionButton, 102, "Short", 7, 40, 150, 30, 0},
        {WControlKind::CheckBox, 103, longText, 7, 73, 150, 30, 0},
    };
    WModelessDialog form;
    ASSERT_TRUE(form.Create(nullptr, t));
    form.CreateControls();
    form.Show();
    // Lets the form lay out and paint before its pixels are read.
    wtesting::ProcessEvents();
    // Something dark drawn in the lowest fifth of the box, right of its indicator.
    auto inkLow = [](WWindow& box) {
        const WRect r = box.GetClientRectangle();
        // For a box 50 pixels high this scans rows 40 to 48, leaving out the bottom edge.
        for (int y = r.h * 4 / 5; y < r.h - 1; ++y)
            for (int x = r.w / 5; x < r.w - 1; x += 2) {
                const WColor c = wtesting::PixelAt(box, {x, y});
                // The three channels add up to 765 for white, so a sum below 300 means a dark
                // pixel such as text.
                if (c.Red() + c.Green() + c.Blue() < 300) return true;
            }
        return false;
    };
    for (int id : {101, 103}) EXPECT_TRUE(inkLow(*form.GetControl(id))) << id;
    // Same height as the others but a short caption, which also shows that the scan does not react
    // to the box itself.
    EXPECT_FALSE(inkLow(*form.GetControl(102)));
    EXPECT_TRUE(wtesting::SaveImage(form, ORVANE_TEST_OUTPUT_DIR "/form_wrapped_choices.png"));

    auto* choice = static_cast<WOptionButton*>(form.GetControl(101));
    const WRect r = choice->GetClientRectangle();
    // Near the lower right corner, far from the indicator, so the whole box has to accept the
    // click.
    wtesting::Click(*choice, {r.w - 4, r.h - 3});
    EXPECT_TRUE(choice->GetCheck());
}

}  // namespace
