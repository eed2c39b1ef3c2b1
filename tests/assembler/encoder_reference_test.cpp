// The encoder against the instruction tables of an independent assembler: every row that is a
// real instruction of the target, written in our syntax, must give the table's bytes; rows that
// are that assembler's conveniences are skipped by the rules in encodings-skip.txt; instructions
// the target lacks must be refused.
#include "tests/support/reference_tables.h"
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "asm_harness.h"

using namespace asmtest;

namespace {

struct Row {
    std::string text;  // as in the table
    std::string bytes;
};

std::vector<Row> readTable(const std::string& name) {
    std::vector<Row> rows;
    std::string file = test_support::referenceTable(name);
    if (file.empty()) {
        ADD_FAILURE() << "reference table " << name << " not found (set ORVANE_REFERENCE_DIR)";
        return rows;
    }
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return rows;
}

// The instruction with numbers and prefixes generalised, the key of the skip rules.
std::string pattern(const std::string& text) {
    std::string s = text;
    for (bool again = true; again;) {
        again = false;
        for (const char* p : {"altd ", "ioi ", "ioe "})
            if (s.rfind(p, 0) == 0) {
                s = s.substr(std::strlen(p));
                again = true;
            }
    }
    std::string out;
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < s.size();) {
        bool start = i == 0 || !word(s[i - 1]);
        if (start && std::isdigit(static_cast<unsigned char>(s[i]))) {
            size_t e = i;
            if (s.compare(i, 2, "0x") == 0) e += 2;
            while (e < s.size() && std::isxdigit(static_cast<unsigned char>(s[e]))) ++e;
            if (e >= s.size() || !word(s[e])) {
                if (!out.empty() && out.back() == '-') out.back() = '+';
                out += 'N';
                i = e;
                continue;
            }
        }
        if (start && (s.compare(i, 2, "ix") == 0 || s.compare(i, 2, "iy") == 0) &&
            (i + 2 >= s.size() || !word(s[i + 2]))) {
            out += "ix";
            i += 2;
            continue;
        }
        out += s[i++];
    }
    return out;
}

struct Rules {
    std::vector<std::regex> skip;                    // other assembler's conveniences
    std::vector<std::regex> skipRaw;                 // the same, matched against the row as written
    std::vector<std::regex> lacking;                 // real instructions the Rabbit lacks: refused
    std::map<std::string, std::string> rabbitBytes;  // Z180 rows the Rabbit encodes its own way
};

Rules readRules() {
    Rules r;
    std::ifstream in(std::string(ORVANE_FIXTURES_DIR) + "/assembler/encodings-skip.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t hash = line.find(" #");
        std::string pat = line.substr(0, hash);
        while (!pat.empty() && pat.back() == ' ') pat.pop_back();
        if (pat.rfind("lacks ", 0) == 0)
            r.lacking.emplace_back(pat.substr(6));
        else if (pat.rfind("skip ", 0) == 0)
            r.skip.emplace_back(pat.substr(5));
        else if (pat.rfind("skipraw ", 0) == 0)
            r.skipRaw.emplace_back(pat.substr(8));
    }
    return r;
}

bool matchesAny(const std::vector<std::regex>& list, const std::string& p) {
    static std::map<std::pair<const void*, std::string>, bool> memo;
    auto key = std::make_pair(static_cast<const void*>(&list), p);
    auto it = memo.find(key);
    if (it != memo.end()) return it->second;
    bool hit = false;
    for (const auto& re : list)
        if (std::regex_match(p, re)) {
            hit = true;
            break;
        }
    memo[key] = hit;
    return hit;
}

// Our syntax: hexadecimal as 0nnnnH and the location counter as $.
std::string convert(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "0x") == 0) {
            size_t e = i + 2;
            while (e < text.size() && std::isxdigit(static_cast<unsigned char>(text[e]))) ++e;
            out += "0" + text.substr(i + 2, e - i - 2) + "H";
            i = e;
        } else if (text.compare(i, 5, "ASMPC") == 0) {
            out += "$";
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

struct Outcome {
    int checked = 0, skipped = 0, refused = 0;
    std::vector<std::string> failures;
};

// Assembles every row of a table under a CPU selection and checks it.
Outcome checkTable(const std::vector<Row>& rows, const std::string& cpuKeyword, const Rules& rules,
                   bool z180, const std::map<std::string, std::string>& rabbitRows) {
    Outcome out;
    std::string src = "\t" + cpuKeyword + "\n";
    std::vector<const Row*> lines;  // source line -> row (line 1 is the keyword)
    lines.push_back(nullptr);
    lines.push_back(nullptr);
    std::vector<bool> expectRefusal(1, false);
    expectRefusal.push_back(false);
    for (const Row& r : rows) {
        std::string p = pattern(r.text);
        bool lacks = z180 && matchesAny(rules.lacking, r.text);
        if (!lacks && (matchesAny(rules.skip, p) || matchesAny(rules.skipRaw, r.text))) {
            ++out.skipped;
            continue;
        }
        // A lacking mnemonic gets a label in front, so that it stands where an operation must.
        src += (lacks ? "L" + std::to_string(lines.size()) + ":" : std::string()) + "\t" +
               convert(r.text) + "\n";
        lines.push_back(&r);
        expectRefusal.push_back(lacks);
    }
    Result res = assemble(src, "-E*", z180 ? "z180_ref.asm" : "ref.asm");
    std::map<int, std::vector<int>> errorsByLine;
    for (const auto& d : res.diags)
        if (d.severity >= 2) errorsByLine[d.line].push_back(d.number);
    for (size_t ln = 2; ln < lines.size(); ++ln) {
        const Row& r = *lines[ln];
        const auto errs = errorsByLine[static_cast<int>(ln)];
        // A Z180 instruction that the Rabbit encodes its own way gives the Rabbit's bytes: the
        // Z180 keyword keeps the Rabbit instruction set.
        auto rb = rabbitRows.find(r.text);
        std::vector<uint8_t> want = hexBytes(rb != rabbitRows.end() ? rb->second : r.bytes);
        auto it = res.lineBytes.find(static_cast<int>(ln));
        std::vector<uint8_t> got = it == res.lineBytes.end() ? std::vector<uint8_t>() : it->second;
        if (expectRefusal[ln]) {
            ++out.refused;
            if (errs.empty()) out.failures.push_back("not refused: " + r.text);
            continue;
        }
        // An I/O prefix on (HL) draws the Rabbit 2000 revision message but keeps its bytes.
        bool only39 =
            !errs.empty() && std::all_of(errs.begin(), errs.end(), [](int n) { return n == 39; });
        if (!errs.empty() && !only39) {
            std::ostringstream ss;
            ss << "error";
            for (int n : errs) ss << " " << n;
            ss << ": " << r.text << "  [" << convert(r.text) << "]";
            out.failures.push_back(ss.str());
            continue;
        }
        ++out.checked;
        if (got != want) {
            std::ostringstream ss;
            ss << "bytes: " << r.text << " want " << r.bytes << " got";
            for (uint8_t b : got) {
                char buf[4];
                std::snprintf(buf, sizeof buf, " %02X", b);
                ss << buf;
            }
            out.failures.push_back(ss.str());
        }
    }
    return out;
}

void expectClean(const Outcome& o, const char* table) {
    ::testing::Test::RecordProperty(std::string(table) + " checked", o.checked);
    ::testing::Test::RecordProperty(std::string(table) + " skipped", o.skipped);
    std::ostringstream ss;
    size_t shown = 0;
    for (const auto& f : o.failures) {
        if (shown++ < 100000) ss << f << "\n";
    }
    EXPECT_TRUE(o.failures.empty())
        << table << ": " << o.failures.size() << " failures of " << o.checked << " checked\n"
        << ss.str();
    EXPECT_GT(o.checked, 1000) << table;
}

}  // namespace

TEST(EncoderReference, Rabbit3000ARowsGiveTheTableBytes) {
    Rules rules = readRules();
    Outcome o = checkTable(readTable("r3k.tsv"), "3000A", rules, false, {});
    expectClean(o, "r3k.tsv");
}

TEST(EncoderReference, Rabbit2000ARowsGiveTheTableBytes) {
    Rules rules = readRules();
    Outcome o = checkTable(readTable("r2ka.tsv"), "Rabbit", rules, false, {});
    expectClean(o, "r2ka.tsv");
}

TEST(EncoderReference, Rabbit3000AInstructionsAreRefusedForTheRabbit2000) {
    std::set<std::string> r2ka;
    for (const Row& r : readTable("r2ka.tsv")) r2ka.insert(r.text);
    std::string src = "\tRabbit\n";
    std::vector<std::string> rows;
    for (const Row& r : readTable("r3k.tsv"))
        if (!r2ka.count(r.text)) {
            src += "\t" + convert(r.text) + "\n";
            rows.push_back(r.text);
        }
    ASSERT_GT(rows.size(), 20u);
    Result res = assemble(src, "-E*", "r3only.asm");
    for (size_t i = 0; i < rows.size(); ++i) {
        int line = static_cast<int>(i) + 2;
        EXPECT_TRUE(res.hasOn(49, line)) << rows[i];
        EXPECT_EQ(res.lineBytes.count(line), 0u) << rows[i];
    }
    // The same lines are accepted with the 3000A keyword.
    src.replace(1, 6, "3000A");
    Result ok = assemble(src, "", "r3only.asm");
    EXPECT_EQ(ok.status, 0);
}

TEST(EncoderReference, Z180RowsGiveTheTableBytesOrAreRefused) {
    Rules rules = readRules();
    std::map<std::string, std::string> rabbit;
    for (const Row& r : readTable("r2ka.tsv")) rabbit[r.text] = r.bytes;
    Outcome o = checkTable(readTable("z180.tsv"), "Z180", rules, true, rabbit);
    RecordProperty("checked", o.checked);
    RecordProperty("skipped", o.skipped);
    RecordProperty("refused", o.refused);
    std::ostringstream ss;
    for (const auto& f : o.failures) ss << f << "\n";
    EXPECT_TRUE(o.failures.empty()) << o.failures.size() << " failures\n" << ss.str();
    EXPECT_GT(o.checked, 900);
    EXPECT_GT(o.refused, 100);
}
