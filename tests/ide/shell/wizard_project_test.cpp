// A project as a user makes it: the new-project wizard's pages to Finish, a C file and a library
// of another folder added from the Project menu, saved, and built by the program's console build
// from the file it reads back; the build window after a link that fails.
#include "tests/ide/shell/shell_frame.h"

#include <fstream>

#include "ide/options/link_options.h"
#include "ide/project/windows/build_window.h"
#include "ide/project/windows/project_window.h"
#include "platform/base/process.h"

namespace {

namespace fs = std::filesystem;

class WizardProject : public shell_test::ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        WApplication::SetKeyboardModifiersForTesting(0);
        folder = fs::current_path() / "made";
        fs::remove_all(folder);
        fs::create_directories(folder / "app");
        // The sample's library project: a library project of its own, without models.
        fs::copy(fs::path(ORVANE_SOURCE_DIR) / "samples/calc/util", folder / "lib1",
                 fs::copy_options::recursive);
    }
    void TearDown() override {
        ShellFrame::TearDown();
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
    void newProject(TarnwickOrvane& f, const fs::path& file) {
        newProjectFromMenu(file.string());
        ASSERT_NE(f.Project(), nullptr);
    }
    void addFile(TarnwickOrvane& f, const fs::path& file) {
        chooseFile(file.string());
        f.MenuItem(1012)->Click();
        awaitProjectCheck();
    }
    // The program's console build in the folder, as a user runs it; its exit code, and what it
    // printed in 'said'.
    int console(const fs::path& where, const std::vector<std::string>& arguments,
                std::string& said) {
        std::string command = "cd " + platform::shellQuote(where.string()) +
                              " && exec env QT_QPA_PLATFORM=offscreen timeout 120 " +
                              platform::shellQuote(std::string(ORVANE_BIN_DIR) + "/Tarnwick Orvane");
        for (const std::string& a : arguments) command += " " + platform::shellQuote(a);
        const fs::path out = folder / "console.out";
        command += " >" + platform::shellQuote(out.string()) + " 2>&1";
        const int code = platform::runShellCommand(command);
        std::ifstream in(out);
        said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return code;
    }
    fs::path folder;
};

const char* kMain =
    "int gcd(int a, int b);\n"
    "int result;\n"
    "int main(void) {\n"
    "    result = gcd(84, 36);\n"
    "    return 0;\n"
    "}\n";

TEST_F(WizardProject, SavedReadBackAndBuiltFromTheCommandLine) {
    // The library project has no models: making all of them makes the project itself.
    std::string said;
    EXPECT_EQ(console(folder / "lib1", {"-ma", "util.prj"}, said), 0) << said;
    EXPECT_NE(said.find("util.prj: built, 0 error(s)"), std::string::npos) << said;
    ASSERT_TRUE(fs::exists(folder / "lib1/util.lib")) << said;

    std::ofstream(folder / "app/main.c") << kMain;
    TarnwickOrvane& f = startFrame();
    ASSERT_NO_FATAL_FAILURE(newProject(f, folder / "app/p.prj"));
    addFile(f, folder / "app/main.c");
    addFile(f, folder / "lib1/util.lib");
    std::vector<std::string> names;
    for (project::ProjectGroup* group : f.Project()->Groups())
        for (const project::ProjectItem& item : group->items) names.push_back(item.text);
    for (const char* name : {"main.c", "../lib1/util.lib"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
            << name << " not in " << ::testing::PrintToString(names);
    f.MenuItem(1006)->Click();  // Save

    // Read back from its file, the project links with the library of the other folder and writes
    // the program image that Flash program takes.
    EXPECT_EQ(console(folder / "app", {"-m", "p.prj"}, said), 0) << said;
    EXPECT_NE(said.find("p.prj: built, 0 error(s)"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(folder / "app/p.bin")) << said;

    // Linker Options with the binary output ticked and its gap fill value emptied.
    wtesting::OnNextModal([&](WDialog& d) {
        auto* dialog = dynamic_cast<options::LinkOptions*>(&d);
        ASSERT_NE(dialog, nullptr);
        wtesting::ProcessEvents();
        WForm* page = dialog->PageAt(options::LinkOptions::kProgramTab);
        auto* bin = dynamic_cast<WCheckBox*>(wtesting::FindByName(*page, "BIN_cb"));
        ASSERT_NE(bin, nullptr);
        if (!bin->GetCheck()) clickMiddle(*bin);
        WWindow* fill = wtesting::FindByName(*page, "BINfill_tb");
        ASSERT_NE(fill, nullptr);
        fill->SetFocus();
        fill->SetText("");
        clickMiddle(*dialog->Button(options::LinkOptions::kOk));
    });
    f.MenuItem(1131)->Click();
    wtesting::ProcessEvents();
    f.MenuItem(1006)->Click();
    fs::remove(folder / "app/p.bin");
    EXPECT_EQ(console(folder / "app", {"-m", "p.prj"}, said), 0) << said;
    EXPECT_EQ(said.find("Bad option"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(folder / "app/p.bin")) << said;
}

TEST_F(WizardProject, ALinkThatFailsIsNotReportedDone) {
    std::ofstream(folder / "app/main.c") << "int missing(void);\n"
                                            "int main(void) { return missing(); }\n";
    TarnwickOrvane& f = startFrame();
    ASSERT_NO_FATAL_FAILURE(newProject(f, folder / "app/p.prj"));
    addFile(f, folder / "app/main.c");
    f.MenuItem(1068)->Click();  // Make without load: compiles, then the link fails
    wtesting::ProcessEvents();
    EXPECT_EQ(f.Project()->lastResult, project::kBuildErrors);
    ASSERT_NE(project::ProjectWindow::current, nullptr);
    project::BuildForm* build = project::ProjectWindow::current->BuildWindow();
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->GetControl(project::BuildForm::kBuild)->GetText(), "Build failed!");
    EXPECT_EQ(build->GetControl(project::BuildForm::kLabel1)->GetText(), "Errors:");
    EXPECT_NE(build->GetControl(project::BuildForm::kErrors)->GetText(), "0");
}

}  // namespace
