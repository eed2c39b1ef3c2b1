#pragma once
// A debugger session with the simulated board on COM1, through the real host code: the
// debugger object, its Rabbit interface, the packet protocol and the serial port layer. Message
// boxes are answered by the fixture and recorded; the registered messages sent to the IDE's main
// window are recorded too.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "debugger/core/debugger.h"
#include "debugger/target/interface_rabbit.h"
#include "outside/board/sim_board.h"
#include "tests/debugger/target/ide_frame_fixture.h"

namespace ravel_test {

class BoardSession : public IdeFrameFixture {
protected:
    void SetUp() override {
        // The program output of an earlier session stays in the buffer while the library is
        // loaded.
        printfBuffer.Clear();
        printfBuffer.received = 0;
        board::SimBoard::resetAll();
        setenv("ORVANE_COM1", ("sim:" + boardName).c_str(), 1);
        board_ = board::SimBoard::named(boardName);
        board_->setSpeedup(50);
        startFrame({"CMDupdateMenus", "CMDnotifyTarget", "CMDtimedStatus", "CMDreconnect",
                    "CMDsetClearSourceBP", "CMDeditorFindReplace", "CMDOpenDebugWindow",
                    "CMDeditUnloadDebug", "CMDgetTopEditorZOrder"});
        ASSERT_TRUE(Debugger::CreateDebugger(kRabbitSerial, true, rabbit4000));
        debugger = Debugger::GetDebugger();
        debugger->mainWindow = mainWindow();
        if (!rabbit4000) target = static_cast<InterfaceRabbit*>(debugger->interface);
    }

    void TearDown() override {
        closeViews();
        if (debugger) {
            if (debugger->running.load()) debugger->Stop(false, true);
            Breakpoint::DeleteAll();
            debugger->Disable(true);
            delete debugger;
        }
        endFrame();
        board_.reset();
        board::SimBoard::resetAll();
    }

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
    Debugger* debugger = nullptr;
    InterfaceRabbit* target = nullptr;

private:
    std::shared_ptr<board::SimBoard> board_;
};

}  // namespace ravel_test
