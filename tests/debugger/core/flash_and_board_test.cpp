// Letting the program in flash run, and the board ID check of Rabbit 4000/5000 program images.
#include <cstdio>
#include <filesystem>

#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

class FlashAndBoard : public BoardSession {};

TEST_F(FlashAndBoard, RunningTheProgramInFlashLeavesBootstrapModeAndDisconnects) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    board().setFlashKernel(true);  // the flash holds a program that brings its own kernel
    new Breakpoint(0x3000, 0, 0);
    debugger->RunFlash();
    EXPECT_FALSE(debugger->connected.load());
    EXPECT_FALSE(target->IsOpen());
    EXPECT_EQ(Breakpoint::Count(), 0u);
    EXPECT_EQ(debugger->swBreakpoints.Count(), 0u);
    // The program in flash runs, with its kernel, once the board has taken the last bytes off
    // the line: the host does not wait for that.
    EXPECT_TRUE(waitFor([&] { return board().lineRate() == 19200; })) << board().lineRate();
    ASSERT_FALSE(menuStates().empty());
    EXPECT_EQ(menuStates().back(), 0);
}

// An image of the given size with the mark and board ID at 100h.
void writeImage(const std::string& path, size_t size, uint32_t mark, uint16_t id) {
    std::vector<uint8_t> bytes(size, 0);
    for (size_t i = 0; i < 4 && 0x100 + i < size; ++i)
        bytes[0x100 + i] = static_cast<uint8_t>(mark >> (8 * i));
    if (size >= 0x106) {
        bytes[0x104] = static_cast<uint8_t>(id);
        bytes[0x105] = static_cast<uint8_t>(id >> 8);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST_F(FlashAndBoard, ARabbit4000ImageMustCarryTheMarkAndTheBoardsId) {
    delete debugger;
    ASSERT_TRUE(Debugger::CreateDebugger(kRabbitSerial, true, true));
    debugger = Debugger::GetDebugger();
    debugger->mainWindow = nullptr;
    ASSERT_EQ(debugger->kind, kRabbit4000);
    debugger->boardID = 0x2F00;
    struct Case {
        const char* what;
        size_t size;  // 0: no file
        uint32_t mark;
        uint16_t id;
        bool refused;
        const char* message;
    } cases[] = {
        {"matching", 0x200, 0x6943F4BB, 0x2F00, false, ""},
        {"missing", 0, 0, 0, true,
         "File 'image.bin' required to program the flash device(s) cannot be found."},
        {"too short", 0x103, 0x6943F4BB, 0, true,
         "The program being loaded to debug or programmed into flash is not a recognized Rabbit "
         "4000/5000 program image."},
        {"no mark", 0x200, 0x12345678, 0x2F00, true,
         "The program being loaded to debug or programmed into flash is not a recognized Rabbit "
         "4000/5000 program image."},
        {"other board", 0x200, 0x6943F4BB, 0x1234, true,
         "The program being loaded to debug or programmed into flash has a board ID 0x1234  "
         "which does not match the connected module 0x2F00"},
    };
    for (const Case& c : cases) {
        std::remove("image.bin");
        if (c.size) writeImage("image.bin", c.size, c.mark, c.id);
        boxes.clear();
        // The check reads the binary image beside the program named.
        EXPECT_EQ(debugger->CheckProgramBoardID("image.hex"), c.refused) << c.what;
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0].text, c.message) << c.what;
            EXPECT_EQ(boxes[0].caption, "Problem") << c.what;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
    }
    // Other targets do not check.
    debugger->kind = kRabbitSerial;
    std::remove("image.bin");
    EXPECT_FALSE(debugger->CheckProgramBoardID("image.hex"));
}

TEST_F(FlashAndBoard, TheProjectsBoardWritesItsIncludeFileIntoTheProjectFolder) {
    delete debugger;
    ASSERT_TRUE(Debugger::CreateDebugger(kRabbitSerial, true, true));
    debugger = Debugger::GetDebugger();
    debugger->mainWindow = nullptr;
    std::filesystem::create_directories("project");
    debugger->SetProjectBoardID(0x0B40, "project");
    EXPECT_EQ(debugger->boardID, 0x0B40u);
    EXPECT_EQ(debugger->boardConfigPath, "project/BoardConfig.inc");
    std::stringstream include;
    include << std::ifstream("project/BoardConfig.inc").rdbuf();
    EXPECT_NE(include.str().find("Configured board ID 0B40"), std::string::npos) << include.str();
    EXPECT_TRUE(boxes.empty());
    // A board the configuration does not know is told; other targets keep no board.
    debugger->SetProjectBoardID(0x1234, "project");
    EXPECT_TRUE(sawBox("The BoardConfig.ide file has no board configuration for board ID 0x1234"))
        << ::testing::PrintToString(boxTexts());
    debugger->kind = kRabbitSerial;
    debugger->SetProjectBoardID(0x0B50, "project");
    EXPECT_EQ(debugger->boardID, 0x1234u);
}

}  // namespace
}  // namespace ravel_test
