#pragma once
// The linker's debug-information file (".TVX"): the program's bytes with their load addresses,
// and the modules, source lines, C functions, scopes, symbols with their storage classes and the
// type descriptions that the compiler and the assembler put into the objects (-S).
//
// The file is a sequence of records: a type byte, a 16-bit little-endian payload length and the
// payload; it starts with a 28-byte header record (0xFE) and ends with an end record (0xFF).
// Every address in it is physical, but the entry address, which is the logical start of the
// program.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "objfile/object_file.h"

namespace linker {

// Records of the file, byte for byte.
class TvxWriter {
public:
    enum : std::uint8_t {
        kProgram = 1,
        kSymbol = 2,
        kLines = 3,
        kType = 4,
        kModule = 5,
        kFunction = 6,
        kScope = 7,
        kEntry = 8,
        kModuleName = 9,
        kBasicType = 10,
        kHeader = 0xFE,
        kEnd = 0xFF,
    };

    void header(bool caseSensitive, bool banked, int globals, int fileStatics, int locals);
    // In pieces of at most `piece` bytes.
    void program(std::uint32_t address, const std::uint8_t* bytes, std::size_t count,
                 std::size_t piece = 4096);
    // kind 0 global, 1 file-static: attributes and module; kind 2 local: storage class and scope.
    void symbol(std::uint8_t kind, std::uint32_t address, std::uint16_t type, std::uint16_t word,
                std::uint16_t moduleOrScope, std::uint8_t storageClass, const std::string& name);
    struct Line {
        std::uint32_t address;
        std::uint16_t line;
    };
    void lines(std::uint16_t module, std::uint32_t low, std::uint32_t high,
               const std::vector<Line>& entries);
    void type(const std::vector<std::uint8_t>& description);
    void module(const std::string& sourceFile);
    void moduleName(const std::string& displayName);
    void function(std::uint16_t type, std::uint16_t module, std::uint16_t line, std::uint16_t flags,
                  std::uint32_t entry, std::uint32_t last, std::uint16_t returnOffset,
                  const std::string& name);
    void scope(std::uint16_t number, std::uint32_t first, std::uint32_t last,
               std::uint16_t enclosing);
    void entry(std::uint32_t address);
    void basicType(std::int16_t number, std::int16_t value);
    void end();
    // Any record (the payload is cut at 65535 bytes).
    void record(std::uint8_t type, const std::vector<std::uint8_t>& payload);

    const std::vector<std::uint8_t>& bytes() const { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

// What the linker knows of one linked module for its debug information.
struct DebugModuleInput {
    const objfile::Module* module = nullptr;
    // Where an offset of one of the module's segments runs: logical and physical address.
    std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>(std::uint8_t segment,
                                                                         std::uint32_t offset)>
        place;
};

struct DebugPublic {
    std::string name;
    std::uint32_t physical = 0;
    int module = -1;  // linked module, -1 for -d definitions
};

struct DebugLinkInput {
    std::vector<DebugModuleInput> modules;
    std::vector<DebugPublic> publics;  // every public of the link
    const std::vector<std::uint8_t>* image = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // start, size
    std::optional<std::uint32_t> entry;
    bool caseSensitive = false;
};

// The whole file.
std::vector<std::uint8_t> debugInfoFile(const DebugLinkInput& input);

}  // namespace linker
