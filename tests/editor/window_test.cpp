// The editor window: opening, typing through the key table, prefixes, saving, the auto-save of
// the recovery copy and the save question; the window is saved as an image with its text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "editor/dialogs.h"
#include "editor/editor_window.h"
#include "editor_fixture.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

using editor_test::outputFile;
using editor_test::slurp;

class EditorWindow : public editor_test::FrameTest {
protected:
    EditorWindow() : FrameTest("window", {.engineDefaults = true}) {}
};

TEST_F(EditorWindow, TypesThroughTheKeyTableAndSaves) {
    std::string p = source("blink.c", "int main(void)\n{\n    return 0;\n}\n");
    Editor* e = open(p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetText(), "Editor: " + p);
    WWindow* edit = wtesting::FindByName(*e, "_edit");
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    // Ctrl+Q C: to the end of the text; then type a line.
    e->Key('Q', FCONTROL);
    EXPECT_EQ(e->StatusField(0), " Ctrl+Q");
    e->Key('C', 0);
    EXPECT_EQ(e->StatusField(0), "");
    wtesting::TypeText(*edit, "/* led */");
    EXPECT_EQ(e->engine()->lineText(5), "/* led */");
    EXPECT_EQ(e->StatusField(3), "Modified");
    EXPECT_EQ(e->StatusField(1), "Line: 5");
    // Ctrl+Q then a key that is not in its table types nothing.
    e->Key('Q', FCONTROL);
    e->Key('F', 0);
    e->Character('f');
    EXPECT_EQ(e->engine()->lineText(5), "/* led */");
    // Ctrl+P then Enter puts a carriage return into the line.
    e->Key('P', FCONTROL);
    EXPECT_EQ(e->StatusField(0), "Literal");
    e->Character('\r');
    EXPECT_EQ(e->engine()->lineText(5), "/* led */\r");
    e->Key(VK_BACK, 0);
    e->Key('S', FCONTROL);
    EXPECT_EQ(slurp(p), "int main(void)\n{\n    return 0;\n}\n/* led */");
    EXPECT_EQ(e->StatusField(3), "");
    e->engine()->SetBlock(4, 1, 8, 1);
    e->Invalidate();
    wtesting::ProcessEvents();
    ASSERT_TRUE(wtesting::SaveImage(*e, outputFile("editor-window.png")));
}

TEST_F(EditorWindow, KeysReachTheTextBeforeTheFramesAccelerators) {
    std::vector<int> frameCommands;
    frame.AddEventHandler(WEventId::Command, [&](WEventData& d) {
        frameCommands.push_back(int(d.wParam & 0xFFFF));
        return true;
    });
    // The IDE's menus use keys that the editor binds too.
    WAcceleratorTable keys;
    for (const WAcceleratorEntry& k : {WAcceleratorEntry{'Y', FCONTROL | FSHIFT, 801},
                                       WAcceleratorEntry{'Q', FCONTROL, 802},
                                       WAcceleratorEntry{'C', 0, 803},
                                       WAcceleratorEntry{'P', FCONTROL, 804},
                                       WAcceleratorEntry{'F', FCONTROL, 805},
                                       WAcceleratorEntry{VK_F12, 0, 806}})
        keys.Add(k);
    frame.SetAcceleratorTable(keys);
    Editor* e = open(source("keys.c", "one\ntwo\nthree\n"));
    ASSERT_NE(e, nullptr);
    WWindow* edit = wtesting::FindByName(*e, "_edit");
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    wtesting::ProcessEvents();

    // The key table's Shift+Ctrl+Y deletes the line; Ctrl+Q C goes to the end of the text.
    wtesting::PressKey(*edit, 'Y', FCONTROL | FSHIFT);
    EXPECT_EQ(e->engine()->lineText(1), "two");
    wtesting::PressKey(*edit, 'Q', FCONTROL);
    EXPECT_EQ(e->StatusField(0), " Ctrl+Q");
    wtesting::PressKey(*edit, 'C');
    EXPECT_EQ(e->engine()->cursorLine(), e->engine()->lineCount());
    EXPECT_EQ(e->StatusField(0), "");
    // A prefix is given up when the window loses activation: the next key types.
    wtesting::PressKey(*edit, 'Q', FCONTROL);
    e->CallEventHandler(WEventId::Deactivate);
    EXPECT_EQ(e->StatusField(0), "");
    long line = e->engine()->cursorLine();
    e->engine()->GotoLine(1, 1);
    wtesting::TypeText(*edit, "d");
    EXPECT_EQ(e->engine()->lineText(1), "dtwo");
    e->engine()->GotoLine(line, 1);
    // After Ctrl+P the next key is the literal's, whatever binds it.
    long lines = e->engine()->lineCount();
    wtesting::PressKey(*edit, 'P', FCONTROL);
    EXPECT_EQ(e->StatusField(0), "Literal");
    wtesting::PressKey(*edit, 'Y', FCONTROL | FSHIFT);
    EXPECT_EQ(e->StatusField(0), "");
    EXPECT_EQ(e->engine()->lineCount(), lines);
    // A key of the window's own accelerators (the popup's Ctrl+F) before the frame's.
    wtesting::PressKey(*edit, 'F', FCONTROL);
    ASSERT_NE(EditorFind::dialog, nullptr);
    EXPECT_TRUE(EditorFind::dialog->IsVisible());
    EditorFind::dialog->Hide();
    // A key the editor does not bind goes on to the frame.
    edit->SetFocus();
    wtesting::PressKey(*edit, VK_F12);
    EXPECT_EQ(frameCommands, (std::vector<int>{806}));
}

TEST_F(EditorWindow, AutoSaveWritesTheRecoveryCopyAndNoRemovesIt) {
    std::string p = source("auto.c", "start\n");
    Editor* e = open(p);
    ASSERT_NE(e, nullptr);
    // The settings' interval is in minutes; the test's is short.
    Editor::autoSaveMilliseconds = 50;
    e->Character('x');
    for (int i = 0; i < 100 && e->StatusField(3) != "Auto-saved!"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wtesting::ProcessEvents();
    }
    EXPECT_EQ(e->StatusField(3), "Auto-saved!");
    EXPECT_EQ(slurp(p + "~~"), "xstart\n");
    EXPECT_EQ(slurp(p), "start\n");
    e->RefreshStatus();
    EXPECT_EQ(e->StatusField(3), "Modified");
    answer = IDCANCEL;
    EXPECT_FALSE(e->SaveQuestion());
    EXPECT_TRUE(std::filesystem::exists(p + "~~"));
    answer = IDNO;
    EXPECT_TRUE(e->SaveQuestion());
    EXPECT_FALSE(std::filesystem::exists(p + "~~"));
    EXPECT_EQ(slurp(p), "start\n");
    Editor::autoSaveMilliseconds = 5 * 60000;
}

// Someone who types without a pause for longer than the interval still gets a copy: the
// countdown runs from the first unsaved change, not from the last key.
TEST_F(EditorWindow, AutoSaveKeepsItsIntervalWhileTyping) {
    std::string p = source("busy.c", "start\n");
    Editor* e = open(p);
    ASSERT_NE(e, nullptr);
    Editor::autoSaveMilliseconds = 150;
    const auto begin = std::chrono::steady_clock::now();
    int typed = 0;
    // Keys come much faster than the interval, for several intervals.
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(900)) {
        e->Character('k');
        ++typed;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wtesting::ProcessEvents();
    }
    Editor::autoSaveMilliseconds = 5 * 60000;
    ASSERT_TRUE(std::filesystem::exists(p + "~~"));
    std::string copy = slurp(p + "~~");
    // Some of the text typed so far, as it was at a tick.
    EXPECT_GT(copy.size(), std::string("start\n").size());
    EXPECT_LE(copy.size(), std::string("start\n").size() + std::size_t(typed));
    EXPECT_EQ(copy, std::string(copy.size() - 6, 'k') + "start\n");
    EXPECT_EQ(slurp(p), "start\n");
}

TEST_F(EditorWindow, ReopeningOffersTheRecoveredText) {
    std::string p = source("again.c", "disk\n");
    source("again.c~~", "typed before the crash\ndisk\n");
    answer = IDYES;
    Editor* e = open(p);
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("Recover these changes?"), std::string::npos);
    EXPECT_EQ(e->engine()->lineText(1), "typed before the crash");
    EXPECT_TRUE(e->engine()->isModified());
    Editor* same = nullptr;
    std::string q = p;
    EXPECT_EQ(Editor::OpenEditor(same, &frame, q, 2, true), 0);
    EXPECT_EQ(same, e);
    std::string missing = (dir / "missing.c").string();
    Editor* none = nullptr;
    EXPECT_EQ(Editor::OpenEditor(none, &frame, missing, 0, true), -1);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
