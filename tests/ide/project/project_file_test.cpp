// The project file: byte-for-byte round trips, the forms older files have, the refusal of files
// that cannot be read whole, and a save that never loses the previous file.
#include "ide/project/project.h"

#include "platform/base/file_io.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace project;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    std::string data;
    EXPECT_EQ(platform::readWholeFile(std::string(ORVANE_FIXTURES_DIR) + "/project/" + name, data),
              platform::ReadResult::Ok)
        << name;
    return data;
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Replaces the one occurrence of 'from' (a test's own fixture edit must hit).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class RecordingHost : public ProjectHost {
public:
    Answer MessageBox(Level, const std::string& caption, const std::string& text,
                      Buttons) override {
        messages.push_back(caption + ": " + text);
        return kAnswerOk;
    }
    bool AskSavePath(const std::string& title, std::string& path) override {
        asked.push_back(title);
        if (savePath.empty()) return false;
        path = savePath;
        return true;
    }
    void SetProjectBoardID(std::uint32_t id, const std::string& folder) override {
        boards.push_back(std::to_string(id) + " " + folder);
    }
    std::vector<std::string> messages;
    std::vector<std::string> asked;
    std::vector<std::string> boards;
    std::string savePath;
};

class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::current_path() / "work";
        fs::create_directories(folder);
        ProjectForm::fileVersion = 6;
    }
    // A project window opened on this text, as the opening procedure does; the sources it names
    // exist (a missing one is asked about).
    int open(ProjectForm& project, const std::string& name, const std::string& text) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line != "@begin file\r" || !std::getline(lines, line)) continue;
            const fs::path source = folder / line.substr(0, line.find('\r'));
            const std::string kind = source.extension().string();
            if ((kind == ".c" || kind == ".asm") && !fs::exists(source)) put(source.string(), "");
        }
        put((folder / name).string(), text);
        project.SetHost(&host);
        project.UpdateTitle((folder / name).string());
        return project.ReadProject();
    }
    std::string written(ProjectForm& project) {
        std::ostringstream out;
        project.WriteProjectTo(out);
        return out.str();
    }
    fs::path folder;
    RecordingHost host;
};

std::vector<std::string> texts(const ProjectGroup& group) {
    std::vector<std::string> list;
    for (const auto& item : group.items) list.push_back(item.text);
    return list;
}

TEST_F(ProjectFile, ProjectsReadAndWriteBackByteForByte) {
    for (const char* name : {"blink.prj", "archive.prj"}) {
        SCOPED_TRACE(name);
        const std::string text = fixture(name);
        ProjectForm project;
        ASSERT_EQ(open(project, name, text), 0) << project.readError;
        EXPECT_FALSE(project.modified);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(written(project), text);
        // Through the file, with the session written first and the previous file as backup.
        put((folder / name).string(), "previous");
        EXPECT_FALSE(project.WriteProject());
        EXPECT_EQ(test_support::readFile(project.projectPath), text);
        EXPECT_EQ(test_support::readFile(ProjectForm::BackupPath(project.projectPath)), "previous");
        EXPECT_TRUE(fs::exists(fs::path(project.projectPath).replace_extension("prs")));
    }
}

// The board ID in any base the reader takes comes back from what the writer wrote of it.
TEST_F(ProjectFile, TheBoardIdReadsBackAsItWasWritten) {
    const std::string blink = fixture("blink.prj");
    const std::string line = "@boardID\r\n0x2f\r\n";
    ASSERT_NE(blink.find(line), std::string::npos);
    const struct {
        const char* given;
        std::uint32_t id;
        const char* written;
    } cases[] = {{"100000", 100000, "0x186a0"}, {"0x12345", 0x12345, "0x12345"},
                 {"017", 15, "0xf"}, {"4294967295", 0xFFFFFFFFu, "0xffffffff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::string text = blink;
        text.replace(text.find(line), line.size(), std::string("@boardID\r\n") + c.given + "\r\n");
        ProjectForm first;
        ASSERT_EQ(open(first, "board.prj", text), 0) << first.readError;
        EXPECT_EQ(first.boardID, c.id);
        const std::string once = written(first);
        EXPECT_NE(once.find(std::string("@boardID\r\n") + c.written + "\r\n"), std::string::npos);
        ProjectForm second;
        ASSERT_EQ(open(second, "again.prj", once), 0) << second.readError;
        EXPECT_EQ(second.boardID, c.id);
        EXPECT_EQ(written(second), once);
    }
}

// A source the file names that is not on disk is asked about: Yes leaves it out (the project
// changed), No keeps it, Cancel stops the reading.
TEST_F(ProjectFile, AMissingSourceIsAskedAboutWhileReading) {
    struct AnsweringHost : RecordingHost {
        Answer MessageBox(Level level, const std::string& caption, const std::string& text,
                          Buttons buttons) override {
            RecordingHost::MessageBox(level, caption, text, buttons);
            return answer;
        }
        Answer answer = kAnswerNo;
    };
    const struct {
        ProjectHost::Answer answer;
        int result;
        bool kept, modified;
    } cases[] = {
        {ProjectHost::kAnswerYes, 0, false, true},
        {ProjectHost::kAnswerNo, 0, true, false},
        {ProjectHost::kAnswerCancel, -1, true, false},
    };
    {
        ProjectForm every;  // with each source the file names on disk
        ASSERT_EQ(open(every, "blink.prj", fixture("blink.prj")), 0);
        every.SetHost(nullptr);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        AnsweringHost asking;
        asking.answer = c.answer;
        ProjectForm project;
        project.SetHost(&asking);
        project.UpdateTitle((folder / "blink.prj").string());
        fs::remove(folder / "blink.c");
        EXPECT_EQ(project.ReadProject(), c.result);
        ASSERT_EQ(asking.messages.size(), 1u);
        EXPECT_EQ(asking.messages[0],
                  "Warning: File \"blink.c\" not found.\r\n\nDelete file from project?");
        if (c.result != 0) continue;
        const std::vector<std::string> sources = texts(project.cGroup);
        EXPECT_EQ(std::find(sources.begin(), sources.end(), "blink.c") != sources.end(), c.kept);
        EXPECT_EQ(project.modified, c.modified);
        project.SetHost(nullptr);
    }
}

TEST_F(ProjectFile, TheFrameFillsTheProjectInFileOrder) {
    ProjectForm project;
    ASSERT_EQ(open(project, "blink.prj", fixture("blink.prj")), 0) << project.readError;
    EXPECT_TRUE(project.linked);
    EXPECT_EQ(project.boardID, 0x2fu);
    ASSERT_EQ(project.models.size(), 2);
    EXPECT_EQ(project.models[0].name, "Debug");
    EXPECT_FALSE(project.models[0].inactive);
    EXPECT_EQ(project.models[1].name, "Release");
    EXPECT_TRUE(project.models[1].inactive);
    EXPECT_EQ(project::modelFDX::ProjectName(), "blink");
    // No session file: the first model is selected.
    EXPECT_EQ(project.currentModel, 0);
    EXPECT_EQ(project.asmDefaults.tabWidth, "8");
    EXPECT_EQ(project.asmDefaults.asmCpu, 1u);
    EXPECT_EQ(project.cDefaults.warning_lb, (std::vector<std::string>{"W120"}));
    EXPECT_TRUE(project.cDefaults.farFunctions);
    EXPECT_EQ(project.linkOptions.process_lb,
              (std::vector<std::string>{"echo %n %m", "cp '%n.hex' out/"}));
    EXPECT_EQ(texts(project.asmGroup), (std::vector<std::string>{"boot.asm"}));
    EXPECT_EQ(texts(project.cGroup), (std::vector<std::string>{"blink.c", "Util.c"}));
    EXPECT_EQ(texts(project.libGroup),
              (std::vector<std::string>{"lib/PelcorLIB.lib", "startup.obj"}));
    const FDX& blink = *project.cGroup.items.front().record;
    EXPECT_EQ(blink.itemName, "blink.c");
    EXPECT_EQ(blink.locationIndex, 2);
    EXPECT_EQ(blink.objectFile, "blink.obj");
    EXPECT_TRUE(blink.localOptions);
    EXPECT_EQ(project.libGroup.items.front().record->objectFile, "lib/PelcorLIB.lib");
    // Five items and two segments, located by their indexes.
    ASSERT_EQ(project.linkOptions.locateList.size(), 7u);
    std::vector<std::string> segments;
    for (const auto& entry : project.linkOptions.locateList)
        if (entry->kind == kSegment)
            segments.push_back(entry->segment + "@" + std::to_string(entry->locationIndex));
    EXPECT_EQ(segments, (std::vector<std::string>{"BSS@4", "CONST2@5"}));
    EXPECT_EQ(host.boards, (std::vector<std::string>{"47 " + folder.string()}));
    // The background check has looked at the project in its selected model.
    project.WaitForCheckThread();
    EXPECT_EQ(project.programFile, "debug/blink.TVX");
    EXPECT_EQ(project.statusText[0], "Model: Debug");

    ProjectForm library;
    ASSERT_EQ(open(library, "archive.prj", fixture("archive.prj")), 0);
    EXPECT_FALSE(library.linked);
    EXPECT_EQ(library.currentModel, -1);
    EXPECT_TRUE(library.libOptions.pomelList);
    EXPECT_EQ(library.libOptions.outFilePath, "archive");
    EXPECT_EQ(host.boards.size(), 1u);
}

// Older files: the lines that came with later versions are not there, and flags read as the
// versions before them meant.
TEST_F(ProjectFile, OlderFormsReadAsTheirVersionsWrote) {
    const std::string v6 = fixture("blink.prj");
    // Version 1 and 2 linker blocks end before the warning and process lists; version 3
    // segments have no ENDAT line.
    auto version = [&](const char* number) {
        std::string text =
            replaced(v6, "@version\r\n6\r\n", std::string("@version\r\n") + number + "\r\n");
        text = replaced(text, "4\r\n0x9FFF\r\n@end", "4\r\n@end");
        return replaced(text, "5\r\n\r\n@end", "5\r\n@end");
    };
    const std::string v1 =
        replaced(version("1"), "1\r\nW5\r\n2\r\necho %n %m\r\ncp '%n.hex' out/\r\n", "");
    const std::string v2 = replaced(version("2"), "2\r\necho %n %m\r\ncp '%n.hex' out/\r\n", "");
    const std::string v3 = version("3");
    struct Case {
        const char* name;
        std::string text;
        int version;
        std::size_t warnings, processes;
        std::string bssEnd;
    } cases[] = {
        {"v1", v1, 1, 0, 0, ""},
        {"v2", v2, 2, 1, 0, ""},
        {"v3", v3, 3, 1, 2, ""},
        {"v6", v6, 6, 1, 2, "0x9FFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectForm project;
        ASSERT_EQ(open(project, "old.prj", c.text), 0) << project.readError;
        EXPECT_EQ(ProjectForm::fileVersion, c.version);
        EXPECT_EQ(project.linkOptions.warning_lb.size(), c.warnings);
        EXPECT_EQ(project.linkOptions.process_lb.size(), c.processes);
        ASSERT_EQ(project.linkOptions.locateList.size(), 7u);
        std::string end = "none";
        for (const auto& entry : project.linkOptions.locateList)
            if (entry->segment == "BSS") end = entry->endAddr;
        EXPECT_EQ(end, c.bssEnd);
        // Saved again, the file is of the current version.
        EXPECT_NE(written(project).find("@version\r\n6\r\n"), std::string::npos);
    }

    // A C line from before the optimiser choices (33 characters) has them all on and the later
    // flags clear; one of 34 reads everything from 35 on as clear. A CPU digit of 5 is choice 1.
    const std::string cItem = "1011000000000000100000100010101110111101011010";
    struct Flags {
        std::string line;
        bool optJump, optJrJp, farFunctions, costate;
    } flags[] = {
        {cItem.substr(0, 33), true, true, false, false},
        {cItem.substr(0, 34), false, false, false, false},
        {cItem, true, false, true, true},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.line.size());
        ProjectForm project;
        ASSERT_EQ(open(project, "old.prj", replaced(v6, cItem + "\r\n", f.line + "\r\n")), 0);
        const FDX& blink = *project.cGroup.items.front().record;
        EXPECT_EQ(blink.opt_jump, f.optJump);
        EXPECT_EQ(blink.opt_jr_jp, f.optJrJp);
        EXPECT_EQ(blink.farFunctions, f.farFunctions);
        EXPECT_EQ(blink.costate, f.costate);
        EXPECT_TRUE(blink.localOptions);
    }
    ProjectForm cpu;
    ASSERT_EQ(open(cpu, "old.prj",
                   replaced(v6, "options\r\n10100010100010000", "options\r\n10100010100050000")),
              0);
    EXPECT_EQ(cpu.asmDefaults.asmCpu, 1u);
}

// What the reader mends and says: a segment without a place is dropped, 8.3 names go.
TEST_F(ProjectFile, MendedContentIsToldAndMarksTheProjectModified) {
    const std::string v6 = fixture("blink.prj");
    ProjectForm segment;
    ASSERT_EQ(
        open(segment, "seg.prj", replaced(v6, "\r\n0\r\n5\r\n\r\n@end", "\r\n0\r\n-1\r\n\r\n@end")),
        0);
    EXPECT_TRUE(segment.modified);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              ": Segment \"CONST2\" location index is bad or is in use.\n\nIt will be removed in "
              "order to continue\nYou will need to redefine it.");
    EXPECT_EQ(segment.linkOptions.locateList.size(), 6u);

    host.messages.clear();
    // Position 38 of the linker line is the 8.3-names flag.
    const std::string linkLine = v6.substr(v6.find("@brantel options\r\n") + 18, 42);
    std::string shortNames = linkLine;
    shortNames[37] = '1';
    ProjectForm names;
    ASSERT_EQ(open(names, "names.prj", replaced(v6, linkLine + "\r\n", shortNames + "\r\n")), 0);
    EXPECT_TRUE(names.modified);
    EXPECT_FALSE(names.linkOptions.shortNames);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Warning: Turning off DOS 8.3 files names for integrated "
                                        "debugger.  Please relink project."}));
}

// A file that cannot be read whole is refused with the reason, and nothing the project does
// afterwards writes over it or its session.
TEST_F(ProjectFile, FilesThatCannotBeReadWholeAreRefusedAndKept) {
    const std::string v6 = fixture("blink.prj");
    const std::string lines = "@begin file\r\nUtil.c\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "no \"@\" line"},
        {"comment only", ";\r\n; nothing else\r\n", "no \"@\" line"},
        {"cut in a file block", v6.substr(0, v6.find("util.obj")), "ends before"},
        {"cut before the last line", v6.substr(0, v6.size() - 6), "ends before"},
        {"cut in the linker block", v6.substr(0, v6.find("STACK=")), "ends before"},
        {"session file", ";\r\n@begin\r\n@model\r\n0\r\n@end\r\n", "no \"@version\""},
        {"not a project", "@model options\r\n0\r\n@end\r\n", "does not begin"},
        {"newer version", replaced(v6, "@version\r\n6\r\n", "@version\r\n7\r\n"), "version \"7\""},
        {"version text", replaced(v6, "@version\r\n6\r\n", "@version\r\nsix\r\n"), "version"},
        {"options outside a file", replaced(v6, lines, ""), "outside the block"},
        {"segment inside a file", replaced(v6, lines + "@c options", lines + "@segment"),
         "inside the block"},
        {"file without options",
         replaced(v6, "@begin file\r\nstartup.obj\r\n@obj options\r\n1\r\nstartup.obj\r\n@end\r\n",
                  "@begin file\r\nstartup.obj\r\n"),
         "holds no options"},
        {"block longer than its format", replaced(v6, "60\r\n-1\r\n", "60\r\n61\r\n-1\r\n"),
         "does not end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectForm project;
        const std::string session = (folder / "damaged.prs").string();
        put(session, "the user's session");
        EXPECT_EQ(open(project, "damaged.prj", c.text), 1);
        EXPECT_NE(project.readError.find(c.reason), std::string::npos) << project.readError;
        EXPECT_TRUE(project.readRefused);
        EXPECT_FALSE(project.modified);
        // Saving goes through Save as; cancelled, nothing is written.
        host.asked.clear();
        EXPECT_TRUE(project.WriteProject());
        EXPECT_EQ(host.asked, (std::vector<std::string>{"Save project as"}));
        project.WriteSession();
        EXPECT_EQ(test_support::readFile(project.projectPath), c.text);
        EXPECT_EQ(test_support::readFile(session), "the user's session");
        EXPECT_FALSE(fs::exists(ProjectForm::BackupPath(project.projectPath)));
    }

    // Saved under a path the user chose, the project is written there.
    ProjectForm project;
    ASSERT_EQ(open(project, "damaged.prj", replaced(v6, "@version\r\n6\r\n", "@version\r\n9\r\n")),
              1);
    host.savePath = (folder / "rescued.prj").string();
    EXPECT_FALSE(project.WriteProject());
    EXPECT_EQ(project.projectName, "rescued");
    EXPECT_FALSE(project.readRefused);
    EXPECT_TRUE(fs::exists(folder / "rescued.prj"));
}

// A project file the user may not write is refused with the message of a failed save, as the
// editor refuses such a source: the file stays as it was and the project modified. Root may write
// anything, so a child process checks it as an unprivileged user, in a folder of its own.
TEST_F(ProjectFile, AProjectFileTheUserMayNotWriteIsNotReplaced) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(100);
        char own[] = "/tmp/orvane-project-XXXXXX";
        if (!::mkdtemp(own)) _exit(101);
        const std::string path = std::string(own) + "/locked.prj";
        RecordingHost recording;
        ProjectForm project;
        project.SetHost(&recording);
        project.UpdateTitle(path);
        project.modified = true;
        int failed = project.WriteProject() ? 1 : 0;
        std::string before;
        platform::readWholeFile(path, before);
        ::chmod(path.c_str(), 0444);
        project.boardID = 0x2F00;  // a change to save
        project.modified = true;
        recording.messages.clear();
        const bool checks[] = {
            project.WriteProject(),
            recording.messages ==
                std::vector<std::string>{"Problem: Cannot create or write to file \"" + path + "\""},
            project.modified,
            test_support::readFile(path) == before && !before.empty(),
        };
        for (std::size_t k = 0; k < std::size(checks) && !failed; ++k)
            if (!checks[k]) failed = int(k) + 2;
        fs::remove_all(own);
        _exit(failed);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 100: this machine lets no process give up root; nothing was checked.
    if (WEXITSTATUS(status) != 100) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1 the first save, 2-5 the checks of the second";
    }
}

TEST_F(ProjectFile, SavingKeepsThePreviousFileUntilTheNewOneIsWhole) {
    // Untitled goes through Save as; cancelled, nothing is written.
    ProjectForm untitled;
    untitled.SetHost(&host);
    untitled.modified = true;
    EXPECT_TRUE(untitled.WriteProject());
    EXPECT_TRUE(untitled.modified);
    host.savePath = (folder / "fresh.txt").string();
    EXPECT_FALSE(untitled.WriteProject());
    EXPECT_FALSE(untitled.modified);
    EXPECT_EQ(untitled.projectPath, (folder / "fresh.prj").string());
    const std::string text = test_support::readFile(untitled.projectPath);
    EXPECT_EQ(text.substr(0, text.find("@begin")),
              ";\r\n; Tarnwick Orvane project file.\r\n; Created by the Tarnwick Orvane.\r\n"
              "; DO NOT MODIFY THIS FILE!\r\n;\r\n");
    EXPECT_NE(text.find("@boardID\r\n0x0\r\n"), std::string::npos);

    // A folder that is gone: message 148, the project left modified.
    fs::create_directories(folder / "gone");
    ProjectForm lost;
    lost.SetHost(&host);
    lost.UpdateTitle((folder / "gone" / "p.prj").string());
    fs::current_path(folder);
    fs::remove_all(folder / "gone");
    host.messages.clear();
    lost.modified = true;
    EXPECT_TRUE(lost.WriteProject());
    EXPECT_TRUE(lost.modified);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{
                  "Problem: Cannot create or write to file \"" +
                      fs::path(lost.projectPath).replace_extension("prs").string() + "\"",
                  "Problem: Cannot create or write to file \"" + lost.projectPath + "\""}));
}

}  // namespace
