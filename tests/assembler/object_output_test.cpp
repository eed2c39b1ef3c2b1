// Hand-written Rabbit and Z180 sources become object files that the object-file module reads back
// record for record.
#include <gtest/gtest.h>

#include <filesystem>

#include "asm_harness.h"
#include "objfile/object_file.h"
#include "platform/base/file_system.h"
#include "tests/support/tool_host.h"

using namespace asmtest;
namespace fs = std::filesystem;

namespace {

// Assembles fixtures and short sources, then loads the resulting object files and checks the
// records in them. The assembler is reached in three ways: through the host entry of the shared
// library, as a console program, and through the harness calls run and assemble. Sources and
// objects share the current folder, so a test that expects a fresh object first deletes the one an
// earlier run may have left. After loading, codeOf and fixupsOf split a module's body into literal
// bytes and linker work, both in body order.
std::string fixture(const std::string& name) {
    return std::string(ORVANE_FIXTURES_DIR) + "/assembler/" + name;
}

// Copies fixtures into the working folder, so the outputs land here.
std::string copyFixture(const std::string& name) {
    // Without overwrite_existing, copy_file fails when an earlier run has left the same name here.
    // The absolute path returned is what the object's header and dependency records are compared
    // with.
    fs::copy_file(fixture(name), name, fs::copy_options::overwrite_existing);
    return fs::current_path().string() + "/" + name;
}

// Joins the code blocks in body order and passes over other records. Bytes the linker fills in are
// therefore absent, and the result can be shorter than the segment.
std::vector<uint8_t> codeOf(const objfile::Module& m) {
    std::vector<uint8_t> out;
    for (const auto& r : m.body)
        if (auto* c = std::get_if<objfile::CodeBlock>(&r))
            out.insert(out.end(), c->data.begin(), c->data.end());
    return out;
}

// Keeps body order, which the tests rely on when they pick a fix-up by index.
std::vector<objfile::Fixup> fixupsOf(const objfile::Module& m) {
    std::vector<objfile::Fixup> out;
    for (const auto& r : m.body)
        if (auto* f = std::get_if<objfile::Fixup>(&r)) out.push_back(*f);
    return out;
}

}  // namespace

TEST(ObjectOutput, RabbitSourceThroughTheHostEntry) {
    std::string src = copyFixture("rabbit_sample.asm");
    std::string inc = copyFixture("rabbit_sample.inc");
    // An object from an earlier run would otherwise be loaded and checked even if this run wrote
    // none.
    fs::remove("rabbit_sample.obj");
    test_support::ToolHost host("libDunmarkRabbit.so");
    ASSERT_EQ(host.runHostEntry("dunmarkrabbitx", "rabbit_sample.asm -S"), 0)
        << ::testing::PrintToString(host.numbers());
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("rabbit_sample.obj", obj, err)) << err.text();
    ASSERT_EQ(obj.modules.size(), 1u);
    const objfile::Module& m = obj.modules[0];
    EXPECT_EQ(m.header.sourceName, src);
    EXPECT_EQ(m.header.sourceStamp, *platform::fileDosStamp(src));
    EXPECT_EQ(m.name, "RABBIT_SAMPLE");
    // opcode bytes, with the fix-up places left out of the code blocks
    EXPECT_EQ(codeOf(m), (std::vector<uint8_t>{0x21, 0xCD, 0xC3, 0x3E, 0x11, 0x18, 0xF0, 0xD3, 0x7E,
                                               0x01, 0x02}));
    std::vector<objfile::Fixup> f = fixupsOf(m);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].code, objfile::code::kFixSegment + 1);  // table, a word in CODE
    EXPECT_EQ(f[0].number, 1);
    EXPECT_EQ(f[0].offset, 18u);
    EXPECT_EQ(f[1].code, objfile::code::kFixCallTarget);
    EXPECT_EQ(f[2].code, objfile::code::kFixJumpTarget);
    EXPECT_EQ(f[3].code, objfile::code::kFixExternal8);
    // A fix-up refers to its external by number, not by name; 1 is the number checked below for
    // the second entry of the externals list.
    EXPECT_EQ(f[3].number, 1);
    EXPECT_EQ(f[4].line, 8);
    ASSERT_EQ(m.publics.size(), 1u);
    EXPECT_EQ(m.publics[0].name, "start");
    EXPECT_EQ(m.publics[0].segment, 1);
    ASSERT_EQ(m.externals.size(), 2u);
    EXPECT_EQ(m.externals[0].name, "ext1");
    EXPECT_EQ(m.externals[1].number, 1);
    ASSERT_EQ(m.dependencies.size(), 1u);
    EXPECT_EQ(m.dependencies[0].name, inc);
    EXPECT_EQ(m.dependencies[0].stamp, *platform::fileDosStamp(inc));
    // lines and include need one matching record anywhere in the body. reserve and entry are
    // assigned again at each record of their kind, so the last one decides.
    bool lines = false, reserve = false, entry = false, include = false;
    for (const auto& r : m.body) {
        if (std::holds_alternative<objfile::LineRecord>(r)) lines = true;
        if (auto* v = std::get_if<objfile::Reserve>(&r)) reserve = v->count == 300 && v->wide;
        if (auto* e = std::get_if<objfile::EntryPoint>(&r))
            entry = e->segment == 1 && e->address == 0;
        if (std::holds_alternative<objfile::IncludeBegin>(r)) include = true;
    }
    EXPECT_TRUE(lines);
    EXPECT_TRUE(reserve);
    EXPECT_TRUE(entry);
    EXPECT_TRUE(include);
    ASSERT_GE(m.segments.size(), 2u);
    EXPECT_EQ(m.segments[1].name, "CODE");
    // The 300 reserved bytes count towards the segment's size although codeOf finds no data for
    // them.
    EXPECT_EQ(m.segments[1].size, 20u + 300u);
    // This holds only while the copied files keep the times they had when the object was written,
    // so nothing may touch them between the run and this check.
    EXPECT_TRUE(objfile::dependenciesCurrent("rabbit_sample.obj"));
}

TEST(ObjectOutput, Z180SourceThroughTheConsoleProgram) {
    copyFixture("z180_sample.asm");
    fs::remove("z180_sample.obj");
    auto run = test_support::runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit",
                                                {"z180_sample.asm"}, fs::current_path().string(),
                                                {"DUNMARKOPT"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Warning 184"), std::string::npos) << run.out;
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("z180_sample.obj", obj, err)) << err.text();
    // Counted from 8000h, the conditional call becomes jp z,8009h at 8003h and call 800Bh at
    // 8006h, the jump landing just past the call. The djnz at 8009h has offset F5h, or -11, and
    // goes from 800Bh back to 8000h. The C9h at 800Bh is the twelfth byte, which matches the
    // segment size below.
    EXPECT_EQ(codeOf(obj.modules[0]), (std::vector<uint8_t>{0x4B, 0x42, 0x08, 0xCA, 0x09, 0x80,
                                                            0xCD, 0x0B, 0x80, 0x10, 0xF5, 0xC9}));
    // the ABSOLUTE range that received bytes
    bool range = false;
    for (const auto& s : obj.modules[0].segments)
        if (s.classBits == 0x80 && s.start == 0x8000 && s.size == 12) range = true;
    EXPECT_TRUE(range);
}

TEST(ObjectOutput, ErrorsLeaveNoObjectFile) {
    writeFile("bad.asm", "\tld a,300\n");
    // The planted object shows that a failed run also removes an older file, so a later link
    // cannot pick up stale code.
    writeFile("bad.obj", "old");
    Result r = run("bad.asm");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists("bad.obj"));
}

TEST(ObjectOutput, ModulesChainInOneFile) {
    Result r = assemble("\tmodule first\n\tnop\n\tendmod\n\tmodule second\n\tret\n\tendmod\n", "",
                        "mods.asm");
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("mods.obj", obj, err)) << err.text();
    ASSERT_EQ(obj.modules.size(), 2u);
    EXPECT_EQ(obj.modules[0].name, "first");
    EXPECT_EQ(obj.modules[1].name, "second");
    // Only the ret of the second module appears, so the nop of the first has not leaked into its
    // body.
    EXPECT_EQ(codeOf(obj.modules[1]), (std::vector<uint8_t>{0xC9}));
}

// A long jump to an address only the linker knows leaves the XPC and address computation to it.
TEST(ObjectOutput, LongJumpToAnExternalIsComputedByTheLinker) {
    Result r = assemble("\textern far\n\tljp far\n", "", "ljp.asm");
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("ljp.obj", obj, err)) << err.text();
    std::vector<objfile::Fixup> f = fixupsOf(obj.modules[0]);
    // The three operand bytes need two fix-ups, in the order they follow the opcode: the address
    // word, then the XPC byte. With a known address, such as ljp 12345h, the assembler writes all
    // four bytes itself.
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].code, objfile::code::kFixComplex + 1);  // the address word
    EXPECT_EQ(f[1].code, objfile::code::kFixComplex);      // the XPC byte
    ASSERT_EQ(f[0].items.size(), 6u);
    EXPECT_TRUE(f[0].items[0].attribute & objfile::kAttrExternal);
    EXPECT_EQ(f[0].items[1].op, 31);  // PHYS
    // The mask drops bit 7 before the operator is compared, so the check holds whether or not that
    // bit is set.
    EXPECT_EQ(f[0].items[5].op & 0x7F, 25);
    EXPECT_EQ(codeOf(obj.modules[0]), (std::vector<uint8_t>{0xC7}));
}

// The compiler declares a file's externals after the code that uses them: the uses resolve in
// the next pass, and each fix-up names its own external.
TEST(ObjectOutput, ExternalsDeclaredAfterTheirUses) {
    // The uses come in the order v, g, b but the declarations in the order g, v, b, so numbering
    // by first use or a mix-up of numbers would show. The name b is also a register, yet (b) must
    // resolve to the external without a diagnostic.
    Result r =
        assemble("\tld\thl,(v)\n\tcall\tg\n\tld\ta,(b)\n\textern\tg 0\n\textern\tv 0, b\n\tend\n",
                 "", "late.asm");
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.numbers());
    EXPECT_TRUE(r.diags.empty()) << ::testing::PrintToString(r.numbers());
    objfile::ObjectFile obj;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("late.obj", obj, err)) << err.text();
    const objfile::Module& m = obj.modules[0];
    std::map<int, std::string> names;
    for (const auto& e : m.externals) names[e.number] = e.name;
    ASSERT_EQ(names.size(), 3u);
    std::vector<std::string> targets;
    // A number that belongs to no external makes the map return an empty name, which then fails
    // the comparison below.
    for (const objfile::Fixup& f : fixupsOf(m)) targets.push_back(names[f.number]);
    EXPECT_EQ(targets, (std::vector<std::string>{"v", "g", "b"}));
}
