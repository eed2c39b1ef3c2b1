// Random mixtures of directive and macro fragments: every one ends, with or without messages.
#include "pp_harness.h"

#include <gtest/gtest.h>

#include <random>

using namespace pctest;

TEST(Robustness, RandomFragmentsNeverCrashOrHang) {
    static const char* const pieces[] = {
        "#define ",  "#undef ",     "#if ",      "#ifdef ",  "#elif ", "#else", "#endif",
        "#include ", "#asm",        "#endasm",   "#pragma ", "#error", "A",     "B",
        "F",         "G",           "(",         ")",        ",",      "#",     "##",
        "...",       "__VA_ARGS__", "\"s\\\"\"", "'c'",      "'",      "\"",    "/*",
        "*/",        "//",          "\\",        "\n",       " ",      "1",     "0x",
        "defined",   "__LINE__",    "x",         ";",        "@",      "\x05",  "\x01",
        "\x1a",      "endfile",     "asm",       "SEG",      "warn",   "F(",    "A B",
        "G(G(",      "F(A)",        "\t",
    };
    // The fixed seed makes the mixtures repeat from run to run with the same standard library, so
    // a failing round can be found again.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 120);
    for (int round = 0; round < 400; ++round) {
        // These macros refer to themselves and to each other, and B leaves "F(" open, so even a
        // single name in the mixture can start a recursive or unfinished call.
        std::string source =
            "#define F(a, ...) a F(__VA_ARGS__) #a\n#define G(x) x##x G\n#define A B\n#define B A "
            "F(\n";
        for (int n = length(random); n > 0; --n) source += pieces[pick(random)];
        PpRun r(source, {{"x", "F(1)\n#if 1\n"}});
        r.lines();
        // With no line source the scanner cannot read on by itself, so each output line is scanned
        // alone. There is no assertion: the test fails by crashing or by not reaching tkLineEnd.
        pelcor::Scanner scanner(r.diagnostics, nullptr);
        for (const std::string& l : r.lines()) {
            scanner.setLine(l, 1);
            while (scanner.nextToken() != pelcor::tkLineEnd) {}
        }
    }
}
