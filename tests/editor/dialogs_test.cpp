// The editor's dialogs with real text: go to line, find and replace, find in files, and the
// options dialog with its pages and the colour preview. Images go to the test output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/profile.h"
#include "editor/settings.h"
#include "editor/dialogs.h"
#include "editor_fixture.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

using editor_test::outputFile;

// Message boxes are answered OK here instead of the fixture's Yes. The answer is read when a box
// appears, so a case can still change it after SetUp.
class Dialogs : public editor_test::FrameTest {
protected:
    Dialogs() : FrameTest("dialogs") { answer = IDOK; }
    void SetUp() override {
        FrameTest::SetUp();
        // The options pages change the settings the library read once; each case starts from
        // its own empty store as a fresh process does.
        ReadEditorSettings(true);
        std::string p =
            source("main.c", "int total;\nvoid add(int n)\n{\n    total = total + n;\n}\n");
        editor = nullptr;
        ASSERT_EQ(Editor::OpenEditor(editor, &frame, p, 0, true), 1);
        wtesting::ProcessEvents();
    }
    // The find dialog hangs on a static pointer and outlives the case. It is hidden before the
    // base class deletes the editors it was used with.
    void TearDown() override {
        if (EditorFind::dialog) EditorFind::dialog->Hide();
        FrameTest::TearDown();
    }
    Editor* editor = nullptr;
};

// The callback has to be set before the key is sent, because Key does not return until the modal
// dialog has closed. The flag shows that the dialog came up at all; without it the checks inside
// could be skipped unnoticed.
TEST_F(Dialogs, GoToLineThroughCtrlG) {
    bool shown = false;
    wtesting::OnNextModal([&](WDialog& d) {
        shown = true;
        EXPECT_EQ(d.GetText(), "Goto line");
        auto* input = wtesting::FindByName(d, "input");
        ASSERT_NE(input, nullptr);
        input->SetText("4");
        EXPECT_TRUE(wtesting::SaveImage(d, outputFile("editor-goto.png")));
        // Control 106 accepts the dialog, and the cursor then stands on the line typed in.
        static_cast<WCommandButton*>(d.GetControl(106))->Click();
    });
    editor->Key('G', FCONTROL);
    EXPECT_TRUE(shown);
    EXPECT_EQ(editor->engine()->cursorLine(), 4);
}

// With a program to take addresses: a click on either choice leaves the focus in the input box.
TEST_F(Dialogs, GoToChoicesGiveTheFocusBackToTheInput) {
    for (int choice : {105, 104}) {
        SCOPED_TRACE(choice);
        bool shown = false;
        wtesting::OnNextModal([&](WDialog& d) {
            shown = true;
            EXPECT_EQ(d.GetText(), "Goto line or address");
            WWindow* input = wtesting::FindByName(d, "input");
            ASSERT_NE(input, nullptr);
            // The focus is first moved to a button, so that the input box having it later can come
            // from the click on the choice alone and not from how the dialog opened.
            static_cast<WCommandButton*>(d.GetControl(106))->SetFocus();
            wtesting::Click(*d.GetControl(choice), {4, 4});
            wtesting::ProcessEvents();
            EXPECT_TRUE(input->HasFocus());
            EXPECT_TRUE(wtesting::SaveImage(d, outputFile("editor-goto-address.png")));
            // Control 107 leaves without accepting, which is why Run gives false below.
            static_cast<WCommandButton*>(d.GetControl(107))->Click();
        });
        EditorGotoFDX record;
        EditorGoto dialog(&record, true);
        EXPECT_FALSE(dialog.Run(editor));
        EXPECT_TRUE(shown);
    }
}

// Walks one dialog through find, Replace All, a refused text and a repeat with F3. The steps build
// on each other: the later searches look for "sum" because Replace All has put it in place of
// "total".
TEST_F(Dialogs, FindAndReplaceWithTheirLimits) {
    // Ctrl+R opens a modeless dialog: Key returns while it is still up, and the case drives it
    // through the static pointer.
    editor->Key('R', FCONTROL);
    EditorFind* f = EditorFind::dialog;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetText(), "Replace text");
    static_cast<WComboBox*>(f->GetControl(102))->SetText("total");
    static_cast<WComboBox*>(f->GetControl(103))->SetText("sum");
    ASSERT_TRUE(f->Find());
    EXPECT_EQ(editor->engine()->cursorLine(), 1);
    // The match is selected, the caret at its start.
    auto selection = [this] {
        // The buffer starts zeroed, so the result is an empty string if no block text is written
        // into it.
        char text[80] = {};
        int truncated = 0;
        editor->engine()->GetBlockText(text, sizeof text, 0, &truncated);
        return std::string(text);
    };
    EXPECT_EQ(selection(), "total");
    // Columns count from 0: "int " fills 0 to 3, so the match starts at 4. A caret left behind the
    // match would be at 9.
    EXPECT_EQ(editor->engine()->displayColumn(), 4);
    wtesting::ProcessEvents();
    EXPECT_TRUE(wtesting::SaveImage(*f, outputFile("editor-find.png")));
    EXPECT_EQ(f->ReplaceAll(), 3);
    EXPECT_EQ(f->lastMessage, "Replacements made: 3");
    EXPECT_EQ(editor->engine()->lineText(4), "    sum = sum + n;");
    // A text longer than the request holds is refused, not cut.
    static_cast<WComboBox*>(f->GetControl(102))->SetText(std::string(120, 'q'));
    EXPECT_FALSE(f->Find());
    EXPECT_NE(f->lastMessage.find("too long"), std::string::npos);
    // F3 repeats the last search.
    static_cast<WComboBox*>(f->GetControl(102))->SetText("sum");
    // Start at top makes the search independent of where Replace All left the caret.
    static_cast<WCheckBox*>(f->GetControl(111))->SetCheck(true);
    ASSERT_TRUE(f->Find());
    long line = editor->engine()->cursorLine();
    // SetBlock takes column, line, column, line; equal ends make an empty block. With the old
    // selection gone, the "sum" read back below must have been selected by F3.
    editor->engine()->SetBlock(0, 1, 0, 1);  // no selection
    editor->Key(VK_F3, 0);
    // The next match may be on the same line or further down; F3 must not go backwards.
    EXPECT_GE(editor->engine()->cursorLine(), line);
    EXPECT_EQ(selection(), "sum");
}

// Replace with no match selected finds the match first: the text at the caret stays, and the
// next Replace takes the match it selected.
TEST_F(Dialogs, ReplaceWithoutASelectedMatchFindsItFirst) {
    Editor* e = nullptr;
    std::string p = source("two.c", "first line here\nxx counter yy\n");
    ASSERT_EQ(Editor::OpenEditor(e, &frame, p, 0, true), 1);
    wtesting::ProcessEvents();
    ASSERT_EQ(e->engine()->cursorLine(), 1);
    ASSERT_EQ(e->engine()->displayColumn(), 0);
    e->Key('R', FCONTROL);
    EditorFind* f = EditorFind::dialog;
    ASSERT_NE(f, nullptr);
    static_cast<WComboBox*>(f->GetControl(102))->SetText("counter");
    static_cast<WComboBox*>(f->GetControl(103))->SetText("total");
    auto* replace = static_cast<WCommandButton*>(f->GetControl(106));
    replace->Click();
    EXPECT_EQ(e->engine()->lineText(1), "first line here");
    EXPECT_EQ(e->engine()->lineText(2), "xx counter yy");
    EXPECT_EQ(e->engine()->cursorLine(), 2);
    replace->Click();
    EXPECT_EQ(e->engine()->lineText(1), "first line here");
    EXPECT_EQ(e->engine()->lineText(2), "xx total yy");
}

// While the dialog is open the editor shows what it does: the match it found scrolled into
// view, and the text Replace All changed.
TEST_F(Dialogs, TheEditorIsRedrawnWhileTheDialogIsOpen) {
    std::string text;
    for (int i = 1; i <= 200; ++i) text += i == 150 ? "int needle;\n" : "int line;\n";
    Editor* e = nullptr;
    std::string p = source("long.c", text);
    ASSERT_EQ(Editor::OpenEditor(e, &frame, p, 0, true), 1);
    wtesting::ProcessEvents();
    // The view starts unscrolled, so the values between 101 and 149 checked later can come from
    // the search alone.
    ASSERT_EQ(e->engine()->firstLine, 0);
    e->Key('F', FCONTROL);
    EditorFind* f = EditorFind::dialog;
    ASSERT_NE(f, nullptr);
    static_cast<WComboBox*>(f->GetControl(102))->SetText("needle");
    ASSERT_TRUE(f->Find());
    // Painting happens while events are processed. The check that updateWord is back to 0 has to
    // come after this.
    wtesting::ProcessEvents();
    EXPECT_EQ(e->engine()->cursorLine(), 150);
    EXPECT_LT(e->engine()->firstLine, 150);
    EXPECT_GT(e->engine()->firstLine, 100) << "the match is scrolled into view";
    EXPECT_EQ(e->engine()->updateWord, 0) << "painted";
    // The dialog is already open and Ctrl+R works on the same object, so f is used on without
    // being fetched again.
    e->Key('R', FCONTROL);
    static_cast<WComboBox*>(f->GetControl(102))->SetText("line");
    static_cast<WComboBox*>(f->GetControl(103))->SetText("row");
    static_cast<WCheckBox*>(f->GetControl(111))->SetCheck(true);  // Start at top
    // The message box's own event loop paints the window behind it.
    bool paintedBehindTheBox = false;
    // This takes the place of the fixture's responder, so the box is not recorded in boxes. It
    // runs while ReplaceAll is still waiting for its message box, which is the moment the editor
    // behind must be painted; checking after ReplaceAll returned would be too late to tell.
    WMessageBox::SetResponder([&](const WMessageBoxRequest&) {
        wtesting::ProcessEvents();
        paintedBehindTheBox = e->engine()->updateWord == 0;
        return WMessageBoxReturn(IDOK);
    });
    EXPECT_EQ(f->ReplaceAll(), 199);
    EXPECT_TRUE(paintedBehindTheBox);
    EXPECT_TRUE(wtesting::SaveImage(frame, outputFile("editor-replaced-behind-the-dialog.png")));
}

// A find window as the IDE makes it, over the frame as its target; the hits it opens are
// recorded.
class FindInFilesWindow : public Dialogs {
protected:
    // Stands in for the IDE's side of opening a hit. Other messages return false and go on to the
    // frame's usual handling.
    void SetUp() override {
        Dialogs::SetUp();
        frame.AddEventHandler(WEventId::Message, [this](WEventData& d) {
            if (d.message != platform::registerWindowMessage("CMDopenFile")) return false;
            // The message carries the path as a character pointer in wParam and the line in
            // lParam. The path is copied into a string here, so the record does not depend on the
            // sender's buffer.
            opened.push_back({reinterpret_cast<const char*>(d.wParam), long(d.lParam)});
            // The answer is the editor on main.c, whichever file was asked for.
            d.result = reinterpret_cast<intptr_t>(editor);
            return true;
        });
    }
    // A window still open at the end of a case is destroyed and deleted here, before the frame it
    // has as its target is torn down. After a close through its own button the pointer is null and
    // nothing is done.
    void TearDown() override {
        if (EditorFindFiles* w = EditorFindFiles::GetFindFilesWindow()) {
            w->Destroy();
            delete w;
        }
        Dialogs::TearDown();
    }
    // The target is set before the window is created and shown. The check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    EditorFindFiles* make() {
        auto* w = new EditorFindFiles();
        w->target = &frame;
        EXPECT_TRUE(w->Create(w->HiddenOwner()));
        w->Show();
        return w;
    }
    // Gives null when the control of that name is not a check box.
    WCheckBox* box(EditorFindFiles* w, const char* name) {
        return dynamic_cast<WCheckBox*>(wtesting::FindByName(*w, name));
    }
    // Joins the three columns into one comparable text: file, line number and line, as in
    // "io.c|1|extern int total;" with the full path in front.
    std::string row(EditorFindFiles* w, int r) {
        return w->RowText(r, 0) + "|" + w->RowText(r, 1) + "|" + w->RowText(r, 2);
    }
    std::vector<std::pair<std::string, long>> opened;
};

TEST_F(FindInFilesWindow, ListsTheHitsOfProjectAndPatternFilesAndOpensThem) {
    // The folder name holds a space on purpose: the pattern for it has to be quoted in the "where"
    // field below.
    std::filesystem::create_directories(dir / "my dir");
    std::string io = (dir / "io.c").string(), board = (dir / "my dir" / "board.h").string();
    // The tab in this line comes back as a space in the result row. The stream is a temporary, so
    // the file is closed and complete at the end of the statement.
    std::ofstream(io) << "extern\tint total;\n";
    std::ofstream(board) << "#define TOTAL 3\n/* total */ int total2;\n";
    EditorFindFiles* w = make();
    EXPECT_EQ(EditorFindFiles::GetFindFilesWindow(), w);
    EXPECT_EQ(w->GetText(), "Find in files");
    EXPECT_TRUE(box(w, "findPrj")->GetCheck()) << "files in the project by default";
    EXPECT_FALSE(wtesting::FindByName(*w, "find")->IsEnabled()) << "nothing to find yet";
    w->SetFiles({editor->filePath(), io});
    w->SetFindText("total");
    EXPECT_TRUE(wtesting::FindByName(*w, "find")->IsEnabled());
    box(w, "findMult")->SetCheck(true);
    // io.c is named twice: it is searched twice.
    wtesting::FindByName(*w, "where")->SetText("'" + (dir / "my dir").string() + "/*.h' " + io);
    // Find starts the search and returns while its results are still to come. Wait blocks until
    // the search has ended, and Poll then brings the hits into the rows and the buttons back to
    // rest, so the order of the three matters.
    ASSERT_TRUE(w->Find());
    EXPECT_EQ(wtesting::FindByName(*w, "find")->GetText(), "&Stop");
    EXPECT_FALSE(wtesting::FindByName(*w, "CloseButton")->IsEnabled());
    ASSERT_TRUE(w->search().Wait(20000));
    w->Poll();
    const std::string main = editor->filePath();
    std::vector<std::string> rows;
    for (int r = 0; r < w->RowCount(); ++r) rows.push_back(row(w, r));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        main + "|1|int total;", main + "|4|    total = total + n;",
                        io + "|1|extern int total;", board + "|1|#define TOTAL 3",
                        board + "|2|/* total */ int total2;", io + "|1|extern int total;"}));
    EXPECT_EQ(wtesting::FindByName(*w, "prog")->GetText(), "6 matches found");
    EXPECT_EQ(wtesting::FindByName(*w, "find")->GetText(), "&Find");
    EXPECT_TRUE(wtesting::FindByName(*w, "CloseButton")->IsEnabled());
    // The bar counts files searched, not hits: main.c, io.c, board.h and io.c a second time.
    EXPECT_EQ(static_cast<WProgressBar*>(wtesting::FindByName(*w, "progBar"))->GetPosition(), 4);
    wtesting::ProcessEvents();
    EXPECT_TRUE(wtesting::SaveImage(*w, outputFile("editor-find-in-files.png")));
    // The results grow with the window; Close stays at the corner.
    WWindow* results = wtesting::FindByName(*w, "findView");
    WWindow* closeButton = wtesting::FindByName(*w, "CloseButton");
    // The rectangles are taken before the window grows by 100 and 50, so the checks compare
    // differences and do not depend on the layout's own numbers.
    WRect list = results->GetRectangle(), close = closeButton->GetRectangle();
    WRect outer = w->GetRectangle();
    w->SetRectangle({outer.x, outer.y, outer.w + 100, outer.h + 50});
    wtesting::ProcessEvents();
    EXPECT_EQ(results->GetRectangle().w, list.w + 100);
    EXPECT_EQ(results->GetRectangle().h, list.h + 50);
    EXPECT_EQ(closeButton->GetRectangle().x, close.x + 100);

    // Whole words only (in any case), one row per file.
    box(w, "wordCB")->SetCheck(true);
    box(w, "findMult")->SetCheck(false);
    box(w, "findPrj")->SetCheck(false);
    ASSERT_TRUE(w->Find());
    ASSERT_TRUE(w->search().Wait(20000));
    w->Poll();
    EXPECT_EQ(w->RowCount(), 2);
    EXPECT_EQ(row(w, 0), board + "|1|#define TOTAL 3");
    EXPECT_EQ(row(w, 1), io + "|1|extern int total;");

    // A hit goes to the IDE, whose answer gets the focus.
    w->OpenHit(0);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, long>>{{board, 1}}));

    // Close: the choices and the recent texts are kept, and the IDE is told to delete it.
    wtesting::FindByName(*w, "find")->Enable(true);
    static_cast<WCommandButton*>(wtesting::FindByName(*w, "CloseButton"))->Click();
    // The static pointer is already cleared when the click returns, while the request to delete
    // the window is looked for after the events have run. From here on w is compared as a pointer
    // and no longer used as a window.
    EXPECT_EQ(EditorFindFiles::GetFindFilesWindow(), nullptr);
    wtesting::ProcessEvents();
    EXPECT_EQ(frame.deleted, (std::vector<WWindow*>{w}));
    WProfile& p = editorStore();
    // A default of -1 is a value no check box stores, so a missing entry fails the check instead
    // of passing as off.
    EXPECT_EQ(p.GetInt("Find Options", "FiF Word", -1, "WIN.INI"), 1);
    EXPECT_EQ(p.GetInt("Find Options", "FiF Project", -1, "WIN.INI"), 0);
    EXPECT_EQ(p.GetString("Find Options", "Find MRU 0", "", "WIN.INI"), "total");
    EXPECT_NE(p.GetString("Find Options", "FindAlt MRU 0", "", "WIN.INI").find("my dir"),
              std::string::npos);
    EXPECT_GT(p.GetInt("Find Options", "FindInFileCol2", 0, "WIN.INI"), 0);

    // The next window starts from them.
    p.SetString("Find Options", "FiF Where", "old", "WIN.INI");
    EditorFindFiles* again = make();
    EXPECT_TRUE(box(again, "wordCB")->GetCheck());
    EXPECT_FALSE(box(again, "findPrj")->GetCheck());
    EXPECT_EQ(wtesting::FindByName(*again, "findText")->GetText(), "total");
    // The "old" entry was written just before the window was made. Getting the default back shows
    // that opening the window removed it.
    EXPECT_EQ(p.GetString("Find Options", "FiF Where", "(gone)", "WIN.INI"), "(gone)");
}

// The files are many and long so that the search is still running when it is told to stop. Each
// has one hit at its very end, so 60 rows would mean that the search ran to completion.
TEST_F(FindInFilesWindow, TheFindButtonAndTheSystemCloseStopASearch) {
    std::vector<std::string> files;
    for (int k = 0; k < 60; ++k) {
        files.push_back((dir / ("s" + std::to_string(k) + ".c")).string());
        std::ofstream(files.back()) << std::string(40000, 'x') << "\nfind me\n";
    }
    EditorFindFiles* w = make();
    w->SetFiles(files);
    w->SetFindText("find");
    ASSERT_TRUE(w->Find());
    // The system Close only stops it; the window stays.
    EXPECT_FALSE(w->Close());
    EXPECT_TRUE(w->IsValid());
    // Close asks the running search to stop. It still has to be waited for before Poll collects
    // the hits.
    ASSERT_TRUE(w->search().Wait(20000));
    w->Poll();
    // How many hits were found before the stop depends on timing, so the count is checked against
    // the upper limit and against the text shown, not against a fixed number.
    int found = w->RowCount();
    EXPECT_LT(found, 60);
    EXPECT_EQ(wtesting::FindByName(*w, "prog")->GetText(),
              std::to_string(found) + " matches found");
    // Find again searches anew; Find while it runs stops it.
    ASSERT_TRUE(w->Find());
    // The same call that starts a search stops one that is running, and then returns false.
    EXPECT_FALSE(w->Find());
    ASSERT_TRUE(w->search().Wait(20000));
    w->Poll();
    EXPECT_LT(w->RowCount(), 60);
    EXPECT_EQ(EditorFindFiles::GetFindFilesWindow(), w);
    // A text longer than the search takes is refused with a message.
    w->SetFindText(std::string(100, 'q'));
    // Earlier boxes are dropped so that the one counted below belongs to this refusal.
    boxes.clear();
    EXPECT_FALSE(w->Find());
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Dialogs, RecentEntriesOfAComboBoxKeepTwentyAndNeverAnEmptyFirst) {
    WDialogTemplate t;
    t.caption = "MRU";
    t.cx = 100;
    t.cy = 40;
    t.controls = {{WControlKind::ComboBox, 101, "", 4, 4, 90, 60, 0}};
    WModelessDialog form;
    ASSERT_TRUE(form.Create(&frame, t));
    form.CreateControls();
    auto* combo = static_cast<WComboBox*>(form.GetControl(101));
    WProfile& p = editorStore();
    ComboBoxMRU mru;
    // e0 to e21 are 22 texts, of which the last twenty, e21 down to e2, are kept. Saving e5 again
    // moves it to the front without adding an entry, so the list reads e5, e21 and so on, with e2
    // still last at index 19.
    for (int i = 0; i < 22; ++i) {
        combo->SetText("e" + std::to_string(i));
        mru.SaveMRU(combo, &p, "MRU test", "Item %d");
    }
    combo->SetText("e5");
    mru.SaveMRU(combo, &p, "MRU test", "Item %d");
    combo->SetText("");
    // Saving an empty text changes nothing: e5 is still first when the list is loaded.
    mru.SaveMRU(combo, &p, "MRU test", "Item %d");
    // The list is emptied so that the entries counted below can come from the store alone.
    combo->Clear();
    mru.LoadMRU(combo, &p, "", "Item %d");  // no section: untouched
    EXPECT_EQ(combo->GetCount(), 0);
    mru.LoadMRU(combo, &p, "MRU test", "Item %d");
    ASSERT_EQ(combo->GetCount(), 20);
    EXPECT_EQ(combo->GetItemText(0), "e5");
    EXPECT_EQ(combo->GetItemText(1), "e21");
    EXPECT_EQ(combo->GetItemText(19), "e2");
    EXPECT_EQ(combo->GetText(), "e5");
    form.Destroy();
}

// The options dialog's controls by page and id.
WCheckBox* box(EditorOptions& o, EditorOptions::Tab tab, int id) {
    // Gives null when the control with that id is not a check box. Ids repeat from page to page,
    // so the tab is needed to tell them apart.
    return dynamic_cast<WCheckBox*>(o.Page(tab).GetControl(id));
}
void press(WForm& form, int id) { static_cast<WCommandButton*>(form.GetControl(id))->Click(); }

TEST_F(Dialogs, OptionsPagesWriteAndApplyTheSettings) {
    // Bits that no page edits stay as they are.
    const std::uint32_t untouched = kWordWrap | 0x40u | 0x1000u | 0x40000u;
    // The bits are set before the dialog opens, so that a page which rebuilt the option word from
    // its own boxes would lose them and fail the check after OK.
    engineDefaults().options |= untouched;
    bool shown = false;
    wtesting::OnNextModal([&](WDialog& d) {
        shown = true;
        auto& o = static_cast<EditorOptions&>(d);
        EXPECT_EQ(d.GetText(), "Tarnwick Orvane Editor Options");
        ASSERT_EQ(o.pages.size(), 6u);
        auto* tabs = static_cast<WTabControl*>(d.GetControl(103));
        const char* names[6] = {"options", "saving", "tabs", "matching", "hilite", "colors"};
        // Each page is brought to the front before its image and layout are checked. The names
        // label the images and the failures.
        for (int i = 0; i < 6; ++i) {
            tabs->SetSelected(i);
            wtesting::ProcessEvents();
            EXPECT_TRUE(wtesting::SaveImage(
                d, outputFile(std::string("editor-options-") + names[i] + ".png")));
            EXPECT_EQ(wtesting::LayoutFaults(d), std::vector<std::string>{}) << names[i];
        }
        // The preview paints the sample in the highlight colours.
        ASSERT_NE(wtesting::FindByName(o.Page(EditorOptions::kHilite), "_edit"), nullptr);
        // The preview is painted into a canvas of the test's own, where the pixels can be read
        // back.
        WCanvas canvas(300, 150);
        o.PaintPreview(canvas, 300, 150);
        int comment = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 300; ++x) {
                WColor c = canvas.GetPixel(x, y);
                WColor want(highlightColors()[shLineComment]);
                // The three channel differences are added and must stay below 60, so smoothed
                // edges of the letters count as well: 20, 20 and 19 pass, 20 in each channel does
                // not.
                if (std::abs(c.Red() - want.Red()) + std::abs(c.Green() - want.Green()) +
                        std::abs(c.Blue() - want.Blue()) <
                    60)
                    ++comment;
            }
        EXPECT_GT(comment, 5);
        // The backup extension and the minutes follow their check boxes.
        WForm& saving = o.Page(EditorOptions::kSaving);
        EXPECT_TRUE(saving.GetControl(101)->IsEnabled());
        EXPECT_FALSE(saving.GetControl(105)->IsEnabled());
        // The minutes field 105 was disabled just before. Turning on box 103 enables it together
        // with 104.
        wtesting::Click(*saving.GetControl(103), WPoint{6, 6});
        EXPECT_TRUE(saving.GetControl(105)->IsEnabled());
        EXPECT_TRUE(saving.GetControl(104)->IsEnabled());
        // Two minutes show up twice after OK: as 120000 milliseconds in the editor's timer value
        // and as the 2 in the stored "Other" number.
        saving.GetControl(105)->SetText("2");
        box(o, EditorOptions::kOptions, 101)->SetCheck(false);  // auto indent off
        box(o, EditorOptions::kOptions, 102)->SetCheck(true);   // selection persistent
        static_cast<WComboBox*>(o.Page(EditorOptions::kOptions).GetControl(108))->SetSelected(2);
        box(o, EditorOptions::kSaving, 107)->SetCheck(true);    // save when switching
        box(o, EditorOptions::kMatching, 102)->SetCheck(true);  // { }
        box(o, EditorOptions::kMatching, 107)->SetCheck(true);  // ' '
        o.Page(EditorOptions::kTabs).GetControl(114)->SetText("asm");
        o.Page(EditorOptions::kTabs).GetControl(115)->SetText("8");
        press(d, 101);
    });
    EditorOptions dialog;
    // Create runs the dialog to its end, so the callback has finished and the return value is set:
    // 1 for OK, 0 for Cancel.
    ASSERT_TRUE(dialog.Create(&frame));
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog.GetReturnValue(), 1);
    const std::uint32_t o = engineDefaults().options;
    EXPECT_EQ(o & untouched, untouched);
    EXPECT_FALSE(o & kAutoIndent);
    EXPECT_FALSE(o & (kNonPersistentBlock | kTypingDeletesBlock));
    // OK reaches the editor that is already open, not just the defaults for the next one.
    EXPECT_FALSE(editor->engine()->options & kAutoIndent);
    EXPECT_EQ(engineDefaults().matching, 0x4 | 0x8);
    EXPECT_EQ(editor->engine()->matching, 0x4 | 0x8);
    EXPECT_EQ(Editor::autoSaveMilliseconds, 2 * 60000);
    EXPECT_TRUE(switchSaveEnabled);
    // A second profile on the same registry root reads the values back, so they must have been
    // written and not just be held by the settings in memory.
    WProfile p;
    p.SetRegistryKey(kEditorRegistryRoot, false);
    // The first-read option word 144865 is 0x235E1 and has all three bits of 0x181 set. Zero here
    // means that the dialog cleared them.
    EXPECT_EQ(p.GetInt("Editor Options", "Options", 0, "WIN.INI") & 0x181, 0);
    // 2 + 256 + 512 + 2048 = 2818, with the minutes in the lowest bits.
    EXPECT_EQ(p.GetInt("Editor Options", "Other", 0, "WIN.INI"), 2 + 0x100 + 0x200 + (2 << 10));
    EXPECT_EQ(p.GetInt("Editor Options", "Matching", 0, "WIN.INI"), 0xC);
    EXPECT_EQ(p.GetString("Editor Options", "Ext3", "", "WIN.INI"), "asm");
    EXPECT_EQ(p.GetString("Editor Options", "Tab3", "", "WIN.INI"), "8");
    // No colour was changed in this dialog, yet OK has written the keyword colour too.
    EXPECT_EQ(p.GetInt("Colors", "KeyWord", 0, "WIN.INI"), int(shRgb(0, 128, 0)));
    // Both values are static and would carry over into the cases that run after this one.
    Editor::autoSaveMilliseconds = 0;
    engineDefaults() = EngineDefaults{};
}

TEST_F(Dialogs, OptionsCancelKeepsTheColoursAndOkRefusesUnreadableText) {
    // The first two pairs fix the limit: a red difference of 128 can be read, 127 cannot. Three
    // channels that differ by 40 each, 120 in all, are too close as well.
    struct {
        std::uint32_t text, background;
        bool unreadable;
    } contrast[] = {{shRgb(0, 0, 0), shRgb(128, 0, 0), false},
                    {shRgb(0, 0, 0), shRgb(127, 0, 0), true},
                    {shRgb(100, 100, 100), shRgb(140, 140, 140), true},
                    {shRgb(255, 255, 0), shRgb(0, 0, 208), false}};
    for (const auto& c : contrast)
        EXPECT_EQ(EditorOptions::Unreadable(c.text, c.background), c.unreadable) << c.background;

    // Every colour dialog answers dark red.
    std::vector<std::string> titles;
    // The titles are recorded in the order the dialogs open, which shows later which buttons asked
    // for a colour.
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        titles.push_back(r.title);
        WCommonDialogAnswer a;
        a.accepted = true;
        a.color = WColor(127, 0, 0);
        return a;
    });
    // highlightColors gives the live table that the dialog changes, so its contents are copied
    // here and not just the pointer.
    SHrgb before[kHighlightColors];
    std::memcpy(before, highlightColors(), sizeof before);
    const EditorSettings settings = editorSettings();
    wtesting::OnNextModal([&](WDialog& d) {
        auto& o = static_cast<EditorOptions&>(d);
        WForm& hl = o.Page(EditorOptions::kHilite);
        press(hl, 105);  // keywords
        // The choice reaches the live table while the dialog is still open. Cancel therefore has
        // to put colours back, not merely skip writing them.
        EXPECT_EQ(highlightColors()[shKeyWord], shRgb(127, 0, 0));
        press(hl, 113);  // all defaults
        EXPECT_EQ(highlightColors()[shKeyWord], kHighlightDefaults[shKeyWord]);
        press(hl, 108);  // line comments
        // The switch is written at once.
        wtesting::Click(*hl.GetControl(101), WPoint{6, 6});
        press(o.Page(EditorOptions::kColors), 106);  // text colour on the background
        press(d, 102);
    });
    EditorOptions cancelled;
    ASSERT_TRUE(cancelled.Create(&frame));
    EXPECT_EQ(cancelled.GetReturnValue(), 0);
    // Four buttons were pressed but three dialogs opened: the one for all defaults asks nothing.
    EXPECT_EQ(titles, (std::vector<std::string>{"Language Keywords", "Program Line Comments",
                                                "Text color"}));
    EXPECT_EQ(std::memcmp(before, highlightColors(), sizeof before), 0);
    EXPECT_EQ(editorSettings().textColor, settings.textColor);
    WProfile& store = editorStore();
    // The old colour is also the default, so the check holds whether the entry is absent or
    // unchanged. The dark red chosen before Cancel would fail it.
    EXPECT_EQ(store.GetInt("Colors", "LineComment", int(before[shLineComment]), "WIN.INI"),
              int(before[shLineComment]));
    int highlight = store.GetInt("Editor Options", "Syntax Highlight", -1, "WIN.INI");
    EXPECT_EQ(highlight, 0) << "Cancel does not take the switch back";

    // Dark red text on a dark red background cannot be read: OK stays on the page.
    wtesting::OnNextModal([&](WDialog& d) {
        auto& o = static_cast<EditorOptions&>(d);
        WForm& fc = o.Page(EditorOptions::kColors);
        // Both buttons get the same dark red from the responder, so text and background differ by
        // 0.
        press(fc, 106);
        press(fc, 107);
        boxes.clear();
        // The first OK is refused: the dialog keeps running, brings the colours page to the front
        // and shows one message. The second OK, after the defaults are restored, closes it.
        press(d, 101);
        EXPECT_TRUE(d.IsRunning());
        EXPECT_EQ(static_cast<WTabControl*>(d.GetControl(103))->GetSelected(),
                  int(EditorOptions::kColors));
        EXPECT_EQ(boxes, (std::vector<std::string>{"It is likely that you cannot read the text "
                                                   "with this setting.  Please try again."}));
        // The defaults can be read.
        press(fc, 102);
        press(d, 101);
    });
    EditorOptions refused;
    ASSERT_TRUE(refused.Create(&frame));
    EXPECT_EQ(refused.GetReturnValue(), 1);
    // Yellow on dark blue, the last pair of the contrast table, which counts as readable.
    EXPECT_EQ(editorSettings().textColor, shRgb(255, 255, 0));
    EXPECT_EQ(editorSettings().backColor, shRgb(0, 0, 208));
    // The responder holds a reference to the local titles and is taken off before they go out of
    // scope.
    WCommonDialogs::SetResponder({});
}

TEST(EditorSettingsStore, TheFirstReadWritesOnlyTheOptionWord) {
    // This case has no fixture, so it has to start the application itself.
    wtesting::EnsureApplication();
    ReadEditorSettings(true);
    WProfile& p = editorStore();
    EXPECT_EQ(p.GetString("Editor Options", "Options", "", "WIN.INI"), "144865");
    // These keys have no entry after a first read, and the marker default comes back. Their values
    // exist in memory until WriteEditorSettings stores them.
    for (const char* key : {"Matching", "Def tab", "Other", "Ext1", "Tab1"})
        EXPECT_EQ(p.GetString("Editor Options", key, "(none)", "WIN.INI"), "(none)") << key;
    EXPECT_EQ(engineDefaults().matching, 0);
    // Five minutes, auto-save on, reload without asking, save when switching programs.
    editorSettings().other = 5 | 0x100 | 0x200 | 2 << 10;
    WriteEditorSettings();
    // 5 + 256 + 512 + 2048 = 2821; the shift binds tighter than the bitwise or.
    EXPECT_EQ(p.GetInt("Editor Options", "Other", 0, "WIN.INI"), 2821);
}

TEST_F(Dialogs, FindKeepsItsChoicesAndTextsInTheSettings) {
    // In find mode the selection is the text looked for.
    editor->engine()->SetBlock(4, 1, 9, 1);
    editor->Key('F', FCONTROL);
    EditorFind* f = EditorFind::dialog;
    ASSERT_NE(f, nullptr);
    auto* text = static_cast<WComboBox*>(f->GetControl(102));
    EXPECT_EQ(text->GetText(), "total");
    editor->engine()->Command(EditCommand::BlockHide, 0);
    // Backwards and Start at top exclude each other.
    auto* top = static_cast<WCheckBox*>(f->GetControl(111));
    auto* back = static_cast<WCheckBox*>(f->GetControl(112));
    // The clicks turn Backwards on, then Start at top, which clears Backwards, then Backwards
    // again, which clears Start at top. Backwards stays on and is found in the store further down.
    wtesting::Click(*back, WPoint{6, 6});
    wtesting::Click(*top, WPoint{6, 6});
    EXPECT_TRUE(top->GetCheck());
    EXPECT_FALSE(back->GetCheck());
    wtesting::Click(*back, WPoint{6, 6});
    EXPECT_FALSE(top->GetCheck());
    // Twenty-one texts, then one of them again: it moves to the top, and twenty are kept.
    for (int i = 0; i < 21; ++i) {
        text->SetText("w" + std::to_string(i));
        // None of these texts is in the file. They enter the list all the same, so the result of
        // Find is left unchecked.
        f->Find();
    }
    text->SetText("w3");
    f->Find();
    // The open list holds all 21 texts; the limit of twenty applies to what is stored. The order
    // is w3, w20 down to w4, then w2, w1 and w0, so w1 is stored at index 19 and w0 is dropped.
    EXPECT_EQ(text->GetCount(), 21);
    EXPECT_EQ(text->GetItemText(0), "w3");
    EXPECT_EQ(text->GetItemText(1), "w20");
    static_cast<WCheckBox*>(f->GetControl(109))->SetCheck(true);
    // Button 108 stores the choices and hides the dialog. The object stays alive, so the case has
    // to destroy and delete it below to get a new one.
    static_cast<WCommandButton*>(f->GetControl(108))->Click();
    EXPECT_FALSE(f->IsVisible());
    WProfile& p = editorStore();
    EXPECT_EQ(p.GetInt("Find Options", "Find MRU", -1, "WIN.INI"), 20);
    EXPECT_EQ(p.GetString("Find Options", "Find MRU 0", "", "WIN.INI"), "w3");
    EXPECT_EQ(p.GetString("Find Options", "Find MRU 19", "", "WIN.INI"), "w1");
    EXPECT_EQ(p.GetString("Find Options", "Find MRU 20", "(none)", "WIN.INI"), "(none)");
    EXPECT_EQ(p.GetInt("Find Options", "Case Sensitive", -1, "WIN.INI"), 1);
    EXPECT_EQ(p.GetInt("Find Options", "Backwards", -1, "WIN.INI"), 1);

    // A new dialog starts from them.
    f->Destroy();
    delete f;
    // The next Ctrl+F and TearDown both go by this pointer, so it must not keep pointing at the
    // deleted dialog.
    EditorFind::dialog = nullptr;
    editor->Key('F', FCONTROL);
    f = EditorFind::dialog;
    ASSERT_NE(f, nullptr);
    text = static_cast<WComboBox*>(f->GetControl(102));
    EXPECT_EQ(text->GetCount(), 20);
    // Nothing is selected this time, so the box starts with the most recent stored text.
    EXPECT_EQ(text->GetText(), "w3");
    EXPECT_TRUE(static_cast<WCheckBox*>(f->GetControl(109))->GetCheck());
    EXPECT_TRUE(static_cast<WCheckBox*>(f->GetControl(112))->GetCheck());
    EXPECT_FALSE(static_cast<WCheckBox*>(f->GetControl(111))->GetCheck());
}

}  // namespace
