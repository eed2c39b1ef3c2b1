// Where tests find the independent reference tables (instruction encodings).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// The full name of a reference table (tests/fixtures/reference), or empty when it is not there.
// ORVANE_REFERENCE_DIR in the environment points the tests at another copy of the tables.
inline std::string referenceTable(const std::string& name) {
    std::filesystem::path folder = ORVANE_REFERENCE_DIR;
    if (const char* chosen = std::getenv("ORVANE_REFERENCE_DIR"); chosen && *chosen)
        folder = chosen;
    if (folder.empty()) return "";
    std::filesystem::path file = folder / "encodings" / name;
    return std::filesystem::exists(file) ? file.string() : "";
}

// The tables are part of the clone, so a missing one is a failure: the check can never pass by
// reading nothing.
#define ORVANE_REQUIRE_REFERENCE(path, name)                                        \
    do {                                                                            \
        if ((path).empty()) FAIL() << "reference table " << (name) << " not found"; \
    } while (0)

// One row of a table: the instruction as the table writes it, and its bytes.
struct ReferenceRow {
    std::string text;
    std::vector<uint8_t> bytes;
};

inline std::vector<ReferenceRow> readReferenceRows(const std::string& file) {
    std::vector<ReferenceRow> rows;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        ReferenceRow row{line.substr(0, tab), {}};
        std::istringstream hex(line.substr(tab + 1));
        for (std::string b; hex >> b;)
            row.bytes.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace test_support
