// The input box: the answer after OK is the text as typed (at most 100 characters), Cancel keeps
// the initial text, and the caption is "Input" unless the caller names one.
#include <gtest/gtest.h>

#include "ide/shell/input_box.h"
#include "platform/ui/testing.h"
#include "shell_test_support.h"

namespace {

// The cast is unchecked, so the id must be that of a command button. Both tests pass 103, whose
// click closes the box with the result 1.
WCommandButton* button(WDialog& d, int id) {
    return static_cast<WCommandButton*>(d.GetControl(id));
}

TEST(InputBoxDialog, OkTakesTheTextAsTypedUpToTheLimit) {
    wtesting::EnsureApplication();
    shell::InputBox box;
    box.prompt = "Enter new model name";
    box.answer = "old";
    std::string caption, prompt, initial;
    // The handler must be in place before Create, which runs the box and returns only after it has
    // closed. What the box showed is therefore copied into locals while it is open.
    wtesting::OnNextModal([&](WDialog& d) {
        caption = d.GetText();
        prompt = wtesting::FindByName(d, "_prompt")->GetText();
        WWindow* input = wtesting::FindByName(d, "_input");
        initial = input->GetText();
        // The initial "old" is cleared first, so that the answer can only hold what is typed next:
        // 12 + 120 = 132 characters, more than the box takes.
        input->SetText("");
        input->SetFocus();
        wtesting::TypeText(*input, "  two words " + std::string(120, 'x'));
        EXPECT_TRUE(wtesting::SaveImage(d, shelltest::outputFile("input-box.png")));
        button(d, 103)->Click();
    });
    ASSERT_TRUE(box.Create(nullptr));
    EXPECT_EQ(box.GetReturnValue(), 1);
    EXPECT_EQ(caption, "Input");
    EXPECT_EQ(prompt, "Enter new model name");
    EXPECT_EQ(initial, "old");
    // The opening part counts 12 characters with its outer spaces, so 88 of the 120 x's fit within
    // the 100 and the last 32 are dropped. The leading spaces must survive untrimmed.
    std::string expected = "  two words " + std::string(100 - 12, 'x');
    EXPECT_EQ(box.answer, expected);
}

TEST(InputBoxDialog, CancelAndEmptyAnswers) {
    wtesting::EnsureApplication();
    // An empty text accepted with OK is a real answer and replaces "initial", while a cancelled
    // change leaves it alone. The result, 1 or 0, tells the two apart.
    struct Case {
        std::string caption;
        std::string typed;
        bool ok;
        int result;
        std::string answer;
        std::string shownCaption;
    } cases[] = {
        {"Dunmark label", "", true, 1, "", "Dunmark label"},
        {"", "changed", false, 0, "initial", "Input"},
    };
    for (const Case& c : cases) {
        shell::InputBox box;
        box.caption = c.caption;
        box.answer = "initial";
        std::string shown;
        wtesting::OnNextModal([&](WDialog& d) {
            shown = d.GetText();
            wtesting::FindByName(d, "_input")->SetText(c.typed);
            if (c.ok)
                button(d, 103)->Click();
            else
                wtesting::PressKey(*wtesting::FindByName(d, "_input"), VK_ESCAPE);
        });
        ASSERT_TRUE(box.Create(nullptr));
        EXPECT_EQ(box.GetReturnValue(), c.result) << c.typed;
        EXPECT_EQ(box.answer, c.answer);
        EXPECT_EQ(shown, c.shownCaption);
    }
}

}  // namespace
