/*
 * Exercises a restartable thread, an event and a recursive mutex, the last also by name across
 * processes. Events hold thread bodies at known points, and a short timed wait shows that
 * something is still blocked. A named mutex rests on a lock file whose folder comes from
 * XDG_RUNTIME_DIR or TMPDIR, so the tests point these at a scratch folder before they create one.
 * Forked children play the other process: they try the lock, report one letter and stay until told
 * to end.
 */
#include "platform/base/threads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "tests/platform/base/scratch.h"

using platform::kInfinite;
using platform::WEventSemaphore;
using platform::WMutexSemaphore;
using platform::WThread;

namespace {

// A child process that takes the named mutex, reports through a pipe, and dies without
// unlocking once the parent closes its end of a second pipe.
struct LockingChild {
    pid_t pid = -1;
    int toParent[2];
    // Carries no data: closing the parent's write end is the signal to die.
    int toChild[2];

    // The child lives entirely inside this constructor and leaves through _exit, so it never
    // returns into the test and runs none of the exit handlers copied from the parent.
    explicit LockingChild(const std::string& name) {
        EXPECT_EQ(pipe(toParent), 0);
        EXPECT_EQ(pipe(toChild), 0);
        pid = fork();
        if (pid == 0) {
            close(toParent[0]);
            // Without this the child would hold a write end of its own pipe, and the read below
            // would never see the end of the stream.
            close(toChild[1]);
            WMutexSemaphore mutex;
            // The second Lock(0) succeeds only if the mutex is recursive. 'F' covers a failed
            // Create as well as a refused lock.
            char ok = mutex.Create(name) && mutex.Lock(0) && mutex.Lock(0) ? 'L' : 'F';
            if (write(toParent[1], &ok, 1) != 1) _exit(2);
            char c;
            while (read(toChild[0], &c, 1) > 0) {}
            _exit(0);  // dies holding the lock
        }
        // With the parent's copy closed, a child that dies early makes state() read end of file
        // instead of blocking.
        close(toParent[1]);
        close(toChild[0]);
    }
    // Blocks until the child has tried the lock, so after 'L' the caller knows it is held. Call it
    // once, as the child sends one letter.
    char state() {
        char c = '?';
        EXPECT_EQ(read(toParent[0], &c, 1), 1);
        return c;
    }
    // Returns after waitpid, when the child has ended and the kernel has let go of its files. No
    // destructor does this, so each child needs the call.
    void die() {
        close(toChild[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        close(toParent[0]);
    }
};

// The same within one test, different between the tests here, so that they do not share a lock
// file.
std::string uniqueName() {
    return std::string("Orvane.") + testing::UnitTest::GetInstance()->current_test_info()->name();
}

}  // namespace

TEST(WThread, RunsABodyAndReportsItsEnd) {
    WThread thread;
    EXPECT_FALSE(thread.IsActive());
    EXPECT_TRUE(thread.Wait(0)) << "nothing runs";
    // Holds the body, so the checks between Start and Set see a running thread whatever the
    // scheduling.
    WEventSemaphore go;
    // Written by the body and read after Wait has returned, so it needs no atomic.
    uint32_t bodyId = 0;
    ASSERT_TRUE(thread.Start([&] {
        bodyId = platform::currentThreadId();
        go.Wait();
        return 7;
    }));
    EXPECT_TRUE(thread.IsActive());
    EXPECT_FALSE(thread.Start([] { return 0; })) << "one body at a time";
    EXPECT_FALSE(thread.Wait(20)) << "the body is held";
    EXPECT_EQ(thread.GetExitCode(), WThread::kStillActive);
    go.Set();
    EXPECT_TRUE(thread.Wait(kInfinite));
    EXPECT_FALSE(thread.IsActive());
    EXPECT_EQ(thread.GetExitCode(), 7);
    EXPECT_NE(bodyId, 0u);
    EXPECT_NE(bodyId, platform::currentThreadId());
    EXPECT_EQ(thread.GetThreadId(), 0u);

    // The object starts again, and a throwing body ends with -1 instead of taking the process.
    ASSERT_TRUE(thread.Start([]() -> int { throw std::runtime_error("bad body"); }));
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.GetExitCode(), -1);
    thread.SetPriority(4);
    EXPECT_EQ(thread.GetPriority(), 4);
}

TEST(WThread, StopsOnlyWhenTheBodyAgrees) {
    WEventSemaphore started;
    WThread thread;
    ASSERT_TRUE(thread.Start([&] {
        started.Set();
        int polls = 0;
        while (!WThread::StopRequestedHere()) ++polls;
        return polls >= 0 ? 3 : 4;
    }));
    // Makes sure the request reaches a body that is already running.
    ASSERT_TRUE(started.Wait());
    EXPECT_FALSE(thread.StopRequested());
    thread.RequestStop();
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.GetExitCode(), 3);
    EXPECT_FALSE(WThread::StopRequestedHere()) << "this thread was never asked";

    // A new start clears the old request; the destructor asks and waits.
    auto second = std::make_unique<WThread>();
    ASSERT_TRUE(second->Start([&] {
        while (!WThread::StopRequestedHere()) std::this_thread::yield();
        // The event is still set from the first body. Clearing it as the last act shows, after
        // reset(), that the destructor waited for the body.
        started.Reset();
        return 0;
    }));
    second.reset();
    EXPECT_FALSE(started.IsSet()) << "the body had ended when the destructor returned";
}

TEST(WEventSemaphore, ManualAndAutomaticReset) {
    WEventSemaphore manual;
    EXPECT_FALSE(manual.Wait(0));
    EXPECT_FALSE(manual.Wait(10));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0)) << "stays set";
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    // The first argument false makes the event automatic, the second sets it from the start.
    WEventSemaphore automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0)) << "the wait took it";

    // A set releases every waiter of a manual event, one waiter of an automatic one.
    WEventSemaphore gate;
    WEventSemaphore single(false);
    std::atomic<int> passed{0};
    std::atomic<int> singles{0};
    std::vector<std::unique_ptr<WThread>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::make_unique<WThread>());
        waiters.back()->Start([&] {
            gate.Wait();
            ++passed;
            if (single.Wait(kInfinite)) ++singles;
            return 0;
        });
    }
    // One Set is enough for threads that already wait and for those that arrive later, since the
    // event stays set.
    gate.Set();
    for (int i = 0; i < 3; ++i) {
        // Each Set waits for its effect before the next, because an event does not count: a second
        // Set while it is still set would be lost and a waiter would hang.
        single.Set();
        while (singles != i + 1) std::this_thread::yield();
        EXPECT_EQ(singles.load(), i + 1);
    }
    for (auto& waiter : waiters) EXPECT_TRUE(waiter->Wait());
    EXPECT_EQ(passed.load(), 3);
}

TEST(WMutexSemaphore, RecursiveForItsOwnerOnly) {
    // An empty name gives an unnamed mutex. Both kinds must follow the same rules between threads
    // of one process, although the named one also holds a file lock.
    for (bool named : {false, true}) {
        scratchFolder();
        ::setenv("XDG_RUNTIME_DIR", std::getenv("ORVANE_CONFIG_HOME"), 1);
        WMutexSemaphore mutex;
        ASSERT_TRUE(mutex.Create(named ? uniqueName() : "")) << mutex.ErrorText();
        ASSERT_TRUE(mutex.Lock());
        // Now held twice: the first Unlock below leaves it held once, the second frees it, and a
        // third is refused.
        ASSERT_TRUE(mutex.Lock(0));
        // The attempt needs a thread of its own, because the owner would simply lock once more. A
        // lock that is won is given back, so the mutex is left as it was.
        auto otherThreadGets = [&](uint32_t ms) {
            bool got = false;
            WThread other;
            other.Start([&] {
                got = mutex.Lock(ms);
                bool unlocked = got && mutex.Unlock();
                return unlocked ? 1 : 0;
            });
            other.Wait();
            return got;
        };
        bool strangerUnlocks = false;
        WThread stranger;
        // The comma operator stores the answer and still returns 0 as the exit code.
        stranger.Start([&] { return strangerUnlocks = mutex.Unlock(), 0; });
        stranger.Wait();
        EXPECT_FALSE(strangerUnlocks) << "only the owner unlocks";
        EXPECT_FALSE(otherThreadGets(0));
        EXPECT_FALSE(otherThreadGets(15));
        EXPECT_TRUE(mutex.Unlock());
        EXPECT_FALSE(otherThreadGets(0)) << "still held once";
        EXPECT_TRUE(mutex.Unlock());
        EXPECT_FALSE(mutex.Unlock()) << "not held any more";
        EXPECT_TRUE(otherThreadGets(0));

        // A waiter without limit gets it as soon as the owner lets go.
        ASSERT_TRUE(mutex.Lock());
        WEventSemaphore got;
        WThread waiter;
        waiter.Start([&] {
            mutex.Lock();
            got.Set();
            mutex.Unlock();
            return 0;
        });
        EXPECT_FALSE(got.Wait(10));
        mutex.Unlock();
        EXPECT_TRUE(got.Wait());
        EXPECT_TRUE(waiter.Wait());
    }
}

TEST(WMutexSemaphore, NamedMutexIsMachineWideAndDiesWithItsProcess) {
    std::string folder = scratchFolder();
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    std::string name = uniqueName();
    EXPECT_EQ(platform::namedMutexFile(name), folder + "/orvane-" + name + ".lock");

    WMutexSemaphore mine;
    ASSERT_TRUE(mine.Create(name));
    // The child makes its own mutex object from the name, so the two processes share nothing but
    // the lock file.
    LockingChild child(name);
    ASSERT_EQ(child.state(), 'L');
    EXPECT_FALSE(mine.Lock(0));
    EXPECT_FALSE(mine.Lock(30));
    WMutexSemaphore second;  // another object on the same name shares the process's turn
    ASSERT_TRUE(second.Create(name));

    // A thread blocked without limit gets the lock when the holder dies.
    WThread waiter;
    WEventSemaphore got;
    // The exit code tells the failures apart: 1 for no lock, 2 for a refused unlock.
    waiter.Start([&] {
        if (!second.Lock()) return 1;
        got.Set();
        return second.Unlock() ? 0 : 2;
    });
    EXPECT_FALSE(got.Wait(10));
    child.die();
    EXPECT_TRUE(got.Wait());
    EXPECT_TRUE(waiter.Wait());
    EXPECT_EQ(waiter.GetExitCode(), 0);
    // Must follow waiter.Wait(): until the waiter has unlocked through the other object, this try
    // would fail.
    EXPECT_TRUE(mine.Lock(0));
    EXPECT_TRUE(mine.Unlock());

    // Our lock keeps another process out until we let go.
    ASSERT_TRUE(mine.Create(name, true));
    LockingChild refused(name);
    EXPECT_EQ(refused.state(), 'F');
    refused.die();
    EXPECT_TRUE(mine.Unlock());
}

TEST(WMutexSemaphore, LockFileNames) {
    std::string folder = scratchFolder();
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    // Escaping '/' as %2F keeps the name a single file in the folder.
    EXPECT_EQ(platform::namedMutexFile("a/b c"), folder + "/orvane-a%2Fb%20c.lock");
    // Without a runtime folder of the user's own: a private one in the temporary folder.
    ::setenv("TMPDIR", (folder + "/tmp/").c_str(), 1);
    // The trailing slash of TMPDIR must not be doubled in the result.
    std::string mine = folder + "/tmp/orvane-" + std::to_string(getuid()) + "/orvane-Orvane.lock";
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::namedMutexFile("Orvane"), mine);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/missing").c_str(), 1);
    EXPECT_EQ(platform::namedMutexFile("Orvane"), mine);
    std::filesystem::create_directory(folder + "/open");
    std::filesystem::permissions(folder + "/open", std::filesystem::perms::all);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/open").c_str(), 1);
    EXPECT_EQ(platform::namedMutexFile("Orvane"), mine) << "others may write there";
    ::unsetenv("TMPDIR");
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    WMutexSemaphore refused;
    // A directory in the place of the lock file makes Create fail, and the error must name the
    // path.
    std::filesystem::create_directory(folder + "/orvane-Blocked.lock");
    EXPECT_FALSE(refused.Create("Blocked"));
    EXPECT_NE(refused.ErrorText().find("orvane-Blocked.lock"), std::string::npos);
}

// Another local user must not be able to plant or hold our lock: the folder of the lock files
// is the user's own and closed to others, and its files are the user's own.
TEST(WMutexSemaphore, LockFilesLiveInAPrivateFolderOfTheUser) {
    namespace fs = std::filesystem;
    std::string base = scratchFolder();
    ::unsetenv("XDG_RUNTIME_DIR");
    // Just a user id other than ours; chown needs no account behind it.
    const uid_t stranger = getuid() + 4321;
    struct Case {
        const char* what;
        // Plants the situation before Create runs. A false return means it could not be set up,
        // and the case is skipped.
        std::function<bool(const std::string& folder, const std::string& file)> prepare;
        bool usable;
    };
    // A folder of our own with too wide a mode is usable because Create narrows it. A link, or a
    // folder or file with another owner, is refused.
    const Case cases[] = {
        {"nothing there yet", [](const std::string&, const std::string&) { return true; }, true},
        {"our folder left open to all",
         [](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
             return true;
         },
         true},
        {"the folder a link to another's",
         [&](const std::string& folder, const std::string&) {
             fs::create_directory(folder + ".elsewhere");
             fs::create_directory_symlink(folder + ".elsewhere", folder);
             return true;
         },
         false},
        {"the lock file a link",
         [](const std::string& folder, const std::string& file) {
             fs::create_directory(folder);
             fs::create_symlink(folder + "/target", file);
             return true;
         },
         false},
        {"the folder another user's",
         [&](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             return ::chown(folder.c_str(), stranger, stranger) == 0;
         },
         false},
        {"the lock file another user's, open to all",
         [&](const std::string& folder, const std::string& file) {
             fs::create_directory(folder);
             writeFile(file, "");
             fs::permissions(file, fs::perms::all);
             return ::chown(file.c_str(), stranger, stranger) == 0;
         },
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary folder for each case keeps what one case planted out of the next.
        std::string tmp = base + "/tmp" + std::to_string(index);
        fs::create_directory(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        // The increment belongs here, after tmp has used the index, so folder and name carry the
        // same number.
        std::string name = uniqueName() + std::to_string(index++);
        std::string folder = tmp + "/orvane-" + std::to_string(getuid());
        std::string file = folder + "/orvane-" + name + ".lock";
        ASSERT_EQ(platform::namedMutexFile(name), file);
        if (!c.prepare(folder, file)) continue;  // only the superuser can hand files to another
        WMutexSemaphore mutex;
        EXPECT_EQ(mutex.Create(name), c.usable) << mutex.ErrorText();
        if (c.usable) {
            struct stat st;
            // lstat looks at the entry itself, so a link would not pass for the folder. In the
            // second case the mode was 0777 before Create.
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(mutex.Lock(0));
            EXPECT_TRUE(mutex.Unlock());
        } else {
            EXPECT_NE(mutex.ErrorText().find(folder), std::string::npos) << mutex.ErrorText();
        }
    }
    ::unsetenv("TMPDIR");
}

TEST(WThread, ABodyMayDeleteItsOwnThread) {
    auto* thread = new WThread;
    WEventSemaphore ended;
    // Starts true, so the false checked below must come from Wait. Waiting for oneself has to
    // fail, not block.
    bool selfWait = true;
    ASSERT_TRUE(thread->Start([&] {
        selfWait = thread->Wait(0);
        delete thread;
        // The body uses its captures after the delete, so the callable must outlive the WThread
        // object.
        ended.Set();
        return 0;
    }));
    EXPECT_TRUE(ended.Wait());
    EXPECT_FALSE(selfWait);
}
