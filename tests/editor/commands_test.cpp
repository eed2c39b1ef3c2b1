// The command set against a model of the text: each case runs commands on a small text and
// checks the text and the cursor; then undoing every step gives the original back and redoing
// gives the result again. A randomised run of thousands of commands undoes to the original
// byte for byte.
#include <functional>
#include <random>

#include "tests/editor/engine_fixture.h"

namespace {

namespace C = EditCommand;

// One row is one scenario on a fresh engine: load the text, place the cursor, call run, compare. A
// row that needs other options or a block sets them inside run, so rows do not depend on their
// order in the table.
struct Case {
    const char* name;
    const char* before;
    long line;
    int column;  // display column
    std::function<void(CVMEditor&)> run;
    // With nullptr the text is not compared with a literal; the undo and redo checks still run on
    // it.
    const char* after;
    // A zero here skips the column check as well, so a row cannot ask for the column alone.
    long cursorLine;  // 0: not checked
    int cursorColumn;
};

void cmd(CVMEditor& e, int c, int shift = 0) { e.Command(c, shift); }
// A newline has to go in as a command, while other characters take the typing path. The cast keeps
// bytes above 127 from turning negative where char is signed.
void keys(CVMEditor& e, const std::string& s) {
    for (char c : s) {
        if (c == '\n')
            e.Command(C::NewLine, 0);
        else
            e.InsertChar((unsigned char)c, 0);
    }
}

const Case kCases[] = {
    {"type inside a line", "abc", 1, 1, [](CVMEditor& e) { keys(e, "XY"); }, "aXYbc", 1, 3},
    {"backspace joins lines", "ab\ncd", 2, 0, [](CVMEditor& e) { cmd(e, C::Backspace); }, "abcd", 1,
     2},
    {"delete at end joins", "ab\ncd", 1, 2, [](CVMEditor& e) { cmd(e, C::Delete); }, "abcd", 1, 2},
    {"delete line", "a\nb\nc", 2, 0, [](CVMEditor& e) { cmd(e, C::DeleteLine); }, "a\nc", 2, 0},
    {"insert line above", "a\nb", 2, 1, [](CVMEditor& e) { cmd(e, C::InsertLineAbove); }, "a\n\nb",
     2, 0},
    {"split and type", "hello", 1, 2, [](CVMEditor& e) { keys(e, "\nZ"); }, "he\nZllo", 2, 1},
    {"delete word left", "foo bar", 1, 7, [](CVMEditor& e) { cmd(e, C::DeleteWordLeft); }, "foo", 1,
     3},
    {"delete word left over blanks", "foo  ", 1, 5, [](CVMEditor& e) { cmd(e, C::DeleteWordLeft); },
     "foo", 1, 3},
    {"delete word right", "foo  bar", 1, 0, [](CVMEditor& e) { cmd(e, C::DeleteWordRight); }, "bar",
     1, 0},
    {"delete to line start", "abcdef", 1, 3, [](CVMEditor& e) { cmd(e, C::DeleteToLineStart); },
     "def", 1, 0},
    {"delete to line end", "abcdef", 1, 3, [](CVMEditor& e) { cmd(e, C::DeleteToLineEnd); }, "abc",
     1, 3},
    {"tab inserts blanks to the stop", "ab", 1, 1,
     [](CVMEditor& e) {
         // With real tabs off, Tab fills with blanks up to the next stop: from column 1 to column
         // 4 is three blanks, and the cursor ends at 4.
         e.options &= ~kRealTabs;
         cmd(e, C::Tab);
     },
     "a   b", 1, 4},
    {"tab inserts a tab character", "ab", 1, 1, [](CVMEditor& e) { cmd(e, C::Tab); }, "a\tb", 1, 4},
    {"back tab", "        x", 1, 6, [](CVMEditor& e) { cmd(e, C::BackTab); }, "      x", 1, 4},
    {"indent block with blanks", "a\nb\nc", 1, 0,
     [](CVMEditor& e) {
         // A tab stop of 8 is wider than the indent of 4 expected here, so the indent has to be
         // written as blanks.
         e.tabSize = 8;
         e.SetBlock(0, 1, 1, 3);
         cmd(e, C::Indent);
     },
     "    a\n    b\n    c", 0, 0},
    {"indent block with a tab", "a\nb\nc", 1, 0,
     [](CVMEditor& e) {
         e.tabSize = 8;
         // Indent and tab stop are both 8 now, so one tab character covers the whole indent,
         // unlike the case above.
         e.indentSize = 8;
         e.SetBlock(0, 1, 1, 3);
         cmd(e, C::Indent);
     },
     "\ta\n\tb\n\tc", 0, 0},
    {"unindent splits a tab", "\tx", 1, 0,
     [](CVMEditor& e) {
         // The tab spans 8 columns and one unindent step takes away 4. The remaining 4 cannot be a
         // tab, so the tab is replaced by four blanks.
         e.tabSize = 8;
         cmd(e, C::Unindent);
     },
     "    x", 0, 0},
    {"align to the line above", "    a\nb", 2, 0, [](CVMEditor& e) { cmd(e, C::AlignIndent); },
     "    a\n    b", 0, 0},
    {"centre a line", "0123456789", 1, 0, [](CVMEditor& e) { cmd(e, C::CenterLines); },
     "                               0123456789", 0, 0},
    {"upper case in block columns", "hello world", 1, 0,
     [](CVMEditor& e) {
         // The end column is exclusive: columns 6 to 10 hold "world", and the text before the
         // block must keep its case.
         e.SetBlock(6, 1, 11, 1);
         cmd(e, C::UpperCase);
     },
     "hello WORLD", 0, 0},
    {"toggle case", "aBc", 1, 0, [](CVMEditor& e) { cmd(e, C::ToggleCase); }, "AbC", 0, 0},
    {"lower case", "ABC", 1, 0, [](CVMEditor& e) { cmd(e, C::LowerCase); }, "abc", 0, 0},
    {"mark three lines and type over them", "1\n2\n3\n4", 1, 0,
     [](CVMEditor& e) {
         cmd(e, C::BlockBegin);
         cmd(e, C::LineDown);
         cmd(e, C::LineDown);
         cmd(e, C::LineDown);
         cmd(e, C::BlockEnd);
         keys(e, "X");
     },
     "X4", 1, 1},
    {"delete block over lines", "abc\ndef\nghi", 1, 1,
     [](CVMEditor& e) {
         // Removes "bc", the whole second line and "gh". What stays of the first and last line,
         // "a" and "i", becomes one line.
         e.SetBlock(1, 1, 2, 3);
         cmd(e, C::DeleteBlock);
     },
     "ai", 1, 1},
    {"copy block on one line", "abcdef", 1, 6,
     [](CVMEditor& e) {
         // The copy goes in at the cursor, and the cursor stays in front of it, at column 6 and
         // not 9.
         e.SetBlock(0, 1, 3, 1);
         cmd(e, C::CopyBlock);
     },
     "abcdefabc", 1, 6},
    {"copy block over lines", "ab\ncd\nef", 3, 2,
     [](CVMEditor& e) {
         // The block is "b\nc", so inserting it splits the last line: "ef" becomes "efb" followed
         // by "c".
         e.SetBlock(1, 1, 1, 2);
         cmd(e, C::CopyBlock);
     },
     "ab\ncd\nefb\nc", 3, 2},
    {"move block over lines", "ab\ncd\nef", 3, 2,
     [](CVMEditor& e) {
         e.SetBlock(0, 1, 0, 2);
         cmd(e, C::MoveBlock);
     },
     "cd\nefab\n", 2, 2},
    {"move block on one line", "abcdef", 1, 6,
     [](CVMEditor& e) {
         // Removing two characters to the left of the cursor shifts the insert position from
         // column 6 to 4, where the cursor then stays.
         e.SetBlock(0, 1, 2, 1);
         cmd(e, C::MoveBlock);
     },
     "cdefab", 1, 4},
    {"reformat a paragraph", "one two\nthree four five six\nseven", 1, 0,
     [](CVMEditor& e) {
         // With a margin of 12, "three four" (10) fits but adding "five" makes 15. "one two three"
         // would be 13, so the first line stays as it is.
         e.rightMargin = 12;
         cmd(e, C::Reformat);
     },
     "one two\nthree four\nfive six\nseven", 0, 0},
    {"reformat joins short lines", "a\nb\nc\n\nd", 1, 0,
     [](CVMEditor& e) {
         // All the words would fit within 40 columns, so it is the empty line that keeps "d" out
         // of the paragraph.
         e.rightMargin = 40;
         cmd(e, C::Reformat);
     },
     "a b c\n\nd", 0, 0},
    {"word wrap with reflow", "aaa bbb", 1, 7,
     [](CVMEditor& e) {
         // Typing to "aaa bbb ccc" makes 11 columns against a margin of 8. The last word moves to
         // a new line, the blank before it disappears, and the cursor goes along with the word.
         e.options |= kWordWrap | kReflow;
         e.rightMargin = 8;
         keys(e, " ccc");
     },
     "aaa bbb\nccc", 2, 3},
    {"bracket to the outer partner", "f((a)b)", 1, 1, [](CVMEditor& e) { cmd(e, C::MatchBracket); },
     "f((a)b)", 1, 6},
    {"bracket backwards over lines", "{\n x\n}", 3, 0,
     [](CVMEditor& e) { cmd(e, C::MatchBracket); }, "{\n x\n}", 1, 0},
    {"quote partner only on its line", "'a\nb'", 1, 0,
     [](CVMEditor& e) { cmd(e, C::MatchBracket); }, "'a\nb'", 1, 0},
    {"goto relative line", "1\n2\n3\n4\n5\n6\n7\n8", 1, 0,
     [](CVMEditor& e) {
         HookScript::current()->gotoText = "+5";
         cmd(e, C::GotoLine);
     },
     "1\n2\n3\n4\n5\n6\n7\n8", 6, 0},
    {"goto line zero does nothing", "1\n2\n3", 2, 1,
     [](CVMEditor& e) {
         HookScript::current()->gotoText = "0";
         cmd(e, C::GotoLine);
     },
     "1\n2\n3", 2, 1},
    {"bookmarks wrap around",
     "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20", 5, 0,
     [](CVMEditor& e) {
         cmd(e, C::ToggleBookmark);
         e.GotoLine(20, 1);
         cmd(e, C::ToggleBookmark);
         cmd(e, C::NextBookmark);
     },
     nullptr, 5, 0},
    {"replace all is one step", "a a a", 1, 0,
     [](CVMEditor& e) {
         // The record is taken by reference, so the fields written here are the ones FindReplace
         // gets from the hook script.
         FindRecord& r = HookScript::current()->find;
         setFindField(r.findText, "a");
         setFindField(r.replaceText, "bb");
         r.options = kFindReplaceAll;
         r.fromStart = 1;
         e.FindReplace(1);
     },
     "bb bb bb", 0, 0},
    {"replace overlapping pattern", "aaa", 1, 0,
     [](CVMEditor& e) {
         // The replacement contains the search text. The search must go on behind the inserted
         // text, or it would find its own output again and never end; three matches give six
         // letters.
         FindRecord& r = HookScript::current()->find;
         setFindField(r.findText, "a");
         setFindField(r.replaceText, "aa");
         r.options = kFindReplaceAll;
         r.fromStart = 1;
         e.FindReplace(1);
     },
     "aaaaaa", 0, 0},
    {"restore line", "abc", 1, 3,
     [](CVMEditor& e) {
         // Restoring the line brings the text back but leaves the cursor at column 6, beyond the
         // end of the three characters.
         keys(e, "xyz");
         cmd(e, C::RestoreLine);
     },
     "abc", 1, 6},
};

class CommandSet : public EngineTest {};

// The text after run is kept in a variable, so redo is compared with what the command really
// produced, also in rows that give no expected text.
TEST_F(CommandSet, EachCaseAndItsUndoRedo) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Search fields and line answers set by one row would otherwise carry over into the next.
        script = HookScript{};
        auto e = engineWith(c.before);
        e->GotoLine(c.line, 1);
        e->SetScreenColumn(c.column);
        c.run(*e);
        std::string after = text(*e);
        if (c.after) {
            EXPECT_EQ(after, c.after);
        }
        if (c.cursorLine) {
            EXPECT_EQ(e->cursorLine(), c.cursorLine);
            EXPECT_EQ(e->displayColumn(), c.cursorColumn);
        }
        int canUndo = 1, steps = 0;
        // Undo runs at least once, so rows that only move the cursor also show that an extra Undo
        // leaves the text alone. The limit of 100 ends the loop if undo never reports that it is
        // done.
        while (steps < 100) {
            e->Command(C::Undo, 0);
            e->store()->getUndoState(&canUndo, nullptr);
            ++steps;
            if (!canUndo) break;
        }
        EXPECT_EQ(text(*e), c.before);
        // Undoing back to the start must also clear the modified state, not just restore the text.
        EXPECT_FALSE(e->isModified());
        // Two calls more than the undo steps: redo past the end of the history must change
        // nothing.
        for (int i = 0; i < steps + 2; ++i) e->Command(C::Redo, 0);
        EXPECT_EQ(text(*e), after);
    }
}

TEST_F(CommandSet, ReadOnlyBeepsOnModifyingCommands) {
    // Static, so that the lambda can count without a capture. It keeps its value between runs of
    // the test and therefore is set to zero below.
    static int beeps;
    beeps = 0;
    setBeepHook([] { ++beeps; });
    auto e = engineWith("abc");
    e->options |= kReadOnly;
    // Walks the modifying commands as one unbroken range of numbers. Each of them must beep
    // exactly once, which the count below checks.
    for (int c = C::FirstModifying; c <= C::LastModifying; ++c) e->Command(c, 0);
    EXPECT_EQ(text(*e), "abc");
    EXPECT_EQ(beeps, C::LastModifying - C::FirstModifying + 1);
    // The hook is taken out again so that later tests do not go on counting here.
    setBeepHook(nullptr);
}

// The line starts with 1018 + 4 = 1022 characters. The first replacement makes it 1023, the
// longest length allowed; a second would need 1024. So one replacement is made and one message
// shown.
TEST_F(CommandSet, ReplaceStopsAtTheLineLimitAsOneStep) {
    auto e = engineWith(std::string(1018, 'x') + "aaaa");
    FindRecord& r = script.find;
    setFindField(r.findText, "a");
    setFindField(r.replaceText, "bb");
    r.options = kFindReplaceAll;
    r.fromStart = 1;
    int n = e->FindReplace(1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(script.count(kMsgLineTooLong), 1);
    // A single Undo must be enough, even though the replace run stopped early.
    e->Command(C::Undo, 0);
    EXPECT_EQ(text(*e), std::string(1018, 'x') + "aaaa");
}

TEST_F(CommandSet, UndoOffChangesNothing) {
    auto e = engineWith("abc");
    // Switched off before typing, so the two characters leave nothing that the Undo below could
    // take back.
    e->options &= ~kUndo;
    keys(*e, "zz");
    e->Command(C::LineDown, 0);
    e->Command(C::Undo, 0);
    EXPECT_EQ(text(*e), "zzabc");
}

// Thousands of random commands over a text with tabs, blanks, brackets and long lines; undo
// back to the start must give the original text byte for byte, and redo the final text.
TEST_F(CommandSet, RandomCommandsUndoToTheOriginal) {
    std::string original;
    // The fixed seed makes a failing run repeatable. The generator is not seeded again per round,
    // so each round gets a different sequence of commands.
    std::mt19937 rng(20240601);
    for (int i = 0; i < 60; ++i) {
        std::string line;
        int n = int(rng() % 50);
        // The length is given because the text holds zero bytes, at which a plain literal would be
        // cut off. The 18 bytes are the 17 written ones plus the literal's own terminator.
        for (int k = 0; k < n; ++k) line += std::string(" \tab(){}xyz_0'\"\xe9\0", 18)[rng() % 18];
        // Every kind of line end, and none after the last line: undo must give them back too.
        const char* ends[] = {"\n", "\r\n", "\r"};
        original += line + (i < 59 ? ends[rng() % 3] : "");
    }
    // Undo and Redo are in the list themselves, so new edits also follow on partly undone history.
    const int commands[] = {C::CursorLeft,
                            C::CursorRight,
                            C::WordLeft,
                            C::WordRight,
                            C::LineStart,
                            C::LineEnd,
                            C::LineUp,
                            C::LineDown,
                            C::PageUp,
                            C::PageDown,
                            C::TextStart,
                            C::TextEnd,
                            C::Backspace,
                            C::Delete,
                            C::BackTab,
                            C::DeleteWordLeft,
                            C::DeleteWordRight,
                            C::DeleteToLineStart,
                            C::DeleteToLineEnd,
                            C::DeleteLine,
                            C::NewLine,
                            C::InsertLineAbove,
                            C::Tab,
                            C::RestoreLine,
                            C::CopyBlock,
                            C::MoveBlock,
                            C::AlignIndent,
                            C::CenterLines,
                            C::LowerCase,
                            C::UpperCase,
                            C::ToggleCase,
                            C::Indent,
                            C::Unindent,
                            C::Reformat,
                            C::DeleteBlock,
                            C::MatchBracket,
                            C::BlockBegin,
                            C::BlockEnd,
                            C::ToggleAutoIndent,
                            C::ToggleRealTabs,
                            C::ToggleInsert,
                            C::Undo,
                            C::Redo};
    // The same text is run with the default options, with word wrap, and with wrap, reflow and
    // kept trailing blanks.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto e = engineWith(original);
        e->viewHeight = 7;
        if (round == 1) e->options |= kWordWrap;
        if (round == 2) e->options |= kWordWrap | kReflow | kKeepTrailing;
        // Generated lines have up to 49 characters, so many of them are already beyond this margin
        // when wrapping or reformatting meets them.
        e->rightMargin = 30;
        for (int step = 0; step < 2500; ++step) {
            // Out of ten steps, about four type a character, one sets a block, one inserts text
            // with mixed line ends and four run a command.
            int what = int(rng() % 10);
            if (what < 4) {
                e->InsertChar("abc (){} \t'x_"[rng() % 13], 0);
            } else if (what == 4) {
                int a = int(rng() % 20), b = int(rng() % 20);
                // The two ends are drawn independently: the block may run backwards, and its
                // columns may lie past the end of a short line.
                long la = 1 + long(rng() % e->lineCount()), lb = 1 + long(rng() % e->lineCount());
                e->SetBlock(a, la, b, lb);
            } else if (what == 5) {
                e->InsertText("p\nq\r\nr", 6);
            } else {
                e->Command(commands[rng() % (sizeof commands / sizeof *commands)], int(rng() % 2));
            }
            // Checked after every step, so a broken limit stops the test at the step that caused
            // it and not at the final comparison.
            ASSERT_GE(e->lineCount(), 1);
            ASSERT_LE(e->lineLength(), 1023);
        }
        // The random commands include ToggleInsert, and this default is shared outside the engine;
        // it is set back so that the next round starts in insert mode.
        engineDefaults().insertMode = 1;
        e->Command(C::LineDown, 0);
        std::string final = e->wholeText();
        int canUndo = 1, steps = 0;
        while (canUndo && steps < 100000) {
            e->Command(C::Undo, 0);
            e->store()->getUndoState(&canUndo, nullptr);
            ++steps;
        }
        EXPECT_EQ(e->wholeText(), original);
        EXPECT_FALSE(e->isModified());
        int canRedo = 1;
        // Allows at most five calls more than there were undo steps: after 3 undos the counter is
        // tested from 3 down to -4, which is 8 calls. This ends the loop if redo never reports its
        // end.
        while (canRedo && steps-- > -5) {
            e->Command(C::Redo, 0);
            e->store()->getUndoState(nullptr, &canRedo);
        }
        EXPECT_EQ(e->wholeText(), final);
    }
}

}  // namespace
