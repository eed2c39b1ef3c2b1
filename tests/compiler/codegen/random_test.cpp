// Random expressions over the shared declarations, from a fixed seed: every one compiles with
// no internal error, leaves the tracked stack depth at zero and, for well-typed operands, no
// error at all.
#include <random>

#include "mini_c.h"
#include "world.h"

namespace pelcor::cg::test {
namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string expression(int depth) {
        if (depth <= 0 || pick(4) == 0) return leaf();
        switch (pick(9)) {
        case 0:
            return "(" + expression(depth - 1) + " " + binary() + " " + expression(depth - 1) + ")";
        case 1:
            return "(" + expression(depth - 1) + " " + compare() + " " + expression(depth - 1) +
                   ")";
        case 2:
            return "(" + expression(depth - 1) + (pick(2) ? " && " : " || ") +
                   expression(depth - 1) + ")";
        case 3:
            return "(" + expression(depth - 1) + " ? " + expression(depth - 1) + " : " +
                   expression(depth - 1) + ")";
        case 4:
            return std::string(pick(2)   ? "-"
                               : pick(2) ? "~"
                                         : "!") +
                   "(" + expression(depth - 1) + ")";
        case 5: return "fn(" + expression(depth - 1) + ", " + expression(depth - 1) + ")";
        case 6: return "a[" + small() + "]";
        case 7: return "(" + lvalue() + " " + assign() + " " + expression(depth - 1) + ")";
        default: return "(" + lvalue() + (pick(2) ? "++" : "--") + ")";
        }
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    std::string leaf() {
        static const char* const leaves[] = {"i",    "j",     "u",     "w",    "c",   "uc",    "l",
                                             "m",    "ul",    "li",    "ll",   "lc",  "pa",    "pb",
                                             "st.x", "ps->y", "*p",    "3",    "200", "70000", "0",
                                             "1",    "'a'",   "lf(l)", "cf(c)"};
        return leaves[pick(static_cast<int>(sizeof leaves / sizeof *leaves))];
    }
    std::string lvalue() {
        static const char* const names[] = {"i",  "u",  "c",  "uc",   "l",     "ul", "li",
                                            "ll", "lc", "pa", "st.y", "ps->x", "*p", "a[2]"};
        return names[pick(static_cast<int>(sizeof names / sizeof *names))];
    }
    std::string small() { return pick(2) ? "i" : std::to_string(pick(10)); }
    std::string binary() {
        static const char* const ops[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"};
        return ops[pick(10)];
    }
    std::string compare() {
        static const char* const ops[] = {"==", "!=", "<", ">", "<=", ">="};
        return ops[pick(6)];
    }
    std::string assign() {
        static const char* const ops[] = {"=", "+=", "-=", "*=", "&=", "|=", "^=", "<<=", ">>="};
        return ops[pick(9)];
    }
    std::mt19937 rng_;
};

TEST(RandomExpressions, CompileWithoutInternalErrorsAndBalanceTheStack) {
    Generator g(12345);
    int failures = 0;
    for (int n = 0; n < 3000 && failures < 10; ++n) {
        std::string e = "i = " + g.expression(4);
        Harness h;
        declareWorld(h);
        h.cg.functionEntry(h.global("func", h.function(h.type(tkind::sint), {})));
        statement(h, e);
        bool bad = h.cg.trackedDepth() != 0;
        for (std::size_t k = 0; k < h.sink.messages.size(); ++k) {
            int m = h.sink.messages[k];
            if (m == 2000 || (m >= 300 && m < 750 && m != 393)) bad = true;
        }
        if (bad) {
            ++failures;
            std::string list;
            for (std::size_t k = 0; k < h.sink.messages.size(); ++k)
                list += std::to_string(h.sink.messages[k]) + " " + h.sink.texts[k] + "; ";
            ADD_FAILURE() << e << "\n  depth " << h.cg.trackedDepth() << " messages " << list;
        }
    }
}

// Expressions the random runs once found unbalancing the stack or losing a register.
TEST(RandomExpressions, FoundFaultsStayMended) {
    const char* const expressions[] = {
        "i = (c = c + 1) + uc--",           // a pushed char came back as a long
        "i = -uc < (*p -= u)",              // A freed by spilling the subtrahend
        "i = cf(c) * (0 && 1)",             // the dropped left operand stayed pushed
        "i = lf(l) ^ (1 ? ul : (ll / m))",  // the arm not generated freed BCDE
        "i = (*p -= (1 ? (1 ? fn(200, i) : u) : a[i]))",
        "i = (*p >= m) != ((1 ? 1 : (3 == uc)) || uc)",  // code not written took HL
        "i = lf(l) != (1 && 0)",               // a long pushed for the chain tested in place
        "i = fn((l--) & (uc / uc), 1) != 0",   // a register entry left behind by a conversion
        "i = (l & m) == (lc >= (uc >>= lc))",  // A pushed beside a long, never popped
        // chars in each other's registers beside a long and an ?: chain
        "i = (((pb || fn(pb, 'a')) & m) == ((lc >= (uc >>= lc)) ? ll : ((l == i) & m)))",
        // a pushed long cut to a word while its pairs hold other values
        "i = fn((((st.y += l) <= (lf(l) == 0)) ? pb : (uc || (st.y++))), (a[i] - (ps->x = -(ul))))",
    };
    for (const char* e : expressions) {
        Harness h;
        declareWorld(h);
        h.cg.functionEntry(h.global("func", h.function(h.type(tkind::sint), {})));
        statement(h, e);
        EXPECT_EQ(h.cg.trackedDepth(), 0) << e;
        EXPECT_FALSE(h.sink.has(2000)) << e << "\n" << h.code();
    }
}

}  // namespace
}  // namespace pelcor::cg::test
