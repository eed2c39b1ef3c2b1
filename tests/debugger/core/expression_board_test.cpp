// C programs compiled with full debug information, linked with the debug-information file,
// loaded into the simulated board and stopped at the end of main; then their locals, globals,
// structure members, array elements and pointer targets are read through the evaluator and the
// inspectors over the real target link, by the types the linker's .TVX carries.
#include <filesystem>

#include "debugger/core/expression.h"
#include "debugger/core/watch_values.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"
#include "tests/support/corpus.h"

namespace ravel_test {
namespace {

using SourceFiles = std::vector<std::pair<std::string, std::string>>;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BoardExpressions : public BoardSession {
protected:
    // Builds the files into `name` in a folder of that name, loads the program with its debug
    // information and lets it run to main.
    void load(const std::string& name, const SourceFiles& files) {
        folder = (std::filesystem::current_path() / name).string();
        ASSERT_EQ(buildDebugProgram(folder, files, name), "");
        if (!debugger->connected.load()) {
            ASSERT_EQ(connectToRunningKernel(), kConnected);
        }
        debugger->Load(folder + "/" + name, kLoadAll);
        ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
        ASSERT_TRUE(debugger->debugInfoLoaded.load()) << ::testing::PrintToString(boxTexts());
        ASSERT_TRUE(stopped());
    }

    bool stopped() {
        return waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }, 5000);
    }

    // The line of the first occurrence of `text` in a source file of the program.
    int lineOf(const std::string& file, const std::string& text) {
        std::istringstream lines(readText(folder + "/" + file));
        int number = 1;
        for (std::string line; std::getline(lines, line); ++number)
            if (line.find(text) != std::string::npos) return number;
        return 0;
    }

    // The physical address of a global, from the loaded debug information.
    uint32_t addressOf(const char* name) {
        value v;
        EXPECT_TRUE(debugger->debugInfo->globals.Find(name, v)) << name;
        return v.v;
    }

    // An integer result of the evaluator, read by its type.
    static int64_t integer(const value& v) {
        if (isUnsignedType(v.type) || v.type >= kTypeDerived) return static_cast<int64_t>(v.v);
        if (v.type == kTypeLong) return static_cast<int32_t>(v.v);
        if (v.type == kTypeChar) return static_cast<int8_t>(v.v);
        return static_cast<int16_t>(v.v);
    }

    std::string folder;
};

TEST_F(BoardExpressions, AProgramsDataReadsThroughTheEvaluatorAtTheEndOfMain) {
    const std::string from = std::string(ORVANE_FIXTURES_DIR) + "/debugger/watched";
    SourceFiles files;
    for (const char* file : {"items.h", "items.c", "main.c"})
        files.push_back({file, readText(from + "/" + file)});
    load("watched", files);
    const int end = lineOf("main.c", "return 0;");
    ASSERT_GT(end, 0);
    debugger->RunTo(folder + "/main.c", end);
    ASSERT_TRUE(stopped());
    int line = 0;
    unsigned pc = 0;
    ASSERT_EQ(std::filesystem::path(debugger->GetPCsourceName(line, pc)).filename(), "main.c");
    ASSERT_EQ(line, end);

    const uint32_t items = addressOf("_items");
    struct Case {
        const char* text;
        int type;  // 0: a pointer or other derived type
        int64_t v;
    } cases[] = {
        {"count", kTypeInt, 3},
        {"sum", kTypeLong, 600000},
        {"sum / count", kTypeLong, 200000},
        {"flags", kTypeUChar, 0xA5},
        {"flags & 0x0F", kTypeInt, 5},
        {"table[0] + table[2]", kTypeInt, -4},
        {"table[1] * table[3]", kTypeInt, 8},
        {"letters[1]", kTypeUChar, 'e'},
        {"items[1].id", kTypeInt, 20},
        {"items[2].total", kTypeLong, 300000},
        {"items[0].tag[0]", kTypeUChar, 'a'},
        {"head->id", kTypeInt, 10},
        {"head->next->next->id", kTypeInt, 30},
        {"(*head).total + items[1].total", kTypeLong, 300000},
        {"*where", kTypeInt, 30},
        {"where[-12]", kTypeInt, 10},  // back to items[0].id through the pointer
        {"*(head + 1)->tag", kTypeUChar, 'b'},
        {"&items[2].id", 0, items + 24},
        {"&head->next->total", 0, items + 14},
        {"sizeof items", kTypeInt, 36},
        {"sizeof *head", kTypeInt, 12},
        {"items::calls", kTypeInt, 1},  // a file-static of the other module
        // main's locals, in its frame
        {"last->id", kTypeInt, 30},
        {"*last->tag", kTypeUChar, 'c'},
        {"twice", kTypeLong, 1200000},
        {"twice - sum * 2", kTypeLong, 0},
        {"pc", kTypeUInt, static_cast<int64_t>(target->GetPC())},
        // pointers as C compares, subtracts and tests them: the watches of a list walk
        {"head != 0", kTypeInt, 1},
        {"head->next->next->next == 0", kTypeInt, 1},
        {"p == 0", kTypeInt, 1},  // the walk's end
        {"!last->next", kTypeInt, 1},
        {"last - head", kTypeInt, 2},
        {"last == &items[2]", kTypeInt, 1},
        {"where > &items[0].id", kTypeInt, 1},
        {"head->next != 0 && head->next->id == 20", kTypeInt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        value v;
        ASSERT_TRUE(evaluateWatch(c.text, v)) << ::testing::PrintToString(boxTexts());
        if (c.type)
            EXPECT_EQ(v.type, c.type);
        else
            EXPECT_GE(v.type, kTypeDerived);
        EXPECT_EQ(integer(v), c.v);
    }
    // Floats, a local and a global, and arithmetic on them.
    for (auto [text, want] : {std::pair<const char*, float>{"part", 200000.0f},
                              {"mean", 50000.0f},
                              {"part / mean", 4.0f}}) {
        value v;
        ASSERT_TRUE(evaluateWatch(text, v)) << text;
        EXPECT_EQ(v.type, kTypeFloat) << text;
        EXPECT_EQ(v.f, want) << text;
    }

    // The inspectors show the structures and strings as the watch view does.
    value v;
    ASSERT_TRUE(evaluateWatch("items[1]", v));
    std::unique_ptr<Inspect> second(createInspector(v, kFormatDecimal, "items[1]", 2));
    ASSERT_TRUE(second);
    second->Read();
    char next[8];
    std::snprintf(next, sizeof next, "%05X", items + 24);
    EXPECT_EQ(second->Text(), std::string("{ 20, 200000L, \"b\", ") + next + " }");
    ASSERT_TRUE(evaluateWatch("head", v));
    std::unique_ptr<Inspect> list(createInspector(v, kFormatDecimal, "head", 2));
    list->Read();
    char first[24];
    std::snprintf(first, sizeof first, "&_items (%05X)", items);
    EXPECT_EQ(list->Text(), first);
    inspectorExpand(*list);
    ASSERT_EQ(list->children.size(), 1u);
    EXPECT_EQ(list->children[0]->children[0]->Text(), "10");
    // main's pointers: the loop's end, the last item, the end of the list.
    for (auto [text, shown] : {std::pair<const char*, std::string>{"p", "NULL"},
                               {"last", next},
                               {"last->next", "NULL"}}) {
        ASSERT_TRUE(evaluateWatch(text, v)) << text;
        std::unique_ptr<Inspect> pointer(createInspector(v, kFormatDecimal, text, 2));
        ASSERT_TRUE(pointer) << text;
        pointer->Read();
        EXPECT_EQ(pointer->Text(), shown) << text;
    }
    ASSERT_TRUE(evaluateWatch("letters", v));
    std::unique_ptr<Inspect> word(createInspector(v, kFormatDecimal, "letters", 2));
    word->Read();
    EXPECT_EQ(word->Text(), "\"hello\"");

    // A changed value reaches the board's memory.
    ASSERT_TRUE(evaluateWatch("items[2].total", v));
    std::unique_ptr<Inspect> total(createInspector(v, kFormatDecimal, "items[2].total", 2));
    setValueAsker([](const std::string&, const std::string&, const char*, std::string& text) {
        text = "sum + 1";
        return true;
    });
    EXPECT_TRUE(modifyValue(*total, nullptr));
    setValueAsker({});
    auto bytes = board().readMemory(items + 26, 4);
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 600001);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
}

// Corpus programs stopped at the end of main: the results area and a few of each program's
// own variables, read through the evaluator, hold what the program computes on the host.
TEST_F(BoardExpressions, CorpusProgramsResultsReadThroughTheEvaluatorAtTheEndOfMain) {
    if (test_support::findHostCompiler().empty()) GTEST_SKIP() << "no host C compiler";
    const struct {
        const char* program;
        std::vector<std::pair<const char*, int64_t>> variables;
    } programs[] = {
        {"structs.c",
         {{"records[0].tag", -50},
          {"records[2].total", 5000000},
          {"records[2].where.y", -50},
          {"records[1].flags[1]", 2},
          {"records[2].count", 60000},
          {"sizeof records", 3 * 18}}},
        {"pointers.c", {}},
        {"int32_ops.c", {}},
        {"float_ops.c", {}},
    };
    const std::string corpus = test_support::corpusFolder();
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        const std::string stem = std::filesystem::path(p.program).stem();
        const std::string work = (std::filesystem::current_path() / (stem + "-host")).string();
        std::filesystem::create_directories(work);
        test_support::HostRun host =
            test_support::runCorpusOnHost(p.program, work, test_support::HostBuildKind::Plain);
        ASSERT_TRUE(host.ok) << host.message;
        load(stem, {{"corpus.h", readText(corpus + "/corpus.h")},
                    {p.program, readText(corpus + "/" + p.program)}});
        debugger->RunToFuncEnd();
        ASSERT_TRUE(stopped());
        ASSERT_NE(debugger->currentFunction, nullptr);
        ASSERT_EQ(debugger->currentFunction->name, "$main");

        value v;
        ASSERT_TRUE(evaluateWatch("result_overflow", v));
        EXPECT_EQ(v.v, 0u);
        ASSERT_TRUE(evaluateWatch("result_count", v));
        EXPECT_EQ(v.type, kTypeUInt);
        ASSERT_EQ(v.v, host.results.bytes.size());
        std::vector<uint8_t> recorded;
        for (size_t i = 0; i < host.results.bytes.size(); ++i) {
            const std::string element = "results[" + std::to_string(i) + "]";
            ASSERT_TRUE(evaluateWatch(element.c_str(), v)) << element;
            recorded.push_back(static_cast<uint8_t>(v.v));
        }
        EXPECT_EQ(test_support::compareWithHost(p.program, host.results, recorded, recorded.size()),
                  "");
        for (const auto& [text, want] : p.variables) {
            ASSERT_TRUE(evaluateWatch(text, v)) << text;
            EXPECT_EQ(integer(v), want) << text;
        }
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    }
}

}  // namespace
}  // namespace ravel_test
