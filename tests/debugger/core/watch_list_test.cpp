// The session's watch list and the value texts of the editor's tips over the memory target: the
// value in decimal and hexadecimal with its own limit, no value and no message for what cannot
// be evaluated, and watches kept once each, asked for through the IDE's watch view.
#include "debugger/core/watch_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/base/registered_messages.h"
#include "platform/ui/form.h"
#include "tests/debugger/core/expression_fixture.h"

namespace ravel_test {
namespace {

class WatchListTest : public ExpressionProgram {
protected:
    void TearDown() override {
        WatchList::DeleteAll();
        ExpressionProgram::TearDown();
    }
};

TEST_F(WatchListTest, TipValuesShowDecimalAndHexadecimalWithinTheLimit) {
    struct {
        const char* text;
        int limit;
        const char* shown;  // null: no value, the text unchanged
    } cases[] = {
        {"counter", 510, "-5 0xFFFB"},      {"ucount", 510, "40000 0x9C40"},
        {"table[2] + 1", 510, "31 0x001F"}, {"rec.name", 510, "\"abc\""},
        {"table", 12, "{ 10 0x000A,"},      {"nosuch", 510, nullptr},
        {"counter +", 510, nullptr},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        bool ok = debugger->EvalExpression(text, c.limit);
        EXPECT_EQ(ok, c.shown != nullptr) << c.text;
        EXPECT_EQ(text, c.shown ? c.shown : c.text) << c.text;
    }
    EXPECT_EQ(inspectTextLimit, 128u) << "the views' limit is back";
    EXPECT_EQ(log.Take(), "") << "a tip never asks";
}

TEST_F(WatchListTest, AWatchIsKeptOnceAndOnlyWhenItParses) {
    WDialogTemplate t;
    t.caption = "IDE";
    t.cx = 100;
    t.cy = 40;
    WModelessDialog ide;
    ASSERT_TRUE(ide.Create(nullptr, t));
    std::vector<intptr_t> opened;
    ide.AddEventHandler(WEventId::Message, [&](WEventData& d) {
        if (d.message != platform::registerWindowMessage("CMDOpenDebugWindow")) return false;
        opened.push_back(d.wParam);
        return true;
    });
    debugger->mainWindow = &ide;
    for (const char* e : {"rec.x", "counter", "rec.x", "counter +"}) debugger->AddWatch(e);
    EXPECT_EQ(opened, (std::vector<intptr_t>(4, 14)));
    ASSERT_EQ(WatchList::Watches().size(), 2u);
    EXPECT_EQ(WatchList::Watches()[0]->expression, "rec.x");
    EXPECT_EQ(WatchList::Watches()[1]->expression, "counter");
    EXPECT_EQ(WatchList::Watches()[1]->format, unsigned(kFormatDecimal));
    EXPECT_NE(log.Take().find("Illegal C expression syntax."), std::string::npos);
    debugger->mainWindow = nullptr;
    ide.Destroy();
}

TEST_F(WatchListTest, TheSessionFileKeepsTheWatchesWithTheirModes) {
    std::ostringstream none;
    WatchList::Save(none);
    EXPECT_EQ(none.str(), "") << "an empty list writes no block";
    debugger->AddWatch("counter");
    debugger->AddWatch("rec.name");
    WatchList::Watches()[1]->format = kFormatHex | kFormatCharacter;
    std::ostringstream out;
    WatchList::Save(out);
    EXPECT_EQ(out.str(), "@begin watches\r\n2\r\n1 counter\r\n6 rec.name\r\n@end\r\n");
    // Read back after the "@begin" line, which the session reader takes; "@end" is left to it.
    std::istringstream in(out.str().substr(out.str().find('\n') + 1) + "next\r\n");
    WatchList::DeleteAll();
    WatchList::Load(in);
    ASSERT_EQ(WatchList::Watches().size(), 2u);
    EXPECT_EQ(WatchList::Watches()[1]->expression, "rec.name");
    EXPECT_EQ(WatchList::Watches()[1]->format, kFormatHex | kFormatCharacter);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "@end\r");
    // A count larger than the block: the watches there are, and the end stays the caller's.
    std::istringstream shortBlock("3\r\n1 a b\r\n@end\r\n");
    WatchList::Load(shortBlock);
    ASSERT_EQ(WatchList::Watches().size(), 1u);
    EXPECT_EQ(WatchList::Watches()[0]->expression, "a b");
    std::getline(shortBlock, rest);
    EXPECT_EQ(rest, "@end\r");
}

}  // namespace
}  // namespace ravel_test
