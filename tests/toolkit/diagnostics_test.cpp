// The error file that the tools' reporters share: it appears only with a message, replaces the
// old one, and a write that does not reach the disk is noticed.
#include "toolkit/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_files.h"

using test_support::readFile;

TEST(ErrorFile, AppearsWithItsFirstMessageAndReplacesTheOldOne) {
    std::ofstream("x.err") << "old messages\n";
    tool::ErrorFile log;
    EXPECT_FALSE(log.open());  // no name yet
    log.start("x.err");
    EXPECT_FALSE(std::filesystem::exists("x.err"));
    ASSERT_TRUE(log.open());
    EXPECT_TRUE(log.write("x.c[1] - Error 400: first.\n"));
    EXPECT_TRUE(log.open());  // open already: nothing is emptied
    EXPECT_TRUE(log.write("x.c[2] - Error 400: second.\n"));
    EXPECT_TRUE(log.close());
    EXPECT_EQ(readFile("x.err"), "x.c[1] - Error 400: first.\nx.c[2] - Error 400: second.\n");

    // Forgetting an open file keeps what was written; the next source starts without one.
    log.start("y.err");
    ASSERT_TRUE(log.open());
    log.write("kept\n");
    log.forget();
    EXPECT_FALSE(log.named());
    EXPECT_EQ(readFile("y.err"), "kept\n");

    log.start("missing/z.err");
    EXPECT_FALSE(log.open());
}

// A full disk (here /dev/full behind the name): a short text fails at the close, a long one at the
// write; remove takes the name away.
TEST(ErrorFile, WritesThatDoNotArriveAreNoticed) {
    for (std::size_t size : {std::size_t(20), std::size_t(20000)}) {
        SCOPED_TRACE(size);
        tool::ErrorFile log;
        log.start("full.err");
        std::filesystem::create_symlink("/dev/full", "full.err");
        ASSERT_TRUE(log.open());
        const bool written = log.write(std::string(size, 'e'));
        const bool closed = log.close();
        EXPECT_FALSE(written && closed);
        log.remove();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("full.err")));
    }
}
