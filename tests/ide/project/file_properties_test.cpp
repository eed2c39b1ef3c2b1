// What the file properties window reads from an object file: the includes with their stamps
// and sizes, sorted, without system headers or repeats when asked; the segments that have bytes;
// and damaged files, which end with the window's message and never hang.
#include "ide/project/file_properties.h"

#include "objfile/object_file.h"
#include "toolkit/dos_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace project;
namespace fs = std::filesystem;

namespace {

// Checks ReadFileProperties without a window, on object files built in memory and written to a
// scratch folder. The helpers form a chain: module describes one module, bytes serializes a list
// of them, and object stores the result as main.obj. A test can alter the bytes between the last
// two steps, which is how the damaged files are made. Sources lie in src and the system header in
// Include, so passing the path of Include decides what counts as a system header.
class FileProperties : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::current_path() / "properties";
        // Files left by an earlier test, such as main.obj, would otherwise still be there; the
        // test of missing and removed files relies on a clean folder.
        fs::remove_all(dir);
        fs::create_directories(dir / "Include");
        fs::create_directories(dir / "src");
        write("src/main.c", "int main;\n");      // 10 bytes
        write("src/Board.h", "#define X\n");     // 10 bytes
        write("Include/stdio.h", "/* io */\n");  // 9 bytes
    }
    // Binary mode keeps each newline one byte, so the sizes expected in the list match the text
    // lengths.
    void write(const std::string& name, const std::string& text) {
        std::ofstream((dir / name).string(), std::ios::binary) << text;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::uint8_t> bytes(const std::vector<objfile::Module>& modules) {
        objfile::ObjectFile f;
        f.modules = modules;
        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_TRUE(objfile::serialize(f, out, &error)) << error;
        return out;
    }
    // The name is the same on every call and the old content is replaced, so the expected messages
    // can be composed once for many damaged variants.
    std::string object(const std::vector<std::uint8_t>& data) {
        const std::string p = path("main.obj");
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return p;
    }
    // Only the names and sizes of segments are set, which is all the segment rows show.
    objfile::Module module(std::vector<objfile::Dependency> dependencies,
                           std::vector<std::pair<std::string, std::uint32_t>> segments) {
        objfile::Module m;
        m.header.sourceName = "main.c";
        m.name = "main";
        m.dependencies = std::move(dependencies);
        for (auto& [name, size] : segments) {
            objfile::SegmentRecord s;
            s.name = name;
            s.size = size;
            m.segments.push_back(s);
        }
        return m;
    }
    fs::path dir;
};

// 14:05:30 on 3 March 2025, and one that is no time at all.
const std::uint32_t kStamp = tool::packDosStamp({15, 5, 14, 3, 3, 45});
// Hour 0 must come out as 12 in the morning: this stamp is shown as 12/01/2020 and 12:07:00am.
const std::uint32_t kMorning = tool::packDosStamp({0, 7, 0, 1, 12, 40});
// Minute 61, hour 25 and month 13 fit the bit fields of a DOS stamp, so the value can be stored
// although it names no real time.
const std::uint32_t kBad = tool::packDosStamp({0, 61, 25, 1, 13, 0});

TEST_F(FileProperties, IncludesAndSegmentsOfEveryModuleSorted) {
    // Five dependencies over two modules: main.c occurs in both, gone.h was never written to disk,
    // and stdio.h is the one system header.
    const std::string obj = object(bytes(
        {module({{kStamp, path("src/main.c")},
                 {kMorning, path("src/Board.h")},
                 {kBad, path("Include/stdio.h")}},
                {{"DATA", 0x10}, {"CODE", 0x1A2}, {"BSS", 0}}),
         module({{kStamp, path("src/main.c")}, {kStamp, path("src/gone.h")}}, {{"CONST", 300}})}));
    for (bool dups : {false, true}) {
        SCOPED_TRACE(dups);
        // The last two arguments leave out system headers and repeats. With repeats dropped, five
        // rows become four.
        auto read = ReadFileProperties("main.c", obj, path("Include"), false, dups);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.systemHeaders, 1);
        std::vector<std::string> names;
        for (auto& row : read.includes) names.push_back(row.name);
        if (dups)
            EXPECT_EQ(names, (std::vector<std::string>{"Board.h", "gone.h", "main.c", "stdio.h"}));
        else
            EXPECT_EQ(names, (std::vector<std::string>{"Board.h", "gone.h", "main.c", "main.c",
                                                       "stdio.h"}));
        // Indexes 0 to 2 hold the same files in both rounds, because the second main.c sorts in
        // after the first, at index 3.
        const IncludeRow& board = read.includes[0];
        EXPECT_EQ(board.size, "10");
        EXPECT_EQ(board.date, "12/01/2020");
        EXPECT_EQ(board.time, "12:07:00am");
        EXPECT_EQ(board.folder, path("src") + "/");
        EXPECT_EQ(board.path, path("src/Board.h"));
        EXPECT_EQ(read.includes[1].size, "Error");  // gone.h is no longer there
        const IncludeRow& main = read.includes[2];
        EXPECT_EQ(main.date, "03/03/2025");
        EXPECT_EQ(main.time, "02:05:30pm");
        EXPECT_EQ(read.includes.back().date, "Not valid");
        EXPECT_EQ(read.includes.back().time, "Not valid");
        std::vector<std::string> segments;
        for (auto& s : read.segments) segments.push_back(s.name + " " + s.hex + " " + s.dec);
        // Segments of both modules share one sorted list, with the size in hexadecimal and
        // decimal: 300 is 12C. BSS has no bytes and is absent.
        EXPECT_EQ(segments,
                  (std::vector<std::string>{"CODE 1A2 418", "CONST 12C 300", "DATA 10 16"}));
    }
    auto without = ReadFileProperties("main.c", obj, path("Include"), true, true);
    // The system header is still counted when it is left out; the window needs the number for its
    // check box. Three rows remain of five, without stdio.h and the repeated main.c.
    EXPECT_EQ(without.systemHeaders, 1);
    EXPECT_EQ(without.includes.size(), 3u);
}

TEST_F(FileProperties, NothingToReadSaysNothing) {
    EXPECT_TRUE(ReadFileProperties("main.c", path("none.obj"), "", false, false).error.empty());
    write("empty.obj", "");
    auto empty = ReadFileProperties("main.c", path("empty.obj"), "", false, false);
    EXPECT_TRUE(empty.error.empty());
    EXPECT_TRUE(empty.includes.empty());
    // The object is sound here; it is the empty source name that leaves the list empty.
    const std::string obj = object(bytes({module({{kStamp, path("src/main.c")}}, {})}));
    EXPECT_TRUE(ReadFileProperties("", obj, "", false, false).includes.empty());
}

TEST_F(FileProperties, DamagedFilesEndWithTheirMessage) {
    const auto good = bytes(
        {module({{kStamp, path("src/main.c")}, {kStamp, path("src/Board.h")}}, {{"CODE", 4}})});
    const std::string corrupt = "OBJ file \"" + path("main.obj") + "\" is corrupt!";
    const std::string foreign =
        "\"" + path("main.obj") + "\" is not a recognized Tarnwick object file!";
    // Every cut of the file and every byte changed: a message or a reading, never a crash.
    for (std::size_t cut = 1; cut < good.size(); ++cut) {
        // The cut starts at 1 because an empty file is a case of its own that gives no message. An
        // empty error is accepted, since some damage leaves a file that can still be read.
        auto read = ReadFileProperties(
            "main.c", object({good.begin(), good.begin() + std::ptrdiff_t(cut)}), "", false, false);
        EXPECT_TRUE(read.error.empty() || read.error == corrupt || read.error == foreign) << cut;
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        auto changed = good;
        // Flipping all eight bits guarantees that the byte differs from the good one.
        changed[at] ^= 0xFF;
        auto read = ReadFileProperties("main.c", object(changed), "", false, false);
        EXPECT_TRUE(read.error.empty() || read.error == corrupt || read.error == foreign) << at;
    }
    auto other = good;
    // The first byte decides whether the file is recognized at all, so changing it gives the
    // foreign message and not the corrupt one.
    other[0] = 'M';
    EXPECT_EQ(ReadFileProperties("main.c", object(other), "", false, false).error, foreign);
    // Twenty bytes keep the start intact, so the file is recognized but ends too early.
    auto cut =
        ReadFileProperties("main.c", object({good.begin(), good.begin() + 20}), "", false, false);
    EXPECT_EQ(cut.error, corrupt);
}

TEST_F(FileProperties, AModuleThatLeadsBackIsCorruptNotEndless) {
    auto data = bytes({module({{kStamp, path("src/main.c")}}, {{"CODE", 4}}),
                       module({{kStamp, path("src/Board.h")}}, {{"DATA", 2}})});
    std::vector<objfile::ModuleSummary> modules;
    objfile::ReadError error;
    ASSERT_TRUE(objfile::readModuleSummaries(data, modules, error)) << error.text();
    ASSERT_EQ(modules.size(), 2u);
    // The second module's directory follows its 0xFC head (11 bytes) and its name; its first
    // word, the next module's position, is made to point at the module itself.
    const std::size_t second = modules[1].offset;
    // Skips the 11 bytes of the head, the length byte, the name and one marker byte. A name of 4
    // characters puts the directory at second + 17.
    const std::size_t directory = second + 11 + 1 + data[second + 11] + 1;
    // Confirms the arithmetic before anything is overwritten: the byte in front of the directory
    // must be the 0xFD marker.
    ASSERT_EQ(data[directory - 1], 0xFD);
    // The position is stored low byte first, so 0x0123 becomes 23 01 00 00.
    for (int i = 0; i < 4; ++i) data[directory + i] = std::uint8_t(second >> (8 * i));
    auto read = ReadFileProperties("main.c", object(data), "", false, false);
    EXPECT_EQ(read.error, "OBJ file \"" + path("main.obj") + "\" is corrupt!");
    EXPECT_EQ(read.includes.size(), 2u);  // what was read before stays
}

}  // namespace
