// The linker's Processes and Advanced Banking pages in a dialog of their own over a linker
// record: the entries they make, what reaches the linker's command text, and their refusals.
#include "ide/options/link_pages.h"

#include "dialog_test.h"
#include "platform/ui/dialogs.h"

namespace {

using K = WControlKind;
using options::linkAdvBankingOptions;
using options::linkProcessOptions;
using namespace options_test;
using project::linkFDX;

// The two pages as the linker dialog holds them.
class LinkPages : public options::OptionDialog<linkFDX> {
public:
    // The layout is a function-local static, built on the first call and shared by later dialogs
    // of this type. The tests press the buttons by number, 102 for OK and 103 for Cancel, so these
    // ids must stay as they are.
    const options::FormLayout& Form() const override {
        static const options::FormLayout layout{"TestLinkPages",
                                            "Linker pages",
                                            312,
                                            216,
                                            {{K::TabControl, 101, "tabctrl_1", "", 4, 4, 304, 186},
                                             {K::CommandButton, 102, "OkButton", "OK", 196, 196, 52,
                                              14, options::kHelpOk, BS_DEFPUSHBUTTON},
                                             {K::CommandButton, 103, "CancelButton", "Cancel", 254,
                                              196, 52, 14, options::kHelpCancel, BS_CANCEL}}};
        return layout;
    }
    // Setup reads this flag while the dialog opens, so a test has to set it before Edit or Run; a
    // later change has no effect on that run.
    bool hasModels = true;
    // The values are page indices and must follow the order of the entries in Pages. If the two
    // drift apart, the test helpers look for their controls on the wrong page.
    enum { kProcesses, kBanking };
    // The cast is unchecked and relies on Pages putting the process page first.
    linkProcessOptions& Processes() { return static_cast<linkProcessOptions&>(*PageAt(0)); }

protected:
    // Each entry pairs a tab caption with a factory, so the dialog creates the page objects itself
    // and a new run need not share pages with an earlier one.
    std::vector<TabEntry> Pages() override {
        return {{"Processes", [] { return std::make_unique<linkProcessOptions>(); }},
                {"Advanced Banking", [] { return std::make_unique<linkAdvBankingOptions>(); }}};
    }
    void Setup() override {
        // Goes through the page and not the record: the option must end up both clear and grey,
        // and OK then has to store the cleared state.
        if (!hasModels) Processes().DisableModelOption();
        // Posts user event 1 to the banking page. The test of the custom group relies on it when
        // it expects bankExclude to be enabled right after opening.
        PageAt(kBanking)->PostUserEvent(1);
    }
};

// Builds the command text with a fixed program folder, so the result does not depend on the
// machine. Callers search it for a fragment that starts with a blank, which ties the match to the
// beginning of an option.
std::string linkText(const linkFDX& r) {
    project::CommandContext context;
    context.programFolder = "/prog";
    return r.GetCommandLine(context, -1, "", "", "", false, false, false);
}

class LinkPagesTest : public options_test::DialogTest {
public:
    // Runs the dialog over the record, lets the test work on it and then presses OK, returning the
    // dialog's result. The work must leave the pages in a state that OK accepts, with no program
    // name waiting to be added. Tests that want to leave by Cancel call Run directly.
    int Edit(linkFDX& record, const std::function<void(LinkPages&)>& work) {
        return Run<LinkPages, linkFDX>(dialog, &record, [&](LinkPages& d) {
            work(d);
            d.Button(102)->Click();
        });
    }
    // A member and not a local of Edit, so that a test can set hasModels first and can open the
    // same dialog object a second time.
    LinkPages dialog;
};

TEST_F(LinkPagesTest, ProcessEntriesAreQuotedProgramsWithTheirArguments) {
    linkFDX record;
    // The defaults switch active on, so the cleared box stored at the end of this test is a real
    // change.
    linkProcessOptions::Defaults(record);
    EXPECT_TRUE(record.active);
    int result = Edit(record, [&](LinkPages& d) {
        EXPECT_FALSE(Enabled(d, LinkPages::kProcesses, "DeleteButton"));
        // The blanks around the name are typed on purpose: the entry below holds "post.bat"
        // without them, inside quotes.
        Type(d, LinkPages::kProcesses, "processName", " post.bat ");
        Type(d, LinkPages::kProcesses, "arguments", "%n %m");
        Press(d, LinkPages::kProcesses, "AddButton");
        // Adding the same program twice gives two entries, as duplicates are not merged. With no
        // arguments the entry still ends in the blank that follows the closing quote.
        for (int i = 0; i < 2; ++i) {
            Type(d, LinkPages::kProcesses, "processName", "sign");
            Press(d, LinkPages::kProcesses, "AddButton");
        }
        EXPECT_EQ(Entries(d, LinkPages::kProcesses, "process_lb"),
                  (std::vector<std::string>{"\"post.bat\" %n %m", "\"sign\" ", "\"sign\" "}));
        EXPECT_EQ(At<WTextBox>(d, LinkPages::kProcesses, "processName")->GetText(), "");
        // Selecting an entry puts it back into the inputs, and OK then objects.
        At<WListBox>(d, LinkPages::kProcesses, "process_lb")->SetSelected(0);
        // The entry is split at its closing quote: "post.bat" %n %m gives post.bat as the name and
        // %n %m as the arguments, without the quotes or the blank between them.
        EXPECT_EQ(At<WTextBox>(d, LinkPages::kProcesses, "processName")->GetText(), "post.bat");
        EXPECT_EQ(At<WTextBox>(d, LinkPages::kProcesses, "arguments")->GetText(), "%n %m");
        // This OK is expected to fail, because the name put back by the selection counts as text
        // not yet added. The dialog stays open and the same run goes on.
        d.Button(102)->Click();
        // A failed ASSERT returns from this lambda only; Edit would still press OK afterwards.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Add button was not used to add entry 'post.bat' to list.");
        EXPECT_EQ(boxes[0].caption, "Incomplete action");
        EXPECT_TRUE(d.IsVisible());
        // Deleting the middle entry selects the last one and clears the inputs.
        At<WListBox>(d, LinkPages::kProcesses, "process_lb")->SetSelected(1);
        Press(d, LinkPages::kProcesses, "DeleteButton");
        EXPECT_EQ(At<WListBox>(d, LinkPages::kProcesses, "process_lb")->GetSelected(), 1);
        // The empty name is also what lets the final OK in Edit through; with post.bat still in
        // the input it would be refused again.
        EXPECT_EQ(At<WTextBox>(d, LinkPages::kProcesses, "processName")->GetText(), "");
        At<WCheckBox>(d, LinkPages::kProcesses, "active")->SetCheck(false);
    });
    // The earlier refusal leaves no trace in the result: 1 comes from the second OK.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.process_lb, (std::vector<std::string>{"\"post.bat\" %n %m", "\"sign\" "}));
    EXPECT_FALSE(record.active);

    // Deleting the only entry disables Delete; an entry without its closing quote stays put.
    record.process_lb = {"\"broken"};
    Edit(record, [&](LinkPages& d) {
        At<WListBox>(d, LinkPages::kProcesses, "process_lb")->SetSelected(0);
        // Without a closing quote there is no name to split off, so nothing reaches the input and
        // the OK at the end has nothing to object to.
        EXPECT_EQ(At<WTextBox>(d, LinkPages::kProcesses, "processName")->GetText(), "");
        Press(d, LinkPages::kProcesses, "DeleteButton");
        EXPECT_FALSE(Enabled(d, LinkPages::kProcesses, "DeleteButton"));
    });
    EXPECT_TRUE(record.process_lb.empty());
}

TEST_F(LinkPagesTest, WithoutModelsTheModelOptionIsClearAndGreyed) {
    dialog.hasModels = false;
    linkFDX record;
    // Starts as true, so that the false checked at the end can only come from OK storing the
    // cleared box.
    record.active = true;
    Edit(record, [&](LinkPages& d) {
        EXPECT_FALSE(At<WCheckBox>(d, LinkPages::kProcesses, "active")->GetCheck());
        EXPECT_FALSE(Enabled(d, LinkPages::kProcesses, "active"));
    });
    EXPECT_FALSE(record.active);
}

TEST_F(LinkPagesTest, BrowseFindsTheProgramWithoutAddingIt) {
    // Answers the file dialog in place of a user. It accepts only an open-file request titled
    // "Find program"; with another kind or title the request is declined and the path check below
    // fails.
    WCommonDialogs::SetResponder([](const WCommonDialogRequest& r) {
        WCommonDialogAnswer a;
        a.accepted = r.kind == WCommonDialogKind::OpenFile && r.title == "Find program";
        a.path = "/opt/tools/sign";
        return a;
    });
    linkFDX record;
    // Uses Run and leaves by Cancel, because OK would refuse the program name that Browse put into
    // the input and nobody added.
    Run<LinkPages, linkFDX>(dialog, &record, [&](LinkPages& d) {
        Press(d, LinkPages::kProcesses, "browse");
        EXPECT_EQ(At<WTextBox>(d, LinkPages::kProcesses, "processName")->GetText(),
                  "/opt/tools/sign");
        EXPECT_EQ(At<WListBox>(d, LinkPages::kProcesses, "process_lb")->GetCount(), 0);
        d.Button(103)->Click();
    });
    // The responder is set through a static call and outlives this test, so it is taken out again
    // before the next one runs.
    WCommonDialogs::SetResponder({});
}

TEST_F(LinkPagesTest, CustomBankValuesAreNumberedByPlaceAndReachTheLinker) {
    linkFDX record;
    // Both flags are needed: the custom value controls are enabled only while bank numbers and
    // custom values are on.
    record.bankUseNums = true;
    record.bankUseVals = true;
    int result = Edit(record, [&](LinkPages& d) {
        // Types a value and presses the one button that both appends and inserts. Which of the two
        // happens depends on whether an entry is selected at that moment.
        auto value = [&](const char* text) {
            Type(d, LinkPages::kBanking, "bank_tb", text);
            Press(d, LinkPages::kBanking, "AddInsert_b");
        };
        // Values are read as hexadecimal and shown with two digits and an h, behind their place in
        // a field two characters wide: 1F at place 0 becomes " 0:1Fh".
        value("1F");
        value("20");
        EXPECT_EQ(Entries(d, LinkPages::kBanking, "bank_lb"),
                  (std::vector<std::string>{" 0:1Fh", " 1:20h"}));
        // Insert before the selected entry.
        auto* list = At<WListBox>(d, LinkPages::kBanking, "bank_lb");
        list->SetSelected(0);
        EXPECT_EQ(At<WCommandButton>(d, LinkPages::kBanking, "AddInsert_b")->GetText(), "&Insert");
        // The new value takes place 0 and the others move down, so 1Fh changes from place 0 to 1
        // and 20h from 1 to 2. The selection is dropped afterwards, which is why the next values
        // are appended.
        value("7");
        EXPECT_EQ(Entries(d, LinkPages::kBanking, "bank_lb"),
                  (std::vector<std::string>{" 0:07h", " 1:1Fh", " 2:20h"}));
        EXPECT_EQ(At<WCommandButton>(d, LinkPages::kBanking, "AddInsert_b")->GetText(), "&Add");
        EXPECT_EQ(list->GetSelected(), -1);
        // Above FF only the low byte counts; a text that is no number adds 00.
        value("1FF");
        // 1FF is 511, and its low byte is 255, hence the FFh at place 3 below.
        value("xyz");
        EXPECT_EQ(list->GetItemText(3), " 3:FFh");
        EXPECT_EQ(list->GetItemText(4), " 4:00h");
        // Deleting the first renumbers and selects the new first, the button keeping "Insert".
        list->SetSelected(0);
        Press(d, LinkPages::kBanking, "Delete_b");
        EXPECT_EQ(list->GetItemText(0), " 0:1Fh");
        EXPECT_EQ(list->GetSelected(), 0);
        EXPECT_EQ(At<WCommandButton>(d, LinkPages::kBanking, "AddInsert_b")->GetText(), "&Insert");
        // After the first deletion the list holds 1F, 20, FF and 00, so index 3 is the last entry.
        // No entry follows to take its place, and the button goes back to Add.
        list->SetSelected(3);
        Press(d, LinkPages::kBanking, "Delete_b");
        EXPECT_EQ(At<WCommandButton>(d, LinkPages::kBanking, "AddInsert_b")->GetText(), "&Add");
        Type(d, LinkPages::kBanking, "bank_tb", "");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.bank_lb, (std::vector<std::string>{" 0:1Fh", " 1:20h", " 2:FFh"}));
    // The command text drops the places, keeps the h of each value and joins the values with dots.
    EXPECT_NE(linkText(record).find(" -b#1Fh.20h.FFh"), std::string::npos) << linkText(record);
}

TEST_F(LinkPagesTest, TheCustomGroupFollowsTheTableChoices) {
    linkFDX record;
    // The stored places are deliberately out of order. Only the value after the colon counts; 5,
    // 99 and 0 are replaced by 0, 1 and 2.
    record.bank_lb = {" 5:01h", "99:02h", " 0:03h"};
    record.bankUseVals = true;
    Edit(record, [&](LinkPages& d) {
        // A stored list opens renumbered.
        EXPECT_EQ(Entries(d, LinkPages::kBanking, "bank_lb"),
                  (std::vector<std::string>{" 0:01h", " 1:02h", " 2:03h"}));
        EXPECT_TRUE(Enabled(d, LinkPages::kBanking, "bankExclude"));  // the dialog's event
        // Bank numbers off: the custom group is grey whatever bankUseVals holds.
        for (const char* name : {"bankUseVals", "bank_tb", "bank_lb", "AddInsert_b", "label_2"})
            EXPECT_FALSE(Enabled(d, LinkPages::kBanking, name)) << name;
        // Delete_b is the exception in the group and stays enabled while the controls around it
        // are grey.
        EXPECT_TRUE(Enabled(d, LinkPages::kBanking, "Delete_b"));
        // One click is enough to enable the group, since the record already had bankUseVals on.
        Click(d, LinkPages::kBanking, "bankUseNums", true);
        for (const char* name : {"bankUseVals", "bank_tb", "bank_lb", "AddInsert_b"})
            EXPECT_TRUE(Enabled(d, LinkPages::kBanking, name)) << name;
        // No table clears and greys the bank numbers, and with them the group.
        Click(d, LinkPages::kBanking, "noTable", true);
        EXPECT_FALSE(At<WCheckBox>(d, LinkPages::kBanking, "bankUseNums")->GetCheck());
        EXPECT_FALSE(Enabled(d, LinkPages::kBanking, "bankUseNums"));
        EXPECT_FALSE(Enabled(d, LinkPages::kBanking, "bank_lb"));
    });
    EXPECT_TRUE(record.noTable);
    EXPECT_FALSE(record.bankUseNums);
    // Greying the list does not empty it: OK stores its entries, now with the places given at
    // opening.
    EXPECT_EQ(record.bank_lb.front(), " 0:01h");
    EXPECT_NE(linkText(record).find(" -bt"), std::string::npos);
}

TEST_F(LinkPagesTest, SixtyFourBanksFillTheTable) {
    linkFDX record;
    record.bankUseNums = record.bankUseVals = true;
    // One entry short of the limit. The repeated place 0 does no harm, as the page numbers the
    // list when it opens.
    for (int i = 0; i < 63; ++i) record.bank_lb.push_back(" 0:00h");
    Edit(record, [&](LinkPages& d) {
        EXPECT_TRUE(Enabled(d, LinkPages::kBanking, "AddInsert_b"));
        Type(d, LinkPages::kBanking, "bank_tb", "AA");
        Press(d, LinkPages::kBanking, "AddInsert_b");
        EXPECT_FALSE(Enabled(d, LinkPages::kBanking, "AddInsert_b"));
        // A place of two digits fills the field, so there is no leading blank here.
        EXPECT_EQ(At<WListBox>(d, LinkPages::kBanking, "bank_lb")->GetItemText(63), "63:AAh");
        // The list scrolls to its end: its first entries are out of sight.
        EXPECT_GT(At<WListBox>(d, LinkPages::kBanking, "bank_lb")->GetTopIndex(), 40);
        // Switching the custom values off and on enables the group again. The Add button must
        // still stay grey, because its state depends on the number of entries as well.
        Click(d, LinkPages::kBanking, "bankUseVals", false);
        Click(d, LinkPages::kBanking, "bankUseVals", true);
        EXPECT_FALSE(Enabled(d, LinkPages::kBanking, "AddInsert_b"));
        // Removing one entry from the middle brings the count back to 63, which is enough to
        // enable the button.
        At<WListBox>(d, LinkPages::kBanking, "bank_lb")->SetSelected(10);
        Press(d, LinkPages::kBanking, "Delete_b");
        EXPECT_TRUE(Enabled(d, LinkPages::kBanking, "AddInsert_b"));
        Type(d, LinkPages::kBanking, "bank_tb", "");
    });
    EXPECT_EQ(record.bank_lb.size(), 63u);
}

TEST_F(LinkPagesTest, ImagesOfThePages) {
    linkFDX record;
    // Both lists get entries so that the saved pictures show filled pages. Cancel then closes the
    // dialog, as nothing here needs storing.
    record.process_lb = {"\"post.bat\" %n %m"};
    record.bankUseNums = record.bankUseVals = true;
    record.bank_lb = {" 0:1Fh", " 1:20h"};
    Run<LinkPages, linkFDX>(dialog, &record, [&](LinkPages& d) {
        SavePages(d, "link-pages");
        d.Button(103)->Click();
    });
}

}  // namespace
