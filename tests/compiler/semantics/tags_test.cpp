/*
 * Compiles declarations of structs, unions and enums and checks the sizes, offsets and kinds
 * recorded on the resulting symbols. layout() walks a tag's member list and renders it as one
 * string, so a whole struct is compared at once and a failure shows all of it. The expected
 * numbers rest on a target with 1-byte chars, 2-byte ints and pointers, 4-byte longs and no
 * padding between members. Options are passed to the Compilation before it compiles anything.
 */
#include "semantics_fixture.h"

namespace pelcor::test {
namespace {

std::string layout(Compilation& c, const std::string& tag) {
    Symbol* t = c.symbol(tag, symkind::tag);
    // An unknown or incomplete tag gives a text that no expected layout matches, so the test fails
    // without a null pointer being followed.
    if (!t || !t->type) return "<none>";
    std::string out = "size " + std::to_string(t->size) + ":";
    for (const MemberRecord* m = t->type->list; m; m = m->next) {
        out += " " + m->name + "@" + std::to_string(m->offset);
        // Bit fields add "/first bit+width". A width of 0 adds nothing, so ordinary members and
        // `unsigned : 0` both show only their offset.
        if (m->width) out += "/" + std::to_string(m->bitOffset) + "+" + std::to_string(m->width);
    }
    return out;
}

TEST(Tags, StructsAndUnionsLayOutTheirMembers) {
    Compilation c;
    c.compile(
        "struct s { char a; int b; long c; char d[3]; };\n"
        "union u { int a; long b; char c; };\n"
        "struct outer { int x; struct s inner; union u any; };\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(layout(c, "s"), "size 10: a@0 b@1 c@3 d@7");
    EXPECT_EQ(layout(c, "u"), "size 4: a@0 b@0 c@0");
    // `inner` takes the 10 bytes of s, so `any` starts at 2 + 10 = 12, and its 4 bytes end at 16.
    EXPECT_EQ(layout(c, "outer"), "size 16: x@0 inner@2 any@12");
    EXPECT_EQ(c.symbol("u", symkind::tag)->type->kind, tkind::unionType);
}

TEST(Tags, BitFieldsShareSixteenBitUnits) {
    Compilation c;
    c.compile(
        "struct two { unsigned a : 10; unsigned b : 10; };\n"
        "struct mixed { unsigned a : 3; unsigned : 0; unsigned b : 4; char c; };\n");
    EXPECT_EQ(c.sink.text(), "");
    // The second field starts at bit 10; passing 16 bits takes a unit of 2 bytes, the 4 bits
    // left over take one byte more.
    EXPECT_EQ(layout(c, "two"), "size 3: a@0/0+10 b@0/10+10");
    // The unnamed zero-width field is listed as a bare "@0". It closes the unit after 3 bits,
    // which fill one byte, so b starts afresh at byte 1.
    EXPECT_EQ(layout(c, "mixed"), "size 3: a@0/0+3 @0 b@1/0+4 c@2");
}

TEST(Tags, ANestedDefinitionKeepsTheBitsOfTheStructAroundIt) {
    Compilation c;
    // Struct b is laid out while a still has 3 bits pending. Were they lost, y would land at
    // offset 0 instead of 1.
    c.compile("struct a { unsigned f : 3; struct b { int x; } y; struct b *p; };\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(layout(c, "a"), "size 5: f@0/0+3 y@1 p@3");
}

TEST(Tags, RoundedBitFieldsBecomeCharsAndInts) {
    SemanticOptions options;
    options.roundBitFields = true;
    Compilation c(options);
    c.compile("struct r { unsigned a : 3; unsigned b : 12; };\nstruct q { int z : 2; };\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{769});
    // 3 bits become a 1-byte char and 12 bits a 2-byte int, and neither member keeps a bit
    // position.
    EXPECT_EQ(layout(c, "r"), "size 3: a@0 b@1");
    EXPECT_EQ(Compilation::shape(c.symbol("r", symkind::tag)->type->list->type), "c");
}

TEST(Tags, EnumeratorsCountOnAndTakeTheSmallestType) {
    Compilation c;
    c.compile("enum e { a, b = 10, c, d = 300, f };\nenum e v;\n");
    EXPECT_EQ(c.sink.text(), "");
    const struct {
        const char* name;
        std::uint16_t value;
        char kind;
    } expected[] = {
        {"a", 0, 'C'}, {"b", 10, 'C'}, {"c", 11, 'C'}, {"d", 300, 'I'}, {"f", 301, 'I'}};
    for (const auto& e : expected) {
        Symbol* s = c.symbol(e.name);
        ASSERT_TRUE(s) << e.name;
        // An enumerator keeps its value in the symbol's `offset`.
        EXPECT_EQ(s->offset, e.value) << e.name;
        EXPECT_EQ(s->type->kind, static_cast<std::uint32_t>(e.kind)) << e.name;
    }
    // The variable takes two bytes even though a, b and c are chars by themselves.
    EXPECT_EQ(c.symbol("v")->size, 2u);
    EXPECT_EQ(c.symbol("v")->type->kind, tkind::enumType);
}

TEST(Tags, SizedEnumsFitInOneByteWhenTheirValuesDo) {
    SemanticOptions options;
    options.sizedEnums = true;
    Compilation c(options);
    // 255 is the largest value that fits in one byte, and 256 the first that doesn't.
    c.compile(
        "enum small { a, b = 255 };\nenum large { x = 256 };\nenum small s;\nenum large l;\n");
    EXPECT_EQ(c.symbol("s")->size, 1u);
    EXPECT_EQ(c.symbol("s")->type->kind, tkind::enumByte);
    EXPECT_EQ(c.symbol("l")->size, 2u);
    Compilation plain;
    plain.compile("enum small { a, b = 255 };\nenum small s;\n");
    EXPECT_EQ(plain.symbol("s")->size, 2u);
}

TEST(Tags, AForwardReferenceAtFileScopeIsCompletedLater) {
    Compilation c;
    c.compile("struct later *p;\nstruct later { int a, b; };\nstruct later whole;\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(c.symbol("whole")->size, 4u);
    // The pointer was built before the struct had members. The definition must fill in that same
    // symbol, or p would go on pointing to an incomplete type.
    EXPECT_EQ(c.symbol("p")->type->next->tag, c.symbol("later", symkind::tag));
}

TEST(Tags, AnonymousMembersJoinTheEnclosingStruct) {
    Compilation c;
    c.compile("struct s { int a; struct { int b, c; }; union { char d; long e; }; };\n");
    EXPECT_EQ(c.sink.numbers(), (std::vector<int>{780, 780}));
    // Inner offsets are shifted by where the anonymous member starts: the struct at 2 gives b@2
    // and c@4, the union at 6 puts both d and e there.
    EXPECT_EQ(layout(c, "s"), "size 10: a@0 b@2 c@4 d@6 e@6");
}

TEST(Tags, AnInnerScopeDefinitionMakesANewTag) {
    Compilation c;
    c.compile(
        "struct s { int a; };\nint f(void)\n{\n    struct s { long x, y; } v;\n"
        "    v.x = 1;\n    return (int) v.x;\n}\nstruct s after;\n");
    EXPECT_EQ(c.sink.text(), "");
    // With the function's scope closed, `struct s` means the outer tag again: 2 bytes, not the 8
    // of the two longs.
    EXPECT_EQ(c.symbol("after")->size, 2u);
}

}  // namespace
}  // namespace pelcor::test
