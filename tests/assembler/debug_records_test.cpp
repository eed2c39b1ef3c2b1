// Debug record lines, as the compiler writes them, become debug records of the object file.
#include <gtest/gtest.h>

#include "asm_harness.h"
#include "assembler/objfile/object_file.h"

using namespace asmtest;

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
        if (auto* t = std::get_if<objfile::TypeTable>(&rec)) table = t->bytes == std::vector<uint8_t>{0xAA, 0xBB, 0xCC};
        if (std::holds_alternative<objfile::LineRecord>(rec)) lines = true;
    }
    EXPECT_TRUE(level);
    EXPECT_TRUE(begin) << "written in the second pass, once fend is known";
    EXPECT_TRUE(end);
    EXPECT_TRUE(table);
    EXPECT_TRUE(lines);
}
