/*
 * Checks the object file writer and readers against each other and against bytes laid out by hand.
 * Most tests drive an ObjectWriter through startPass, some statements and endModule, then take the
 * image from memory or have create and close put it on disk. Others build an ObjectFile model,
 * serialize it and compare what comes back, or damage the bytes and expect a refusal. The last
 * groups cover dependency stamps, output names and files with several modules. Small helpers
 * supply a standard pair of segments and strip the fixed preamble, so a test compares just the
 * records it caused.
 */
#include "objfile/object_file.h"

#include <gtest/gtest.h>

#include "platform/base/file_system.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

using namespace objfile;

namespace {

// Independent layout helper for golden files: little-endian fields and name fields.
struct Bytes {
    std::vector<std::uint8_t> b;
    // Keeps the low eight bits and drops the rest, which lets u16 and u32 pass shifted values on
    // without a mask: u16(0x1234) appends 34 12.
    Bytes& u8(std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    // The count includes the closing NUL, so T becomes 02 54 00 and an empty name is 01 00.
    Bytes& name(std::string_view s) {
        u8(s.size() + 1);
        for (char c : s) u8(static_cast<std::uint8_t>(c));
        return u8(0);
    }
    Bytes& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    std::size_t size() const { return b.size(); }
    // Fills in a field after the fact. Directory offsets are known only when the tables behind the
    // directory have been laid out.
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void put16(std::size_t at, std::uint32_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
};

// A bitwise CRC-16 with polynomial 0x1021, start value 0 and the highest bit first. It shares no
// code with the library, so a mistake there cannot cancel itself out in the comparison.
std::uint16_t referenceCrc(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t c = 0;
    for (auto x : bytes) {
        c ^= static_cast<std::uint32_t>(x) << 8;
        for (int i = 0; i < 8; ++i)
            c = (c & 0x8000) ? ((c << 1) ^ 0x1021) & 0xFFFF : (c << 1) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(c);
}

SegmentRecord segment(std::string name, std::uint8_t classBits, std::uint32_t size = 0) {
    SegmentRecord s;
    s.name = std::move(name);
    s.classBits = classBits;
    s.size = size;
    return s;
}

// The code size goes into the table as given and is not compared with the bytes emitted: several
// cases emit code with the size left at 0 and still read back.
ModuleTables standardTables(std::string name, std::uint32_t codeSize = 0) {
    ModuleTables t;
    t.name = std::move(name);
    t.segments = {segment("ABSOLUTE", segclass::kAbsolute),
                  segment("CODE", segclass::kCode, codeSize)};
    return t;
}

// A function that returns a value cannot use ASSERT, so a failure is recorded here and the test
// goes on with whatever out holds.
std::vector<std::uint8_t> imageOf(ObjectWriter& w) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(w.image(out));
    return out;
}

ObjectFile readBack(const std::vector<std::uint8_t>& bytes) {
    ObjectFile f;
    ReadError e;
    EXPECT_TRUE(readObjectFile(bytes, f, e)) << e.text();
    return f;
}

// Body of module m without the fixed preamble (two banner texts, optional flag, CODE selected).
std::vector<BodyRecord> bodyAfterPreamble(const ObjectFile& f, std::size_t m = 0) {
    const auto& body = f.modules.at(m).body;
    // Besides the three fixed records a debug flag may stand at index 2. Limiting the skip to the
    // body size makes a shorter body give an empty result instead of an iterator past the end.
    std::size_t skip = 3 + (body.size() > 2 && std::holds_alternative<DebugFlag>(body[2]) ? 1 : 0);
    return {body.begin() + static_cast<std::ptrdiff_t>(std::min(skip, body.size())), body.end()};
}

}  // namespace

TEST(ObjectFileLayout, OneModuleWithOneDataByteMatchesTheGoldenBytes) {
    ObjectWriter w;
    w.setSource("t.asm", 0x12345678);
    w.startPass(true);
    w.emitByte(0x01);
    w.endModule(standardTables("T", 1));
    std::vector<std::uint8_t> got = imageOf(w);

    Bytes g;
    // The fixed part is 1 + 1 + 1 + 4 + 4 = 11 bytes, so the count of the source name is at offset
    // 11. Other tests rely on that offset to find the directory.
    g.u8(0xFC).u8('U').u8(4).u32(0x12345678).zeros(4).name("t.asm");
    std::size_t dir = g.size();
    // Fifty zero bytes hold the place of the directory. Fields not filled in below must really be
    // zero in the file, among them the link to a next module.
    g.u8(0xFD).zeros(50);
    g.u8(0xF0).name("Tarnwick, Inc. ** Advanced Macro Assembler ** Version 3.14.00");
    g.u8(0xF0).name("Tarnwick, Inc. Object File Format Ver 5.5");
    g.u8(0xF3).u8(0x01);
    // The first byte of a block is combined with the start value, since no stored byte comes
    // before it. The check word covers the stored byte, not the data byte 0x01.
    std::uint8_t stored = 0x01 ^ kCodeBlockChainStart;
    g.u8(0xA0).u16(1).u8(stored).u16(referenceCrc({stored}));
    // The module end and the file end come before the name and the tables, so 0xFF is not the last
    // byte of the file.
    g.u8(0xFE).u8(0xFF);
    std::size_t name = g.size();
    g.name("T");
    // With no dependencies this table is empty and shares its offset with the segment table that
    // follows. The directory still has to name the place.
    std::size_t deps = g.size();
    std::size_t segs = g.size();
    g.u32(0).u16(0).u32(0).u32(0).u16(0).u8(0x80).u8(0).name("ABSOLUTE");
    g.u32(1).u16(0).u32(0).u32(0).u16(0).u8(0x40).u8(0).name("CODE");
    std::size_t end = g.size();
    // The extra 1 steps over the directory code. Empty tables also get an offset: the fields at
    // 16, 22 and 28 point to the end of the file while their counts stay 0.
    g.put32(dir + 1 + 4, name);
    g.put16(dir + 1 + 8, 2);
    g.put32(dir + 1 + 10, segs);
    g.put32(dir + 1 + 16, end);
    g.put32(dir + 1 + 22, end);
    g.put32(dir + 1 + 28, end);
    g.put32(dir + 1 + 40, deps);
    EXPECT_EQ(got, g.b);
}

TEST(ObjectFileLayout, CodeBlocksSplitAtTheirLimitAndChainTheirBytes) {
    ObjectWriter w;
    w.startPass(true);
    // One byte more than the block limit of 0x4000, the smallest amount that forces a second
    // block.
    for (std::size_t i = 0; i < 0x4001; ++i) w.emitByte(static_cast<std::uint8_t>(i * 7));
    w.endModule(standardTables("T", 0x4001));
    std::vector<std::uint8_t> bytes = imageOf(w);
    auto body = bodyAfterPreamble(readBack(bytes));
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(std::get<CodeBlock>(body[0]).data.size(), 0x4000u);
    ASSERT_EQ(std::get<CodeBlock>(body[1]).data.size(), 1u);
    // 0x4000 * 7 = 0x1C000, whose low byte is 0. The value has to come out of the second block, so
    // the chain must be undone correctly there as well.
    EXPECT_EQ(std::get<CodeBlock>(body[1]).data[0], static_cast<std::uint8_t>(0x4000 * 7));

    // The stored bytes chain: each is the data byte XOR the stored byte before it.
    std::size_t at = 0;
    while (bytes[at] != 0xA0) ++at;  // first code block (banner texts hold no 0xA0)
    ASSERT_EQ(bytes[at + 1] | bytes[at + 2] << 8, 0x4000);
    // The first data byte is 0, so the stored byte equals the start value. The second is 7 and is
    // combined with that stored byte.
    EXPECT_EQ(bytes[at + 3], 0 ^ kCodeBlockChainStart);
    EXPECT_EQ(bytes[at + 4], (7 ^ bytes[at + 3]) & 0xFF);
}

TEST(ObjectFileLayout, WriterRecordsOfTheAssemblerStatements) {
    struct Case {
        const char* what;
        std::function<void(ObjectWriter&)> emit;
        // Holds just the bytes the statement adds. The loop below steps over the preamble and
        // compares from there.
        std::vector<std::uint8_t> body;  // bytes after the preamble up to 0xFE
    };
    // Reserving has a short form with a one-byte count and a long one with two bytes. 70000 fits
    // neither, so it is split into 65535 and 4465 = 0x1171, which is stored as 71 11.
    const std::vector<Case> cases = {
        {"DS 300", [](ObjectWriter& w) { w.reserve(300); }, {0xF5, 0x2C, 0x01}},
        {"DS 5", [](ObjectWriter& w) { w.reserve(5); }, {0xF4, 0x05}},
        {"DS 70000 splits",
         [](ObjectWriter& w) { w.reserve(70000); },
         {0xF5, 0xFF, 0xFF, 0xF5, 0x71, 0x11}},
        {"JP external 3",
         [](ObjectWriter& w) {
             // The opcode has to be closed off in a code block of its own before the fix-up
             // record. The use as a jump target selects code 0x9E, and the last two bytes are the
             // source line, low byte first.
             w.emitByte(0xC3);
             w.emitValue(Width::Word, FixupValue::external(3), 12, Use::JumpTarget);
         },
         {0xA0, 0x01, 0x00, 0xC3 ^ kCodeBlockChainStart,
          static_cast<std::uint8_t>(referenceCrc({0xC3 ^ kCodeBlockChainStart})),
          static_cast<std::uint8_t>(referenceCrc({0xC3 ^ kCodeBlockChainStart}) >> 8), 0x9E, 0x03,
          0x00, 12, 0}},
        {"CALL external 300",
         [](ObjectWriter& w) {
             w.emitValue(Width::Word, FixupValue::external(300), 1, Use::CallTarget);
         },
         {0x9F, 0x2C, 0x01, 1, 0}},
        {"DB external 2",
         [](ObjectWriter& w) { w.emitValue(Width::Byte, FixupValue::external(2), 3); },
         {0x86, 0x02, 3, 0}},
        {"DL external 256",
         [](ObjectWriter& w) { w.emitValue(Width::Long, FixupValue::external(256), 3); },
         {0x8B, 0x00, 0x01, 3, 0}},
        {"DW label in segment 2",
         [](ObjectWriter& w) { w.emitValue(Width::Word, FixupValue::relative(2, 0x12345), 4); },
         {0x81, 0x02, 0x45, 0x23, 4, 0}},
        {"DW ext+5",
         [](ObjectWriter& w) {
             // The expression is in postfix order: external 1, the number 5, then the addition.
             // The writer recognises this pattern and writes one compact record with index and
             // addend instead of the three terms.
             w.emitValue(
                 Width::Word,
                 FixupValue::complex(
                     {{0, kAttrExternal, 1}, {0, kAttrAbsolute, 5}, {kExprAdd | kExprLast, 0, 0}}),
                 9);
         },
         {0x8C, 0x01, 0x05, 0x00, 9, 0}},
        {"DL ext300+5",
         [](ObjectWriter& w) {
             // Index 300 does not fit in one byte and the width is long, so the record has a
             // two-byte index and a four-byte addend.
             w.emitValue(Width::Long,
                         FixupValue::complex(
                             {{0, kAttrExternal, 300}, {0, kAttrAbsolute, 5}, {kExprAdd, 0, 0}}),
                         9);
         },
         {0x8F, 0x2C, 0x01, 0x05, 0x00, 0x00, 0x00, 9, 0}},
        {"DB ext+5 has no compact form",
         [](ObjectWriter& w) {
             // No compact form exists for a byte, so all three terms are written out. Each takes
             // seven bytes: one leading byte, a two-byte attribute and a four-byte value; the line
             // number 9 closes the record.
             w.emitValue(Width::Byte,
                         FixupValue::complex(
                             {{0, kAttrExternal, 1}, {0, kAttrAbsolute, 5}, {kExprAdd, 0, 0}}),
                         9);
         },
         {0x90, 0x00, 0x80, 0x00, 0x01, 0, 0, 0, 0x00, 0x20, 0x00, 0x05,
          0,    0,    0,    0x8B, 0,    0, 0, 0, 0,    0,    9,    0}},
        {"bit number left to the linker",
         [](ObjectWriter& w) {
             // The combine record applies to the fix-up that comes next, so emitCombine must stand
             // directly before emitValue. The byte 0xCB is an ordinary code byte and gets its own
             // block first.
             w.emitByte(0xCB);
             w.emitCombine(0x46);
             w.emitValue(Width::Byte, FixupValue::external(0), 2);
         },
         {0xA0, 0x01, 0x00, 0xCB ^ kCodeBlockChainStart,
          static_cast<std::uint8_t>(referenceCrc({0xCB ^ kCodeBlockChainStart})),
          static_cast<std::uint8_t>(referenceCrc({0xCB ^ kCodeBlockChainStart}) >> 8), 0x9D, 0x02,
          0x46, 0x03, 0x86, 0x00, 2, 0}},
        {"FILLCHAR and END entry",
         [](ObjectWriter& w) {
             // The entry point is stored as the segment number followed by the offset with its low
             // byte first, 34 12.
             w.fillChar(0xFF);
             w.entryPoint(1, 0x1234);
         },
         {0xF8, 0xFF, 0xFB, 0x01, 0x34, 0x12}},
        {"ERRIFFALSE",
         [](ObjectWriter& w) { w.linkerCheck(true, FixupValue::external(1), 7, "no"); },
         {0xDB, 0x88, 0x01, 7, 0, 3, 'n', 'o', 0}},
        {"include and OBJCMT",
         [](ObjectWriter& w) {
             // The include name and the comment text are counted names like the others, while the
             // include end is a single byte.
             w.includeBegin("a.inc");
             w.includeEnd();
             w.text("hi");
         },
         {0xF1, 6, 'a', '.', 'i', 'n', 'c', 0, 0xF2, 0xF0, 3, 'h', 'i', 0}},
    };
    for (const auto& c : cases) {
        ObjectWriter w;
        w.startPass(true);
        c.emit(w);
        w.endModule(standardTables("T"));
        std::vector<std::uint8_t> bytes = imageOf(w);
        // The preamble ends with F3 01; the body runs to the module end.
        std::size_t dirEnd = 11 + 1 + bytes[11] + 51;
        // Each of the two text records is a code, a count and that many bytes, so 2 + count leads
        // to the next record.
        std::size_t at = dirEnd;
        at += 2 + bytes[at + 1];  // banner
        at += 2 + bytes[at + 1];  // format text
        ASSERT_EQ(bytes[at], 0xF3) << c.what;
        at += 2;
        // The expected length sets how much is compared. The check for 0xFE behind it then catches
        // a record that came out longer.
        std::vector<std::uint8_t> body(
            bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + c.body.size()));
        EXPECT_EQ(body, c.body) << c.what;
        EXPECT_EQ(bytes[at + c.body.size()], 0xFE) << c.what;
        ObjectFile back = readBack(bytes);
        std::vector<std::uint8_t> again;
        // Reading and writing again must give identical bytes, which proves that the reader kept
        // everything the record holds, including the choice between short and long forms.
        ASSERT_TRUE(serialize(back, again)) << c.what;
        EXPECT_EQ(again, bytes) << c.what;
    }
}

TEST(ObjectFileLayout, ModulesChainThroughTheirDirectories) {
    ObjectWriter w;
    w.setSource("/src/two.asm", 7);
    w.startPass(true);
    w.emitByte(1);
    // endModule closes the first module, and the statements after it belong to the next one in the
    // same pass. The source name set before the pass serves both modules.
    w.endModule(standardTables("FIRST", 1));
    w.emitByte(2);
    w.emitByte(3);
    w.endModule(standardTables("SECOND", 2));
    std::vector<std::uint8_t> bytes = imageOf(w);

    std::vector<ModuleDirectory> dirs;
    ReadError e;
    ASSERT_TRUE(readDirectories(bytes, dirs, e)) << e.text();
    ASSERT_EQ(dirs.size(), 2u);
    // This is an ASSERT because the next line uses the link as an index.
    ASSERT_LT(dirs[0].nextModule, bytes.size());
    EXPECT_EQ(bytes[dirs[0].nextModule], 0xFC);
    EXPECT_EQ(dirs[1].nextModule, 0u);
    // Only the last module carries 0xFF after its 0xFE.
    EXPECT_EQ(bytes[dirs[0].nameOffset - 1], 0xFE);
    EXPECT_EQ(bytes[dirs[1].nameOffset - 1], 0xFF);

    ObjectFile f = readBack(bytes);
    ASSERT_EQ(f.modules.size(), 2u);
    EXPECT_EQ(f.modules[0].name, "FIRST");
    EXPECT_EQ(f.modules[1].name, "SECOND");
    EXPECT_EQ(f.modules[1].header.sourceName, "/src/two.asm");
    EXPECT_EQ(std::get<CodeBlock>(bodyAfterPreamble(f, 1).at(0)).data,
              (std::vector<std::uint8_t>{2, 3}));
}

// A model with every record kind and table, as a linker stand-in or dump would see it.
static ObjectFile everyRecordKind() {
    // The result is a model that serialize accepts and that uses short and wide variants side by
    // side, such as fix-up 0x8C with index 5 and 0x8E with index 500. The damage tests also search
    // its bytes, so a change here can move or remove the patterns they look for.
    Module m;
    m.header.sourceStamp = packDosStamp({10, 30, 12, 21, 12, 46});
    m.header.sourceName = "/home/u/prog/main.c";
    // Order matters in places. The debug flag must be the third record, the first code block must
    // follow the selection of segment 1 for the corruption test to find it, and CombineNext must
    // stand directly before the fix-up it applies to.
    m.body = {Text{std::string(kBannerText)},
              Text{std::string(kFormatText)},
              DebugFlag{},
              SelectSegment{1},
              CodeBlock{{0x3E, 0x01, 0xC9}},
              Reserve{7, false},
              Reserve{300, true},
              SelectSegment{0},
              Org{0x8000},
              FillChar{0xFF},
              EntryPoint{1, 0x10},
              IncludeBegin{"/usr/include/x.h"},
              IncludeEnd{},
              Text{"comment"},
              LineRecord{0x100, 5, {0x0203, 0x0101}},
              DebugLevel{5},
              DebugSymbol{1, {2, 0x20, 0}, 8, 33, "counter"},
              DebugSymbol{2, {2, 0x22, 0}, 0, 34, "s"},
              DebugSymbol{3, {0, 0xFFFC, 0}, 0, 4, "i"},
              DebugSymbol{4, {0, 4, 0}, 0, 4, "arg"},
              FunctionBegin{{1, 0x100, 5}, {0, 0x104, 5}, {1, 0x120, 5}, 40, "main"},
              BlockBegin{{1, 0x104, 0}, {1, 0x110, 0}},
              BlockEnd{},
              FunctionEnd{{1, 0x120, 9}},
              TypeTable{{0, 32, 0, 2, 0, 4, 0}},
              DebugPair{1, 2},
              Fixup{0x80, 1, 0x1234, {}, 3},
              Fixup{0x82, 2, 0x10, {}, 3},
              Fixup{0x87, 5, 0, {}, 4},
              Fixup{0x8A, 400, 0, {}, 4},
              Fixup{0x8C, 5, 0x22, {}, 4},
              Fixup{0x8D, 5, 0x12345678, {}, 4},
              Fixup{0x8E, 500, 0x22, {}, 4},
              Fixup{0x8F, 500, 0x87654321, {}, 4},
              Fixup{0x91, 0, 0, {{0, 0x0104, 0x10}, {31, 0, 0}}, 6},
              Fixup{0x9E, 2, 0, {}, 7},
              Fixup{0x9F, 3, 0, {}, 7},
              CombineNext{0xC7},
              Fixup{0x80, 1, 1, {}, 8},
              LinkerCheck{false, Fixup{0x92, 0, 0, {{0, 0x80, 1}}, 9}, "check me"}};
    m.name = "MAIN";
    m.dependencies = {{packDosStamp({0, 0, 8, 1, 1, 40}), "/usr/include/x.h"}, {5, "b.h"}};
    m.segments = {segment("ABSOLUTE", 0x80), segment("CODE", 0x40, 0x21), segment("DATA", 0x20, 2)};
    // A second record named ABSOLUTE describes an occupied address range, here 4 bytes from
    // 0x8000. It is not a duplicate of segment 0.
    m.segments.push_back({4, 0, 0, 0x8000, 0, 0x80, 0x01, "ABSOLUTE"});
    m.publics = {{1, 0x100, 40, 1, "main"}, {2, 0x20, 33, 0, "counter"}};
    m.externals = {{0, 0, "printf"}, {1, 12, "x"}};
    m.locals = {{1, 0x104, "loop"}};
    ObjectFile f;
    f.modules.push_back(m);
    m.name = "SECOND";
    // The second module is the first one without its flag, so one file covers both lengths of the
    // preamble and the chain from one module to the next.
    m.body.erase(m.body.begin() + 2);  // no debug flag
    f.modules.push_back(m);
    return f;
}

TEST(ObjectFileRoundTrip, EveryRecordKindReadsBackByteForByte) {
    ObjectFile f = everyRecordKind();
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(serialize(f, bytes, &error)) << error;
    ObjectFile back = readBack(bytes);
    // Comparing the models finds a field that was lost or changed. Comparing the bytes again
    // afterwards also finds a record that reads equal but is written differently.
    EXPECT_EQ(back, f);
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(serialize(back, again));
    EXPECT_EQ(again, bytes);

    std::vector<ModuleDirectory> dirs;
    ReadError e;
    ASSERT_TRUE(readDirectories(bytes, dirs, e));
    // The model has no field for this count. serialize derives it and the offset from the
    // TypeTable records in the body.
    EXPECT_EQ(dirs[0].typeTableCount, 1u);
    EXPECT_EQ(bytes[dirs[0].typeTableOffset], 0xD7);
    EXPECT_EQ(dirs[0].publicCount, 2u);
    EXPECT_EQ(dirs[0].localCount, 1u);
}

TEST(ObjectFileRoundTrip, WriterRejectsWhatTheFormatCannotHold) {
    ObjectFile f = everyRecordKind();
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The count byte includes the NUL, so 254 characters are the most that fit: 254 + 1 = 255.
    // With 255 characters the count would have to be 256.
    f.modules[0].externals[0].name = std::string(255, 'x');
    EXPECT_FALSE(serialize(f, bytes, &error));
    EXPECT_NE(error.find("254"), std::string::npos);
    // A refused model must leave no partial image behind that a caller could write to disk by
    // mistake.
    EXPECT_TRUE(bytes.empty());
    // A file needs at least one module, so an empty model is refused as well.
    EXPECT_FALSE(serialize(ObjectFile{}, bytes, &error));

    ObjectWriter w;
    w.startPass(true);
    // The writer handles an overlong name differently from serialize: it reports number 25 and
    // still completes the image.
    w.addDependency(1, std::string(300, 'p'));
    w.endModule(standardTables("T"));
    ASSERT_TRUE(w.image(bytes));
    auto d = w.takeDiagnostics();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].number, 25);
}

TEST(ObjectFileReader, EveryTruncationIsRefusedWithAnOffset) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(serialize(everyRecordKind(), bytes));
    // The last module's tables run to the end of the file, so every shorter prefix is incomplete.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // The span ends exactly at n although the bytes behind it exist, so the reader has to
        // respect the given length. The round with n = 0 covers empty input.
        std::span<const std::uint8_t> part(bytes.data(), n);
        ObjectFile f;
        ReadError e;
        EXPECT_FALSE(readObjectFile(part, f, e)) << n;
        EXPECT_FALSE(e.message.empty()) << n;
        // The offset in an error may be at most the length of the input, so it can be shown to a
        // user as a place in the file.
        EXPECT_LE(e.offset, n) << n;
    }
}

TEST(ObjectFileReader, CorruptInputIsRefusedWithAClearMessage) {
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(serialize(everyRecordKind(), good));
    std::vector<ModuleDirectory> dirs;
    ReadError e;
    ASSERT_TRUE(readDirectories(good, dirs, e));
    // The name length includes the NUL, so the directory code is at 12 + length. The body starts
    // 51 bytes later, after the code and its 50 bytes.
    std::size_t nameLen = good[11];
    std::size_t dir = 12 + nameLen;
    std::size_t body = dir + 51;
    std::size_t firstBlock = 0;
    // Looks for the bytes F3 01 A0, the selection of segment 1 followed by a code block. The
    // single byte 0xA0 could also turn up inside other data.
    for (std::size_t i = body; i < good.size(); ++i)
        if (good[i] == 0xA0 && good[i - 1] == 0x01 && good[i - 2] == 0xF3) {
            firstBlock = i;
            break;
        }
    ASSERT_NE(firstBlock, 0u);

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    };
    // The offsets hit one field each: firstBlock + 4 is the second stored data byte, so the check
    // word no longer matches. At dir + 4 lies the highest byte of the module link, and at dir + 1
    // + 19 the highest byte of the public table offset, so 0x7F there points far beyond the file.
    const std::vector<Case> cases = {
        {"not an object", [](auto& b) { b[0] = 'M'; }, "0xFC"},
        {"old format", [](auto& b) { b[1] = '/'; }, "older object format"},
        {"no directory", [&](auto& b) { b[dir] = 0xF0; }, "0xFD"},
        {"unknown record", [&](auto& b) { b[body] = 0x84; }, "unknown record code 0x84"},
        {"check word", [&](auto& b) { b[firstBlock + 4] ^= 1; }, "check word"},
        {"oversized block",
         [&](auto& b) {
             // Low byte 1 and high byte 0x40 give a length of 0x4001, one above the limit.
             b[firstBlock + 2] = 0x40;
             b[firstBlock + 1] = 1;
         },
         "0x4000"},
        {"name without NUL", [&](auto& b) { b[11 + nameLen] = 'x'; }, "NUL"},
        {"empty name", [&](auto& b) { b[11] = 0; }, "empty name"},
        {"chain loops",
         [&](auto& b) {
             // The second module is made to name itself as the next one. A reader that just
             // followed links would never finish, so a link has to lead forward.
             std::size_t second = dirs[0].nextModule;
             std::size_t dir2 = second + 12 + b[second + 11];
             for (int i = 0; i < 4; ++i)
                 b[dir2 + 1 + i] = static_cast<std::uint8_t>(second >> (8 * i));
         },
         "forward"},
        {"chain outside", [&](auto& b) { b[dir + 4] = 0x7F; }, "outside"},
        {"table outside", [&](auto& b) { b[dir + 1 + 19] = 0x7F; }, "outside the file"},
        {"missing file end", [&](auto& b) { b[dirs[1].nameOffset - 1] = 0x00; }, "0xFF"},
        {"type table count", [&](auto& b) { b[dir + 1 + 32] = 2; }, "type tables"},
        {"combined fix-up",
         [&](auto& b) {
             // The bytes 9D 02 C7 identify the combine record of the model. The byte after them is
             // changed to 4, which no longer agrees with the fix-up that follows.
             for (std::size_t i = body; i + 3 < b.size(); ++i)
                 if (b[i] == 0x9D && b[i + 1] == 2 && b[i + 2] == 0xC7) {
                     b[i + 3] = 4;
                     return;
                 }
         },
         "combined"},
    };
    for (const auto& c : cases) {
        // Every case works on a fresh copy, so damage from one cannot cause the refusal expected
        // in the next.
        std::vector<std::uint8_t> bad = good;
        c.damage(bad);
        ObjectFile f;
        ReadError err;
        EXPECT_FALSE(readObjectFile(bad, f, err)) << c.what;
        // Just a part of the message is compared, which leaves room to reword it as long as the
        // telling part stays.
        EXPECT_NE(err.message.find(c.message), std::string::npos) << c.what << ": " << err.message;
    }
}

TEST(ObjectFileReader, RandomDamageNeverReadsPastTheEnd) {
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(serialize(everyRecordKind(), good));
    // The fixed start value makes every run damage the same bytes, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bad = good;
        for (int k = 0; k < 3; ++k) {
            // The product is meant to wrap at 32 bits, which is well defined for unsigned numbers.
            // Position and value are taken from the higher bits, since the low bits of such a
            // generator repeat after a short period.
            seed = seed * 1103515245 + 12345;
            bad[(seed >> 8) % bad.size()] = static_cast<std::uint8_t>(seed >> 24);
        }
        ObjectFile f;
        std::vector<ModuleSummary> s;
        ReadError e;
        readObjectFile(bad, f, e);  // refused or read; the sanitizers watch the accesses
        readModuleSummaries(bad, s, e);
    }
}

TEST(ObjectFileWriter, LineRecordsPackStepsAndStartAnewWhereAStepDoesNotFit) {
    ObjectWriter w;
    w.setSourceLevelDebug(true);
    w.startPass(true);
    w.statementLine(0x100, 10);
    w.emitByte(0);
    // No pair is kept here, so the next step counts from 0x100 and not from 0x101.
    w.statementLine(0x101, 10);  // same line: no pair
    // The steps are 3 addresses and 2 lines from the last kept pair, packed as 0x0203 with the
    // line step in the high byte.
    w.statementLine(0x103, 12);
    // The step 0x300 - 0x103 = 0x1FD does not fit in a byte, so a new record starts with full
    // values.
    w.statementLine(0x300, 13);                              // address step above 255
    w.statementLine(0x301, 11);                              // line goes down
    w.statementLine(0x302, 300);                             // line step above 255
    w.emitValue(Width::Word, FixupValue::external(1), 300);  // the statement's own line
    w.selectSegment(2, std::nullopt);                        // flushes
    w.endModule(standardTables("T"));
    ObjectFile f = readBack(imageOf(w));
    std::vector<LineRecord> lines;
    std::vector<Fixup> fixups;
    for (const auto& r : f.modules[0].body) {
        if (auto* l = std::get_if<LineRecord>(&r)) lines.push_back(*l);
        if (auto* x = std::get_if<Fixup>(&r)) fixups.push_back(*x);
    }
    // One record for the first two pairs, then one for each of the three pairs whose step did not
    // fit.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (LineRecord{0x100, 10, {0x0203}}));
    EXPECT_EQ(lines[1], (LineRecord{0x300, 13, {}}));
    EXPECT_EQ(lines[2], (LineRecord{0x301, 11, {}}));
    EXPECT_EQ(lines[3], (LineRecord{0x302, 300, {}}));
    ASSERT_EQ(fixups.size(), 1u);
    EXPECT_EQ(fixups[0].line, 300);
    EXPECT_TRUE(std::holds_alternative<DebugFlag>(f.modules[0].body[2]));
}

TEST(ObjectFileWriter, LineRecordHoldsAtMost256Pairs) {
    ObjectWriter w;
    w.startPass(true);
    // Both steps are 1 each time and would always fit, so the limit on the number of pairs is the
    // only reason to split.
    for (std::uint32_t i = 0; i < 300; ++i) w.addLinePair(i, i + 1);
    w.endModule(standardTables("T"));
    ObjectFile f = readBack(imageOf(w));
    std::vector<std::size_t> sizes;
    for (const auto& r : f.modules[0].body)
        if (auto* l = std::get_if<LineRecord>(&r)) sizes.push_back(l->entries.size() + 1);
    // The first pair is part of the record itself and the rest are entries, hence the 1 added
    // above. 300 pairs make one full record of 256 and another of 44.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 44}));
    // Without -S there is no debug flag, and fix-ups without line pairs keep the source line.
    EXPECT_FALSE(std::holds_alternative<DebugFlag>(f.modules[0].body[2]));
}

TEST(ObjectFileWriter, AbsoluteRangesBecomeSegmentRecordsAndOverlapsMerge) {
    ObjectWriter w;
    w.startPass(true);
    w.selectSegment(0, 0x100);
    // The vector is built with round brackets, which gives 16 zero bytes. Braces would give a list
    // of two.
    w.emitBytes(std::vector<std::uint8_t>(0x10, 0));  // 0x100-0x10F
    w.org(0x200);
    w.reserve(4);  // 0x200-0x203
    w.selectSegment(1, std::nullopt);
    w.emitByte(0);
    // The return to the absolute segment after CODE opens a new range at 0x108, eight bytes before
    // the end of the first one.
    w.selectSegment(0, 0x108);
    w.emitBytes(std::vector<std::uint8_t>(0x10, 0));  // 0x108-0x117 overlaps the first
    w.org(0x1F0);
    // A fix-up writes no code bytes but still occupies its width, so this word counts as two bytes
    // of the range.
    w.emitValue(Width::Word, FixupValue::external(0), 1);  // 0x1F0-0x1F1
    w.org(0x300);                                          // nothing received: no range
    w.endModule(standardTables("T", 1));
    ObjectFile f = readBack(imageOf(w));
    const auto& s = f.modules[0].segments;
    ASSERT_EQ(s.size(), 5u);
    // 0x100-0x10F and 0x108-0x117 together cover 0x100-0x117, which is 0x18 bytes. The ranges
    // appear in the order they were begun, so 0x1F0 comes after 0x200.
    EXPECT_EQ(s[2], (SegmentRecord{0x18, 0, 0, 0x100, 0, 0x80, 0x01, "ABSOLUTE"}));
    EXPECT_EQ(s[3], (SegmentRecord{4, 0, 0, 0x200, 0, 0x80, 0x01, "ABSOLUTE"}));
    EXPECT_EQ(s[4], (SegmentRecord{2, 0, 0, 0x1F0, 0, 0x80, 0x01, "ABSOLUTE"}));
}

TEST(ObjectFileWriter, AbandonedPassesAndDependenciesOfEveryModule) {
    ObjectWriter w;
    w.setSource("/p/a.asm", 1);
    w.startPass(true);
    w.addDependency(11, "/p/one.inc");
    w.emitByte(1);
    // Stopping ends the output but not the collection of dependencies: the one added for module B
    // further down still has to reach the next pass.
    w.stopOutput();  // a label moved: this pass writes nothing
    w.emitByte(2);
    w.endModule(standardTables("A"));
    w.addDependency(22, "/p/two.inc");
    w.endModule(standardTables("B"));
    EXPECT_TRUE(w.file().modules.empty());

    // The second pass builds both modules anew and takes the dependencies collected in the first,
    // matched by the position of the module. The modules must therefore come in the same order in
    // each pass.
    w.startPass(false);
    w.addDependency(33, "/p/late.inc");  // later passes collect nothing
    w.emitByte(3);
    w.endModule(standardTables("A", 1));
    w.emitByte(4);
    w.endModule(standardTables("B", 1));
    ObjectFile f = readBack(imageOf(w));
    ASSERT_EQ(f.modules.size(), 2u);
    EXPECT_EQ(f.modules[0].dependencies, (DependencyRecords{{11, "/p/one.inc"}}));
    EXPECT_EQ(f.modules[1].dependencies, (DependencyRecords{{22, "/p/two.inc"}}));
    EXPECT_EQ(std::get<CodeBlock>(bodyAfterPreamble(f, 0).at(0)).data,
              std::vector<std::uint8_t>{3});

    // Starting a pass discards the modules of the one before. The complete image from the second
    // pass can no longer be had, so image must be called before a new pass starts.
    w.startPass(false);
    w.stopOutput();
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(w.image(bytes));  // a pass without output leaves nothing to write
    EXPECT_FALSE(w.takeDiagnostics().empty());
}

TEST(ObjectFileWriter, PlainNamesAndHeaderOverride) {
    ObjectWriter w;
    w.setSource("/work/src/prog.asm", 5);
    // With plain names the folder is removed from the source name, so the same source gives the
    // same header wherever it lies.
    w.setPlainSourceNames(true);
    w.startPass(true);
    w.addDependency(1, "/work/src/x.inc");  // -! collects none
    w.endModule(standardTables("PROG"));
    ObjectFile f = readBack(imageOf(w));
    EXPECT_EQ(f.modules[0].header.sourceName, "prog.asm");
    EXPECT_TRUE(f.modules[0].dependencies.empty());

    ObjectWriter c;
    c.setSource("/work/src/prog.asm", 5);
    c.startPass(true);
    // The override comes after startPass and replaces both the name and the stamp set earlier. It
    // takes effect because the header is compared only after endModule has closed the module.
    c.overrideSource("/work/src/prog.c", 0x55AA);
    c.endModule(standardTables("PROG"));
    f = readBack(imageOf(c));
    EXPECT_EQ(f.modules[0].header.sourceName, "/work/src/prog.c");
    EXPECT_EQ(f.modules[0].header.sourceStamp, 0x55AAu);
}

TEST(ObjectFileWriter, TypeTableStaysOneRecordAndIsCompletedAtModuleEnd) {
    ObjectWriter w;
    w.startPass(true);
    // Announces seven bytes. The table stays open across calls until that many have arrived.
    w.beginTypeTable(7);
    std::vector<std::uint8_t> part{1, 2};
    EXPECT_EQ(w.addTypeTableBytes(part), 2u);
    w.text("between the lines");  // another record between two T lines
    // 2 + 4 = 6 bytes have come in, one less than announced, so the table is still open when the
    // module ends.
    EXPECT_EQ(w.addTypeTableBytes(std::vector<std::uint8_t>{3, 4, 5, 6}), 4u);
    EXPECT_TRUE(w.typeTableOpen());
    // The module end has to complete the record, because its length is already fixed at seven. The
    // missing byte becomes 0 and the shortage is reported with number 75.
    w.endModule(standardTables("T"));
    auto d = w.takeDiagnostics();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].number, 75);
    ObjectFile f = readBack(imageOf(w));
    std::vector<TypeTable> tables;
    for (const auto& r : f.modules[0].body)
        if (auto* t = std::get_if<TypeTable>(&r)) tables.push_back(*t);
    // The text written between the two parts must not split the table. It becomes a separate
    // record and the bytes are joined.
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0}));
}

TEST(ObjectFileWriter, FileIsWrittenOnCloseAndDeletedAfterErrors) {
    std::string path = "writer_test.obj";
    {
        // The block destroys the writer before the file is read, so nothing is left in a buffer of
        // an open file.
        ObjectWriter w;
        ASSERT_TRUE(w.create(path));
        w.startPass(true);
        w.emitByte(9);
        w.endModule(standardTables("T", 1));
        ASSERT_TRUE(w.close(true));
    }
    ObjectFile f;
    ReadError e;
    ASSERT_TRUE(loadObjectFile(path, f, e)) << e.text();
    EXPECT_EQ(std::get<CodeBlock>(bodyAfterPreamble(f).at(0)).data, std::vector<std::uint8_t>{9});
    {
        ObjectWriter w;
        ASSERT_TRUE(w.create(path));
        w.startPass(true);
        w.emitByte(9);
        // Closing after errors counts as success, yet the object file is gone afterwards,
        // including the one the first block had written under the same name.
        EXPECT_TRUE(w.close(false));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    ObjectWriter w;
    // Folders are not created on the way. A missing one makes create fail at once, before any pass
    // is run.
    EXPECT_FALSE(w.create("no/such/folder/x.obj"));
}

// The MAKE tests and the up-to-date check: the source stamp in the header and the dependency
// records compared with the files' current stamps.
TEST(ObjectFileDependencies, MakeTestSeesChangedMissingAndCurrentFiles) {
    ObjectWriter w;
    w.setSource("/p/main.c", 100);
    w.startPass(true);
    w.addDependency(200, "/p/a.h");
    w.endModule(standardTables("M1"));
    w.addDependency(300, "/p/b.h");
    w.endModule(standardTables("M2"));
    std::string path = "deps.obj";
    // create may also follow the passes: the modules are kept in memory, and close writes them.
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.close(true));

    EXPECT_EQ(readSourceStamp(path), 100u);
    // A missing file gives no value rather than a stamp of 0, which could be mistaken for a real
    // one.
    EXPECT_EQ(readSourceStamp("missing.obj"), std::nullopt);

    std::map<std::string, std::uint32_t> disk = {{"/p/a.h", 200}, {"/p/b.h", 300}};
    // Plays the file system. A name outside the map has no stamp, which stands for a deleted
    // include file.
    auto stampOf = [&](const std::string& name) -> std::optional<std::uint32_t> {
        auto it = disk.find(name);
        if (it == disk.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_TRUE(dependenciesCurrent(path, stampOf));
    disk["/p/b.h"] = 301;  // the second module's include changed (an older stamp counts too)
    EXPECT_FALSE(dependenciesCurrent(path, stampOf));
    // Restores the second include first, so the next false can come from the missing file alone.
    disk["/p/b.h"] = 300;
    disk.erase("/p/a.h");
    EXPECT_FALSE(dependenciesCurrent(path, stampOf));
    // An object that does not exist counts as out of date, so the caller rebuilds it without a
    // separate test.
    EXPECT_FALSE(dependenciesCurrent("missing.obj", stampOf));

    std::vector<ModuleSummary> mods;
    ReadError e;
    ASSERT_TRUE(loadModuleSummaries(path, mods, e)) << e.text();
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0].header.sourceName, "/p/main.c");
    EXPECT_EQ(mods[1].name, "M2");
    EXPECT_EQ(mods[1].dependencies, (DependencyRecords{{300, "/p/b.h"}}));
    EXPECT_EQ(mods[1].segments.size(), 2u);
}

TEST(ObjectFileDependencies, OlderFormatHasNoDependenciesAndIsOutOfDate) {
    Bytes g;
    // The version character / is the one directly before 0 in ASCII, so a reader can tell the
    // older format with a single comparison.
    g.u8(0xFC).u8('/').u8(4).u32(9).zeros(4).name("old.asm");
    std::size_t dir = g.size();
    // The directory of this format has 32 bytes instead of 50 and ends before the dependency
    // fields at 38 and 40. The fields filled in below have the same offsets in both formats.
    g.u8(0xFD).zeros(32);
    g.u8(0xFE).u8(0xFF);
    std::size_t name = g.size();
    g.name("OLD");
    std::size_t segs = g.size();
    g.u32(5).u16(0).u32(0).u32(0).u16(0).u8(0x40).u8(0).name("CODE");
    g.put32(dir + 1 + 4, name);
    g.put16(dir + 1 + 8, 1);
    g.put32(dir + 1 + 10, segs);
    std::vector<ModuleSummary> mods;
    ReadError e;
    // The summary reader accepts this file and marks it as legacy, while the full reader refuses
    // the older format with an error.
    ASSERT_TRUE(readModuleSummaries(g.b, mods, e)) << e.text();
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_TRUE(mods[0].legacy);
    EXPECT_EQ(mods[0].name, "OLD");
    EXPECT_EQ(mods[0].segments.at(0).size, 5u);
    // The callback knows every file, so a plain loop over no dependencies would give true. Without
    // dependency records nothing shows that the object is current, hence false.
    EXPECT_FALSE(dependenciesCurrent(
        g.b, [](const std::string&) { return std::optional<std::uint32_t>(0); }));
}

TEST(ObjectFileDosStamp, PacksTheSixFieldsLowestFirst) {
    std::uint32_t s = packDosStamp({15, 30, 13, 21, 12, 46});
    // This is the layout of an MS-DOS time stamp: seconds divided by two, minutes, hours, day,
    // month and years since 1980. The widths 5, 6, 5, 5, 4 and 7 add up to 32 bits, and 15 stands
    // for 30 seconds.
    EXPECT_EQ(s, 15u | 30u << 5 | 13u << 11 | 21u << 16 | 12u << 21 | 46u << 25);
    EXPECT_EQ(unpackDosStamp(s), (std::array<int, 6>{15, 30, 13, 21, 12, 46}));
}

TEST(ObjectFileNames, ObjectNameFollowsTheOutputOptions) {
    struct Case {
        const char* source;
        const char* folder;
        const char* object;
        bool library;
        const char* expected;
    };
    // An extension is looked for after the last slash, so the dot in v1.2 does not count. An
    // output folder works with or without a closing slash, and a full object name wins over the
    // folder.
    const std::vector<Case> cases = {
        {"/src/prog.asm", "", "", false, "/src/prog.obj"},
        {"/src/prog.asm", "", "", true, "/src/prog.lib"},
        {"/src/prog", "", "", false, "/src/prog.obj"},
        {"/src/v1.2/prog", "", "", false, "/src/v1.2/prog.obj"},
        {"/src/prog.asm", "/out", "", false, "/out/prog.obj"},
        {"/src/prog.asm", "/out/", "", true, "/out/prog.lib"},
        {"/src/prog.asm", "/out/", "/else/named.obj", false, "/else/named.obj"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(objectFileName(c.source, c.folder, c.object, c.library), c.expected) << c.source;
}

TEST(ObjectFileLibrary, LibraryWithSeveralModulesReadsThroughBothReaders) {
    std::string path = objectFileName("lib_test.asm", "", "", true);
    ObjectWriter w;
    w.setSource("/p/lib_test.asm", 77);
    ASSERT_TRUE(w.create(path));
    w.startPass(true);
    const char* names[] = {"ALPHA", "BETA", "GAMMA"};
    // Module i gets i + 1 code bytes, a stamp of 100 + i and its own names, so data that ended up
    // in the wrong module would be noticed.
    for (std::uint8_t i = 0; i < 3; ++i) {
        // The dependency must be added before endModule, because it belongs to the module open at
        // that moment.
        w.addDependency(100 + i, std::string("/p/m") + char('0' + i) + ".inc");
        for (std::uint8_t k = 0; k <= i; ++k) w.emitByte(k);
        ModuleTables t = standardTables(names[i], i + 1u);
        t.publics = {{1, 0, 0, 0, std::string("entry_") + names[i]}};
        w.endModule(t);
    }
    ASSERT_TRUE(w.close(true));

    ObjectFile f;
    ReadError e;
    ASSERT_TRUE(loadObjectFile(path, f, e)) << e.text();
    ASSERT_EQ(f.modules.size(), 3u);
    std::vector<ModuleSummary> s;
    ASSERT_TRUE(loadModuleSummaries(path, s, e)) << e.text();
    ASSERT_EQ(s.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.modules[i].name, names[i]);
        EXPECT_EQ(s[i].name, names[i]);
        EXPECT_EQ(f.modules[i].publics.at(0).name, std::string("entry_") + names[i]);
        // The two readers reach the tables separately, so their results are compared with each
        // other as well as with the expected values.
        EXPECT_EQ(s[i].dependencies, f.modules[i].dependencies);
        EXPECT_EQ(s[i].dependencies.at(0).stamp, 100 + i);
        EXPECT_EQ(s[i].segments.at(1).size, i + 1);
        EXPECT_EQ(std::get<CodeBlock>(bodyAfterPreamble(f, i).at(0)).data.size(), i + 1);
        EXPECT_EQ(s[i].header.sourceStamp, 77u);
    }
    // The offset in a summary is the start of the module in the file, which is exactly where the
    // link of the module before it points.
    EXPECT_EQ(s[1].offset, s[0].directory.nextModule);
    EXPECT_EQ(s[2].directory.nextModule, 0u);
}

// The compiler's MAKE test and the IDE walk the file with their own few rules (header of 11 bytes
// and a counted name, 0xFD and a 50-byte directory, count at 38, table offset at 40, records of a
// stamp and a counted name). The writer's files must satisfy exactly those rules.
TEST(ObjectFileDependencies, FilesFollowTheRulesOfTheOtherReaders) {
    ObjectWriter w;
    w.setSource("/p/s.asm", 0x01020304);
    w.startPass(true);
    w.addDependency(0xAABBCCDD, "/p/one.inc");
    w.addDependency(0x11223344, "/p/two.inc");
    w.emitByte(1);
    w.endModule(standardTables("S"));
    w.addDependency(0x55667788, "/p/three.inc");
    w.endModule(standardTables("S2"));
    std::vector<std::uint8_t> b = imageOf(w);

    // at() throws on a position outside the vector, so a wrong offset ends the test instead of
    // reading foreign memory.
    auto u16at = [&](std::size_t at) {
        return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8;
    };
    auto u32at = [&](std::size_t at) { return u16at(at) | u16at(at + 2) << 16; };
    std::vector<std::pair<std::uint32_t, std::string>> seen;
    std::size_t pos = 0;
    int modules = 0;
    do {
        ASSERT_EQ(b.at(pos), 0xFC);
        // These readers accept a file by its version character alone, so the writer must use 0 or
        // a later character.
        ASSERT_GE(b.at(pos + 1), '0');
        if (modules == 0) {
            EXPECT_EQ(u32at(pos + 3), 0x01020304u);
        }
        // The name count at offset 11 leads to the directory code. The code itself takes one byte,
        // which is why the fields below are counted from fd + 1.
        std::size_t fd = pos + 11 + 1 + b.at(pos + 11);
        ASSERT_EQ(b.at(fd), 0xFD);
        std::size_t count = u16at(fd + 1 + 38);
        std::size_t at = u32at(fd + 1 + 40);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t stamp = u32at(at);
            // The count includes the NUL. For /p/one.inc it is 11, so the text starts at at + 5,
            // the NUL is at at + 15 and the record takes 5 + 11 = 16 bytes.
            std::size_t n = b.at(at + 4);
            ASSERT_GE(n, 1u);
            EXPECT_EQ(b.at(at + 4 + n), 0) << "name ends with its NUL";
            seen.emplace_back(stamp,
                              std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 5),
                                          b.begin() + static_cast<std::ptrdiff_t>(at + 4 + n)));
            at += 5 + n;
        }
        // A link of zero ends the walk. The limit of ten modules stops the loop if a wrong link
        // ever leads back.
        pos = u32at(fd + 1);
        ++modules;
    } while (pos != 0 && modules < 10);
    EXPECT_EQ(modules, 2);
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<std::uint32_t, std::string>>{
            {0xAABBCCDD, "/p/one.inc"}, {0x11223344, "/p/two.inc"}, {0x55667788, "/p/three.inc"}}));
}

TEST(ObjectFileDependencies, CurrentStampsComeFromTheFileSystem) {
    // The name is stored as an absolute path, so the later check finds the file without depending
    // on the current folder.
    std::string inc = std::filesystem::absolute("stamped.inc").string();
    { std::ofstream(inc) << "x\n"; }
    // The stream above was a temporary in its own block and is closed by now, so the stamp read
    // here is the one the finished file keeps.
    std::optional<std::uint32_t> stamp = platform::fileDosStamp(inc);
    ASSERT_TRUE(stamp);
    ObjectWriter w;
    w.startPass(true);
    w.addDependency(*stamp, inc);
    w.endModule(standardTables("S"));
    ASSERT_TRUE(w.create("stamped.obj"));
    ASSERT_TRUE(w.close(true));
    // Without a callback the stamps come from the disk. The recorded one was read from the same
    // file, so they must agree.
    EXPECT_TRUE(dependenciesCurrent("stamped.obj"));
    // The time moves back, not forward: any difference counts, not just a newer file. A shift of
    // 30 hours cannot be lost in the two-second steps of the stamp.
    std::filesystem::last_write_time(
        inc, std::filesystem::last_write_time(inc) - std::chrono::hours(30));
    EXPECT_FALSE(dependenciesCurrent("stamped.obj"));
    std::filesystem::remove(inc);
    EXPECT_FALSE(dependenciesCurrent("stamped.obj"));
}
