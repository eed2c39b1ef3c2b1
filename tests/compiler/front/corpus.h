// The C fixtures of the parser and the declaration actions: valid sources, and diagnostic
// sources that name the messages they must produce on their first line ("/* expect: 322 334 */").
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace front_test {

inline std::vector<std::string> cFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".c") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<std::string> validSources() {
    std::vector<std::string> files = cFilesIn(ORVANE_FIXTURES_DIR "/compiler/parser/valid");
    for (const std::string& f : cFilesIn(ORVANE_FIXTURES_DIR "/compiler/semantics/valid"))
        files.push_back(f);
    return files;
}

inline std::vector<std::string> diagnosticSources() {
    return cFilesIn(ORVANE_FIXTURES_DIR "/compiler/semantics/diagnostics");
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The numbers a diagnostic fixture expects, in order; empty when it names none.
inline std::vector<int> expectedNumbers(const std::string& path) {
    static const std::regex expectLine(R"(/\* expect:([0-9 ]*)\*/)");
    const std::string text = readText(path);
    std::smatch m;
    std::vector<int> expected;
    if (!std::regex_search(text, m, expectLine)) return expected;
    std::istringstream numbers(m[1].str());
    for (int n; numbers >> n;) expected.push_back(n);
    return expected;
}

inline std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace front_test
