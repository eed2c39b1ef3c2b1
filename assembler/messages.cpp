/*
 * Turns a message number and at most one argument into the text shown to the user. The texts sit
 * in one constant table; a lookup finds a row by its number, and the formatter cuts that text at
 * its placeholder and joins the argument in. An unknown number gives a null pointer from the
 * lookup and an empty string from the formatter, so callers can tell the two apart from a real
 * text. Nothing here prints, counts errors or changes shared state, so calls may come in any
 * order.
 */
#include "assembler/asm.h"

namespace dunmark {

namespace {

// One row of the table. A text may hold one placeholder at the most: formatMessage replaces a
// single one and would leave a second in the output as it stands.
struct Message {
    // The key of the row. Numbers need not be contiguous: 5 to 9 and 51, for example, have no row.
    int number;
    // Either plain text, or text with "%s" for the whole argument or "%.1s" for its first
    // character; no other format is understood.
    const char* text;
};

// Rows are found by number, not by position, so a new row can go anywhere, but a second row with
// the same number would be hidden by the first. The number's range matters too: the -W option
// accepts only 175 to 199 for suppression. Rows 75, 199, 247 and 301 are a bare placeholder, so
// the caller's argument is the whole message.
const Message kMessages[] = {
    {1, "Unknown command line sub-option '%s'"},
    {2, "Unknown command line option '%.1s'"},
    {3, "Illegal command line syntax '%s'"},
    {4, "Too many -i include paths"},
    {10, "Label '%s' is already defined"},
    {11, "'%s' is an illegal module name"},
    {12, "Segment '%s' is already defined"},
    {13, "ORG expression in different segment"},
    {14, "ORG in relative segment must be to higher address"},
    {15, "Segment '%s' is not defined"},
    {16, "'%s' is an illegal segment name"},
    {17, "'%s' is an illegal segment class"},
    {18, "Only one segment class may be specified"},
    {19, "Segment's %s cannot be redefined"},
    {20, "Illegal character in numeric constant '%s'"},
    {21, "Absolute result required here"},
    {22, "Parenthesis mismatch in expression"},
    {23, "Label not allowed here.  '%s' ignored"},
    {24, "Unterminated string constant"},
    {25, "Maximum string length is exceeded"},
    {26, "String constant is not allowed here"},
    {27, "'%s' is not a valid symbol or label"},
    {28, "'%s' is an illegal common segment name"},
    {29, "/'s required around common name"},
    {30, "Symbol '%s' is not defined"},
    {31, "'%s' is not an opcode or macro definition"},
    {32, "Illegal character in floating point constant '%s'"},
    {33, "Comma expected before '%s'"},
    {34, "Parenthesis is out of place in expression"},
    {35, "Operator is out of place in expression"},
    {36, "Parenthesis is expected before '%s'"},
    {37, "Out of external expression memory"},
    {38, "Broken T6A84 instruction which is not emulated"},
    {39, "Reference to (HL) is not guaranteed to occur in all Rabbit 2000 revisions"},
    {40, "Illegal division by 0 in expression"},
    {41, "Illegal expression syntax"},
    {42, "Constant or expression is required"},
    {43, "Byte value is required"},
    {44, "Absolute value is expected.  0 used"},
    {45, "Illegal value used here"},
    {46, "Undefined expression.  0 will be used"},
    {47, "Relative branch is out of range"},
    {48, "Floating point constant over/underflow in .DF"},
    {49, "Illegal instruction for selected CPU"},
    {50, "Illegal use of indirect register"},
    {52, "Illegal use of index register"},
    {53, "Dangling comma at end of line"},
    {54, "Absolute or relative expression expected"},
    {55, "Opcode requires no operands"},
    {56, "Illegal operand for opcode"},
    {57, "One or more operands is expected"},
    {58, "Illegal use of register"},
    {59, "Illegal condition for JP, RET or CALL"},
    {60, "Illegal condition for JR"},
    {61, "Illegal value used for opcode operand"},
    {62, "Illegal use of flag in operand"},
    {63, "Too many macro parameters in definition"},
    {64, "Illegal macro parameter '%s'"},
    {65, ".MACRO requires a label for the name"},
    {66, "Illegal opcode or pseudo opcode within .STRUCT"},
    {67, "Macro argument bracket mismatch"},
    {68, ".ENDM used outside of macro definition"},
    {69, "Illegal escape sequence"},
    {70, "A character or symbol is expected"},
    {71, "A macro argument is expected"},
    {72, "Bracket < expected"},
    {73, "Pseudo opcode allowed only within macro"},
    {74, "Word value is required"},
    {75, "%s"},
    {78, ".ELIF without opening .IF"},
    {79, "Illegal use of .ELSE"},
    {80, ".ELSE without opening .IF"},
    {81, ".ENDIF without opening conditional"},
    {83, ".PHASE is not nestable"},
    {84, ".DEPHASE without opening .PHASE"},
    {85, "Illegal expression for .END"},
    {86, "Illegal redefinition of external '%s'"},
    {87, "Opcode requires (IX) or (IY)"},
    {90, "Label expected in place of '%s'"},
    {91, "Illegal use of external symbol"},
    {92, "Symbol '%s' defined in a page 0 segment is not defined in page 0"},
    {93, "Source line requires a label"},
    {94, "ON or OFF is expected"},
    {95, "An = is expected"},
    {96, "Byte external has word index.  Declare as EXTERN sooner in source"},
    {97, "Prefix opcode '%s' requires opcode to modify"},
    {98, "Duplicate or conflicting prefix '%s'"},
    {99, "Opcode does not allow specified prefix(s)"},
    {100, "Illegal opcode or pseudo opcode syntax"},
    {101, "Linker resolved expression is required"},
    {110, ".MODULE is not nestable"},
    {111, "Module '%s' is already defined"},
    {112, ".ENDMOD without .MODULE"},
    {113, "Multiple program entry points specified"},
    {114, "Code was generated outside of a module"},
    {176, "Label '%s' should have a :"},
    {177, "Extra or illegal characters on source line"},
    {178, "Macro name '%s' should not have a :"},
    {179, ".END is not at end of source file"},
    {180, ".PUBLIC '%s' was not defined"},
    {181, ".END is ignored in .INCLUDE file"},
    {182, "Pseudo opcode must be at module start"},
    {183, "Ambiguous label or register/flag '%s' referenced"},
    {184, "Dunmark-Rabbit emulated Z180 CALL instruction"},
    {185, "Program label '%s' has a different address after pass 1"},
    {186, "Index offset not in 8-bit range: -128 to 127"},
    {187, "Questionable use of XPC in Rabbit 4000/5000 mode"},
    {199, "%s"},
    {200, "Cannot find or open source file '%s'"},
    {201, "Cannot find or open .INCLUDE file '%s'"},
    {202, "Unexpected end of file reached"},
    {203, "Cannot create file '%s'"},
    {204, "Cannot create file '%s'"},
    {205, "Absolute segments overlap"},
    {206, "ABSOLUTE and BANKED segments cannot have attributes"},
    {207, "Writing or closing file '%s'"},
    {208, "No source file was specified"},
    {209, "Cannot find or open indirect file '%s'"},
    {210, "Indirect command file is not nestable"},
    {211, "Segment '%s' exceeds 1MB"},
    {230, "End of source file reached in .IF or .STRUCT"},
    {231, "End of source file reached in .COMMENT"},
    {232, "End of source file reached in .MACRO"},
    {233, "Maximum .IF nesting exceeded"},
    {240, "Cannot find or open MAKE file '%s'"},
    {241, "Cannot find or open source file '%s' in MAKE"},
    {242, "Cannot find dependency file '%s' in MAKE"},
    {243, "Maximum command line labels exceeded"},
    {244, "MAKE cannot find or execute BRANTEL"},
    {245, "More passes required to locate symbols"},
    {246, "%s stack under/over-flow"},
    {247, "%s"},
    {248, "Cannot use -s and this pseudo opcode"},
    {249, "Listing must be written to a disk file"},
    {250, "Internal error.  Contact Tarnwick, Inc"},
    {251, "Symbol table is full"},
    {252, "Out of memory storing macro text"},
    {253, "Cannot allocate OS memory"},
    {254, "Out of memory during assembly"},
    {255, "More than 50 errors in this source file"},
    {256, "Source line exceeds 511 characters"},
    {301, "%s"},
};

}  // namespace

// The result points to a string literal: it stays valid for the whole run and must not be freed. A
// number without a row gives nullptr, which the caller has to test before use.
const char* messageText(int number) {
    // A linear scan that stops at the first match, so the table needs no sorting.
    for (const auto& m : kMessages)
        if (m.number == number) return m.text;
    return nullptr;
}

// The table has no end marker row, so the division gives the exact number of messages and follows
// the table when rows are added.
int messageCount() { return static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0])); }

// The message with its one argument put in place of "%s" (or the first character for "%.1s").
// The argument is never read as a format.
std::string formatMessage(int number, const std::string& arg) {
    const char* t = messageText(number);
    // This test must come before the copy below, because building a std::string from a null
    // pointer is undefined.
    if (!t) return std::string();
    std::string s = t;
    // The one-character form is tried first. Number 2 with "Jfoo" finds it at 29 and gives
    // "Unknown command line option 'J'".
    size_t p = s.find("%.1s");
    // The 4 skips the length of "%.1s". An empty argument is fine here: substr(0, 1) of it is
    // empty and does not throw.
    if (p != std::string::npos) return s.substr(0, p) + arg.substr(0, 1) + s.substr(p + 4);
    p = s.find("%s");
    // For number 10 with "LOOP" the placeholder is at 7, so "Label '" + "LOOP" + "' is already
    // defined" are joined; the 2 skips "%s".
    if (p != std::string::npos) return s.substr(0, p) + arg + s.substr(p + 2);
    // A text without a placeholder drops whatever argument was passed.
    return s;
}

}  // namespace dunmark
