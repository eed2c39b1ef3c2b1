/*
 * Converts with localtime_r, which fills the caller's record instead of shared storage.
 */
#include "platform/base/local_time.h"

#include <time.h>

namespace platform {

std::tm localTime(std::time_t moment) {
    std::tm t{};
    if (!localtime_r(&moment, &t)) return std::tm{};
    return t;
}

}  // namespace platform
