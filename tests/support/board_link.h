#pragma once
// The segment clauses a C program for a board is linked with: those the IDE writes for a new
// Rabbit project with the default addresses, in its order. Code, constants and the initial values
// of the initialised data (DATA) lie in flash from 0, the far code and far constants after them.
// The stack ends at the logical end of RAM, DFFFh, which is the physical end of RAM, 1FFFFh; BSS,
// BSSZ and IDATA (where DATA runs: the start-up code copies DATA's bytes there) lie right below
// it with the same mapping, and the far uninitialised data follows the stack. The image holds
// nothing in RAM.
#include <string>
#include <vector>

namespace test_support {

inline const std::vector<std::string>& boardSegmentClauses() {
    static const std::vector<std::string> clauses = {"(CODE,START=00000,CODE)",
                                                     "(CONST,DATA)",
                                                     "(DATA,DATA)",
                                                     "(FARCODE,FARCODE,OVERLAP)",
                                                     "(FARCONST,DATA,OVERLAP)",
                                                     "(BSS,DATA,PRECEDE)",
                                                     "(BSSZ,DATA,PRECEDE)",
                                                     "(IDATA<DATA,DATA,PRECEDE)",
                                                     "(STACK,START=0DFFF,STACK,ENDAT=1FFFF)",
                                                     "(FARBSS,DATA)"};
    return clauses;
}

// The logical and physical ends of RAM in that layout, and the lowest logical address of its
// data page (the 8K below the logical end), which holds the data of the test programs.
inline constexpr unsigned kBoardLogicalRamEnd = 0xDFFF;
inline constexpr unsigned kBoardRamEnd = 0x1FFFF;
inline constexpr unsigned kBoardRamStart = kBoardLogicalRamEnd + 1 - 0x2000;

}  // namespace test_support
