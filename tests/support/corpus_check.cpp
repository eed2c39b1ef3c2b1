// Developer tool: builds corpus programs for the target in a folder that is kept, runs them on
// the simulator and lists every line whose value differs from the host's, with its source text.
//   corpus_check [-k folder] [-c option]... program.c ...   (no program: the whole corpus)
// A program named with a folder (e.g. ./try.c) is taken from there instead of the corpus.
// Each -c option goes to the compiler (e.g. -c -OS), so that other code forms can be checked.
#include "tests/support/corpus.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// The program's source: a corpus program by its name, or any file by its path.
std::string sourcePath(const std::string& program) {
    return program.find('/') == std::string::npos ? corpusFolder() + "/" + program
                                                  : std::filesystem::absolute(program).string();
}

std::vector<std::string> sourceLines(const std::string& program) {
    std::vector<std::string> lines(1);
    std::ifstream in(sourcePath(program));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// 0 all right, 1 differences, 2 no run.
int check(const std::string& program, const std::string& keep,
          const std::vector<std::string>& options) {
    std::string folder = keep + "/" + std::filesystem::path(program).stem().string();
    std::filesystem::create_directories(folder);
    std::string file = std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(sourcePath(program), folder + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
    BothWaysCheck run = checkBothWays(file, folder, options);
    if (!run.ran) {
        std::printf("%s: %s\n", program.c_str(), run.message.c_str());
        return 2;
    }
    std::vector<std::string> lines = sourceLines(program);
    for (const CorpusDifference& d : run.differences) {
        std::string text = d.line > 0 && size_t(d.line) < lines.size() ? lines[d.line] : "";
        std::printf("%s:%d: expected %s, target %s   %s\n", program.c_str(), d.line,
                    d.expected.c_str(), d.actual.empty() ? "(missing)" : d.actual.c_str(),
                    text.c_str());
    }
    if (run.targetCount != run.expected.bytes.size())
        std::printf("%s: the target recorded %zu bytes, the host %zu\n", program.c_str(),
                    run.targetCount, run.expected.bytes.size());
    std::printf("%s: %zu of %zu values wrong (files in %s)\n", program.c_str(),
                run.differences.size(), run.expected.records.size(), folder.c_str());
    return !run.differences.empty() || run.targetCount != run.expected.bytes.size() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string keep = "/tmp/corpus-check";
    std::vector<std::string> programs, options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-k" && i + 1 < argc) {
            keep = argv[++i];
        } else if (arg == "-c" && i + 1 < argc) {
            options.push_back(argv[++i]);
        } else {
            programs.push_back(arg.find('/') == std::string::npos || !std::filesystem::exists(arg)
                                   ? std::filesystem::path(arg).filename().string()
                                   : arg);
        }
    }
    if (programs.empty()) programs = corpusPrograms();
    keep = std::filesystem::absolute(keep).string();
    int worst = 0;
    for (const std::string& program : programs)
        worst = std::max(worst, check(program, keep, options));
    return worst;
}
