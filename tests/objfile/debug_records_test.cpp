/*
 * Feeds debug record lines as text to processDebugRecordLine, which looks labels up in a fake host
 * and passes records to an ObjectWriter, then reads the finished image back and compares the
 * records found there. A run follows a fixed order: startPass, the lines, endModule, image.
 * Failures show in two ways: a malformed line or an undefined name arrives as a numbered report,
 * while a block label not yet placed counts as a label change that calls for another pass. Two
 * tests use the parse and format functions alone, without host or writer.
 */
#include "objfile/debug_records.h"

#include <gtest/gtest.h>

#include <map>

using namespace objfile;

namespace {

// Stands in for the assembler's symbol table and diagnostics.
struct FakeHost : DebugRecordHost {
    // The transparent comparator std::less<> lets findLabel search with a string_view without
    // first building a string.
    std::map<std::string, LabelPlace, std::less<>> labels;
    // Holds the last type set for a label. The optional word stays empty when the line gives a
    // type alone.
    std::map<std::string, std::pair<std::uint16_t, std::optional<std::uint16_t>>> types;
    // The address given to # and } lines. It never moves by itself, so line pairs from several
    // such lines share one address.
    std::uint32_t here = 0x200;
    // Answers firstPass() and is also what LinesRun hands to startPass, so host and writer agree
    // on which pass it is.
    bool first = true;
    int changes = 0;
    std::vector<std::pair<int, std::string>> reports;

    std::optional<LabelPlace> findLabel(std::string_view name) override {
        auto it = labels.find(name);
        if (it == labels.end()) return std::nullopt;
        return it->second;
    }
    bool setLabelDebugType(std::string_view name, std::uint16_t type,
                           std::optional<std::uint16_t> word) override {
        // A name outside the map is refused and leaves no entry in types, so a test can tell a
        // refused setting from one that was stored.
        if (!labels.count(std::string(name))) return false;
        types[std::string(name)] = {type, word};
        return true;
    }
    std::uint32_t location() override { return here; }
    bool firstPass() override { return first; }
    void labelChanged() override { ++changes; }
    void report(int number, std::string_view argument) override {
        reports.emplace_back(number, std::string(argument));
    }
};

// Gives a module just two segments. CODE must stand at index 1, because that is the segment the
// preamble of the body selects.
ModuleTables tables() {
    ModuleTables t;
    t.name = "T";
    t.segments = {{0, 0, 0, 0, 0, 0x80, 0, "ABSOLUTE"}, {0, 0, 0, 0, 0, 0x40, 0, "CODE"}};
    return t;
}

// Runs the lines in one pass and returns the module's records after the preamble.
struct LinesRun {
    FakeHost host;
    ObjectWriter writer;
    ObjectFile file;
    std::vector<BodyRecord> records;

    // ASSERT macros need a void function, so the result goes into the fields. A failed ASSERT
    // leaves this function but not the calling test, which then goes on with empty records.
    void lines(std::initializer_list<std::string_view> text) {
        writer.startPass(host.first);
        for (auto l : text) processDebugRecordLine(l, host, writer);
        writer.endModule(tables());
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(writer.image(bytes));
        ReadError e;
        ASSERT_TRUE(readObjectFile(bytes, file, e)) << e.text();
        const auto& body = file.modules[0].body;
        // The preamble is two texts, an optional debug flag and the segment selection, which makes
        // three or four records. The flag can stand at index 2 alone, so a look at that one place
        // settles the length.
        std::size_t skip = std::holds_alternative<DebugFlag>(body[2]) ? 4 : 3;
        records.assign(body.begin() + static_cast<std::ptrdiff_t>(skip), body.end());
    }
};

}  // namespace

TEST(DebugRecordLines, SourceAndIncludeRecords) {
    LinesRun r;
    // Inside the quotes two apostrophes stand for one, so the name read is /src/it's.c. The six
    // numbers after a name are the stamp fields in the order packDosStamp takes them.
    r.lines({"N '/src/it''s.c' 5 30 12 21 12 46", "I '/inc/a.h' 1 2 3 4 5 6",
             "i '/inc/b.h' 0 0 0 1 1 0", "I"});
    const Module& m = r.file.modules[0];
    EXPECT_EQ(m.header.sourceName, "/src/it's.c");
    EXPECT_EQ(m.header.sourceStamp, packDosStamp({5, 30, 12, 21, 12, 46}));
    EXPECT_EQ(r.host.changes, 1);  // N in the first pass asks for a second pass
    EXPECT_EQ(m.dependencies, (DependencyRecords{{packDosStamp({1, 2, 3, 4, 5, 6}), "/inc/a.h"},
                                                 {packDosStamp({0, 0, 0, 1, 1, 0}), "/inc/b.h"}}));
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(std::get<IncludeBegin>(r.records[0]).name, "/inc/a.h");
    EXPECT_TRUE(std::holds_alternative<IncludeEnd>(r.records[1]));

    // In a later pass the N line still replaces the name in the header but no longer asks for
    // another pass, otherwise the passes would never come to an end.
    LinesRun later;
    later.host.first = false;
    later.lines({"N '/src/x.c' 0 0 0 1 1 0"});
    EXPECT_EQ(later.host.changes, 0);
    EXPECT_EQ(later.file.modules[0].header.sourceName, "/src/x.c");
}

TEST(DebugRecordLines, FunctionAndBlockRecordsUseTheLabels) {
    LinesRun r;
    // Each label maps to a segment and an offset. Code labels lie in segment 1 and data labels in
    // segment 2, so a record that took the wrong label would show a wrong segment.
    r.host.labels = {{"_main", {1, 0x100}},
                     {"@1", {1, 0x104}},
                     {"@2", {1, 0x130}},
                     {"_count", {2, 0x10}},
                     {"@3", {2, 0x12}}};
    // The offset -2 of the L line is stored in 16 bits as 0x10000 - 2 = 0xFFFE. G and E write no
    // record but set the type of a label in the host, and the unknown letter Q passes without a
    // report.
    r.lines({"{ _main 40 7 @1 @2", "A argc 4 4", "L i -2 4", "F _count 33 8", "S s @3 34",
             "< @1 @2", ">", "# 9", "} @2 12", "X 1 2", "G _main 40 1", "E _count 9",
             "Q ignored letter", "P 5"});
    EXPECT_TRUE(r.host.reports.empty());
    // The line pairs (7, then 9 and 12 at the same address) gather in one pending record, written
    // at the module end.
    std::vector<BodyRecord> expected = {
        FunctionBegin{{1, 0x100, 7}, {0, 0x104, 7}, {1, 0x130, 7}, 40, "_main"},
        DebugSymbol{4, {0, 4, 0}, 0, 4, "argc"},
        DebugSymbol{3, {0, 0xFFFE, 0}, 0, 4, "i"},
        DebugSymbol{1, {2, 0x10, 0}, 8, 33, "_count"},
        DebugSymbol{2, {2, 0x12, 0}, 0, 34, "s"},
        BlockBegin{{1, 0x104, 0}, {1, 0x130, 0}},
        BlockEnd{},
        FunctionEnd{{1, 0x130, 12}},
        DebugPair{1, 2},
        DebugLevel{5},
        LineRecord{0x200, 7, {0x0200, 0x0300}},
    };
    EXPECT_EQ(r.records, expected);
    EXPECT_TRUE(std::holds_alternative<DebugFlag>(r.file.modules[0].body[2]));  // P sets the flag
    EXPECT_EQ(r.host.types["_main"],
              (std::pair<std::uint16_t, std::optional<std::uint16_t>>{40, 1}));
    // E carries a type and no word. The fake replaces the whole pair, so a word left over from the
    // F line would show here.
    EXPECT_EQ(r.host.types["_count"].first, 9);
    EXPECT_FALSE(r.host.types["_count"].second.has_value());
}

TEST(DebugRecordLines, LabelsNotYetDefinedWriteNothingAndAskForAnotherPass) {
    LinesRun r;
    r.host.labels = {{"_f", {1, 0}}, {"@1", {1, 0}}};
    r.lines({"{ _f 40 3 @1 @9", "} @9 4", "< @9 @1"});
    // Each of the three lines names @9, which has no place yet, and each asks once for another
    // pass. The { and } lines drop their line pairs too, since no line record appears at the
    // module end.
    EXPECT_EQ(r.host.changes, 3);
    EXPECT_TRUE(r.records.empty());

    LinesRun second;  // the label is known in the next pass
    second.host.first = false;
    second.host.labels = {{"_f", {1, 0}}, {"@1", {1, 0}}, {"@9", {1, 8}}};
    second.lines({"{ _f 40 3 @1 @9"});
    EXPECT_EQ(second.host.changes, 0);
    ASSERT_EQ(second.records.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<FunctionBegin>(second.records[0]));
}

TEST(DebugRecordLines, MalformedAndUndefinedFieldsAreDiagnosed) {
    struct Case {
        const char* line;
        int number;
    };
    // The numbers separate the causes: 100 for a field that cannot be read, 24 for a quote without
    // its end, 25 for a name that is too long and 250 for an undefined name. The { case has three
    // unknown labels and still gives one report.
    const std::vector<Case> cases = {
        {"# x", 100},
        {"#", 100},
        {"A name 4", 100},
        {"N 'a.c' 1 2 3", 100},
        {"N a.c 1 2 3 4 5 6", 100},
        {"I 'a.c 1 2 3 4 5 6", 24},
        {"} label_that_is_longer_than_31_chars 4", 25},
        {"F undefined 4 0", 250},
        {"S s undefined 4", 250},
        {"G undefined 4 0", 250},
        {"E undefined 4", 250},
        {"{ undefined 1 2 @1 @2", 250},
        {"T 1", 100},
    };
    // A new run for each line keeps reports and records apart, so exactly one report can be
    // required, and no record from the failed line.
    for (const auto& c : cases) {
        LinesRun r;
        r.lines({c.line});
        ASSERT_EQ(r.host.reports.size(), 1u) << c.line;
        EXPECT_EQ(r.host.reports[0].first, c.number) << c.line;
        EXPECT_TRUE(r.records.empty()) << c.line;
    }
    // A name in the file holds at most 254 characters. The 260 here get the same number as the
    // overlong label above.
    LinesRun longName;
    std::string line = "A " + std::string(260, 'n') + " 1 2";
    longName.lines({line});
    EXPECT_EQ(longName.host.reports.at(0).first, 25);
}

TEST(DebugRecordLines, TypeTableOverSeveralLinesIsOneRecord) {
    // 120 bytes: length 0x0078, then 240 hex digits, 50 per line as the compiler writes them.
    std::string digits;
    for (int i = 0; i < 120; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", i);
        digits += two;
    }
    // The length comes first with its low byte in front, so 120 = 0x0078 is written 7800. The
    // first line therefore has 54 digits, the length and 25 bytes.
    std::vector<std::string> text = {"T\t7800" + digits.substr(0, 50)};
    for (std::size_t at = 50; at < digits.size(); at += 50)
        text.push_back("T\t" + digits.substr(at, 50));
    LinesRun r;
    r.writer.startPass(true);
    for (const auto& l : text) processDebugRecordLine(l, r.host, r.writer);
    // The table closes by itself when its declared length has arrived: four lines of 25 bytes and
    // a last one of 20 make 120. The next T line must then be read as a new length, not as more
    // data.
    EXPECT_FALSE(r.writer.typeTableOpen());
    processDebugRecordLine("T\t0200AABB", r.host, r.writer);  // a second table
    r.writer.endModule(tables());
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(r.writer.image(bytes));
    ObjectFile f;
    ReadError e;
    ASSERT_TRUE(readObjectFile(bytes, f, e)) << e.text();
    std::vector<TypeTable> got;
    for (const auto& rec : f.modules[0].body)
        if (auto* t = std::get_if<TypeTable>(&rec)) got.push_back(*t);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].bytes.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(got[0].bytes[i], i);
    EXPECT_EQ(got[1].bytes, (std::vector<std::uint8_t>{0xAA, 0xBB}));
    std::vector<ModuleDirectory> dirs;
    ASSERT_TRUE(readDirectories(bytes, dirs, e));
    EXPECT_EQ(dirs[0].typeTableCount, 2u);
    // The directory points at the record code itself, and the length follows it.
    EXPECT_EQ(bytes[dirs[0].typeTableOffset], 0xD7);
    EXPECT_EQ(bytes[dirs[0].typeTableOffset + 1], 120);
}

// A pass whose output was stopped (another pass follows) still reads a table's later lines as
// its continuation: a short last line is no table of its own.
TEST(DebugRecordLines, TypeTableLinesOfAPassWithoutOutputStayOneTable) {
    LinesRun r;
    r.writer.startPass(true);
    r.writer.stopOutput();
    // The first line declares 3 bytes and brings 2, so CC completes the table and 0100 starts the
    // next one. If the count were not kept while output is stopped, CC would be taken for a length
    // and reported.
    for (const char* l : {"T\t0300AABB", "T\tCC", "T\t0100DD"})
        processDebugRecordLine(l, r.host, r.writer);
    EXPECT_TRUE(r.host.reports.empty());
    EXPECT_FALSE(r.writer.typeTableOpen());
    r.host.first = false;
    // The same writer starts a second pass here, which turns its output on again. Both passes must
    // read the lines alike.
    r.lines({"T\t0300AABB", "T\tCC", "T\t0100DD"});
    EXPECT_TRUE(r.host.reports.empty());
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(std::get<TypeTable>(r.records[0]).bytes,
              (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(std::get<TypeTable>(r.records[1]).bytes, (std::vector<std::uint8_t>{0xDD}));
}

TEST(DebugRecordLines, DebugLevelEndsAutomaticLinePairs) {
    FakeHost host;
    ObjectWriter w;
    w.setSourceLevelDebug(true);
    w.startPass(true);
    w.statementLine(0, 1);
    processDebugRecordLine("p 5", host, w);                // as P, but the flag goes off
    w.statementLine(4, 2);                                 // no pair any more
    processDebugRecordLine("# 30", host, w);               // explicit pairs still count
    w.emitValue(Width::Word, FixupValue::external(0), 7);  // the fix-up carries the C line
    w.endModule(tables());
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(w.image(bytes));
    ObjectFile f;
    ReadError e;
    ASSERT_TRUE(readObjectFile(bytes, f, e));
    std::vector<LineRecord> lines;
    for (const auto& rec : f.modules[0].body)
        if (auto* l = std::get_if<LineRecord>(&rec)) lines.push_back(*l);
    // (0,1) then (0x200,30): the address step is above 255, so two records.
    EXPECT_EQ(lines, (std::vector<LineRecord>{{0, 1, {}}, {0x200, 30, {}}}));
    bool sawFixup = false;
    for (const auto& rec : f.modules[0].body)
        if (auto* x = std::get_if<Fixup>(&rec)) {
            EXPECT_EQ(x->line, 30);
            sawFixup = true;
        }
    EXPECT_TRUE(sawFixup);
    // The p line clears the flag although setSourceLevelDebug had switched it on before the pass.
    EXPECT_FALSE(std::holds_alternative<DebugFlag>(f.modules[0].body[2]));
}

TEST(DebugRecordLines, EveryRecordWrittenReadsBackAsWritten) {
    // One line of each letter as the compiler writes it: parsed and written again, it is unchanged.
    for (std::string_view text :
         {"N '/src/it''s.c' 5 30 12 21 12 46", "I '/inc/a.h' 1 2 3 4 5 6", "I",
          "i '/inc/b.h' 0 0 0 1 1 0", "# 12", "{ _main 33 4 @1 @2", "} @2 9", "< @3 @4", ">",
          "A x 4 6", "L y -2 6", "F _f 34 1", "G _g 6 8", "S n @5 6", "E _e 6", "P 3", "p 3",
          "X 1 2", "T\t0200AABB"}) {
        DebugRecordLine parsed;
        DebugLineError error;
        ASSERT_TRUE(parseDebugRecordLine(text, parsed, error)) << text;
        // Formatting has to bring back everything parsing removed: the quotes and doubled
        // apostrophes, the case of the letter, and the tab after T where other letters take a
        // space.
        EXPECT_EQ(formatDebugRecordLine(parsed), text);
    }
}

TEST(DebugRecordLines, TypeTableLinesCarryTheLengthAndFiftyDigitsEach) {
    std::vector<std::uint8_t> record(60);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
    std::vector<std::string> lines = formatTypeTableLines(record);
    ASSERT_EQ(lines.size(), 3u);  // 4 + 120 digits: 54, 50, 20
    // 60 is 0x3C, so the length reads 3C00. The two digits after it are already the first data
    // byte, 00.
    EXPECT_EQ(lines[0].substr(0, 8), "T\t3C0000");
    EXPECT_EQ(lines[0].size(), 2u + 54);
    EXPECT_EQ(lines[1].size(), 2u + 50);
    // The first two lines carry 25 bytes each, so the last one starts at byte 50 = 0x32 and ends
    // at 59 = 0x3B.
    EXPECT_EQ(lines[2], "T\t32333435363738393A3B");
    // An empty table still gives one line with length zero, so it does not vanish from the text.
    EXPECT_EQ(formatTypeTableLines({}), std::vector<std::string>{"T\t0000"});
}
