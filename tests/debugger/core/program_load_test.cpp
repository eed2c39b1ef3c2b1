// A program of two C files and an assembler file, compiled and assembled with debug information
// and linked with the debug-information output, loaded through the loading thread into the
// simulated board: the bytes arrive, the model answers for lines, functions, scopes, symbols and
// the run to main; target memory saves as Intel HEX, binary and disassembly and loads back.
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "debugger/core/program_files.h"
#include "debugger/core/value.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

const char* const kMain =
    "int table[4] = {1, 2, 3, 4};\n"           // 1
    "int add(int a, int b);\n"                 // 2
    "extern int twice(int v);\n"               // 3
    "int total;\n"                             // 4
    "int main(void) {\n"                       // 5
    "    long big;\n"                          // 6
    "    int i;\n"                             // 7
    "    big = 70000L;\n"                      // 8
    "    for (i = 0; i < 4; i++) {\n"          // 9
    "        int t = table[i];\n"              // 10
    "        total = add(total, twice(t));\n"  // 11
    "    }\n"                                  // 12
    "    return total + (int)(big >> 16);\n"   // 13
    "}\n";
const char* const kUtil =
    "int add(int a, int b) {\n"  // 1
    "    return a + b;\n"        // 2
    "}\n";
const char* const kTwice =
    "        public _twice\n"  // 1
    "_twice::\n"               // 2
    "        add hl,hl\n"      // 3
    "        ret\n"            // 4
    "        end\n";

const char* const kSegments =
    "'(CODE,START=01100,CODE)' "
    "'(CONST,DATA)' '(DATA,DATA)' '(FARCODE,FARCODE,OVERLAP)' '(FARCONST,DATA,OVERLAP)' "
    "'(BSS,DATA,PRECEDE)' '(BSSZ,DATA,PRECEDE)' '(IDATA<DATA,DATA,PRECEDE)' "
    "'(STACK,START=0DFFF,STACK,ENDAT=1FFFF)' '(FARBSS,DATA)'";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Intel HEX text to address -> byte.
std::map<uint32_t, uint8_t> hexBytes(const std::string& text) {
    std::map<uint32_t, uint8_t> bytes;
    std::istringstream in(text);
    uint32_t base = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':') continue;
        auto byte = [&](size_t i) {
            return static_cast<uint8_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        uint8_t n = byte(0), type = byte(3);
        uint32_t offset = byte(1) << 8 | byte(2);
        if (type == 2) base = (byte(4) << 8 | byte(5)) << 4;
        if (type != 0) continue;
        for (uint8_t i = 0; i < n; ++i) bytes[base + offset + i] = byte(4 + i);
    }
    return bytes;
}

struct Built {
    std::string folder, error;
    std::map<uint32_t, uint8_t> image;
};

const Built& program() {
    static const Built built = [] {
        Built b;
        std::string bin = ORVANE_BIN_DIR;
        // A folder of the test's own: the tests of this file run as processes side by side.
        b.folder = (std::filesystem::current_path() / "loaded_program" /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name())
                       .string();
        std::filesystem::create_directories(b.folder);
        std::ofstream(b.folder + "/main.c") << kMain;
        std::ofstream(b.folder + "/util.c") << kUtil;
        std::ofstream(b.folder + "/twice.asm") << kTwice;
        std::string cmd = "cd '" + b.folder + "' && '" + bin +
                          "/PelcorRabbit' -S main.c >log 2>&1 && '" + bin +
                          "/PelcorRabbit' -S util.c >>log 2>&1 && '" + bin +
                          "/DunmarkRabbit' -S twice.asm >>log 2>&1 && '" + bin +
                          "/DunmarkRabbit' -h$PWD/CStart.obj '" + bin +
                          "/CStart/CStart.asm' >>log 2>&1 && '" + bin + "/Brantel' '-l" + bin +
                          "/Lib' -fhi32d -mdan+ -oprog CStart.obj main.obj util.obj twice.obj "
                          "PelcorRabbit.lib " +
                          kSegments + " >>log 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            b.error = readAll(b.folder + "/log");
            return b;
        }
        b.image = hexBytes(readAll(b.folder + "/prog.hex"));
        return b;
    }();
    return built;
}

class ProgramLoad : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_TRUE(program().error.empty()) << program().error;
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        info = debugger->debugInfo.get();
    }
    void loadAndWait(TloadWhat what) {
        debugger->Load(program().folder + "/prog", what);  // ".TVX" is added
        ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
    }
    // Every byte of the image as the board holds it.
    void expectImageOnBoard() {
        size_t differ = 0;
        for (const auto& [address, byte] : program().image)
            if (board().readMemory(address, 1)[0] != byte) ++differ;
        EXPECT_EQ(differ, 0u) << "of " << program().image.size() << " bytes";
    }
    uint32_t lineAddress(const char* file, int line) {
        unsigned address = 0;
        EXPECT_TRUE(debugger->SourceLineHasDebugInfo((program().folder + "/" + file).c_str(), line,
                                                     &address))
            << file << ":" << line;
        return address;
    }
    DebugInfo* info = nullptr;
};

TEST_F(ProgramLoad, ProgramAndDebugInformationLoadAndRunToMain) {
    loadAndWait(kLoadAll);
    EXPECT_TRUE(boxTexts().empty()) << ::testing::PrintToString(boxTexts());
    std::vector<intptr_t> states = menuStates();
    ASSERT_FALSE(states.empty());
    EXPECT_NE(std::find(states.begin(), states.end(), 2), states.end());  // run commands greyed
    EXPECT_NE(std::find(states.begin(), states.end(), 7), states.end());  // loaded
    EXPECT_TRUE(debugger->debugInfoLoaded.load());
    // The run to main has a breakpoint planted at main until its stop has been handled.
    ASSERT_TRUE(waitFor(
        [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }, 10000));
    expectImageOnBoard();

    // Three source files, found by the paths the tools were given.
    EXPECT_EQ(info->modules.Count(), 3);
    EXPECT_GE(debugger->GetSourceIndex((program().folder + "/twice.asm").c_str()), 0);

    // Lines to addresses and back: the assembler's lines, the functions' first lines, and every
    // line the model holds.
    struct Line {
        const char* file;
        int line;
    } lines[] = {{"twice.asm", 3}, {"twice.asm", 4}, {"main.c", 5}, {"util.c", 1}};
    for (const Line& l : lines) {
        uint32_t address = lineAddress(l.file, l.line);
        int module = -1, line = -1;
        EXPECT_EQ(info->lines.LineOfAddress(address, module, line), 2) << l.file << ":" << l.line;
        EXPECT_EQ(line, l.line);
        std::string path;
        info->modules.GetSourcePath(static_cast<uint32_t>(module), path);
        EXPECT_EQ(path, program().folder + "/" + l.file);
    }
    int entries = 0;
    for (int g = 0; g < info->lines.Count(); ++g)
        for (const debug_line& e : info->lines[g]->entries) {
            int line = e.line, module = -1, back = -1;
            uint32_t address = 0;
            ASSERT_EQ(info->lines.AddressOfLine(info->lines[g]->module, line, address), 2);
            ASSERT_EQ(info->lines.LineOfAddress(address, module, back), 2);
            EXPECT_EQ(module, info->lines[g]->module);
            ++entries;
        }
    EXPECT_GE(entries, 10);
    unsigned unused = 0;
    EXPECT_FALSE(debugger->SourceLineHasDebugInfo((program().folder + "/main.c").c_str(), 7,
                                                  &unused));  // a declaration without code

    // Functions: names without the compiler's prefix, their extent and return-address offsets.
    const char* name = nullptr;
    const debug_function* mainFunction = info->FunctionAt(lineAddress("main.c", 11), name);
    ASSERT_NE(mainFunction, nullptr);
    EXPECT_STREQ(name, "main");
    const debug_function* add = info->FunctionAt(info->functions.FindByName("_add")->entry, name);
    ASSERT_NE(add, nullptr);
    EXPECT_STREQ(name, "add");
    EXPECT_EQ(add->returnOffset, 2);               // past the saved frame pointer
    EXPECT_GE(mainFunction->returnOffset, 2 + 8);  // and main's locals
    EXPECT_EQ(info->FunctionAt(lineAddress("twice.asm", 3), name), nullptr);
    debug_function* label = info->functions.FindByName("_twice");
    ASSERT_NE(label, nullptr);  // the assembler routine's label at its first line
    EXPECT_EQ(label->flags, kFunctionLabel);

    // Scopes: the loop body's local, then the function's.
    const debug_scope* inner = info->ScopeAt(lineAddress("main.c", 11));
    ASSERT_NE(inner, nullptr);
    std::vector<std::string> visible;
    int cursor = 0;
    while (const char* n = info->locals.FindInScopeFrom(inner, cursor)) {
        visible.push_back(n);
        EXPECT_EQ(info->locals.LastFound()->storageClass, kStorageFrame) << n;
    }
    EXPECT_EQ(visible, (std::vector<std::string>{"t", "big", "i"}));
    cursor = 0;
    visible.clear();
    while (const char* n = info->locals.FindInScopeFrom(info->ScopeAt(add->entry + 1), cursor)) {
        visible.push_back(n);
        EXPECT_EQ(info->locals.LastFound()->storageClass, kStorageArgument) << n;
    }
    EXPECT_EQ(visible, (std::vector<std::string>{"a", "b"}));

    // Symbols by name and by address.
    value table;
    ASSERT_TRUE(info->globals.Find("_table", table));
    EXPECT_EQ(board().readMemory(table.v + 2, 1)[0], 2);  // the start-up code copied it there
    EXPECT_STREQ(debugger->GetSymbol(table.v + 4), "_table+0x4");

    // The run to main stopped at main's entry.
    ASSERT_FALSE(target->ReadRegisters());
    EXPECT_EQ(target->GetPCPhysical(), mainFunction->entry);
    int pcLine = 0;
    unsigned pc = 0;
    EXPECT_EQ(std::string(debugger->GetPCsourceName(pcLine, pc)), program().folder + "/main.c");
    EXPECT_EQ(pcLine, 5);
    // The locals of the program counter's scopes: main's own, not the loop body's, where main's
    // frame puts them once its entry code has pushed the frame register below the return address.
    value local;
    ASSERT_TRUE(info->locals.Find("big", local));
    EXPECT_EQ(local.symbol->storageClass, kStorageFrame);
    EXPECT_EQ(local.v, target->GetSPPhysical() - 2 + local.symbol->address);
    EXPECT_FALSE(info->locals.Find("t", local));
}

TEST_F(ProgramLoad, ACutFileIsRefusedAndLeavesNothingLoaded) {
    std::string whole = readAll(program().folder + "/prog.TVX");
    // Cut inside the record that spans the middle: a file that ends just where a record would
    // begin reads as ended there.
    size_t end = 0;
    while (end + 3 <= whole.size() && end <= whole.size() / 2)
        end += 3 + (static_cast<uint8_t>(whole[end + 1]) |
                    static_cast<uint8_t>(whole[end + 2]) << 8);
    ASSERT_LT(end, whole.size());
    std::ofstream(program().folder + "/cut.TVX", std::ios::binary) << whole.substr(0, end - 1);
    messages.clear();
    debugger->Load(program().folder + "/cut.TVX", kLoadDebugInfo);
    ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
    EXPECT_TRUE(sawBox("Unexpected end of file.")) << ::testing::PrintToString(boxTexts());
    EXPECT_FALSE(debugger->debugInfoLoaded.load());
    EXPECT_EQ(info->modules.Count(), 0);
    EXPECT_EQ(info->lines.Count(), 0);
    std::vector<intptr_t> states = menuStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 1);  // still connected: the debug commands come back
    EXPECT_EQ(std::find(states.begin(), states.end(), 7), states.end());
}

TEST_F(ProgramLoad, ProgramOnlyLoadsNoDebugInformation) {
    loadAndWait(kLoadProgram);
    expectImageOnBoard();
    EXPECT_EQ(info->modules.Count(), 0);
    EXPECT_EQ(info->globals.Count(), 0);
    EXPECT_EQ(info->functions.Count(), 0);
}

// Whole loads through the loading thread on a line that loses, changes and doubles bytes at a
// seeded rate: at 0.1% each is done with the program on the board; at 1% a load may fail, but
// none is reported done unless the board holds every byte of the program.
TEST_F(ProgramLoad, OnANoisyLineALoadIsDoneOnlyWhenTheBoardHoldsTheProgram) {
    struct Case {
        double rate;
        uint32_t seed;
        int loads;
        bool allDone;
    };
    const Case cases[] = {{0.001, 3, 6, true}, {0.01, 5, 3, false}};
    answer = IDCANCEL;  // a lost link disconnects; the test connects again
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        for (int i = 0; i < c.loads; ++i) {
            if (!debugger->connected.load()) {
                ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
            }
            // An older build on the board: the load must replace every byte of it.
            for (const auto& [address, byte] : program().image)
                board().writeMemory(address, {static_cast<uint8_t>(~byte)});
            messages.clear();
            boxes.clear();
            board().setNoise(c.rate, c.seed + static_cast<uint32_t>(i));
            loadAndWait(kLoadProgram);
            board().setNoise(0, 0);
            std::vector<intptr_t> states = menuStates();
            bool done = std::find(states.begin(), states.end(), 7) != states.end();
            if (done) expectImageOnBoard();
            if (c.allDone) {
                EXPECT_TRUE(done);
                EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
            }
        }
    }
}

// Where no RAM takes the program the write fails on a working link: the load asks whether to go
// on with the debug information only, and the link stays up.
TEST_F(ProgramLoad, AProgramWhereNoRamTakesItIsAskedAbout) {
    board().setNoRam(0x1000, 0x7FFFF);
    answer = IDCANCEL;
    messages.clear();
    loadAndWait(kLoadProgram);
    EXPECT_TRUE(sawBox("No RAM found loading to address")) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxTexts());
    std::vector<intptr_t> states = menuStates();
    EXPECT_EQ(std::find(states.begin(), states.end(), 7), states.end());
    EXPECT_TRUE(debugger->connected.load());
    EXPECT_TRUE(debugger->interface->LinkUp());
}

TEST_F(ProgramLoad, TargetMemorySavesAsHexBinaryAndDisassemblyAndLoadsBack) {
    loadAndWait(kLoadDebugInfo);  // the model only: the board's memory is not touched
    ASSERT_NE(info->functions.FindByName("_add"), nullptr);

    // The image's code goes in through the HEX loader ...
    loadImageFile(info, kImageLoadHex, (program().folder + "/prog.hex").c_str());
    EXPECT_TRUE(boxTexts().empty()) << ::testing::PrintToString(boxTexts());
    expectImageOnBoard();

    // ... and comes out again as HEX and binary.
    uint32_t first = program().image.begin()->first;
    uint32_t length = 0x180;
    std::string hex = program().folder + "/saved.hex", bin = program().folder + "/saved.bin";
    ASSERT_TRUE(saveHexFile(info, first, length, std::fopen(hex.c_str(), "wb"), hex.c_str()));
    ASSERT_TRUE(saveBinaryFile(info, first, length, std::fopen(bin.c_str(), "wb"), bin.c_str()));
    std::vector<uint8_t> memory = board().readMemory(first, length);
    std::string binary = readAll(bin);
    EXPECT_EQ(std::vector<uint8_t>(binary.begin(), binary.end()), memory);
    std::map<uint32_t, uint8_t> saved = hexBytes(readAll(hex));
    ASSERT_EQ(saved.size(), length);
    for (uint32_t i = 0; i < length; ++i) EXPECT_EQ(saved[first + i], memory[i]) << i;
    EXPECT_NE(readAll(hex).find(":00000001FF\r\n"), std::string::npos);

    // The disassembly of add: its frame, its addition and its return.
    const debug_function* add = info->functions.FindByName("_add");
    std::string dsm = program().folder + "/add.dsm";
    ASSERT_TRUE(saveDisassemblyRange(info, add->entry, static_cast<int>(add->last - add->entry + 1),
                                     std::fopen(dsm.c_str(), "w"), dsm.c_str()));
    std::string listing = readAll(dsm);
    for (char& c : listing) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(listing.find("push"), std::string::npos) << listing;
    EXPECT_NE(listing.find("ix"), std::string::npos) << listing;
    EXPECT_NE(listing.find("ret"), std::string::npos) << listing;
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 10) << listing;  // push ix .. ret
}

}  // namespace
}  // namespace ravel_test

namespace ravel_test {
namespace {

class ImageFiles : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        info = debugger->debugInfo.get();
        folder = (std::filesystem::current_path() / "image_files" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())
                     .string();
        std::filesystem::create_directories(folder);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    DebugInfo* info = nullptr;
    std::string folder;
};

TEST_F(ImageFiles, HexSavesCarryTheSegmentOfTheirRegion) {
    std::vector<uint8_t> bytes(0x30);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    board().writeMemory(0x12340, bytes);
    std::string path = folder + "/region.hex";
    ASSERT_TRUE(saveHexFile(info, 0x12340, 0x30, std::fopen(path.c_str(), "wb"), path.c_str()));
    std::istringstream lines(readAll(path));
    std::vector<std::string> records;
    for (std::string line; std::getline(lines, line);) records.push_back(line);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], ":020000021000EC\r");
    EXPECT_EQ(records[1].substr(0, 9), ":20234000");  // 32 bytes at 2340h
    EXPECT_EQ(records[2].substr(0, 9), ":10236000");  // then 16 at 2360h
    EXPECT_EQ(records[3], ":00000001FF\r");
    EXPECT_EQ(hexBytes(readAll(path)).size(), 0x30u);
    // From below 64 KB there is no segment record; a range across the boundary gets one where
    // it enters the next region, and no record crosses it.
    ASSERT_TRUE(saveHexFile(info, 0xFFF0, 0x20, std::fopen(path.c_str(), "wb"), path.c_str()));
    std::istringstream across(readAll(path));
    records.clear();
    for (std::string line; std::getline(across, line);) records.push_back(line.substr(0, 9));
    EXPECT_EQ(records,
              (std::vector<std::string>{":10FFF000", ":02000002", ":10000000", ":00000001"}));
    std::map<uint32_t, uint8_t> back = hexBytes(readAll(path));
    EXPECT_EQ(back.begin()->first, 0xFFF0u);
    EXPECT_EQ(back.rbegin()->first, 0x1000Fu);
}

TEST_F(ImageFiles, HexLoadsPlaceTheirRecordsAndRefuseBadLines) {
    // Two records, a segment record for 10000h and one more record behind it.
    std::string good =
        ":0400000001020304F2\r\n"
        ":02010000AABB98\r\n"
        ":020000021000EC\r\n"
        ":0340000011223357\r\n"
        ":00000001FF\r\n";
    ASSERT_TRUE(write("good.hex", good).size());
    FILE* f = std::fopen((folder + "/good.hex").c_str(), "rb");
    unsigned char buffer[4096];
    ASSERT_TRUE(loadHexFile(info, 0x10000, buffer, sizeof buffer, f, "good.hex"));
    std::fclose(f);
    EXPECT_TRUE(boxTexts().empty()) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(board().readMemory(0x10000, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(board().readMemory(0x10100, 2), (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(board().readMemory(0x24000, 3), (std::vector<uint8_t>{0x11, 0x22, 0x33}));

    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"bad checksum", ":0400000001020304F3\r\n"},
        {"no colon", "0400000001020304F2\r\n"},
        {"lower-case digits", ":04000000010203ab43\r\n"},
        {"count beyond the line", ":0800000001020304F2\r\n"},
        {"a line of 300 characters", ":" + std::string(299, '0') + "\r\n"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        std::string path = write("bad.hex", c.text);
        FILE* bad = std::fopen(path.c_str(), "rb");
        EXPECT_FALSE(loadHexFile(info, 0x10000, buffer, sizeof buffer, bad, "bad.hex")) << c.what;
        std::fclose(bad);
        EXPECT_TRUE(sawBox("HEX file format is incorrect")) << c.what;
    }
}

// One Intel HEX record, its checksum computed.
std::string hexRecord(unsigned type, unsigned address, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address), static_cast<uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    std::string text = ":";
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text + "\r\n";
}

TEST_F(ImageFiles, HexLoadsFollowSegmentAndLinearAddressRecords) {
    const std::vector<uint8_t> a{0xA1, 0xA2, 0xA3}, b{0xB1, 0xB2}, c{0xC1};
    std::string text = hexRecord(4, 0, {0x00, 0x04}) + hexRecord(0, 0x2000, a) +
                       hexRecord(2, 0, {0x50, 0x00}) + hexRecord(0, 0x2003, b) +
                       hexRecord(4, 0, {0x00, 0x00}) + hexRecord(0, 0x3000, c) +
                       hexRecord(5, 0, {0, 0, 0x11, 0}) + hexRecord(1, 0, {});
    std::string path = write("linear.hex", text);
    FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char buffer[4096];
    ASSERT_TRUE(loadHexFile(info, 0, buffer, sizeof buffer, f, "linear.hex"));
    std::fclose(f);
    EXPECT_TRUE(boxTexts().empty()) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(board().readMemory(0x42000, 3), a);
    EXPECT_EQ(board().readMemory(0x52003, 2), b);  // not after the bytes at 42000h
    EXPECT_EQ(board().readMemory(0x42003, 2), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(board().readMemory(0x3000, 1), c);
    EXPECT_EQ(board().readMemory(0x2000, 3), (std::vector<uint8_t>{0, 0, 0}));
}

// A load that cannot put its bytes where they belong stops with a message and answers failure.
TEST_F(ImageFiles, ImageLoadsStopWhereTheTargetCannotTakeTheBytes) {
    const std::vector<uint8_t> bytes{1, 2, 3, 4};
    struct Case {
        const char* what;
        bool hex;
        std::string text;  // HEX text, or the bytes of the binary file
        unsigned address;  // HEX offset or binary load address
        bool linkDies;
        const char* box;
    };
    const Case cases[] = {
        {"HEX beyond 1 MB", true, hexRecord(4, 0, {0x00, 0x10}) + hexRecord(0, 0, bytes) +
                                      hexRecord(1, 0, {}),
         0, false, "Address 100000 is beyond the target's memory."},
        {"HEX running past 1 MB", true, hexRecord(0, 0xFFFE, bytes) + hexRecord(1, 0, {}),
         0xF0000, false, "Address 100000 is beyond the target's memory."},
        {"binary past 1 MB", false, std::string(8, 'x'), 0xFFFFC, false,
         "Address 100000 is beyond the target's memory."},
        {"HEX on a dead line", true, hexRecord(0, 0x100, bytes) + hexRecord(1, 0, {}), 0x40000,
         true, "Connection to target is lost"},
        {"binary on a dead line", false, std::string(8, 'x'), 0x40000, true,
         "Connection to target is lost"},
        {"HEX where no RAM is", true, hexRecord(0, 0x100, bytes) + hexRecord(1, 0, {}), 0x70000,
         false, "No RAM found loading to address 70100"},
        {"binary where no RAM is", false, std::string(8, 'x'), 0x70000, false,
         "No RAM found loading to address 70000"},
    };
    board().setNoRam(0x70000, 0x7FFFF);
    answer = IDCANCEL;  // disconnect when the link is lost, stop the load where no RAM is
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!debugger->connected.load()) {
            board().setDead(false);
            ASSERT_EQ(connectToRunningKernel(), kConnected);
        }
        boxes.clear();
        if (c.linkDies) board().setDead(true);
        std::string path = write("image", c.text);
        FILE* f = std::fopen(path.c_str(), "rb");
        unsigned char buffer[4096];
        bool loaded = c.hex ? loadHexFile(info, c.address, buffer, sizeof buffer, f, "image")
                            : loadBinaryFile(info, c.address, buffer, sizeof buffer, f, "image");
        std::fclose(f);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(sawBox(c.box)) << ::testing::PrintToString(boxTexts());
        EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxTexts());
        EXPECT_EQ(target->LinkUp(), !c.linkDies);
    }
}

}  // namespace
}  // namespace ravel_test
