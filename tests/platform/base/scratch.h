/*
 * Gives tests an empty folder of their own and plain whole-file reading and writing. The folder is
 * named after the running test and is emptied on each call, so it must be requested inside a test
 * and before any files are put there.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A private folder per test case, so cases that CTest runs in parallel never share files; it
// also becomes ORVANE_CONFIG_HOME, the settings folder.
inline std::string scratchFolder() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const char* base = std::getenv("ORVANE_TEST_SCRATCH");
    if (!base) base = std::getenv("ORVANE_CONFIG_HOME");
    // Keeps the original base, because ORVANE_CONFIG_HOME is overwritten below. Without it, the
    // next test in the same process would nest its folder inside this one.
    if (base && !std::getenv("ORVANE_TEST_SCRATCH")) ::setenv("ORVANE_TEST_SCRATCH", base, 1);
    std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : leaf)
        if (c == '/' || c == ' ') c = '_';
    std::string name = (std::filesystem::path(base ? base : "/tmp/orvane-test") / leaf).string();
    std::filesystem::remove_all(name);
    std::filesystem::create_directories(name);
    ::setenv("ORVANE_CONFIG_HOME", name.c_str(), 1);
    return name;
}

// A file that cannot be opened reads as empty text, just like an empty file.
inline std::string readFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Rewrites an existing file in place rather than replacing it. A failed open ends only this
// function, not the calling test.
inline void writeFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
