// Patching code on the simulated board as the disassembly view does: a typed line is assembled
// through the Rabbit interface, written to the target, read back and shown. Operands are the
// debugger's expressions: decimal numbers, the program's symbols and the registers.
#include <filesystem>

#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"

namespace ravel_test {
namespace {

class Disassembly : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
    }

    // Assembles the line at the address, writes it and answers the listing line read back.
    std::string patch(const char* line, uint32_t address, int expected) {
        uint8_t out[8];
        int n = target->Assemble(line, out, address);
        EXPECT_EQ(n, expected) << line;
        if (n <= 0) return "";
        EXPECT_FALSE(target->WriteBlock(address, out, static_cast<uint32_t>(n)));
        uint8_t code[8] = {};
        EXPECT_FALSE(target->ReadBlock(
            address, code, static_cast<uint32_t>(targetAddressFormat.instructionWindow)));
        char text[80];
        InstructionInfo info;
        EXPECT_EQ(target->Disassemble(code, text, sizeof text, address, &info), n);
        return text;
    }
};

TEST_F(Disassembly, TypedLinesGoToTheTargetAndComeBackAsListingLines) {
    EXPECT_EQ(patch("ld hl,0x1234", 0x1100, 3), " 01100  213412      LD              HL,1234");
    EXPECT_EQ(patch("JR 1100h", 0x1103, 2), " 01103  18FB        JR              01100");
    EXPECT_EQ(patch("ioi ld a,(hl)", 0x1105, 2), " 01105  D37E        IOI LD          A,(HL)");
    EXPECT_EQ(patch("LJP 0x12345", 0x1107, 4), " 01107  C745E304    LJP             12345");
    // Refused lines write nothing.
    EXPECT_EQ(patch("JR 0x1300", 0x1103, 0), "");
    EXPECT_EQ(patch("ld a , b", 0x1103, 0), "");
    EXPECT_EQ(board().readMemory(0x1103, 2), (std::vector<uint8_t>{0x18, 0xFB}));
}

// What people type: numbers in decimal unless marked, a displacement left out or below the
// register, restart vectors in any spelling, the alternate AF without its prime.
TEST_F(Disassembly, OperandsReadAsTheDebuggersExpressions) {
    const struct Case {
        const char* line;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"LD A,10", {0x3E, 0x0A}},
        {"LD A,0x10", {0x3E, 0x10}},
        {"LD A,10h", {0x3E, 0x10}},
        {"LD A,0ffh", {0x3E, 0xFF}},
        {"LD A,2*8+1", {0x3E, 0x11}},
        {"ld hl,1234", {0x21, 0xD2, 0x04}},
        {"LD A,(IX)", {0xDD, 0x7E, 0x00}},
        {"LD A,(IX-6)", {0xDD, 0x7E, 0xFA}},
        {"LD A,(IX+-6)", {0xDD, 0x7E, 0xFA}},
        {"LD (IY+12),B", {0xFD, 0x70, 0x0C}},
        {"RST 10H", {0xD7}},
        {"RST 10", {0xD7}},
        {"RST 16", {0xD7}},
        {"RST 0x38", {0xFF}},
        {"RST 8", {}},  // no such vector on the Rabbit
        {"EX AF,AF", {0x08}},
        {"EX AF,AF'", {0x08}},
        {"LD A,(IX*2)", {}},
    };
    for (const Case& c : cases) {
        uint8_t out[8] = {};
        int n = target->Assemble(c.line, out, 0x1100);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.line;
    }
}

// A loaded program's functions, its own and the C library's, are operands by their C names.
TEST_F(Disassembly, SymbolsOfTheLoadedProgramAreOperands) {
    const std::string folder = (std::filesystem::current_path() / "greet").string();
    ASSERT_EQ(buildDebugProgram(folder,
                                {{"main.c",
                                  "#include <stdio.h>\n"
                                  "int main(void) {\n"
                                  "    printf(\"hello\\n\");\n"
                                  "    return 0;\n"
                                  "}\n"}},
                                "greet"),
              "");
    debugger->Load(folder + "/greet", kLoadAll);
    ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
    ASSERT_TRUE(debugger->debugInfoLoaded.load()) << ::testing::PrintToString(boxTexts());
    ASSERT_TRUE(waitFor([&] { return !debugger->running.load(); }, 5000));
    // The compiler's name of a C function: a leading '_', or '$' for a far one.
    auto addressOf = [&](const std::string& name) {
        uint32_t at = 0;
        if (!debugger->Map().SymbolAddress("_" + name, at))
            debugger->Map().SymbolAddress("$" + name, at);
        return at;
    };
    uint32_t main = addressOf("main"), printf = addressOf("printf");
    ASSERT_NE(main, 0u);
    ASSERT_NE(printf, 0u);
    for (auto [line, opcode, at] :
         {std::tuple{"JP main", 0xC3, main}, std::tuple{"CALL printf", 0xCD, printf},
          std::tuple{"CALL printf+3", 0xCD, printf + 3}}) {
        uint8_t out[8] = {};
        ASSERT_EQ(target->Assemble(line, out, 0x1100), 3) << line;
        EXPECT_EQ(std::vector<uint8_t>(out, out + 3),
                  (std::vector<uint8_t>{static_cast<uint8_t>(opcode), static_cast<uint8_t>(at),
                                        static_cast<uint8_t>(at >> 8)}))
            << line;
    }
    uint8_t out[8] = {};
    EXPECT_EQ(target->Assemble("CALL nosuch", out, 0x1100), 0);
}

}  // namespace
}  // namespace ravel_test
