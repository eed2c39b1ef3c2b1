// The reader of the linker's debug-information file: what each record makes of the model, merges,
// the checks of the file, and files cut short or corrupted at every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/core/program_files.h"
#include "debugger/core/value.h"
#include "outside/brantel/debug_info_writer.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

using linker::TvxWriter;

// A small program: two modules, lines, a C function with a file-static of its name, a label,
// scopes with locals, and types.
std::vector<uint8_t> smallProgram(bool withEnd = true, bool banked = false) {
    TvxWriter w;
    w.header(false, banked, 3, 1, 2);
    w.moduleName("Main program");
    w.module("src/main.c");
    w.module("lib/Util.asm");
    std::vector<uint8_t> point = {3, 32, 0, 6, 0, 2,   0, 6, 'p', 'o', 'i', 'n', 't', 0,
                                  6, 0,  0, 0, 2, 'x', 0, 8, 0,   2,   0,   2,   'y', 0};
    w.type(point);
    w.type({0, 33, 0, 2, 0, 32, 0});              // struct point *
    w.type({1, 34, 0, 8, 0, 6, 0, 4, 0});         // int [4]
    w.type({2, 35, 0, 1, 0, 6, 0, 33, 0, 0, 0});  // int function (struct point *)
    w.basicType(10, 14);
    w.lines(0, 0x1000, 0x101F, {{0x1000, 10}, {0x1004, 11}, {0x1004, 12}, {0x1010, 13}});
    w.lines(1, 0x2000, 0x2007, {{0x2000, 3}, {0x2004, 4}});
    w.symbol(1, 0x1000, 35, 0x0002, 0, 0, "area");  // no entry breakpoint for area
    w.symbol(0, 0x2000, 0, 0, 1, 0, "_twice");      // a label at a line start
    w.symbol(0, 0x2002, 0, 0, 1, 0, "midline");     // not at one
    w.symbol(0, 0x3000, 34, 0, 0, 0, "table");
    w.scope(0, 0x1000, 0x101F, 0);
    w.scope(1, 0x1004, 0x100F, 0);
    w.function(35, 0, 10, 0x0008, 0x1000, 0x101F, 4, "area");
    w.function(35, 0, 99, 0, 0x5000, 0x5001, 0, "area");  // the first of a name stays
    w.symbol(2, 4, 33, 0, 0, 2, "pt");
    w.symbol(2, 0xFFFFFFFE, 6, 0, 1, 1, "sum");
    w.entry(0x1100);
    if (withEnd) w.end();
    return w.bytes();
}

class TvxFile : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
        debugger = Debugger::GetDebugger();
        debugger->connected = true;
        debugger->kernelAlive = true;
        info = debugger->debugInfo.get();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return answer;
        });
        folder = std::filesystem::current_path() / "tvx_files" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
        std::memcpy(savedMap, basicTypeMap, sizeof savedMap);
    }
    void TearDown() override {
        std::memcpy(basicTypeMap, savedMap, sizeof savedMap);
        WMessageBox::SetResponder({});
        delete debugger;
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    bool load(const std::string& path, TloadWhat what = kLoadDebugInfo) {
        boxes.clear();
        return info->LoadFile(what, path.c_str(), debugger->stopThreads);
    }
    bool empty() const {
        return info->modules.Count() == 0 && info->globals.Count() == 0 &&
               info->lines.Count() == 0 && info->functions.Count() == 0 &&
               info->scopes.Count() == 0 && info->types.Count() == 0 && info->locals.Count() == 0 &&
               info->fileStatics.Count() == 0;
    }

    Debugger* debugger = nullptr;
    DebugInfo* info = nullptr;
    std::vector<std::string> boxes;
    int answer = IDOK;
    std::filesystem::path folder;
    uint8_t savedMap[16] = {};
};

TEST_F(TvxFile, EachRecordFillsItsPartOfTheModel) {
    ASSERT_TRUE(load(write("small.TVX", smallProgram())));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(debugger->debugInfoLoaded.load());
    EXPECT_EQ(debugger->entryPoint, 0x1100u);

    std::string text;
    ASSERT_EQ(info->modules.Count(), 2);
    info->modules.GetName(text, 0);
    EXPECT_EQ(text, "Main program");  // the module-name record names the next module
    info->modules.GetName(text, 1);
    EXPECT_EQ(text, "Util");
    info->modules.GetSourcePath(1, text);
    EXPECT_EQ(text, "lib/Util.asm");

    int module = -1, line = -1;
    EXPECT_EQ(info->lines.LineOfAddress(0x1004, module, line), 2);
    EXPECT_EQ(line, 12);
    EXPECT_EQ(info->lines.LineOfAddress(0x2006, module, line), 1);
    EXPECT_EQ(module, 1);
    EXPECT_EQ(line, 4);
    uint32_t address = 0;
    line = 11;
    EXPECT_EQ(info->lines.AddressOfLine(0, line, address), 2);
    EXPECT_EQ(address, 0x1004u);

    // The file-static's attribute flags are merged into its function; the later one of the same
    // name is dropped.
    const char* name = nullptr;
    const debug_function* f = info->FunctionAt(0x1008, name);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(name, "area");
    EXPECT_EQ(f->flags, 0x0008 | 0x0002);
    EXPECT_EQ(f->returnOffset, 4);
    EXPECT_EQ(info->FunctionAt(0x5000, name), nullptr);
    // A global at a line start becomes a label entry; one inside a line does not.
    debug_function* label = info->functions.FindByName("_twice");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->flags, kFunctionLabel);
    EXPECT_EQ(label->type, 0);
    EXPECT_EQ(label->module, 1);
    EXPECT_EQ(label->line, 3);
    EXPECT_EQ(label->entry, 0x2000u);
    EXPECT_EQ(label->last, 0x2000u);
    EXPECT_EQ(info->functions.FindByName("midline"), nullptr);
    EXPECT_EQ(info->FunctionAt(0x2000, name), nullptr);  // labels are no functions

    // Symbols sorted at the end; names without case as the header says.
    value v;
    ASSERT_TRUE(info->globals.Find("TABLE", v));
    EXPECT_EQ(v.v, 0x3000u);
    typeText(info->types, text, static_cast<uint16_t>(v.type));
    EXPECT_EQ(text, "int [4]");
    EXPECT_STREQ(debugger->GetSymbol(0x3002), "table+0x2");

    EXPECT_EQ(info->ScopeAt(0x1006)->number, 1);
    std::vector<std::string> visible;
    int cursor = 0;
    while (const char* n = info->locals.FindInScopeFrom(info->ScopeAt(0x1006), cursor))
        visible.push_back(n);
    EXPECT_EQ(visible, (std::vector<std::string>{"sum", "pt"}));

    typeText(info->types, text, 35);
    EXPECT_EQ(text, "int function (struct point *)");
    const debug_type* point = info->types.Find(32);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(point->members.size(), 2u);
    EXPECT_EQ(point->members[1].name, "y");
    EXPECT_EQ(point->members[1].value, 2);
    EXPECT_EQ(typeSize(info->types, 32), 6u);
    EXPECT_TRUE(isBcdFloat());  // basic type 10 set to the BCD real
    EXPECT_EQ(typeSize(info->types, kBasicFloat), 8u);
}

// A structure's bit layout follows its members: each member's first bit and width. Records
// without it (written before it existed, or with a layout cut short) read as whole members.
TEST_F(TvxFile, BitFieldsReadFromTheLayoutAfterTheMembers) {
    // struct s { unsigned a : 1; unsigned b : 3; int c; }: a and b in the word at 0.
    const std::vector<uint8_t> members = {3, 40, 0, 4, 0, 3, 0, 2, 's', 0, 7, 0, 0, 0, 2, 'a', 0,
                                          7, 0,  0, 0, 2, 'b', 0, 6, 0, 2, 0, 2, 'c', 0};
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> r = members;
        r.insert(r.end(), tail.begin(), tail.end());
        return r;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> record;
        std::vector<std::pair<int, int>> bits;  // per member: first bit, width
    } cases[] = {
        {"no layout", members, {{0, 0}, {0, 0}, {0, 0}}},
        {"a layout", with({1, 0, 1, 1, 3, 0, 0}), {{0, 1}, {1, 3}, {0, 0}}},
        {"a layout cut short", with({1, 0, 1, 1}), {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TvxWriter w;
        w.header(false, false, 0, 0, 0);
        w.module("m.c");
        w.type(c.record);
        w.end();
        ASSERT_TRUE(load(write("bits.TVX", w.bytes()))) << ::testing::PrintToString(boxes);
        const debug_type* t = info->types.Find(40);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->members.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(t->members[i].bitOffset, c.bits[i].first) << t->members[i].name;
            EXPECT_EQ(t->members[i].bitWidth, c.bits[i].second) << t->members[i].name;
        }
        EXPECT_EQ(t->members[2].value, 2);
    }
}

TEST_F(TvxFile, AMergeNumbersTheNewModulesAfterThoseLoaded) {
    TvxWriter second;
    second.header(false, false, 0, 0, 0);
    second.module("b1.c");
    second.module("b2.c");
    second.lines(1, 0x8000, 0x8003, {{0x8000, 7}});
    second.symbol(0, 0x8000, 6, 0, 1, 0, "bglobal");
    second.symbol(1, 0x8002, 6, 0, 0, 0, "bstatic");
    second.function(6, 1, 7, 0, 0x8000, 0x8003, 2, "bmain");
    second.end();
    ASSERT_TRUE(load(write("first.TVX", smallProgram())));
    ASSERT_TRUE(load(write("second.TVX", second.bytes()), kMergeDebugInfo));
    ASSERT_EQ(info->modules.Count(), 4);
    std::string text;
    info->modules.GetSourcePath(3, text);
    EXPECT_EQ(text, "b2.c");
    int module = -1, line = -1;
    EXPECT_EQ(info->lines.LineOfAddress(0x8000, module, line), 2);
    EXPECT_EQ(module, 3);
    int index = -1;
    ASSERT_TRUE(info->globals.IndexOfName("bglobal", index));
    EXPECT_EQ(info->globals.ByName(index)->module, 3);
    value v;
    ASSERT_TRUE(info->fileStatics.FindInModule("bstatic", 2, v));
    EXPECT_EQ(info->functions.FindByName("bmain")->module, 3);
    // What was loaded stays: the first file's function and its label.
    EXPECT_NE(info->functions.FindByName("area"), nullptr);
    EXPECT_TRUE(info->globals.Find("table", v));

    ASSERT_TRUE(load(write("second.TVX", second.bytes()), kLoadDebugInfo));  // a plain load
    EXPECT_EQ(info->modules.Count(), 2);
    EXPECT_FALSE(info->globals.Find("table", v));
}

TEST_F(TvxFile, TheFileIsCheckedBeforeAnythingIsCleared) {
    ASSERT_TRUE(load(write("kept.TVX", smallProgram())));
    std::vector<uint8_t> notOne = smallProgram();
    notOne[0] = 0x01;
    struct Case {
        std::string path;
        int message;  // 0: none
    } cases[] = {
        {(folder / "missing.TVX").string(), 510},
        {write("wrong.TVX", notOne), 572},
        {write("void.TVX", {}), 572},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(load(c.path)) << c.path;
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u) << c.path;
            EXPECT_NE(boxes[0].find(c.message == 510 ? "Cannot open file" : "is not a recognized"),
                      std::string::npos)
                << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(info->modules.Count(), 2) << c.path;  // the model is untouched
    }
    // A name without an extension gets ".TVX", found by its real name in any case; a '.' in a
    // folder name is no extension.
    std::filesystem::create_directories(folder / "v1.0");
    write("v1.0/lower.tvx", smallProgram());
    info->Clear();
    ASSERT_TRUE(load((folder / "v1.0" / "lower").string()));
    EXPECT_EQ(info->modules.Count(), 2);
    EXPECT_EQ(debugger->profile.GetString("Load", "LoadPrev", "", "WIN.INI"),
              (folder / "v1.0" / "lower.tvx").string());
}

TEST_F(TvxFile, AFileEndingAtARecordBoundaryLoadsOneEndingInsideARecordDoesNot) {
    ASSERT_TRUE(load(write("noend.TVX", smallProgram(false))));
    EXPECT_TRUE(boxes.empty());
    std::vector<uint8_t> cut = smallProgram(false);
    cut.pop_back();
    EXPECT_FALSE(load(write("cut.TVX", cut)));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Unexpected end of file.");
    EXPECT_TRUE(empty());
    EXPECT_FALSE(debugger->debugInfoLoaded.load());
}

TEST_F(TvxFile, ABankedProgramWithoutItsRoutinesWarnsOnceAndLoads) {
    ASSERT_TRUE(load(write("banked.TVX", smallProgram(true, true))));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("_bank_call"), std::string::npos);
    EXPECT_TRUE(bankedProgram);
    EXPECT_EQ(bankStackAddress, 0u);
    bankedProgram = false;
}

TEST_F(TvxFile, RecordsThatDoNotHoldWhatTheySayAreRefused) {
    auto withRecord = [](uint8_t type, std::vector<uint8_t> payload) {
        TvxWriter w;
        w.header(false, false, 0, 0, 0);
        w.module("m.c");
        w.record(type, payload);
        w.end();
        return w.bytes();
    };
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"symbol without its NUL", 2, {0, 0, 0x10, 0, 0, 6, 0, 0, 0, 0, 0, 'a', 'b'}},
        {"symbol shorter than its fields", 2, {0, 0, 0x10}},
        {"line count beyond the record", 3, {0, 0, 2, 0, 0, 0x10, 0,    0, 0x20, 0x10, 0,
                                             0, 1, 0, 2, 0, 0,    0x10, 0, 0,    1,    0}},
        {"function without its name", 6, std::vector<uint8_t>(20, 0)},
        {"scope cut short", 7, {0, 0, 0, 0x10, 0, 0}},
        {"struct members beyond the record", 4, {3, 32, 0, 4, 0, 9, 0, 1, 0}},
        {"tag length past the record", 4, {5, 33, 0, 2, 0, 1, 0, 40, 'e', 0}},
        {"member name without its NUL", 4, {5, 34, 0, 2, 0, 1, 0, 1, 0, 1, 0, 2, 'a', 'b'}},
        {"parameters beyond the record", 4, {2, 35, 0, 3, 0, 6, 0, 6, 0, 0, 0}},
        {"type kind unknown", 4, {12, 36, 0, 2, 0}},
        {"module name without its NUL", 5, {0, 'm', '.', 'c'}},
        {"module display name without its NUL", 9, {0x0B, 0, 'x'}},
        {"program bytes without an address", 1, {0, 0}},
        {"basic-type setting cut short", 10, {10, 0}},
        {"record type 0", 0, {}},
        {"record type 11", 11, {1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(load(write("bad.TVX", withRecord(c.type, c.payload)))) << c.what;
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].rfind("File ", 0), 0u) << c.what << ": " << boxes[0];
        EXPECT_TRUE(empty()) << c.what;
    }
}

// Every cut and every corrupted byte of a small file: refused with a message (or read, when the
// change still makes a sound file), never read past its end (the sanitizer watches), and a
// refused load leaves no half-filled model.
TEST_F(TvxFile, EveryTruncationAndEveryFlippedByteIsHandled) {
    const std::vector<uint8_t> good = smallProgram();
    const std::vector<std::string> refusals = {"Unexpected end of file.", "File ",
                                               "is not a recognized", "Banked program"};
    auto check = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        bool ok = load(write("fuzz.TVX", bytes));
        for (const std::string& b : boxes) {
            bool known = false;
            for (const std::string& r : refusals) known = known || b.find(r) != std::string::npos;
            EXPECT_TRUE(known) << what << ": " << b;
        }
        if (!ok) {
            EXPECT_FALSE(boxes.empty()) << what;
            EXPECT_TRUE(empty()) << what;
        }
    };
    for (size_t cut = 1; cut < good.size(); ++cut)
        check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)),
              "cut at " + std::to_string(cut));
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t flip : {0xFF, 0x80, 0x01}) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= flip;
            check(bad, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        }
        std::memcpy(basicTypeMap, savedMap, sizeof savedMap);
    }
    bankedProgram = false;
}

}  // namespace

namespace {

// The linker's side: two objects that both number their own types from 32, a C function with a
// block and locals, and a public with its type; the file it writes reads back into the model with
// the types renumbered for the whole program.
TEST_F(TvxFile, TheLinkersOutputCarriesEachModulesTypesUnderProgramWideNumbers) {
    auto structType = [](const std::string& tag, uint16_t memberType) {
        std::vector<uint8_t> d = {3, 32, 0, 2, 0, 1, 0, static_cast<uint8_t>(tag.size() + 1)};
        d.insert(d.end(), tag.begin(), tag.end());
        d.insert(d.end(), {0, static_cast<uint8_t>(memberType), 0, 0, 0, 2, 'm', 0});
        return d;
    };
    objfile::Module a, b;
    a.header.sourceName = "src/a.c";
    b.header.sourceName = "src/b.c";
    a.body = {objfile::TypeTable{structType("alpha", kBasicInt)},
              objfile::TypeTable{{0, 33, 0, 2, 0, 32, 0}},  // struct alpha *
              objfile::IncludeBegin{"src/a.h"},
              objfile::IncludeEnd{},
              objfile::SelectSegment{1},
              objfile::FunctionBegin{{1, 0x10, 7}, {0, 0x10, 7}, {1, 0x20, 7}, 0, "_fa"},
              objfile::LineRecord{0x10, 7, {0x0401, 0x0108}},  // 0x10:7, 0x11:11, 0x19:12
              objfile::DebugSymbol{4, {0, 4, 0}, 0, 33, "arg"},
              objfile::BlockBegin{{1, 0x11, 0}, {1, 0x19, 0}},
              objfile::DebugSymbol{3, {0, static_cast<uint16_t>(-2), 0}, 0, 32, "inner"},
              objfile::BlockEnd{},
              objfile::FunctionEnd{{1, 0x20, 13}}};
    a.publics = {{1, 0x10, 0, 1, "_fa"}, {2, 0, 32, 0, "_ga"}};
    b.body = {objfile::TypeTable{structType("beta", kBasicLong)}, objfile::SelectSegment{1},
              objfile::LineRecord{0x00, 3, {}}};
    b.publics = {{2, 0, 32, 0, "_gb"}};
    std::vector<uint8_t> image(0x20000, 0);
    // fa's prologue: push ix; ld ix,0; add ix,sp; add sp,-6.
    const std::vector<uint8_t> prologue = {0xDD, 0xE5, 0xDD, 0x21, 0, 0, 0xDD, 0x39, 0x27, 0xFA};
    std::copy(prologue.begin(), prologue.end(), image.begin() + 0x1010);
    auto placeIn = [](uint32_t code, uint32_t data) {
        return [code, data](uint8_t segment,
                            uint32_t offset) -> std::optional<std::pair<uint32_t, uint32_t>> {
            if (segment == 1) return std::make_pair(code + offset, code + offset);
            if (segment == 2) return std::make_pair(0xD000 + offset, data + offset);
            return std::nullopt;
        };
    };
    linker::DebugLinkInput in;
    in.modules = {{&a, placeIn(0x1000, 0x1F000)}, {&b, placeIn(0x2000, 0x1F100)}};
    in.publics = {{"_fa", 0x1010, 0}, {"_ga", 0x1F000, 0}, {"_gb", 0x1F100, 1}, {"_abs", 0x40, -1}};
    in.image = &image;
    in.ranges = {{0x1010, 10}};
    in.entry = 0x1010;
    ASSERT_TRUE(load(write("linked.TVX", linker::debugInfoFile(in))));
    EXPECT_TRUE(boxes.empty());

    std::string text;
    value v;
    ASSERT_TRUE(info->globals.Find("_ga", v));
    typeText(info->types, text, static_cast<uint16_t>(v.type));
    EXPECT_EQ(text, "struct alpha ");
    ASSERT_TRUE(info->globals.Find("_gb", v));
    typeText(info->types, text, static_cast<uint16_t>(v.type));
    EXPECT_EQ(text, "struct beta ");
    EXPECT_EQ(info->types.Find(static_cast<uint16_t>(v.type))->members[0].type, kBasicLong);
    ASSERT_TRUE(info->globals.Find("_abs", v));
    EXPECT_EQ(v.v, 0x40u);

    const char* name = nullptr;
    const debug_function* fa = info->FunctionAt(0x1015, name);
    ASSERT_NE(fa, nullptr);
    EXPECT_STREQ(name, "fa");
    EXPECT_EQ(fa->entry, 0x1010u);
    EXPECT_EQ(fa->last, 0x101Fu);
    EXPECT_EQ(fa->line, 7);
    EXPECT_EQ(fa->returnOffset, 8);  // the frame pointer and six bytes of locals
    EXPECT_EQ(fa->flags & 1, 1);     // the attributes of its public
    typeText(info->types, text, fa->type);
    EXPECT_EQ(text, "unknownfunction ()");  // the object names no type for it

    int module = -1, line = -1;
    EXPECT_EQ(info->lines.LineOfAddress(0x1011, module, line), 2);
    EXPECT_EQ(line, 11);
    EXPECT_EQ(info->lines.LineOfAddress(0x101C, module, line), 1);
    EXPECT_EQ(line, 12);
    EXPECT_EQ(info->lines.LineOfAddress(0x2000, module, line), 2);
    info->modules.GetSourcePath(static_cast<uint32_t>(module), text);
    EXPECT_EQ(text, "src/b.c");
    // A module is named by its source; an include file keeps its extension, so that it never
    // takes the name of the source beside it.
    for (auto [name, path] : {std::pair<const char*, const char*>{"a", "src/a.c"},
                              {"a.h", "src/a.h"},
                              {"b", "src/b.c"}}) {
        int number = info->modules.FindByName(name);
        ASSERT_GE(number, 0) << name;
        info->modules.GetSourcePath(static_cast<uint32_t>(number), text);
        EXPECT_EQ(text, path) << name;
    }

    std::vector<std::string> visible;
    int cursor = 0;
    while (const char* n = info->locals.FindInScopeFrom(info->ScopeAt(0x1012), cursor)) {
        visible.push_back(n);
        typeText(info->types, text, info->locals.LastFound()->type);
        visible.push_back(text);
    }
    EXPECT_EQ(visible,
              (std::vector<std::string>{"inner", "struct alpha ", "arg", "struct alpha *"}));
    EXPECT_EQ(debugger->entryPoint, 0x1010u);
}

}  // namespace
