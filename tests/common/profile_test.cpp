#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/profile.h"
#include "platform/base/settings_store.h"

namespace {

// Each test keeps its settings under a root of its own.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::string("Software\\Orvane Tests\\") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The settings folder outlives a run: start from nothing.
        std::filesystem::remove(*platform::settingsFileForRoot(root_));
        ASSERT_TRUE(profile_.SetRegistryKey(root_, false));
    }
    platform::IniStore store() {
        return platform::IniStore(*platform::settingsFileForRoot(root_),
                                  platform::IniDialect::Settings);
    }

    std::string root_;
    WProfile profile_;
};

TEST_F(ProfileTest, EdgeCases) {
    auto s = store();
    ASSERT_TRUE(s.set("Values", "twelve", "12abc"));
    ASSERT_TRUE(s.set("Values", "letters", "abc"));
    ASSERT_TRUE(s.set("Values", "minus", " -5"));
    ASSERT_TRUE(s.set("Values", "plus", "+7"));
    ASSERT_TRUE(s.set("Values", "huge", "99999999999"));
    struct {
        const char* key;
        int expected;
    } ints[] = {{"twelve", 12}, {"letters", 0},       {"minus", -5},
                {"plus", 7},    {"huge", 2147483647}, {"missing", 42}};
    for (const auto& c : ints)
        EXPECT_EQ(profile_.GetInt("Values", c.key, 42, "WIN.INI"), c.expected) << c.key;
    // A missing value in an existing section gives the default and stores nothing.
    EXPECT_FALSE(s.get("Values", "missing"));

    // A missing section stores the default, so the next reader gets the first default.
    EXPECT_EQ(profile_.GetString("Options", "COM Port", "1", "WIN.INI"), "1");
    EXPECT_EQ(s.get("Options", "COM Port").value_or(""), "1");
    EXPECT_EQ(profile_.GetString("Options", "COM Port", "2", "WIN.INI"), "1");
    EXPECT_EQ(profile_.GetInt("Fresh", "Lines", -1, "WIN.INI"), -1);
    EXPECT_EQ(s.get("Fresh", "Lines").value_or(""), "-1");

    // Deleting a value of a section that does not exist fails and creates nothing.
    EXPECT_FALSE(profile_.DeleteValue("Nowhere", "x"));
    EXPECT_FALSE(s.hasSection("Nowhere"));
    EXPECT_FALSE(profile_.DeleteValue("Values", "absent"));
    EXPECT_TRUE(profile_.DeleteValue("Values", "twelve"));
    EXPECT_FALSE(s.get("Values", "twelve"));

    // A section that cannot be created refuses the write.
    EXPECT_FALSE(profile_.SetString("bad]name", "k", "v", "WIN.INI"));
    EXPECT_TRUE(profile_.SetInt("Options", "Baud", 57600, "WIN.INI"));
    EXPECT_EQ(s.get("Options", "Baud").value_or(""), "57600");
    EXPECT_TRUE(profile_.SetString("Options", "BootStrapFile", "  spaced \"text\"\n", "WIN.INI"));
    EXPECT_EQ(profile_.GetString("Options", "BootStrapFile", "", "WIN.INI"), "  spaced \"text\"\n");
}

TEST_F(ProfileTest, AStoreWithoutARootReadsDefaultsAndRefusesWrites) {
    WProfile bare;
    EXPECT_EQ(bare.GetString("S", "k", "d", "WIN.INI"), "d");
    EXPECT_FALSE(bare.SetString("S", "k", "v", "WIN.INI"));
    EXPECT_FALSE(bare.SetRegistryKey("Software\\..\\Escape", false));
}

TEST_F(ProfileTest, ProfileFileModeNeverTouchesTheStore) {
    WProfile file;
    EXPECT_TRUE(file.SetRegistryKey("ignored", true));
    EXPECT_FALSE(file.UsesRegistry());
    std::string ini =
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".INI");
    std::filesystem::remove(platform::profileFilePath(ini));
    EXPECT_EQ(file.GetInt("Settings", "Width", 80, ini), 80);
    EXPECT_FALSE(platform::IniStore(platform::profileFilePath(ini), platform::IniDialect::Profile)
                     .hasSection("Settings"));
    EXPECT_TRUE(file.SetInt("Settings", "Width", 132, ini));
    EXPECT_EQ(file.GetInt("Settings", "Width", 80, ini), 132);
    EXPECT_EQ(platform::getProfileString("Settings", "Width", "", ini), "132");
    EXPECT_FALSE(file.DeleteValue("Settings", "Width"));
    EXPECT_FALSE(store().hasSection("Settings"));
}

TEST_F(ProfileTest, OneStoreServesSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                profile_.SetInt("Threads", key, t * 100 + i, "WIN.INI");
                profile_.GetInt("Threads", key, -1, "WIN.INI");
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(profile_.GetInt("Threads", "k" + std::to_string(t) + "_" + std::to_string(i),
                                      -1, "WIN.INI"),
                      t * 100 + i);
}

}  // namespace

// The editor library's members: the integer that writes itself back and binary values.
TEST_F(ProfileTest, IntWriteBackAndBinaryValues) {
    auto s = store();
    // A missing section comes back as the default and keeps it.
    EXPECT_EQ(profile_.GetIntWriteBack("Editor Options", "Syntax Highlight", 1, false), 1);
    EXPECT_EQ(s.get("Editor Options", "Syntax Highlight").value_or(""), "1");
    // A stored "0" stays 0 with write-back; a missing key in an existing section is only stored
    // with write-back, and text that is no number reads (and is written back) as 0.
    ASSERT_TRUE(s.set("Editor Options", "Syntax Highlight", "0"));
    ASSERT_TRUE(s.set("Editor Options", "Word", "on"));
    struct {
        const char* key;
        int defaultValue;
        bool writeBack;
        int expected;
        const char* stored;  // afterwards; null: absent
    } cases[] = {{"Syntax Highlight", 1, true, 0, "0"},
                 {"Absent", 7, false, 7, nullptr},
                 {"Absent2", 7, true, 7, "7"},
                 {"Word", 3, true, 0, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(profile_.GetIntWriteBack("Editor Options", c.key, c.defaultValue, c.writeBack),
                  c.expected)
            << c.key;
        auto stored = s.get("Editor Options", c.key);
        if (c.stored)
            EXPECT_EQ(stored.value_or("(none)"), c.stored) << c.key;
        else
            EXPECT_FALSE(stored) << c.key;
    }

    // Sixteen bytes of margins, with zero and high bytes, come back as stored.
    std::vector<unsigned char> margins = {0xE8, 0x03, 0, 0, 0xFF, 0x80, 0, 1,
                                          0,    0,    0, 0, 0x7F, 0x00, 0, 0x10};
    EXPECT_TRUE(profile_.SetBinary("Editor Options", "Print margins", margins));
    EXPECT_EQ(profile_.GetBinary("Editor Options", "Print margins"), margins);
    EXPECT_TRUE(profile_.SetBinary("Editor Options", "Empty", {}));
    EXPECT_TRUE(profile_.GetBinary("Editor Options", "Empty").empty());
    // Values that are not binary give an empty buffer.
    ASSERT_TRUE(s.set("Editor Options", "Printer default", "1000"));
    ASSERT_TRUE(s.set("Editor Options", "Odd", "hex:abc"));
    ASSERT_TRUE(s.set("Editor Options", "Bad", "hex:zz"));
    for (const char* key : {"Printer default", "Odd", "Bad", "Missing"})
        EXPECT_TRUE(profile_.GetBinary("Editor Options", key).empty()) << key;
    EXPECT_TRUE(profile_.GetBinary("No Section", "Print margins").empty());

    // Without the registry nothing binary is read or written.
    WProfile file;
    ASSERT_TRUE(file.SetRegistryKey(root_, true));
    EXPECT_TRUE(file.GetBinary("Editor Options", "Print margins").empty());
    EXPECT_FALSE(file.SetBinary("Editor Options", "Print margins", margins));
}
