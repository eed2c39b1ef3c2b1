// Stands in for the assembler and linker programs that MAKE mode starts: appends its name and
// arguments to $FAKE_TOOL_LOG and exits with $FAKE_<name>_STATUS (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string name = argv[0];
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (const char* log = std::getenv("FAKE_TOOL_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s", argv[0]);
            for (int i = 1; i < argc; ++i) std::fprintf(f, " [%s]", argv[i]);
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    const char* status = std::getenv(("FAKE_" + name + "_STATUS").c_str());
    return status ? std::atoi(status) : 0;
}
