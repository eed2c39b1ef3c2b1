// Directives whose effect shows in the object file, and the output options.
#include <gtest/gtest.h>

#include <filesystem>

#include "asm_harness.h"
#include "assembler/asm.h"
#include "objfile/object_file.h"

using namespace asmtest;
namespace fs = std::filesystem;

namespace {

// Assembles short sources, then reads the object file back and looks for the segments, publics and
// records that the directives should have left there. Loading reports a failure with EXPECT, since
// ASSERT cannot be used in a function that returns a value, and the object is returned even then.
// The lookups work on one module of the loaded file. Runs share the process-wide options, so an
// option that stays set has to be reset before the next run.
objfile::ObjectFile load(const std::string& path) {
    objfile::ObjectFile obj;
    objfile::ReadError err;
    EXPECT_TRUE(objfile::loadObjectFile(path, obj, err)) << path << ": " << err.text();
    return obj;
}

// Returns copies in file order, so the result may outlive the module. The LinkerCheck test relies
// on this, as its loaded object is a temporary that is gone after the statement.
template <typename T>
std::vector<T> recordsOf(const objfile::Module& m) {
    std::vector<T> out;
    for (const auto& r : m.body)
        if (auto* p = std::get_if<T>(&r)) out.push_back(*p);
    return out;
}

// The pointer points into m.segments, so the module must outlive it. It is null when no segment
// has that name, hence the ASSERT_NE before each use.
const objfile::SegmentRecord* segment(const objfile::Module& m, const std::string& name) {
    for (const auto& s : m.segments)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace

TEST(Directives, StorageSegmentsAndPublics) {
    Result r = assemble(
        "\tglobal shared, 4\n"
        "\tbss buf, 10\n"
        "\tdseg\n"
        "d1:\tdb 1\n"
        "\tcseg\n"
        "\tnop\n"
        "\talign 4\n"
        "al:\tnop\n"
        "..loc:\tnop\n"
        "?0001?:\tnop\n"
        "\tphase 8000h\n"
        "ph:\tjp ph\n"
        "\tjr ph\n"
        "\tdephase\n"
        "\tfillchar 0FFh\n"
        "\tobjcmt made by hand\n"
        "\tcommon /blk/\n"
        "\tds 2\n",
        "-R -G", "dir.asm");
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    objfile::ObjectFile obj = load("dir.obj");
    const objfile::Module& m = obj.modules[0];
    const auto* bss = segment(m, "BSS");
    ASSERT_NE(bss, nullptr);
    // GLOBAL and BSS share one segment: 4 bytes for shared and 10 for buf give 14.
    EXPECT_EQ(bss->size, 14u);
    EXPECT_EQ(bss->classBits, 0x20);
    const auto* data = segment(m, "DATA");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->size, 1u);
    const auto* code = segment(m, "CODE");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->align, 4);
    // The slashes around the name in COMMON are not part of the segment's name.
    const auto* blk = segment(m, "blk");
    ASSERT_NE(blk, nullptr);
    EXPECT_EQ(blk->classBits, 0x10);
    std::vector<std::string> publics;
    for (const auto& p : m.publics) publics.push_back(p.name);
    EXPECT_NE(std::find(publics.begin(), publics.end(), "shared"), publics.end());
    EXPECT_NE(std::find(publics.begin(), publics.end(), "d1"), publics.end())
        << "-G makes labels public";
    for (const auto& p : publics)
        EXPECT_EQ(p.find('?'), std::string::npos) << p << ": names of LOCAL stay private";
    for (const auto& p : publics)
        EXPECT_NE(p.rfind("..", 0), 0u) << p << ": local labels stay private";
    // PHASE: the jump goes to the phased address, absolute
    EXPECT_EQ(r.lineBytes[12], (std::vector<uint8_t>{0xC3, 0x00, 0x80}));
    EXPECT_EQ(r.lineBytes[13], (std::vector<uint8_t>{0x18, 0xFB}));
    EXPECT_EQ(recordsOf<objfile::FillChar>(m).at(0).value, 0xFF);
    bool comment = false;
    for (const auto& t : recordsOf<objfile::Text>(m)) comment |= t.text == "made by hand";
    EXPECT_TRUE(comment);
}

TEST(Directives, LinkerChecksNeedALinkerValue) {
    // e is external, so the condition has no value until link time. The check is therefore written
    // to the object file with its text, and the assembly itself succeeds.
    Result r = assemble("\textern e\n\terriffalse e-5, e is too small\n", "", "chk.asm");
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    auto checks = recordsOf<objfile::LinkerCheck>(load("chk.obj").modules[0]);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].error);
    EXPECT_EQ(checks[0].text, "e is too small");
    // The constant 1 leaves nothing for the linker to decide, so this is error 101 and not a
    // check. It reuses chk.asm, so it has to come after chk.obj has been read.
    EXPECT_TRUE(assemble("\twarniffalse 1, never\n", "", "chk.asm").has(101));
}

TEST(Directives, BinaryIncludeAndStruct) {
    writeFile("blob.bin", std::string("\x01\x02\x03", 3));
    Result r = assemble("\tbinclude blob.bin\n\tstruct\nfa:\tds 2\nfb:\tds 1\n\tendm\n\tdb fb\n",
                        "", "bin.asm");
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    // The first three bytes are the file's. Inside STRUCT the labels are offsets and DS emits
    // nothing: fa is 0 and takes 2 bytes, so fb is 2, the value DB writes.
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{1, 2, 3, 2}));
    EXPECT_TRUE(assemble("\tstruct\n\tnop\n\tendm\n", "", "bin.asm").has(66));
}

TEST(OutputOptions, FolderNamesLibrariesAndSyntaxCheck) {
    writeFile("out.asm", "\tnop\n");
    // The folder has to exist before the run: -Hobjs then puts out.obj inside it, while
    // -Hnamed.obj gives the name of the file itself.
    fs::create_directories("objs");
    fs::remove("objs/out.obj");
    ASSERT_EQ(run("out.asm -Hobjs").status, 0);
    EXPECT_TRUE(fs::exists("objs/out.obj"));
    ASSERT_EQ(run("out.asm -Hnamed.obj").status, 0);
    EXPECT_TRUE(fs::exists("named.obj"));
    ASSERT_EQ(run("out.asm -B").status, 0);
    EXPECT_TRUE(fs::exists("out.lib"));
    // Any out.obj from an earlier run must go first, or the check after -Z would find that one.
    fs::remove("out.obj");
    ASSERT_EQ(run("out.asm -Z").status, 0);
    EXPECT_FALSE(fs::exists("out.obj"));
    // Without this reset the next run would write no object file and the load after it would fail.
    dunmark::A.opt.writeOutput = true;  // -Z stays for later runs in the process
    ASSERT_EQ(run("out.asm -!").status, 0);
    EXPECT_EQ(load("out.obj").modules[0].header.sourceName, "out.asm");
}
