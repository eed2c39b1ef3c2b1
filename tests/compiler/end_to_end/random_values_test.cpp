// Random integer expressions from fixed seeds, over globals, parameters and locals of every
// integer width: each program is built for the host (the corpus harness, types of the target's
// widths) and for the target, and every recorded value must agree. The generator keeps to C
// whose result does not depend on the host's wider int: every operation's result is cast to its
// type under the target's rules, and a signed operand meeting a 16-bit unsigned one is made
// unsigned first; no division by zero or of the least value by -1, no shift by the width.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/random_program.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

using Type = RandomType;

struct Expr {
    std::string text;
    Type type;
};

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string program(int statements) {
        std::ostringstream out;
        out << "#include \"corpus.h\"\n";
        // Random operands make comparisons the host compiler can decide; they stay meaningful.
        out << "#ifdef CORPUS_HOST\n";
        for (const char* w : {"-Wtype-limits", "-Wsign-compare", "-Wparentheses", "-Woverflow",
                              "-Wshift-overflow", "-Wint-in-bool-context", "-Wbool-operation",
                              "-Wtautological-compare", "-Wunused-variable", "-Wunused-parameter",
                              "-Wunused-but-set-variable", "-Wbool-compare"})
            out << "#pragma GCC diagnostic ignored \"" << w << "\"\n";
        out << "#endif\n";
        for (int t = 0; t < randomTypeCount; ++t)
            out << randomTypeNames[t] << " g" << t << "a = " << edge(Type(t)) << ", g" << t
                << "b = " << edge(Type(t)) << ";\n";
        out << "void run(s8 p0, u8 p1, i16 p2, u16 p3, i32 p4, u32 p5)\n{\n";
        for (int t = 0; t < randomTypeCount; ++t)
            out << "    " << randomTypeNames[t] << " l" << t << ";\n";
        for (int t = 0; t < randomTypeCount; ++t)
            out << "    " << randomTypeNames[t] << " r" << t << ";\n";
        for (int t = 0; t < randomTypeCount; ++t)
            out << "    l" << t << " = " << edge(Type(t)) << ";\n";
        for (int i = 0; i < statements; ++i) out << "    " << statement() << "\n";
        out << "}\n";
        out << "int main(void)\n{\n";
        for (int round = 0; round < 2; ++round) {
            out << "    run(";
            for (int t = 0; t < randomTypeCount; ++t) out << (t ? ", " : "") << edge(Type(t));
            out << ");\n";
        }
        out << "    return 0;\n}\n";
        return out.str();
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    // A value at or near the edges of the type, as a constant of that type.
    std::string edge(Type t) {
        static const long long s8v[] = {-128, -127, -1, 0, 1, 2, 100, 127};
        static const long long u8v[] = {0, 1, 2, 0x7F, 0x80, 0xFE, 0xFF, 37};
        static const long long i16v[] = {-32768, -32767, -256, -1, 0, 1, 255, 256, 1000, 32767};
        static const long long u16v[] = {0, 1, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF, 12345};
        static const long long i32v[] = {-2147483647LL - 1, -70000, -65536, -1, 0, 1, 65535, 65536,
                                         2147483647};
        static const long long u32v[] = {
            0, 1, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL, 305419896};
        long long v = 0;
        switch (t) {
        case S8: v = s8v[pick(8)]; break;
        case U8: v = u8v[pick(8)]; break;
        case I16: v = i16v[pick(10)]; break;
        case U16: v = u16v[pick(9)]; break;
        case I32: v = i32v[pick(9)]; break;
        default: v = u32v[pick(8)]; break;
        }
        return literal(t, v);
    }

    static std::string literal(Type t, long long v) {
        std::string digits = std::to_string(v < 0 ? -v : v);
        if (t == I32 && v == -2147483647LL - 1) return "((i32)(-2147483647L - 1))";
        if (t == I16 && v == -32768) return "((i16)(-32767 - 1))";
        std::string suffix = t == I32 ? "L" : t == U32 ? "UL" : t == U16 ? "U" : "";
        std::string text = digits + suffix;
        if (v < 0) text = "(-" + text + ")";
        // The cast gives the constant its type on the host too, where long is wider.
        return "((" + std::string(randomTypeNames[t]) + ")" + text + ")";
    }

    Expr variable() {
        Type t = Type(pick(randomTypeCount));
        static const char* const kinds[] = {"g%da", "g%db", "p%d", "l%d"};
        char name[16];
        std::snprintf(name, sizeof name, kinds[pick(4)], int(t));
        return {name, t};
    }

    Expr leaf() {
        if (pick(4) == 0) {
            Type t = Type(pick(randomTypeCount));
            return {edge(t), t};
        }
        return variable();
    }

    // The operand as the common type sees it: a signed operand meeting a 16-bit unsigned one is
    // made unsigned explicitly, because the host's wider int would keep it signed. Character
    // operands are promoted explicitly: the compiler computes with one-byte operands in one byte
    // unless the value is stored wider (its "ANSI char promotion", warning 782).
    static std::string as(const Expr& e, Type to) {
        if (to == U16 && isSignedType(e.type)) return "(u16)" + e.text;
        if (randomTypeBits[e.type] == 8) return "((i16)" + e.text + ")";
        return e.text;
    }

    // A 0/1 value: the compiler keeps the truth of one-byte operands in one byte (the same
    // char arithmetic), so it is widened explicitly.
    static Expr truth(const std::string& text) { return {"((i16)" + text + ")", I16}; }

    static Expr cast(const std::string& text, Type t) {
        return {"((" + std::string(randomTypeNames[t]) + ")(" + text + "))", t};
    }

    Expr expression(int depth) {
        if (depth <= 0 || pick(5) == 0) return leaf();
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: {  // arithmetic and bitwise
            static const char* const ops[] = {"+", "-", "*", "&", "|", "^"};
            Expr a = expression(depth - 1), b = expression(depth - 1);
            Type t = common(a.type, b.type);
            return cast(as(a, t) + " " + ops[pick(6)] + " " + as(b, t), t);
        }
        case 3: {  // comparisons
            static const char* const ops[] = {"<", "<=", ">", ">=", "==", "!="};
            Expr a = expression(depth - 1), b = expression(depth - 1);
            Type t = common(a.type, b.type);
            return truth("(" + as(a, t) + " " + ops[pick(6)] + " " + as(b, t) + ")");
        }
        case 4: {  // shifts by a constant or a masked variable count
            Expr a = expression(depth - 1);
            Type t = promoted(a.type);
            std::string count = pick(3) ? std::to_string(pick(randomTypeBits[t]))
                                        : "(" + variable().text + " & " +
                                              std::to_string(randomTypeBits[t] / 2 - 1) + ")";
            return cast(as(a, t) + (pick(2) ? " << " : " >> ") + count, t);
        }
        case 5: {  // division and remainder by a constant that is neither 0 nor -1
            Expr a = expression(depth - 1);
            static const int divisors[] = {1, 2, 3, 7, 10, 16, 255, 256, 1000, -2, -3, -10};
            int d = divisors[pick(12)];
            Type dt = d < 0 || d > 255 ? I16 : Type(pick(2) ? I16 : U8);
            Type t = common(a.type, dt);
            Expr divisor{literal(dt, d), dt};
            return cast(as(a, t) + (pick(2) ? " / " : " % ") + as(divisor, t), t);
        }
        case 6: {  // unsigned division by a variable made odd
            Expr a = expression(depth - 1), b = variable();
            Type t = common(a.type, b.type);
            if (isSignedType(t)) return cast("-" + as(a, promoted(a.type)), promoted(a.type));
            return cast(as(a, t) + (pick(2) ? " / " : " % ") + "(" + as(b, t) + " | 1)", t);
        }
        case 7: {  // unary operators
            Expr a = expression(depth - 1);
            Type t = promoted(a.type);
            int which = pick(3);
            if (which == 2) return truth("(!" + a.text + ")");
            return cast(std::string(which ? "~" : "-") + as(a, t), t);
        }
        case 8: {  // logical operators and the conditional operator
            Expr c = expression(depth - 1), a = expression(depth - 1);
            if (pick(2)) return truth("(" + c.text + (pick(2) ? " && " : " || ") + a.text + ")");
            Expr b = expression(depth - 1);
            Type t = common(a.type, b.type);
            return {"(" + c.text + " ? " + cast(as(a, t), t).text + " : " + cast(as(b, t), t).text +
                        ")",
                    t};
        }
        default: {  // a cast to another width
            Expr a = expression(depth - 1);
            return cast(a.text, Type(pick(randomTypeCount)));
        }
        }
    }

    std::string record(Type t, const std::string& name) {
        return std::string(randomTypeBits[t] == 8    ? "R8"
                           : randomTypeBits[t] == 16 ? "R16"
                                                     : "R32") +
               "(" + name + ");";
    }

    std::string statement() {
        if (pick(5) == 0) {
            // Compound assignment and increments of a local: only the operations whose low bits
            // do not depend on the width they are computed in.
            Type t = Type(pick(randomTypeCount));
            std::string v = "l" + std::to_string(int(t));
            static const char* const ops[] = {"+=", "-=", "*=", "&=", "|=", "^="};
            Expr e = expression(2);
            std::string text;
            switch (pick(3)) {
            case 0: text = v + " " + ops[pick(6)] + " " + e.text + ";"; break;
            case 1: text = v + (pick(2) ? "++;" : "--;"); break;
            default:
                text = v + (pick(2) ? " <<= " : " >>= ") +
                       std::to_string(pick(randomTypeBits[promoted(t)] / 2)) + ";";
            }
            return text + " " + record(t, v);
        }
        Expr e = expression(3);
        std::string r = "r" + std::to_string(int(e.type));
        return r + " = " + e.text + "; " + record(e.type, r);
    }

    std::mt19937 rng_;
};

std::string lineOf(const std::string& text, int line) {
    std::istringstream in(text);
    std::string s;
    for (int i = 1; std::getline(in, s); ++i)
        if (i == line) return s;
    return "";
}

TEST(RandomValues, TargetAndHostAgreeOnIntegerExpressions) {
    if (findHostCompiler().empty())
        GTEST_SKIP() << "no host C compiler (gcc) to compute the expected results";
    struct Build {
        unsigned seed;
        std::vector<std::string> options;
    };
    std::vector<Build> builds;
    // Seeds whose programs once showed faults, and a few more.
    for (unsigned seed : {1u, 2u, 5u, 12u, 15u, 17u, 19u, 20u}) builds.push_back({seed, {}});
    // The speed and size forms: inline 32-bit sequences, 4-byte frame accesses through HL.
    for (unsigned seed : {17u, 21u}) builds.push_back({seed, {"-OS"}});
    builds.push_back({24u, {"-O3", "-OSZ"}});
    for (const Build& b : builds) {
        const std::string name = "random" + std::to_string(b.seed) + (b.options.empty() ? "" : "o");
        SCOPED_TRACE(name);
        const fs::path folder = fs::current_path() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string file = name + ".c";
        const std::string source = Generator(b.seed).program(45);
        std::ofstream(folder / file, std::ios::binary) << source;
        HostRun host =
            runCorpusOnHost((folder / file).string(), folder.string(), HostBuildKind::Plain);
        ASSERT_TRUE(host.ok) << host.message;
        TargetBuild build = buildProgramForTarget(file, folder.string(), b.options);
        ASSERT_TRUE(build.ok) << build.reason;
        std::string difference = checkCorpusOnTarget(file, build, host.results);
        if (!difference.empty()) {
            std::size_t at = difference.find(" line ");
            int line = at == std::string::npos ? 0 : std::atoi(difference.c_str() + at + 6);
            ADD_FAILURE() << difference << "\n" << lineOf(source, line);
        }
    }
}

}  // namespace
