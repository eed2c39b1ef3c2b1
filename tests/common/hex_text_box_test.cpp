/*
 * Runs a small modal dialog with two number fields and works it through simulated keys and focus
 * changes. The fields load their text from a record, and OK writes text and value back only if
 * both are accepted. Create returns once the dialog is dismissed, so each test first queues its
 * steps with OnNextModal and looks at the record afterwards. A refused field gets the focus back
 * through a posted event, which is why events are processed before the focus is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex_text_box.h"
#include "platform/ui/form.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

struct AddressFDX {
    std::string addressText = "4000";
    uint32_t address = 0x4000;
    // The text 10 goes with the value 16, as in hexadecimal. The size field reads radix 10, so a
    // stored 10 proves that the text was converted again.
    std::string sizeText = "10";
    uint32_t size = 16;
};

enum { kAddress = 102, kSize = 104, kOk = 105, kCancel = 106 };

WDialogTemplate addressTemplate() {
    WDialogTemplate t;
    t.caption = "Dump memory";
    t.cx = 160;
    t.cy = 64;
    t.controls = {
        {WControlKind::Label, 101, "&Address:", 7, 9, 40, 8, 0},
        {WControlKind::TextBox, kAddress, "", 50, 7, 60, 12, 0},
        {WControlKind::Label, 103, "&Size:", 7, 27, 40, 8, 0},
        {WControlKind::TextBox, kSize, "", 50, 25, 60, 12, 0},
        {WControlKind::CommandButton, kOk, "OK", 50, 44, 45, 14, BS_DEFPUSHBUTTON},
        {WControlKind::CommandButton, kCancel, "Cancel", 103, 44, 45, 14, BS_CANCEL},
    };
    return t;
}

class AddressDialog : public WDialog {
public:
    explicit AddressDialog(AddressFDX* record) : record_(record) {
        // Source, target and radix must be set before FDXInitializeControls loads the fields; the
        // size would otherwise be read in the wrong radix.
        AddEventHandler(WEventId::Create, [this](WEventData&) {
            address.Create(this, kAddress);
            address.SetDataSource(&record_->addressText);
            address.SetDataTarget(&record_->address);
            address.SetDigits(4);
            size.Create(this, kSize);
            size.SetRadix(10);
            size.SetDataSource(&record_->sizeText);
            size.SetDataTarget(&record_->size);
            CreateControls();
            FDXInitializeControls();
            GetControl(kOk)->AddEventHandler(WEventId::Click, [this](WEventData&) {
                // A refused number makes the update fail, and the dialog then stays open.
                if (FDXUpdateControls()) Dismiss(1);
                return true;
            });
            // Cancel skips the update, so the record keeps its old contents.
            GetControl(kCancel)->AddEventHandler(WEventId::Click,
                                                 [this](WEventData&) { return Dismiss(0), true; });
            return false;
        });
        AddEventHandler(WEventId::Destroy,
                        [this](WEventData&) { return DeleteOwnedControls(), false; });
    }
    HexTextBox address;
    HexTextBox size;

private:
    // Not owned: the fields keep pointers into the record, so it must outlive the dialog.
    AddressFDX* record_;
};

class HexTextBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes_.push_back(r);
            return IDOK;
        });
    }
    void TearDown() override { WMessageBox::SetResponder({}); }

    // Replaces the field's text as the user would.
    static void retype(HexTextBox& box, const std::string& text) {
        box.SetFocus();
        // Selecting and deleting first matters for an empty entry, where typing nothing would
        // leave the old text in place.
        box.SelectAll();
        wtesting::PressKey(box, VK_DELETE);
        wtesting::TypeText(box, text);
    }

    std::vector<WMessageBoxRequest> boxes_;
};

TEST_F(HexTextBoxTest, ANumberConfirmedWithEnterReachesTheRecord) {
    AddressFDX record;
    AddressDialog dialog(&record);
    wtesting::OnNextModal([&](WDialog&) {
        retype(dialog.address, "1F");
        EXPECT_TRUE(wtesting::SaveImage(dialog, ORVANE_TEST_OUTPUT_DIR "/hex_text_box.png"));
        wtesting::PressKey(dialog.address, VK_RETURN);  // the focus never left the field
    });
    ASSERT_TRUE(dialog.Create(nullptr, addressTemplate()));
    EXPECT_EQ(dialog.GetReturnValue(), 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(record.address, 0x1Fu);
    EXPECT_EQ(record.addressText, "001F");  // redisplayed in four digits before it was stored
    EXPECT_EQ(record.size, 10u);            // the second field was loaded and stored in radix 10
}

TEST_F(HexTextBoxTest, OverflowAndTrailingTextAreRefusedOnEnter) {
    // One number is beyond 32 bits, two are followed by other text and one has a sign. The field
    // refuses trailing text although parseNumber alone would ignore it.
    for (const char* bad : {"FFFFFFFF1", "12 34", "1.5", "-5"}) {
        boxes_.clear();
        AddressFDX record;
        AddressDialog dialog(&record);
        bool stillOpen = false;
        wtesting::OnNextModal([&](WDialog& d) {
            retype(dialog.address, bad);
            wtesting::PressKey(dialog.address, VK_RETURN);
            wtesting::ProcessEvents();
            stillOpen = d.IsRunning() && d.IsVisible();
            EXPECT_TRUE(dialog.address.HasFocus()) << bad;  // given back by the posted user event
            // A good number is needed to close the dialog, since Create does not return while the
            // entry is refused.
            retype(dialog.address, "2000");
            wtesting::PressKey(dialog.address, VK_RETURN);
        });
        ASSERT_TRUE(dialog.Create(nullptr, addressTemplate()));
        EXPECT_TRUE(stillOpen) << bad;
        ASSERT_EQ(boxes_.size(), 1u) << bad;
        EXPECT_EQ(
            boxes_[0].text,
            std::string("Bad digit, digit >= radix or bad character in number \"") + bad + "\"");
        EXPECT_EQ(boxes_[0].style, unsigned(MB_ICONHAND | MB_OK));
        EXPECT_EQ(record.address, 0x2000u) << bad;
    }
}

TEST_F(HexTextBoxTest, LeavingTheFieldChecksAndRedisplays) {
    AddressFDX record;
    AddressDialog dialog(&record);
    std::vector<std::string> shown;
    wtesting::OnNextModal([&](WDialog& d) {
        // 1F is filled up to four digits, 12345 is longer and is not cut, an empty field stays
        // empty, and #20 is decimal 20, shown as 0014.
        for (const char* entry : {"1F", "12345", "001F", "", "#20"}) {
            retype(dialog.address, entry);
            dialog.size.SetFocus();  // Tab away
            wtesting::ProcessEvents();
            shown.push_back(dialog.address.GetText());
        }
        retype(dialog.size, "20");
        dialog.address.SetFocus();
        wtesting::ProcessEvents();
        shown.push_back(dialog.size.GetText());  // radix 10 but no digits set: left as typed
        EXPECT_TRUE(boxes_.empty());

        retype(dialog.address, "xyz");
        dialog.size.SetFocus();
        wtesting::ProcessEvents();
        EXPECT_EQ(boxes_.size(), 1u);  // once, although the box itself takes the focus
        EXPECT_TRUE(dialog.address.HasFocus());
        EXPECT_EQ(dialog.address.GetValue(), 0u);
        // Dismissed directly, because OK would refuse the bad entry that is still in the field.
        d.Dismiss(0);
    });
    ASSERT_TRUE(dialog.Create(nullptr, addressTemplate()));
    EXPECT_EQ(shown, (std::vector<std::string>{"001F", "12345", "001F", "", "0014", "20"}));
}

TEST_F(HexTextBoxTest, CancellingWithABadEntryShowsNothing) {
    AddressFDX record;
    AddressDialog dialog(&record);
    wtesting::OnNextModal([&](WDialog&) {
        retype(dialog.address, "zz");
        wtesting::PressKey(dialog.address, VK_ESCAPE);
    });
    ASSERT_TRUE(dialog.Create(nullptr, addressTemplate()));
    // Lets a late check run before the boxes are counted; otherwise a message still waiting would
    // be missed.
    wtesting::ProcessEvents();
    EXPECT_EQ(dialog.GetReturnValue(), 0);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(record.address, 0x4000u);
    EXPECT_EQ(record.addressText, "4000");
}

TEST_F(HexTextBoxTest, RadixTenWithDigitsRedisplaysInHexadecimal) {
    AddressFDX record;
    AddressDialog dialog(&record);
    std::string shown;
    wtesting::OnNextModal([&](WDialog& d) {
        // The radix governs only how the entry is read. With four digits set, decimal 20 is shown
        // again as 0014.
        dialog.address.SetRadix(10);
        retype(dialog.address, "20");
        dialog.size.SetFocus();
        wtesting::ProcessEvents();
        shown = dialog.address.GetText();
        d.Dismiss(0);
    });
    ASSERT_TRUE(dialog.Create(nullptr, addressTemplate()));
    EXPECT_EQ(shown, "0014");
}

}  // namespace
