// Debug record lines, as the compiler writes them, become debug records of the object file.
#include <gtest/gtest.h>

#include "asm_harness.h"
#include "objfile/object_file.h"

using namespace asmtest;

// Assembles source text with .debug lines, loads the object file written under the same base name
// and walks the record variants of its first module. Flags note which kinds of record turned up
// and are checked after the walk. A failed assembly or load ends the test at once, because the
// later checks read the loaded object.
TEST(DebugRecords, FunctionRecordsNameLabelsDefinedLater) {
    Result r = assemble(
        "\t.debug\tP 1\n"
        "main:\n"
        "\t.debug\t{ main 1 3 fbeg fend\n"
        "fbeg:\tnop\n"
        "\t.debug\t# 4\n"
        "\tret\n"
        "fend:\n"
        "\t.debug\t} fend 5\n"
        "\t.debug\tT 0300AABBCC\n",
        "", "dbg.asm");
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("dbg.obj", obj, err)) << err.text();
    bool level = false, begin = false, end = false, table = false, lines = false;
    for (const auto& rec : obj.modules[0].body) {
        if (auto* l = std::get_if<objfile::DebugLevel>(&rec)) level = l->level == 1;
        if (auto* b = std::get_if<objfile::FunctionBegin>(&rec)) begin = b->name == "main";
        if (std::holds_alternative<objfile::FunctionEnd>(rec)) end = true;
        // The T line gives five bytes, 03 00 AA BB CC, but only the last three are expected as the
        // table's bytes.
        if (auto* t = std::get_if<objfile::TypeTable>(&rec))
            table = t->bytes == std::vector<uint8_t>{0xAA, 0xBB, 0xCC};
        if (std::holds_alternative<objfile::LineRecord>(rec)) lines = true;
    }
    EXPECT_TRUE(level);
    EXPECT_TRUE(begin) << "written in the second pass, once fend is known";
    EXPECT_TRUE(end);
    EXPECT_TRUE(table);
    EXPECT_TRUE(lines);
}

TEST(DebugRecords, CompilerSourceNamesTheHeaderAndIncludesBecomeDependencies) {
    writeFile("hdr.c", "int x;\n");
    writeFile("hdr.h", "extern int x;\n");
    // Inside a quoted name two quotes stand for one, so 'It''s.h' is read as It's.h. That file is
    // never created here, yet its dependency is still expected.
    Result r = assemble(
        "\t.debug\tN 'hdr.c' 1 2 3 4 5 6\n"
        "\t.debug\tI 'hdr.h' 0 0 0 1 1 40\n"
        "\t.debug\tI\n"
        "\t.debug\ti 'It''s.h' 0 0 0 1 1 41\n"
        "\tnop\n",
        "-2C", "hdr.asm");
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("hdr.obj", obj, err)) << err.text();
    const auto& m = obj.modules[0];
    // The name comes from the N line, not from hdr.asm, the file that was assembled.
    EXPECT_EQ(m.header.sourceName, "hdr.c");
    EXPECT_EQ(m.header.sourceStamp, objfile::packDosStamp({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(m.dependencies.size(), 2u);
    EXPECT_EQ(m.dependencies[0].name, "hdr.h");
    EXPECT_EQ(m.dependencies[1].name, "It's.h");
    bool begin = false, end = false;
    for (const auto& rec : m.body) {
        // Each IncludeBegin overwrites the flag, so the last one in the body must be hdr.h. A
        // record for It's.h after it would fail the test: the lower-case i line may add a
        // dependency but no begin record.
        if (auto* b = std::get_if<objfile::IncludeBegin>(&rec)) begin = b->name == "hdr.h";
        if (std::holds_alternative<objfile::IncludeEnd>(rec)) end = true;
    }
    EXPECT_TRUE(begin);
    EXPECT_TRUE(end);
}
