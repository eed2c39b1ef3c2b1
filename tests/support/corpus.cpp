#include "tests/support/corpus.h"

#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace test_support {

namespace {

std::string hexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char cell[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
    text += cell;
  }
  return text;
}

}  // namespace

std::string corpusFolder() { return std::string(ORVANE_FIXTURES_DIR) + "/programs"; }

std::vector<std::string> corpusPrograms() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(corpusFolder(), ec))
    if (entry.is_regular_file() && entry.path().extension() == ".c") names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string findHostCompiler() {
  for (const char* path : {"/usr/bin/gcc", "/usr/bin/cc", "/usr/local/bin/gcc"})
    if (std::filesystem::exists(path)) return path;
  return "";
}

bool parseHostOutput(const std::string& text, CorpusResults& results, std::string& error) {
  results = CorpusResults();
  std::istringstream in(text);
  bool ended = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "R") {
      CorpusRecord record;
      std::string hex;
      if (!(fields >> record.offset >> record.line >> hex) || hex.empty() || hex.size() % 2 != 0 ||
          record.offset != results.bytes.size()) {
        error = "malformed record line: " + line;
        return false;
      }
      for (size_t i = 0; i < hex.size(); i += 2) record.bytes.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
      results.bytes.insert(results.bytes.end(), record.bytes.begin(), record.bytes.end());
      results.records.push_back(std::move(record));
    } else if (kind == "END") {
      size_t count = 0;
      if (!(fields >> count) || count != results.bytes.size()) {
        error = "the end line does not match the records: " + line;
        return false;
      }
      ended = true;
    } else if (!kind.empty()) {
      error = "unexpected output line: " + line;
      return false;
    }
  }
  if (!ended) error = "the program's output has no END line";
  return ended;
}

HostRun runCorpusOnHost(const std::string& program, const std::string& workFolder, HostBuildKind kind) {
  HostRun run;
  std::string compiler = findHostCompiler();
  if (compiler.empty()) {
    run.message = "no host C compiler (gcc)";
    return run;
  }
  std::string stem = std::filesystem::path(program).stem();
  std::string executable =
      workFolder + "/" + stem + (kind == HostBuildKind::Plain ? "-host" : "-host-checked");
  // Strict C90, so that the corpus stays within the C the target compiler reads; wrapping signed
  // arithmetic, as the target computes it.
  std::vector<std::string> args = {"-std=c90", "-pedantic-errors", "-Wall", "-Wextra",
                                   "-Wno-missing-field-initializers", "-Werror", "-fwrapv"};
  if (kind == HostBuildKind::Plain) {
    args.push_back("-O0");
  } else {
    args.insert(args.end(), {"-O2", "-fsanitize=undefined,float-cast-overflow", "-fno-sanitize-recover=all"});
  }
  args.insert(args.end(), {"-I" + corpusFolder(), "-DCORPUS_PROGRAM=\"" + program + "\"",
                           corpusFolder() + "/host/host_main.c", "-o", executable});
  ProgramRun build = runProgramCaptured(compiler, args, workFolder);
  if (build.status != 0) {
    run.message = "the host build of " + program + " failed:\n" + build.out + build.err;
    return run;
  }
  ProgramRun result = runProgramCaptured(executable, {}, workFolder);
  if (result.status != 0) {
    run.message = program + " ended with status " + std::to_string(result.status) + " on the host:\n" +
                  result.out + result.err;
    return run;
  }
  std::string error;
  if (!parseHostOutput(result.out, run.results, error)) {
    run.message = program + ": " + error;
    return run;
  }
  run.ok = true;
  return run;
}

std::string compareWithHost(const std::string& program, const CorpusResults& expected,
                            const std::vector<uint8_t>& actual, size_t count) {
  for (const CorpusRecord& record : expected.records) {
    size_t end = record.offset + record.bytes.size();
    if (end > count || end > actual.size())
      return program + ": the target recorded " + std::to_string(count) + " bytes; the value of line " +
             std::to_string(record.line) + " (offset " + std::to_string(record.offset) + ") is missing";
    if (!std::equal(record.bytes.begin(), record.bytes.end(), actual.begin() + record.offset))
      return program + " line " + std::to_string(record.line) + " (offset " + std::to_string(record.offset) +
             "): expected " + hexBytes(record.bytes.data(), record.bytes.size()) + ", the target computed " +
             hexBytes(actual.data() + record.offset, record.bytes.size()) + " (bytes in memory order)";
  }
  if (count != expected.bytes.size())
    return program + ": the target recorded " + std::to_string(count) + " bytes, the host " +
           std::to_string(expected.bytes.size());
  return "";
}


TargetBuild buildCorpusForTarget(const std::string& program, const std::string& workFolder) {
  (void)program;
  (void)workFolder;
  TargetBuild build;
  std::vector<std::string> missing;
  for (const char* tool : {"PelcorRabbit", "DunmarkRabbit", "Brantel"})
    if (!std::filesystem::exists(std::string(ORVANE_BIN_DIR) + "/" + tool)) missing.push_back(tool);
  if (!missing.empty()) {
    build.reason = "the target build needs";
    for (const std::string& tool : missing) build.reason += " " + tool;
    build.reason += " in " + std::string(ORVANE_BIN_DIR);
  } else {
    build.reason =
        "building C programs for the target waits for the compiler's code generator, the start-up "
        "code and the run-time library";
  }
  return build;
}

std::string checkCorpusOnTarget(const std::string& program, const TargetBuild& build, const CorpusResults& expected) {
  SimRequest request;
  request.imageFile = build.imageFile;
  request.entry = build.entry;
  request.stopAt = build.exitAddress;
  request.stepLimit = 50'000'000;
  request.reads = {{build.resultsAddress, 1024}, {build.countAddress, 2}, {build.overflowAddress, 1}};
  SimResult run = runOnSimulator(request);
  if (run.end != SimEnd::ReachedStop)
    return program + ": the run " + simEndName(run.end) + " at pc " + std::to_string(run.registers.pc) + ": " +
           run.message;
  if (run.byte(0, 2) != 0) return program + ": the results area overflowed";
  return compareWithHost(program, expected, run.memory[0], run.word(0, 1));
}

}  // namespace test_support
