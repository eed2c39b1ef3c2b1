// Every pass together over generated code: whatever they rewrite, each jump keeps a target and
// the stack stays balanced.
#include "opt_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

namespace pelcor::opt::test {

namespace {

// Builds 20 to 59 lines of random code. The generator is passed by reference, so successive calls
// give different scripts, while the fixed seed in the test makes the whole series repeatable.
std::string randomScript(std::mt19937& rng) {
    static const char* const lines[] = {
        "ld a,5 #2",      "ld a,6 #2",
        "ld b,a",         "ld hl,0x1234 #3",
        "ld c,l",         "ld b,h",
        "ld a,(ix+2) #3", "ld (ix+2),a #3",
        "inc a",          "or a,a",
        "and a,0x0f #2",  "ld l,(ix-2) #3",
        "ld h,(ix-1) #3", "inc hl",
        "ld (ix-2),l #3", "ld (ix-1),h #3",
        "ex de,hl",       "push hl",
        "pop hl",         "push de",
        "pop de",         "call _f #3",
        "cp 3 #2",        "ld de,4 #3",
        "add hl,de",      "ioi ld a,(0x30) #4",
        "ld a,l",         "bool hl",
        "ld l,a",         "ret",
        "nop #40",        ".dw @3 #2",
    };
    // The line range follows the table's size, so new instructions need no change here. Labels run
    // from 1 to 8 and must match the closing loop that places them.
    std::uniform_int_distribution<int> kind(0, 9), line(0, std::size(lines) - 1), label(1, 8),
        cond(0, 4);
    static const char* const conds[] = {"", "z,", "nz,", "c,", "nc,"};
    std::ostringstream s;
    int n = 20 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
        int k = kind(rng);
        if (k == 0)
            s << "@" << label(rng) << ":\n";
        else if (k == 1)
            s << (rng() % 2 ? "jp " : "jr ") << conds[cond(rng)] << "@" << label(rng) << "\n";
        else if (k == 2 && rng() % 4 == 0)
            s << "=complete " << label(rng) << " 1\n";
        else
            s << lines[line(rng)] << "\n";
    }
    // Labels that are never placed would be jumps out of the file: place them all.
    for (int l = 1; l <= 8; ++l) s << "@" << l << ":\nret\n";
    return s.str();
}

}  // namespace

TEST(OptInvariants, JumpsKeepTargetsAndStackStaysBalanced) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::string in = randomScript(rng);
        for (uint32_t options : {0xEFFFu, 0xFFFFu, 0x2D01u}) {
            std::string out = optimise(in, options);
            std::set<std::string> defined, used;
            // Counts pushes minus pops over the whole text, not along a path. Random code need not
            // come to zero; the passes just have to keep the difference, so removing a push means
            // removing a pop.
            int balanceIn = 0, balanceOut = 0;
            std::istringstream is(in), os(out);
            std::string line;
            while (std::getline(is, line)) {
                if (line.rfind("push", 0) == 0) ++balanceIn;
                if (line.rfind("pop", 0) == 0) --balanceIn;
            }
            while (std::getline(os, line)) {
                // "@3:" records 3 as defined, and "jp nz,@3" records 3 as used.
                size_t at = line.find('@');
                if (line.size() > 1 && line[0] == '@' && line.back() == ':')
                    defined.insert(line.substr(1, line.size() - 2));
                else if (at != std::string::npos && line[0] == 'j')
                    used.insert(line.substr(at + 1));
                // Relative jumps have no m or p condition, and the input contains none, so such a
                // line could only come from a rewrite.
                if (line.rfind("jr m", 0) == 0 || line.rfind("jr p", 0) == 0) ADD_FAILURE() << line;
                if (line.rfind("push", 0) == 0) ++balanceOut;
                if (line.rfind("pop", 0) == 0) --balanceOut;
            }
            for (const std::string& u : used)
                EXPECT_TRUE(defined.count(u)) << "label " << u << " lost\n" << in << "---\n" << out;
            EXPECT_EQ(balanceIn, balanceOut) << in << "---\n" << out;
            // Runs the passes again on an optimiser of its own, because the output text does not
            // show whether the running byte total still equals the sum of the line sizes.
            Optimizer o;
            o.options = options;
            feed(o, in);
            o.runPasses();
            long bytes = 0;
            for (auto& c : o.code) bytes += c->size;
            EXPECT_EQ(bytes, o.totalBytes) << in;
            // Stops at the first failing script, so the log isn't flooded by later rounds.
            if (HasFailure()) return;
        }
    }
}

}  // namespace pelcor::opt::test
