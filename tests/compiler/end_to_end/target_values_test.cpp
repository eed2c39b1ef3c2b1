// Small C programs compiled, linked with the start-up code and the run-time library, and run on
// the simulator: the values they record through the corpus header's recording functions must be
// the ones C gives. Each program shows code that once computed a wrong value or did not compile.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

struct Program {
    const char* name;
    const char* source;    // after #include "corpus.h"
    const char* recorded;  // the bytes recorded, in hex, memory order
};

const Program programs[] = {
    {"struct_results",
     // Results through the caller's frame temporaries: assigned, passed on as an argument,
     // stored into a member; a 4-byte structure copied between locals.
     "struct point { i16 x; i16 y; };\n"
     "struct holder { u8 tag; struct point at; };\n"
     "struct point make(i16 x, i16 y) { struct point p; p.x = x; p.y = y; return p; }\n"
     "struct point sum(struct point a, struct point b)\n"
     "{ struct point r; r.x = a.x + b.x; r.y = a.y + b.y; return r; }\n"
     "int main(void)\n"
     "{\n"
     "    struct point p, q, c;\n"
     "    struct holder h;\n"
     "    p = make(3, -4);\n"
     "    q = sum(p, make(10, 20));\n"
     "    h.tag = 9;\n"
     "    h.at = make(7, 8);\n"
     "    c = p;\n"
     "    corpus_r16(p.x); corpus_r16(p.y); corpus_r16(q.x); corpus_r16(q.y);\n"
     "    corpus_r16(h.tag); corpus_r16(h.at.x); corpus_r16(h.at.y); corpus_r16(c.y);\n"
     "    return 0;\n"
     "}\n",
     "0300" "fcff" "0d00" "1000" "0900" "0700" "0800" "fcff"},
    {"members_through_pointers",
     // Members at non-zero offsets of structures reached through pointers and indexes, array
     // members among them; a local array of four bytes passed by address.
     "struct rec { u8 tag; i32 total; u8 flags[3]; };\n"
     "struct rec recs[3];\n"
     "void fill(struct rec *r, u8 t)\n"
     "{ r->tag = t; r->total = t * 1000L; r->flags[0] = t; r->flags[2] = t + 1; }\n"
     "void put(u8 *d, i16 v) { d[0] = v; d[3] = v + 1; }\n"
     "int main(void)\n"
     "{\n"
     "    i16 i;\n"
     "    struct rec *p;\n"
     "    u8 b[4];\n"
     "    for (i = 0; i < 3; i++) fill(&recs[i], i + 1);\n"
     "    i = 2;\n"
     "    corpus_r32(recs[i].total); corpus_r16(recs[i].flags[2]);\n"
     "    p = &recs[1];\n"
     "    corpus_r16((*p).flags[0]); corpus_r16(p->flags[2]); corpus_r32((*p).total);\n"
     "    put(b, 5);\n"
     "    corpus_r16(b[0]); corpus_r16(b[3]);\n"
     "    return 0;\n"
     "}\n",
     "b80b0000" "0400" "0200" "0300" "d0070000" "0500" "0600"},
    {"float_conversions_through_pointers",
     // The conversion routines change HL, where the destination's address waits.
     "struct m { u8 tag; float w; i32 l; };\n"
     "void set(struct m *p, i16 v) { s8 c; c = v; p->w = c; }\n"
     "void setl(struct m *p, i32 v) { p->w = v; }\n"
     "void back(struct m *p) { p->l = p->w; }\n"
     "int main(void)\n"
     "{\n"
     "    struct m x;\n"
     "    set(&x, -50);\n"
     "    corpus_rf(x.w);\n"
     "    setl(&x, 100000L);\n"
     "    corpus_rf(x.w);\n"
     "    back(&x);\n"
     "    corpus_r32(x.l);\n"
     "    return 0;\n"
     "}\n",
     "000048c2" "0050c347" "a0860100"},
};

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, "%02x", b);
        text += cell;
    }
    return text;
}

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

class TargetValues : public ::testing::TestWithParam<Program> {};

TEST_P(TargetValues, RecordTheValuesCGives) {
    const Program& program = GetParam();
    const fs::path folder = fs::current_path() / (std::string("TargetValues.") + program.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(test_support::corpusFolder() + "/corpus.h", folder / "corpus.h");
    const std::string file = std::string(program.name) + ".c";
    std::ofstream(folder / file, std::ios::binary) << "#include \"corpus.h\"\n" << program.source;

    test_support::TargetBuild build = test_support::buildProgramForTarget(file, folder.string());
    if (!build.ok && !build.failed) GTEST_SKIP() << build.reason;
    ASSERT_TRUE(build.ok) << build.reason;
    std::vector<uint8_t> recorded;
    const std::string error = test_support::runOnTarget(build, recorded);
    ASSERT_EQ(error, "");
    EXPECT_EQ(hex(recorded), program.recorded);
}

INSTANTIATE_TEST_SUITE_P(Programs, TargetValues, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
