// Where tests find the independent reference tables (instruction encodings).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// The full name of a reference table, or empty when it is not there. ORVANE_REFERENCE_DIR in the
// environment overrides the folder found at configure time.
inline std::string referenceTable(const std::string& name) {
  std::filesystem::path folder = ORVANE_REFERENCE_DIR;
  if (const char* chosen = std::getenv("ORVANE_REFERENCE_DIR"); chosen && *chosen) folder = chosen;
  if (folder.empty()) return "";
  std::filesystem::path file = folder / "encodings" / name;
  return std::filesystem::exists(file) ? file.string() : "";
}

// A missing table skips the test on a developer's machine; in CI, where the tables are laid out
// beside the clone, it is a failure, so the check can never pass by reading nothing.
#define ORVANE_REQUIRE_REFERENCE(path, name)                                                  \
  do {                                                                                      \
    if ((path).empty()) {                                                                   \
      if (std::getenv("CI")) FAIL() << "reference table " << (name) << " not found";        \
      GTEST_SKIP() << "no reference table " << (name) << " (set ORVANE_REFERENCE_DIR)";     \
    }                                                                                       \
  } while (0)

}  // namespace test_support
