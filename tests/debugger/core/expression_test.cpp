// The expression language over a program's symbols and a memory target: every operator with the
// target's types, each integer and floating case computed again on the host in the target's
// widths; pointers, arrays and members; the debugger forms; the errors with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "debugger/core/bcd_real.h"
#include "debugger/core/expression_evaluator.h"
#include "debugger/core/expression_values.h"
#include "debugger/core/watch_values.h"
#include "tests/debugger/core/expression_fixture.h"

namespace ravel_test {
namespace {

// The target's C types on the host.
using i8 = int8_t;
using u8 = uint8_t;
using i16 = int16_t;
using u16 = uint16_t;
using i32 = int32_t;
using u32 = uint32_t;

// One row of the integer table. The type is checked apart from the value, because a right number
// in the wrong type would still change how the next operator promotes it.
struct IntegerCase {
    const char* text;
    int type;
    int64_t host;  // the value as the target's C computes it, in the result's type
};
// Fills two fields of a row at once, the type and the host's value. Widening to 64 bits keeps the
// sign of what the expression yields, so the casts inside it decide the wrap: i16(300 * 300) is
// 90000 - 65536 = 24464.
#define HOST(type, expression) type, static_cast<int64_t>(expression)

// Adds nothing to the fixture, which supplies the program's symbols, the target memory, Eval and
// the log. The derived name groups these tests under their own suite.
class ExpressionLanguage : public ExpressionProgram {};

// Covers promotion, wrapping, precedence and the forms that name registers, lines and modules.
// Where int meets unsigned int the comparison is unsigned: "-1 < 40000" compares 65535 with 40000
// and gives 0, while "-1 < 40000L" is a signed long comparison and gives 1.
TEST_F(ExpressionLanguage, IntegerOperatorsAnswerAsTheTargetsC) {
    // These host variables repeat the values the fixture gives the program's variables of the same
    // names. Changing a value in one place without the other breaks the rows that use it.
    const i16 counter = -5;
    // Lies above 32767, so a signed and an unsigned reading of the same 16 bits differ, which the
    // division, shift and comparison rows depend on.
    const u16 ucount = 40000;
    const i32 big = 100000;
    const u32 ubig = 0xFFFFFFF0u;
    const i8 ch = -3;
    const u8 uch = 200;
    const IntegerCase cases[] = {
        // Constants keep the type their text gives them.
        {"100", HOST(kTypeChar, 100)},
        {"200", HOST(kTypeUChar, 200)},
        {"40000", HOST(kTypeUInt, 40000)},
        {"100000", HOST(kTypeLong, 100000)},
        // Operators promote chars and shorts to the 16-bit int.
        {"100+100", HOST(kTypeInt, i16(100 + 100))},
        {"200*2", HOST(kTypeInt, i16(200 * 2))},
        {"-1", HOST(kTypeInt, i16(-1))},
        {"-200", HOST(kTypeInt, i16(-200))},
        {"-1 < 0", HOST(kTypeInt, -1 < 0)},
        {"~0", HOST(kTypeInt, i16(~0))},
        {"~200", HOST(kTypeInt, i16(~200))},
        {"~40000", HOST(kTypeUInt, u16(~u16(40000)))},
        {"300*300", HOST(kTypeInt, i16(i32(300) * 300))},  // wraps in 16 bits
        {"300*300L", HOST(kTypeLong, i32(300) * 300)},
        {"40000+40000", HOST(kTypeUInt, u16(40000u + 40000u))},
        {"40000 > 1", HOST(kTypeInt, 40000u > 1u)},
        {"-1 < 40000", HOST(kTypeInt, u16(-1) < u16(40000))},  // int meets unsigned int
        {"-1 < 40000L", HOST(kTypeInt, -1 < 40000L)},
        {"-1L < 3000000000", HOST(kTypeInt, u32(-1) < 3000000000u)},
        {"counter", HOST(kTypeInt, counter)},
        {"counter / 2", HOST(kTypeInt, i16(counter / 2))},
        {"counter % 3", HOST(kTypeInt, i16(counter % 3))},
        {"counter >> 1", HOST(kTypeInt, i16(counter >> 1))},
        {"counter << 3", HOST(kTypeInt, i16(u16(counter) << 3))},
        {"counter * counter", HOST(kTypeInt, i16(counter * counter))},
        {"counter - 32767", HOST(kTypeInt, i16(counter - 32767))},
        {"counter == -5", HOST(kTypeInt, counter == -5)},
        {"counter != -5", HOST(kTypeInt, counter != -5)},
        {"counter <= -5", HOST(kTypeInt, counter <= -5)},
        {"counter >= -4", HOST(kTypeInt, counter >= -4)},
        {"counter > ch", HOST(kTypeInt, counter > ch)},
        {"counter & 0xFF", HOST(kTypeInt, counter & 0xFF)},
        {"counter | 0x100", HOST(kTypeInt, i16(counter | 0x100))},
        {"counter ^ 0x0F0F", HOST(kTypeInt, i16(counter ^ 0x0F0F))},
        {"ucount / 3", HOST(kTypeUInt, u16(ucount / 3))},
        {"ucount >> 2", HOST(kTypeUInt, u16(ucount >> 2))},
        {"ucount % 7", HOST(kTypeUInt, u16(ucount % 7))},
        {"ucount + counter", HOST(kTypeUInt, u16(ucount + u16(counter)))},
        {"ucount > counter", HOST(kTypeInt, ucount > u16(counter))},
        {"ucount * 2L", HOST(kTypeLong, i32(ucount) * 2)},
        {"big * 3", HOST(kTypeLong, big * 3)},
        {"big / -7", HOST(kTypeLong, big / -7)},
        {"big % 7", HOST(kTypeLong, big % 7)},
        {"big << 12", HOST(kTypeLong, i32(u32(big) << 12))},
        {"-big >> 4", HOST(kTypeLong, (-big) >> 4)},
        {"big + counter", HOST(kTypeLong, big + counter)},
        {"big - ucount", HOST(kTypeLong, big - ucount)},
        {"ubig", HOST(kTypeULong, ubig)},
        {"ubig / 2", HOST(kTypeULong, ubig / 2)},
        {"ubig >> 4", HOST(kTypeULong, ubig >> 4)},
        {"ubig + 0x20", HOST(kTypeULong, ubig + 0x20)},
        {"ubig > 1", HOST(kTypeInt, ubig > 1)},
        {"ubig % 1000", HOST(kTypeULong, ubig % 1000)},
        {"ubig + counter", HOST(kTypeULong, ubig + u32(i32(counter)))},
        {"ch", HOST(kTypeChar, ch)},
        {"ch + ch", HOST(kTypeInt, ch + ch)},
        {"ch < 0", HOST(kTypeInt, ch < 0)},
        {"ch / 2", HOST(kTypeInt, ch / 2)},
        {"uch", HOST(kTypeUChar, uch)},
        {"uch + uch", HOST(kTypeInt, uch + uch)},
        {"uch > ch", HOST(kTypeInt, uch > ch)},
        {"uch << 8", HOST(kTypeInt, i16(uch << 8))},
        {"'A' + 1", HOST(kTypeInt, 'A' + 1)},
        {"!0", HOST(kTypeChar, !0)},
        {"!5", HOST(kTypeChar, !5)},
        {"!counter", HOST(kTypeInt, !counter)},
        {"+counter", HOST(kTypeInt, +counter)},
        {"-(-32767 - 1)", HOST(kTypeInt, i16(-i32(-32768)))},
        {"1 ? 10 : 20", HOST(kTypeChar, 10)},
        {"0 ? 10 : 300", HOST(kTypeInt, 300)},
        {"counter ? big : 1", HOST(kTypeLong, big)},
        {"1 || 0", HOST(kTypeInt, 1 || 0)},
        {"0 || 0 || 7", HOST(kTypeInt, 0 || 0 || 7)},
        {"1 && 2 && 0", HOST(kTypeInt, 1 && 2 && 0)},
        {"counter && ucount", HOST(kTypeInt, counter && ucount)},
        {"0 && 1 || 1", HOST(kTypeInt, (0 && 1) || 1)},
        {"1 | 2 ^ 3 & 4", HOST(kTypeInt, 1 | (2 ^ (3 & 4)))},
        {"1 + 2 * 3 - 4 / 2", HOST(kTypeInt, 1 + 2 * 3 - 4 / 2)},
        {"1 << 2 + 1", HOST(kTypeInt, 1 << (2 + 1))},
        {"1 < 2 == 1", HOST(kTypeInt, (1 < 2) == 1)},
        {"10 - 3 - 2", HOST(kTypeInt, 10 - 3 - 2)},
        {"100000 / -3", HOST(kTypeLong, 100000 / -3)},
        {"-100000 % 7", HOST(kTypeLong, -100000 % 7)},
        {"0x80000000 / -1L", HOST(kTypeULong, 0x80000000u / u32(-1))},
        {"-2147483647L - 1 == 0x80000000", HOST(kTypeInt, 1)},
        {"sizeof counter", HOST(kTypeInt, 2)},
        {"sizeof big", HOST(kTypeInt, 4)},
        {"sizeof ch", HOST(kTypeInt, 1)},
        {"sizeof fl", HOST(kTypeInt, 4)},
        {"sizeof table", HOST(kTypeInt, 10)},
        {"sizeof rec", HOST(kTypeInt, 16)},
        {"sizeof ptr", HOST(kTypeInt, 2)},
        {"sizeof &counter", HOST(kTypeInt, 2)},
        {"(((((((1)))))))", HOST(kTypeChar, 1)},
        {"NULL", HOST(kTypeUInt, 0)},
        {"ABCDh", HOST(kTypeUInt, 0xABCD)},
        {"beef", HOST(kTypeUInt, 0xBEEF)},
        {"A", HOST(kTypeUChar, 0x5A)},
        {"hl + 1", HOST(kTypeUInt, u16(0xBEEF + 1))},
        {"@0xE010", HOST(kTypeULong, 0x40010)},
        {"@0x1000", HOST(kTypeULong, 0x1000)},
        {"util::limit", HOST(kTypeInt, 99)},
        {"main::limit * 2", HOST(kTypeInt, 22)},
        {"util#11", HOST(kTypeULong, kMain + 4)},
        {"1 ? util#13 : 0", HOST(kTypeULong, kMain + 0x10)},
        {"n", HOST(kTypeInt, 42)},
    };
    for (const IntegerCase& c : cases) {
        value v;
        // Taking the log in the failure text shows why the evaluator refused the row.
        ASSERT_TRUE(Eval(c.text, v)) << c.text << ": " << log.Take();
        EXPECT_EQ(v.type, c.type) << c.text;
        // integerOf reads the value by its type, so a held 0xFFFB in an int compares as -5 and not
        // as 65531.
        EXPECT_EQ(integerOf(v), c.host) << c.text;
        // Cuts a copy and compares it with the original: the result must already be held in its
        // type's width. For "40000+40000" the field has to be 14464, not 80000 with the excess
        // bits left in for the next operator.
        value cut = v;
        cutToWidth(cut);
        EXPECT_EQ(v.v, cut.v) << c.text << ": held wider than its type";
    }
    EXPECT_EQ(log.Take(), "");
}

// The wider operand sets the precision: float with an integer stays float, and a double on either
// side makes the result double. The negation operator keeps the operand's floating type, so "!0.0"
// is the double 1.0.
TEST_F(ExpressionLanguage, FloatingOperatorsAnswerAsTheHost) {
    // Has an exact binary form, which lets the table compare with == on both sides without a
    // tolerance.
    const float fl = 2.5f;
    struct Case {
        const char* text;
        int type;
        // Float rows are computed in float and widened without loss, so the value can be narrowed
        // back exactly for the comparison.
        double host;
    } cases[] = {
        {"fl", kTypeFloat, fl},
        {"fl * 3", kTypeFloat, fl * 3},
        {"fl / 3", kTypeFloat, fl / 3.0f},
        {"1.0f / 3", kTypeFloat, 1.0f / 3.0f},
        {"0.1f + 0.2f", kTypeFloat, 0.1f + 0.2f},
        {"1.0 / 3", kTypeDouble, 1.0 / 3},
        {"0.1 + 0.2", kTypeDouble, 0.1 + 0.2},
        {"fl + 0.1", kTypeDouble, static_cast<double>(fl) + 0.1},
        {"1.5L * 4", kTypeLongDouble, 6.0},
        {"1.5L + 1.5", kTypeLongDouble, 3.0},
        {"-fl", kTypeFloat, -fl},
        {"-1.5", kTypeDouble, -1.5},
        {"big / 3.0f", kTypeFloat, 100000 / 3.0f},
        {"counter * 0.5", kTypeDouble, -2.5},
        {"ubig + 0.0", kTypeDouble, 4294967280.0},
        {"!fl", kTypeFloat, 0.0},
        {"!0.0", kTypeDouble, 1.0},
        {"1 ? fl : 2", kTypeFloat, fl},
        {"rec.f * 2", kTypeFloat, 2.5},
    };
    for (const Case& c : cases) {
        value v;
        ASSERT_TRUE(Eval(c.text, v)) << c.text << ": " << log.Take();
        EXPECT_EQ(v.type, c.type) << c.text;
        // Compares the field that belongs to the type. Equality is exact on purpose: a float row
        // worked out in double and rounded late could differ in the last bit.
        if (c.type == kTypeFloat)
            EXPECT_EQ(v.f, static_cast<float>(c.host)) << c.text;
        else
            EXPECT_EQ(c.type == kTypeDouble ? v.d : v.ld, c.host) << c.text;
    }
    // Comparisons and conditions on floating operands, with integer answers. "0.1f == 0.1" is
    // false because the float is widened to about 0.10000000149 first, and a negative zero counts
    // as zero and as false. The type is left unchecked, since the rows of the conditional operator
    // yield a char.
    struct Truth {
        const char* text;
        int host;
    } truths[] = {
        {"fl > 2", fl > 2},       {"fl == 2.5", fl == 2.5},
        {"fl < 2.5f", fl < 2.5f}, {"0.1f == 0.1", 0.1f == 0.1},
        {"fl != 0", fl != 0},     {"-0.0 == 0", -0.0 == 0},
        {"fl && 0.0", 0},         {"0.0 || fl", 1},
        {"-0.0 ? 1 : 2", 2},
    };
    for (const Truth& t : truths) {
        value v;
        ASSERT_TRUE(Eval(t.text, v)) << t.text << ": " << log.Take();
        EXPECT_EQ(integerOf(v), t.host) << t.text;
    }
    // An overflow is told, and the evaluation goes on with the infinity.
    value v;
    // 3.0e38 * 10 passes the float maximum of about 3.4e38. Eval still returns true here, unlike
    // with a BCD overflow, so the message is the sign of trouble and the return value is not.
    EXPECT_TRUE(Eval("3.0e38f * 10", v));
    EXPECT_TRUE(std::isinf(v.f));
    EXPECT_EQ(log.Take(), "Floating point expression out of range.");
}

// Offsets are scaled by the element size: "ptr + 1" starts at kTable + 2 and adds one 2-byte int,
// giving kTable + 4, and "rp->next[2].x" adds 2 * 16 bytes to kRecs. Arithmetic on an array keeps
// the array type, and an index may stand on either side of the brackets.
TEST_F(ExpressionLanguage, PointersArraysAndMembers) {
    struct Case {
        const char* text;
        int type;
        // For a computed pointer this is the address itself. For a value read from memory it is
        // the bit pattern in the type's width, so the int -5 is written 0xFFFB.
        uint32_t v;
        uint32_t address;  // 0: not checked
        // True for addresses the expression computed, false for values fetched from an address,
        // including a plain pointer variable's target.
        bool isAddress;
    } cases[] = {
        {"table[2]", kTypeInt, 30, kTable + 4, false},
        {"table[counter + 9]", kTypeInt, 50, kTable + 8, false},
        {"2[table]", kTypeInt, 30, kTable + 4, false},
        {"*table", kTypeInt, 10, kTable, false},
        {"table + 1", kIntArray5, kTable + 2, kTable + 2, true},
        {"1 + table", kIntArray5, kTable + 2, kTable + 2, true},
        {"*(table + 1)", kTypeInt, 20, kTable + 2, false},
        {"(table + 2) - 1", kIntArray5, kTable + 2, kTable + 2, true},
        {"*ptr", kTypeInt, 20, kTable + 2, false},
        {"ptr[1]", kTypeInt, 30, kTable + 4, false},
        {"ptr[-1]", kTypeInt, 10, kTable, false},
        {"*(ptr + 2)", kTypeInt, 40, kTable + 6, false},
        {"*(2 + ptr)", kTypeInt, 40, kTable + 6, false},
        {"*(ptr - 1)", kTypeInt, 10, kTable, false},
        {"ptr + 1", kIntPointer, kTable + 4, kTable + 4, true},
        {"**pp", kTypeInt, 20, kTable + 2, false},
        {"pp[0][3]", kTypeInt, 50, kTable + 8, false},
        {"&counter", kTypeAddressOf, kCounter, kCounter, true},
        {"*&counter", kTypeInt, 0xFFFB, kCounter, false},
        {"&table[3]", kTypeAddressOf, kTable + 6, kTable + 6, true},
        {"*&table[3]", kTypeInt, 40, kTable + 6, false},
        {"&counter + 1", kTypeAddressOf, kCounter + 2, kCounter + 2, true},
        {"rec.x", kTypeInt, 7, kRec, false},
        {"rec.y", kTypeLong, static_cast<uint32_t>(-70000), kRec + 2, false},
        {"rec.name[1]", kTypeChar, 'b', kRec + 7, false},
        {"*rec.name", kTypeChar, 'a', kRec + 6, false},
        {"rec.next->x", kTypeInt, 100, kRecs, false},
        {"rp->y", kTypeLong, static_cast<uint32_t>(-70000), kRec + 2, false},
        {"(*rp).x", kTypeInt, 7, kRec, false},
        {"rp->next[2].x", kTypeInt, 102, kRecs + 32, false},
        {"recs[1].x", kTypeInt, 101, kRecs + 16, false},
        {"recs[2].f", kTypeFloat, 0, kRecs + 44, false},
        {"(recs + 1)->x", kTypeInt, 101, kRecs + 16, false},
        {"&rec.y", kTypeAddressOf, kRec + 2, kRec + 2, true},
        {"u.l", kTypeLong, 0x44434241, kU, false},
        {"u.b[2]", kTypeChar, 'C', kU + 2, false},
        {"*text", kTypeChar, 'h', kHello, false},
        {"text[4]", kTypeChar, 'o', kHello + 4, false},
        {"*farp", kTypeLong, 100000, kBig, false},
        {"farp[0] + 1", kTypeLong, 100001, 0, false},
        {"7[3]", kTypeULong, 10, 10, false},  // an integer indexed by an integer
        {"hue", kColour, kHue, kHue, false},  // an enumeration is not read as a base type
    };
    for (const Case& c : cases) {
        value v;
        ASSERT_TRUE(Eval(c.text, v)) << c.text << ": " << log.Take();
        EXPECT_EQ(v.type, c.type) << c.text;
        // A float row keeps its value in another field, so the integer field is not compared.
        if (c.type != kTypeFloat) {
            EXPECT_EQ(v.v, c.v) << c.text;
        }
        if (c.address) {
            EXPECT_EQ(v.address, c.address) << c.text;
        }
        EXPECT_EQ(v.isAddress, c.isAddress) << c.text;
    }
    // The synthetic pointer points to the operand's type.
    value v;
    // The operand's type is looked up through addressOfType(), which takes no value, so it has to
    // be checked right after this evaluation and before another & is applied.
    ASSERT_TRUE(Eval("&rec", v));
    EXPECT_EQ(addressOfType()->target, kRecord);
    // Uses that target type: without it the arrow could not find the member y behind the synthetic
    // pointer.
    ASSERT_TRUE(Eval("(&rec)->y", v));
    EXPECT_EQ(static_cast<int32_t>(v.v), -70000);
    EXPECT_EQ(log.Take(), "");
}

// What C allows on pointers: differences, comparisons with each other and with 0, and their
// truth, as a watch such as "node != 0 && node->x" needs.
TEST_F(ExpressionLanguage, PointersSubtractCompareAndTest) {
    // Differences count elements, not bytes: "&table[4] - ptr" is (8 - 2) / 2 = 3. Two far
    // pointers give a long, near ones an int. Comparisons and truth tests yield an int, while the
    // conditional operator gives the type of the chosen branch, so "nothing ? 1 : 2" is a char.
    const struct Case {
        const char* text;
        int type;
        int32_t v;
    } cases[] = {
        {"ptr - table", kTypeInt, 1},
        {"table - ptr", kTypeInt, -1},
        {"&table[4] - ptr", kTypeInt, 3},
        {"(ptr + 2) - ptr", kTypeInt, 2},
        {"farp - &big", kTypeLong, 0},
        {"ptr == table + 1", kTypeInt, 1},
        {"ptr == table", kTypeInt, 0},
        {"ptr != table", kTypeInt, 1},
        {"ptr > table", kTypeInt, 1},
        {"ptr <= table", kTypeInt, 0},
        {"ptr >= &table[1]", kTypeInt, 1},
        {"farp == &big", kTypeInt, 1},
        {"recs[1].next == rp", kTypeInt, 1},
        {"ptr == 0", kTypeInt, 0},
        {"nothing == 0", kTypeInt, 1},
        {"0 == nothing", kTypeInt, 1},
        {"nothing != 0", kTypeInt, 0},
        {"ptr == 0x2022", kTypeInt, 1},
        {"recs[2].next == 0", kTypeInt, 1},
        {"!nothing", kTypeInt, 1},
        {"!ptr", kTypeInt, 0},
        {"!table", kTypeInt, 0},
        {"nothing || ptr", kTypeInt, 1},
        {"nothing && ptr", kTypeInt, 0},
        {"recs[1].next != 0 && recs[1].next->x == 7", kTypeInt, 1},
        {"nothing ? 1 : 2", kTypeChar, 2},
        {"ptr ? *ptr : 0", kTypeInt, 20},
        {"*(0 ? ptr : table)", kTypeInt, 10},
    };
    for (const Case& c : cases) {
        value v;
        ASSERT_TRUE(Eval(c.text, v)) << c.text << ": " << log.Take();
        EXPECT_EQ(v.type, c.type) << c.text;
        // Reads through the signed type, because "table - ptr" has to compare as -1.
        EXPECT_EQ(integerOf(v), c.v) << c.text;
    }
    EXPECT_EQ(log.Take(), "");
}

// Each row expects the full log text, so an extra or repeated message fails as surely as a missing
// one. Seven nested parentheses pass in the integer table and the eight here do not. "rec->x"
// names the * operator because the arrow dereferences before it looks for the member. A line
// number is cut to 16 bits, so 0x1000c is told as 12.
TEST_F(ExpressionLanguage, ErrorsTellTheirMessage) {
    struct Case {
        const char* text;
        const char* message;  // "" fails without a message
    } cases[] = {
        {"x = 1", "Illegal or unsupported operator in expression."},
        {"5 / 0", "Divide by 0."},
        {"counter % (ch + 3)", "Divide by 0."},
        {"big / 0L", "Divide by 0."},
        {"5.0f / 0.0f", "Divide by 0."},
        {"fl / 0", "Divide by 0."},
        {"fl % 2", "Illegal operand used with %."},
        {"~fl", "Illegal operand used with ~."},
        {"fl << 1", "Illegal operand used with <<."},
        {"fl >> 1", "Illegal operand used with >>."},
        {"fl & 1", "Illegal operand used with &."},
        {"fl | 1", "Illegal operand used with |."},
        {"fl ^ 1", "Illegal operand used with ^."},
        {"-rec", "Illegal operand used with -."},
        {"!rec", "Illegal operand used with !."},
        {"~ptr", "Illegal operand used with ~."},
        {"ptr + table", "Illegal operand used with +."},
        {"1 - ptr", "Illegal operand used with -."},
        {"ptr - text", "Illegal operand used with -."},  // elements of another size
        {"nothing - nothing", "Illegal operand used with -."},
        {"rec - 1", "Illegal operand used with -."},
        {"rec & 1", "Illegal operand used with &."},
        {"ptr * 2", "Illegal operand used with *."},
        {"rec == rec", "Illegal operand used with ==."},
        {"ptr < fl", "Illegal operand used with <."},
        {"1 ? rec : 1", "Illegal type conversion."},
        {"&table", "Illegal use of operator &."},
        {"&&counter", "Illegal C expression syntax."},
        {"&(&counter)", "Illegal use of operator &."},
        {"&5", "Illegal use of operator &."},
        {"*counter", "Illegal use of operator *."},
        {"*5", "Illegal use of operator *."},
        {"rec->x", "Illegal use of operator *."},
        {"counter.x", "struct or union identifier required."},
        {"ptr->x", "Pointer to struct or union required."},
        {"rec.z", "z is not a struct or union member identifier."},
        {"rec.X", "X is not a struct or union member identifier."},
        {"\"ab\" + 1", "Illegal use of string constant."},
        {"1 ? \"ab\" : 300", "Illegal use of string constant."},
        {"*nothing + 1", "Illegal type conversion."},
        {"nosuch", "Undefined identifier 'nosuch'."},
        {"nosuch 5", "Undefined identifier 'nosuch'."},
        {"null", "Undefined identifier 'null'."},
        {"5 5", "Illegal C expression syntax."},
        {"(1", "Illegal C expression syntax."},
        {"((((((((1))))))))", "Illegal C expression syntax."},
        {"", "Illegal C expression syntax."},
        {"12x", "Illegal digit or character in number."},
        {"1 \\ 2", "Illegal character (5C) in expression."},
        {"nomod::limit",
         "'nomod' does not match a module name to resolve to a static variable. | Undefined "
         "identifier 'limit'."},
        {"util::nosuch", "Undefined identifier 'nosuch'."},
        {"nomod#3", "No program loaded or module nomod does not exist."},
        {"util#12", "Line number 12 does not have an address in module."},
        {"util#0x1000c", "Line number 12 does not have an address in module."},
    };
    for (const Case& c : cases) {
        value v;
        // Puts a leftover type in the value first: a refusal has to mark the result invalid even
        // when the caller passes one that was used before.
        v.type = 99;
        EXPECT_FALSE(Eval(c.text, v)) << c.text;
        // Every refusal tells why.
        EXPECT_NE(std::string(c.message), "") << c.text;
        // Callers that keep only the value depend on this flag, so it must agree with the returned
        // failure.
        EXPECT_TRUE(v.invalid) << c.text;
        EXPECT_EQ(log.Take(), c.message) << c.text;
    }
}

// Follows one name through the lookup order and then changes the debugger's state step by step.
// The steps share v, the log and the debugger, so a state set for one check must be put back
// before the next needs it.
TEST_F(ExpressionLanguage, IdentifiersResolveInOrder) {
    value v;
    // A symbol wins over the number its name spells; the watch refresh reads no bare numbers.
    ASSERT_TRUE(Eval("ff", v));
    // The symbol ff holds 0x77. Reading the name as a number would give 255.
    EXPECT_EQ(v.v, 0x77u);
    ASSERT_TRUE(Eval("fe", v));
    EXPECT_EQ(v.v, 0xFEu);
    // A global switch, put back three lines on. The checks between are EXPECTs, which do not leave
    // the function, so the switch is reset even when one fails.
    bareHexWordsOff = true;
    EXPECT_FALSE(Eval("fe", v));
    EXPECT_EQ(log.Take(), "Undefined identifier 'fe'.");
    bareHexWordsOff = false;
    // File statics of the tracked module only.
    EXPECT_FALSE(Eval("limit", v));
    // The same name gives 11 from module 2 and 99 from module 1, so the value shows which module's
    // static was found.
    debugger->trackedModule = 2;
    ASSERT_TRUE(Eval("limit", v));
    EXPECT_EQ(v.v, 11u);
    debugger->trackedModule = 1;
    ASSERT_TRUE(Eval("limit", v));
    EXPECT_EQ(v.v, 99u);
    // Locals of the program counter's scopes, innermost first.
    EXPECT_FALSE(Eval("deep", v));
    // Moves execution into the scope that declares deep. The same name failed just above, with the
    // program counter outside it.
    target->SetWord(7, kMain + 0x12);
    ASSERT_TRUE(Eval("deep + n", v));
    EXPECT_EQ(static_cast<int32_t>(v.v), 34);
    ASSERT_TRUE(Eval("&n", v));
    // The address of a local comes from the current frame, so it is only meaningful for the
    // program counter set above.
    EXPECT_EQ(v.v, kFrame + 4);
    ASSERT_TRUE(Eval("r", v));
    EXPECT_EQ(v.storage, kValueInRegister);
    // Drops the messages of the two lookups that were expected to fail, for limit and deep, so
    // that the checks below see only their own.
    log.Take();
    // While the program runs, frame variables and registers cannot be read; statics can.
    debugger->running = true;
    struct Case {
        const char* text;
        const char* message;
    } running[] = {
        {"n", "Cannot evaluate local 'n' while program is running."},
        {"hl", "Cannot evaluate register 'hl' while program is running."},
    };
    for (const Case& c : running) {
        EXPECT_FALSE(Eval(c.text, v)) << c.text;
        EXPECT_EQ(log.Take(), c.message);
    }
    // A static has a fixed address and needs neither frame nor registers, so it stays readable
    // while the program runs.
    ASSERT_TRUE(Eval("counter", v));
    // Must be cleared before the next lookup, which reads a register and would be refused
    // otherwise.
    debugger->running = false;
    // Registers by name without regard to case.
    ASSERT_TRUE(Eval("Hl", v));
    EXPECT_EQ(v.v, 0xBEEFu);
    EXPECT_EQ(v.storage, kValueInRegister);
    EXPECT_EQ(log.Take(), "");

    // The compiler's globals and file-statics are known by their assembler names, '_' or '$'
    // before the C name; a name as typed comes first, and a file-static before a global.
    Global("_near_one", kBasicInt, kCounter);
    Global("$far_one", kBasicLong, kBig);
    // Competes with the plain symbol counter. The lookup must prefer the name as typed and give
    // the int at kCounter, not this long at kBig.
    Global("_counter", kBasicLong, kBig);
    Global("_shared", kBasicInt, kCounter);
    // Sorted after the last addition and before the first lookup. Names added later need another
    // sort, as the file-statics get below.
    info->globals.Sort();
    // Belongs to module 1, the tracked one, and must win over the global of the same name: the
    // expected type is unsigned int at kUCount.
    FileStatic("_shared", kBasicUInt, kUCount, 1);
    FileStatic("_hidden", kBasicInt, kMainLimit, 2);
    info->fileStatics.Sort();
    const struct {
        const char* text;
        int type;
        uint32_t address;
    } cNames[] = {
        {"near_one", kTypeInt, kCounter},       {"far_one", kTypeLong, kBig},
        {"counter", kTypeInt, kCounter},        {"shared", kTypeUInt, kUCount},
        {"main::hidden", kTypeInt, kMainLimit},
    };
    debugger->trackedModule = 1;
    for (const auto& c : cNames) {
        // evaluateInput returns true on failure, the reverse of Eval. The last argument leaves the
        // values unread, since the address is enough to identify the symbol.
        ASSERT_FALSE(evaluateInput(c.text, v, true, false)) << c.text << log.Take();
        EXPECT_EQ(v.type, c.type) << c.text;
        EXPECT_EQ(v.address, c.address) << c.text;
    }
    EXPECT_FALSE(Eval("hidden", v));  // another module's
    EXPECT_EQ(log.Take(), "Undefined identifier 'hidden'.");
}

// evaluateWatch returns true on success but keeps ordinary refusals out of the log, so a watch
// that cannot be evaluated does not repeat its message at every refresh. A line address with an
// unknown module is the exception.
TEST_F(ExpressionLanguage, WatchesShowNothingButLineAddressesAlwaysTell) {
    value v;
    EXPECT_FALSE(evaluateWatch("nosuch", v));
    EXPECT_FALSE(evaluateWatch("5 5", v));
    EXPECT_FALSE(evaluateWatch("1/0", v));
    // Checked before the line address is tried, so that its message cannot be mistaken for one
    // from the three silent refusals.
    EXPECT_EQ(log.Take(), "");
    EXPECT_FALSE(evaluateWatch("nomod#3", v));
    EXPECT_EQ(log.Take(), "No program loaded or module nomod does not exist.");
    ASSERT_TRUE(evaluateWatch("table[1]", v));
    EXPECT_EQ(v.v, 20u);
    // Without reading values a variable's integer field is its address.
    EXPECT_FALSE(evaluateInput("counter", v, true, false));
    // With values read, the same field would hold the variable's contents, -5 in 16 bits, as the
    // integer table expects.
    EXPECT_EQ(v.v, kCounter);
}

// Turns an expression into a linear address. A variable stands for its location, a number for
// itself, and an @ form for the physical address its logical one maps to, as @0xE000 gives
// 0x40000.
TEST_F(ExpressionLanguage, AddressesParse) {
    struct Case {
        const char* text;
        unsigned address;
    } cases[] = {
        {"main", kMain},        {"counter", kCounter},  {"@0xE000", 0x40000},
        {"rec.y", kRec},        {"&rec.y", kRec + 2},   {"&table[2]", kTable + 4},
        {"util#11", kMain + 4}, {"0x1100 + 4", 0x1104}, {"1104h", 0x1104},
        {"abcde", 0xABCDE},  // a bare hexadecimal word holds all its digits
    };
    for (const Case& c : cases) {
        // Starts from a value no row expects, so a call that returns true without storing an
        // address is caught.
        unsigned address = 0xDEAD;
        EXPECT_TRUE(parseAddress(c.text, address, true)) << c.text;
        EXPECT_EQ(address, c.address) << c.text;
    }
    unsigned address = 0xDEAD;
    EXPECT_FALSE(parseAddress("nosuch", address, true));
    // A failed parse leaves the caller's address as it was, so a default set beforehand survives.
    EXPECT_EQ(address, 0xDEADu);
    EXPECT_EQ(log.Take(), "Undefined identifier 'nosuch'.");
    // Holds for the whole table as well: addresses come from the symbols and the mapping, without
    // touching target memory.
    EXPECT_EQ(target->reads, 0);  // nothing was read
}

// evaluateExpression takes one item per call and moves the text pointer past it, so the same
// pointer is passed again for the next. Commas and blanks both separate items.
TEST_F(ExpressionLanguage, ListItemsConvertToTheRequestedType) {
    const char* text = "1, 2 3";
    bool end = false;
    std::vector<uint32_t> items;
    // The end flag is tested after each call and before the value is stored. The call that finds
    // no further item sets it, and what that call returned is not added to the list.
    for (value v = evaluateExpression(text, kTypeUChar, end); !end;
         v = evaluateExpression(text, kTypeUChar, end))
        items.push_back(v.v);
    EXPECT_EQ(items, (std::vector<uint32_t>{1, 2, 3}));

    // Floating items are cut toward zero, so 2.75 gives 2 and -2.75 gives -2. A negative number
    // keeps its bit pattern when the type is unsigned: -2 becomes 0xFFFFFFFE.
    struct Case {
        const char* text;
        unsigned type;
        uint32_t v;
    } cases[] = {
        {"-2", kTypeULong, 0xFFFFFFFEu},
        {"0xFFFF", kTypeLong, 65535},
        {"0x1234", kTypeUChar, 0x1234},  // toward a narrower type the held value stays
        {"2.75", kTypeLong, 2},
        {"-2.75", kTypeLong, static_cast<uint32_t>(-2)},
        {"-1.0", kTypeULong, 0xFFFFFFFFu},
        {"1.0e30", kTypeULong, 0xFFFFFFFFu},  // the low 32 bits of the largest 64-bit number
        {"counter", kTypeUInt, kCounter},     // values are not read: the address
        {"'A'", kTypeUChar, 65},
    };
    for (const Case& c : cases) {
        // A local copy, because the call advances the pointer and the table's text is const.
        const char* p = c.text;
        // The flag is only raised by the calls, so a loop or a new list has to lower it first.
        end = false;
        value v = evaluateExpression(p, c.type, end);
        EXPECT_FALSE(end) << c.text;
        EXPECT_EQ(v.type, static_cast<int>(c.type)) << c.text;
        EXPECT_EQ(v.v, c.v) << c.text;
    }
    // A string stays a string; a quoted item runs past escaped quotes.
    text = "'a\\'b' 7";
    end = false;
    // The escaped quote must not close the literal. If it did, the text would end at the backslash
    // and the next call would not find 7.
    value s = evaluateExpression(text, kTypeUChar, end);
    EXPECT_EQ(s.text, "a'b");
    EXPECT_EQ(evaluateExpression(text, kTypeUChar, end).v, 7u);
    // A failed item ends the list.
    text = "1 nosuch 3";
    end = false;
    evaluateExpression(text, kTypeUChar, end);
    // The second item fails: the value is marked invalid, the message is told, and the raised flag
    // keeps a list loop from going on to the 3.
    value bad = evaluateExpression(text, kTypeUChar, end);
    EXPECT_TRUE(end);
    EXPECT_TRUE(bad.invalid);
    EXPECT_EQ(log.Take(), "Undefined identifier 'nosuch'.");
    // Even after the end the returned value carries the requested type. Nothing else about it is
    // promised here.
    EXPECT_EQ(evaluateExpression(text, kTypeUChar, end).type, kTypeUChar);
}

// Guards the parser's fixed stack. Nesting deeper than it can hold must end as a syntax error, not
// as a write past the stack.
TEST_F(ExpressionLanguage, ParserDepthIsBoundedByTenStates) {
    // Fixes the size of the parser's state table, so a change to the grammar shows up here and
    // calls for another look at the depths below.
    EXPECT_EQ(ExpressionEvaluator::StateCount(), 101);
    value v;
    ASSERT_TRUE(Eval("recs[1].next->x + 2*(counter-1)", v));
    // The mark is kept in the shared evaluator, so it is read before another text is evaluated.
    // Nine states is just under the limit in the test's name.
    EXPECT_EQ(expressionEvaluator().deepestStack, 9);
    // recs[1].next points to rec, whose x is 7, and counter is -5, so the sum is 7 + 2 * -6 = -5.
    EXPECT_EQ(integerOf(v), 7 + 2 * (-5 - 1));
    // Well formed, yet refused for its eight open parentheses with a minus before each.
    EXPECT_FALSE(Eval("-(-(-(-(-(-(-(-(-1))))))))", v));
    EXPECT_EQ(log.Take(), "Illegal C expression syntax.");
}

// Most joined texts make no sense, and the point is that they fail in an orderly way. Those that
// succeed go on through the inspector, so odd but valid values are also formatted and expanded.
TEST_F(ExpressionLanguage, RandomTextsNeverCrashAndFailCleanly) {
    // Fragments of the language, the program's names and malformed numbers, joined at random.
    const char* const fragments[] = {
        "counter", "ucount", "big",    "ubig", "ch",    "uch",    "fl",         "table",   "ptr",
        "rp",      "text",   "farp",   "pp",   "rec",   "recs",   "u",          "nothing", "ff",
        "hue",     "many",   "main",   "bcd",  "n",     "deep",   "r",          "A",       "hl",
        "NULL",    "util",   "limit",  "x",    "y",     "next",   "name",       "b",       "l",
        "0",       "1",      "-1",     "200",  "40000", "100000", "0x80000000", "1.5",     "1.5f",
        "0.0",     "'a'",    "\"s\"",  "''",   "1e",    "12x",    "0ff",        "?",       ":",
        "||",      "&&",     "|",      "^",    "&",     "==",     "!=",         "<",       ">",
        "<=",      ">=",     "<<",     ">>",   "+",     "-",      "*",          "/",       "%",
        "~",       "!",      "@",      "[",    "]",     ".",      "->",         "::",      "(",
        ")",       "#",      "sizeof", " ",    "=",     "\\",     "$"};
    // A fixed seed makes a failure repeatable with the same standard library. The distributions
    // are not specified bit for bit, so another library may draw other texts.
    std::mt19937 random(1234);
    // Both bounds are inclusive, hence the - 1 to stay inside the array.
    std::uniform_int_distribution<size_t> pick(0, std::size(fragments) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    int succeeded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // The length is drawn once, in the loop's initializer, and counted down. Drawing it in the
        // condition would change it on every step.
        for (int i = length(random); i > 0; --i) text += fragments[pick(random)];
        value v;
        // Alternates between reading values and leaving them unread, so both paths meet random
        // input. The fragments include "=", "\\" and broken numbers to reach the scanner's errors
        // too.
        bool failed = evaluateInput(text.c_str(), v, true, round % 2 == 0);
        // The returned failure and the value's own flag must agree for any text, not just for the
        // listed errors.
        EXPECT_EQ(failed, v.invalid) << text;
        unsigned address = 0;
        // Runs for failed texts as well. The result is ignored, because only surviving the call
        // matters here.
        parseAddress(text.c_str(), address, false);
        if (failed) continue;
        ++succeeded;
        // The smart pointer owns the inspector, so the early continue below cannot leak it. A
        // value with nothing to inspect gives null.
        std::unique_ptr<Inspect> in(createInspector(v, kFormatDecimal | kFormatHex, text, 2));
        if (!in) continue;
        // Values are fetched before they are formatted, and the children exist only after the
        // expansion.
        in->Read();
        in->Text();
        inspectorExpand(*in);
        for (auto& child : in->children) child->Text();
    }
    // Keeps the test from passing emptily: if nearly all texts were refused, the inspector part
    // would hardly run.
    EXPECT_GT(succeeded, 100);
    log.Take();
}

// Watches read their values again at every stop: a computed value must read back as itself, not
// as the operand it was computed from.
TEST_F(ExpressionLanguage, ComputedValuesReadBackAsThemselves) {
    // Each text starts from a variable in memory. "counter + 1" is -4, and an inspector that went
    // back to the variable's address would show -5.
    const char* texts[] = {"counter + 1", "table[2] + 1",  "counter * 2",  "ucount - 1",
                           "big << 1",    "-counter",      "~ucount",      "counter == -5",
                           "fl * 2",      "rec.x + rec.x", "table[1] % 7", "big / 3"};
    for (const char* text : texts) {
        value v;
        ASSERT_TRUE(Eval(text, v)) << text << ": " << log.Take();
        std::unique_ptr<Inspect> in(createInspector(v, kFormatDecimal, text, 2));
        ASSERT_TRUE(in) << text;
        // Does what a stop of the program does to a watch. For a computed value it must leave the
        // result alone.
        in->Read();
        EXPECT_EQ(in->val.type, v.type) << text;
        // A binary float keeps its number in f, so "fl * 2" is compared there as 5.0 and the
        // integer rows in v.
        if (isBinaryFloatType(v.type))
            EXPECT_EQ(in->val.f, v.f) << text;
        else
            EXPECT_EQ(in->val.v, v.v) << text;
    }
}

// Repeats the floating cases with the program's float stored as an 8-byte BCD real. Mixed operands
// turn into BCD, so "100000 + fl" gives 100002.5, and a quotient keeps twelve digits: 1 / 3.0 is
// 0.333333333333.
TEST_F(ExpressionLanguage, BcdFloats) {
    // Has to come before the first evaluation: it decides how fl is read and how large it is, 8
    // bytes here and 4 in the integer table.
    basicTypeMap[kBasicFloat] = kBasicBcd;
    unsigned char bytes[8];
    // bcdFromText returns 0 on success. The ASSERT keeps a half-filled buffer from being written
    // to the target.
    ASSERT_EQ(bcdFromText(bytes, "-12.5"), 0);
    target->Put(kBcd, bytes, 8);
    ASSERT_EQ(bcdFromText(bytes, "2.5"), 0);
    // Replaces the contents of fl, because its bytes must now form a BCD real for the rows below.
    target->Put(kFl, bytes, 8);
    struct Case {
        const char* text;
        const char* bcd;  // null: an int
        // Compared only when bcd is null. The rows with a BCD result leave it at 0.
        int64_t truth;
    } cases[] = {
        {"1.5", "1.5", 0},         {"1.5f", "1.5", 0},
        {"bcd", "-12.5", 0},       {"-bcd", "12.5", 0},
        {"fl", "2.5", 0},          {"fl * 2", "5.0", 0},
        {"fl + bcd", "-10.0", 0},  {"1 / 3.0", "0.333333333333", 0},
        {"bcd - 1", "-13.5", 0},   {"100000 + fl", "100002.5", 0},
        {"!bcd", "0.0", 0},        {"!(bcd - bcd)", "1.0", 0},
        {"sizeof fl", nullptr, 8}, {"fl > bcd", nullptr, 1},
        {"fl == 2.5", nullptr, 1}, {"bcd && 1", nullptr, 1},
    };
    for (const Case& c : cases) {
        value v;
        ASSERT_TRUE(Eval(c.text, v)) << c.text << ": " << log.Take();
        if (c.bcd) {
            EXPECT_EQ(v.type, kTypeBcd) << c.text;
            EXPECT_STREQ(bcdToText(v.bytes), c.bcd) << c.text;
        } else {
            EXPECT_EQ(integerOf(v), c.truth) << c.text;
        }
    }
    value v;
    // Both factors scan, but the product of 1e70 is out of range. BCD has no infinity to go on
    // with, so the evaluation fails where the binary one continues.
    EXPECT_FALSE(Eval("1.0e60 * 1.0e10", v));
    EXPECT_EQ(log.Take(), "Floating point expression out of range.");
    EXPECT_FALSE(Eval("fl / 0", v));
    EXPECT_EQ(log.Take(), "Divide by 0.");
    const char* text = "bcd";
    bool end = false;
    // List items are evaluated without reading variables, so the conversion sees no stored -12.5
    // and yields 0.
    EXPECT_EQ(static_cast<int32_t>(evaluateExpression(text, kTypeLong, end).v), 0);  // not read
    ASSERT_TRUE(Eval("-7.9", v));
    // Converts the value in place and cuts toward zero as the binary types do: -7.9 becomes -7,
    // not -8.
    ASSERT_TRUE(convertToType(v, kTypeLong));
    EXPECT_EQ(static_cast<int32_t>(v.v), -7);
}

}  // namespace
}  // namespace ravel_test
