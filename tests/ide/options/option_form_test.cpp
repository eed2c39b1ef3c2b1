// The form pattern over a small record: which record a Create edits, the OK walk page by page,
// Cancel, a removed tab, a bad number, and a page that is built again.
#include "ide/options/option_form.h"

#include "dialog_test.h"

namespace {

using K = WControlKind;
using options::ControlLayout;
using options::FormLayout;

// The record both pages edit. Its starting values differ from what the tests enter, so a field
// that was stored can be told from one left alone. The last member is not shown in a control; it
// only steers the second page's check.
struct Sample {
    bool flag = false;
    std::string name = "unset";
    std::uint32_t choice = 0;
    std::string numberText;
    std::uint32_t number = 0;
    bool objectOnSecond = false;
};

class FirstPage : public options::OptionPage<Sample> {
public:
    const FormLayout& Form() const override {
        // Built on the first call and shared from then on, which keeps the returned reference
        // valid. The name box ends with help id 2, style 0 and a limit of 8 characters for typing.
        static const FormLayout layout{"sampleFirst",
                                   "First",
                                   200,
                                   100,
                                   {{K::CheckBox, 101, "flag", "Flag", 10, 10, 100, 10, 1},
                                    {K::TextBox, 102, "name", "", 10, 30, 100, 12, 2, 0, 8}}};
        return layout;
    }
    // Fills the page's own record when the page is created alone without one. Inside the dialog
    // the name comes from PrepareDefault instead.
    void SetDefaults(Sample& r) override {
        r.flag = true;
        r.name = "first";
    }

protected:
    // Ties the controls to the record's fields by address, so the record has to outlive the page's
    // use of it.
    void Bind(Sample& r) override {
        CheckBox(101)->SetDataSource(&r.flag);
        TextBox(102)->SetDataSource(&r.name);
    }
};

class SecondPage : public options::OptionPage<Sample> {
public:
    const FormLayout& Form() const override {
        // WS_GROUP on the first button starts the group, so the two option buttons exclude each
        // other. The closing true belongs to the number box, which the tests find as a HexTextBox.
        static const FormLayout layout{
            "sampleSecond",
            "Second",
            200,
            100,
            {{K::OptionButton, 101, "one", "One", 10, 10, 100, 10, 3, WS_GROUP},
             {K::OptionButton, 102, "two", "Two", 10, 24, 100, 10, 4},
             {K::TextBox, 103, "number", "", 10, 40, 60, 12, 5, 0, 0, nullptr, true}}};
        return layout;
    }
    // Returning true is an objection: the OK walk stops here and the dialog stays open. The call
    // is counted first, so a refusal counts too.
    bool OnOkCheck() override {
        ++asked;
        return record->objectOnSecond;
    }
    // Static because the dialog makes its pages itself. The count carries over between tests, so a
    // test sets it to 0 before relying on it.
    static inline int asked = 0;  // OK checks over every second page

protected:
    void Bind(Sample& r) override {
        // Both buttons share one field, each with its own number: a choice of 2 opens with the
        // second checked, and checking the first makes OK store 1.
        OptionButton(101)->SetDataSource(&r.choice, 1);
        OptionButton(102)->SetDataSource(&r.choice, 2);
        NumberBox(103)->SetDataSource(&r.numberText);
        // One box fills two fields: the text as typed and its hexadecimal value, so 1F is kept as
        // text and also stored as 31.
        NumberBox(103)->SetDataTarget(&r.number);
    }
};

class SampleDialog : public options::OptionDialog<Sample> {
public:
    const FormLayout& Form() const override {
        static const FormLayout layout{"SampleDialog",
                                   "Sample Options",
                                   240,
                                   150,
                                   {{K::TabControl, 101, "tabctrl_1", "", 4, 4, 232, 120},
                                    {K::CommandButton, 102, "OkButton", "OK", 120, 130, 50, 14,
                                     options::kHelpOk, BS_DEFPUSHBUTTON},
                                    {K::CommandButton, 103, "CancelButton", "Cancel", 180, 130, 50,
                                     14, options::kHelpCancel, BS_CANCEL}}};
        return layout;
    }
    int removed = -1;  // the built position of a tab taken out before the dialog shows

protected:
    // Prepares the embedded record, which is the one edited when the dialog is created without a
    // record.
    void PrepareDefault(Sample& r) override { r.name = "embedded"; }
    // Hands out factories rather than finished pages, so the dialog can build new ones each time
    // it is created.
    std::vector<TabEntry> Pages() override {
        return {{"First", [] { return std::make_unique<FirstPage>(); }},
                {"Second", [] { return std::make_unique<SecondPage>(); }}};
    }
    // Runs when the tabs exist but before the dialog shows. The -1 in removed means that all tabs
    // stay.
    void Setup() override {
        if (removed >= 0) RemoveTab(removed);
    }
};

class OptionForm : public options_test::DialogTest {};

TEST_F(OptionForm, CreateWithoutARecordEditsTheEmbeddedOneThenTheGivenOne) {
    SampleDialog dialog;
    int result = Run<SampleDialog, Sample>(dialog, nullptr, [](SampleDialog& d) {
        EXPECT_EQ(d.GetText(), "Sample Options");
        EXPECT_EQ(d.GetName(), "SampleDialog");
        EXPECT_EQ(d.Named("OkButton")->GetHelpID(), 10002);
        EXPECT_EQ(d.Named("CancelButton")->GetHelpID(), 10003);
        // The text is the one from PrepareDefault, not "first", so the page's own defaults do not
        // override the dialog's.
        EXPECT_EQ(options_test::Find<WTextBox>(*d.PageAt(0), "name")->GetText(), "embedded");
        options_test::Find<WTextBox>(*d.PageAt(0), "name")->SetText("typed");
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.defaultRecord.name, "typed");
    EXPECT_EQ(dialog.record, nullptr);  // every use names its record again

    Sample mine;
    mine.name = "mine";
    mine.choice = 2;
    // The same dialog object is created a second time, now over the caller's record.
    result = Run<SampleDialog, Sample>(dialog, &mine, [](SampleDialog& d) {
        EXPECT_EQ(options_test::Find<WTextBox>(*d.PageAt(0), "name")->GetText(), "mine");
        EXPECT_TRUE(options_test::Find<WOptionButton>(*d.PageAt(1), "two")->GetCheck());
        options_test::Find<WOptionButton>(*d.PageAt(1), "one")->SetCheck(true);
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(mine.choice, 1u);
    // The second run wrote to mine only, so the embedded record still holds the text from the
    // first.
    EXPECT_EQ(dialog.defaultRecord.name, "typed");
}

TEST_F(OptionForm, AnObjectingPageKeepsTheDialogOpenOnItsTabAndCancelStoresNothing) {
    SampleDialog dialog;
    Sample r;
    r.objectOnSecond = true;
    int result = Run<SampleDialog, Sample>(dialog, &r, [](SampleDialog& d) {
        // Starts on the first tab, so finding tab 1 selected after OK shows that the dialog moved
        // there itself.
        d.Tabs(101)->SetSelected(0);
        options_test::Find<WCheckBox>(*d.PageAt(0), "flag")->SetCheck(true);
        options_test::Find<WOptionButton>(*d.PageAt(1), "two")->SetCheck(true);
        d.Button(102)->Click();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(d.Tabs(101)->GetSelected(), 1);
        d.Button(103)->Click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(r.flag);     // the first page stored before the second objected; Cancel undid it
    EXPECT_EQ(r.choice, 0u);  // the objecting page stored nothing
}

TEST_F(OptionForm, CancelStoresNothing) {
    SampleDialog dialog;
    Sample r;
    int result = Run<SampleDialog, Sample>(dialog, &r, [](SampleDialog& d) {
        // Both changes stay in the controls, since OK is not pressed and the record is written
        // only through it.
        options_test::Find<WCheckBox>(*d.PageAt(0), "flag")->SetCheck(true);
        options_test::Find<WTextBox>(*d.PageAt(0), "name")->SetText("changed");
        d.Button(103)->Click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(r.flag);
    EXPECT_EQ(r.name, "unset");
}

TEST_F(OptionForm, ARemovedTabIsNeitherAskedNorStored) {
    for (int removed : {0, 1}) {
        SCOPED_TRACE(removed);
        SampleDialog dialog;
        dialog.removed = removed;
        SecondPage::asked = 0;
        Sample r;
        // Removed, the second page would keep the dialog open if it were asked.
        r.objectOnSecond = removed == 1;
        int result = Run<SampleDialog, Sample>(dialog, &r, [](SampleDialog& d) {
            EXPECT_EQ(d.Tabs(101)->GetCount(), 1);
            // The remaining page moves up to tab 0: with page 0 removed, built position 1 reports
            // index 0 and the removed one reports -1.
            EXPECT_EQ(d.TabIndex(1 - d.removed), 0);
            EXPECT_EQ(d.TabIndex(d.removed), -1);
            // PageAt goes by built position, so both pages can still be reached. Both are changed,
            // and the checks below show that only the one with a tab is stored.
            options_test::Find<WCheckBox>(*d.PageAt(0), "flag")->SetCheck(true);
            options_test::Find<WOptionButton>(*d.PageAt(1), "two")->SetCheck(true);
            d.Button(102)->Click();
        });
        EXPECT_EQ(result, 1);
        if (removed == 0) {
            EXPECT_FALSE(r.flag);
            EXPECT_EQ(r.choice, 2u);
            // The walk asks the remaining second page once. In the other pass it has no tab and is
            // not asked, so its objection cannot hold the dialog open.
            EXPECT_EQ(SecondPage::asked, 1);
        } else {
            EXPECT_TRUE(r.flag);
            EXPECT_EQ(r.choice, 0u);
            EXPECT_EQ(SecondPage::asked, 0);
        }
    }
}

TEST_F(OptionForm, ABadNumberIsRefusedAndLosesNothing) {
    SampleDialog dialog;
    Sample r;
    // The text is read as hexadecimal, so "10" and 16 agree at the start.
    r.numberText = "10";
    r.number = 16;
    int result = Run<SampleDialog, Sample>(dialog, &r, [this](SampleDialog& d) {
        d.Tabs(101)->SetSelected(0);
        options_test::Find<WTextBox>(*d.PageAt(0), "name")->SetText("kept?");
        // G is not a hexadecimal digit, so OK refuses the text, turns to this page and quotes the
        // entry in its message.
        options_test::Find<HexTextBox>(*d.PageAt(1), "number")->SetText("12G");
        d.Button(102)->Click();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(d.Tabs(101)->GetSelected(), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("\"12G\""), std::string::npos);
        // Mended, the dialog ends and the number reaches the record.
        options_test::Find<HexTextBox>(*d.PageAt(1), "number")->SetText("1F");
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.numberText, "1F");
    EXPECT_EQ(r.number, 0x1Fu);
}

TEST_F(OptionForm, ATextLongerThanItsLimitIsKeptButTypingStopsAtTheLimit) {
    SampleDialog dialog;
    Sample r;
    r.name = "a stored name longer than eight";
    int result = Run<SampleDialog, Sample>(dialog, &r, [](SampleDialog& d) {
        auto* name = options_test::Find<WTextBox>(*d.PageAt(0), "name");
        // The limit of 8 applies to typing only; a longer stored text is loaded whole and stored
        // back unchanged.
        EXPECT_EQ(name->GetText(), "a stored name longer than eight");
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.name, "a stored name longer than eight");

    // Starts from an empty box, so all eight places are free and the last two of the ten typed
    // digits are lost.
    r.name.clear();
    result = Run<SampleDialog, Sample>(dialog, &r, [](SampleDialog& d) {
        auto* name = options_test::Find<WTextBox>(*d.PageAt(0), "name");
        name->SetFocus();
        wtesting::TypeText(*name, "0123456789");
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.name, "01234567");
}

TEST_F(OptionForm, APageCreatedAloneStartsFromItsDefaults) {
    // This test does not go through the fixture's Run, so it prepares the application and a host
    // window itself.
    wtesting::EnsureApplication();
    WModelessDialog host;
    WDialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    ASSERT_TRUE(host.Create(nullptr, t));
    FirstPage page;
    ASSERT_TRUE(page.Create(&host, nullptr));
    // Created without a record, the page points at its own embedded one, filled by SetDefaults
    // with the flag on and the name "first".
    EXPECT_EQ(page.record, &page.defaultRecord);
    EXPECT_TRUE(options_test::Find<WCheckBox>(page, "flag")->GetCheck());
    EXPECT_EQ(options_test::Find<WTextBox>(page, "name")->GetText(), "first");
    EXPECT_EQ(page.Named("name")->GetHelpID(), 2);
    // The page is taken down before the window that hosts it, and it lets go of its record
    // pointer, so the next Create has to name a record again.
    page.Destroy();
    EXPECT_EQ(page.record, nullptr);
    host.Destroy();
}

}  // namespace
