/*
 * Feeds bytes one at a time to a TerminalBuffer and compares the stored text, the column, the
 * counters and AddChar's answers with expected values. feed() turns the answers into a string of
 * 0s and 1s that lines up with the input, and expectInvariants() checks that length, end, the
 * closing zero and lineCount still agree. The tests cover the shaping of bytes into lines, the
 * dropping of old lines at the line limit or in a nearly full block, and what clearing resets.
 * Wrap width, line limit and CR handling are fields of the buffer, set before its first byte.
 */
#include "debugger/core/terminal_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/messagebox.h"

namespace {

// Feeds the bytes and answers which of them reported a line end ('1') or not ('0').
std::string feed(TerminalBuffer& b, const std::string& bytes) {
    std::string results;
    for (unsigned char c : bytes) results += b.AddChar(c) ? '1' : '0';
    return results;
}

void expectInvariants(TerminalBuffer& b) {
    // Strictly less, because text[length] must still hold the closing zero. A failure returns from
    // this helper before the reads below can leave the block; the calling test goes on.
    ASSERT_LT(b.length, b.capacity);
    EXPECT_EQ(b.end, b.text + b.length);
    EXPECT_EQ(b.text[b.length], 0);
    int lf = 0;
    for (int i = 0; i < b.length; ++i) lf += b.text[i] == '\n';
    // Only LF counts, so "a\r\nb" is one line and an unfinished last line is none.
    EXPECT_EQ(lf, b.lineCount);
}

struct Case {
    const char* name;
    int wrap;
    bool crBeforeLF;
    std::string input;
    std::string text;     // what the buffer holds afterwards
    std::string results;  // AddChar's answers, one per input byte
    // Stays 0 when wrapping is off. A BS over a line end does not work it out again: "ab\n\b"
    // leaves "ab" with column 0.
    int column;
};

TEST(TerminalBuffer, ShapesReceivedBytesIntoLines) {
    const std::string a80(80, 'a');
    // A wrap is reported as a line end when a printable character causes it, but not when a TAB
    // does: 79 x and a TAB answer 80 zeros. The Ctrl-Z literal is split because "\x1ae" would be
    // read as one longer hex escape.
    const std::vector<Case> cases = {
        {"LF stored as CR LF", 80, true, "a\nb", "a\r\nb", "010", 1},
        {"LF alone without CR before LF", 80, false, "a\nb", "a\nb", "010", 1},
        {"a received CR is ignored", 80, true, "a\rb", "ab", "000", 2},
        {"other control characters are ignored", 80, true, std::string("\x01\x0b\x1b\x1f", 4), "",
         "0000", 0},
        {"80th character wraps, 81st starts the next line", 80, true, a80 + "b", a80 + "\r\nb",
         std::string(79, '0') + "10", 1},
        {"a wrap ends in one CR LF also without CR before LF", 80, false, a80 + "b", a80 + "\r\nb",
         std::string(79, '0') + "10", 1},
        {"TAB at column 0 gives 8 spaces", 80, true, "\t", std::string(8, ' '), "0", 8},
        {"TAB at column 5 moves to 8", 80, true, "abcde\t", "abcde   ", "000000", 8},
        {"TAB at column 8 moves to 16", 80, true, "abcdefgh\t", "abcdefgh" + std::string(8, ' '),
         "000000000", 16},
        {"TAB at column 79 stores one space and wraps", 80, true, std::string(79, 'x') + "\t",
         std::string(79, 'x') + " \r\n", std::string(80, '0'), 0},
        {"wrap width 0 never wraps", 0, true, std::string(100, 'y'), std::string(100, 'y'),
         std::string(100, '0'), 0},
        {"BS on an empty text", 80, true, "\b", "", "0", 0},
        {"BS after CR LF removes both and the line", 80, true, "ab\n\b", "ab", "0010", 0},
        {"BS removes the last character", 80, true, "abc\b", "ab", "0000", 2},
        {"BEL stores nothing", 80, true, "a\a", "a", "00", 1},
        {"Ctrl-Z clears and reports", 80, true,
         "ab\ncd\x1a"
         "e",
         "e", "0010010", 1},
        {"bytes above 127 are printable", 80, true, "\x80\xff", "\x80\xff", "00", 2},
    };
    auto beeps = 0;
    auto old = SetBeepHook([&](unsigned) { ++beeps; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalBuffer b;
        b.wrapWidth = c.wrap;
        b.crBeforeLF = c.crBeforeLF;
        EXPECT_EQ(feed(b, c.input), c.results);
        EXPECT_EQ(b.Text(), c.text);
        EXPECT_EQ(b.column, c.column);
        expectInvariants(b);
    }
    // The hook holds a reference to the local beeps, so it must be gone before the test returns.
    SetBeepHook(old);
    EXPECT_EQ(beeps, 1);
}

TEST(TerminalBuffer, KeepsTheLineLimitAndTheBlockSize) {
    struct Limit {
        const char* name;
        int wrap;
        int limit;
        std::string input;
        int lines;
        std::string startsWith;
    };
    // Lines "L0\n" .. "L250\n": the 251st line end drops the oldest line.
    std::string numbered;
    for (int i = 0; i <= 250; ++i) numbered += "L" + std::to_string(i) + "\n";
    // With limit 3, five line ends drop "a" and "b" and the text starts at "c". At width 4, twelve
    // letters wrap three times, and limit 2 drops "abcd".
    const std::vector<Limit> cases = {
        {"251 line ends keep 250 lines", 80, 250, numbered, 250, "L1\r\n"},
        {"250 line ends keep them all", 80, 250, numbered.substr(0, numbered.find("L250")), 250,
         "L0\r\n"},
        {"a smaller limit", 80, 3, "a\nb\nc\nd\ne\n", 3, "c\r\n"},
        {"wrapped lines count as lines", 4, 2, "abcdefghijkl", 2, "efgh\r\n"},
    };
    for (const Limit& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalBuffer b;
        b.wrapWidth = c.wrap;
        b.lineLimit = c.limit;
        feed(b, c.input);
        EXPECT_EQ(b.lineCount, c.lines);
        // rfind with position 0 looks at the start only, which makes it a prefix test.
        EXPECT_EQ(b.Text().rfind(c.startsWith, 0), 0u) << b.Text().substr(0, 20);
        expectInvariants(b);
    }

    // Without wrapping a text with no line end that reaches capacity - 16 bytes is emptied
    // before the next character is stored.
    TerminalBuffer b;
    b.wrapWidth = 0;
    for (int i = 0; i < 31984; ++i) b.AddChar('z');
    EXPECT_EQ(b.length, 31984);
    b.changed = false;
    EXPECT_FALSE(b.AddChar('q'));
    EXPECT_EQ(b.Text(), "q");
    EXPECT_TRUE(b.changed);

    // A near-full block with lines drops the oldest one per character and never overflows,
    // whatever the mix.
    TerminalBuffer small(64);
    // 64 bytes can never hold 1000 line ends, so here lines are dropped for lack of room alone.
    small.lineLimit = 1000;
    small.wrapWidth = 3;
    small.crBeforeLF = false;
    for (int i = 0; i < 2000; ++i) {
        small.AddChar(static_cast<unsigned char>("\n\t x\b"[i % 5]));
        expectInvariants(small);
        // Compares with the size asked for above, not with the buffer's own capacity field.
        ASSERT_LE(small.length, 63);
    }
}

TEST(TerminalBuffer, ClearAndTheCounters) {
    TerminalBuffer b;
    feed(b, "ab\t");  // the tab's six spaces count as received characters
    EXPECT_EQ(b.received, 2u + 1 + 6);
    EXPECT_EQ(feed(b, std::string(72, 'c')).back(), '1');  // the wrap adds its LF
    EXPECT_EQ(b.received, 9u + 72 + 1);
    b.changed = false;
    EXPECT_TRUE(b.AddChar(26));
    EXPECT_EQ(b.Text(), "");
    EXPECT_TRUE(b.changed);
    // 82 and the Ctrl-Z itself: clearing empties the text but keeps the count. The CR stored
    // before an LF is not counted, so "x\n" below adds 2.
    EXPECT_EQ(b.received, 83u);
    feed(b, "x\n");
    b.Clear();
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.lineCount, 0);
    EXPECT_EQ(b.column, 0);
    EXPECT_EQ(b.received, 85u);

    // Text(true) hands the text over and clears the changed flag with it.
    feed(b, "one\ntwo");
    int32_t lines = -1;
    EXPECT_EQ(b.Text(true, &lines), "one\r\ntwo");
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(b.changed);

    // DropFirstLine without a line end empties the text.
    b.DropFirstLine();
    // Text(true) left the text in place, so the first drop still finds a line end and removes
    // "one" with its CR LF.
    EXPECT_EQ(b.Text(), "two");
    b.DropFirstLine();
    EXPECT_EQ(b.Text(), "");
}

}  // namespace
