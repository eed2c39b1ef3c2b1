#pragma once
// Drives the compiler in process. The steps not built yet are played by a small stand-in whose
// "source" lines ask for diagnostics: "error N [arg]", "warn N", "fatal N [arg]",
// "include NAME", "function NAME", "break", "actions off", "exhaust" (the heap refuses memory);
// any other line is ordinary text.
#include "tests/support/test_files.h"
#include "compiler/driver/options.h"
#include "toolkit/tool_entry.h"
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fixture {

struct CompiledFile {
    std::string name;
    pelcor::CompilerOptions options;
};

using Message = test_support::ToolMessage;

struct Run {
    int result = 0;
    std::string out;
    std::vector<Message> messages;
    std::vector<CompiledFile> compiled;
    std::vector<int> numbers() const;
};

void writeFile(const std::string& path, const std::string& text);
using test_support::readFile;
bool exists(const std::string& path);

// Runs the console entry with argv {"PelcorRabbit", args...}.
Run runConsole(const std::vector<std::string>& args, AssembleCallback assemble = nullptr);
// Runs the host entry with the command line.
Run runHost(const std::string& commandLine);

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh folder of its own, made the current folder.
    std::string folder;

private:
    std::string previous_;
};

}  // namespace fixture
