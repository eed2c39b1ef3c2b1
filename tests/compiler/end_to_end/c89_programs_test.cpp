// Plain C89 that the compiler once refused or miscompiled: each program must compile without a
// message (or with only the warnings listed), and compute on the simulator what C says. Values
// are recorded with the corpus macros (R8, R16, R32).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct Case {
    const char* name;
    const char* source;           // "corpus.h" is included before it
    const char* expected;         // the results area in hexadecimal, in memory order
    std::vector<int> messages{};  // the compiler's messages, in order
};

const Case cases[] = {
    // A type name with an array declarator inside an expression that is still being built (a
    // call's arguments, the right side of an assignment): its size is a constant of its own.
    {"array_type_names_inside_expressions",
     "i16 f(i16 x) { return x; }\n"
     "i16 g(i16 a, i16 b) { return a * 10 + b; }\n"
     "i16 z = sizeof(int[4]) + 1;\n"
     "int main(void) {\n"
     "  i16 y;\n"
     "  R16(f(sizeof(int[4]))); R16(g(1, sizeof(long[3]))); R16(f((i16)(char(*)[4])0));\n"
     "  y = 1 + sizeof(char[5][2]); R16(y);\n"
     "  R16(f(sizeof(i16 (*)[4]) + sizeof(i16[2]))); R16(f((i16)((char(*)[4])8 + 1))); R16(z);\n"
     "  return 0;\n}\n",
     "0800"
     "1600"
     "0000"
     "0b00"
     "0600"
     "0c00"
     "0900"},
    // Wide character constants and strings: elements of the target's wchar_t (unsigned int),
    // two bytes each; adjacent wide literals join.
    {"wide_characters_and_strings",
     "typedef unsigned int wchar_t;\n"
     "wchar_t ws[] = L\"abc\";\n"
     "wchar_t ws2[3] = L\"xy\";\n"
     "const wchar_t *wp = L\"h\\x1234\" L\"!\";\n"
     "int main(void) {\n"
     "  const wchar_t *q = L\"zq\";\n"
     "  R16(L'a'); R16(L'\\x1234'); R16(L'\\xffff' > 0); R16(sizeof(L'a')); "
     "R16(sizeof(L\"abc\"));\n"
     "  R16(sizeof ws); R16(ws[1]); R16(ws[3]); R16(ws2[2]);\n"
     "  R16(wp[1]); R16(wp[2]); R16(wp[3]); R16(q[1]); R16(L\"ab\"[1]);\n"
     "  return 0;\n}\n",
     "6100"
     "3412"
     "0100"
     "0200"
     "0800"
     "0800"
     "6200"
     "0000"
     "0000"
     "3412"
     "2100"
     "0000"
     "7100"
     "6200"},
    // A typedef name after a whole struct, union or enum specifier is the declarator: a member
    // of that name, or a local that hides the typedef.
    {"typedef_names_as_members_and_locals",
     "typedef i16 T;\ntypedef s8 T2;\n"
     "struct A { i16 x; };\n"
     "struct S { struct In { i16 a; } T; struct A T2; i16 after; };\n"
     "struct P { struct A *T; enum E { E0, E1, E2 } T2; };\n"
     "struct S s = { { 5 }, { 6 }, 7 };\n"
     "int main(void) {\n"
     "  struct P p; T t = 3;\n"
     "  p.T = &s.T2; p.T2 = E2;\n"
     "  R16(sizeof(struct S)); R16(s.T.a); R16(s.T2.x); R16(s.after); R16(p.T->x); R16(p.T2); "
     "R16(t);\n"
     "  { struct A T; T.x = 11; R16(T.x); }\n"
     "  { T T2 = 12; R16(T2); }\n"
     "  return 0;\n}\n",
     "0600"
     "0500"
     "0600"
     "0700"
     "0600"
     "0200"
     "0300"
     "0b00"
     "0c00"},
    // A fixed address is a constant of its pointer type: it moves by whole elements, and the
    // address of a member through it is a constant too (offsetof in initialisers and sizes).
    {"fixed_addresses_and_offsetof",
     "typedef unsigned int size_t;\n"
     "#define offsetof(t, m) ((size_t)&(((t *)0)->m))\n"
     "struct in { s8 p; i16 q[3]; };\n"
     "struct s { s8 a; i16 b; i32 c; struct in d; };\n"
     "i16 g = (i16)&((struct s *)0)->c;\n"
     "s8 arr[(u16)&((struct s *)0)->b + 1];\n"
     "size_t o1 = offsetof(struct s, d.q[2]);\n"
     "i16 *fp = (i16 *)8 + 1;\n"
     "i16 dist = (i32 *)16 - (i32 *)4;\n"
     "s8 arr2[offsetof(struct s, c)];\n"
     "s8 arr3[(size_t)4];\n"
     "int main(void) {\n"
     "  R16(g); R16(sizeof arr); R16(o1); R16((u16)fp); R16(dist);\n"
     "  R16((u16)((i32 *)0 + 2)); R16((u16)((char (*)[4])8 + 1)); R16(offsetof(struct s, d));\n"
     "  R16((u16)&((struct s *)0x100)->d.q[1]); R16(sizeof arr2); R16(sizeof arr3);\n"
     "  return 0;\n}\n",
     "0300"
     "0200"
     "0c00"
     "0a00"
     "0300"
     "0800"
     "0c00"
     "0700"
     "0a01"
     "0300"
     "0400"},
    // The usual statement macro, a do-while(0), inside a loop whose step is generated after
    // the body.
    {"do_while_zero_inside_a_for",
     "u8 n;\n"
     "void put(u8 v) { n += v; }\n"
     "#define PUT(v) do { put(v); } while (0)\n"
     "int main(void) {\n"
     "  i16 i; i16 s = 0;\n"
     "  for (i = 0; i < 8; i++) { PUT(1); do { s += i; } while (0); }\n"
     "  R8(n); R16(s); R16(i);\n"
     "  return 0;\n}\n",
     "08"
     "1c00"
     "0800"},
    // A function named as the argument for a function-pointer parameter is its address, without
    // a pointer-conversion warning (the qsort shape).
    {"function_as_a_pointer_argument",
     "typedef unsigned int size_t;\n"
     "i16 cmpi(const void *a, const void *b) { return *(const i16 *)a - *(const i16 *)b; }\n"
     "void sort(void *base, size_t n, size_t size, i16 (*cmp)(const void *, const void *)) {\n"
     "  u8 *b = (u8 *)base; size_t i, j, k;\n"
     "  for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) {\n"
     "    u8 *x = b + i * size, *y = b + j * size;\n"
     "    if (cmp(x, y) > 0) for (k = 0; k < size; k++) { u8 t = x[k]; x[k] = y[k]; y[k] = t; }\n"
     "  }\n}\n"
     "int main(void) {\n"
     "  i16 a[4]; a[0] = 3; a[1] = -1; a[2] = 7; a[3] = 0;\n"
     "  sort(a, 4, sizeof a[0], cmpi); R16(a[0]); R16(a[1]); R16(a[2]); R16(a[3]);\n"
     "  return 0;\n}\n",
     "ffff"
     "0000"
     "0300"
     "0700"},
    // A switch on an element or member reached through a pointer dispatches on its value.
    {"switch_on_elements_through_pointers",
     "struct M { i16 a; i16 m; u8 c; i32 l; u16 x : 3; u16 y : 4; };\n"
     "int main(void) {\n"
     "  i16 v[2]; i16 *q = v; struct M s; struct M *p = &s; u8 b[3]; u8 *bp = b;\n"
     "  v[0] = 2; v[1] = 5; s.m = 7; s.c = 4; s.l = 70000L; s.y = 6; b[2] = 3;\n"
     "  switch (q[1]) { case 5: R16(15); break; default: R16(99); }\n"
     "  switch (p->m) { case 7: R16(17); break; default: R16(99); }\n"
     "  switch (p->c) { case 4: R16(14); break; default: R16(99); }\n"
     "  switch (p->l) { case 70000L: R16(18); break; default: R16(99); }\n"
     "  switch (p->y) { case 6: R16(16); break; default: R16(99); }\n"
     "  switch (bp[2]) { case 3: R16(13); break; default: R16(99); }\n"
     "  switch (*q) { case 2: R16(12); break; default: R16(99); }\n"
     "  return 0;\n}\n",
     "0f00"
     "1100"
     "0e00"
     "1200"
     "1000"
     "0d00"
     "0c00"},
    // A row of a two-dimensional array picked by a variable is the address of that row.
    {"rows_of_two_dimensional_arrays_by_variable",
     "u8 b[4][36];\n"
     "i16 w[3][5];\n"
     "u8 second(const u8 *row) { return row[1]; }\n"
     "int main(void) {\n"
     "  i16 i = 1; u8 *p; i16 *pw; u8 l[3][7]; u8 (*pa)[36] = b;\n"
     "  b[1][0] = 5; b[1][1] = 4; b[2][3] = 9; w[2][4] = 300; l[2][1] = 6;\n"
     "  p = b[i]; R8(*p); R8(*b[i]); R8(second(b[i])); R8(*pa[i]); R8(pa[i][1]);\n"
     "  pa++; R8((*pa)[1]); p = *pa; R8(p[0]);\n"
     "  i = 2; p = b[i]; R8(p[3]); pw = w[i]; R16(pw[4]); p = l[i]; R8(p[1]);\n"
     "  R16(b[i] - b[0]); R16(w[i] - w[1]); R16(b[i] == &b[2][0]);\n"
     "  return 0;\n}\n",
     "05"
     "05"
     "04"
     "05"
     "04"
     "04"
     "05"
     "09"
     "2c01"
     "06"
     "4800"
     "0500"
     "0100"},
    // A string literal indexed by a variable reads the element at that index.
    {"string_literals_indexed_by_variables",
     "int main(void) {\n"
     "  i16 i = 7; u8 k = 3;\n"
     "  R8(\"foobarbaz\"[i]); R8(\"foobarbaz\"[k]); R8(\"foobarbaz\"[i + 1]); R8(*(\"xyz\" + i - 5));\n"
     "  R16(L\"xyz\"[i - 6]);\n"
     "  return 0;\n}\n",
     "61"
     "62"
     "7a"
     "7a"
     "7900"},
    // An empty string literal still gives a char array its terminating zero, at file scope and
    // in a function (whose copy would otherwise take the next object's byte).
    {"empty_strings_initialising_char_arrays",
     "char fe[] = \"\";\n"
     "char after[] = \"q\";\n"
     "void empty(void) { char e[] = \"\"; char f[2] = \"\"; R8(e[0]); R16(sizeof e); R8(f[0]); "
     "R8(f[1]); }\n"
     "char later[] = \"z\";\n"
     "int main(void) {\n"
     "  empty(); R8(fe[0]); R16(sizeof fe); R8(after[0]); R8(later[0]);\n"
     "  return 0;\n}\n",
     "00"
     "0100"
     "00"
     "00"
     "00"
     "0100"
     "71"
     "7a",
     {789, 789}},
    // A member reached through a char array cast to a struct pointer is at the member's offset
    // in that array; so is one reached through the address of a structure.
    {"members_through_a_cast_char_array",
     "typedef struct { u16 aa, bb, cc; } ABC;\n"
     "char gbuf[8] = {1, 2, 3, 4, 5, 6, 7, 8};\n"
     "int main(void) {\n"
     "  char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};\n"
     "  R8(*(char *)&(((ABC *)buf)->cc)); R16(((ABC *)buf)->bb); R8(*(char *)&((ABC *)gbuf)->cc);\n"
     "  R16(((ABC *)gbuf)->cc);\n"
     "  { ABC s; s.cc = 300; R16((&s)->cc); (&s)->bb = 7; R16(s.bb); }\n"
     "  return 0;\n}\n",
     "05"
     "0304"
     "05"
     "0506"
     "2c01"
     "0700",
     {789}},
    // A label inside a branch that a constant condition rules out is still reached by a goto.
    {"labels_inside_constant_false_branches",
     "i16 out = 9;\n"
     "int main(void) {\n"
     "  i16 i = 1; i16 *ptr = &out;\n"
     "  goto useless;\n"
     "  if (0) { useless: i = 0; } else i = 1;\n"
     "  *ptr = i; R16(out);\n"
     "  i = 5; goto inner;\n"
     "  while (0) { inner: i += 2; break; }\n"
     "  R16(i);\n"
     "  return 0;\n}\n",
     "0000"
     "0700",
     {775}},
    // An unnamed bit-field takes no value from an initialiser list.
    {"unnamed_bit_fields_in_initialisers",
     "struct B { i16 a : 4; i16 : 4; i16 b : 4; } x = { 2, 3 };\n"
     "struct C { u8 p; u16 : 3; u16 : 0; u16 q : 5; } y = { 7, 9 };\n"
     "struct D { u8 p; i16 : 4; i16 c; } z = { 1, 2 };\n"
     "int main(void) {\n"
     "  struct B lx = { 4, 5 };\n"
     "  R16(x.b); R16(x.a); R16(lx.b); R16(lx.a); R8(y.p); R16(y.q); R8(z.p); R16(z.c);\n"
     "  return 0;\n}\n",
     "0300"
     "0200"
     "0500"
     "0400"
     "07"
     "0900"
     "01"
     "0200",
     {789}},
    // A constant expression folds the same at file scope as in a function (an unsigned char
    // widens to unsigned int).
    {"constant_casts_fold_alike_at_file_scope",
     "i16 g = ~(u8)128;\n"
     "i16 h = -(u8)200;\n"
     "i32 k = ~(u8)1;\n"
     "i16 m = -(s8)-128;\n"
     "int main(void) {\n"
     "  i16 lg = ~(u8)128; i16 lh = -(u8)200; i32 lk = ~(u8)1; i16 lm = -(s8)-128;\n"
     "  R16(g); R16(lg); R16(h); R16(lh); R32(k); R32(lk); R16(m); R16(lm);\n"
     "  return 0;\n}\n",
     "7fff"
     "7fff"
     "38ff"
     "38ff"
     "feff0000"
     "feff0000"
     "8000"
     "8000"},
    // A const local takes its initialiser; only a later store to it is refused.
    {"const_locals_with_initialisers",
     "i16 f(i16 k) { const i32 c = k * 2L; const i16 d = k + 1; char *const q = 0; return (i16)c + "
     "d + (q == 0); }\n"
     "int main(void) { const u8 b = 200; R16(f(5)); R8(b); return 0; }\n",
     "1100"
     "c8"},
    // Code that a constant condition rules out is dropped as a whole: the labels of a ?:, an
    // if/else, a loop or a switch inside it do not bring its tail back in line.
    {"dead_branches_stay_dead",
     "i16 a, b, c;\n"
     "void after_return(void) { b = 20; return; b = a ? 2 : 4; }\n"
     "int main(void) {\n"
     "  a = 0; b = 0; c = 0;\n"
     "  if (0) { b = a ? 2 : 4; }\n"
     "  R16(b);\n"
     "  if (1) a = 1; else if (a) b = 2; else b = 4;\n"
     "  R16(b);\n"
     "  if (1) a = 1; else { while (a) b = 2; b = 4; }\n"
     "  R16(b);\n"
     "  a = 0;\n"
     "  if (0) { for (c = 0; c < 3; c++) b = 5; b = 6; }\n"
     "  if (0) { do b = 7; while (a); b = 8; }\n"
     "  if (0) { switch (a) { case 1: b = 9; break; default: b = 10; } b = 11; }\n"
     "  if (0) { while (1) { if (c) break; b = 12; } b = 13; }\n"
     "  if (0) { b = a || c; b = 14; }\n"
     "  while (0) { b = a ? 15 : 16; }\n"
     "  R16(b);\n"
     "  after_return(); R16(b);\n"
     "  if (0) { b = 1; } else { b = a ? 17 : 18; }\n"
     "  R16(b);\n"
     "  return 0;\n}\n",
     "0000"
     "0000"
     "0000"
     "0000"
     "1400"
     "1200",
     {775, 775, 775, 775, 775, 775, 775, 775, 775, 775}},
    // A decimal constant above LONG_MAX is an unsigned long; a comparison of two constants
    // folds in their type wherever it is folded (a condition, a static initialiser, a value).
    {"unsigned_long_constants",
     "static i16 s = (0x80000000 > 1);\n"
     "static i16 s2 = (3000000000 < 0);\n"
     "int main(void) {\n"
     "  i16 c = 0, d = 0;\n"
     "  R16(3000000000 < 0); R16((i16)(3000000000 / 1000000000)); R16(sizeof 3000000000);\n"
     "  R32(3000000000 / 7); R16(2147483648 > 2147483647);\n"
     "  R16(s); R16(s2);\n"
     "  if (0x80000000 > 1) c = 1;\n"
     "  R16(c);\n"
     "  while (0x80000000 < 1) { d = 1; break; }\n"
     "  R16(d);\n"
     "  R16(0x80000000 > 1); R16(0xFFFF0000 > 0x10000); R16(-1L < 1L);\n"
     "  return 0;\n}\n",
     "0000"
     "0300"
     "0400"
     "247b8b19"
     "0100"
     "0100"
     "0000"
     "0100"
     "0000"
     "0100"
     "0100"
     "0100",
     // Every constant above 0xFFFF draws 753.
    {753, 753, 753, 753, 753, 753, 753, 753, 753, 753, 775, 753, 775, 753, 753, 753}},
    // A structure assignment is the object assigned: the source of the next one in a chain,
    // a member read from it.
    {"structure_assignment_chains",
     "struct S { i16 f; s8 g; } a, c;\n"
     "struct T { i16 x; struct S in; } t;\n"
     "int main(void) {\n"
     "  struct S e, h; struct S *p = &h;\n"
     "  c.f = 7; c.g = 3;\n"
     "  e = a = c; R16(e.f); R8(e.g); R16(a.f);\n"
     "  c.f = 8; e = t.in = c; R16(e.f); R16(t.in.f);\n"
     "  c.f = 9; h = *p = e = c; R16(h.f); R16(e.f);\n"
     "  c.f = 10; R16((a = c).f);\n"
     "  return 0;\n}\n",
     "0700"
     "03"
     "0700"
     "0800"
     "0800"
     "0900"
     "0900"
     "0a00"},
    // A block-scope extern of a name that a local hides means the file's object of that name,
    // until the block ends.
    {"block_extern_of_a_hidden_file_object",
     "static i16 v = 3;\n"
     "i16 w = 5;\n"
     "int main(void) {\n"
     "  i16 v = 4, w = 6;\n"
     "  { extern i16 v; extern i16 w; R16(v); R16(w); v = 13; }\n"
     "  R16(v); R16(w);\n"
     "  { extern i16 v; R16(v); }\n"
     "  return 0;\n}\n",
     "0300"
     "0500"
     "0400"
     "0600"
     "0d00"},
    // An address constant may reach its object through -> and +.
    {"member_addresses_through_arrows",
     "struct s { i16 i; i16 j; } arr[3];\n"
     "i16 *g2 = &((arr + 2)->i);\n"
     "i16 *g3 = &(arr + 1)->j;\n"
     "i16 *g4 = &arr->j;\n"
     "int main(void) {\n"
     "  arr[2].i = 21; arr[1].j = 12; arr[0].j = 2;\n"
     "  R16(*g2); R16(*g3); R16(*g4); R16(g2 - &arr[0].i);\n"
     "  return 0;\n}\n",
     "1500"
     "0c00"
     "0200"
     "0400"},
    // && and || as the left operand of a comma are run for their effects only.
    {"logical_chains_before_a_comma",
     "i16 g, k, r, n;\n"
     "i16 bump(void) { return ++n; }\n"
     "int main(void) {\n"
     "  g = 1; k = 0;\n"
     "  r = ((g && 1), 2); R16(r);\n"
     "  r = ((k || bump()), (g && bump()), 7); R16(r); R16(n);\n"
     "  r = ((k && bump()), 3); R16(r); R16(n);\n"
     "  return 0;\n}\n",
     "0200"
     "0700"
     "0200"
     "0300"
     "0200"},
    // A local beyond the frame register's reach is stored through its address while the
    // value to store waits.
    {"stores_beyond_the_frame_register",
     "i32 g;\n"
     "i16 six(void) { return 6; }\n"
     "i16 f(void) {\n"
     "  s8 big[127]; i16 b; big[126] = 1;\n"
     "  if ((g = 0) == (b = 6)) g = 1;\n"
     "  if ((g = six()) == (b = six())) g = 2;\n"
     "  return b + (i16)big[126];\n"
     "}\n"
     "int main(void) { R16(f()); R32(g); return 0; }\n",
     "0700"
     "02000000",
     {785, 761, 775}},
};

std::string hex(const std::vector<uint8_t>& bytes, size_t count) {
    std::string text;
    char cell[4];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
        text += cell;
    }
    return text;
}

TEST(C89Programs, CompileQuietlyAndComputeWhatCSays) {
    ToolHost compiler("libPelcorRabbit.so");
    ASSERT_TRUE(compiler.loaded()) << compiler.loadError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fs::current_path() / (std::string("c89.") + c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string file = std::string(c.name) + ".c";
        std::ofstream(folder / file, std::ios::binary) << "#include \"corpus.h\"\n" << c.source;
        fs::copy_file(corpusFolder() + "/corpus.h", folder / "corpus.h",
                      fs::copy_options::overwrite_existing);

        compiler.clearMessages();
        compiler.runHostEntry("pelcorrabbitx", (folder / file).string() + " -Y -I" +
                                                   folder.string() + " -H" + folder.string() + "/");
        std::string text;
        for (const ToolMessage& m : compiler.messages())
            text += std::to_string(m.number) + " " + m.text + "\n";
        EXPECT_EQ(compiler.numbers(), c.messages) << text;

        TargetBuild build = buildProgramForTarget(file, folder.string());
        EXPECT_TRUE(build.ok) << build.reason;
        if (!build.ok) continue;
        SimResult run = runTargetBuild(build, 5'000'000);
        EXPECT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
        if (run.end != SimEnd::ReachedStop) continue;
        EXPECT_EQ(hex(run.memory[0], run.word(0, 1)), c.expected);
    }
}

// A file of declarations at one level keeps no state per declaration: thousands of initialised
// objects, many with cast initialisers, and an initialiser list of 5,000 elements.
TEST(C89Programs, LongFilesOfInitialisedDeclarations) {
    std::string source;
    for (int i = 0; i < 1200; ++i)
        source += "i16 g" + std::to_string(i) + " = (i16)(u8)" + std::to_string(i % 256) + ";\n";
    source += "const u8 big[5000] = {";
    for (int i = 0; i < 5000; ++i) source += (i ? "," : "") + std::to_string(i % 251);
    source +=
        "};\n"
        "int main(void) {\n"
        "  i16 s = 0; u16 k;\n"
        "  for (k = 0; k < 5000; k++) s += big[k];\n"
        "  R16(g0); R16(g600); R16(g1199); R8(big[4999]); R16(s);\n"
        "  return 0;\n}\n";
    const fs::path folder = fs::current_path() / "c89.long_files";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "long.c", std::ios::binary) << "#include \"corpus.h\"\n" << source;
    fs::copy_file(corpusFolder() + "/corpus.h", folder / "corpus.h",
                  fs::copy_options::overwrite_existing);
    ToolHost compiler("libPelcorRabbit.so");
    ASSERT_TRUE(compiler.loaded()) << compiler.loadError();
    compiler.runHostEntry("pelcorrabbitx", (folder / "long.c").string() + " -Y -I" +
                                               folder.string() + " -H" + folder.string() + "/");
    EXPECT_EQ(compiler.numbers(), std::vector<int>{});

    TargetBuild build = buildProgramForTarget("long.c", folder.string());
    ASSERT_TRUE(build.ok) << build.reason;
    SimResult run = runTargetBuild(build, 5'000'000);
    ASSERT_EQ(run.end, SimEnd::ReachedStop) << simEndName(run.end) << ": " << run.message;
    EXPECT_EQ(hex(run.memory[0], run.word(0, 1)),
              "0000"
              "5800"
              "af00"
              "e6"
              "6280");
}

}  // namespace
