// The session file: the frame with the model and the editors in stacking order, the sections the
// debugger reads and writes, the old extension, and what is skipped.
#include "ide/project/project.h"

#include "platform/base/file_io.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

using namespace project;
namespace fs = std::filesystem;

namespace {

// Editors and a debugger of its own: the editors it was given, and one section it reads.
class SessionHost : public ProjectHost {
public:
    // Keeps each box as "caption: text" so a test can compare the exact wording, and answers OK at
    // once so the code under test runs on without a user.
    Answer MessageBox(Level, const std::string& caption, const std::string& text,
                      Buttons) override {
        messages.push_back(caption + ": " + text);
        return kAnswerOk;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    std::vector<EditorState> OpenEditors() override { return editors; }
    bool RestoreEditor(const EditorState& editor) override {
        restored.push_back(editor);
        return true;
    }
    // With no breakpoints nothing is written, not even an empty section. Otherwise the count comes
    // first, because ReadSessionSection relies on it to know how many lines to take.
    void WriteSessionSections(std::ostream& out) override {
        if (!breakpoints.empty()) {
            out << "@begin Breakpoints\r\n" << breakpoints.size() << "\r\n";
            for (const auto& b : breakpoints) out << b << "\r\n";
            out << "@end\r\n";
        }
    }
    // Returning false leaves the stream just after the header, so the caller has to pass over the
    // body. A section that is read stops before its "@end" line, which is also left to the caller.
    bool ReadSessionSection(const std::string& header, std::istream& in) override {
        sections.push_back(header);
        if (header != "@begin Breakpoints") return false;
        std::string line;
        std::getline(in, line);
        // strtol stops at the '\r' that getline leaves on the count line, so that line needs no
        // trimming.
        for (long n = std::strtol(line.c_str(), nullptr, 10); n > 0; --n) {
            std::getline(in, line);
            // getline takes away only the '\n', so the '\r' is still the last character of the
            // entry. Left in place, it would make the breakpoints differ from those written.
            line.pop_back();
            breakpoints.push_back(line);
        }
        return true;
    }
    std::vector<EditorState> editors;
    std::vector<EditorState> restored;
    std::vector<std::string> breakpoints;
    std::vector<std::string> sections;
    std::vector<std::string> messages;
};

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::current_path() / "session";
        fs::create_directories(folder);
        // The files must really exist, for an editor whose file is missing is not restored. c.c is
        // on the disk but is not an item of the project.
        for (const char* name : {"a.c", "b.c", "c.c"}) std::ofstream(folder / name) << "x\n";
        project.SetHost(&host);
        project.UpdateTitle((folder / "demo.prj").string());
        project.InsertItem("a.c", std::make_shared<FDX>("", kCSource));
        project.InsertItem("b.c", std::make_shared<FDX>("", kCSource));
    }
    std::string sessionPath() const { return (folder / "demo.prs").string(); }
    fs::path folder;
    SessionHost host;
    ProjectForm project;
};

// The round trip: write a session, compare it whole, read it into a fresh project and host, then
// write it from there and expect the same text again.
TEST_F(Session, EditorsModelAndSectionsComeBackAndWriteTheSameFile) {
    modelFDX model;
    project.models.Append(model);
    project.models.Append(model);
    project.currentModel = 1;
    // Stacked a (top), b, c: the bottom one is written first.
    const std::string a = (folder / "a.c").string(), b = (folder / "b.c").string(),
                      c = (folder / "c.c").string();
    host.editors = {{c, 0x21, 4, 7, 0, 1}, {b, 0, 0, 1, 0, 1}, {a, 0x8001, 0, 10, 2, 3}};
    host.breakpoints = {"1 " + a, "0 0 10"};
    project.WriteSession();
    const std::string text = test_support::readFile(sessionPath());
    EXPECT_EQ(text,
              ";\r\n; Tarnwick Orvane project file.\r\n; Created by the Tarnwick Orvane.\r\n"
              "; DO NOT MODIFY THIS FILE!\r\n;\r\n@begin\r\n@model\r\n1\r\n"
              "@open\r\n" +
                  c +
                  "\r\n33\r\n5\r\n7\r\n0\r\n1\r\n"
                  "@open\r\n" +
                  b +
                  "\r\n0\r\n1\r\n1\r\n0\r\n1\r\n"
                  "@open\r\n" +
                  a +
                  "\r\n32769\r\n1\r\n10\r\n2\r\n3\r\n"
                  "@begin Breakpoints\r\n2\r\n1 " +
                  a + "\r\n0 0 10\r\n@end\r\n@end\r\n");

    SessionHost second;
    ProjectForm reopened;
    reopened.SetHost(&second);
    reopened.UpdateTitle(project.projectPath);
    // Only a.c becomes an item here, yet all three editors are expected back: an editor's file
    // need not belong to the project.
    reopened.InsertItem("a.c", std::make_shared<FDX>("", kCSource));
    reopened.ReadSession(reopened.projectPath);
    EXPECT_EQ(reopened.currentModel, 1);
    ASSERT_EQ(second.restored.size(), 3u);
    // Editors are restored in file order, bottom one first, so opening each on top of the last
    // rebuilds the stack with a on top.
    EXPECT_EQ(second.restored[0].path, c);
    EXPECT_EQ(second.restored[0].optionWord, 0x21u);
    EXPECT_EQ(second.restored[0].column, 4);
    EXPECT_EQ(second.restored[2].path, a);
    EXPECT_EQ(second.restored[2].column, 0);
    EXPECT_EQ(second.restored[2].line, 10);
    EXPECT_EQ(second.restored[2].firstColumn, 2);
    EXPECT_EQ(second.restored[2].firstLine, 3);
    EXPECT_EQ(second.breakpoints, host.breakpoints);
    // The last editor opened selects its item.
    ASSERT_NE(reopened.selectedItem, nullptr);
    // The item holds the relative name "a.c" while the session holds the full path, so the match
    // has to bring the two together.
    EXPECT_EQ(reopened.selectedItem->text, "a.c");

    // What was restored is already in the bottom-first order that OpenEditors gives, so it can be
    // handed back unchanged.
    second.editors = second.restored;
    reopened.WriteSession();
    EXPECT_EQ(test_support::readFile(sessionPath()), text);
}

// The file mixes entries that must be skipped with one that must survive. The numbers after the
// missing gone.c have to be consumed with it, and the "@end" of a section must close that section
// only, or the entry for b.c after it would be lost.
TEST_F(Session, OldNamesMissingFilesAndSectionsNobodyReads) {
    const std::string gone = (folder / "gone.c").string();
    const std::string kept = (folder / "b.c").string();
    // Only the old name exists; its unread sections are passed over whole, even lines that look
    // like entries.
    std::ofstream(folder / "demo.prjs", std::ios::binary)
        << ";\r\n@begin\r\n@model\r\n0\r\n"
        << "@open\r\n"
        << gone << "\r\n0\r\n1\r\n4\r\n0\r\n1\r\n"
        << "@begin watches\r\n1\r\n0 total\r\n@open\r\n@end\r\n"
        << "@open\r\n"
        << kept << "\r\n0\r\n3\r\n2\r\n0\r\n1\r\n"
        << "@begin Glimmer Mapping\r\n0 1\r\n0 7FFF 0\r\n@end\r\n@end\r\n";
    project.ReadSession(project.projectPath);
    // Reading moves the session to its new name: the old file is gone afterwards and demo.prs
    // exists, although nothing here asked for a write.
    EXPECT_FALSE(fs::exists(folder / "demo.prjs"));
    EXPECT_TRUE(fs::exists(sessionPath()));
    EXPECT_EQ(project.currentModel, 0);
    ASSERT_EQ(host.restored.size(), 1u);
    EXPECT_EQ(host.restored[0].path, kept);
    EXPECT_EQ(host.restored[0].column, 2);
    EXPECT_EQ(host.restored[0].line, 2);
    // The host is offered each section once by its full header line, even though it refuses both.
    // The "@open" inside the watches section reaches neither this list nor the restored editors.
    EXPECT_EQ(host.sections,
              (std::vector<std::string>{"@begin watches", "@begin Glimmer Mapping"}));
    // b.c was inserted last in SetUp, so it is the last item of the group, and it is the only
    // editor that came back.
    EXPECT_EQ(project.selectedItem, &project.cGroup.items.back());
}

TEST_F(Session, AProjectOpenedWithoutItsSessionNeitherReadsNorWritesIt) {
    std::ofstream(sessionPath(), std::ios::binary)
        << ";\r\n@begin\r\n@model\r\n-1\r\n@open\r\n"
        << (folder / "a.c").string() << "\r\n0\r\n1\r\n1\r\n0\r\n1\r\n@end\r\n";
    project.modified = true;
    project.projectName = "demo";
    ASSERT_FALSE(project.WriteProject());
    const std::string session = test_support::readFile(sessionPath());
    // The host has no open editors, so saving the project replaces the session and the old entry
    // for a.c disappears.
    EXPECT_EQ(session.find("@open"), std::string::npos);

    // Read with the session: the editor comes back; without: nothing, and the file stays.
    std::ofstream(sessionPath(), std::ios::binary)
        << ";\r\n@begin\r\n@model\r\n-1\r\n@open\r\n"
        << (folder / "a.c").string() << "\r\n0\r\n1\r\n1\r\n0\r\n1\r\n@end\r\n";
    const std::string before = test_support::readFile(sessionPath());
    for (bool noSession : {true, false}) {
        SCOPED_TRACE(noSession);
        SessionHost other;
        ProjectForm reopened;
        reopened.SetHost(&other);
        // Despite its name the flag stops reading too: with it set, no editor comes back. It must
        // be set before ReadProject, which is what reads the session.
        reopened.noSessionWrite = noSession;
        reopened.UpdateTitle(project.projectPath);
        ASSERT_EQ(reopened.ReadProject(), 0) << reopened.readError;
        EXPECT_EQ(other.restored.size(), noSession ? 0u : 1u);
        EXPECT_EQ(test_support::readFile(sessionPath()), before);
    }

    // A session that cannot be written is told, and the project is written all the same.
    fs::remove(sessionPath());
    // A directory under the session's name makes opening it for writing fail whatever rights the
    // user has. The file has to be removed first, since both cannot have the same name.
    fs::create_directory(sessionPath());
    host.messages.clear();
    // False is the answer for success here, as in the first save above, so a failed session alone
    // does not turn it into a failure.
    EXPECT_FALSE(project.WriteProject());
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Problem: Cannot create or write to file \"" +
                                        sessionPath() + "\""}));
}

}  // namespace

// An editor in a deep folder (its path far past 119 characters) comes back, and numbers at and
// beyond an int's ends are taken as the nearest column (none before the first), never wrapped.
TEST_F(Session, LongPathsAndExtremeNumbersComeBackWhole) {
    const fs::path deep = folder / std::string(150, 'd') / "long name of a source file.c";
    fs::create_directories(deep.parent_path());
    std::ofstream(deep) << "x\n";
    // The first column has no shift, so 2147483647 stays INT_MAX, while the same number as a
    // column loses 1. Taking 1 from -2147483648 would overflow an int, hence the expected 0. The
    // twenty-digit values do not fit 64 bits either, and "5" with "3" is the ordinary case, giving
    // 4 and 3.
    const struct {
        const char* column;  // as the file holds it: the column plus 1
        const char* firstColumn;
        int expectColumn, expectFirst;
    } cases[] = {
        {"-2147483648", "-2147483648", 0, 0},
        {"2147483647", "2147483647", INT_MAX - 1, INT_MAX},
        {"99999999999999999999", "-99999999999999999999", INT_MAX - 1, 0},
        {"5", "3", 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        std::ofstream(sessionPath(), std::ios::binary)
            << ";\r\n@begin\r\n@model\r\n-1\r\n@open\r\n"
            << deep.string() << "\r\n0\r\n" << c.column << "\r\n2\r\n" << c.firstColumn
            << "\r\n1\r\n@end\r\n";
        // The same project and host serve every case, so editors restored earlier would otherwise
        // add up and break the count of one.
        host.restored.clear();
        project.ReadSession(project.projectPath);
        ASSERT_EQ(host.restored.size(), 1u);
        // The name has spaces in it, so the path must be read to the end of its line and not to
        // the first blank.
        EXPECT_EQ(host.restored[0].path, deep.string());
        EXPECT_EQ(host.restored[0].column, c.expectColumn);
        EXPECT_EQ(host.restored[0].firstColumn, c.expectFirst);
    }
}
