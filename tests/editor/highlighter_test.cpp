// The syntax highlighter's scanner, keywords and runs.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/highlighter.h"

namespace {

struct Token {
    std::string text;
    int category;
};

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
    for (const char* n : std::vector<const char*>{"test.h", "test.inc", "TEST.ASM", "notes",
                                                  "dir.c/readme", nullptr})
        EXPECT_EQ(SHfile::LanguageOf(n), 0) << (n ? n : "null");
}

TEST(Highlighter, NumbersStringsAndComments) {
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
        ASSERT_EQ(got.size(), c.tokens.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.tokens[i].first);
            EXPECT_EQ(got[i].category, c.tokens[i].second);
        }
    }
}

TEST(Highlighter, KeywordsAreWholeWords) {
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
    const std::vector<SHrun>& empty = f.BuildLine(0, "", 0, 0, 1024);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].length, 0);
    EXPECT_EQ(empty[0].background, shInverse(highlightColors()[shBackground]));
}

}  // namespace
