// The input box with its remembered answers, and the byte buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/views/buffer.h"
#include "debugger/views/input_box.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

// Runs InputBox through scripted dialogs and checks what it returns, what it shows and what it
// remembers, then checks how Buffer grows, copies and empties. InputBox calls block until their
// dialog closes, so a test queues answer() first; the queued hook records the dialog's title,
// prompt, text and list, then clicks a button. The test reads those records after the call
// returns. Remembered answers live in the debugger's profile, where mru() reads them. Message
// boxes are answered with OK and their texts kept in boxes.
class InputBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        // A failure here ends SetUp and keeps the test body from running. TearDown still runs, and
        // deleting the null debugger does nothing.
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
        debugger = Debugger::GetDebugger();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
    }
    void TearDown() override {
        // The responder holds this fixture's pointer, so it is taken away before the fixture goes.
        WMessageBox::SetResponder({});
        delete debugger;
    }
    // Answers the next input box: the text typed into its field, then OK (or Cancel).
    void answer(const std::string& typed, bool ok = true, bool keepText = false) {
        // The arguments are captured by copy because the hook runs after answer() has returned,
        // once the dialog opens. The members, image among them, are read at that later time.
        wtesting::OnNextModal([=, this](WDialog& d) {
            shownTitle = d.GetText();
            auto* input = static_cast<WComboBox*>(wtesting::FindByName(d, "_input"));
            auto* prompt = wtesting::FindByName(d, "_prompt");
            ASSERT_NE(input, nullptr);
            ASSERT_NE(prompt, nullptr);
            shownPrompt = prompt->GetText();
            // Read before SetText below, so this is the text the box itself put into the field.
            shownText = input->GetText();
            shownList.clear();
            for (int i = 0; i < input->GetCount(); ++i) shownList.push_back(input->GetItemText(i));
            if (!keepText) input->SetText(typed);
            if (!image.empty()) wtesting::SaveImage(d, std::string(ORVANE_TEST_OUTPUT_DIR) + image);
            static_cast<WCommandButton*>(wtesting::FindByName(d, ok ? "OkButton" : "CancelButton"))
                ->Click();
        });
    }
    std::string mru(int i) {
        return debugger->profile.GetString("MRUtest", "MRU" + std::to_string(i), "", "WIN.INI");
    }

    Debugger* debugger = nullptr;
    std::vector<std::string> boxes;
    std::string shownTitle, shownPrompt, shownText, image;
    std::vector<std::string> shownList;
};

TEST_F(InputBoxTest, AConfirmedAnswerLosesItsBlanksAndCancelGivesNothing) {
    std::string text = "start";
    image = "/debugger-input-box.png";
    // The blanks typed around the text must not come back: seven characters go in, "abc" comes
    // out.
    answer("  abc  ");
    EXPECT_EQ(InputBox::GetString(nullptr, text, "Watch", "Enter watch expression", "MRUtest"), 1);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(shownTitle, "Watch");
    EXPECT_EQ(shownPrompt, "Enter watch expression");
    EXPECT_EQ(shownText, "start");
    image.clear();

    text = "kept?";
    answer("typed", false);
    // Cancel returns 2 rather than 1 and empties the caller's string, so the old "kept?" does not
    // survive.
    EXPECT_EQ(InputBox::GetString(nullptr, text, "Watch", "p", "MRUtest"), 2);
    EXPECT_EQ(text, "");
}

TEST_F(InputBoxTest, AnswersGoToTheTopOfTheirListAndTheOldestDropsOut) {
    // Fills all 20 places, with e0 the most recent at MRU0 and e19 the oldest at MRU19.
    for (int i = 0; i < 20; ++i)
        debugger->profile.SetString("MRUtest", "MRU" + std::to_string(i), "e" + std::to_string(i),
                                    "WIN.INI");
    std::string text;
    // An empty field shows the most recent answer; a text that is third moves to the top.
    answer("e2");
    ASSERT_EQ(InputBox::GetString(nullptr, text, "t", "p", "MRUtest"), 1);
    EXPECT_EQ(shownText, "e0");
    ASSERT_EQ(shownList.size(), 20u);
    // Moving e2 up from index 2 shifts just e0 and e1 down by one. Entries from e3 on keep their
    // places, so nothing drops out.
    EXPECT_EQ((std::vector<std::string>{mru(0), mru(1), mru(2), mru(3)}),
              (std::vector<std::string>{"e2", "e0", "e1", "e3"}));
    EXPECT_EQ(mru(19), "e19");

    text.clear();
    answer("new");
    ASSERT_EQ(InputBox::GetString(nullptr, text, "t", "p", "MRUtest"), 1);
    // A text not yet in the list pushes each entry down by one: e2 goes to index 1 and e18 from 18
    // to 19, which leaves no place for e19.
    EXPECT_EQ(mru(0), "new");
    EXPECT_EQ(mru(1), "e2");
    EXPECT_EQ(mru(19), "e18") << "e19, the oldest, is no longer written";

    // Cancel stores nothing.
    answer("other", false);
    InputBox::GetString(nullptr, text, "t", "p", "MRUtest");
    EXPECT_EQ(mru(0), "new");
}

TEST_F(InputBoxTest, AFirstKeyIsTypedIntoTheFieldButNotEnterOrBlank) {
    struct Case {
        int key;
        std::string shown;
    } cases[] = {{'7', "7"}, {'\r', "init"}, {' ', "init"}, {0, "init"}};
    for (const Case& c : cases) {
        std::string text = "init";
        // With keepText set, the empty string is not typed, and OK confirms whatever the box put
        // there.
        answer("", true, true);
        EXPECT_EQ(InputBox::GetString(nullptr, text, "t", "p", "", c.key), 1);
        // The key replaces the initial text instead of being added to it: '7' gives "7", not
        // "init7".
        EXPECT_EQ(shownText, c.shown) << c.key;
    }
}

TEST_F(InputBoxTest, AnAddressIsTheAnswerEvaluated) {
    // A number without prefix or suffix is decimal, so 100 + 28 gives 128. The last two cases fail
    // in different ways: one is confirmed but incomplete, the other is a good number that is
    // cancelled.
    struct Case {
        const char* typed;
        bool ok;
        bool confirmed;
        unsigned address;
    } cases[] = {
        {"0x1A2B", true, true, 0x1A2B}, {"1A2Bh", true, true, 0x1A2B},
        {"100 + 28", true, true, 128},  {"17 +", false, true, 5},
        {"0x10", false, false, 5},
    };
    for (const Case& c : cases) {
        // Starts at 5, which no good case evaluates to, so a failed call can be seen to leave the
        // address alone.
        unsigned address = 5;
        boxes.clear();
        answer(c.typed, c.confirmed);
        EXPECT_EQ(InputBox::GetAddress(nullptr, address, "MRUaddr", ""), c.ok) << c.typed;
        EXPECT_EQ(address, c.address) << c.typed;
        EXPECT_EQ(shownTitle, "Input");
        EXPECT_EQ(shownPrompt, "Enter address");
        // A message is due just when OK was clicked and evaluation failed; Cancel stays silent.
        EXPECT_EQ(!boxes.empty(), c.confirmed && !c.ok) << "the evaluator says why: " << c.typed;
    }
}

TEST(Buffer, GrowsInStepsOf64AndCopiesWhatItHolds) {
    Buffer b;
    EXPECT_EQ(b.data, nullptr);
    // Exactly 64 bytes fit into the first step; the 65th below takes the capacity to 128.
    for (int i = 0; i < 64; ++i) b.Append(uint8_t(i));
    EXPECT_EQ(b.capacity, 64);
    b.Append(64);
    EXPECT_EQ(b.length, 65);
    EXPECT_EQ(b.capacity, 128);
    for (int i = 0; i < 65; ++i) ASSERT_EQ(b.data[i], i);

    // The copy takes over length and capacity but has storage of its own.
    Buffer copy(b);
    EXPECT_EQ(copy.length, 65);
    EXPECT_EQ(copy.capacity, 128);
    EXPECT_NE(copy.data, b.data);
    EXPECT_EQ(std::memcmp(copy.data, b.data, 65), 0);

    Buffer text;
    text.Assign(std::string(70, 'x').c_str());
    EXPECT_EQ(text.length, 70);
    EXPECT_EQ(text.capacity, 128);
    text.Assign("ab");
    EXPECT_EQ(text.length, 2);
    EXPECT_EQ(text.capacity, 128) << "a shorter text keeps the storage";
    EXPECT_EQ(std::memcmp(text.data, "ab", 2), 0);
    // Unlike a shorter text, an empty one gives the storage up.
    text.Assign("");
    EXPECT_EQ(text.data, nullptr);
    EXPECT_EQ(text.length, 0);
    EXPECT_EQ(text.capacity, 0);

    Buffer empty;
    copy.Assign(empty);
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.capacity, 0);

    b.Allocate(0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.capacity, 0);
    // Allocate sets the length at once and rounds the capacity up to a multiple of 64: 129 gives 3
    // * 64 = 192.
    b.Allocate(129);
    EXPECT_EQ(b.length, 129);
    EXPECT_EQ(b.capacity, 192);
}

}  // namespace
