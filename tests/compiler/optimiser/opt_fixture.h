// Feeds a small script of assembler lines into an optimiser and reads back its text.
#pragma once

#include "optimiser/optimiser.h"

#include <gtest/gtest.h>

#include <string>

namespace pelcor::opt::test {

// Script lines: "@7:" a label; "jp @7", "jr nz,@7", "jp c,@7" jumps; "ret@" the return point;
// ";..." or ".xxx" a non-code line (".xxx #2" an instruction such as a jump table word); "=complete 7 1" completes label 7 with value 1;
// anything else an instruction, with its size after " #" (default 1).
void feed(Optimizer& o, const std::string& script);

// Runs the optimiser with the option word and returns the written lines, one per "\n",
// without empty lines, with the leading tab dropped and the tab after the mnemonic a blank.
std::string optimise(const std::string& script, uint32_t options, bool skipPasses = false);
std::string written(Optimizer& o, bool skipPasses = false);

// A table case of golden text: input script, option word and the expected output.
struct Golden {
    const char* name;
    uint32_t options;
    const char* in;
    const char* out;
};
std::string goldenName(const ::testing::TestParamInfo<Golden>& info);

// Each test file instantiates this suite with its own table.
class GoldenText : public ::testing::TestWithParam<Golden> {};

}  // namespace pelcor::opt::test
