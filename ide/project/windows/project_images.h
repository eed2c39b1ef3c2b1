#pragma once
// The small pictures of the project tree (up to date, needs building, group closed and open,
// project, just added, always built, program file) and of the message kinds (information,
// warning, error, fatal error): one set for the program, painted at first use.
#include <vector>

class WCanvas;

namespace project {

const std::vector<const WCanvas*>& projectTreeImages();
const std::vector<const WCanvas*>& messageKindImages();

}  // namespace project
