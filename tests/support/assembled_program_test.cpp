// A program written in assembler, assembled by DunmarkRabbit and located by Brantel into an Intel
// HEX image, runs on the simulator: the harness finds its symbols in the MAP file and reads the
// results it stored.
#include "tests/support/test_files.h"
#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {
namespace {

using test_support::readFile;

TEST(AssembledProgramTest, RunsToItsEndAndLeavesItsResults) {
    std::string bin = ORVANE_BIN_DIR;
    // Without the tools in the folder the test is skipped and does not fail.
    for (const char* tool : {"DunmarkRabbit", "Brantel"})
        if (!std::filesystem::exists(bin + "/" + tool))
            GTEST_SKIP() << "needs " << tool << " in " << bin;
    std::string folder = std::filesystem::current_path().string();
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // assembler reads it. The program fills five bytes: a word with 1234h, which altd loads into
    // the other register set and exx brings back; a byte with 1, stored if 0 or 0100h is not zero;
    // and a word with 10 times 7, which is 70.
    std::ofstream(folder + "/prog.asm") << R"(        public  start
        public  done
        public  result
start:  ld      sp,0C000h
        ld      hl,0
        exx
        ld      hl,0
        altd ld hl,1234h
        exx
        ld      (result),hl
        ld      bc,0
        ld      de,0100h
        ld      hl,bc
        or      hl,de
        jr      z,wrong
        ld      a,1
        ld      (result+2),a
wrong:  ld      b,10
        ld      hl,0
loop:   ld      de,7
        add     hl,de
        djnz    loop
        ld      (result+3),hl
done:   jr      done
        dseg
result: ds      5
        end
)";
    ProgramRun assembled = runProgramCaptured(bin + "/DunmarkRabbit", {"prog.asm"}, folder);
    ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;
    // CODE starts at 0, so start, the first label, must get address 0.
    ProgramRun linked = runProgramCaptured(
        bin + "/Brantel",
        {"-fhi16", "-mdn+", "-oprog", "prog.obj", "(CODE,START=0)", "(DATA,START=8000)"}, folder);
    ASSERT_EQ(linked.status, 0) << linked.out << linked.err;

    std::map<std::string, uint32_t> symbols = mapPublics(readFile(folder + "/prog.map"));
    // Looked up with count first: operator[] would add a missing name with address 0, and the run
    // would stop or read there.
    ASSERT_EQ(symbols.count("done"), 1u) << readFile(folder + "/prog.map");
    ASSERT_EQ(symbols.count("result"), 1u);
    EXPECT_EQ(symbols["start"], 0u);

    SimRequest request;
    request.imageFile = folder + "/prog.hex";
    request.entry = symbols["start"];
    // done jumps to itself, so the run ends by reaching this address; the step limit ends a run
    // that never gets there.
    request.stopAt = symbols["done"];
    request.stepLimit = 10'000;
    request.reads = {{symbols["result"], 5}};
    SimResult r = runOnSimulator(request);
    ASSERT_EQ(r.end, SimEnd::ReachedStop) << r.message;
    EXPECT_EQ(r.word(0), 0x1234);  // through HL'
    EXPECT_EQ(r.byte(2), 1);       // 0x0100 is not zero
    EXPECT_EQ(r.word(3), 70);
}

TEST(MapPublicsTest, ReadsTheNamesOfBothLists) {
    // The line after the blank one must not be taken for a name, and the abs in beta's second
    // column must not disturb its first.
    const char* map =
        "Brantel linker/locator MAP file\n\nPublic names by name:\n"
        "  Name                             Value    Physical Module\n"
        "  alpha                            00010h   00010h   M\n"
        "  beta                             0E000h  abs    M\n\n"
        "Program image:\n  00000h-0001Fh  32 bytes\n";
    std::map<std::string, uint32_t> names = mapPublics(map);
    EXPECT_EQ(names, (std::map<std::string, uint32_t>{{"alpha", 0x10}, {"beta", 0xE000}}));
}

}  // namespace
}  // namespace test_support
