// The C types in the compiler's debug records: every symbol record names its type's number, and
// the T records describe each derived type once, numbered from 32 on, with the sizes, members and
// element types the code lays out. The records are read back as the assembler reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>
#include <set>
#include <sstream>

#include "objfile/debug_records.h"
#include "tests/support/corpus.h"
#include "tests/support/case_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_host.h"

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::runProgramCaptured;

namespace {

// The debug records of one compiled file: the symbols by letter and name, the type table.
struct DebugTable {
    std::map<std::pair<char, std::string>, objfile::DebugRecordLine> symbols;
    std::map<std::uint16_t, std::vector<std::uint8_t>> types;  // whole T records by number
    std::string letters;                                       // every record's letter, in order
    std::string error;
};

DebugTable readTable(const std::string& text) {
    DebugTable t;
    std::istringstream lines(text);
    std::vector<std::uint8_t> record;
    std::size_t length = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("\t.debug\t", 0) != 0) continue;
        objfile::DebugRecordLine r;
        objfile::DebugLineError e;
        if (!objfile::parseDebugRecordLine(std::string_view(line).substr(8), r, e)) {
            t.error += "unreadable: " + line + "\n";
            continue;
        }
        t.letters += r.letter;
        if (r.letter == 'T') {
            std::size_t from = 0;
            if (record.empty()) {
                if (r.hex.size() < 2) {
                    t.error += "T without its length\n";
                    continue;
                }
                length = r.hex[0] | r.hex[1] << 8;
                from = 2;
            }
            record.insert(record.end(), r.hex.begin() + static_cast<long>(from), r.hex.end());
            if (record.size() >= length) {
                if (record.size() != length || length < 7)
                    t.error += "T record of " + std::to_string(record.size()) + " bytes\n";
                else if (!t.types.emplace(record[1] | record[2] << 8, record).second)
                    t.error += "type " + std::to_string(record[1] | record[2] << 8) + " twice\n";
                record.clear();
            }
            continue;
        }
        if (std::string("GFLAS{").find(r.letter) != std::string::npos)
            t.symbols[{r.letter, r.name}] = r;
    }
    if (!record.empty()) t.error += "T record cut short\n";
    return t;
}

// The type number a symbol record carries: G, F, S and { name it first, L and A after the
// frame offset; -1 when the record lacks it.
int typeOf(const objfile::DebugRecordLine& r) {
    const std::size_t field = std::string("GFS{").find(r.letter) != std::string::npos ? 0 : 1;
    return field < r.numbers.size() ? r.numbers[field] : -1;
}

std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// A counted name at `at` ("length + 1", the name, NUL); `at` moves past it.
std::string countedName(const std::vector<std::uint8_t>& b, std::size_t& at) {
    if (at >= b.size() || b[at] == 0 || at + 1 + b[at] > b.size()) {
        at = b.size() + 1;
        return "?";
    }
    std::string name(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at) + b[at]);
    at += 1u + b[at];
    return name;
}

const char* const kBaseNames[] = {
    "?",           "void",         "char", "unsigned char", "short", "unsigned short",
    "int",         "unsigned int", "long", "unsigned long", "float", "double",
    "long double", "..."};
const unsigned kBaseSizes[] = {0, 0, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 0};

// The C text of a type: structs, unions and enums with their members at the top, by tag below.
std::string typeText(const DebugTable& t, std::uint16_t n, int depth = 0) {
    if (n < 14) return kBaseNames[n];
    auto it = t.types.find(n);
    if (it == t.types.end() || depth > 8) return "<" + std::to_string(n) + ">";
    const std::vector<std::uint8_t>& d = it->second;
    const std::uint16_t size = u16(d, 3), third = u16(d, 5);
    std::size_t at = 7;
    switch (d[0]) {
    case 0: return "*" + typeText(t, third, depth + 1);
    case 8: return "far*" + typeText(t, third, depth + 1);
    case 1: return "[" + std::to_string(u16(d, 7)) + "]" + typeText(t, third, depth + 1);
    case 2: {
        std::string s = "function(";
        for (std::uint16_t i = 0; i < size; ++i, at += 4)
            s += (i ? "," : "") + typeText(t, u16(d, at), depth + 1);
        return s + ") " + typeText(t, third, depth + 1);
    }
    case 3:
    case 4: {
        std::string s = (d[0] == 3 ? "struct " : "union ") + countedName(d, at);
        if (depth > 0) return s;
        s += "{";
        for (std::uint16_t i = 0; i < third; ++i) {
            std::uint16_t type = u16(d, at), offset = u16(d, at + 2);
            at += 4;
            s += (i ? "," : "") + countedName(d, at) + ":" + typeText(t, type, depth + 1) + "@" +
                 std::to_string(offset);
        }
        return s + "}";
    }
    case 5:
    case 9: {
        std::string s = (d[0] == 5 ? "enum " : "byte enum ") + countedName(d, at);
        if (depth > 0) return s;
        s += "{";
        for (std::uint16_t i = 0; i < third; ++i) {
            std::int16_t value = static_cast<std::int16_t>(u16(d, at));
            at += 2;
            s += (i ? "," : "") + countedName(d, at) + "=" + std::to_string(value);
        }
        return s + "}";
    }
    case 6: return "typedef " + countedName(d, at) + "=" + typeText(t, third, depth + 1);
    default: return "<kind " + std::to_string(d[0]) + ">";
    }
}

// What must hold of any table: the numbers run from 32 without gaps, every number a record or
// the table names is described, each record is read to its end, and sizes agree with the
// elements and members.
std::string tableFaults(const DebugTable& t) {
    std::string faults = t.error;
    auto fault = [&](std::uint16_t n, const std::string& what) {
        faults += "type " + std::to_string(n) + ": " + what + "\n";
    };
    std::uint16_t expected = 32;
    for (const auto& [n, d] : t.types)
        if (n != expected++) fault(n, "out of sequence");
    auto known = [&](std::uint16_t n) { return (n >= 1 && n < 14) || t.types.count(n); };
    std::function<unsigned(std::uint16_t)> sizeOf = [&](std::uint16_t n) -> unsigned {
        if (n < 14) return kBaseSizes[n];
        auto it = t.types.find(n);
        if (it == t.types.end()) return 0;
        if (it->second[0] == 6) return sizeOf(u16(it->second, 5));
        return it->second[0] == 2 ? 2 : u16(it->second, 3);
    };
    for (const auto& [n, d] : t.types) {
        const std::uint16_t size = u16(d, 3), third = u16(d, 5);
        std::size_t at = 7;
        switch (d[0]) {
        case 0:
        case 6:
        case 8:
            if (!known(third)) fault(n, "names undescribed " + std::to_string(third));
            if (d[0] == 6) countedName(d, at);
            if (d[0] == 0 && size != 2) fault(n, "near pointer of size " + std::to_string(size));
            if (d[0] == 8 && size != 4) fault(n, "far pointer of size " + std::to_string(size));
            break;
        case 1:
            at = 9;
            if (!known(third)) fault(n, "element undescribed " + std::to_string(third));
            if (size != u16(d, 7) * sizeOf(third)) fault(n, "size is not count x element");
            break;
        case 2:
            if (!known(third)) fault(n, "returns undescribed " + std::to_string(third));
            for (std::uint16_t i = 0; i < size; ++i, at += 4)
                if (!known(u16(d, at))) fault(n, "parameter undescribed");
            break;
        case 3:
        case 4: {
            countedName(d, at);
            unsigned largest = 0;
            std::vector<std::uint16_t> offsets;
            for (std::uint16_t i = 0; i < third && at <= d.size(); ++i) {
                std::uint16_t type = u16(d, at), offset = u16(d, at + 2);
                at += 4;
                const std::string name = countedName(d, at);
                if (!known(type)) fault(n, "member " + name + " undescribed");
                if (offset + sizeOf(type) > size) fault(n, "member " + name + " outside");
                largest = std::max(largest, sizeOf(type));
                offsets.push_back(offset);
            }
            // A bit layout may follow: a mark, then each member's first bit and width; a
            // bit-field's bits lie inside the structure.
            if (at < d.size()) {
                if (d[at] != 1 || at + 1 + 2 * offsets.size() > d.size()) fault(n, "bad bit layout");
                ++at;
                for (std::size_t i = 0; i < offsets.size() && at + 1 < d.size(); ++i, at += 2) {
                    const unsigned first = d[at], width = d[at + 1];
                    if (width && offsets[i] * 8u + first + width > size * 8u)
                        fault(n, "bit-field outside");
                }
            }
            if (d[0] == 4 && largest != size) fault(n, "union is not its largest member's size");
            break;
        }
        case 5:
        case 9:
            countedName(d, at);
            for (std::uint16_t i = 0; i < third && at <= d.size(); ++i) {
                at += 2;
                countedName(d, at);
            }
            break;
        default: fault(n, "kind " + std::to_string(d[0]));
        }
        if (at != d.size()) fault(n, "not read to its end");
    }
    for (const auto& [key, r] : t.symbols)
        if (typeOf(r) < 0 || !known(static_cast<std::uint16_t>(typeOf(r))))
            faults += std::string(1, key.first) + " " + key.second + ": undescribed type\n";
    return faults;
}

class DebugTypes : public ::testing::Test {
protected:
    void SetUp() override { folder = test_support::freshCaseFolder(); }

    // The assembler text of `file` compiled in the work folder with -Y and `options`.
    std::string compile(const std::string& file, std::vector<std::string> options) {
        const std::string bin = ORVANE_BIN_DIR;
        options.insert(options.end(), {"-I" + bin + "/Include/", "-Y", file});
        auto run = runProgramCaptured(bin + "/PelcorRabbit", options, folder.string());
        EXPECT_NE((run.out + run.err).find("No errors."), std::string::npos) << run.out << run.err;
        return readFile(folder / fs::path(file).replace_extension(".asm"));
    }

    fs::path folder;
};

const char* const kDeclarations =
    "typedef unsigned int word;\n"
    "typedef struct pt { int x, y; } point;\n"
    "enum color { red, green = 5 };\n"
    "union u { long l; char c[4]; };\n"
    "struct node { struct node *next; point where; float f; };\n"
    "int g = 1;\n"
    "word w;\n"
    "point pts[3];\n"
    "enum color hue;\n"
    "union u both;\n"
    "struct node first, *list;\n"
    "char *names[2];\n"
    "int (*fp)(int);\n"
    "far char *faraway;\n"
    "long grid[2][3];\n"
    "static long total = 4;\n"
    "static int calls;\n"
    "int add(int a, long b) { static int seen; long x = b; calls++; seen = a; return a + (int)x; "
    "}\n"
    "static void helper(void) { }\n"
    "_interrupt void tick(void) { }\n"
    "int main(void) { word local = 3; helper(); { point p; p.x = local; return p.x; } }\n";

TEST_F(DebugTypes, EverySymbolRecordNamesItsTypeAndTheTableDescribesIt) {
    std::ofstream(folder / "types.c", std::ios::binary) << kDeclarations;
    const DebugTable t = readTable(compile("types.c", {"-S"}));
    EXPECT_EQ(tableFaults(t), "");
    const struct {
        char letter;
        const char* name;
        const char* type;
        int attributes;  // G and F only
    } cases[] = {
        {'G', "_g", "int", 0},
        {'G', "_w", "unsigned int", 0},  // a typedef'd object has the type the typedef names
        {'G', "_pts", "[3]struct pt", 0},
        {'G', "_hue", "enum color{red=0,green=5}", 0},
        {'G', "_both", "union u{l:long@0,c:[4]unsigned char@0}", 0},
        {'G', "_first", "struct node{next:*struct node@0,where:struct pt@2,f:float@6}", 0},
        {'G', "_list", "*struct node", 0},
        {'G', "_names", "[2]*unsigned char", 0},
        {'G', "_fp", "*function(int) int", 0},
        {'G', "_faraway", "far*unsigned char", 0},
        {'G', "_grid", "[2][3]long", 0},
        {'F', "_total", "long", 0},
        {'F', "_calls", "int", 0},
        {'G', "_add", "function(int,long) int", 1},
        {'F', "_helper", "function(void) void", 1},
        {'G', "_tick", "function(void) void", 3},
        {'G', "$main", "function(void) int", 9},
        {'{', "_add", "function(int,long) int", -1},
        {'A', "a", "int", -1},
        {'A', "b", "long", -1},
        {'S', "seen", "int", -1},
        {'L', "x", "long", -1},
        {'L', "local", "unsigned int", -1},
        {'L', "p", "struct pt{x:int@0,y:int@2}", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + c.name);
        auto it = t.symbols.find({c.letter, c.name});
        ASSERT_NE(it, t.symbols.end());
        ASSERT_GE(typeOf(it->second), 0);
        EXPECT_EQ(typeText(t, static_cast<std::uint16_t>(typeOf(it->second))), c.type);
        if (c.attributes >= 0) {
            EXPECT_EQ(it->second.numbers.at(1), c.attributes);
        }
    }
    // The typedefs in use have records of their own.
    std::set<std::string> typedefs;
    for (const auto& [n, d] : t.types)
        if (d[0] == 6) typedefs.insert(typeText(t, n));
    EXPECT_EQ(typedefs,
              (std::set<std::string>{"typedef point=struct pt", "typedef word=unsigned int"}));
}

// Without -S a compile still writes the globals with their types and the table they need, and
// none of the records that only -S asks for.
TEST_F(DebugTypes, WithoutFullInformationGlobalsKeepTheirTypes) {
    std::ofstream(folder / "types.c", std::ios::binary) << kDeclarations;
    const DebugTable t = readTable(compile("types.c", {}));
    EXPECT_EQ(tableFaults(t), "");
    EXPECT_EQ(t.letters.find_first_of("FLAS#<>"), std::string::npos) << t.letters;
    for (const char* name : {"_pts", "_first", "_add"})
        ASSERT_TRUE(t.symbols.count({'G', name})) << name;
    EXPECT_EQ(typeText(t, static_cast<std::uint16_t>(typeOf(t.symbols.at({'G', "_pts"})))),
              "[3]struct pt");
}

// Every corpus program's table holds together: this is where unusual declarations meet the
// numbering (function pointers in structs, arrays of arrays, enums of char, far data).
TEST_F(DebugTypes, TheCorpusProgramsTablesHoldTogether) {
    const std::string from = test_support::corpusFolder();
    fs::copy_file(fs::path(from) / "corpus.h", folder / "corpus.h");
    for (const std::string& program : test_support::corpusPrograms()) {
        SCOPED_TRACE(program);
        fs::copy_file(fs::path(from) / program, folder / program,
                      fs::copy_options::overwrite_existing);
        const DebugTable t = readTable(compile(program, {"-S"}));
        EXPECT_EQ(tableFaults(t), "");
        EXPECT_FALSE(t.types.empty());
    }
}

}  // namespace
