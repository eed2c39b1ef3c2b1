/*
 * Exercises the stack of semantic values at its limits and in normal use. Records are allocated in
 * blocks that stay in place, so references handed out by a push remain usable while the stack
 * grows. Overflow and underflow are reported through the sink and leave the top index within
 * range.
 */
#include <gtest/gtest.h>

#include "compiler/parser/value_stack.h"
#include "parser_fixture.h"

namespace pelcor::test {
namespace {

TEST(ValueStack, GrowsInBlocksUpToItsCapacity) {
    RecordingSink sink;
    ValueStack values(sink);
    values.resetValueStack();
    // A reset stack holds no block yet; the first one comes with the first push.
    EXPECT_EQ(values.blocksHeld(), 0);
    std::vector<SemValue*> records;
    for (int i = 0; i < ValueStack::capacity; ++i) {
        SemValue& v = values.pushValue();
        v.runningOffset = static_cast<std::uint32_t>(i);
        records.push_back(&v);
    }
    EXPECT_TRUE(sink.messages.empty());
    // 992 records in 31 blocks make 32 records to a block, and the zero-based top index ends at
    // 991.
    EXPECT_EQ(values.blocksHeld(), 31);
    EXPECT_EQ(values.topIndex(), 991);
    // Records never move while the stack grows.
    for (int i = 0; i < ValueStack::capacity; ++i) ASSERT_EQ(records[i]->runningOffset, i);

    values.pushValue();  // the 993rd record
    ASSERT_EQ(sink.numbers(), std::vector<int>{msg::stackFlow});
    EXPECT_EQ(sink.messages[0].arg1, "over");
    EXPECT_EQ(values.topIndex(), 991);
}

TEST(ValueStack, UnderflowIsReportedAndStaysInTheFirstBlock) {
    RecordingSink sink;
    ValueStack values(sink);
    values.resetValueStack();
    values.popValue();
    ASSERT_EQ(sink.numbers(), std::vector<int>{msg::stackFlow});
    EXPECT_EQ(sink.messages[0].arg1, "under");
    EXPECT_EQ(values.topIndex(), 0);

    // A second stack with its own sink, so that its message is not mixed with the first one:
    // reading the top of an empty stack counts as underflow just as popping does.
    RecordingSink sink2;
    ValueStack empty(sink2);
    empty.resetValueStack();
    empty.topValue();
    ASSERT_EQ(sink2.numbers(), std::vector<int>{msg::stackFlow});
    EXPECT_EQ(empty.topIndex(), 0);
}

TEST(ValueStack, PopThenPushGivesBackTheSameRecord) {
    RecordingSink sink;
    ValueStack values(sink);
    values.resetValueStack();
    SemValue& lower = pushDeclaration(values);
    lower.size = 2;
    SemValue& upper = pushDeclaration(values);
    upper.name = "upper";
    upper.size = 4;
    SemValue& popped = values.popValue();
    // Popping only moves the top down. The record keeps its contents, and the next push returns it
    // without clearing, so code that pushes must set each field it relies on.
    EXPECT_EQ(&popped, &upper);
    EXPECT_EQ(values.topValue().size, 2u);
    SemValue& again = values.pushValue();
    EXPECT_EQ(&again, &upper);
    EXPECT_EQ(again.name, "upper");
    EXPECT_EQ(again.size, 4u);
    EXPECT_EQ(again.kind, valuekind::declaration);

    // The walking cursor goes down from the top.
    values.topValue();
    SemValue* below = values.belowValue();
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below, &lower);
    // Walking past the lowest record gives null and, unlike a pop too many, no message.
    EXPECT_EQ(values.belowValue(), nullptr);
    EXPECT_TRUE(sink.messages.empty());
}

}  // namespace
}  // namespace pelcor::test
