// Programming the simulated board's flash through the flash programmer: a program the compiler
// built is written by the dialog's logic (one and two devices, the board's ID block kept), read
// back through the debugger and run from flash; and the faults of the writer, the image and the
// board.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "debugger/target/flash_write.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

// Answers an empty string for a file that cannot be opened, so a caller that needs the content has
// to check the size.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// `error` decides: when it is empty the build went through and the other two are filled in;
// otherwise it holds the build log and they stay empty.
struct FlashProgram {
    std::vector<uint8_t> image;                // the linker's binary image, from physical 0
    std::map<std::string, uint32_t> physical;  // public names of the MAP file
    std::string error;
};

// A program for the flash: code from 0 with a jump over the ID block's bytes (60h-86h) that
// the programmer puts into the image, RAM at 80000h up as the board has it once it runs from
// flash; the start-up code maps it and copies the initialised data there.
FlashProgram buildFlashProgram() {
    std::string bin = ORVANE_BIN_DIR;
    std::filesystem::create_directories("flashprog");
    // The jump takes three bytes and the reserve 87h-3, so whatever is linked after this module
    // starts at 87h, the first byte past the ID block.
    std::ofstream("flashprog/vector.asm") << "        module  vector\n"
                                             "        extern  __cstart\n"
                                             "        cseg\n"
                                             "        jp      __cstart\n"
                                             "        ds      87h-3\n"
                                             "        end\n";
    // The program leaves a sum that can be checked: 100 to start with, 140 for the squares of 0 to
    // 7, and 526 for the five letters of "flash", which is initialised data the start-up code must
    // have handled.
    std::ofstream("flashprog/count.c") << "int squares[8];\n"
                                          "int total = 100;\n"
                                          "const char word[] = \"flash\";\n"
                                          "int main(void) {\n"
                                          "    int i;\n"
                                          "    for (i = 0; i < 8; i++) {\n"
                                          "        squares[i] = i * i;\n"
                                          "        total += squares[i];\n"
                                          "    }\n"
                                          "    for (i = 0; i < 5; i++) total += word[i];\n"
                                          "    return 0;\n"
                                          "}\n";
    // The steps are chained with && so the first failure ends the build, and they share one log,
    // created by the first and extended by the others. vector.obj stands first in the link, which
    // puts its jump at address 0.
    std::string cmd =
        "cd flashprog && '" + bin + "/PelcorRabbit' count.c >log 2>&1 && '" + bin +
        "/DunmarkRabbit' -h$PWD/vector.obj vector.asm >>log 2>&1 && '" + bin +
        "/DunmarkRabbit' -h$PWD/CStart.obj '" + bin + "/CStart/CStart.asm' >>log 2>&1 && '" + bin +
        "/Brantel' '-l" + bin +
        "/Lib' -fb -mdan+ -ocount vector.obj CStart.obj count.obj PelcorRabbit.lib "
        "'(CODE,START=00000,CODE)' '(CONST,DATA)' '(DATA,DATA)' '(FARCODE,FARCODE,OVERLAP)' "
        "'(FARCONST,DATA,OVERLAP)' '(BSS,DATA,PRECEDE)' '(BSSZ,DATA,PRECEDE)' "
        "'(IDATA<DATA,DATA,PRECEDE)' '(STACK,START=0DFFF,STACK,ENDAT=8FFFF)' '(FARBSS,DATA)' "
        ">>log 2>&1";
    FlashProgram p;
    if (std::system(cmd.c_str()) != 0) {
        p.error = readFile("flashprog/log");
        return p;
    }
    std::string image = readFile("flashprog/count.bin");
    p.image.assign(image.begin(), image.end());
    std::istringstream map(readFile("flashprog/count.map"));
    // A line counts as a symbol when it has three words and the third ends in h: "80012h" loses
    // its last letter and is read as hexadecimal. Headings and other lines fall through here.
    for (std::string line; std::getline(map, line);) {
        std::istringstream words(line);
        std::string symbol, logical, phys;
        if (!(words >> symbol >> logical >> phys) || phys.empty() || phys.back() != 'h') continue;
        // A word that merely ends in h, such as "length", makes stoul throw. The line is then
        // skipped and the reading goes on.
        try {
            p.physical[symbol] =
                static_cast<uint32_t>(std::stoul(phys.substr(0, phys.size() - 1), nullptr, 16));
        } catch (...) {}
    }
    return p;
}

const std::string kWriter = std::string(ORVANE_BIN_DIR) + "/Flash/Flash.bin";

// Describes a device with the ID the tests later find in the block as 01BFh. Size and sector size
// are in bytes; tests that need an odd device change its fields afterwards.
board::FlashDevice device(uint32_t size, uint32_t sector = 0x1000, const char* name = "SIMFLASH") {
    return {0x01, 0xBF, size, sector, true, name};
}

// Drives the flash dialog on a connected board. A test prepares the board, lets runDialog press
// the buttons, and then compares the board's flash with expectedFlash, which works out the content
// without using the programmer's own code for it. Here 121 programs and later runs the flash, 120
// closes or cancels, and 113 shows the progress.
class FlashProgramming : public BoardSession {
protected:
    // The dialog's controls as the user sees them.
    static std::string text(WDialog& d, int id) { return d.GetControl(id)->GetText(); }
    static void click(WDialog& d, int id) {
        static_cast<WCommandButton*>(d.GetControl(id))->Click();
    }

    // What the flash must hold after a run: the image with the working ID block at 60h, the
    // last block padded with FFh.
    static std::vector<uint8_t> expectedFlash(std::vector<uint8_t> image) {
        // An image that ends before or inside the ID block is first stretched to 87h so the 39
        // bytes at 60h fit.
        if (image.size() < 0x87) image.resize(0x87, 0xFF);
        // The working block is shared by the whole programmer and holds what the last run left, so
        // this function must be called after the dialog has identified the flash.
        const auto* block = reinterpret_cast<const uint8_t*>(&FlashWrite::WorkingBlock());
        std::copy(block, block + sizeof(TarnwickIDBlock), image.begin() + 0x60);
        // Rounds up to whole blocks of 4096: 5000 bytes become 8192, and a size that is already a
        // multiple stays as it is.
        image.resize((image.size() + 4095) / 4096 * 4096, 0xFF);
        return image;
    }

    // Reads through the debugger's link and not straight from the simulated board, so the
    // comparison also covers the target's own view of the flash. False from ReadBlock is success.
    std::vector<uint8_t> readBack(uint32_t address, size_t count) {
        std::vector<uint8_t> bytes(count);
        EXPECT_FALSE(target->ReadBlock(address, bytes.data(), static_cast<uint32_t>(count)));
        return bytes;
    }

    // Runs the dialog on the image; `inside` acts once the dialog has identified the flash
    // (an editor the identification opened has closed). Answers its return value.
    int runDialog(const std::vector<uint8_t>& image, const std::function<void(WDialog&)>& inside,
                  const std::string& writer = kWriter) {
        // The image goes to a file because the dialog takes a file name. Create does not return
        // until the dialog has ended, so everything `inside` does happens from the timer within
        // that call.
        writeFile("image.bin", image);
        FlashWrite dialog(writer, "image.bin", false);
        WTimer poll;
        poll.AddEventHandler(WEventId::Timer, [&](WEventData&) {
            // The dialog may have ended itself.
            if (!dialog.IsVisible()) return poll.Stop(), true;
            // Field 104 is filled once the first device is identified. Until then the timer just
            // comes round again, since pressing Program too early would test nothing.
            if (text(dialog, 104).empty()) return true;
            // Stopped before `inside` runs: a click there can keep the dialog handling events for
            // a long time, and a further tick would start `inside` a second time.
            poll.Stop();
            inside(dialog);
            // 7 marks a dialog that was still open after `inside`, which tells it apart from the 0
            // and 1 the dialog itself answers in these tests.
            if (dialog.IsVisible()) dialog.Dismiss(7);
            return true;
        });
        // The timer starts when the first modal dialog comes up, because before that there are no
        // controls to read.
        wtesting::OnNextModal([&](WDialog&) { poll.Start(5); });
        EXPECT_TRUE(dialog.Create(nullptr));
        return dialog.GetReturnValue();
    }
};

struct EndToEndCase {
    const char* name;
    std::vector<board::FlashDevice> devices;
    size_t imageSize;  // the compiled program padded with a pattern to this size (0: as built)
    std::vector<std::string> flashIdBoxes;
};

TEST_F(FlashProgramming, ACompiledProgramIsWrittenReadBackAndRunsFromFlash) {
    // Built once, outside the loop: both cases start from the same compiled image, and the second
    // just pads it.
    FlashProgram p = buildFlashProgram();
    ASSERT_TRUE(p.error.empty()) << p.error;
    ASSERT_TRUE(p.physical.count("_total") && p.physical.count("__cstart_exit"));
    ASSERT_GT(p.image.size(), 0x87u);
    const EndToEndCase cases[] = {
        {"one device of 512K", {device(0x80000, 0x2000)}, 0, {}},
        // The Part's example: 300K on two devices of 256K; device 2 takes the last 44K. The
        // board's own block describes one device of 512K, so both devices are corrected.
        {"two devices of 256K",
         {device(0x40000, 0x2000), device(0x40000, 0x1000, "SIMFLASH-B")},
         300 * 1024,
         {"The flash ID for device 0", "The flash ID for device 1"}},
    };
    for (const EndToEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        board::SimBoard::resetAll();
        auto fresh = board::SimBoard::named("rabbit3000");
        fresh->setSpeedup(50);
        // The devices must be in place before the kernel starts and the debugger connects, as the
        // dialog identifies whatever the board then has.
        fresh->setFlashDevices(c.devices);
        fresh->startKernel();
        ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
        std::vector<uint8_t> image = p.image;
        // i * 7 alone repeats every 256 bytes and would make all blocks of 4096 alike. Adding the
        // block number makes neighbouring blocks differ, so one written to the wrong place is
        // noticed.
        for (size_t i = image.size(); i < c.imageSize; ++i)
            image.push_back(static_cast<uint8_t>(i * 7 + (i >> 12)));
        std::vector<uint8_t> flash1, flash2;
        std::string done, runText, device2Name, device2At;
        int result = runDialog(image, [&](WDialog& d) {
            // Returns after the programming has ended, which is why the texts can be read on the
            // next lines. They are read here because the controls are gone once the dialog closes.
            click(d, 121);  // Program
            done = text(d, 113);
            runText = text(d, 121);
            device2Name = text(d, 105);
            device2At = text(d, 108);
            std::vector<uint8_t> expected = expectedFlash(image);
            // The part on device 1. For 300K that is 262144 bytes, and the remaining 45056, or
            // 44K, are read at C0000h, where the second device's offset of 40000h appears to the
            // debugger.
            size_t first = std::min<size_t>(expected.size(), c.devices[0].size);
            flash1 = readBack(0x80000, first);
            EXPECT_TRUE(std::equal(flash1.begin(), flash1.end(), expected.begin()));
            if (expected.size() > first) {
                flash2 = readBack(0xC0000, expected.size() - first);
                EXPECT_TRUE(std::equal(flash2.begin(), flash2.end(), expected.begin() + first));
            }
            EXPECT_TRUE(wtesting::SaveImage(d, std::string(ORVANE_TEST_OUTPUT_DIR) +
                                                   "/flash_write_" +
                                                   std::to_string(c.devices.size()) + ".png"));
            // The same button as before, now labelled for running. This click ends the dialog with
            // 0.
            click(d, 121);  // Run flash
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(done, "Done.  " + std::to_string(image.size()) + " bytes written and verified.");
        EXPECT_EQ(runText, "&Run flash");
        EXPECT_EQ(device2Name, c.devices.size() > 1 ? "SIMFLASH-B" : "");
        EXPECT_EQ(device2At, c.devices.size() > 1 ? "40000" : "");
        // Whole blocks, the last one partly filled: 300K gives 75. A higher count would mean that
        // a block was sent twice.
        EXPECT_EQ(fresh->blocksProgrammed(), static_cast<int>((image.size() + 4095) / 4096));
        std::vector<std::string> flashIdBoxes;
        // Other boxes may appear in a run, so just those about the flash ID are compared, cut to
        // the 25 characters that end with the device number.
        for (const auto& b : boxes)
            if (b.caption == "Flash ID") flashIdBoxes.push_back(b.text.substr(0, 25));
        EXPECT_EQ(flashIdBoxes, c.flashIdBoxes) << ::testing::PrintToString(boxTexts());

        // The block kept in the image is the board's, with the detected flash data.
        const TarnwickIDBlock& kept = FlashWrite::WorkingBlock();
        EXPECT_TRUE(idBlockValid(&kept));
        // The fourth byte belongs to the board's own MAC address and shows that its block was kept
        // and not replaced by a new one.
        EXPECT_EQ(kept.mac1[3], 0x01);
        EXPECT_EQ(uint16_t(kept.flash1SizeK), c.devices[0].size / 1024);
        EXPECT_EQ(uint16_t(kept.flash2SizeK), c.devices.size() > 1 ? c.devices[1].size / 1024 : 0);

        // Started from flash, the program runs: flash now answers at 0 and RAM at 80000h.
        EXPECT_FALSE(debugger->connected.load());
        EXPECT_TRUE(waitFor([&] { return fresh->runsFromFlash(); }));
        uint32_t exit = p.physical["__cstart_exit"], total = p.physical["_total"];
        EXPECT_TRUE(waitFor([&] {
            // The map gives physical addresses, so the program counter is translated before it is
            // compared. The program counts as finished once it stays within four bytes of the exit
            // label.
            uint32_t pc = fresh->cpuState().physical(fresh->cpuState().pc);
            return pc >= exit && pc < exit + 4;
        })) << std::hex
            << fresh->cpuState().pc;
        auto value = fresh->readMemory(total, 2);
        // The low byte comes first. The sum is 766, and it is right only if the initialised data
        // was copied to RAM and both loops ran.
        EXPECT_EQ(value[0] | value[1] << 8, 100 + 140 + 526);
        debugger->Disable(true);
    }
}

TEST_F(FlashProgramming, DeviceTwoIsProgrammedWhereItWasIdentified) {
    // Device 1 of 128K: the image goes on at 20000h, but device 2 answers at 40000h.
    board().setFlashDevices({device(0x20000), device(0x40000, 0x1000, "SIMFLASH-B")});
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::vector<uint8_t> image(0x24000);
    // The shifted part changes every 512 bytes, so the content at one offset differs from that at
    // a nearby one and a misplaced block does not pass.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 9));
    int result = runDialog(image, [&](WDialog& d) { click(d, 121); });
    EXPECT_EQ(result, 7);  // programmed, the dialog stays open
    std::vector<uint8_t> expected = expectedFlash(image);
    // 24000h bytes split at the end of device 1: 20000h of them at 80000h and the last 4000h at
    // C0000h. An image written straight on would have reached A0000h instead.
    EXPECT_EQ(board().readMemory(0x80000, 0x20000),
              std::vector<uint8_t>(expected.begin(), expected.begin() + 0x20000));
    EXPECT_EQ(board().readMemory(0xC0000, 0x4000),
              std::vector<uint8_t>(expected.begin() + 0x20000, expected.end()));
    EXPECT_EQ(board().readMemory(0xA0000, 16), std::vector<uint8_t>(16, 0x00));  // untouched
}

TEST_F(FlashProgramming, HelpShowsTheManualsPageOnWritingToFlash) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::string shown;
    int result = runDialog(std::vector<uint8_t>(0x100, 0x5A), [&](WDialog& d) {
        ASSERT_TRUE(d.GetControl(119)->IsEnabled());
        click(d, 119);  // Help
        // The help opens as a window of its own, so it is looked for among the top-level windows
        // by the start of its title.
        for (WWindow* w : WWindow::TopLevelWindows())
            if (w->GetText().rfind("Tarnwick Orvane Help", 0) == 0) shown = w->GetText();
        click(d, 120);  // Close
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, "Tarnwick Orvane Help - Writing a program to flash");
}

TEST_F(FlashProgramming, ShortImagesKeepTheIdBlockWholeAndArePaddedWithFF) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    // 70h ends in the middle of the ID block, and 5000 runs into a second block: the two ways an
    // image can need filling up.
    for (size_t size : {size_t{0x70}, size_t{5000}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> image(size, 0x3C);
        runDialog(image, [&](WDialog& d) { click(d, 121); });
        std::vector<uint8_t> expected = expectedFlash(image);
        EXPECT_EQ(board().readMemory(0x80000, expected.size()), expected);
    }
}

TEST_F(FlashProgramming, AVerifyErrorStopsTheRunWithTheFailingByte) {
    // The error is set at board address 81234h, which is offset 1234h of the flash and so lies in
    // block #1, the second of the three this image has.
    board().injectVerifyError(0x81234);
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::string progressText;
    int result = runDialog(std::vector<uint8_t>(0x3000, 0x5A), [&](WDialog& d) {
        click(d, 121);
        progressText = text(d, 113);
    });
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(
        sawBox("Data error while programming SIMFLASH-512 device.\n\nError programming byte "
               "at address 81234.  Tried to write 5A but verified 5B."))
        << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(progressText, "4096 byte block #1 at 01000");
    EXPECT_EQ(board().blocksProgrammed(), 2);  // the third block is never sent
    // The byte still has the value it had before the run, which confirms on the board itself that
    // the third block was not written.
    EXPECT_EQ(board().readMemory(0x82000, 1)[0], 0x00);
}

TEST_F(FlashProgramming, AnImageLargerThanTheFlashIsAFailureBeforeAnythingIsWritten) {
    board().setFlashDevices({device(0x20000)});
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    bool ran = false;
    // One byte more than 256K on a device of 128K. The refusal comes from the dialog itself, hence
    // the result 1 and not the 7 of a dialog left open.
    int result = runDialog(std::vector<uint8_t>(0x40001, 0), [&](WDialog&) { ran = true; });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(
        sawBox("The program size is 262145 bytes which will not fit in the 128k of total "
               "flash."));
    EXPECT_EQ(board().blocksProgrammed(), 0);
}

TEST_F(FlashProgramming, ADeviceOfExactly512KIsNeverAskedForASecondOne) {
    // A second device would answer at 40000h: asked, it would be found.
    board().setFlashDevices({device(0x80000), device(0x40000, 0x1000, "SIMFLASH-B")});
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::string name2;
    runDialog(std::vector<uint8_t>(100, 1), [&](WDialog& d) { name2 = text(d, 105); });
    EXPECT_EQ(name2, "");
    EXPECT_EQ(uint16_t(FlashWrite::WorkingBlock().flash2ID), 0);
}

// `loaded` sets the length of the file beyond the skipped part, and `goodMagic` says whether the
// first byte after it is left as it was.
struct WriterCase {
    const char* name;
    size_t loaded;  // bytes after the 800h the programmer skips
    bool goodMagic;
};

TEST_F(FlashProgramming, AWriterFileThatIsNotAWriterIsRefused) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::string good = readFile(kWriter);
    // Makes sure the good file is long enough, so that cutting it in the cases below really
    // shortens it and leaves genuine bytes in front.
    ASSERT_GT(good.size(), 0x80Au);
    const WriterCase cases[] = {
        {"shorter than its header", 9, true},
        {"nothing after the skipped part", 0, true},
        {"longer than 16 bits of length", 0x10000, true},
        {"the wrong magic", 0x80, false},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::string bytes = good;
        // Cuts the good file or extends it with zeros to the wanted length. The start stays
        // intact, so a case fails for its length alone unless the magic is spoilt on purpose.
        bytes.resize(0x800 + c.loaded, '\0');
        if (!c.goodMagic) bytes[0x800] = 0x00;
        std::ofstream("writer.bin", std::ios::binary) << bytes;
        // The action is empty because the dialog must refuse the writer by itself; had it come as
        // far as identifying the flash, the result would be 7.
        int result = runDialog(
            std::vector<uint8_t>(100, 1), [](WDialog&) {}, "writer.bin");
        EXPECT_EQ(result, 1);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Image of flash writer is invalid.  The "
                                                       "format of the Tarnwick supplied code must "
                                                       "be used."});
        EXPECT_EQ(board().blocksProgrammed(), 0);
    }
}

TEST_F(FlashProgramming, CancelStopsAfterTheCurrentBlock) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::string progressText;
    int result = runDialog(std::vector<uint8_t>(0x40000, 0x11), [&](WDialog& d) {
        // The click on Program keeps this thread busy until the programming ends, so a second
        // thread has to bring the cancel in the middle of it. It waits for two blocks, so the run
        // is certain to have begun.
        std::thread canceller([&] {
            while (board().blocksProgrammed() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The click is handed over to the thread of the user interface, because controls are
            // not to be used from another one.
            WApplication::Invoke([&] { click(d, 120); }, false);
        });
        click(d, 121);
        // The thread holds references to locals of this function and must have ended before they
        // go; destroying a thread that was not joined would also end the program.
        canceller.join();
        progressText = text(d, 113);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(progressText,
              "Programming canceled.  Flash is partially programmed and should be reprogrammed.");
    // The full image of 40000h bytes would take 40h blocks, so a smaller count shows that the
    // cancel took effect.
    EXPECT_LT(board().blocksProgrammed(), 0x40);
}

TEST_F(FlashProgramming, AnIdBlockAloneGoesIntoTheFirstBlockAndTheProgramStays) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::vector<uint8_t> program(0x1000);
    // A pattern stands in for a program already in flash, so the test can tell bytes that were
    // kept from bytes that were erased.
    for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 3);
    board().writeMemory(0x80000, program);
    // No checksum and no flash data are filled in. The programmer must add both, which the checks
    // on `written` below confirm.
    TarnwickIDBlock block{};
    block.vendorID = 1;
    block.productID = 0x1234;
    const uint8_t mac[6] = {0x00, 0x90, 0xC2, 0xAB, 0xCD, 0xEF};
    std::memcpy(block.mac1, mac, 6);
    std::memcpy(block.magic, "TIBM", 4);
    block.length = 39;
    // This constructor takes a block in place of an image file, so the first 4096 bytes have to be
    // read, changed at 60h and written back as a whole.
    FlashWrite dialog(kWriter, &block);
    wtesting::OnNextModal([](WDialog& d) {
        if (d.IsVisible()) d.Dismiss(7);
    });
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(dialog.GetReturnValue(), 0);
    std::vector<uint8_t> flash = board().readMemory(0x80000, 0x1000);
    TarnwickIDBlock written;
    std::memcpy(&written, flash.data() + 0x60, sizeof written);
    EXPECT_TRUE(idBlockValid(&written));
    EXPECT_EQ(uint16_t(written.productID), 0x1234);
    EXPECT_EQ(uint16_t(written.flash1ID), 0x01BF);  // the detected device
    EXPECT_EQ(uint16_t(written.flash1SizeK), 512);
    // The block covers 60h to 86h. The bytes before it and those from 87h on must still be the old
    // program.
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 0x60, program.begin()));
    EXPECT_TRUE(std::equal(flash.begin() + 0x87, flash.end(), program.begin() + 0x87));
}

// `prepare` changes the flash before the kernel starts. `caption` is empty where no box is
// expected, and `edited` tells whether the ID-block editor must have opened.
struct IdBlockCase {
    const char* name;
    std::function<void(board::SimBoard&)> prepare;
    const char* caption;  // the box that tells what was found ("" none)
    bool edited;          // the editor opened on the block
    uint16_t productID;
};

TEST_F(FlashProgramming, TheBoardsIdBlockIsCheckedCompletedAndKept) {
    // 39 zero bytes at 60h of the flash, the length of a whole block, so neither the magic nor the
    // length is left to be recognised.
    auto noBlock = [](board::SimBoard& b) { b.writeMemory(0x80060, std::vector<uint8_t>(39, 0)); };
    const IdBlockCase cases[] = {
        {"a valid block", [](board::SimBoard&) {}, "", false, 0x0101},
        {"a bad checksum", [](board::SimBoard& b) { b.writeMemory(0x80060 + 20, {0x5A}); },
         "ID Block checksum", true, 0x0101},
        // The System ID block ends with its trailer at FFFF0h; 132 bytes long, it starts at
        // FFF7Ch.
        {"a System ID block",
         [&](board::SimBoard& b) {
             noBlock(b);
             std::vector<uint8_t> system(132, 0);
             // Multi-byte fields are stored low byte first: 04 02 is the product 0204h expected
             // below, and BF 01 is the flash ID 01BFh.
             system[2] = 0x04, system[3] = 0x02, system[4] = 1;
             system[13] = 0xBF, system[14] = 0x01, system[19] = 128, system[23] = 64;
             const uint8_t mac[6] = {0x00, 0x90, 0xC2, 0x44, 0x55, 0x66};
             std::copy(mac, mac + 6, system.begin() + 55);
             // The trailer is the last 16 bytes, so it begins at 116, and it holds the length of
             // the whole block. At its end come six marker bytes, 55h and AAh in turn.
             system[116] = 132;
             for (int i = 0; i < 6; ++i) system[126 + i] = i % 2 ? 0xAA : 0x55;
             b.writeMemory(0xFFFF0 + 16 - 132, system);
         },
         "ID Block", false, 0x0204},
        {"no block at all", noBlock, "No ID Block", true, 0x0000},
    };
    for (const IdBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        board::SimBoard::resetAll();
        auto fresh = board::SimBoard::named("rabbit3000");
        fresh->setSpeedup(50);
        c.prepare(*fresh);
        fresh->startKernel();
        ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
        std::vector<std::string> captions;
        bool edited = false;
        // Takes the place of the fixture's responder for this run, since it has to do more than
        // answer. When a box announces a bad or absent block, it arranges for the editor that
        // opens next to be accepted unchanged.
        WMessageBox::SetResponder([&](const WMessageBoxRequest& r) {
            captions.push_back(r.caption);
            if (r.caption == "ID Block checksum" || r.caption == "No ID Block")
                wtesting::OnNextModal([&](WDialog& editor) {
                    edited = true;
                    static_cast<WCommandButton*>(editor.GetControl(127))->Click();
                });
            return IDOK;
        });
        std::vector<uint8_t> image(0x200, 0x77);
        runDialog(image, [&](WDialog& d) { click(d, 121); });
        // Removed while `captions` and `edited` still exist, because the responder refers to both.
        WMessageBox::SetResponder({});
        const TarnwickIDBlock& kept = FlashWrite::WorkingBlock();
        EXPECT_TRUE(idBlockValid(&kept));
        EXPECT_EQ(uint16_t(kept.productID), c.productID);
        EXPECT_EQ(uint16_t(kept.flash1ID), 0x01BF);
        EXPECT_EQ(edited, c.edited);
        // No box has an empty caption here, so for the valid block the search fails, and that is
        // what the next line expects of it.
        bool told = std::find(captions.begin(), captions.end(), c.caption) != captions.end();
        EXPECT_EQ(told, *c.caption != 0) << ::testing::PrintToString(captions);
        // Made or changed, the block is in target memory at 60h and in the flash's image.
        std::vector<uint8_t> flash = fresh->readMemory(0x80060, sizeof(TarnwickIDBlock));
        EXPECT_EQ(std::memcmp(flash.data(), &kept, sizeof kept), 0)
            << ::testing::PrintToString(captions);
        // A valid block is left where it is. Just the cases that announced something have a block
        // to be put into target memory.
        if (*c.caption) {
            std::vector<uint8_t> ram = fresh->readMemory(0x60, sizeof kept);
            EXPECT_EQ(std::memcmp(ram.data(), &kept, sizeof kept), 0);
        }
        debugger->Disable(true);
    }
}

TEST_F(FlashProgramming, TheDebuggerWritesAProgramAtOnceAndSaysWhenItsImageIsMissing) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    std::string missing = std::filesystem::absolute("missing.hex").string();
    // True means failure. The name of the hex file is turned into that of the binary image by
    // replacing its last three letters, and that second file is the one that must exist.
    EXPECT_TRUE(debugger->Flash(missing, false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Problem");
    EXPECT_EQ(boxes[0].text, "File '" + missing.substr(0, missing.size() - 3) +
                                 "bin' required to program the flash device(s) cannot be found.");
    boxes.clear();
    std::vector<uint8_t> image(0x1800);
    // 251 does not divide the block size, so the two blocks start at different points of the
    // pattern and cannot be exchanged unnoticed.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251);
    writeFile("prog.bin", image);
    wtesting::OnNextModal([](WDialog&) {});  // the dialog runs and closes by itself
    // prog.hex itself does not exist; the image beside it is enough. With true as the second
    // argument the dialog programs without a click, so the handler above has nothing to do.
    EXPECT_FALSE(debugger->Flash(std::filesystem::absolute("prog.hex").string(), true));
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    std::vector<uint8_t> expected = expectedFlash(image);
    EXPECT_EQ(board().readMemory(0x80000, expected.size()), expected);
    EXPECT_TRUE(
        target->savedRamBlock);  // the RAM the writer took is given back at the next connect
}

// `box` is compared with the start of the first box, caption and text joined by a colon. `result`
// is 7 where the dialog goes on after that box and 1 where it gives up.
struct DeviceCase {
    const char* name;
    board::FlashDevice device;
    int result;
    std::string box;  // caption: first words
    int blocks;
};

TEST_F(FlashProgramming, WhatTheWriterReportsOfDeviceOneDecidesTheRun) {
    // Three ways for device 1 to be unusual: no answer, a size of zero, and a missing certificate.
    // The first two end the run before anything is written; the last brings a warning and then the
    // image's single block is programmed.
    board::FlashDevice unknown = device(0x80000, 0x2000, "SIMFLASH-512");
    unknown.answers = false;
    board::FlashDevice sizeless = device(0, 0x1000);
    board::FlashDevice uncertified = device(0x80000, 0x2000, "SIMFLASH-512");
    uncertified.certified = false;
    const DeviceCase cases[] = {
        {"a device the writer does not know", unknown, 1,
         "Flash error: A flash device was not detected or is not supported at address "
         "00000\n\nManufacturer ID: FF.    Device ID: FF",
         0},
        {"a device that reports no size", sizeless, 1,
         "Flash error: The flash device detected by the driver has returned illegal information "
         "about the device.\n\nCheck block size and device size.",
         0},
        {"a device not certified", uncertified, 7,
         "Certified flash: The SIMFLASH-512 flash device has not been certified", 1},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        board::SimBoard::resetAll();
        auto fresh = board::SimBoard::named("rabbit3000");
        fresh->setSpeedup(50);
        fresh->setFlashDevices({c.device});
        fresh->startKernel();
        ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
        int result =
            runDialog(std::vector<uint8_t>(0x100, 0x42), [&](WDialog& d) { click(d, 121); });
        EXPECT_EQ(result, c.result);
        // An assertion, because the next line takes the first box and there must be one.
        ASSERT_FALSE(boxes.empty());
        std::string first = boxes[0].caption + ": " + boxes[0].text;
        EXPECT_EQ(first.substr(0, c.box.size()), c.box);
        EXPECT_EQ(fresh->blocksProgrammed(), c.blocks);
        debugger->Disable(true);
    }
}

}  // namespace
}  // namespace ravel_test
