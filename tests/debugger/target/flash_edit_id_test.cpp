// The ID-block editor as the user fills it in, and the product list file it keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/target/flash_edit_id.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

// Binary mode keeps the line ends as they are in the file, which the exact comparisons need. A
// file that cannot be opened gives an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A block as a board of the board maker carries it: its MAC, one flash device of 512K.
TarnwickIDBlock boardBlock() {
    // The braces zero every field, so what is not set below, such as the second MAC address and
    // the second flash device, reads as zero. Several tests rely on that.
    TarnwickIDBlock b{};
    std::memcpy(b.magic, "TIBM", 4);
    b.length = 39;
    b.vendorID = 1;
    b.productID = 0x0101;
    const uint8_t mac[6] = {0x00, 0x90, 0xC2, 0xAB, 0xCD, 0xEF};
    std::memcpy(b.mac1, mac, 6);
    b.flash1ID = 0x01BF;
    b.flash1SizeK = 512;
    b.flash1Sectors = 64;
    // Comes last because the checksum covers the fields set above; a later change to one of them
    // would leave it stale.
    idBlockSetChecksum(&b);
    return b;
}

// Gives each test a folder without a product list and a responder that logs the boxes. The tests
// drive the real dialog by control number: 106 is the product box, 127 accepts and 128 cancels.
class IdBlockEditor : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        folder = std::filesystem::current_path().string();
        // The folder is the working directory and outlives a test, so a list written by an earlier
        // one is removed first. Removing a file that is not there is no error.
        std::filesystem::remove(folder + "/" + productlist::kFileName);
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            // Caption and the first 30 characters of the text, which is why the expected strings
            // in the tests break off in the middle of a word.
            boxes.push_back(r.caption + ": " + r.text.substr(0, 30));
            return answer;
        });
    }
    void TearDown() override { WMessageBox::SetResponder({}); }

    static WControl* control(WDialog& d, int id) { return d.GetControl(id); }
    static void click(WDialog& d, int id) {
        // The cast is unchecked, so the number passed must belong to a command button.
        static_cast<WCommandButton*>(d.GetControl(id))->Click();
    }
    static WCheckBox* check(WDialog& d, int id) {
        return static_cast<WCheckBox*>(d.GetControl(id));
    }

    // Runs the editor on the block; `inside` acts in it. Answers the dialog's result, or -1 when
    // the dialog was still open after `inside` (it is then cancelled).
    int edit(TarnwickIDBlock& block, const std::function<void(WDialog&)>& inside,
             bool cancel = true) {
        FlashEditID editor;
        editor.folder = folder;
        editor.SetBlock(&block, cancel);
        bool stayed = false;
        // Must be registered before EditBlock, which does not return until the dialog has closed.
        // The callback runs inside that call.
        wtesting::OnNextModal([&](WDialog& d) {
            inside(d);
            if (d.IsVisible()) {
                stayed = true;
                // Without this a dialog that refused its input would keep EditBlock waiting for
                // ever. `stayed` then turns the result into -1, so a refusal cannot be mistaken
                // for a plain cancel.
                d.Dismiss(0);
            }
        });
        int result = editor.EditBlock(nullptr);
        return stayed ? -1 : result;
    }

    std::string folder;
    std::vector<std::string> boxes;
    WMessageBoxReturn answer = IDOK;
};

TEST_F(IdBlockEditor, WithoutAListFileTheBuiltInListIsShownAndWritten) {
    TarnwickIDBlock block = boardBlock();
    int entries = 0;
    std::string product, first;
    edit(block, [&](WDialog& d) {
        auto* combo = static_cast<WComboBox*>(control(d, 106));
        entries = combo->GetCount();
        first = combo->GetItemText(0);
        product = combo->GetText();
        EXPECT_TRUE(wtesting::SaveImage(d, ORVANE_TEST_OUTPUT_DIR "/flash_edit_id.png"));
        // The dialog is cancelled, yet the list file is expected below: writing the list does not
        // depend on accepting the block.
        click(d, 128);
    });
    EXPECT_EQ(entries, 102);
    EXPECT_EQ(first, "BL1810 - 14MHz single-board computer");
    EXPECT_EQ(product, "BL1800");  // 0101 is found by its ID
    std::string file = readText(folder + "/productlist.orvane");
    const std::string start =
        ";\n; Product ID numbers, name and description can be added to this file.\n; The "
        "format MUST be precisely followed!\n;\n\"BL1810\",\"0100\",\"14MHz single-board "
        "computer\"\n\"BL";
    EXPECT_EQ(file.substr(0, start.size()), start);
    EXPECT_NE(file.find("\n\"BL1800\",\"0101\",\"29MHz single-board computer\"\n"),
              std::string::npos);
    // Read back, the file gives the same list.
    std::vector<PID> read;
    ASSERT_TRUE(productlist::load(folder, read));
    ASSERT_EQ(read.size(), 102u);
    EXPECT_EQ(read[101].name, "RCM3820A");
    EXPECT_TRUE(read[0].copied);
}

// `used` is what load must answer, `names` holds prefixes of the first entries and `count` is the
// size of the whole list in the editor, built-in entries included.
struct ListFileCase {
    const char* name;
    std::string text;
    bool used;
    std::vector<std::string> names;  // the first entries of the list
    size_t count;
};

TEST_F(IdBlockEditor, AListFileIsReadUpToItsFirstBadLine) {
    const std::string longLine = "\"X\",\"0001\",\"" + std::string(1100, 'd') + "\"\n";
    // A file read to its end replaces the built-in list. One that breaks off keeps its good
    // entries in front of the built-in 102: the four-field case keeps A1, loses C after the bad
    // line and shows 1 + 102 = 103. The long line has 1113 characters.
    const ListFileCase cases[] = {
        {"quotes of both kinds and blanks",
         "; ours\n\n 'SIM A' , \"7F00\",Simulated\n",
         true,
         {"SIM - Simulated"},
         1},
        {"four fields end the reading",
         "\"A1\",\"00AA\",\"one\"\nB,00BB,two,three\n\"C\",\"00CC\",\"lost\"\n",
         false,
         {"A1", "BL1810"},
         103},
        {"two fields end it too", "A,0001\n", false, {"BL1810"}, 102},
        {"a line longer than 1023 characters", longLine, false, {"BL1810"}, 102},
    };
    for (const ListFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before load reads it.
        std::ofstream(folder + "/productlist.orvane", std::ios::binary) << c.text;
        std::vector<PID> list;
        EXPECT_EQ(productlist::load(folder, list), c.used);
        TarnwickIDBlock block = boardBlock();
        std::vector<std::string> shown;
        edit(block, [&](WDialog& d) {
            auto* combo = static_cast<WComboBox*>(control(d, 106));
            for (int i = 0; i < combo->GetCount(); ++i) shown.push_back(combo->GetItemText(i));
            click(d, 128);
        });
        // An assertion, not an expectation, because the loop below indexes `shown` and must not
        // run past a list that came out too short.
        ASSERT_EQ(shown.size(), c.count);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(shown[i].substr(0, c.names[i].size()), c.names[i]);
        // A damaged file is replaced by the list the editor showed.
        std::vector<PID> again;
        EXPECT_TRUE(productlist::load(folder, again));
        EXPECT_EQ(again.size(), c.count);
    }
}

TEST_F(IdBlockEditor, ProductNamesComeFromTheListOrTheBuiltInOnes) {
    EXPECT_EQ(FlashEditID::ProductName(0x0100, folder), "BL1810 - 14MHz single-board computer");
    EXPECT_EQ(FlashEditID::ProductName(0x0601, folder).substr(0, 10), "RABLINK - ");  // the first
    EXPECT_EQ(FlashEditID::ProductName(0x7777, folder), "");
    EXPECT_FALSE(std::filesystem::exists(folder + "/productlist.orvane"));  // not written
    // A list file takes the place of the built-in names, so 0100h is no longer found afterwards.
    // The lines below also show that the name ends at its first blank, with "SIM3000A board"
    // becoming SIM3000A, and that the ID may be written in small letters.
    std::ofstream(folder + "/productlist.orvane") << "\"SIM3000A board\",\"7f00\",\"Simulated\"\n";
    EXPECT_EQ(FlashEditID::ProductName(0x7F00, folder), "SIM3000A - Simulated");
    EXPECT_EQ(FlashEditID::ProductName(0x0100, folder), "");
}

// One text typed into the product box, the answer given to whatever box appears, and what must
// come of it. With a result of -1 the product ID expected is the one the block started with.
struct ProductCase {
    const char* typed;
    WMessageBoxReturn answer;
    int result;  // -1: the dialog stays open
    uint16_t productID;
    std::vector<std::string> boxes;
};

TEST_F(IdBlockEditor, TheProductIsANumberOrANameOfTheList) {
    const std::string info = "ID block: Note that changes made to the ";
    // A number in the list is taken as it is. 1234 is not in it and needs a Yes, while ABCD is
    // refused outright. A name matches without regard to case, and what follows it is ignored:
    // "bl2000 - anything" gives 0800h.
    const ProductCase cases[] = {
        {"0101", IDOK, 1, 0x0101, {info}},
        {"0B01", IDOK, 1, 0x0B01, {info}},
        {"ABCD", IDOK, -1, 0x0101, {"Product ID: The product ID entered must be"}},
        {"1234", IDNO, -1, 0x0101, {"Product ID: The numeric product ID is cust"}},
        {"1234", IDYES, 1, 0x1234, {"Product ID: The numeric product ID is cust", info}},
        {"bl2000 - anything", IDOK, 1, 0x0800, {info}},
        {"rcm3750a", IDOK, 1, 0x1F04, {info}},  // the first of the two of that name
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        // The same answer serves all boxes of a case, so the Yes to the custom number also answers
        // the note that follows it.
        answer = c.answer;
        TarnwickIDBlock block = boardBlock();
        int result = edit(block, [&](WDialog& d) {
            control(d, 106)->SetText(c.typed);
            click(d, 127);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(uint16_t(block.productID), c.productID);
        EXPECT_EQ(boxes, c.boxes);
    }
}

TEST_F(IdBlockEditor, TheBoxesStartFromTheBlock) {
    TarnwickIDBlock block = boardBlock();
    // A vendor of 0 is shown as 1, and accepting the dialog stores that 1 in the block although
    // the box is disabled.
    block.vendorID = 0;
    // The first three bytes are erased flash. The editor treats such an address as one with the
    // issued prefix: the box is ticked, only 123456 is shown, and OK writes 00 90 C2 in front of
    // it.
    const uint8_t erased[6] = {0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56};
    std::memcpy(block.mac2, erased, 6);
    block.flash2ID = 0x01B7;
    block.flash2SizeK = 256;  // no sectors: no sector size to show
    std::vector<std::string> texts;
    bool vendorEnabled = true, cancelShown = false;
    edit(
        block,
        [&](WDialog& d) {
            // The order of these numbers is the order of the expected texts below. 117 is the
            // sector size worked out from the two before it: 512K in 64 sectors gives 8192.
            for (int id : {104, 110, 112, 114, 115, 116, 117, 119, 120, 121, 122})
                texts.push_back(control(d, id)->GetText());
            texts.push_back(check(d, 109)->GetCheck() ? "ticked" : "clear");
            texts.push_back(check(d, 111)->GetCheck() ? "ticked" : "clear");
            vendorEnabled = control(d, 104)->IsEnabled();
            cancelShown = control(d, 128)->IsVisible();
            click(d, 127);
        },
        false);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"1", "ABCDEF", "123456", "01BF", "512k", "64", "8192",
                                        "01B7", "256k", "0", "", "ticked", "ticked"}));
    EXPECT_FALSE(vendorEnabled);
    EXPECT_FALSE(cancelShown);
    const uint8_t issued[6] = {0x00, 0x90, 0xC2, 0x12, 0x34, 0x56};
    EXPECT_EQ(std::memcmp(block.mac2, issued, 6), 0);
    EXPECT_EQ(block.vendorID, 1);
}

TEST_F(IdBlockEditor, OkKeepsTheVendorIdItShows) {
    struct Case {
        uint8_t vendor;
        const char* shown;
    };
    // The vendor is shown in hexadecimal without leading zeros, and must be read back the same
    // way: taken as decimal, the "10" shown for 10h would come back as 0Ah.
    const Case cases[] = {{2, "2"}, {9, "9"}, {10, "A"}, {0x10, "10"}, {0x7F, "7F"}, {0xFF, "FF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TarnwickIDBlock block = boardBlock();
        block.vendorID = c.vendor;
        std::string shown;
        int result = edit(block, [&](WDialog& d) {
            shown = control(d, 104)->GetText();
            click(d, 127);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(block.vendorID, c.vendor);
    }
}

TEST_F(IdBlockEditor, MacAddressesAreTypedWholeOrAfterTheIssuedPrefix) {
    TarnwickIDBlock block = boardBlock();
    std::string afterUntick, typed;
    int result = edit(block, [&](WDialog& d) {
        control(d, 110)->SetText("123456");  // after the ticked prefix
        check(d, 111)->SetCheck(false);
        // The click handler is called by hand after the state is changed, since it is the handler
        // that must rebuild the address box.
        check(d, 111)->CallEventHandler(WEventId::Click);
        // Unticking turns the six-digit box into one for the whole address: the prefix 0090C2
        // moves into the text, followed by the six zeros of the block's empty second address.
        afterUntick = control(d, 112)->GetText();
        control(d, 112)->SetFocus();
        // Selecting everything first makes the typed text replace the twelve digits in the box.
        // The keys go through the control one by one, so its filter sees the "g".
        static_cast<WTextBox*>(control(d, 112))->SelectAll();
        wtesting::TypeText(d, "02g0a1b2c3d4");
        typed = control(d, 112)->GetText();
        click(d, 127);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(afterUntick, "0090C2000000");
    EXPECT_EQ(typed, "0200a1b2c3d4");  // a character that is no digit becomes 0
    const uint8_t mac1[6] = {0x00, 0x90, 0xC2, 0x12, 0x34, 0x56};
    const uint8_t mac2[6] = {0x02, 0x00, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(std::memcmp(block.mac1, mac1, 6), 0);
    EXPECT_EQ(std::memcmp(block.mac2, mac2, 6), 0);

    // Too few digits: message 145, and the block is not touched.
    boxes.clear();
    TarnwickIDBlock before = block;
    result = edit(block, [&](WDialog& d) {
        // Five digits where six are needed. The block is compared whole with its copy, so a
        // refused OK may not leave even a part of the entries behind.
        control(d, 110)->SetText("12345");
        click(d, 127);
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Bad data: Please enter valid MAC address"});
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
}

TEST_F(IdBlockEditor, TheTcpIpKitLocksTheMacAddresses) {
    TarnwickIDBlock block = boardBlock();
    TarnwickIDBlock before = block;
    bool macEnabled = true, locked = false;
    std::string shown;
    // Built here and not through edit(), because the test asks the editor itself whether the
    // addresses are locked while the dialog is open.
    FlashEditID editor;
    editor.folder = folder;
    editor.SetBlock(&block, true);
    wtesting::OnNextModal([&](WDialog& d) {
        auto* combo = static_cast<WComboBox*>(control(d, 106));
        int op6600 = -1;
        for (int i = 0; i < combo->GetCount(); ++i)
            if (combo->GetItemText(i).rfind("OP6600 - ", 0) == 0) op6600 = i;
        ASSERT_GE(op6600, 0);
        // The Select event carries the index of the entry, so the handler is called as if the user
        // had picked it. Pending events are then run before the boxes are read.
        WEventData chosen;
        chosen.wParam = op6600;
        combo->CallEventHandler(WEventId::Select, chosen);
        wtesting::ProcessEvents();
        shown = combo->GetText();
        // One of the two controls still enabled is enough to make this true, so the later
        // EXPECT_FALSE covers both the address box and its tick.
        macEnabled = control(d, 110)->IsEnabled() || control(d, 109)->IsEnabled();
        locked = editor.MacLocked();
        click(d, 127);
    });
    EXPECT_EQ(editor.EditBlock(nullptr), 1);
    EXPECT_EQ(shown, "OP6600");
    EXPECT_FALSE(macEnabled);
    EXPECT_TRUE(locked);
    EXPECT_EQ(uint16_t(block.productID), 0x0300);
    EXPECT_EQ(std::memcmp(block.mac1, before.mac1, 6), 0);  // neither edited nor read back
}

}  // namespace
