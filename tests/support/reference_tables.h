// Where tests find the independent reference tables (instruction encodings, clock cycles).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// The full name of a reference table (tests/fixtures/reference), or empty when it is not there.
// ORVANE_REFERENCE_DIR in the environment points the tests at another copy of the tables.
inline std::string referenceTable(const std::string& name,
                                  const std::string& kind = "encodings") {
    std::filesystem::path folder = ORVANE_REFERENCE_DIR;
    if (const char* chosen = std::getenv("ORVANE_REFERENCE_DIR"); chosen && *chosen)
        folder = chosen;
    if (folder.empty()) return "";
    std::filesystem::path file = folder / kind / name;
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

// A table of clock cycles (tests/fixtures/reference/cycles): its rows by form key, each a map
// from column name to the cell ("" when empty).
using CycleTable = std::map<std::string, std::map<std::string, std::string>>;
inline CycleTable readCycleTable(const std::string& file) {
    CycleTable rows;
    std::ifstream in(file);
    auto cells = [](const std::string& line) {
        std::vector<std::string> out(1);
        for (char c : line)
            if (c == '\t')
                out.emplace_back();
            else
                out.back().push_back(c);
        return out;
    };
    std::string line;
    if (!std::getline(in, line)) return rows;
    std::vector<std::string> header = cells(line);
    while (std::getline(in, line)) {
        std::vector<std::string> c = cells(line);
        c.resize(header.size());
        auto& row = rows[c[0]];
        for (size_t i = 0; i < header.size(); ++i) row[header[i]] = c[i];
    }
    return rows;
}

// The count a cycle table gives for a form: `prefix`_cycles, _not_taken and the per-iteration
// column; a conditional form without a not-taken count costs the same either way. Zero counts
// when the columns are empty.
struct TableCycles {
    unsigned count = 0, notTaken = 0, perIteration = 0;
    bool operator==(const TableCycles&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const TableCycles& c) {
    return o << c.count << " (not taken " << c.notTaken << ", per iteration " << c.perIteration
             << ")";
}
inline TableCycles tableCycles(const std::map<std::string, std::string>& row,
                               const std::string& prefix, bool conditional) {
    auto number = [&](const std::string& column) -> unsigned {
        auto it = row.find(prefix + column);
        return it == row.end() || it->second.empty() ? 0u
                                                     : static_cast<unsigned>(std::stoul(it->second));
    };
    TableCycles t{number("_cycles"), number("_not_taken"), number("_per_iteration")};
    if (!t.perIteration) t.perIteration = number("_per_extra_iteration");
    if (conditional && !t.notTaken) t.notTaken = t.count;
    return t;
}

}  // namespace test_support
