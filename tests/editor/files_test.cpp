// Loading and saving files: bytes kept as they were, backups, safe replacement, failed saves,
// changes on disk, and the crash-recovery copy (also after the process is killed).
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/editor/engine_fixture.h"

namespace {

namespace C = EditCommand;
class Files : public EngineTest {};

TEST_F(Files, BytesRoundTripThroughLoadAndSave) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"crlf", "a\r\nb\r\nc\r\n"},
        {"lf", "a\nb\nc\n"},
        {"no final end", "a\r\nb\r\nc"},
        {"mixed and lone cr", "a\rb\nc\r\nd"},
        {"nul bytes", std::string("x\0y\n\0\0\nz", 8)},
        {"invalid utf-8", "\xff\xfe caf\xc3\xa9 \xc3\x28 \x80\n\xed\xa0\x80\n"},
        {"control characters",
         "a\x1a\x0c"
         "b\n\x1a"},
        {"trailing blanks", "keep  \n\tthis\t\n"},
        {"long line", std::string(2500, 'q') + "\nend\n"},
        {"line of exactly the limit", std::string(1023, 'w') + "\n"},
        {"empty lines", "\n\n\n"},
    };
    // Read the ordinary way, and read on demand from a snapshot of the file.
    for (long long onDemand : {kNeverOnDemand, 1LL})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + std::string(onDemand == 1 ? " on demand" : ""));
            OnDemandFrom mode(onDemand);
            std::string p = path("round.txt");
            write(p, c.bytes);
            CVMEditor e(32, p.c_str(), 0);
            EXPECT_EQ(e.store()->snapshot() != nullptr, onDemand == 1);
            // An edit elsewhere and back, so the save really writes.
            e.Command(C::TextEnd, 0);
            e.InsertChar('Z', 0);
            e.Command(C::Backspace, 0);
            e.store()->modified = true;
            ASSERT_EQ(e.SaveFile(nullptr), 1);
            EXPECT_EQ(read(p), c.bytes);
        }
}

// A text loaded into a store that was cleared first (as a window loads its file) has nothing to
// undo: undoing must not clear it, or a save would then delete the file.
TEST_F(Files, ALoadedTextHasNothingToUndo) {
    std::string p = path("loaded.c");
    write(p, "int a;\nint b;\n");
    for (bool undoDeletions : {false, true}) {
        SCOPED_TRACE(undoDeletions);
        CVMEditor e(32, nullptr, 1);
        if (undoDeletions) e.options |= kUndo;
        e.Reload(1, 0);
        ASSERT_EQ(e.Load(p.c_str()), 2);
        int canUndo = 1;
        e.store()->getUndoState(&canUndo, nullptr);
        EXPECT_EQ(canUndo, 0);
        e.Command(C::Undo, 0);
        EXPECT_EQ(e.lineText(1), "int a;");
        EXPECT_FALSE(e.isModified());
        EXPECT_EQ(e.SaveFile(nullptr), 1);
        EXPECT_EQ(read(p), "int a;\nint b;\n");
    }
}

TEST_F(Files, LongLinesShowAsPiecesAndSaySo) {
    std::string p = path("long.c");
    write(p, std::string(2500, 'q') + "\n");
    CVMEditor e(32, p.c_str(), 0);
    EXPECT_EQ(e.lineText(1).size(), 1023u);
    EXPECT_EQ(e.lineText(2).size(), 1023u);
    EXPECT_EQ(e.lineText(3).size(), 454u);
    EXPECT_EQ(script.count(kMsgLongLines), 1);
}

TEST_F(Files, NewLinesTakeTheFilesLineEnd) {
    for (std::string end : {"\n", "\r\n"}) {
        std::string p = path("ends.c");
        write(p, "a" + end + "b" + end);
        CVMEditor e(32, p.c_str(), 0);
        e.Command(C::LineEnd, 0);
        e.Command(C::NewLine, 0);
        e.InsertChar('x', 0);
        ASSERT_EQ(e.SaveFile(nullptr), 1);
        EXPECT_EQ(read(p), "a" + end + "x" + end + "b" + end);
    }
}

TEST_F(Files, BackupNames) {
    EXPECT_EQ(backupNameFor("/s/main.c", "bak"), "/s/main.bak");
    EXPECT_EQ(backupNameFor("/s/notes", "bak"), "/s/notes.bak");
    EXPECT_EQ(backupNameFor("/s/code.asmx", "bak"), "/s/code.asmx.bak");
    EXPECT_EQ(backupNameFor("/s.d/notes", "bak"), "/s.d/notes.bak");
}

TEST_F(Files, SaveKeepsABackupOfThePreviousText) {
    std::string p = path("main.c");
    write(p, "old\n");
    CVMEditor e(32, p.c_str(), 0);
    e.InsertChar('n', 0);
    ASSERT_EQ(e.SaveFile(nullptr), 1);
    EXPECT_EQ(read(path("main.bak")), "old\n");
    EXPECT_EQ(read(p), "nold\n");
    EXPECT_FALSE(e.isModified());
}

TEST_F(Files, SaveKeepsPermissionsAndLinks) {
    std::string real = path("real.c");
    write(real, "x\n");
    ::chmod(real.c_str(), 0640);
    std::string link = path("link.c");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    CVMEditor e(32, link.c_str(), 0);
    e.InsertChar('y', 0);
    ASSERT_EQ(e.SaveFile(nullptr), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(read(real), "yx\n");
}

TEST_F(Files, EmptyTextDeletesTheFile) {
    std::string p = path("gone.c");
    write(p, "x");
    CVMEditor e(32, p.c_str(), 0);
    e.Command(C::Delete, 0);
    ASSERT_EQ(e.SaveFile(nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(p));
}

// A save that cannot complete says so and leaves the text and the file as they were.
TEST_F(Files, FailedSavesLoseNothing) {
    std::string folder = path("sub");
    std::filesystem::create_directories(folder);
    std::string p = folder + "/a.c";
    write(p, "disk\n");
    {
        // Folder gone.
        CVMEditor e(32, p.c_str(), 0);
        e.InsertChar('1', 0);
        std::filesystem::remove_all(folder);
        EXPECT_EQ(e.SaveFile(nullptr), 0);
        EXPECT_TRUE(e.isModified());
        EXPECT_EQ(e.lineText(1), "1disk");
        EXPECT_GE(script.count(kMsgCreateError), 1);
    }
    {
        // No permission: a file this user may not write (in a folder it may write in), and a
        // folder it may not write in. Root may write anything, so a child runs the checks as an
        // unprivileged user, in a folder of its own.
        pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(100);
            char own[] = "/tmp/orvane-permissions-XXXXXX";
            if (!::mkdtemp(own)) _exit(101);
            const std::string f = std::string(own) + "/a.c";
            int failed = 0;  // the first failed check: 1 + its index, + 5 for the folder
            for (int lockFolder = 0; lockFolder < 2 && !failed; ++lockFolder) {
                ::chmod(own, 0755);
                ::chmod(f.c_str(), 0644);  // the file round before left it read-only
                write(f, "disk\n");
                CVMEditor e(32, f.c_str(), 0);
                e.InsertChar('2', 0);
                ::chmod(lockFolder ? own : f.c_str(), lockFolder ? 0555 : 0444);
                const int said = script.count(kMsgWriteError) + script.count(kMsgCreateError);
                const bool checks[] = {
                    e.SaveFile(nullptr) == 0,
                    script.count(kMsgWriteError) + script.count(kMsgCreateError) == said + 1,
                    e.isModified() && e.lineText(1) == "2disk",
                    read(f) == "disk\n",
                    std::distance(std::filesystem::directory_iterator(own), {}) == 1,
                };
                for (std::size_t k = 0; k < std::size(checks) && !failed; ++k)
                    if (!checks[k]) failed = int(k) + 1 + 5 * lockFolder;
            }
            ::chmod(own, 0755);
            std::filesystem::remove_all(own);
            _exit(failed);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // 100: this machine lets no process give up root; nothing was checked.
        if (WEXITSTATUS(status) != 100) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the first failed check (1-5 file, 6-10 folder)";
        }
    }
    {
        // Disk full: the process may write no more than a few bytes.
        std::filesystem::create_directories(folder);
        write(p, "disk\n");
        pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                64, 64
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            CVMEditor e(32, p.c_str(), 0);
            std::string big(900, 'b');
            for (int i = 0; i < 5; ++i) e.InsertText((big + "\n").c_str(), 901);
            int saved = e.SaveFile(nullptr);
            _exit(saved == 0 && e.isModified() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(read(p), "disk\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
    for (bool backup : {false, true}) {
        // The final move fails: the file became a folder meanwhile.
        SCOPED_TRACE(backup);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        write(p, "disk\n");
        if (backup)
            engineDefaults().options |= kKeepBackup;
        else
            engineDefaults().options &= ~kKeepBackup;
        CVMEditor e(32, p.c_str(), 0);
        e.InsertChar('3', 0);
        std::filesystem::remove(p);
        std::filesystem::create_directories(p + "/inside");
        const int errors = script.count(kMsgWriteError);
        EXPECT_EQ(e.SaveFile(nullptr), 0);
        EXPECT_EQ(script.count(kMsgWriteError), errors + 1);
        EXPECT_TRUE(e.isModified());
        EXPECT_EQ(e.lineText(1), "3disk");
        EXPECT_TRUE(std::filesystem::is_directory(p + "/inside"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
}

TEST_F(Files, ChangesOnDiskAreNoticedOnce) {
    std::string p = path("watched.c");
    write(p, "one\n");
    CVMEditor e(32, p.c_str(), 0);
    e.Command(C::CheckFile, 0);
    EXPECT_EQ(script.count(kReqReload), 0);
    write(p, "two changed\n");
    script.answers[kReqReload] = 7;
    e.Command(C::CheckFile, 0);
    EXPECT_EQ(script.count(kReqReload), 1);
    e.Command(C::CheckFile, 0);
    EXPECT_EQ(script.count(kReqReload), 1);
    EXPECT_EQ(e.lineText(1), "one");
    write(p, "three\n");
    script.answers[kReqReload] = 6;
    e.Command(C::CheckFile, 0);
    EXPECT_EQ(e.lineText(1), "three");
    // A file that went away is not reloaded as an empty text.
    std::filesystem::remove(p);
    e.Command(C::CheckFileNow, 0);
    EXPECT_EQ(e.lineText(1), "three");
}

TEST_F(Files, RecoveryCopyIsKeptUntilRefused) {
    std::string p = path("work.c");
    write(p, "saved\n");
    {
        CVMEditor e(32, p.c_str(), 0);
        type(e, "unsaved ");
        ASSERT_EQ(e.Save(nullptr, 0), 1);
        EXPECT_EQ(read(p + "~~"), "unsaved saved\n");
        EXPECT_TRUE(e.isModified());
        EXPECT_EQ(read(p), "saved\n");
    }
    EXPECT_TRUE(std::filesystem::exists(p + "~~"));
    // Engines that never show it (silent hook, or readers) leave it alone.
    setMessageHook(nullptr);
    {
        CVMEditor reader(128, p.c_str(), 0);
        EXPECT_EQ(reader.lineText(1), "saved");
    }
    { CVMEditor search(32, p.c_str(), 0, false); }
    EXPECT_TRUE(std::filesystem::exists(p + "~~"));
    setMessageHook(scriptedHook);
    script.answers[kReqRecover] = 6;
    {
        CVMEditor e(32, p.c_str(), 0);
        EXPECT_EQ(e.lineText(1), "unsaved saved");
        EXPECT_TRUE(e.isModified());
    }
    script.answers[kReqRecover] = 7;
    {
        CVMEditor e(32, p.c_str(), 0);
        EXPECT_EQ(e.lineText(1), "saved");
    }
    EXPECT_FALSE(std::filesystem::exists(p + "~~"));
}

// The recovery copy holds the file's text: it must not be readable by more people than the file.
TEST_F(Files, RecoveryCopyTakesTheFilesPermissions) {
    std::string p = path("private.c");
    write(p, "secret\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_read |
                                        std::filesystem::perms::owner_write);
    CVMEditor e(32, p.c_str(), 0);
    type(e, "more ");
    ASSERT_EQ(e.Save(nullptr, 0), 1);
    EXPECT_EQ(read(p + "~~"), "more secret\n");
    EXPECT_EQ(std::filesystem::status(p + "~~").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Files, SavingRemovesTheRecoveryCopy) {
    std::string p = path("w.c");
    write(p, "x\n");
    CVMEditor e(32, p.c_str(), 0);
    e.InsertChar('y', 0);
    e.Save(nullptr, 0);
    ASSERT_TRUE(std::filesystem::exists(p + "~~"));
    ASSERT_EQ(e.SaveFile(nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(p + "~~"));
}

// The typist is killed with SIGKILL in the middle of typing; reopening offers the text as it
// was at its last recovery copy.
TEST_F(Files, KilledWhileTypingRecoversTheLastInterval) {
    std::string p = path("killed.c");
    write(p, "begin\n");
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        ::execl(EDITOR_TYPIST, EDITOR_TYPIST, p.c_str(), "97", (char*)nullptr);
        _exit(127);
    }
    ::close(pipeFd[1]);
    std::string out;
    long last = 0;
    char buffer[256];
    while (last < 970) {
        ssize_t n = ::read(pipeFd[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        out.append(buffer, std::size_t(n));
        std::size_t at = out.rfind("saved ");
        std::size_t end = out.find('\n', at);
        if (at != std::string::npos && end != std::string::npos)
            last = std::atol(out.c_str() + at + 6);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFd[0]);
    // The text the typist had after n characters.
    auto textAfter = [](long n) {
        std::string t;
        for (long k = 1; k <= n; ++k) t += k % 40 == 0 ? '\n' : char('a' + k % 26);
        return "begin\n" + t;
    };
    script.answers[kReqRecover] = 6;
    CVMEditor e(32, p.c_str(), 0);
    EXPECT_EQ(script.count(kReqRecover), 1);
    std::string recovered;
    for (long l = 1; l <= e.lineCount(); ++l) recovered += (l > 1 ? "\n" : "") + e.lineText(l);
    // The copy is the one reported last, or the next one when the kill came between writing
    // it and reporting it.
    bool matches = false;
    for (long n = last; n <= last + 97 * 2; n += 97)
        if (recovered == textAfter(n)) matches = true;
    EXPECT_TRUE(matches) << recovered.substr(0, 200);
    EXPECT_EQ(read(p), "begin\n");
}

}  // namespace

namespace {

// A process that dies in the middle of a save, as kill -9 leaves it: the temporary file it was
// writing stays in the folder under the writer's own name; its name.
std::string killedInTheMiddleOfASave(const std::string& target) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFd[0]);
        platform::SafeFileWriter writer;
        if (writer.begin(target) && writer.write("half a te", 9)) {
            const std::string& name = writer.temporaryName();
            [[maybe_unused]] ssize_t n = ::write(pipeFd[1], name.data(), name.size());
        }
        ::close(pipeFd[1]);
        ::raise(SIGKILL);
        _exit(1);
    }
    ::close(pipeFd[1]);
    std::string name;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0) name.append(buffer, std::size_t(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return name;
}

}  // namespace

// The next open or save in the folder clears what a killed save left there, and only that: the
// temporary of a save still running, and files that merely look alike, stay.
TEST_F(Files, TemporariesOfAKilledSaveGoAtTheNextOpenOrSave) {
    const std::string p = path("killed.c");
    write(p, "begin\n");
    const std::string mine = "keep me\n";
    const std::string lookAlike = path("CVMnotes.txt");
    write(lookAlike, mine);
    platform::SafeFileWriter running;
    ASSERT_TRUE(running.begin(path("other.c")));
    struct Road {
        const char* what;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"open", [&] { CVMEditor e(32, p.c_str(), 0); }},
        {"save",
         [&] {
             CVMEditor e(32, path("new.c").c_str(), 0);
             e.InsertChar('x', 0);
             EXPECT_EQ(e.SaveFile(nullptr), 1);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        const std::string stale = killedInTheMiddleOfASave(p);
        ASSERT_FALSE(stale.empty());
        ASSERT_TRUE(std::filesystem::exists(stale));
        // Named like it but not the writer's own: a link, and a file linked elsewhere too.
        const std::string name = std::filesystem::path(stale).filename().string();
        const std::string dead = name.substr(0, name.size() - 6);
        const std::string link = path(dead + "Lnk000"), hard = path(dead + "Hard00");
        std::filesystem::create_symlink(lookAlike, link);
        std::filesystem::create_hard_link(lookAlike, hard);
        road.run();
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_TRUE(std::filesystem::exists(running.temporaryName()));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(read(hard), mine);
        EXPECT_EQ(read(lookAlike), mine);
        EXPECT_EQ(read(p), "begin\n");
        std::filesystem::remove(link);
        std::filesystem::remove(hard);
    }
    EXPECT_TRUE(running.write("done\n", 5));
    EXPECT_TRUE(running.commit());
    EXPECT_EQ(read(path("other.c")), "done\n");
}
