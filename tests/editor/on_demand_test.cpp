// Large files read on demand: their lines stay in a snapshot of the file, in runs, until one of
// them changes. Reading, editing, undoing and saving must give what the ordinary read gives, byte
// for byte, and the text must not change when the file does.
#include <chrono>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/editor/engine_fixture.h"

namespace {

namespace C = EditCommand;
class OnDemand : public EngineTest {
protected:
    // An engine on the file, read the ordinary way or on demand.
    static std::unique_ptr<CVMEditor> open(const std::string& p, bool onDemand, int kb = 32) {
        OnDemandFrom mode(onDemand ? 1 : kNeverOnDemand);
        auto e = std::make_unique<CVMEditor>(kb, p.c_str(), 0);
        EXPECT_EQ(e->store()->snapshot() != nullptr, onDemand);
        return e;
    }
    static void expectSameLines(CVMEditor& ordinary, CVMEditor& onDemand) {
        ASSERT_EQ(onDemand.lineCount(), ordinary.lineCount());
        for (long l = 1; l <= ordinary.lineCount(); ++l) {
            ASSERT_EQ(onDemand.lineText(l), ordinary.lineText(l)) << "line " << l;
            ASSERT_EQ(onDemand.store()->getLineEnd(l), ordinary.store()->getLineEnd(l)) << l;
        }
    }
};

// Lines of every kind of end and of lengths around the limit, with bytes that are no text.
std::string mixedText(long bytes, unsigned seed) {
    std::mt19937 random(seed);
    const char* ends[] = {"\n", "\r\n", "\r", "\n"};
    std::string t;
    while (long(t.size()) < bytes) {
        int kind = int(random() % 40);
        std::size_t length = kind == 0   ? 1023
                             : kind == 1 ? 1022
                             : kind == 2 ? 1024
                             : kind == 3 ? 2500
                             : kind == 4 ? 0
                                         : random() % 90;
        for (std::size_t k = 0; k < length; ++k) {
            int c = int(random() % 64);
            t += c == 0   ? '\0'
                 : c == 1 ? '\x1a'
                 : c == 2 ? '\xff'
                 : c == 3 ? '\t'
                          : char('a' + c % 26);
        }
        t += ends[random() % 4];
    }
    return t + "end";
}

// A file of `bytes` bytes whose line `before` bytes ends with CR LF split across the scan's
// first read (1 MB), or with a lone CR there.
std::string endAtReadBoundary(const char* end) {
    const std::size_t boundary = 1 << 20;
    std::string t;
    while (t.size() + 81 < boundary - 12) t += std::string(80, 'f') + "\n";
    t += std::string(boundary - 1 - t.size(), 'g');
    t += end;
    return t + "next\nlast\n";
}

TEST_F(OnDemand, LinesAreTheOrdinaryReadsLines) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"mixed ends, long lines and odd bytes over many runs", mixedText(2600000, 7)},
        {"more empty lines than a run holds", std::string(10000, '\n') + "x"},
        {"CR LF across the first read", endAtReadBoundary("\r\n")},
        {"lone CR at the end of the first read", endAtReadBoundary("\rz")},
        {"a line longer than a page at the end without a line end", std::string(3000, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = path("big.c");
        write(p, c.bytes);
        script.seen.clear();
        auto ordinary = open(p, false);
        int longLines = script.count(kMsgLongLines);
        script.seen.clear();
        auto onDemand = open(p, true, 4);
        EXPECT_EQ(script.count(kMsgLongLines), longLines);
        EXPECT_EQ(script.count(kMsgReadError), 0);
        expectSameLines(*ordinary, *onDemand);
        // Nothing came into pages: the whole text is still in its runs.
        EXPECT_EQ(onDemand->store()->swapWrites(), 0u);
        EXPECT_FALSE(onDemand->isModified());
        // Saved unchanged, and saved after an edit in the middle: every other byte as it was.
        onDemand->store()->modified = true;
        ASSERT_EQ(onDemand->SaveFile(nullptr), 1);
        EXPECT_EQ(read(p), c.bytes);
        long middle = onDemand->lineCount() / 2 + 1;
        bool full = onDemand->lineText(middle).size() == CVMEditor::kMaxLine;
        onDemand->GotoLine(middle, 1);
        onDemand->InsertChar('#', 0);
        ASSERT_EQ(onDemand->SaveFile(nullptr), 1);
        std::string saved = read(p);
        ordinary->GotoLine(middle, 1);
        ordinary->InsertChar('#', 0);
        ASSERT_EQ(ordinary->SaveFile(path("ordinary.c").c_str()), 1);
        EXPECT_TRUE(saved == read(path("ordinary.c")));
        EXPECT_EQ(saved.size(), c.bytes.size() + (full ? 0 : 1));
    }
}

// The same random edits on a text read the ordinary way and on one read on demand (with pages
// of 1 KB, so that runs come into pages that are evicted again), then undone back to the start.
TEST_F(OnDemand, EditsAndUndoMatchTheOrdinaryStore) {
    std::string original;
    for (int i = 0; i < 20000; ++i)
        original += "line " + std::to_string(i) + std::string(std::size_t(i % 61), '.') +
                    (i % 3 ? "\r\n" : "\n");
    std::string p = path("edit.c");
    write(p, original);
    auto ordinary = open(p, false, 4);
    auto onDemand = open(p, true, 4);
    std::mt19937 random(1234);
    for (int step = 0; step < 600; ++step) {
        long lines = ordinary->lineCount();
        long line = 1 + long(random() % std::uint32_t(lines));
        long other = 1 + long(random() % std::uint32_t(lines));
        int op = int(random() % 9);
        char c = char('A' + random() % 26);
        for (CVMEditor* e : {ordinary.get(), onDemand.get()}) {
            e->GotoLine(line, 1);
            switch (op) {
            case 0: e->InsertChar(c, 0); break;
            case 1: e->Command(C::NewLine, 0); break;
            case 2: e->Command(C::DeleteLine, 0); break;
            case 3: e->Command(C::Backspace, 0); break;  // joins with the line above
            case 4:
                e->SetBlock(0, std::min(line, other), 0, std::max(line, other));
                e->DeleteBlock();
                break;
            case 5: e->Command(C::ToggleBookmark, 0); break;
            case 6: e->Command(C::Undo, 0); break;
            case 7: e->Command(C::Redo, 0); break;
            default: e->Command(C::LineEnd, 0), e->InsertChar(c, 0); break;
            }
        }
        ASSERT_EQ(onDemand->lineCount(), ordinary->lineCount()) << "step " << step;
        ASSERT_EQ(onDemand->cursorLine(), ordinary->cursorLine()) << "step " << step;
    }
    EXPECT_EQ(onDemand->wholeText(), ordinary->wholeText());
    auto marks = [](CVMEditor& e) {
        std::vector<long> lines;
        for (Bookmark* m : e.store()->marks()) lines.push_back(m->line);
        return lines;
    };
    EXPECT_EQ(marks(*onDemand), marks(*ordinary));
    for (int canUndo = 1; canUndo;) {
        onDemand->Command(C::Undo, 0);
        onDemand->store()->getUndoState(&canUndo, nullptr);
    }
    EXPECT_FALSE(onDemand->isModified());
    ASSERT_EQ(onDemand->SaveFile(path("undone.c").c_str()), 1);
    EXPECT_TRUE(read(path("undone.c")) == original);
}

// Lines that fill an index page in front of a run that is still in the file, and deletions
// without undo that leave one line, where the range ends or starts inside a run.
TEST_F(OnDemand, PagesFillInFrontOfRunsAndDeletionsCutRuns) {
    std::string original;
    for (int i = 0; i < 400; ++i) original += std::string(1000, char('a' + i % 26)) + "\n";
    original += "last";
    std::string p = path("runs.c");
    write(p, original);
    {
        auto ordinary = open(p, false, 4);
        auto onDemand = open(p, true, 4);
        for (CVMEditor* e : {ordinary.get(), onDemand.get()}) {
            e->GotoLine(30, 1);
            for (int k = 0; k < 300; ++k) e->Command(C::NewLine, 0);
        }
        expectSameLines(*ordinary, *onDemand);
    }
    for (bool keepFirst : {true, false}) {
        SCOPED_TRACE(keepFirst ? "keep the first line" : "keep the last line");
        auto ordinary = open(p, false, 4);
        auto onDemand = open(p, true, 4);
        for (CVMEditor* e : {ordinary.get(), onDemand.get()}) {
            e->options &= ~kUndo;
            e->store()->deleteLines(keepFirst ? 2 : 1, e->lineCount() - 1, 1);
        }
        expectSameLines(*ordinary, *onDemand);
        EXPECT_EQ(onDemand->lineText(1), keepFirst ? std::string(1000, 'a') : "last");
    }
}

// The text read on demand stays as the file was when it was read: when a new version is renamed
// over the file, when the file is rewritten in place after the snapshot's copy is made, and when
// the text itself is saved; it changes only when the user reloads.
TEST_F(OnDemand, TheTextDoesNotChangeWithTheFile) {
    std::string original = mixedText(1500000, 3);
    std::string p = path("watched.c");
    write(p, original);
    auto reference = open(p, false);
    auto e = open(p, true);
    write(path("new.c"), "int replaced;\n");
    std::filesystem::rename(path("new.c"), p);
    expectSameLines(*reference, *e);

    platform::FileSnapshot* snapshot = e->store()->snapshot();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (snapshot->copied() < snapshot->size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(snapshot->copied(), snapshot->size());
    write(p, "int rewritten;\n");
    expectSameLines(*reference, *e);

    // Declining the reload keeps the text; saving it writes the text as it was read.
    script.answers[kReqReload] = 7;
    e->Command(C::CheckFile, 0);
    EXPECT_EQ(script.count(kReqReload), 1);
    e->store()->modified = true;
    ASSERT_EQ(e->SaveFile(nullptr), 1);
    EXPECT_TRUE(read(p) == original);
    expectSameLines(*reference, *e);

    // Accepting it reads the new version.
    write(p, "int third;\n");
    script.answers[kReqReload] = 6;
    e->Command(C::CheckFile, 0);
    EXPECT_EQ(e->lineCount(), 2);
    EXPECT_EQ(e->lineText(1), "int third;");

    // Where no copy can be made the file is read the ordinary way.
    write(p, original);
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", path("missing").c_str(), 1);
    OnDemandFrom mode(1);
    CVMEditor without(32, p.c_str(), 0);
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_EQ(without.store()->snapshot(), nullptr);
    expectSameLines(*reference, without);
}

// A file rewritten in place before the snapshot's copy held it (here the copy cannot grow: the
// process may write only small files) leaves lines unreadable. They show empty with a read
// error, and nothing is written from the text: not the file, not its recovery copy, not a block.
TEST_F(OnDemand, UnreadableLinesAreNeverWritten) {
    std::string p = path("changed.c");
    std::string original = mixedText(600000, 5);
    write(p, original);
    const std::string rewritten = "int other;\n";
    pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0, step = 0;
        auto check = [&](bool ok) {
            ++step;
            if (!ok) ++failures, std::fprintf(stderr, "check %d failed\n", step);
        };
        OnDemandFrom mode(1);
        CVMEditor e(32, p.c_str(), 0);
        long lines = e.lineCount();
        check(e.store()->snapshot() != nullptr && !e.store()->linesLost());
        write(p, rewritten);
        e.GotoLine(lines - 1, 1);
        check(e.lineText(lines - 1).empty() && e.lineCount() == lines);
        check(e.store()->linesLost() && script.count(kMsgReadError) >= 1);
        e.InsertChar('x', 0);
        check(e.SaveFile(nullptr) == 0 && e.isModified());
        check(script.count(kMsgText) == 1);
        check(e.Save(nullptr, 0) == 0 && !platform::pathExists(p + "~~"));
        check(e.WriteLines(1, 2, path("block.c").c_str(), 0) == 0);
        check(!platform::pathExists(path("block.c")));
        check(e.SaveFile(path("elsewhere.c").c_str()) == 0);
        check(!platform::pathExists(path("elsewhere.c")) && read(p) == rewritten);
        e.store()->fileName = p;
        // Reading the file again gives a text that saves.
        e.Reload(1, 1);
        check(!e.store()->linesLost() && e.lineText(1) == "int other;");
        e.InsertChar('/', 0);
        check(e.SaveFile(nullptr) == 1 && read(p) == "/" + rewritten);
        _exit(failures);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks that failed in the child";
}

// A save right after the file was rewritten in place meets every unreadable part of it on its
// way through the text: the read error is shown once, and the refusal once, not once per part.
TEST_F(OnDemand, ASaveOverManyUnreadablePartsSaysItOnce) {
    std::string p = path("rewritten.c");
    write(p, mixedText(600000, 7));
    pid_t child = ::fork();
    if (child == 0) {
        // Small files only while the snapshot's copy runs; the save itself may write.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            4096, RLIM_INFINITY
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        OnDemandFrom mode(1);
        CVMEditor e(32, p.c_str(), 0);
        const bool snapshot = e.store()->snapshot() != nullptr;
        const bool firstRead = !e.lineText(1).empty();  // the cursor's part, read before
        write(p, "int other;\n");
        // No copy of the old text can be finished now: the file it would copy has changed.
        limit.rlim_cur = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        e.InsertChar('x', 0);
        const bool refused = e.SaveFile(nullptr) == 0;
        const int errors = script.count(kMsgReadError), texts = script.count(kMsgText);
        const bool ok = snapshot && firstRead && refused && errors == 1 && texts == 1;
        if (!ok)
            std::fprintf(stderr, "snapshot %d first line %d refused %d read errors %d texts %d\n",
                         snapshot, firstRead, refused, errors, texts);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's line on the error stream";
}

}  // namespace
