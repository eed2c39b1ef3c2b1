// The exported entries of the assembler library.
#include <cstring>

#include "assembler/asm.h"
#include "toolkit/tool_entry.h"

namespace {

constexpr uint32_t kVersion = 0x30E00;

const tool::VersionInfo kInfo = {kVersion, "Mar 19 2013", "3.14.00",
                                 "DunmarkRabbit Advanced Macro Cross Assembler"};

// No C++ exception may leave the extern "C" entries below, so those that run the assembler do it
// through this wrapper, which turns anything thrown into -1.
int runGuarded(int argc, char** argv) {
    try {
        return dunmark::assembleRun(argc, argv);
    } catch (...) {
        return -1;
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int getVersion(VersionRecord* record) {
    if (record) tool::fillVersionRecord(record, kInfo);
    return 0;
}

__attribute__((visibility("default"))) int dunmarkrabbitMain(int hostVersion, int argc,
                                                             char** argv) {
    // The check comes first, so a refused host leaves the shared state in A untouched.
    if (hostVersion < tool::majorVersion(kVersion)) return HostVersionRefused;
    dunmark::A.run.callback = nullptr;
    dunmark::A.run.hostMode = false;
    dunmark::A.run.embedded = false;
    dunmark::A.opt.verbosity = 1;
    return runGuarded(argc, argv);
}

__attribute__((visibility("default"))) int dunmarkrabbitInt(const char* first, const char* second) {
    dunmark::A.run.callback = nullptr;
    dunmark::A.run.hostMode = false;
    dunmark::A.opt.verbosity = 1;
    dunmark::A.run.embedded = true;
    // Slot 0 stands where a program name would be and stays null. A null argument becomes an empty
    // string, so the other two slots are never null.
    char* argv[3] = {nullptr, const_cast<char*>(first ? first : ""),
                     const_cast<char*>(second ? second : "")};
    int r = runGuarded(3, argv);
    // dunmarkrabbitx does not set this flag itself, so it must be put back here. runGuarded
    // catches everything, which means this line is reached after a throw too.
    dunmark::A.run.embedded = false;
    return r;
}

__attribute__((visibility("default"))) int dunmarkrabbitx(const char* commandLine,
                                                          ToolMessageCallback message) {
    dunmark::A.run.callback = message;
    dunmark::A.opt.verbosity = -1;
    dunmark::A.run.hostMode = true;
    char* argv[2] = {nullptr, const_cast<char*>(commandLine ? commandLine : "")};
    int r = runGuarded(2, argv);
    dunmark::A.run.hostMode = false;
    dunmark::A.run.callback = nullptr;
    return r;
}

}  // extern "C"
