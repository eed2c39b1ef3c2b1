/*
 * Turns file times into DOS stamps and decides whether two names mean the same file. Names are
 * first made absolute by text alone, then compared; if the texts differ, device and inode numbers
 * decide, which sees through links. A FileIdentity holds both kinds of evidence, so a list of
 * names is resolved once and compared many times without further system calls. Relative names
 * depend on the process's current folder at the moment of the call.
 */
#include "platform/base/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

std::uint32_t dosStampFromTime(std::time_t time) {
    std::tm t{};
    // Year 0, month 1, day 1 at midnight: 00210000h. A plain zero would hold month 0 and day 0,
    // which is no date.
    if (!localtime_r(&time, &t)) return (1u << 5 | 1u) << 16;
    int year = t.tm_year + 1900;
    if (year < 1980) return (1u << 5 | 1u) << 16;
    if (year > 2107) return 0xFF9FBF7Du;  // 31 December 2107 23:59:58
    // 15 March 2024 10:30:20 gives the date 44 << 9 | 3 << 5 | 15 = 586Fh and the time 10 << 11 |
    // 30 << 5 | 10 = 53CAh, so the stamp is 586F53CAh. With the date in the high half, stamps
    // compare in time order as plain numbers.
    std::uint32_t date =
        static_cast<std::uint32_t>((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    std::uint32_t dosTime =
        static_cast<std::uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    return date << 16 | dosTime;
}

std::optional<std::uint32_t> fileDosStamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return dosStampFromTime(st.st_mtime);
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // ERANGE means that the buffer is too small and is doubled; other failures, such as a
        // removed folder, fall back to the root.
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

namespace {

// fullPath against `folder` (the current folder, taken by the caller when it is needed).
std::string fullPathIn(const std::string& name, const std::string& folder) {
    std::string path = !name.empty() && name[0] == '/' ? name : folder + "/" + name;
    std::vector<std::string> parts;
    std::size_t i = 0;
    // Steps are kept as a stack: "../inc/./a.h" in "/home/src" drops "src" and gives
    // "/home/inc/a.h". A ".." at the root has nothing to drop and is ignored. An empty name yields
    // the folder itself.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    if (result.empty()) result.push_back('/');
    // A trailing separator names a folder; keep it so callers can append file names.
    if (name.size() > 1 && name.back() == '/' && result != "/") result += '/';
    return result;
}

bool isAbsolute(const std::string& name) { return !name.empty() && name[0] == '/'; }

FileIdentity identityIn(const std::string& name, const std::string& folder) {
    FileIdentity id;
    id.named = !name.empty();
    id.full = fullPathIn(name, folder);
    struct stat st {};
    // stat resolves a relative name against the process's current folder, so `folder` must be that
    // same folder for both halves of the identity to agree.
    if (::stat(name.c_str(), &st) == 0) {
        id.exists = true;
        id.device = static_cast<std::uint64_t>(st.st_dev);
        id.inode = static_cast<std::uint64_t>(st.st_ino);
    }
    return id;
}

}  // namespace

std::string fullPath(const std::string& name) {
    return fullPathIn(name, isAbsolute(name) ? std::string() : currentFolder());
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Unlinks the name itself: a symbolic link goes while its target stays.
bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool sameFile(const std::string& a, const std::string& b) {
    // The text comparison also matches files that do not exist yet. An empty name is kept out
    // because its full path would be the current folder.
    if (!a.empty() && fullPath(a) == fullPath(b)) return true;
    struct stat sa {};
    struct stat sb {};
    // Inode numbers are unique only within one device, so both must match.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

FileIdentity fileIdentity(const std::string& name) {
    return identityIn(name, isAbsolute(name) ? std::string() : currentFolder());
}

std::vector<FileIdentity> fileIdentities(const std::vector<std::string>& names) {
    std::string folder;
    bool folderRead = false;
    std::vector<FileIdentity> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        // The folder is read at the first relative name and then reused; absolute names ignore it,
        // so a list of those never asks for it.
        if (!isAbsolute(name) && !folderRead) {
            folder = currentFolder();
            folderRead = true;
        }
        out.push_back(identityIn(name, folder));
    }
    return out;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.named && a.full == b.full) return true;
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool makeDirectory(const std::string& path, std::string* error) {
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) return true;
    // No new folder and no error code means that the name was already taken, which counts as
    // success only if a folder holds it.
    if (!ec && isDirectory(path)) return true;
    if (error) *error = ec ? ec.message() : "a file of that name exists";
    return false;
}

}  // namespace platform
