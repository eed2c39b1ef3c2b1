#pragma once
// Syntax highlighting: a table-driven scanner per language (C, assembler) turns one line into
// coloured runs; only a C block comment is carried from line to line.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// A colour as the settings store it: red in bits 0-7, green 8-15, blue 16-23.
using SHrgb = std::uint32_t;
constexpr SHrgb shRgb(int r, int g, int b) { return SHrgb(r) | SHrgb(g) << 8 | SHrgb(b) << 16; }
constexpr SHrgb shInverse(SHrgb c) { return c ^ 0xFFFFFF; }

enum SHcategory {
    shDefault,
    shBackground,
    shID,
    shKeyWord,
    shOperator,
    shInteger,
    shFloat,
    shString,
    shLineComment,
    shBlockComment
};
constexpr int kHighlightColors = 10;
extern const char* const kHighlightKeys[kHighlightColors];
extern const SHrgb kHighlightDefaults[kHighlightColors];

// The current colours, shared by every editor and the options page.
SHrgb* highlightColors();

// The scanner of one language: a start table and continuation tables of 16-bit entries (token
// class in the high byte, next table in the low byte).
class SHlex {
public:
    explicit SHlex(int language);
    // One token at text: its length, and 2 identifier, 4 operator, 5 integer, 6 floating number,
    // 7 string, 8 line comment, or -1 plain text.
    int NextToken(const char* text, int available, int* length) const;
    bool SetClass(const char* pattern, int table, std::uint16_t value);
    int language() const { return language_; }

private:
    int language_;
    std::uint16_t tables_[16][256] = {};
};

class SHkeyword {
public:
    explicit SHkeyword(int language);
    void Add(const std::string& word);
    // Whole words only: a prefix of a keyword is not a keyword.
    bool Find(const char* text, int length) const;

private:
    bool caseSensitive_;
    std::unordered_set<std::string> words_;
};

struct SHrun {
    int offset;  // into the line
    int length;
    SHrgb foreground;
    SHrgb background;
};

// The highlighter of one editor: language from the file name, runs built per painted row.
class SHfile {
public:
    explicit SHfile(const char* fileName);
    // 0 none, 1 C (extension ".c"), 2 assembler (extension starting with a lower-case a).
    static int LanguageOf(const char* fileName);
    int language() const { return lex_.language(); }
    // The runs of one row (grown as the row needs them; rows are as many as the window shows).
    // inComment: the row begins inside a block comment; on return, whether it ends inside one.
    const std::vector<SHrun>& BuildLine(int row, const char* text, int length, int selectionStart,
                                        int selectionLength, bool* inComment = nullptr);
    const std::vector<SHrun>& Row(int row) const { return rows_.at(row); }

    // Whether the line begins inside a block comment; lineText gives the text of each line
    // before it. The states found are kept while textVersion stays; changedFrom (0 for none) is
    // a line whose text may differ from the one seen before, and the states after it are found
    // again.
    bool StartsInComment(long line, const std::function<std::string(long)>& lineText,
                         std::uint64_t textVersion, long changedFrom);

private:
    // Whether a line that begins in the given state ends inside a block comment.
    bool EndsInComment(const char* text, int length, bool inComment) const;
    // The token at text[0 .. available): as NextToken, with "/*" starting a block comment.
    int Token(const char* text, int available, bool& inComment, int* length) const;

    SHlex lex_;
    SHkeyword keywords_;
    std::vector<std::vector<SHrun>> rows_;
    std::vector<bool> startStates_;  // of lines 1, 2, ...
    std::uint64_t seenVersion_ = 0;
};
