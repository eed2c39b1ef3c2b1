/*
 * Splits, joins and compares file names for the project tree with std::filesystem and plain string
 * work. The functions keep no state. Those that make a path relative first turn it into a full one
 * through the platform layer, while the others work on the text alone and do not look at the disk.
 */
#include "ide/project/project_paths.h"

#include "platform/base/file_system.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace project {

std::string lowerCase(std::string text) {
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

FDXKind kindOfPath(const std::string& path) {
    const std::string extension = extensionOf(path);
    if (extension == ".c") return kCSource;
    if (extension == ".obj") return kObjectFile;
    if (extension == ".lib") return kLibraryFile;
    return kAsmSource;
}

std::string baseNameOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

std::string extensionOf(const std::string& path) {
    return lowerCase(std::filesystem::path(path).extension().string());
}

std::string withExtensionOf(const std::string& path, const std::string& extension) {
    std::filesystem::path file(path);
    // Only the last extension is replaced: "a.b.c" with "lst" becomes "a.b.lst".
    file.replace_extension(extension);
    return file.string();
}

std::string joinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string relativeToFolder(const std::string& folder, const std::string& path) {
    const std::filesystem::path base(platform::fullPath(folder));
    const std::filesystem::path full(platform::fullPath(path));
    auto b = base.begin();
    auto f = full.begin();
    int shared = 0;
    while (b != base.end() && f != full.end() && *b == *f) {
        ++b;
        ++f;
        ++shared;
    }
    // The root counts as one shared component. From /home/p, the file /home/q/b.c shares two and
    // becomes "../q/b.c", while /opt/b.c shares one and stays absolute.
    if (shared <= 1) return full.string();
    const std::string relative = full.lexically_relative(base).string();
    return relative == "." ? std::string() : relative;
}

bool sortsBeforeIgnoringCase(const std::string& a, const std::string& b) {
    // Names that differ only in case compare as equal, neither before the other, which keeps this
    // a valid ordering for sorting.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string formatTwo(const char* format, const std::string& a, const std::string& b) {
    std::string text;
    int used = 0;
    for (const char* p = format; *p; ++p) {
        // A third "%s" is copied as it stands, and inserted text is not scanned again, so a "%s"
        // inside a file name is harmless.
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            text += used++ == 0 ? a : b;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

}  // namespace project
