// Debug record lines: which are written with and without -S, their fields, the type table's
// hexadecimal lines, and their reading by the assembler's debug-record parser.
#include "compiler/output/debug_records.h"

#include "objfile/debug_records.h"
#include "codegen_fixture.h"

namespace pelcor::cg::test {
namespace {

// 2026-12-21 10:30:08: date (46 << 9 | 12 << 5 | 21), time (10 << 11 | 30 << 5 | 4).
constexpr std::uint32_t stamp =
    (static_cast<std::uint32_t>((46 << 9) | (12 << 5) | 21) << 16) | ((10 << 11) | (30 << 5) | 4);

// Makes one fixed series of fifteen record calls and returns the lines written, without their line
// ends. The tests below depend on the order of the calls, both for the string of letters and for
// indexes such as lines[9], so a call added in the middle shifts what they expect.
std::vector<std::string> writeAll(bool fullInfo) {
    Harness h;
    DebugRecords d(h.out, h.types, h.sink);
    d.fullInfo = fullInfo;
    // The apostrophe is there on purpose: it has to be doubled inside the quoted field and become
    // single again when the line is parsed.
    d.sourceName("/src/it's.c", stamp);
    d.includeBegin("/inc/a.h", stamp);
    d.includeEnd();
    d.functionBegin("_main", 33, 4, 1, 2);
    d.line(5);
    d.blockBegin(3, 4);
    // A negative offset checks that the sign survives writing and parsing.
    d.local("x", -2, 5);
    d.parameter("y", 4, 7);
    d.blockEnd();
    d.functionEnd(2, 9);
    d.global("_main", 33, 1, false);
    // With the last argument true the record is an F instead of a G, and it is written only with
    // full information.
    d.global("_hidden", 6, 0, true);
    d.staticLocal("s", "@7", 6);
    d.processor(5);
    d.target(11, 10);
    std::vector<std::string> lines;
    h.lines.run(
        [&](std::string_view l) {
            std::string s(l);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            lines.push_back(s);
        },
        true);
    return lines;
}

// Joins the record letters in output order. The prefix is eight characters long, so the letter
// stands at index 8, and lines of other kinds are passed over.
std::string letters(const std::vector<std::string>& lines) {
    std::string r;
    for (const std::string& l : lines)
        if (l.compare(0, 8, "\t.debug\t") == 0) r += l[8];
    return r;
}

// With full information each of the fifteen calls gives one record, in call order. Without it six
// remain, two of them with lower-case letters.
TEST(DebugRecords, WithoutFullInfoOnlyTheAlwaysWrittenRecords) {
    EXPECT_EQ(letters(writeAll(false)), "Ni{}Gp");
    EXPECT_EQ(letters(writeAll(true)), "NII{#<LA>}GFSPX");
}

// Checks chosen lines as exact text first, then gives every debug line to the assembler's own
// parser, so that writer and reader cannot drift apart.
TEST(DebugRecords, FieldsAsTheAssemblerReadsThem) {
    std::vector<std::string> lines = writeAll(true);
    // The stamp is unpacked from its lowest field upwards: 4 units of two seconds for 8 seconds,
    // minute 30, hour 10, day 21, month 12, and 46 years counted from 1980.
    EXPECT_EQ(lines[0], "\t.debug\tN '/src/it''s.c' 4 30 10 21 12 46");
    EXPECT_EQ(lines[1], "\t.debug\tI '/inc/a.h' 4 30 10 21 12 46");
    // The end of an include file is the same letter with no fields after it.
    EXPECT_EQ(lines[2], "\t.debug\tI");
    // Label numbers 1 and 2 are written as @1 and @2, while the type and line stay plain numbers.
    EXPECT_EQ(lines[3], "\t.debug\t{ _main 33 4 @1 @2");
    EXPECT_EQ(lines[9], "\t.debug\t} @2 9");
    for (const std::string& l : lines) {
        if (l.compare(0, 8, "\t.debug\t") != 0) continue;
        objfile::DebugRecordLine parsed;
        objfile::DebugLineError error;
        // The parser expects the text from the letter onwards, so the eight prefix characters are
        // cut off. A line it refuses ends the test, as its fields would mean nothing.
        ASSERT_TRUE(objfile::parseDebugRecordLine(std::string_view(l).substr(8), parsed, error))
            << l;
        switch (parsed.letter) {
        case 'N':
            EXPECT_EQ(parsed.file, "/src/it's.c");
            // The six separate fields must pack back into the same 32-bit value.
            EXPECT_EQ(parsed.stamp, stamp);
            break;
        case '{':
            EXPECT_EQ(parsed.name, "_main");
            EXPECT_EQ(parsed.labelA, "@1");
            EXPECT_EQ(parsed.labelB, "@2");
            // Stops the test before the two elements are read if the list is too short.
            ASSERT_GE(parsed.numbers.size(), 2u);
            EXPECT_EQ(parsed.numbers[0], 33);
            EXPECT_EQ(parsed.numbers[1], 4);
            break;
        case 'L':
            EXPECT_EQ(parsed.name, "x");
            ASSERT_EQ(parsed.numbers.size(), 2u);
            EXPECT_EQ(parsed.numbers[0], -2);
            break;
        // For the other letters it is enough that the line parsed.
        default: break;
        }
    }
}

// Thirty bytes need two lines, as one holds 25 bytes or 50 digits. The first line also carries the
// table length in front, low byte first, so 30 appears as 1E00 and adds four digits. The second
// line holds the remaining bytes 25 to 29, which are 19 to 1D in hexadecimal.
TEST(DebugRecords, TypeRecordLinesCarryFiftyDigits) {
    Harness h;
    DebugRecords d(h.out, h.types, h.sink);
    std::uint8_t bytes[30];
    for (int i = 0; i < 30; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    d.appendTypeBytes(bytes, 30, 0);
    std::vector<std::string> lines;
    h.lines.run([&](std::string_view l) { lines.emplace_back(l.substr(0, l.size() - 2)); }, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), std::string("\t.debug\tT\t").size() + 4 + 50);
    EXPECT_EQ(lines[0].substr(0, 16),
              "\t.debug\tT\t1E00"
              "00");
    EXPECT_EQ(lines[1], "\t.debug\tT\t191A1B1C1D");
}

// The type table's bytes as the assembler reads them back from the T lines written.
std::vector<std::uint8_t> typeTableOf(Harness& h) {
    std::vector<std::string> lines;
    h.lines.run([&](std::string_view l) { lines.emplace_back(l.substr(0, l.size() - 2)); }, true);
    std::vector<std::uint8_t> table;
    std::size_t length = 0;
    for (const std::string& l : lines) {
        objfile::DebugRecordLine parsed;
        objfile::DebugLineError error;
        // Only T lines are expected here, so the Harness must not have produced other output.
        // Anything else records a failure and gives an empty table.
        if (!objfile::parseDebugRecordLine(std::string_view(l).substr(8), parsed, error) ||
            parsed.letter != 'T') {
            ADD_FAILURE() << l;
            return {};
        }
        std::size_t from = 0;
        // True for the first line only, whose first two bytes are the table length and not table
        // content.
        if (table.empty() && length == 0) {
            // Low byte first: 1E 00 gives 30.
            length = parsed.hex[0] | (parsed.hex[1] << 8);
            from = 2;
        }
        table.insert(table.end(), parsed.hex.begin() + static_cast<long>(from), parsed.hex.end());
    }
    // The length announced at the start must equal the number of bytes gathered from all lines.
    EXPECT_EQ(table.size(), length);
    return table;
}

// Numbers are two bytes with the low one first, and each name is preceded by a length that counts
// its closing zero, so "pt" is stored as 3, 'p', 't', 0. The second member differs from the first
// in its offset of 2 and its name.
TEST(DebugRecords, StructTypeRecordAndItsTableReadBack) {
    Harness h;
    DebugRecords d(h.out, h.types, h.sink);
    TypeNode* s = h.structure("pt", {{"x", h.type(tkind::sint)}, {"y", h.type(tkind::sint)}});
    h.types.internType(s);
    std::uint16_t number = h.types.typeNumber(s);
    // The same number must appear in the second and third bytes of the record.
    EXPECT_EQ(number, 32);
    d.typeRecords();
    // kind 3, number 32, size 4, two members, "pt", then (type, offset, name) twice.
    const std::vector<std::uint8_t> want = {3, 32, 0, 4,   0, 2, 0, 3, 'p', 't', 0,   6, 0,
                                            0, 0,  2, 'x', 0, 6, 0, 2, 0,   2,   'y', 0};
    EXPECT_EQ(typeTableOf(h), want);
}

// Bit-fields add their layout behind the members: a mark, then each member's first bit and
// width (0 for a whole member).
TEST(DebugRecords, BitFieldsAddTheirLayoutBehindTheMembers) {
    Harness h;
    DebugRecords d(h.out, h.types, h.sink);
    TypeNode* s = h.structure("st", {{"a", h.type(tkind::uint)},
                                     {"b", h.type(tkind::uint)},
                                     {"c", h.type(tkind::sint)}});
    // The member list may hang on the type behind the tag or on the node itself, so both places
    // are tried.
    MemberRecord* a = s->tag && s->tag->type ? s->tag->type->list : s->list;
    ASSERT_NE(a, nullptr);
    MemberRecord* b = a->next;
    MemberRecord* c = b->next;
    // The layout is set by hand: a takes bit 0 and b bits 1 to 3 of the same word, and c is a
    // whole int at offset 2.
    a->offset = b->offset = 0;
    a->width = 1;
    b->bitOffset = 1;
    b->width = 3;
    c->offset = 2;
    h.types.internType(s);
    ASSERT_EQ(h.types.typeNumber(s), 32);
    d.typeRecords();
    const std::vector<std::uint8_t> table = typeTableOf(h);
    ASSERT_GT(table.size(), 7u);
    // One mark and two bytes for each of three members make seven bytes at the end of the table.
    const std::vector<std::uint8_t> layout(table.end() - 7, table.end());
    EXPECT_EQ(layout, (std::vector<std::uint8_t>{1, 0, 1, 1, 3, 0, 0}));
    // The two bytes before the layout close the name of the last member, which shows that nothing
    // stands between them.
    EXPECT_EQ(std::vector<std::uint8_t>(table.end() - 9, table.end() - 7),
              (std::vector<std::uint8_t>{'c', 0}));
}

// A structure with no members can still be numbered and passed to typeRecords, and message 776
// must have been reported by then.
TEST(DebugRecords, EmptyStructWarns776) {
    Harness h;
    DebugRecords d(h.out, h.types, h.sink);
    TypeNode* s = h.structure("later", {});
    h.types.internType(s);
    h.types.typeNumber(s);
    d.typeRecords();
    EXPECT_TRUE(h.sink.has(776));
}

}  // namespace
}  // namespace pelcor::cg::test
