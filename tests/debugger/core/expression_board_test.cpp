// A program of two C files, compiled, linked and run on the simulated board to the end of main;
// then its globals, structure members, array elements and pointer targets are read through the
// evaluator and the inspectors over the real target link, and a value is changed.
#include <filesystem>

#include "debugger/core/expression.h"
#include "debugger/core/watch_values.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

struct BuiltProgram {
    std::map<uint32_t, std::vector<uint8_t>> blocks;  // physical address -> bytes
    std::map<std::string, uint32_t> physical;         // the MAP file's public names
    uint32_t entry = 0;
    std::string error;
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compiles the fixture's files and links them above the board's kernel.
BuiltProgram buildWatched() {
    const std::string bin = ORVANE_BIN_DIR;
    const std::string from = std::string(ORVANE_FIXTURES_DIR) + "/debugger/watched";
    std::filesystem::create_directories("watched");
    for (const char* file : {"items.h", "items.c", "main.c"})
        std::filesystem::copy_file(from + "/" + file, std::string("watched/") + file,
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string cmd =
        "cd watched && '" + bin + "/PelcorRabbit' '-I" + bin + "/Include/' items.c >log 2>&1 && '" +
        bin + "/PelcorRabbit' '-I" + bin + "/Include/' main.c >>log 2>&1 && '" + bin +
        "/DunmarkRabbit' -h$PWD/CStart.obj '" + bin + "/CStart/CStart.asm' >>log 2>&1 && '" + bin +
        "/Brantel' '-l" + bin +
        "/Lib' -fhi32 -mdan+ -owatched CStart.obj main.obj items.obj PelcorLIB.lib "
        "PelcorRabbit.lib '(CODE,START=01100,CODE)' '(CONST,DATA)' '(DATA,DATA)' "
        "'(FARCODE,FARCODE,OVERLAP)' '(FARCONST,DATA,OVERLAP)' '(BSS,DATA,PRECEDE)' "
        "'(BSSZ,DATA,PRECEDE)' '(IDATA<DATA,DATA,PRECEDE)' "
        "'(STACK,START=0DFFF,STACK,ENDAT=1FFFF)' '(FARBSS,DATA)' >>log 2>&1";
    BuiltProgram p;
    if (std::system(cmd.c_str()) != 0) {
        p.error = readText("watched/log");
        return p;
    }
    std::istringstream hex(readText("watched/watched.hex"));
    uint32_t base = 0;
    for (std::string line; std::getline(hex, line);) {
        if (line.size() < 11 || line[0] != ':') continue;
        auto byte = [&](size_t i) {
            return static_cast<uint8_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        uint8_t n = byte(0), type = byte(3);
        uint32_t offset = byte(1) << 8 | byte(2);
        if (type == 4) base = static_cast<uint32_t>(byte(4) << 8 | byte(5)) << 16;
        if (type == 2) base = static_cast<uint32_t>(byte(4) << 8 | byte(5)) << 4;
        if (type != 0) continue;
        std::vector<uint8_t>& block = p.blocks[base + offset];
        for (uint8_t i = 0; i < n; ++i) block.push_back(byte(4 + i));
    }
    std::string map = readText("watched/watched.map");
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string symbol, logical, phys;
        if (!(words >> symbol >> logical >> phys) || phys.empty() || phys.back() != 'h') continue;
        try {
            p.physical[symbol] =
                static_cast<uint32_t>(std::stoul(phys.substr(0, phys.size() - 1), nullptr, 16));
        } catch (...) {}
    }
    size_t at = map.find("Program entry point: ");
    if (at != std::string::npos)
        p.entry = static_cast<uint32_t>(std::stoul(map.substr(at + 21), nullptr, 16));
    return p;
}

class BoardExpressions : public BoardSession {
protected:
    // The program's types as the compiler lays them out (ints of 2 bytes, no padding).
    enum : uint16_t {
        kItem = 32,
        kItemPointer,
        kItemArray,
        kCharArray4,
        kCharArray6,
        kIntPointer,
        kIntArray4
    };

    void Describe(const BuiltProgram& p) {
        DebugInfo& info = *debugger->debugInfo;
        auto type = [&](uint16_t number, uint8_t kind, uint16_t size, uint16_t target,
                        uint16_t elements, std::vector<debug_member> members = {}) {
            auto* t = new debug_type();
            t->kind = kind;
            t->number = number;
            t->size = size;
            t->target = target;
            t->elements = elements;
            t->members = std::move(members);
            t->tag = "item";
            info.types.Add(t);
        };
        type(kItem, kKindStruct, 12, 0, 0,
             {{kBasicInt, 0, "id"},
              {kBasicLong, 2, "total"},
              {kCharArray4, 6, "tag"},
              {kItemPointer, 10, "next"}});
        type(kItemPointer, kKindPointer, 2, kItem, 0);
        type(kItemArray, kKindArray, 36, kItem, 3);
        type(kCharArray4, kKindArray, 4, kBasicChar, 4);
        type(kCharArray6, kKindArray, 6, kBasicChar, 6);
        type(kIntPointer, kKindPointer, 2, kBasicInt, 0);
        type(kIntArray4, kKindArray, 8, kBasicInt, 4);
        struct Global {
            const char* name;
            uint16_t type;
        } globals[] = {{"items", kItemArray},  {"head", kItemPointer},   {"count", kBasicInt},
                       {"sum", kBasicLong},    {"letters", kCharArray6}, {"where", kIntPointer},
                       {"flags", kBasicUChar}, {"table", kIntArray4}};
        for (const Global& g : globals) {
            auto* s = new debug_symbol();
            s->name = g.name;
            s->type = g.type;
            s->address = p.physical.at(std::string("_") + g.name);
            info.globals.Append(s);
        }
        info.globals.Sort();
    }
};

TEST_F(BoardExpressions, AProgramsDataReadsThroughTheEvaluatorAtTheEndOfMain) {
    BuiltProgram p = buildWatched();
    ASSERT_TRUE(p.error.empty()) << p.error;
    for (const char* name : {"_items", "_head", "_count", "_sum", "_letters", "_where", "_flags",
                             "_table", "__cstart_exit"})
        ASSERT_TRUE(p.physical.count(name)) << name;
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    for (auto& [address, bytes] : p.blocks)
        ASSERT_FALSE(
            target->WriteBlock(address, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_FALSE(target->ResetTargetState());
    ASSERT_FALSE(target->ReadRegisters());
    target->SetSP(0xDFF0);
    ASSERT_FALSE(target->SetPC(static_cast<uint16_t>(p.entry)));
    ASSERT_FALSE(target->SetExecBreakpoint(p.physical["__cstart_exit"]));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_TRUE(
        waitFor([&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }));
    ASSERT_FALSE(target->ReadRegisters());
    ASSERT_EQ(target->GetPCPhysical(), p.physical["__cstart_exit"]);
    Describe(p);

    const uint32_t items = p.physical["_items"];
    struct Case {
        const char* text;
        int64_t v;
    } cases[] = {
        {"count", 3},
        {"sum", 600000},
        {"sum / count", 200000},
        {"flags", 0xA5},
        {"flags & 0x0F", 5},
        {"table[0] + table[2]", -4},
        {"table[1] * table[3]", 8},
        {"letters[1]", 'e'},
        {"items[1].id", 20},
        {"items[2].total", 300000},
        {"items[0].tag[0]", 'a'},
        {"head->id", 10},
        {"head->next->next->id", 30},
        {"(*head).total + items[1].total", 300000},
        {"*where", 30},
        {"where[-12]", 10},  // back to items[0].id through the pointer
        {"*(head + 1)->tag", 'b'},
        {"&items[2].id", items + 24},
        {"&head->next->total", items + 14},
        {"sizeof items", 36},
        {"sizeof *head", 12},
        {"pc", static_cast<int64_t>(target->GetPC())},
    };
    for (const Case& c : cases) {
        value v;
        ASSERT_TRUE(evaluateWatch(c.text, v)) << c.text;
        int64_t got = isUnsignedType(v.type) || v.type >= kTypeDerived ? static_cast<int64_t>(v.v)
                      : v.type == kTypeLong                            ? static_cast<int32_t>(v.v)
                      : v.type == kTypeChar                            ? static_cast<int8_t>(v.v)
                                                                       : static_cast<int16_t>(v.v);
        EXPECT_EQ(got, c.v) << c.text;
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
    std::snprintf(first, sizeof first, "&items (%05X)", items);
    EXPECT_EQ(list->Text(), first);
    inspectorExpand(*list);
    ASSERT_EQ(list->children.size(), 1u);
    EXPECT_EQ(list->children[0]->children[0]->Text(), "10");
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

}  // namespace
}  // namespace ravel_test
