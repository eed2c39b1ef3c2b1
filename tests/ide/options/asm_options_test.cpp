// The assembler options dialog over the sample project's records: what each page's controls do
// to the option text the build hands the assembler, the tabs of each family, the apply-to-all
// mode, refusals that keep the dialog open, and images of the pages.
#include "ide/options/asm_options.h"

#include "common/profile.h"
#include "dialog_test.h"
#include "platform/ui/dialogs.h"
#include "ide/project/ide_settings.h"
#include "sample_project.h"

namespace {

using options::AsmOptions;
using namespace options_test;
using project::FDX;
using project::TargetFamily;

// Shared by the dialog's tests: a sample project that supplies file records, and one AsmOptions
// that a test may run several times. GoogleTest builds a new fixture object for each test, so
// family and applyToAll set in one test don't reach the next; inside a test they stay set from one
// run to the next.
class AsmDialog : public options_test::DialogTest {
public:
    // Runs the dialog over the record with the work, then OK; the dialog's result.
    int Edit(FDX& record, const std::function<void(AsmOptions&)>& work) {
        // OK is pressed after the work, so an accepted edit returns 1. A test that expects a
        // refusal, wants Cancel or has no record must call Run itself, because the click here
        // can't be left out.
        return Run<AsmOptions, FDX>(dialog, &record, [&](AsmOptions& d) {
            work(d);
            d.Button(102)->Click();
        });
    }

    options_test::SampleProject sample;
    AsmOptions dialog;
};

TEST_F(AsmDialog, EachPageChangesTheSwitchesOfItsFields) {
    ASSERT_EQ(sample.readResult, 0) << sample.form.readError;
    dialog.family = TargetFamily::Rabbit;
    // present and absent hold pieces of the finished option text. Their leading blank makes a
    // match begin at a switch, and several switches in one piece also fix their order and that
    // nothing stands between them.
    struct Case {
        const char* what;
        std::function<void(AsmOptions&)> work;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"assembly flags",
         [&](AsmOptions& d) {
             // Source debugging is switched off here, so the proof is the missing " -s"; the other
             // three boxes are switched on and must show up as -u -g -x in that order.
             Set(d, AsmOptions::kAssembly, "sourceDebug", false);
             Set(d, AsmOptions::kAssembly, "caseSensitive", true);
             Set(d, AsmOptions::kAssembly, "globalLabels", true);
             Set(d, AsmOptions::kAssembly, "genXref", true);
         },
         {" -c2000 -u -g -x"},
         {" -s"}},
        {"include folder",
         [&](AsmOptions& d) {
             // The blanks around the name and the missing slash are deliberate: " inc " has to
             // arrive as 'inc/', ahead of the /prog/Include folder.
             Type(d, AsmOptions::kInclude, "includeName", " inc ");
             Press(d, AsmOptions::kInclude, "AddButton");
         },
         {" -i'inc/' -i'/prog/Include'"},
         {}},
        {"definition without a value",
         [&](AsmOptions& d) {
             // The value box is left alone, and the definition then gets the value 1.
             Type(d, AsmOptions::kDefines, "define", "DEBUG");
             Press(d, AsmOptions::kDefines, "AddButton");
         },
         {" -dDEBUG=1"},
         {}},
        {"output folder and name",
         [&](AsmOptions& d) {
             // The folder is typed without its slash and the name with .asm; the command must join
             // them as obj/scaled.obj, with the extension replaced.
             Type(d, AsmOptions::kOutput, "outPath", "obj");
             Type(d, AsmOptions::kOutput, "outName", "scaled.asm");
             Set(d, AsmOptions::kOutput, "deleteDependency", true);
         },
         {" -!", " -h'obj/scaled.obj'"},
         {}},
        {"one warning",
         [&](AsmOptions& d) {
             // The absent piece " -w " ends in a blank, so it matches the bare switch that
             // disables all warnings but not " -w180".
             Type(d, AsmOptions::kWarnings, "warning", "180");
             Press(d, AsmOptions::kWarnings, "AddButton");
         },
         {" -w180"},
         {" -w "}},
        {"all warnings",
         [&](AsmOptions& d) {
             // A number is listed first, so that the case shows the bare -w taking its place: with
             // disableAll set, -w180 must no longer be in the text.
             Type(d, AsmOptions::kWarnings, "warning", "180");
             Press(d, AsmOptions::kWarnings, "AddButton");
             Set(d, AsmOptions::kWarnings, "disableAll", true);
         },
         {" -w -i"},
         {" -w180"}},
        {"listing",
         [&](AsmOptions& d) {
             Set(d, AsmOptions::kListing, "genListing", true);
             Set(d, AsmOptions::kListing, "byteOrder", true);
             Type(d, AsmOptions::kListing, "tabWidth", "4");
             Type(d, AsmOptions::kListing, "lineWidth", "80");
             Type(d, AsmOptions::kListing, "linesPage", "60");
         },
         {" -l -mb -f4 -mw80 -ml60"},
         {}},
    };
    // The record is copied anew from the sample for each case, so switches set by one case can't
    // satisfy or spoil the checks of a later one. The dialog object itself is reused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FDX record = sample.Item("scale.asm");
        EXPECT_EQ(Edit(record, [&](AsmOptions& d) { c.work(d); }), 1);
        const std::string text = commandText(record);
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << text;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << text;
    }
}

TEST_F(AsmDialog, TheTabsFollowTheFamilyAndTheZ180PagesReachTheCommand) {
    struct Case {
        TargetFamily family;
        std::vector<std::string> captions;
    };
    // CPU/Compat is the one tab that differs between these families: the two Z180 entries have it
    // in second place, the others go from Assembly straight to Include.
    const Case cases[] = {
        {TargetFamily::Rabbit, {"Assembly", "Include", "Defines", "Output", "Warnings", "Listing"}},
        {TargetFamily::Rabbit4000,
         {"Assembly", "Include", "Defines", "Output", "Warnings", "Listing"}},
        {TargetFamily::ADZ80, {"Assembly", "Include", "Defines", "Output", "Warnings", "Listing"}},
        {TargetFamily::Z180,
         {"Assembly", "CPU/Compat", "Include", "Defines", "Output", "Warnings", "Listing"}},
        {TargetFamily::Z180Asm,
         {"Assembly", "CPU/Compat", "Include", "Defines", "Output", "Warnings", "Listing"}},
    };
    for (const Case& c : cases) {
        // The family has to be set before the run, as the tabs marked present are already read
        // inside the callback.
        dialog.family = c.family;
        FDX record = sample.Item("scale.asm");
        std::vector<std::string> shown;
        Edit(record, [&](AsmOptions& d) {
            // The captions are collected from the dialog's own list of tabs and their number
            // compared with the tab control, so a page marked present but not shown, or the
            // reverse, fails. The order is checked after the run.
            for (auto& tab : d.tabs)
                if (tab.present) shown.push_back(tab.caption);
            EXPECT_EQ(d.Tabs(101)->GetCount(), int(shown.size()));
        });
        EXPECT_EQ(shown, c.captions);
    }

    dialog.family = TargetFamily::Z180;
    FDX record = sample.Item("scale.asm");
    // The record starts from the Z180 defaults, whose asmCpu of 0 is what the checked z180 button
    // below stands for. The output name is set afterwards because OK refuses a record without one.
    dialog.SetDefaults(record);
    record.outName = "scale.obj";
    EXPECT_EQ(
        Edit(record,
             [&](AsmOptions& d) {
                 EXPECT_TRUE(At<WOptionButton>(d, AsmOptions::kCpuCompat, "z180")->GetCheck());
                 EXPECT_FALSE(At<WControl>(d, AsmOptions::kCpuCompat, "T6A84")->IsEnabled());
                 At<WOptionButton>(d, AsmOptions::kCpuCompat, "z80")->SetCheck(true);
                 At<WOptionButton>(d, AsmOptions::kCpuCompat, "hp64000")->SetCheck(true);
                 Set(d, AsmOptions::kCpuCompat, "expr16bit", true);
             }),
        1);
    // The buttons are stored as numbers: z80 as 1 in asmCpu, hp64000 as 4 in asmCompat. In the
    // option text the processor then appears as -cZ80.
    EXPECT_EQ(record.asmCpu, 1u);
    EXPECT_EQ(record.asmCompat, 4u);
    // commandText gets just the record, which doesn't carry the dialog's family here, so the
    // family is passed along with it.
    std::string text = commandText(record, TargetFamily::Z180);
    EXPECT_NE(text.find(" -cZ80 -s -2 -ks -k4"), std::string::npos) << text;

    // The T6A84 takes a setting of the IDE.
    project::ideSettings().SetInt("Settings", "AllowT6A84", 1, "WIN.INI");
    // The same dialog object had T6A84 greyed in the run before, so this also shows that a changed
    // setting is taken up by the next run and not fixed when the dialog is constructed.
    EXPECT_EQ(Edit(record,
                   [&](AsmOptions& d) {
                       // A failing ASSERT leaves this lambda, not the test: Edit still presses OK
                       // and the checks after it still run.
                       ASSERT_TRUE(At<WControl>(d, AsmOptions::kCpuCompat, "T6A84")->IsEnabled());
                       At<WOptionButton>(d, AsmOptions::kCpuCompat, "T6A84")->SetCheck(true);
                   }),
              1);
    EXPECT_NE(commandText(record, TargetFamily::Z180).find(" -cT6A84"), std::string::npos);
}

TEST_F(AsmDialog, DefaultsByFamily) {
    // The element type is deduced from the first entry, which is why it alone spells out
    // std::pair; the rest are plain braces converted to it.
    for (auto [family, cpu] : {std::pair{TargetFamily::Rabbit, 1u},
                               {TargetFamily::Z180, 0u},
                               {TargetFamily::Rabbit4000, 1u},
                               {TargetFamily::I8085, 0u}}) {
        // The dialog is never run here: SetDefaults works on a record without a window.
        AsmOptions d;
        d.family = family;
        FDX r;
        r.include_lb = {"keep/"};
        // 7 is none of the expected values, so a default that was not written would show. The
        // include folder is the opposite check: it must survive SetDefaults.
        r.asmCpu = 7;
        d.SetDefaults(r);
        EXPECT_EQ(r.asmCpu, cpu);
        EXPECT_TRUE(r.sourceDebug);
        EXPECT_TRUE(r.passes2);
        EXPECT_FALSE(r.genListing);
        // The three numbers are joined so that one comparison covers them and a failure prints all
        // of them.
        EXPECT_EQ(r.tabWidth + "," + r.lineWidth + "," + r.linesPage, "8,120,66");
        EXPECT_EQ(r.include_lb, std::vector<std::string>{"keep/"});
        EXPECT_EQ(r.listSelection, -1);
    }
}

TEST_F(AsmDialog, ApplyToAllAndTheCaptionOfOneFile) {
    dialog.family = TargetFamily::Rabbit;
    dialog.applyToAll = true;
    // For the defaults of all files there is no single record, so the dialog runs with a null one
    // and must still accept OK. Edit can't be used, since it needs a record.
    int result = Run<AsmOptions, FDX>(dialog, nullptr, [&](AsmOptions& d) {
        EXPECT_EQ(d.GetText(), "Dunmark Assembler Options");
        auto* all = Find<WCheckBox>(d, "updateAll");
        EXPECT_TRUE(all->IsVisible());
        EXPECT_TRUE(all->GetCheck());
        EXPECT_FALSE(At<WControl>(d, AsmOptions::kOutput, "outName")->IsEnabled());
        d.Button(102)->Click();  // no output name is asked for
    });
    EXPECT_EQ(result, 1);
    // The same dialog object is run again for one file, so the mode has to be switched off first.
    dialog.applyToAll = false;

    FDX record = sample.Item("scale.asm");
    // The folder is put into the name on purpose: the dialog splits "obj/main.obj" after the slash
    // into "obj/" and "main.obj", shows just the name in the caption, and OK stores the two parts
    // separately.
    record.outName = "obj/main.obj";
    record.updateAll = false;
    result = Edit(record, [&](AsmOptions& d) {
        EXPECT_EQ(d.GetText(), "Dunmark Assembler Options - main.obj");
        EXPECT_FALSE(Find<WCheckBox>(d, "updateAll")->IsVisible());
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kOutput, "outPath")->GetText(), "obj/");
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kOutput, "outName")->GetText(), "main.obj");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.outPath, "obj/");
    EXPECT_EQ(record.outName, "main.obj");
    EXPECT_FALSE(record.updateAll);
}

TEST_F(AsmDialog, TheProjectDefaultsReachTheItemsThatFollowThem) {
    ASSERT_EQ(sample.readResult, 0) << sample.form.readError;
    dialog.family = TargetFamily::Rabbit;
    // This stands in for the host's editing step: the project form hands over a record and says
    // whether it holds the defaults, and true is returned when the dialog ended with OK. The mode
    // is set from that flag and cleared again before returning.
    sample.host.edit = [&](FDX& record, bool defaults) {
        dialog.applyToAll = defaults;
        bool ok = Edit(record, [&](AsmOptions& d) {
                      Set(d, AsmOptions::kAssembly, "caseSensitive", true);
                      Type(d, AsmOptions::kDefines, "define", "BOARD");
                      Type(d, AsmOptions::kDefines, "val", "7");
                      Press(d, AsmOptions::kDefines, "AddButton");
                  }) == 1;
        dialog.applyToAll = false;
        return ok;
    };
    sample.form.EditAsmOptions(true);
    EXPECT_TRUE(sample.form.modified);
    // The item was not edited itself; its text can have gained the two switches only by following
    // the changed defaults.
    const std::string text = commandText(sample.Item("scale.asm"));
    EXPECT_NE(text.find(" -u"), std::string::npos) << text;
    EXPECT_NE(text.find(" -dBOARD=7"), std::string::npos) << text;
}

TEST_F(AsmDialog, RefusalsKeepTheDialogOpenOnTheirTabAndLoseNothing) {
    dialog.family = TargetFamily::Rabbit;
    struct Case {
        const char* what;
        std::function<void(AsmOptions&)> work;
        int tab;  // built position of the tab that objects
        std::string message;
    };
    // Text left in an input counts as an entry the user forgot to add, even if it is just blanks,
    // and the message quotes it as typed. An output name of "obj/" is refused because nothing
    // follows the folder.
    const Case cases[] = {
        {"folder typed, not added",
         [&](AsmOptions& d) { Type(d, AsmOptions::kInclude, "includeName", "inc"); },
         AsmOptions::kInclude, "Add button was not used to add entry 'inc' to list."},
        {"blanks typed, not added",
         [&](AsmOptions& d) { Type(d, AsmOptions::kDefines, "define", "  "); },
         AsmOptions::kDefines, "Add button was not used to add entry '  ' to list."},
        {"warning typed, not added",
         [&](AsmOptions& d) { Type(d, AsmOptions::kWarnings, "warning", "181"); },
         AsmOptions::kWarnings, "Add button was not used to add entry '181' to list."},
        {"no output name", [&](AsmOptions& d) { Type(d, AsmOptions::kOutput, "outName", "obj/"); },
         AsmOptions::kOutput, "An output filename must be specified."},
        {"output folder not created",
         [&](AsmOptions& d) {
             // The No is for the question whether to create the folder; "missing" already has its
             // slash when the question is shown.
             answers = {IDNO};
             Type(d, AsmOptions::kOutput, "outPath", "missing");
         },
         AsmOptions::kOutput, "Folder \"missing/\" does not exist.\n\nCreate it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        FDX record = sample.Item("scale.asm");
        // Kept as the measure for Cancel: the record must equal this copy in the fields compared
        // below.
        const FDX before = record;
        // Run is called directly because the callback must press OK itself, look at the dialog
        // that is still open, and then end it with Cancel.
        int result = Run<AsmOptions, FDX>(dialog, &record, [&](AsmOptions& d) {
            // One change is made on the first page and one on the last, so undoing is checked both
            // before and after the tab that objects.
            Set(d, AsmOptions::kAssembly, "genXref", true);
            Set(d, AsmOptions::kListing, "genListing", true);
            c.work(d);
            d.Button(102)->Click();
            EXPECT_TRUE(d.IsVisible());
            // The case gives a built position, but Rabbit doesn't show CPU/Compat, so TabIndex is
            // needed to get the place among the tabs shown.
            EXPECT_EQ(d.Tabs(101)->GetSelected(), d.TabIndex(c.tab));
            d.Button(103)->Click();
        });
        EXPECT_EQ(result, 0);
        // This must stop the test, as back() on an empty vector is undefined.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, c.message);
        // The Assembly page stored before the objection, and Cancel put that back too.
        EXPECT_EQ(record.genXref, before.genXref);
        EXPECT_EQ(record.genListing, before.genListing);
        EXPECT_EQ(record.include_lb, before.include_lb);
    }
    EXPECT_FALSE(std::filesystem::exists(sample.Folder() / "missing"));
}

TEST_F(AsmDialog, ListEditing) {
    dialog.family = TargetFamily::Rabbit;
    FDX record = sample.Item("scale.asm");
    record.define_lb = {"X=1", "Y=3", "A=B=C"};
    record.warning_lb = {"190"};
    int result = Edit(record, [&](AsmOptions& d) {
        auto* defines = At<WListBox>(d, AsmOptions::kDefines, "define_lb");
        // A listed name takes its new value at the end.
        Type(d, AsmOptions::kDefines, "define", "X");
        // X=1 is dropped and X=2 appended, giving Y=3, A=B=C, X=2: the count stays 3 and the new
        // entry is selected.
        Type(d, AsmOptions::kDefines, "val", "2");
        Press(d, AsmOptions::kDefines, "AddButton");
        ASSERT_EQ(defines->GetCount(), 3);
        EXPECT_EQ(defines->GetItemText(0), "Y=3");
        EXPECT_EQ(defines->GetItemText(2), "X=2");
        EXPECT_EQ(defines->GetSelected(), 2);
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kDefines, "define")->GetText(), "");
        // Names: refused and accepted.
        for (const char* bad : {"1abc", "a-b"}) {
            // The boxes are cleared for each name, so exactly one message must come from this
            // press. The names fail for a leading digit and for a hyphen.
            boxes.clear();
            Type(d, AsmOptions::kDefines, "define", bad);
            Press(d, AsmOptions::kDefines, "AddButton");
            ASSERT_EQ(boxes.size(), 1u) << bad;
            EXPECT_EQ(boxes[0].text, options::ideString(137));
            EXPECT_EQ(boxes[0].style & MB_ICONHAND, unsigned(MB_ICONHAND));
        }
        // Four names join the three listed, hence 7. They get the value 1, which also shows that
        // the 2 typed for X did not stay behind in the value box.
        for (const char* good : {"_x", ".L1", "@tmp", "$v"}) {
            Type(d, AsmOptions::kDefines, "define", good);
            Press(d, AsmOptions::kDefines, "AddButton");
        }
        EXPECT_EQ(defines->GetCount(), 7);
        EXPECT_EQ(defines->GetItemText(6), "$v=1");
        // Selecting an entry splits it at its first '='; OK then passes without adding.
        defines->SetSelected(1);
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kDefines, "define")->GetText(), "A");
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kDefines, "val")->GetText(), "B=C");

        // Warning numbers: the range and the text.
        auto* warnings = At<WListBox>(d, AsmOptions::kWarnings, "warning_lb");
        // 174 and 200 lie just outside the accepted range; "18x" begins like a valid number but
        // has a letter after it.
        for (const char* bad : {"174", "200", "18x"}) {
            boxes.clear();
            Type(d, AsmOptions::kWarnings, "warning", bad);
            Press(d, AsmOptions::kWarnings, "AddButton");
            ASSERT_EQ(boxes.size(), 1u) << bad;
            EXPECT_EQ(boxes[0].text, options::ideString(104));
        }
        // Both ends of the range are accepted. They are added in descending order so that the
        // sorting shows.
        for (const char* good : {"199", "175"}) {
            Type(d, AsmOptions::kWarnings, "warning", good);
            Press(d, AsmOptions::kWarnings, "AddButton");
        }
        ASSERT_EQ(warnings->GetCount(), 3);
        EXPECT_EQ(warnings->GetItemText(0), "175");  // the list keeps them sorted
        // A listed number is not added again and stays in the input.
        Type(d, AsmOptions::kWarnings, "warning", "190");
        Press(d, AsmOptions::kWarnings, "AddButton");
        EXPECT_EQ(warnings->GetCount(), 3);
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kWarnings, "warning")->GetText(), "190");
        // The input is emptied so that the OK pressed by Edit finds no typed warning waiting
        // there.
        Type(d, AsmOptions::kWarnings, "warning", "");
        // "Disable all warnings" greys the input, the list and both buttons.
        auto* all = At<WCheckBox>(d, AsmOptions::kWarnings, "disableAll");
        all->SetCheck(true);
        // The check mark is set first and the Click handler then called, so the handler sees the
        // new state when it enables or greys the controls.
        all->CallEventHandler(WEventId::Click);
        for (const char* name : {"warning", "warning_lb", "AddButton", "DeleteButton"})
            EXPECT_FALSE(At<WControl>(d, AsmOptions::kWarnings, name)->IsEnabled()) << name;
        all->SetCheck(false);
        all->CallEventHandler(WEventId::Click);
        for (const char* name : {"warning", "warning_lb", "AddButton", "DeleteButton"})
            EXPECT_TRUE(At<WControl>(d, AsmOptions::kWarnings, name)->IsEnabled()) << name;

        // Folders: a folder listed again moves to the end; deleting the last disables Delete.
        auto* folders = At<WListBox>(d, AsmOptions::kInclude, "include_lb");
        EXPECT_FALSE(At<WControl>(d, AsmOptions::kInclude, "DeleteButton")->IsEnabled());
        // "a" is listed as "a/", so the third entry is the same folder again: the list goes from
        // a/, b/ to b/, a/ and its count stays 2.
        for (const char* folder : {"a", "b/", "a/"}) {
            Type(d, AsmOptions::kInclude, "includeName", folder);
            Press(d, AsmOptions::kInclude, "AddButton");
        }
        ASSERT_EQ(folders->GetCount(), 2);
        EXPECT_EQ(folders->GetItemText(0), "b/");
        EXPECT_EQ(folders->GetItemText(1), "a/");
        // The folder added last is the one deleted. The selection then moves to the remaining b/,
        // so a second press works without choosing an entry.
        Press(d, AsmOptions::kInclude, "DeleteButton");
        EXPECT_EQ(folders->GetSelected(), 0);
        Press(d, AsmOptions::kInclude, "DeleteButton");
        EXPECT_EQ(folders->GetCount(), 0);
        EXPECT_FALSE(At<WControl>(d, AsmOptions::kInclude, "DeleteButton")->IsEnabled());
    });
    EXPECT_EQ(result, 1);
    // Definitions are stored in list order, the replaced X after the entries it was moved behind;
    // the warnings come back sorted.
    EXPECT_EQ(record.define_lb,
              (std::vector<std::string>{"Y=3", "A=B=C", "X=2", "_x=1", ".L1=1", "@tmp=1", "$v=1"}));
    EXPECT_EQ(record.warning_lb, (std::vector<std::string>{"175", "190", "199"}));
    EXPECT_TRUE(record.include_lb.empty());
}

TEST_F(AsmDialog, FoldersAreKeptRelativeToTheProject) {
    // The project's full path is typed into a box of 64 characters.
    options_test::ShortHome home;
    // Declared after home, so that this project is set up while the short home is in effect and is
    // destroyed before it. The fixture's own sample was built earlier and is not used here.
    options_test::SampleProject near;
    dialog.family = TargetFamily::Rabbit;
    const std::string project = near.Folder().string();
    // inc and obj exist beforehand as folders to pick; lst is deliberately not made, so that OK
    // has to create it.
    std::filesystem::create_directories(near.Folder() / "inc");
    std::filesystem::create_directories(near.Folder() / "obj");
    std::vector<std::string> starts;
    std::string answer;
    // The responder holds answer by reference, so assigning it before a press decides what that
    // Browse returns. A request other than for a folder is declined, which would leave the input
    // unfilled.
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        starts.push_back(r.start);
        WCommonDialogAnswer a;
        a.accepted = r.kind == WCommonDialogKind::Folder;
        a.path = answer;
        return a;
    });
    FDX record = near.Item("scale.asm");
    int result = Edit(record, [&](AsmOptions& d) {
        // Browse fills the input, relative to the project; Add lists it.
        answer = project + "/inc";
        Press(d, AsmOptions::kInclude, "browse");
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kInclude, "includeName")->GetText(), "inc/");
        EXPECT_EQ(At<WListBox>(d, AsmOptions::kInclude, "include_lb")->GetCount(), 0);
        Press(d, AsmOptions::kInclude, "AddButton");
        answer = project + "/obj";
        Press(d, AsmOptions::kOutput, "browse");
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kOutput, "outPath")->GetText(), "obj/");
        // A folder typed in full is kept relative to the project.
        Type(d, AsmOptions::kOutput, "outPath", project + "/lst");
    });
    // The responder refers to local variables of this test and must be removed before they go out
    // of scope.
    WCommonDialogs::SetResponder({});
    EXPECT_EQ(result, 1);
    // One request per Browse button, and the size is checked before the first is indexed.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], project);  // the project's folder and the empty input
    EXPECT_EQ(record.include_lb, std::vector<std::string>{"inc/"});
    EXPECT_EQ(record.outPath, "lst/");
    EXPECT_TRUE(std::filesystem::is_directory(near.Folder() / "lst"));  // created on Yes
}

TEST_F(AsmDialog, ListingPage) {
    dialog.family = TargetFamily::Rabbit;
    FDX record = sample.Item("scale.asm");
    // 0 is the value below the gap in the tab width, so the first step up has to jump to 2.
    record.tabWidth = "0";
    record.lineWidth = "200";
    record.linesPage = "66";
    int result = Edit(record, [&](AsmOptions& d) {
        // The boxes show the record, not the arrows' start values.
        EXPECT_EQ(At<WTextBox>(d, AsmOptions::kListing, "lineWidth")->GetText(), "200");
        // Greyed while no listing is made.
        for (const char* name : {"byteOrder", "tabWidth", "lineWidth", "linesPage", "label_1"})
            EXPECT_FALSE(At<WControl>(d, AsmOptions::kListing, name)->IsEnabled()) << name;
        auto* listing = At<WCheckBox>(d, AsmOptions::kListing, "genListing");
        listing->SetCheck(true);
        listing->CallEventHandler(WEventId::Click);
        EXPECT_TRUE(At<WControl>(d, AsmOptions::kListing, "tabWidth")->IsEnabled());
        // The tab width skips 1.
        auto* arrows = At<WUpDown>(d, AsmOptions::kListing, "updown_1");
        auto* tab = At<WTextBox>(d, AsmOptions::kListing, "tabWidth");
        arrows->Step(1);
        EXPECT_EQ(tab->GetText(), "2");
        arrows->Step(-1);
        EXPECT_EQ(tab->GetText(), "0");
        // Two steps from 0 go to 2 and then 3; the skipped value does not use up a step.
        arrows->Step(1);
        arrows->Step(1);
        EXPECT_EQ(tab->GetText(), "3");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.tabWidth, "3");
    // -f3 follows -l directly, so the byte order box, which was not ticked, adds no -mb between
    // them.
    EXPECT_NE(commandText(record).find(" -l -f3 -mw200 -ml66"), std::string::npos);
}

TEST_F(AsmDialog, ImagesOfThePages) {
    // Z180 is chosen because it has the CPU/Compat page as well as the others; the lists are
    // filled so that the images show entries.
    dialog.family = TargetFamily::Z180;
    FDX record = sample.Item("scale.asm");
    record.include_lb = {"inc/", "../common/"};
    record.define_lb = {"DEBUG=1", "BOARD=7"};
    record.warning_lb = {"180", "185"};
    Run<AsmOptions, FDX>(dialog, &record, [&](AsmOptions& d) {
        SavePages(d, "asm-options");
        // The run ends with Cancel, as the images are all that is wanted from it.
        d.Button(103)->Click();
    });
}

}  // namespace
