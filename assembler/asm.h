#pragma once
// Internal state and interfaces of the macro assembler. The assembler is one run at a time per
// process: every piece works on the global state below.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assembler/directive_codes.h"
#include "isa/isa.h"
#include "objfile/object_file.h"
#include "platform/base/text.h"
#include "toolkit/diagnostics.h"

namespace dunmark {

// ---------------------------------------------------------------------------------------------
// Values and attributes
constexpr uint32_t kAttrUndefined = 0x11;
constexpr uint32_t kAttrAbsolute = 0x20;
constexpr uint32_t kAttrWord = 0x10;
constexpr uint32_t kAttrLong = 0x01;
constexpr uint32_t kAttrRelocatable = 0x04;
constexpr uint32_t kAttrExternal = 0x80;
constexpr uint32_t kAttrComplex = 0x08;
constexpr uint32_t kAttrThisPass = 0x40;

#pragma pack(push, 1)
struct ExprItem {
    uint8_t op = 0;     // 0 operand; bit 7 marks the last item
    uint16_t attr = 0;  // low 16 bits of the operand's attribute word
    uint32_t value = 0;
};
#pragma pack(pop)
static_assert(sizeof(ExprItem) == 7);

struct Value {
    uint32_t value = 0;
    uint32_t attr = kAttrUndefined;
    std::vector<ExprItem> items;  // postfix items of a complex value
    int stringLength = -1;        // character constant: its length
    bool wholeParen = false;      // the whole operand is in parentheses

    bool undefined() const { return (attr & 0xFF) == kAttrUndefined; }
    bool absolute() const {
        return !undefined() &&
               (attr & 0xFF & (kAttrRelocatable | kAttrExternal | kAttrComplex)) == 0;
    }
    bool relocatable() const {
        return !undefined() && (attr & (kAttrExternal | kAttrComplex)) == 0 &&
               (attr & kAttrRelocatable);
    }
    bool external() const {
        return !undefined() && (attr & 0xFF & kAttrComplex) == 0 && (attr & kAttrExternal);
    }
    bool complex() const { return !undefined() && (attr & kAttrComplex); }
    int segment() const { return (attr >> 8) & 0xFF; }
};

Value absoluteValue(uint32_t v);

// ---------------------------------------------------------------------------------------------
// Symbols
enum SymKind : uint32_t {
    kKindLabel = 0x0100,
    kKindEqu = 0x1100,
    kKindDefl = 0x2100,
    kKindMacro = 0x0200,
    kKindParam = 0x0300,
    kKindSegment = 0x0400,
    kKindModule = 0x0500,
    kKindDirective = 0x8600,  // dir::kPlain
    kKindOpcode = 0xC600,
    kKindPrefix = 0xD600,
};
constexpr uint32_t kSymExternal = 0x80;
constexpr uint32_t kSymPublic = 0x40;
constexpr uint32_t kSymDefined = 0x20;
constexpr uint32_t kSymRelocatable = 0x04;
constexpr uint32_t kSymExtByte = 0x02;
constexpr uint32_t kSymExtRef = 0x01;
constexpr uint32_t kSymReferenced = 0x08;

struct MacroBody;
struct OpcodeEntry;

struct AsmSymbol {
    AsmSymbol* created = nullptr;  // creation chain, newest first
    AsmSymbol* shadowed = nullptr;
    uint32_t slot = 0;
    uint8_t level = 0;
    uint8_t key = 0;
    uint8_t pass = 0;
    uint32_t type = 0;
    uint32_t debugType = 0;
    uint32_t debugWord = 0;
    uint8_t segment = 0;
    uint32_t value = 0;
    uint32_t attr = kAttrUndefined;  // attribute word of the value
    std::vector<ExprItem> items;     // stored complex value
    std::shared_ptr<MacroBody> macro;
    const OpcodeEntry* opcode = nullptr;
    uint16_t xrefSlot = 0;
    uint8_t xrefPass = 0;
    int firstPassDefined = 0;  // pass of the first definition in this file
    int definedLine = 0;
    std::string name;
    // Of the whole name with letters folded: probes compare it before the name (the slot comes
    // from the first eight characters only, which long names of one stem share).
    uint32_t nameHash = 0;
    uint32_t probeHash = 0;  // the hash its slot was probed from

    uint32_t kind() const { return type & 0xFF00; }
    bool defined() const { return type & kSymDefined; }
};

class SymbolTable {
public:
    static constexpr uint32_t kSlots = 41143;
    void create();
    // Ends the entries before the pool that holds them closes.
    void destroy();
    AsmSymbol* lookup(const std::string& name, uint32_t kind, uint8_t key);
    // With the name's hashOf: a name looked up as several kinds is hashed once.
    AsmSymbol* lookup(const std::string& name, uint32_t hash, uint32_t kind, uint8_t key);
    static uint32_t hashOf(const std::string& name);
    // Null when an entry of that name, kind and key exists at the current level (found is set).
    AsmSymbol* insert(const std::string& name, uint32_t kind, uint8_t key,
                      AsmSymbol** found = nullptr);
    void pushLevel() { ++level_; }
    void popLevel();
    int level() const { return level_; }
    std::vector<AsmSymbol*> sorted() const;
    size_t count() const { return count_; }
    // False while no label, EQU or DEFL has been entered under a register's name: a register
    // operand then needs no look-up of a symbol that would shadow it.
    bool mayHoldRegisterNames() const { return registerNamed_; }
    void forEach(const std::function<void(AsmSymbol&)>& f);

private:
    bool matches(const AsmSymbol& s, const std::string& name, uint32_t hash, uint32_t kind,
                 uint8_t key, bool fold) const;
    AsmSymbol* make(const std::string& name);
    void release(AsmSymbol* s);

    AsmSymbol** slots_ = nullptr;    // in the tool memory pool
    // The nameHash of each slot's entry, so that a probe reads the entry only when it may match:
    // a full table makes each look-up for a name it lacks probe many slots. Outside the pool,
    // whose figures the listing reports.
    std::vector<uint32_t> tags_;
    // How many entries in the slots have a nameHash of each bucket: a look-up whose bucket is
    // empty cannot match, and a directive that is alone in its bucket is the last match, so
    // neither probes on to a free slot.
    static constexpr uint32_t kHashBuckets = 1u << 17;
    std::vector<uint16_t> perHash_;
    // The slots of each bucket's entries, linked: a look-up reads only the entries that may
    // match, where the probe sequence of a nearly full table passes thousands of slots.
    static constexpr uint32_t kNoSlot = kSlots;
    std::vector<uint32_t> bucketFirst_;
    std::vector<uint32_t> bucketNext_;
    void place(uint32_t slot, AsmSymbol* s);
    std::vector<AsmSymbol*> store_;  // the entries, in the pool too
    AsmSymbol* newest_ = nullptr;
    size_t count_ = 0;
    int level_ = 0;
    bool registerNamed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Tokens
enum TokKind { kTokEnd, kTokName, kTokNumber, kTokString, kTokOperator, kTokChar };

struct Token {
    TokKind kind = kTokEnd;
    std::string text;
    int op = 0;  // operator code
    int prec = 0;
    char quote = 0;
    size_t start = 0;  // position in the line
};

// ---------------------------------------------------------------------------------------------
// Segments and modules
struct Segment {
    std::string name;
    int index = 0;
    uint8_t cls = 0x40;
    uint8_t attrs = 0;
    bool page0 = false;
    uint32_t location = 0;
    uint32_t size = 0;
    uint32_t start = 0, at = 0, align = 0, maxsize = 0;
};

struct Module {
    std::string name;
    std::vector<Segment> segments;
    bool codeGenerated = false;
    bool entryWritten = false;
};

// ---------------------------------------------------------------------------------------------
// Macros
struct MacroBody {
    std::string text;  // stored lines with markers
    int locals = 0;
    int params = 0;
};

struct MacroFrame {
    int kind = 0;  // 0 macro, 1 REPT, 2 IRP, 3 IRPC
    std::shared_ptr<MacroBody> body;
    std::vector<std::string> args;
    size_t pos = 0;     // read position in the body text
    int remaining = 0;  // repeat count or items left
    size_t item = 0;    // IRP/IRPC item index
    std::vector<std::string> items;
    int localBase = 0;
    int condDepth = 0;  // conditional levels opened in this expansion
    int callLine = 0;
};

// ---------------------------------------------------------------------------------------------
// Options
struct CommandLabel {
    std::string name;
    uint32_t value = 0;
};

struct AsmOptions {
    int verbosity = 1;  // -1 quiet, 0 verbose, 1 normal
    bool foldCase = true;
    bool writeOutput = true;
    bool linkAfterMake = true;
    isa::Cpu commandCpu = isa::cpus::kRabbit2000And3000A;  // the processors code is assembled for
    isa::Cpu fileCpu = isa::cpus::kRabbit2000And3000A;
    std::string defaultExt = ".asm";
    bool twoPass = false, twoPassC = false, makeAll = false, makeDeps = false, library = false;
    bool errorFile = false, noErrorLimit = false, forcePublic = false, includeOnce = false;
    bool passOneListing = false, globalReserves = false, sourceDebug = false, noWarnings = false;
    bool xref = false, noEscapes = false, plainNames = false, listAll = false, listBytes = false;
    bool listNext = false;  // listing for the next file (-L without *)
    bool listThis = false;  // listing for the current file
    char bracketOpen = '[', bracketClose = ']';
    int tabWidth = 0;
    int pageLength = 66, pageWidth = 80;
    std::vector<int> suppressed;
    std::vector<CommandLabel> labels;
    std::vector<std::string> includePaths;
    std::string outputFolder, objectName, listingFolder;
};

// ---------------------------------------------------------------------------------------------
// Include frames and source
struct SourceFile {
    std::string name;  // full name
    std::string data;
    size_t pos = 0;
    int line = 0;
    int xrefIndex = 0;
};

// ---------------------------------------------------------------------------------------------
// Observers for tests: the bytes of every statement of the final pass.
struct StatementBytes {
    int line = 0;
    uint32_t location = 0;
    std::vector<uint8_t> bytes;
};

// ---------------------------------------------------------------------------------------------
// Global state
struct PendingDiag {
    std::string text;  // formatted message without prefix
    std::string full;  // with prefix
    int number = 0;
    int line = 0;
};

struct RunState {
    // mode
    bool hostMode = false;
    bool embedded = false;
    int (*callback)(int, int, const char*, int, const char*, int) = nullptr;
    // totals
    int filesAssembled = 0, totalErrors = 0, totalWarnings = 0, filesFatal = 0;
    long totalLines = 0;
    bool runFatal = false;
    bool makeRun = false;
    volatile std::sig_atomic_t breakRequested =
        0;  // set by the Ctrl+C handler, polled by the passes
    std::function<void(const StatementBytes&)> statementObserver;  // tests
};

struct FileState {
    int pass = 0;
    bool finalPass = false;
    int labelChanges = 0, prevLabelChanges = 0;
    int errors = 0, warnings = 0, fatal = 0;
    int lines = 0;
    long expandedLines = 0;  // lines read from expansions in this pass
    int nextExternal = 0;
    int localBlock = 0;
    bool localUsed = false;
    int macroLocalCounter = 0;
    bool writing = true;  // the pass still writes its outputs
    bool listingAbandoned = false;
    long startMs = 0;
    isa::Cpu cpu = isa::cpus::kRabbit2000And3000A;
    int moduleNumber = 0;
    bool usesModules = false;
    bool inModule = false;
    bool armed = false;          // a fatal error ends the pass at once
    bool deferredError = false;  // an error that only the final pass reports was seen
};

}  // namespace dunmark

namespace dunmark {

struct Asm {
    AsmOptions opt;
    RunState run;
    FileState file;
    SymbolTable symbols;

    // source input
    std::string sourceName;            // current main source name as given
    std::vector<SourceFile> includes;  // [0] is the main file
    std::string line;                  // current statement text
    size_t pos = 0;                    // tokenizer position
    int lineNumber = 0;                // current source line
    bool fromMacro = false;            // current line came from a macro expansion
    bool endOfSource = false;
    int radix = 10;
    char llChar = '.';
    bool llSingle = false;
    std::vector<MacroFrame> frames;

    // modules and segments
    std::vector<Module> modules;
    int curModule = 0;
    int curSeg = 1;
    std::vector<int> segStack;
    bool inPhase = false;
    uint32_t phaseSaved = 0, phaseStart = 0;
    bool inStruct = false;
    uint32_t structOffset = 0;
    bool allPublic = false;

    // conditionals
    std::vector<uint8_t> cond;
    bool skipping = false;

    // statement
    std::vector<uint8_t> stmtBytes;
    int stmtLine = 0;  // the statement's line, file and macro state when it began
    bool stmtInclude = false;
    bool stmtMacro = false;
    bool stmtSkipping = false;
    bool stmtListed = false;  // the statement's line is already in the listing
    struct ListItem {
        int size = 1;
        uint32_t value = 0;
        char mark = 0;        // segment mark of a relocatable item
        bool linker = false;  // a value only the linker knows
    };
    std::vector<ListItem> stmtItems;  // the statement's bytes, words and longs for the listing
    bool hasListValue = false;        // EQU and DEFL lines list their value
    // TSTATE: the clock cycles of the statement's instruction and the running total
    bool tstate = false;
    unsigned long cycleTotal = 0;
    bool stmtTimed = false;        // the statement is an instruction counted with TSTATE on
    bool stmtConditional = false;  // two counts: condition met, then not met
    unsigned stmtCycles = 0, stmtCycles2 = 0;
    uint32_t listValue = 0;
    int lastDiagOfLine = 0;
    std::vector<std::pair<std::string, int>> errorLines;  // file and line of each error
    std::vector<PendingDiag> pending;
    std::string commentDelim;
    bool commentOpen = false;
    bool endSeen = false;

    // outputs
    objfile::ObjectWriter* obj = nullptr;  // null while no object output is written
    uint32_t sourceStamp = 0;
    tool::ErrorFile errorFile;
};

extern Asm A;

// diagnostics
tool::HostMessages hostMessages();
int report(int number, const std::string& arg = std::string());
void lineEnd();
const char* messageText(int number);
[[noreturn]] void fatalUnwind();
struct FatalUnwind {};

// tokenizer
void setLine(const std::string& text);
Token nextToken(bool operators = true);
Token peekToken(bool operators = true);
// Where the blanks of the line from `at` end: every control character but the newline.
inline size_t afterBlanks(size_t at) {
    while (at < A.line.size() && static_cast<unsigned char>(A.line[at]) <= 32 && A.line[at] != '\n')
        ++at;
    return at;
}
inline void skipBlanks() { A.pos = afterBlanks(A.pos); }
inline bool atEnd() {
    skipBlanks();
    return A.pos >= A.line.size() || A.line[A.pos] == ';';
}
std::string restOfLine();
// Every character of every name passes through isSymbolChar: one table look-up each.
struct SymbolChars {
    bool is[256] = {};
    constexpr SymbolChars() {
        for (int c = 128; c <= 254; ++c) is[c] = true;
        for (int c = '0'; c <= '9'; ++c) is[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) is[c] = is[c + ('a' - 'A')] = true;
        for (char c : std::string_view("@$?._`")) is[static_cast<unsigned char>(c)] = true;
    }
};
inline constexpr SymbolChars kSymbolChars;
inline bool isSymbolChar(unsigned char c) { return kSymbolChars.is[c]; }
inline bool isSymbolStart(unsigned char c) { return isSymbolChar(c) && !(c >= '0' && c <= '9'); }
// Where the run of symbol characters from `at` ends.
inline size_t afterName(size_t at) {
    while (at < A.line.size() && isSymbolChar(static_cast<unsigned char>(A.line[at]))) ++at;
    return at;
}
bool readNumber(const std::string& text, uint32_t& value);
int namedOperator(const std::string& name, int& prec);

// expressions
Value evaluate(bool operandMode = false);
bool requireAbsolute(Value& v);
void noteSymbolReference(AsmSymbol* s);

// symbols and labels
bool foldNames();
AsmSymbol* findUserSymbol(const std::string& name);
std::string localName(const std::string& name);
bool isLocalLabel(const std::string& name);

// the directive names and codes; the last entry has no name
struct DirectiveEntry {
    const char* name;
    uint32_t code;
};
extern const DirectiveEntry kDirectives[];

// encoder
void enterOpcodes();
bool isRegisterName(const std::string& name);
int encodeInstruction(const OpcodeEntry* op, int prefixes);
// Clock cycles of the operand forms by "mnemonic|first|second": low byte the count, second byte
// the count when the condition of a conditional form fails; 0 where no count is known.
std::map<std::string, unsigned>& formCycleTable();
uint32_t location();
Segment& currentSegment();

// output of bytes
void emitByte(uint8_t b);
void emitValue(int size, const Value& v, objfile::Use use = objfile::Use::Plain);

}  // namespace dunmark

namespace dunmark {
std::string formatMessage(int number, const std::string& arg);
int messageCount();
Value evaluateInner();
const OpcodeEntry* findOpcode(const std::string& name);
bool sameName(const std::string& a, const std::string& b, bool fold);
using platform::upper;

// console output (stdout), silent in host mode
void consoleOut(const std::string& text);
void consoleErr(const std::string& text);

// diagnostics per file
void diagnosticsStartFile();
void diagnosticsEndFile();
int askHost(const std::string& prompt, std::string& answer);

// source input
bool openSource();
void rewindSource();
void closeSource();
bool readLine(std::string& out);  // the next statement line (file or macro); false at the end
bool openInclude(const std::string& name, bool binary, std::string* data);
std::string currentFileName();
bool inInclude();
uint32_t dosStampOf(const std::string& path);
std::string fullPath(const std::string& path);
bool fileExists(const std::string& path);
std::string baseNameOf(const std::string& path);  // without folder and extension
std::string fileNameOf(const std::string& path);  // without folder
bool hasExtension(const std::string& path);
std::string replaceExtension(const std::string& path, const std::string& ext);

// statements
void processStatement();
void passStart();
void passEnd();
void defineCommandLabels();
void endModuleTables(bool last);
void startModule(const std::string& name);

// macros and conditionals
bool conditionalDirective(int code, bool& handled);
void defineMacro(const std::string& name);
void callMacro(AsmSymbol* macro);
void repeatBlock(int code);
void exitMacro();
void localDirective();
bool macroActive();
int macroDepth();

// listing and cross reference
void listingPassStart();
std::string listingFileName();
void listingLine();
void listingAbandon();
void listingClose();
std::string listingPrefix();
std::string segmentTableText();
std::string bannerText();
void listingDirective(int code);
void listingWriteRaw(const std::string& bytes);
void listingNote(const std::string& text);
void listingSetTitle(bool subtitle, const std::string& text);
bool listingActive();
void xrefStart();
void xrefFile();
void xrefIncludeEnd(int restored);
void xrefSymbol(AsmSymbol* s, bool defining);
void xrefFinish();
extern int gXrefCurrentFile;

// object output
void objectStart();
void objectStop();
void objectClose();
std::string objectFileName();

// driver
int assembleRun(int argc, char** argv);
bool nextSourceFile(int argc, char** argv);
void resetOptionsForRun();
void resetPerFileOptions();
long nowMs();
std::string countText(unsigned n, const char* word, const char* ending);
}  // namespace dunmark
