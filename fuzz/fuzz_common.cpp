#include "fuzz/fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fuzz {

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::filesystem::current_path(pattern);
        return std::filesystem::path(pattern);
    }();
    return made;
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
