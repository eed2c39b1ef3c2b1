#pragma once
// The segment clauses a C program for a board is linked with, in the order and with the classes
// a new project's locate list gives them: code and constants in ROM from 0, the initial values of
// the initialised data (DATA), the far code and the far constants after them, RAM from 8000h
// with BSS, BSSZ, IDATA (where DATA runs: the start-up code copies DATA's bytes there), the
// stack and the far uninitialised data. The image holds nothing in RAM. The memory-management
// unit is left as it comes out of reset, so that below E000h a physical address is the logical
// one and the far data is reached at the addresses the linker gives it.
#include <string>
#include <vector>

namespace test_support {

inline const std::vector<std::string>& boardSegmentClauses() {
  static const std::vector<std::string> clauses = {
      "(CODE,START=0,CODE)",   "(CONST,DATA)", "(DATA,DATA)",         "(FARCODE,FARCODE)",
      "(FARCONST,DATA)",       "(BSS,START=8000,DATA)", "(BSSZ,DATA)", "(IDATA<DATA,DATA)",
      "(STACK,STACK)",         "(FARBSS,DATA)"};
  return clauses;
}

// Where RAM begins in that layout.
inline constexpr unsigned kBoardRamStart = 0x8000;

}  // namespace test_support
