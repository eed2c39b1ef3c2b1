// The target link on its own: a host of the test's own drives a Rabbit interface against the
// simulated board. The binary links the link's library and nothing of the engine above it, so
// a reach of the link into the engine fails to link here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "debugger/target/interface_rabbit.h"
#include "debugger/target/target_host.h"
#include "outside/board/sim_board.h"
#include "platform/testing/fake_serial.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

// Passes the exchanges straight to the interface and records what the link tells it.
class FakeHost : public TargetHost {
public:
    void Update(updateFlags flags) override { updates.push_back(flags); }
    void MinimizeWindows(bool minimize) override { minimized = minimize; }
    void TimedStatus(const std::string& text, int) override { statuses.push_back(text); }
    intptr_t SendToMain(const char* message, intptr_t wParam, intptr_t) override {
        sent.emplace_back(message, wParam);
        return 0;
    }
    // Counts the exchange, then passes it to the interface with no retry and no check of its own.
    // It goes through `interface`, so that pointer must be set before the link sends anything; the
    // fixture sets it as soon as the target exists.
    int SendPacket(uint8_t code, const uint8_t* data, int length) override {
        ++exchanges;
        return interface->SendCommand(code, data, static_cast<uint16_t>(length));
    }
    int TransferPacket(uint8_t code, const uint8_t* data, int length, DebugReply* reply) override {
        ++exchanges;
        return interface->Transact(code, data, static_cast<uint16_t>(length), reply, 50);
    }
    int ReadBlock(const uint8_t* request, uint16_t requestLength, uint8_t* destination,
                  size_t count) override {
        ++exchanges;
        // The qualified name picks the protocol's version, which takes a prepared request. The
        // interface also offers a ReadBlock that takes an address, and the tests call that one
        // directly.
        return interface->DebugProtocol::ReadBlock(request, requestLength, destination, count);
    }
    int WriteBlock(uint8_t* request, const uint8_t* data, size_t count) override {
        ++exchanges;
        return interface->DebugProtocol::WriteBlock(request, data, count);
    }
    void StartMonitor(bool) override { ++monitors; }
    void Unload(bool) override {}
    void RunFlash() override {}
    // Records the request and drops the two session flags, but leaves the port alone even when
    // closePort is true. A test that wants the line closed calls the target's Close itself.
    void Disable(bool closePort) override {
        disables.push_back(closePort);
        connected = false;
        kernelAlive = false;
    }
    void TargetLost() override { ++lost; }
    const char* GetSymbol(unsigned) override { return nullptr; }
    int FrameMode() override { return 0; }
    bool FrameNotSetUp(uint32_t) override { return false; }
    std::optional<BankedCalls> BankedProgram() override { return std::nullopt; }
    bool UserBreakpointAt(uint32_t) override { return false; }
    bool TemporaryBreakpointAt(uint32_t) override { return false; }
    void InstallBreakpoints() override {}
    std::vector<PlacedBreakpoint> ResolvedBreakpoints() override { return {}; }
    void AddBreakpoint(uint32_t, int, uint32_t) override {}
    bool ParseAddress(const char*, unsigned&, bool) override { return false; }
    bool EvaluateOperand(const std::string&, uint32_t&) override { return false; }
    // Sets `end` on the first call, so a caller that reads values until the end stops at once
    // instead of looping on zeros.
    uint32_t NextListValue(const char*&, unsigned, bool& end) override {
        end = true;
        return 0;
    }

    // The states of the "CMDupdateMenus" messages, in order.
    std::vector<intptr_t> MenuStates() const {
        // Filters the recorded messages by name and keeps their order. SendToMain stores the
        // message name and wParam and drops its third argument, so the state returned here is the
        // wParam.
        std::vector<intptr_t> states;
        for (const auto& [name, state] : sent)
            if (name == "CMDupdateMenus") states.push_back(state);
        return states;
    }

    std::vector<updateFlags> updates;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, intptr_t>> sent;
    std::vector<bool> disables;
    // Starts as true so that the connect test's EXPECT_FALSE proves a call to
    // MinimizeWindows(false), not just an untouched default.
    bool minimized = true;
    int exchanges = 0;
    int monitors = 0;
    int lost = 0;
};

// Joins the fake host, a Rabbit interface and the simulated board for one test. Host and interface
// point at each other, message boxes are answered from `answer` and their texts kept in `boxes`,
// and the board can be reached directly through `board_` to check what the link really did.
class FakeHostSession : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return answer;
        });
        // The boards are installed and reset before one is fetched, so no state of an earlier test
        // remains. The port variable names the same board that `board_` then holds, which lets a
        // test look at the memory behind the line.
        board::SimBoard::install();
        board::SimBoard::resetAll();
        setenv("ORVANE_COM1", "sim:rabbit3000", 1);
        board_ = board::SimBoard::named("rabbit3000");
        board_->setSpeedup(50);
        TargetHost::Register(&host);
        // The interface needs the host when it is built, and the host needs the interface for its
        // exchanges. The second pointer can therefore be set only after this line.
        target = std::make_unique<InterfaceRabbit>(&host);
        host.interface = target.get();
    }

    void TearDown() override {
        // The order matters: the link closes while the host can still pass on its packets, then
        // the host's pointer is cleared before the object it points at is destroyed. The responder
        // goes as well, because it captures this fixture.
        target->Close();
        host.interface = nullptr;
        target.reset();
        WMessageBox::SetResponder(nullptr);
        board_.reset();
        board::SimBoard::resetAll();
    }

    // The kernel must already run at the rate the connect uses, hence 115200 in both calls.
    // `quiet` is raised for the connect alone and lowered again whatever the result, so later
    // boxes are not affected by it.
    TdetectResult ConnectToRunningKernel() {
        board_->startKernel(115200);
        host.quiet = true;
        TdetectResult result = target->bootStrap(1, 115200);
        host.quiet = false;
        return result;
    }

    // Declared before `target`, so it is destroyed after it: the interface keeps a pointer to this
    // host.
    FakeHost host;
    std::unique_ptr<InterfaceRabbit> target;
    std::shared_ptr<board::SimBoard> board_;
    std::vector<std::string> boxes;
    // Read by the responder at the moment a box appears, so a test may change it between two
    // steps.
    WMessageBoxReturn answer = IDOK;
};

TEST_F(FakeHostSession, TheConnectSetsTheHostsSessionStateAndTellsItsViews) {
    ASSERT_EQ(ConnectToRunningKernel(), kConnected) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(host.connected.load());
    EXPECT_TRUE(host.kernelAlive.load());
    EXPECT_TRUE(host.softwareBreakpoints.load());
    EXPECT_FALSE(host.running.load());
    EXPECT_TRUE(host.connectedEvent.IsSet());
    EXPECT_FALSE(host.minimized);
    ASSERT_FALSE(host.updates.empty());
    EXPECT_EQ(host.updates.back(), 0xFFFu);
    ASSERT_FALSE(host.MenuStates().empty());
    EXPECT_EQ(host.MenuStates().back(), 1);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);

    // Memory goes through the host's exchanges.
    int before = host.exchanges;
    // False means success here. The word goes to memory low byte first: B2C3h at 4000h becomes C3h
    // at 4000h and B2h at 4001h, which the next line reads straight from the board.
    EXPECT_FALSE(target->WriteWord(0x4000, 0xB2C3));
    EXPECT_EQ(board_->readMemory(0x4000, 2), (std::vector<uint8_t>{0xC3, 0xB2}));
    EXPECT_EQ(target->ReadWord(0x4000), 0xB2C3);
    // One exchange for the write and one for the read are the least possible; the link may use
    // more, so the test sets a lower bound and no exact count.
    EXPECT_GE(host.exchanges, before + 2);
}

TEST_F(FakeHostSession, TheHostsSoftwareBreakpointsArePlantedAndPutBack) {
    ASSERT_EQ(ConnectToRunningKernel(), kConnected) << ::testing::PrintToString(boxes);
    board_->writeMemory(0x3000, {0x11, 0x22});
    // Added in descending order on purpose. The checks below find 3000h at index 0, so the list is
    // kept sorted by address and not by the order of adding.
    host.swBreakpoints.Add(0x3001);
    host.swBreakpoints.Add(0x3000);
    ASSERT_FALSE(target->InsertBreakpoints());
    ASSERT_EQ(host.swBreakpoints.Count(), 2u);
    EXPECT_EQ(host.swBreakpoints[0].address, 0x3000u);
    EXPECT_TRUE(host.swBreakpoints[0].planted);
    EXPECT_EQ(host.swBreakpoints[0].replaced, 0x11);
    EXPECT_EQ(host.swBreakpoints[1].replaced, 0x22);
    EXPECT_EQ(board_->plantedBreakpoints(), 2u);

    // Putting back needs a kernel that answers: without one the books stay as they are.
    host.kernelAlive = false;
    host.swBreakpoints.RestoreAll(host);
    EXPECT_TRUE(host.swBreakpoints[0].planted);
    host.kernelAlive = true;
    host.swBreakpoints.RestoreAll(host);
    EXPECT_FALSE(host.swBreakpoints[0].planted);
    EXPECT_FALSE(host.swBreakpoints[1].planted);
    EXPECT_EQ(board_->readMemory(0x3000, 2), (std::vector<uint8_t>{0x11, 0x22}));
}

TEST_F(FakeHostSession, ALostLineAsksTheUserAndTheHostDisconnects) {
    struct Case {
        WMessageBoxReturn answer;
        std::vector<bool> disables;
        int lost;
    };
    // Both answers first disable the host with the port left open. OK then reports the target
    // lost; Cancel instead disables a second time, now closing the port, and reports nothing.
    for (const Case& c : {Case{IDOK, {false}, 1}, Case{IDCANCEL, {false, true}, 0}}) {
        SCOPED_TRACE(c.answer);
        host.disables.clear();
        host.lost = 0;
        boxes.clear();
        answer = c.answer;
        ASSERT_EQ(ConnectToRunningKernel(), kConnected) << ::testing::PrintToString(boxes);
        // The board goes silent only after the connect has succeeded, so the single box counted
        // below comes from the failed read and not from connecting.
        board_->setDead(true);
        bool failed = false;
        target->ReadByte(0x4000, &failed);
        EXPECT_TRUE(failed);
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_NE(boxes[0].find("Connection to target is lost"), std::string::npos) << boxes[0];
        EXPECT_EQ(host.disables, c.disables);
        EXPECT_EQ(host.lost, c.lost);
        // The board is revived and the link closed before the next round, which connects again to
        // this same board.
        board_->setDead(false);
        target->Close();
    }
}

// A kernel on the fake line that does what the protocol asks and no more: it plants a breakpoint
// again when the request comes again, answering the byte it finds there, and a removal writes
// back whatever byte it is given. A packet left half-way is dropped after 400 ms of silence.
class PlainKernel : public platform::FakeSerialPeer {
public:
    // 64K, the full range of the 16-bit addresses that `at` produces below.
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000);

    void onReceive(platform::FakeSerialLine& line, const platform::SerialBytes& data) override {
        for (uint8_t byte : data) {
            // The silence is measured on the line's own clock before `last_` takes the new time.
            // With an empty frame there is nothing to drop, so a pause between packets has no
            // effect.
            if (!frame_.empty() && line.now() - last_ > 400) frame_.clear();
            last_ = line.now();
            take(line, byte);
        }
    }

private:
    // Takes one byte through the packet state. Outside a packet, Ack, Nak and 00h are control
    // bytes: Ack and 00h release the stored reply, and Nak asks for it again. Inside a packet the
    // same values are plain data, which is why the test for an empty frame comes first.
    void take(platform::FakeSerialLine& line, uint8_t byte) {
        if (frame_.empty() && (byte == kAck || byte == kNak || byte == 0x00)) {
            // The count rises only while a reply is stored. After three resends a further Nak is
            // ignored, so a line that spoils everything cannot keep the two sides busy for ever.
            if (byte == kNak && !reply_.empty() && ++resends_ <= 3) line.send(reply_);
            if (byte != kNak) reply_.clear();
            return;
        }
        frame_.push_back(byte);
        // A packet is a code, a length, that many data bytes and a two-byte checksum, so length 5
        // makes 9 bytes. The test for two bytes comes first because the length byte does not exist
        // before that.
        if (frame_.size() < 2 || frame_.size() < frame_[1] + 4u) return;
        platform::SerialBytes f;
        // The swap empties `frame_` before anything is decided, so the next byte starts a new
        // packet whichever way this function returns.
        f.swap(frame_);
        if (debugChecksum(f.data(), f.size() - 2) != (f[f.size() - 2] | f[f.size() - 1] << 8)) {
            line.send({kNak});
            return;
        }
        line.send({kAck});
        const uint8_t* d = f.data() + 2;
        // Reads a three-byte address, low byte first, and keeps its low 16 bits: 00 30 00 gives
        // 3000h.
        auto at = [&](size_t i) { return (d[i] | d[i + 1] << 8 | d[i + 2] << 16) & 0xFFFFu; };
        std::vector<uint8_t> answer;
        switch (f[0]) {
        case 0x38: answer = {memory[at(0)], memory[at(0) + 1]}; break;
        // The block goes out as bare bytes and checksum, without code or length in front. It is
        // not stored in `reply_`, so a Nak does not bring it back.
        case 0x28: {
            platform::SerialBytes block(memory.begin() + at(0), memory.begin() + at(0) + d[4]);
            uint16_t check = debugChecksum(block.data(), block.size());
            block.push_back(static_cast<uint8_t>(check));
            block.push_back(static_cast<uint8_t>(check >> 8));
            line.send(block);
            return;
        }
        // A count, then three bytes per address: the first at d[1], the second at d[4]. The old
        // byte is taken before EFh overwrites it, so the same request sent twice answers EFh the
        // second time.
        case 0x2B:
            for (int i = 0; i < d[0]; ++i) {
                answer.push_back(memory[at(1 + 3 * i)]);
                memory[at(1 + 3 * i)] = 0xEF;
            }
            break;
        // Entries of four bytes, address then the byte to write: the second entry starts at d[5]
        // and its byte is d[8]. The Ack already sent is the whole answer.
        case 0x2E:
            for (int i = 0; i < d[0]; ++i) memory[at(1 + 4 * i)] = d[1 + 4 * i + 3];
            return;
        default: return;
        }
        // Built like a request. Planting one breakpoint over 11h answers 2Bh, 01h, 11h and two
        // checksum bytes. It is kept for a Nak, with the resend count back at zero.
        reply_ = {f[0], static_cast<uint8_t>(answer.size())};
        reply_.insert(reply_.end(), answer.begin(), answer.end());
        uint16_t check = debugChecksum(reply_.data(), reply_.size());
        reply_.push_back(static_cast<uint8_t>(check));
        reply_.push_back(static_cast<uint8_t>(check >> 8));
        resends_ = 0;
        line.send(reply_);
    }

    platform::SerialBytes frame_, reply_;
    int resends_ = 0;
    uint64_t last_ = 0;
};

// The first exchange's answer lost or spoilt, the plant goes again and finds its own breakpoint
// byte in place: what the removal puts back must still be the program's byte.
TEST(FakeLineBreakpoints, APlantSentAgainKeepsTheProgramsByte) {
    wtesting::EnsureApplication();
    WMessageBox::SetResponder([](const WMessageBoxRequest&) { return IDCANCEL; });
    auto line = platform::FakeSerialLine::create(platform::FakeSerialLine::Time::Virtual);
    auto kernel = std::make_shared<PlainKernel>();
    kernel->memory[8] = 0x00;  // the kernel ends at 0700h
    kernel->memory[9] = 0x07;
    line->attach(kernel);
    // The factory captures `line` by reference, so it is replaced at the end of the test, before
    // `line` goes out of scope. The port number is ignored: whatever port is opened, this line
    // answers.
    platform::setSerialPortFactory([&](int, std::string* error) { return line->open(error); });
    FakeHost host;
    TargetHost::Register(&host);
    InterfaceRabbit target(&host);
    host.interface = &target;
    int rate = 115200;
    ASSERT_TRUE(target.Open(1, rate));
    // The state a connect would leave is set by hand, because the plain kernel knows just four
    // requests and the test opens the port without bootStrap.
    target.SetLinkUp(true);
    host.connected = true;
    host.kernelAlive = true;
    host.softwareBreakpoints = true;

    const std::pair<const char*, uint8_t> faults[] = {{"lost", 0x00}, {"changed", 0x04}};
    for (const auto& [what, mask] : faults)
        for (size_t index = 0; index < 12; ++index) {
            SCOPED_TRACE(std::string(what) + " byte " + std::to_string(index));
            // Both bytes are set again for each fault, so a byte left wrong by one case cannot
            // spoil or hide the result of the next. 3001h has no breakpoint and shows that the
            // neighbour is not touched.
            kernel->memory[0x3000] = 0x11;
            kernel->memory[0x3001] = 0x22;
            ASSERT_FALSE(target.SetExecBreakpoint(0x3000));
            line->corruptToHost(index, mask);
            EXPECT_FALSE(target.InsertBreakpoints());
            EXPECT_FALSE(target.RemoveBreakpoints());
            EXPECT_EQ(kernel->memory[0x3000], 0x11);
            EXPECT_EQ(kernel->memory[0x3001], 0x22);
            ASSERT_FALSE(target.ClearBreakpoint(0x3000));
            // A fault past the exchanges' traffic is spent here, not on the next case.
            uint8_t spent[32];
            target.ReadBlock(0x4000, spent, sizeof spent);
        }
    // After 24 faults the link must still count as up: one damaged byte is to be repaired by
    // repeating, not taken for a lost target.
    EXPECT_TRUE(target.LinkUp());
    target.Close();
    host.interface = nullptr;
    platform::setSerialPortFactory({});
    WMessageBox::SetResponder(nullptr);
}

}  // namespace
