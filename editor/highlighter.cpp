/*
 * Splits a line of C or assembler into tokens and gives each a colour, ready to be painted as
 * runs. BuildLine walks the line through Token, which handles C block comments itself and leaves
 * the rest to the scanner's tables; identifiers and operators are then looked up among the
 * keywords, and runs are cut where a selection begins or ends. The comment state passes from row
 * to row through inComment, so rows must be built from the top down, and StartsInComment supplies
 * it for the first one from a cache of line states.
 */
#include "editor/highlighter.h"

#include <cstring>

const char* const kHighlightKeys[kHighlightColors] = {
    "Default", "Background", "ID", "KeyWord", "Operator", "Integer", "Float", "String",
    "LineComment", "BlockComment"};
const SHrgb kHighlightDefaults[kHighlightColors] = {
    shRgb(0, 0, 0),     shRgb(255, 255, 255), shRgb(0, 0, 255),
    shRgb(0, 128, 0),   shRgb(255, 0, 0),     shRgb(0, 0, 128),
    shRgb(0, 128, 128), shRgb(128, 128, 128), shRgb(128, 128, 255), shRgb(128, 128, 255)};

SHrgb* highlightColors() {
    static SHrgb colors[kHighlightColors] = {
        kHighlightDefaults[0], kHighlightDefaults[1], kHighlightDefaults[2],
        kHighlightDefaults[3], kHighlightDefaults[4], kHighlightDefaults[5],
        kHighlightDefaults[6], kHighlightDefaults[7], kHighlightDefaults[8],
        kHighlightDefaults[9]};
    return colors;
}

namespace {
// entry(4, 2) is 0x0402: class 4, go on in table 2. A zero entry means the character does not
// belong to the token, so a zero low byte needs a non-zero class.
constexpr std::uint16_t entry(int cls, int next) { return std::uint16_t(cls << 8 | next); }
const char* const kCWords[] = {
    "#asm",       "#define",     "#else",     "#elif",      "#endif",   "#error",   "#endasm",
    "#if",        "#ifdef",      "#ifndef",   "#include",   "#line",    "#pragma",  "#undef",
    "void",       "int",         "char",      "short",      "long",     "float",    "double",
    "signed",     "unsigned",    "typedef",   "extern",     "static",   "auto",     "register",
    "far",        "near",        "const",     "volatile",   "restrict", "_stdcall", "_fastcall",
    "_fast",      "_fastint",    "_int",      "_interrupt", "_nmiint",  "_ret",     "_nearcall",
    "_nostep",    "_firstcall",  "struct",    "union",      "enum",     "_nop",     "_di",
    "_ei",        "_halt",       "_slp",      "_ipres",     "_ipset0",  "_ipset1",  "_ipset2",
    "_ipset3",    "_rst28",      "_ldaxpc",   "_ldxpca",    "case",     "default",  "if",
    "switch",     "else",        "while",     "do",         "for",      "goto",     "return",
    "_yield",     "_abort",      "continue",  "break",      "_costate", "__paused", "__init_on",
    "__run_once", "__always_on", "__running", "_waitfor",   "sizeof",   "_asm",     "_inp",
    "_in0",       "_ine",        "_ini",      "_outp",      "_out0",    "_oute",    "_outi",
    "_ROL",       "_ROR",        "_A",        "_BC",        "_DE",      "_HL",      "_BCDE"};
// Each piece but the last ends in a blank, since adjacent literals are joined: without it the last
// word of one line and the first of the next would become one word.
const char* const kAsmWords =
    "A AF BC DE HL IX IY PC SP B C D E H L Z NZ NC PO PE M Rabbit Z180 3000A Z80 64180 8080 8085 "
    "8085Z ADC ALTD "
    "IOE IOI ADD AND BIT BOOL CALL CCF CP CPIR CPL DAA DEC DI DJNZ EI EX EXX HALT IDET IN IM INC "
    "IPSET IPRES IND "
    "INDR IN0 INIR JP JR LCALL LD LDD LDDR LDDSR LDP LDI LDIR LDISR LJP LRET LSDR LSDDR LSIDR LSIR "
    "MLT MUL NEG "
    "NOP OR OTDM OTDMR OTDR OTIM OTIMR OTIR OUT OUT0 OUTD OUTI POP PUSH RDMODE RES RET RETI RETN "
    "RL RLA RLC RLCA "
    "RR RRA RRC RRCA RST SBC SCF SET SLA SLP SRA SRL SUB SETUSR SURES SYSCALL TST TSTIO UMA UMS "
    "XOR";
// The directives occur both plain and with a leading point ($INCLUDE and = only plain).
const char* const kAsmDirectives =
    "TITLE TTL NAM HEADING SUBTITLE SUBTTL STTL SUBHL $TITLE PAGE PAG $EJECT EJECT SKIP LLEN LIST "
    "XLIST NOLIST "
    "NLIST SFCOND NCLIST LFCOND CLIST TFCOND XALL LALL MLIST SALL MNLIST MACLIST PRTCTRL IRP IRPC "
    "ENDM EXITM "
    "MACEXIT LOCAL MACRO MEND MACEND REPT DB DEFB DEFM FCB FCC BYTE STRING ASCII DC DEFC DCB.B DZ "
    "DEFZ ASCIZ DW "
    "DEFW FDB WORD DCB.W DL DWORD LONG LWORD DCB.L DF DS RMB DEFS BLKB BLOCK BLKW DEFWS BSS GLOBAL "
    "IF IFN IFNZ "
    "IFT COND IFTRUE IFNFALSE IFF IFE IFZ IFNTRUE IFFALSE IF1 IF2 ELIF ELSEIF ELSE ENDIF ENDC "
    "IFDEF IFNDEF IFB "
    "IFNB IFIDN IFSAME IFNDIFF IFDIF IFDIFF IFNSAME EQU EQUATE PUBLIC ENTRY XDEF GLB EXTERN EXTRN "
    "EXT EXTERNAL "
    "XREF EXTBYTE EXTREF DEFL ASET VAR TEQ INPUT ALLPUBLIC ASEG ABS BSEG CSEG PROG DSEG DATA PAGE0 "
    "DEFSEG SEG "
    "COMMON ORG ORIGIN PHASE DEPHASE ALIGN PRINTX PRINT FATAL ERROR WARN MSG OBJCMT RADIX COMMENT "
    "INCLUDE "
    "BINCLUDE MACLIB NAME MODULE ENDMOD END LLCHAR FILLCHAR LINKFILL DEBUG STRUCT TSTATE";
}  // namespace

// Table 0 holds the first characters, 1 the rest of an identifier, 2 decimal digits, 3 hexadecimal
// digits, 4 fraction and exponent, 5 strings, 6 operators, 7 the character after a backslash. A
// later call overwrites what an earlier one set, so the order of the calls counts.
SHlex::SHlex(int language) : language_(language) {
    SetClass("_#[AZ][az]", 0, entry(1, 1));
    SetClass("_[AZ][az][09]", 1, entry(1, 1));
    SetClass("[09]", 0, entry(4, 2));
    SetClass("[09]", 2, entry(4, 2));
    SetClass("xX", 2, entry(4, 3));
    SetClass("luLU", 2, entry(4, 2));
    SetClass(".", 2, entry(8, 4));
    SetClass("hH", 2, entry(4, 0));
    SetClass("[09][af][AF]", 3, entry(4, 3));
    SetClass(".", 0, entry(8, 4));
    SetClass("[09]+-Ee]", 4, entry(8, 4));
    SetClass("'\"", 0, entry(0x10, 5));
    SetClass("\t[ \xff]", 5, entry(0x10, 5));
    // The range before this covers the quotes as well, so this has to come second or a string
    // would run to the end of the line.
    SetClass("'\"", 5, entry(0x10, 0));
    SetClass("~!%^&*-=+/<>", 0, entry(2, 6));
    // The slash is missing here though table 0 has it, so it ends a run of operators unless the C
    // entry below takes it.
    SetClass("~!%^&*-=+<>", 6, entry(2, 6));
    if (language == 1) {
        SetClass("/", 6, entry(0x20, 0));
        // A backslash in a string takes the next character with it, a quote too.
        SetClass("\\\\", 5, entry(0x10, 7));
        SetClass("\t[ \xff]", 7, entry(0x10, 5));
    } else if (language == 2) {
        SetClass(";", 0, entry(0x20, 0));
        SetClass("$.@", 1, entry(1, 1));
        // Hexadecimal digits go on in the decimal table because the h comes last: 0FFh goes 0, F,
        // F in table 2 and ends at h.
        SetClass("[09][af][AF]", 2, entry(4, 2));
        SetClass("$.@", 0, entry(0, 1));
    }
}

// True reports a broken pattern: a range not closed, or whose first character is not below its
// last. Entries set before the broken part stay. The table number is not checked and must be 0 to
// 15.
bool SHlex::SetClass(const char* pattern, int table, std::uint16_t value) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    while (*p) {
        if (*p == '[') {
            if (!p[1] || !p[2] || p[3] != ']' || p[1] >= p[2]) return true;
            // An int counter, as a range up to 0xFF would never end with an 8-bit one.
            for (int c = p[1]; c <= p[2]; ++c) tables_[table][c] = value;
            p += 4;
        } else if (*p == '\\') {
            if (!p[1]) return true;
            tables_[table][p[1]] = value;
            p += 2;
        } else {
            tables_[table][*p++] = value;
        }
    }
    return false;
}

int SHlex::NextToken(const char* text, int available, int* length) const {
    *length = 0;
    if (language_ == 0) {
        *length = available;
        return -1;
    }
    if (available <= 0) return -1;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    std::uint16_t e = tables_[0][t[0]];
    if (e == 0) {
        int n = 1;
        while (n < available && tables_[0][t[n]] == 0) ++n;
        *length = n;
        return -1;
    }
    int n = 1;
    // The entry of the last character taken gives the class, so 12.5 starts as an integer and
    // turns to a float at the point. A zero low byte stops the scan behind that character, a zero
    // entry in front of the next.
    while ((e & 0xFF) && n < available) {
        std::uint16_t next = tables_[e & 0x0F][t[n]];
        if (!next) break;
        e = next;
        ++n;
    }
    *length = n;
    switch (e >> 8) {
    case 0x01: return 2;
    case 0x02: return 4;
    case 0x04: return 5;
    case 0x08: return 6;
    case 0x10: return 7;
    case 0x20: *length = available; return 8;
    default: return -1;
    }
}

SHkeyword::SHkeyword(int language) : caseSensitive_(language == 1) {
    if (language == 1) {
        for (const char* w : kCWords) Add(w);
    } else if (language == 2) {
        auto addAll = [&](const char* list, const char* prefix) {
            const char* p = list;
            while (*p) {
                const char* e = std::strchr(p, ' ');
                std::string w = e ? std::string(p, e) : std::string(p);
                if (!(prefix[0] && (w == "$INCLUDE" || w == "="))) Add(prefix + w);
                if (!e) break;
                p = e + 1;
            }
        };
        addAll(kAsmWords, "");
        addAll(kAsmDirectives, "");
        Add("$INCLUDE");
        // A lone = scans as an operator, and BuildLine looks operators up too, so it gets the
        // keyword colour; == is not in the set and stays an operator.
        Add("=");
        addAll(kAsmDirectives, ".");
    }
}

void SHkeyword::Add(const std::string& word) {
    std::string w = word;
    if (!caseSensitive_)
        for (char& c : w)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
    words_.insert(w);
}

bool SHkeyword::Find(const char* text, int length) const {
    std::string w(text, length);
    if (!caseSensitive_)
        for (char& c : w)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return words_.count(w) != 0;
}

int SHfile::LanguageOf(const char* fileName) {
    if (!fileName || !*fileName) return 0;
    const char* slash = std::strrchr(fileName, '/');
    const char* dot = std::strrchr(slash ? slash : fileName, '.');
    if (!dot) return 0;
    if (std::strcmp(dot, ".c") == 0) return 1;
    if (dot[1] == 'a') return 2;
    return 0;
}

SHfile::SHfile(const char* fileName)
    : lex_(LanguageOf(fileName)), keywords_(LanguageOf(fileName)) {}

// Category 9: a block comment, or its part on this line.
int SHfile::Token(const char* text, int available, bool& inComment, int* length) const {
    if (lex_.language() != 1) return lex_.NextToken(text, available, length);
    auto closing = [&](int from) {
        for (int i = from; i + 1 < available; ++i)
            if (text[i] == '*' && text[i + 1] == '/') return i + 2;
        return -1;
    };
    if (inComment || (available >= 2 && text[0] == '/' && text[1] == '*')) {
        const int end = closing(inComment ? 0 : 2);
        inComment = end < 0;
        *length = inComment ? available : end;
        return 9;
    }
    int category = lex_.NextToken(text, available, length);
    // A slash after operator characters begins a line comment, unless a star follows it: then
    // the operators stop there and a block comment begins ("=/*" is "=" and a comment).
    if (category == 4 || category == 8) {
        for (int i = 1; i < *length && i + 1 < available; ++i) {
            if (text[i] != '/') {
                if (!std::strchr("~!%^&*-=+<>", text[i])) break;
                continue;
            }
            if (text[i + 1] == '*') {
                *length = i;
                category = 4;
            }
            break;
        }
    }
    return category;
}

bool SHfile::EndsInComment(const char* text, int length, bool inComment) const {
    for (int p = 0; p < length;) {
        int n = 0;
        Token(text + p, length - p, inComment, &n);
        p += n > 0 ? n : 1;
    }
    return inComment;
}

bool SHfile::StartsInComment(long line, const std::function<std::string(long)>& lineText,
                             std::uint64_t textVersion, long changedFrom) {
    if (lex_.language() != 1 || line < 1) return false;
    if (textVersion != seenVersion_) {
        startStates_.clear();
        seenVersion_ = textVersion;
    }
    if (changedFrom > 0 && startStates_.size() > std::size_t(changedFrom))
        startStates_.resize(std::size_t(changedFrom));
    if (startStates_.empty()) startStates_.push_back(false);
    while (startStates_.size() < std::size_t(line)) {
        const long from = long(startStates_.size());
        const std::string t = lineText(from);
        startStates_.push_back(EndsInComment(t.data(), int(t.size()), startStates_.back()));
    }
    return startStates_[std::size_t(line - 1)];
}

// The reference points into rows_ and holds until a later call rebuilds this row or makes rows_
// grow.
const std::vector<SHrun>& SHfile::BuildLine(int row, const char* text, int length,
                                            int selectionStart, int selectionLength,
                                            bool* inComment) {
    if (row < 0) row = 0;
    if (std::size_t(row) >= rows_.size()) rows_.resize(row + 1);
    std::vector<SHrun>& runs = rows_[row];
    runs.clear();
    const SHrgb* colors = highlightColors();
    const SHrgb background = colors[shBackground];
    // An empty line still gets one run of length 0 to carry its background, and leaves the comment
    // state as it came.
    if (length == 0) {
        runs.push_back(
            {0, 0, colors[shDefault], selectionLength > 0 ? shInverse(background) : background});
        return runs;
    }
    int selStart = selectionLength > 0 ? selectionStart : -1;
    int selRemaining = selectionLength;
    bool comment = inComment && *inComment;
    int p = 0;
    while (p < length) {
        int n = 0;
        int category = Token(text + p, length - p, comment, &n);
        if (n <= 0) n = 1;
        SHrgb c;
        switch (category) {
        case 2: c = keywords_.Find(text + p, n) ? colors[shKeyWord] : colors[shID]; break;
        case 4: c = keywords_.Find(text + p, n) ? colors[shKeyWord] : colors[shOperator]; break;
        case 5: c = colors[shInteger]; break;
        case 6: c = colors[shFloat]; break;
        case 7: c = colors[shString]; break;
        case 8: c = colors[shLineComment]; break;
        case 9: c = colors[shBlockComment]; break;
        default: c = colors[shDefault]; break;
        }
        int r = 0, s = 0;
        if (selRemaining > 0 && selStart >= 0 && selStart < p + n) {
            // r counts the characters before the selection, s the selected ones. A token at 4 of
            // length 6 with a selection at 6 of length 3 gives r = 2 and s = 3, hence runs 4-5,
            // 6-8 and 9.
            r = std::max(0, selStart - p);
            s = std::min(p + n - std::max(selStart, p), selRemaining);
            selStart = std::max(selStart, p) + s;
            selRemaining -= s;
        }
        if (s == 0) {
            runs.push_back({p, n, c, background});
        } else {
            if (r > 0) runs.push_back({p, r, c, background});
            runs.push_back({p + r, s, shInverse(c), shInverse(background)});
            if (r + s < n) runs.push_back({p + r + s, n - r - s, c, background});
        }
        p += n;
    }
    if (inComment) *inComment = comment;
    return runs;
}
