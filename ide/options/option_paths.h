#pragma once
// Output paths as the option dialogs normalise them.
#include <string>

namespace options {

// The path without the extension of its file name (drive, folder and base name remain).
std::string WithoutExtension(const std::string& path);
// The file name and extension of a path (either separator).
std::string FileNamePart(const std::string& path);
// The folder part of a path, with its trailing separator (empty when there is none).
std::string FolderPart(const std::string& path);

}  // namespace options
