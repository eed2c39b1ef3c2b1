#pragma once
// The IDE's settings store (root "Software\\Tarnwick Inc\\Tarnwick IDE"), one for the program.
#include <string>

class WProfile;

namespace project {

WProfile& ideSettings();
// A value of section "Settings" as a decimal number; a missing value gives the default.
int ideSettingInt(const std::string& key, int defaultValue);

}  // namespace project
