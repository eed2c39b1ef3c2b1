/*
 * Runs the linker as a program on two tiny object modules and judges it by its exit status and the
 * files it leaves. The fixture writes both modules anew for each test: one calls func, the other
 * defines it, so leaving the second out gives an unresolved name.
 */
#include <gtest/gtest.h>

#include "platform/base/process.h"
#include "tests/outside/brantel/link_fixture.h"

using namespace link_test;
using objfile::FixupValue;

namespace {

class BrantelProgram : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        ObjectBuilder main("main.obj");
        main.bytes({0xCD}).word(FixupValue::external(0), objfile::Use::CallTarget);
        main.end("MAIN", {segment("CODE", 3)}, {}, {externalName("func", 0)});
        main.close();
        ObjectBuilder util("util.obj");
        util.bytes({0xC9});
        util.end("UTIL", {segment("CODE", 1)}, {publicName("func", 1, 0)});
        util.close();
    }
    int run(const std::vector<std::string>& arguments) {
        return platform::runProgram(std::string(ORVANE_BIN_DIR) + "/Brantel", arguments);
    }
};

// MAKE runs start the program with "@" and the MAKE file's name without its extension.
TEST_F(BrantelProgram, LinksWithTheResponseFileOfAMakeRun) {
    writeFile(
        "prog.link",
        "-fb\r\n-mn\r\n-o'prog'\r\n; the modules\r\n'main.obj'\r\n'util.obj'\r\n(CODE,START=100)");
    EXPECT_EQ(run({"@" + (folder_ / "prog").string()}), 0);
    // MAIN fills 0100h to 0102h, so func lands at 0103h and the call's operand is stored low byte
    // first as 03 01.
    EXPECT_EQ(readFile("prog.bin"), std::string("\xCD\x03\x01\xC9", 4));
    EXPECT_TRUE(exists("prog.map"));
}

TEST_F(BrantelProgram, TakesOptionsAsArgumentsAndFailsWithStatus) {
    EXPECT_EQ(run({"-fb", "-oprog", "main.obj", "util.obj"}), 0);
    EXPECT_TRUE(exists("prog.bin"));
    EXPECT_EQ(run({"-fb", "-oprog", "main.obj"}), 1);  // func is missing
    // The first run left a prog.bin, so the failed link must also remove the earlier output.
    EXPECT_FALSE(exists("prog.bin"));
    EXPECT_EQ(run({"@nothere"}), 1);
    EXPECT_NE(run({}), 0);
}

}  // namespace
