// Golden code of single statements over the shared declarations.
#include "mini_c.h"
#include "world.h"

namespace pelcor::cg::test {
namespace {

// One row of the golden table: the row name becomes part of the test's name, the statement goes
// through compile, and the code must equal the generated text to the last newline.
struct Case {
    const char* name;
    const char* statement;
    const char* code;  // lines joined by '\n'
};

// Makes a fresh harness for each call, so symbols, messages and label numbers never carry over
// from one statement to the next. That is why the rows can name labels such as @3 outright. The
// enclosing function takes an int and a long and is entered but not ended, and only the code of
// the statement itself is expected back.
std::string compile(const char* text, CodegenOptions options = {},
                    RecordingSink* messages = nullptr) {
    Harness h;
    // Options go in before the world is declared and the function is entered, so the whole run
    // sees them.
    h.cg.options = options;
    declareWorld(h);
    Symbol* fs = h.global(
        "func", h.function(h.type(tkind::sint), {h.type(tkind::sint), h.type(tkind::slong)}));
    h.cg.functionEntry(fs);
    statement(h, text);
    // The sink belongs to the local harness and dies with it, so callers that want the messages
    // get a copy. It replaces whatever their sink held before.
    if (messages) *messages = h.sink;
    return h.code();
}

// Holds no state of its own; each instance is handed one row of the table through GetParam.
class Statement : public ::testing::TestWithParam<Case> {};

TEST_P(Statement, GeneratesItsCode) {
    const Case& c = GetParam();
    RecordingSink messages;
    EXPECT_EQ(compile(c.statement, {}, &messages), c.code) << c.statement;
}

// Small steps become repeated inc or dec, while a larger one is loaded into de: j + 2 gives two
// incs, j + 4 an add. For j < 5, both sides are shifted by 0x8000 so that an unsigned subtraction
// orders signed values. With j = -1, add hl,hl moves the sign bit to carry, ccf inverts it and rr
// hl brings it back, giving 0x7FFF with carry clear. Then 0x7FFF - 0x8005 borrows, the jp nc is
// not taken and the result is 1.
const Case cases[] = {
    {"AddTwoIsTwoIncrements", "i = j + 2", "ld hl,(_j)\ninc hl\ninc hl\nld (_i),hl\n"},
    {"AddFourLoadsAndAdds", "i = j + 4", "ld hl,(_j)\nld de,0x4\nadd hl,de\nld (_i),hl\n"},
    {"SubtractConstantIsAddOfNegative", "i = j - 3",
     "ld hl,(_j)\ndec hl\ndec hl\ndec hl\nld (_i),hl\n"},
    {"MultiplyByEightShifts", "i = j * 8",
     "ld hl,(_j)\nadd hl,hl\nadd hl,hl\nadd hl,hl\nld (_i),hl\n"},
    {"MultiplyByOneIsTheValue", "i = j * 1", "ld hl,(_j)\nld (_i),hl\n"},
    {"MultiplyByZeroIsZero", "i = j * 0", "bool hl\nld l,h\nld (_i),hl\n"},
    {"UnsignedDivideByEightShifts", "u = w / 8",
     "ld hl,(_w)\nor a,a\nrr hl\nor a,a\nrr hl\nor a,a\nrr hl\nld (_u),hl\n"},
    {"UnsignedModuloByEightMasks", "u = w % 8", "ld hl,(_w)\nld de,0x7\nand hl,de\nld (_u),hl\n"},
    {"SignedDivideCallsTheRoutine", "i = j / 8",
     "ld hl,(_j)\nld de,0x8\ncall __idiv##\nld (_i),hl\n"},
    {"SignedModuloTakesTheRemainder", "i = j % 8",
     "ld hl,(_j)\nld de,0x8\ncall __idiv##\nld (_i),de\n"},
    {"ConstantArrayIndexFoldsIntoTheAddress", "i = a[3]", "ld hl,(_a+6)\nld (_i),hl\n"},
    {"PointerIndexScales", "i = p[3]",
     "ld hl,(_p)\nld de,0x6\nadd hl,de\nld hl,(hl)\nld (_i),hl\n"},
    {"PointerDifferenceDividesByTheElement", "i = p - q",
     "ld hl,(_p)\nld de,(_q)\nor a,a\nsbc hl,de\nld de,0x2\ncall __idiv##\nld (_i),hl\n"},
    {"CharPointerDifferenceDoesNotDivide", "i = s - s",
     "ld hl,(_s)\nld de,(_s)\nor a,a\nsbc hl,de\nld (_i),hl\n"},
    {"ClearOneBitWithRes", "i = j & 0xFFFE", "ld hl,(_j)\nres 0,l\nld (_i),hl\n"},
    {"MaskLowByteClearsTheHighByte", "i = j & 0x00FF", "ld hl,(_j)\nld h,0\nld (_i),hl\n"},
    {"SignedCompareWithConstantFlipsTheSign", "i = j < 5",
     "ld hl,(_j)\nld de,0x8005\nadd hl,hl\nccf\nrr hl\nsbc hl,de\nld hl,0\njp nc,@3\ninc "
     "hl\n@3:\nld (_i),hl\n"},
    {"SignedCompareOfVariablesCallsIcmp", "i = j < i",
     "ld hl,(_j)\nld de,(_i)\ncall __icmp##\nld hl,0\njp nc,@3\ninc hl\n@3:\nld (_i),hl\n"},
    {"NotEqualIsTheSameAsNotOfEqual", "i = !(i == j)",
     "ld hl,(_i)\nld de,(_j)\nor a,a\nsbc hl,de\njp z,@3\nld hl,1\n@3:\nld (_i),hl\n"},
    {"NotEqual", "i = i != j",
     "ld hl,(_i)\nld de,(_j)\nor a,a\nsbc hl,de\njp z,@3\nld hl,1\n@3:\nld (_i),hl\n"},
    {"LongSubtractWithLeftPushed", "l = l - m",
     "ld de,(_l)\nld bc,(_l+2)\npush bc\npush de\nld de,(_m)\nld bc,(_m+2)\ncall __lsub##\n"
     "ld (_l),de\nld (_l+2),bc\n"},
    {"CharToLongSignExtends", "l = c",
     "ld a,(_c)\nld e,a\nrlca\nsbc a,a\nld d,a\nld c,a\nld b,a\nld (_l),de\nld (_l+2),bc\n"},
    {"UnsignedCharToLongZeroExtends", "l = uc",
     "ld a,(_uc)\nld e,a\nld bc,0\nld d,b\nld (_l),de\nld (_l+2),bc\n"},
    {"IntToCharStoresTheLowByte", "c = i", "ld a,(_i)\nld (_c),a\n"},
    {"FarPointerToLongSetsTheTopByte", "l = (long)fp",
     "ld de,(_fp)\nld bc,(_fp+2)\nld b,0\nld (_l),de\nld (_l+2),bc\n"},
    {"AssignmentChain", "i = j = 0", "bool hl\nld l,h\nld (_j),hl\nld (_i),hl\n"},
    {"PostIncrementStatementIsPreIncrement", "i++", "ld hl,(_i)\ninc hl\nld (_i),hl\n"},
    {"PreIncrementStatement", "++i", "ld hl,(_i)\ninc hl\nld (_i),hl\n"},
    {"PostIncrementValueIsTheOldValue", "i = j++",
     "ld hl,(_j)\nld de,hl\ninc de\nld (_j),de\nld (_i),hl\n"},
    {"ConstantExpressionIsFolded", "i = 1 + 2 * 3", "ld hl,0x7\nld (_i),hl\n"},
    {"SizeofShiftIsFolded", "i = sizeof(i) << 2", "ld hl,0x8\nld (_i),hl\n"},
    {"CallPushesLastArgumentFirst", "i = fn(1, 2)",
     "ld hl,0x2\npush hl\nld hl,0x1\npush hl\ncall _fn\nadd sp,4\nld (_i),hl\n"},
    {"CharArgumentToPrototypeIsPushedFromA", "c = cf('a')",
     "ld a,0x61\npush af\ncall _cf\npop hl\nld (_c),a\n"},
    {"CharArgumentFromAWordIsPushedFromA", "c = cf(i + 1)",
     "ld hl,(_i)\ninc hl\nld a,l\npush af\ncall _cf\npop hl\nld (_c),a\n"},
    {"CharArgumentWithoutPrototypeIsAWord", "np(c)",
     "ld a,(_c)\nld l,a\nrlca\nsbc a,a\nld h,a\npush hl\ncall _np\npop de\n"},
    {"StructResultGetsATemporary", "sf()", "ld hl,-41+@1\nadd hl,sp\npush hl\ncall _sf\npop de\n"},
    {"ConstantConditionGeneratesOneArm", "i = 0 ? j : 2", "ld hl,0x2\nld (_i),hl\n"},
    {"InternalInputConstantPort", "i = _inp(0x30)", "ioi ld a,(48)\nbool hl\nld l,a\nld (_i),hl\n"},
    {"InternalInputVariablePort", "i = _inp(j)", "ld hl,(_j)\nioi ld l,(hl)\nld h,0\nld (_i),hl\n"},
    {"FarByteLoadIsInline", "c = *(char * far)fp",
     "ld de,(_fp)\nld bc,(_fp+2)\nld hl,de\nld a,c\nldp hl,(hl)\nld a,l\nld (_c),a\n"},
    {"LocalBeyondTheIndexRangeGoesThroughHl", "la[5] = 1",
     "ld hl,0x1\nex de,hl\nld hl,-197+@1\nadd hl,sp\nld (hl),e\ninc hl\nld (hl),d\n"},
    {"ParameterLoad", "i = pa", "ld hl,(ix+4)\nld (_i),hl\n"},
    {"LocalStore", "li = 3", "ld hl,0x3\nld (ix-2),hl\n"},
};

// Names each instance after its row, for example
// Golden/Statement.GeneratesItsCode/AddTwoIsTwoIncrements. GoogleTest needs these names to be
// unique and made of letters and digits, so a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Golden, Statement, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks message numbers only, not the code. A row passes when its number is among the messages
// reported, so a statement may report others as well.
TEST(Diagnostics, OfSingleStatements) {
    const struct {
        const char* statement;
        int message;
    } table[] = {
        {"i = i / 0", 393}, {"i = u >= 0", 773},    {"i = 0 <= uc", 773},
        {"s = p", 750},     {"i = 0 && np()", 777}, {"x = 1", 400},
        {"_JK = 1", 413},   {"5 = i", 403},         {"i = np()", 762},
        {"vf(1)", 405},     {"i = fn(1)", 406},     {"i", 761},
        {"&5", 409},        {"i = *i", 407},        {"i = p + q", 420},
        {"i = f % 2", 422}, {"i = st + 1", 389},    {"i = p < f", 420},
    };
    for (const auto& t : table) {
        // A new sink for each row keeps a message of one statement from satisfying the check of
        // another.
        RecordingSink messages;
        compile(t.statement, {}, &messages);
        EXPECT_TRUE(messages.has(t.message)) << t.statement << " wants " << t.message;
    }
    // Statements with an effect do not warn 761.
    for (const char* quiet : {"(void)i", "i++", "np()", "_outp(1, 2)", "_outew(1, 2)"}) {
        RecordingSink messages;
        compile(quiet, {}, &messages);
        EXPECT_FALSE(messages.has(761)) << quiet;
    }
    // A division by 0 that is never evaluated is no error.
    for (const char* dead :
         {"i = 0 && i / 0", "i = 1 || i % 0", "i = 1 ? 2 : i / 0", "i = 0 ? i / 0 : 1"}) {
        // The four statements cover both places of a dead operand for each form: after 0 && and 1
        // ||, and in the second and the first arm of a conditional with a constant condition.
        RecordingSink messages;
        compile(dead, {}, &messages);
        EXPECT_FALSE(messages.has(393)) << dead;
    }
    // An undefined identifier is reported once.
    RecordingSink twice;
    compile("x = x + 1", {}, &twice);
    // The statement names x twice, once on each side of the assignment, so this has to count the
    // messages; has would also accept two reports.
    EXPECT_EQ(twice.count(400), 1);
    RecordingSink farCall;
    Harness h;
    declareWorld(h);
    // The second argument of pointer makes it a far one, so this is a far pointer to a function,
    // and calling through it must report 411. The symbol is extra to the shared world, hence the
    // separate harness.
    h.global("fpf", h.pointer(h.function(h.type(tkind::sint), {}), true));
    h.cg.functionEntry(h.global("func", h.function(h.type(tkind::sint), {})));
    statement(h, "fpf()");
    EXPECT_TRUE(h.sink.has(411));
}

// An unsigned value is at least 0, so 0 <= uc is true whatever uc holds and deserves the warning.
// But 0 < uc is false when uc is 0, so it is a real test and must stay quiet.
TEST(Diagnostics, ZeroLessEqualUnsignedWarnsButZeroLessDoesNot) {
    RecordingSink a, b;
    compile("i = 0 <= uc", {}, &a);
    compile("i = 0 < uc", {}, &b);
    EXPECT_TRUE(a.has(773));
    EXPECT_FALSE(b.has(773));
}

}  // namespace
}  // namespace pelcor::cg::test

namespace pelcor::cg::test {
namespace {

// Order is read from positions in the text. Arguments are pushed last first, so 0x2 is the first
// load of fn(1, 2) and 0x4 the first of fn(3, 4). In the mixed sum the call must come before j is
// loaded, although j is written first.
TEST(Order, CallsOfEqualWeightRunLeftFirstAndACallBeforeAName) {
    std::string both = compile("i = fn(1, 2) + fn(3, 4)");
    EXPECT_LT(both.find("ld hl,0x2"), both.find("ld hl,0x4")) << both;
    std::string mixed = compile("i = j + fn(1, 2)");
    EXPECT_LT(mixed.find("call _fn"), mixed.find("(_j)")) << mixed;
}

// The same kind of literal is assigned once to a far and once to a near pointer, and the type of
// the target alone must choose the pool.
TEST(Literals, AFarPointerGetsTheLiteralInTheFarPool) {
    Harness h;
    declareWorld(h);
    h.global("fs", h.pointer(h.type(tkind::uchar), true));
    h.global("ns", h.pointer(h.type(tkind::uchar)));
    h.cg.functionEntry(h.global("func", h.function(h.type(tkind::sint), {})));
    statement(h, "fs = \"far\"");
    statement(h, "ns = \"near\"");
    // Literals are gathered while code is generated and written out at the end of the file, so the
    // text is read only after this call.
    h.out.fileEnd();
    std::string t = h.text();
    EXPECT_NE(t.find("ld de,word (phys @"), std::string::npos) << t;
    EXPECT_NE(t.find(".seg FARCONST"), std::string::npos) << t;
    EXPECT_NE(t.find(".db \"far\",0"), std::string::npos) << t;
    // This search cannot be satisfied by the far pool, because ".seg FARCONST" does not contain
    // ".seg CONST".
    EXPECT_NE(t.find(".seg CONST"), std::string::npos) << t;
    EXPECT_NE(t.find(".db \"near\",0"), std::string::npos) << t;
}

// Both statements store the char pointer s in the int pointer p. With the cast the types already
// agree at the assignment, so only the implicit form may report 750.
TEST(Casts, ExplicitPointerCastsDoNotWarn) {
    RecordingSink cast, implicit;
    compile("p = (int *)s", {}, &cast);
    compile("p = s", {}, &implicit);
    EXPECT_FALSE(cast.has(750));
    EXPECT_TRUE(implicit.has(750));
}

TEST(Constants, ConstIntAssignmentReports404) {
    Harness h;
    declareWorld(h);
    // The const qualifier sits on the type node itself, which is 2 bytes wide like a plain int.
    TypeNode* ci = h.types.newType(tkind::sint, 2, qual::constBit);
    h.global("ci", ci);
    h.cg.functionEntry(h.global("func", h.function(h.type(tkind::sint), {})));
    statement(h, "ci = 1");
    EXPECT_TRUE(h.sink.has(404));
    // Looks at the last message, so the name of the constant has to come with the final report of
    // this statement.
    EXPECT_EQ(h.sink.texts.back(), "ci");
}

}  // namespace
}  // namespace pelcor::cg::test
