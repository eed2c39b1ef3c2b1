#include "platform/base/instance_channel.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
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
    EXPECT_FALSE(platform::sendToInstance("Orvane Alone", "x", 500, 500));

    // A socket file that nobody serves, as a copy that was killed leaves it.
    const std::string path = platform::instanceChannelPath("Orvane Alone");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(platform::sendToInstance("Orvane Alone", "x", 500, 500));
    std::atomic<int> calls{0};
    platform::InstanceListener next;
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
    std::uint32_t huge = 0xFFFFFFFF;
    ASSERT_EQ(::write(fd, &huge, sizeof huge), 4);  // a length no hand-over has
    EXPECT_TRUE(platform::sendToInstance("Orvane Quiet", "after", 5000, 5000));
    EXPECT_EQ(calls, 1);
    ::close(fd);
}

}  // namespace
