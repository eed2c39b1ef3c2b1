#pragma once
#include <optional>
#include <string>

namespace platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> getEnvironment(const std::string& name);

// Sets or removes a variable of this process (and of the programs it starts later).
bool setEnvironment(const std::string& name, const std::string& value);
bool unsetEnvironment(const std::string& name);

}  // namespace platform
