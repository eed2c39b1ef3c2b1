// The segment definition dialog: which address, bank and source controls a segment's placement
// leaves available, the OK checks of its name, source and alignment, and what reaches the record.
#include "ide/options/link_segment.h"

#include "dialog_test.h"
#include "tests/ide/options/options_test_support.h"

namespace {

using options::LinkSegment;
using S = LinkSegment;
using options_test::click;

// Holds one dialog and one record for a test, so that both carry over between several runs within
// it. Names of other segments have to be given to the dialog before a run.
class Segment : public options_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The defaults come first and the kind is set after them, so they cannot overwrite it.
        // They leave follow on, which the first test relies on.
        LinkSegment::SetDefaults(record);
        record.kind = project::kSegment;
    }
    // Hides the base class template of the same name, hence the qualified call inside. It returns
    // 1 when OK was accepted and 0 after Cancel.
    int Run(const std::function<void(LinkSegment&)>& work) {
        return DialogTest::Run<LinkSegment, project::FDX>(dialog, &record, work);
    }
    static bool enabled(LinkSegment& d, int id) { return d.Control(id)->IsEnabled(); }
    static std::string text(LinkSegment& d, int id) { return d.Control(id)->GetText(); }
    // Gives the control the focus and types into it, so the dialog reacts as it does to a user.
    // The tests that use SetText on an address raise the Change event by hand where they need that
    // reaction.
    static void type(LinkSegment& d, int id, const std::string& typed) {
        d.Control(id)->SetFocus();
        wtesting::TypeText(*d.Control(id), typed);
    }
    LinkSegment dialog;
    project::FDX record;
};

TEST_F(Segment, PlacementDecidesWhichAddressesCanBeGiven) {
    int result = Run([](LinkSegment& d) {
        // A new segment follows the previous one: no addresses at all.
        EXPECT_EQ(d.GetText(), "Define Brantel Segment");
        for (int id : {S::kStart, S::kAt, S::kRunat, S::kEndAddr, S::kNext, S::kLabel2, S::kLabel3,
                       S::kLabel4, S::kPhysEndLabel})
            EXPECT_FALSE(enabled(d, id)) << id;

        // Preceding: the logical start and run address only, and no banking.
        click(d.CheckBox(S::kPrecede));
        EXPECT_FALSE(d.CheckBox(S::kFollow)->GetCheck());
        EXPECT_TRUE(enabled(d, S::kStart));
        EXPECT_TRUE(enabled(d, S::kRunat));
        EXPECT_FALSE(enabled(d, S::kAt));
        EXPECT_FALSE(enabled(d, S::kEndAddr));
        EXPECT_FALSE(enabled(d, S::kBank));
        EXPECT_FALSE(enabled(d, S::kBanked));

        // Placed by address: the physical start and end exclude each other.
        click(d.CheckBox(S::kPrecede));
        type(d, S::kAt, "2000");
        EXPECT_FALSE(enabled(d, S::kEndAddr));
        // SetText is followed by an explicit Change event, which makes the dialog notice that the
        // physical start is empty and offer the end address again.
        d.NumberBox(S::kAt)->SetText("");
        d.NumberBox(S::kAt)->CallEventHandler(WEventId::Change);
        EXPECT_TRUE(enabled(d, S::kEndAddr));
        // Banked is chosen before the end address is typed, so that the fallback to Code can be
        // seen below.
        click(d.OptionButton(S::kBanked));
        EXPECT_TRUE(enabled(d, S::kBank));
        EXPECT_TRUE(enabled(d, S::kSamebank));
        type(d, S::kEndAddr, "3FFF");
        EXPECT_FALSE(enabled(d, S::kAt));
        EXPECT_EQ(text(d, S::kLabel2), "Logical end address");
        EXPECT_FALSE(enabled(d, S::kAlign));
        EXPECT_FALSE(enabled(d, S::kBank));
        EXPECT_FALSE(enabled(d, S::kSamebank));
        EXPECT_TRUE(d.OptionButton(S::kCode)->GetCheck());  // Banked fell back to Code

        // Next address: no physical start.
        d.NumberBox(S::kEndAddr)->SetText("");
        click(d.CheckBox(S::kNext));
        EXPECT_FALSE(enabled(d, S::kAt));
        EXPECT_FALSE(enabled(d, S::kLabel3));
        d.Button(S::kCancel)->Click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(record.follow);  // Cancel stored nothing
}

TEST_F(Segment, ASegmentWithBothPhysicalAddressesOpensWithNeither) {
    // With follow on, the addresses would be grey in any case; it is off so that the clash of the
    // two addresses is what the test sees.
    record.follow = false;
    record.segment = "IMPORTED";
    record.at = "001000";
    record.endAddr = "001FFF";
    Run([](LinkSegment& d) {
        EXPECT_EQ(d.GetText(), "Edit segment definition");
        EXPECT_EQ(text(d, S::kAt), "");
        EXPECT_EQ(text(d, S::kEndAddr), "");
        EXPECT_FALSE(enabled(d, S::kAt));
        // The two clicks turn Follow on and off again. That makes the dialog work out the address
        // controls afresh, and with both addresses empty it offers both.
        click(d.CheckBox(S::kFollow));
        click(d.CheckBox(S::kFollow));
        EXPECT_TRUE(enabled(d, S::kAt));
        EXPECT_TRUE(enabled(d, S::kEndAddr));
        d.Button(S::kOk)->Click();
    });
    // OK writes the emptied field back, so the 001000 of the record is gone although nobody edited
    // it.
    EXPECT_EQ(record.at, "");
}

TEST_F(Segment, NamesAreCheckedAndStoredInUpperCase) {
    // The second list is the one searched for duplicates: DATA1 is found only there and is still
    // refused. The first supplies the segments that can be moved or copied.
    dialog.SetSegmentNames({"CODE1"}, {"CODE1", "DATA1"});
    struct Case {
        const char* typed;
        const char* refusal;  // empty: accepted
    };
    // data1 is refused as DATA1, so the name is put into upper case before it is compared.
    const Case cases[] = {
        {"", "Segment name must be specified and contain alphanumeric or _ characters."},
        {"a-b", "Segment name must be specified and contain alphanumeric or _ characters."},
        {"two words", "Segment name must be specified and contain alphanumeric or _ characters."},
        {"data1", "Segment name \"DATA1\" already used in link specification"},
        {"my_seg2", ""},
    };
    for (const Case& c : cases) {
        boxes.clear();
        // An empty name makes each case a new segment. A name left over from an earlier case would
        // count as editing, and editing skips the duplicate check for its own name.
        record.segment.clear();
        const int result = Run([&](LinkSegment& d) {
            type(d, S::kSegment, c.typed);
            d.Button(S::kOk)->Click();
            // A refusal keeps the dialog open, so the run needs Cancel to end.
            if (*c.refusal) {
                EXPECT_TRUE(d.IsVisible()) << c.typed;
                d.Button(S::kCancel)->Click();
            }
        });
        if (*c.refusal) {
            ASSERT_EQ(boxes.size(), 1u) << c.typed;
            EXPECT_EQ(boxes[0].text, c.refusal);
            EXPECT_EQ(boxes[0].style & MB_ICONSTOP, unsigned(MB_ICONSTOP));
        } else {
            EXPECT_EQ(result, 1);
            // The streamed text is evaluated only when the check fails, that is when there is a
            // box to read.
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
            EXPECT_EQ(record.segment, "MY_SEG2");
        }
    }
    // Editing keeps its own name without the check.
    record.segment = "DATA1";
    EXPECT_EQ(Run([](LinkSegment& d) { d.Button(S::kOk)->Click(); }), 1);
}

TEST_F(Segment, AlignmentMustBeAPowerOfTwo) {
    struct Case {
        const char* align;
        bool refused;
    };
    // Plain digits are hexadecimal and # marks a decimal number. 100 is 256 and passes, while #64
    // passes as 64; read as hexadecimal it would be 100 and no power of two. 12 is 18 and is
    // refused. An empty field means no alignment and is accepted.
    const Case cases[] = {{"0", true},    {"6", true},    {"12", true},
                          {"100", false}, {"#64", false}, {"", false}};
    for (const Case& c : cases) {
        boxes.clear();
        record.segment = "S";
        record.align = c.align;
        const int result = Run([&](LinkSegment& d) {
            d.Button(S::kOk)->Click();
            // After a refusal the dialog is still visible and Cancel ends the run with 0, the
            // result expected below for a refused value.
            if (d.IsVisible()) d.Button(S::kCancel)->Click();
        });
        EXPECT_EQ(result, c.refused ? 0 : 1) << c.align;
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Segment alignment must not be 0 and must be a power of 2.");
        }
    }
}

TEST_F(Segment, AMovedOrCopiedSegmentNamesItsSource) {
    // No previous segment: neither can be chosen.
    dialog.SetSegmentNames({}, {});
    Run([](LinkSegment& d) {
        EXPECT_FALSE(enabled(d, S::kAlias));
        EXPECT_FALSE(enabled(d, S::kCopy));
        d.Button(S::kCancel)->Click();
    });

    dialog.SetSegmentNames({"CODE1", "DATA1"}, {"CODE1", "DATA1"});
    record.segment = "NEWSEG";
    const int result = Run([this](LinkSegment& d) {
        // Choosing Copy enables the source list but selects nothing in it, so the first OK is
        // refused.
        click(d.CheckBox(S::kCopy));
        EXPECT_TRUE(enabled(d, S::kAliasOrCopy));
        d.Button(S::kOk)->Click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Moved or copied segment name must be selected.");
        d.ComboBox(S::kAliasOrCopy)->SetSelected(1);
        // Alias and Copy exclude each other: choosing one clears the other, and the source
        // selected before is kept.
        click(d.CheckBox(S::kAlias));
        EXPECT_FALSE(d.CheckBox(S::kCopy)->GetCheck());
        d.Button(S::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(record.alias);
    EXPECT_FALSE(record.copy);
    // Both the name and the index of the source are stored. Index 1 is DATA1 in the list given
    // above.
    EXPECT_EQ(record.sourceSegment, "DATA1");
    EXPECT_EQ(record.aliasOrCopy, 1);

    // Opened again, the source is selected by its name.
    Run([](LinkSegment& d) {
        // This run starts from the record that the previous one stored.
        EXPECT_EQ(d.ComboBox(S::kAliasOrCopy)->GetSelected(), 1);
        EXPECT_TRUE(enabled(d, S::kAliasOrCopy));
        EXPECT_TRUE(wtesting::SaveImage(d, OutputFile("link-segment.png")));
        EXPECT_EQ(wtesting::LayoutFaults(d), std::vector<std::string>{});
        d.Button(S::kCancel)->Click();
    });
}

TEST_F(Segment, TheGroupIsDecimal) {
    record.segment = "S";
    record.follow = false;
    int result = Run([](LinkSegment& d) {
        // Read as hexadecimal, 10 would be 16; the value 10 shows that the group uses another base
        // than the addresses.
        d.NumberBox(S::kGroup)->SetText("10");
        EXPECT_EQ(d.NumberBox(S::kGroup)->GetValue(), 10u);
        d.NumberBox(S::kStart)->SetText("4000");
        d.Button(S::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    // The group is stored as typed, without the leading zeros that the start address gets.
    EXPECT_EQ(record.group, "10");
    EXPECT_EQ(record.start, "004000");  // redisplayed with six digits
}

}  // namespace
