// A folder of its own for the running test case.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test_support {

// "Suite.Case" in the current folder, emptied: cases that CTest runs in parallel, and runs one
// after another, never see each other's files.
inline std::filesystem::path freshCaseFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder = std::filesystem::current_path() /
                                   (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace test_support
