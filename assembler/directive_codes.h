#pragma once
// The codes of the assembler's directives, as the directive table gives them and the statement
// code switches on them. The high byte is the kind of the directive's symbol: most are
// kPlain; kOpensBody directives start a macro or repeat body, kEndsBody ends one, and
// kTakesLabel directives take the line's label as the name they define.

namespace dunmark::dir {

inline constexpr int kKindMask = 0xFF00;
inline constexpr int kPlain = 0x8600, kOpensBody = 0x9600, kEndsBody = 0xA600, kTakesLabel = 0xB600;

inline constexpr int kExitm = 0x8603;        // EXITM
inline constexpr int kLocal = 0x8604;        // LOCAL
inline constexpr int kPage = 0x8608;         // PAGE
inline constexpr int kList = 0x8609;         // LIST
inline constexpr int kXlist = 0x860A;        // XLIST
inline constexpr int kTitle = 0x860B;        // TITLE
inline constexpr int kSubtitle = 0x860C;     // SUBTITLE
inline constexpr int kPrintx = 0x860D;       // PRINTX
inline constexpr int kSfcond = 0x860E;       // SFCOND
inline constexpr int kLfcond = 0x860F;       // LFCOND
inline constexpr int kTfcond = 0x8610;       // TFCOND
inline constexpr int kXall = 0x8611;         // XALL
inline constexpr int kLall = 0x8612;         // LALL
inline constexpr int kSall = 0x8613;         // SALL
inline constexpr int kMaclist = 0x8615;      // MACLIST
inline constexpr int kByte = 0x8616;         // BYTE
inline constexpr int kDb = 0x8617;           // DB
inline constexpr int kDc = 0x8618;           // DC
inline constexpr int kDz = 0x8619;           // DZ
inline constexpr int kDw = 0x861A;           // DW
inline constexpr int kDl = 0x861B;           // DL
inline constexpr int kDf = 0x861C;           // DF
inline constexpr int kDs = 0x861D;           // DS
inline constexpr int kBlkw = 0x861E;         // BLKW
inline constexpr int kBss = 0x861F;          // BSS
inline constexpr int kGlobal = 0x8620;       // GLOBAL
inline constexpr int kIf = 0x8621;           // IF
inline constexpr int kElse = 0x8622;         // ELSE
inline constexpr int kElif = 0x8623;         // ELIF
inline constexpr int kEndif = 0x8624;        // ENDIF
inline constexpr int kIff = 0x8625;          // IFF
inline constexpr int kIf1 = 0x8626;          // IF1
inline constexpr int kIf2 = 0x8627;          // IF2
inline constexpr int kIfdef = 0x8628;        // IFDEF
inline constexpr int kIfndef = 0x8629;       // IFNDEF
inline constexpr int kIfb = 0x862A;          // IFB
inline constexpr int kIfnb = 0x862B;         // IFNB
inline constexpr int kIfidn = 0x862C;        // IFIDN
inline constexpr int kIfdif = 0x862D;        // IFDIF
inline constexpr int kPublic = 0x862F;       // PUBLIC
inline constexpr int kExtern = 0x8630;       // EXTERN
inline constexpr int kExtbyte = 0x8631;      // EXTBYTE
inline constexpr int kAseg = 0x8634;         // ASEG
inline constexpr int kCseg = 0x8635;         // CSEG
inline constexpr int kDseg = 0x8636;         // DSEG
inline constexpr int kBseg = 0x8637;         // BSEG
inline constexpr int kCommon = 0x8638;       // COMMON
inline constexpr int kOrg = 0x8639;          // ORG
inline constexpr int kPhase = 0x863A;        // PHASE
inline constexpr int kDephase = 0x863B;      // DEPHASE
inline constexpr int kDefseg = 0x863C;       // DEFSEG
inline constexpr int kSeg = 0x863D;          // SEG
inline constexpr int kAlign = 0x863E;        // ALIGN
inline constexpr int kRadix = 0x863F;        // RADIX
inline constexpr int kComment = 0x8640;      // COMMENT
inline constexpr int kInclude = 0x8641;      // INCLUDE
inline constexpr int kMaclib = 0x8642;       // MACLIB
inline constexpr int kName = 0x8643;         // NAME
inline constexpr int kEndmod = 0x8644;       // ENDMOD
inline constexpr int kEnd = 0x8645;          // END
inline constexpr int kLlchar = 0x8646;       // LLCHAR
inline constexpr int kFillchar = 0x8647;     // FILLCHAR
inline constexpr int kPrtctrl = 0x8648;      // PRTCTRL
inline constexpr int kAllpublic = 0x8649;    // ALLPUBLIC
inline constexpr int kDebug = 0x864A;        // DEBUG
inline constexpr int kStruct = 0x864B;       // STRUCT
inline constexpr int kObjcmt = 0x864C;       // OBJCMT
inline constexpr int kError = 0x864D;        // ERROR
inline constexpr int kWarn = 0x864E;         // WARN
inline constexpr int kTstate = 0x864F;       // TSTATE
inline constexpr int kBinclude = 0x8650;     // BINCLUDE
inline constexpr int kFatal = 0x8651;        // FATAL
inline constexpr int kMsg = 0x8652;          // MSG
inline constexpr int kExtref = 0x8653;       // EXTREF
inline constexpr int kPage0 = 0x8654;        // PAGE0
inline constexpr int kLlen = 0x8655;         // LLEN
inline constexpr int kWarniffalse = 0x8656;  // WARNIFFALSE
inline constexpr int kErriffalse = 0x8657;   // ERRIFFALSE
inline constexpr int kRabbit = 0x865A;       // Rabbit
inline constexpr int kZ180 = 0x865B;         // Z180
inline constexpr int kRabbit3000A = 0x865C;  // 3000A
inline constexpr int kIrp = 0x9601;          // IRP
inline constexpr int kIrpc = 0x9602;         // IRPC
inline constexpr int kMacro = 0x9605;        // MACRO
inline constexpr int kRept = 0x9607;         // REPT
inline constexpr int kEndm = 0xA606;         // ENDM
inline constexpr int kEqu = 0xB62E;          // EQU
inline constexpr int kDefl = 0xB632;         // DEFL
inline constexpr int kInput = 0xB633;        // INPUT

}  // namespace dunmark::dir
