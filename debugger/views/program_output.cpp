#include "debugger/views/program_output.h"

#include "debugger/core/debugger.h"

void deliverProgramOutput(Debugger&, uint8_t byte) { printfBuffer.AddChar(byte); }

void programStopped(Debugger&) {}
void programLoaded(Debugger&) {}
