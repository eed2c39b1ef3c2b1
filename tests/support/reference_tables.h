// Where tests find the independent reference tables (instruction encodings).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace test_support
