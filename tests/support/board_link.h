#pragma once
// The segment clauses a C program for a board is linked with, in the order and with the classes
// a new project's locate list gives them: code and constants in ROM from 0, the initial values of
// the initialised data (DATA) and the far code after them, RAM from 8000h with BSS, BSSZ, IDATA (where DATA runs:
// the start-up code copies DATA's bytes there) and the stack. The image holds nothing in RAM.
#include <string>
#include <vector>

namespace test_support {

inline const std::vector<std::string>& boardSegmentClauses() {
  static const std::vector<std::string> clauses = {
      "(CODE,START=0,CODE)", "(CONST,DATA)", "(DATA,DATA)",          "(FARCODE,FARCODE)",
      "(BSS,START=8000,DATA)", "(BSSZ,DATA)", "(IDATA<DATA,DATA)", "(STACK,STACK)"};
  return clauses;
}

// Where RAM begins in that layout.
inline constexpr unsigned kBoardRamStart = 0x8000;

}  // namespace test_support
