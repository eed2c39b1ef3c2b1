// Stepping through a recursive function and a function called through a pointer: each stop of
// each command is checked for its place and for the values of the parameters and locals that
// the stopped function shows, on the simulated board with the program built by the real tools.
#include <sstream>

#include "debugger/core/expression.h"
#include "debugger/core/value.h"
#include "tests/debugger/core/loaded_program_fixture.h"

namespace ravel_test {
namespace {

const char kMain[] =
    "int power(int base, int e);\n"  // 1
    "int twice(int v);\n"            // 2
    "int (*apply)(int) = twice;\n"   // 3
    "int result;\n"                  // 4
    "int main(void) {\n"             // 5
    "    int k = 3;\n"               // 6
    "    result = power(2, 4);\n"    // 7
    "    result += apply(k);\n"      // 8
    "    result += twice(k + 1);\n"  // 9
    "    return 0;\n"                // 10
    "}\n";                           // 11

const char kCalc[] =
    "int power(int base, int e) {\n"            // 1
    "    if (e == 0)\n"                         // 2
    "        return 1;\n"                       // 3
    "    return base * power(base, e - 1);\n"   // 4
    "}\n"                                       // 5
    "int twice(int v) {\n"                      // 6
    "    int r;\n"                              // 7
    "    r = v + v;\n"                          // 8
    "    return r;\n"                           // 9
    "}\n";                                      // 10

enum Command { kInto, kOver, kOut, kToEnd, kToCursor };

struct Step {
    Command command;
    Place stop;          // line 0: inside a line (the function's return)
    const char* values;  // "name = value, ..." of the stopped function; "" for none
    int cursorLine = 0;  // the line of calc.c that run to cursor names
};

class SteppingFrames : public LoadedProgram {
protected:
    void SetUp() override {
        LoadedProgram::SetUp();
        LoadProgram("frames", {{"main.c", kMain}, {"calc.c", kCalc}});
    }

    void command(const Step& step) {
        switch (step.command) {
        case kInto: debugger->StepInto(); break;
        case kOver: debugger->StepOver(); break;
        case kOut: debugger->RunToCaller(false); break;
        case kToEnd: debugger->RunToFuncEnd(); break;
        case kToCursor: debugger->RunTo(folder + "/calc.c", step.cursorLine); break;
        }
    }
    // Where the command stopped; a command that does not stop is stopped.
    Place run(const Step& step) {
        command(step);
        if (!stopped()) {
            debugger->Stop(true, true);
            return {"still running", 0};
        }
        return where();
    }
    // The values the expected text names, read through the evaluator, in the same form.
    std::string shown(const std::string& expected) {
        std::string text, item;
        std::istringstream names(expected);
        while (std::getline(names, item, ',')) {
            std::string name = item.substr(item.find_first_not_of(' '));
            name = name.substr(0, name.find(' '));
            value v;
            std::string read = evaluateWatch(name.c_str(), v) && v.type == kTypeInt
                                   ? std::to_string(static_cast<int16_t>(v.v))
                                   : "?";
            text += (text.empty() ? "" : ", ") + name + " = " + read;
        }
        return text;
    }
};

// Each walk starts at main's entry; its steps are made one after the other.
TEST_F(SteppingFrames, EveryStopShowsTheStoppedCallsOwnFrame) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        int result;  // of the program once the walk is done
    } walks[] = {
        {"into power(2, 4), over its recursive call, to its end and into the caller",
         {{kOver, {"main.c", 6}, ""},
          {kOver, {"main.c", 7}, "k = 3"},
          {kInto, {"calc.c", 1}, "base = 2, e = 4"},
          {kOver, {"calc.c", 2}, "base = 2, e = 4"},
          {kOver, {"calc.c", 4}, "base = 2, e = 4"},
          {kOver, {"calc.c", 5}, "base = 2, e = 4"},
          {kToEnd, {"calc.c", 0}, "base = 2, e = 4"},
          {kInto, {"main.c", 8}, "k = 3"}},
         16},
        {"a call through a pointer: its end, then out",
         {{kToCursor, {"calc.c", 8}, "v = 3", 8},
          {kOver, {"calc.c", 9}, "v = 3, r = 6"},
          {kToEnd, {"calc.c", 0}, "v = 3, r = 6"},
          {kOut, {"main.c", 9}, "k = 3"},
          {kInto, {"calc.c", 6}, "v = 4"},
          {kToEnd, {"calc.c", 0}, "v = 4"},
          {kOut, {"main.c", 10}, "k = 3"}},
         16 + 6 + 8},
        {"run to cursor on the line where the program stands, and out of recursive calls",
         {{kToCursor, {"calc.c", 4}, "base = 2, e = 4", 4},
          {kToCursor, {"calc.c", 4}, "base = 2, e = 3", 4},
          {kInto, {"calc.c", 1}, "base = 2, e = 2"},
          {kOut, {"calc.c", 5}, "base = 2, e = 3"},
          {kOut, {"calc.c", 5}, "base = 2, e = 4"},
          {kOut, {"main.c", 8}, "k = 3"}},
         16},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        debugger->ResetProgram(true);
        ASSERT_TRUE(stopped());
        ASSERT_EQ(where(), Place("main.c", 5));
        boxes.clear();
        int number = 0;
        for (const Step& step : walk.steps) {
            SCOPED_TRACE("step " + std::to_string(++number));
            EXPECT_EQ(run(step), step.stop);
            EXPECT_EQ(shown(step.values), step.values);
            EXPECT_EQ(boxTexts(), std::vector<std::string>{});
            boxes.clear();
        }
        EXPECT_EQ(shown("result"), "result = " + std::to_string(walk.result));
    }
}

}  // namespace
}  // namespace ravel_test
