#pragma once
// Debug record lines of the assembler language ("DEBUG letter fields", written by the compiler as
// "\t.debug\t"): the one definition of the language, its text written and parsed here, and the
// lines' effect on the object file. The compiler writes its lines with formatDebugRecordLine; the
// assembler's DEBUG directive hands the text after the directive to processDebugRecordLine
// together with a DebugRecordHost that answers from its symbol table; nothing here needs the
// expression evaluator.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "objfile/object_file.h"

namespace objfile {

inline constexpr std::size_t kMaxDebugNameField = 259;
inline constexpr std::size_t kMaxDebugLabelField = 31;
inline constexpr std::size_t kMaxDebugLineText = 262;

// Diagnostics of the assembler's message table used here.
namespace debugdiag {
inline constexpr int kUnterminatedString = 24;  // a file name without its closing quote
inline constexpr int kTooLong = 25;             // a name or label field above its limit
inline constexpr int kSyntax = 100;             // missing or malformed field
inline constexpr int kInternal = 250;           // a name that must be a defined label is not
}  // namespace debugdiag

// The record letters and, after each, its fields ('file' is a quoted name and the six fields of
// its DOS stamp; labels are words; the rest are numbers).
namespace debugrec {
inline constexpr char kSource = 'N';         // 'file': the module's source name and stamp
inline constexpr char kInclude = 'I';        // 'file': an include begins; no fields: it ends
inline constexpr char kDependency = 'i';     // 'file': a dependency without include bounds
inline constexpr char kLine = '#';           // line
inline constexpr char kFunctionBegin = '{';  // name type line label label
inline constexpr char kFunctionEnd = '}';    // label line
inline constexpr char kBlockBegin = '<';     // label label
inline constexpr char kBlockEnd = '>';       // (none)
inline constexpr char kParameter = 'A';      // name offset type
inline constexpr char kLocal = 'L';          // name offset type
inline constexpr char kStatic = 'F';         // name type attributes
inline constexpr char kGlobal = 'G';         // name type attributes
inline constexpr char kStaticLocal = 'S';    // name label type
inline constexpr char kExternal = 'E';       // name type
inline constexpr char kProcessor = 'P';      // number (with full debug information)
inline constexpr char kProcessorOnly = 'p';  // number (without)
inline constexpr char kTarget = 'X';         // number number
inline constexpr char kTypeBytes = 'T';      // hex digits of the type table, in pieces
// Hex digits of the type table a T line carries (the first line adds the table's length).
inline constexpr std::size_t kTypeDigitsPerLine = 50;
}  // namespace debugrec

// Where a label stands: its segment index and value.
struct LabelPlace {
    std::uint8_t segment = 0;
    std::uint32_t value = 0;
};

// What the records need of the assembler. Implemented by the assembler's statement code.
class DebugRecordHost {
public:
    virtual ~DebugRecordHost() = default;
    // A label of the current module (names compared as the symbol table does, local labels with
    // their block suffix), or nothing when it is not defined (yet).
    virtual std::optional<LabelPlace> findLabel(std::string_view name) = 0;
    // G and E: the label's debug type, and with G its second debug word, for its public record.
    // False when the label is not defined.
    virtual bool setLabelDebugType(std::string_view name, std::uint16_t type,
                                   std::optional<std::uint16_t> word) = 0;
    virtual std::uint32_t location() = 0;  // the current location counter
    virtual bool firstPass() = 0;
    virtual void labelChanged() = 0;  // count a label change: another pass follows
    virtual void report(int number, std::string_view argument) = 0;
};

// One parsed line. Fields that the letter does not have stay empty.
struct DebugRecordLine {
    char letter = 0;
    bool hasFile = false;  // N, I, i with a file (I without fields ends an include)
    std::string file{};    // quotes removed, doubled quotes made single
    std::uint32_t stamp = 0;
    std::string name{};
    std::string labelA{}, labelB{};
    std::vector<std::int32_t> numbers{};  // in field order
    std::vector<std::uint8_t> hex{};      // T: the byte pairs of the text
};

struct DebugLineError {
    int number = 0;
    std::string argument;
};

// The text after the directive for one line: the letter and the fields the letter has, as
// parseDebugRecordLine reads them back (a file's stamp from `stamp`, T's bytes from `hex`).
std::string formatDebugRecordLine(const DebugRecordLine& line);

// The T lines of one type-table record: its length, then its bytes, in pieces of
// kTypeDigitsPerLine digits.
std::vector<std::string> formatTypeTableLines(const std::vector<std::uint8_t>& record);

// Parses the text after the directive. A letter that names no record parses with that letter and
// no fields (it is ignored). False with the diagnostic on a malformed or over-long field.
bool parseDebugRecordLine(std::string_view text, DebugRecordLine& out, DebugLineError& error);

// Parses and carries out one line: records into the writer, dependency records, header override,
// label debug types, label changes and diagnostics through the host.
void processDebugRecordLine(std::string_view text, DebugRecordHost& host, ObjectWriter& writer);

}  // namespace objfile
