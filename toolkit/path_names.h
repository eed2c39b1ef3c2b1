#pragma once
// File-name pieces as the tools name their inputs and outputs.
#include <string>

namespace tool {

// The part after the last '/'.
std::string baseName(const std::string& name);
// True when the name's last part has an extension (a '.' in a folder name does not count).
bool hasExtension(const std::string& name);
// The extension with its point, or empty.
std::string extensionOf(const std::string& name);
// The name with its extension replaced (appended when it has none); ext includes the point.
std::string replaceExtension(const std::string& name, const std::string& ext);
std::string withoutExtension(const std::string& name);
// '\' separators of stored files become '/'.
std::string nativeSeparators(std::string name);
// Case-insensitive ASCII comparison, for extensions and keywords.
bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace tool
