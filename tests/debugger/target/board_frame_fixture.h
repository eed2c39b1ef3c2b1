#pragma once
// What the Rabbit and the Z180 board sessions share: a simulated board on COM1, the IDE's frame
// around the library and the debugger over the board, set up in that order and ended in reverse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

#include "debugger/core/debugger.h"
#include "outside/board/sim_board.h"
#include "tests/debugger/target/ide_frame_fixture.h"

namespace ravel_test {

class BoardFrameFixture : public IdeFrameFixture {
protected:
    // A fresh board of the name, its line sped up, the frame recording these messages, and the
    // debugger of the kind (callers wrap it in ASSERT_NO_FATAL_FAILURE).
    template <class Board>
    void startSession(std::shared_ptr<Board>& board, const std::string& boardName,
                      createDebugger kind, bool rabbit4000,
                      std::initializer_list<const char*> recorded) {
        board::SimBoard::resetAll();
        setenv("ORVANE_COM1", ("sim:" + boardName).c_str(), 1);
        board = Board::named(boardName);
        board->setSpeedup(50);
        startFrame(recorded);
        ASSERT_TRUE(Debugger::CreateDebugger(kind, true, rabbit4000));
        debugger = Debugger::GetDebugger();
        debugger->mainWindow = mainWindow();
    }

    // The views go while their debugger is there, a running program is stopped, and the
    // breakpoints go with the debugger: their list is the library's and outlives it.
    template <class Board>
    void endSession(std::shared_ptr<Board>& board) {
        closeViews();
        if (debugger && debugger->running.load()) debugger->Stop(false, true);
        Breakpoint::DeleteAll();
        if (debugger) {
            debugger->Disable(true);
            delete debugger;
        }
        endFrame();
        board.reset();
        board::SimBoard::resetAll();
    }

    Debugger* debugger = nullptr;
};

}  // namespace ravel_test
