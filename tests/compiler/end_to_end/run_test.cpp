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
    // Unsigned right shifts by 13 to 15 move the high byte down, then shift what is left.
    {"unsigned_shifts_past_a_byte",
     "int main(void) {\n"
     "  u16 a = 0xC001; u16 r;\n"
     "  r = a >> 15; R16(r); r = a >> 14; R16(r); r = a >> 13; R16(r); r = a >> 12; R16(r);\n"
     "  r = a >> 9; R16(r);\n"
     "  return 0;\n}\n",
     "0100030006000c006000"},
    // The long comparisons call routines that take one operand off the top of the stack and
    // change HL, while the bits gathered so far live in HL: those go on the stack first.
    {"long_comparisons_while_a_value_lives_in_hl",
     "u8 bits(i32 a) {\n"
     "  return (a < 0) | ((a <= 65536L) << 1) | ((a > -70000L) << 2) | ((a == 0) << 3) | ((a != -1) << 4);\n"
     "}\n"
     "int main(void) {\n"
     "  R8(bits(-1)); R8(bits(0)); R8(bits(65536L)); R8(bits(-70000L)); R8(bits(2147483647L));\n"
     "  return 0;\n}\n",
     "071e161314"},
    // The arm of a constant condition that is not written must leave the registers of the
    // values that live around it alone.
    {"constant_condition_arm_that_is_not_written",
     "i16 k = 3; i16 idx = 1; i16 arr[4] = {1, 2, 3, 4}; i32 m = 2; u16 u; u16 w;\n"
     "int main(void) {\n"
     "  w = 7; w *= ((u = (1 ? k : idx)) / (0 ? arr[idx] : m)); R16(w); R16(u);\n"
     "  w = 9; w += ((u = (0 ? idx : k)) + (1 ? m : arr[idx + 1])); R16(w); R16(u);\n"
     "  return 0;\n}\n",
     "070003000e000300"},
    // Static locals live in data under their own labels, the code after them stays code; a
    // function ending in a switch whose every path returns needs no return after it.
    {"static_locals_and_switches",
     "i16 next(void) { static i16 count; static i16 steps[3] = {1, 10, 100};\n"
     "  count += steps[count % 3]; return count; }\n"
     "i16 sign(i16 v) { switch (v) { case 0: return 0; case 1: case 2: return 1; default: return -1; } }\n"
     "int main(void) { R16(next()); R16(next()); R16(next()); R16(sign(2)); R16(sign(-5)); return 0; }\n",
     "01000b006f000100ffff"},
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
