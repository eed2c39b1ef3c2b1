// The linker options dialog over the sample project's linker record: what OK makes of each page's
// controls in the linker command text, the output boxes kept in step, the checks that keep the
// dialog open, Cancel, and the defaults.
#include "ide/options/link_options.h"

#include "dialog_test.h"
#include "tests/ide/options/options_test_support.h"

namespace {

using namespace options;
using options_test::click;
using L = LinkOptions;

// Builds the linker command text with a fixed program folder, so the expected strings are the same
// on every machine. Most tests compare this text, or search it for a switch, instead of looking at
// single fields.
std::string commandText(const project::linkFDX& record) {
    project::CommandContext context;
    context.programFolder = "/prog";
    return record.GetCommandLine(context, -1, "", "", "", true, true, false);
}

// Opens the linker options over the sample's linker record. Tests reach a page's controls by tab
// and control id, act on them, press OK or Cancel, and judge the result by the record or by the
// command text made from it.
class Linker : public options_test::DialogTest {
protected:
    void SetUp() override {
        // This override hides the base version, which therefore has to be called here. A failed
        // assertion in SetUp keeps the test body from running.
        DialogTest::SetUp();
        ASSERT_EQ(sample.readResult, 0);
    }
    // Fills in the fixture's dialog and record. It hides the base template of the same name, so a
    // test with another record has to write DialogTest::Run.
    int Run(const std::function<void(LinkOptions&)>& work) {
        return DialogTest::Run<LinkOptions, project::linkFDX>(dialog, &record, work);
    }
    template <class Page>
    static Page& page(LinkOptions& d, int tab) {
        return *dynamic_cast<Page*>(d.PageAt(tab));
    }
    // Ids belong to their page, so 102 is a different control on each tab. The result is a plain
    // WControl; callers cast it when they need to click a button or read a tick.
    static WControl* control(LinkOptions& d, int tab, int id) {
        return d.PageAt(tab)->GetControl(id);
    }
    options_test::SampleProject sample;
    project::linkFDX& record = sample.form.linkOptions;
    LinkOptions dialog;
};

TEST_F(Linker, TheDefaultsGiveBinaryOutputAndADetailedMap) {
    project::linkFDX fresh;
    LinkOptions::SetDefaults(fresh);
    // The defaults set up the formats; the output name is given here and comes out as -o'prog'.
    fresh.ROMable_tb = "prog";
    EXPECT_EQ(commandText(fresh), " -l'/prog/Lib' -fb -mdn -n -u -ws -o'prog'");
    // These numbers are kept as text, as typed in their boxes, which is why they are compared with
    // strings.
    EXPECT_EQ(fresh.HEX_tb, "32");
    EXPECT_EQ(fresh.SYM_tb, "32");
    EXPECT_EQ(fresh.BINfill_tb, "0FF");
    EXPECT_EQ(fresh.EPROM_combo, 0u);
    EXPECT_EQ(fresh.bankSize_combo, 0u);
    EXPECT_TRUE(fresh.active);
    EXPECT_EQ(fresh.listSelection, -1);
}

TEST_F(Linker, EachPageReachesTheCommandText) {
    struct Case {
        const char* what;
        std::function<void(LinkOptions&)> edit;
        // An empty string in expected or absent means that this side is not checked.
        const char* expected;  // a part of the command text after OK
        const char* absent;    // a part that must be gone
    };
    // A click toggles a box, so the expected change depends on the sample's starting state: hex,
    // tvx, the map and " -u " are on there, and one click removes each of them.
    const Case cases[] = {
        {"no hex", [](L& d) { click(control(d, L::kProgramTab, linkROMableOptions::kHex)); }, "",
         "hi"},
        {"no tvx", [](L& d) { click(control(d, L::kDebugTab, linkDebugOptions::kTvx)); }, "",
         " -fd"},
        {"no map", [](L& d) { click(control(d, L::kMapTab, linkMAPOptions::kEnable)); }, "", " -m"},
        {"sym",
         [](L& d) {
             click(control(d, L::kSymTab, linkSYMOptions::kEnable));
             click(control(d, L::kSymTab, linkSYMOptions::kMicrotec));
         },
         " -sm ", ""},
        {"case", [](L& d) { click(control(d, L::kOptionsTab, 101)); }, "", " -u "},
        {"glimmer", [](L& d) { click(control(d, L::kBankingTab, linkBankingOptions::kGlimmer)); },
         " -b4000 -bz", ""},
        {"define",
         [](L& d) {
             // A name without a value is defined as 1, so "FOO" comes out as " -dFOO=1".
             control(d, L::kDefinesTab, 102)->SetText("FOO");
             dynamic_cast<WCommandButton*>(control(d, L::kDefinesTab, 107))->Click();
         },
         " -dFOO=1", ""},
        {"rename",
         [](L& d) {
             control(d, L::kRenameTab, 102)->SetText("old");
             control(d, L::kRenameTab, 104)->SetText("new");
             dynamic_cast<WCommandButton*>(control(d, L::kRenameTab, 107))->Click();
         },
         " -rold=new", ""},
        {"exclude",
         [](L& d) {
             // Bounds are typed as bare hex digits; the list entry adds the "h" to both.
             control(d, L::kExcludeTab, linkExcludeOptions::kStart)->SetText("10000");
             control(d, L::kExcludeTab, linkExcludeOptions::kEnd)->SetText("1FFFF");
             dynamic_cast<WCommandButton*>(control(d, L::kExcludeTab, linkExcludeOptions::kAdd))
                 ->Click();
         },
         " -x10000h,1FFFFh", ""},
        {"warning",
         [](L& d) {
             control(d, L::kWarningsTab, 102)->SetText("180");
             dynamic_cast<WCommandButton*>(control(d, L::kWarningsTab, 105))->Click();
         },
         " -w180", ""},
        {"search",
         [](L& d) {
             // The folder gets its closing slash when it is added: "lib" becomes "lib/".
             control(d, L::kSearchTab, 102)->SetText("lib");
             dynamic_cast<WCommandButton*>(control(d, L::kSearchTab, 106))->Click();
         },
         " -l'lib/'", ""},
    };
    // OK writes into the record, so every case starts again from this copy; otherwise the switches
    // of earlier cases would add up.
    const project::linkFDX original = record;
    for (const Case& c : cases) {
        record = original;
        answers = {IDNO};  // the search folder is not created, and still listed
        const int result = Run([&](L& d) {
            c.edit(d);
            d.Button(L::kOk)->Click();
            // When OK is refused the dialog is still open. The case is reported with the text of
            // the last box and the dialog cancelled, so the loop can go on to the next case.
            if (d.IsVisible()) {
                ADD_FAILURE() << c.what << ": " << (boxes.empty() ? "" : boxes.back().text);
                d.Button(L::kCancel)->Click();
            }
        });
        EXPECT_EQ(result, 1) << c.what;
        const std::string text = commandText(record);
        if (*c.expected) {
            EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
        }
        if (*c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.what << ": " << text;
        }
    }
}

TEST_F(Linker, CancelLeavesTheRecord) {
    const std::string before = commandText(record);
    Run([](L& d) {
        click(control(d, L::kProgramTab, linkROMableOptions::kHex));
        control(d, L::kDefinesTab, 102)->SetText("FOO");
        // The entry is really added to the page's list, so the test shows that Cancel also drops
        // additions and not just changed ticks.
        dynamic_cast<WCommandButton*>(control(d, L::kDefinesTab, 107))->Click();
        d.Button(L::kCancel)->Click();
    });
    EXPECT_EQ(commandText(record), before);
}

TEST_F(Linker, TheOutputBoxesStayInStepAndNeedAFileName) {
    const int result = Run([this](L& d) {
        auto* program = dynamic_cast<WTextBox*>(control(d, L::kProgramTab, 102));
        auto* debug = dynamic_cast<WTextBox*>(control(d, L::kDebugTab, 102));
        EXPECT_EQ(program->GetText(), "calc");
        program->SetText("out/prog.hex");
        // The boxes are brought in step when the focus leaves, not on SetText, so the event is
        // raised by hand. It strips ".hex" and copies "out/prog" to the Debug page.
        program->CallEventHandler(WEventId::LostFocus);
        EXPECT_EQ(program->GetText(), "out/prog");
        EXPECT_EQ(debug->GetText(), "out/prog");
        program->SetText("");
        debug->SetText("");
        // Another tab is selected first, so the return to tab 0 can only come from the failed
        // check.
        d.Tabs(101)->SetSelected(4);
        d.Button(L::kOk)->Click();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(d.Tabs(101)->GetSelected(), 0);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "Name \"\" must include a filename.");
        // No LostFocus is raised this time, so both boxes are filled separately.
        program->SetText("prog");
        debug->SetText("prog");
        d.Button(L::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.ROMable_tb, "prog");
}

TEST_F(Linker, WithModelsTheOutputBoxesAreEmptyAndNotChecked) {
    // Set before the run, since the pages take it into account as they open.
    dialog.hasModels = true;
    const int result = Run([](L& d) {
        auto* program = control(d, L::kProgramTab, 102);
        EXPECT_FALSE(program->IsEnabled());
        EXPECT_EQ(program->GetText(), "");
        EXPECT_FALSE(control(d, L::kDebugTab, 102)->IsEnabled());
        d.Button(L::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    // The empty box is stored as well, so the name "calc" that the sample had is gone from the
    // record.
    EXPECT_EQ(record.ROMable_tb, "");
}

TEST_F(Linker, FormatControlsEnableTogether) {
    // The starting state is fixed here, because each click below toggles a box and its meaning
    // depends on what was ticked before.
    record.COMenabled = true;
    record.BIN_cb = true;
    record.HEX_cb = false;
    record.HEX_tb = "100";  // outside the arrows' range, kept as typed
    record.UBROF_cb = true;
    record.UBROF_D01_cb = true;
    Run([this](L& d) {
        auto* com = control(d, L::kProgramTab, linkROMableOptions::kCom);
        EXPECT_FALSE(com->IsVisible());  // [Settings] "AllowCOM" is 0
        EXPECT_FALSE(control(d, L::kDebugTab, linkDebugOptions::kSld)->IsVisible());
        // Without BIN the fill value, Halvek and (without HEX) the EPROM size are unavailable.
        click(control(d, L::kProgramTab, linkROMableOptions::kBin));
        EXPECT_FALSE(control(d, L::kProgramTab, linkROMableOptions::kBinFill)->IsEnabled());
        EXPECT_FALSE(control(d, L::kProgramTab, linkROMableOptions::kHalvek)->IsEnabled());
        EXPECT_FALSE(control(d, L::kProgramTab, linkROMableOptions::kEprom)->IsEnabled());
        // HEX started unticked, so this click turns it on; the EPROM size needs BIN or HEX, and
        // HEX alone is enough.
        click(control(d, L::kProgramTab, linkROMableOptions::kHex));
        EXPECT_TRUE(control(d, L::kProgramTab, linkROMableOptions::kEprom)->IsEnabled());
        // D01 keeps its tick but greys with UBROF.
        click(control(d, L::kDebugTab, linkDebugOptions::kUbrof));
        auto* d01 = dynamic_cast<WCheckBox*>(control(d, L::kDebugTab, linkDebugOptions::kUbrofD01));
        EXPECT_FALSE(d01->IsEnabled());
        EXPECT_TRUE(d01->GetCheck());
        // The ELF warning each time the box becomes ticked.
        auto* elf = control(d, L::kDebugTab, linkDebugOptions::kElf);
        // Three clicks tick, untick and tick the box again, so the warning is expected twice.
        click(elf);
        click(elf);
        click(elf);
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].caption, "ELF warning");
        // SYM: Microtec greys the plain-format options only.
        click(control(d, L::kSymTab, linkSYMOptions::kEnable));
        click(control(d, L::kSymTab, linkSYMOptions::kMicrotec));
        EXPECT_FALSE(control(d, L::kSymTab, linkSYMOptions::kSorted)->IsEnabled());
        EXPECT_TRUE(control(d, L::kSymTab, linkSYMOptions::kLogical)->IsEnabled());
        EXPECT_TRUE(control(d, L::kSymTab, linkSYMOptions::kMicrotecExtended)->IsEnabled());
        d.Button(L::kOk)->Click();
    });
    EXPECT_TRUE(record.COMenabled);  // hidden, still stored
    EXPECT_EQ(record.HEX_tb, "100");
    EXPECT_TRUE(record.UBROF_D01_cb);
    EXPECT_FALSE(record.Halvekenabled);
    // BIN and UBROF are off by now, but HEX and ELF are ticked, so there is still an output
    // format.
    EXPECT_FALSE(NoOutputSelected(record));
}

TEST_F(Linker, ListEntriesAreCheckedAsTheirPagesSay) {
    Run([this](L& d) {
        // Types an entry and clicks its Add button. The second box is written only when valueId is
        // given, so a page with a single box can leave out the last two arguments.
        auto add = [&](int tab, int id, int addId, const std::string& text,
                       const std::string& value = {}, int valueId = 0) {
            control(d, tab, id)->SetText(text);
            if (valueId) control(d, tab, valueId)->SetText(value);
            dynamic_cast<WCommandButton*>(control(d, tab, addId))->Click();
        };
        using E = linkExcludeOptions;
        // Short bounds are padded to five digits, giving "00000h,00100h"; the six digits of the
        // next entry are kept as they are.
        add(L::kExcludeTab, E::kStart, E::kAdd, "0", "100", E::kEnd);
        add(L::kExcludeTab, E::kStart, E::kAdd, "100000", "1FFFFF", E::kEnd);
        // Equal bounds count as an error: the start must be strictly less than the end.
        add(L::kExcludeTab, E::kStart, E::kAdd, "200", "200", E::kEnd);
        EXPECT_EQ(boxes.back().text, "Start of range must be less than end of range.");
        boxes.clear();
        // A refused entry stays in its box, and typed text that was never added can hold back OK,
        // so the boxes are emptied after each refusal.
        control(d, L::kExcludeTab, E::kStart)->SetText("");
        add(L::kRenameTab, 102, 107, "old", "", 104);  // nothing, and nothing said
        // A new name starting with a digit is refused with a message. One box in total shows that
        // the attempt before it was silent.
        add(L::kRenameTab, 102, 107, "old", "1st", 104);
        EXPECT_EQ(boxes.size(), 1u);
        control(d, L::kRenameTab, 102)->SetText("");
        add(L::kWarningsTab, 102, 105, "174");
        EXPECT_EQ(boxes.back().text, "Bad character in numeric or warning number is out of range.");
        control(d, L::kWarningsTab, 102)->SetText("");
        add(L::kDefinesTab, 102, 107, "FOO", "", 104);
        add(L::kDefinesTab, 102, 107, "foo", "", 104);
        // Names differ by case, so foo and FOO are two entries. Adding FOO again replaces the old
        // one and puts the new one at the end: "foo=1", then "FOO=2".
        add(L::kDefinesTab, 102, 107, "FOO", "2", 104);
        d.Button(L::kOk)->Click();
    });
    EXPECT_EQ(record.excludes_lb, (std::vector<std::string>{"00000h,00100h", "100000h,1FFFFFh"}));
    EXPECT_TRUE(record.rename_lb.empty());
    EXPECT_EQ(record.define_lb, (std::vector<std::string>{"foo=1", "FOO=2"}));
}

TEST_F(Linker, AnUnaddedDefinitionKeepsTheDialogOnItsTab) {
    Run([this](L& d) {
        // Typed but not added: OK treats this as a forgotten entry and turns to the tab where it
        // stands.
        control(d, L::kDefinesTab, 102)->SetText("TYPED");
        d.Button(L::kOk)->Click();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(d.Tabs(101)->GetSelected(), L::kDefinesTab);
        EXPECT_EQ(boxes.back().text, "Add button was not used to add entry 'TYPED' to list.");
        d.Button(L::kCancel)->Click();
    });
}

TEST_F(Linker, LocateButtonAndBankValues) {
    record.bankUseVals = true;
    // Bank values are switched on with an empty list; OK then stores bankUseVals as false, since
    // there are no values to use.
    record.bank_lb.clear();
    int located = 0;
    dialog.locate = [&](project::linkFDX& r) {
        // The callback gets the caller's record itself and not a copy, so changes made while
        // locating go straight into it.
        EXPECT_EQ(&r, &record);
        ++located;
    };
    Run([](L& d) {
        EXPECT_TRUE(d.Control(L::kLocate)->IsEnabled());
        d.Button(L::kLocate)->Click();
        SavePages(d, "link-options");
        d.Button(L::kOk)->Click();
    });
    EXPECT_EQ(located, 1);
    EXPECT_FALSE(record.bankUseVals);

    project::linkFDX empty;
    LinkOptions::SetDefaults(empty);
    empty.ROMable_tb = "prog";
    // The base Run is named in full because the fixture's version always opens its own record.
    DialogTest::Run<LinkOptions, project::linkFDX>(dialog, &empty, [](L& d) {
        EXPECT_FALSE(d.Control(L::kLocate)->IsEnabled());
        d.Button(L::kCancel)->Click();
    });
}

TEST(LinkerOutputs, NoOutputMeansNoFormatAtAll) {
    project::linkFDX r;
    EXPECT_TRUE(NoOutputSelected(r));
    // Goes through the format flags by member pointer and sets one at a time in a new record, so
    // each flag is shown to count as an output by itself. A flag left out of this list would go
    // unchecked.
    for (bool project::linkFDX::*format :
         {&project::linkFDX::TVX_cb, &project::linkFDX::ELF_cb, &project::linkFDX::SLD_cb,
          &project::linkFDX::UBROF_cb, &project::linkFDX::BIN_cb, &project::linkFDX::Halvekenabled,
          &project::linkFDX::HEX_cb, &project::linkFDX::MOT_cb, &project::linkFDX::COMenabled}) {
        project::linkFDX one;
        one.*format = true;
        EXPECT_FALSE(NoOutputSelected(one));
    }
}

}  // namespace
