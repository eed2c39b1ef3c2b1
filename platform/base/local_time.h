#pragma once
#include <ctime>

namespace platform {

// The local time of a moment, safe to call from any thread (the tool libraries run on a worker
// thread of the IDE). A moment that cannot be converted gives a zeroed record.
std::tm localTime(std::time_t moment);

}  // namespace platform
