/*
 * Each test feeds a short C text to Compilation::compile and then checks three results: the
 * message numbers in the sink, the symbols left in the table and the calls recorded by the code
 * generator. compile clears those records first and finishes with the end-of-file symbol checks,
 * so an expectation sees one text only, including what is reported or reserved after its last
 * line. The constant-line test goes on to use the symbols its compile left behind. The test
 * without a code generator joins the parts by hand and makes the same reset calls before parsing.
 */
#include "semantics_fixture.h"

namespace pelcor::test {
namespace {

// The two declarations of g name their parameter a and b, which must not count as a conflict
// because only the types are compared.
TEST(Declare, CompatibleRedeclarationsAreOneSymbol) {
    Compilation c;
    c.compile(
        "int x;\nint x;\nextern int x;\nstatic int f(void);\nint f(void) { return x; }\n"
        "int g(int a);\nint g(int b) { return b; }\n");
    EXPECT_EQ(c.sink.text(), "");
    // A static function defined without a storage class stays static.
    EXPECT_NE(c.symbol("f")->storage & storage::staticBit, 0u);
    EXPECT_NE(c.symbol("f")->flags & symflag::bodyDefined, 0u);
}

// later is only assigned to a pointer and never called by name, so taking a function's address
// must be enough to make it external.
TEST(Declare, AnExternInsideAFunctionIsFoundAtFileScopeAfterwards) {
    Compilation c;
    c.compile(
        "int f(void)\n{\n    extern int shared;\n    int (*g)(void);\n    extern int later(void);\n"
        "    g = later;\n    return shared + g();\n}\n");
    EXPECT_EQ(c.sink.text(), "");
    Symbol* shared = c.symbol("shared");
    // The assertion ends the test on a null symbol, before the next line reads through it.
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->level, 1);
    ASSERT_TRUE(c.symbol("later"));
    EXPECT_TRUE(c.code.has("extern shared"));
    EXPECT_TRUE(c.code.has("extern later"));
}

// The lookup runs after the whole text is parsed, so finding the long at level 1 shows that the
// inner char left the table with its block.
TEST(Declare, ABlockVariableHidesTheFileScopeOneUntilTheBlockEnds) {
    Compilation c;
    c.compile(
        "long v;\nint f(void)\n{\n    {\n        char v;\n        v = 1;\n        return v;\n    "
        "}\n}\n"
        "int g(void) { return (int) v; }\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{});
    Symbol* v = c.symbol("v");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->level, 1);
    EXPECT_EQ(v->type->kind, tkind::slong);
}

TEST(Declare, LocalsTakeFramePlacesByTheirLastByte) {
    Compilation c;
    c.compile(
        "int f(void)\n{\n    char a;\n    long b;\n    int c;\n    a = 1; b = 2; c = 3;\n"
        "    return a + (int) b + c;\n}\n");
    EXPECT_EQ(c.sink.text(), "");
    // The frame grew to 7 bytes; a is at 0, b at 1..4, c at 5..6.
    EXPECT_TRUE(c.code.has("epilogue f frame 7")) << c.code.text();
}

// r takes bytes 0..1 and a takes 2..5, so the frame reaches 6. When the first block ends its place
// is free again and b takes 2..4, which stays below that peak. Without the release the frame would
// be 2 + 4 + 3 = 9.
TEST(Declare, ReleasedBlockLocalsMakeRoomForTheNextBlock) {
    Compilation c;
    c.compile(
        "int f(void)\n{\n    int r;\n    { long a; a = 1; r = (int) a; }\n    { char b[3]; b[0] = "
        "1; r += b[0]; }\n"
        "    return r;\n}\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_TRUE(c.code.has("epilogue f frame 6")) << c.code.text();
}

// pad fills bytes 0..120, near_end 121..124 and too_far 125..126. The expected list holds one 785,
// so a scalar whose last byte is 124 still passes and one ending at 126 does not.
TEST(Declare, AFarFrameOffsetIsReportedForScalars) {
    Compilation c;
    c.compile(
        "int f(void)\n{\n    char pad[121];\n    long near_end;\n    int too_far;\n"
        "    pad[0] = 1; near_end = 2; too_far = 3;\n    return pad[0] + (int) near_end + "
        "too_far;\n}\n");
    ASSERT_EQ(c.sink.numbers(), std::vector<int>{785}) << c.sink.text();
    EXPECT_EQ(c.sink.messages[0].arg1, "too_far");
}

// The two quiet names differ in case and one has a suffix, so the match ignores case and looks at
// the start of the name. spare is just as unused but has no such name.
TEST(Declare, UnusedParametersNamedNotUsedAreQuiet) {
    Compilation c;
    c.compile("int f(int NotUsed, int notused_b, int used, int spare) { return used; }\n");
    ASSERT_EQ(c.sink.numbers(), std::vector<int>{760});
    EXPECT_EQ(c.sink.messages[0].arg1, "spare");
}

// The break in h makes the end of its body reachable, so h alone gives the 764. The loops in f and
// g have no way out, with or without a condition.
TEST(Declare, AnEndlessLoopNeedsNoReturnValue) {
    Compilation c;
    c.compile(
        "int f(void) { for (;;) { } }\nint g(void) { while (1) ; }\n"
        "int h(int a) { while (1) { if (a) break; } }\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{764});
}

// The return stores its value and jumps to the common return label, after which code counts as
// unreachable. The closing brace makes it reachable again before placing that label, since the
// jump arrives there. The parameter adds nothing to the frame, which stays 0. L2 depends on a new
// Compilation, because compile does not restart the label count.
TEST(Declare, FunctionsGetTheirFramesAndReturnLabels) {
    Compilation c;
    c.compile("_align4k int f(int a)\n{\n    return a;\n}\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(c.code.calls, (std::vector<std::string>{
                                "function f align 4096", "prologue f", "return a", "jump L2",
                                "unreachable", "reachable", "place L2", "epilogue f frame 0"}));
}

// Storage has to wait for the end of the file because a later declaration can complete the type:
// later has no size at first and 8 bytes once the second declaration is seen. table has an
// initialiser and so is written as data instead, and elsewhere is never used, so it needs no
// external declaration.
TEST(Declare, TentativeDefinitionsAreReservedAtTheEndOfTheFile) {
    Compilation c;
    c.compile(
        "int counter;\nconst char table[4] = { 1 };\nstatic int unused;\nextern int elsewhere;\n"
        "char later[];\nchar later[8];\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{758});
    EXPECT_TRUE(c.code.has("reserve counter 2 BSS")) << c.code.text();
    EXPECT_TRUE(c.code.has("reserve later 8 BSS")) << c.code.text();
    EXPECT_TRUE(c.code.has("data table CONST"));
    EXPECT_FALSE(c.code.has("extern elsewhere"));
}

TEST(Declare, OldStyleParametersTakeTheirDeclaredTypes) {
    Compilation c;
    c.compile(
        "long scale(value, factor, text)\n    long value;\n    char text[];\n{\n"
        "    return value * factor + text[0];\n}\n");
    EXPECT_EQ(c.sink.text(), "");
    const TypeNode* t = c.symbol("scale")->type;
    std::vector<std::string> seen;
    // The parameters hang on the function type as a list of member records, in the order of the
    // names between the parentheses. text is declared as an array but becomes a pointer, and its
    // offset is 4 + 2 = 6.
    for (const MemberRecord* m = t->list; m; m = m->next)
        seen.push_back(m->name + ":" + Compilation::shape(m->type) + "@" +
                       std::to_string(m->offset));
    // value widens to 4 bytes and moves the later parameters; factor stays int.
    EXPECT_EQ(seen, (std::vector<std::string>{"value:L@0", "factor:I@4", "text:*C@6"}));
}

// The first call enters g as a function returning int, so the second call finds it and adds no
// further 774.
TEST(Declare, ACallOfAnUndeclaredNameDeclaresAFunction) {
    Compilation c;
    c.compile("int f(void) { return g(1) + g(2); }\n");
    ASSERT_EQ(c.sink.numbers(), std::vector<int>{774});
    EXPECT_EQ(Compilation::shape(c.symbol("g")->type), "(I");
    EXPECT_TRUE(c.code.has("extern g"));
}

// y is used in two statements, yet the list must hold a single 400.
TEST(Declare, UndefinedNamesAreReportedOnce) {
    Compilation c;
    c.compile("int f(void) { int a; a = y; a += y; return a; }\n");
    ASSERT_EQ(c.sink.numbers(), std::vector<int>{400});
    EXPECT_EQ(c.sink.messages[0].arg1, "y");
}

// The typedef and the struct need no code and pass silently. f is the first to need the generator,
// and its fatal message must also keep g from adding a second one.
TEST(Declare, WithoutTheCodeGeneratorCodeEndsTheFileLoudly) {
    RecordingSink sink;
    SymbolTable symbols(sink);
    TypeTable types(sink);
    ValueStack values(sink);
    Parser parser(cGrammarTables, symbols, values, sink);
    MissingCodeGenerator missing(sink);
    SemanticActions actions(cGrammarTables, parser, symbols, types, values, sink, missing);
    // The actions take the parser in their constructor, so the parser can be given its actions
    // only once both exist.
    parser.setActions(&actions);
    symbols.initSymbolTable('M');
    types.initTypeTable();
    values.resetValueStack();
    parser.resetParser();
    actions.resetFile();
    TextSource source(
        "typedef int T;\nstruct s { int a; };\nint f(void) { return 1; }\nint g(void) { return 2; "
        "}\n");
    parser.parseFile(source);
    ASSERT_EQ(sink.numbers(), std::vector<int>{msg::internalError});
    EXPECT_EQ(sink.messages[0].arg1, "code generator not yet built");
    EXPECT_TRUE(sink.fatalSeen());
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// An unknown name counts as 0 here instead of giving message 400: (2 + 0) * 3 is 6, and a long has
// 4 bytes, so both sides of && hold and the result is 1. The call returns false for this good
// line. Starting result at -1 shows that it was really written.
TEST(ConstantLines, EvaluateWithoutDeclaringAnything) {
    Compilation c;
    c.compile("enum { two = 2 };\n");
    TextSource line("(two + undeclared) * 3 == 6 && sizeof(long) == 4");
    line.readLine();
    std::int32_t result = -1;
    EXPECT_FALSE(c.parser.parseConstantLine(line, result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(c.symbol("undeclared"), nullptr);
    EXPECT_EQ(c.sink.text(), "");
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

TEST(DebugRecords, DeclarationsAndStatementsAskForTheirRecords) {
    Compilation c;
    c.compile(
        "int total = 1;\n"
        "int f(int a,\n"
        "      int b)\n"
        "{\n"
        "    int x;\n"
        "    static int s;\n"
        "    {\n"
        "        char inner;\n"
        "        inner = 1; x = inner;\n"
        "    }\n"
        "    s = x;\n"
        "    return a + b + s;\n"
        "}\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(c.code.debug,
              (std::vector<std::string>{"global total 0 0", "global f 0 0", "function f 2 4",
                                        "parameter a 0 0", "parameter b 0 0", "local x 0 0",
                                        "static s 0 0", "block 5 6", "local inner 0 0",
                                        "block-end 0 0", "function-end f 13 0"}));
    c.compile("void g(int n)\n{\n    while (n)\n        break;\n    return;\n}\n");
    // The indexes count back from the end, so records at the start of the list can change without
    // disturbing this check.
    EXPECT_EQ(c.code.debug[c.code.debug.size() - 3], "line 4 0");
    EXPECT_EQ(c.code.debug[c.code.debug.size() - 2], "line 5 0");
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// The sizes are 1, 3 and 2. Unaligned they add up to 6, rounded up to 2 they are 2 + 4 + 2 = 8,
// and rounded up to 4 they are 4 + 4 + 4 = 12.
TEST(FramePlaces, AlignmentPadsEachLocal) {
    const struct {
        int alignment;
        const char* frame;
    } cases[] = {{0, "epilogue f frame 6"}, {2, "epilogue f frame 8"}, {4, "epilogue f frame 12"}};
    for (const auto& k : cases) {
        SemanticOptions options;
        options.frameAlignment = k.alignment;
        Compilation c(options);
        c.compile(
            "int f(void) { char a; char b[3]; int c; a = 1; b[0] = a; c = b[0]; return c; }\n");
        EXPECT_TRUE(c.code.has(k.frame)) << k.alignment << "\n" << c.code.text();
    }
}

// a moves to reserved storage. The register variable with 2 bytes and the array with 4 stay, which
// gives the frame of 6; with a it would be 8.
TEST(FramePlaces, StaticLocalsOptionKeepsScalarsOffTheFrame) {
    SemanticOptions options;
    options.staticLocals = true;
    Compilation c(options);
    c.compile(
        "int f(void) { int a; register int r; int t[2]; a = 1; r = a; t[0] = r; return t[0]; }\n");
    EXPECT_TRUE(c.code.has("reserve a 2 BSS")) << c.code.text();
    EXPECT_TRUE(c.code.has("epilogue f frame 6")) << c.code.text();
}

}  // namespace
}  // namespace pelcor::test
