// The steps after the phases: the link through the linker library (a stand-in that reports
// progress and fails or stops on request), the locate check, the librarian's object list and run
// through the real librarian, Run linker, the post-link processes and the MAP file's name.
#include "ide/project/build_form.h"
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/project/tool_messages.h"
#include "common/profile.h"
#include "platform/base/process.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace project;
namespace fs = std::filesystem;

namespace {

using test_support::readFile;

// The build window's skin: every state it was asked to paint, and a user who presses STOP at
// the n-th wait for messages.
struct WindowSkin : BuildFormHost {
    // This is null until a test or LinkStep::link sets it. Until then nothing is recorded in
    // painted and STOP cannot be pressed.
    BuildFormModel* model = nullptr;
    std::vector<BuildFormState> painted;
    int hidden = 0, closed = 0, waits = 0, stopAtWait = -1;
    bool ProcessMessages() override {
        // The count is raised first, so the first wait is 1 and the default of -1 never matches.
        // It runs on over several links in one test.
        if (++waits == stopAtWait && model) model->OnButton();
        return false;
    }
    void Close() override { ++closed; }
    void Hide() override { ++hidden; }
    void Changed() override {
        // State is copied at each change, so a test can look at the whole course of a link and not
        // just at its end.
        if (model) painted.push_back(model->State());
    }
};

struct Box {
    ProjectHost::Level level;
    std::string caption, text;
};

// Message boxes are answered at once and kept in order, so a test can compare the exact questions
// and errors. A box with only OK uses up none of the prepared answers.
struct RecordingHost : ProjectHost {
    std::vector<Box> boxes;
    std::vector<Answer> answers;  // given in turn to Yes/No questions; then No
    bool rst28 = false;
    int focused = 0;
    WindowSkin skin;
    Answer MessageBox(Level level, const std::string& caption, const std::string& text,
                      Buttons buttons) override {
        boxes.push_back({level, caption, text});
        if (buttons == kOk) return kAnswerOk;
        if (answers.empty()) return kAnswerNo;
        Answer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    void SetDebuggerRst28(bool on) override { rst28 = on; }
    void FocusProjectWindow() override { ++focused; }
    // One skin serves each window the project creates, so its counters add up until a test resets
    // them.
    BuildFormHost* CreateBuildWindow() override { return &skin; }
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const Box& box : boxes) all.push_back(box.text);
        return all;
    }
};

class LinkStep : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the folder name breaks a command that passes a path without quotes.
        dir = fs::current_path() / "link step";
        // Logs and marker files of an earlier run would spoil the checks for files that must not
        // exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
        project.UpdateTitle((dir / "demo.prj").string());
        project.SetHost(&host);
        project.toolFolder = std::string(ORVANE_FAKE_TOOLS_DIR) + "/linker";
        // Messages and counts are static, so they outlive a test and have to be cleared before the
        // next.
        ToolMessageSink::Clear();
        ToolMessageSink::ResetCounts();
        // The delay lives in the shared settings and not in the fixture. It is set each time
        // because the test of hanging processes lowers it.
        setDelay(5000);
    }
    void TearDown() override {
        // The check thread has to end before the host is taken away and the project destroyed.
        project.WaitForCheckThread();
        project.SetHost(nullptr);
        std::error_code error;
        // Some tests move into dir. Going back to its parent keeps the next SetUp from nesting a
        // second "link step" folder inside it. The error code form does not throw if the change
        // fails.
        fs::current_path(dir.parent_path(), error);
    }
    static void setDelay(int milliseconds) {
        ideSettings().SetInt("Settings", "Proc Delay", milliseconds, "WIN.INI");
    }
    std::shared_ptr<FDX> add(const std::string& name, FDXKind kind, int location) {
        // Only C sources take the C defaults; assembler sources take the assembler ones, as does
        // another kind passed here.
        const FDX& defaults = kind == kCSource ? project.cDefaults : project.asmDefaults;
        auto record = std::make_shared<FDX>(name, kind, &defaults, false);
        record->locationIndex = location;
        project.InsertItem(name, record);
        return record;
    }
    std::string linkLog() { return readFile(dir / "link-calls.log"); }
    // The result tells whether the link ran without being stopped, not whether it succeeded. The
    // skin learns of the window only after LinkModel returns, so in a first link through this
    // helper STOP cannot be pressed.
    bool link(bool show = true) {
        const bool completed = project.LinkModel(show, false);
        host.skin.model = project.buildWindow.get();
        return completed;
    }

    // Members are destroyed in reverse order, so the project goes before the host and the skin it
    // points to. Keep project last.
    fs::path dir;
    RecordingHost host;
    ProjectForm project;
};

TEST_F(LinkStep, TheLinkerGetsTheModelsCommandAndShowsItsPasses) {
    modelFDX model;
    model.name = "Debug";
    model.asmOutPath = "debug/asm/";
    model.cOutPath = "debug/c/";
    model.linkOutput = "debug/demo";
    project.models.Append(model);
    project.currentModel = 0;
    add("main.asm", kAsmSource, 0);
    add("calc.c", kCSource, 1);
    // Set so that the success can be seen to clear it.
    project.linkOptions.relink = true;
    // Opening the window before the link lets the skin record the first pass too. The link is then
    // started with its show argument off.
    project.ShowBuildWindow(false, 0);
    host.skin.model = project.buildWindow.get();
    project.buildWindow->SetProgressRange(10);

    EXPECT_TRUE(project.LinkModel(false, false));
    EXPECT_FALSE(project.linkOptions.relink);
    const std::string log = linkLog();
    EXPECT_EQ(log.rfind("command| -o'debug/demo'", 0), 0u) << log;  // the model's part first
    EXPECT_NE(log.find(" -l'" + project.toolFolder + "/Lib'"), std::string::npos) << log;
    EXPECT_NE(log.find(" 'debug/asm/main.obj' 'debug/c/calc.obj'"), std::string::npos) << log;
    EXPECT_EQ(log.find("progress|1"), std::string::npos);  // nobody asked to stop

    // What the window showed: each pass with its file; a text-less report changed nothing;
    // 0x0102 and 0x0002 are both pass 2, and only the step from pass 1 to 2 moved the bar.
    std::vector<std::pair<std::string, std::string>> shown;
    // Changes that leave both texts as they were, such as a step of the bar, would repeat an
    // entry, so equal neighbours are dropped. Testing for empty first keeps back() from being
    // called on an empty list.
    for (const BuildFormState& s : host.skin.painted)
        if (shown.empty() || shown.back() != std::make_pair(s.build, s.buildWhat))
            shown.push_back({s.build, s.buildWhat});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", ""},
        {"Linking - Pass 1:", ""},
        {"Linking - Pass 1:", "pass1.obj"},
        {"Linking - Pass 2:", "pass1.obj"},
        {"Linking - Pass 2:", "second.obj"},
        {"Linking - Pass 2:", "third.obj"}};
    EXPECT_EQ(shown, expected);
    const BuildFormState last = project.buildWindow->State();
    EXPECT_FALSE(last.buildWhatVisible);  // the finished run hides the file line
    // The link makes far fewer than 10 steps, yet the finished run fills the bar to its maximum.
    EXPECT_EQ(last.progress.position, last.progress.maximum);
    // The map is named after the model's linkOutput with .map added.
    EXPECT_EQ(project.GetMapFileName(), "debug/demo.map");
}

TEST_F(LinkStep, FailedOrStoppedLinksRunNoProcesses) {
    add("main.asm", kAsmSource, 0);
    project.linkOptions.process_lb = {"touch ran.txt"};
    // The process creates ran.txt by a relative name, so the test has to stand in the folder it
    // looks in.
    fs::current_path(dir);

    project.linkOptions.define_lb = {"FAIL"};
    EXPECT_TRUE(link());  // not stopped, but failed
    // A failed link leaves relink set, so the need for a link is not lost. The failure itself
    // shows only here and in the error count.
    EXPECT_TRUE(project.linkOptions.relink);
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 1);
    EXPECT_FALSE(fs::exists(dir / "ran.txt"));

    project.linkOptions.define_lb = {"STOP"};
    // The waits of the failed link before this one count as well. That link also gave the skin its
    // model, without which the button could not be pressed.
    host.skin.stopAtWait = 20;
    EXPECT_FALSE(link());
    EXPECT_NE(linkLog().find("stopped after|"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ran.txt"));

    // "Run processes only for the selected model": not while another model of an all-models
    // build links; a link of the selected model runs them.
    project.linkOptions.define_lb.clear();
    project.linkOptions.active = true;
    // The link itself completes in this state; only the processes are held back. The same record
    // with buildingSelectedModel on then runs them.
    project.buildingSelectedModel = false;
    EXPECT_TRUE(link());
    EXPECT_FALSE(fs::exists(dir / "ran.txt"));
    project.buildingSelectedModel = true;
    EXPECT_TRUE(link());
    EXPECT_TRUE(fs::exists(dir / "ran.txt"));
    EXPECT_FALSE(project.linkOptions.relink);
}

TEST_F(LinkStep, ALinkerThatIsMissingOrDoesNotAnswerIsAnError) {
    add("main.asm", kAsmSource, 0);
    for (const char* folder : {"missing", "unverified"}) {
        project.toolFolder = std::string(ORVANE_FAKE_TOOLS_DIR) + "/" + folder;
        // Record, counts, boxes and skin live on from one folder to the next, so they are put back
        // before each link.
        project.linkOptions.relink = true;
        ToolMessageSink::ResetCounts();
        host.boxes.clear();
        host.skin.hidden = 0;
        EXPECT_TRUE(link()) << folder;
        EXPECT_EQ(host.texts(),
                  std::vector<std::string>{"BRANTEL.DLL is required to execute linker."})
            << folder;
        EXPECT_EQ(ToolMessageSink::ErrorCount(), 1) << folder;
        // Nothing was linked, so the request for a link has to stay.
        EXPECT_TRUE(project.linkOptions.relink) << folder;
        EXPECT_EQ(host.skin.hidden, 1) << folder;
        EXPECT_TRUE(project.buildWindow->Finished()) << folder;
    }
    // Neither folder gave a linker that got as far as taking a command, for that would have left a
    // log.
    EXPECT_FALSE(fs::exists(dir / "link-calls.log"));
}

TEST_F(LinkStep, LocateCheckAndTheDebuggersRst28Flag) {
    struct Case {
        const char* name;
        std::vector<std::pair<FDXKind, int>> entries;  // kind, location
        bool rst28;
        int boxes;
    } cases[] = {
        {"all located", {{kAsmSource, 0}, {kCSource, 1}, {kLibraryFile, 2}}, false, 0},
        {"one module without a place", {{kAsmSource, 0}, {kAsmSource, -1}}, false, 1},
        {"two of them", {{kCSource, -1}, {kObjectFile, -1}}, true, 2},
        {"a segment needs no place", {{kSegment, -1}, {kCSource, 0}}, true, 0},
    };
    for (const Case& c : cases) {
        // The list is filled directly, without project items, as LocateCheck reads the entries
        // here.
        project.linkOptions.locateList.clear();
        host.boxes.clear();
        for (const auto& [kind, location] : c.entries) {
            auto entry = std::make_shared<FDX>("x", kind);
            entry->locationIndex = location;
            // Only C entries carry the flag in this table, so rows without it set expect the
            // debugger flag off.
            entry->rst28func = c.rst28 && kind == kCSource;
            project.linkOptions.locateList.push_back(entry);
        }
        EXPECT_EQ(project.LocateCheck(), c.boxes == 0) << c.name;
        // There is one box for each module without a place, so two of them give two. A segment at
        // -1 gives none. The debugger flag is passed on even when the check fails.
        EXPECT_EQ(static_cast<int>(host.boxes.size()), c.boxes) << c.name;
        for (const Box& box : host.boxes)
            EXPECT_EQ(box.text, "One or more modules need to be located before linking.");
        EXPECT_EQ(host.rst28, c.rst28) << c.name;
    }
}

TEST_F(LinkStep, TheLibrarianArchivesTheProjectsObjects) {
    fs::current_path(dir);
    const std::string bin = ORVANE_BIN_DIR;
    std::ofstream("one.asm")
        << "        public _one\n_one::\n        ld hl,1\n        ret\n        end\n";
    std::ofstream("two.asm")
        << "        public _two\n_two::\n        ld hl,2\n        ret\n        end\n";
    for (const char* source : {"one.asm", "two.asm"})
        ASSERT_EQ(platform::runProgram(bin + "/DunmarkRabbit", {source}), 0) << source;
    std::ofstream("three.asm")
        << "        public _three\n_three::\n        ld hl,3\n        ret\n        end\n";
    ASSERT_EQ(platform::runProgram(bin + "/DunmarkRabbit", {"three.asm"}), 0);
    // The renamed object has no source in the project, so it can only enter the archive as an
    // object file entry.
    fs::rename("three.obj", "extra.obj");
    // With linked off, the project's product is a library, so no item needs a location and -1 will
    // do. The name "demo" gets its .lib added.
    project.linked = false;
    project.libOptions.outFilePath = "demo";
    add("one.asm", kAsmSource, -1);
    add("two.asm", kAsmSource, -1);
    project.InsertItem(
        "extra.obj", std::make_shared<FDX>("extra.obj", kObjectFile, &project.asmDefaults, false));

    // Quotes inside a path are doubled, as in every tool text.
    add("it's.c", kCSource, -1);
    // Objects of sources come first and object files after them. it's.c was inserted after
    // extra.obj, yet its object stands before it.
    project.BuildLibraryList();
    EXPECT_EQ(project.librarianObjects, " +'one.obj' +'two.obj' +'it''s.obj' +'extra.obj'");
    // There is no it's.obj on disk, so the item has to go before the real librarian runs.
    project.DeleteItem(project.FindItem("it's.c"));
    project.BuildLibraryList();
    EXPECT_EQ(project.librarianObjects, " +'one.obj' +'two.obj' +'extra.obj'");
    project.toolFolder = bin;
    EXPECT_TRUE(project.RunLibrarian());
    EXPECT_TRUE(host.boxes.empty()) << ::testing::PrintToString(host.texts());
    EXPECT_TRUE(fs::is_regular_file("demo.lib"));
    // A check still running could write the status text that is read below, so it is waited for
    // first.
    project.WaitForCheckThread();
    project.StartUpToDateCheck(true, true, false);
    EXPECT_EQ(project.statusText[1], "Project is up to date");

    // Without the librarian library nothing is archived and the error is counted.
    fs::remove("demo.lib");
    project.toolFolder = std::string(ORVANE_FAKE_TOOLS_DIR) + "/missing";
    ToolMessageSink::ResetCounts();
    EXPECT_TRUE(project.RunLibrarian());
    EXPECT_EQ(host.texts(),
              std::vector<std::string>{"POMEL.DLL is required to execute librarian."});
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 1);
    EXPECT_FALSE(fs::exists("demo.lib"));

    // A librarian that fails without a message has still failed: an error is counted.
    project.toolFolder = std::string(ORVANE_FAKE_TOOLS_DIR) + "/linker";
    host.boxes.clear();
    for (const char* objects : {" +'one.obj'", " +'FAIL.obj'"}) {
        SCOPED_TRACE(objects);
        ToolMessageSink::ResetCounts();
        // The list is set by hand here, past BuildLibraryList, to choose whether the run fails.
        project.librarianObjects = objects;
        EXPECT_TRUE(project.RunLibrarian());
        // Index 3 is the first letter of the path, after the space, the plus and the quote: 'o'
        // for one.obj and 'F' for FAIL.obj.
        EXPECT_EQ(ToolMessageSink::ErrorCount(), objects[3] == 'F' ? 1 : 0);
        EXPECT_TRUE(host.boxes.empty());
    }
}

TEST_F(LinkStep, RunLinkerRefusesAProjectThatIsNotUpToDate) {
    // The source exists but was never assembled, so there is no object and the project cannot be
    // up to date.
    std::ofstream(dir / "main.asm") << "        end\n";
    add("main.asm", kAsmSource, 0);
    for (bool linked : {true, false}) {
        project.linked = linked;
        host.boxes.clear();
        // False asks for the check first. The linked flag then only picks which of the two
        // refusals is shown.
        project.LinkOnly(false);
        EXPECT_EQ(
            host.texts(),
            std::vector<std::string>{
                linked ? "Project cannot be linked since it is not up to date.  Run make first."
                       : "Cannot run librarian since it is not up to date.  Run make first."});
    }
    EXPECT_FALSE(fs::exists(dir / "link-calls.log"));
    // Skipping the check links at once; the window ends as after a make.
    project.linked = true;
    project.LinkOnly(true);
    EXPECT_NE(linkLog().find("command|"), std::string::npos);
    EXPECT_EQ(project.buildWindow->State().button, "Close");
    EXPECT_EQ(project.buildWindow->State().build, "Done!");
}

// Post-link processes: the commands run in order through the shell, with the output and the
// model as single words whatever they hold.
class PostLink : public LinkStep {
protected:
    void SetUp() override {
        // The base has to run first, since it sets dir and creates the folder.
        LinkStep::SetUp();
        fs::current_path(dir);
    }
    // This runs the commands without a link before them, so a test sees only what the processes
    // do.
    void run(std::vector<std::string> commands) {
        project.linkOptions.process_lb = std::move(commands);
        project.RunPostLinkProcesses();
    }
};

TEST_F(PostLink, ValuesReachTheCommandAsTheyAreAndNothingElseRuns) {
    // A project folder and a model name that would each run a command of their own if the
    // shell read them.
    const fs::path odd = dir / "it's $HOME; touch hacked";
    fs::create_directories(odd);
    project.UpdateTitle((odd / "demo.prj").string());
    modelFDX model;
    model.name = "a'b\" $(touch hacked2) `touch hacked3` ; touch hacked4";
    model.linkOutput = (odd / "out; touch hacked5").string();
    project.models.Append(model);
    project.currentModel = 0;
    // printf puts each argument on a line of its own, so a value split at a space or quote would
    // give more than three lines. %s is no placeholder and reaches printf. The target path is
    // quoted because dir holds a space.
    run({"printf '%s\\n' %n %m %n > " + platform::shellQuote((dir / "args.txt").string())});
    EXPECT_EQ(readFile(dir / "args.txt"),
              model.linkOutput + "\n" + model.name + "\n" + model.linkOutput + "\n");
    for (const char* name : {"hacked", "hacked2", "hacked3", "hacked4", "hacked5"}) {
        // Both folders are searched, so a stray command is caught whether it ran in the current
        // folder or in the project's.
        EXPECT_FALSE(fs::exists(dir / name)) << name;
        EXPECT_FALSE(fs::exists(odd / name)) << name;
    }
    EXPECT_TRUE(host.boxes.empty());

    // Without a model: the linker record's output, and an empty model name.
    project.currentModel = -1;
    // The result "[%m][]" shows that the text put in for %n is not searched for placeholders in
    // turn.
    project.linkOptions.ROMable_tb = "%m";  // a value holding a placeholder is not read again
    run({"printf '[%s][%s]' %n %m > " + platform::shellQuote((dir / "plain.txt").string())});
    EXPECT_EQ(readFile(dir / "plain.txt"), "[%m][]");
}

TEST_F(PostLink, FailuresAskWhetherToGoOnAndTheLastIsReported) {
    // The files a and b show which commands ran. In "touch a; exit 3" the file is made before the
    // failure, so a failed command has still done its work.
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::vector<ProjectHost::Answer> answers;
        std::vector<std::string> boxes;
        std::vector<const char*> created;
        std::vector<const char*> missing;
    } cases[] = {
        {"all succeed", {"touch a", "touch b"}, {}, {}, {"a", "b"}, {}},
        {"stop after a failure",
         {"touch a; exit 3", "touch b"},
         {ProjectHost::kAnswerNo},
         {"Process 'touch a; exit 3' returned an error status.\n\nContinue running remaining "
          "processes?"},
         {"a"},
         {"b"}},
        {"go on after a failure",
         {"exit 1", "touch b"},
         {ProjectHost::kAnswerYes},
         {"Process 'exit 1' returned an error status.\n\nContinue running remaining processes?"},
         {"b"},
         {}},
        {"the last fails",
         {"touch a", "exit 2"},
         {},
         {"Process 'exit 2' returned an error status."},
         {"a"},
         {}},
        {"a program that is not there",
         {"no-such-program-anywhere", "touch b"},
         {},
         {"Cannot create process with command 'no-such-program-anywhere'.\n\nIt may be the "
          "program wasn't located or isn't accessible."},
         {},
         {"b"}},
    };
    for (const Case& c : cases) {
        // Files of the case before would make a command look as if it had run.
        for (const char* name : {"a", "b"}) fs::remove(name);
        host.boxes.clear();
        // The last command's failure asks nothing because none remain. A program that cannot be
        // started asks nothing either, but ends the run, so b is missing there.
        host.answers = c.answers;
        run(c.commands);
        EXPECT_EQ(host.texts(), c.boxes) << c.name;
        for (const char* name : c.created) EXPECT_TRUE(fs::exists(name)) << c.name << " " << name;
        for (const char* name : c.missing) EXPECT_FALSE(fs::exists(name)) << c.name << " " << name;
    }
}

TEST_F(PostLink, AProcessThatHangsIsAskedAboutAfterEachDelay) {
    setDelay(100);
    // No, then Yes: two questions, then the ended process counts as failed.
    host.answers = {ProjectHost::kAnswerNo, ProjectHost::kAnswerYes};
    run({"sleep 30"});
    const std::string question = "Process 'sleep 30' has not completed.\r\n\nTerminate it?";
    EXPECT_EQ(host.texts(), (std::vector<std::string>{question, question,
                                                      "Process 'sleep 30' returned an error "
                                                      "status."}));
    // The project window gets the focus once for each question.
    EXPECT_EQ(host.focused, 2);

    // A delay of 0 waits as long as the process runs, without asking.
    setDelay(0);
    host.boxes.clear();
    // The process runs for 300 milliseconds, so the earlier delay of 100 would have brought up a
    // question.
    run({"sleep 0.3; touch waited"});
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(fs::exists("waited"));
}

}  // namespace
