// Breakpoints: pass counts, access texts, masked addresses, source lines resolved through the
// debug information, duplicates, the temporary breakpoints of the run commands, and the
// session-file block.
#include <sstream>

#include "tests/debugger/core/program_model.h"
#include "tests/debugger/target/board_session_fixture.h"

namespace ravel_test {
namespace {

class Breakpoints : public BoardSession {
protected:
    // prog.c: lines 10, 12 and 15 have code, 11 and 13-14 none; util.c one function; strlen.c
    // a library routine compiled without line records: only its braces have lines.
    void loadProgram() {
        ProgramModel(*debugger)
            .module(0, "src/prog.c")
            .module(1, "src/util.c")
            .module(2, "lib/strlen.c")
            .lines(0, 0x2000, 0x2025, {{10, 0x2000}, {12, 0x2010}, {15, 0x2020}})
            .lines(1, 0x2100, 0x2108, {{3, 0x2100}, {4, 0x2104}, {5, 0x2106}})
            .lines(2, 0x2400, 0x2410, {{4, 0x2400}, {8, 0x240D}})
            .function("main", 0, 0x2000, 0x2025)
            .function("helper", 1, 0x2100, 0x2108)
            .function("strlen", 2, 0x2400, 0x2410)
            .function("noentry", 0, 0x2200, 0x2210, 0x0002)
            .function("noentry2", 0, 0x2300, 0x2310, 0x8000);
        debugger->debugInfoLoaded = true;
    }

    std::vector<std::pair<intptr_t, intptr_t>> markMessages() const {
        std::vector<std::pair<intptr_t, intptr_t>> marks;
        for (auto& m : messages)
            if (m.name == "CMDsetClearSourceBP") marks.push_back({m.wParam, m.lParam});
        return marks;
    }

    std::vector<uint32_t> softwareAddresses() {
        std::vector<uint32_t> all;
        for (size_t i = 0; i < debugger->swBreakpoints.Count(); ++i)
            all.push_back(debugger->swBreakpoints[i].address);
        return all;
    }
};

TEST_F(Breakpoints, APassCountLetsHitsGoOnUntilItRunsOut) {
    auto* b = new Breakpoint(0x3000, 0, 0);
    b->passCount = 3;
    std::vector<bool> answers;
    for (int hit = 0; hit < 4; ++hit) answers.push_back(Breakpoint::CheckPassCount(0x3000));
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(b->passCount, 1);
    EXPECT_TRUE(Breakpoint::CheckPassCount(0x3001));  // no breakpoint there: stop
}

TEST_F(Breakpoints, AccessKindsReadAsText) {
    struct Case {
        int access;
        const char* text;
    } cases[] = {{0, "Exec"},
                 {0x20, "Mem RD"},
                 {0x60, "Mem RD & Mem WR"},
                 {0xA0, "Mem RD & I/O WR"},
                 {0xE0, "Mem RD & Mem WR & I/O WR"}};
    for (const Case& c : cases) {
        Breakpoint b(0x3000, c.access, 0);
        EXPECT_EQ(b.AccessText(), c.text) << c.access;
    }
}

TEST_F(Breakpoints, AMaskedAddressPlantsEveryAddressItCovers) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    struct Case {
        uint32_t address;
        uint32_t mask;
        uint32_t base;
        uint32_t step;
    } cases[] = {{0x12345, 0x000F, 0x12340, 0x01}, {0x20005, 0x00F0, 0x20005, 0x10}};
    for (const Case& c : cases) {
        debugger->swBreakpoints.Clear();
        auto* b = new Breakpoint(c.address, 0x40, c.mask);
        EXPECT_EQ(b->address, c.base);
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < 16; ++i) expected.push_back(c.base + i * c.step);
        EXPECT_EQ(softwareAddresses(), expected) << std::hex << c.address;
        // A later install plants the same set from the base.
        debugger->swBreakpoints.Clear();
        b->Install();
        EXPECT_EQ(softwareAddresses(), expected);
        delete b;
    }
}

TEST_F(Breakpoints, SourceLinesResolveMoveToCodeAndRefuseLinesWithout) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    loadProgram();
    debugger->SetSourceBP("src/prog.c", 12);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    Breakpoint* older = Breakpoint::List()[0];
    EXPECT_TRUE(older->resolved);
    EXPECT_EQ(older->address, 0x2010u);

    // Line 11 has no code: the breakpoint moves to 12 and the one already there gives way.
    messages.clear();
    debugger->SetSourceBP("src/prog.c", 11);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    Breakpoint* moved = Breakpoint::List()[0];
    EXPECT_NE(moved, older);
    EXPECT_EQ(moved->line, 12);
    EXPECT_EQ(moved->address, 0x2010u);
    EXPECT_EQ(markMessages(),
              (std::vector<std::pair<intptr_t, intptr_t>>{{reinterpret_cast<intptr_t>(older), 0},
                                                          {reinterpret_cast<intptr_t>(moved), 1}}));
    EXPECT_EQ(softwareAddresses(), (std::vector<uint32_t>{0x2010}));

    // After the last line with code, and in a file that is no module: message 519, no breakpoint.
    debugger->SetSourceBP("src/prog.c", 16);
    debugger->SetSourceBP("src/other.c", 3);
    EXPECT_EQ(Breakpoint::Count(), 1u);
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{"Cannot set breakpoint in 'prog.c' line '16'.",
                                        "Cannot set breakpoint in 'other.c' line '3'."}));
}

TEST_F(Breakpoints, WithoutDebugInformationASourceBreakpointWaitsForTheLoad) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    debugger->SetSourceBP("src/util.c", 4);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    Breakpoint* b = Breakpoint::List()[0];
    EXPECT_FALSE(b->resolved);
    EXPECT_EQ(b->module, -1);
    EXPECT_EQ(markMessages().size(), 1u);  // the editor shows it all the same
    EXPECT_EQ(debugger->swBreakpoints.Count(), 0u);

    loadProgram();
    debugger->Update(0x1000);
    EXPECT_TRUE(b->resolved);
    EXPECT_EQ(b->module, 1);
    EXPECT_EQ(b->address, 0x2104u);
    EXPECT_EQ(softwareAddresses(), (std::vector<uint32_t>{0x2104}));

    // Unloaded, it becomes unresolved again and stays, mark and all.
    debugger->Unload(true);
    ASSERT_EQ(Breakpoint::Count(), 1u);
    EXPECT_FALSE(b->resolved);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
}

TEST_F(Breakpoints, AnAddressAtALineStartBecomesASourceBreakpointAndTwinsAreMerged) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    loadProgram();
    auto* atLine = new Breakpoint(0x2020, 0, 0);
    EXPECT_EQ(atLine->kind, 1);
    EXPECT_EQ(atLine->file, "src/prog.c");
    EXPECT_EQ(atLine->line, 15);
    auto* inside = new Breakpoint(0x2022, 0, 0);
    EXPECT_EQ(inside->kind, 3);
    EXPECT_EQ(inside->module, -1);

    // A source breakpoint on the line of an address breakpoint: the address one goes.
    debugger->SetSourceBP("src/prog.c", 15);
    EXPECT_EQ(Breakpoint::Count(), 3u);
    debugger->Update(0x1000);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Breakpoint in 'src/prog.c' line 15 resolves to an address of "
                              "another breakpoint and will be deleted."}));
    std::vector<Breakpoint*> left = Breakpoint::List();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], inside);
    EXPECT_FALSE(left[1]->fromAddress);
    EXPECT_EQ(left[1]->address, 0x2020u);

    // Toggling an address deletes the breakpoint there, or makes one.
    Breakpoint::ToggleAtAddress(0x2022);
    EXPECT_EQ(Breakpoint::Count(), 1u);
    Breakpoint::ToggleAtAddress(0x2104);
    EXPECT_TRUE(Breakpoint::FindAtAddress(0x2104));
    EXPECT_TRUE(Breakpoint::HasFixedExecBreakpoints() == false);  // it lies at a line start
}

TEST_F(Breakpoints, TemporaryBreakpointsOfARunCommand) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    loadProgram();
    new Breakpoint(0x2100, 0, 0);  // the user's, at helper's entry
    debugger->swBreakpoints.Clear();

    setFunctionEntryBreakpoints();
    // main only: helper has a user breakpoint, the others' flags keep them out, and strlen has
    // no source to stop in.
    EXPECT_EQ(softwareAddresses(), (std::vector<uint32_t>{0x2000}));
    clearFunctionEntryBreakpoints();
    EXPECT_TRUE(softwareAddresses().empty());

    const SourceFunction& main = *debugger->debugInfo->functions.FindByName("main");
    setLineBreakpoints(&main);
    EXPECT_EQ(softwareAddresses(), (std::vector<uint32_t>{0x2000, 0x2010, 0x2020}));
    EXPECT_EQ(debugger->tempBreakpoints.Count(), 3u);
    setLineBreakpoints(&main);  // the same function: nothing more
    EXPECT_EQ(debugger->tempBreakpoints.Count(), 3u);
    clearLineBreakpoints();
    EXPECT_EQ(debugger->tempBreakpoints.Count(), 0u);
    EXPECT_TRUE(softwareAddresses().empty());
}

// A function's first line starts at its entry: lifting either kind there keeps the other.
TEST_F(Breakpoints, EntryAndLineBreakpointsShareAnAddress) {
    ASSERT_EQ(connectToRunningKernel(), kConnected);
    loadProgram();
    debugger->swBreakpoints.Clear();
    const SourceFunction& main = *debugger->debugInfo->functions.FindByName("main");
    const SourceFunction& helper = *debugger->debugInfo->functions.FindByName("helper");

    // Stepping into helper and out of it again: main's entry and helper's stay planted.
    setFunctionEntryBreakpoints();
    setLineBreakpoints(&helper);
    clearLineBreakpoints();
    EXPECT_TRUE(functionEntryBreakpointsSet());
    EXPECT_EQ(softwareAddresses(), (std::vector<uint32_t>{0x2000, 0x2100}));

    // Stepping over in main: the entry set goes, main's first line stays.
    setLineBreakpoints(&main);
    clearFunctionEntryBreakpoints();
    EXPECT_EQ(softwareAddresses(), (std::vector<uint32_t>{0x2000, 0x2010, 0x2020}));
    clearLineBreakpoints();
    EXPECT_TRUE(softwareAddresses().empty());
}

TEST_F(Breakpoints, TheSessionBlockKeepsEveryBreakpoint) {
    // More than the 50 that older blocks were limited to, paths with blanks among them.
    for (int i = 0; i < 40; ++i)
        debugger->SetSourceBP("/work/my project/file " + std::to_string(i) + ".c", 100 + i);
    for (int i = 0; i < 25; ++i) new Breakpoint(0x4000 + 16 * i, i % 2 ? 0x60 : 0, i % 3 ? 0 : 0xF);
    ASSERT_EQ(Breakpoint::Count(), 65u);
    std::ostringstream out;
    debugger->SaveBPs(out);
    EXPECT_FALSE(Breakpoint::modified);
    std::string text = out.str();
    EXPECT_EQ(text.substr(0, 22), "@begin Breakpoints\n65\n");
    EXPECT_NE(text.find("\n1 /work/my project/file 7.c\n0 0 107\n"), std::string::npos);
    EXPECT_NE(text.find("\n3 16400 96 0\n"), std::string::npos);  // 0x4010, Mem RD & WR
    EXPECT_EQ(text.substr(text.size() - 5), "@end\n");

    std::vector<std::tuple<std::string, long, uint32_t, int, int>> before;
    for (Breakpoint* b : Breakpoint::List())
        before.emplace_back(b->file, b->line, b->address, b->access, b->addressMask);
    debugger->ClearAllBPs(false);
    ASSERT_EQ(Breakpoint::Count(), 0u);

    // The host has read the header line; what follows the block stays for it.
    std::istringstream in(text.substr(text.find('\n') + 1) + "@begin watches\n");
    debugger->LoadBPs(in);
    std::vector<std::tuple<std::string, long, uint32_t, int, int>> after;
    for (Breakpoint* b : Breakpoint::List())
        after.emplace_back(b->file, b->line, b->address, b->access, b->addressMask);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Breakpoint::modified);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "@end");
}

TEST_F(Breakpoints, ABadEntryInTheSessionBlockPutsNothingOutOfStep) {
    std::string longPath = "/deep/" + std::string(300, 'd') + "/name.c";
    struct Case {
        std::string block;
        std::vector<std::string> made;  // file, or the address as text
    } cases[] = {
        {"0\n@end\n", {}},
        {"5\n2 count > 3\nnonsense here\n0 8192\n1 " + longPath + "\n0 0 9\n3 12288 32 0\n@end\n",
         {"8192", longPath, "12288"}},
        // A count larger than the entries: the reader stops at the block's end.
        {"9\n0 8192\n@end\n", {"8192"}},
        // A source entry cut short before its line numbers.
        {"1\n1 /a.c\n@end\n", {}},
    };
    for (const Case& c : cases) {
        debugger->ClearAllBPs(false);
        std::istringstream in(c.block);
        debugger->LoadBPs(in);
        std::vector<std::string> made;
        for (Breakpoint* b : Breakpoint::List())
            made.push_back(b->file.empty() ? std::to_string(b->address) : b->file);
        EXPECT_EQ(made, c.made) << c.block;
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "@end") << c.block;
    }
    debugger->ClearAllBPs(false);
    std::ostringstream none;
    debugger->SaveBPs(none);
    EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace ravel_test
