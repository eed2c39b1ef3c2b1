// The syntax highlighter's scanner, keywords and runs.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/highlighter.h"

namespace {

struct Token {
    std::string text;
    int category;
};

// Blanks and punctuation come back as tokens too, so the pieces joined give the line again. The
// loop moves on by the length NextToken reports and would never end on a length of 0.
std::vector<Token> scan(const char* file, const std::string& line) {
    SHlex lex(SHfile::LanguageOf(file));
    std::vector<Token> out;
    for (std::size_t p = 0; p < line.size();) {
        int n = 0;
        int c = lex.NextToken(line.data() + p, int(line.size() - p), &n);
        out.push_back({line.substr(p, n), c});
        p += n;
    }
    return out;
}

TEST(Highlighter, LanguagesByExtension) {
    EXPECT_EQ(SHfile::LanguageOf("/src/main.c"), 1);
    EXPECT_EQ(SHfile::LanguageOf("boot.asm"), 2);
    EXPECT_EQ(SHfile::LanguageOf("x.a"), 2);
    // Extensions are compared with their case, and a dot in a folder name is not one. The vector's
    // type is spelled out because a braced list mixing strings and nullptr has no type to deduce.
    for (const char* n : std::vector<const char*>{"test.h", "test.inc", "TEST.ASM", "notes",
                                                  "dir.c/readme", nullptr})
        EXPECT_EQ(SHfile::LanguageOf(n), 0) << (n ? n : "null");
}

TEST(Highlighter, NumbersStringsAndComments) {
    // Some results depend on the language or on what came before: 1e5 is one token in assembler
    // but two in C, where an exponent is taken after a decimal point, as in 1.5e-3. Either quote
    // character ends a string, whichever one opened it.
    struct Case {
        const char* file;
        std::string line;
        std::vector<std::pair<std::string, int>> tokens;
    } cases[] = {
        {"a.c", "0x1F", {{"0x1F", 5}}},
        {"a.c", "12h", {{"12h", 5}}},
        {"a.c", "1.5e-3", {{"1.5e-3", 6}}},
        {"a.c", "1e5", {{"1", 5}, {"e5", 2}}},
        {"a.asm", "1e5", {{"1e5", 5}}},
        {"a.c", ".5", {{".5", 6}}},
        {"a.c", "'a\"b", {{"'a\"", 7}, {"b", 2}}},
        // An escaped quote stays in the string; an escaped backslash does not escape the quote.
        {"a.c", "\"a\\\"b\"", {{"\"a\\\"b\"", 7}}},
        {"a.c", "'\\''", {{"'\\''", 7}}},
        {"a.c", "\"a\\\\\" b", {{"\"a\\\\\"", 7}, {" ", -1}, {"b", 2}}},
        {"a.c", "x //y", {{"x", 2}, {" ", -1}, {"//y", 8}}},
        {"a.c", "a /* b", {{"a", 2}, {" ", -1}, {"/*", 4}, {" ", -1}, {"b", 2}}},
        {"a.asm",
         "ld a,1 ; load",
         {{"ld", 2}, {" ", -1}, {"a", 2}, {",", -1}, {"1", 5}, {" ", -1}, {"; load", 8}}},
        {"a.asm", "$", {{"$", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Token> got = scan(c.file, c.line);
        // This must stop the test on a mismatch, as the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(got.size(), c.tokens.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.tokens[i].first);
            EXPECT_EQ(got[i].category, c.tokens[i].second);
        }
    }
}

TEST(Highlighter, KeywordsAreWholeWords) {
    // The arguments are the language numbers LanguageOf gives. C words must match in case, so
    // While is refused, whereas the assembler takes ld, LD and Ld alike.
    SHkeyword c(1), a(2);
    EXPECT_TRUE(c.Find("while", 5));
    EXPECT_TRUE(c.Find("#include", 8));
    EXPECT_FALSE(c.Find("wh", 2));  // a prefix is not a keyword
    EXPECT_FALSE(c.Find("i", 1));
    EXPECT_FALSE(c.Find("whilex", 6));
    EXPECT_FALSE(c.Find("While", 5));
    for (const char* w : {"ld", "LD", "Ld", ".org", "=", "$INCLUDE", "ORG"})
        EXPECT_TRUE(a.Find(w, int(strlen(w)))) << w;
    EXPECT_FALSE(a.Find(".$include", 9));
}

TEST(Highlighter, RunsCoverLongLinesAndTallWindows) {
    SHfile f("long.c");
    std::string line;
    for (int i = 0; i < 400; ++i) line += "a+1 ";
    const std::vector<SHrun>& runs = f.BuildLine(250, line.data(), int(line.size()), 10, 700);
    int covered = 0;
    // Each run has to start where the one before it ended, so gaps and overlaps both fail, and the
    // total must reach all 1600 characters.
    for (const SHrun& r : runs) {
        EXPECT_EQ(r.offset, covered);
        covered += r.length;
    }
    EXPECT_EQ(covered, int(line.size()));
    EXPECT_GT(runs.size(), 128u);
    // The selected part is in inverted colours, the rest not.
    EXPECT_EQ(runs.front().background, highlightColors()[shBackground]);
    bool inverted = false;
    for (const SHrun& r : runs)
        if (r.offset >= 10 && r.offset < 700 &&
            r.background == shInverse(highlightColors()[shBackground]))
            inverted = true;
    EXPECT_TRUE(inverted);
    // An empty line inside the selection still gives one run, of length 0, which carries the
    // inverted background.
    const std::vector<SHrun>& empty = f.BuildLine(0, "", 0, 0, 1024);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].length, 0);
    EXPECT_EQ(empty[0].background, shInverse(highlightColors()[shBackground]));
}

}  // namespace

// C block comments: coloured as such, carried from line to line, and not found inside strings,
// line comments or after the operator characters before them.
TEST(Highlighter, BlockCommentsRunAcrossLines) {
    SHrgb* colors = highlightColors();
    // The colour table is shared, so the old colour is put back at the end. The checks in between
    // are all EXPECTs, which let a failing test run on to that point.
    const SHrgb saved = colors[shBlockComment];
    colors[shBlockComment] = shRgb(1, 2, 3);
    // The last line opens a comment that stays open: the star of its opening mark cannot also
    // serve to close it.
    const std::vector<std::string> lines = {
        "int a; /* one", "two", "end */ int b;", "x = 1 /* c */ + y;",
        "s = \"/*\"; // /*", "z=/*q*/2;", "/*/ still */"};
    // The parts of each line in the block comment colour.
    const std::vector<std::vector<std::string>> expected = {
        {"/* one"}, {"two"}, {"end */"}, {"/* c */"}, {}, {"/*q*/"}, {"/*/ still */"}};
    SHfile file("m.c");
    bool inComment = false;
    std::vector<bool> starts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // BuildLine reads inComment as the state at the line's start and leaves the state at its
        // end there, so the start has to be noted before the call.
        starts.push_back(inComment);
        std::vector<std::string> parts;
        for (const SHrun& r :
             file.BuildLine(0, lines[i].data(), int(lines[i].size()), -1, 0, &inComment))
            if (r.foreground == colors[shBlockComment]) parts.push_back(lines[i].substr(r.offset, r.length));
        EXPECT_EQ(parts, expected[i]);
    }
    EXPECT_EQ(starts, (std::vector<bool>{false, true, true, false, false, false, false}));

    // A line's start state from the lines before it, found again when the text changed.
    std::vector<std::string> text = lines;
    // Lines are numbered from 1, and text is captured by reference, so the changes made to it
    // below are seen by later calls.
    auto lineText = [&](long l) { return text[std::size_t(l - 1)]; };
    for (long l = 1; l <= long(lines.size()); ++l)
        EXPECT_EQ(file.StartsInComment(l, lineText, 1, 0), starts[std::size_t(l - 1)]) << l;
    text[0] = "int a;";
    EXPECT_TRUE(file.StartsInComment(3, lineText, 1, 0)) << "the same version keeps what it saw";
    EXPECT_FALSE(file.StartsInComment(3, lineText, 1, 1)) << "after a changed line 1";
    text[0] = "/*";
    EXPECT_TRUE(file.StartsInComment(3, lineText, 2, 0)) << "a new version";
    // Assembler has no block comments.
    SHfile asmFile("m.asm");
    EXPECT_FALSE(asmFile.StartsInComment(2, lineText, 1, 0));
    colors[shBlockComment] = saved;
}
