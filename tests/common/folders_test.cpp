/*
 * Checks path helpers on tables of text, then folder checks that really create directories. Each
 * FolderCheckTest works in its own folder below the current one, while a responder answers the
 * message boxes and records them, so a test can count the boxes, read their text and then look at
 * the disk. CheckFolder and CheckFolderFile return true when the caller must not go on, and false
 * when there is nothing in the way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/folders.h"
#include "platform/ui/messagebox.h"

namespace fs = std::filesystem;

namespace {

TEST(Folders, IsRelativeFolder) {
    // A leading slash is not enough to be absolute: a whole .. component followed by a slash makes
    // the path relative. So /proj/../x is relative, while /a..b/x and /proj/.. are not.
    struct {
        const char* path;
        bool relative;
    } cases[] = {
        {"src/main.c", true}, {"/src/main.c", false}, {"/src", false},
        {"/proj/../x", true}, {"/proj/x", false},     {"", true},
        {"../lib/", true},    {"/a..b/x", false},     {"/proj/..", false},
        {"./x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRelativeFolder(c.path), c.relative) << c.path;
}

TEST(Folders, GetRelativeFolderExamples) {
    // The shared folders are removed and each base folder left over becomes one ../ step. For
    // /proj/a/ and /proj/b/x.c the shared part is /proj/ and a is left over, which gives ../b/x.c.
    struct {
        const char* base;
        const char* path;
        const char* result;
    } cases[] = {
        {"/proj/", "/proj/src/main.c", "src/main.c"},
        {"/proj/a/", "/proj/b/x.c", "../b/x.c"},
        {"/home/u/proj/", "/home/u/other/", "../other/"},
        {"/a/b/", "/x.c", "/x.c"},  // only the root is shared: stays absolute
        {"/proj/", "/other/", "/other/"},
        {"/proj/", "/proj/", ""},
        {"/proj/", "/proj", ""},
        {"/proj", "/proj/src/", "/proj/src/"},  // text after the last '/' is a file name
        {"/proj/x.prj", "/proj/lib/", "lib/"},
        {"/proj/", "src/a.c", "src/a.c"},  // relative paths come back unchanged
        {"/any/", "../up/a.c", "../up/a.c"},
        {"/proj/", "/proj/'my dir'/a.c", "'my dir'/a.c"},
        {"/home/Proj/", "/home/proj/a.c", "../proj/a.c"},  // names depend on letter case
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRelativeFolder(c.base, c.path), c.result) << c.base << " " << c.path;
}

TEST(Folders, GetRelativeFolderWithAnEmptyBaseUsesTheCurrentFolder) {
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(GetRelativeFolder("", cwd + "/lib/x.c"), "lib/x.c");
    EXPECT_EQ(GetRelativeFolder("", cwd + "/"), "");
    EXPECT_EQ(GetRelativeFolder("sub/", cwd + "/sub/y.c"), "y.c");  // a relative base is below it
}

TEST(Folders, GetFullName) {
    std::string cwd = fs::current_path().string();
    // The dot components are resolved and a final slash is kept; the empty path gives the current
    // folder without one.
    struct {
        std::string path;
        std::string full;
    } cases[] = {
        {"a.c", cwd + "/a.c"},
        {"src/../lib/b.c", cwd + "/lib/b.c"},
        {"./x/", cwd + "/x/"},
        {"", cwd},
        {"/usr/include/", "/usr/include/"},
        {"/a/./b/../c.c", "/a/c.c"},
        {"PROGRA~1.C", cwd + "/PROGRA~1.C"},  // a tilde is part of the name
    };
    for (auto c : cases) {
        // GetFullName rewrites its argument, so it gets a copy and the original stays for the
        // message.
        std::string p = c.path;
        GetFullName(p);
        EXPECT_EQ(p, c.full) << c.path;
    }
}

TEST(Folders, QuoteAndUnquote) {
    struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"it's", "'it''s'"}, {"", "''"}, {"a''b", "'a''''b'"}, {"/src/main.c", "'/src/main.c'"}};
    for (const auto& c : cases) {
        std::string text = c.text;
        // quoteString changes its argument as well as returning the result, so both are compared.
        EXPECT_EQ(quoteString(text), c.quoted);
        EXPECT_EQ(text, c.quoted);
        EXPECT_EQ(unquoteString(c.quoted), c.text);
    }
    // Only text that opens with a quote is changed, so x'y' comes back whole, and a lone quote
    // leaves nothing.
    struct {
        const char* text;
        const char* plain;
    } unquoted[] = {
        {"abc", "abc"},   {"'abc", "abc"},  // no closing quote: the last character stays
        {"'abc'", "abc"}, {"'", ""},       {"'a''", "a'"}, {"x'y'", "x'y'"},
    };
    for (const auto& c : unquoted) EXPECT_EQ(unquoteString(c.text), c.plain) << c.text;
}

// Answers message boxes and keeps what they said.
class FolderCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so the tests cannot disturb each other. It is removed
        // first because an interrupted run may have left it behind, and the tests count on missing
        // folders.
        root_ = fs::current_path() /
                ("check-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes_.push_back(r);
            // Read when a box opens, so a test can change the answer between two calls.
            return answer_;
        });
    }
    void TearDown() override {
        WMessageBox::SetResponder({});
        fs::remove_all(root_);
    }
    std::string path(const std::string& rest) const { return root_.string() + "/" + rest; }

    fs::path root_;
    std::vector<WMessageBoxRequest> boxes_;
    int answer_ = IDYES;
};

TEST_F(FolderCheckTest, AutoCreateAnnouncesOnceAndCreatesOutermostFirst) {
    std::string folder = path("a/b/c/");
    EXPECT_FALSE(CheckFolder(nullptr, folder, true));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Missing folder");
    EXPECT_EQ(boxes_[0].text, "Folder \"" + folder + "\" automatically created.");
    EXPECT_EQ(boxes_[0].style, unsigned(MB_OK | MB_ICONINFORMATION));
    EXPECT_TRUE(fs::is_directory(path("a/b/c")));
    boxes_.clear();
    EXPECT_FALSE(CheckFolder(nullptr, folder, true));  // all there now: nothing to say
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FolderCheckTest, AskingFirst) {
    answer_ = IDNO;
    std::string folder = path("x/y/z/");
    EXPECT_TRUE(CheckFolder(nullptr, folder, false));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Folder \"" + folder + "\" does not exist.\n\nCreate it?");
    EXPECT_EQ(boxes_[0].caption, "Info");
    EXPECT_EQ(boxes_[0].style, 0x44u);
    // After a No not even the outermost level is made.
    EXPECT_FALSE(fs::exists(path("x")));

    answer_ = IDYES;
    boxes_.clear();
    EXPECT_FALSE(CheckFolder(nullptr, folder, false));
    EXPECT_EQ(boxes_.size(), 1u);  // one question for three levels
    EXPECT_TRUE(fs::is_directory(path("x/y/z")));
}

TEST_F(FolderCheckTest, TextAfterTheLastSlashIsNotExamined) {
    // Only p/ is a folder in this path; q counts as a file name. The two paths further down have
    // no slash, so they name no folder to check.
    EXPECT_FALSE(CheckFolder(nullptr, path("p/q"), true));
    EXPECT_TRUE(fs::is_directory(path("p")));
    EXPECT_FALSE(fs::exists(path("p/q")));
    EXPECT_FALSE(CheckFolder(nullptr, "", true));
    EXPECT_FALSE(CheckFolder(nullptr, "noslash", true));
}

TEST_F(FolderCheckTest, ALevelThatCannotBeCreatedIsReported) {
    // An ordinary file stands where a folder is needed. The automatic creation is announced before
    // it is tried, so the error is the second box.
    std::ofstream(path("file")) << "x";
    std::string folder = path("file/sub/");
    EXPECT_TRUE(CheckFolder(nullptr, folder, true));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, "Cannot create folder \"" + folder + "\".");
    EXPECT_EQ(boxes_[1].style, 0x10u);
}

TEST_F(FolderCheckTest, CheckFolderFile) {
    // Three ways to lack a file name: a final slash, the name of an existing folder, and an empty
    // text.
    for (std::string bad : {path("d/"), root_.string(), std::string()}) {
        boxes_.clear();
        EXPECT_TRUE(CheckFolderFile(nullptr, bad, true)) << bad;
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, "Name \"" + bad + "\" must include a filename.");
        EXPECT_EQ(boxes_[0].style, 0x10u);
    }
    boxes_.clear();
    // The missing folders are created, but the file itself is not.
    EXPECT_FALSE(CheckFolderFile(nullptr, path("out/bin/prog.hex"), true));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Folder \"" + path("out/bin/") + "\" automatically created.");
    EXPECT_TRUE(fs::is_directory(path("out/bin")));
    EXPECT_FALSE(fs::exists(path("out/bin/prog.hex")));
    EXPECT_FALSE(CheckFolderFile(nullptr, "plain.c", false));  // the current folder exists
}

}  // namespace
