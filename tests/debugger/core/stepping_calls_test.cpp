// Stepping by source line through a program that calls one function several times, twice from
// one line and again from a loop, and a routine of the C library that has no line records: a
// C program of two files compiled and linked with the real tools and loaded into the simulated
// board, each stop of each step checked.
#include "tests/debugger/core/loaded_program_fixture.h"

namespace ravel_test {
namespace {

const char kMain[] =
    "#include <string.h>\n"             // 1
    "int leaf(int v);\n"                // 2
    "int total;\n"                      // 3
    "char word[] = \"abcd\";\n"         // 4
    "int main(void) {\n"                // 5
    "    int i;\n"                      // 6
    "    total = leaf(1) + leaf(2);\n"  // 7
    "    for (i = 0; i < 2; i++) {\n"   // 8
    "        total += leaf(i);\n"       // 9
    "    }\n"                           // 10
    "    total += strlen(word);\n"      // 11
    "    total += leaf(total);\n"       // 12
    "    return 0;\n"                   // 13
    "}\n";                              // 14

const char kLeaf[] =
    "int leaf(int v) {\n"  // 1
    "    int r;\n"         // 2
    "    r = v * 2;\n"     // 3
    "    return r;\n"      // 4
    "}\n";                 // 5

class SteppingCalls : public LoadedProgram {
protected:
    void SetUp() override {
        LoadedProgram::SetUp();
        LoadProgram("calls", {{"main.c", kMain}, {"leaf.c", kLeaf}});
    }

    // Runs the step and answers where it stopped; a step that does not stop is stopped.
    Place step(void (Debugger::*command)()) {
        Debugger* d = debugger;
        (d->*command)();
        if (!stopped()) {
            debugger->Stop(true, true);
            return {"still running", 0};
        }
        return where();
    }
    // The places of the steps, from main's first line on, until the program leaves main's
    // last line or `count` steps have been made.
    std::vector<Place> walk(void (Debugger::*command)(), int count) {
        std::vector<Place> places;
        while (count-- > 0) {
            places.push_back(step(command));
            if (places.back() == Place("main.c", 14) || places.back().second == 0) break;
        }
        return places;
    }
    int16_t total() {
        uint8_t bytes[2] = {};
        uint32_t at = 0;
        EXPECT_TRUE(debugger->Map().SymbolAddress("_total", at));
        EXPECT_FALSE(target->ReadBlock(at, bytes, 2));
        return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
    }
};

// The lines with code: main 5, 7, 8, 9, 11, 12, 13 and 14; leaf 1, 3, 4 and 5. The loop's
// test and step belong to the line before them: the loop's line starts once.
TEST_F(SteppingCalls, IntoEntersEveryCallOfAFunctionAndStepsOverALibraryRoutine) {
    ASSERT_EQ(where(), Place("main.c", 5));
    std::vector<Place> expected;
    auto lines = [&](std::vector<Place> main, int calls) {
        expected.insert(expected.end(), main.begin(), main.end());
        for (int call = 0; call < calls; ++call)
            for (int line : {1, 3, 4, 5}) expected.push_back({"leaf.c", line});
    };
    lines({{"main.c", 7}}, 2);  // leaf(1) + leaf(2): the end of one leads into the other
    lines({{"main.c", 8}, {"main.c", 9}}, 1);    // leaf(0) from the loop
    lines({{"main.c", 9}}, 1);                   // leaf(1) from the loop
    lines({{"main.c", 11}, {"main.c", 12}}, 1);  // strlen stepped over; leaf(total)
    lines({{"main.c", 13}, {"main.c", 14}}, 0);
    EXPECT_EQ(walk(&Debugger::StepInto, 60), expected);
    EXPECT_EQ(total(), (2 + 4 + 0 + 2 + 4) * 3);
}

TEST_F(SteppingCalls, OverRunsEveryCallWholeAndOutLeavesTheEntriesOfAStepInto) {
    EXPECT_EQ(walk(&Debugger::StepOver, 20), (std::vector<Place>{{"main.c", 7},
                                                                 {"main.c", 8},
                                                                 {"main.c", 9},
                                                                 {"main.c", 9},
                                                                 {"main.c", 11},
                                                                 {"main.c", 12},
                                                                 {"main.c", 13},
                                                                 {"main.c", 14}}));
    EXPECT_EQ(total(), (2 + 4 + 0 + 2 + 4) * 3);

    // Out of the first call after stepping into it: the second call of the line stops at its
    // entry; out of that one by the command, the program goes on to the next line.
    debugger->ResetProgram(true);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(step(&Debugger::StepOver), Place("main.c", 7));
    EXPECT_EQ(step(&Debugger::StepInto), Place("leaf.c", 1));
    EXPECT_EQ(step(&Debugger::StepInto), Place("leaf.c", 3));
    debugger->RunToCaller(true);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(where(), Place("leaf.c", 1));
    EXPECT_EQ(step(&Debugger::StepInto), Place("leaf.c", 3));
    debugger->RunToCaller(false);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(where(), Place("main.c", 8));
    EXPECT_EQ(total(), 6);
}

}  // namespace
}  // namespace ravel_test
