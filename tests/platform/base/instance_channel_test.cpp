/*
 * Exercises the hand-over of a text from one running copy of a program to another over a Unix
 * domain socket. A listener claims a name and gets a callback; a sender reaches it by that name
 * and returns once the text has been handled. Sender and listener share one process here, so the
 * callback runs on another thread than the test and its results are kept in atomics or behind a
 * mutex. Further cases replace the listener with a dead socket file, a misbehaving client or a
 * linked folder. Each test uses its own instance name to keep the sockets apart.
 */
#include "platform/base/instance_channel.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(InstanceChannel, ARunningCopyTakesTheTextAndTheSenderWaitsForItsHandling) {
    std::mutex lock;
    std::vector<std::string> got;
    std::atomic<bool> handled{false};
    platform::InstanceListener running;
    ASSERT_TRUE(running.Listen("Orvane Test", [&](const std::string& text) {
        // The delay makes the check of handled below meaningful: a sender that returned right
        // after delivery would find the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> guard(lock);
        got.push_back(text);
        handled = true;
    }));
    // A second copy cannot listen while the first one does.
    platform::InstanceListener second;
    EXPECT_FALSE(second.Listen("Orvane Test", {}));

    EXPECT_TRUE(platform::sendToInstance("Orvane Test", "/my projects/demo.prj", 2000, 5000));
    EXPECT_TRUE(handled);
    // An empty text is a valid message and must reach the callback like any other.
    EXPECT_TRUE(platform::sendToInstance("Orvane Test", "", 2000, 5000));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(got, (std::vector<std::string>{"/my projects/demo.prj", ""}));
}

TEST(InstanceChannel, NobodyListeningMeansNoHandOverAndALeftSocketIsTakenOver) {
    EXPECT_FALSE(platform::sendToInstance("Orvane Alone", "x", 500, 500));
    {
        platform::InstanceListener ended;
        ASSERT_TRUE(ended.Listen("Orvane Alone", {}));
    }
    // The listener ended with the block above, so its name is free again and nobody answers.
    EXPECT_FALSE(platform::sendToInstance("Orvane Alone", "x", 500, 500));

    // A socket file that nobody serves, as a copy that was killed leaves it.
    const std::string path = platform::instanceChannelPath("Orvane Alone");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind fails if the path already exists, so this also proves that the ended listener removed
    // its socket file. Closing the descriptor does not remove the new one, which leaves a file
    // without a server.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(platform::sendToInstance("Orvane Alone", "x", 500, 500));
    std::atomic<int> calls{0};
    platform::InstanceListener next;
    // The leftover file must not count as a running copy, or the name would stay blocked after a
    // crash.
    ASSERT_TRUE(next.Listen("Orvane Alone", [&](const std::string&) { ++calls; }));
    EXPECT_TRUE(platform::sendToInstance("Orvane Alone", "x", 2000, 2000));
    EXPECT_EQ(calls, 1);
}

TEST(InstanceChannel, AClientThatSaysNothingDoesNotBlockTheListener) {
    std::atomic<int> calls{0};
    platform::InstanceListener running;
    ASSERT_TRUE(running.Listen("Orvane Quiet", [&](const std::string&) { ++calls; }));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = platform::instanceChannelPath("Orvane Quiet");
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // All four bytes are equal, so the value is the same in either byte order.
    std::uint32_t huge = 0xFFFFFFFF;
    ASSERT_EQ(::write(fd, &huge, sizeof huge), 4);  // a length no hand-over has
    // The first connection is still open here, so the listener has to get past it without waiting
    // for the client to close.
    EXPECT_TRUE(platform::sendToInstance("Orvane Quiet", "after", 5000, 5000));
    // Only "after" reached the callback; the oversized length did not produce a text.
    EXPECT_EQ(calls, 1);
    ::close(fd);
}

// Without a runtime folder of the user's own the socket lives in the private folder of the lock
// files, which a link or another's folder cannot stand in for.
TEST(InstanceChannel, WithoutARuntimeFolderTheSocketLivesInThePrivateFolder) {
    namespace fs = std::filesystem;
    // A short folder: a socket's path has room for about a hundred characters only.
    char made[] = "/tmp/orvane-channel-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the name is a writable array.
    ASSERT_NE(::mkdtemp(made), nullptr);
    const fs::path temporary = made;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied before the variable is unset, because the pointer from getenv need not stay valid
    // after that.
    const std::string kept = runtime ? runtime : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const fs::path folder = temporary / ("orvane-" + std::to_string(::getuid()));
    {
        EXPECT_EQ(fs::path(platform::instanceChannelPath("Orvane Private")).parent_path(), folder);
        std::atomic<int> calls{0};
        platform::InstanceListener running;
        ASSERT_TRUE(running.Listen("Orvane Private", [&](const std::string&) { ++calls; }));
        // Nobody but the owner may enter the folder: the mode must be exactly 0700.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(platform::sendToInstance("Orvane Private", "x", 2000, 2000));
        EXPECT_EQ(calls, 1);
    }
    fs::remove_all(folder);
    fs::create_directory(temporary / "elsewhere");
    // The private folder's name now leads elsewhere. Listen has to refuse it and must not create
    // anything through the link, hence the check that the target stays empty.
    fs::create_directory_symlink(temporary / "elsewhere", folder);
    platform::InstanceListener refused;
    EXPECT_FALSE(refused.Listen("Orvane Private", {}));
    EXPECT_TRUE(fs::is_empty(temporary / "elsewhere"));
    ::unsetenv("TMPDIR");
    if (!kept.empty()) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    fs::remove_all(temporary);
}

}  // namespace
