#include "semantics_fixture.h"

namespace pelcor::test {
namespace {

std::vector<std::string> dataOf(const Compilation& c) {
    std::vector<std::string> out;
    for (const std::string& call : c.code.calls)
        if (call.rfind("data", 0) == 0 || call.rfind("item", 0) == 0 || call.rfind("string", 0) == 0 ||
            call.rfind("pad", 0) == 0 || call.rfind("end", 0) == 0)
            out.push_back(call);
    return out;
}

TEST(Initialisers, ACharArrayOfUnknownSizeTakesTheLiteralsLength) {
    Compilation c;
    c.compile("char greeting[] = \"hello\";\nchar braced[] = { \"hi\" };\nchar sized[10] = \"abc\";\n"
              "char joined[] = \"ab\" \"c\\\"d\";\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(c.symbol("greeting")->size, 6u);
    EXPECT_EQ(c.symbol("braced")->size, 3u);
    EXPECT_EQ(c.symbol("sized")->size, 10u);
    EXPECT_EQ(c.symbol("joined")->size, 6u);
    EXPECT_EQ(dataOf(c), (std::vector<std::string>{
                             "data greeting DATA", "string 6 into 0", "end greeting",
                             "data braced DATA", "string 3 into 0", "end braced",
                             "data sized DATA", "string 4 into 10", "end sized",
                             "data joined DATA", "string 6 into 0", "end joined"}));
}

TEST(Initialisers, UnknownSizesCountTheirElements) {
    Compilation c;
    c.compile("int sizes[] = { 1, 2, 3, };\nint rows[][2] = { { 1, 2 }, { 3 } };\n"
              "struct p { int a; long b; } list[] = { { 1, 2 }, { 3, 4 }, { 5 } };\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(c.symbol("sizes")->size, 6u);
    EXPECT_EQ(c.symbol("rows")->size, 8u);
    EXPECT_EQ(c.symbol("list")->size, 18u);
}

TEST(Initialisers, AMatrixWithoutInnerBracesIsPartiallyBracketed) {
    Compilation c;
    c.compile("int m[2][2] = { 1, 2, 3, 4 };\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{770});
    EXPECT_EQ(dataOf(c), (std::vector<std::string>{"data m DATA", "item 1 2", "item 2 2", "item 3 2",
                                                   "item 4 2", "end m"}));
}

TEST(Initialisers, ShortListsArePadded) {
    Compilation c;
    c.compile("struct s { int a; long b; char c; } v = { 1 };\nint a[4] = { 7 };\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(dataOf(c), (std::vector<std::string>{"data v DATA", "item 1 2", "pad 2 to 7", "end v",
                                                   "data a DATA", "item 7 2", "pad 2 to 8", "end a"}));
}

TEST(Initialisers, ZeroScalarsGoToTheZeroedSegment) {
    Compilation c;
    c.compile("int zero = 0;\nint one = 1;\nconst int fixed = 0;\nfar int distant = 2;\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{787});
    EXPECT_EQ(dataOf(c), (std::vector<std::string>{"data zero BSSZ", "end zero", "data one DATA",
                                                   "item 1 2", "end one", "data fixed CONST",
                                                   "item 0 2", "end fixed", "data distant FARDATA",
                                                   "item 2 2", "end distant"}));
    SemanticOptions options;
    options.zeroInitialised = true;
    Compilation keep(options);
    keep.compile("int zero = 0;\n");
    EXPECT_TRUE(keep.code.has("data zero DATA"));
}

TEST(Initialisers, AddressesAndLiteralsAreData) {
    Compilation c;
    c.compile("int table[3];\nint *where = &table[1];\nint *start = table;\nchar *text = \"x\";\n"
              "int f(void);\nint (*call)(void) = f;\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_TRUE(c.code.has("item table 2"));
    EXPECT_TRUE(c.code.has("item f 2"));
}

TEST(Initialisers, LocalsBecomeAssignmentsOrCopiesOfAHiddenTwin) {
    Compilation c;
    c.compile("int f(int n)\n{\n    int x = n + 1;\n    int a[2] = { 1, 2 };\n    static int s = 5;\n"
              "    return x + a[0] + s;\n}\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{789});
    EXPECT_TRUE(c.code.has("assign x value")) << c.code.text();
    EXPECT_TRUE(c.code.has("data L4 DATA")) << c.code.text();
    EXPECT_TRUE(c.code.has("copy a from L4")) << c.code.text();
    EXPECT_TRUE(c.code.has("data L5 DATA")) << c.code.text();  // the static local
    EXPECT_TRUE(c.code.has("epilogue f frame 6")) << c.code.text();
}

TEST(Initialisers, StructsNeedBracesOrAConstantObject) {
    Compilation c;
    c.compile("struct s { int a; } v = 1;\nint a[2] = 3;\n");
    EXPECT_EQ(c.sink.numbers(), (std::vector<int>{335, 335}));
}

}  // namespace
}  // namespace pelcor::test
