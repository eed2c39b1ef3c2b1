// The tools' file layer: whole-file reads bounded by a limit, folders that are no files, and
// writes whose failure shows at the close.
#include "platform/base/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scratch.h"

TEST(FileIo, WholeFileReadsStopAtTheirLimit) {
    const std::string folder = scratchFolder();
    const std::string five = folder + "/five";
    std::ofstream(five, std::ios::binary) << "12345";
    std::filesystem::create_directory(folder + "/dir");
    struct Case {
        std::string path;
        std::size_t limit;
        platform::ReadResult result;
        std::size_t size;
    };
    // TooLarge still delivers the bytes up to the limit: five characters with a limit of 4 leave
    // 4. /dev/zero has no end, so the read must stop by its own count.
    const Case cases[] = {
        {five, 100, platform::ReadResult::Ok, 5},
        {five, 5, platform::ReadResult::Ok, 5},  // exactly the limit is no overflow
        {five, 4, platform::ReadResult::TooLarge, 4},
        {"/dev/zero", 70000, platform::ReadResult::TooLarge, 70000},  // a file without end
        {folder + "/missing", 100, platform::ReadResult::CannotOpen, 0},
        {folder + "/dir", 100, platform::ReadResult::CannotOpen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
        // Both buffers start with old content. The sizes show that a read replaces it, and that
        // CannotOpen leaves the buffer empty.
        std::string text = "stale";
        EXPECT_EQ(platform::readWholeFile(c.path, text, c.limit), c.result);
        EXPECT_EQ(text.size(), c.size);
        std::vector<std::uint8_t> bytes = {1, 2};
        EXPECT_EQ(platform::readWholeFile(c.path, bytes, c.limit), c.result);
        EXPECT_EQ(bytes.size(), c.size);
    }
}

TEST(FileIo, OutputFilesReportWritesThatDoNotArrive) {
    const std::string folder = scratchFolder();
    const std::string name = folder + "/out.bin";
    std::ofstream(name) << "an older and longer content";
    ASSERT_TRUE(platform::writeWholeFile(name, "new", 3));
    std::string text;
    ASSERT_EQ(platform::readWholeFile(name, text), platform::ReadResult::Ok);
    EXPECT_EQ(text, "new");  // emptied first

    const std::string big(100000, 'x');
    // /dev/full opens normally but refuses data with a "no space" error. A large block can meet
    // that error while writing, whereas a few bytes may wait in a buffer until the close.
    EXPECT_FALSE(platform::writeWholeFile("/dev/full", big.data(), big.size()));
    EXPECT_FALSE(platform::writeWholeFile("/dev/full", "small", 5));  // fails at the close
    // The parent folder does not exist either, so the file cannot be created.
    EXPECT_FALSE(platform::writeWholeFile(folder + "/no/such/folder", "x", 1));

    std::string why;
    EXPECT_FALSE(platform::renamePath(folder + "/missing", folder + "/other", &why));
    EXPECT_FALSE(why.empty());
    // why still holds the text of the failed rename, so only the return value tells success.
    EXPECT_TRUE(platform::renamePath(name, folder + "/moved", &why));
    EXPECT_FALSE(std::filesystem::exists(name));
}
