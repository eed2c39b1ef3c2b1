// The project window's small dialogs as the project window asks them: the rename choices by
// whether the new file exists, the delete choice that is kept for the next removal, the export
// path that must not be blank, and the sources that take new default options.
#include "ide/project/dialogs/project_dialogs.h"

#include "platform/ui/dialogs.h"
#include "tests/ide/options/dialog_test.h"

namespace {

using options_test::DialogTest;
using options_test::Find;
using project::ExportForm;
using project::ExportFormFDXStruct;
using project::FileOptions;
using project::ProjectDeleteForm;
using project::ProjectDeleteFormFDX;
using project::ProjectRenameForm;
using project::ProjectRenameRecord;

// Plays the user against the project window's small forms and checks what comes back. The tests
// pass a form, and where the form uses one, a record, to Run with a lambda that reads controls by
// name, changes them and presses a button. Run's number tells how the form ended: 0 after Cancel,
// 1 or the chosen option's number after OK. The record carries values in before the form shows and
// out only after OK, so its state after Run is checked as closely as the result.
class ProjectDialogs : public DialogTest {};

// The result is the number of the checked option. With the new file missing, opt3 is preselected
// and opt1 and opt2 are greyed; choosing opt4 then gives 4, while a plain OK gives 3.
TEST_F(ProjectDialogs, RenameOffersTheCopiesOnlyWhenTheNewFileIsMissing) {
    struct Case {
        bool exists;
        const char* preselected;
        bool firstTwoEnabled;
        const char* chosen;  // clicked before OK, or null
        int result;
    } cases[] = {
        {true, "opt1", true, nullptr, 1},
        {true, "opt1", true, "opt2", 2},
        {false, "opt3", false, nullptr, 3},
        {false, "opt3", false, "opt4", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preselected) + (c.exists ? " exists" : " missing"));
        // A new form for each case keeps a choice made in one from showing up as the preselection
        // of the next.
        ProjectRenameForm form;
        form.fileA = "/work/blink/main.c";
        form.fileB = "/work/blink/blink.c";
        form.fileBExists = c.exists;
        int result =
            Run<ProjectRenameForm, ProjectRenameRecord>(form, nullptr, [&](ProjectRenameForm& f) {
                EXPECT_EQ(f.GetText(), "Rename options");
                EXPECT_EQ(Find<WLabel>(f, "labA")->GetText(), "A = /work/blink/main.c");
                EXPECT_EQ(Find<WLabel>(f, "labB")->GetText(), "B = /work/blink/blink.c");
                EXPECT_TRUE(Find<WOptionButton>(f, c.preselected)->GetCheck());
                EXPECT_EQ(f.Named("opt1")->IsEnabled(), c.firstTwoEnabled);
                EXPECT_EQ(f.Named("opt2")->IsEnabled(), c.firstTwoEnabled);
                // The preselected option is not cleared by hand, yet the result must be that of
                // the option chosen here: opt1 preselected and opt2 clicked gives 2.
                if (c.chosen) Find<WOptionButton>(f, c.chosen)->SetCheck(true);
                // True for the third case alone, so the picture is written once and shows the
                // greyed options.
                if (c.result == 3 && !c.exists) {
                    EXPECT_TRUE(wtesting::SaveImage(f, OutputFile("project-rename-form.png")));
                }
                f.Button(108)->Click();
            });
        EXPECT_EQ(result, c.result);
    }
    ProjectRenameForm form;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments. Button 109 cancels: the result is 0 although opt4 is checked, so a caller
    // can tell it from the choices 1 to 4.
    EXPECT_EQ((Run<ProjectRenameForm, ProjectRenameRecord>(
                  form, nullptr,
                  [](ProjectRenameForm& f) {
                      Find<WOptionButton>(f, "opt4")->SetCheck(true);
                      f.Button(109)->Click();
                  })),
              0);
}

// The four runs share one record and their order matters, since the second depends on the 1 that
// the first stores in deleteSource. Only the name and, for the later runs, deleteSource are set in
// between.
TEST_F(ProjectDialogs, DeleteKeepsTheLastChoiceAndNeverOffersWhatCannotBeDeleted) {
    // One record for the program run, as the project window keeps it.
    ProjectDeleteFormFDX record;
    record.name = " Delete 'main.c'";
    ProjectDeleteForm form;
    int result =
        Run<ProjectDeleteForm, ProjectDeleteFormFDX>(form, &record, [](ProjectDeleteForm& f) {
            EXPECT_EQ(f.GetText(), "Delete file?");
            EXPECT_EQ(Find<WTextBox>(f, "name")->GetText(), " Delete 'main.c'");
            // Nothing has set deleteSource yet, so a fresh record must open on the choice that
            // keeps the file.
            EXPECT_TRUE(Find<WOptionButton>(f, "delKeepSource")->GetCheck());
            Find<WOptionButton>(f, "delDelSource")->SetCheck(true);
            EXPECT_TRUE(wtesting::SaveImage(f, OutputFile("project-delete-form.png")));
            f.Button(105)->Click();
        });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.deleteSource, 1u);

    // The next source's removal starts from that choice.
    record.name = " Delete 'util.c'";
    // No option is touched here: the stored 1 has to select delDelSource by itself and still be 1
    // after OK.
    result = Run<ProjectDeleteForm, ProjectDeleteFormFDX>(form, &record, [](ProjectDeleteForm& f) {
        EXPECT_TRUE(Find<WOptionButton>(f, "delDelSource")->GetCheck());
        f.Button(105)->Click();
    });
    EXPECT_EQ(record.deleteSource, 1u);

    // An object file: nothing to delete from the disk.
    record.deleteSource = 3;
    // The value 3 marks an entry without a file to delete. The form shows the keep choice and
    // greys both options, and OK replaces the 3 with 0, so the mark does not last beyond one
    // removal and must be set again for the next such entry.
    result = Run<ProjectDeleteForm, ProjectDeleteFormFDX>(form, &record, [](ProjectDeleteForm& f) {
        EXPECT_TRUE(Find<WOptionButton>(f, "delKeepSource")->GetCheck());
        EXPECT_FALSE(f.Named("delKeepSource")->IsEnabled());
        EXPECT_FALSE(f.Named("delDelSource")->IsEnabled());
        f.Button(105)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.deleteSource, 0u);

    // Cancel stores nothing.
    record.deleteSource = 1;
    // The record holds 1 and the user switches to keeping the file. Had the form written the
    // option back when clicked, the record would hold 0 after Cancel.
    result = Run<ProjectDeleteForm, ProjectDeleteFormFDX>(form, &record, [](ProjectDeleteForm& f) {
        Find<WOptionButton>(f, "delKeepSource")->SetCheck(true);
        f.Button(106)->Click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record.deleteSource, 1u);
}

TEST_F(ProjectDialogs, ExportNeedsAPathAndALibraryHasNoObjectsToList) {
    ExportFormFDXStruct record;
    record.tb = "/work/blink/blink.exp";
    record.checkbox_4 = false;  // a library project
    ExportForm form;
    // A false checkbox_4 in the record does two things: the box is unchecked and the user cannot
    // turn it on.
    int result = Run<ExportForm, ExportFormFDXStruct>(form, &record, [](ExportForm& f) {
        EXPECT_EQ(f.GetText(), "Export names");
        EXPECT_FALSE(Find<WCheckBox>(f, "checkbox_4")->GetCheck());
        EXPECT_FALSE(f.Named("checkbox_4")->IsEnabled());
        Find<WCheckBox>(f, "checkbox_2")->SetCheck(false);
        // Blanks only: OK does nothing.
        Find<WTextBox>(f, "tb")->SetText("   ");
        // The first OK must leave the form open, because the rest of the lambda goes on using it
        // and presses OK again with a real path.
        Find<WCommandButton>(f, "OkButton")->Click();
        EXPECT_TRUE(f.IsVisible());
        Find<WTextBox>(f, "tb")->SetText("  /work/blink/names.txt ");
        EXPECT_TRUE(wtesting::SaveImage(f, OutputFile("project-export-form.png")));
        Find<WCommandButton>(f, "OkButton")->Click();
    });
    EXPECT_EQ(result, 1);
    // The blanks typed around the path are trimmed before it is stored.
    EXPECT_EQ(record.tb, "/work/blink/names.txt");
    EXPECT_FALSE(record.checkbox_2);
    EXPECT_TRUE(record.checkbox_1);

    // Browse starts in the folder of the path and takes the chosen file.
    std::string started;
    // The responder answers in place of the system's file dialog. It holds a reference to the
    // local started, so it must be removed before this test returns.
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        started = r.start;
        EXPECT_EQ(r.title, "Export file names");
        WCommonDialogAnswer answer;
        answer.accepted = true;
        answer.path = "/tmp/other.exp";
        return answer;
    });
    ExportFormFDXStruct second;
    second.tb = "/work/blink/blink.exp";
    // This record leaves checkbox_4 at its default, which keeps the box enabled, unlike the
    // library case above.
    result = Run<ExportForm, ExportFormFDXStruct>(form, &second, [](ExportForm& f) {
        EXPECT_TRUE(f.Named("checkbox_4")->IsEnabled());
        Find<WCommandButton>(f, "cb_1")->Click();
        // The chosen file goes into the form's text at once, but reaches the record only through
        // OK.
        EXPECT_EQ(Find<WTextBox>(f, "tb")->GetText(), "/tmp/other.exp");
        Find<WCommandButton>(f, "CancelButton")->Click();
    });
    WCommonDialogs::SetResponder({});
    EXPECT_EQ(started, "/work/blink");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(second.tb, "/work/blink/blink.exp");  // Cancel writes nothing back
}

TEST_F(ProjectDialogs, OnlyTheSelectedSourcesLoseTheirOwnOptions) {
    // The vector gets its full size up front: listed holds pointers to its elements, and growing
    // it later could leave them dangling.
    std::vector<project::ProjectItem> items(4);
    std::vector<project::ProjectItem*> listed;
    for (int i = 0; i < 4; ++i) {
        items[i].text = "src/file" + std::to_string(i + 1) + ".c";
        items[i].record = std::make_shared<project::FDX>(items[i].text, project::kCSource);
        items[i].record->localOptions = true;
        listed.push_back(&items[i]);
    }
    struct Case {
        std::vector<int> selected;
        bool ok;
        std::vector<bool> localAfter;
    } cases[] = {
        {{}, true, {true, true, true, true}},
        {{1, 3}, true, {true, false, true, false}},
        {{0, 1, 2, 3}, false, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // The second case clears the flag of items 1 and 3, so without this reset the cancelled
        // third case would start with two flags already false.
        for (auto& item : items) item.record->localOptions = true;
        FileOptions form(listed);
        int result =
            Run<FileOptions, project::FileOptionsRecord>(form, nullptr, [&](FileOptions& f) {
                WListBox* list = Find<WListBox>(f, "lb_1");
                // A failed assertion here returns from the lambda alone, not from the test.
                ASSERT_EQ(list->GetCount(), 4);
                EXPECT_EQ(list->GetItemText(1), "src/file2.c");
                for (int i = 0; i < 4; ++i) EXPECT_FALSE(list->IsSelected(i));
                for (int i : c.selected) list->SetItemSelected(i, true);
                if (c.selected.size() == 2) {
                    EXPECT_TRUE(wtesting::SaveImage(f, OutputFile("project-local-options.png")));
                }
                Find<WCommandButton>(f, c.ok ? "OkButton" : "cancel")->Click();
            });
        EXPECT_EQ(result, c.ok ? 1 : 0);
        // Indexes count from 0: selecting 1 and 3 clears the flags of file2 and file4. OK with
        // nothing selected changes nothing, and neither does Cancel with everything selected.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i].record->localOptions, c.localAfter[i]) << i;
        if (c.ok) {
            EXPECT_EQ(form.Chosen().size(), c.selected.size());
        }
    }
}

}  // namespace
