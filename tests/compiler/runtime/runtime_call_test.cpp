// Calls through pointers, structure arguments, large frames, the stack check, far memory and
// the start-up code.
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/compiler/runtime/runtime_driver.h"
#include "tests/support/board_link.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

namespace runtime_test {
namespace {

uint16_t wordAt(const std::vector<uint8_t>& m, size_t o) {
    return static_cast<uint16_t>(m[o] | m[o + 1] << 8);
}

// The structure's bytes land just below the caller's stack pointer, SP drops by the size, and
// A, DE and the flags survive; the return goes back to the caller.
TEST_F(RuntimeTest, PushsCopiesTheStructureBelowTheStack) {
    const std::vector<unsigned> sizes = {2, 4, 6, 8, 10, 64};
    Driver d;
    std::string bytes = "source:";
    for (int i = 0; i < 64; ++i) bytes += (i ? "," : "\tdb\t") + std::to_string(0x40 + i);
    d.extra(bytes + "\n");
    for (size_t k = 0; k < sizes.size(); ++k) {
        uint32_t top = 0xA000 - 0x100 * k;
        d.add("\tld\tsp," + hex16(top) + "\n\tld\thl,source\n\tld\tbc," + std::to_string(sizes[k]) +
                  "\n\tld\tde,3344h\n\tld\ta,5Ah\n\tscf\n",
              "pushs");
        d.read(top - sizes[k], sizes[k] + 2);
    }
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    for (size_t k = 0; k < sizes.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "size " << sizes[k]);
        uint32_t top = 0xA000 - 0x100 * k;
        EXPECT_EQ(d[k].sp, top - sizes[k]);
        EXPECT_EQ(d[k].a, 0x5A);
        EXPECT_EQ(d[k].de, 0x3344);
        EXPECT_TRUE(d[k].carry());
        EXPECT_EQ(d[k].ix, kIX);
        const auto& m = d.memory(k);
        for (unsigned i = 0; i < sizes[k]; ++i) EXPECT_EQ(m[i], 0x40 + i) << "byte " << i;
    }
}

// fent builds the frame the inline prologue would: the caller's IX saved where IX points, SP
// below the locals; A, BC and DE survive.
TEST_F(RuntimeTest, FentBuildsTheInlineFrame) {
    Driver d;
    d.add("\tld\tsp,0A800h\n\tld\ta,5Ah\n\tld\tbc,1122h\n\tld\tde,3344h\n\tld\thl,-200\n", "fent");
    d.read(0xA800 - 2, 2);
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    EXPECT_EQ(d[0].ix, 0xA800 - 2);
    EXPECT_EQ(d[0].sp, 0xA800 - 2 - 200);
    EXPECT_EQ(wordAt(d.memory(0), 0), kIX);
    EXPECT_EQ(d[0].a, 0x5A);
    EXPECT_EQ(d[0].bc, 0x1122);
    EXPECT_EQ(d[0].de, 0x3344);
}

// Calls through a pointer in HL or DE reach the function with the other registers as the
// caller left them, and return to the caller.
TEST_F(RuntimeTest, CallsThroughAPointerReachTheFunction) {
    Driver d;
    d.extra("target:\tld\ta,h\n\tld\th,l\n\tld\tl,a\n\tld\tbc,0ABCDh\n\tret\n");
    d.add("\tld\thl,target\n\tld\tde,3344h\n", "callhl");
    d.add("\tld\tde,target\n\tld\thl,1234h\n", "callde");
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    EXPECT_EQ(d[0].bc, 0xABCD);
    EXPECT_EQ(d[0].de, 0x3344);
    EXPECT_EQ(d[0].sp, kStackTop);
    EXPECT_EQ(d[1].bc, 0xABCD);
    EXPECT_EQ(d[1].hl, 0x3412);  // the function saw HL as the caller set it
    EXPECT_EQ(d[1].sp, kStackTop);
}

// Above the limit the check returns with every register and the flags kept; below it the
// program ends at the overflow exit.
TEST_F(RuntimeTest, TheStackCheckEndsTheProgramBelowTheLimit) {
    const std::string overflow =
        "\tpublic\t__stack_overflow, "
        "__stack_limit\n__stack_overflow:\n\tld\ta,0DDh\n\tld\t(0AFF0h),a\n\tjp\t7F00h\n";
    Driver ok;
    ok.extra(overflow + "__stack_limit\tequ\t0A000h\n");
    ok.add("\tld\thl,1234h\n\tld\tde,3344h\n\tld\ta,5Ah\n\tscf\n", "chk_stack");
    ASSERT_NO_FATAL_FAILURE(runDriver(ok));
    EXPECT_EQ(ok[0].hl, 0x1234);
    EXPECT_EQ(ok[0].de, 0x3344);
    EXPECT_EQ(ok[0].a, 0x5A);
    EXPECT_TRUE(ok[0].carry());
    EXPECT_EQ(ok[0].sp, kStackTop);

    Driver over;
    over.extra(overflow + "__stack_limit\tequ\t0C100h\n");
    over.add("\tld\ta,0\n\tld\t(0AFF0h),a\n", "");
    over.add("", "chk_stack");
    over.read(0xAFF0, 1);
    ASSERT_NO_FATAL_FAILURE(runDriver(over));
    EXPECT_EQ(over.memory(0)[0], 0xDD);
}

// Far loads read the bytes at a 20-bit physical address, also across a 64K boundary.
TEST_F(RuntimeTest, FarLoadsReadPhysicalMemory) {
    Driver d;
    d.extra(
        "\taseg\n\torg\t0B100h\n\tdb\t11h,22h,33h,44h\n\torg\t1FFFEh\n\tdb\t55h,66h,77h,"
        "88h\n\tcseg\n");
    d.add(loadBCDE(0xB100) + "\tld\thl,0BEEFh\n\tld\ta,5Ah\n", "farld2");
    d.add(loadBCDE(0xFF00B100) + "\tld\thl,0BEEFh\n\tld\ta,5Ah\n", "farld4");
    d.add(loadBCDE(0x1FFFE) + "\tld\ta,5Ah\n", "farld4");
    d.add(loadBCDE(0x1FFFF), "farld2");
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    EXPECT_EQ(d[0].de, 0x2211);
    EXPECT_EQ(d[0].bc, 0);
    EXPECT_EQ(d[0].a, 0x5A);
    EXPECT_EQ(d[1].bcde(), 0x44332211u);
    EXPECT_EQ(d[1].a, 0x5A);
    EXPECT_EQ(d[2].bcde(), 0x88776655u);
    EXPECT_EQ(d[3].de, 0x7766);
}

// A near pointer becomes the physical address the memory-management unit maps it to: the root
// segment, the data and stack segments and the XPC window; the null pointer stays 0.
TEST_F(RuntimeTest, NearPointersConvertThroughTheMapping) {
    // SEGSIZE D8h: data segment from 8000h, stack segment from D000h. The mapping is set only
    // around the call, so that the driver's stores reach the results area unmapped.
    auto mapped = [](uint16_t pointer, unsigned xpc) {
        return "\tld\ta,0D8h\n\tioi ld\t(13h),a\n\tld\ta,10h\n\tioi "
               "ld\t(12h),a\n\tld\ta,20h\n\tioi ld\t(11h),a\n"
               "\tld\ta," +
               std::to_string(xpc) + "\n\tld\txpc,a\n\tld\tde," + hex16(pointer) +
               "\n\tld\tbc,0FFFFh\n\tld\thl,0BEEFh\n\tcall\t__farcvp##\n\tld\ta,0FFh\n\tioi "
               "ld\t(13h),a\n"
               "\txor\ta,a\n\tioi ld\t(12h),a\n\tioi ld\t(11h),a\n\tld\txpc,a\n";
    };
    const std::vector<std::tuple<uint16_t, unsigned, uint32_t>> cases = {
        {0x1234, 0x30, 0x01234}, {0x7FFF, 0x30, 0x07FFF}, {0x8123, 0x30, 0x18123},
        {0xD456, 0x30, 0x2D456}, {0xE789, 0x30, 0x3E789}, {0xFFFF, 0xF5, 0x04FFF},
        {0x0000, 0x30, 0x00000}};
    Driver d;
    for (auto [pointer, xpc, want] : cases) d.add(mapped(pointer, xpc), "");
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << std::get<0>(cases[i]));
        EXPECT_EQ(d[i].bcde(), std::get<2>(cases[i]));
        EXPECT_EQ(d[i].hl, 0xBEEF);
        EXPECT_EQ(d[i].sp, kStackTop);
    }
}

// Far stores and copies, across a 64K boundary too, read back from physical memory.
TEST_F(RuntimeTest, FarStoresAndCopiesWritePhysicalMemory) {
    Driver d;
    d.extra("\taseg\n\torg\t0B200h\n\tdb\t1,2,3,4,5,6,7,8,9,10\n\tcseg\n");
    d.add(loadBCDE(0xB300) + "\tld\ta,0A1h\n\tld\thl,0BEEFh\n", "farst1");
    d.add(loadBCDE(0xB301) + "\tld\thl,0C3B2h\n\tld\ta,5Ah\n", "farst2");
    d.add(pushLong(0xF7E6D5C4) + loadBCDE(0xB303) + "\tld\thl,0BEEFh\n\tld\ta,5Ah\n", "farst4p");
    d.add(pushLong(0xB307) + loadBCDE(0x0B0A0908) + "\tld\thl,0BEEFh\n\tld\ta,5Ah\n", "farst4d");
    d.add(pushLong(0xB310) + loadBCDE(0xB200) + "\tld\thl,10\n\tld\ta,5Ah\n", "farcopy");
    d.add(pushLong(0xB200) + loadBCDE(0xB320) + "\tld\thl,3\n\tld\ta,5Ah\n", "farcopyr");
    d.add(pushLong(0x44332211) + loadBCDE(0x2FFFE), "farst4p");
    d.read(0xB300, 0x24);
    d.read(0x2FFFE, 4);
    ASSERT_NO_FATAL_FAILURE(runDriver(d));
    const auto& m = d.memory(0);
    EXPECT_EQ(d[0].a, 0xA1);
    EXPECT_EQ(d[0].hl, 0xBEEF);
    EXPECT_EQ(d[0].bcde(), 0xB300u);
    EXPECT_EQ(d[1].hl, 0xC3B2);
    EXPECT_EQ(d[2].bcde(), 0xF7E6D5C4u);
    EXPECT_EQ(d[2].sp, kStackTop);
    EXPECT_EQ(d[3].bcde(), 0x0B0A0908u);
    EXPECT_EQ(d[3].sp, kStackTop);
    EXPECT_EQ(d[4].bcde(), 0xB310u);
    EXPECT_EQ(d[4].sp, kStackTop - 4);  // the caller removes the pushed address
    EXPECT_EQ(d[5].bcde(), 0xB320u);
    const std::vector<uint8_t> want = {0xA1, 0xB2, 0xC3, 0xC4, 0xD5, 0xE6,
                                       0xF7, 0x08, 0x09, 0x0A, 0x0B};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(m[i], want[i]) << "byte " << i;
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(m[0x10 + i], i + 1) << "copied byte " << i;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(m[0x20 + i], i + 1) << "copied byte " << i;
    EXPECT_EQ(d.memory(1), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

// A program linked with the start-up code as a board program: the stack is set, BSS, BSSZ and the
// far FARBSS are cleared, the initialised data gets its values in RAM, where the image puts nothing, main runs
// and the program ends at __cstart_exit with main's result in HL. The stack has the size a
// project defines (512 bytes when it defines none).
class StartUp : public RuntimeTest,
                public testing::WithParamInterface<std::pair<std::string, uint32_t>> {};

TEST_P(StartUp, RunsMainOnClearedAndInitialisedData) {
    auto [define, stackSize] = GetParam();
    std::string bin = ORVANE_BIN_DIR;
    std::string folder = std::filesystem::current_path().string();
    std::filesystem::copy_file(bin + "/CStart/CStart.asm", "CStart.asm",
                               std::filesystem::copy_options::overwrite_existing);
    // main is far: the start-up enters it with lcall, it leaves with lret. It adds counter (1230h
    // initially), the cleared words and byte, and the incremented counter's last digit.
    std::ofstream("main.asm")
        << "\tpublic\t$main, counter, farzero\n"
           "$main:\tld\thl,counter\n\tinc\t(hl)\n\tld\thl,(counter)\n\tld\tde,(cleared)\n\tadd\thl,"
           "de\n"
           "\tld\tde,(cleared+2)\n\tadd\thl,de\n\tld\ta,(zbyte)\n\tadd\ta,l\n\tld\tl,a\n"
           "\tld\t(seen_sp),sp\n\tlret\n"
           "\tdseg\ncounter:\tdw\t1233h\n"
           "\tbseg\ncleared:\tds\t4\nseen_sp:\tds\t2\n"
           "\tdefseg\tBSSZ, class = DATA\n\tseg\tBSSZ\nzbyte:\tds\t1\n"
           "\tdefseg\tFARBSS, class = DATA\n\tseg\tFARBSS\nfarzero:\tds\t3\n\tend\n";
    for (const char* source : {"CStart.asm", "main.asm"}) {
        std::vector<std::string> arguments = {source};
        if (!define.empty() && std::string(source) == "CStart.asm") arguments.push_back(define);
        auto as = test_support::runProgramCaptured(bin + "/DunmarkRabbit", arguments, folder);
        ASSERT_EQ(as.status, 0) << as.out << as.err;
    }
    std::vector<std::string> words = {"-fhi16",     "-mn+",     "-oprog",
                                      "CStart.obj", "main.obj", bin + "/Lib/PelcorRabbit.lib"};
    for (const std::string& clause : test_support::boardSegmentClauses()) words.push_back(clause);
    auto ln = test_support::runProgramCaptured(bin + "/Brantel", words, folder);
    ASSERT_EQ(ln.status, 0) << ln.out << ln.err;
    std::ifstream mapFile("prog.map");
    std::string map((std::istreambuf_iterator<char>(mapFile)), std::istreambuf_iterator<char>());
    // A name's logical value, or its physical address: where the simulator finds it, as the
    // start-up code maps RAM as the link placed it.
    auto mapped = [&](const std::string& name, bool physicalAddress) -> uint32_t {
        std::smatch m;
        const char* columns =
            physicalAddress ? R"(\s+[0-9A-F]+h\s+([0-9A-F]+)h)" : R"(\s+([0-9A-F]+)h)";
        if (!std::regex_search(map, m, std::regex(name + columns))) {
            ADD_FAILURE() << name << " is not in the MAP file:\n" << map;
            return 0;
        }
        return std::stoul(m[1], nullptr, 16);
    };
    auto address = [&](const std::string& name) { return mapped(name, false); };
    auto physical = [&](const std::string& name) { return mapped(name, true); };
    // The start-up clears far data by itself: a program that has no far accesses of its own
    // carries none of the far routines.
    for (const char* unused :
         {"__farst1", "__farcvp", "__farld2", "__farst2", "__farcopy", "__farrdb"})
        EXPECT_EQ(map.find(unused), std::string::npos) << unused << " is linked in:\n" << map;
    uint32_t counter = address("counter");
    EXPECT_GE(counter, test_support::kBoardRamStart);
    std::ifstream hexFile("prog.hex");
    std::string hex((std::istreambuf_iterator<char>(hexFile)), std::istreambuf_iterator<char>());
    std::string error;
    uint32_t highest = 0;
    ASSERT_TRUE(test_support::readIntelHex(
        hex, [&](uint32_t a, uint8_t) { highest = std::max(highest, a); }, error))
        << error;
    EXPECT_LT(highest, test_support::kBoardRamStart) << "the image writes to RAM";

    test_support::SimRequest request;
    request.imageFile = "prog.hex";
    request.stopAt = address("__cstart_exit");
    request.reads = {{physical("counter"), 2}, {physical("farzero"), 3}};
    test_support::SimResult r = test_support::runOnSimulator(request);
    ASSERT_EQ(r.end, test_support::SimEnd::ReachedStop) << r.message;
    EXPECT_EQ(r.registers.hl, 0x1234);
    EXPECT_EQ(r.word(0), 0x1234);                             // the global in RAM, written by main
    EXPECT_EQ(r.memory[1], (std::vector<uint8_t>{0, 0, 0}));  // far uninitialised data, cleared
    uint32_t limit = address("__stack_limit");
    EXPECT_EQ(r.registers.sp, limit + stackSize);  // main returned; the stack is back at its top
}

// The start-up code maps RAM as the link placed it; a placement the memory-management unit cannot
// carry (no whole 4K pages apart, or a data page over the code) fails the link with no image.
TEST_F(RuntimeTest, StartUpRefusesRamItCannotMap) {
    std::string bin = ORVANE_BIN_DIR;
    std::string folder = std::filesystem::current_path().string();
    std::filesystem::copy_file(bin + "/CStart/CStart.asm", "CStart.asm",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream("main.asm") << "\tpublic\t$main\n$main:\tlret\n\tdseg\n\tdb\t1\n\tend\n";
    for (const char* source : {"CStart.asm", "main.asm"}) {
        auto as = test_support::runProgramCaptured(bin + "/DunmarkRabbit", {source}, folder);
        ASSERT_EQ(as.status, 0) << as.out << as.err;
    }
    const std::pair<std::string, std::string> cases[] = {
        {"(STACK,START=0DFFF,STACK,ENDAT=1FFFE)", "whole 4K pages"},
        {"(STACK,START=0FFF,STACK,ENDAT=1FFFF)", "would hide code"},
    };
    for (const auto& [stack, message] : cases) {
        SCOPED_TRACE(stack);
        std::vector<std::string> words = {"-fhi16",     "-m",       "-oprog",
                                          "CStart.obj", "main.obj", bin + "/Lib/PelcorRabbit.lib"};
        for (const std::string& clause : test_support::boardSegmentClauses())
            words.push_back(clause.rfind("(STACK,", 0) == 0 ? stack : clause);
        auto ln = test_support::runProgramCaptured(bin + "/Brantel", words, folder);
        EXPECT_NE(ln.status, 0);
        EXPECT_NE((ln.out + ln.err).find(message), std::string::npos) << ln.out << ln.err;
        EXPECT_FALSE(std::filesystem::exists("prog.hex"));
        EXPECT_FALSE(std::filesystem::exists("prog.map"));
    }
}

INSTANTIATE_TEST_SUITE_P(StackSizes, StartUp,
                         testing::Values(std::pair<std::string, uint32_t>{"", 512},
                                         std::pair<std::string, uint32_t>{"-DSTACK_SIZE=800h",
                                                                          0x800}),
                         [](const auto& i) { return "Stack" + std::to_string(i.param.second); });

}  // namespace
}  // namespace runtime_test
