/*
 * Compiles every .c file of two fixture folders and compares the messages with what is expected.
 * One folder must give no messages; in the other, each file carries its own list of numbers. A new
 * fixture therefore needs no change here.
 */
#include <filesystem>
#include <regex>

#include "semantics_fixture.h"

namespace pelcor::test {
namespace {

std::vector<std::filesystem::path> filesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".c") files.push_back(entry.path());
    // A directory iterator returns entries in no fixed order; sorting makes every run report in
    // the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Every source of the valid corpus compiles without a single message.
TEST(Corpus, ValidSourcesGiveNoDiagnostics) {
    const auto files = filesIn(ORVANE_FIXTURES_DIR "/compiler/semantics/valid");
    // With no files the loop would check nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        Compilation c;
        c.compile(readFile(file.string()));
        EXPECT_TRUE(c.parser.accepted()) << file.filename();
        EXPECT_EQ(c.sink.text(), "") << file.filename();
    }
}

// Each diagnostic fixture names the messages it must produce, in order, on its first line:
// "/* expect: 322 334 */".
TEST(Corpus, EachDiagnosticFixtureGivesItsMessages) {
    const auto files = filesIn(ORVANE_FIXTURES_DIR "/compiler/semantics/diagnostics");
    ASSERT_FALSE(files.empty());
    const std::regex expectLine(R"(/\* expect:([0-9 ]*)\*/)");
    for (const auto& file : files) {
        const std::string text = readFile(file.string());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, expectLine)) << file.filename();
        std::vector<int> expected;
        std::istringstream numbers(m[1].str());
        for (int n; numbers >> n;) expected.push_back(n);
        Compilation c;
        c.compile(text);
        // Whole lists are compared, so extra, absent or reordered messages all fail.
        EXPECT_EQ(c.sink.numbers(), expected) << file.filename() << "\n" << c.sink.text();
    }
}

}  // namespace
}  // namespace pelcor::test
