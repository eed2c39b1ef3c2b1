#include "fuzz/fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fuzz {

namespace {

// The folder goes when the run ends (a crash keeps it, beside the finding).
const std::filesystem::path& folder() {
    // Never destroyed: the exit handler still needs it after the statics are gone.
    static const std::filesystem::path* made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::filesystem::current_path(pattern);
        auto* path = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path(made->parent_path(), ec);
            std::filesystem::remove_all(*made, ec);
        });
        return path;
    }();
    return *made;
}

}  // namespace

void writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(folder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void cleanFolder() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

int countMessage(int severity, int number, const char* file, int line, const char* text, int tool) {
    static volatile std::size_t total = 0;
    // Reading every byte lets the sanitizers see a text that is not NUL-terminated or freed.
    total = total + std::strlen(text ? text : "") + std::strlen(file ? file : "") +
            static_cast<std::size_t>(severity + number + line + tool);
    return 0;
}

int noProgress(int, const char*) { return 0; }

}  // namespace fuzz
