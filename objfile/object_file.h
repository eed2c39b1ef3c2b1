#pragma once
// Object and library files of the assembler: the data model, a writer that the assembler's passes
// feed, and readers (full, and the light header/dependency reader of the MAKE and up-to-date
// checks). Library files have the same format as object files; they simply hold several modules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/file_io.h"
#include "toolkit/dos_stamp.h"

namespace objfile {

// ---------------------------------------------------------------------------------------------
// Format constants

// Start byte of the XOR chain of every code block: the first stored byte of a block is its first
// data byte XOR this value. Writers and readers must agree on it.
inline constexpr std::uint8_t kCodeBlockChainStart = 0xA5;

inline constexpr std::size_t kMaxCodeBlock = 0x4000;  // data bytes in one 0xA0 record
inline constexpr std::size_t kMaxNameLength = 254;    // a name's length byte holds length + 1
inline constexpr std::size_t kDirectorySize = 50;
inline constexpr std::size_t kLegacyDirectorySize = 32;  // objects whose version is below '0'
inline constexpr std::size_t kMaxLinePairs = 256;        // pairs in one 0xD0 record
inline constexpr std::uint8_t kFormatVersion = 'U';
inline constexpr std::uint8_t kHeaderFlag = 4;
inline constexpr std::uint8_t kLegacyVersionLimit = '0';  // versions below have a 32-byte directory

inline constexpr std::string_view kBannerText =
    "Tarnwick, Inc. ** Advanced Macro Assembler ** Version 3.14.00";
inline constexpr std::string_view kFormatText = "Tarnwick, Inc. Object File Format Ver 5.5";

namespace code {
inline constexpr std::uint8_t kCodeBlock = 0xA0;
inline constexpr std::uint8_t kLineRecord = 0xD0;
inline constexpr std::uint8_t kDebugLevel = 0xD1;
inline constexpr std::uint8_t kDebugSymbol = 0xD2;
inline constexpr std::uint8_t kFunctionBegin = 0xD3;
inline constexpr std::uint8_t kBlockBegin = 0xD4;
inline constexpr std::uint8_t kBlockEnd = 0xD5;
inline constexpr std::uint8_t kFunctionEnd = 0xD6;
inline constexpr std::uint8_t kTypeTable = 0xD7;
inline constexpr std::uint8_t kDebugPair = 0xD8;
inline constexpr std::uint8_t kWarnIfFalse = 0xDA;
inline constexpr std::uint8_t kErrIfFalse = 0xDB;
inline constexpr std::uint8_t kText = 0xF0;
inline constexpr std::uint8_t kIncludeBegin = 0xF1;
inline constexpr std::uint8_t kIncludeEnd = 0xF2;
inline constexpr std::uint8_t kSelectSegment = 0xF3;
inline constexpr std::uint8_t kReserveByte = 0xF4;
inline constexpr std::uint8_t kReserveWord = 0xF5;
inline constexpr std::uint8_t kOrg = 0xF6;
inline constexpr std::uint8_t kFillChar = 0xF8;
inline constexpr std::uint8_t kDebugFlag = 0xF9;
inline constexpr std::uint8_t kEntryPoint = 0xFB;
inline constexpr std::uint8_t kHeader = 0xFC;
inline constexpr std::uint8_t kDirectory = 0xFD;
inline constexpr std::uint8_t kModuleEnd = 0xFE;
inline constexpr std::uint8_t kFileEnd = 0xFF;
// Fix-ups: add 0, 1, 2 for byte, word, long.
inline constexpr std::uint8_t kFixSegment = 0x80;       // u8 segment, u16 offset
inline constexpr std::uint8_t kFixExternal8 = 0x86;     // u8 external number
inline constexpr std::uint8_t kFixExternal16 = 0x89;    // u16 external number
inline constexpr std::uint8_t kFixExtOffset8W = 0x8C;   // u8 external, u16 offset (word)
inline constexpr std::uint8_t kFixExtOffset8L = 0x8D;   // u8 external, u32 offset (long)
inline constexpr std::uint8_t kFixExtOffset16W = 0x8E;  // u16 external, u16 offset (word)
inline constexpr std::uint8_t kFixExtOffset16L = 0x8F;  // u16 external, u32 offset (long)
inline constexpr std::uint8_t kFixComplex = 0x90;       // expression items
inline constexpr std::uint8_t kFixCombine = 0x9D;       // 0x02, opcode, 0x03
inline constexpr std::uint8_t kFixJumpTarget = 0x9E;    // u16 external number
inline constexpr std::uint8_t kFixCallTarget = 0x9F;    // u16 external number
}  // namespace code

// Segment class and attribute bits of segment records.
namespace segclass {
inline constexpr std::uint8_t kAbsolute = 0x80, kCode = 0x40, kData = 0x20, kCommon = 0x10,
                              kStack = 0x08, kBanked = 0x04, kOverlay = 0x02, kInternal = 0x01;
}
namespace segattr {
inline constexpr std::uint8_t kStart = 0x01, kAlign = 0x02, kMaxSize = 0x04, kAt = 0x10,
                              kAlignedByAlign = 0x20;
}

// The stamps of sources and dependencies are the tool kit's DOS stamps.
using tool::packDosStamp;
using tool::unpackDosStamp;

// ---------------------------------------------------------------------------------------------
// Data model

struct ModuleHeader {  // record 0xFC
    std::uint8_t version = kFormatVersion;
    std::uint8_t flag = kHeaderFlag;
    std::uint32_t sourceStamp = 0;
    std::array<std::uint8_t, 4> reserved{};
    std::string sourceName;
    bool operator==(const ModuleHeader&) const = default;
};

struct ModuleDirectory {  // record 0xFD; file offsets from the start of the file
    std::uint32_t nextModule = 0;
    std::uint32_t nameOffset = 0;
    std::uint16_t segmentCount = 0;
    std::uint32_t segmentOffset = 0;
    std::uint16_t publicCount = 0;
    std::uint32_t publicOffset = 0;
    std::uint16_t externalCount = 0;
    std::uint32_t externalOffset = 0;
    std::uint16_t localCount = 0;
    std::uint32_t localOffset = 0;
    std::uint16_t typeTableCount = 0;
    std::uint32_t typeTableOffset = 0;  // offset of the code byte of the first 0xD7 record
    std::uint16_t dependencyCount = 0;
    std::uint32_t dependencyOffset = 0;
    bool operator==(const ModuleDirectory&) const = default;
};

struct Dependency {
    std::uint32_t stamp = 0;
    std::string name;
    bool operator==(const Dependency&) const = default;
};
using DependencyRecords = std::vector<Dependency>;

struct SegmentRecord {
    std::uint32_t size = 0;
    std::uint16_t align = 0;
    std::uint32_t at = 0;
    std::uint32_t start = 0;
    std::uint16_t maxSize = 0;
    std::uint8_t classBits = 0;
    std::uint8_t attributes = 0;
    std::string name;
    bool operator==(const SegmentRecord&) const = default;
};

struct PublicRecord {
    std::uint8_t segment = 0;
    std::uint32_t value = 0;
    std::uint16_t debugType = 0;
    std::uint16_t debugWord = 0;
    std::string name;
    bool operator==(const PublicRecord&) const = default;
};

struct ExternalRecord {
    std::uint16_t number = 0;
    std::uint16_t debugType = 0;
    std::string name;
    bool operator==(const ExternalRecord&) const = default;
};

struct LocalRecord {
    std::uint8_t segment = 0;
    std::uint16_t value = 0;
    std::string name;
    bool operator==(const LocalRecord&) const = default;
};

// One item of a linker-resolved expression, postfix order. op 0 is an operand; bit 7 of op marks
// the last item. attribute is the low 16 bits of the assembler's attribute word.
struct ExprItem {
    std::uint8_t op = 0;
    std::uint16_t attribute = 0;
    std::uint32_t value = 0;
    bool operator==(const ExprItem&) const = default;
};
inline constexpr std::uint8_t kExprLast = 0x80;
inline constexpr std::uint8_t kExprAdd = 11;
// Attribute flags of operand items (low byte of the attribute word).
inline constexpr std::uint16_t kAttrAbsolute = 0x20, kAttrRelative = 0x04, kAttrExternal = 0x80,
                               kAttrComplex = 0x08, kAttrUndefined = 0x11;

// The 5-byte address group of debug records.
struct DebugAddress {
    std::uint8_t segment = 0;
    std::uint16_t value = 0;
    std::uint16_t third = 0;
    bool operator==(const DebugAddress&) const = default;
};

// Body records. Code blocks hold the data bytes as assembled (the XOR chain and the check word are
// applied by the serializer and undone by the reader).
struct CodeBlock {
    std::vector<std::uint8_t> data;
    bool operator==(const CodeBlock&) const = default;
};
struct SelectSegment {
    std::uint8_t index = 0;
    bool operator==(const SelectSegment&) const = default;
};
struct Reserve {  // 0xF4 when !wide, else 0xF5
    std::uint16_t count = 0;
    bool wide = false;
    bool operator==(const Reserve&) const = default;
};
struct Org {
    std::uint32_t address = 0;
    bool operator==(const Org&) const = default;
};
struct FillChar {
    std::uint8_t value = 0;
    bool operator==(const FillChar&) const = default;
};
struct EntryPoint {
    std::uint8_t segment = 0;
    std::uint16_t address = 0;
    bool operator==(const EntryPoint&) const = default;
};
struct IncludeBegin {
    std::string name;
    bool operator==(const IncludeBegin&) const = default;
};
struct IncludeEnd {
    bool operator==(const IncludeEnd&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
struct DebugFlag {
    bool operator==(const DebugFlag&) const = default;
};
struct LineRecord {  // first pair, then per pair: address step low byte, line step high byte
    std::uint16_t startAddress = 0;
    std::uint16_t firstLine = 0;
    std::vector<std::uint16_t> entries;
    bool operator==(const LineRecord&) const = default;
};
struct DebugLevel {
    std::uint8_t level = 0;
    bool operator==(const DebugLevel&) const = default;
};
struct DebugSymbol {  // 0xD2; kind 1 static at its label (has extra), 2 static at another label,
                      // 3 local variable, 4 argument
    std::uint8_t kind = 0;
    DebugAddress address;
    std::uint16_t extra = 0;  // written only for kind 1
    std::uint16_t type = 0;
    std::string name;
    bool operator==(const DebugSymbol&) const = default;
};
struct FunctionBegin {
    DebugAddress function, labelA, labelB;
    std::uint16_t number = 0;
    std::string name;
    bool operator==(const FunctionBegin&) const = default;
};
struct BlockBegin {
    DebugAddress begin, end;
    bool operator==(const BlockBegin&) const = default;
};
struct BlockEnd {
    bool operator==(const BlockEnd&) const = default;
};
struct FunctionEnd {
    DebugAddress end;
    bool operator==(const FunctionEnd&) const = default;
};
struct TypeTable {
    std::vector<std::uint8_t> bytes;
    bool operator==(const TypeTable&) const = default;
};
struct DebugPair {  // 0xD8
    std::uint8_t a = 0, b = 0;
    bool operator==(const DebugPair&) const = default;
};
// A fix-up; code selects the layout (see code::kFix*). number is the segment index or the external
// number, offset the segment offset or the offset added to an external, items a complex value.
struct Fixup {
    std::uint8_t code = 0;
    std::uint16_t number = 0;
    std::uint32_t offset = 0;
    std::vector<ExprItem> items;
    std::uint16_t line = 0;
    bool operator==(const Fixup&) const = default;
};
// 0x9D: the next fix-up is shifted left by 3 and combined with this opcode byte. It carries no
// line of its own; the fix-up that follows does.
struct CombineNext {
    std::uint8_t opcode = 0;
    bool operator==(const CombineNext&) const = default;
};
struct LinkerCheck {  // 0xDA (warning) or 0xDB (error): the linker complains when the value is 0
    bool error = false;
    Fixup value;
    std::string text;
    bool operator==(const LinkerCheck&) const = default;
};

using BodyRecord = std::variant<CodeBlock, SelectSegment, Reserve, Org, FillChar, EntryPoint,
                                IncludeBegin, IncludeEnd, Text, DebugFlag, LineRecord, DebugLevel,
                                DebugSymbol, FunctionBegin, BlockBegin, BlockEnd, FunctionEnd,
                                TypeTable, DebugPair, Fixup, CombineNext, LinkerCheck>;

// Record code of a body record as it stands in the file.
std::uint8_t recordCode(const BodyRecord& record);

struct Module {
    ModuleHeader header;
    std::vector<BodyRecord> body;  // everything between the directory and 0xFE, in file order
    std::string name;              // module name table
    DependencyRecords dependencies;
    std::vector<SegmentRecord> segments;
    std::vector<PublicRecord> publics;
    std::vector<ExternalRecord> externals;
    std::vector<LocalRecord> locals;
    bool operator==(const Module&) const = default;
};

struct ObjectFile {
    std::vector<Module> modules;  // the last one is the last module of the file (0xFF)
    bool operator==(const ObjectFile&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Serializing and reading

// Lays the file out: header, directory (filled in), body, 0xFE, 0xFF in the last module, tables.
// Fails (with a message) on a name longer than kMaxNameLength, a table of more than 65535 entries,
// an oversized code block, line record or type table, or an empty file.
bool serialize(const ObjectFile& file, std::vector<std::uint8_t>& out,
               std::string* error = nullptr);

struct ReadError {
    std::uint64_t offset = 0;
    std::string message;
    std::string text() const;  // "offset 0x..: message"
};

// Reads a whole file. Refuses truncated or corrupt input (bad codes, check words, names, offsets
// outside the file) and the older 32-byte directory format.
bool readObjectFile(std::span<const std::uint8_t> bytes, ObjectFile& out, ReadError& error);
bool loadObjectFile(const std::string& path, ObjectFile& out, ReadError& error);

// The directory of each module as it stands in the file (for tools that show or check it).
bool readDirectories(std::span<const std::uint8_t> bytes, std::vector<ModuleDirectory>& out,
                     ReadError& error);

// What the MAKE tests, the up-to-date check and the file properties need of a module: header,
// directory, name, segments and dependency records, reached through the directory's offsets
// without reading the body. A module below version '0' has the 32-byte directory (legacy): its
// next-module offset, name and segments are read, it has no dependency records.
struct ModuleSummary {
    std::uint64_t offset = 0;  // of the module's 0xFC
    ModuleHeader header;
    bool legacy = false;
    ModuleDirectory directory;
    std::string name;
    std::vector<SegmentRecord> segments;
    DependencyRecords dependencies;
};
bool readModuleSummaries(std::span<const std::uint8_t> bytes, std::vector<ModuleSummary>& out,
                         ReadError& error);
bool loadModuleSummaries(const std::string& path, std::vector<ModuleSummary>& out,
                         ReadError& error);

// The source stamp of the first module's header (bytes 3-6), or nothing when the file cannot be
// read, is shorter than 11 bytes or does not start with 0xFC.
std::optional<std::uint32_t> readSourceStamp(const std::string& path);

// The current stamp of a named file, or nothing when it cannot be opened or stamped. The caller
// supplies it (its own cache, the platform's file stamp).
using StampLookup = std::function<std::optional<std::uint32_t>(const std::string& name)>;

// True when every dependency record of every module names a file whose current stamp equals the
// recorded one. False for a missing or unreadable object, a legacy module, any read failure, a
// missing file or any difference. A module without dependency records passes.
bool dependenciesCurrent(const std::string& objectPath, const StampLookup& stampOf);
bool dependenciesCurrent(std::span<const std::uint8_t> bytes, const StampLookup& stampOf);
// The same with the files' current stamps from the file system.
bool dependenciesCurrent(const std::string& objectPath);

// ---------------------------------------------------------------------------------------------
// Writer

// The object file of a source: the -H object name when given, else the -H folder followed by the
// source's file name, else the source name; its extension becomes ".obj", or ".lib" for a library.
std::string objectFileName(const std::string& source, const std::string& outputFolder,
                           const std::string& objectName, bool library);

// A value to be written by the emitters: absolute (plain data bytes), relative to a segment of
// this module, an external, or a complex expression the linker works out.
struct FixupValue {
    enum class Kind : std::uint8_t { Absolute, Relative, External, Complex };
    Kind kind = Kind::Absolute;
    std::uint32_t value = 0;      // absolute value, or the offset in the segment
    std::uint16_t index = 0;      // segment index (Relative) or external number (External)
    std::vector<ExprItem> items;  // Complex, postfix; the last item gets kExprLast

    static FixupValue absolute(std::uint32_t value);
    static FixupValue relative(std::uint8_t segment, std::uint32_t offset);
    static FixupValue external(std::uint16_t number);
    static FixupValue complex(std::vector<ExprItem> items);
    // From the assembler's attribute word: 0x20 absolute, 0x04 relative (segment in bits 8-15),
    // 0x80 external (value is its number), 0x08 complex (items given); undefined writes 0.
    static FixupValue fromAttribute(std::uint32_t attribute, std::uint32_t value,
                                    std::span<const ExprItem> items = {});
};

enum class Width : std::uint8_t { Byte = 0, Word = 1, Long = 2 };
enum class Use : std::uint8_t { Plain, JumpTarget, CallTarget };  // word externals of JP / CALL

// What the assembler knows of a module when it ends. Segments in index order (ABSOLUTE is 0,
// CODE 1); the writer adds the records of the ABSOLUTE ranges and the dependency records.
struct ModuleTables {
    std::string name;
    std::vector<SegmentRecord> segments;
    std::vector<PublicRecord> publics;
    std::vector<ExternalRecord> externals;
    std::vector<LocalRecord> locals;
};

// A problem the assembler reports with its own message table (number, argument text).
struct WriterDiagnostic {
    int number = 0;
    std::string argument;
};

// Collects one source file's object output during a pass and writes the file at the end. One
// writer per source file. Every pass: startPass, then the emitters in source order, endModule at
// each module end (ENDMOD, or the end of the source for the open module), close after the last
// pass. While output is stopped every emitter is ignored (module ends are still counted).
class ObjectWriter {
public:
    ObjectWriter();
    ~ObjectWriter();
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // File. create: first pass; opens the file for writing (false: the caller's fatal 204).
    // close(true): the last ended module becomes the last of the file, the file is written and
    // closed (false: fatal 207, or no complete output - see diagnostics). close(false): the file is
    // closed and deleted (errors). An open module with records that was never ended is ended with
    // empty tables; a file without any module gets one.
    bool create(const std::string& path);
    bool close(bool keep);
    const std::string& path() const { return path_; }

    // File settings, kept over all passes.
    void setSource(std::string name, std::uint32_t stamp);  // the assembler source
    void setPlainSourceNames(bool on);  // -!: header name without folders, no dependencies
    void setSourceLevelDebug(bool on);  // -S: debug flag and automatic line pairs

    // Passes.
    void startPass(bool firstPass);
    void stopOutput();  // the pass abandons its output
    bool outputOn() const { return output_; }

    // Header override of debug record N: stands in every header from now on.
    void overrideSource(std::string name, std::uint32_t stamp);

    // Data and fix-ups.
    void emitByte(std::uint8_t byte);
    void emitBytes(std::span<const std::uint8_t> bytes);
    // Absolute values as data bytes, others as fix-ups with sourceLine; once automatic pairs are
    // off (debug record P or p) and debug records # have added pairs, the last pair's line.
    void emitValue(Width width, const FixupValue& value, std::uint32_t sourceLine,
                   Use use = Use::Plain);
    void emitCombine(std::uint8_t opcode);  // 0x9D; the next emitValue is the combined fix-up
    void reserve(std::uint32_t count);      // 0xF4 / 0xF5 (split above 0xFFFF)
    // Selects a segment (0xF3). absoluteLocation: the segment is ABSOLUTE and its location counter
    // stands there; a range of received addresses starts.
    void selectSegment(std::uint8_t index, std::optional<std::uint32_t> absoluteLocation);
    void org(std::uint32_t address);  // 0xF6, ABSOLUTE segments only
    void fillChar(std::uint8_t value);
    void entryPoint(std::uint8_t segment, std::uint16_t address);
    void includeBegin(std::string_view name);
    void includeEnd();
    void text(std::string_view text);  // OBJCMT
    void linkerCheck(bool error, const FixupValue& value, std::uint32_t sourceLine,
                     std::string_view text);  // WARNIFFALSE / ERRIFFALSE

    // Line records. statementLine: a statement that produces bytes (adds a pair only while
    // automatic pairs are on). addLinePair: always (debug records #, { and }).
    void statementLine(std::uint32_t location, std::uint32_t line);
    void addLinePair(std::uint32_t location, std::uint32_t line);
    bool automaticLinePairs() const { return autoPairs_; }

    // Debug records.
    void debugLevel(std::uint8_t level, bool setFlag);  // P (true) / p (false)
    void debugRecord(BodyRecord record);                // 0xD2-0xD6, 0xD8
    bool typeTableOpen() const { return typeTableRemaining_ > 0; }
    void beginTypeTable(std::uint16_t count);
    std::size_t addTypeTableBytes(std::span<const std::uint8_t> bytes);  // returns bytes taken

    // Dependencies: honoured in the first pass only, and not with -!. Each belongs to the module
    // that is open when it is added, and is written with that module in every pass.
    void addDependency(std::uint32_t stamp, std::string_view name);

    // Modules.
    void endModule(const ModuleTables& tables);
    std::size_t moduleNumber() const { return moduleIndex_; }

    // Results.
    const ObjectFile& file() const { return file_; }  // modules ended so far in this pass
    bool image(std::vector<std::uint8_t>&
                   out);  // ends the open module as close(true) does and lays the file out
    std::vector<WriterDiagnostic> takeDiagnostics();

private:
    struct Range {
        std::uint8_t segment = 0;
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    void openModule();
    void push(BodyRecord record);
    void advance(std::uint32_t bytes);
    void flushLines();
    void closeRange();
    void finishTypeTable();
    void finishModule(const ModuleTables& tables);
    std::string checkedName(std::string_view name);
    Fixup makeFixup(Width width, const FixupValue& value, std::uint32_t sourceLine, Use use);

    std::string path_;
    platform::SafeFileWriter out_;  // the object goes in place whole, never through a link
    std::string sourceName_;
    std::uint32_t sourceStamp_ = 0;
    std::optional<std::pair<std::string, std::uint32_t>> override_;
    bool plainNames_ = false;
    bool sourceDebug_ = false;

    bool firstPass_ = true;
    bool output_ = true;
    bool debugFlag_ = false;
    bool autoPairs_ = false;
    ObjectFile file_;
    Module current_;
    bool touched_ = false;
    std::size_t moduleIndex_ = 0;

    bool linesActive_ = false;
    LineRecord lines_;
    std::uint32_t lastLocation_ = 0;
    std::uint32_t lastLine_ = 0;
    std::optional<std::uint32_t> lastPairLine_;

    bool currentAbsolute_ = false;
    std::uint8_t currentSegment_ = 1;
    std::optional<Range> openRange_;
    std::vector<Range> ranges_;

    std::size_t typeTableIndex_ = 0;
    std::size_t typeTableRemaining_ = 0;
    std::size_t typeTableLength_ = 0;

    std::vector<std::pair<std::size_t, Dependency>> dependencies_;
    std::vector<WriterDiagnostic> diagnostics_;
};

}  // namespace objfile
