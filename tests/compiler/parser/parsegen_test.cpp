/*
 * Runs the parser generator as a separate program on small grammars and checks what it leaves
 * behind. For each case generate writes the grammar to a folder, runs the command and hands back
 * the exit status with the text of the tables, the report and the errors. The tests search these
 * texts for conflict counts, action names and messages. The case name is also the folder name, so
 * it must be unique.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Generated {
    // The raw result of std::system, whose form depends on the platform; compare it only with 0.
    int status;
    std::string tables;
    std::string report;
    std::string errors;
};

// A file that cannot be opened reads as empty text, which is how a run without tables is
// recognised.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Generated generate(const std::string& name, const std::string& grammar) {
    fs::path dir = fs::current_path() / "parsegen" / name;
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the grammar is on disk before
    // the program starts.
    std::ofstream(dir / "grammar.txt") << grammar;
    // Tables left by an earlier run would make a rejected grammar look accepted.
    fs::remove(dir / "tables.cpp");
    // The quotes keep paths with spaces whole, and the last part sends the error output to a file.
    std::string command = std::string("\"") + PARSEGEN_PROGRAM + "\" \"" +
                          (dir / "grammar.txt").string() + "\" \"" + (dir / "tables.cpp").string() +
                          "\" \"" + (dir / "report.txt").string() + "\" 2> \"" +
                          (dir / "errors.txt").string() + "\"";
    int status = std::system(command.c_str());
    return {status, readAll(dir / "tables.cpp"), readAll(dir / "report.txt"),
            readAll(dir / "errors.txt")};
}

const char* terminals =
    "%terminal 0 \"<error>\"\n%terminal 1 \"x\"\n%terminal 2 \"if\"\n%terminal 3 \"else\"\n"
    "%terminal 4 \"EOF\"\n%terminal 5 \";\"\n";

TEST(Parsegen, CountsAndResolvesConflicts) {
    // The dangling else: one shift/reduce conflict, resolved by shifting.
    Generated dangling = generate("dangling", std::string(terminals) +
                                                  "0 start : s \"EOF\"\n"
                                                  "1 s : \"if\" s\n"
                                                  "2 s : \"if\" s \"else\" s => endIf\n"
                                                  "3 s : \"x\" => leaf 0x10\n");
    ASSERT_EQ(dangling.status, 0) << dangling.errors;
    EXPECT_NE(dangling.report.find("1 shift/reduce and 0 reduce/reduce conflicts"),
              std::string::npos)
        << dangling.report;
    EXPECT_NE(dangling.tables.find("\"endIf\", \"leaf\""), std::string::npos);
    EXPECT_NE(dangling.tables.find("0x10"), std::string::npos);

    // Two rules for the same text: a reduce/reduce conflict, counted.
    Generated twice = generate("twice", std::string(terminals) +
                                            "0 start : s \"EOF\"\n"
                                            "1 s : a\n"
                                            "2 s : b\n"
                                            "3 a : \"x\"\n"
                                            "4 b : \"x\"\n");
    // A conflict is counted in the report but does not make the program fail.
    ASSERT_EQ(twice.status, 0) << twice.errors;
    EXPECT_NE(twice.report.find("0 shift/reduce and 1 reduce/reduce conflicts"), std::string::npos)
        << twice.report;
}

TEST(Parsegen, RejectsBrokenGrammarsWithTheLine) {
    struct Case {
        const char* name;
        std::string grammar;
        const char* error;
    } cases[] = {
        {"unknown-terminal", std::string(terminals) + "0 start : \"y\" \"EOF\"\n",
         "grammar.txt:7: unknown terminal \"y\""},
        {"no-rule", std::string(terminals) + "0 start : s \"EOF\"\n",
         "grammar.txt:7: no rule for s"},
        {"out-of-order", std::string(terminals) + "0 start : \"x\" \"EOF\"\n2 s : \"x\"\n",
         "grammar.txt:8: rules must be numbered in order from 0"},
        {"bad-argument", std::string(terminals) + "0 start : \"x\" \"EOF\" => act 12z\n",
         "grammar.txt:7: not a number: 12z"},
    };
    for (const Case& c : cases) {
        Generated run = generate(c.name, c.grammar);
        EXPECT_NE(run.status, 0) << c.name;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << c.name << ": " << run.errors;
        EXPECT_TRUE(run.tables.empty()) << c.name;
    }
}

}  // namespace
