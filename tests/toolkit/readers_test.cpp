/*
 * Checks how the tools read their inputs: packed DOS time stamps, path names, quoted words, option
 * files and make lines, and how they decide whether an object file is out of date. Most tests run
 * a table of cases through one function. The file tests write small inputs into the current folder
 * and read them back through the tool code. The object file tests build on the stamps, since an
 * object is judged by comparing the stamps recorded in it with those of the sources.
 */
#include "toolkit/dos_stamp.h"
#include "toolkit/indirect_file.h"
#include "toolkit/make_file.h"
#include "toolkit/path_names.h"
#include "platform/base/file_system.h"
#include "tests/support/fake_object_file.h"

#include <gtest/gtest.h>

#include <fstream>

using test_support::FakeModule;
using test_support::writeFakeObject;

namespace {
// Packs the fields from the year downwards, so a later time is a larger number. The last field
// counts steps of two seconds, 0 to 29. For 1 January 2020, 0:00, the parts 40 << 25, 1 << 21 and
// 1 << 16 give 0x50210000.
constexpr std::uint32_t stamp(int year, int month, int day, int hour, int minute, int second2) {
    return static_cast<std::uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                                      minute << 5 | second2);
}
}  // namespace

TEST(DosStampCompare, ComparesFieldsFromYearToSeconds) {
    // The result is 1 just when a is later than b; equal stamps give 0. In the first case every
    // lower field of b is at least as large as that of a, so the year has to decide.
    struct Case {
        std::uint32_t a, b;
        int newer;
    } cases[] = {
        {stamp(2020, 1, 1, 0, 0, 0), stamp(2019, 12, 31, 23, 59, 29), 1},
        {stamp(2020, 5, 1, 0, 0, 0), stamp(2020, 4, 30, 0, 0, 0), 1},
        {stamp(2020, 5, 1, 10, 0, 1), stamp(2020, 5, 1, 10, 0, 0), 1},
        {stamp(2020, 5, 1, 10, 0, 0), stamp(2020, 5, 1, 10, 0, 0), 0},
        {stamp(2020, 5, 1, 9, 59, 29), stamp(2020, 5, 1, 10, 0, 0), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool::isNewerDosStamp(&c.a, &c.b), c.newer) << std::hex << c.a;
    unsigned char bytes[4];
    // The lowest byte is stored first, whatever the byte order of the machine.
    tool::writeDosStamp(bytes, 0x12345678);
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(tool::readDosStamp(bytes), 0x12345678u);
}

// A dot in a folder name is no extension: "dir.x/main" gets ".c" appended and is not cut at "dir".
TEST(PathNames, ExtensionsBelongToTheLastPart) {
    EXPECT_EQ(tool::replaceExtension("main", ".c"), "main.c");
    EXPECT_EQ(tool::replaceExtension("dir.x/main", ".c"), "dir.x/main.c");
    EXPECT_EQ(tool::replaceExtension("/a/main.c", ".obj"), "/a/main.obj");
    EXPECT_FALSE(tool::hasExtension("dir.x/main"));
    EXPECT_EQ(tool::extensionOf("proj.MAK"), ".MAK");
    EXPECT_EQ(tool::baseName("/src/x.c"), "x.c");
    EXPECT_EQ(tool::nativeSeparators("src\\x"), "src/x");
    EXPECT_TRUE(tool::equalsNoCase(".MAK", ".mak"));
}

TEST(ReadWord, QuotesKeepBlanksAndStopsEndWords) {
    // Inside quotes a doubled quote stands for one, and quotes may open in the middle of a word.
    // The blank, comma or line end that stops a word is not consumed, so the caller sees it in the
    // returned rest.
    struct Case {
        const char* text;
        const char* word;
        const char* after;
    } cases[] = {
        {"abc def", "abc", " def"}, {"'my file.c' x", "my file.c", " x"},
        {"'it''s'", "it's", ""},    {"a.c,b.c", "a.c", ",b.c"},
        {"x\r\n", "x", "\r\n"},     {"-D'A=1 2',", "-DA=1 2", ","},
    };
    for (const Case& c : cases) {
        std::string word;
        const char* after = tool::readWord(c.text, word);
        EXPECT_EQ(word, c.word) << c.text;
        EXPECT_STREQ(after, c.after) << c.text;
    }
}

TEST(IndirectFile, LongLinesArriveInPieces) {
    // A piece holds at most 511 characters, so the 600 arrive as 511 and then 89 with the newline.
    // Line ends stay in the text, the carriage return included, and a last line without one is
    // still delivered.
    std::string longLine(600, 'a');
    std::ofstream("options.txt") << "-Q x.c\r\n" << longLine << "\nlast";
    tool::IndirectFile file;
    ASSERT_TRUE(file.open("options.txt"));
    ASSERT_TRUE(file.nextLine());
    EXPECT_STREQ(file.line(), "-Q x.c\r\n");
    ASSERT_TRUE(file.nextLine());
    EXPECT_EQ(std::string(file.line()), std::string(511, 'a'));
    ASSERT_TRUE(file.nextLine());
    EXPECT_EQ(std::string(file.line()), std::string(89, 'a') + "\n");
    ASSERT_TRUE(file.nextLine());
    EXPECT_STREQ(file.line(), "last");
    EXPECT_FALSE(file.nextLine());
    EXPECT_FALSE(file.open("no-such-options.txt"));
}

TEST(MakeLine, SplitsEveryLineForm) {
    using K = tool::MakeLineKind;
    // rest begins where the parsed part ends. For a source line that is after the name and its
    // dependencies, and an option such as "-Oa" ends the dependency list. The "*" of a shell line
    // is removed, while ";" and "#" stay in front of their text.
    struct Case {
        const char* text;
        K kind;
        const char* name;
        std::vector<std::string> dependencies;
        const char* rest;
    } cases[] = {
        {"  main : defs.h  other.h -Oa ; note\n",
         K::Source,
         "main",
         {"defs.h", "other.h"},
         "-Oa ; note\n"},
        {"main:defs.h\n", K::Source, "main", {"defs.h"}, "\n"},
        {"util.asm -l\n", K::Source, "util.asm", {}, "-l\n"},
        {"src\\x.c\n", K::Source, "src/x.c", {}, "\n"},
        {"/abs/path/x.c : /abs/inc.h\n", K::Source, "/abs/path/x.c", {"/abs/inc.h"}, "\n"},
        {"'my file.c'\n", K::Source, "my file.c", {}, "\n"},
        {"*echo built\n", K::Shell, "", {}, "echo built\n"},
        {"; comment\n", K::Comment, "", {}, "; comment\n"},
        {"# ignored\n", K::Ignored, "", {}, "# ignored\n"},
        {" -Q -A\n", K::Options, "", {}, "-Q -A\n"},
        {"   \r\n", K::Empty, "", {}, "\r\n"},
    };
    for (const Case& c : cases) {
        tool::MakeLine line = tool::parseMakeLine(c.text);
        EXPECT_EQ(line.kind, c.kind) << c.text;
        EXPECT_EQ(line.name, c.name) << c.text;
        EXPECT_EQ(line.dependencies, c.dependencies) << c.text;
        EXPECT_STREQ(line.rest, c.rest) << c.text;
    }
}

TEST(ObjectCheck, ComparesTheRecordedSourceStamp) {
    const std::uint32_t source = stamp(2021, 6, 1, 12, 0, 0);
    EXPECT_TRUE(tool::checkObjectFile("missing.obj", source, false).outOfDate);

    writeFakeObject("same.obj", {{"main.c", source, {}}});
    tool::ObjectCheck check = tool::checkObjectFile("same.obj", source, false);
    EXPECT_FALSE(check.outOfDate);
    EXPECT_TRUE(check.stamped);
    // objectStamp is the time of the object file itself, not the source stamp recorded in it.
    EXPECT_EQ(check.objectStamp, platform::fileDosStamp("same.obj"));

    // Any difference counts, an older source too.
    EXPECT_TRUE(tool::checkObjectFile("same.obj", source - 1, false).outOfDate);

    std::ofstream("garbage.obj") << "not an object file";
    EXPECT_TRUE(tool::checkObjectFile("garbage.obj", source, false).outOfDate);
    // A single byte, too short for any record.
    std::ofstream("short.obj") << "\xFC";
    EXPECT_TRUE(tool::checkObjectFile("short.obj", source, false).outOfDate);
}

TEST(ObjectCheck, DependencyRecordsOfEveryModuleMustStillMatch) {
    std::ofstream("dep.h") << "x";
    const std::uint32_t depStamp = *platform::fileDosStamp("dep.h");
    const std::uint32_t source = stamp(2021, 6, 1, 12, 0, 0);
    // A dependency that is gone or whose stamp differs by one in either direction makes the object
    // out of date, in whichever module it is recorded. The last case passes although n.c records a
    // source stamp of 0, so the given source stamp is not held against the second module.
    struct Case {
        const char* label;
        std::vector<FakeModule> modules;
        bool outOfDate;
    } cases[] = {
        {"matching", {{"m.c", source, {{depStamp, "dep.h"}}}}, false},
        {"no records", {{"m.c", source, {}}}, false},
        {"missing file", {{"m.c", source, {{depStamp, "gone.h"}}}}, true},
        {"other stamp", {{"m.c", source, {{depStamp + 1, "dep.h"}}}}, true},
        {"second module",
         {{"m.c", source, {{depStamp, "dep.h"}}}, {"n.c", 0, {{depStamp - 1, "dep.h"}}}},
         true},
        {"two current modules", {{"m.c", source, {}}, {"n.c", 0, {{depStamp, "dep.h"}}}}, false},
    };
    for (const Case& c : cases) {
        writeFakeObject("deps.obj", c.modules);
        EXPECT_EQ(tool::checkObjectFile("deps.obj", source, true).outOfDate, c.outOfDate)
            << c.label;
        // Without the dependency check the records are ignored, and since the source stamp
        // matches, every case counts as current.
        EXPECT_FALSE(tool::checkObjectFile("deps.obj", source, false).outOfDate) << c.label;
    }
    // A truncated directory is unreadable, so changed.
    std::string bytes = test_support::fakeObjectBytes({{"m.c", source, {{depStamp, "dep.h"}}}});
    std::ofstream("cut.obj", std::ios::binary) << bytes.substr(0, 30);
    EXPECT_TRUE(tool::checkObjectFile("cut.obj", source, true).outOfDate);
}
