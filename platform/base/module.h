#pragma once
#include <string>

namespace platform {

// A shared library loaded by its full path; never looked up through a search path, so only the
// file the caller names can be loaded.
class WModule {
public:
    WModule() = default;
    ~WModule();
    WModule(const WModule&) = delete;
    WModule& operator=(const WModule&) = delete;
    WModule(WModule&& other) noexcept;
    WModule& operator=(WModule&& other) noexcept;

    // Unloads what this object held, then loads the library. False, with ErrorText, when the
    // path is not absolute or the library cannot be loaded.
    bool Load(const std::string& fullPath);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }

    // The address of an exported (extern "C") entry of the library itself (not one of a library
    // it depends on); null, with ErrorText, when there is none.
    void* GetSymbol(const std::string& name);
    template <typename Function>
    Function GetFunction(const std::string& name) {
        return reinterpret_cast<Function>(GetSymbol(name));
    }

    // What went wrong in the last Load or GetSymbol; empty after a success.
    const std::string& ErrorText() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace platform
