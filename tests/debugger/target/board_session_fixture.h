#pragma once
// A debugger session with the simulated board on COM1, through the real host code: the
// debugger object, its Rabbit interface, the packet protocol and the serial port layer. Message
// boxes are answered by the fixture and recorded; the registered messages sent to the IDE's main
// window are recorded too.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "debugger/target/interface_rabbit.h"
#include "tests/debugger/target/board_frame_fixture.h"

namespace ravel_test {

class BoardSession : public BoardFrameFixture {
protected:
    void SetUp() override {
        // The program output of an earlier session stays in the buffer while the library is
        // loaded.
        printfBuffer.Clear();
        printfBuffer.received = 0;
        ASSERT_NO_FATAL_FAILURE(startSession(
            board_, boardName, kRabbitSerial, rabbit4000,
            {"CMDupdateMenus", "CMDnotifyTarget", "CMDtimedStatus", "CMDreconnect",
             "CMDsetClearSourceBP", "CMDeditorFindReplace", "CMDOpenDebugWindow",
             "CMDeditUnloadDebug", "CMDgetTopEditorZOrder"}));
        if (!rabbit4000) target = static_cast<InterfaceRabbit*>(debugger->interface);
    }

    void TearDown() override { endSession(board_); }

    board::SimBoard& board() { return *board_; }

    // The board's kernel runs already (as after an earlier session); connects at the rate.
    TdetectResult connectToRunningKernel(int rate = 115200, int kernelRate = 115200) {
        board().startKernel(kernelRate);
        return debugger->Connect(1, rate);
    }

    void setOption(const std::string& key, const std::string& value) {
        debugger->profile.SetString("Options", key, value, "WIN.INI");
    }

    // The simulated board on COM1 and whether the debugger is made for a Rabbit 4000.
    std::string boardName = "rabbit3000";
    bool rabbit4000 = false;
    InterfaceRabbit* target = nullptr;

private:
    std::shared_ptr<board::SimBoard> board_;
};

}  // namespace ravel_test
