// The in-circuit emulator for Z180 and Z80 targets on the simulated emulator, through the real
// host code: connect with the driver download and its refusals, the post-connect set-up (options,
// clock, bank window, mapping), memory, registers, the two memory maps, breakpoints the emulator
// keeps (software, execution, hardware), run and stop, and the emulator support object with its
// session block and the dialogs of libGlimmer.so.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/controls.h"
#include "tests/debugger/target/z180_session_fixture.h"

namespace ravel_test {
namespace {

class GlimmerZ180 : public Z180Session {
protected:
    void SetUp() override { Start("ice-z180", kGlimmer); }
    void connect(int rate = 57600) { ASSERT_EQ(debugger->Connect(1, rate), kConnected); }
    void setOption(const std::string& key, const std::string& value) {
        debugger->profile.SetString("Options", key, value, "WIN.INI");
    }
    // A driver file in the test's folder, with the options pointing at it.
    std::string driverFile(const std::vector<uint8_t>& image) {
        std::string path = std::filesystem::absolute("driver.bin").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        setOption("BuiltinDriver", "0");
        setOption("Driver", path);
        return path;
    }
};

class GlimmerZ80 : public GlimmerZ180 {
protected:
    void SetUp() override { Start("ice-z80", kGlimmer); }
};

TEST_F(GlimmerZ180, ConnectsDownloadingTheBuiltInDriverAndSetsTheEmulatorUp) {
    EXPECT_EQ(debugger->Connect(-1, 57600), kConnectAborted);
    connect(57600);
    EXPECT_EQ(target->processorType, 1);
    EXPECT_EQ(target->CpuName(), "Z180 Glimmer");
    EXPECT_EQ(target->TargetName(), "Z180");
    EXPECT_TRUE(board().driverRunning());
    EXPECT_EQ(board().driverDownloads(), 1);
    EXPECT_EQ(board().lineRate(), 57600);  // the rate byte 115200 / 57600 = 2
    EXPECT_TRUE(debugger->kernelAlive.load());
    EXPECT_FALSE(debugger->softwareBreakpoints.load());
    EXPECT_EQ(target->registerCount, 15);
    EXPECT_EQ(target->TargetSuffix(), "(Ext clk)");
    // The emulation RAM: its 256 pages, one range of type 0 sent with the mapping byte.
    EXPECT_EQ(target->glimmer->pageCount, board::kIcePages);
    EXPECT_EQ(board().mappingByte(), 0x30);
    ASSERT_EQ(board().mappingRanges().size(), 1u);
    EXPECT_EQ(board().mappingRanges()[0], (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(menuStates().back(), 1);
    // The settings live under the emulator's root; a fresh machine has their defaults.
    EXPECT_EQ(debugger->profile.GetRootPath(), "Software\\Tarnwick Inc\\Glimmer");
    EXPECT_EQ(debugger->profile.GetInt("Options", "Ext Clock", -1, "WIN.INI"), 1);
    EXPECT_EQ(target->glimmer->resolution, 256);
    EXPECT_TRUE(target->options.loadClock);
    EXPECT_TRUE(target->options.builtinDriver);

    // A second connect finds the driver running and downloads nothing.
    debugger->Disable(true);
    connect(57600);
    EXPECT_EQ(board().driverDownloads(), 1);
}

TEST_F(GlimmerZ180, ARunningProgramIsStoppedOnlyWhenTheUserSaysSo) {
    board().setExecuting(true);
    answer = IDNO;
    EXPECT_EQ(debugger->Connect(1, 57600), kConnectAborted);
    EXPECT_TRUE(sawBox("The Glimmer is executing code."));
    EXPECT_TRUE(board().running());  // left running
    answer = IDYES;
    boxes.clear();
    connect();
    EXPECT_TRUE(sawBox("The Glimmer is executing code."));
}

TEST_F(GlimmerZ180, BadDriverFilesAreRefusedBeforeTheyAreSent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* box;  // the start of the message shown
        bool started;
    };
    std::vector<uint8_t> wrongMark = board::iceDriverImage(true, 0x16);
    wrongMark[6] = 'X';
    std::vector<uint8_t> tooLongHeader = board::iceDriverImage(true, 0x16, 0x40);
    tooLongHeader[0] = 0x80;  // says 128 bytes follow; 64 do
    std::vector<uint8_t> largest = board::iceDriverImage(true, 0x16, 4095 - 4);
    std::vector<uint8_t> tooLarge = board::iceDriverImage(true, 0x16, 4096 - 4);
    const Case cases[] = {
        {"wrong mark", wrongMark, "The program loaded by the bootstrap loader cannot exceed",
         false},
        {"header longer than the image", tooLongHeader, "The length or format of", false},
        {"4096 bytes", tooLarge, "The program loaded by the bootstrap loader cannot exceed", false},
        {"version 1.5", board::iceDriverImage(true, 0x15),
         "Incompatible Glimmer firmware version 1.5", false},
        {"4095 bytes", largest, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board::SimBoard::resetAll();
        boxes.clear();
        std::string path = driverFile(c.image);
        auto peer = board::Z180Board::named("ice-z180");
        peer->setSpeedup(50);
        if (!c.started) expectCommError();
        TdetectResult result = debugger->Connect(1, 57600);
        EXPECT_EQ(result == kConnected, c.started);
        EXPECT_EQ(peer->driverRunning(), c.started);
        if (c.box) {
            EXPECT_TRUE(sawBox(c.box)) << ::testing::PrintToString(boxes.size());
            bool sent = peer->driverDownloads() > 0;
            EXPECT_EQ(sent, std::string(c.name) == "version 1.5");
        }
        debugger->Disable(true);
    }
}

TEST_F(GlimmerZ180, MemoryRegistersAndTheZ180MapThroughTheEmulator) {
    connect();
    std::vector<uint8_t> block(2000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13);
    size_t writes = packets(0x28), checks = packets(0x47);
    ASSERT_FALSE(target->WriteBlock(0x100, block.data(), static_cast<uint32_t>(block.size())));
    // Pieces of 512, each shown by the emulator's check of what it holds; no kernel area on an
    // emulator.
    EXPECT_EQ(packets(0x28) - writes, 4u);
    EXPECT_GE(packets(0x47) - checks, 4u);
    EXPECT_EQ(board().readMemory(0x100, block.size()), block);
    std::vector<uint8_t> back(block.size());
    ASSERT_FALSE(target->ReadBlock(0x100, back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(back, block);
    EXPECT_FALSE(target->WriteByte(0x10, 0x99));
    EXPECT_EQ(target->ReadByte(0x10), 0x99);
    EXPECT_FALSE(target->FillMemory(0x4000, 0x100, 0x5A));
    EXPECT_EQ(board().readMemory(0x40FF, 1)[0], 0x5A);

    // CBAR F0h, CBR 10h, BBR 0: the common area 1 is 64K up.
    size_t ioWrites = packets(0x3E), registerWrites = packets(0x2A);
    EXPECT_FALSE(target->WriteInternalIO(0x38, 0x10));
    EXPECT_EQ(packets(0x3E), ioWrites);
    EXPECT_EQ(packets(0x2A), registerWrites + 1);
    EXPECT_EQ(board().cpuState().cbr, 0x10);
    EXPECT_EQ(target->LogicalToPhysical(0xF123), 0x1F123u);
    EXPECT_EQ(target->LogicalToPhysical(0x4000), 0x4000u);
    uint16_t logical = 0;
    EXPECT_FALSE(target->PhysicalToLogical(0x1F123, &logical));
    EXPECT_EQ(logical, 0xF123);

    board().setRegisters([](board::Z180Cpu& c) { c.pc = 0x2345, c.iff1 = true; });
    ASSERT_FALSE(target->ReadRegisters());
    EXPECT_EQ(target->GetPC(), 0x2345);
    EXPECT_EQ(target->registerImage[20] & 0x80, 0x80);  // the emulator's enable flag
    EXPECT_EQ(target->BackStep(), 0);                   // nothing to go back to: nothing sent
    EXPECT_EQ(target->GetPC(), 0x2345);
}

TEST_F(GlimmerZ180, BreakpointsAreTheEmulatorsAndAHardwareBreakpointStopsTheProgram) {
    connect();
    // Software breakpoints go out in packets of 84.
    for (uint32_t i = 0; i < 100; ++i) debugger->swBreakpoints.Add(0x3000 + i);
    size_t sets = packets(0x2F);
    EXPECT_FALSE(target->InsertBreakpoints());
    EXPECT_EQ(packets(0x2F) - sets, 2u);
    EXPECT_EQ(board().emulatorBreakpoints().size(), 100u);
    EXPECT_EQ(debugger->swBreakpoints.Count(), 0u);

    // Kind 60h: a memory read and a memory write breakpoint.
    std::vector<uint8_t> before = board().packetsSeen();
    EXPECT_FALSE(target->SetBreakpoint(0x9000, 0x60));
    std::vector<uint8_t> after = board().packetsSeen();
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[after.size() - 2], 0x3F);
    EXPECT_EQ(after.back(), 0x40);
    EXPECT_EQ(board().hardwareBreakpoints().at(0x9000), 0x60);

    // 1000: ld a,7 ; ld (9000h),a ; jr $   - the write stops it with code 2.
    ASSERT_FALSE(target->WriteBlock(
        0x1000, std::vector<uint8_t>{0x3E, 0x07, 0x32, 0x00, 0x90, 0x18, 0xFE}.data(), 7));
    ASSERT_FALSE(target->SetPC(0x1000));
    ASSERT_TRUE(runToStop());
    EXPECT_TRUE(sawBox("Memory write breakpoint occurred."));
    EXPECT_EQ(target->GetPC(), 0x1005);
    EXPECT_EQ(board().readMemory(0x9000, 1)[0], 0x07);

    // An execution breakpoint, and the run's temporary one, stop it where they are.
    ASSERT_FALSE(target->SetPC(0x1000));
    ASSERT_TRUE(runToStop(0x1002));
    EXPECT_EQ(target->GetPC(), 0x1002);
    EXPECT_EQ(board().emulatorBreakpoints().count(0x1002), 0u);  // the temporary one is gone

    // Clearing a removed hardware range clears the execution breakpoints in all of it.
    EXPECT_FALSE(target->SetExecBreakpoint(0x9000));
    EXPECT_FALSE(target->SetExecBreakpoint(0x9006));
    EXPECT_FALSE(target->SetExecBreakpoint(0x9010));
    EXPECT_FALSE(target->SetHardwareBreakpoints(0x9003, 0x000F));
    EXPECT_EQ(board().emulatorBreakpoints().count(0x9000), 0u);
    EXPECT_EQ(board().emulatorBreakpoints().count(0x9006), 0u);
    EXPECT_EQ(board().emulatorBreakpoints().count(0x9010), 1u);
    EXPECT_TRUE(board().hardwareBreakpoints().empty());

    // Stop while it runs.
    ASSERT_FALSE(target->SetPC(0x1005));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_TRUE(waitFor([&] { return board().running(); }));
    EXPECT_TRUE(debugger->Stop(true, false));
    target->ReadRegisters();
    EXPECT_EQ(target->GetPC(), 0x1005);
}

// A banked program returns through its banked-call stack: the return address at the top of the
// stack is _bank_ret's, and the real one lies below the stack's pointer with its bank.
TEST_F(GlimmerZ180, ABankedCallReturnsWhereTheBankedCallStackSays) {
    connect();
    ASSERT_FALSE(target->WriteInternalIO(0x3A, 0xF1));  // the bank area from 1000h
    ASSERT_FALSE(target->WriteInternalIO(0x39, 0x02));
    bankedProgram = true;
    bankReturnAddress = 0x0150, bankStackAddress = 0x9000, bankCallAddress = 0x0140;
    // _bank_sp holds 9100h; below it address 2345h (high, low) and bank 05h.
    const std::vector<uint8_t> memory[] = {{0x00, 0x91}, {0x23, 0x45, 0x05}, {0x50, 0x01}};
    ASSERT_FALSE(target->WriteBlock(0x9000, memory[0].data(), 2));
    ASSERT_FALSE(target->WriteBlock(0x90FD + 0x2000, memory[1].data(), 3));  // BBR 2: +2000h
    target->SetSP(0xE000);
    ASSERT_FALSE(target->WriteBlock(0xE000 + 0x2000, memory[2].data(), 2));
    EXPECT_EQ(target->ReadReturnAddress(0, false), 0x2345u + 0x5000u);
    EXPECT_EQ(target->registerImage[32], 0x02);  // the bank register is back
    // CALL _bank_call with the target 3456h in bank 07h.
    const std::vector<uint8_t> call = {0xCD, 0x40, 0x01, 0x56, 0x34, 0x07};
    ASSERT_FALSE(target->WriteBlock(0x1000 + 0x2000, call.data(), 6));
    target->registerImage[24] = 0x00, target->registerImage[25] = 0x10;  // PC 1000h
    InstructionInfo info;
    info.kind = Call;
    info.value = 0x0140;
    EXPECT_EQ(target->BranchTarget(&info), 0x3456u + 0x7000u);
    bankedProgram = false;
    EXPECT_EQ(target->BranchTarget(&info), 0x0140u);
}

TEST_F(GlimmerZ180, TheClockFollowsTheEmulatorAndItsWarningComesOnce) {
    board().setTargetClock(true, false);  // power, but no external clock
    connect();
    EXPECT_TRUE(sawBox("External clock is not active and can not be selected."));
    EXPECT_EQ(target->TargetSuffix(), "(Int clk)");
    boxes.clear();
    target->ApplyOptions(false);
    EXPECT_TRUE(boxes.empty());
    // With the external clock in use, a download runs on the internal one.
    board().setTargetClock(true, true);
    target->SetClockOptions();
    EXPECT_EQ(target->TargetSuffix(), "(Ext clk)");
    size_t clocks = packets(0x34);
    EXPECT_FALSE(target->SetEmulatorClock(true));
    EXPECT_EQ(packets(0x34), clocks + 1);
    // Options: TOUT and Drive Bus give 05h.
    target->options.tout = true;
    target->options.driveBus = true;
    target->SendOptions();
    EXPECT_TRUE(waitFor([&] { return board().optionsByte() == 0x05; }));
}

TEST_F(GlimmerZ180, WithoutPowerTheWarningSaysSo) {
    board().setTargetClock(false, false);
    connect();
    EXPECT_TRUE(sawBox("Target power is not detected."));
}

TEST_F(GlimmerZ80, AZ80GetsItsDriverItsBankWindowAndItsBankedMap) {
    setOption("Z80 Bank", "2");
    setOption("Z80 Port", "1");
    setOption("Ignore Reset", "1");
    setOption("Drive Bus", "1");
    // Re-read: the options are read when the interface is made.
    delete debugger;
    debugger = nullptr;
    ASSERT_TRUE(Debugger::CreateDebugger(kGlimmer, true, false));
    debugger = Debugger::GetDebugger();
    target = static_cast<InterfaceGlimmer*>(debugger->interface);
    connect();
    EXPECT_EQ(target->processorType, 0);
    EXPECT_EQ(target->CpuName(), "Z80 Glimmer");
    EXPECT_EQ(target->registerCount, 12);
    EXPECT_TRUE(board().driverRunning());
    EXPECT_EQ(board().bankByte(), 0x12);
    EXPECT_EQ(board().optionsByte(), 0x03);
    EXPECT_EQ(target->bankStart, 0x8000);
    EXPECT_EQ(target->bankSize, 0x4000);
    EXPECT_EQ(target->bankEnd, 0xBFFF);
    EXPECT_FALSE(target->SetEmulatorClock(true));  // a Z80 never switches clocks

    // The banked map: bank 2 is selected by the program and reported with the registers.
    board().setRegisters([](board::Z180Cpu& c) { c.currentBank = 2; });
    ASSERT_FALSE(target->ReadRegisters());
    EXPECT_EQ(target->currentBank, 2);
    const struct {
        uint32_t physical;
        bool reachable;
        uint16_t logical;
    } rows[] = {{0x14010, true, 0x8010}, {0x18010, false, 0}, {0x0123, true, 0x0123}};
    for (const auto& row : rows) {
        uint16_t logical = 0;
        EXPECT_EQ(target->PhysicalToLogical(row.physical, &logical), !row.reachable);
        if (row.reachable) {
            EXPECT_EQ(logical, row.logical);
        }
    }
    EXPECT_EQ(target->LogicalToPhysical(0x8010), 0x14010u);
    EXPECT_EQ(target->LogicalToPhysical(0xC000), 0xC000u);
    // An emulator that reports no bank size reaches nothing above 64K (and divides by nothing).
    target->bankSize = 0;
    uint16_t logical = 0;
    EXPECT_TRUE(target->PhysicalToLogical(0x14010, &logical));
}

TEST_F(GlimmerZ80, AnEmulatorWhoseDriverRunsConnectsWithoutADownload) {
    board().setDriverRunning(true);
    connect();
    EXPECT_EQ(board().driverDownloads(), 0);
    EXPECT_EQ(target->processorType, 0);
}

// ---- the emulator support object ----------------------------------------------------------

TEST_F(GlimmerZ180, TheSessionBlockKeepsTheMappingAndItsEdgeCases) {
    Glimmer& g = *target->glimmer;
    const struct {
        const char* in;
        std::vector<MapRamPage> ranges;
        const char* saved;
    } rows[] = {
        {"48 0\n", {}, "@begin Glimmer Mapping\n48 0\n@end\n"},
        {"53 1\n0 7F 1\n", {{0, 0x7F, 1}}, "@begin Glimmer Mapping\n48 1\n0 7F 1\n@end\n"},
        {"48 2\n10 8 1\n20 9000 2\n",
         {{0x20, 0x7FFF, 2}},
         "@begin Glimmer Mapping\n48 1\n20 7FFF 2\n@end\n"},
        {"16 2\n0 1 1FF\n2 3 0\n",
         {{0, 1, 0xFF}, {2, 3, 0}},
         "@begin Glimmer Mapping\n16 2\n0 1 FF\n2 3 0\n@end\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        std::istringstream in(row.in);
        g.ReadMapRam(in);
        ASSERT_EQ(g.mapping.size(), row.ranges.size());
        for (size_t i = 0; i < row.ranges.size(); ++i) {
            EXPECT_EQ(g.mapping[i].firstPage, row.ranges[i].firstPage);
            EXPECT_EQ(g.mapping[i].lastPage, row.ranges[i].lastPage);
            EXPECT_EQ(g.mapping[i].type, row.ranges[i].type);
        }
        std::ostringstream out;
        g.SaveMapRam(out);
        EXPECT_EQ(out.str(), row.saved);
    }
    // Read while connected, the mapping goes to the emulator; the clock bits come back from the
    // interface's selection at the next status.
    connect();
    target->options.eramConfig = 5;
    target->glimmer->InitMapRam();
    EXPECT_EQ(g.mappingByte & 7, 5u);
    std::istringstream in("53 1\n0 7F 1\n");
    g.ReadMapRam(in);
    EXPECT_TRUE(waitFor([&] {
        auto r = board().mappingRanges();
        return !r.empty() && r.back() == std::vector<uint8_t>{0xFE, 0x00, 0x00, 0x7F, 0x00};
    }));
    EXPECT_EQ(board().mappingByte(), 0x30);

    // The reset is sent twice, on and off.
    g.ResetGlimmer();
    EXPECT_EQ(board().resets(), (std::vector<uint8_t>{1, 0}));
}

// A page map of types 1,1,0,0,2 read from the session, edited in the dialog, comes back as the
// maximal runs of equal type.
TEST_F(GlimmerZ180, TheMappingDialogRebuildsTheRangesFromThePageMap) {
    connect();
    Glimmer& g = *target->glimmer;
    ASSERT_TRUE(g.LibraryLoaded());
    std::istringstream in("48 3\n0 1 1\n2 3 0\n4 4 2\n");
    g.ReadMapRam(in);
    wtesting::OnNextModal([&](WDialog& d) {
        // Pages 4000h to 5FFFh (pages 4 and 5) become type 3, through the range question.
        static_cast<WTextBox*>(d.GetControl(105))->SetText("3");
        wtesting::OnNextModal([&](WDialog& box) {
            static_cast<WTextBox*>(box.GetControl(102))->SetText("4000h, 0x5FFF");
            static_cast<WCommandButton*>(box.GetControl(1))->Click();
        });
        static_cast<WCommandButton*>(d.GetControl(104))->Click();
        static_cast<WCheckBox*>(d.GetControl(101))->SetCheck(false);  // mapping off
        EXPECT_TRUE(wtesting::SaveImage(d, ORVANE_TEST_OUTPUT_DIR "/glimmer_mapping.png"));
        static_cast<WCommandButton*>(d.GetControl(1))->Click();
    });
    g.EramAddrMonMapping(false);
    ASSERT_EQ(g.mapping.size(), 4u);
    const uint16_t expected[4][3] = {{0, 1, 1}, {2, 3, 0}, {4, 5, 3}, {6, 255, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.mapping[i].firstPage, expected[i][0]);
        EXPECT_EQ(g.mapping[i].lastPage, expected[i][1]);
        EXPECT_EQ(g.mapping[i].type, expected[i][2]);
    }
    EXPECT_EQ(g.mappingByte & 0x10, 0u);
    EXPECT_TRUE(waitFor([&] { return board().mappingByte() == (g.mappingByte & 0xFF); }));
}

// The page map follows the page count of each connect: a later emulator with more emulation RAM
// is mapped over all of it, and one with less keeps no pages it does not have.
TEST_F(GlimmerZ180, ThePageMapIsSizedAtEveryConnect) {
    connect();
    ASSERT_TRUE(target->glimmer->LibraryLoaded());
    for (uint16_t pages : {uint16_t{1024}, uint16_t{16}}) {
        SCOPED_TRACE(pages);
        debugger->Disable(true);
        board().setIcePages(pages);
        connect();
        Glimmer& g = *target->glimmer;
        EXPECT_EQ(g.pageCount, pages);
        g.mapping.clear();
        wtesting::OnNextModal([&](WDialog& d) {
            static_cast<WCommandButton*>(d.GetControl(1))->Click();
        });
        g.EramAddrMonMapping(false);
        ASSERT_EQ(g.mapping.size(), 1u);
        EXPECT_EQ(g.mapping[0].firstPage, 0);
        EXPECT_EQ(g.mapping[0].lastPage, pages - 1);
    }
}

TEST_F(GlimmerZ180, TheOptionsDialogIsAFormWhoseChangesReachTheEmulatorAndTheSettings) {
    connect();
    ASSERT_TRUE(target->glimmer->LibraryLoaded());
    wtesting::OnNextModal([&](WDialog& d) {
        static_cast<WCheckBox*>(d.GetControl(116))->SetCheck(true);  // drive the bus
        static_cast<WTextBox*>(d.GetControl(117))->SetText("3");     // the clock selection
        EXPECT_TRUE(wtesting::SaveImage(d, ORVANE_TEST_OUTPUT_DIR "/glimmer_options.png"));
        static_cast<WCommandButton*>(d.GetControl(1))->Click();
    });
    target->glimmer->GlimmerOptionsDialog();
    EXPECT_TRUE(target->options.driveBus);
    EXPECT_EQ(target->options.eramConfig, 3u);
    EXPECT_EQ(debugger->profile.GetInt("Options", "Drive Bus", 0, "WIN.INI"), 1);
    EXPECT_TRUE(waitFor([&] { return board().optionsByte() == 0x04; }));
    EXPECT_EQ(board().mappingByte() & 7, 3);

    // Cancel changes nothing.
    wtesting::OnNextModal([&](WDialog& d) {
        static_cast<WCheckBox*>(d.GetControl(116))->SetCheck(false);
        static_cast<WCommandButton*>(d.GetControl(2))->Click();
    });
    target->glimmer->GlimmerOptionsDialog();
    EXPECT_TRUE(target->options.driveBus);
}

TEST_F(GlimmerZ180, TheHardwareBreakpointDialogStartsFromTheSelection) {
    connect();
    selection = "9100h";
    wtesting::OnNextModal([&](WDialog& d) {
        EXPECT_EQ(d.GetControl(130)->GetText(), "9100h");
        static_cast<WCheckBox*>(d.GetControl(131))->SetCheck(true);  // read as well as write
        EXPECT_TRUE(wtesting::SaveImage(d, ORVANE_TEST_OUTPUT_DIR "/glimmer_hardware_bp.png"));
        static_cast<WCommandButton*>(d.GetControl(1))->Click();
    });
    size_t before = Breakpoint::Count();
    target->glimmer->HardwareBreakpoint();
    ASSERT_EQ(Breakpoint::Count(), before + 1);
    const Breakpoint* made = Breakpoint::List().back();
    EXPECT_EQ(made->address, 0x9100u);
    EXPECT_EQ(made->access, 0x60);
    EXPECT_TRUE(waitFor([&] {
        auto hw = board().hardwareBreakpoints();
        return hw.count(0x9100) && hw.at(0x9100) == 0x60;
    }));
}

TEST_F(GlimmerZ180, WithoutTheDialogsLibraryOnlyTheDialogsAreMissing) {
    target->glimmer = std::make_unique<Glimmer>(target, "/nonexistent/libGlimmer.so");
    EXPECT_FALSE(target->glimmer->LibraryLoaded());
    connect();
    EXPECT_TRUE(board().driverRunning());
    EXPECT_EQ(board().mappingRanges().size(), 1u);
    target->glimmer->GlimmerOptionsDialog();
    EXPECT_TRUE(sawBox("The emulator dialogs library libGlimmer.so is missing"));
    EXPECT_FALSE(debugger->createFailed.load());
    EXPECT_EQ(target->ReadWord(0x100), 0);  // the emulator works on
}

}  // namespace
}  // namespace ravel_test
