#pragma once
// The spine of the compiler: one run over every source file of a command line.
#include <cstdint>

namespace pelcor {

std::uint16_t compileRun(int argc, char** argv);
void compileFile();
void finishFile();

// "No errors", "1 error", "3 errors" followed by the tail.
void countText(int n, const char* word, const char* tail);
void printFileStatistics();
void printTotals();

// Milliseconds the current file took, for the statistics.
long fileMilliseconds();

}  // namespace pelcor
