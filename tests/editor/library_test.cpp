// The editor library as the IDE drives it: its menu items over several editors, the list order,
// opening with the "Try" extensions, saving all, the selection, page margins in the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/profile.h"
#include "editor/editor_window.h"
#include "editor/settings.h"
#include "editor_fixture.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/print_dialogs.h"
#include "platform/ui/testing.h"

namespace {

using editor_test::slurp;

class Library : public editor_test::FrameTest {
protected:
    Library()
        : FrameTest(
              "library-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()),
              {.emptyFolder = true, .engineDefaults = true}) {}
    void SetUp() override {
        FrameTest::SetUp();
        // The IDE's File and Edit items, handed over in value order.
        const char* captions[EditorMI_Count] = {"&New",
                                                "&Open",
                                                "C&lose Editors",
                                                "Close Inactive &Editors",
                                                "&Save",
                                                "Save &As...",
                                                "Save a&ll",
                                                "&Print",
                                                "Und&o",
                                                "R&edo",
                                                "Cu&t",
                                                "&Copy",
                                                "&Paste",
                                                "&Delete",
                                                "Select &All",
                                                "&Find",
                                                "&Replace",
                                                "&Go to line...",
                                                "Font&...",
                                                "&Indent",
                                                "&Unindent",
                                                "I&nsert file",
                                                "Toggle breakpoint",
                                                "Clear breakpoints in file",
                                                "Clear all breakpoints",
                                                "&Run to cursor"};
        for (int i = 0; i < EditorMI_Count; ++i) {
            items[i] = menu.Append(captions[i], 500 + i);
            Editor::SetMenuHandler(EditorMI(i), items[i]);
        }
    }
    void TearDown() override {
        FrameTest::TearDown();
        for (int i = 0; i < EditorMI_Count; ++i) Editor::SetMenuHandler(EditorMI(i), nullptr);
    }
    void click(int item) {
        items[item]->Click();
        wtesting::ProcessEvents();
    }
    WMenu menu;
    WMenuItem* items[EditorMI_Count] = {};
};

TEST_F(Library, OpensWithTheTryExtensionsAndFindsOpenFilesByEitherPath) {
    source("blink.c", "int blink;\n");
    source("blink.h", "extern int blink;\n");
    source("table.asm", "table: db 1\n");
    struct {
        const char* name;
        const char* opened;  // null: no editor
    } cases[] = {{"blink", "blink.c"}, {"table", "table.asm"}, {"absent", nullptr}};
    for (const auto& c : cases) {
        std::string p = (dir / c.name).string();
        Editor* e = nullptr;
        int result = Editor::OpenEditor(e, &frame, p, 0, true);
        wtesting::ProcessEvents();
        if (!c.opened) {
            EXPECT_EQ(result, -1) << c.name;
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(frame.deleted.size(), 1u) << "the declined window goes to the frame";
            continue;
        }
        EXPECT_EQ(result, 1) << c.name;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(p, (dir / c.opened).string());
        EXPECT_EQ(e->filePath(), p);
    }
    ASSERT_EQ(Editor::editorList.size(), 2u);
    Editor* blink = Editor::GetEditor(0);
    EXPECT_EQ(Editor::GetEditor(2), nullptr);

    // Again by its full path, and by the path relative to the current folder the debugger uses:
    // the same editor comes forward with the cursor on the line.
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    blink->Retitle(blink->filePath());
    EXPECT_EQ(blink->debugPath(), "blink.c");
    for (std::string p : {(dir / "blink.c").string(), std::string("blink.c")}) {
        Editor* again = nullptr;
        EXPECT_EQ(Editor::OpenEditor(again, &frame, p, 1, true), 0) << p;
        EXPECT_EQ(again, blink);
    }
    std::filesystem::current_path(saved);
    EXPECT_EQ(Editor::GetTopEditor(), blink);
}

TEST_F(Library, MenuItemsFollowTheActiveEditorAndSaveAllSavesEvery) {
    std::string pa = source("a.c", "alpha\n"), pb = source("b.c", "beta\n");
    Editor* a = open(pa);
    Editor* b = open(pb);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(items[EditorMI_CloseInactive]->IsEnabled());
    EXPECT_FALSE(items[EditorMI_Save]->IsEnabled());
    EXPECT_FALSE(items[EditorMI_SaveAll]->IsEnabled());
    EXPECT_FALSE(items[EditorMI_Undo]->IsEnabled());

    // Typing in each: Save, Undo and Save all come on.
    a->Activate();
    a->Character('1');
    b->Activate();
    b->Character('2');
    EXPECT_TRUE(items[EditorMI_Save]->IsEnabled());
    EXPECT_TRUE(items[EditorMI_Undo]->IsEnabled());
    EXPECT_TRUE(items[EditorMI_SaveAll]->IsEnabled());

    // Only the active editor acts on Select All and Copy.
    click(EditorMI_SelectAll);
    EXPECT_TRUE(b->engine()->HasBlock());
    EXPECT_FALSE(a->engine()->HasBlock());
    EXPECT_TRUE(items[EditorMI_Copy]->IsEnabled());
    click(EditorMI_Copy);
    EXPECT_EQ(WClipboard::GetText(), "2beta\r\n");  // copies take CR LF
    b->engine()->Command(EditCommand::BlockHide, 0);

    // Save saves the active one only; Save all saves the other too.
    click(EditorMI_Save);
    EXPECT_EQ(slurp(pb), "2beta\n");
    EXPECT_EQ(slurp(pa), "alpha\n");
    EXPECT_TRUE(items[EditorMI_SaveAll]->IsEnabled());
    click(EditorMI_SaveAll);
    EXPECT_EQ(slurp(pa), "1alpha\n");
    EXPECT_FALSE(items[EditorMI_SaveAll]->IsEnabled());
    EXPECT_FALSE(a->engine()->isModified());
    EXPECT_TRUE(wtesting::SaveImage(
        frame, std::string(ORVANE_TEST_OUTPUT_DIR) + "/editor-library-two-editors.png"));
}

// Save As's first filter, "C files (*.c;*.h)", lists the folder's C sources and headers.
TEST_F(Library, SaveAsListsTheFilesOfItsFilter) {
    std::string p = source("main.c", "int main;\n");
    source("board.h", "int board;\n");
    source("notes.txt", "notes\n");
    Editor* e = open(p);
    ASSERT_TRUE(e);
    e->Activate();
    std::vector<std::string> listed;
    bool shown = false;
    wtesting::OnNextFileDialog([&](const std::vector<std::string>& names) {
        shown = true;
        listed = names;
    });
    click(EditorMI_SaveAs);
    ASSERT_TRUE(shown);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"board.h", "main.c"}));
}

// The editor's bytes are Latin-1 and the clipboard's text is Unicode: both ways convert, so
// that a file never holds two encodings.
TEST_F(Library, TheClipboardConvertsLatin1BothWays) {
    std::string p = source("text.c", "caf\xE9\n");
    Editor* e = open(p);
    ASSERT_TRUE(e);
    e->Activate();
    click(EditorMI_SelectAll);
    click(EditorMI_Copy);
    EXPECT_EQ(WClipboard::GetText(), "caf\xC3\xA9\r\n");  // U+00E9
    e->engine()->Command(EditCommand::BlockHide, 0);
    e->engine()->Command(EditCommand::TextEnd, 0);
    // Back, then a text from another program: its Latin-1 letters as bytes, the rest as '?'.
    click(EditorMI_Paste);
    WClipboard::SetText("\xC3\xBC\xE2\x82\xAC!");  // U+00FC, U+20AC, '!'
    click(EditorMI_Paste);
    e->Character(0xFC);  // a typed U+00FC
    click(EditorMI_Save);
    const std::string saved = slurp(p);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\xE9'), 2) << saved;
    EXPECT_NE(saved.find("\xFC?!\xFC"), std::string::npos) << saved;
    EXPECT_EQ(saved.find('\xC3'), std::string::npos) << "no UTF-8 in the file";
    EXPECT_EQ(saved.find('\xBD'), std::string::npos) << "no replacement character";
}

TEST_F(Library, CloseInactiveLeavesTheTopEditorAndCloseAllAsksForUnsavedText) {
    Editor* e[3];
    for (int i = 0; i < 3; ++i) e[i] = open(source(std::string(1, char('a' + i)) + ".c", "x\n"));
    // Stacked a (top), b, c; the list runs from the bottom window to the top one after Sort.
    e[2]->Activate();
    e[1]->Activate();
    e[0]->Activate();
    wtesting::ProcessEvents();
    EXPECT_EQ(Editor::GetTopEditor(), e[0]);
    Editor::Sort();
    EXPECT_EQ(Editor::editorList, (std::vector<Editor*>{e[2], e[1], e[0]}));

    click(EditorMI_CloseInactive);
    EXPECT_EQ(Editor::editorList, (std::vector<Editor*>{e[0]}));
    EXPECT_FALSE(items[EditorMI_CloseInactive]->IsEnabled());
    EXPECT_EQ(frame.deleted.size(), 2u);

    // Close editors with unsaved text: Cancel keeps the window and its text; Yes saves first.
    Editor* left = e[0];
    left->Character('y');
    answer = IDCANCEL;
    click(EditorMI_CloseEditors);
    ASSERT_EQ(Editor::editorList.size(), 1u);
    EXPECT_EQ(left->engine()->lineText(1), "yx");
    EXPECT_FALSE(Editor::CanClose());
    answer = IDYES;
    click(EditorMI_CloseEditors);
    EXPECT_TRUE(Editor::editorList.empty());
    EXPECT_EQ(slurp((dir / "a.c").string()), "yx\n");
    EXPECT_FALSE(items[EditorMI_CloseEditors]->IsEnabled());
    EXPECT_FALSE(items[EditorMI_SelectAll]->IsEnabled());
    EXPECT_TRUE(Editor::CanClose());
}

TEST_F(Library, AnEditorDestroyedUnsavedTakesSaveAllWithIt) {
    Editor* a = open(source("kept.c", "kept\n"));
    Editor* b = open(source("gone.c", "gone\n"));
    ASSERT_TRUE(a && b);
    b->Activate();
    b->Character('x');
    ASSERT_TRUE(items[EditorMI_SaveAll]->IsEnabled());
    // Destroyed as its frame goes, without the close road.
    b->Destroy();
    delete b;
    wtesting::ProcessEvents();
    EXPECT_FALSE(items[EditorMI_SaveAll]->IsEnabled());
    EXPECT_FALSE(Editor::someModified);
    // The next editor opens with Save all off.
    ASSERT_NE(open(source("next.c", "next\n")), nullptr);
    EXPECT_FALSE(items[EditorMI_SaveAll]->IsEnabled());
}

TEST_F(Library, SaveAllTitledAndTheOtherOperationsOfTheInterface) {
    std::string pa = source("one.c", "first\nsecond\n");
    Editor* a = open(pa);
    Editor* untitled = nullptr;
    std::string none;
    ASSERT_EQ(Editor::OpenEditor(untitled, &frame, none, 0, false), 1);
    EXPECT_FALSE(Editor::SaveAllTitled());

    // Text put in by the IDE, marked as not modified; then a real change.
    a->SetEditText("// generated\n", true);
    EXPECT_FALSE(a->engine()->isModified());
    EXPECT_EQ(a->engine()->lineText(1), "// generated");
    untitled->Character('u');
    a->JumpToLine(3, 2);  // the column counts from 1
    EXPECT_EQ(a->engine()->cursorLine(), 3);
    a->Character('!');
    engineDefaults().options |= kKeepBackup;
    EXPECT_TRUE(Editor::SaveAllTitled());
    EXPECT_EQ(slurp(pa), "// generated\nfirst\ns!econd\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "one.bak")) << "no backup on a save-all";
    EXPECT_TRUE(untitled->engine()->isModified()) << "an untitled text has no file to go to";

    // Read-only shows in the status; Clear(true) empties the text.
    a->SetReadOnly(true);
    EXPECT_EQ(a->StatusField(7), "R/O");
    a->SetReadOnly(false);
    a->Clear(true);
    EXPECT_EQ(a->engine()->lineCount(), 1);
    EXPECT_EQ(a->engine()->lineText(1), "");

    // File time and size; a missing file answers true with empty texts.
    std::string time, date;
    unsigned long size = 0;
    EXPECT_FALSE(Editor::GetFileTimeDateText(pa, time, date, &size));
    EXPECT_FALSE(time.empty());
    EXPECT_FALSE(date.empty());
    EXPECT_EQ(size, slurp(pa).size());
    EXPECT_TRUE(Editor::GetFileTimeDateText((dir / "gone.c").string(), time, date, &size));
    EXPECT_TRUE(time.empty() && date.empty());
    untitled->engine()->store()->modified = false;
    untitled->engine()->Command(EditCommand::RestoreLine, 0);
}

TEST_F(Library, ActiveSelectionHoldsAtMostSixtyFourCharacters) {
    std::string wide(65, 'w');
    Editor* e = open(source("sel.c", "counter = 0;\nnext line\n" + wide + "\n"));
    struct {
        int startColumn;
        long startLine;
        int endColumn;
        long endLine;
        std::string expected;
    } cases[] = {{0, 1, 7, 1, "counter"},
                 {10, 1, 4, 2, "0;"},
                 {0, 3, 64, 3, std::string(64, 'w')},
                 {0, 3, 65, 3, ""}};
    for (const auto& c : cases) {
        e->engine()->SetBlock(c.startColumn, c.startLine, c.endColumn, c.endLine);
        EXPECT_EQ(std::string(Editor::GetActiveSelection()), c.expected) << c.startLine;
    }
    e->engine()->Command(EditCommand::BlockHide, 0);
    EXPECT_EQ(std::string(Editor::GetActiveSelection()), "");
}

TEST_F(Library, PageMarginsComeFromTheSettingsOnlyWhenSixteenBytesLong) {
    WProfile& store = editorStore();
    std::vector<unsigned char> margins = {0xE8, 3, 0, 0, 0xF4, 1, 0, 0,
                                          0xE8, 3, 0, 0, 0xD0, 7, 0, 0};
    struct {
        std::vector<unsigned char> stored;
        const char* left;  // what the dialog shows
    } cases[] = {{std::vector<unsigned char>(12, 1), "750"}, {margins, "1000"}};
    for (const auto& c : cases) {
        Editor::GetPageDialog()->margins = WPageMargins{};
        ASSERT_TRUE(store.SetBinary("Editor Options", "Print margins", c.stored));
        bool shown = false;
        wtesting::OnNextModal([&](WDialog& d) {
            shown = true;
            EXPECT_EQ(d.GetText(), "Printer page setup");
            EXPECT_EQ(wtesting::FindByName(d, "left")->GetText(), c.left);
            EXPECT_EQ(wtesting::FindByName(d, "bottom")->GetText(),
                      c.stored.size() == 16 ? "2000" : "750");
            wtesting::FindByName(d, "top")->SetText("250");
            static_cast<WCommandButton*>(d.GetControl(110))->Click();
        });
        Editor::PageProperties(&frame);
        EXPECT_TRUE(shown);
        std::vector<unsigned char> written = store.GetBinary("Editor Options", "Print margins");
        ASSERT_EQ(written.size(), 16u);
        EXPECT_EQ(written[4] | written[5] << 8, 250);
    }
}

}  // namespace
