#include "tests/support/test_files.h"
#include "asm_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assembler/asm.h"
#include "toolkit/tool_entry.h"

extern "C" int dunmarkrabbitx(const char* commandLine, ToolMessageCallback message);

namespace asmtest {

namespace {
Result* current = nullptr;

// CTest runs the cases of this program side by side in one folder: each case works in a folder
// of its own, so their sources and outputs never meet. Some options outlast a run of the
// assembler (-E(, -MB, -Z, the CPU, suppressed warnings...): each case starts with the options a
// fresh process has, whatever the cases before it gave.
class OwnFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        dunmark::A.opt = dunmark::AsmOptions{};
        if (base_.empty()) base_ = std::filesystem::current_path();
        std::filesystem::path dir =
            base_ / (std::string(info.test_suite_name()) + "." + info.name());
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { std::filesystem::current_path(base_); }
    std::filesystem::path base_;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OwnFolder);
    return true;
}();

int callback(int severity, int number, const char* file, int line, const char* text, int tool) {
    (void)tool;
    if (!current) return 0;
    Diag d;
    d.severity = severity;
    d.number = number;
    d.line = line;
    d.file = file ? file : "";
    d.text = text ? text : "";
    current->diags.push_back(d);
    return 0;
}
}  // namespace

bool Result::has(int number) const {
    for (const auto& d : diags)
        if (d.number == number) return true;
    return false;
}

bool Result::hasOn(int number, int line) const {
    for (const auto& d : diags)
        if (d.number == number && d.line == line) return true;
    return false;
}

std::vector<int> Result::numbers() const {
    std::vector<int> n;
    for (const auto& d : diags) n.push_back(d.number);
    return n;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

Result run(const std::string& commandLine) {
    Result r;
    current = &r;
    dunmark::A.run.statementObserver = [&r](const dunmark::StatementBytes& sb) {
        auto& v = r.lineBytes[sb.line];
        v.insert(v.end(), sb.bytes.begin(), sb.bytes.end());
        r.bytes.insert(r.bytes.end(), sb.bytes.begin(), sb.bytes.end());
    };
    r.status = dunmarkrabbitx(commandLine.c_str(), callback);
    dunmark::A.run.statementObserver = nullptr;
    current = nullptr;
    return r;
}

Result assemble(const std::string& text, const std::string& options, const std::string& name) {
    writeFile(name, text);
    return run(name + (options.empty() ? "" : " " + options));
}

std::vector<uint8_t> hexBytes(const std::string& text) {
    std::vector<uint8_t> out;
    std::istringstream ss(text);
    std::string b;
    while (ss >> b) out.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
    return out;
}

}  // namespace asmtest
