// The IDE program "Tarnwick Orvane".
#include "ide/shell/application.h"

namespace {
ApplicationClass application;
}

int main(int argc, char** argv) { return application.EntryPoint(argc, argv); }

// Font and display libraries keep caches for the life of the process, which the leak checker of
// the sanitizer builds would report at exit (and so fail a console build).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libfreetype\nleak:libglib\nleak:libdbus\n";
}
