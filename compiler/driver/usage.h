#pragma once

namespace pelcor {

// The console usage text.
void printUsage();

}  // namespace pelcor
