/*
 * Compiles short C declarations and inspects the symbols and type chains that result. Each test
 * feeds source to a Compilation, looks symbols up by name and compares the shape string of their
 * type, often with sizes, offsets or qualifier bits. Options such as far pointers are set before
 * the Compilation is built, so tests that need them create their own object instead of using the
 * fixture's.
 */
#include "semantics_fixture.h"

namespace pelcor::test {
namespace {

// GoogleTest creates a new fixture object for each test, so symbols and messages do not carry over
// from one test to the next.
class Declarators : public ::testing::Test {
protected:
    Compilation c;
    std::string shapeOf(const std::string& name) {
        Symbol* s = c.symbol(name);
        return s ? Compilation::shape(s->type) : "<none>";
    }
};

TEST_F(Declarators, BuildsTypeChainsOutermostFirst) {
    c.compile(
        "int a;\n"
        "char *p;\n"
        "int *ap[3];\n"
        "int (*pa)[3];\n"
        "int (*fp)(int);\n"
        "int *fr(void);\n"
        "long (*select(int which))[4];\n"
        "unsigned char m[2][3];\n"
        "typedef int *IP;\n"
        "IP *ipp;\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(shapeOf("a"), "I");
    EXPECT_EQ(shapeOf("p"), "*C");
    EXPECT_EQ(shapeOf("ap"), "[*I");
    // The shape is read from the outside in: pa is a pointer to an array of int, so "*[I", while
    // ap is an array of pointers, "[*I". select reads as a function returning a pointer to an
    // array of long.
    EXPECT_EQ(shapeOf("pa"), "*[I");
    EXPECT_EQ(shapeOf("fp"), "*(I");
    EXPECT_EQ(shapeOf("fr"), "(*I");
    EXPECT_EQ(shapeOf("select"), "(*[L");
    EXPECT_EQ(shapeOf("m"), "[[c");
    // An array node holds its element count, not its bytes: 2 for the outer array and 3 for the
    // inner one. The symbol holds the bytes, 2 * 3 * 1 = 6.
    EXPECT_EQ(c.symbol("m")->type->size, 2u);
    EXPECT_EQ(c.symbol("m")->type->next->size, 3u);
    EXPECT_EQ(c.symbol("m")->size, 6u);
    EXPECT_EQ(shapeOf("ipp"), "**I");
}

// After a typedef name has given the type, a typedef name behind '*' is the declarator (it hides
// the typedef in its scope); in parameter lists, casts and sizeof it is still a type.
TEST_F(Declarators, TypedefNameBehindAStarIsTheDeclarator) {
    c.compile(
        "typedef int T;\n"
        "typedef char T2;\n"
        "struct { T a; T2 b; } s;\n"
        "int f(T, T2);\n"
        "T *q, *r;\n"
        "int h(void) { T *T2; int x = 3; T2 = &x; return *T2; }\n"
        "int k(void) { T a = (T)(T2)5; return a + sizeof(T *) * sizeof(T2); }\n"
        "T2 n(T2 v) { T a, *b; T2 c; b = &a; c = v; return *b + c; }\n"
        "T2 *after;\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(shapeOf("q"), "*I");
    EXPECT_EQ(shapeOf("r"), "*I");
    // Inside h the name T2 was a variable. That it gives the type char here shows that the hiding
    // ended with the function's scope.
    EXPECT_EQ(shapeOf("after"), "*C");
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// kind is the letter that shape strings use. For the integer types lower case means unsigned, but
// 'd' is long double and 'D' is double.
struct BaseCase {
    const char* specifiers;
    char kind;
    std::uint32_t size;
};

TEST(DeclarationSpecifiers, ResolveToTheirBaseTypes) {
    const BaseCase cases[] = {
        {"char", 'C', 1},          {"signed char", 'C', 1},
        {"unsigned char", 'c', 1}, {"short", 'S', 2},
        {"short int", 'S', 2},     {"unsigned short int", 's', 2},
        {"int", 'I', 2},           {"signed", 'I', 2},
        {"unsigned", 'i', 2},      {"long", 'L', 4},
        {"long int", 'L', 4},      {"unsigned long int", 'l', 4},
        {"float", 'F', 4},         {"double", 'D', 4},
        {"long double", 'd', 4},   {"static unsigned", 'i', 2},
    };
    for (const BaseCase& bc : cases) {
        Compilation c;
        // The specifiers are pasted in front of a variable, and the function then reads it, so the
        // type must also work in an expression with a cast.
        c.compile(std::string(bc.specifiers) + " v;\nint use(void) { return (int) v; }\n");
        EXPECT_EQ(c.sink.numbers(), std::vector<int>{}) << bc.specifiers << "\n" << c.sink.text();
        Symbol* v = c.symbol("v");
        // Stops before the checks below would follow a null symbol or type.
        ASSERT_TRUE(v && v->type) << bc.specifiers;
        EXPECT_EQ(v->type->kind, static_cast<std::uint32_t>(bc.kind)) << bc.specifiers;
        EXPECT_EQ(v->size, bc.size) << bc.specifiers;
    }
}

// Only char without a sign keyword follows the option; signed char stays 'C'.
TEST(DeclarationSpecifiers, PlainCharCanBeUnsigned) {
    SemanticOptions options;
    options.plainCharUnsigned = true;
    Compilation c(options);
    c.compile("char a; signed char b;");
    EXPECT_EQ(Compilation::shape(c.symbol("a")->type), "c");
    EXPECT_EQ(Compilation::shape(c.symbol("b")->type), "C");
}

TEST_F(Declarators, FarBeforeTheStarMakesAFarPointerToAPlainObject) {
    c.compile("far char *text;\nchar * far stored;\n");
    EXPECT_EQ(c.sink.text(), "");
    const TypeNode* t = c.symbol("text")->type;
    EXPECT_EQ(Compilation::shape(t), "fC");
    EXPECT_EQ(t->size, 4u);
    // The far qualifier has gone into the kind of the pointer, 'f' with 4 bytes, and must not also
    // remain on the char it points to.
    EXPECT_EQ(t->next->qualifiers & qual::farBit, 0u);
    // A far qualifier after the star places the pointer, it does not widen it.
    EXPECT_EQ(Compilation::shape(c.symbol("stored")->type), "*C");
    EXPECT_NE(c.symbol("stored")->type->qualifiers & qual::farBit, 0u);
}

TEST_F(Declarators, MainIsAlwaysFar) {
    c.compile("int main(void);\nint other(void);\nnear int small(void);\n");
    EXPECT_NE(c.symbol("main")->type->qualifiers & qual::farBit, 0u);
    EXPECT_EQ(c.symbol("other")->type->qualifiers & qual::farBit, 0u);
    SemanticOptions options;
    // With this option a plain function becomes far, but an explicit near or _interrupt keeps it
    // from being so.
    options.farFunctions = true;
    Compilation far(options);
    far.compile("int other(void);\nnear int small(void);\n_interrupt void isr(void);\n");
    EXPECT_NE(far.symbol("other")->type->qualifiers & qual::farBit, 0u);
    EXPECT_EQ(far.symbol("small")->type->qualifiers & qual::farBit, 0u);
    EXPECT_EQ(far.symbol("isr")->type->qualifiers & qual::farBit, 0u);
}

TEST_F(Declarators, ParametersGetOffsetsAndArraysBecomePointers) {
    c.compile(
        "int f(char a, long b, char text[8], int (*g)(void), int c);\n"
        "struct big { long x, y; };\nstruct big make(int a);\n");
    EXPECT_EQ(c.sink.text(), "");
    const TypeNode* f = c.symbol("f")->type;
    // Must hold before the loop below, which walks the function's parameter list.
    ASSERT_EQ(Compilation::shape(f), "(I");
    std::vector<std::string> seen;
    for (const MemberRecord* m = f->list; m; m = m->next)
        seen.push_back(m->name + ":" + Compilation::shape(m->type) + "@" +
                       std::to_string(m->offset));
    // A char is pushed from A as the word of AF, so it sits in the upper byte of its slot.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:C@1", "b:L@2", "text:*C@6", "g:*(I@8", "c:I@10"}));
    EXPECT_NE(c.symbol("f")->flags & symflag::prototype, 0u);
    // Room for the address of the result comes first.
    EXPECT_EQ(c.symbol("make")->type->list->offset, 2u);
}

// With plain pointers far, every pointer is far unless it points to near data or to code.
TEST(DeclarationSpecifiers, FarPointersOptionWidensPlainPointers) {
    SemanticOptions options;
    options.farPointers = true;
    Compilation c(options);
    c.compile(
        "char *p;\n"
        "near char *n;\n"
        "int **pp;\n"
        "int (*fp)(void);\n"
        "int (**fpp)(void);\n"
        "typedef int F(void);\n"
        "F *tf;\n"
        "int *fr(char *s);\n"
        "char *(*fpr)(void);\n"
        "struct s { struct s *next; } node;\n"
        "unsigned w = sizeof(char *) + sizeof(int (*)(void));\n");
    EXPECT_EQ(c.sink.text(), "");
    // fpp shows the rule at both levels: the outer pointer points to data and is far with 4 bytes,
    // while the inner one points to code and stays near. node is 4 bytes because its only member
    // is a far pointer.
    const struct {
        const char* name;
        const char* shape;
        std::uint32_t size;
    } cases[] = {
        {"p", "fC", 4},   {"n", "*C", 2},     {"pp", "ffI", 4},
        {"fp", "*(I", 2}, {"fpp", "f*(I", 4}, {"tf", "*(I", 2},
        {"fr", "(fI", 2}, {"fpr", "*(fC", 2}, {"node", "{", 4},
    };
    for (const auto& k : cases) {
        ASSERT_NE(c.symbol(k.name), nullptr) << k.name;
        EXPECT_EQ(Compilation::shape(c.symbol(k.name)->type), k.shape) << k.name;
        EXPECT_EQ(c.symbol(k.name)->size, k.size) << k.name;
    }
    EXPECT_EQ(Compilation::shape(c.symbol("fr")->type->list->type), "fC");
    EXPECT_TRUE(c.code.has("item 6 2")) << c.code.text();  // sizeof: 4 for data, 2 for code
    // An explicit far still marks a pointer to code as wrong.
    c.compile("int far (*bad)(void);\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{438});
}

TEST(DeclarationSpecifiers, FarArraysOptionMakesArrayParametersFarPointers) {
    SemanticOptions options;
    options.farArrays = true;
    Compilation c(options);
    c.compile("int f(char text[8]);\nchar table[4];\n");
    // The parameter has decayed to a far pointer, while table remains an array and carries the far
    // bit itself.
    EXPECT_EQ(Compilation::shape(c.symbol("f")->type->list->type), "fC");
    EXPECT_NE(c.symbol("table")->type->qualifiers & qual::farBit, 0u);
}

}  // namespace
}  // namespace pelcor::test
