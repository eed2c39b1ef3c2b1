// Small C programs compiled, linked with the start-up code and the run-time library and run on
// the simulator: each records values with the corpus macros (R8, R16, R32), and the bytes of
// its results area must be the ones C gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct Case {
    const char* name;
    const char* source;  // main and its helpers; "corpus.h" is included before it
    const char* expected;  // the results area in hexadecimal, in memory order
};

const Case cases[] = {
    // A one-byte argument is pushed from A ("push af"), so its byte is the high half of the
    // word; the callee reads it there, also when the value came out of a wider register.
    {"byte_arguments",
     "s8 sub(s8 a, s8 b) { return a - b; }\n"
     "u8 pick(u8 x, i16 i, u8 y) { return i ? x : y; }\n"
     "u8 third(u8 x, u8 y, u8 z) { return z; }\n"
     "int main(void) {\n"
     "  i16 i = 0x1234; s8 k = 5;\n"
     "  R8(sub(7, 3)); R8(sub(k, -1)); R8(pick(0x81, 0, 0x42)); R8(pick(0x81, 1, 0x42));\n"
     "  R8(sub((s8)i, 1)); R8(third(1, 2, (u8)(i >> 8)));\n"
     "  return 0;\n}\n",
     "040642813312"},
    // An old-style definition takes its char parameter promoted to int, low byte first.
    {"identifier_list_byte_parameter",
     "u8 low(c, w) u8 c; i16 w; { return c + (u8)w; }\n"
     "int main(void) { R8(low(0x10, 0x0102)); return 0; }\n",
     "12"},
    // Static locals live in data under their own labels, the code after them stays code; a
    // function ending in a switch whose every path returns needs no return after it.
    {"static_locals_and_switches",
     "i16 next(void) { static i16 count; static i16 steps[3] = {1, 10, 100};\n"
     "  count += steps[count % 3]; return count; }\n"
     "i16 sign(i16 v) { switch (v) { case 0: return 0; case 1: case 2: return 1; default: return -1; } }\n"
     "int main(void) { R16(next()); R16(next()); R16(next()); R16(sign(2)); R16(sign(-5)); return 0; }\n",
     "01000b006f000100ffff"},
    // Register shuffles with every pair busy: a pushed char comes back as one word, A's own
    // value makes room for scratch, a dropped operand's push is popped, and the arm of a
    // constant ?: that is not generated frees no register.
    {"crowded_registers",
     "u8 uc = 200; s8 c = 5;\n"
     "s8 cf(s8 x) { return x + 1; }\n"
     "i32 lf(i32 x) { return x * 2; }\n"
     "int main(void) {\n"
     "  i16 j = 1000; i16 *p = &j; i16 i;\n"
     "  i = (c = c + 1) + uc--; R16(i); R8(uc);\n"
     "  i = (i16)-uc < (*p -= 1); R16(i); R16(j);\n"
     "  i = cf(c) * (0 && 1); R16(i);\n"
     "  R32(lf(3) ^ (1 ? 5L : (lf(1) / 2)));\n"
     "  i = (lf(3) >= 2L) != ((1 ? 1 : (3 == uc)) || uc); R16(i);\n"
     "  i = lf(3) != (1 && 0); R16(i);\n"
     "  return 0;\n}\n",
     "ce00c70100e70300000300000000000100"},
};

std::string hex(const std::vector<uint8_t>& bytes, size_t count) {
    std::string text;
    char cell[4];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
        text += cell;
    }
    return text;
}

TEST(RunOnTarget, SmallProgramsComputeWhatCSays) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fs::current_path() / (std::string("run.") + c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string file = std::string(c.name) + ".c";
        std::ofstream(folder / file, std::ios::binary) << "#include \"corpus.h\"\n" << c.source;
        TargetBuild build = buildProgramForTarget(file, folder.string());
        ASSERT_TRUE(build.ok) << build.reason;
        SimRequest request;
        request.imageFile = build.imageFile;
        request.entry = build.entry;
        request.stopAt = build.exitAddress;
        request.stepLimit = 5'000'000;
        request.reads = {{build.resultsAddress, 1024}, {build.countAddress, 2}};
        SimResult run = runOnSimulator(request);
        ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
        EXPECT_EQ(hex(run.memory[0], run.word(0, 1)), c.expected);
    }
}

}  // namespace
