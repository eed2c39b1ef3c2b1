#pragma once
// Where the target monitor puts a byte of program output: the terminal view when it shares the
// debug link's port, else the printf view's buffer.
#include <cstdint>

class Debugger;

void deliverProgramOutput(Debugger& debugger, uint8_t byte);
// The monitor read a stop report.
void programStopped(Debugger& debugger);
// A program finished loading.
void programLoaded(Debugger& debugger);
