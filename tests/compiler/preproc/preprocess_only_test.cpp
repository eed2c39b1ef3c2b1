// The -P path end to end: the console program writes the preprocessed file.
#include "tests/support/test_files.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps each \n as one byte on every platform, so the source the program reads is
// exactly the string in the test. The stream closes on return, so the file is complete before
// compile() starts the program.
void writeFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

using test_support::readFile;

// Runs the program through the shell and returns the status of std::system; the tests compare it
// only with 0. The order of the redirections matters: stdout goes to the console file first, then
// 2>&1 sends stderr to the same place, so messages on either stream can be searched there.
int compile(const std::string& arguments, const std::string& console) {
    const std::string command =
        std::string(ORVANE_BIN_DIR) + "/PelcorRabbit " + arguments + " > " + console + " 2>&1";
    return std::system(command.c_str());
}

}  // namespace

TEST(PreprocessOnly, WritesNumberedLinesAndIncludeBoundaries) {
    writeFile("pp_inc.h", "#define N 3\nint inc;\n");
    writeFile(
        "pp_main.c",
        "#include \"pp_inc.h\"\n#define SQ(x) ((x)*(x))\nint a = SQ(N);\n#asm\n  ld hl,N\n#endasm\n"
        "int b = 70000;\n");
    ASSERT_EQ(compile("-P pp_main.c", "pp_console.txt"), 0) << readFile("pp_console.txt");
    const std::string out = readFile("pp_main.ppc");
    EXPECT_NE(out.find("File: "), std::string::npos) << out;
    EXPECT_NE(out.find("pp_inc.h\n   2: int inc;\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   3: int a = ((3)*(3));\r\n   5:   ld hl,3\r\n   7: int b = 70000;\r\n"),
              std::string::npos)
        << out;

    // With -P- the numbers and the "File: " lines are gone. It writes the same pp_main.ppc again,
    // so the first output has to be read before this call.
    ASSERT_EQ(compile("-P- pp_main.c", "pp_console.txt"), 0);
    EXPECT_EQ(readFile("pp_main.ppc"),
              "int inc;\r\nint a = ((3)*(3));\r\n  ld hl,3\r\nint b = 70000;\r\n");
}

TEST(PreprocessOnly, MessagesKeepTheirLinePast65535) {
    std::string big(70000, '\n');
    big += "#bogus\n#if 99999999999\n";
    writeFile("pp_big.c", big);
    // The status is not checked because this run is meant to end in a fatal error.
    compile("-P pp_big.c", "pp_big.txt");
    const std::string console = readFile("pp_big.txt");
    EXPECT_NE(console.find("pp_big.c[70001] - Error 500: 'bogus' is not a preprocessor directive."),
              std::string::npos)
        << console;
    EXPECT_NE(
        console.find("pp_big.c[70002] - Warning 791: Constant exceeds 32 bits and is truncated."),
        std::string::npos)
        << console;
    // The console wraps this one after "at".
    EXPECT_NE(
        console.find(
            "pp_big.c[70002] - Fatal error 1002: Unexpected end of file in #if... started at"),
        std::string::npos)
        << console;
    EXPECT_NE(console.find("line 70002."), std::string::npos) << console;
}

TEST(PreprocessOnly, LineCommentJoinIsReportedAtTheComment) {
    writeFile("pp_join.c", "#define A 1\n\nint a; // note \\\n  still comment\nint b;\n");
    ASSERT_EQ(compile("-P- pp_join.c", "pp_join.txt"), 0);
    const std::string console = readFile("pp_join.txt");
    EXPECT_NE(console.find("pp_join.c[3] - Warning 908"), std::string::npos) << console;
    EXPECT_EQ(readFile("pp_join.ppc"), "int a; \r\nint b;\r\n");
}

// -P evaluates #if lines as a compile does: sizes and casts are known, floating constants keep
// their value, and a division in an operand that is not evaluated is no error.
TEST(PreprocessOnly, ConditionsAreEvaluatedAsInACompile) {
    // (char)257 keeps the low 8 bits and gives 1, and 0.25 counts as true only if it is not cut to
    // an integer. N is not defined, so 100 / N would divide by 0 if the right side of && were
    // evaluated.
    writeFile("pp_if.c",
              "#if sizeof(long) == 4 && (char)257 == 1 && 0.25\nsized\n#endif\n"
              "#if defined(N) && 100 / N > 3\nnever\n#else\nguarded\n#endif\n");
    ASSERT_EQ(compile("-P- pp_if.c", "pp_console.txt"), 0) << readFile("pp_console.txt");
    EXPECT_EQ(readFile("pp_if.ppc"), "sized\r\nguarded\r\n");
}
