/*
 * The tests write small object files, run command texts through the linker library and check the
 * result code, the recorded messages and the bytes and map text that come out. Most of the links
 * use two modules: MAIN, 6 bytes of CODE and 2 of DATA, calls func in UTIL, 2 bytes of CODE. With
 * CODE at 0 UTIL lands at 6 and func at 7, the number several checks look for. rec_ gathers
 * messages over links, so a test that links again resets it before it looks at them.
 */
#include <gtest/gtest.h>

#include "tests/outside/brantel/link_fixture.h"

using namespace link_test;
using objfile::FixupValue;

namespace {

class Linker : public ScratchTest {
protected:
    // main: CALL func; LD HL,msg+1 in CODE; msg: 11h 22h in DATA.
    static void mainObject(const std::string& path = "main.obj",
                           const std::string& callee = "func") {
        ObjectBuilder b(path);
        // external(0) is the entry with number 0 in the module's own external table, the callee;
        // relative(2, 1) is segment index 2, DATA, plus 1. The operands lie at offsets 1 and 4 of
        // CODE, the places later tests read.
        b.bytes({0xCD})
            .word(FixupValue::external(0), objfile::Use::CallTarget)
            .bytes({0x21})
            .word(FixupValue::relative(2, 1));
        b.select(2).bytes({0x11, 0x22});
        b.end("MAIN", {segment("CODE", 6), segment("DATA", 2, sc::kData)},
              {publicName("main", 1, 0)}, {externalName(callee, 0)});
        b.close();
    }
    // util: NOP; func: RET.
    static void utilObject(const std::string& path = "util.obj", const std::string& name = "func") {
        ObjectBuilder b(path);
        b.bytes({0x00, 0xC9});
        // The name sits at offset 1 behind a NOP, so a linker that used the start of the segment
        // instead of the name's value would give 6 and not 7.
        b.end("UTIL", {segment("CODE", 2)}, {publicName(name, 1, 1)});
        b.close();
    }

    int link(const std::string& commandLine) { return linker_.run(commandLine, rec_); }
    std::map<std::uint32_t, std::uint8_t> hex(const std::string& path) {
        std::string failure;
        auto bytes = readHex(readFile(path), failure);
        EXPECT_EQ(failure, "");
        return bytes;
    }

    ToolLibrary linker_{"libbrantel.so", "brantelx"};
    Recorder rec_;
};

TEST_F(Linker, AnswersVersionAndExportsBothEntries) {
    auto getVersion = linker_.module().GetFunction<GetVersionEntry>("getVersion");
    ASSERT_NE(getVersion, nullptr);
    VersionRecord v{};
    v.size = 130;
    EXPECT_NE(getVersion(&v), 0);
    EXPECT_EQ(v.size, 130);
    EXPECT_STRNE(v.versionText, "");
    EXPECT_NE(linker_.module().GetSymbol("brantel"), nullptr);
    // Nothing of the linker's insides leaves the library.
    EXPECT_EQ(linker_.module().GetSymbol(
                  "_ZN7objfile14loadObjectFileERKNSt7__cxx1112basic_stringIcSt11char_"
                  "traitsIcESaIcEEERNS_10ObjectFileERNS_9ReadErrorE"),
              nullptr);
}

TEST_F(Linker, LinksModulesLocatesSegmentsAndWritesHexBinaryAndMap) {
    mainObject();
    utilObject();
    // Addresses in the clauses are hexadecimal without a prefix, so START=8000 puts DATA at 8000h.
    // File names may stand in quotes or, as in later tests, without.
    int result = link(" -l'" + std::string(ORVANE_BIN_DIR) +
                      "/Lib' -fbhi16 -mdan -n -u -ws -o'prog' 'main.obj' 'util.obj' (CODE,START=0) "
                      "(DATA,START=8000)");
    ASSERT_EQ(result, 0) << rec_.dump();
    EXPECT_EQ(rec_.count(SeverityWarning) + rec_.count(SeverityError), 0) << rec_.dump();
    for (const auto& m : rec_.messages) EXPECT_EQ(m.tool, ToolLinker);

    // CALL 0007h (func = CODE of UTIL at 6, plus 1); LD HL,8001h.
    const std::map<std::uint32_t, std::uint8_t> expected = {
        {0, 0xCD}, {1, 0x07}, {2, 0x00}, {3, 0x21},      {4, 0x01},
        {5, 0x80}, {6, 0x00}, {7, 0xC9}, {0x8000, 0x11}, {0x8001, 0x22}};
    EXPECT_EQ(hex("prog.hex"), expected);
    std::string text = readFile("prog.hex");
    // The count is 08, the address 0000 and the type 00: CODE's 8 bytes form one run, and the two
    // bytes at 8000h need a line of their own.
    EXPECT_EQ(text.substr(0, 9), ":08000000");  // one line per run of bytes, here below 16
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");

    std::string bin = readFile("prog.bin");
    // The binary runs from the lowest address, 0, to the last byte at 8001h, which makes 8002h
    // bytes. Offset 8 is the first one between CODE and DATA.
    ASSERT_EQ(bin.size(), 0x8002u);
    EXPECT_EQ(static_cast<std::uint8_t>(bin[1]), 0x07);
    EXPECT_EQ(static_cast<std::uint8_t>(bin[8]), 0xFF);  // gap filled
    EXPECT_EQ(static_cast<std::uint8_t>(bin[0x8001]), 0x22);

    std::string map = readFile("prog.map");
    EXPECT_NE(map.find("func"), std::string::npos) << map;
    EXPECT_NE(map.find("00007h"), std::string::npos) << map;
    EXPECT_NE(map.find("DATA"), std::string::npos);
    EXPECT_NE(map.find("08000h"), std::string::npos);
    EXPECT_NE(map.find("Public names by name:"), std::string::npos);
    EXPECT_NE(map.find("Public names by value:"), std::string::npos);
    // "main" is referred to by nobody: only -m+ lists it.
    EXPECT_EQ(map.find(" main "), std::string::npos) << map;

    // Pass 1 names the files, pass 2 the modules.
    EXPECT_EQ(rec_.progressCodes, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(rec_.progressTexts[0], "main.obj");
    EXPECT_EQ(rec_.progressTexts[3], "UTIL");
    EXPECT_FALSE(exists("prog.hex.~tmp"));
}

TEST_F(Linker, PullsLibraryModulesOnlyForMissingNames) {
    mainObject();
    {
        // One writer makes a library of three modules, each closed by its end. AA, BB and CC mark
        // whose bytes reach the image. HASFUNC lists helper as an external without a fixup to it,
        // and that entry alone has to pull HELPER in.
        ObjectBuilder lib("tools.lib");
        lib.bytes({0xAA, 0xC9})
            .end("HASFUNC", {segment("CODE", 2)}, {publicName("func", 1, 1)},
                 {externalName("helper", 0)});
        lib.bytes({0xBB}).end("UNUSED", {segment("CODE", 1)}, {publicName("spare", 1, 0)});
        lib.bytes({0xCC}).end("HELPER", {segment("CODE", 1)}, {publicName("helper", 1, 0)});
        lib.close();
    }
    std::filesystem::create_directories("libs");
    std::filesystem::rename("tools.lib", "libs/tools.lib");
    ASSERT_EQ(link("-l'libs' -fb -mdn+ -o'prog' 'main.obj' 'tools.lib'"), 0) << rec_.dump();
    std::string bin = readFile("prog.bin");
    // CODE: MAIN (6), HASFUNC (2), HELPER (1) - pulled for HASFUNC's own external; then DATA.
    ASSERT_EQ(bin.size(), 11u);
    // func is HASFUNC's start at 6 plus 1. BBh occurs in none of the operands, so finding it would
    // mean that UNUSED's byte came along.
    EXPECT_EQ(static_cast<std::uint8_t>(bin[1]), 0x07);
    EXPECT_EQ(static_cast<std::uint8_t>(bin[6]), 0xAA);
    EXPECT_EQ(static_cast<std::uint8_t>(bin[8]), 0xCC);
    EXPECT_EQ(bin.find('\xBB'), std::string::npos);
    std::string map = readFile("prog.map");
    EXPECT_NE(map.find("HASFUNC"), std::string::npos);
    EXPECT_NE(map.find("(from library)"), std::string::npos);
    EXPECT_EQ(map.find("UNUSED"), std::string::npos) << map;
    EXPECT_NE(map.find(" main "), std::string::npos) << map;  // -m+ lists unreferenced names
}

TEST_F(Linker, RunsAtItsLogicalAddressWhileStoredAtItsPhysicalOne) {
    mainObject();
    utilObject();
    ASSERT_EQ(
        link("-fhi32 -o'prog' main.obj util.obj (CODE,AT=10000,RUNAT=4000) (DATA,START=C000)"), 0)
        << rec_.dump();
    // AT is the physical place and RUNAT the logical one: the bytes are stored from 10000h on, yet
    // the call's operand is 4000h + 7, low byte first. DATA has START alone and is stored at that
    // same address.
    auto bytes = hex("prog.hex");
    EXPECT_EQ(bytes.at(0x10000), 0xCD);
    EXPECT_EQ(bytes.at(0x10001), 0x07);  // the call goes to the logical 4007h
    EXPECT_EQ(bytes.at(0x10002), 0x40);
    EXPECT_EQ(bytes.at(0xC000), 0x11);
    // The record that sets the upper address holds 1000h, in units of 16 bytes. Its checksum is
    // 100h - (02h + 02h + 10h) = ECh.
    EXPECT_NE(readFile("prog.hex").find(":020000021000EC\r\n"), std::string::npos);
}

// (IDATA<DATA): DATA's bytes stay where DATA is located (in ROM), and everything that refers to
// DATA gets the addresses of IDATA, where the start-up code copies them to run.
TEST_F(Linker, RunsACopiedSegmentWhereItsCopyIsLocated) {
    mainObject();
    utilObject();
    {
        // DW SGST DATA, SGRU DATA, SGST IDATA, SGSZ IDATA, as the start-up code reads them.
        using objfile::ExprItem;
        // In START the segment indexes are 1 CODE, 2 DATA, 3 IDATA and 4 BSS. The first item of
        // each expression gives a segment's index as a plain number, and the operator after it
        // turns that into an address or a size.
        ObjectBuilder b("start.obj");
        for (std::uint8_t op : {32, 34})
            b.word(
                FixupValue::complex({ExprItem{0, objfile::kAttrAbsolute, 2}, ExprItem{op, 0, 0}}));
        for (std::uint8_t op : {32, 35})
            b.word(
                FixupValue::complex({ExprItem{0, objfile::kAttrAbsolute, 3}, ExprItem{op, 0, 0}}));
        // CODE is 8 for the four words. DATA, IDATA and BSS are declared with size 0 so that the
        // expressions can name them; segments of one name are joined across modules, and the
        // contents of DATA come from MAIN.
        b.end("START", {segment("CODE", 8), segment("DATA", 0, sc::kData),
                        segment("IDATA", 0, sc::kData), segment("BSS", 0, sc::kData)});
        b.close();
    }
    // CODE takes 8 + 6 + 2 = 10h bytes, so DATA is stored at 10h. BSS is empty at 8000h, and IDATA
    // follows it there with DATA's size of 2. func becomes 8 + 6 + 1 = 0Fh, and msg+1 is counted
    // from IDATA.
    ASSERT_EQ(link("-fhi -mdn+ -o'prog' start.obj main.obj util.obj (CODE,START=0) (DATA) "
                   "(BSS,START=8000) (IDATA<DATA,DATA)"),
              0)
        << rec_.dump();
    EXPECT_EQ(rec_.count(SeverityWarning), 0) << rec_.dump();
    // CODE 0-0Fh; DATA's bytes at 10h; IDATA at 8000h holds nothing in the image.
    const std::map<std::uint32_t, std::uint8_t> expected = {
        {0, 0x10},    {1, 0x00},   {2, 0x00},  {3, 0x80},
        {4, 0x00},    {5, 0x80},   {6, 0x02},  {7, 0x00},  // the start-up words
        {8, 0xCD},    {9, 0x0F},   {10, 0x00}, {11, 0x21},
        {12, 0x01},   {13, 0x80},  {14, 0x00}, {15, 0xC9},  // LD HL,msg+1 = 8001h
        {0x10, 0x11}, {0x11, 0x22}};
    EXPECT_EQ(hex("prog.hex"), expected);
    std::string map = readFile("prog.map");
    EXPECT_NE(map.find("runs at 08000h (physical 08000h), in IDATA"), std::string::npos) << map;
    EXPECT_NE(map.find("where DATA runs"), std::string::npos) << map;

    // Without the copy clause DATA runs where it lies, and IDATA is empty.
    rec_ = {};
    ASSERT_EQ(link("-fhi -o'prog' start.obj main.obj util.obj (CODE,START=0) (DATA) (IDATA,DATA)"),
              0)
        << rec_.dump();
    auto plain = hex("prog.hex");
    EXPECT_EQ(plain.at(2), 0x10);  // SGRU DATA = SGST DATA
    EXPECT_EQ(plain.at(6), 0x00);  // SGSZ IDATA
    EXPECT_EQ(plain.at(12), 0x11);
}

TEST_F(Linker, FollowsSegmentsWithoutClausesAndAlignsThem) {
    mainObject();
    {
        ObjectBuilder b("table.obj");
        // Index 2 is TABLE in this module and DATA in MAIN: indexes are local to a module, and the
        // linker joins segments by their names.
        b.select(2).bytes({0x01, 0x02});
        auto s = segment("TABLE", 2, sc::kData);
        s.align = 0x10;
        s.attributes = objfile::segattr::kAlign;
        b.end("TABLE", {segment("CODE", 0), s}, {publicName("func", 2, 0)});
        b.close();
    }
    ASSERT_EQ(link("-fb -o'prog' main.obj table.obj"), 0) << rec_.dump();
    std::string bin = readFile("prog.bin");
    // CODE 0-5, DATA 6-7, TABLE aligned to 10h.
    ASSERT_EQ(bin.size(), 0x12u);
    EXPECT_EQ(static_cast<std::uint8_t>(bin[1]), 0x10);  // CALL func = TABLE's start
    EXPECT_EQ(static_cast<std::uint8_t>(bin[4]), 0x07);  // msg+1
    EXPECT_EQ(static_cast<std::uint8_t>(bin[0x10]), 0x01);
}

TEST_F(Linker, WorksOutExpressionsCombinedOpcodesAndPhysicalAddresses) {
    {
        ObjectBuilder b("expr.obj");
        using objfile::ExprItem;
        // DB HIGH(value + 1234h); RST vector (opcode C7h combined with 5); DL PHYS here.
        b.byte(FixupValue::complex({ExprItem{0, objfile::kAttrExternal, 0},
                                    ExprItem{0, objfile::kAttrAbsolute, 0x1234},
                                    ExprItem{objfile::kExprAdd, 0, 0}, ExprItem{4, 0, 0}}));
        // It applies to the value emitted next, so nothing may come between the two. C7h with the
        // vector number 5 in bits 3 to 5 is C7h + 28h = EFh.
        b.writer().emitCombine(0xC7);
        b.byte(FixupValue::external(1));
        // The upper byte of the attribute holds the segment index, here 1, and the 2 is the offset
        // of this value in CODE, behind the two single bytes. Operator 31 turns it into 20000h +
        // 2, where the logical address would be 1002h.
        b.writer().emitValue(
            objfile::Width::Long,
            FixupValue::complex(
                {ExprItem{0, static_cast<std::uint16_t>(objfile::kAttrRelative | 1 << 8), 2},
                 ExprItem{31, 0, 0}}),
            3);
        b.end("EXPR", {segment("CODE", 6)}, {},
              {externalName("value", 0), externalName("vector", 1)});
        b.close();
    }
    ASSERT_EQ(link("-fb -dvalue=0x2100 -dvector=5 -o'prog' expr.obj (CODE,AT=20000,RUNAT=1000)"), 0)
        << rec_.dump();
    auto bytes = readFile("prog.bin");
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0x33);            // HIGH 3334h
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xEF);            // RST 28h
    EXPECT_EQ(bytes.substr(2), std::string("\x02\x00\x02\x00", 4));  // physical 20002h
}

TEST_F(Linker, GivesALongCallBelowE000hItsWrappedXpcPage) {
    {
        ObjectBuilder b("far.obj");
        using objfile::ExprItem;
        // DB (far - 0E000h) >> 12: the XPC byte of a long call to far, which lies at 200h.
        b.byte(FixupValue::complex({ExprItem{0, objfile::kAttrExternal, 0},
                                    ExprItem{0, objfile::kAttrAbsolute, 0xE000}, ExprItem{12, 0, 0},
                                    ExprItem{0, objfile::kAttrAbsolute, 12}, ExprItem{9, 0, 0}}));
        b.end("FAR", {segment("CODE", 1)}, {}, {externalName("far", 0)});
        b.close();
    }
    ASSERT_EQ(link("-fb -dfar=0x200 -o'prog' far.obj (CODE,AT=0)"), 0) << rec_.dump();
    auto bytes = readFile("prog.bin");
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xF2);
}

TEST_F(Linker, LinksWithoutRegardToCaseUnlessAsked) {
    mainObject("main.obj", "FUNC");
    utilObject();
    // MAIN calls FUNC and UTIL defines func. Without -u the two match; with it FUNC has no
    // definition, which is error 103.
    EXPECT_EQ(link("-z -o'prog' main.obj util.obj"), 0) << rec_.dump();
    rec_ = {};
    EXPECT_NE(link("-z -u -o'prog' main.obj util.obj"), 0);
    EXPECT_TRUE(rec_.has(103)) << rec_.dump();
}

TEST_F(Linker, RenamesDefinesAndIgnoresUndefinedExternals) {
    mainObject("main.obj", "__format");
    utilObject("util.obj", "__iformat");
    ASSERT_EQ(link("-fb -mn+ -o'prog' main.obj util.obj -r__format=__iformat"), 0) << rec_.dump();
    EXPECT_EQ(static_cast<std::uint8_t>(readFile("prog.bin")[1]), 0x07);
    EXPECT_NE(readFile("prog.map").find("__iformat"), std::string::npos);
    // -ws leaves the internal names of the compiler out of the MAP file.
    ASSERT_EQ(link("-fb -mn+ -ws -o'prog' main.obj util.obj -r__format=__iformat"), 0)
        << rec_.dump();
    EXPECT_EQ(readFile("prog.map").find("__iformat"), std::string::npos);
    EXPECT_NE(readFile("prog.map").find("main"), std::string::npos);

    mainObject("lone.obj");
    rec_ = {};
    // -d gives func the value 1234h in place of a definition; the operand shows it low byte first.
    ASSERT_EQ(link("-fb -o'lone' lone.obj -dfunc=1234h"), 0) << rec_.dump();
    EXPECT_EQ(readFile("lone.bin").substr(1, 2), "\x34\x12");

    rec_ = {};
    // A bare -i lets the undefined name pass as 0 and reports it under number 5. The expected
    // string needs its length, since a plain literal would end at the first zero.
    ASSERT_EQ(link("-fb -i -o'lone' lone.obj"), 0) << rec_.dump();
    EXPECT_TRUE(rec_.has(5));
    EXPECT_EQ(readFile("lone.bin").substr(1, 2), std::string("\0\0", 2));

    rec_ = {};
    // With a name behind it, -i points undefined references at that name, which must itself exist
    // or the link ends with 103.
    ASSERT_EQ(link("-fb -imain -o'lone' lone.obj"), 0) << rec_.dump();
    EXPECT_EQ(readFile("lone.bin").substr(1, 2), std::string("\0\0", 2));  // main is at 0
    rec_ = {};
    EXPECT_NE(link("-fb -inothere -o'lone' lone.obj"), 0);
    EXPECT_TRUE(rec_.has(103));
}

// Every broken link ends with a clear error, a non-zero result and no program output - not even
// the files of an earlier good link.
TEST_F(Linker, BrokenLinksLeaveNoOutput) {
    mainObject();
    utilObject();
    utilObject("twice.obj");
    {
        ObjectBuilder b("far.obj");
        // The value is the start of CODE plus 10h: with START=8000 that is 8010h, too large for a
        // byte.
        b.byte(FixupValue::relative(1, 0x10));
        b.end("FAR", {segment("CODE", 0x20)});
        b.close();
    }
    {
        ObjectBuilder b("org.obj");
        // Three bytes at the absolute addresses 4 to 6 fall on CODE, which covers 0 to 7 in the
        // case that uses them.
        b.writer().selectSegment(0, 0x0004);
        b.writer().org(0x0004);
        b.bytes({1, 2, 3});
        b.end("ORG", {segment("CODE", 0)});
        b.close();
    }
    {
        ObjectBuilder b("check.obj");
        b.writer().linkerCheck(
            true, FixupValue::complex({objfile::ExprItem{0, objfile::kAttrExternal, 0}}), 9,
            "func must not be 0");
        b.end("CHECK", {segment("CODE", 0)}, {}, {externalName("zero", 0)});
        b.close();
    }
    {
        ObjectBuilder b("wide.obj");
        b.end("WIDE", {segment("CODE", 0x3000)});
        b.close();
    }
    writeFile("junk.obj", "this is no object file");
    struct Case {
        const char* name;
        std::string command;
        int error;
    };
    // CODE is 8 bytes and DATA 2, which decides several cases. DATA at 4 lies on CODE's 0 to 7.
    // AT=FFFFC would need FFFFCh to 100003h. DATA ahead of a CODE at 1 would have to begin at -1.
    // With ENDAT, START is the last logical address, so 8 bytes ending at 6 would begin at -1 as
    // well. A copy must come after its source, has no contents of its own and cannot be the source
    // of another copy.
    const Case cases[] = {
        {"missing symbol", "main.obj", 103},
        {"twice defined", "main.obj util.obj twice.obj", 104},
        {"overlapping clauses", "main.obj util.obj (CODE,START=0) (DATA,START=4)", 105},
        {"absolute code over a segment", "main.obj util.obj org.obj", 105},
        {"unknown option", "-q main.obj util.obj", 100},
        {"bad fill value", "-gXYZ main.obj util.obj", 100},
        {"unknown format letter", "-fq main.obj util.obj", 100},
        {"bad clause value", "main.obj util.obj (CODE,START=G0)", 110},
        {"unknown clause attribute", "main.obj util.obj (CODE,COLOUR=1)", 110},
        {"too large for MAXSIZE", "main.obj util.obj (CODE,MAXSIZE=4)", 106},
        {"outside 1 MB", "main.obj util.obj (CODE,AT=FFFFC)", 112},
        {"missing file", "main.obj nothere.obj", 101},
        {"not an object", "main.obj util.obj junk.obj", 102},
        {"byte out of range", "far.obj (CODE,START=8000)", 107},
        {"ERRIFFALSE", "check.obj -dzero=0", 108},
        {"copy ahead of its source", "main.obj util.obj (CODE,START=0) (IDATA<DATA) (DATA)", 110},
        {"copy of itself", "main.obj util.obj (DATA<DATA)", 110},
        {"copy with contents of its own", "main.obj util.obj (DATA,START=8000) (CODE<DATA,START=0)",
         110},
        {"copy named twice",
         "main.obj util.obj (DATA) (COPY1<DATA,START=8000) (COPY2<COPY1,START=9000)", 110},
        {"copy without a source", "main.obj util.obj (IDATA<)", 110},
        {"copy of no segment name", "main.obj util.obj (IDATA<DATA<CODE)", 110},
        {"nothing to link", "", 111},
        {"PRECEDE with nothing after it", "main.obj util.obj (CODE,START=0) (DATA,PRECEDE)", 110},
        {"PRECEDE ahead of a segment that follows", "main.obj util.obj (DATA,PRECEDE) (CODE)", 110},
        {"PRECEDE with a physical start", "main.obj util.obj (DATA,PRECEDE,AT=100) (CODE,START=0)",
         110},
        {"PRECEDE with a physical end", "main.obj util.obj (DATA,PRECEDE,ENDAT=100) (CODE,START=0)",
         110},
        {"AT and ENDAT", "main.obj util.obj (CODE,AT=0,ENDAT=FF)", 110},
        {"PRECEDE below address 0", "main.obj util.obj (DATA,PRECEDE) (CODE,START=1)", 112},
        {"logical end below the size", "main.obj util.obj (CODE,START=6,ENDAT=FFFF)", 112},
        {"past the logical address space", "wide.obj (CODE,START=D800)", 112},
        {"logical addresses shared", "main.obj util.obj (CODE,START=0) (DATA,START=4,AT=8000)",
         105},
        {"OVERLAP segments sharing bytes",
         "main.obj util.obj (CODE,START=0,OVERLAP) (DATA,START=4,OVERLAP)", 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These files stand in for an earlier link's output; their absence afterwards shows that
        // the failed link removes them.
        for (const char* ext : {".hex", ".bin", ".map"})
            writeFile(std::string("prog") + ext, "stale");
        rec_ = {};
        int result = link("-fbhi -mdn -o'prog' " + c.command);
        EXPECT_GT(result, 0);
        EXPECT_TRUE(rec_.has(c.error)) << rec_.dump();
        for (const auto& m : rec_.messages)
            if (m.number == c.error) {
                EXPECT_EQ(m.severity, SeverityError);
                EXPECT_FALSE(m.text.empty());
            }
        EXPECT_FALSE(exists("prog.hex"));
        EXPECT_FALSE(exists("prog.bin"));
        EXPECT_FALSE(exists("prog.map"));
        EXPECT_FALSE(exists("prog.hex.~tmp"));
    }
}

TEST_F(Linker, ReportsAnOutputItCannotWrite) {
    mainObject();
    utilObject();
    // The folder is missing, so the files cannot be opened. The linker reports 109 and must not
    // create the folder itself.
    EXPECT_GT(link("-fbhi -mn -o'nodir/prog' main.obj util.obj"), 0);
    EXPECT_TRUE(rec_.has(109)) << rec_.dump();
    EXPECT_FALSE(exists("nodir"));
}

TEST_F(Linker, PlacesASegmentBelowItsEndAddress) {
    mainObject();
    utilObject();
    // ENDAT is the last address used: 8 bytes up to FFFFh begin at FFF8h, and func at offset 7 is
    // FFFFh itself, so both operand bytes are FFh.
    ASSERT_EQ(link("-fhi -o'prog' main.obj util.obj (CODE,ENDAT=FFFF) (DATA,START=8000)"), 0)
        << rec_.dump();
    auto bytes = hex("prog.hex");
    EXPECT_EQ(bytes.at(0xFFF8), 0xCD);
    EXPECT_EQ(bytes.at(0xFFF9), 0xFF);  // func at FFFFh
    EXPECT_EQ(bytes.at(0xFFFA), 0xFF);
    EXPECT_EQ(bytes.at(0xFFFF), 0xC9);
}

// The segment table of a MAP file: name -> logical, physical, size.
struct MapSegment {
    std::uint32_t logical, physical, size;
    bool operator==(const MapSegment&) const = default;
};
std::map<std::string, MapSegment> mapSegments(const std::string& map) {
    std::map<std::string, MapSegment> segments;
    // A map without this heading makes substr throw, which fails the test.
    std::istringstream in(map.substr(map.find("Segments:")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // the heading
    // A blank line ends the table. Segment lines are indented by two blanks, the parts of modules
    // by at least four.
    while (std::getline(in, line) && !line.empty()) {
        if (line.rfind("    ", 0) == 0) continue;  // a module's part
        std::istringstream fields(line);
        std::string name, kind, logical, physical, size;
        fields >> name >> kind >> logical >> physical >> size;
        // stoul stops at the closing h, so 0DFD4h reads as DFD4h.
        segments[name] = {static_cast<std::uint32_t>(std::stoul(logical, nullptr, 16)),
                          static_cast<std::uint32_t>(std::stoul(physical, nullptr, 16)),
                          static_cast<std::uint32_t>(std::stoul(size, nullptr, 16))};
    }
    return segments;
}

// The layout the IDE writes for a new Rabbit project: ROM segments follow each other from 0,
// the stack ends at the logical end of RAM (START) and the physical one (ENDAT), the segments
// that PRECEDE it lie right below it, last first, with its mapping and their alignment, the far
// data follows the stack (reached through physical addresses, it may run past 64 KB). The MAP
// file shows the classes the clauses give. References to DATA go where its copy IDATA lies;
// nothing of the image lands in RAM.
TEST_F(Linker, LinksTheSegmentLayoutOfANewRabbitProject) {
    {
        using objfile::ExprItem;
        // Gives the physical address of an offset in a segment; the index goes into the upper byte
        // of the attribute, and operator 31 does the conversion.
        auto phys = [](std::uint8_t seg, std::uint32_t offset) {
            return FixupValue::complex(
                {ExprItem{0, static_cast<std::uint16_t>(objfile::kAttrRelative | seg << 8), offset},
                 ExprItem{31, 0, 0}});
        };
        // The indexes follow the list given to end: 1 CODE, 2 CONST, 3 DATA, 4 BSS, 5 BSSZ, 6
        // IDATA, 7 STACK, 8 FARCODE, 9 FARCONST, 10 FARBSS. CODE is three instructions of 3 bytes
        // and two long values, 9 + 8 = 11h.
        ObjectBuilder b("board.obj");
        b.bytes({0x21}).word(FixupValue::relative(4, 1));            // LD HL,bss+1
        b.bytes({0x21}).word(FixupValue::relative(3, 2));            // LD HL,data+2
        b.bytes({0x31}).word(FixupValue::relative(7, 0x20));         // LD SP,top of the stack
        b.writer().emitValue(objfile::Width::Long, phys(9, 1), 4);   // DL PHYS farconst+1
        b.writer().emitValue(objfile::Width::Long, phys(10, 0), 5);  // DL PHYS farbss
        b.select(2).bytes({0xC1, 0xC2, 0xC3});
        b.select(3).bytes({0xD1, 0xD2, 0xD3, 0xD4});
        b.select(8).bytes({0xF0, 0xF1, 0xF2, 0xF3, 0xF4});
        b.select(9).bytes({0xE1, 0xE2});
        auto bss = segment("BSS", 6, sc::kData);
        bss.align = 2;
        bss.attributes = objfile::segattr::kAlign;
        b.end("BOARD", {segment("CODE", 0x11), segment("CONST", 3, sc::kData),
                        segment("DATA", 4, sc::kData), bss, segment("BSSZ", 1, sc::kData),
                        segment("IDATA", 0, sc::kData), segment("STACK", 0x20, sc::kStack),
                        segment("FARCODE", 5), segment("FARCONST", 2), segment("FARBSS", 0x3000)});
        b.close();
    }
    // Worked from the stack down: 20h bytes ending at DFFFh begin at DFE0h, IDATA's 4 at DFDCh and
    // BSSZ's 1 at DFDBh. BSS needs 6 below that, DFD5h, and moves down to the even DFD4h, which
    // leaves DFDAh unused. The physical addresses of these lie 12000h higher. FARBSS goes on
    // behind the stack at E000h, physical 20000h.
    const std::string layout =
        " (CODE,START=00000,CODE) (CONST,DATA) (DATA,DATA) (FARCODE,FARCODE,OVERLAP) "
        "(FARCONST,DATA,OVERLAP) (BSS,DATA,PRECEDE)"
        " (BSSZ,DATA,PRECEDE) (IDATA<DATA,DATA,PRECEDE) (STACK,START=0DFFF,STACK,ENDAT=1FFFF) "
        "(FARBSS,DATA)";
    ASSERT_EQ(link(" -l'" + std::string(ORVANE_BIN_DIR) + "/Lib' -fhi32 -mdn -n -u -o'prog'" +
                   layout + " 'board.obj'"),
              0)
        << rec_.dump();
    EXPECT_EQ(rec_.count(SeverityWarning), 0) << rec_.dump();

    const std::string map = readFile("prog.map");
    const std::string table =
        "  CODE                 CODE      00000h   00000h   00011h\n"
        "  CONST                DATA      00011h   00011h   00003h\n"
        "  DATA                 DATA      00014h   00014h   00004h  runs at 0DFDCh (physical "
        "1FFDCh), in IDATA\n"
        "  FARCODE              CODE      00018h   00018h   00005h\n"
        "  FARCONST             DATA      0001Dh   0001Dh   00002h\n"
        "  BSS                  DATA      0DFD4h   1FFD4h   00006h\n"
        "  BSSZ                 DATA      0DFDBh   1FFDBh   00001h\n"
        "  IDATA                DATA      0DFDCh   1FFDCh   00004h  where DATA runs\n"
        "  STACK                STACK     0DFE0h   1FFE0h   00020h\n"
        "  FARBSS               DATA      0E000h   20000h   03000h\n";
    std::string shown;
    // Collects the lines from CODE to the blank line and leaves out the indented module parts. at
    // stands on the newline before the next line; the piece copied is end - at long and so
    // includes the line's own newline.
    for (std::size_t at = map.find("\n  CODE ");
         at != std::string::npos && at + 1 < map.size() && map[at + 1] != '\n';) {
        std::size_t end = map.find('\n', at + 1);
        if (map.compare(at + 1, 4, "    ") != 0) shown += map.substr(at + 1, end - at);
        at = end;
    }
    EXPECT_EQ(shown, table) << map;

    // The operands are bss+1 = DFD5h, data+2 = DFDEh from IDATA's start, the stack top DFE0h + 20h
    // = E000h, farconst+1 = 1Eh and farbss = 20000h. The list ends at 1Eh, so a byte written for
    // BSS, IDATA or the stack would fail the comparison.
    const std::map<std::uint32_t, std::uint8_t> expected = {
        {0x00, 0x21}, {0x01, 0xD5}, {0x02, 0xDF}, {0x03, 0x21}, {0x04, 0xDE}, {0x05, 0xDF},
        {0x06, 0x31}, {0x07, 0x00}, {0x08, 0xE0}, {0x09, 0x1E}, {0x0A, 0x00}, {0x0B, 0x00},
        {0x0C, 0x00}, {0x0D, 0x00}, {0x0E, 0x00}, {0x0F, 0x02}, {0x10, 0x00}, {0x11, 0xC1},
        {0x12, 0xC2}, {0x13, 0xC3}, {0x14, 0xD1}, {0x15, 0xD2}, {0x16, 0xD3}, {0x17, 0xD4},
        {0x18, 0xF0}, {0x19, 0xF1}, {0x1A, 0xF2}, {0x1B, 0xF3}, {0x1C, 0xF4}, {0x1D, 0xE1},
        {0x1E, 0xE2}};
    EXPECT_EQ(hex("prog.hex"), expected);
}

// The layout of a new Z180 project: RAM where the user's addresses put BSS, everything after it
// follows; segments the program does not have pass silently.
TEST_F(Linker, LinksTheSegmentLayoutOfANewZ180Project) {
    {
        ObjectBuilder b("z180.obj");
        // DATA is index 2 and STACK index 5. The operands come to 8003h + 1 = 8004h, because DATA
        // runs in IDATA, and 8005h + 10h = 8015h.
        b.bytes({0x21}).word(FixupValue::relative(2, 1));     // LD HL,data+1
        b.bytes({0x31}).word(FixupValue::relative(5, 0x10));  // LD SP,top of the stack
        b.select(2).bytes({0xD1, 0xD2});
        b.end("Z180",
              {segment("CODE", 6), segment("DATA", 2, sc::kData), segment("BSS", 3, sc::kData),
               segment("IDATA", 0, sc::kData), segment("STACK", 0x10, sc::kStack)});
        b.close();
    }
    // CONST, BSSZ and FARBSS do not occur in the module and are not given an address, so their
    // clauses draw no warning.
    ASSERT_EQ(link("-fhi32 -m -o'prog' (CODE,START=00000,CODE) (CONST,DATA) (DATA,DATA) "
                   "(BSS,START=8000,AT=80000,DATA) (BSSZ,DATA)"
                   " (IDATA<DATA,DATA) (STACK,STACK) (FARBSS,DATA) 'z180.obj'"),
              0)
        << rec_.dump();
    EXPECT_EQ(rec_.count(SeverityWarning), 0) << rec_.dump();
    // From BSS on, logical and physical addresses advance together, 78000h apart: 3 bytes of BSS
    // put IDATA at 8003h, and its 2 bytes put STACK at 8005h.
    const std::map<std::string, MapSegment> placed = {{"CODE", {0, 0, 6}},
                                                      {"DATA", {6, 6, 2}},
                                                      {"BSS", {0x8000, 0x80000, 3}},
                                                      {"IDATA", {0x8003, 0x80003, 2}},
                                                      {"STACK", {0x8005, 0x80005, 0x10}}};
    EXPECT_EQ(mapSegments(readFile("prog.map")), placed);
    const std::map<std::uint32_t, std::uint8_t> expected = {
        {0, 0x21}, {1, 0x04}, {2, 0x80}, {3, 0x31}, {4, 0x15}, {5, 0x80}, {6, 0xD1}, {7, 0xD2}};
    EXPECT_EQ(hex("prog.hex"), expected);
}

// Where a segment placed by its end, or one that precedes the next, lands: logical and physical.
TEST_F(Linker, PlacesSegmentsByTheirEndsAndAheadOfTheNextOne) {
    mainObject();  // CODE 6 bytes, DATA 2
    utilObject();  // CODE 2
    struct Case {
        const char* name;
        std::string clauses;
        std::map<std::string, MapSegment> placed;
    };
    // An end address is the last one used: START=5FFF with ENDAT gives 5FFFh - 7 = 5FF8h for CODE,
    // and DATA follows at 6000h. PRECEDE with a START of its own keeps 9000h logically but still
    // ends below CODE physically, 100h - 2 = FEh. An empty STACK that ends at DFFFh has its place
    // at E000h, so DATA takes DFFEh and DFFFh.
    const Case cases[] = {
        {"ENDAT alone: the logical end is the physical one",
         "(CODE,START=0) (DATA,ENDAT=7FFF)",
         {{"CODE", {0, 0, 8}}, {"DATA", {0x7FFE, 0x7FFE, 2}}}},
        {"START with ENDAT is the logical end; the next segment follows",
         "(CODE,START=5FFF,ENDAT=2FFFF) (DATA)",
         {{"CODE", {0x5FF8, 0x2FFF8, 8}}, {"DATA", {0x6000, 0x30000, 2}}}},
        {"RUNAT with ENDAT runs where it says",
         "(CODE,RUNAT=4000,ENDAT=1FFFF) (DATA,START=8000)",
         {{"CODE", {0x4000, 0x1FFF8, 8}}, {"DATA", {0x8000, 0x8000, 2}}}},
        {"PRECEDE ends where the next segment begins",
         "(DATA,PRECEDE) (CODE,AT=12000,RUNAT=2000)",
         {{"DATA", {0x1FFE, 0x11FFE, 2}}, {"CODE", {0x2000, 0x12000, 8}}}},
        {"PRECEDE keeps a logical START of its own",
         "(DATA,START=9000,PRECEDE) (CODE,START=100)",
         {{"DATA", {0x9000, 0xFE, 2}}, {"CODE", {0x100, 0x100, 8}}}},
        {"PRECEDE an unused segment ends at its place",
         "(CODE,START=0) (DATA,PRECEDE) (STACK,START=0DFFF,STACK,ENDAT=1FFFF)",
         {{"CODE", {0, 0, 8}}, {"DATA", {0xDFFE, 0x1FFFE, 2}}}},
        {"logical addresses of an OVERLAP segment may be others'",
         "(CODE,START=0) (DATA,START=4,AT=8000,OVERLAP)",
         {{"CODE", {0, 0, 8}}, {"DATA", {4, 0x8000, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_ = {};
        ASSERT_EQ(link("-fhi -m -o'prog' main.obj util.obj " + c.clauses), 0) << rec_.dump();
        EXPECT_EQ(mapSegments(readFile("prog.map")), c.placed);
    }
}

TEST_F(Linker, WarnsAboutWhatItDoesNotCarryOut) {
    mainObject();
    utilObject();
    struct Case {
        std::string option;
        int warning;
    };
    // Options that are not carried out give warning 1 and output formats warning 2. Each is joined
    // to -fb, so the link still has a binary to write.
    const Case cases[] = {{"-snu", 1},     {"-ts16", 1}, {"-e32", 1},
                          {"-b2000", 1},   {"-bo", 1},   {"-x00000h,0FFFFh", 1},
                          {"-y", 1},       {"-mb", 1},   {"-fm", 2},
                          {"-fs", 2},      {"-fu+", 2},  {"-felf", 2},
                          {"-fhalvek", 2}, {"-fc", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        rec_ = {};
        EXPECT_EQ(link("-fb " + c.option + " -o'prog' main.obj util.obj"), 0) << rec_.dump();
        EXPECT_TRUE(rec_.has(c.warning)) << rec_.dump();
        EXPECT_EQ(rec_.count(SeverityWarning), 1) << rec_.dump();
        EXPECT_TRUE(exists("prog.bin"));
    }
    rec_ = {};
    ASSERT_EQ(link("-fbd -o'prog' main.obj util.obj"), 0);
    EXPECT_EQ(rec_.count(SeverityWarning), 0) << rec_.dump();
    EXPECT_TRUE(exists("prog.TVX"));  // the debug-information file is written

    rec_ = {};
    EXPECT_EQ(link("-fb -e32 -w1 -o'prog' main.obj util.obj"), 0);
    EXPECT_EQ(rec_.count(SeverityWarning), 0);
    rec_ = {};
    EXPECT_EQ(link("-fbm -e32 -w -o'prog' main.obj util.obj"), 0);
    EXPECT_EQ(rec_.count(SeverityWarning), 0);
    rec_ = {};
    // With -we the warning makes the link fail with 115. The links before wrote prog.bin, so its
    // absence shows that the failed one removed it.
    EXPECT_NE(link("-fb -e32 -we -o'prog' main.obj util.obj"), 0);
    EXPECT_TRUE(rec_.has(115)) << rec_.dump();
    EXPECT_FALSE(exists("prog.bin"));
}

TEST_F(Linker, SegmentClausesOfTheLocateEditorRead) {
    mainObject();
    utilObject();
    // Blanks inside a clause, two clauses in one group, quotes around a folder with a blank.
    std::filesystem::create_directories("out dir");
    // The colon separates two clauses in one group. In DATA,DATA the first is the segment and the
    // second its class, and START=0x100 shows that a 0x prefix is taken too: 100h and 2 bytes of
    // DATA make 102h.
    ASSERT_EQ(
        link("-fb -o'out dir/prog' 'main.obj' 'util.obj' (CODE, START=0 : DATA,DATA,START=0x100)"),
        0)
        << rec_.dump();
    EXPECT_EQ(readFile("out dir/prog.bin").size(), 0x102u);
    rec_ = {};
    // Two different messages are due: 9 for SAMEBANK, which is not carried out, and 4 for UNUSED,
    // which is given an address though no module has it.
    ASSERT_EQ(link("-fb -o'prog' main.obj util.obj (CODE,START=0,SAMEBANK) (UNUSED,START=9000)"), 0)
        << rec_.dump();
    EXPECT_TRUE(rec_.has(9));
    EXPECT_TRUE(rec_.has(4));
    // A layout's segments that this program leaves empty, and that are not placed anywhere, are
    // not worth a warning.
    rec_ = {};
    ASSERT_EQ(link("-fb -o'prog' main.obj util.obj (CODE,START=0) (FARCONST,DATA,OVERLAP) (DATA) "
                   "(FARBSS,DATA)"),
              0)
        << rec_.dump();
    EXPECT_EQ(rec_.count(SeverityWarning), 0) << rec_.dump();
}

// Each ordering attribute that is not carried out gets its own warning; the link goes on.
TEST_F(Linker, WarnsAboutEachOrderingAttributeItDoesNotCarryOut) {
    mainObject();
    utilObject();
    // Each attribute is linked alone, so the count of 1 belongs to it and cannot come from
    // another's warning.
    for (const char* attribute : {"EXCLUDE", "OMIT", "NEXT", "SAMEBANK", "GROUP=3", "BANK=2"}) {
        SCOPED_TRACE(attribute);
        rec_ = {};
        ASSERT_EQ(link(std::string("-fb -o'prog' main.obj util.obj (CODE,START=0,") + attribute +
                       ") (DATA)"),
                  0)
            << rec_.dump();
        EXPECT_TRUE(rec_.has(9)) << rec_.dump();
        EXPECT_EQ(rec_.count(SeverityWarning), 1) << rec_.dump();
    }
}

TEST_F(Linker, StopsWhenTheHostAsks) {
    mainObject();
    utilObject();
    // Code 2 comes with the second pass, after the files were named under code 1, so the link is
    // stopped midway. The result is -1 with message 114, and neither output may exist.
    rec_.stopAtCode = 2;
    EXPECT_EQ(link("-fb -mn -o'prog' main.obj util.obj"), -1);
    EXPECT_TRUE(rec_.has(114));
    EXPECT_FALSE(exists("prog.bin"));
    EXPECT_FALSE(exists("prog.map"));
}

TEST_F(Linker, WritesExtendedAddressesAndShortLines) {
    {
        ObjectBuilder b("big.obj");
        std::vector<std::uint8_t> data(40);
        // Each byte holds its own offset, so a value tells which byte landed at an address: 20000h
        // is 14h past 1FFECh and must hold 20.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
        b.bytes(data);
        b.end("BIG", {segment("CODE", 40)});
        b.close();
    }
    // 1FFECh..20013h crosses a 64 KB boundary: no record may straddle it.
    ASSERT_EQ(link("-fhi16 -o'prog' big.obj (CODE,AT=1FFEC,RUNAT=0)"), 0) << rec_.dump();
    std::string text = readFile("prog.hex");
    auto bytes = hex("prog.hex");
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes.begin()->first, 0x1FFECu);
    EXPECT_EQ(bytes.rbegin()->first, 0x20013u);
    EXPECT_EQ(bytes.at(0x20000), 20);
    EXPECT_NE(text.find(":020000021000EC\r\n"), std::string::npos);
    EXPECT_NE(text.find(":020000022000DC\r\n"), std::string::npos);
    EXPECT_NE(text.find(":04FFFC00"), std::string::npos) << text;  // 4 bytes up to the boundary

    // Lines longer than the program loader reads are cut to what it takes, with a warning.
    {
        ObjectBuilder b("long.obj");
        b.bytes(std::vector<std::uint8_t>(200, 0x5A));
        b.end("LONG", {segment("CODE", 200)});
        b.close();
    }
    rec_ = {};
    // A line of n bytes has 11 + 2n characters: 121 bytes give 253, and 122 would give 255, over
    // the 254 the reader takes. So the first line holds 121 (79h) of the 200 bytes and leaves 79.
    ASSERT_EQ(link("-fhi200 -o'prog' long.obj"), 0) << rec_.dump();
    EXPECT_TRUE(rec_.has(10)) << rec_.dump();
    EXPECT_EQ(hex("prog.hex").size(), 200u);  // the reader refuses lines above 254 characters
    EXPECT_EQ(readFile("prog.hex").substr(0, 3), ":79");  // 121 bytes
}

}  // namespace

namespace {

// The text the IDE builds from a new project's linker record, with a build model's additions in
// front, links without a single warning.
TEST_F(Linker, TakesTheCommandTextOfANewProject) {
    std::filesystem::create_directories("obj/m1");
    mainObject("obj/main.obj", "__format");
    utilObject("obj/printf.obj", "__iformat");
    // Only __format is referred to by the modules; the other renames match nothing here, and that
    // must pass without a warning. Options stand on both sides of the files and clauses and are
    // read in either place.
    std::string text = " -o'obj/m1/prog' -rmissing=present -l'" + std::string(ORVANE_BIN_DIR) +
                       "/Lib' -fb -mdn -n -u -ws 'obj/main.obj' 'obj/printf.obj' "
                       "(CODE,START=0000,CODE) (DATA,START=8000,DATA)"
                       " -r__format=__iformat -r$_format=$_iformat -r_fscan=_iscan -r$fscan=$iscan";
    ASSERT_EQ(link(text), 0) << rec_.dump();
    EXPECT_EQ(rec_.count(SeverityWarning), 0) << rec_.dump();
    EXPECT_TRUE(exists("obj/m1/prog.bin"));
    EXPECT_TRUE(exists("obj/m1/prog.map"));
}

// Modules that read well but make no sense (any segment, external or operator number, any
// sizes) give errors, never a crash.
TEST_F(Linker, SurvivesNonsenseModules) {
    // A fixed seed and a generator of its own give the test the same 60 modules on every run, so a
    // failure can be repeated. The unsigned product wraps by the rules of the language.
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out.
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 60; ++round) {
        objfile::ObjectFile file;
        objfile::Module m;
        m.header.sourceName = "nonsense.asm";
        m.name = "NONSENSE";
        m.segments = {absoluteSegment(), segment("CODE", next(40))};
        // A second ABSOLUTE segment may take index 2. The segment numbers below go up to 3, so
        // some name no entry of the table, and the offsets and sizes need not fit the segments
        // either.
        if (next(2)) m.segments.push_back(segment("ABSOLUTE", next(8) + 1, sc::kAbsolute));
        m.externals = {externalName("ext", static_cast<std::uint16_t>(next(3)))};
        m.publics = {publicName("pub", static_cast<std::uint8_t>(next(4)), next(0x20000))};
        for (int r = 0; r < 12; ++r) {
            switch (next(7)) {
            case 0:
                m.body.push_back(objfile::CodeBlock{std::vector<std::uint8_t>(next(20) + 1, 0x55)});
                break;
            case 1:
                m.body.push_back(objfile::SelectSegment{static_cast<std::uint8_t>(next(4))});
                break;
            case 2:
                m.body.push_back(objfile::Reserve{static_cast<std::uint16_t>(next(300)), true});
                break;
            case 3: m.body.push_back(objfile::Org{next(0x110000)}); break;
            case 4: m.body.push_back(objfile::CombineNext{0xC7}); break;
            case 5: {
                objfile::Fixup f;
                const std::uint8_t codes[] = {0x80, 0x81, 0x82, 0x86, 0x89, 0x8C, 0x8F, 0x9E, 0x91};
                f.code = codes[next(9)];
                f.number = static_cast<std::uint16_t>(next(4));
                f.offset = next(0x10000);
                // Of these codes 0x91 is the one given items: one to four operands or operators,
                // in an order that need not make a valid expression.
                if (f.code == 0x91)
                    for (int i = 0, n = static_cast<int>(next(4)) + 1; i < n; ++i)
                        f.items.push_back(
                            {static_cast<std::uint8_t>(next(3) ? 0 : next(42)),
                             static_cast<std::uint16_t>(next(2) ? objfile::kAttrAbsolute
                                                                : objfile::kAttrExternal),
                             next(5)});
                // The flag goes on the last item; for the other codes the list is empty, and
                // back() would be undefined.
                if (!f.items.empty()) f.items.back().op |= objfile::kExprLast;
                m.body.push_back(f);
                break;
            }
            default: m.body.push_back(objfile::FillChar{0xEE}); break;
            }
        }
        file.modules.push_back(m);
        std::vector<std::uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(objfile::serialize(file, bytes, &why)) << why;
        writeFile("nonsense.obj", std::string(bytes.begin(), bytes.end()));
        rec_ = {};
        // -dext=3 defines the external, so the link can get past the missing name and reach the
        // fixups.
        int result = link("-fbhi -mdan+ -dext=3 -o'prog' nonsense.obj");
        // Either outcome is accepted, but a failed link has to report an error and leave no
        // binary, not even that of an earlier round.
        if (result != 0) {
            EXPECT_GT(rec_.count(SeverityError), 0) << rec_.dump();
            EXPECT_FALSE(exists("prog.bin"));
        }
    }
}

}  // namespace
