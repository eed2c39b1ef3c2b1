// Types into a text and writes its crash-recovery copy every `interval` characters, reporting
// each copy on standard output, until it is killed. The recovery test kills it with SIGKILL.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/engine.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int interval = std::atoi(argv[2]);
    CVMEditor e(32, argv[1], 0);
    e.Command(EditCommand::TextEnd, 0);
    for (long n = 1;; ++n) {
        if (n % 40 == 0)
            e.Command(EditCommand::NewLine, 0);
        else
            e.InsertChar('a' + int(n % 26), 0);
        if (n % interval == 0 && e.Save(nullptr, 0)) {
            std::printf("saved %ld\n", n);
            std::fflush(stdout);
        }
    }
}
