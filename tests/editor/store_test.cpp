// The paged line store: page geometry, lines by number, eviction and the swap, the undo log.
#include "tests/editor/engine_fixture.h"

namespace {

class StoreTest : public EngineTest {};

// The budget is in units of 1024 bytes, and the frames are budget over page size, held between 4
// and 15 in these cases: 12 gives 12288 / 2048 = 6, 128 would give 32 but stops at 15, and 1 is
// raised to 4.
TEST_F(StoreTest, BudgetGivesPageSizeAndFrames) {
    struct Case {
        int asked, pageSize, frames;
    } cases[] = {{32, 4096, 8},  {128, 4096, 15}, {12, 2048, 6},
                 {61, 4096, 15}, {8, 1024, 8},    {1, 1024, 4}};
    for (const Case& c : cases) {
        CVMEditor e(c.asked, nullptr, 0);
        EXPECT_EQ(e.store()->pageSize(), c.pageSize) << c.asked;
        EXPECT_EQ(e.store()->frameCount(), c.frames) << c.asked;
    }
}

// Lines count from 1, and a number outside the text gives an empty string rather than a null
// pointer.
TEST_F(StoreTest, LinesOutOfRangeAreEmpty) {
    auto e = engineWith("one\ntwo");
    CVirtualMemory* s = e->store();
    EXPECT_STREQ(s->getLine(0), "");
    EXPECT_STREQ(s->getLine(-1), "");
    EXPECT_STREQ(s->getLine(3), "");
    EXPECT_STREQ(s->getLine(2), "two");
}

// A text many times larger than the frames comes back byte for byte, in order and at random,
// through the memory block and, past its limit, through the swap file.
TEST_F(StoreTest, TextLargerThanFramesSurvivesEvictionAndSwapFile) {
    // The limit is static and so shared by every store; it is lowered to bring the swap file in
    // early and put back at the end. The inner block destroys the editor before that happens.
    int saved = CVirtualMemory::nMaxAllocatedPages;
    CVirtualMemory::nMaxAllocatedPages = 1;
    {
        CVMEditor e(8, nullptr, 0);
        auto lineFor = [](long i) {
            std::string s = "line " + std::to_string(i) + ":";
            s.append(std::size_t(i % 97), char('a' + i % 26));
            return s;
        };
        const long n = 6000;
        for (long i = 1; i <= n; ++i) {
            std::string s = lineFor(i);
            // The first argument is the line to insert after, 0 for the top. The empty line of the
            // new text is pushed down each time, which is why the count ends at n + 1.
            e.store()->insertLine(i - 1, s.data(), int(s.size()));
        }
        // Makes sure the limit was really passed; otherwise the reads below would not test the
        // swap file.
        EXPECT_EQ(e.store()->swapState(), 'D');
        for (long i = 1; i <= n; ++i) ASSERT_EQ(e.lineText(i), lineFor(i)) << i;
        for (long k = 0; k < 3000; ++k) {
            // 7919 is prime and shares no factor with 6000, so the 3000 steps visit different
            // lines in scattered order: 1, 1920, 3839 and so on.
            long i = 1 + (k * 7919) % n;
            ASSERT_EQ(e.lineText(i), lineFor(i)) << i;
        }
        EXPECT_EQ(e.lineCount(), n + 1);
    }
    CVirtualMemory::nMaxAllocatedPages = saved;
}

TEST_F(StoreTest, CleanPagesAreNotWrittenTwice) {
    CVMEditor e(4, nullptr, 0);
    for (long i = 1; i <= 2000; ++i)
        e.store()->insertLine(i - 1, "0123456789012345678901234567890123456789", 40);
    // The first pass pushes out pages still changed from the inserts, so the count taken after it
    // is settled. The second pass only reads, and evicting an unchanged page must not add a write.
    for (long i = 1; i <= 2000; ++i) e.lineText(i);
    std::size_t writes = e.store()->swapWrites();
    for (long i = 1; i <= 2000; ++i) e.lineText(i);
    EXPECT_EQ(e.store()->swapWrites(), writes);
}

TEST_F(StoreTest, DeletingEveryLineLeavesOneAndResetsWithUndoOff) {
    auto e = engineWith("a\nb\nc");
    e->options &= ~kUndo;
    // The arguments begin with the first line and the number of lines. Even with all of them gone
    // the text keeps one empty line.
    e->store()->deleteLines(1, e->lineCount(), 1);
    EXPECT_EQ(e->lineCount(), 1);
    EXPECT_EQ(e->lineText(1), "");
}

TEST_F(StoreTest, UndoLogSpansPagesAndRestoresTheSavedState) {
    auto e = engineWith("start");
    // Many single-line changes: more records than one undo page holds.
    for (int i = 0; i < 700; ++i) {
        e->InsertChar('x', 0);
        e->Command(EditCommand::NewLine, 0);
    }
    EXPECT_GT(e->lineCount(), 700);
    // Bounds the loop, so an undo state that never clears fails the test instead of hanging it.
    int guard = 0;
    int canUndo = 1;
    while (canUndo && guard++ < 5000) {
        e->Command(EditCommand::Undo, 0);
        e->store()->getUndoState(&canUndo, nullptr);
    }
    EXPECT_EQ(text(*e), "start");
    // Undoing everything leads back to the state the text started in, which counts as unmodified;
    // a single redo leaves it again.
    EXPECT_FALSE(e->isModified());
    e->Command(EditCommand::Redo, 0);
    EXPECT_TRUE(e->isModified());
}

TEST_F(StoreTest, NewChangeAfterUndoDropsRedo) {
    auto e = engineWith("abc");
    e->Command(EditCommand::LineEnd, 0);
    type(*e, "d\n");
    e->Command(EditCommand::Undo, 0);
    int canRedo = 0;
    e->store()->getUndoState(nullptr, &canRedo);
    EXPECT_EQ(canRedo, 1);
    type(*e, "z");
    // The state is asked for after this command, so the test requires redo to be gone by then, not
    // at the keystroke itself.
    e->Command(EditCommand::LineDown, 0);
    e->store()->getUndoState(nullptr, &canRedo);
    EXPECT_EQ(canRedo, 0);
}

TEST_F(StoreTest, UndoOffReusesReplacedTextSpace) {
    auto e = engineWith("abcdefgh");
    e->options &= ~kUndo;
    // With undo off the call reports -1 instead of changing the text.
    EXPECT_EQ(e->store()->undoRedo(1), -1);
    // Each pass swaps the first character for 'q' and returns to the start, so the length stays at
    // eight and only the first pass changes what the line says.
    for (int i = 0; i < 200; ++i) {
        e->Command(EditCommand::Delete, 0);
        e->InsertChar('q', 0);
        e->Command(EditCommand::LineDown, 0);
        e->Command(EditCommand::TextStart, 0);
    }
    EXPECT_EQ(e->lineText(1), "qbcdefgh");
}

// --- marks ---

struct Events {
    static std::vector<std::pair<long, int>>& log() {
        static std::vector<std::pair<long, int>> l;
        return l;
    }
    // The line is copied at the moment of the event, since the mark may change or go afterwards.
    static void callback(Bookmark* m, int event) { log().push_back({m->line, event}); }
};

TEST_F(StoreTest, MarksFollowInsertedAndDeletedLines) {
    auto e = engineWith("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    Events::log().clear();
    Bookmark* on4 = e->AddBookmark(1, 4, Events::callback, nullptr);
    e->AddBookmark(7, 9, Events::callback, nullptr);
    // A second mark of the same kind on the same line is refused.
    EXPECT_EQ(e->AddBookmark(7, 9, Events::callback, nullptr), nullptr);
    ASSERT_NE(on4, nullptr);
    // Only marks below the new line move: the one on 4 stays, the one on 9 goes to 10.
    e->store()->insertLine(4, "new", 3);  // after line 4
    EXPECT_EQ(e->FindBookmark(1, 4), on4);
    EXPECT_NE(e->FindBookmark(7, 10), nullptr);
    Events::log().clear();
    e->store()->deleteLines(3, 3, 1);  // lines 3 to 5
    ASSERT_GE(Events::log().size(), 2u);
    // A mark on a deleted line is reported with its line already set to 0. The other, three lines
    // lower in number, is now on 7.
    EXPECT_EQ(Events::log()[0], (std::pair<long, int>{0, kMarkRemoved}));
    EXPECT_NE(e->FindBookmark(7, 7), nullptr);
    Events::log().clear();
    e.reset();
    // Closing the editor reports just the surviving mark, with line -1; the removed one is not
    // reported again.
    ASSERT_EQ(Events::log().size(), 1u);
    EXPECT_EQ(Events::log()[0], (std::pair<long, int>{-1, kMarkClosed}));
}

TEST_F(StoreTest, MarksOnOneLineListHigherKindFirst) {
    auto e = engineWith("a\nb\nc");
    e->AddBookmark(1, 2, nullptr, nullptr);
    e->AddBookmark(7, 2, nullptr, nullptr);
    // Kind 7 comes first although it was added last, so the order does not depend on when marks
    // are set.
    EXPECT_EQ(e->store()->marks()[0]->kind, 7);
    EXPECT_EQ(e->store()->marks()[1]->kind, 1);
}

TEST_F(StoreTest, FindBookmarkNeighbours) {
    std::string t;
    for (int i = 1; i <= 30; ++i) t += (i > 1 ? "\n" : "") + std::to_string(i);
    auto e = engineWith(t);
    e->AddBookmark(1, 5, nullptr, nullptr);
    e->AddBookmark(1, 9, nullptr, nullptr);
    e->GotoLine(10, 1);
    // A positive second argument is a line number, while the negative ones search relative to the
    // cursor.
    ASSERT_NE(e->FindBookmark(1, -2), nullptr);
    EXPECT_EQ(e->FindBookmark(1, -2)->line, 9);
    e->GotoLine(5, 1);
    // The mark on the cursor's own line is not the answer, and with none above it the result is
    // the one on 9.
    EXPECT_EQ(e->FindBookmark(1, -2)->line, 9);
    e->RemoveAllBookmarks(0, 1);
    e->AddBookmark(7, 12, nullptr, nullptr);
    e->AddBookmark(1, 15, nullptr, nullptr);
    e->GotoLine(10, 1);
    EXPECT_EQ(e->FindBookmark(1, -3), nullptr);
}

TEST_F(StoreTest, UndoingADeletionPutsTheMarkBack) {
    auto e = engineWith("1\n2\n3\n4\n5");
    e->AddBookmark(1, 4, nullptr, nullptr);
    e->GotoLine(3, 1);
    e->Command(EditCommand::DeleteLine, 0);
    EXPECT_NE(e->FindBookmark(1, 3), nullptr);
    e->Command(EditCommand::Undo, 0);
    EXPECT_EQ(e->lineText(3), "3");
    EXPECT_NE(e->FindBookmark(1, 4), nullptr);
}

}  // namespace
