// Listing and cross-reference files.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "asm_harness.h"
#include "assembler/asm.h"
#include "isa/rabbit.h"
#include "tests/support/reference_tables.h"

using namespace asmtest;

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    return std::string(ORVANE_FIXTURES_DIR) + "/assembler/listing/" + name;
}

void copyListingFixtures() {
    for (const char* n : {"list.asm", "list.inc", "tstate.asm"})
        fs::copy_file(fixture(n), n, fs::copy_options::overwrite_existing);
}

// The page headers carry the source's folder and the time of the run.
std::string normalised(const std::string& listing, const std::string& source = "list") {
    return std::regex_replace(
        listing, std::regex("(^|\\n|\\f)\\S*" + source + "\\.asm\\s+.*?Page:\\s+(\\d+)(?=\\n)"),
        "$1<source> <date> Page: $2");
}

// Known clock cycles for the forms the TSTATE sample uses, in place of the table's while a test runs.
class SeededCycles {
public:
    SeededCycles() : saved_(dunmark::formCycleTable()) {
        auto& t = dunmark::formCycleTable();
        t["NOP||"] = 2;
        t["LD|r|n"] = 4;
        t["LD|r|r"] = 2;
        t["JR|jc|e"] = 5 | 2 << 8;
        t["JP|cc|nn"] = 7 | 6 << 8;
        t["CALL|nn|"] = 12;
    }
    ~SeededCycles() { dunmark::formCycleTable() = saved_; }

private:
    std::map<std::string, unsigned> saved_;
};

struct XrefRecord {
    int attributes, file, slot, line;
    std::string name;
};

std::vector<XrefRecord> readXref(const std::string& path, int& count) {
    std::string b = readFile(path);
    std::vector<XrefRecord> out;
    count = -1;
    if (b.size() < 6) return out;
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    count = u8(2) | u8(3) << 8;
    size_t p = 6;
    while (p + 6 <= b.size()) {
        XrefRecord r{u8(p), u8(p + 1), u8(p + 2) | u8(p + 3) << 8, u8(p + 4) | u8(p + 5) << 8, ""};
        p += 6;
        if (r.slot == 0xFFFF || (r.slot & 0x8000)) {
            int len = u8(p);
            r.name = b.substr(p + 1, static_cast<size_t>(len - 1));
            p += static_cast<size_t>(len) + 1;
        }
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(Listing, MatchesTheGoldenFile) {
    copyListingFixtures();
    Result r = run("list.asm -L");
    ASSERT_EQ(r.status, 0);
    std::string got = readFile("list.lst");
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.substr(got.size() - 2), "\f\x1A");
    EXPECT_EQ(normalised(got.substr(0, got.size() - 2)), readFile(fixture("list.lst.golden")));
}

// Conditional forms show both counts, built forms the sum of their instructions, and TSTATE ON
// clears the running total.
TEST(Listing, TstateShowsClockCyclesAndTheirTotal) {
    copyListingFixtures();
    SeededCycles seeded;
    Result r = run("tstate.asm -L");
    EXPECT_EQ(r.status, 1) << "TSTATE with another operand is an error";
    std::string got = readFile("tstate.lst");
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(normalised(got.substr(0, got.size() - 2), "tstate"),
              readFile(fixture("tstate.lst.golden")));
}

// With the description's own table: the listing shows the manual's count where the emulator
// that timed the forms differs from it, and the lead where only that emulator timed a form.
TEST(Listing, TstateShowsTheReferenceCounts) {
    std::string path = test_support::referenceTable("rabbit2000.tsv", "cycles");
    ORVANE_REQUIRE_REFERENCE(path, "rabbit2000.tsv");
    test_support::CycleTable table = test_support::readCycleTable(path);
    const struct {
        const char* line;
        const char* form;
    } cases[] = {
        {"nop", "NOP||"},
        {"ld a,12h", "LD|r|n"},
        {"jp 1234h", "JP|nn|"},
        {"jr nz,$", "JR|jc|e"},
        {"djnz $", "DJNZ|e|"},
        {"ret nz", "RET|cc|"},
        {"ld hl,(ix+2)", "LD|hl|(ix+d)"},
        {"rl (ix+2)", "RL|(ix+d)|"},
        {"ldp (ix),hl", "LDP|(ix)|hl"},
        {"ldir", "LDIR||"},
        {"ldisr", "LDISR||"},
    };
    std::string source = "\taseg\n\torg 100h\n\ttstate on\n";
    for (const auto& c : cases) source += std::string("\t") + c.line + "\n";
    writeFile("cycles.asm", source);
    ASSERT_EQ(run("cycles.asm -L").status, 0);
    std::string listing = readFile("cycles.lst");
    unsigned long total = 0;
    for (const auto& c : cases) {
        const auto& row = table.at(c.form);
        const isa::Form* form = isa::rabbit().formByKey(c.form);
        ASSERT_TRUE(form) << c.form;
        test_support::TableCycles want = test_support::tableCycles(row, "manual", form->conditional);
        if (!want.count) want = test_support::tableCycles(row, "ticks", form->conditional);
        ASSERT_NE(want.count, 0u) << c.form;
        total += want.count;
        std::string shown = std::to_string(want.count);
        if (form->conditional) shown += "/" + std::to_string(want.notTaken);
        shown += " (" + std::to_string(total) + ")";
        size_t at = listing.find(std::string("\t") + c.line + "\n");
        ASSERT_NE(at, std::string::npos) << c.line << "\n" << listing;
        size_t start = listing.rfind('\n', at);
        std::string text = listing.substr(start + 1, at - start - 1);
        EXPECT_NE(text.find(" " + shown), std::string::npos)
            << c.line << " (" << c.form << "): want " << shown << ", listed: " << text;
    }
}

TEST(Listing, EveryOpcodeFormHasOneClockCycleRow) {
    std::map<std::string, int> rows;
    for (int i = 0; isa::kRabbitCycles[i].form; ++i) ++rows[isa::kRabbitCycles[i].form];
    size_t forms = 0;
    for (int i = 0; isa::kRabbitForms[i]; ++i, ++forms) {
        std::string f = isa::kRabbitForms[i];
        size_t third = f.find('|', f.find('|', f.find('|') + 1) + 1);
        EXPECT_EQ(rows[f.substr(0, third)], 1) << f;
    }
    EXPECT_EQ(rows.size(), forms) << "a row for a form the opcode table does not have";
}

TEST(Listing, ShowsFinalAddressesWordsAsBytesAndThePassOneListing) {
    writeFile("fwd.asm", "\tjp later\n\tdw 1234h\nlater:\tret\n");
    ASSERT_EQ(run("fwd.asm -L").status, 0);
    std::string l = readFile("fwd.lst");
    EXPECT_NE(l.find("C3 0005'"), std::string::npos) << l;
    EXPECT_NE(l.find("0003'   1234\t"), std::string::npos) << l;
    ASSERT_EQ(run("fwd.asm -L -MB").status, 0);
    EXPECT_NE(readFile("fwd.lst").find("0003'   34 12\t"), std::string::npos)
        << readFile("fwd.lst");
    dunmark::A.opt.listBytes = false;  // -MB stays for later runs
    writeFile("warn.asm", "x:\tret\n\tcall nz,x\n");
    ASSERT_EQ(run("warn.asm -L").status, 0);
    std::string w = readFile("warn.lst");
    size_t line = w.find("call nz,x");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(w.find("warn.asm[2] - Warning 184", line), std::string::npos)
        << "the diagnostic follows its line";
    writeFile("back.asm", "back:\tret\n\tjp back\n");
    ASSERT_EQ(run("back.asm -L -P").status, 0);
    EXPECT_NE(readFile("back.lst").find("C3 0000'"), std::string::npos);
}

TEST(Xref, RecordsOfDefinitionsReferencesAndFiles) {
    writeFile("xr.inc", "\tjp loop\n");
    writeFile("xr.asm",
              "; xref\n\tpublic pub\nloop:\tnop\npub:\tnop\n\tjr loop\n\tinclude "
              "\"xr.inc\"\n@tmp:\tjr pub\n");
    ASSERT_EQ(run("xr.asm -X").status, 0);
    int count = 0;
    auto recs = readXref("xr.xrf", count);
    std::string dir = fs::current_path().string();
    ASSERT_EQ(recs.size(), 7u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(recs[0].slot, 0xFFFF);
    EXPECT_EQ(recs[0].name, dir + "/xr.asm");
    // loop defined on line 3: module 0, file 0 with the defining bit, a new slot with its name
    EXPECT_EQ(recs[1].attributes, 0);
    EXPECT_EQ(recs[1].file, 0x80);
    EXPECT_EQ(recs[1].slot, 0x8000);
    EXPECT_EQ(recs[1].line, 3);
    EXPECT_EQ(recs[1].name, "loop");
    // the public label carries bit 7 in all its records
    EXPECT_EQ(recs[2].attributes, 0x80);
    EXPECT_EQ(recs[2].slot, 0x8001);
    EXPECT_EQ(recs[3].slot, 0);  // jr loop
    EXPECT_EQ(recs[3].line, 5);
    EXPECT_EQ(recs[4].slot, 0xFFFF);  // the include file
    EXPECT_EQ(recs[4].file, 1);
    EXPECT_EQ(recs[5].file, 1);  // jp loop in the include
    EXPECT_EQ(recs[5].line, 1);
    EXPECT_EQ(recs[6].file, 0);  // back in the main file; @tmp left no record
    EXPECT_EQ(recs[6].attributes, 0x80);
    writeFile("xrbad.asm", "\tld a,300\n");
    run("xrbad.asm -X");
    EXPECT_FALSE(fs::exists("xrbad.xrf"));
}

// Module numbers have seven bits in a record: beyond them the file would turn modules into
// public flags, so the assembler reports an error and writes no file.
TEST(Xref, ModuleNumbersBeyondSevenBitsAreAnError) {
    std::string src;
    for (int i = 0; i < 130; ++i)
        src += "\tmodule m" + std::to_string(i) + "\nl" + std::to_string(i) + ":\tnop\n\tendmod\n";
    Result r = assemble(src, "-X", "many_modules.asm");
    EXPECT_TRUE(r.has(75));
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(fs::exists("many_modules.xrf"));
    Result fine = assemble(src.substr(0, src.find("\tmodule m100")), "-X", "many_modules.asm");
    EXPECT_EQ(fine.status, 0) << ::testing::PrintToString(fine.numbers())
                              << (fine.diags.empty() ? "" : fine.diags[0].text);
    EXPECT_TRUE(fs::exists("many_modules.xrf"));
}
