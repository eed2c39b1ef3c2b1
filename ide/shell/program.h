#pragma once
// The program's one wiring: every hook and opener that joins the shell, the project windows, the
// editor and the debugger is set here, and then the frame is made. main()'s start-up calls it,
// and so does every test that works through the program's frame.
class TarnwickOrvane;

namespace shell {

// Sets every hook and command of the program, then makes the frame (null when it could not be
// made). Calling it again after DeleteProgram makes a fresh frame with the same wiring.
TarnwickOrvane* CreateProgram();
// Destroys and deletes the frame, with what its parts kept of it.
void DeleteProgram();

// The parts' own wiring, in the order CreateProgram runs them.
void WireMenuCommands();
void WireTargetCommands();
void WireProjectWindows();
void WireShellParts();
void WireDebugger();
// What the parts kept of a frame, let go when it is deleted.
void ReleaseProjectWindows();
void ReleaseShellParts();

}  // namespace shell
