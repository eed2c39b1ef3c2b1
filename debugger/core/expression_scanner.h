#pragma once
// The scanner of debugger expressions: identifiers, the keyword sizeof, numeric, character and
// string constants, operators and the end of the text. A constant's typed value is left in
// `token`, from which the parser's constant action copies it.
#include <string>

#include "debugger/core/value.h"

// Token codes: four kinds, then one per operator in the order of the operator table.
enum ExpressionToken : int {
    kTokenIdentifier = 0,
    kTokenConstant,
    kTokenSizeof,
    kTokenEnd,
    kTokenQuestion,  // ?
    kTokenColon,     // :
    kTokenOrOr,      // ||
    kTokenAndAnd,    // &&
    kTokenOr,        // |
    kTokenXor,       // ^
    kTokenAnd,       // &
    kTokenEqual,     // ==
    kTokenNotEqual,  // !=
    kTokenLess,      // <
    kTokenGreater,   // >
    kTokenLessEqual,
    kTokenGreaterEqual,
    kTokenShiftLeft,
    kTokenShiftRight,
    kTokenPlus,
    kTokenMinus,
    kTokenStar,
    kTokenSlash,
    kTokenPercent,
    kTokenTilde,
    kTokenNot,
    kTokenAt,
    kTokenLeftBracket,
    kTokenRightBracket,
    kTokenDot,
    kTokenArrow,
    kTokenScope,  // ::
    kTokenLeftParen,
    kTokenRightParen,
    kTokenHash,
    kTokenCount,
    kTokenInvalidCharacter = -1,
    kTokenError = -2,
};

// The operator texts in token order, from kTokenQuestion on.
extern const char* const expressionOperators[];

// Builds the character classes once; later calls do nothing.
void initCharClasses();

class ExpressionScanner {
public:
    // Points the scanner at a text. With `messages` errors show their message boxes; with
    // `bcdFloats` floating constants become BCD reals.
    void Start(const char* text, bool messages, bool bcdFloats);
    int NextToken();
    // At a digit, or a point followed by a digit: the constant's code or kTokenError.
    int ScanNumber();

    value token;
    std::string identifier;
    std::string previousIdentifier;
    const char* position = "";
    const char* tokenStart = "";

private:
    int ScanLiteral();
    int ScanFloating(const char* from);
    int Refuse(bool message);

    bool messages_ = false;
    bool bcdFloats_ = false;
};
