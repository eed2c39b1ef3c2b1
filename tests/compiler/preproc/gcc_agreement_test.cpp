// The preprocessor beside gcc -E: the same tokens on the standard cases, and the deviations
// that this compiler keeps on purpose.
#include "tests/support/test_files.h"
#include "pp_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

using namespace pctest;

namespace {

// Both output streams are discarded, so only the exit status of the command counts.
bool haveGcc() { return std::system("gcc --version > /dev/null 2>&1") == 0; }

using test_support::readFile;

// Each test has its own files: CTest runs the tests side by side in one folder.
std::optional<std::string> gccPreprocess(const std::string& source) {
    // The name of the running test becomes the base name of the source, output and error files.
    const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    {
        // The inner block closes the stream, so the source is completely written before gcc opens
        // it. Binary mode keeps the line ends as given.
        std::ofstream out(tag + ".c", std::ios::binary);
        out << source;
    }
    // -P leaves out line markers, -undef the system-specific predefined macros and -nostdinc the
    // standard include folders, so that the output depends on the source alone as far as possible.
    const std::string command =
        "gcc -E -P -undef -nostdinc -x c " + tag + ".c -o " + tag + ".i 2> " + tag + ".err";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return readFile(tag + ".i");
}

// The tokens of a preprocessed text, line ends left out, string literals by their bytes.
std::vector<std::string> tokens(const std::string& text) {
    RecordingDiagnostics d;
    Lines lines = Lines::of(text);
    pelcor::Scanner s(d, &lines);
    std::vector<std::string> out;
    for (int k; (k = s.nextToken()) != pelcor::tkEndOfFile;) {
        if (k == pelcor::tkLineEnd) continue;
        // The leading quote keeps a string apart from other tokens: the string "a" becomes a quote
        // followed by a, while the identifier is plain a. Comparing the bytes makes different
        // spellings of the same string equal.
        out.push_back(k == pelcor::tkString ? "\"" + s.token().literal : s.tokenText());
    }
    return out;
}

std::string joined(const std::vector<std::string>& t) {
    std::string s;
    for (const std::string& x : t) s += x + " ";
    return s;
}

}  // namespace

TEST(GccAgreement, StandardCasesGiveTheSameTokens) {
    const std::string source = readFile(ORVANE_FIXTURES_DIR "/compiler/preproc/standard.c");
    ASSERT_FALSE(source.empty());
    PpRun ours(source);
    // The preprocessor runs inside text(), so this call must come before the check of the recorded
    // messages.
    const std::string text = ours.text();
    EXPECT_TRUE(ours.diagnostics.messages.empty());
    EXPECT_EQ(text.find("bad"), std::string::npos);
    for (const char* mark :
         {"defined_ok", "nested_ok", "elif_ok", "undef_ok", "expr_ok", "last line"})
        EXPECT_NE(text.find(mark), std::string::npos) << mark;
    // The skip comes after the checks of our own output, which therefore run on machines without
    // gcc too.
    if (!haveGcc()) GTEST_SKIP() << "gcc is not installed: the comparison with gcc -E is skipped";
    const auto gcc = gccPreprocess(source);
    ASSERT_TRUE(gcc.has_value());
    EXPECT_EQ(joined(tokens(text)), joined(tokens(*gcc))) << "ours:\n"
                                                          << text << "\ngcc:\n"
                                                          << *gcc;
}

TEST(GccAgreement, DeliberateDeviations) {
    struct Case {
        const char* what;
        const char* source;
        const char* ours;
    } cases[] = {
        {"a comment vanishes without a blank", "a/**/b\n", "ab"},
        {"## anywhere in the body stops all argument expansion",
         "#define F(a) [a] p ## q\nF(F(1))\n", "[F(1)] pq"},
        {"__STDC__ is 0", "__STDC__\n", "0"},
        {"__STDC_VERSION__ is 1", "__STDC_VERSION__\n", "1"},
        {"__DATE__ begins with the weekday", "__DATE__\n", "\"Fri Jan  2 2026\""},
    };
    const bool gcc = haveGcc();
    for (const Case& c : cases) {
        PpRun r(c.source);
        // text() ends each program line with a line end, which the table leaves out.
        EXPECT_EQ(r.text(), std::string(c.ours) + "\n") << c.what;
        if (!gcc) continue;
        const auto theirs = gccPreprocess(c.source);
        ASSERT_TRUE(theirs.has_value()) << c.what;
        EXPECT_NE(joined(tokens(*theirs)), joined(tokens(c.ours)))
            << c.what << ": gcc gives the same";
    }
    // Skipping only after the loop lets every case check our side first.
    if (!gcc) GTEST_SKIP() << "gcc is not installed: only our side of the deviations was checked";
}
