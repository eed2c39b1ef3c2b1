// A snapshot of a file: what it reads stays as the file was when it was opened, whether a new
// version is renamed over the file or, once the copy is made, the file is rewritten in place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/base/text_store_files.h"
#include "scratch.h"

namespace {

std::string bytesOf(platform::FileSnapshot& s, std::uint64_t offset, std::size_t size) {
    std::string out(size, '\0');
    if (!s.readAt(offset, out.data(), size)) return "(failed)";
    return out;
}

// Waits for the background copy; a copy that never completes fails the test, not a timing.
bool copyCompletes(platform::FileSnapshot& s) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.copied() < s.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return s.copied() == s.size();
}

TEST(FileSnapshot, ReadsTheFileAsItWasWhenOpened) {
    const std::string folder = scratchFolder();
    const std::string file = folder + "/text.c";
    // More than one piece of the copy, with bytes that differ at every offset.
    std::string original;
    for (int i = 0; original.size() < (3u << 20) + 17; ++i)
        original += "line " + std::to_string(i) + "\r\n";
    writeFile(file, original);

    platform::FileSnapshot renamed;
    ASSERT_TRUE(renamed.open(file, "CVM"));
    renamed.startCopy();
    EXPECT_EQ(renamed.size(), std::int64_t(original.size()));
    // A new version renamed over the file at once, before any copy could be made.
    writeFile(folder + "/new.c", "something else entirely");
    std::filesystem::rename(folder + "/new.c", file);
    EXPECT_EQ(bytesOf(renamed, 0, 12), original.substr(0, 12));
    EXPECT_EQ(bytesOf(renamed, original.size() - 9, 9), original.substr(original.size() - 9));
    ASSERT_TRUE(copyCompletes(renamed));
    EXPECT_EQ(bytesOf(renamed, 0, original.size()), original);

    writeFile(file, original);
    platform::FileSnapshot rewritten;
    ASSERT_TRUE(rewritten.open(file, "CVM"));
    // Read before the copy, the bytes come from the file itself.
    EXPECT_EQ(rewritten.copied(), 0);
    EXPECT_EQ(bytesOf(rewritten, 5, 10), original.substr(5, 10));
    rewritten.startCopy();
    ASSERT_TRUE(copyCompletes(rewritten));
    // Rewritten in place: same inode, other bytes, other size.
    writeFile(file, std::string(100, 'x'));
    EXPECT_EQ(bytesOf(rewritten, 1 << 20, 64), original.substr(1 << 20, 64));
    EXPECT_EQ(bytesOf(rewritten, 0, original.size()), original);

    // Reads beyond the end fail instead of answering short.
    EXPECT_EQ(bytesOf(rewritten, original.size() - 4, 8), "(failed)");
}

// With nowhere to copy the file to, reads stay on the file and fail once it has changed.
TEST(FileSnapshot, WithoutACopyAChangeInPlaceFailsTheRead) {
    const std::string folder = scratchFolder();
    const std::string file = folder + "/text.c";
    writeFile(file, "first version\n");
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", (folder + "/missing").c_str(), 1);
    platform::FileSnapshot s;
    bool opened = s.open(file, "CVM");
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(s.hasCopy());
    EXPECT_EQ(bytesOf(s, 0, 5), "first");
    writeFile(file, "other version\n");
    EXPECT_EQ(bytesOf(s, 0, 5), "(failed)");
}

TEST(FileSnapshot, OpensOnlyRegularFiles) {
    const std::string folder = scratchFolder();
    platform::FileSnapshot s;
    EXPECT_FALSE(s.open(folder, "CVM"));
    EXPECT_FALSE(s.open(folder + "/missing", "CVM"));
    EXPECT_FALSE(s.open("/dev/zero", "CVM"));
    writeFile(folder + "/empty", "");
    ASSERT_TRUE(s.open(folder + "/empty", "CVM"));
    EXPECT_EQ(s.size(), 0);
}

}  // namespace
