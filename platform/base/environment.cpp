/*
 * Wraps the C library's environment calls, turning null into nullopt and status codes into bool.
 */
#include "platform/base/environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> getEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    // Copied, because a later setenv or unsetenv may invalidate the pointer.
    return std::string(value);
}

bool setEnvironment(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool unsetEnvironment(const std::string& name) { return ::unsetenv(name.c_str()) == 0; }

}  // namespace platform
