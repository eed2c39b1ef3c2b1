// The editor window's controls around the text: scroll bars and wheel, mouse selection, the
// popup menu, the toolbars, the font dialog, save-on-close and the messages to the IDE; and two
// views on one text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/editor_window.h"
#include "common/profile.h"
#include "editor/settings.h"
#include "editor_fixture.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

using editor_test::outputFile;
using editor_test::slurp;

class WindowControls : public editor_test::FrameTest {
protected:
    WindowControls() : FrameTest("window-controls", {.engineDefaults = true}) {}
    void TearDown() override {
        WApplication::SetKeyboardModifiersForTesting(std::nullopt);
        editorSettings().other = 1029;
        FrameTest::TearDown();
    }
    // The point of a text position in the edit area (line from 1, display column from 0).
    WPoint at(Editor* e, long line, int column) {
        TarnwickEditor* t = e->engine();
        return WPoint{t->gutterWidth + (column - t->firstColumn) * t->charWidth + 1,
                      int(line - t->firstLine - 1) * t->rowHeight + t->rowHeight / 2};
    }
};

std::string numberedLines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST_F(WindowControls, ScrollBarsAndTheWheelMoveTheView) {
    Editor* e = open(source("long.c", numberedLines(200)));
    ASSERT_NE(e, nullptr);
    TarnwickEditor* t = e->engine();
    ASSERT_GT(t->viewHeight, 3);
    const long lines = t->lineCount();  // 201: the empty line after the last end
    const long page = t->viewHeight;
    struct {
        const char* name;
        bool vertical;
        int code;
        int position;
        long expected;
    } steps[] = {
        {"line down", true, SB_LINEDOWN, 0, 1},
        {"page down", true, SB_PAGEDOWN, 0, 1 + page},
        {"bottom: the last line at the bottom", true, SB_BOTTOM, 0, lines + 1 - page},
        {"past the bottom stays", true, SB_LINEDOWN, 0, lines + 1 - page},
        {"thumb", true, SB_THUMBTRACK, 40, 40},
        {"page up", true, SB_PAGEUP, 0, 40 - page},
        {"top", true, SB_TOP, 0, 0},
        {"above the top stays", true, SB_LINEUP, 0, 0},
        {"right", false, SB_LINEDOWN, 0, 1},
        {"far right", false, SB_BOTTOM, 0, 1024 - t->viewWidth},
        {"left edge", false, SB_TOP, 0, 0},
    };
    for (const auto& s : steps) {
        e->ScrollView(s.vertical, s.code, s.position);
        EXPECT_EQ(s.vertical ? t->firstLine : t->firstColumn, s.expected) << s.name;
        wtesting::ProcessEvents();
        // The bars follow the view.
        EXPECT_EQ(e->ScrollBar(s.vertical)->GetPosition(), s.expected) << s.name;
    }
    EXPECT_EQ(t->cursorLine(), 1) << "scrolling does not move the cursor";

    // One notch of the wheel is two lines, down for a negative turn; a turn of three notches up
    // is six.
    wtesting::Wheel(*wtesting::FindByName(*e, "_edit"), WPoint{50, 50}, -120);
    EXPECT_EQ(t->firstLine, 2);
    e->ScrollView(true, SB_THUMBTRACK, 20);
    e->Wheel(360);
    EXPECT_EQ(t->firstLine, 14);
    // A painted view stays where it was scrolled to; typing brings the cursor back into view.
    e->Invalidate();
    wtesting::ProcessEvents();
    EXPECT_EQ(t->firstLine, 14);
    e->Character('x');
    wtesting::ProcessEvents();
    EXPECT_EQ(t->firstLine, 0);

    // A text shorter than the view never scrolls above line 1.
    Editor* shortText = open(source("short.c", "a\nb\n"));
    shortText->ScrollView(true, SB_BOTTOM, 0);
    EXPECT_EQ(shortText->engine()->firstLine, 0);
}

TEST_F(WindowControls, TheMouseSelectsAndTheGutterTogglesBreakpoints) {
    Editor* e = open(source("mouse.c",
                            "int counter;\nvoid tick(void)\n{\n    counter++;\n}\n"
                            "void idle(void)\n{\n}\n"));
    ASSERT_NE(e, nullptr);
    WWindow* edit = wtesting::FindByName(*e, "_edit");
    TarnwickEditor* t = e->engine();
    // Dragging from line 3 to line 7 leaves a finished block from press to release.
    wtesting::Drag(*edit, {at(e, 3, 0), at(e, 5, 2), at(e, 7, 3)});
    EXPECT_EQ(t->blockKind, 2);
    EXPECT_EQ(t->blockStartLine, 3);
    EXPECT_EQ(t->blockEndLine, 7);
    EXPECT_EQ(t->blockEndColumn, 3);
    // A press and a release at one point leave no block.
    wtesting::Drag(*edit, {at(e, 2, 1)});
    EXPECT_FALSE(t->HasBlock());
    // A double click selects the identifier under the mouse.
    wtesting::Click(*edit, at(e, 4, 6), true);
    ASSERT_TRUE(t->HasBlock());
    EXPECT_EQ(std::string(Editor::GetActiveSelection()), "counter");
    EXPECT_TRUE(wtesting::SaveImage(*e, outputFile("editor-mouse-selection.png")));
}

TEST_F(WindowControls, PopupMenuItemsActOnTheText) {
    Editor* e = open(source("popup.c", "alpha beta\nsecond\n"));
    ASSERT_NE(e, nullptr);
    WPopupMenu* popup = e->PopupMenu();
    ASSERT_NE(popup, nullptr);
    // The sub-menus hold their groups.
    std::vector<std::string> subMenus;
    for (int i = 0; i < popup->GetItemCount(); ++i)
        if (popup->GetItem(i)->GetSubMenu()) subMenus.push_back(popup->GetItem(i)->GetText());
    EXPECT_EQ(subMenus, (std::vector<std::string>{"Change", "Goto", "Bookmarks"}));
    EXPECT_EQ(popup->FindItem(10000)->GetHint(), "Toggle breakpoint here");
    EXPECT_TRUE(wtesting::SaveMenuImage(*popup, outputFile("editor-popup.png")));

    // Without a debugger the debugger items are off; the others follow the text.
    e->EnablePopupItems();
    for (int id : {10000, 10001, 10002, 10003, 10004})
        EXPECT_FALSE(popup->FindItem(id)->IsEnabled()) << id;
    EXPECT_FALSE(popup->FindItem(10009)->IsEnabled());

    struct {
        int id;
        int startColumn, endColumn;  // the selection on line 1 first; equal: none
        const char* line1;
    } cases[] = {
        {10025, 0, 5, "ALPHA beta"}, {10026, 0, 5, "alpha beta"}, {10010, 6, 10, "alpha "},
        {10011, 0, 0, "betaalpha "}, {10006, 0, 0, "alpha"},  // a stored line keeps no trailing blanks
        {10022, 0, 0, "\talpha"}};
    for (const auto& c : cases) {
        e->engine()->GotoLine(1, 1);
        if (c.startColumn != c.endColumn) e->engine()->SetBlock(c.startColumn, 1, c.endColumn, 1);
        e->RefreshStatus();
        ASSERT_TRUE(popup->FindItem(c.id)->IsEnabled()) << c.id;
        popup->FindItem(c.id)->Click();
        EXPECT_EQ(e->engine()->lineText(1), c.line1) << c.id;
        e->engine()->Command(EditCommand::BlockHide, 0);
    }
    // Read Only is a check mark and the status field.
    popup->FindItem(10029)->Click();
    EXPECT_TRUE(popup->FindItem(10029)->IsChecked());
    EXPECT_EQ(e->StatusField(7), "R/O");
    popup->FindItem(10029)->Click();
    EXPECT_FALSE(popup->FindItem(10029)->IsChecked());
    EXPECT_EQ(e->StatusField(7), "");
}

TEST_F(WindowControls, ToolbarsStartHiddenAndFollowTheText) {
    std::string p = source("tools.c", "main()\n");
    Editor* e = open(p);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->ToolbarShown(false));
    EXPECT_FALSE(e->ToolbarShown(true));
    EXPECT_FALSE(e->ToolButton(false, 104)->IsVisible());
    e->ShowToolbar(false, true);
    wtesting::ProcessEvents();
    EXPECT_TRUE(e->ToolButton(false, 104)->IsVisible());
    EXPECT_FALSE(e->ToolButton(false, 104)->IsEnabled());
    EXPECT_FALSE(e->ToolButton(false, 114)->IsEnabled());
    e->Character('x');
    EXPECT_TRUE(e->ToolButton(false, 104)->IsEnabled());
    EXPECT_TRUE(e->ToolButton(false, 114)->IsEnabled());
    EXPECT_TRUE(e->ToolButton(false, 105)->IsEnabled()) << "save all follows every editor";
    EXPECT_TRUE(wtesting::SaveImage(*e, outputFile("editor-toolbar.png")));
    e->ToolButton(false, 104)->Click();
    EXPECT_EQ(slurp(p), "xmain()\n");
    EXPECT_FALSE(e->ToolButton(false, 104)->IsEnabled());
    // The save told the IDE, with the full path.
    ASSERT_EQ(frame.count("CMDeditorSave"), 1);
    EXPECT_EQ(frame.messages.back().text, p);
    EXPECT_EQ(frame.count("CMDregisterChildWindow"), 1);
    EXPECT_GE(frame.count("CMDeditorOpen"), 1);
}

TEST_F(WindowControls, SaveOnCloseSavesSilentlyUnlessShiftIsHeld) {
    std::string p = source("close.c", "text\n");
    Editor* e = open(p);
    editorSettings().other |= 0x1000;
    e->Character('1');
    WApplication::SetKeyboardModifiersForTesting(FSHIFT);
    answer = IDCANCEL;
    EXPECT_FALSE(e->Close());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Save changes to 'close.c'?");
    WApplication::SetKeyboardModifiersForTesting(0);
    EXPECT_TRUE(e->Close());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(slurp(p), "1text\n");
    wtesting::ProcessEvents();
    EXPECT_TRUE(Editor::editorList.empty());
}

TEST_F(WindowControls, TheFontDialogSetsTheEditorFont) {
    Editor* e = open(source("font.c", "x\n"));
    std::string asked;
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        asked = r.title;
        WCommonDialogAnswer a;
        a.accepted = r.kind == WCommonDialogKind::Font;
        a.font = WFont("Courier New", 12, true);
        return a;
    });
    std::string before = editorSettings().font;
    e->ChooseFont();
    EXPECT_EQ(asked, "Select font");
    EXPECT_EQ(e->engine()->GetFont(), WFont("Courier New", 12, true));
    EXPECT_EQ(editorSettings().font, "12.Courier New.Bold");
    editorSettings().font = before;
    WriteEditorSettings();
}

// The file dialogs of Read Block, Save Block and Save File As start from the engine's initial name
// ("*." and the block-file pattern), and the chosen name is the one read or written.
TEST_F(WindowControls, FileDialogsStartFromTheEnginesInitialName) {
    Editor* e = open(source("blocks.c", "one\ntwo\n"));
    TarnwickEditor* t = e->engine();
    std::vector<WCommonDialogRequest> asked;
    std::string answer;
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        asked.push_back(r);
        WCommonDialogAnswer a;
        a.accepted = true;
        a.path = answer;
        return a;
    });
    const std::string block = source("block.txt", "read\n");
    answer = block;
    t->Command(EditCommand::ReadBlock, 0);
    answer = source("saved-block.txt", "");
    t->Command(EditCommand::WriteBlock, 0);
    EXPECT_EQ(slurp(answer).substr(0, 5), "read\n");
    // An engine without a file name asks for one as it saves.
    answer = source("untitled.c", "");
    TarnwickEditor unnamed(32, nullptr, 1);
    unnamed.InsertChar('x', 0);
    EXPECT_EQ(unnamed.SaveFile(nullptr), 1);
    EXPECT_EQ(slurp(answer).substr(0, 1), "x");
    ASSERT_EQ(asked.size(), 3u);
    const char* const titles[] = {"Read Block", "Save Block", "Save File As"};
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].title, titles[i]);
        EXPECT_EQ(asked[i].start, "*.*") << titles[i];
    }
}

TEST(SharedStore, TwoViewsShowOneText) {
    wtesting::EnsureApplication();
    // The case folder, not the shared output folder: another process may run this case too.
    std::string p = "shared-store.c";
    std::ofstream(p, std::ios::binary) << "first\nsecond\n";
    auto a = std::make_unique<TarnwickEditor>(32, nullptr, 1);
    a->LoadFile(p.c_str());
    a->GotoLine(2, 1);
    a->InsertChar('A', 0);
    auto b = std::make_unique<TarnwickEditor>(32, nullptr, 1);
    b->ShareStore(a.get());
    EXPECT_EQ(b->cursorLine(), 2);
    EXPECT_EQ(b->lineText(2), "Asecond");
    b->GotoLine(1, 1);
    b->InsertChar('B', 0);
    b->Command(EditCommand::LineDown, 0);
    EXPECT_EQ(a->lineText(1), "Bfirst");
    EXPECT_TRUE(a->isModified());
    // The text outlives the view that made it.
    a.reset();
    EXPECT_EQ(b->lineText(2), "Asecond");
    b->store()->modified = false;
}

}  // namespace

namespace {

TEST_F(WindowControls, TabSizesComeFromTheSettingsExtensions) {
    EditorSettings& s = editorSettings();
    EditorSettings saved = s;
    ReadEditorSettings();
    s.extension[1] = "asm";
    s.tab[1] = "8";
    s.tab[0] = "3";
    s.defaultTab = 5;
    ApplyEditorSettings();
    struct {
        const char* name;
        int tab;
    } cases[] = {{"a.c", 3}, {"b.asm", 8}, {"c.ASM", 8}, {"d.txt", 5}, {"noext", 5}};
    for (const auto& c : cases)
        EXPECT_EQ(open(source(c.name, "x\n"))->engine()->tabSize, c.tab) << c.name;
    s = saved;
    ApplyEditorSettings();
}

TEST_F(WindowControls, PrintingASelectionNamesItOnEveryPage) {
    std::string text;
    for (int i = 1; i <= 150; ++i) text += "printed line " + std::to_string(i) + "\n";
    Editor* e = open(source("report.c", text));
    e->engine()->SetBlock(0, 2, 0, 120);
    std::string pdf = (dir / "report.pdf").string();
    bool shown = false;
    wtesting::OnNextModal([&](WDialog& d) {
        shown = true;
        EXPECT_EQ(d.GetText(), "Printing: report.c");
        wtesting::FindByName(d, "file")->SetText(pdf);
        auto* selection = dynamic_cast<WCheckBox*>(wtesting::FindByName(d, "selection"));
        ASSERT_NE(selection, nullptr);
        EXPECT_TRUE(selection->IsEnabled());
        selection->SetCheck(true);
        static_cast<WCommandButton*>(d.GetControl(104))->Click();
    });
    std::filesystem::remove(pdf);
    ASSERT_TRUE(e->Print());
    EXPECT_TRUE(shown);
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    EXPECT_EQ(e->engine()->footerText.substr(e->engine()->footerText.size() - 13), " of selection");
    EXPECT_EQ(e->engine()->headerText.rfind("report.c  ", 0), 0u) << e->engine()->headerText;
    // The printer (its output file) is remembered for the next print.
    std::vector<unsigned char> stored =
        editorStore().GetBinary("Editor Options", "Printer default");
    EXPECT_EQ(std::string(stored.begin(), stored.end()), pdf);
}

}  // namespace
