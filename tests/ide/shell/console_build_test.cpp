// The console build end to end: the IDE program builds the sample project from its command line,
// writes the tools' messages to the console and the project's ".err" file and answers with its
// exit code, never waiting for an answer nobody can give. Beside it the IDE's own builds: no two
// builds of one project run at once, and what a project runs after its link is shown first.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ide/project/ide_settings.h"
#include "ide/project/windows/build_window.h"
#include "ide/project/windows/project_window.h"
#include "tests/ide/shell/shell_frame.h"

#include "platform/base/process.h"
#include "shell_test_support.h"
#include "tests/ide/project/sample_build.h"

namespace {

namespace fs = std::filesystem;

int runIde(const std::vector<std::string>& arguments) {
    return platform::runProgram(std::string(ORVANE_BIN_DIR) + "/Tarnwick Orvane", arguments);
}

TEST(ConsoleBuild, TheSampleBuildsFromTheCommandLineWithItsExitCode) {
    const fs::path folder = shelltest::scratch("calc");
    sample::prepare(folder);
    // The library first, then the program that links it.
    EXPECT_EQ(runIde({"-m", (folder / "util/util.prj").string()}), 0);
    // The sample has two models: a make of one leaves the other to build.
    EXPECT_EQ(runIde({"-m", (folder / "calc").string()}), 1);
    EXPECT_EQ(runIde({"-ma", (folder / "calc").string()}), 0);
    if (fs::exists(folder / "calc.err")) {
        EXPECT_EQ(shelltest::slurp(folder / "calc.err").find("rror"), std::string::npos);
    }
    // Nothing left to build: a make of the second model answers 0 again.
    EXPECT_EQ(runIde({"-m=1", (folder / "calc.prj").string()}), 0);

    // A source with an error: the build leaves something to build, and the error is in the file.
    std::ofstream(folder / "table.c", std::ios::app) << "\nint broken( {\n";
    EXPECT_EQ(runIde({"-ba", (folder / "calc.prj").string()}), 1);
    ASSERT_TRUE(fs::exists(folder / "calc.err"));
    std::string errors = shelltest::slurp(folder / "calc.err");
    EXPECT_NE(errors.find("table.c"), std::string::npos) << errors;

    // A project that is not there ends the console build with a failure, not a success.
    EXPECT_EQ(runIde({"-m", (folder / "missing.prj").string()}), 1);
    EXPECT_EQ(runIde({"-b"}), 1);
}

// Runs the program in the folder with the environment settings in front ("A=b" or "-u A"), with
// its standard output and error in 'output'; its exit code. A program that is still running after
// a minute (waiting for an answer) is ended and answers 124.
int runIdeIn(const fs::path& folder, const std::string& environment,
             const std::vector<std::string>& arguments, std::string& output) {
    std::string command = "cd " + platform::shellQuote(folder.string()) + " && exec env " +
                          environment + " timeout 60 " +
                          platform::shellQuote(std::string(ORVANE_BIN_DIR) + "/Tarnwick Orvane");
    for (const std::string& a : arguments) command += " " + platform::shellQuote(a);
    const fs::path out = folder / "console.out";
    command += " >" + platform::shellQuote(out.string()) + " 2>&1";
    const int code = platform::runShellCommand(command);
    output = shelltest::slurp(out);
    return code;
}

// The project's linker block with one post-link process (the last of its counted lists).
void addPostLinkProcess(const fs::path& project, const std::string& command) {
    std::string text = shelltest::slurp(project);
    const std::size_t block = text.find("@brantel options\r\n");
    const std::size_t end = text.find("\r\n0\r\n@end\r\n", block);
    ASSERT_NE(end, std::string::npos);
    text.replace(end, 5, "\r\n1\r\n" + command + "\r\n");
    std::ofstream(project, std::ios::binary) << text;
}

// The console build as a shell command in the folder, its output and errors to `out`.
std::string consoleBuildCommand(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::string command = "cd " + platform::shellQuote(folder.string()) +
                          " && exec env QT_QPA_PLATFORM=offscreen timeout 300 " +
                          platform::shellQuote(std::string(ORVANE_BIN_DIR) + "/Tarnwick Orvane");
    for (const std::string& a : arguments) command += " " + platform::shellQuote(a);
    return command;
}

// A console build of the sample's program, held in its post-link process until released: the
// process reads a pipe that is kept open for writing. Later post-link runs pass by.
class HeldBuild {
public:
    static constexpr const char* kPostLink =
        "[ -p gate ] && cat gate >/dev/null; echo post-link ended";

    explicit HeldBuild(const fs::path& folder) : folder_(folder) {
        // The post-link process is waited for without limit (a console build ends a slow one).
        project::ideSettings().SetInt("Settings", "Proc Delay", 0, "WIN.INI");
        EXPECT_EQ(runIde({"-m", (folder / "util/util.prj").string()}), 0);
        addPostLinkProcess(folder / "calc.prj", kPostLink);
        const fs::path gate = folder / "gate";
        EXPECT_EQ(::mkfifo(gate.c_str(), 0600), 0);
        EXPECT_TRUE(build_.StartShell(consoleBuildCommand(folder, {"-ma", "calc"}) + " >" +
                                      platform::shellQuote((folder / "first.out").string()) +
                                      " 2>&1"));
        // Open for writing once the build's post-link process reads.
        while ((gate_ = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            if (build_.Wait(20)) break;
        fs::remove(gate);
    }
    ~HeldBuild() { release(); }
    bool held() const { return gate_ >= 0; }
    // Lets the build go on and waits for its end; its exit code.
    int release() {
        if (gate_ >= 0) ::close(gate_);
        gate_ = -1;
        build_.Wait(0xFFFFFFFF);
        return build_.ExitCode();
    }
    std::string said() const { return shelltest::slurp(folder_ / "first.out"); }

private:
    fs::path folder_;
    platform::ChildProcess build_;
    int gate_ = -1;
};

// Two console builds of one project: the second waits until the first has ended, and both end
// well.
TEST(ConsoleBuild, ASecondBuildOfTheProjectWaitsForTheFirst) {
    const fs::path folder = shelltest::scratch("twice");
    sample::prepare(folder);
    HeldBuild first(folder);
    ASSERT_TRUE(first.held()) << first.said();

    std::FILE* second = ::popen((consoleBuildCommand(folder, {"-ma", "calc"}) + " 2>&1").c_str(), "r");
    ASSERT_NE(second, nullptr);
    std::string secondSaid;
    char line[4096];
    bool waited = false;
    while (!waited && std::fgets(line, sizeof line, second)) {
        secondSaid += line;
        waited = secondSaid.find("Waiting for another build of project") != std::string::npos;
    }
    const int firstStatus = first.release();
    while (std::fgets(line, sizeof line, second)) secondSaid += line;
    const int secondStatus = ::pclose(second);
    const std::string firstSaid = first.said();

    EXPECT_TRUE(waited) << secondSaid;
    EXPECT_EQ(firstStatus, 0) << firstSaid;
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondSaid;
    EXPECT_NE(firstSaid.find("calc.prj: built, 0 error(s)"), std::string::npos) << firstSaid;
    // What the project runs is told before it runs.
    const std::size_t told = firstSaid.find(std::string("Running post-link process: ") +
                                            HeldBuild::kPostLink);
    EXPECT_NE(told, std::string::npos) << firstSaid;
    EXPECT_LT(told, firstSaid.find("post-link ended")) << firstSaid;
    EXPECT_TRUE(fs::is_regular_file(folder / "debug/calc.hex"));
}

// In a shared project folder another user can plant links where the build writes; the build
// writes its outputs and never through such a link.
TEST(ConsoleBuild, LinksPlantedWhereTheToolsWriteAreNotFollowed) {
    const fs::path folder = shelltest::scratch("planted");
    sample::prepare(folder);
    const fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "mine\n";
    fs::create_directories(folder / "debug");
    const char* const planted[] = {
        "util/util.lib.~tmp",  // the librarian's temporary
        "debug/calc.hex.~tmp",  // the linker's
        "util/rotate.obj",      // the assembler writes its object in place
        "debug/scale.obj",
    };
    for (const char* name : planted) fs::create_symlink(victim, folder / name);
    ASSERT_EQ(runIde({"-m", (folder / "util/util.prj").string()}), 0);
    ASSERT_EQ(runIde({"-ma", (folder / "calc.prj").string()}), 0);
    EXPECT_EQ(shelltest::slurp(victim), "mine\n");
    for (const char* name : {"util/util.lib", "debug/calc.hex", "util/rotate.obj",
                             "debug/scale.obj"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name;
}

// The IDE beside console builds: its own build shows what the project runs, and a make while a
// console build of the project runs is refused.
class FrameBuild : public shell_test::ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        folder = shelltest::scratch("frame");
        sample::prepare(folder);
    }
    // Project, Open of the sample's program, and Build, Make without load.
    project::ProjectForm& makeFromTheFrame() {
        TarnwickOrvane& f = startFrame();
        openProjectFromMenu((folder / "calc.prj").string());
        EXPECT_NE(project::ProjectWindow::current, nullptr);
        project::ProjectForm& form = project::ProjectWindow::current->Project();
        form.WaitForCheckThread();
        boxes.clear();
        f.MenuItem(1068)->Click();
        wtesting::ProcessEvents();
        return form;
    }
    fs::path folder;
};

TEST_F(FrameBuild, TheBuildWindowShowsEachPostLinkCommandAsItRuns) {
    ASSERT_EQ(runIde({"-m", (folder / "util/util.prj").string()}), 0);
    addPostLinkProcess(folder / "calc.prj", "echo post-link");
    project::ProjectForm& form = makeFromTheFrame();
    ASSERT_EQ(form.lastResult, project::kBuilt);
    project::BuildForm* build = project::ProjectWindow::current->BuildWindow();
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->GetControl(project::BuildForm::kBuildWhat)->GetText(),
              "Running post-link process: echo post-link");
    EXPECT_TRUE(wtesting::SaveImage(*build, imagePath("shell_build_window_post_link")));
}

TEST_F(FrameBuild, AMakeWhileAConsoleBuildOfTheProjectRunsIsRefused) {
    HeldBuild console(folder);
    ASSERT_TRUE(console.held()) << console.said();
    project::ProjectForm& form = makeFromTheFrame();
    const std::string said = "Project \"" + (folder / "calc.prj").string() +
                             "\" is being built by another program.\n\nBuild it again when that "
                             "build has ended.";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, said);
    EXPECT_NE(form.lastResult, project::kBuilt);
    EXPECT_EQ(console.release(), 0) << console.said();
}

// A post-link process that is still running after the delay: the project window takes the focus
// from the editor before the question comes.
TEST_F(FrameBuild, AWaitForAPostLinkProcessBringsTheProjectWindowForward) {
    ASSERT_EQ(runIde({"-m", (folder / "util/util.prj").string()}), 0);
    addPostLinkProcess(folder / "calc.prj", "sleep 300");
    setSetting("Proc Delay", 1);
    TarnwickOrvane& f = startFrame();
    openProjectFromMenu((folder / "calc.prj").string());
    ASSERT_NE(project::ProjectWindow::current, nullptr);
    project::ProjectForm& form = project::ProjectWindow::current->Project();
    form.WaitForCheckThread();
    f.RunCommand(1024);  // File, New: an editor has the focus
    wtesting::ProcessEvents();
    ASSERT_NE(f.GetActiveChild(), project::ProjectWindow::current);
    bool asked = false;
    bool forward = false;
    WMessageBox::SetResponder([&](const WMessageBoxRequest& r) {
        if (r.text.find("has not completed") != std::string::npos) {
            asked = true;
            forward = f.GetActiveChild() == project::ProjectWindow::current;
            return WMessageBoxReturn(IDYES);  // ends it
        }
        return WMessageBox::DefaultAnswer(r.style);
    });
    f.MenuItem(1068)->Click();
    wtesting::ProcessEvents();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(forward);
}

TEST(ConsoleBuild, ExitCodesAndWhatItSaysEndWithoutWaiting) {
    const fs::path folder = shelltest::scratch("codes");
    sample::prepare(folder);
    struct Step {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> said;
    };
    const std::string prj = (folder / "calc.prj").string();
    const Step steps[] = {
        {"link error", nullptr, {"-ma", "calc"}, 1,
         {"Library \"util/util.lib\" is not built yet: build its library project "
          "\"util/util.prj\" first.",
          "<Debug> - Error 101: Cannot open file 'util/util.lib'", "calc.prj: not built (errors)"}},
        {"library", nullptr, {"-m", "util/util"}, 0, {"util.prj: built, 0 error(s)"}},
        {"one model", nullptr, {"-m=1", "calc"}, 1, {"calc.prj model \"Release\": built"}},
        {"success", nullptr, {"-ma", "calc"}, 0, {"calc.prj: built, 0 error(s), 0 warning(s)."}},
        {"up to date", nullptr, {"-ma", prj}, 0,
         {"All active models in project \"calc\" are up to date.", "calc.prj: up to date"}},
        {"compile error",
         [&] { std::ofstream(folder / "table.c", std::ios::app) << "\nint broken( {\n"; },
         {"-b", "calc"}, 1, {"table.c[", " - Error ", "not built (errors)"}},
        {"missing source",
         [&] {
             fs::remove(folder / "cstart.asm");
             fs::copy_file(ORVANE_SOURCE_DIR "/samples/calc/table.c", folder / "table.c",
                           fs::copy_options::overwrite_existing);
         },
         {"-m", "calc"}, 1, {"Project file \"cstart.asm\" not found."}},
        {"missing project", nullptr, {"-m", "missing"}, 1,
         {"Project \"" + (folder / "missing.prj").string() + "\" cannot be opened."}},
        {"no project", nullptr, {"-b"}, 1,
         {"A project file must be specified when using the Orvane command line mode."}},
        {"bad option", nullptr, {"-m", "-x", "calc"}, 1,
         {"Unknown command line option 'x'", "Command line options are:"}},
        {"bad model", nullptr, {"-m=2", "calc"}, 1, {"has no model 2"}},
        {"help", nullptr, {"-?"}, 0, {"Command line options are:", "-ma\t\t - Make all models"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before) step.before();
        std::string said;
        EXPECT_EQ(runIdeIn(folder, "QT_QPA_PLATFORM=offscreen", step.arguments, said),
                  step.exitCode)
            << said;
        for (const std::string& text : step.said) {
            EXPECT_NE(said.find(text), std::string::npos) << text << " not in:\n" << said;
        }
        // No box text with its accelerator marks, no question left open.
        EXPECT_EQ(said.find("[&"), std::string::npos) << said;
        EXPECT_EQ(said.find("building?"), std::string::npos) << said;
        // A bad option builds nothing.
        if (std::string(step.what) == "bad option" || std::string(step.what) == "bad model") {
            EXPECT_EQ(said.find(": built"), std::string::npos) << said;
        }
    }

    // Nobody answered the questions: the project, its missing file included, is as it was.
    EXPECT_EQ(shelltest::slurp(folder / "calc.prj"),
              shelltest::slurp(ORVANE_SOURCE_DIR "/samples/calc/calc.prj"));

    // Without any display at all the same build runs.
    fs::copy_file(ORVANE_SOURCE_DIR "/samples/calc/cstart.asm", folder / "cstart.asm");
    std::string said;
    EXPECT_EQ(runIdeIn(folder, "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", {"-ma", "calc"},
                       said),
              0)
        << said;
    EXPECT_NE(said.find("calc.prj: built"), std::string::npos) << said;
}

}  // namespace
