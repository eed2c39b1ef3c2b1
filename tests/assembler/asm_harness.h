#pragma once
// Runs the assembler in-process through its host entry on source text and records what came out.
#include "tests/support/test_files.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace asmtest {

struct Diag {
    int severity = 0;
    int number = 0;
    int line = 0;
    std::string file;
    std::string text;
};

struct Result {
    int status = 0;  // the entry's result
    std::vector<Diag> diags;
    std::map<int, std::vector<uint8_t>> lineBytes;  // bytes of each source line (last pass)
    std::vector<uint8_t> bytes;                     // all bytes in order

    bool has(int number) const;
    bool hasOn(int number, int line) const;
    std::vector<int> numbers() const;
};

// Writes text to name (in the test's working folder) and runs "name options" in host mode.
Result assemble(const std::string& text, const std::string& options = "",
                const std::string& name = "t.asm");
// The host entry with a command line, the sources already on disk.
Result run(const std::string& commandLine);
using test_support::readFile;
void writeFile(const std::string& path, const std::string& text);
std::vector<uint8_t> hexBytes(const std::string& text);

}  // namespace asmtest
