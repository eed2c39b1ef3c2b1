// The external editor: the settings word, the choice between the IDE's editor and the external
// one, the command line with its quotes, a real start of a program with the file as one word, the
// options dialog's checks and the Edit menu that leaves and returns.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/profile.h"
#include "ide/shell/ext_editor.h"
#include "platform/base/environment.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "shell_test_support.h"

namespace {

using shell::ExtEditorSettings;
using shell::OpenRequest;

// Builds settings from the bit word under the short program name "E", which keeps the expected
// command lines readable. In the cases below 0x01 sends files to the external editor, 0x02 quotes
// the file, 0x04 keeps jumps to a line in the IDE, 0x08 puts the line option before the file, 0x10
// takes the option inside the file's quotes and 0x20 keeps files in the IDE while debugging.
ExtEditorSettings withBits(std::uint32_t bits, const std::string& option = "") {
    ExtEditorSettings s;
    s.SetBits(bits);
    s.editorPath = "E";
    s.lineOption = option;
    return s;
}

TEST(ExtEditorSettingsStore, DefaultsAndTheBitWordRoundTrip) {
    WProfile profile;
    ASSERT_TRUE(profile.SetRegistryKey("Software\\Tarnwick Inc\\Tarnwick IDE", false));
    ExtEditorSettings s;
    // This read has to come before anything is stored, because it checks the defaults.
    s.Read(profile);
    EXPECT_EQ(s.Bits(), 0x20u);
    EXPECT_TRUE(s.editorPath.empty());
    // With the defaults every request opens in the IDE's editor.
    for (auto r : {OpenRequest::OpenFile, OpenRequest::OpenFileOpt, OpenRequest::OpenFileExtEditor})
        for (long line : {0L, 7L})
            for (bool debugging : {false, true})
                EXPECT_FALSE(shell::opensInExternalEditor(s, r, line, debugging));

    // Only the low six bits count: 0xFF is stored and 0x3F comes back, so unknown high bits never
    // reach the settings.
    profile.SetInt("Settings", "Ext Editor", 0xFF, "WIN.INI");
    s.Read(profile);
    EXPECT_EQ(s.Bits(), 0x3Fu);
    // SetBits replaces the whole word: 0x0B leaves 0x04, 0x10 and 0x20 clear although the read
    // above had set them.
    s.SetBits(0x0B);
    s.editorPath = "/usr/bin/vi";
    s.lineOption = "+%d";
    s.Write(profile);
    // A fresh object does the reading, so the values must come from the profile and not from what
    // s still holds.
    ExtEditorSettings back;
    back.Read(profile);
    EXPECT_EQ(back.Bits(), 0x0Bu);
    EXPECT_EQ(back.editorPath, "/usr/bin/vi");
    EXPECT_EQ(back.lineOption, "+%d");
}

TEST(ExtEditorRouting, RequestsGoWhereTheSettingsSay) {
    // The request can outrank the bits: OpenFileOrvane stays in the IDE although 0x01 is set, and
    // OpenFileExtEditor goes outside with 0x00, or while debugging under 0x21. With 0x00 it still
    // needs a path, but 0x01 with an empty path is routed outside as well, so the answer does not
    // promise that a program is named.
    struct Case {
        std::uint32_t bits;
        std::string path;
        OpenRequest request;
        long line;
        bool debugging;
        bool external;
    } cases[] = {
        {0x05, "E", OpenRequest::OpenFile, 12, false, false},  // a jump to a message line
        {0x05, "E", OpenRequest::OpenFile, 0, false, true},
        {0x01, "E", OpenRequest::OpenFileOpt, 12, false, true},
        {0x21, "E", OpenRequest::OpenFile, 0, true, false},
        {0x01, "E", OpenRequest::OpenFile, 0, true, true},
        {0x01, "E", OpenRequest::OpenFileOrvane, 0, false, false},
        {0x00, "E", OpenRequest::OpenFileExtEditor, 0, false, true},
        {0x21, "E", OpenRequest::OpenFileExtEditor, 0, true, true},
        {0x00, "", OpenRequest::OpenFileExtEditor, 0, false, false},
        {0x01, "", OpenRequest::OpenFileExtEditor, 0, false, true},
    };
    for (const Case& c : cases) {
        ExtEditorSettings s = withBits(c.bits);
        // withBits names "E", so the path is replaced here to give the rows with an empty path
        // their effect.
        s.editorPath = c.path;
        EXPECT_EQ(shell::opensInExternalEditor(s, c.request, c.line, c.debugging), c.external)
            << std::hex << c.bits << " request " << int(c.request) << " line " << c.line;
    }
}

TEST(ExtEditorCommandLine, QuotesAndPlacesOfTheLineOption) {
    struct Case {
        std::uint32_t bits;
        std::string option;
        long line;
        std::string commandLine;
        std::vector<std::string> words;
    } cases[] = {
        {0x01, " -n%d", 42, "E /src/main.c -n42", {"/src/main.c", "-n42"}},
        {0x0B, "/L%d ", 42, "E /L42 \"/src/main.c\"", {"/L42", "/src/main.c"}},
        {0x1B, "+%d:", 42, "E \"+42:/src/main.c\"", {"+42:/src/main.c"}},
        {0x01, " -n%d", 0, "E /src/main.c -n1", {"/src/main.c", "-n1"}},
        {0x1B, "+%d: ", 0, "E \"+1: /src/main.c\"", {"+1: /src/main.c"}},
        {0x01, "", 9, "E /src/main.c", {"/src/main.c"}},
    };
    for (const Case& c : cases) {
        auto command =
            shell::externalEditorCommand(withBits(c.bits, c.option), "/src/main.c", c.line);
        EXPECT_EQ(command.program, "E");
        EXPECT_EQ(command.commandLine, c.commandLine) << c.option;
        EXPECT_EQ(command.arguments, c.words) << c.option;
    }
    // Nothing of the file name is interpreted: not its "%", not its blanks.
    auto odd = shell::externalEditorCommand(withBits(0x01, " -n%d"), "/my src/100%d.c", 3);
    // The settings ask for no quotes, yet the name with its blank is still one argument, and just
    // the option's own %d becomes 3.
    EXPECT_EQ(odd.arguments, (std::vector<std::string>{"/my src/100%d.c", "-n3"}));
}

// Waits until the file exists and is complete (the program writes it and then renames it).
bool waitForFile(const std::filesystem::path& p) {
    // Gives up after 500 waits of 10 ms, about five seconds, so an editor that never starts fails
    // the test instead of hanging it.
    for (int i = 0; i < 500 && !std::filesystem::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(p);
}

TEST(ExtEditorLaunch, TheEditorGetsTheFileAsOneWordAndNoShellSeesIt) {
    auto dir = shelltest::scratch("launch");
    auto editor = dir / "editor";
    auto out = dir / "args";
    shelltest::Boxes boxes;
    {
        // The inner block closes the script before it is started; until then its text may still
        // sit in the stream's buffer.
        std::ofstream script(editor);
        script
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$EDITOR_ARGS.tmp\""
               "\nmv \"$EDITOR_ARGS.tmp\" \"$EDITOR_ARGS\"\n";
    }
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    // Set before the launch, since a program receives its environment when it starts and the
    // script learns from it where to write.
    platform::setEnvironment("EDITOR_ARGS", out.string());
    ExtEditorSettings s = withBits(0x03, " +%d");
    s.editorPath = editor.string();
    // No file of this name is created, as the script just prints its arguments. A shell would
    // split the name at the blank and the semicolon or run the touch, which would leave a file
    // named "pwned" behind.
    std::string file = (dir / "a b;$(touch pwned)'.c").string();
    ASSERT_TRUE(shell::launchExternalEditor(s, file, 17));
    ASSERT_TRUE(waitForFile(out));
    // The script prints one argument per line, so a name split in two would show as an extra line.
    // The blank in " +%d" separates the words and is not part of "+17".
    EXPECT_EQ(shelltest::slurp(out), file + "\n+17\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    s.editorPath = (dir / "missing").string();
    EXPECT_FALSE(shell::launchExternalEditor(s, file, 1));
    EXPECT_TRUE(boxes.shown.empty());  // a failed start says nothing
}

// The cast is unchecked, so the name must belong to a check box of this dialog.
WCheckBox* check(WDialog& d, const char* name) {
    return static_cast<WCheckBox*>(wtesting::FindByName(d, name));
}

TEST(ExtEditorOptionsDialog, OkRefusesWhatCannotWorkAndTheQuoteRuleHolds) {
    wtesting::EnsureApplication();
    auto dir = shelltest::scratch("options");
    auto editor = dir / "myedit";
    std::ofstream(editor) << "#!/bin/sh\n";
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);

    ExtEditorSettings s;
    s.SetBits(0x10);  // quote line option too, without quoting the file: shown unchecked
    // The dialog works on this record and not on s; To carries the result back into settings at
    // the end.
    shell::ExtEditorFDX record = shell::ExtEditorFDX::From(s);
    shelltest::Boxes boxes(IDNO);
    std::vector<std::string> stages;
    // Registered before Run, because the handler acts from inside the modal dialog and its last
    // click is what ends it.
    wtesting::OnNextModal([&](WDialog& d) {
        auto* ok = static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"));
        EXPECT_EQ(d.GetText(), "External Editor Options");
        EXPECT_FALSE(check(d, "encloseOption")->GetCheck());
        EXPECT_FALSE(check(d, "encloseOption")->IsEnabled());
        check(d, "useQuotes")->SetCheck(true);
        // encloseOption depends on useQuotes, and the Click handler is called after the mark is
        // set so that the dependent box follows the new state.
        check(d, "useQuotes")->CallEventHandler(WEventId::Click);
        EXPECT_TRUE(check(d, "encloseOption")->IsEnabled());
        check(d, "encloseOption")->SetCheck(true);
        check(d, "editor_cb")->SetCheck(true);
        ok->Click();  // no editor named
        wtesting::FindByName(d, "editor")->SetText((dir / "nothing").string());
        ok->Click();  // no such file
        wtesting::FindByName(d, "editor")->SetText(editor.string());
        wtesting::FindByName(d, "line")->SetText("-n");
        ok->Click();  // no %d: answered No, the dialog stays
        EXPECT_TRUE(d.IsRunning());
        static_cast<WOptionButton*>(wtesting::FindByName(d, "before"))->SetCheck(true);
        EXPECT_TRUE(wtesting::SaveImage(d, shelltest::outputFile("ext-editor-options.png")));
        boxes.answer = IDYES;
        ok->Click();
    });
    shell::ExtEditorOptions dialog(&record);
    EXPECT_TRUE(dialog.Run(nullptr));
    // Two refusals and the same question asked twice, first answered No and then Yes.
    ASSERT_EQ(boxes.shown.size(), 4u);
    EXPECT_EQ(boxes.shown[0].text, "Editor name must be specified");
    EXPECT_EQ(boxes.shown[1].text, "Cannot find \"" + (dir / "nothing").string() + "\".");
    EXPECT_EQ(boxes.shown[2].text,
              "Go to line option is empty or is missing the %d substitution pattern.\r\n\nExit "
              "anyway?");
    ExtEditorSettings back;
    record.To(back);
    // 0x1B is 0x01 from editor_cb, 0x02 from useQuotes, 0x08 from before and 0x10 from
    // encloseOption.
    EXPECT_EQ(back.Bits(), 0x1Bu);
    EXPECT_EQ(back.editorPath, editor.string());
    EXPECT_EQ(back.lineOption, "-n");
}

TEST(ExtEditorMenu, TheEditMenuLeavesAndComesBackAsThirdPopup) {
    wtesting::EnsureApplication();
    WMenu bar;
    for (const char* title : {"&Project", "&File", "&Edit", "&Options", "&Help"})
        bar.AppendPopup(title)->Append("item", 1);
    auto titles = [&] {
        std::vector<std::string> t;
        for (int i = 0; i < bar.GetItemCount(); ++i) t.push_back(bar.GetItem(i)->GetText());
        return t;
    };
    // The pointer carries the removed popup from one call to the next, so the same variable must
    // be passed each time. It is null while the menu is in the bar, and a repeated call with the
    // same choice changes nothing.
    WPopupMenu* kept = nullptr;
    shell::applyEditMenuRule(bar, false, kept);
    EXPECT_EQ(titles().size(), 5u);
    shell::applyEditMenuRule(bar, true, kept);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(titles(), (std::vector<std::string>{"&Project", "&File", "&Options", "&Help"}));
    shell::applyEditMenuRule(bar, true, kept);
    EXPECT_EQ(titles().size(), 4u);
    shell::applyEditMenuRule(bar, false, kept);
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"&Project", "&File", "&Edit", "&Options", "&Help"}));
}

}  // namespace
