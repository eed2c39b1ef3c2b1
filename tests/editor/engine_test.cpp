// The engine's primitives: columns and tabs, typing, splitting and joining lines, blocks and
// pasting, as the user meets them.
#include "tests/editor/engine_fixture.h"

#include <climits>

namespace {

namespace C = EditCommand;
class EnginePrimitives : public EngineTest {};

// The tab at column 1 runs to the next stop, column 4. Columns 2 and 3 have no character of their
// own, so asking for them lands where asking for 4 does: on the b, index 2.
TEST_F(EnginePrimitives, ColumnsInsideATabGoToItsEnd) {
    auto e = engineWith("a\tb");
    e->SetScreenColumn(1);
    EXPECT_EQ(e->charIndex(), 1);
    EXPECT_EQ(e->displayColumn(), 1);
    for (int c : {2, 3, 4}) {
        e->SetScreenColumn(c);
        EXPECT_EQ(e->charIndex(), 2) << c;
        EXPECT_EQ(e->displayColumn(), 4) << c;
    }
}

// A position from a stored file may hold any int: the smallest one is column 0, not a wrap.
TEST_F(EnginePrimitives, GotoPositionTakesAnyColumn) {
    auto e = engineWith("abc\nline two");
    for (int column : {INT_MIN, -1, 0, 1}) {
        e->GotoPosition(column, 2, 1);
        EXPECT_EQ(e->cursorLine(), 2) << column;
        EXPECT_EQ(e->displayColumn(), 0) << column;
    }
    e->GotoPosition(4, 2, 0);
    EXPECT_EQ(e->displayColumn(), 3);
}

TEST_F(EnginePrimitives, BlanksPastTheEndAreNotKept) {
    auto e = engineWith("12345\nnext");
    // Going past the end pads the line being edited: its length reads 20 for five characters of
    // text, yet it does not count as modified. The blanks go when the cursor leaves the line, so
    // the text is compared only after LineDown.
    e->SetScreenColumn(20);
    EXPECT_EQ(e->lineLength(), 20);
    EXPECT_FALSE(e->lineModified());
    e->Command(C::LineDown, 0);
    EXPECT_EQ(e->lineText(1), "12345");
    EXPECT_FALSE(e->isModified());
}

TEST_F(EnginePrimitives, KeepTrailingWrapsCursorAndKeepsTypedBlanks) {
    auto e = engineWith("ab\ncd");
    e->options |= kKeepTrailing;
    e->Command(C::LineEnd, 0);
    e->Command(C::CursorRight, 0);
    EXPECT_EQ(e->cursorLine(), 2);
    EXPECT_EQ(e->charIndex(), 0);
    e->Command(C::LineEnd, 0);
    type(*e, "  ");
    // Leaving the line is when trailing blanks would be dropped without kKeepTrailing, so the
    // check comes after this move.
    e->Command(C::TextStart, 0);
    EXPECT_EQ(e->lineText(2), "cd  ");
}

TEST_F(EnginePrimitives, MatchingCharactersArePaired) {
    auto e = engineWith("");
    type(*e, "(");
    EXPECT_EQ(e->lineText(1), "()");
    EXPECT_EQ(e->charIndex(), 1);
    auto f = engineWith("");
    type(*f, "'");
    EXPECT_EQ(f->lineText(1), "''");
}

TEST_F(EnginePrimitives, AutoIndentWithRealTabs) {
    // The new line is indented to column 4 like the one it was split from. A tab size of 4 makes
    // that one tab; with 8 no whole tab fits, so four blanks are used.
    struct Case {
        int tabSize;
        const char* expected;
    } cases[] = {{4, "\tcd"}, {8, "    cd"}};
    for (const Case& c : cases) {
        auto e = engineWith("    abcd");
        e->tabSize = std::uint16_t(c.tabSize);
        e->options |= kAutoIndent | kRealTabs;
        e->SetColumn(6);
        e->Command(C::NewLine, 0);
        EXPECT_EQ(e->lineText(2), c.expected) << c.tabSize;
        EXPECT_EQ(e->lineText(1), "    ab");
    }
}

TEST_F(EnginePrimitives, EnterAtColumnZeroInsertsAnEmptyLineAbove) {
    auto e = engineWith("1\n2\n3\n4\n5\n6");
    e->GotoLine(5, 1);
    e->Command(C::NewLine, 0);
    EXPECT_EQ(e->lineText(5), "");
    EXPECT_EQ(e->lineText(6), "5");
    EXPECT_EQ(e->cursorLine(), 6);
    EXPECT_EQ(e->charIndex(), 0);
}

TEST_F(EnginePrimitives, JoiningRespectsTheLineLimit) {
    auto e = engineWith(std::string(600, 'a') + "\n" + std::string(423, 'b'));
    e->Command(C::LineEnd, 0);
    e->Command(C::Delete, 0);
    EXPECT_EQ(e->lineCount(), 2);
    EXPECT_EQ(script.count(kMsgLineTooLong), 1);
    e->GotoLine(2, 1);
    e->Command(C::Backspace, 0);
    EXPECT_EQ(e->lineCount(), 1);
    EXPECT_EQ(e->lineText(1).size(), 1023u);
}

TEST_F(EnginePrimitives, TypingIntoAFullLine) {
    auto blank = engineWith(std::string(1022, 'a') + " ");
    blank->SetColumn(0);
    type(*blank, "x");
    EXPECT_EQ(blank->lineText(1), "x" + std::string(1022, 'a'));
    auto full = engineWith(std::string(1023, 'a'));
    full->SetColumn(0);
    type(*full, "x");
    EXPECT_EQ(full->lineText(1), std::string(1023, 'a'));
    // One message for both engines: the first line was full too, but gave up its trailing blank to
    // make room and said nothing.
    EXPECT_EQ(script.count(kMsgLineTooLong), 1);
}

TEST_F(EnginePrimitives, TypingOverABlock) {
    auto replace = engineWith("hello world");
    replace->SelectRange(0, 1, 5, 1, 0);
    type(*replace, "X");
    EXPECT_EQ(replace->lineText(1), "X world");
    auto unmark = engineWith("hello world");
    unmark->options &= ~kTypingDeletesBlock;
    unmark->SelectRange(0, 1, 5, 1, 0);
    type(*unmark, "X");
    EXPECT_EQ(unmark->lineText(1), "helloX world");
    EXPECT_FALSE(unmark->HasBlock());
}

TEST_F(EnginePrimitives, ShiftSelection) {
    std::string t;
    for (int i = 1; i <= 12; ++i) t += (i > 1 ? "\n" : "") + std::string("0123456789");
    auto e = engineWith(t);
    e->options &= ~kNonPersistentBlock;
    e->GotoLine(10, 1);
    e->SetColumn(3);
    e->Command(C::CursorRight, 1);
    EXPECT_EQ(e->blockStartColumn, 3);
    EXPECT_EQ(e->blockEndColumn, 4);
    EXPECT_EQ(e->blockEndLine, 10);
    e->Command(C::LineDown, 1);
    EXPECT_EQ(e->blockEndLine, 11);
    EXPECT_EQ(e->blockEndColumn, 4);
    // A move without shift keeps the block while kNonPersistentBlock is off; once it is on, the
    // same move drops the block.
    e->Command(C::CursorRight, 0);
    EXPECT_TRUE(e->HasBlock());
    e->options |= kNonPersistentBlock;
    e->Command(C::CursorRight, 0);
    EXPECT_FALSE(e->HasBlock());
}

TEST_F(EnginePrimitives, PastingPiecesSeparatedByCrLfAndLf) {
    auto e = engineWith("0123456");
    e->SetColumn(3);
    e->InsertText("x\r\ny\nz", 6);
    EXPECT_EQ(text(*e), "012x\ny\nz3456");
    EXPECT_EQ(e->cursorLine(), 3);
    // The cursor goes to the last pasted line but keeps the column where the paste began; it does
    // not stop behind the z, at column 1.
    EXPECT_EQ(e->displayColumn(), 3);
}

TEST_F(EnginePrimitives, BlockTextInPieces) {
    std::string t;
    for (int i = 0; i < 10; ++i) t += (i ? "\n" : "") + std::string(18, char('a' + i));
    auto e = engineWith(t);
    e->SetBlock(0, 1, 0, 10);
    int all = e->GetBlockTextLength(13);
    EXPECT_EQ(all, 9 * 20);
    char buffer[64];
    int truncated = 0;
    int got = e->GetBlockText(buffer, sizeof buffer, 13, &truncated);
    EXPECT_EQ(got, 60);
    EXPECT_EQ(truncated, 1);
    EXPECT_EQ(e->blockStartLine, 4);
    EXPECT_EQ(std::string(buffer, 20), std::string(18, 'a') + "\r\n");
}

TEST_F(EnginePrimitives, ReadOnlyRefusesChangesButMoves) {
    int beeps = 0;
    // The hook lambda captures nothing, so it reaches the local count through a static pointer.
    // The hook must be taken out before the test returns, or a later beep would write to a dead
    // variable.
    static int* counter;
    counter = &beeps;
    setBeepHook([] { ++*counter; });
    auto e = engineWith("abc");
    e->options |= kReadOnly;
    e->Command(C::CursorRight, 0);
    EXPECT_EQ(e->charIndex(), 1);
    e->Command(C::Backspace, 0);
    type(*e, "z");
    EXPECT_EQ(e->lineText(1), "abc");
    EXPECT_EQ(beeps, 2);
    setBeepHook(nullptr);
}

TEST_F(EnginePrimitives, WordWrapAtTheMargin) {
    auto e = engineWith("");
    e->options |= kWordWrap;
    e->rightMargin = 20;
    type(*e, "the quick brown fox jumps over the lazy dog");
    for (long l = 1; l <= e->lineCount(); ++l) EXPECT_LE(e->lineText(l).size(), 20u) << l;
    std::string joined;
    for (long l = 1; l <= e->lineCount(); ++l) joined += (l > 1 ? " " : "") + e->lineText(l);
    EXPECT_EQ(joined, "the quick brown fox jumps over the lazy dog");
    // The text has 43 characters. Two lines of 20 and the blank lost at the break between them
    // account for 41 at most, so a third line is needed.
    EXPECT_GE(e->lineCount(), 3);
}

}  // namespace
