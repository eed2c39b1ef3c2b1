/*
 * Maps each directive spelling to the numeric code that selects its behaviour, with many spellings
 * sharing one code. It is pure data, read in order up to an entry without a name.
 */
#include "assembler/asm.h"

namespace dunmark {

struct DirectiveEntry {
    // Points to a string literal, so it needs no freeing. Null marks the end of the table.
    const char* name;
    // The high byte is the symbol kind and the low byte tells directives apart: EQU's 0xB62E
    // masked with dir::kKindMask gives 0xB600, dir::kTakesLabel.
    uint32_t code;
};

// A const array at namespace scope is private to its source file unless declared extern, and other
// sources reach the table by this name.
extern const DirectiveEntry kDirectives[];
// Order matters where a name occurs twice: BYTE keeps 0x8616 and GLOBAL keeps 0x8620, so moving
// their later entries up would change what they mean. Codes are written as plain numbers, so the
// compiler does not check them against directive_codes.h, and a change there must be repeated
// here. A new spelling of an existing directive needs only another entry with the same code, as
// IFNZ and COND do with IF's 0x8621. Add entries before the null one, because the extern
// declaration gives no array size.
const DirectiveEntry kDirectives[] = {
    {"EXITM", 0x8603}, {"MACEXIT", 0x8603}, {"LOCAL", 0x8604},
    {"PAGE", 0x8608}, {"PAG", 0x8608}, {"$EJECT", 0x8608}, {"EJECT", 0x8608}, {"SKIP", 0x8608},
    {"LIST", 0x8609}, {"XLIST", 0x860A}, {"NOLIST", 0x860A}, {"NLIST", 0x860A},
    {"TITLE", 0x860B}, {"TTL", 0x860B}, {"NAM", 0x860B}, {"HEADING", 0x860B},
    {"SUBTITLE", 0x860C}, {"SUBTTL", 0x860C}, {"STTL", 0x860C}, {"SUBHL", 0x860C}, {"$TITLE", 0x860C},
    {"PRINTX", 0x860D}, {"PRINT", 0x860D}, {"SFCOND", 0x860E}, {"NCLIST", 0x860E},
    {"LFCOND", 0x860F}, {"CLIST", 0x860F}, {"TFCOND", 0x8610}, {"XALL", 0x8611},
    {"LALL", 0x8612}, {"MLIST", 0x8612}, {"SALL", 0x8613}, {"MNLIST", 0x8613}, {"MACLIST", 0x8615},
    {"BYTE", 0x8616},
    {"DB", 0x8617}, {"DEFB", 0x8617}, {"DEFM", 0x8617}, {"FCB", 0x8617}, {"FCC", 0x8617},
    {"STRING", 0x8617}, {"ASCII", 0x8617}, {"DCB.B", 0x8617},
    {"DC", 0x8618}, {"DEFC", 0x8618}, {"DZ", 0x8619}, {"DEFZ", 0x8619}, {"ASCIZ", 0x8619},
    {"DW", 0x861A}, {"DEFW", 0x861A}, {"FDB", 0x861A}, {"WORD", 0x861A}, {"DCB.W", 0x861A},
    {"DL", 0x861B}, {"DWORD", 0x861B}, {"LONG", 0x861B}, {"LWORD", 0x861B}, {"DCB.L", 0x861B},
    {"DF", 0x861C},
    {"DS", 0x861D}, {"RMB", 0x861D}, {"DEFS", 0x861D}, {"BLKB", 0x861D}, {"BLOCK", 0x861D},
    {"BLKW", 0x861E}, {"DEFWS", 0x861E}, {"BSS", 0x861F}, {"GLOBAL", 0x8620},
    {"IF", 0x8621}, {"IFN", 0x8621}, {"IFNZ", 0x8621}, {"IFT", 0x8621}, {"COND", 0x8621},
    {"IFTRUE", 0x8621}, {"IFNFALSE", 0x8621},
    {"ELSE", 0x8622}, {"ELIF", 0x8623}, {"ELSEIF", 0x8623}, {"ENDIF", 0x8624}, {"ENDC", 0x8624},
    {"IFF", 0x8625}, {"IFE", 0x8625}, {"IFZ", 0x8625}, {"IFNTRUE", 0x8625}, {"IFFALSE", 0x8625},
    {"IF1", 0x8626}, {"IF2", 0x8627}, {"IFDEF", 0x8628}, {"IFNDEF", 0x8629}, {"IFB", 0x862A},
    {"IFNB", 0x862B}, {"IFIDN", 0x862C}, {"IFSAME", 0x862C}, {"IFNDIFF", 0x862C},
    {"IFDIF", 0x862D}, {"IFDIFF", 0x862D}, {"IFNSAME", 0x862D},
    {"EQU", 0xB62E}, {"EQUATE", 0xB62E},
    {"PUBLIC", 0x862F}, {"ENTRY", 0x862F}, {"XDEF", 0x862F}, {"GLB", 0x862F},
    {"EXTERN", 0x8630}, {"EXTRN", 0x8630}, {"EXT", 0x8630}, {"EXTERNAL", 0x8630}, {"XREF", 0x8630},
    {"EXTBYTE", 0x8631},
    {"DEFL", 0xB632}, {"ASET", 0xB632}, {"=", 0xB632}, {"VAR", 0xB632}, {"TEQ", 0xB632},
    {"INPUT", 0xB633}, {"ASEG", 0x8634}, {"ABS", 0x8634}, {"CSEG", 0x8635}, {"PROG", 0x8635},
    {"DSEG", 0x8636}, {"DATA", 0x8636}, {"BSEG", 0x8637}, {"COMMON", 0x8638},
    {"ORG", 0x8639}, {"ORIGIN", 0x8639}, {"PHASE", 0x863A}, {"DEPHASE", 0x863B},
    {"DEFSEG", 0x863C}, {"SEG", 0x863D}, {"ALIGN", 0x863E}, {"RADIX", 0x863F},
    {"COMMENT", 0x8640}, {"INCLUDE", 0x8641}, {"$INCLUDE", 0x8641}, {"MACLIB", 0x8642},
    {"NAME", 0x8643}, {"MODULE", 0x8643}, {"ENDMOD", 0x8644}, {"END", 0x8645},
    {"LLCHAR", 0x8646}, {"FILLCHAR", 0x8647}, {"LINKFILL", 0x8647}, {"PRTCTRL", 0x8648},
    {"ALLPUBLIC", 0x8649}, {"DEBUG", 0x864A}, {"STRUCT", 0x864B}, {"OBJCMT", 0x864C},
    {"ERROR", 0x864D}, {"WARN", 0x864E}, {"TSTATE", 0x864F}, {"BINCLUDE", 0x8650},
    {"FATAL", 0x8651}, {"MSG", 0x8652}, {"EXTREF", 0x8653}, {"PAGE0", 0x8654}, {"LLEN", 0x8655},
    {"WARNIFFALSE", 0x8656}, {"ERRIFFALSE", 0x8657},
    // later duplicates of a name are not entered: the first entry counts
    {"BYTE", 0x8617}, {"GLOBAL", 0x862F},
    {"IRP", 0x9601}, {"IRPC", 0x9602}, {"MACRO", 0x9605}, {"REPT", 0x9607},
    {"ENDM", 0xA606}, {"MEND", 0xA606}, {"MACEND", 0xA606},
    {"Rabbit", 0x865A}, {"Z180", 0x865B}, {"3000A", 0x865C},
    {nullptr, 0},
};

}  // namespace dunmark
