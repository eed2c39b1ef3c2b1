// The console compiler: the library's console entry with an assembler program as its assembler.
#include "compiler/pelcor_entries.h"
#include "platform/base/process.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

int16_t assembleWithProgram(const char* quotedAsmFile, const char* options) {
    const std::string program = platform::programFolder() + "/DunmarkRabbit";
    // One argument: the assembler splits it into its file name and options itself.
    int status = platform::runProgram(program, {std::string(quotedAsmFile) + " " + options});
    if (status == -1) {
        std::fprintf(stderr, "Cannot start the assembler program '%s'.\n", program.c_str());
        return 1;
    }
    if (status == 128 + SIGINT) return -1;
    // The assembler program ends with 255 after the one fatal error it reported, and with its
    // count of errors (at most 254) otherwise.
    if (status == 255) return 1;
    return static_cast<int16_t>(status > 32767 ? 32767 : status);
}

}  // namespace

int main(int argc, char** argv) {
    int result = crabbitmain(2, assembleWithProgram, argc, argv);
    if (result == 0) return 0;
    if (result == 0xFFFF) return 255;
    return result > 254 ? 254 : result;
}
