// A C program of three files compiled with full debug information, linked with the
// debug-information file and loaded into the simulated board: a breakpoint on a source line,
// steps into, over and out by source line and by instruction, run to cursor, to a function's end
// and to the caller, locals and globals read through the evaluator, and a stop.
#include "debugger/core/expression.h"
#include "debugger/core/value.h"
#include "tests/debugger/core/loaded_program_fixture.h"

namespace ravel_test {
namespace {

const char kShapes[] =
    "struct point {\n"
    "    int x;\n"
    "    int y;\n"
    "};\n"
    "int square(int x);\n"
    "int area(struct point *p);\n";

const char kMain[] =
    "#include \"shapes.h\"\n"             // 1
    "int total;\n"                        // 2
    "struct point origin = {3, 4};\n"     // 3
    "int main(void) {\n"                  // 4
    "    int i;\n"                        // 5
    "    int sum = 0;\n"                  // 6
    "    for (i = 0; i < 3; i++) {\n"     // 7
    "        sum += square(i);\n"         // 8
    "    }\n"                             // 9
    "    total = sum + area(&origin);\n"  // 10
    "    return 0;\n"                     // 11
    "}\n";                                // 12

const char kSquare[] =
    "int square(int x) {\n"  // 1
    "    int r;\n"           // 2
    "    r = x * x;\n"       // 3
    "    return r;\n"        // 4
    "}\n";                   // 5

const char kArea[] =
    "#include \"shapes.h\"\n"        // 1
    "int area(struct point *p) {\n"  // 2
    "    int a = p->x * p->y;\n"     // 3
    "    return a;\n"                // 4
    "}\n";                           // 5

class SourceDebugging : public LoadedProgram {
protected:
    void SetUp() override {
        LoadedProgram::SetUp();
        LoadProgram("shapes", {{"shapes.h", kShapes},
                               {"main.c", kMain},
                               {"square.c", kSquare},
                               {"area.c", kArea}});
    }

    std::string path(const char* file) const { return folder + "/" + file; }
    // The current function's C name.
    std::string function() const {
        if (!debugger->currentFunction) return "";
        std::string name = debugger->currentFunction->name;
        return name.substr(name.find_first_not_of("_$"));
    }
    // An int expression's value through the evaluator, by the types of the debug information:
    // a local of the current scope, else a global.
    int16_t wordOf(const char* expression) {
        value v;
        EXPECT_TRUE(evaluateWatch(expression, v)) << expression;
        EXPECT_EQ(v.type, kTypeInt) << expression;
        return static_cast<int16_t>(v.v);
    }
    // The line starts of a source file that the model holds, in line order.
    std::vector<int> linesOf(const char* file) {
        std::vector<int> lines;
        for (int line = 1; line < 40; ++line)
            if (debugger->SourceLineHasDebugInfo(path(file).c_str(), line, nullptr))
                lines.push_back(line);
        return lines;
    }
    // The first call in main whose destination is the function's entry.
    uint32_t callTo(uint32_t entry) {
        const debug_function* main = debugger->debugInfo->functions.FindByName("$main");
        if (!main) main = debugger->debugInfo->functions.FindByName("_main");
        if (!main) return 0;
        for (uint32_t at = main->entry; at <= main->last;) {
            uint8_t code[8] = {};
            if (target->ReadBlock(at, code, 6)) return 0;
            InstructionInfo info;
            char text[132];
            int length = target->Disassemble(code, text, sizeof text, at, &info);
            if (info.kind == Call && info.value == entry) return at;
            at += static_cast<uint32_t>(length > 0 ? length : 1);
        }
        return 0;
    }
};

TEST_F(SourceDebugging, BreakpointOnALineThenStepsIntoOverAndOut) {
    EXPECT_EQ(function(), "main");
    std::vector<int> squareLines = linesOf("square.c");
    ASSERT_GE(squareLines.size(), 3u);

    // A breakpoint on the line of `r = x * x;` (or the next line with code).
    debugger->SetSourceBP(path("square.c"), 3);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    Breakpoint* b = Breakpoint::List()[0];
    ASSERT_TRUE(b->resolved);
    int at = static_cast<int>(b->line);
    auto next = std::find(squareLines.begin(), squareLines.end(), at);
    ASSERT_NE(next, squareLines.end());
    ASSERT_NE(next + 1, squareLines.end());
    debugger->Run();
    ASSERT_TRUE(stopped());
    EXPECT_EQ(where(), Place("square.c", at));
    EXPECT_EQ(function(), "square");
    EXPECT_EQ(wordOf("x"), 0);
    // The editor was told where the program stopped.
    bool shown = false;
    for (auto& m : messages)
        if (m.name == "CMDeditorFindReplace" && m.text == path("square.c") && m.lParam == at)
            shown = true;
    EXPECT_TRUE(shown);

    // Over: the next line of square.
    debugger->StepOver();
    ASSERT_TRUE(stopped());
    EXPECT_EQ(where(), Place("square.c", *(next + 1)));

    // Out to the caller: back in main, at a line start.
    debugger->RunToCaller(false);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(function(), "main");
    EXPECT_EQ(where().first, "main.c");
    EXPECT_GT(where().second, 0);
    EXPECT_EQ(wordOf("sum"), 0);

    // The next pass stops at the breakpoint again, with the loop's next value.
    debugger->Run();
    ASSERT_TRUE(stopped());
    EXPECT_EQ(where(), Place("square.c", at));
    EXPECT_EQ(wordOf("x"), 1);

    // Into from main's call of square, the breakpoint gone; over every line back to main.
    debugger->ClearAllBPs(true);
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    debugger->RunToCaller(false);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(function(), "main");
    int steps = 0;
    while (function() == "main" && steps++ < 12) {
        debugger->StepInto();
        ASSERT_TRUE(stopped());
    }
    ASSERT_EQ(function(), "square");
    EXPECT_EQ(where(), Place("square.c", squareLines.front()));
    debugger->StepOver();  // past the entry, where the frame is set up
    ASSERT_TRUE(stopped());
    EXPECT_EQ(wordOf("x"), 2);
    for (int step = 0; step < 6 && function() == "square"; ++step) {
        debugger->StepOver();
        ASSERT_TRUE(stopped());
    }
    EXPECT_EQ(function(), "main");
    EXPECT_EQ(wordOf("sum"), 0 + 1 + 4);

    // Run to main's end: the results of all three files are in place.
    debugger->RunToFuncEnd();
    ASSERT_TRUE(stopped());
    EXPECT_EQ(wordOf("total"), 0 + 1 + 4 + 12);
}

TEST_F(SourceDebugging, RunsToCursorFunctionEndAndStepsByInstruction) {
    // Run to cursor in another file.
    std::vector<int> areaLines = linesOf("area.c");
    ASSERT_GE(areaLines.size(), 2u);
    debugger->RunTo(path("area.c"), areaLines[1]);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(where(), Place("area.c", areaLines[1]));
    EXPECT_EQ(function(), "area");
    EXPECT_EQ(wordOf("p->x"), 3);
    EXPECT_EQ(wordOf("p->y * 10 + p->x"), 43);

    debugger->RunToFuncEnd();
    ASSERT_TRUE(stopped());
    ASSERT_NE(debugger->currentFunction, nullptr);
    EXPECT_EQ(target->GetPCPhysical(), debugger->currentFunction->last);
    EXPECT_EQ(target->GetRegister(3), 12);  // the result in HL at the return

    // One instruction at the return leads into main, inside the line of the call.
    debugger->AsmStepInto(true);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(function(), "main");
    EXPECT_EQ(where(), Place("main.c", 0));

    // By instruction at main's call of square: into enters it, over runs it whole.
    const debug_function* square = debugger->debugInfo->functions.FindByName("_square");
    ASSERT_NE(square, nullptr);
    debugger->ResetProgram(true);
    ASSERT_TRUE(stopped());
    uint32_t call = callTo(square->entry);
    ASSERT_NE(call, 0u);
    debugger->RunTo(call);
    ASSERT_TRUE(stopped());
    debugger->AsmStepInto(true);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(target->GetPCPhysical(), square->entry);
    debugger->RunToCaller(false);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(function(), "main");
    debugger->RunTo(call);  // the loop's next pass
    ASSERT_TRUE(stopped());
    debugger->AsmStepOver();
    ASSERT_TRUE(stopped());
    EXPECT_EQ(target->GetPCPhysical(), call + 3);
    EXPECT_EQ(target->GetRegister(3), 1);  // square(1) returned in HL

    // A run to the end, where the program keeps spinning until it is stopped.
    debugger->Run();
    EXPECT_TRUE(debugger->running.load());
    EXPECT_TRUE(debugger->Stop(true, true));
    EXPECT_FALSE(debugger->running.load());
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    EXPECT_EQ(wordOf("total"), 17);
}

}  // namespace
}  // namespace ravel_test
