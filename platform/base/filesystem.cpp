/*
 * Answers questions about paths through std::filesystem, using the error_code overloads so that a
 * failed query becomes false or nullopt instead of an exception. An empty path counts as neither
 * existing nor a folder.
 */
#include "platform/base/filesystem.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

bool makeDirectory(const std::string& path, std::string* error) {
  std::error_code ec;
  if (fs::create_directory(path, ec)) return true;
  if (!ec && isDirectory(path)) return true;  // made meanwhile by someone else
  if (error) *error = ec ? ec.message() : "a file of that name exists";
  return false;
}

std::optional<std::string> currentDirectory() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) return std::nullopt;
  return p.string();
}

// In "/home/u", "../x/./y" gives "/home/x/y", and an empty path gives "/home/u". The current
// folder is needed only for relative paths, so an absolute one succeeds even when that folder
// cannot be read.
std::optional<std::string> absolutePath(const std::string& path) {
  fs::path p(path);
  if (p.is_relative()) {
    std::optional<std::string> cwd = currentDirectory();
    if (!cwd) return std::nullopt;
    p = fs::path(*cwd) / p;
  }
  std::string result = p.lexically_normal().string();
  // "/a/b/.." normalises to "/a/" but "/a/b/." to "/a/b/": keep a trailing '/' only when given.
  bool trailing = !path.empty() && path.back() == '/';
  while (result.size() > 1 && result.back() == '/' && !trailing) result.pop_back();
  if (trailing && result.back() != '/') result += '/';
  return result;
}

}  // namespace platform
