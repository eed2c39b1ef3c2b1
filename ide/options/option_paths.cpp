/*
 * Splits paths purely as text, at the last slash of either kind.
 */
#include "ide/options/option_paths.h"

namespace options {

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithoutExtension(const std::string& path) {
    const std::string name = FileNamePart(path);
    const auto dot = name.rfind('.');
    // Only the file name's dots count: "a.b\main" and ".cfg" stay whole, while "out\main.c" loses
    // its last 2 characters.
    if (dot == std::string::npos || dot == 0) return path;
    return path.substr(0, path.size() - (name.size() - dot));
}

}  // namespace options
