// The clock cycles of every form of the descriptions against the reference tables: the makers'
// manuals for the Rabbit, the count two sources share for the Z80 and the Z180. A form that only
// one emulator timed carries that count as a lead, and one that no source timed carries none;
// both are listed in the test's output rather than trusted.
#include <gtest/gtest.h>

#include <iostream>

#include "isa/rabbit.h"
#include "tests/support/reference_tables.h"

namespace {

struct Family {
    const char* name;
    const char* table;
    const isa::Description& (*description)();
    isa::Cpu cpu;
    const char* trusted;  // column prefix of the counts the description must hold
    const char* lead;     // of a single emulator's counts, "" for none
    bool ownFormsOnly;    // the table covers the forms the family adds, the last of each key
};

const Family kFamilies[] = {
    {"Rabbit 2000/3000A", "rabbit2000.tsv", isa::rabbit, isa::Cpu::Rabbit3000A, "manual", "ticks",
     false},
    {"Rabbit 4000", "rabbit4000.tsv", isa::rabbit4000, isa::Cpu::Rabbit4000, "manual", "", true},
    {"Z80", "z80.tsv", isa::z80, isa::Cpu::Z80, "consensus", "", false},
    {"Z180", "z180.tsv", isa::z80, isa::Cpu::Z180, "consensus", "", false},
};

void PrintTo(const Family& f, std::ostream* o) { *o << f.name; }

class Cycles : public ::testing::TestWithParam<Family> {};

TEST_P(Cycles, EveryFormHoldsTheReferenceCount) {
    const Family& fam = GetParam();
    std::string path = test_support::referenceTable(fam.table, "cycles");
    ORVANE_REQUIRE_REFERENCE(path, fam.table);
    test_support::CycleTable table = test_support::readCycleTable(path);
    const isa::Description& d = fam.description();
    ASSERT_GT(table.size(), 100u);
    std::vector<std::string> leads, none;
    size_t checked = 0;
    for (const auto& [key, row] : table) {
        const isa::Form* form = nullptr;
        for (const isa::Form& f : d.forms)
            if (f.key == key && any(f.cpu & fam.cpu) && (!form || fam.ownFormsOnly)) form = &f;
        if (!form) {
            ADD_FAILURE() << fam.name << ": the table's form " << key << " is not described";
            continue;
        }
        test_support::TableCycles want =
            test_support::tableCycles(row, fam.trusted, form->conditional);
        if (!want.count && *fam.lead && row.at("agreement") == "ticks only") {
            want = test_support::tableCycles(row, fam.lead, form->conditional);
            leads.push_back(key + " " + std::to_string(want.count));
        } else if (!want.count) {
            none.push_back(key);
        }
        const isa::Cycles& c = form->clocksOn(fam.cpu);
        test_support::TableCycles got{c.count, c.notTaken, c.perIteration};
        EXPECT_EQ(got, want) << fam.name << " " << key << ": the description holds " << got
                             << ", the table " << want;
        // The assembler's listing reads the packed count.
        if (fam.cpu != isa::Cpu::Z180) {
            EXPECT_EQ(form->cycles, (want.count & 0xFF) | (want.notTaken & 0xFF) << 8) << key;
        }
        ++checked;
    }
    EXPECT_EQ(checked, table.size());
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& k : v) s += (s.empty() ? "" : ", ") + k;
        return s;
    };
    std::cout << fam.name << ": " << checked << " forms; " << leads.size()
              << " with one emulator's count only (unconfirmed): " << list(leads) << "\n"
              << fam.name << ": " << none.size() << " without a count: " << list(none) << "\n";
    if (!leads.empty()) RecordProperty("unconfirmed", list(leads));
    if (!none.empty()) RecordProperty("uncounted", list(none));
}

INSTANTIATE_TEST_SUITE_P(Families, Cycles, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& i) {
                             std::string n;
                             for (const char* c = i.param.table; *c != '.'; ++c) n += *c;
                             return n;
                         });

}  // namespace
