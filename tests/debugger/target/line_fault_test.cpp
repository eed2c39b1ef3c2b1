// Faults on the line to the simulated board: every one recovers with the protocol's retries or
// ends in the protocol's message, and target memory is never left wrong.
#include <random>

#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

class LineFault : public BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        boxes.clear();
        pattern.resize(3000);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 5);
        board().writeMemory(0x40000, pattern);
    }

    // A new session with a kernel that checks blocks or one of an older kind.
    void reconnect(bool blockChecks) {
        board().setBlockChecks(blockChecks);
        debugger->Disable(true);
        ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
        // The first write finds out what kind of kernel it is.
        const uint8_t byte = 0x5A;
        ASSERT_FALSE(target->WriteBlock(0x7FFF0, &byte, 1));
        boxes.clear();
    }

    uint32_t receiveErrors() const { return target->receiveErrors.load(); }
    uint32_t transmitErrors() const { return target->transmitErrors.load(); }

    std::vector<uint8_t> pattern;
};

TEST_F(LineFault, LostCorruptedAndDelayedBytesToTheHostAreRecovered) {
    struct Case {
        const char* what;
        std::function<void(board::SimBoard&)> inject;
    };
    const Case cases[] = {
        {"a lost byte of a reply", [](board::SimBoard& b) { b.dropToHost(3); }},
        {"a corrupted check byte", [](board::SimBoard& b) { b.corruptToHost(4, 0x01); }},
        {"a corrupted data byte", [](board::SimBoard& b) { b.corruptToHost(2, 0x80); }},
        {"the ACK lost", [](board::SimBoard& b) { b.dropToHost(0); }},
        {"a NAK for a good packet", [](board::SimBoard& b) { b.nakNextPacket(); }},
        {"a slow board", [](board::SimBoard& b) { b.delayToHost(20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.inject(board());
        EXPECT_EQ(target->ReadWord(0x40000), pattern[0] | pattern[1] << 8);
        board().delayToHost(0);
    }
    EXPECT_TRUE(debugger->connected.load());
    EXPECT_TRUE(target->LinkUp());
    EXPECT_EQ(receiveErrors() + transmitErrors(), 0u);  // each was mended within its retries
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LineFault, BlockTransfersWithBadBytesAreRepeatedAndWriteExactlyTheData) {
    std::vector<uint8_t> got(pattern.size());
    board().corruptToHost(1500, 0x10);  // inside the raw block of the first read piece
    EXPECT_FALSE(target->ReadBlock(0x40000, got.data(), static_cast<uint32_t>(got.size())));
    EXPECT_EQ(got, pattern);

    std::vector<uint8_t> data(2000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
    board().dropToBoard(20 + 700);  // a byte of the raw data: the kernel's block never completes
    EXPECT_FALSE(target->WriteBlock(0x50000, data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(board().readMemory(0x50000, data.size()), data);
    EXPECT_EQ(board().readMemory(0x50000 + data.size(), 1)[0], 0);
    EXPECT_TRUE(boxes.empty());
}

// A 06h that is not the block's acknowledgement (the request's ACK doubled, while a byte of the
// data was lost and the kernel still waits for it) must not pass for it, whether the board shows
// what it holds by its check or by a read-back.
TEST_F(LineFault, AStrayAckIsNotTakenForTheBlocksOwn) {
    for (bool checks : {true, false}) {
        SCOPED_TRACE(checks ? "a kernel that checks blocks" : "a kernel without block checks");
        reconnect(checks);
        std::vector<uint8_t> data(2000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + checks);
        board().doubleToHost(0);
        board().dropToBoard(20 + 700);
        EXPECT_FALSE(target->WriteBlock(0x50000, data.data(), static_cast<uint32_t>(data.size())));
        EXPECT_EQ(board().readMemory(0x50000, data.size()), data);
    }
    EXPECT_TRUE(boxes.empty());
}

// A byte doubled on its way to the board ends the kernel's frame or block a byte early, and the
// byte left over begins a frame that the fillers end: its refusal comes before the answer to the
// next request. That fault costs a kernel that checks its piece again, not a run of zeros that
// settles the kernel (259 of them) after a request eaten by that frame or taken for refused;
// either kind of kernel ends up holding exactly the data.
TEST_F(LineFault, ADoubledByteToTheBoardCostsItsPieceAgain) {
    const struct {
        const char* what;
        size_t index;   // of the bytes of the write
        size_t spoilt;  // data bytes sent in vain
    } cases[] = {{"a byte of the request", 5, 0}, {"a byte of the data", 15 + 300, 1000}};
    for (bool checks : {true, false}) {
        SCOPED_TRACE(checks ? "a kernel that checks blocks" : "a kernel without block checks");
        reconnect(checks);
        std::vector<uint8_t> data(1000);
        auto write = [&](int round) {
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(i * 3 + round * 17 + checks);
            uint64_t before = board().bytesToBoard();
            EXPECT_FALSE(target->WriteBlock(0x50000, data.data(), 1000));
            EXPECT_EQ(board().readMemory(0x50000, data.size()), data);
            return board().bytesToBoard() - before;
        };
        uint64_t clean = write(0);
        int round = 1;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            board().doubleToBoard(c.index);
            uint64_t sent = write(round++);
            // Beyond the spoilt data, a few requests and their fillers: the pieces after a
            // fault are shorter.
            if (checks) {
                EXPECT_LT(sent, clean + c.spoilt + 160);
            }
        }
    }
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
}

// The request's ACK doubled on its way to the host passes for the block's own, and the host
// reads each answer one late until the block's check: that check's reply follows the request's
// ACK, and is taken as it comes, with nothing sent again.
TEST_F(LineFault, ADoubledAckOfABlocksRequestCostsTheWriteNothing) {
    reconnect(true);
    std::vector<uint8_t> data(1000);
    uint64_t sent[2] = {};
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 5 + round);
        if (round) board().doubleToHost(0);
        uint64_t before = board().bytesToBoard();
        EXPECT_FALSE(target->WriteBlock(0x50000, data.data(), 1000));
        sent[round] = board().bytesToBoard() - before;
        EXPECT_EQ(board().readMemory(0x50000, data.size()), data);
    }
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(receiveErrors() + transmitErrors(), 0u);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
}

// At 1% of the bytes spoilt either way, a load in the loaders' 4 KB blocks gets through, smaller
// pieces after a failure, and the board holds what was written: with a kernel that checks blocks
// and with one that does not.
TEST_F(LineFault, OnAOnePercentLineALoadCompletesAndIsWhatTheBoardHolds) {
    answer = IDCANCEL;
    for (bool checks : {true, false}) {
        SCOPED_TRACE(checks ? "a kernel that checks blocks" : "a kernel without block checks");
        reconnect(checks);
        std::vector<uint8_t> image(0x1000);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 11 + checks + (i >> 7));
        board().setNoise(0.01, checks ? 41 : 42);
        EXPECT_FALSE(target->WriteBlock(0x60000, image.data(), 0x1000));
        board().setNoise(0, 0);
        EXPECT_EQ(board().readMemory(0x60000, image.size()), image);
        EXPECT_TRUE(debugger->connected.load());
    }
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
}

TEST_F(LineFault, ABoardThatStopsAnsweringMidTransferEndsInTheLostConnectionMessage) {
    answer = IDCANCEL;  // disconnect rather than reset the board
    std::vector<uint8_t> got(1000, 0xEE);
    board().stopAnsweringAfter(500);
    EXPECT_TRUE(target->ReadBlock(0x40000, got.data(), static_cast<uint32_t>(got.size())));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Connection to target is lost or target is not responding.\n\nReset the target or "
              "check the "
              "connection.\n\nClick Ok to reconnect or Cancel to disconnect.");
    EXPECT_FALSE(debugger->connected.load());
    EXPECT_FALSE(target->LinkUp());
    EXPECT_FALSE(target->IsOpen());
    EXPECT_EQ(board().readMemory(0x40000, pattern.size()), pattern);
    // With the link down nothing more goes out and every exchange fails at once.
    uint64_t sent = board().bytesToBoard();
    DebugReply reply;
    EXPECT_EQ(target->Query(0x18, &reply, 50), 2);
    EXPECT_EQ(target->SendCode(0x33), 2);
    EXPECT_EQ(board().bytesToBoard(), sent);
}

// A noisy line loses, changes and doubles bytes either way at a seeded rate. At 0.1%, common on
// long cables and USB adapters, every transfer gets through; at 1% one may fail, but none is
// reported done while the board holds other bytes.
TEST_F(LineFault, OnANoisyLineNoBlockIsReportedMovedUnlessItWas) {
    struct Case {
        double rate;
        uint32_t seed;
        int transfers;
        size_t largest;
        bool allThrough;
    };
    const Case cases[] = {{0.001, 7, 120, 600, true}, {0.01, 11, 16, 200, false}};
    answer = IDCANCEL;  // a lost link disconnects; the test connects again
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::mt19937 random(c.seed);
        int failed = 0;
        board().setNoise(c.rate, c.seed);
        for (int i = 0; i < c.transfers; ++i) {
            if (!debugger->connected.load()) {
                board().setNoise(0, 0);
                ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
                board().setNoise(c.rate, c.seed + static_cast<uint32_t>(i));
            }
            size_t n = 1 + random() % c.largest;
            uint32_t address = 0x40000 + static_cast<uint32_t>(random() % 0x30000);
            std::vector<uint8_t> data(n), before(n);
            for (auto& b : data) b = static_cast<uint8_t>(random());
            for (auto& b : before) b = static_cast<uint8_t>(random());
            board().writeMemory(address, before);
            bool write = i % 2 == 0;
            bool fault;
            std::vector<uint8_t> got(n);
            if (write) {
                fault = target->WriteBlock(address, data.data(), static_cast<uint32_t>(n));
                got = board().readMemory(address, n);
            } else {
                board().writeMemory(address, data);
                fault = target->ReadBlock(address, got.data(), static_cast<uint32_t>(n));
            }
            if (fault)
                ++failed;
            else
                EXPECT_EQ(got, data) << (write ? "write " : "read ") << n << " at " << address;
        }
        board().setNoise(0, 0);
        EXPECT_GT(board().noiseFaults(), 0u);
        if (c.allThrough) {
            EXPECT_EQ(failed, 0);
            EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
        }
        boxes.clear();
    }
}

TEST_F(LineFault, ADeadLineKeepsABreakpointWhoseRemovalFailedAsPlanted) {
    answer = IDCANCEL;
    ASSERT_FALSE(target->SetExecBreakpoint(0x3000));
    ASSERT_FALSE(target->InsertBreakpoints());
    ASSERT_TRUE(debugger->swBreakpoints[0].planted);
    board().setDead(true);
    EXPECT_FALSE(target->RemoveBreakpoints());
    // Not forgotten: a later removal still puts the program's byte back.
    EXPECT_TRUE(debugger->swBreakpoints[0].planted);
    EXPECT_TRUE(sawBox("Connection to target is lost"));
    EXPECT_EQ(board().plantedBreakpoints(), 1u);
}

TEST_F(LineFault, AShortBreakpointReplyPlantsNothingOnTheHostsBooks) {
    board().writeMemory(0x3000, {0x11, 0x22});
    ASSERT_FALSE(target->SetExecBreakpoint(0x3000));
    ASSERT_FALSE(target->SetExecBreakpoint(0x3001));
    board().truncateNextReply(1);
    EXPECT_FALSE(target->InsertBreakpoints());
    EXPECT_FALSE(debugger->swBreakpoints[0].planted);
    EXPECT_FALSE(debugger->swBreakpoints[1].planted);
    // The next run plants them properly and the stop puts both bytes back.
    board().writeMemory(0x3000, {0x11, 0x22});
    EXPECT_FALSE(target->InsertBreakpoints());
    EXPECT_EQ(debugger->swBreakpoints[0].replaced, 0x11);
    EXPECT_EQ(debugger->swBreakpoints[1].replaced, 0x22);
    EXPECT_FALSE(target->RemoveBreakpoints());
    EXPECT_EQ(board().readMemory(0x3000, 2), (std::vector<uint8_t>{0x11, 0x22}));
}

// The plant's answer lost or spoilt once, the request goes again and finds the breakpoint byte of
// the first one in place: what the stop puts back must still be the program's byte.
TEST_F(LineFault, APlantSentAgainAfterAFaultKeepsTheProgramsByte) {
    struct Fault {
        const char* what;
        void (*inject)(board::SimBoard&, size_t);
    };
    const Fault faults[] = {
        {"lost", [](board::SimBoard& b, size_t i) { b.dropToHost(i); }},
        {"changed", [](board::SimBoard& b, size_t i) { b.corruptToHost(i, 0x04); }},
    };
    for (const Fault& f : faults)
        for (size_t index = 0; index < 12; ++index) {
            SCOPED_TRACE(std::string(f.what) + " byte " + std::to_string(index));
            board().writeMemory(0x3000, {0x11, 0x22});
            ASSERT_FALSE(target->SetExecBreakpoint(0x3000));
            f.inject(board(), index);
            EXPECT_FALSE(target->InsertBreakpoints());
            EXPECT_FALSE(target->RemoveBreakpoints());
            EXPECT_EQ(board().readMemory(0x3000, 2), (std::vector<uint8_t>{0x11, 0x22}));
            EXPECT_EQ(board().plantedBreakpoints(), 0u);
            ASSERT_FALSE(target->ClearBreakpoint(0x3000));
            // A fault past the exchanges' traffic is spent here, not on the next case.
            std::vector<uint8_t> spent(32);
            EXPECT_FALSE(target->ReadBlock(0x40000, spent.data(), 32));
        }
    EXPECT_TRUE(target->LinkUp());
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
}

// The stop report spoilt on the line past the kernel's repeats: the board stopped at the
// breakpoint and its kernel answers, so the line is blamed, not the program, and the stop is the
// breakpoint's.
TEST_F(LineFault, AStopReportTheLineSpoiltIsToldAsTheLinesFaultAndTheStopIsHandled) {
    // 2000: LD A,(3000h); OR A; JR Z,2000h; 2006: NOP; JR $
    board().writeMemory(0x2000, {0x3A, 0x00, 0x30, 0xB7, 0x28, 0xFA, 0x00, 0x18, 0xFE});
    board().writeMemory(0x3000, {0x00});
    ASSERT_FALSE(target->ReadRegisters());
    target->SetSP(0xDFF0);
    ASSERT_FALSE(target->SetPC(0x2000));
    ASSERT_FALSE(target->SetExecBreakpoint(0x2006));
    target->Run(false, 0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_TRUE(waitFor([&] { return board().running(); }));
    // 0xA5, then the report (code, length, PC, check) and the kernel's three repeats of it: the
    // PC's low byte of the first three changes on the way.
    for (size_t frame = 0; frame < 3; ++frame) board().corruptToHost(1 + 6 * frame + 2, 0x01);
    board().writeMemory(0x3000, {0x01});
    ASSERT_TRUE(
        waitFor([&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }));
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    bool told = false;
    for (const auto& m : messages)
        told |=
            m.name == "CMDtimedStatus" && m.text.find("serial line spoilt") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(board().plantedBreakpoints(), 0u);
    EXPECT_EQ(board().readMemory(0x2006, 1)[0], 0x00);
    ASSERT_FALSE(target->ReadRegisters());
    EXPECT_EQ(target->GetPC(), 0x2006);
    EXPECT_TRUE(target->LinkUp());
    EXPECT_TRUE(debugger->connected.load());
}

TEST_F(LineFault, SavedRamIsWrittenBackWholeByTheNextConnect) {
    std::vector<uint8_t> saved(0x4000);
    for (size_t i = 0; i < saved.size(); ++i) saved[i] = static_cast<uint8_t>(i ^ (i >> 8));
    target->savedRamBlock.reset(new uint8_t[0x4000]);
    std::copy(saved.begin(), saved.end(), target->savedRamBlock.get());
    ASSERT_EQ(debugger->Connect(1, 115200), kConnected);
    EXPECT_EQ(board().readMemory(0x80000, saved.size()), saved);
    EXPECT_FALSE(target->savedRamBlock);
}

}  // namespace
}  // namespace ravel_test
