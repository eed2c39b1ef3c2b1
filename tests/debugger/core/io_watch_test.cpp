/*
 * Covers the list of watched I/O locations: its saved text block, the texts of a row, and the
 * parsing of typed address and write lists. Blocks are mostly checked by loading them and saving
 * the list again, so the expected text shows what reading dropped, cut or merged. The typed lists
 * need a live debugger to evaluate expressions and a message box responder to record complaints,
 * which a fixture sets up and takes down.
 */
#include "debugger/core/io_watch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

std::string saved(ViewIO_Data& data) {
    std::ostringstream out;
    data.Save(out);
    return out.str();
}

// Load starts after the "@begin IO" line and leaves "@end" to the caller.
std::string loadBlock(ViewIO_Data& data, const std::string& afterBegin) {
    std::istringstream in(afterBegin);
    data.Load(in);
    std::string next;
    std::getline(in, next);
    // At the end of the input getline leaves next empty, so the result is then an empty string.
    return next;
}

TEST(IOWatchList, RabbitBlockReadsWhatItWrites) {
    ViewIO_Rabbit_Data data;
    // An empty list writes no block at all, not even the begin and end lines.
    EXPECT_EQ(saved(data), "");
    data.items.push_back(std::make_unique<RabbitIOItem>(RabbitIOItem{0x0E, false, "srGOCR"}));
    data.items.push_back(std::make_unique<RabbitIOItem>(RabbitIOItem{0x4000, true, ""}));
    const std::string block = saved(data);
    // After the count, each item takes two lines: the decimal address with 1 for external or 0 for
    // internal, then the shadow name. The second line is written even when the name is empty,
    // which keeps the pairs aligned.
    EXPECT_EQ(block, "@begin IO\n2\n14 0\nsrGOCR\n16384 1\n\n@end\n");

    ViewIO_Rabbit_Data again;
    int told = 0;
    // One number records both the kind and the count of notifications: a load adds 1 and a clear
    // adds 100, so 101 at the end means exactly one of each.
    again.changed = [&](bool cleared) { told += cleared ? 100 : 1; };
    EXPECT_EQ(loadBlock(again, block.substr(block.find('\n') + 1)), "@end");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(saved(again), block);
    again.Clear();
    EXPECT_EQ(again.Count(), 0u);
    EXPECT_EQ(told, 101);
}

TEST(IOWatchList, ReadingOddBlocks) {
    struct Case {
        const char* name;
        std::string afterBegin;
        std::string savedAgain;  // what the list writes after reading it
        std::string nextLine;    // what the caller reads next
    };
    const std::string longName(120, 'n');
    // A location is the address together with its external flag, so 14 0 and 14 1 both stay, while
    // the second 14 0 is dropped along with its name x. 65551 is 0x1000F, whose low 16 bits are
    // 15, and the flag 3 is saved as 1.
    const std::vector<Case> cases = {
        {"CR LF line ends", "1\r\n14 0\r\nsrGOCR\r\n@end\r\n", "@begin IO\n1\n14 0\nsrGOCR\n@end\n",
         "@end\r"},
        {"count 0 lists nothing", "0\n@end\n", "", "@end"},
        {"a location twice is listed once", "3\n14 0\nsrGOCR\n14 0\nx\n14 1\n\n@end\n",
         "@begin IO\n2\n14 0\nsrGOCR\n14 1\n\n@end\n", "@end"},
        {"a long shadow name keeps 99 characters", "1\n1 1\n" + longName + "\n@end\n",
         "@begin IO\n1\n1 1\n" + longName.substr(0, 99) + "\n@end\n", "@end"},
        {"an address above 16 bits keeps its low 16", "1\n65551 3\n\n@end\n",
         "@begin IO\n1\n15 1\n\n@end\n", "@end"},
        {"a count larger than the items stops at the end", "5\n14 0\n\n",
         "@begin IO\n1\n14 0\n\n@end\n", ""},
        {"no number", "@end\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewIO_Rabbit_Data data;
        // An item already in the list shows that loading replaces the content, even when the block
        // has a count of 0 or no number at all.
        data.items.push_back(std::make_unique<RabbitIOItem>(RabbitIOItem{7, false, "old"}));
        std::string next = loadBlock(data, c.afterBegin);
        EXPECT_EQ(saved(data), c.savedAgain);
        // An empty nextLine means the case does not check what remains in the stream.
        if (!c.nextLine.empty()) {
            EXPECT_EQ(next, c.nextLine);
        }
    }
}

TEST(IOWatchList, Z180Block) {
    ViewIO_Z180_Data data;
    // A Z180 item is a single line with just the address. Text after the number is ignored, and
    // the repeated 56 is dropped, so a count of 3 is saved as 2.
    EXPECT_EQ(loadBlock(data, "3\n56\n58 trailing\n56\n@end\n"), "@end");
    EXPECT_EQ(saved(data), "@begin IO\n2\n56\n58\n@end\n");
}

TEST(IOWatchList, RowTextsAndShadowNames) {
    IORowTexts t = ioRowTexts(IORegisterSet::Rabbit2000, 0x0E, false, 0xA5);
    EXPECT_EQ(t.address, "0E");
    EXPECT_EQ(t.hex, "A5");
    EXPECT_EQ(t.bin, "10100101");
    EXPECT_EQ(t.dec, "165");
    EXPECT_EQ(t.name, "GOCR");
    EXPECT_EQ(t.ie, "Int");
    // A value of -1 shows question marks in place of digits, twelve over the three number columns
    // together.
    t = ioRowTexts(IORegisterSet::Rabbit2000, 0x4000, true, -1);
    EXPECT_EQ(t.address, "4000");
    EXPECT_EQ(t.name, "Undefined");
    EXPECT_EQ(t.ie, "Ext");
    EXPECT_EQ(t.hex + t.dec + t.bin,
              "??????????"
              "??");
    EXPECT_EQ(ioRowTexts(IORegisterSet::Z180, 0x11, false, 3).name, "Undefined");
    EXPECT_EQ(ioRowTexts(IORegisterSet::Rabbit2000, 0x05, false, 3).bin, "00000011");

    EXPECT_EQ(shadowNameOf(IORegisterSet::Rabbit2000, 0x0E), "srGOCR");
    EXPECT_EQ(shadowNameOf(IORegisterSet::Rabbit2000, 0x00), "");  // GCSR reads back
    EXPECT_EQ(shadowNameOf(IORegisterSet::Rabbit2000, 0x1A), "");  // no register there
    EXPECT_EQ(shadowNameOf(IORegisterSet::Rabbit4000, 0x101), "srDMALR");
}

// The answers of the add and write dialogs go through the debugger's evaluator.
class IOAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        // Answering IDOK at once keeps a message box from waiting for a user. The responder is in
        // place before the debugger is created, so boxes raised during creation are recorded too.
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
    }
    void TearDown() override {
        delete Debugger::GetDebugger();
        // The responder captures this fixture, so it must be removed before the fixture is
        // destroyed.
        WMessageBox::SetResponder({});
    }
    std::vector<std::string> boxes;
};

TEST_F(IOAnswers, AddressListsOfNamesAndExpressions) {
    struct Case {
        const char* answer;
        bool internal;
        std::vector<uint16_t> addresses;
        size_t messages;
    };
    // Spaces and commas both separate entries, and empty entries are skipped. 0x12345 keeps its
    // low 16 bits, 0x2345. An entry that cannot be evaluated ends the list with one message but
    // keeps what came before: "1 nosuch 3" gives only 1.
    const std::vector<Case> cases = {
        {"GOCR, 0x10", true, {0x0E, 0x10}, 0},
        {"gcsr", true, {0x00}, 0},
        {"tacr 0x20+2,,PADR", true, {0xA4, 0x22, 0x30}, 0},
        {"0x4000", false, {0x4000}, 0},
        {"GOCR", false, {}, 1},  // no register names for external I/O
        {"0x12345", true, {0x2345}, 0},
        {"1 nosuch 3", true, {1}, 1},
        {"", true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Cleared for each case so that the count covers this answer alone.
        boxes.clear();
        EXPECT_EQ(parseIOAddressList(IORegisterSet::Rabbit2000, c.internal, c.answer), c.addresses);
        EXPECT_EQ(boxes.size(), c.messages);
    }
}

TEST_F(IOAnswers, WriteListsOfValuesAndCounts) {
    struct Case {
        const char* answer;
        std::vector<std::pair<int, int>> writes;
    };
    // Numbers are taken in pairs of value and count, whatever the commas. A count that is absent
    // or 0 becomes 1, so "7 2 9" writes 7 twice and 9 once. Values keep their low 8 bits, turning
    // 0x155 into 0x55. A count that cannot be evaluated drops its value too, so "7 nosuch" writes
    // nothing.
    const std::vector<Case> cases = {
        {"0x55 3", {{0x55, 3}}},
        {"0x55 0", {{0x55, 1}}},
        {"0x55", {{0x55, 1}}},
        {"0x155", {{0x55, 1}}},
        {"1 2, 3 4", {{1, 2}, {3, 4}}},
        {"7 2 9", {{7, 2}, {9, 1}}},
        {"7 nosuch", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::vector<std::pair<int, int>> writes;
        for (const IOWrite& w : parseIOWriteList(c.answer)) writes.push_back({w.value, w.count});
        EXPECT_EQ(writes, c.writes);
    }
}

}  // namespace
