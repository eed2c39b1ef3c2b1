#include "tests/support/random_program.h"

#include <random>
#include <set>
#include <vector>

namespace test_support {

namespace {

using Ty = RandomType;
const char* const recorders[] = {"R8", "R8", "R16", "R16", "R32", "R32"};

int typeBytes(Ty t) { return randomTypeBits[t] / 8; }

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
const Var locals[] = {
    {"li", I16, "li", true},  {"lu", U16, "lu", true},  {"lc", S8, "lc", true},  {"luc", U8, "luc", true},
    {"ll", I32, "ll", true},  {"lul", U32, "lul", true}, {"pa", I16, "pa", true}, {"pb", I32, "pb", true},
    {"pc", U8, "pc", true},
};

class Generator {
public:
  explicit Generator(unsigned seed) : rng_(seed) {
    for (const Var& v : globals) vars_.push_back(v);
    for (const Var& v : locals) vars_.push_back(v);
  }

  // One statement: the expression's value recorded, then every simple variable it wrote.
  std::string statement(int& bytes) {
    read_.clear();
    written_.clear();
    writtenNames_.clear();
    Expr e = pick(3) == 0 ? assignment(3) : expression(4);
    std::string text = "    " + std::string(recorders[e.type]) + "(" + e.text + ");";
    bytes += typeBytes(e.type);
    for (const Var* v : writtenNames_) {
      text += " " + std::string(recorders[v->type]) + "(" + v->name + ");";
      bytes += typeBytes(v->type);
    }
    return text + "\n";
  }

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string constantOf(Ty t) {
    switch (t) {
    case S8: { static const char* const v[] = {"-128", "-1", "5", "127", "0"}; return v[pick(5)]; }
    case U8: { static const char* const v[] = {"255", "200", "1", "0", "128"}; return v[pick(5)]; }
    case I16: { static const char* const v[] = {"-32767 - 1", "-1", "1234", "32767", "-300", "0", "7"}; return v[pick(7)]; }
    case U16: { static const char* const v[] = {"65535U", "40000U", "255U", "1U", "32768U", "0U"}; return v[pick(6)]; }
    case I32: { static const char* const v[] = {"-70000L", "100000L", "-1L", "2147483647L", "65536L", "3L"}; return v[pick(6)]; }
    default: { static const char* const v[] = {"3000000000UL", "4294967295UL", "65535UL", "1UL", "0UL"}; return v[pick(5)]; }
    }
  }

private:
  // A constant written so that host and target give it the same type.
  Expr constant() {
    switch (pick(7)) {
    case 0: return {"3", I16};
    case 1: return {"200", I16};
    case 2: return {"'a'", I16};
    case 3: return {"(-5)", I16};
    case 4: return {"((u16)40000U)", U16};
    case 5: return {"((i32)70000L)", I32};
    default: return {"((u32)3000000000UL)", U32};
    }
  }

  // A 16-bit result cast back to its type: the host computes it in a wider int.
  static Expr exact(const std::string& text, Ty t) {
    if (t == I16 || t == U16) return {"((" + std::string(randomTypeNames[t]) + ")" + text + ")", t};
    return {text, t};
  }

  // A character operand promoted explicitly: the compiler computes with one-byte operands in
  // one byte unless the value is stored wider (its "ANSI char promotion", warning 782).
  static Expr widened(const Expr& e) {
    if (typeBytes(e.type) == 1) return {"((i16)" + e.text + ")", I16};
    return e;
  }

  // The operands promoted, and cast so that a 16-bit unsigned side never meets a signed one
  // uncast.
  static void match(Expr& a, Expr& b) {
    a = widened(a);
    b = widened(b);
    Ty t = common(a.type, b.type);
    if (t != U16) return;
    for (Expr* e : {&a, &b})
      if (promoted(e->type) == I16) *e = {"((u16)" + e->text + ")", U16};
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
    Expr d = expression(depth);
    if (promoted(d.type) == I32 || d.type == U32) return {"(((" + d.text + ") & 0x3FFF) + 1)", d.type};
    return exact("(((" + d.text + ") & 63) + 1)", promoted(d.type));
  }

  // A shift count below the width of the shifted operand's type.
  Expr count(int depth, Ty shifted) {
    Expr d = expression(depth);
    const char* mask = promoted(shifted) == I32 || shifted == U32 ? "31" : "15";
    return exact("((" + d.text + ") & " + mask + ")", promoted(d.type));
  }

  Expr assignment(int depth) {
    const Var* v = lvalue();
    if (!v) return expression(depth);
    static const char* const ops[] = {"=", "+=", "-=", "*=", "&=", "|=", "^=", "/=", "%=", "<<=", ">>=", "++", "--"};
    std::string o = ops[pick(13)];
    if (o == "++" || o == "--")
      return pick(2) ? Expr{"(" + v->name + o + ")", v->type} : Expr{"(" + o + v->name + ")", v->type};
    Expr e = o == "/=" || o == "%=" ? divisor(depth) : o == "<<=" || o == ">>=" ? count(depth, v->type)
                                                                                  : expression(depth);
    if (o != "<<=" && o != ">>=" && o != "=" && common(v->type, e.type) == U16 &&
        promoted(v->type) != promoted(e.type))
      e = {"((" + std::string(randomTypeNames[promoted(v->type)]) + ")" + e.text + ")", promoted(v->type)};
    return {"(" + v->name + " " + o + " " + e.text + ")", v->type};
  }

  Expr expression(int depth) {
    if (depth <= 0 || pick(5) == 0) return leaf();
    switch (pick(12)) {
    case 0:
    case 1: {
      static const char* const ops[] = {"+", "-", "*", "&", "|", "^"};
      Expr a = expression(depth - 1), b = expression(depth - 1);
      match(a, b);
      return exact("(" + a.text + " " + ops[pick(6)] + " " + b.text + ")", common(a.type, b.type));
    }
    case 2: {
      Expr a = expression(depth - 1), b = divisor(depth - 1);
      match(a, b);
      return exact("(" + a.text + (pick(2) ? " / " : " % ") + b.text + ")", common(a.type, b.type));
    }
    case 3: {
      Expr a = widened(expression(depth - 1));
      Expr b = count(depth - 1, a.type);
      return exact("(" + a.text + (pick(2) ? " << " : " >> ") + b.text + ")", promoted(a.type));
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
      return {"(" + c.text + " ? " + a.text + " : " + b.text + ")", common(a.type, b.type)};
    }
    case 7: {
      Expr a = expression(depth - 1);
      switch (pick(3)) {
      case 0: return exact("(-" + widened(a).text + ")", promoted(a.type));
      case 1: return exact("(~" + widened(a).text + ")", promoted(a.type));
      default: return {"(!" + a.text + ")", I16};
      }
    }
    case 8: {
      Ty t = static_cast<Ty>(pick(6));
      Expr a = expression(depth - 1);
      return {"((" + std::string(randomTypeNames[t]) + ")" + a.text + ")", t};
    }
    case 9: {
      switch (pick(4)) {
      case 0: {
        Expr a = expression(depth - 1), b = expression(depth - 1);
        return {"fn(" + a.text + ", " + b.text + ")", I16};
      }
      case 1: return {"lf(" + expression(depth - 1).text + ")", I32};
      case 2: return {"cf(" + expression(depth - 1).text + ")", S8};
      default: {
        Expr a = expression(depth - 1), b = expression(depth - 1);
        return {"uf(" + a.text + ", " + b.text + ")", U16};
      }
      }
    }
    case 10: {
      read_.insert("a");
      if (written_.count("a")) return leaf();
      Expr k = expression(depth - 1);
      return pick(2) ? Expr{"a[(" + k.text + ") & 7]", I16} : Expr{"*(p + ((" + k.text + ") & 3))", I16};
    }
    default: return assignment(depth - 1);
    }
  }

  std::mt19937 rng_;
  std::vector<Var> vars_;
  std::set<std::string> read_, written_;
  std::vector<const Var*> writtenNames_;
};

}  // namespace

std::string randomProgram(unsigned seed, int expressions) {
  Generator g(seed);
  std::string s = "/* Generated from seed " + std::to_string(seed) + ". */\n#include \"corpus.h\"\n\n";
  s += "struct S { i16 x; u16 y; s8 c; i32 l; };\n";
  s += "s8 c = " + g.constantOf(S8) + "; u8 uc = " + g.constantOf(U8) + ";\n";
  s += "i16 i = " + g.constantOf(I16) + ", j = " + g.constantOf(I16) + ";\n";
  s += "u16 u = " + g.constantOf(U16) + ", w = " + g.constantOf(U16) + ";\n";
  s += "i32 l = " + g.constantOf(I32) + ", m = " + g.constantOf(I32) + "; u32 ul = " + g.constantOf(U32) + ";\n";
  s += "i16 a[8] = { 3, -7, 300, -32767, 12, 0, 1, 32767 }; u8 ba[4] = { 1, 255, 128, 7 };\n";
  s += "struct S st = { -2, 50000U, -100, -123456L };\n";
  s += "i16 *p = &a[2]; struct S *ps = &st;\n\n";
  s += "i16 fn(i16 x, i16 y) { return (i16)(x - y * 3); }\n";
  s += "i32 lf(i32 x) { return x * 3 + 1; }\n";
  s += "s8 cf(s8 x) { return (s8)(x ^ 0x55); }\n";
  s += "u16 uf(u16 x, u8 y) { return (u16)(x + y); }\n\n";
  // Locals and parameters are dumped at the end of each function, the globals at the end.
  const int perFunction = 10;
  const int localBytes = 2 + 2 + 1 + 1 + 4 + 4 + 2 + 4 + 1;
  const int globalBytes = 1 + 1 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 16 + 4 + 9;
  int bytes = globalBytes;
  int functions = 0;
  std::string calls;
  for (int n = 0; n < expressions && bytes < 1024 - 200;) {
    std::string name = "t" + std::to_string(functions++);
    s += "void " + name + "(i16 pa, i32 pb, u8 pc)\n{\n";
    s += "    i16 li = " + g.constantOf(I16) + "; u16 lu = " + g.constantOf(U16) + "; s8 lc = " +
         g.constantOf(S8) + "; u8 luc = " + g.constantOf(U8) + ";\n";
    s += "    i32 ll = " + g.constantOf(I32) + "; u32 lul = " + g.constantOf(U32) + ";\n";
    bytes += localBytes;
    for (int k = 0; k < perFunction && n < expressions && bytes < 1024 - 100; ++k, ++n) s += g.statement(bytes);
    s += "    R16(li); R16(lu); R8(lc); R8(luc); R32(ll); R32(lul); R16(pa); R32(pb); R8(pc);\n}\n\n";
    calls += "    " + name + "(" + g.constantOf(I16) + ", " + g.constantOf(I32) + ", " + g.constantOf(U8) + ");\n";
  }
  s += "int main(void)\n{\n" + calls;
  s += "    R8(c); R8(uc); R16(i); R16(j); R16(u); R16(w); R32(l); R32(m); R32(ul);\n";
  s += "    { int k; for (k = 0; k < 8; k++) R16(a[k]); for (k = 0; k < 4; k++) R8(ba[k]); }\n";
  s += "    R16(st.x); R16(st.y); R8(st.c); R32(st.l);\n";
  s += "    return 0;\n}\n";
  return s;
}

}  // namespace test_support
