#pragma once
// The contract between a tool library (compiler, assembler) and its host: the version record,
// the callbacks that cross the boundary and the shapes of the exported entries.
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the version record is little-endian");

#pragma pack(push, 1)
// Owned by the caller, who stores its size (130) before calling getVersion.
struct VersionRecord {
    uint16_t size;          // written by the caller only
    uint32_t version;       // major << 16 | minor << 8 | patch
    uint8_t notWritten[4];  // left as the caller filled it
    char buildDate[24];     // "Mar 18 2017"
    char versionText[32];   // "2.20.02"
    char description[64];
};
#pragma pack(pop)
static_assert(sizeof(VersionRecord) == 130);

enum MessageSeverity {
    SeverityText = 0,
    SeverityWarning = 1,
    SeverityError = 2,
    SeverityFatal = 3
};
enum ToolIdentifier { ToolCompiler = 0, ToolAssembler = 1, ToolLinker = 2, ToolLibrarian = 3 };

// The number through which the assembler asks its host for a label value; the host writes the
// answer into the text buffer (at most this many bytes with the NUL) and returns non-zero.
constexpr int LabelInputRequest = 0xABCD;
constexpr int LabelInputAnswerSize = 400;

extern "C" {
// Every diagnostic of a tool in host mode. The text belongs to the tool; hosts copy it.
typedef int (*ToolMessageCallback)(int severity, int number, const char* file, int line,
                                   const char* text, int tool);
// A console host's assembler for the compiler's output: -1 means the user broke off, anything
// else is the number of errors found.
typedef int16_t (*AssembleCallback)(const char* quotedAsmFile, const char* options);

typedef int (*GetVersionEntry)(VersionRecord* record);
typedef int (*HostEntry)(const char* commandLine, ToolMessageCallback message);

// Progress of the linker and librarian libraries. Only the low byte of code counts: 0 the run is
// finished, 1 and 2 the link passes, 3 and above the librarian. Non-zero asks the tool to stop.
typedef int32_t (*ToolProgressCallback)(int32_t code, const char* text);
// The entry of the linker and librarian libraries ("brantelx", "brantel", "pomel"): the command
// line is a writable buffer owned by the caller for the call; 0 means success.
typedef int32_t (*LinkToolEntry)(char* commandLine, ToolProgressCallback progress,
                                 ToolMessageCallback message);
}

// The result a host entry refuses an old console host with.
constexpr int HostVersionRefused = 0xA5A5;

namespace tool {

struct VersionInfo {
    uint32_t version;
    const char* buildDate;
    const char* versionText;
    const char* description;
};

// Fills everything but the size word and the unwritten bytes; texts are cut to their fields.
void fillVersionRecord(VersionRecord* record, const VersionInfo& info);

// The major byte of a version number: the lowest host version a console entry accepts.
constexpr int majorVersion(uint32_t version) { return static_cast<int>((version >> 16) & 0xFF); }

}  // namespace tool
