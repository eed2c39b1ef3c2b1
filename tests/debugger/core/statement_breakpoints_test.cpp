// Breakpoints on statements whose only code is a jump or that follow one: the last default of a
// switch after a break, and a continue, break or goto that is the body of an if. Each stays on
// its own line and stops exactly when the statement runs, on the simulated board with the program
// built by the real tools.
#include "debugger/core/expression.h"
#include "debugger/core/value.h"
#include "tests/debugger/core/loaded_program_fixture.h"

namespace ravel_test {
namespace {

const char kMain[] =
    "int trace;\n"                                         // 1
    "int pick(int k) {\n"                                  // 2
    "    int r = 0;\n"                                     // 3
    "    switch (k) {\n"                                   // 4
    "    case 1:\n"                                        // 5
    "        r = 10;\n"                                    // 6
    "        break;\n"                                     // 7
    "    case 2:\n"                                        // 8
    "        r = 20;\n"                                    // 9
    "        break;\n"                                     // 10
    "    default:\n"                                       // 11
    "        r = 99;\n"                                    // 12
    "    }\n"                                              // 13
    "    return r;\n"                                      // 14
    "}\n"                                                  // 15
    "int loops(int n) {\n"                                 // 16
    "    int i, s = 0;\n"                                  // 17
    "    for (i = 0; i < n; i++) {\n"                      // 18
    "        if (i == 1)\n"                                // 19
    "            continue;\n"                              // 20
    "        if (i == 3)\n"                                // 21
    "            break;\n"                                 // 22
    "        s += i;\n"                                    // 23
    "    }\n"                                              // 24
    "    if (s > 1)\n"                                     // 25
    "        goto out;\n"                                  // 26
    "    s += 100;\n"                                      // 27
    "out:\n"                                               // 28
    "    return s;\n"                                      // 29
    "}\n"                                                  // 30
    "int main(void) {\n"                                   // 31
    "    trace = pick(1) + pick(2) + pick(5) + pick(7);\n"  // 32
    "    trace += loops(6);\n"                             // 33
    "    trace += loops(1);\n"                             // 34
    "    return 0;\n"                                      // 35
    "}\n";                                                 // 36

class StatementBreakpoints : public LoadedProgram {
protected:
    void SetUp() override {
        LoadedProgram::SetUp();
        LoadProgram("statements", {{"main.c", kMain}});
    }

    int16_t word(const char* expression) {
        value v;
        if (!evaluateWatch(expression, v) || v.type != kTypeInt) return -1;
        return static_cast<int16_t>(v.v);
    }
};

TEST_F(StatementBreakpoints, AJumpOrADefaultAfterABreakStopsOnItsOwnLineWhenItRuns) {
    const std::string main = folder + "/main.c";
    const int end = 35;
    const struct {
        int line;
        const char* shown;            // read at each stop
        std::vector<int16_t> values;  // one per stop, in order
        int from, hit;                // a step over from this line's hit reaches the statement
    } cases[] = {
        {12, "k", {5, 7}, 4, 3},  // default: after a break; pick(5)
        {20, "i", {1}, 19, 2},    // continue; i == 1
        {22, "i", {3}, 21, 3},    // break; i == 3
        {26, "s", {2}, 25, 1},    // goto; loops(6)
    };
    // From main's entry, with a breakpoint on the line alone.
    auto restart = [&](int line) {
        debugger->ClearAllBPs(true);
        debugger->ResetProgram(true);
        EXPECT_TRUE(stopped());
        debugger->SetSourceBP(main, line);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        restart(c.line);
        debugger->SetSourceBP(main, end);
        ASSERT_EQ(Breakpoint::Count(), 2u);
        EXPECT_EQ(Breakpoint::List()[0]->line, c.line);
        std::vector<int16_t> values;
        for (int stops = 0; stops < 8; ++stops) {
            debugger->Run();
            ASSERT_TRUE(stopped());
            Place at = where();
            if (at == Place("main.c", end)) break;
            EXPECT_EQ(at, Place("main.c", c.line));
            if (at != Place("main.c", c.line)) break;
            values.push_back(word(c.shown));
        }
        EXPECT_EQ(values, c.values);
    }
    // Stepping over the line before the statement, when the statement runs, stops on it.
    for (const auto& c : cases) {
        SCOPED_TRACE("step to line " + std::to_string(c.line));
        restart(c.from);
        for (int hit = 0; hit < c.hit; ++hit) {
            debugger->Run();
            ASSERT_TRUE(stopped());
            ASSERT_EQ(where(), Place("main.c", c.from));
        }
        debugger->ClearAllBPs(true);
        debugger->StepOver();
        ASSERT_TRUE(stopped());
        EXPECT_EQ(where(), Place("main.c", c.line));
    }
}

}  // namespace
}  // namespace ravel_test
