// The build driver over a project of C and assembler sources: the objects it makes through the
// tool libraries against the tool programs run by hand, errors with their files and lines, STOP
// in the middle of a phase, a refused tool library, models, one file alone and Clean.
#include "ide/project/build_form.h"
#include "ide/project/project.h"
#include "ide/project/tool_binding.h"
#include "ide/project/tool_messages.h"

#include "platform/base/settings_store.h"
#include "platform/base/threads.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace project;
namespace fs = std::filesystem;

namespace {

// Runs real builds through ProjectForm and checks what they leave behind. A test typically binds
// the tool libraries, adds sources with add(), which writes the file and inserts its record, and
// then gives a build, make or clean command. The outcome is read from lastResult, from the
// messages and counts of ToolMessageSink, from the texts kept by RecordingHost and from the files
// on disk. The sink and the tool binding are shared beyond one form, so the fixture clears the
// first and releases the second after each test.
const std::string kRefused = std::string(ORVANE_FAKE_TOOLS_DIR) + "/refused";

// Binary mode puts the text on disk unchanged, line ends included. A missing folder is made first,
// which paths such as clean/x.c rely on; a bare file name has no parent path, so that step is
// skipped.
void write(const std::string& path, const std::string& text) {
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::string& path) { return test_support::readFile(path); }

// Answers every question with a fixed answer and keeps what was shown.
class RecordingHost : public ProjectHost {
public:
    // Returns at once, so a question cannot hold up a build. A test sets answer before the command
    // whose question it wants answered.
    Answer MessageBox(Level, const std::string&, const std::string& text, Buttons) override {
        shown.push_back(text);
        return answer;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    void ShowItem(ProjectItem& item) override {
        if (onItem) onItem(item);
    }
    // Null unless a test sets windowHost, which is how StopAfterFirstItem gets behind the build
    // window.
    BuildFormHost* CreateBuildWindow() override { return windowHost; }

    Answer answer = kAnswerNo;
    std::vector<std::string> shown;
    // Called when the build shows an item; the stop tests use it to act in the middle of a phase.
    std::function<void(ProjectItem&)> onItem;
    BuildFormHost* windowHost = nullptr;
};

class BuildDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages and counts are cleared separately, so that nothing from an earlier test enters
        // the totals checked here.
        ToolMessageSink::Clear();
        ToolMessageSink::ResetCounts();
        form.SetHost(&host);
        // These builds end before the link: its own setting skips it.
        auto settings = platform::openSettingsRoot(platform::kIdeRegistryRoot);
        ASSERT_TRUE(settings && settings->set("Settings", "RunOptions", "1"));
    }
    // References to the bound tools are counted, so the loop releases until none is left, whether
    // the test bound them once or not at all.
    void TearDown() override {
        form.buildWindow.reset();
        while (toolBinding().references > 0) form.BindTools(false);
        ToolMessageSink::Clear();
    }

    // The extension decides: .c makes a C source with the form's C defaults, and other names make
    // an assembler source with the assembler defaults. Tests hold on to the returned references
    // while they add more items, so inserting must not move the items already in the form.
    ProjectItem& add(const std::string& path, const std::string& text) {
        write(path, text);
        const bool c = path.ends_with(".c");
        const FDXKind kind = c ? kCSource : kAsmSource;
        auto record =
            std::make_shared<FDX>(path, kind, c ? &form.cDefaults : &form.asmDefaults, false);
        // Located in the order added.
        record->locationIndex = static_cast<int>(form.linkOptions.locateList.size());
        return form.InsertItem(path, record);
    }
    // Folder and name are joined as they stand, so outPath has to be empty or end in a slash.
    static std::string object(const ProjectItem& item) {
        return item.record->outPath + item.record->outName;
    }
    std::vector<std::string> messagesAbout(const std::string& file) {
        std::vector<std::string> found;
        for (const auto& m : ToolMessageSink::Messages())
            if (m->file.ends_with(file))
                found.push_back(std::to_string(m->severity) + ":" + std::to_string(m->line));
        return found;
    }

    // The host outlives the project, whose background check may still use it.
    RecordingHost host;
    ProjectForm form;
};

const char* const kGoodC = "int twice(int x) { return x + x; }\n";
// The fault is on the third line here and on the second in kBadAsm; the error test expects those
// numbers back.
const char* const kBadC = "int f(void)\n{\n    return 1 +;\n}\n";
const char* const kGoodAsm = "\tld a,1\n\tret\n";
const char* const kBadAsm = "\tld a,1\n\tbogus x\n";

// Builds through the form, moves the objects aside, then runs the tool programs with the same
// options and compares. The names bring in a blank and an apostrophe, and each language has a
// source that includes another file.
TEST_F(BuildDriver, BuildMakesTheObjectsThatTheToolProgramsMakeByHand) {
    form.BindTools(true);
    // The two include files are written without add(), so they are not project items and the build
    // still counts four sources.
    write("defs.inc", "COUNT\tequ 5\n");
    write("util.h", "#define SCALE 3\nint twice(int x);\n");
    std::vector<ProjectItem*> items = {
        &add("start.asm", "\tinclude \"defs.inc\"\n\tpublic start\nstart:\tld a,COUNT\n\tret\n"),
        &add("two words.asm", "\tpublic table\ntable:\tdb 1,2,3\n"),
        &add("main.c", "#include \"util.h\"\nint main(void) { return twice(SCALE); }\n"),
        &add("it's util.c", kGoodC),
    };
    form.cGroup.items.front().record->keepAsm = true;  // "it's util.c" sorts first
    // This item ends as kImageAlwaysBuilt instead of kImageUpToDate, though its needsBuild is
    // cleared like the others'.
    items[1]->record->alwaysBuild = true;
    items[2]->record->savePreOptimizedOutput = true;

    form.Build();
    EXPECT_EQ(form.lastResult, kBuilt);
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 0);
    EXPECT_TRUE(host.shown.empty());
    for (ProjectItem* item : items) {
        SCOPED_TRACE(item->text);
        EXPECT_EQ(item->image, item == items[1] ? kImageAlwaysBuilt : kImageUpToDate);
        EXPECT_FALSE(item->record->needsBuild);
        ASSERT_TRUE(fs::exists(object(*item)));
        // The programs run later write to the same names. Moving the first objects away keeps them
        // for the comparison, and a program that wrote nothing could not pass by leaving an old
        // object in place.
        fs::rename(object(*item), object(*item) + ".ide");
    }
    EXPECT_EQ(form.asmToBuild, 0);
    EXPECT_EQ(form.cToBuild, 0);
    // Build counts every source in the progress range, and the two steps after the phases.
    EXPECT_EQ(form.buildWindow->State().progress.maximum, 6);
    EXPECT_EQ(form.buildWindow->State().build, "Done!");
    // The compiler's output is kept as ".asm" only when asked; no temporary stays.
    EXPECT_TRUE(fs::exists("it's util.asm"));
    EXPECT_FALSE(fs::exists("main.asm"));
    EXPECT_NE(read("main.asmxopt").find("twice"), std::string::npos);
    EXPECT_FALSE(fs::exists("main.$$$"));

    // The same command texts given to the programs: the same objects, byte for byte.
    const CommandContext context = toolBinding().Context();
    for (ProjectItem* item : items) {
        SCOPED_TRACE(item->text);
        bool failed = false;
        std::string options = item->record->GetCommandLine(context, -1, failed);
        // A command text that could not be made is no use to the program, so this is checked
        // before the run.
        ASSERT_FALSE(failed);
        const bool c = item->record->kind == kCSource;
        const std::string program =
            std::string(ORVANE_BIN_DIR) + (c ? "/PelcorRabbit" : "/DunmarkRabbit");
        // Name and options travel as one argument. Quoting keeps "two words.asm" and "it's util.c"
        // whole. The assembler's line gets a blank after the name, while the compiler's options
        // are joined on directly.
        const std::string line = quoteArgument(item->text) + (c ? "" : " ") + options;
        auto run = test_support::runProgramCaptured(program, {line}, fs::current_path().string());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string byHand = read(object(*item)), built = read(object(*item) + ".ide");
        EXPECT_EQ(byHand.size(), built.size());
        // The loop stops at the end of the shorter object, so the sizes are compared on their own
        // above. Only the first differing byte is reported; one shift would otherwise bring a
        // failure for almost every byte after it.
        for (std::size_t i = 0; i < std::min(byHand.size(), built.size()); ++i)
            if (byHand[i] != built[i]) {
                ADD_FAILURE() << "objects differ from byte " << i;
                break;
            }
    }
}

// Good and bad sources of both kinds stand side by side, to show that a failing item ends neither
// its own phase nor the next one.
TEST_F(BuildDriver, ErrorsReachTheSinkWithFileAndLineAndTheBuildSaysSo) {
    form.BindTools(true);
    ProjectItem& goodAsm = add("fine.asm", kGoodAsm);
    ProjectItem& badAsm = add("wrong.asm", kBadAsm);
    ProjectItem& goodC = add("good.c", kGoodC);
    ProjectItem& badC = add("bad.c", kBadC);
    // The compiler passes the block on; the assembler of its output refuses it.
    ProjectItem& badBlock = add("block.c", "void f(void)\n{\n#asm\n\tbogus x\n#endasm\n}\n");

    form.Make(false);
    EXPECT_EQ(form.lastResult, kBuildErrors);
    EXPECT_EQ(messagesAbout("wrong.asm"), (std::vector<std::string>{"2:2"}));
    EXPECT_EQ(messagesAbout("bad.c"), (std::vector<std::string>{"2:3"}));
    // The error is filed under block.$$$, the compiler's output, because it was the assembler that
    // refused the line.
    EXPECT_EQ(messagesAbout("block.$$$").size(), 1u);
    EXPECT_TRUE(messagesAbout("good.c").empty());
    // One error each from wrong.asm, bad.c and the block in block.c. The same three are left to
    // build: one assembler source and two C sources.
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 3);
    EXPECT_EQ(form.buildWindow->State().errors, "3");
    EXPECT_EQ(form.asmToBuild, 1);
    EXPECT_EQ(form.cToBuild, 2);
    for (ProjectItem* item : {&badAsm, &badC, &badBlock}) {
        SCOPED_TRACE(item->text);
        EXPECT_EQ(item->image, kImageNeedsBuild);
        EXPECT_TRUE(item->record->needsBuild);
        // No object that a later make could take as current.
        EXPECT_FALSE(fs::exists(object(*item)));
    }
    // The compiler's output that failed to assemble stays for a look at it.
    EXPECT_TRUE(fs::exists("block.$$$"));
    EXPECT_TRUE(fs::exists(object(goodAsm)));
    EXPECT_TRUE(fs::exists(object(goodC)));

    // Make again with nothing mended: the same three fail, the others stay as they were.
    const auto stamp = fs::last_write_time(object(goodC));
    form.Make(false);
    EXPECT_EQ(form.lastResult, kBuildErrors);
    // The count is 3 again and not 6, because each make starts counting afresh.
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 3);
    EXPECT_EQ(messagesAbout("bad.c").size(), 1u);  // the item's earlier messages were dropped
    // A second compilation would have given the object a later time, so an equal stamp shows that
    // good.c was left alone.
    EXPECT_EQ(fs::last_write_time(object(goodC)), stamp);
}

// Holds the worker after its first item until the user-interface thread, waiting for the phase,
// has pressed STOP.
class StopAfterFirstItem : public BuildFormHost {
public:
    explicit StopAfterFirstItem(ProjectForm& form) : form_(form) {}
    void Show() override {}
    bool IsActive() override { return true; }
    void Activate() override {}
    void BringToFront() override {}
    void PlayExclamation() override {}
    // Presses STOP once, on the thread that made this object, after the worker has reported its
    // first item. Without the check of pressed_, later calls would press the button again.
    bool ProcessMessages() override {
        if (std::this_thread::get_id() == ui_ && firstDone_.IsSet() && !pressed_.IsSet()) {
            // The press comes before the signal: the worker resumes on pressed_, and STOP must
            // already be in force by then.
            form_.buildWindow->OnButton();
            pressed_.Set();
        }
        return false;
    }
    void Close() override {}
    void Changed() override {}
    std::string FitPath(const std::string& path) override { return path; }

    // Runs on the worker through the host's onItem. It signals first and waits second; the other
    // way round, the worker would wait for a press that the other thread makes only after the
    // signal. Later items pass straight through because firstDone_ is already set.
    void OnItem(ProjectItem&) {
        if (firstDone_.IsSet()) return;
        firstDone_.Set();
        ASSERT_TRUE(pressed_.Wait(30000));
    }

private:
    ProjectForm& form_;
    // Taken while the object is being constructed, so it has to be made on the user-interface
    // thread.
    std::thread::id ui_ = std::this_thread::get_id();
    platform::WEventSemaphore firstDone_;
    platform::WEventSemaphore pressed_;
};

TEST_F(BuildDriver, StopEndsThePhaseAfterTheCurrentItemAndLeavesTheRestToTheNextMake) {
    form.BindTools(true);
    std::vector<ProjectItem*> items;
    for (const char* name : {"c1.c", "c2.c", "c3.c", "c4.c"}) items.push_back(&add(name, kGoodC));
    // Added last but built first, because the assembler phase runs before the C phase whatever the
    // order of insertion.
    ProjectItem& source = add("late.asm", kGoodAsm);
    StopAfterFirstItem window(form);
    // Set before the make, so that the build window is created with this host behind it.
    host.windowHost = &window;
    host.onItem = [&window](ProjectItem& item) { window.OnItem(item); };

    form.Make(false);
    EXPECT_EQ(form.lastResult, kBuildAborted);
    // The assembler phase ran first and was stopped after its only item; no C source was built.
    EXPECT_TRUE(fs::exists(object(source)));
    for (ProjectItem* item : items) {
        SCOPED_TRACE(item->text);
        EXPECT_FALSE(fs::exists(object(*item)));
        EXPECT_TRUE(item->record->needsBuild);
    }
    EXPECT_EQ(form.cToBuild, 4);
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 0);
    // The result stays on the window until the next build resets it.
    host.windowHost = nullptr;

    const auto stamp = fs::last_write_time(object(source));
    // The second make is meant to run to its end, so the callback that takes part in the stop is
    // removed.
    host.onItem = nullptr;
    form.Make(false);
    EXPECT_EQ(form.lastResult, kBuilt);
    for (ProjectItem* item : items) EXPECT_TRUE(fs::exists(object(*item))) << item->text;
    // The object finished before the stop keeps its time: the second make built the four C sources
    // and did not repeat late.asm.
    EXPECT_EQ(fs::last_write_time(object(source)), stamp);
}

TEST_F(BuildDriver, StopShowsTheAbortOnTheBuildWindow) {
    form.BindTools(true);
    add("a.c", kGoodC);
    add("b.c", kGoodC);
    // Opened before the build, so that buildWindow exists when the callback presses its button.
    form.ShowBuildWindow(false, 0);
    // STOP pressed on the window before the worker's first item ends.
    host.onItem = [this](ProjectItem&) { form.buildWindow->OnButton(); };
    form.Build();
    EXPECT_EQ(form.lastResult, kBuildAborted);
    EXPECT_EQ(form.buildWindow->State().build, "ABORTED BY USER!");
    EXPECT_EQ(form.buildWindow->State().button, "Close");
    // The press comes while a.c is being shown, so the phase ends before b.c is reached.
    EXPECT_FALSE(fs::exists("b.obj"));
}

TEST_F(BuildDriver, AMissingSourceAsksWhetherToCancel) {
    struct Case {
        ProjectHost::Answer answer;
        BuildResult result;
        bool laterBuilt;
    };
    // Yes cancels the build, so b.c is not compiled. No skips a.c and goes on to b.c, but the
    // result is still kBuildErrors.
    for (const Case& c : {Case{ProjectHost::kAnswerYes, kBuildAborted, false},
                          Case{ProjectHost::kAnswerNo, kBuildErrors, true}}) {
        SCOPED_TRACE(c.answer);
        fs::remove("b.obj");
        // A project of its own for each answer keeps the items and build states of one case out of
        // the other.
        ProjectForm project;
        project.SetHost(&host);  // the fixture's host outlives it
        project.BindTools(true);
        // Inserted without being written, which is what makes a.c the missing file; add() would
        // have created it.
        project.InsertItem("a.c",
                           std::make_shared<FDX>("a.c", kCSource, &project.cDefaults, false));
        write("b.c", kGoodC);
        project.InsertItem("b.c",
                           std::make_shared<FDX>("b.c", kCSource, &project.cDefaults, false));
        host.shown.clear();
        ToolMessageSink::Clear();
        host.answer = c.answer;
        project.Make(false);
        EXPECT_EQ(project.lastResult, c.result);
        EXPECT_EQ(host.shown, (std::vector<std::string>{
                                  "Project file \"a.c\" not found.  Cancel project building?"}));
        EXPECT_EQ(fs::exists("b.obj"), c.laterBuilt);
        // The missing file stays among the messages: an error that stopped the build, a warning
        // when it was skipped (the program is then not linked without a.obj).
        ASSERT_FALSE(ToolMessageSink::Messages().empty());
        const msgData& missing = *ToolMessageSink::Messages().front();
        EXPECT_EQ(missing.text, "Project file \"a.c\" not found.");
        EXPECT_EQ(missing.severity, c.laterBuilt ? 1u : 2u);
        // One error is counted in both cases, although the missing file itself is only a warning
        // in the second.
        EXPECT_EQ(ToolMessageSink::ErrorCount(), 1);
        // Releases this pass's binding while the project that made it still exists.
        project.BindTools(false);
    }
}

TEST_F(BuildDriver, AModuleWithoutALocationRefusesTheLink) {
    form.BindTools(true);
    add("a.c", kGoodC);
    // Takes away the location that add() gave; the source itself can still be built.
    add("b.asm", kGoodAsm).record->locationIndex = -1;
    form.Build();
    EXPECT_EQ(form.lastResult, kBuildErrors);
    EXPECT_EQ(host.shown,
              (std::vector<std::string>{"One or more modules need to be located before linking."}));
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 1);
    // The refusal concerns the link alone, so both phases have run and left their objects.
    EXPECT_TRUE(fs::exists("a.obj"));
    EXPECT_TRUE(fs::exists("b.obj"));
}

TEST_F(BuildDriver, AnOutputFolderThatCannotBeMadeFailsItsItemAndTheBuildGoesOn) {
    form.BindTools(true);
    // A plain file in the folder's place makes the creation fail even for a user whose rights
    // would override folder permissions.
    write("blocker", "a file where the folder would be");
    ProjectItem& blocked = add("x.c", kGoodC);
    blocked.record->outPath = "blocker/";
    ProjectItem& fine = add("y.c", kGoodC);
    form.Build();
    EXPECT_EQ(form.lastResult, kBuildErrors);
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 1);
    EXPECT_TRUE(blocked.record->needsBuild);
    EXPECT_TRUE(fs::exists(object(fine)));
    // Only x.c is left to build; y.c was compiled after the failure.
    EXPECT_EQ(form.cToBuild, 1);
}

TEST_F(BuildDriver, ACompilerThatDoesNotAnswerTheVersionQueryIsRefusedWithTheMessage) {
    form.BindTools(true, kRefused);
    ProjectItem& item = add("main.c", kGoodC);
    form.Build();
    EXPECT_EQ(form.lastResult, kBuildErrors);
    // The message names the library inside the folder given to BindTools, so the expected text is
    // put together from that same folder.
    EXPECT_EQ(host.shown, (std::vector<std::string>{"\"" + kRefused +
                                                    "/libPelcorRabbit.so\" is required to "
                                                    "execute compiler."}));
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 1);
    EXPECT_TRUE(item.record->needsBuild);
    EXPECT_FALSE(fs::exists("main.obj"));
}

TEST_F(BuildDriver, WithoutAnAssemblerNothingCountsAsBuilt) {
    // A program folder with the compiler alone.
    fs::create_directories("tools");
    fs::create_symlink(std::string(ORVANE_BIN_DIR) + "/libPelcorRabbit.so",
                       "tools/libPelcorRabbit.so");
    // The message repeats this folder, so the same absolute form is used here and in the expected
    // text.
    form.BindTools(true, fs::absolute("tools").string());
    const std::string message = "\"" + fs::absolute("tools").string() +
                                "/libDunmark2000.so\" Assembler is required to execute assembler.";
    ProjectItem& c = add("main.c", kGoodC);
    form.Build();
    EXPECT_EQ(form.lastResult, kBuildErrors);
    EXPECT_EQ(host.shown, (std::vector<std::string>{message}));
    EXPECT_TRUE(c.record->needsBuild);
    EXPECT_FALSE(fs::exists("main.obj"));
    // The compiler is there, but its output cannot be assembled. The source must therefore stay
    // marked for building, with neither an object nor a temporary left behind.
    EXPECT_FALSE(fs::exists("main.$$$"));

    // An assembler source stops its phase; the C sources wait for the next build.
    host.shown.clear();
    ProjectItem& s = add("start.asm", kGoodAsm);
    form.Build();
    EXPECT_EQ(form.lastResult, kBuildErrors);
    // The message appears once, not once for each of the two sources that need the assembler.
    EXPECT_EQ(host.shown, (std::vector<std::string>{message}));
    EXPECT_TRUE(s.record->needsBuild);
    EXPECT_EQ(ToolMessageSink::ErrorCount(), 1);
}

TEST_F(BuildDriver, ModelsPutTheObjectsIntoTheirFolders) {
    form.BindTools(true);
    ProjectItem& c = add("main.c", kGoodC);
    ProjectItem& s = add("start.asm", kGoodAsm);
    for (const char* name : {"debug", "release"}) {
        modelFDX model;
        model.name = name;
        // Both folders end in a slash and do not exist yet; the objects found in them later show
        // that the build made them.
        model.asmOutPath = std::string(name) + "/asm/";
        model.cOutPath = std::string(name) + "/c/";
        model.cDefine_lb = {std::string("MODEL_") + name};
        form.models.Append(model);
    }
    form.currentModel = 1;
    form.BuildAllModels();
    EXPECT_EQ(form.lastResult, kBuilt);
    for (const char* name : {"debug", "release"}) {
        EXPECT_TRUE(fs::exists(std::string(name) + "/c/main.obj")) << name;
        EXPECT_TRUE(fs::exists(std::string(name) + "/asm/start.obj")) << name;
    }
    // object() gives the path from the record's own settings, which a model's folders replace, so
    // nothing may appear there.
    EXPECT_FALSE(fs::exists(object(c)));
    EXPECT_FALSE(fs::exists(object(s)));
    // The build has gone through both models and then returned to the one that was current before.
    EXPECT_EQ(form.currentModel, 1);
    EXPECT_EQ(form.buildWindow->State().modelProgress.maximum, 2);

    // Clean takes the objects of the current model only.
    form.CleanAll(false);
    EXPECT_FALSE(fs::exists("release/c/main.obj"));
    EXPECT_TRUE(fs::exists("debug/c/main.obj"));
    EXPECT_TRUE(c.record->needsBuild);
    // Yes is set in advance for the clean of all models, which then takes the debug objects that
    // the clean of the current model left.
    host.answer = ProjectHost::kAnswerYes;
    form.CleanAll(true);
    EXPECT_FALSE(fs::exists("debug/c/main.obj"));
    EXPECT_FALSE(fs::exists("debug/asm/start.obj"));
}

// A hand-written x.asm beside x.c is a source of the user's: neither the build nor Clean touches
// it. The compiler's kept output of the same name is the build's, and Clean takes it.
TEST_F(BuildDriver, CleanDeletesOnlyWhatTheBuildMade) {
    form.BindTools(true);
    const std::string hand = "; written by hand\n\tret\n";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept compiler output" : "hand-written x.asm");
        // Each pass starts without the folder, so an object or listing from the pass before cannot
        // count as made in this one.
        fs::remove_all("clean");
        ProjectItem& c = add("clean/x.c", kGoodC);
        c.record->keepAsm = keep;
        // Written before the build and not added to the project. With keep false it has to come
        // through unchanged; with keep true the compiler's output takes its place.
        write("clean/x.asm", hand);
        form.Build();
        ASSERT_EQ(form.lastResult, kBuilt);
        ASSERT_TRUE(fs::exists(object(c)));
        // Compares two truth values: the text has to equal the hand-written one when keep is false
        // and differ from it when keep is true.
        EXPECT_EQ(read("clean/x.asm") == hand, !keep);
        form.CleanAll(false);
        EXPECT_FALSE(fs::exists(object(c)));
        EXPECT_EQ(fs::exists("clean/x.asm"), !keep);
        if (!keep) {
            EXPECT_EQ(read("clean/x.asm"), hand);
        }
        // The check thread may still be looking at the item, so it has to end before the item is
        // deleted.
        form.WaitForCheckThread();
        form.DeleteItem(&c);
    }
}

TEST_F(BuildDriver, AllModelsStopAtAFailingModelOrGoOnAsTheCommandSays) {
    form.BindTools(true);
    // The models' linked output: a HEX file, which these builds do not link.
    form.linkOptions.TVX_cb = false;
    form.linkOptions.HEX_cb = true;
    // The source fails only where BROKEN is defined, so one file serves all three models and
    // breaks in b alone.
    add("main.c", "#ifdef BROKEN\nint x = ;\n#endif\nint f(void) { return 1; }\n");
    for (const char* name : {"a", "b", "c"}) {
        modelFDX model;
        model.name = name;
        model.asmOutPath = model.cOutPath = std::string(name) + "/";
        model.linkOutput = std::string(name) + "/prog";
        if (model.name == "b") model.cDefine_lb = {"BROKEN"};
        form.models.Append(model);
    }
    // Strings together the names of the models whose object exists: "ac" means that a and c were
    // built and b was not.
    auto built = [] {
        std::string models;
        for (const char* name : {"a", "b", "c"})
            if (fs::exists(std::string(name) + "/main.obj")) models += name;
        return models;
    };
    struct Case {
        const char* name;
        bool rebuild;
        bool withShift;
        bool bInactive;
        BuildResult result;
        int currentAfter;  // the command starts with model c current
        const char* built;
    };
    // Make builds a, fails at b and stays there, so the current model is 1 and only a is built.
    // Build goes past b to c and ends at 2 with "ac", though the result is still an error. An
    // inactive b is left out and the result is good; withShift takes it in again, with the same
    // end as the first row.
    const Case cases[] = {
        {"make stops at the failing model", false, false, false, kBuildErrors, 1, "a"},
        {"build goes on past it", true, false, false, kBuildErrors, 2, "ac"},
        {"an inactive model is left out", false, false, true, kBuilt, 2, "ac"},
        {"shift takes inactive models too", false, true, true, kBuildErrors, 1, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no objects left from the case before, a make has to build every model it visits.
        for (const char* name : {"a", "b", "c"}) fs::remove_all(name);
        form.models[1].inactive = c.bInactive;
        // Starting at c means that a current model of 1 afterwards can only come from the stop at
        // b.
        form.currentModel = 2;
        if (c.rebuild)
            form.BuildAllModels(c.withShift);
        else
            form.MakeAllModels(c.withShift);
        EXPECT_EQ(form.lastResult, c.result);
        EXPECT_EQ(form.currentModel, c.currentAfter);
        EXPECT_EQ(built(), c.built);
        EXPECT_FALSE(form.building);
    }

    // Once every active model is built, Make all models says so and builds nothing.
    form.SelectModel(2, true);
    // Model b is still inactive from the last case and shift is not asked for, so this make covers
    // a and c and succeeds.
    form.MakeAllModels();
    EXPECT_EQ(form.lastResult, kBuilt);
    EXPECT_EQ(built(), "ac");
    EXPECT_TRUE(host.shown.empty());
    for (const char* name : {"a", "c"}) {
        const std::string hex = std::string(name) + "/prog.hex";
        // These builds do not link, so the output is written by hand. The text is the end-of-file
        // record of the Intel HEX format.
        write(hex, ":00000001FF\n");
        // Ten seconds ahead puts the file later than the objects just made, so the model looks up
        // to date.
        fs::last_write_time(hex, fs::file_time_type::clock::now() + std::chrono::seconds(10));
    }
    form.MakeAllModels();
    EXPECT_EQ(form.lastResult, kBuildUpToDate);
    EXPECT_EQ(
        host.shown,
        (std::vector<std::string>{"All active models in project \"Untitled\" are up to date."}));
}

TEST_F(BuildDriver, CompileBuildsTheSelectedItemWhateverItsState) {
    form.BindTools(true);
    ProjectItem& a = add("a.c", kGoodC);
    ProjectItem& b = add("b.asm", kGoodAsm);
    // BuildFile works on the selected item alone, so a.c stays unbuilt in this round.
    form.selectedItem = &b;
    // False is no sign of failure here: the object exists afterwards and the window says "Done!".
    EXPECT_FALSE(form.BuildFile());
    EXPECT_TRUE(fs::exists(object(b)));
    EXPECT_FALSE(fs::exists(object(a)));
    EXPECT_EQ(form.buildWindow->State().build, "Done!");
    form.selectedItem = &a;
    form.BuildFile();
    EXPECT_TRUE(fs::exists(object(a)));
    EXPECT_EQ(a.image, kImageUpToDate);
}

}  // namespace
