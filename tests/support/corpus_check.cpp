// Developer tool: builds corpus programs for the target in a folder that is kept, runs them on
// the simulator and lists every line whose value differs from the host's, with its source text.
//   corpus_check [-k folder] [-c option]... program.c ...   (no program: the whole corpus)
// A program named with a folder (e.g. ./try.c) is taken from there instead of the corpus.
// Each -c option goes to the compiler (e.g. -c -OS), so that other code forms can be checked.
#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"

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

std::string hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char cell[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
    text += cell;
  }
  return text;
}

// 0 all right, 1 differences, 2 no run.
int check(const std::string& program, const std::string& keep, const std::vector<std::string>& options) {
  std::string folder = keep + "/" + std::filesystem::path(program).stem().string();
  std::filesystem::create_directories(folder);
  const bool own = program.find('/') != std::string::npos;
  HostRun host = runCorpusOnHost(own ? sourcePath(program) : program, folder, HostBuildKind::Plain);
  if (!host.ok) {
    std::printf("%s: no host results: %s\n", program.c_str(), host.message.c_str());
    return 2;
  }
  std::string file = std::filesystem::path(program).filename().string();
  if (own)
    std::filesystem::copy_file(sourcePath(program), folder + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  TargetBuild build = own ? buildProgramForTarget(file, folder, options) : buildCorpusForTarget(program, folder, options);
  if (!build.ok) {
    std::printf("%s: not built: %s\n", program.c_str(), build.reason.c_str());
    return 2;
  }
  SimResult run = runTargetBuild(build);
  if (run.end != SimEnd::ReachedStop) {
    std::printf("%s: the run %s at pc %04x: %s\n", program.c_str(), simEndName(run.end),
                unsigned(run.registers.pc), run.message.c_str());
    return 2;
  }
  const std::vector<uint8_t>& actual = run.memory[0];
  size_t count = run.word(0, 1);
  std::vector<std::string> lines = sourceLines(program);
  int wrong = 0;
  for (const CorpusRecord& record : host.results.records) {
    size_t end = record.offset + record.bytes.size();
    std::string got = end <= count && end <= actual.size() ? hex(actual.data() + record.offset, record.bytes.size())
                                                           : "(missing)";
    std::string want = hex(record.bytes.data(), record.bytes.size());
    if (got == want) continue;
    ++wrong;
    std::string text = record.line > 0 && size_t(record.line) < lines.size() ? lines[record.line] : "";
    std::printf("%s:%d: expected %s, target %s   %s\n", program.c_str(), record.line, want.c_str(), got.c_str(),
                text.c_str());
  }
  if (count != host.results.bytes.size())
    std::printf("%s: the target recorded %zu bytes, the host %zu\n", program.c_str(), count,
                host.results.bytes.size());
  std::printf("%s: %d of %zu values wrong (files in %s)\n", program.c_str(), wrong, host.results.records.size(),
              folder.c_str());
  return wrong || count != host.results.bytes.size() ? 1 : 0;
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
  for (const std::string& program : programs) worst = std::max(worst, check(program, keep, options));
  return worst;
}
