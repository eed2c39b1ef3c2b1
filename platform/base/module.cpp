/*
 * Wraps one dlopen handle that a single object owns and closes. Load replaces whatever was held,
 * GetSymbol looks up entries in it, and both leave the reason for a failure in the same error
 * text. Addresses from GetSymbol are valid only while the library stays loaded.
 */
#include "platform/base/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

WModule::~WModule() { Unload(); }

WModule::WModule(WModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

WModule& WModule::operator=(WModule&& other) noexcept {
    // Without this test a self-move would unload the library it is meant to keep.
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool WModule::Load(const std::string& fullPath) {
    // Done before the checks, so a failed Load leaves the object empty and not with the former
    // library.
    Unload();
    error_.clear();
    if (!fullPath.starts_with('/')) {
        error_ = "Cannot load \"" + fullPath + "\": the library must be named by its full path";
        return false;
    }
    struct stat st;
    if (::stat(fullPath.c_str(), &st) != 0) {
        error_ = "Cannot load \"" + fullPath + "\": " + std::strerror(errno);
        return false;
    }
    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded later.
    handle_ = ::dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = "Cannot load \"" + fullPath + "\": " + (why ? why : "unknown error");
        return false;
    }
    path_ = fullPath;
    return true;
}

void WModule::Unload() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* WModule::GetSymbol(const std::string& name) {
    error_.clear();
    if (!handle_) {
        error_ = "Cannot look up \"" + name + "\": no library is loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name.c_str());
    // dlsym also searches the libraries this one depends on; only its own entries count.
    Dl_info where{};
    link_map* self = nullptr;
    // The file that holds the address must be the file behind the handle; the names are compared
    // as the loader recorded them.
    if (address &&
        (::dladdr(address, &where) == 0 || ::dlinfo(handle_, RTLD_DI_LINKMAP, &self) != 0 ||
         !self || !where.dli_fname || std::strcmp(where.dli_fname, self->l_name) != 0))
        address = nullptr;
    if (!address) {
        error_ = "The library \"" + path_ + "\" has no entry \"" + name + "\"";
        return nullptr;
    }
    return address;
}

}  // namespace platform
