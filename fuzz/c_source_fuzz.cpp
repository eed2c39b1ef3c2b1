// C source through the whole compiler: preprocessor, parser, code generator and optimiser.
#include "fuzz/fuzz_common.h"
#include "toolkit/tool_entry.h"

extern "C" int pelcorrabbitx(const char* commandLine, ToolMessageCallback message);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the options, so one corpus covers the main modes.
    static const char* const modes[] = {"-Y",         "-Y -OO",     "-P",
                                        "-Y -S* -OP", "-Y -E* -OC", "-Y -OT -ON"};
    const char* options = "-Y";
    if (size > 0) {
        options = modes[data[0] % (sizeof modes / sizeof modes[0])];
        ++data;
        --size;
    }
    fuzz::writeInput("in.c", data, size);
    const std::string commandLine = std::string(options) + " in.c";
    pelcorrabbitx(commandLine.c_str(), fuzz::countMessage);
    fuzz::cleanFolder();
    return 0;
}
