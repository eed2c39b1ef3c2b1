// The host entry with damaged command lines, option files, MAKE files and sources. A run that
// loops is cut off by the message callback, so such a fault fails its case instead of hanging.
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Thrown by the callbacks in this test to leave a run from the inside. It carries no data, since
// the tests only look at what the entry returns afterwards and at how many messages were stored.
struct RunawayRun {};

// The message that passes the limit is stored before the throw, so a runaway run leaves 2001
// entries and fails the size check in run, while a run that ends with exactly 2000 passes.
constexpr std::size_t MessageLimit = 2000;

struct Message {
    int severity;
    int number;
};

// The callback signature has no parameter for user data, so record finds its list through this
// pointer. It is set only while run is inside the entry and is null at other times, so record must
// not be called outside that span.
std::vector<Message>* recorded = nullptr;

int record(int severity, int number, const char*, int, const char*, int) {
    recorded->push_back({severity, number});
    // The entry catches everything, so this ends a run that would never end by itself.
    if (recorded->size() > MessageLimit) throw RunawayRun{};
    return 0;
}

void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// Makes control bytes visible in failure messages, so that byte 0x1A is shown as \x1A. The text is
// cut after 300 bytes because random command lines can hold names of more than a thousand
// characters.
std::string printable(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that 0xFF splits into the digit indexes 15 and 15. Where
    // char is signed it would be negative and index before the start of the digit table.
    for (unsigned char c : s.substr(0, 300)) {
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

class CompilerHostEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps gtest from running the test body, so run can call
        // entry_ without testing it for null.
        ASSERT_TRUE(host_.loaded()) << host_.loadError();
        entry_ = host_.entry<HostEntry>("pelcorrabbitx");
        ASSERT_NE(entry_, nullptr);
    }

    // The run must end on its own, with fewer messages than the limit.
    int run(const std::string& commandLine) {
        // The list is cleared before the run and not after it, so a test can still count this
        // run's messages once run has returned.
        messages.clear();
        recorded = &messages;
        const int result = entry_(commandLine.c_str(), record);
        recorded = nullptr;
        // The entry catches the throw of record and returns as for any other run, so the number of
        // stored messages is what tells a runaway run apart.
        EXPECT_LE(messages.size(), MessageLimit) << "runaway run for: " << printable(commandLine);
        return result;
    }
    int count(int number) const {
        int n = 0;
        for (const Message& m : messages) n += m.number == number;
        return n;
    }

    std::vector<Message> messages;

private:
    test_support::ToolHost host_{"libPelcorRabbit.so"};
    HostEntry entry_ = nullptr;
};

}  // namespace

// Line ends and end-of-file marks inside a command line separate words like blanks.
TEST_F(CompilerHostEntry, LineEndsInTheCommandLineSeparateWords) {
    // The rows rely on a.c and b.c not existing: each word taken as a source then gives one
    // message 1004, and the count shows how the line was split.
    struct Case {
        const char* commandLine;
        int missingSources;
    };
    // In "a.c\r\nb.c\r\n" the line ends must neither stick to a name nor add an empty third
    // source, so two messages are due. In "'a.c\nb.c" the line end also closes the open quote,
    // which would otherwise join both names into one.
    const Case cases[] = {
        {"a.c\nb.c", 2},  {"a.c\r\nb.c\r\n", 2}, {"\n\n-P\na.c", 1}, {"a.c\x1a", 1},
        {"'a.c\nb.c", 2}, {"-P\r", 0},           {"\r\n", 0},        {"a.c,\nb.c", 2},
    };
    for (const Case& c : cases) {
        const int result = run(c.commandLine);
        EXPECT_EQ(count(1004), c.missingSources) << printable(c.commandLine);
        // For a line without a source the result is compared with itself, so the return value is
        // fixed only where a source is missing, at 0xFFFF.
        EXPECT_EQ(result, c.missingSources ? 0xFFFF : result) << printable(c.commandLine);
    }
}

// Nesting a line can hold without limit is cut off with a diagnostic, before the stack runs out.
TEST_F(CompilerHostEntry, DeeplyNestedConditionExpressionsAreRefused) {
    const std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
    std::string negations;
    // The blank after each minus keeps two neighbours from being read as one decrement token, so
    // every minus adds a level of its own.
    for (int i = 0; i < 20000; ++i) negations += "- ";
    // The conditionals nest in their middle operand. With two levels the text would be 1?1?1:1:1,
    // so the parser must hold all 10000 open before it meets the first colon.
    std::string chain;
    for (int i = 0; i < 10000; ++i) chain += "1?";
    chain += "1";
    for (int i = 0; i < 10000; ++i) chain += ":1";
    struct Case {
        std::string condition;
        int error;
    };
    // The last row guards the other side of the limit: 200 parentheses around a 2 must still be
    // evaluated without error 510.
    const Case cases[] = {{deep, 510},
                          {negations + "1", 510},
                          {chain, 510},
                          {std::string(200, '(') + "2" + std::string(200, ')') + " == 2", 0}};
    for (const Case& c : cases) {
        write("deep.c", "#if " + c.condition + "\nint x;\n#endif\n");
        run("-P deep.c");
        // Exactly one 510 is expected for a refused condition, so reporting it again at each level
        // while the nesting unwinds would fail too.
        EXPECT_EQ(count(510), c.error ? 1 : 0) << c.condition.substr(0, 40);
    }
}

namespace {

// Pieces of C, directives and macro definitions, with the kinds of damage real files carry.
const char* const sourcePieces[] = {
    "#define ",
    "#undef ",
    "#if ",
    "#ifdef ",
    "#ifndef ",
    "#elif ",
    "#else",
    "#endif",
    "#include ",
    "#asm",
    "#endasm",
    "#pragma ",
    "#error ",
    "#line ",
    "#",
    "##",
    "defined(",
    "__VA_ARGS__",
    "...",
    "\"inc.h\"",
    "<inc.h>",
    "\"nothere.h\"",
    "F(",
    "F(a,b)",
    "G",
    "A",
    "(",
    ")",
    ",",
    ";",
    "{",
    "}",
    "[",
    "]",
    "int ",
    "char *",
    "struct s ",
    "typedef ",
    "static ",
    "return ",
    "x",
    "y",
    "=",
    "+",
    "-",
    "*",
    "/",
    "?",
    ":",
    "<<",
    "0x",
    "0xFFFFFFFFFFFF",
    "1.5e999",
    "'a'",
    "'",
    "\"",
    "\"s\\\"\"",
    "/*",
    "*/",
    "//",
    "\\",
    "\\\n",
    "?\?=",
    "\n",
    "\n",
    "\n",
    " ",
    "\t",
    "\r\n",
    "\r",
    "" /* a NUL byte */,
    "\x1a",
    "\x01",
    "\xff",
    "\xef\xbb\xbf",
    "nodebug ",
    "asm ",
    "__LINE__",
    "__FILE__",
    "__DATE__",
};

// Gives 1023 to 1222 copies of one random lower-case letter, which is a valid identifier when it
// stands alone.
std::string longName(std::mt19937& random) {
    return std::string(1023 + random() % 200, static_cast<char>('a' + random() % 26));
}

std::string randomSource(std::mt19937& random, int pieces) {
    std::string text;
    for (int n = 0; n < pieces; ++n) {
        // The three values past the table stand for one long name and two chances of a random
        // byte. An entry that occurs more than once in the table, such as the line end, is drawn
        // more often.
        const unsigned k = random() % (std::size(sourcePieces) + 3);
        if (k < std::size(sourcePieces)) {
            // A NUL cannot be carried by a plain C string, so an empty table entry stands for it
            // and is replaced by a string of length one.
            const std::string piece = sourcePieces[k];
            text += piece.empty() ? std::string(1, '\0') : piece;
        } else if (k == std::size(sourcePieces)) {
            text += longName(random);
        } else {
            text += static_cast<char>(random() % 256);
        }
    }
    return text;
}

}  // namespace

// Random sources through -P and through the whole compile; includes nest, long names, NUL bytes,
// binary junk and files without a final line end among them.
TEST_F(CompilerHostEntry, RandomSourcesEndWithDiagnostics) {
    // The seed is fixed, so the same build repeats the same rounds and the round number in a
    // failure is enough to find the case again.
    std::mt19937 random(20261221);
    const char* const commandLines[] = {"-P main.c", "-P- -E main.c", "main.c", "-S -Ot main.c",
                                        "-Y -E* main.c"};
    for (int round = 0; round < 120; ++round) {
        // These definitions give the random pieces something to expand: A names itself and leaves
        // the call of F open, so its arguments must come from whatever text follows.
        const std::string prefix =
            "#define F(a, ...) a F(__VA_ARGS__) #a\n#define G(x) x##x G\n#define A A F(\n";
        write("main.c", prefix + randomSource(random, 1 + static_cast<int>(random() % 80)));
        // The file includes itself after its #endif, outside the guard, so the guard does not end
        // the nesting and the compiler has to.
        write("inc.h", "#ifndef INC\n#define INC\n" +
                           randomSource(random, static_cast<int>(random() % 30)) +
                           "\n#endif\n#include \"inc.h\"\n");
        const std::string commandLine = commandLines[random() % std::size(commandLines)];
        run(commandLine);
        // Stopping at the first failed round leaves its main.c and inc.h on disk, where the next
        // round would overwrite them.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round << " with " << commandLine;
            return;
        }
    }
}

// Random command lines, option files and MAKE files.
TEST_F(CompilerHostEntry, RandomCommandLinesAndArgumentFilesEnd) {
    static const char* const words[] = {
        "-P",
        "-P-",
        "-E",
        "-E(",
        "-E*",
        "-E-",
        "-S",
        "-S*",
        "-SA",
        "-S-",
        "-Q",
        "-V",
        "-VM",
        "-W",
        "-WE",
        "-W999",
        "-W99999999999",
        "-Y",
        "-YK",
        "-YD",
        "-Z",
        "-N",
        "-A",
        "-AD",
        "-!",
        "-*O",
        "-D",
        "-D=",
        "-DA",
        "-DA=1",
        "-D-",
        "-U",
        "-UA",
        "-U__LINE__",
        "-I",
        "-I-",
        "-Iinc",
        "-H",
        "-Hout",
        "-Hx.obj",
        "-O",
        "-Oabc",
        "-OO",
        "-OO99",
        "-OOA-",
        "-OJ9",
        "-CT",
        "-CT38",
        "-CTF40",
        "-C",
        "-",
        "--",
        "-\x01",
        ",",
        ",,",
        "'",
        "''",
        "'a b.c'",
        "main.c",
        "main",
        "nothere.c",
        "@opts",
        "@opts.txt",
        "@make",
        "@make.mak",
        "@nothere.txt",
        "@",
        "@@",
        "\n",
        "\r",
        "\t",
        "\x1a",
        "main.c:",
        "main.c: inc.h",
        ";",
    };
    auto line = [&](std::mt19937& random, int count) {
        std::string text;
        for (int n = 0; n < count; ++n) {
            if (random() % 20 == 0)
                text += longName(random);
            else
                text += words[random() % std::size(words)];
            // One word in four gets no blank after it and runs into the next, so "-D" and "main.c"
            // can also arrive as "-Dmain.c".
            if (random() % 4) text += ' ';
        }
        return text;
    };
    std::mt19937 random(4242);
    write("main.c", "int x;\n");
    write("inc.h", "int y;\n");
    for (int round = 0; round < 150; ++round) {
        // The words include @opts and @make, so an argument file can name itself or the other one,
        // and the run must end all the same.
        write("opts.txt",
              line(random, static_cast<int>(random() % 12)) + (random() % 2 ? "\n" : ""));
        std::string make;
        for (int n = static_cast<int>(random() % 4); n > 0; --n)
            make += line(random, static_cast<int>(random() % 8)) + "\n";
        write("make.mak", make);
        const std::string commandLine = line(random, 1 + static_cast<int>(random() % 10));
        run(commandLine);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

namespace {

// Ends a run at its first message. It leaves recorded alone, which is null when the entry is
// called without run.
int throwingCallback(int, int, const char*, int, const char*, int) { throw RunawayRun{}; }

}  // namespace

// Whatever ends a run early inside an include file, the next run of the loaded library starts
// clean: nothing of the abandoned run's files is read again.
TEST_F(CompilerHostEntry, RunEndedInsideAnIncludeLeavesNothingOpen) {
    write("inc.h", "#error stop here\nint y;\n");
    write("main.c", "#include \"inc.h\"\nint x;\n");
    write("ok.c", "int z;\n");
    test_support::ToolHost host("libPelcorRabbit.so");
    auto entry = host.entry<HostEntry>("pelcorrabbitx");
    ASSERT_NE(entry, nullptr);
    // The #error line sends its message while inc.h is still open, so the throw abandons the run
    // in the middle of the include.
    EXPECT_EQ(entry("-P main.c", throwingCallback), 0xFFFF);
    // If anything of inc.h were read again, its #error would add a message here, or its text would
    // take the place of ok.c's in the output checked below.
    run("-P ok.c");
    EXPECT_EQ(messages.size(), 0u);
    std::ifstream out("ok.ppc");
    std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("int z;"), std::string::npos) << text;
}
