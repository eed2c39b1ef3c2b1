#pragma once
// A debugger session with a simulated Z180 or Z80 board on COM1, through the real host code: the
// debugger object with its Z180 serial-kernel or emulator interface, the packet protocol and the
// serial port layer. Message boxes are answered by the fixture and recorded, and so are the
// registered messages sent to the IDE's main window.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debugger/target/glimmer.h"
#include "debugger/target/interface_glimmer.h"
#include "debugger/target/interface_serial.h"
#include "outside/board/z180_board.h"
#include "tests/debugger/target/board_frame_fixture.h"

namespace ravel_test {

class Z180Session : public BoardFrameFixture {
protected:
    // The board's name ("z180", "ice-z180", "ice-z80") and the debugger's target kind.
    void Start(const std::string& boardName, createDebugger kind) {
        ASSERT_NO_FATAL_FAILURE(startSession(
            board_, boardName, kind, false,
            {"CMDupdateMenus", "CMDtimedStatus", "CMDgetActiveSelection"}));
        target = static_cast<InterfaceGlimmer*>(debugger->interface);
    }

    void TearDown() override { endSession(board_); }

    board::Z180Board& board() { return *board_; }

    // Runs and waits for the stop; the registers are read again as the debugger core does.
    bool runToStop(uint32_t b1 = 0xFFFFFFFF, uint32_t b2 = 0xFFFFFFFF) {
        target->Run(false, b1, b2);
        bool stopped = waitFor(
            [&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); });
        if (!stopped)
            ADD_FAILURE() << "no stop; board running " << board().running() << " pc "
                          << board().cpuState().pc;
        if (stopped) target->ReadRegisters();
        return stopped;
    }

    // The communication-error dialog of a failed connect, answered with OK.
    void expectCommError() {
        wtesting::OnNextModal([this](WDialog& d) {
            ++commErrors;
            d.Dismiss(1);
        });
    }

    size_t packets(uint8_t code) const {
        size_t n = 0;
        for (uint8_t c : board_->packetsSeen()) n += c == code;
        return n;
    }

    int commErrors = 0;
    InterfaceGlimmer* target = nullptr;

private:
    std::shared_ptr<board::Z180Board> board_;
};

}  // namespace ravel_test
