/*
 * Runs the folder picker with a responder in place of the real dialog. Each test puts a path into
 * choice_ and calls Browse; the responder records the request and returns that path, treating an
 * empty one as a cancel. The tests then compare resultFolder and the title, root and start folder
 * the dialog received. The start folder is static and cleared by construction, so it has to be set
 * after the picker is made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/browse_folder.h"
#include "platform/ui/dialogs.h"

namespace fs = std::filesystem;

namespace {

class BrowseFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        cwd_ = fs::current_path().string();
        WCommonDialogs::SetResponder([this](const WCommonDialogRequest& r) {
            requests_.push_back(r);
            WCommonDialogAnswer a;
            a.accepted = !choice_.empty();
            a.path = choice_;
            return a;
        });
    }
    // The responder holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { WCommonDialogs::SetResponder({}); }

    std::string cwd_;
    std::string choice_;
    std::vector<WCommonDialogRequest> requests_;
};

TEST_F(BrowseFolderTest, ResultsRelativeToTheCurrentFolder) {
    std::string parent = fs::path(cwd_).parent_path().string();
    std::string here = fs::path(cwd_).filename().string();
    // The last case is a sibling whose name merely begins with the current folder's name;
    // comparing plain prefixes would wrongly place it inside.
    struct {
        std::string chosen;
        std::string result;
    } cases[] = {
        {cwd_ + "/lib", "lib/"},
        {cwd_, ""},
        {parent + "/other", "../other/"},
        {cwd_ + "/Lib/", "Lib/"},  // the name keeps its letter case
        {parent + "/" + here + "x", "../" + here + "x/"},
    };
    for (const auto& c : cases) {
        BBrowseFolder browser;
        choice_ = c.chosen;
        EXPECT_TRUE(browser.Browse(nullptr)) << c.chosen;
        EXPECT_EQ(browser.resultFolder, c.result) << c.chosen;
    }
    BBrowseFolder absolute;
    absolute.relative = false;
    absolute.title = "Include folder";
    absolute.rootFolder = "/usr";
    choice_ = "/usr/Include";
    EXPECT_TRUE(absolute.Browse(nullptr));
    EXPECT_EQ(absolute.resultFolder, "/usr/Include/");
    EXPECT_EQ(requests_.back().title, "Include folder");
    EXPECT_EQ(requests_.back().root, "/usr");
}

TEST_F(BrowseFolderTest, StartFolderIsSharedMadeAbsoluteAndClearedByConstruction) {
    BBrowseFolder first;
    BBrowseFolder::startFolder = "src/";
    choice_ = "/tmp";
    first.Browse(nullptr);
    EXPECT_EQ(requests_.back().start, cwd_ + "/src");
    BBrowseFolder::startFolder = "/";
    first.Browse(nullptr);
    EXPECT_EQ(requests_.back().start, "/");
    BBrowseFolder second;
    EXPECT_EQ(BBrowseFolder::startFolder, "");
    first.Browse(nullptr);
    EXPECT_EQ(requests_.back().start, "");
}

TEST_F(BrowseFolderTest, CancelLeavesTheResultEmpty) {
    BBrowseFolder browser;
    choice_ = cwd_ + "/lib";
    // A result must be there first, or the later check could not tell clearing from never setting.
    ASSERT_TRUE(browser.Browse(nullptr));
    EXPECT_EQ(browser.resultFolder, "lib/");
    choice_.clear();
    EXPECT_FALSE(browser.Browse(nullptr));
    EXPECT_EQ(browser.resultFolder, "");
}

}  // namespace
