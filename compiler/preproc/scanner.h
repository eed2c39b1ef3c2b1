#pragma once
// The C token scanner: cuts preprocessed lines into tokens for the parser and types constants.
#include "compiler/preproc/preproc_host.h"

#include <cstdint>
#include <string>

namespace pelcor {

// Character classes of the scanner.
enum CharClass : unsigned char {
    ccIdentifier = 0,
    ccDigit = 1,
    ccOperator = 2,
    ccPunctuation = 3,
    ccBlank = 4,
    ccOther = 5,
    ccQuote = 6,
    ccIllegal = 7,
    ccLineEnd = 8,
    ccEndOfFile = 9,
};
CharClass charClass(int c);
inline bool isIdentStart(int c) { return charClass(c) == ccIdentifier; }
inline bool isIdentChar(int c) { return c >= 0 && c < 256 && charClass(c) <= ccDigit; }

// Token kinds returned by nextToken.
enum TokenKind {
    tkIdentifier = 1,
    tkPunctuation = 3,
    tkOperator = 4,
    tkConstant = 5,
    tkString = 6,
    tkLineEnd = 7,
    tkEndOfFile = 8,
    tkBadConstant = -5,
    tkBadString = -6,
    tkEndInComment = -8,
};

// Warnings for constants that lose their value; the message table carries their texts.
enum ScannerWarning {
    msgConstantTruncated = 791,  // "Constant exceeds 32 bits and is truncated"
    msgOctalDigit = 792,         // "Digit 8 or 9 in octal constant"
};

struct Token {
    int kind = 0;
    std::size_t start = 0;  // in the current line
    std::size_t length = 0;
    std::uint32_t line = 0;
    // Constants: the value (integers), the float, the size in bytes and the type code
    // ('C' 'c' 'I' 'i' 'L' 'l' 'F').
    std::uint32_t value = 0;
    float floatValue = 0;
    int size = 0;
    char type = 0;
    // String literals: the bytes with the closing NUL, and whether the literal is far. A wide
    // literal (L"...") holds each element as two bytes, low byte first, the NUL too.
    std::string literal;
    bool far = false;
    bool wide = false;
};

// Where the scanner gets its next preprocessed line (the preprocessor's scanLine).
class LineSource {
public:
    virtual ~LineSource() = default;
    // false at the end of the main file.
    virtual bool nextProgramLine(std::string& text, std::uint32_t& line) = 0;
};

class Scanner {
public:
    // lines may be null: then the scanner reads only the text given to setLine (an #if line).
    Scanner(Diagnostics& diagnostics, LineSource* lines);

    void setFarPointers(bool on) { farPointers_ = on; }
    void setLine(const std::string& text, std::uint32_t line);
    // Forgets the current line: the next token comes from the next line of the source.
    void reset() { restoreState(State{}); }
    // Reads the next line from the line source; false at the end of the file.
    bool nextLine();

    int nextToken();
    const Token& token() const { return token_; }
    std::string tokenText() const { return line_.substr(token_.start, token_.length); }
    const std::string& lineText() const { return line_; }
    std::uint32_t lineNumber() const { return lineNumber_; }

    // The scanner's own position, for the parser's trial parses (the source reader and the
    // preprocessor keep theirs).
    struct State {
        std::string line;
        std::size_t pos = 0;
        std::uint32_t lineNumber = 0;
        bool lineEndGiven = true;
        bool atEnd = false;
        Token token;
    };
    State saveState() const { return {line_, pos_, lineNumber_, lineEndGiven_, atEnd_, token_}; }
    void restoreState(const State& s) {
        line_ = s.line;
        pos_ = s.pos;
        lineNumber_ = s.lineNumber;
        lineEndGiven_ = s.lineEndGiven;
        atEnd_ = s.atEnd;
        token_ = s.token;
    }

    // -P output: the next program line, with the "%4u: " prefix when numbered, ending in CR LF.
    // Returns true at the end of the main file (out is then empty).
    bool preprocessLine(bool numbered, std::string& out);

private:
    int scanNumber();
    // wide: after an L prefix, whose elements are the target's wchar_t (unsigned int).
    int scanQuoted(bool farLiteral, bool wide = false);
    int scanCharacter(bool wide = false);
    // An escape sequence's value, at most 255 (0xFFFF for a wide literal's element).
    bool readEscape(unsigned& out, bool wide = false);
    void report(int number, const std::vector<MessageArg>& args = {});

    Diagnostics& diagnostics_;
    LineSource* lines_;
    std::string line_;
    std::size_t pos_ = 0;
    std::uint32_t lineNumber_ = 0;
    bool lineEndGiven_ = true;
    bool atEnd_ = false;
    bool farPointers_ = false;
    Token token_;
};

}  // namespace pelcor
