// Sources assembled by the assembler library, archived by the librarian and linked, as a build
// of the IDE runs them.
#include <gtest/gtest.h>

#include "tests/outside/brantel/link_fixture.h"

using namespace link_test;

namespace {

class EndToEnd : public ScratchTest {
protected:
    // Writes the source and assembles it in-process, returning the assembler's status. The
    // callback is passed without an object, so the current recorder must be set before the call. A
    // missing entry point gives -99, which fails the caller's check for 0 instead of calling a
    // null pointer.
    int assemble(const std::string& name, const std::string& text) {
        writeFile(name, text);
        Recorder::current() = &asmMessages_;
        auto entry = assembler_.GetFunction<HostEntry>("dunmarkrabbitx");
        EXPECT_NE(entry, nullptr);
        return entry ? entry(("'" + name + "'").c_str(), &Recorder::message) : -99;
    }
    void SetUp() override {
        ScratchTest::SetUp();
        // A fatal failure here keeps the test body from running without the assembler.
        ASSERT_TRUE(assembler_.Load(std::string(ORVANE_BIN_DIR) + "/libDunmarkRabbit.so"))
            << assembler_.ErrorText();
    }
    platform::WModule assembler_;
    Recorder asmMessages_;
};

TEST_F(EndToEnd, AssembledModulesAndALibraryLinkIntoAHexImage) {
    ASSERT_EQ(assemble("main.asm",
                       "        extern  func\n"
                       "        public  main\n"
                       "main:   call    func\n"
                       "        ld      hl,msg+1\n"
                       "        jp      main\n"
                       "        dseg\n"
                       "msg:    db      11h,22h\n"
                       "        end\n"),
              0)
        << asmMessages_.dump();
    ASSERT_EQ(assemble("func.asm", "        public  func\nfunc:   ret\n        end\n"), 0)
        << asmMessages_.dump();
    // Nothing refers to this module; it is there to show that the linker takes from a library just
    // what is needed.
    ASSERT_EQ(assemble("other.asm", "        public  other\nother:  db      0BBh\n        end\n"),
              0)
        << asmMessages_.dump();

    ToolLibrary pomel("libpomel.so", "pomel");
    Recorder libMessages;
    ASSERT_EQ(pomel.run("-D 'tools.lib' +'func.obj' +'other.obj'", libMessages), 0)
        << libMessages.dump();

    ToolLibrary linker("libbrantel.so", "brantelx");
    Recorder linkMessages;
    // The two segments start far apart, so msg+1 must become 8001h: the DATA start plus the offset
    // kept in the object file.
    ASSERT_EQ(
        linker.run("-fhi16 -mdn -o'prog' 'main.obj' 'tools.lib' (CODE,START=0) (DATA,START=8000)",
                   linkMessages),
        0)
        << linkMessages.dump();
    std::string failure;
    auto bytes = readHex(readFile("prog.hex"), failure);
    ASSERT_EQ(failure, "");
    // CALL 0009h (func follows MAIN's 9 bytes); LD HL,8001h; JP 0000h; RET; then the data.
    const std::map<std::uint32_t, std::uint8_t> expected = {
        {0, 0xCD}, {1, 0x09}, {2, 0x00}, {3, 0x21}, {4, 0x01},      {5, 0x80},
        {6, 0xC3}, {7, 0x00}, {8, 0x00}, {9, 0xC9}, {0x8000, 0x11}, {0x8001, 0x22}};
    // Comparing the whole map also catches surplus bytes, such as the 0BBh of the unused module
    // following the RET at 0009h.
    EXPECT_EQ(bytes, expected);
    // The unused module must leave no trace in the map file either.
    EXPECT_EQ(readFile("prog.map").find("other"), std::string::npos);
}

}  // namespace
