// The up-to-date check: objects against their sources and dependency records, the stamp cache,
// and the oldest linker output.
#include "ide/project/up_to_date.h"

#include "common/profile.h"
#include "ide/project/ide_settings.h"
#include "ide/project/link_fdx.h"
#include "ide/project/project.h"
#include "objfile/object_file.h"
#include "platform/base/file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace project;
namespace fs = std::filesystem;

namespace {

class UpToDate : public ::testing::Test {
protected:
    // The stamp cache outlives a single test, so it is emptied here; otherwise a stamp read by an
    // earlier test could be taken for that of a new file.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("orvane-uptodate-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        resetFileStamps();
        now = fs::file_time_type::clock::now();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The age is set after writing, since writing gives the file the current time. The default of
    // 100 seconds lets files made without an age share one stamp.
    std::string file(const std::string& name, const std::string& text = "x", int ageSeconds = 100) {
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << text;
        age(p, ageSeconds);
        return p;
    }
    // Ages count from one moment of the test, so that the same age gives the same stamp however
    // long the test has run.
    void age(const std::string& p, int seconds) {
        fs::last_write_time(p, now - std::chrono::seconds(seconds));
    }
    // The file must exist, because the optional result is used without a check. Sources and
    // headers are therefore written before the object that records them.
    static std::uint32_t stamp(const std::string& p) { return *platform::fileDosStamp(p); }

    // An object of one module made from 'source' with these dependencies, as the assembler
    // writes it.
    std::string object(const std::string& name, const std::string& source,
                       const std::vector<std::string>& dependencies, std::uint8_t version = 'U') {
        objfile::ObjectFile f;
        objfile::Module m;
        // The record holds the stamp the source has at this moment. Changing the file's age later
        // makes the object out of date without touching the object.
        m.header.sourceStamp = stamp(source);
        m.header.sourceName = source;
        for (const auto& d : dependencies) m.dependencies.push_back({stamp(d), d});
        f.modules.push_back(m);
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(objfile::serialize(f, bytes, &error)) << error;
        // The second byte of the file carries the format version. It is replaced after
        // serializing, so everything else in the object stays valid and only the version can
        // decide the check.
        bytes[1] = version;  // an older assembler's format, as far as the check reads it
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    fs::path dir;
    fs::file_time_type now;
};

// A true result means that the object has to be built again. The test changes one thing at a time,
// from the object's records to the files on disk.
TEST_F(UpToDate, ObjectAgainstSourceAndDependencies) {
    const std::string source = file("main.asm");
    const std::string header = file("defs.inc");
    const std::string other = file("other.inc");
    const std::string current = object("main.obj", source, {header, other});
    EXPECT_FALSE(checkObjectDependencies(source, current));

    const std::string none = object("none.obj", source, {});
    EXPECT_FALSE(checkObjectDependencies(source, none));  // no records: the source decides

    // The recorded stamp of the header is right here, so the version byte '/' alone makes the
    // object out of date.
    const std::string legacy = object("old.obj", source, {header}, '/');
    EXPECT_TRUE(checkObjectDependencies(source, legacy));

    // Either file missing counts as out of date, the source as well as the object.
    EXPECT_TRUE(checkObjectDependencies(source, (dir / "missing.obj").string()));
    EXPECT_TRUE(checkObjectDependencies((dir / "missing.asm").string(), current));

    // Truncations of a good object never pass as current.
    std::ifstream in(current, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The cuts run from an empty file to one that lacks only its last byte. An incomplete object
    // must lead to a build, not to an error or a pass.
    for (std::size_t cut :
         {std::size_t(0), std::size_t(5), std::size_t(11), std::size_t(40), bytes.size() - 1}) {
        std::string p = file("cut.obj", bytes.substr(0, cut));
        EXPECT_TRUE(checkObjectDependencies(source, p)) << cut;
    }

    age(header, 50);  // the header changed
    // The stamp of the header was read by the earlier checks and is still cached, so without this
    // reset the change would go unseen.
    resetFileStamps();
    EXPECT_TRUE(checkObjectDependencies(source, current));
    // Back at the old age the object is current again: stamps are compared for equality, and the
    // fixed moment in now gives exactly the recorded value.
    age(header, 100);
    resetFileStamps();
    EXPECT_FALSE(checkObjectDependencies(source, current));
    fs::remove(other);  // a dependency that is gone
    resetFileStamps();
    EXPECT_TRUE(checkObjectDependencies(source, current));
    // No reset is needed for a source, whose stamp does not come from the cache. The object
    // without records shows that the source alone is enough for a build.
    age(source, 20);  // the source changed
    EXPECT_TRUE(checkObjectDependencies(source, none));
}

// Ten objects name the same header, yet each check reads its stamp only once. The second round
// proves that a reset makes the next check read it again.
TEST_F(UpToDate, SharedHeaderIsStampedOncePerCheck) {
    const std::string header = file("shared.h");
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < 10; ++i) {
        std::string source = file("s" + std::to_string(i) + ".c");
        items.push_back({source, object("s" + std::to_string(i) + ".obj", source, {header})});
    }
    for (int check = 0; check < 2; ++check) {
        resetFileStamps();
        const std::uint64_t before = fileStampReads();
        for (const auto& [source, obj] : items) EXPECT_FALSE(checkObjectDependencies(source, obj));
        EXPECT_EQ(fileStampReads() - before, 1u) << "check " << check;
    }
    std::size_t entries = 0;
    // Each comparison adds 0 or 1, so the sum is the number of cache entries for the header.
    for (const auto& entry : fileStampCache()) entries += entry.path == header;
    EXPECT_EQ(entries, 1u);

    // A missing file does not match even the stamp 0, and it leaves no entry in the cache, so a
    // file created later is not hidden by an old result.
    EXPECT_FALSE(stampMatches((dir / "nothing.h").string(), 0));
    for (const auto& entry : fileStampCache()) EXPECT_NE(entry.path, (dir / "nothing.h").string());
}

// findLinkOutputs returns the oldest of the requested outputs that exist, and sets relink when a
// requested one is missing. The oldest counts because every output must be newer than the objects.
TEST_F(UpToDate, OldestRequestedLinkOutput) {
    const std::string base = (dir / "app").string();
    // In the second case bin is 60 seconds old and hex 10, so bin is returned. The halvek case has
    // no app.bin although BIN_cb is set, and still needs no link. The last case ignores app.mot,
    // which is older but not asked for.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int>> files;  // extension, age in seconds
        std::function<void(linkFDX&)> ask;
        const char* result;  // extension, or "" when nothing exists
        bool relink;
    } cases[] = {
        {"hex_and_bin_only_hex",
         {{"hex", 10}},
         [](linkFDX& l) { l.HEX_cb = l.BIN_cb = true; },
         "hex",
         true},
        {"bin_older_than_hex",
         {{"hex", 10}, {"bin", 60}},
         [](linkFDX& l) { l.HEX_cb = l.BIN_cb = true; },
         "bin",
         false},
        {"hex_older_than_bin",
         {{"hex", 60}, {"bin", 10}},
         [](linkFDX& l) { l.HEX_cb = l.BIN_cb = true; },
         "hex",
         false},
        {"halvek_and_d01_names",
         {{"halvek", 30}, {"d01", 20}},
         [](linkFDX& l) { l.BIN_cb = l.Halvekenabled = l.UBROF_cb = l.UBROF_D01_cb = true; },
         "halvek",
         false},
        {"nothing_exists", {}, [](linkFDX& l) { l.TVX_cb = l.ELF_cb = true; }, "", true},
        {"unrequested_file_ignored",
         {{"mot", 90}, {"TVX", 5}},
         [](linkFDX& l) { l.TVX_cb = true; },
         "TVX",
         false},
    };
    for (const auto& c : cases) {
        // All cases use the same base name, so the outputs of the previous case must go first.
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
        for (const auto& [extension, seconds] : c.files)
            file(std::string("app.") + extension, "x", seconds);
        linkFDX link;
        // The record's own output differs from the base passed in, which shows that a given base
        // wins over it.
        link.ROMable_tb = (dir / "ignored").string();
        c.ask(link);
        std::string found = findLinkOutputs(link, base);
        // With no output at all only the relink flag is checked, since there is no path to
        // compare.
        if (*c.result) {
            EXPECT_EQ(found, base + "." + c.result) << c.name;
        }
        EXPECT_EQ(link.relink, c.relink) << c.name;
    }
    // Without a model the record's own output is the base.
    file("own.hex");
    linkFDX link;
    link.ROMable_tb = (dir / "own").string();
    link.HEX_cb = true;
    EXPECT_EQ(findLinkOutputs(link, ""), (dir / "own.hex").string());
    EXPECT_FALSE(link.relink);
}

// The program is 50 seconds old, util.lib 10 and the objects 90. So the library is newer than the
// program and the objects are not, and the order of the folders decides which util is compared.
TEST_F(UpToDate, NewerAlongSearchFolders) {
    fs::create_directories(dir / "lib");
    fs::create_directories(dir / "obj");
    const std::string program = file("app.hex", "x", 50);
    file("lib/util.lib", "x", 10);
    file("obj/util.obj", "x", 90);
    file("obj/old.obj", "x", 90);
    const std::vector<std::string> folders = {(dir / "obj").string(), (dir / "lib").string()};
    EXPECT_FALSE(isNewer("util", program, folders));  // obj/util.obj comes first
    EXPECT_TRUE(isNewer("util.lib", program, folders));
    EXPECT_FALSE(isNewer("old", program, folders));
    // A file that is not found counts as newer, and so does any file when the program is missing.
    // In doubt the result is a link.
    EXPECT_TRUE(isNewer("gone", program, folders));
    EXPECT_TRUE(isNewer("old", (dir / "no.hex").string(), folders));
    // A name without an extension is also found as a library. If no folder has the file, the name
    // comes back unchanged, as the next line shows.
    EXPECT_EQ(findAlongFolders("util", {(dir / "lib").string()}), (dir / "lib/util.lib").string());
    EXPECT_EQ(findAlongFolders("gone", folders), "gone");
}

// The check over a project: a program of two assembler sources, a C source that includes a
// header and a library, each object current and the outputs newer than every object.
class ProjectCheck : public UpToDate {
protected:
    // Ages fall from the sources (200) over the library (150) and the objects (100) to the outputs
    // (50 and 40), so nothing needs building. The header is written before calc.c is added,
    // because the object records its stamp.
    void SetUp() override {
        UpToDate::SetUp();
        project.UpdateTitle((dir / "demo.prj").string());
        project.linkOptions.HEX_cb = true;  // with the debug information: two outputs
        header = file("defs.h", "x", 200);
        add("main.asm", kAsmSource, {});
        add("util.asm", kAsmSource, {});
        add("calc.c", kCSource, {header});
        file("extra.lib", "x", 150);
        project.InsertItem("extra.lib", std::make_shared<FDX>("extra.lib", kLibraryFile,
                                                              &project.asmDefaults, false));
        file("demo.TVX", "x", 50);
        file("demo.hex", "x", 40);
    }
    // Leaves the project's folder before the base class removes it. The error_code form keeps a
    // failure here from throwing out of the clean-up.
    void TearDown() override {
        std::error_code error;
        fs::current_path(fs::temp_directory_path(), error);
        UpToDate::TearDown();
    }
    // A source with its current object.
    void add(const std::string& name, FDXKind kind, const std::vector<std::string>& includes,
             const std::string& objectFolder = "") {
        const std::string source = file(name, "x", 200);
        // The defaults have to fit the kind of source, since the record takes its output name,
        // used for the object below, from them.
        const FDX& defaults = kind == kAsmSource ? project.asmDefaults : project.cDefaults;
        auto record = std::make_shared<FDX>(name, kind, &defaults, false);
        fs::create_directories(dir / (objectFolder.empty() ? "." : objectFolder));
        const std::string obj = object(objectFolder + record->outName, source, includes);
        // object() leaves the file with the time of writing, which would be newer than the linked
        // outputs and would call for a link.
        age(obj, 100);
        project.InsertItem(name, record);
    }
    ProjectItem& item(const std::string& name) { return *project.FindItem(name); }
    // Runs the check to its end before returning, so the counters can be read at once. False means
    // that the check was carried out.
    void check(bool rebuild = false) {
        EXPECT_FALSE(project.StartUpToDateCheck(true, true, rebuild));
    }
    void expectCounts(int asmCount, int cCount, int asmAlways, int cAlways, bool relink,
                      const std::string& status) {
        EXPECT_EQ(project.asmToBuild, asmCount);
        EXPECT_EQ(project.cToBuild, cCount);
        EXPECT_EQ(project.asmAlways, asmAlways);
        EXPECT_EQ(project.cAlways, cAlways);
        EXPECT_EQ(project.linkOptions.relink, relink);
        EXPECT_EQ(project.statusText[1], status);
    }

    ProjectForm project;
    std::string header;
};

// One project goes through several states, and each check starts from the marks the one before it
// left on the items.
TEST_F(ProjectCheck, CurrentProjectThenAMissingOutputThenATouchedHeader) {
    check();
    expectCounts(0, 0, 0, 0, false, "Project is up to date");
    EXPECT_EQ(project.statusText[0], "Model: None");
    // demo.TVX is 50 seconds old and demo.hex 40. The older one is the output that objects and
    // libraries are compared with.
    EXPECT_EQ(project.outputFile, "demo.TVX");  // the older of the two outputs
    EXPECT_EQ(project.programFile, "demo.TVX");
    for (const char* name : {"main.asm", "util.asm", "calc.c"})
        EXPECT_EQ(item(name).image, kImageUpToDate) << name;
    EXPECT_FALSE(project.checkProgress.visible);
    // The three sources and the library make four.
    EXPECT_EQ(project.checkProgress.position, 4);  // every entry of the item list

    // The sources stay current when an output is missing, so nothing is counted and only the link
    // is due.
    fs::remove(dir / "demo.hex");
    check();
    expectCounts(0, 0, 0, 0, true, "Project needs linking");

    file("demo.hex", "x", 40);
    // Only calc.c recorded this header, so one C source is counted. The link is due as well,
    // although both outputs are there again.
    age(header, 0);  // the header the C object's records name changed
    check();
    expectCounts(0, 1, 0, 0, true, "Files to make: 1");
    EXPECT_EQ(item("calc.c").image, kImageNeedsBuild);
    EXPECT_TRUE(item("calc.c").record->needsBuild);
    EXPECT_EQ(item("main.asm").image, kImageUpToDate);

    // A marked item stays out of date until it is built, whatever the disk says.
    age(header, 200);
    check();
    expectCounts(0, 1, 0, 0, true, "Files to make: 1");
    // Clearing the marks stands for a finished build. The header already has its recorded stamp
    // again, so the next check finds nothing to do.
    project.WalkTree(
        [this](ProjectGroup& g, ProjectItem& i) { return project.ClearNeedsBuild(g, i); });
    check();
    expectCounts(0, 0, 0, 0, false, "Project is up to date");
}

// No source is out of date in these steps. A library or object of 10 seconds is newer than the
// oldest output of 50, which is enough to need a link, and each is aged back before the next step.
TEST_F(ProjectCheck, ObjectsAndLibrariesNewerThanTheOutputNeedALink) {
    age((dir / "extra.lib").string(), 10);
    check();
    expectCounts(0, 0, 0, 0, true, "Project needs linking");
    age((dir / "extra.lib").string(), 150);
    age((dir / "util.obj").string(), 10);
    check();
    expectCounts(0, 0, 0, 0, true, "Project needs linking");
    age((dir / "util.obj").string(), 100);

    // A library that only the program's own Lib folder holds, as the linker finds it.
    project.toolFolder = (dir / "program").string();
    fs::create_directories(dir / "program/Lib");
    file("program/Lib/runtime.lib", "x", 150);
    project.InsertItem("runtime.lib", std::make_shared<FDX>("runtime.lib", kLibraryFile,
                                                            &project.asmDefaults, false));
    check();
    expectCounts(0, 0, 0, 0, false, "Project is up to date");
    age((dir / "program/Lib/runtime.lib").string(), 10);
    check();
    expectCounts(0, 0, 0, 0, true, "Project needs linking");
}

// Sources that are always built have counters of their own and do not make the project out of
// date. A rebuild counts all three sources as files to make instead, and the other counters stay
// at 0.
TEST_F(ProjectCheck, AlwaysBuiltSourcesAndRebuild) {
    item("util.asm").record->alwaysBuild = true;
    item("calc.c").record->alwaysBuild = true;
    check();
    expectCounts(0, 0, 1, 1, false, "Project is up to date");
    EXPECT_EQ(item("util.asm").image, kImageAlwaysBuilt);
    EXPECT_EQ(item("main.asm").image, kImageUpToDate);

    check(true);
    expectCounts(2, 1, 0, 0, true, "Files to make: 3");
    for (const char* name : {"main.asm", "util.asm", "calc.c"})
        EXPECT_EQ(item(name).image, kImageNeedsBuild) << name;
}

TEST_F(ProjectCheck, LibraryProjectWithAndWithoutItsLibrary) {
    // The linked outputs of SetUp are still there but do not count now: the project's output is
    // demo.lib, which is missing at first.
    project.linked = false;
    project.libOptions.outFilePath = "demo";
    check();
    expectCounts(0, 0, 0, 0, true, "Project needs library built");
    file("demo.lib", "x", 10);
    check();
    expectCounts(0, 0, 0, 0, false, "Project is up to date");
    EXPECT_EQ(project.outputFile, "demo.lib");
}

// Each model has its own folders for objects and outputs, so the same sources can be current in
// one model and out of date in the other.
TEST_F(ProjectCheck, ModelsKeepTheirOwnObjectsAndOutputs) {
    modelFDX debug;
    debug.name = "Debug";
    debug.asmOutPath = debug.cOutPath = "debug/";
    debug.linkOutput = "debug/demo";
    modelFDX release = debug;
    release.name = "Release";
    release.asmOutPath = release.cOutPath = "release/";
    release.linkOutput = "release/demo";
    project.models.Append(debug);
    project.models.Append(release);
    // Debug is built; Release has only the assembler objects.
    fs::create_directories(dir / "debug");
    fs::create_directories(dir / "release");
    // Both models get objects with the same recorded stamps. Release lacks calc.obj and both
    // outputs, which gives one C file to make and a link.
    for (const char* name : {"main", "util"}) {
        const std::string source = (dir / (std::string(name) + ".asm")).string();
        age(object(std::string("debug/") + name + ".obj", source, {}), 100);
        age(object(std::string("release/") + name + ".obj", source, {}), 100);
    }
    age(object("debug/calc.obj", (dir / "calc.c").string(), {header}), 100);
    file("debug/demo.TVX", "x", 50);
    file("debug/demo.hex", "x", 40);

    project.SelectModel(0, true);
    expectCounts(0, 0, 0, 0, false, "Model is up to date");
    EXPECT_EQ(project.statusText[0], "Model: Debug");
    EXPECT_EQ(project.programFile, "debug/demo.TVX");
    project.SelectModel(1, true);
    expectCounts(0, 1, 0, 0, true, "Files to make: 1");
    project.SelectModel(5, true);  // no such model: nothing changes
    EXPECT_EQ(project.currentModel, 1);

    // The model dialog's list: Release needs making, Debug does not; Release stays current.
    EXPECT_FALSE(project.CheckModelsInCombo());
    EXPECT_FALSE(project.models[0].needsMake);
    EXPECT_TRUE(project.models[1].needsMake);
    EXPECT_EQ(project.currentModel, 1);
    EXPECT_EQ(project.statusText[1], "Files to make: 1");

    project.SelectModel(0, true);
    EXPECT_TRUE(project.CheckModelsInCombo() == false);  // the other model still needs making
    // As a library project the model's output is debug/demo.lib, formed from the model's link
    // output. Removing it changes only the relink flag and the status text.
    project.linked = false;
    file("debug/demo.lib", "x", 10);
    project.SelectModel(0, true);
    expectCounts(0, 0, 0, 0, false, "Model is up to date");
    fs::remove(dir / "debug/demo.lib");
    project.SelectModel(0, true);
    expectCounts(0, 0, 0, 0, true, "Model needs library built");
}

struct CheckHost : ProjectHost {
    Answer MessageBox(Level, const std::string&, const std::string&, Buttons) override {
        return kAnswerOk;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    std::uint32_t DebuggerBoardID() override { return board; }
    void UpdateBuild(int wParam) override { updates.push_back(wParam); }
    void UpdateItemColumns(ProjectItem&) override { ++columns; }
    std::uint32_t board = 0;
    std::vector<int> updates;
    // Atomic because the background check can report items from its own thread. The test reads the
    // count only after it has waited for that thread.
    std::atomic<int> columns{0};
};

// Covers a check started in the background, the debugger board it records, and how two starts at
// nearly the same time get along.
TEST_F(ProjectCheck, BackgroundCheckAndTheBoardOfTheProject) {
    CheckHost host;
    project.SetHost(&host);
    // Set before the check starts, because the check asks the host for the board and stores it in
    // the project.
    host.board = 0x2C00;
    EXPECT_FALSE(project.StartUpToDateCheck(false, true, false));
    ASSERT_TRUE(project.checkThread.Wait(60000));  // to its end: a waiter would stop it early
    EXPECT_FALSE(project.checkRunning);
    expectCounts(0, 0, 0, 0, false, "Project is up to date");
    // The host hears 0 and then 1, once each and in this order. The four column updates are one
    // for each entry of the item list.
    EXPECT_EQ(host.updates, (std::vector<int>{0, 1}));
    EXPECT_EQ(host.columns, 4);
    // A new board marks the project modified, so that its file records the board.
    EXPECT_TRUE(project.modified);
    EXPECT_EQ(project.boardID, 0x2C00u);
    EXPECT_EQ(project.statusText[2], "Modified");
    project.modified = false;
    check();
    EXPECT_FALSE(project.modified);  // the same board again

    // A caller that already waits for the check makes a new start do nothing.
    project.checkWaiting = true;
    EXPECT_TRUE(project.StartUpToDateCheck(true, false, false));
    project.checkWaiting = false;

    // A synchronous check waits for a background one first; both give the same result.
    age(header, 0);
    EXPECT_FALSE(project.StartUpToDateCheck(false, true, false));
    check();
    expectCounts(0, 1, 0, 0, true, "Files to make: 1");
    // The host is local to this test and is destroyed before the fixture's project, so the project
    // must let go of it here.
    project.SetHost(nullptr);
}

// Without the setting UpdateStatus only shows "Modified" and writes nothing. With it, the same
// call saves the project, clears the flag and empties the status text.
TEST_F(ProjectCheck, AutosaveWritesAModifiedNamedProject) {
    project.modified = true;
    project.UpdateStatus();
    EXPECT_EQ(project.statusText[2], "Modified");
    EXPECT_FALSE(fs::exists(dir / "demo.prj"));

    ideSettings().SetInt("Settings", "Autosave", 1, "WIN.INI");
    project.UpdateStatus();
    EXPECT_TRUE(fs::exists(dir / "demo.prj"));
    EXPECT_FALSE(project.modified);
    EXPECT_EQ(project.statusText[2], "");
    // The settings are shared by the whole test program, so autosave is switched off again to keep
    // later tests from writing project files.
    ideSettings().SetInt("Settings", "Autosave", 0, "WIN.INI");
}

}  // namespace
