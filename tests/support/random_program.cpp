#include "tests/support/random_program.h"

#include <random>
#include <set>
#include <vector>

namespace test_support {

namespace {

using Ty = RandomType;
const char* const recorders[] = {"R8", "R8", "R16", "R16", "R32", "R32"};

// IEEE single, beside the integer types (float mode only).
constexpr Ty F32 = static_cast<Ty>(randomTypeCount);

int typeBytes(Ty t) { return t == F32 ? 4 : randomTypeBits[t] / 8; }
const char* typeName(Ty t) { return t == F32 ? "float" : randomTypeNames[t]; }
Ty promote(Ty t) { return t == F32 ? F32 : promoted(t); }
Ty usual(Ty a, Ty b) { return a == F32 || b == F32 ? F32 : common(a, b); }

// The recording of a value; a float by its bits (fb gives every NaN one pattern, as C leaves
// a NaN's bits to the implementation).
std::string recorded(Ty t, const std::string& text) {
    if (t == F32) return "R32(fb(" + text + "));";
    return std::string(recorders[t]) + "(" + text + ");";
}

// The range a float is clamped to before it is converted to an integer type: its conversion
// is undefined for a value whose integral part the type cannot hold (fc also turns a NaN into
// the lower bound).
const char* const floatLow[] = {"-128.0f", "-0.5f",          "-32768.0f",
                                "-0.5f",   "-2147483648.0f", "-0.5f"};
const char* const floatHigh[] = {"127.0f",   "255.0f",        "32767.0f",
                                 "65535.0f", "2147483520.0f", "4294967040.0f"};

struct Expr {
    std::string text;
    Ty type;
};

// A variable of the program: how it is written, its type and what it aliases ("group").
struct Var {
    std::string name;
    Ty type;
    std::string group;
    bool simple;  // recordable by name after the statement
};

const Var globals[] = {
    {"c", S8, "c", true},        {"uc", U8, "uc", true},       {"i", I16, "i", true},
    {"j", I16, "j", true},       {"u", U16, "u", true},        {"w", U16, "w", true},
    {"l", I32, "l", true},       {"m", I32, "m", true},        {"ul", U32, "ul", true},
    {"st.x", I16, "st.x", true}, {"st.y", U16, "st.y", true},  {"st.c", S8, "st.c", true},
    {"st.l", I32, "st.l", true}, {"ps->x", I16, "st.x", true}, {"ps->y", U16, "st.y", true},
    {"ps->c", S8, "st.c", true}, {"ps->l", I32, "st.l", true}, {"*p", I16, "a", false},
    {"a[1]", I16, "a", false},   {"ba[2]", U8, "ba", false},
};
// The float mode's helpers: the bits of a float (one pattern for every NaN), a clamp, a divisor
// that is never zero, and two float functions.
const char* const floatHelpers = R"(union FB { float f; u32 b; };
u32 fb(float v) { union FB x; if (v != v) return 0x7FC00000UL; x.f = v; return x.b; }
float fc(float v, float lo, float hi) { return v > hi ? hi : v >= lo ? v : lo; }
float nz(float v) { return v != 0.0f ? v : 1.0f; }
float ff(float x, float y) { return x * 0.5f - y; }
float fg(i16 k, float y) { return y * k + 0.25f; }

)";

const Var floatGlobals[] = {
    {"fx", F32, "fx", true},      {"fy", F32, "fy", true},   {"st.f", F32, "st.f", true},
    {"ps->f", F32, "st.f", true}, {"*fp", F32, "fa", false}, {"fa[2]", F32, "fa", false},
};
const Var floatLocals[] = {
    {"lx", F32, "lx", true}, {"ly", F32, "ly", true}, {"pd", F32, "pd", true}};
const Var locals[] = {
    {"li", I16, "li", true},  {"lu", U16, "lu", true}, {"lc", S8, "lc", true},
    {"luc", U8, "luc", true}, {"ll", I32, "ll", true}, {"lul", U32, "lul", true},
    {"pa", I16, "pa", true},  {"pb", I32, "pb", true}, {"pc", U8, "pc", true},
};

class Generator {
public:
    Generator(unsigned seed, bool floats) : rng_(seed), floats_(floats) {
        for (const Var& v : globals) vars_.push_back(v);
        for (const Var& v : locals) vars_.push_back(v);
        if (!floats) return;
        for (const Var& v : floatGlobals) vars_.push_back(v);
        for (const Var& v : floatLocals) vars_.push_back(v);
    }

    // One statement: the expression's value recorded, then every simple variable it wrote.
    std::string statement(int& bytes) {
        read_.clear();
        written_.clear();
        writtenNames_.clear();
        Expr e = pick(3) == 0 ? assignment(3) : expression(4);
        std::string text = "    " + recorded(e.type, e.text);
        bytes += typeBytes(e.type);
        for (const Var* v : writtenNames_) {
            text += " " + recorded(v->type, v->name);
            bytes += typeBytes(v->type);
        }
        return text + "\n";
    }

    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    std::string constantOf(Ty t) {
        switch (t) {
        case S8: {
            static const char* const v[] = {"-128", "-1", "5", "127", "0"};
            return v[pick(5)];
        }
        case U8: {
            static const char* const v[] = {"255", "200", "1", "0", "128"};
            return v[pick(5)];
        }
        case I16: {
            static const char* const v[] = {"-32767 - 1", "-1", "1234", "32767", "-300", "0", "7"};
            return v[pick(7)];
        }
        case U16: {
            static const char* const v[] = {"65535U", "40000U", "255U", "1U", "32768U", "0U"};
            return v[pick(6)];
        }
        case I32: {
            static const char* const v[] = {"-70000L",     "100000L", "-1L",
                                            "2147483647L", "65536L",  "3L"};
            return v[pick(6)];
        }
        case U32: {
            static const char* const v[] = {"3000000000UL", "4294967295UL", "65535UL", "1UL",
                                            "0UL"};
            return v[pick(5)];
        }
        default: {
            static const char* const v[] = {"1.5f",    "-0.0f",   "0.1f",        "-2.75f",
                                            "1.0e10f", "3.0e-5f", "16777216.0f", "-100.0f",
                                            "0.0f",    "1.0e-40f"};
            return v[pick(10)];
        }
        }
    }

private:
    // A constant written so that host and target give it the same type.
    Expr constant() {
        switch (pick(floats_ ? 9 : 7)) {
        case 0: return {"3", I16};
        case 1: return {"200", I16};
        case 2: return {"'a'", I16};
        case 3: return {"(-5)", I16};
        case 4: return {"((u16)40000U)", U16};
        case 5: return {"((i32)70000L)", I32};
        case 6: return {"((u32)3000000000UL)", U32};
        case 7: return {"0.5f", F32};
        default: return {"(" + constantOf(F32) + ")", F32};
        }
    }

    // A 16-bit result cast back to its type: the host computes it in a wider int.
    static Expr exact(const std::string& text, Ty t) {
        if (t == I16 || t == U16) return {"((" + std::string(typeName(t)) + ")" + text + ")", t};
        return {text, t};
    }

    // A character operand promoted explicitly: the compiler computes with one-byte operands in
    // one byte unless the value is stored wider (its "ANSI char promotion", warning 782).
    static Expr widened(const Expr& e) {
        if (typeBytes(e.type) == 1) return {"((i16)" + e.text + ")", I16};
        return e;
    }

    // A float converted to integer type t, clamped to the type's range first.
    static Expr toInteger(const Expr& e, Ty t) {
        return {"((" + std::string(typeName(t)) + ")fc(" + e.text + ", " + floatLow[t] + ", " +
                    floatHigh[t] + "))",
                t};
    }

    // An operand where only an integer will do: a float converted to some integer type.
    Expr integral(const Expr& e) {
        if (e.type != F32) return e;
        return toInteger(e, static_cast<Ty>(pick(randomTypeCount)));
    }

    // A value converted to integer type t where it is used (an argument, an assignment): a float
    // clamped to t's range, converted there or by an explicit cast.
    Expr convertedTo(const Expr& e, Ty t) {
        if (e.type != F32) return e;
        if (pick(2)) return toInteger(e, t);
        return {"fc(" + e.text + ", " + floatLow[t] + ", " + floatHigh[t] + ")", F32};
    }

    // The operands promoted, and cast so that a 16-bit unsigned side never meets a signed one
    // uncast.
    static void match(Expr& a, Expr& b) {
        a = widened(a);
        b = widened(b);
        Ty t = usual(a.type, b.type);
        if (t != U16) return;
        for (Expr* e : {&a, &b})
            if (promote(e->type) == I16) *e = {"((u16)" + e->text + ")", U16};
    }

    Expr leaf() {
        if (pick(5) == 0) return constant();
        std::vector<const Var*> readable;
        for (const Var& v : vars_)
            if (!written_.count(v.group)) readable.push_back(&v);
        if (readable.empty()) return constant();
        const Var* v = readable[pick(static_cast<int>(readable.size()))];
        read_.insert(v->group);
        return {v->name, v->type};
    }

    // An lvalue not read or written elsewhere in the statement, or null.
    const Var* lvalue() {
        std::vector<const Var*> free;
        for (const Var& v : vars_)
            if (!written_.count(v.group) && !read_.count(v.group)) free.push_back(&v);
        if (free.empty()) return nullptr;
        const Var* v = free[pick(static_cast<int>(free.size()))];
        written_.insert(v->group);
        if (v->simple) writtenNames_.push_back(v);
        return v;
    }

    // A positive divisor.
    Expr divisor(int depth) {
        Expr d = integral(expression(depth));
        if (promote(d.type) == I32 || d.type == U32)
            return {"(((" + d.text + ") & 0x3FFF) + 1)", d.type};
        return exact("(((" + d.text + ") & 63) + 1)", promote(d.type));
    }

    // A shift count below the width of the shifted operand's type.
    Expr count(int depth, Ty shifted) {
        Expr d = integral(expression(depth));
        const char* mask = promote(shifted) == I32 || shifted == U32 ? "31" : "15";
        return exact("((" + d.text + ") & " + mask + ")", promote(d.type));
    }

    // A float divisor that is never zero.
    Expr floatDivisor(int depth) { return {"nz(" + expression(depth).text + ")", F32}; }

    Expr assignment(int depth) {
        const Var* v = lvalue();
        if (!v) return expression(depth);
        if (v->type == F32) {
            static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "++", "--"};
            std::string o = ops[pick(7)];
            if (o == "++" || o == "--") {
                std::string name = v->name[0] == '*' ? "(" + v->name + ")" : v->name;
                return pick(2) ? Expr{"(" + name + o + ")", F32} : Expr{"(" + o + name + ")", F32};
            }
            Expr e = o == "/=" ? floatDivisor(depth) : expression(depth);
            return {"(" + v->name + " " + o + " " + e.text + ")", F32};
        }
        static const char* const ops[] = {
            "=", "+=", "-=", "*=", "&=", "|=", "^=", "/=", "%=", "<<=", ">>=", "++", "--"};
        std::string o = ops[pick(13)];
        if (o == "++" || o == "--") {
            // *p++ would step the pointer, in the end past the array it points into.
            std::string name = v->name[0] == '*' ? "(" + v->name + ")" : v->name;
            return pick(2) ? Expr{"(" + name + o + ")", v->type}
                           : Expr{"(" + o + name + ")", v->type};
        }
        Expr e = o == "/=" || o == "%="     ? divisor(depth)
                 : o == "<<=" || o == ">>=" ? count(depth, v->type)
                                            : expression(depth);
        if (e.type == F32) e = o == "=" ? convertedTo(e, v->type) : integral(e);
        if (o != "<<=" && o != ">>=" && o != "=" && usual(v->type, e.type) == U16 &&
            promote(v->type) != promote(e.type))
            e = {"((" + std::string(typeName(promote(v->type))) + ")" + e.text + ")",
                 promote(v->type)};
        return {"(" + v->name + " " + o + " " + e.text + ")", v->type};
    }

    Expr expression(int depth) {
        if (depth <= 0 || pick(5) == 0) return leaf();
        int shape = pick(floats_ ? 13 : 12);
        if (floats_ && shape == 11) return floatElement(depth);
        switch (shape) {
        case 0:
        case 1: {
            static const char* const ops[] = {"+", "-", "*", "&", "|", "^"};
            Expr a = expression(depth - 1), b = expression(depth - 1);
            int o = pick(6);
            if (o >= 3) {
                a = integral(a);
                b = integral(b);
            }
            match(a, b);
            return exact("(" + a.text + " " + ops[o] + " " + b.text + ")", usual(a.type, b.type));
        }
        case 2: {
            if (floats_) return floatMode_division(depth);
            Expr a = expression(depth - 1), b = divisor(depth - 1);
            match(a, b);
            return exact("(" + a.text + (pick(2) ? " / " : " % ") + b.text + ")",
                         usual(a.type, b.type));
        }
        case 3: {
            Expr a = widened(integral(expression(depth - 1)));
            Expr b = count(depth - 1, a.type);
            return exact("(" + a.text + (pick(2) ? " << " : " >> ") + b.text + ")",
                         promote(a.type));
        }
        case 4: {
            static const char* const ops[] = {"==", "!=", "<", ">", "<=", ">="};
            Expr a = expression(depth - 1), b = expression(depth - 1);
            match(a, b);
            return {"(" + a.text + " " + ops[pick(6)] + " " + b.text + ")", I16};
        }
        case 5: {
            Expr a = expression(depth - 1), b = expression(depth - 1);
            return {"(" + a.text + (pick(2) ? " && " : " || ") + b.text + ")", I16};
        }
        case 6: {
            Expr c = expression(depth - 1), a = expression(depth - 1), b = expression(depth - 1);
            match(a, b);
            return {"(" + c.text + " ? " + a.text + " : " + b.text + ")", usual(a.type, b.type)};
        }
        case 7: {
            Expr a = expression(depth - 1);
            switch (pick(3)) {
            case 0: return exact("(-" + widened(a).text + ")", promote(a.type));
            case 1: a = widened(integral(a)); return exact("(~" + a.text + ")", a.type);
            default: return {"(!" + a.text + ")", I16};
            }
        }
        case 8: {
            Ty t = static_cast<Ty>(pick(floats_ ? 7 : 6));
            Expr a = expression(depth - 1);
            if (t == F32) return {"((float)" + a.text + ")", F32};
            if (a.type == F32) return toInteger(a, t);
            return {"((" + std::string(typeName(t)) + ")" + a.text + ")", t};
        }
        case 9: {
            switch (pick(floats_ ? 6 : 4)) {
            case 0: {
                Expr a = convertedTo(expression(depth - 1), I16),
                     b = convertedTo(expression(depth - 1), I16);
                return {"fn(" + a.text + ", " + b.text + ")", I16};
            }
            case 1: return {"lf(" + convertedTo(expression(depth - 1), I32).text + ")", I32};
            case 2: return {"cf(" + convertedTo(expression(depth - 1), S8).text + ")", S8};
            case 3: {
                Expr a = convertedTo(expression(depth - 1), U16),
                     b = convertedTo(expression(depth - 1), U8);
                return {"uf(" + a.text + ", " + b.text + ")", U16};
            }
            case 4: {
                Expr a = expression(depth - 1), b = expression(depth - 1);
                return {"ff(" + a.text + ", " + b.text + ")", F32};
            }
            default: {
                Expr a = convertedTo(expression(depth - 1), I16), b = expression(depth - 1);
                return {"fg(" + a.text + ", " + b.text + ")", F32};
            }
            }
        }
        case 10: {
            read_.insert("a");
            if (written_.count("a")) return leaf();
            Expr k = integral(expression(depth - 1));
            return pick(2) ? Expr{"a[(" + k.text + ") & 7]", I16}
                           : Expr{"*(p + ((" + k.text + ") & 3))", I16};
        }
        default: return assignment(depth - 1);
        }
    }

    // a / b or a % b where floats may take part: % of integers, / of a float by a float that is
    // never zero or by a positive integer.
    Expr floatMode_division(int depth) {
        Expr a = expression(depth - 1);
        if (pick(2)) {
            a = integral(a);
            Expr b = divisor(depth - 1);
            match(a, b);
            return exact("(" + a.text + " % " + b.text + ")", usual(a.type, b.type));
        }
        Expr b = a.type == F32 || pick(2) ? floatDivisor(depth - 1) : divisor(depth - 1);
        match(a, b);
        return exact("(" + a.text + " / " + b.text + ")", usual(a.type, b.type));
    }

    // An element of the float array, directly or through the pointer to its second element.
    Expr floatElement(int depth) {
        read_.insert("fa");
        if (written_.count("fa")) return leaf();
        Expr k = integral(expression(depth - 1));
        return pick(2) ? Expr{"fa[(" + k.text + ") & 3]", F32}
                       : Expr{"*(fp + ((" + k.text + ") & 1))", F32};
    }

    std::mt19937 rng_;
    bool floats_;
    std::vector<Var> vars_;
    std::set<std::string> read_, written_;
    std::vector<const Var*> writtenNames_;
};

}  // namespace

std::string randomProgram(unsigned seed, int expressions, const RandomProgramOptions& options) {
    const bool floats = options.floats;
    Generator g(seed, floats);
    std::string s =
        "/* Generated from seed " + std::to_string(seed) + ". */\n#include \"corpus.h\"\n\n";
    s += floats ? "struct S { i16 x; u16 y; s8 c; i32 l; float f; };\n"
                : "struct S { i16 x; u16 y; s8 c; i32 l; };\n";
    s += "s8 c = " + g.constantOf(S8) + "; u8 uc = " + g.constantOf(U8) + ";\n";
    s += "i16 i = " + g.constantOf(I16) + ", j = " + g.constantOf(I16) + ";\n";
    s += "u16 u = " + g.constantOf(U16) + ", w = " + g.constantOf(U16) + ";\n";
    s += "i32 l = " + g.constantOf(I32) + ", m = " + g.constantOf(I32) +
         "; u32 ul = " + g.constantOf(U32) + ";\n";
    s += "i16 a[8] = { 3, -7, 300, -32767, 12, 0, 1, 32767 }; u8 ba[4] = { 1, 255, 128, 7 };\n";
    if (floats) {
        s += "float fx = " + g.constantOf(F32) + ", fy = " + g.constantOf(F32) + ";\n";
        s += "float fa[4] = { 0.75f, -1.0e20f, 33000.5f, -6.0f }; float *fp = &fa[1];\n";
        s += "struct S st = { -2, 50000U, -100, -123456L, 2.5f };\n";
    } else {
        s += "struct S st = { -2, 50000U, -100, -123456L };\n";
    }
    s += "i16 *p = &a[2]; struct S *ps = &st;\n\n";
    s += "i16 fn(i16 x, i16 y) { return (i16)(x - y * 3); }\n";
    s += "i32 lf(i32 x) { return x * 3 + 1; }\n";
    s += "s8 cf(s8 x) { return (s8)(x ^ 0x55); }\n";
    s += "u16 uf(u16 x, u8 y) { return (u16)(x + y); }\n\n";
    if (floats) s += floatHelpers;
    // Locals and parameters are dumped at the end of each function, the globals at the end.
    const int perFunction = 10;
    const int localBytes = 2 + 2 + 1 + 1 + 4 + 4 + 2 + 4 + 1 + (floats ? 4 + 4 + 4 : 0);
    const int globalBytes =
        1 + 1 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 16 + 4 + 9 + (floats ? 4 + 4 + 16 + 4 : 0);
    int bytes = globalBytes;
    int functions = 0;
    std::string calls;
    for (int n = 0; n < expressions && bytes < 1024 - 200;) {
        std::string name = "t" + std::to_string(functions++);
        s += "void " + name +
             (floats ? "(i16 pa, i32 pb, u8 pc, float pd)\n{\n" : "(i16 pa, i32 pb, u8 pc)\n{\n");
        s += "    i16 li = " + g.constantOf(I16) + "; u16 lu = " + g.constantOf(U16) +
             "; s8 lc = " + g.constantOf(S8) + "; u8 luc = " + g.constantOf(U8) + ";\n";
        s += "    i32 ll = " + g.constantOf(I32) + "; u32 lul = " + g.constantOf(U32) + ";\n";
        if (floats)
            s += "    float lx = " + g.constantOf(F32) + ", ly = " + g.constantOf(F32) + ";\n";
        bytes += localBytes;
        for (int k = 0; k < perFunction && n < expressions && bytes < 1024 - 100; ++k, ++n)
            s += g.statement(bytes);
        s +=
            "    R16(li); R16(lu); R8(lc); R8(luc); R32(ll); R32(lul); R16(pa); R32(pb); R8(pc);\n";
        if (floats) s += "    R32(fb(lx)); R32(fb(ly)); R32(fb(pd));\n";
        s += "}\n\n";
        calls += "    " + name + "(" + g.constantOf(I16) + ", " + g.constantOf(I32) + ", " +
                 g.constantOf(U8) + (floats ? ", " + g.constantOf(F32) : std::string()) + ");\n";
    }
    s += "int main(void)\n{\n" + calls;
    s += "    R8(c); R8(uc); R16(i); R16(j); R16(u); R16(w); R32(l); R32(m); R32(ul);\n";
    s += "    { int k; for (k = 0; k < 8; k++) R16(a[k]); for (k = 0; k < 4; k++) R8(ba[k]); }\n";
    s += "    R16(st.x); R16(st.y); R8(st.c); R32(st.l);\n";
    if (floats)
        s += "    R32(fb(fx)); R32(fb(fy)); R32(fb(st.f));\n    { int k; for (k = 0; k < 4; k++) "
             "R32(fb(fa[k])); }\n";
    s += "    return 0;\n}\n";
    return s;
}

}  // namespace test_support
