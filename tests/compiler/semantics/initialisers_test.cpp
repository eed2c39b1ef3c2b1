/*
 * These tests check what an initialiser turns into: a segment, a run of items, strings and padding
 * for static objects, and assignments or copies for locals. Most compile one declaration or a few,
 * reduce the recorded calls to the data ones with dataOf and compare that list in order. Where
 * many variants share one rule, a table of cases runs with a new Compilation for each, so neither
 * symbols nor label numbers carry over. The file-initialised arrays are the exception in their
 * path: the declaration is compiled first and the action is then called directly with a stream.
 */
#include "semantics_fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace pelcor::test {
namespace {

// Keeps the calls that start with one of the data words, in their recorded order. Functions,
// external declarations, reserved storage and file dependencies drop out, so the expected lists
// need not name them.
std::vector<std::string> dataOf(const Compilation& c) {
    std::vector<std::string> out;
    for (const std::string& call : c.code.calls)
        if (call.rfind("data", 0) == 0 || call.rfind("item", 0) == 0 ||
            call.rfind("string", 0) == 0 || call.rfind("pad", 0) == 0 ||
            call.rfind("end", 0) == 0 || call.rfind("file", 0) == 0)
            out.push_back(call);
    return out;
}

// The length counts bytes after escapes and joining, plus one terminator: "ab" and "c\"d" give 5 +
// 1 = 6. For an array of unknown size the generator is told a room of 0, while sized passes its
// declared 10 with a literal of 4 bytes.
TEST(Initialisers, ACharArrayOfUnknownSizeTakesTheLiteralsLength) {
    Compilation c;
    c.compile(
        "char greeting[] = \"hello\";\nchar braced[] = { \"hi\" };\nchar sized[10] = \"abc\";\n"
        "char joined[] = \"ab\" \"c\\\"d\";\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(c.symbol("greeting")->size, 6u);
    EXPECT_EQ(c.symbol("braced")->size, 3u);
    EXPECT_EQ(c.symbol("sized")->size, 10u);
    EXPECT_EQ(c.symbol("joined")->size, 6u);
    EXPECT_EQ(dataOf(c),
              (std::vector<std::string>{"data greeting DATA", "string 6 into 0", "end greeting",
                                        "data braced DATA", "string 3 into 0", "end braced",
                                        "data sized DATA", "string 4 into 10", "end sized",
                                        "data joined DATA", "string 6 into 0", "end joined"}));
}

// The comma after 3 adds no element, so sizes has 3 * 2 = 6 bytes. A short inner list still counts
// as a whole element: rows has 2 rows of 4 bytes, and list has 3 structures of 2 + 4 = 6 bytes, 18
// in all.
TEST(Initialisers, UnknownSizesCountTheirElements) {
    Compilation c;
    c.compile(
        "int sizes[] = { 1, 2, 3, };\nint rows[][2] = { { 1, 2 }, { 3 } };\n"
        "struct p { int a; long b; } list[] = { { 1, 2 }, { 3, 4 }, { 5 } };\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(c.symbol("sizes")->size, 6u);
    EXPECT_EQ(c.symbol("rows")->size, 8u);
    EXPECT_EQ(c.symbol("list")->size, 18u);
}

// The missing inner braces cost one message, but the four values still fill the rows in order and
// leave nothing to pad.
TEST(Initialisers, AMatrixWithoutInnerBracesIsPartiallyBracketed) {
    Compilation c;
    c.compile("int m[2][2] = { 1, 2, 3, 4 };\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{770});
    EXPECT_EQ(dataOf(c), (std::vector<std::string>{"data m DATA", "item 1 2", "item 2 2",
                                                   "item 3 2", "item 4 2", "end m"}));
}

// A single pad call covers everything left, given as the bytes written and the full size. The
// structure has 2 + 4 + 1 = 7 bytes and the array 4 * 2 = 8, each with 2 written.
TEST(Initialisers, ShortListsArePadded) {
    Compilation c;
    c.compile("struct s { int a; long b; char c; } v = { 1 };\nint a[4] = { 7 };\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(dataOf(c),
              (std::vector<std::string>{"data v DATA", "item 1 2", "pad 2 to 7", "end v",
                                        "data a DATA", "item 7 2", "pad 2 to 8", "end a"}));
}

// A plain zero goes to BSSZ and has no item, since that segment needs no stored value. const takes
// precedence: fixed is zero too, yet it goes to CONST with its item written.
TEST(Initialisers, ZeroScalarsGoToTheZeroedSegment) {
    Compilation c;
    c.compile("int zero = 0;\nint one = 1;\nconst int fixed = 0;\nfar int distant = 2;\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{787});
    EXPECT_EQ(dataOf(c),
              (std::vector<std::string>{"data zero BSSZ", "end zero", "data one DATA", "item 1 2",
                                        "end one", "data fixed CONST", "item 0 2", "end fixed",
                                        "data distant FARDATA", "item 2 2", "end distant"}));
    // The option keeps a zero object in DATA. It is passed to the constructor, so it needs a
    // Compilation of its own.
    SemanticOptions options;
    options.zeroInitialised = true;
    Compilation keep(options);
    keep.compile("int zero = 0;\n");
    EXPECT_TRUE(keep.code.has("data zero DATA"));
}

TEST(Initialisers, AddressesAndLiteralsAreData) {
    Compilation c;
    c.compile(
        "int table[3];\nint *where = &table[1];\nint *start = table;\nchar *text = \"x\";\n"
        "int f(void);\nint (*call)(void) = f;\n");
    EXPECT_EQ(c.sink.text(), "");
    // has compares whole lines, so this matches start, whose address has no offset. where is
    // recorded as table+2 and would not match.
    EXPECT_TRUE(c.code.has("item table 2"));
    EXPECT_TRUE(c.code.has("item f 2"));
}

// x depends on n and must be computed on each call. The array's values are constant, so they are
// written once as a hidden static object and copied to the frame. The static local is plain data
// and takes no frame place, which leaves 2 + 4 = 6 bytes.
TEST(Initialisers, LocalsBecomeAssignmentsOrCopiesOfAHiddenTwin) {
    Compilation c;
    c.compile(
        "int f(int n)\n{\n    int x = n + 1;\n    int a[2] = { 1, 2 };\n    static int s = 5;\n"
        "    return x + a[0] + s;\n}\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{789});
    EXPECT_TRUE(c.code.has("assign x value")) << c.code.text();
    // Objects with a label name are recorded under it, so the hidden twin appears as L4 and not as
    // a.
    EXPECT_TRUE(c.code.has("data L4 DATA")) << c.code.text();
    EXPECT_TRUE(c.code.has("copy a from L4")) << c.code.text();
    EXPECT_TRUE(c.code.has("data L5 DATA")) << c.code.text();  // the static local
    EXPECT_TRUE(c.code.has("epilogue f frame 6")) << c.code.text();
}

// Without braces a local structure takes the value of an expression of its type: it is assigned
// and has its frame place before the assignment, with no hidden copy.
TEST(Initialisers, ALocalStructureFromAnExpressionIsAssigned) {
    Compilation c;
    c.compile(
        "struct s { int a; long b; } g;\nint f(void)\n{\n    struct s v = g;\n    return "
        "v.a;\n}\n");
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{789});
    EXPECT_TRUE(c.code.has("assign v g")) << c.code.text();
    // This searches the whole text for the start of a call, because has would need the exact names
    // of a copy that must not exist.
    EXPECT_EQ(c.code.text().find("copy "), std::string::npos) << c.code.text();
    EXPECT_TRUE(c.code.has("epilogue f frame 6")) << c.code.text();
}

// Each declaration gives one 335 and nothing more, so the refused value sets off no further
// messages.
TEST(Initialisers, StructsNeedBracesOrAConstantObject) {
    Compilation c;
    c.compile("struct s { int a; } v = 1;\nint a[2] = 3;\n");
    EXPECT_EQ(c.sink.numbers(), (std::vector<int>{335, 335}));
}

// A far string's address fits a far pointer only; a char array takes its bytes.
TEST(Initialisers, AFarStringInitialisesOnlyAFarPointerOrACharArray) {
    Compilation c;
    c.compile(
        "char *p = f\"a\";\nchar far *q = f\"b\";\nchar a[] = f\"c\";\nint n = f\"d\";\n"
        "struct s { char *n; char far *f; } st = { 0, f\"e\" };\nstruct s bad = { f\"g\" };\n"
        "void g(void) { static char *t = f\"h\"; }\n");
    EXPECT_EQ(c.sink.numbers(), (std::vector<int>{327, 327, 327, 327, 757}));
    EXPECT_TRUE(c.code.has("data q DATA")) << c.code.text();
}

// Floating constants fold in single precision and are written as the element type's value;
// a float that is not +0 (-0.0f, 0.1f) is no zero-initialised object.
TEST(Initialisers, FloatingConstantsFoldAndConvertToTheElementType) {
    // A floating item is carried as the bit pattern of its 4 bytes, and the recorder prints it as
    // an integer. Copying the bytes gives that same number, where a cast would give the rounded
    // value.
    auto bits = [](float f) {
        std::int32_t b;
        std::memcpy(&b, &f, 4);
        return std::to_string(b);
    };
    // An empty item means that no item call is expected, as for an object in BSSZ.
    struct Case {
        const char* source;
        std::string segment, item;
    };
    // Conversion to an integer cuts the fraction off, so -2.75 becomes -2. 3.0e9 fits an unsigned
    // long but not a signed one, so its 32 bits print as 3000000000 - 4294967296 = -1294967296. A
    // conditional takes the common type of both arms first, so 1 ? 2 : 0.5f is 2.0. Both zeros
    // count as false, which makes the last int 1 + 0 = 1.
    const Case cases[] = {
        {"float v = -1.5f;\n", "DATA", "item " + bits(-1.5f) + " 4"},
        {"float v = 3;\n", "DATA", "item " + bits(3.0f) + " 4"},
        {"float v = 1.0f / 4 + 1;\n", "DATA", "item " + bits(1.25f) + " 4"},
        {"float v = (float)-3 * 0.5f;\n", "DATA", "item " + bits(-1.5f) + " 4"},
        {"float v = -0.0f;\n", "DATA", "item " + bits(-0.0f) + " 4"},
        {"float v = 0.1f;\n", "DATA", "item " + bits(0.1f) + " 4"},
        {"double v = 1.0e30;\n", "DATA", "item " + bits(1.0e30f) + " 4"},
        {"long v = -2.75f;\n", "DATA", "item -2 4"},
        {"unsigned long v = 3.0e9f;\n", "DATA",
         "item " + std::to_string(static_cast<std::int32_t>(3000000000u)) + " 4"},
        {"int v = 1 ? 2.5f : 1;\n", "DATA", "item 2 2"},
        {"float v = 1 ? 2 : 0.5f;\n", "DATA", "item " + bits(2.0f) + " 4"},
        {"char v = 1.5f > 1.0f;\n", "DATA", "item 1 1"},
        {"int v = !-0.0f + (0.0f || -0.0f);\n", "DATA", "item 1 2"},
        {"float v = 0.0f;\n", "BSSZ", ""},
    };
    for (const Case& k : cases) {
        Compilation c;
        c.compile(k.source);
        EXPECT_EQ(c.sink.text(), "") << k.source;
        std::vector<std::string> expected{"data v " + k.segment};
        if (!k.item.empty()) expected.push_back(k.item);
        expected.push_back("end v");
        EXPECT_EQ(dataOf(c), expected) << k.source;
    }
    // Sizes and other integer constants take a float's integer part.
    Compilation c;
    c.compile("char n[(int)2.5f];\n");
    EXPECT_EQ(c.symbol("n")->size, 2u);
    // A floating division by 0 is reported as the integer one is.
    c.compile("float q = 2.0f / 0;\nint r = 2 / 0;\n");
    // compile cleared the earlier messages, so both belong to this text, one for each division.
    EXPECT_EQ(c.sink.numbers(), (std::vector<int>{393, 393}));
}

// #pragma init_file: an extern char array of unknown size (through a typedef too) takes the
// file's size and goes where an initialised array of its qualifiers goes; any other name is
// refused and keeps its declaration. The file is a dependency in every case.
TEST(Initialisers, AnArrayFromAFileTakesItsSizeAndSegment) {
    const struct {
        const char* declaration;
        const char* segment;  // null: refused (906)
        std::vector<int> messages;
    } cases[] = {
        {"extern char a[];\n", "DATA", {}},
        {"typedef unsigned char byte;\nextern byte a[];\n", "DATA", {}},
        {"extern const char a[];\n", "CONST", {}},
        {"extern far const char a[];\n", "FARCONST", {}},
        {"extern far char a[];\n", "FARDATA", {787}},
        {"char a[4];\n", nullptr, {906}},
        {"extern char a[4];\n", nullptr, {906}},
        {"extern int a[];\n", nullptr, {906}},
        {"extern char *a;\n", nullptr, {906}},
        {"int a(void);\n", nullptr, {906}},
        {"int other;\n", nullptr, {906}},
    };
    for (const auto& k : cases) {
        Compilation c;
        c.compile(k.declaration);
        // The length is given because the bytes hold a zero in the middle; without it the string
        // would end after the x.
        std::istringstream bytes(std::string("x\0y", 3));
        c.actions.initialiseFromFile("a", "/data/a.bin", 0, bytes, 3);
        EXPECT_EQ(c.sink.numbers(), k.messages) << k.declaration;
        EXPECT_TRUE(c.code.has("depends on /data/a.bin")) << k.declaration;
        Symbol* a = c.symbol("a");
        // In the refused cases the symbol may be missing, as with "int other;", or may not be an
        // array, so both are checked before its size is compared with the 3 bytes of the file.
        if (!k.segment) {
            EXPECT_FALSE(c.code.has("end a")) << k.declaration;
            if (a && a->type && a->type->kind == tkind::array) {
                EXPECT_NE(a->size, 3u) << k.declaration;
            }
            continue;
        }
        // The first 3 counts the bytes really read from the stream and the second is the size
        // passed to the generator.
        EXPECT_EQ(dataOf(c), (std::vector<std::string>{std::string("data a ") + k.segment,
                                                       "file 3 into 3", "end a"}))
            << k.declaration;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->size, 3u);
        // The size is held by the symbol and also follows from the type, and both must change
        // together, or sizeof would disagree with the storage.
        EXPECT_EQ(SemanticActions::sizeOfType(a->type), 3u);
        // The array is now defined in this file, so it must no longer count as external.
        EXPECT_FALSE(a->storage & storage::externBit);
        EXPECT_NE(std::find(c.code.debug.begin(), c.code.debug.end(), "global a 0 0"),
                  c.code.debug.end());
    }
    // An empty file leaves the declaration as it was.
    Compilation c;
    c.compile("extern char a[];\n");
    std::istringstream none;
    c.actions.initialiseFromFile("a", "/data/empty.bin", 0, none, 0);
    // The refusal has to come before any change to the symbol, so it is still external and still
    // has no size.
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{907});
    EXPECT_TRUE(c.symbol("a")->storage & storage::externBit);
    EXPECT_EQ(c.symbol("a")->size, 0u);
}

// A division by 0 in an operand C never evaluates (the rest of a decided && or ||, the arm a
// constant condition does not choose) is no fault; one that is evaluated still is.
TEST(Initialisers, UnevaluatedOperandsMayDivideByZero) {
    // Nesting is the hard part. In 6 + (1 || (0 && 1 / 0)) the inner && sits in an operand that is
    // already skipped, and leaving it must not switch evaluation on again too early; the value is
    // 6 + 1 = 7. Binding matters too: 1 || 0 ? 1.0f / 0 : 1.0f has the condition 1, so its
    // division is evaluated and reported. The item 1065353216 is the bit pattern of 1.0f.
    const struct {
        const char* source;
        const char* item;  // the value written, or null when 393 is expected
    } cases[] = {
        {"int v = 1 + (0 && 1 / 0);\n", "item 1 2"},
        {"int v = 2 * (1 || 1 % 0);\n", "item 2 2"},
        {"int v = 1 ? 3 : 1 / 0;\n", "item 3 2"},
        {"int v = 0 ? 1 / 0 : 4;\n", "item 4 2"},
        {"int v = 0 && 1 ? 1 / 0 : 5;\n", "item 5 2"},
        {"int v = 1 ? 6 + (1 || (0 && 1 / 0)) : 1 / 0;\n", "item 7 2"},
        {"int v = 1 + (1 && 0 && 1 / 0);\n", "item 1 2"},
        {"float v = 0 ? 1.0f / 0 : 1.0f;\n", "item 1065353216 4"},
        {"int v = 1 && 1 / 0;\n", nullptr},
        {"int v = 0 || 1 / 0;\n", nullptr},
        {"int v = 0 ? 1 : 1 / 0;\n", nullptr},
        {"int v = 1 ? 1 / 0 : 1;\n", nullptr},
        {"int v = (0 && 1) || 1 / 0;\n", nullptr},
        {"int v = (0 ? 1 : 2) && 1 / 0;\n", nullptr},
        {"float v = 1 || 0 ? 1.0f / 0 : 1.0f;\n", nullptr},
    };
    for (const auto& k : cases) {
        Compilation c;
        c.compile(k.source);
        if (!k.item) {
            EXPECT_EQ(c.sink.numbers(), std::vector<int>{393}) << k.source;
            continue;
        }
        EXPECT_EQ(c.sink.text(), "") << k.source;
        EXPECT_TRUE(c.code.has(k.item)) << k.source << c.code.text();
    }
    // The same inside a function, and in a constant expression that sizes an array.
    Compilation c;
    c.compile(
        "int f(void) { return 0 && 1 / 0; }\nchar a[1 || 1 / 0];\nint g(void) { return 1 ? 1 / 0 : "
        "0; }\n");
    // Only the division in g is evaluated. The one in f follows 0 &&, and the array size is
    // decided as 1 by the left side of ||.
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{393});
    EXPECT_EQ(c.symbol("a")->size, 1u);
}

// An element's address and an array plus or minus a constant are address constants with
// the byte offset of the element.
TEST(Initialisers, AddressConstantsCarryTheirElementsOffset) {
    Compilation c;
    c.compile(
        "int w[6];\nlong ls[3];\nint grid[2][3];\n"
        "int *a = &w[2];\nint *b = w + 1;\nint *d = &w[3] - 2;\nint *e = 2 + w;\n"
        "long *f = ls + 2;\nint *g = &grid[1][2];\n");
    EXPECT_EQ(c.sink.text(), "");
    std::vector<std::string> items;
    for (const std::string& call : dataOf(c))
        if (call.rfind("item", 0) == 0) items.push_back(call);
    EXPECT_EQ(items, (std::vector<std::string>{"item w+4 2", "item w+2 2", "item w+2 2",
                                               "item w+4 2", "item ls+8 2", "item grid+10 2"}));
}

}  // namespace
}  // namespace pelcor::test
