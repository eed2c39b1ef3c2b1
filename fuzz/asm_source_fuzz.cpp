// Assembler source through every pass of the assembler and its object, listing and
// cross-reference writers.
#include "fuzz/fuzz_common.h"
#include "toolkit/tool_entry.h"

extern "C" int dunmarkrabbitx(const char* commandLine, ToolMessageCallback message);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const modes[] = {"", "-l -x", "-2C -r -u -s", "-B -Y", "-P -l", "-E -U"};
    const char* options = "";
    if (size > 0) {
        options = modes[data[0] % (sizeof modes / sizeof modes[0])];
        ++data;
        --size;
    }
    fuzz::writeInput("in.asm", data, size);
    const std::string commandLine = std::string("in.asm ") + options;
    dunmarkrabbitx(commandLine.c_str(), fuzz::countMessage);
    fuzz::cleanFolder();
    return 0;
}
