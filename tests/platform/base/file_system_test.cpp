/*
 * Checks DOS time stamps, path resolution and file identity against fixed values and files made on
 * the spot. The packing test pins exact numbers, so the modification-time test can use the same
 * packing function as its reference. The identity test gives one file several names and compares
 * stored identities with a direct comparison by name. Files are created in the current folder,
 * which must therefore be writable.
 */
#include "platform/base/file_system.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

// mktime counts years from 1900 and months from 0, so 2017 and 3 become 117 and 2.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date; a fixed
    // 0 would move summer times by an hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace

// The upper half holds years since 1980, month and day, the lower half hour, minute and seconds
// divided by two. Second 31 is therefore stored as 15, and 2107 is the last year that fits the
// seven year bits (127).
TEST(DosStamp, PacksLocalTimeIntoDateAndTimeHalves) {
    struct Case {
        int y, mo, d, h, mi, s;
        std::uint32_t stamp;
    } cases[] = {
        {1980, 1, 1, 0, 0, 0, 0x00210000},
        {2017, 3, 18, 13, 45, 31, (37u << 9 | 3 << 5 | 18) << 16 | (13u << 11 | 45 << 5 | 15)},
        {2107, 12, 31, 23, 59, 58, 0xFF9FBF7D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::dosStampFromTime(localTime(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.stamp)
            << c.y;
    // Times before 1980 cannot be expressed and give the earliest stamp, 1 January 1980 at
    // midnight.
    EXPECT_EQ(platform::dosStampFromTime(localTime(1975, 6, 1, 12, 0, 0)), 0x00210000u);
}

TEST(DosStamp, ComesFromTheFileModificationTime) {
    const char* name = "stamped.txt";
    std::ofstream(name) << "x";
    std::time_t when = localTime(2020, 2, 29, 8, 30, 10);
    // utimes takes the access time first and the modification time second.
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(name, times), 0);
    EXPECT_EQ(platform::fileDosStamp(name), platform::dosStampFromTime(when));
    EXPECT_FALSE(platform::fileDosStamp("no-such-file").has_value());
    EXPECT_TRUE(platform::removeFile(name));
    EXPECT_FALSE(platform::removeFile(name));
}

// The names need not exist, as dots and doubled slashes are resolved as text. Going up from the
// root stays at the root, and a trailing slash is kept.
TEST(FullPath, ResolvesAgainstTheCurrentFolderLexically) {
    std::string here = platform::currentFolder();
    struct Case {
        std::string name, full;
    } cases[] = {
        {"main.c", here + "/main.c"},
        {"./src/../main.c", here + "/main.c"},
        {"/a//b/./c", "/a/b/c"},
        {"/a/b/../../..", "/"},
        {"/out/", "/out/"},
        {"dir.x/main", here + "/dir.x/main"},
        {"my file.c", here + "/my file.c"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::fullPath(c.name), c.full) << c.name;
    EXPECT_TRUE(platform::isRegularFile("/bin/sh"));
    EXPECT_FALSE(platform::isRegularFile(here));
}

// An identity taken once answers as sameFile does for every pair of names: links reach the file
// they name, different files differ, and names of missing files match only as the same full path.
TEST(FileIdentity, AnswersAsSameFileDoesForEveryPair) {
    const std::string dir = platform::currentFolder() + "/identity-case";
    std::filesystem::remove_all(dir);
    // The folder sub has to exist because opening sub/../a.obj passes through it.
    std::filesystem::create_directories(dir + "/sub");
    std::ofstream(dir + "/a.obj") << "a";
    std::ofstream(dir + "/b.obj") << "b";
    std::filesystem::create_symlink(dir + "/a.obj", dir + "/link.obj");
    std::filesystem::create_hard_link(dir + "/a.obj", dir + "/hard.obj");
    const std::string names[] = {dir + "/a.obj",       "identity-case/a.obj",
                                 dir + "/sub/../a.obj", dir + "/link.obj",
                                 dir + "/hard.obj",     dir + "/b.obj",
                                 dir + "/missing.hex",  "identity-case//missing.hex",
                                 dir + "/other.hex",    ""};
    const std::vector<std::string> list(std::begin(names), std::end(names));
    const std::vector<platform::FileIdentity> taken = platform::fileIdentities(list);
    ASSERT_EQ(taken.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = 0; j < list.size(); ++j) {
            const std::string& a = list[i];
            const std::string& b = list[j];
            SCOPED_TRACE("'" + a + "' and '" + b + "'");
            const bool same = platform::sameFile(a, b);
            EXPECT_EQ(platform::sameFile(platform::fileIdentity(a), platform::fileIdentity(b)), same);
            EXPECT_EQ(platform::sameFile(taken[i], taken[j]), same);
        }
    // The loop proves only that the answers agree, which would also hold if each were "different",
    // so one known match and one known difference are pinned here.
    EXPECT_TRUE(platform::sameFile(platform::fileIdentity(names[1]),
                                   platform::fileIdentity(names[3])));
    EXPECT_FALSE(platform::sameFile(platform::fileIdentity(names[0]),
                                    platform::fileIdentity(names[5])));
    std::filesystem::remove_all(dir);
}
