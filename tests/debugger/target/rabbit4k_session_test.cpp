// Sessions with the simulated Rabbit 4000 and 5000 boards through the real host code: connect
// and board selection, 24-bit memory, the kernel's area, fills, registers, I/O, the MMU both
// ways, routine calls.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "debugger/core/expression.h"
#include "debugger/target/interface_rabbit4k.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

// Fixture for sessions on the Rabbit 4000 board. It does not connect by itself, because many tests
// need to change options, the board ID or the line before the first contact. Tests that want a
// ready session call connect first.
class Rabbit4kSession : public BoardSession {
protected:
    Rabbit4kSession() {
        boardName = "rabbit4000";
        rabbit4000 = true;
    }
    // Fetches the interface from the debugger on each call. The cast is unchecked and relies on
    // the session having been set up for a Rabbit 4000.
    InterfaceRabbit4k* r4k() { return static_cast<InterfaceRabbit4k*>(debugger->interface); }
    // Connects to a kernel that is already running, at the requested rate and the rate the kernel
    // starts with. The assertion returns from this helper only, so after a failed connect the
    // calling test goes on, already marked as failed.
    void connect(int rate = 115200, int kernelRate = 115200) {
        ASSERT_EQ(connectToRunningKernel(rate, kernelRate), kConnected)
            << ::testing::PrintToString(boxTexts());
    }
    // Collects just the texts of the target notifications, in order, from all the messages the
    // session has recorded.
    std::vector<std::string> notified() const {
        std::vector<std::string> texts;
        for (auto& m : messages)
            if (m.name == "CMDnotifyTarget") texts.push_back(m.text);
        return texts;
    }
    // Changes the host's register image only, low byte first. The board gets the value when the
    // image is next sent.
    void setImageWord(int offset, uint16_t v) {
        r4k()->registerImage[offset] = static_cast<uint8_t>(v);
        r4k()->registerImage[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
};

// The base constructor runs first, so this one replaces its board name and keeps the rabbit4000
// setting. Both boards therefore use the same interface class.
class Rabbit5000Session : public Rabbit4kSession {
protected:
    Rabbit5000Session() { boardName = "rabbit5000"; }
};

// Checks what a plain connect leaves behind on both sides: the processor and board found, the
// 24-bit address format, the segment registers in the target and the state shown to the user.
TEST_F(Rabbit4kSession, ARunningKernelConnectsSelectsItsBoardAndSetsTheMemoryMap) {
    connect();
    InterfaceRabbit4k* t = r4k();
    EXPECT_TRUE(debugger->connected.load());
    EXPECT_TRUE(debugger->softwareBreakpoints.load());
    EXPECT_EQ(debugger->kind, kRabbit4000);
    EXPECT_EQ(t->CpuName(), "Rabbit 4000");
    EXPECT_FALSE(t->IsRabbit5000());
    EXPECT_EQ(t->kernelEnd, board::kKernelEnd);
    // The board ID the kernel left at 0x69 chose the board of the program folder's list.
    EXPECT_EQ(t->currentBoardID, board::kBoardId4000);
    EXPECT_EQ(debugger->boardID, board::kBoardId4000);
    ASSERT_NE(t->currentBoard, nullptr);
    EXPECT_EQ(notified(),
              (std::vector<std::string>{"Simulated Rabbit 4000 board, 512K flash, 512K RAM"}));
    // Twenty-four address bits, matched by the six digits and the format below.
    EXPECT_EQ(targetAddressFormat.physicalMask, 0xFFFFFFu);
    EXPECT_EQ(targetAddressFormat.addressDigits, 6);
    EXPECT_STREQ(targetAddressFormat.addressFormat, "%6.6X");
    EXPECT_EQ(targetAddressFormat.instructionWindow, 8);
    // The connect left SEGSIZE FF, XPC 0FF2 and SP E000 in the target.
    board::RabbitCpu cpu = board().cpuState();
    EXPECT_EQ(cpu.segsize, 0xFF);
    EXPECT_EQ(cpu.xpc, 0x0FF2);
    EXPECT_EQ(cpu.sp, 0xE000);
    // Both images agree after a connect, so no register differs from its previous value before the
    // first run.
    EXPECT_EQ(std::memcmp(t->registerImage, t->previousImage, sizeof t->registerImage), 0);
    EXPECT_EQ(menuStates().back(), 1);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
}

// The interface class is the same as for the Rabbit 4000, so the name and IsRabbit5000 have to
// come from what the target reports.
TEST_F(Rabbit5000Session, ARabbit5000IsNamedByItsIdentifierRegister) {
    connect();
    EXPECT_EQ(r4k()->CpuName(), "Rabbit 5000");
    EXPECT_TRUE(r4k()->IsRabbit5000());
    EXPECT_EQ(r4k()->currentBoardID, board::kBoardId5000);
}

TEST_F(Rabbit4kSession, ABoardIdMissingFromTheListEndsTheConnect) {
    // An ID that the board list does not contain. The kernel itself still runs and answers, so the
    // failure comes from the lookup alone.
    board().setBoardId(0x0A2F);
    EXPECT_EQ(connectToRunningKernel(), kNotConnected);
    EXPECT_FALSE(debugger->connected.load());
    EXPECT_EQ(r4k()->CpuName(), "Rabbit");  // set back at the end of a failed connect
    // Exactly one box: the user gets the board ID message and no second, general error after it.
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(boxes[0].caption, "Board ID");
    // The newline in the searched text makes sure the ID ends its line and is not the start of a
    // longer number.
    EXPECT_NE(boxes[0].text.find("board ID 0x0A2F\n"), std::string::npos) << boxes[0].text;
    // The last menu state is 0 here, where a successful connect ends with 1.
    EXPECT_EQ(menuStates().back(), 0);
}

// With no kernel running, Connect has to reset the board, load the loader and then the kernel.
// Connect is called directly because the helper expects a kernel that is already there.
TEST_F(Rabbit4kSession, ABoardWithoutAKernelIsBootedColdWithTheBuiltInImages) {
    setOption("BootStrap4k", "1");
    setOption("BuiltIn4k", "1");
    ASSERT_EQ(debugger->Connect(1, 115200), kConnected) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(r4k()->CpuName(), "Rabbit 4000");  // from the loader's report
    EXPECT_EQ(r4k()->cpuRevision.load(), 1);
    EXPECT_EQ(board().lineRate(), 115200);
    EXPECT_EQ(r4k()->currentBoardID, board::kBoardId4000);
    EXPECT_EQ(debugger->profile.GetInt("Options", "BootstrapSettingDTR", 0, "WIN.INI"), 0);
}

// The loader's answer is lost on the line, so the host cannot know which processor it has. It must
// give up without sending the kernel.
TEST_F(Rabbit4kSession, ALoaderThatNeverNamesItsProcessorGetsNoKernel) {
    setOption("BootStrap4k", "1");
    setOption("BuiltIn4k", "1");
    for (size_t i : {0, 1, 2}) board().dropToHost(i);  // the id, the revision and the marker
    // Registered before Connect, because the dialog opens inside that call and would otherwise
    // wait for a user.
    wtesting::OnNextModal([](WDialog& d) { d.Dismiss(1); });  // the communication error
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    board::Bytes kernel = board::kernelImage();
    // The start of the kernel image must not be found at address 0, which together with the
    // board's mode shows that nothing was loaded.
    EXPECT_NE(board().readMemory(0, 8), board::Bytes(kernel.begin(), kernel.begin() + 8));
    EXPECT_NE(board().mode(), board::SimBoard::Mode::Kernel);
    EXPECT_EQ(r4k()->CpuName(), "Rabbit");
}

// The good images sit under the other family's keys and the bad ones under the 4000's own keys. A
// connect that read the wrong keys would succeed and fail the test.
TEST_F(Rabbit4kSession, ImageFilesComeFromTheFamilysOwnKeysAndAreCheckedBeforeUse) {
    // The Rabbit 2000/3000 keys name good images: the 4000 must not take them.
    auto write = [](const std::string& name, size_t size, const board::Bytes& start) {
        // The file gets exactly the wanted size, filled with zeros beyond the image. A size of 10
        // cuts the loader short, and 32512 sets the size of the kernel file regardless of the real
        // image.
        board::Bytes bytes(size, 0);
        // Takes the smaller size, so neither the image nor the buffer is overrun when the two
        // differ.
        std::copy_n(start.begin(), std::min(size, start.size()), bytes.begin());
        std::string path = std::filesystem::absolute(name).string();
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before Connect opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    board::Bytes loader = board::loaderImage(), kernel = board::kernelImage();
    setOption("BootStrap4k", "1");
    setOption("BuiltIn4k", "0");
    setOption("BootStrapFile", write("loader3k.bin", loader.size(), loader));
    setOption("DebugKernelFile", write("kernel3k.bin", kernel.size(), kernel));
    // The board's mode at the end shows how far the connect got. Off means that the loader file
    // was refused before the reset, and Loader that the loader ran but the kernel file was
    // refused.
    struct Case {
        size_t loaderSize, kernelSize;
        const char* caption;
        board::SimBoard::Mode mode;
    } cases[] = {
        {10, kernel.size(), "File error", board::SimBoard::Mode::Off},        // never reset
        {loader.size(), 32512, "Load error", board::SimBoard::Mode::Loader},  // no kernel sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Brings the board back to Off, so that the mode checked below is the work of this pass
        // and not of the one before.
        board().powerOff();
        boxes.clear();
        // The same file names are used in each pass, so the files are written anew with the sizes
        // of this case.
        setOption("BootStrapFile4k", write("loader.bin", c.loaderSize, loader));
        setOption("DebugKernelFile4k", write("kernel.bin", c.kernelSize, kernel));
        wtesting::OnNextModal([](WDialog& d) { d.Dismiss(1); });  // the communication error
        EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, c.caption);
        EXPECT_EQ(board().mode(), c.mode);
    }
}

// With the option at 0, a silent board is left alone: its mode is still Off after the failed
// connect.
TEST_F(Rabbit4kSession, WithTheColdBootOffABoardWithoutAKernelIsNotBooted) {
    setOption("BootStrap4k", "0");
    EXPECT_EQ(debugger->Connect(1, 115200), kNotConnected);
    EXPECT_EQ(board().mode(), board::SimBoard::Mode::Off);
}

// Sets no options at all, which shows that the cold boot and the built-in images are what applies
// by default.
TEST_F(Rabbit4kSession, WithNoColdBootSettingsABoardWithoutAKernelIsBooted) {
    ASSERT_EQ(debugger->Connect(1, 115200), kConnected) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(r4k()->CpuName(), "Rabbit 4000");
}

TEST_F(Rabbit4kSession, AKernelAtAnotherRateIsMovedToTheRequestedOne) {
    // The request is 115200 while the kernel starts at 19200. Both the board's line and the host's
    // port must end at the requested rate.
    connect(115200, 19200);
    EXPECT_EQ(board().lineRate(), 115200);
    EXPECT_EQ(r4k()->port.GetRate(), 115200);
}

TEST_F(Rabbit4kSession, MemoryAbove1MbReadsAndWritesThroughTheKernel) {
    connect();
    InterfaceRabbit4k* t = r4k();
    EXPECT_FALSE(t->WriteByte(0xABCDEF, 0xA1));
    // Values are stored low byte first, so B2C3h is found in memory as C3 B2.
    EXPECT_FALSE(t->WriteWord(0x123456, 0xB2C3));
    // The highest address for a long: its four bytes end at FFFFFFh, the last byte of the 16 MB.
    EXPECT_FALSE(t->WriteLong(0xFFFFFC, 0x11223344));
    EXPECT_EQ(board().readMemory(0xABCDEF, 1), (std::vector<uint8_t>{0xA1}));
    EXPECT_EQ(board().readMemory(0x123456, 2), (std::vector<uint8_t>{0xC3, 0xB2}));
    EXPECT_EQ(board().readMemory(0xFFFFFC, 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    // Starts as true, so the check below proves that a good read clears it.
    bool failed = true;
    EXPECT_EQ(t->ReadByte(0xABCDEF, &failed), 0xA1);
    EXPECT_FALSE(failed);
    EXPECT_EQ(t->ReadWord(0x123456), 0xB2C3);
    EXPECT_EQ(t->ReadLong(0xFFFFFC), 0x11223344u);
    // Nothing landed 1 MB lower, where a 20-bit board would have put it.
    EXPECT_EQ(board().readMemory(0x0BCDEF, 1), (std::vector<uint8_t>{0x00}));

    std::vector<uint8_t> block(9000);
    // Because 7 is odd, the pattern takes all 256 byte values before it repeats. A byte lost or
    // shifted inside the block then shows in the comparison.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_FALSE(t->WriteBlock(0x7F0000, block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(board().readMemory(0x7F0000, block.size()), block);
    std::vector<uint8_t> back(block.size());
    EXPECT_FALSE(t->ReadBlock(0x7F0000, back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(back, block);
    // A count of 0 is a success, not an error.
    EXPECT_FALSE(t->WriteBlock(0x7F0000, block.data(), 0));
}

// Below the kernel's end only certain blocks may be written. Other writes must fail with one
// message box and without sending anything to the board.
TEST_F(Rabbit4kSession, WritesIntoTheKernelAreRefusedAsFailures) {
    connect();
    InterfaceRabbit4k* t = r4k();
    const uint32_t end = board::kKernelEnd;
    struct Case {
        uint32_t address;
        uint32_t count;
        bool allowed;
    };
    // At address 0 a block of 3 is accepted while 2 and 4 are refused, so there the count must
    // match exactly. The area at 18h takes 32 bytes, up to 37h, and refuses a 33rd. A block that
    // starts at the last kernel byte is refused although its second byte lies outside.
    const Case blocks[] = {
        {0x00, 3, true},  {0x00, 4, false},  {0x00, 2, false},  {0x0E, 2, true},
        {0x0E, 3, false}, {0x10, 8, true},   {0x18, 32, true},  {0x18, 33, false},
        {0x38, 8, true},  {0x50, 16, true},  {0x60, 46, true},  {0x60, 47, false},
        {0xC5, 16, true}, {0xCF, 17, false}, {0x200, 1, false}, {end - 1, 2, false},
        {end, 64, true},
    };
    for (const Case& c : blocks) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address << " count " << c.count);
        boxes.clear();
        // The board's counter is taken before the write, so an unchanged value afterwards means
        // that no write reached the guarded area.
        int guarded = board().guardedWrites();
        std::vector<uint8_t> data(c.count, 0x5C);
        // WriteBlock returns true on failure, hence the negation.
        EXPECT_EQ(t->WriteBlock(c.address, data.data(), c.count), !c.allowed);
        EXPECT_EQ(boxes.size(), c.allowed ? 0u : 1u);
        if (!c.allowed) {
            EXPECT_EQ(boxes[0].text, "Cannot debug in or change memory in the debug kernel.");
            EXPECT_EQ(board().guardedWrites(), guarded);  // nothing was sent
        }
    }
    // Single values: the byte below the kernel's end is refused, the one at it is written.
    boxes.clear();
    auto before = board().readMemory(end - 1, 1);
    // This write and the next two all cover the kernel's last byte: the word spans end - 2 to end
    // - 1 and the long end - 4 to end - 1. One comparison of that byte therefore checks all three.
    EXPECT_TRUE(t->WriteByte(end - 1, 0x77));
    EXPECT_TRUE(t->WriteWord(end - 2, 0x7777));
    EXPECT_TRUE(t->WriteLong(end - 4, 0x77777777));
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(board().readMemory(end - 1, 1), before);
    EXPECT_FALSE(t->WriteByte(end, 0x77));
    EXPECT_EQ(board().readMemory(end, 1), (std::vector<uint8_t>{0x77}));
}

TEST_F(Rabbit4kSession, AKernelEndThatCannotBeReadLeavesNoWayIntoTheKernel) {
    connect();
    InterfaceRabbit4k* t = r4k();
    // Forgets the known end, so the interface has to ask the target for it again.
    t->kernelEnd = 0;
    board().setDead(true);  // the word at 8 cannot be read
    // Without a known end, the write is refused rather than let through.
    EXPECT_TRUE(t->WriteByte(0x0010, 0x12));
    EXPECT_TRUE(t->SetExecBreakpoint(0x0200));
    // The refused breakpoint must not stay in the list, where a later run would try to plant it.
    EXPECT_EQ(debugger->swBreakpoints.Count(), 0u);
    board().setDead(false);
}

// Fills are cut at the top of memory and refused when they start inside the kernel or beyond the
// top.
TEST_F(Rabbit4kSession, FillsStopAtTheTopOf16MbAndStayOutOfTheKernel) {
    connect();
    InterfaceRabbit4k* t = r4k();
    // A marker at address 0, written straight into the simulator. A fill that wrapped round would
    // overwrite it with 5Ah.
    board().writeMemory(0x000000, {0xC3});
    // A fill that would pass the top is cut there: nothing wraps round into the kernel.
    EXPECT_FALSE(t->FillMemory(0xFFFF00, 0x200, 0x5A));
    EXPECT_EQ(board().readMemory(0xFFFF00, 0x100), std::vector<uint8_t>(0x100, 0x5A));
    EXPECT_EQ(board().readMemory(0x000000, 1), (std::vector<uint8_t>{0xC3}));
    // Above 1 MB a fill is carried out whole (no cut at 0x100000).
    EXPECT_FALSE(t->FillMemory(0x0FFF00, 0x200, 0x6B));
    EXPECT_EQ(board().readMemory(0x0FFF00, 0x200), std::vector<uint8_t>(0x200, 0x6B));
    // An empty fill succeeds without a message.
    EXPECT_FALSE(t->FillMemory(0x200000, 0, 0x11));
    EXPECT_TRUE(boxes.empty());
    // Below the kernel's end, whatever the count (one that would wrap round to the start too).
    int guarded = board().guardedWrites();
    // 400h + FFFFFFFFh wraps in 32 bits to 3FFh, an end below the start. The refusal must
    // therefore depend on the start address and not on a computed end.
    for (uint32_t count : {0x10u, 0xFFFFFFFFu}) {
        boxes.clear();
        EXPECT_TRUE(t->FillMemory(0x0400, count, 0x00));
        EXPECT_EQ(boxes.size(), 1u);
    }
    EXPECT_EQ(board().guardedWrites(), guarded);
    // The first address past 16 MB has no part that could be filled, so this is a failure and not
    // a cut.
    EXPECT_TRUE(t->FillMemory(0x1000000, 0x10, 0x00));
}

// Edits go into the image, SetPC sends them all together, and the simulator's own CPU state shows
// what arrived. The second half checks that a damaged reply changes nothing.
TEST_F(Rabbit4kSession, RegistersGoBothWaysAndAShortReplyLeavesTheImage) {
    connect();
    InterfaceRabbit4k* t = r4k();
    ASSERT_FALSE(t->ReadRegisters());
    t->registerImage[14] = 0x34, t->registerImage[15] = 0x12;                               // HL
    setImageWord(16, 0xBEEF);                                                               // JK
    for (int i = 0; i < 4; ++i) t->registerImage[48 + i] = static_cast<uint8_t>(0xA0 + i);  // PY
    t->registerImage[69] = 0x05;                                                            // SU
    t->SetSP(0xD000);
    EXPECT_EQ(board().cpuState().sp, 0xE000);  // SetSP alone changes only the image
    // Sends the whole image along with the new PC, which is why HL, JK, PY, SU and SP reach the
    // board only now.
    EXPECT_FALSE(t->SetPC(0x4321));
    board::RabbitCpu cpu = board().cpuState();
    EXPECT_EQ(cpu.hl(), 0x1234);
    EXPECT_EQ(cpu.jk, 0xBEEF);
    // PY is the third pointer register, index 2. Its bytes A0 to A3 are stored low byte first and
    // read as A3A2A1A0h.
    EXPECT_EQ(cpu.pw[2], 0xA3A2A1A0u);
    EXPECT_EQ(cpu.su, 0x05);
    EXPECT_EQ(cpu.sp, 0xD000);
    EXPECT_EQ(cpu.pc, 0x4321);
    value v{};
    ASSERT_TRUE(getRegisterByName(*t, "hl", &v));
    EXPECT_EQ(v.v, 0x1234);
    // H is the upper byte of the HL value 1234h. The lookup works here with lower-case and
    // upper-case names.
    ASSERT_TRUE(getRegisterByName(*t, "H", &v));
    EXPECT_EQ(v.v, 0x12);
    EXPECT_EQ(t->GetRegister(3), 0);

    uint8_t before[InterfaceRabbit4k::kImageSize];
    std::memcpy(before, t->registerImage, sizeof before);
    // Cuts the next reply to 40 bytes, fewer than a full image needs.
    board().truncateNextReply(40);
    EXPECT_TRUE(t->ReadRegisters());
    // Nothing of the short reply may be copied: an image of half new and half old registers could
    // later be sent back to the board.
    EXPECT_EQ(std::memcmp(before, t->registerImage, sizeof before), 0);
    // Just the one reply was cut, so the next read works again.
    EXPECT_FALSE(t->ReadRegisters());
}

TEST_F(Rabbit4kSession, InternalAndExternalIoAndTheResetState) {
    connect();
    InterfaceRabbit4k* t = r4k();
    EXPECT_FALSE(t->WriteInternalIO(0x0040, 0x9C));
    EXPECT_EQ(t->ReadInternalIO(0x0040), 0x9C);
    EXPECT_FALSE(t->WriteExternalIO(0x4001, 0x3D));
    EXPECT_EQ(t->ReadExternalIO(0x4001), 0x3D);
    // Looks into the simulator itself. A write and a read that used the same wrong place would
    // still agree with each other.
    EXPECT_EQ(board().cpuState().externalIo[0x4001], 0x3D);
    // This register and the DATASEG below are given non-zero values first, so that the zeros after
    // the reset prove that it cleared them.
    EXPECT_FALSE(t->WriteInternalIO(0x0064, 0x55));
    setImageWord(InterfaceRabbit4k::kDataSeg, 0x123);
    EXPECT_FALSE(t->ResetTargetState());
    board::RabbitCpu cpu = board().cpuState();
    EXPECT_EQ(cpu.internalIo[0x64], 0);
    EXPECT_EQ(cpu.internalIo[0x00], 0x08);
    EXPECT_EQ(cpu.dataseg, 0);
    // The same XPC that a connect leaves in the target.
    EXPECT_EQ(cpu.xpc, 0x0FF2);
    EXPECT_EQ(cpu.ip, 2);
}

TEST_F(Rabbit4kSession, CallFunctionCopiesNoMoreThanArrivedAndTheCallerHasRoom) {
    connect();
    InterfaceRabbit4k* t = r4k();
    // A routine at 0x4000: LD HL,0xA55A ; RET. The board answers HL.
    board().writeMemory(0x4000, {0x21, 0x5A, 0xA5, 0xC9});
    // The routine's address 4000h comes first, low byte first.
    const uint8_t request[4] = {0x00, 0x40, 0x00, 0x00};
    // The filler EEh shows which bytes the call has written.
    uint8_t result[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_FALSE(t->CallFunction(request, 4, result, sizeof result));
    EXPECT_EQ(result[0], 0x5A);
    EXPECT_EQ(result[1], 0xA5);
    EXPECT_EQ(result[2], 0xEE);  // only the two bytes that arrived
    uint8_t small[2] = {0xEE, 0xEE};
    // Two bytes arrive but the caller offers room for one. The array has a spare second byte, so a
    // write past the room would be seen and would not damage other memory.
    ASSERT_FALSE(t->CallFunction(request, 4, small, 1));
    EXPECT_EQ(small[0], 0x5A);
    EXPECT_EQ(small[1], 0xEE);  // the caller's room
    // A negative request length is reported as a failure.
    EXPECT_TRUE(t->CallFunction(request, -1, result, sizeof result));
}

// The MMU's worked examples: SEGSIZE D6 (stack boundary D000, data boundary 6000).
TEST(Rabbit4kMmu, LogicalAndPhysicalAddressesMapBothWays) {
    wtesting::EnsureApplication();
    // No debugger and no board are attached. The mapping uses only the segment registers in the
    // image, which the test fills in itself.
    InterfaceRabbit4k t(nullptr);
    auto word = [&](int at, uint16_t v) {
        t.registerImage[at] = static_cast<uint8_t>(v);
        t.registerImage[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    struct Case {
        uint8_t segsize;
        uint16_t dataseg, stackseg, xpc;
        uint32_t logical, physical;
        bool back;  // the physical address maps back to the logical one
    };
    // A segment register counts in units of 1000h and is added to the logical address: data 6000h
    // with 100h gives 106000h. The sum is cut to 24 bits, so 9000h with FF8h gives 001000h. That
    // address maps back to root 1000h and not to 9000h, so its reverse check is off.
    const Case cases[] = {
        {0xD6, 0x100, 0x200, 0x300, 0x1234, 0x001234, true},     // root
        {0xD6, 0x100, 0x200, 0x300, 0x5FFF, 0x005FFF, true},     // root, last byte
        {0xD6, 0x100, 0x200, 0x300, 0x6000, 0x106000, true},     // data segment
        {0xD6, 0x100, 0x200, 0x300, 0xCFFF, 0x10CFFF, true},     // data, last byte
        {0xD6, 0x100, 0x200, 0x300, 0xD000, 0x20D000, true},     // stack segment
        {0xD6, 0x100, 0x200, 0x300, 0xDFFF, 0x20DFFF, true},     // stack, last byte
        {0xD6, 0x100, 0x200, 0x300, 0xE000, 0x30E000, true},     // XPC window
        {0xD6, 0x100, 0x200, 0x300, 0xFFFF, 0x30FFFF, true},     // XPC, last byte
        {0xD6, 0xFF8, 0x200, 0x300, 0x9000, 0x001000, false},    // wraps at 24 bits; 1000 is root
        {0xFF, 0x000, 0x000, 0x0FF2, 0xE000, 0x000000, true},    // after a connect
        {0xFF, 0x000, 0x000, 0x0FF2, 0xDFFF, 0x00DFFF, true},    // root up to the window
        {0xFF, 0x000, 0x000, 0x0FF2, 0x12345, 0x012345, false},  // already physical
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.logical << " -> " << c.physical);
        t.registerImage[InterfaceRabbit4k::kSegSize] = c.segsize;
        word(InterfaceRabbit4k::kDataSeg, c.dataseg);
        word(InterfaceRabbit4k::kStackSeg, c.stackseg);
        word(InterfaceRabbit4k::kXPC, c.xpc);
        EXPECT_EQ(t.LogicalToPhysical(c.logical), c.physical);
        if (!c.back) continue;
        uint16_t logical = 0;
        // False means that a logical address was found.
        EXPECT_FALSE(t.PhysicalToLogical(c.physical, &logical));
        EXPECT_EQ(logical, c.logical);
    }
    // Physical addresses that no window reaches under SEGSIZE D6.
    t.registerImage[InterfaceRabbit4k::kSegSize] = 0xD6;
    word(InterfaceRabbit4k::kDataSeg, 0x100);
    word(InterfaceRabbit4k::kStackSeg, 0x200);
    word(InterfaceRabbit4k::kXPC, 0x300);
    // Each address just misses a window. 006000h is one past the root, 105FFFh would need data
    // address 5FFFh below the boundary, 20E000h would need stack address E000h in the XPC window,
    // and 310000h would need an address past FFFFh. ABCDEFh is far from all of them.
    for (uint32_t p : {0x006000u, 0x105FFFu, 0x20E000u, 0x310000u, 0xABCDEFu}) {
        // A recognisable value, to show that a failed lookup leaves the caller's variable alone.
        uint16_t logical = 0x5555;
        EXPECT_TRUE(t.PhysicalToLogical(p, &logical)) << std::hex << p;
        EXPECT_EQ(logical, 0x5555);
    }
    // After a connect (SEGSIZE FF): physical 0 is logical E000, the root reaches to DFFF.
    t.registerImage[InterfaceRabbit4k::kSegSize] = 0xFF;
    word(InterfaceRabbit4k::kDataSeg, 0);
    word(InterfaceRabbit4k::kStackSeg, 0);
    word(InterfaceRabbit4k::kXPC, 0x0FF2);
    uint16_t logical = 0;
    // Physical 0 can be reached both as root 0000h and through the XPC window at E000h. The window
    // wins.
    EXPECT_FALSE(t.PhysicalToLogical(0x000000, &logical));
    EXPECT_EQ(logical, 0xE000);
    // Through the window this would be E000h + 4000h, past FFFFh, so the root address is the
    // answer.
    EXPECT_FALSE(t.PhysicalToLogical(0x004000, &logical));
    EXPECT_EQ(logical, 0x4000);
}

}  // namespace
}  // namespace ravel_test
