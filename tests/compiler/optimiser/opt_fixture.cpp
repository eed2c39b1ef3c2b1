/*
 * Turns a script of short assembler lines into calls on an Optimizer and brings its output back to
 * the same plain form, so a test can compare two strings. optimise does the whole trip: it sets
 * the options, calls feed and then written, which makes the run. Tests that build their code by
 * hand skip feed and join at written. The Optimizer passed along is the only state the helpers
 * share. The body of the golden-text suite also lives here, once for all the tables.
 */
#include "opt_fixture.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace pelcor::opt::test {

namespace {

// Text outside the list gives kAlways, including the empty string that feed passes for a jump
// without a comma.
int condition(const std::string& c) {
    if (c == "z") return kZ;
    if (c == "nz") return kNZ;
    if (c == "c") return kC;
    if (c == "nc") return kNC;
    if (c == "m") return kM;
    if (c == "p") return kP;
    return kAlways;
}

}  // namespace

void feed(Optimizer& o, const std::string& script) {
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        line = line.substr(b);
        if (line[0] == ';' || (line[0] == '.' && line.find(" #") == std::string::npos)) {
            o.addNonCode(line);
        } else if (line == "ret@") {
            o.addLabel(0);
        } else if (line[0] == '@' && line.back() == ':') {
            o.addLabel(std::atoi(line.c_str() + 1));
        } else if (line.rfind("=complete ", 0) == 0) {
            int n = 0, v = 0;
            std::istringstream a(line.substr(10));
            a >> n >> v;
            o.completeLabel(n, v);
        } else if ((line.rfind("jp ", 0) == 0 || line.rfind("jr ", 0) == 0) &&
                   line.find('@') != std::string::npos) {
            std::string rest = line.substr(3);
            std::string cond;
            size_t comma = rest.find(',');
            if (comma != std::string::npos) cond = rest.substr(0, comma);
            int target = std::atoi(rest.c_str() + rest.find('@') + 1);
            o.addJump(target, condition(cond), -1, line[1] == 'r');
        } else {
            int size = 1;
            size_t h = line.find(" #");
            if (h != std::string::npos) {
                size = std::atoi(line.c_str() + h + 2);
                line = line.substr(0, h);
            }
            // "ld a,5" becomes "\tld\ta,5" as the code generator writes it.
            size_t sp = line.find(' ');
            // Only the first blank becomes a tab, so "ioi ld a,(0x30)" is fed as "\tioi\tld
            // a,(0x30)".
            std::string text =
                "\t" +
                (sp == std::string::npos ? line : line.substr(0, sp) + "\t" + line.substr(sp + 1));
            o.addInstruction(size, text);
        }
    }
}

std::string written(Optimizer& o, bool skipPasses) {
    std::string all;
    o.run([&](std::string_view s) { all += s; }, skipPasses);
    std::string out;
    size_t p = 0;
    while (p < all.size()) {
        size_t e = all.find("\r\n", p);
        std::string line = all.substr(p, e - p);
        p = e + 2;
        if (line.empty()) continue;
        // A line without a leading tab, such as a label or "@3\tequ\t6", keeps its tabs as they
        // are.
        if (line[0] == '\t') {
            line = line.substr(1);
            size_t t = line.find('\t');
            if (t != std::string::npos) line[t] = ' ';
        }
        out += line + "\n";
    }
    return out;
}

std::string goldenName(const ::testing::TestParamInfo<Golden>& info) {
    std::string n;
    // Test names may hold only letters, digits and underscores. The cast is needed because isalnum
    // is undefined for negative char values.
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

TEST_P(GoldenText, Optimised) {
    const Golden& g = GetParam();
    EXPECT_EQ(optimise(g.in, g.options), g.out) << g.name;
}

std::string optimise(const std::string& script, uint32_t options, bool skipPasses) {
    Optimizer o;
    o.options = options;
    feed(o, script);
    return written(o, skipPasses);
}

}  // namespace pelcor::opt::test
