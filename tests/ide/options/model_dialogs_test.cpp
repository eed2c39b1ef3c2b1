// The build-model dialogs over the sample project's two models: the list adds, copies, renames,
// deletes, activates and chooses models and the project file follows; the options dialog edits
// one model's folders, definitions, output and renames.
#include <sstream>

#include "dialog_test.h"
#include "ide/options/model_form.h"
#include "ide/options/model_options.h"
#include "tests/ide/options/options_test_support.h"

namespace {

using options::ModelForm;
using options::ModelFormFDX;
using options::ModelOptions;
using options_test::click;
namespace fs = std::filesystem;

// Returns the names in list order, so a comparison with a literal vector checks positions as well
// as content.
std::vector<std::string> names(const ModelForm& d) {
    std::vector<std::string> out;
    for (const auto& model : d.Models()) out.push_back(model.name);
    return out;
}

// Runs the model list over the sample's two models. The list goes in through SetModels and is read
// back through Models, while record carries the chosen index and the flags, so a test looks at
// both after Run.
class Models : public options_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test indexes models
        // that were not read.
        ASSERT_EQ(sample.readResult, 0);
        ASSERT_EQ(sample.form.models.size(), 2);
        dialog.SetModels(sample.form.models);
        // Goes in front of the model's folder only when the prefix box is ticked: calc and Fast
        // then give calc/Fast/.
        dialog.projectName = "calc";
        // Takes the place of the options dialog and logs which model it was opened for. Its return
        // value means OK or Cancel; a change to the model is reported separately, through the
        // model's own modified flag.
        dialog.editModelOptions = [this](project::modelFDX& model, const std::string& name, bool) {
            edited.push_back(name);
            if (optionsChange) {
                model.asmDefine_lb.push_back("EXTRA=1");
                model.modified = true;
            }
            return optionsOk;
        };
    }
    // Every run in a test uses the same dialog and record, so a second run starts from the list
    // and chosen index the first one left.
    int Run(const std::function<void(ModelForm&)>& work) {
        return DialogTest::Run<ModelForm, ModelFormFDX>(dialog, &record, work);
    }
    // Empties the box first so the typed text replaces what was there, then sends the characters
    // as typing, which lets the dialog react and enable Add without a direct call to its handler.
    static void type(ModelForm& d, const std::string& text) {
        auto* box = d.TextBox(ModelForm::kModelName);
        box->SetText("");
        box->SetFocus();
        wtesting::TypeText(*box, text);
    }
    // Calls the selection handler by hand, so the tests do not depend on SetSelected raising it.
    static void select(ModelForm& d, int index) {
        d.ListBox(ModelForm::kModelList)->SetSelected(index);
        d.OnSelect();
    }
    options_test::SampleProject sample;
    ModelForm dialog;
    // Index 1 is Release, so a test that selects nothing works on that model.
    ModelFormFDX record{1, false, false};
    std::vector<std::string> edited;
    bool optionsOk = true;
    bool optionsChange = false;
};

TEST_F(Models, OpeningShowsTheModelsAndTheCurrentOne) {
    const int result = Run([](ModelForm& d) {
        EXPECT_EQ(d.GetText(), "Select Model");
        EXPECT_EQ(d.ListBox(ModelForm::kModelList)->GetCount(), 2);
        EXPECT_EQ(d.ListBox(ModelForm::kModelList)->GetSelected(), 1);
        EXPECT_TRUE(d.Control(ModelForm::kDelete)->IsEnabled());
        // Add waits for a name in the box, while Delete is already enabled because a model is
        // selected.
        EXPECT_FALSE(d.Control(ModelForm::kAdd)->IsEnabled());
        // The caption names what a click would do, not the present state: Release is active here.
        EXPECT_EQ(d.Button(ModelForm::kActive)->GetText(), "&Make Inactive");
        d.Button(ModelForm::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.selectedModel, 1);
    EXPECT_FALSE(record.modified);
}

TEST_F(Models, AddingAnExistingNameOpensThatModelAndAddsNothing) {
    Run([this](ModelForm& d) {
        // The blanks and the lower case are deliberate: the name is trimmed and matched without
        // regard to case, so it finds Debug.
        type(d, " debug ");
        EXPECT_TRUE(d.Control(ModelForm::kAdd)->IsEnabled());
        d.Button(ModelForm::kAdd)->Click();
        EXPECT_EQ(names(d), (std::vector<std::string>{"Debug", "Release"}));
        EXPECT_EQ(edited, std::vector<std::string>{"Debug"});
        EXPECT_FALSE(d.Control(ModelForm::kStatus)->IsEnabled());
        d.Button(ModelForm::kOk)->Click();
    });
    EXPECT_FALSE(record.modified);
    // The matched model becomes the chosen one, moving the index from 1 to 0, and that alone does
    // not count as a modification.
    EXPECT_EQ(record.selectedModel, 0);
}

TEST_F(Models, ACopyTakesTheSourcesOptionsAndFoldersOfItsOwnName) {
    const int result = Run([this](ModelForm& d) {
        // The copy is taken from the selected model. Without this step that would be Release, the
        // one record opens on.
        select(d, 0);
        click(d.CheckBox(ModelForm::kCopy));
        EXPECT_TRUE(d.CheckBox(ModelForm::kCopy)->GetCheck());
        type(d, "Fast");
        EXPECT_TRUE(d.CheckBox(ModelForm::kCopy)->GetCheck());  // typing keeps the copy
        click(d.CheckBox(ModelForm::kPrefix));
        d.Button(ModelForm::kAdd)->Click();
        // Add uses up the tick, so a later Add does not copy unless the box is ticked again.
        EXPECT_FALSE(d.CheckBox(ModelForm::kCopy)->GetCheck());
        EXPECT_EQ(edited, std::vector<std::string>{"Fast"});
        d.Button(ModelForm::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(record.modified);
    EXPECT_TRUE(record.prefixProject);
    ASSERT_EQ(names(dialog), (std::vector<std::string>{"Debug", "Fast", "Release"}));
    // Fast sorts between Debug and Release, so it lands at index 1 and is chosen. The number
    // equals the starting value, but Release has moved on to 2.
    EXPECT_EQ(record.selectedModel, 1);
    const project::modelFDX& fast = dialog.Models()[1];
    EXPECT_EQ(fast.asmOutPath, "calc/Fast/");
    EXPECT_EQ(fast.cOutPath, "calc/Fast/");
    // The output file repeats the model name after the folder: calc/Fast/ plus Fast.
    EXPECT_EQ(fast.linkOutput, "calc/Fast/Fast");
    EXPECT_EQ(fast.cDefine_lb, dialog.Models()[0].cDefine_lb);
    // Keeps the comparison above from passing on two empty lists.
    EXPECT_FALSE(fast.cDefine_lb.empty());
}

TEST_F(Models, SelectingReleasesCopyAndAnEmptyAddIsAPlainModel) {
    Run([this](ModelForm& d) {
        select(d, 0);
        click(d.CheckBox(ModelForm::kCopy));
        // Moving to another model clears the Copy tick, so the Add below starts from nothing
        // rather than from Debug.
        select(d, 1);
        EXPECT_FALSE(d.CheckBox(ModelForm::kCopy)->GetCheck());
        type(d, "Plain");
        d.Button(ModelForm::kAdd)->Click();
        d.Button(ModelForm::kOk)->Click();
    });
    const project::modelFDX& plain = dialog.Models()[1];
    EXPECT_EQ(plain.name, "Plain");
    // The prefix box was not ticked, so the folder is the model name alone, without calc.
    EXPECT_EQ(plain.asmOutPath, "Plain/");
    EXPECT_EQ(plain.linkOutput, "Plain/Plain");
    EXPECT_TRUE(plain.cDefine_lb.empty());
}

TEST_F(Models, DeleteAsksAndTheLastDeletionLeavesNoModelChosen) {
    const int result = Run([this](ModelForm& d) {
        // Each question takes one answer: the No leaves both models in place, and the two Yes
        // answers below serve one deletion each.
        answers = {IDNO};
        d.Button(ModelForm::kDelete)->Click();
        EXPECT_EQ(Texts().back(), "Delete model \"Release\" and its options?");
        EXPECT_EQ(d.Models().size(), 2u);
        answers = {IDYES, IDYES};
        d.Button(ModelForm::kDelete)->Click();
        // Nothing is selected between the two clicks, so the first deletion has to leave the
        // remaining model selected for the second.
        d.Button(ModelForm::kDelete)->Click();
        EXPECT_TRUE(d.Models().empty());
        EXPECT_FALSE(d.Control(ModelForm::kDelete)->IsEnabled());
        d.Button(ModelForm::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    // An empty list may be accepted with no model chosen. The same -1 is refused while models are
    // still defined.
    EXPECT_EQ(record.selectedModel, -1);
    EXPECT_TRUE(record.modified);
}

TEST_F(Models, RenameAndTheActiveToggleChangeTheList) {
    // The answer arrives holding the current name and carries the new one back through the same
    // reference; returning true lets the rename go ahead.
    dialog.inputBox = [](std::string& answer) {
        EXPECT_EQ(answer, "Release");
        answer = "  Alpha ";
        return true;
    };
    Run([](ModelForm& d) {
        select(d, 1);
        d.Button(ModelForm::kRename)->Click();
        // The blanks are trimmed and the list is sorted again, so Release at index 1 becomes Alpha
        // at index 0 and the selection follows it.
        EXPECT_EQ(names(d), (std::vector<std::string>{"Alpha", "Debug"}));
        EXPECT_EQ(d.ListBox(ModelForm::kModelList)->GetSelected(), 0);
        d.Button(ModelForm::kCancel)->Click();
    });
    EXPECT_EQ(sample.form.models[1].name, "Release");  // Cancel: the caller's list is untouched
    // Hands over the original list again, so the next run starts from Debug and Release whatever
    // the cancelled one left in the dialog.
    dialog.SetModels(sample.form.models);

    // Inactive and chosen: OK asks; No keeps the dialog open, Yes activates.
    const int result = Run([this](ModelForm& d) {
        // No selection is needed first: the cancelled run did not store its index 0, so record
        // still points at Release.
        d.Button(ModelForm::kActive)->Click();
        EXPECT_TRUE(d.Models()[1].inactive);
        EXPECT_EQ(d.Button(ModelForm::kActive)->GetText(), "&Make Active");
        EXPECT_FALSE(d.ItemStates()[1].active);
        answers = {IDNO};
        d.Button(ModelForm::kOk)->Click();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(boxes.back().caption, "Inactive model");
        EXPECT_EQ(boxes.back().text,
                  "Selected model 'Release' is inactive.\n\nActivate and select?");
        answers = {IDYES};
        d.Button(ModelForm::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(dialog.Models()[1].inactive);
    // Release ends active, just as it began, yet switching it off and on again still counts as a
    // modification.
    EXPECT_TRUE(record.modified);
}

TEST_F(Models, OkNeedsAChosenModelAndOptionsCountOnlyWhenChanged) {
    // No model is chosen although two are defined, which OK refuses; the dialog stays open for the
    // steps below.
    record.selectedModel = -1;
    Run([this](ModelForm& d) {
        d.Button(ModelForm::kOk)->Click();
        EXPECT_EQ(Texts().back(),
                  "Models are defined but none are currently selected.\n\nSelect a model before "
                  "leaving.");
        select(d, 0);
        // Makes the callback answer as Cancel. The choice of Debug is still stored, but the list
        // does not count as modified.
        optionsOk = false;
        d.Button(ModelForm::kOptions)->Click();
        d.Button(ModelForm::kOk)->Click();
    });
    EXPECT_FALSE(record.modified);  // options closed with Cancel
    EXPECT_EQ(record.selectedModel, 0);

    optionsOk = true;
    optionsChange = true;
    // Carries on from index 0 left by the first run, so Options opens Debug without a new
    // selection.
    Run([](ModelForm& d) {
        d.Button(ModelForm::kOptions)->Click();
        d.Button(ModelForm::kOk)->Click();
    });
    EXPECT_TRUE(record.modified);
    EXPECT_EQ(dialog.Models()[0].asmDefine_lb.back(), "EXTRA=1");
}

TEST_F(Models, TheModelCommandTakesTheListBackIntoTheProjectFile) {
    // EditProjectModels shows a dialog of its own, so the steps are registered beforehand and run
    // once it is up.
    wtesting::OnNextModal([](WDialog& d) {
        auto& form = dynamic_cast<ModelForm&>(d);
        // Add opens the options for the new model, so this callback keeps a second dialog from
        // appearing inside the first.
        form.editModelOptions = [](project::modelFDX&, const std::string&, bool) { return true; };
        form.TextBox(ModelForm::kModelName)->SetText("Small");
        // The text was set rather than typed, so the handler is called directly to enable Add
        // before the click.
        form.OnTextChanged();
        form.Button(ModelForm::kAdd)->Click();
        EXPECT_TRUE(wtesting::SaveImage(form, OutputFile("model-form.png")));
        form.Button(ModelForm::kOk)->Click();
    });
    EXPECT_TRUE(options::EditProjectModels(sample.form, nullptr));
    EXPECT_TRUE(sample.form.modified);
    ASSERT_EQ(sample.form.models.size(), 3);
    EXPECT_EQ(sample.form.models[2].name, "Small");
    // Small sorts after Release, which gives it index 2, and the newly added model becomes the
    // project's current one.
    EXPECT_EQ(sample.form.currentModel, 2);
    // Accepting the list also makes the new model's folder on disk, below the project's folder.
    EXPECT_TRUE(fs::is_directory(sample.Folder() / "Small"));
    std::ostringstream file;
    sample.form.WriteProjectTo(file);
    // A string stream does not translate line ends, so the CRLF pairs must come from the writer
    // itself.
    EXPECT_NE(file.str().find("@model options\r\n0\r\nSmall\r\nSmall/\r\n"), std::string::npos);

    // Cancel changes nothing.
    wtesting::OnNextModal([](WDialog& d) {
        dynamic_cast<ModelForm&>(d).Button(ModelForm::kDelete)->Click();
        dynamic_cast<ModelForm&>(d).Button(ModelForm::kCancel)->Click();
    });
    // Confirms the deletion inside the dialog, so the unchanged count of three shows that Cancel
    // dropped a deletion already made there.
    answers = {IDYES};
    EXPECT_FALSE(options::EditProjectModels(sample.form, nullptr));
    EXPECT_EQ(sample.form.models.size(), 3);
}

// Edits a copy of the sample's first model, Debug, so what a page stores lands in model and not in
// sample.form.
class ModelOptionsDialog : public options_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        model = sample.form.models[0];
    }
    // The kind and the name are set before the dialog is shown, because they decide its third tab
    // and its title. OK stores into model.
    int Run(bool linked, const std::function<void(ModelOptions&)>& work) {
        dialog.SetLinked(linked);
        dialog.SetModelName(model.name);
        return DialogTest::Run<ModelOptions, project::modelFDX>(dialog, &model, work);
    }
    // The position is the one the page was built at, and Page must be the class built there, since
    // the cast result is dereferenced at once.
    template <class Page>
    static Page& page(ModelOptions& d, int position) {
        return *dynamic_cast<Page*>(d.PageAt(position));
    }
    // The pages share the ids of these three controls, so one helper serves them all. On the
    // linker page the two texts are the old and the new name.
    static void add(WForm& page, const std::string& name, const std::string& value) {
        page.GetControl(options::kModelDefine)->SetText(name);
        page.GetControl(options::kModelValue)->SetText(value);
        dynamic_cast<WCommandButton*>(page.GetControl(options::kModelAdd))->Click();
    }
    options_test::SampleProject sample;
    project::modelFDX model;
    ModelOptions dialog;
};

TEST_F(ModelOptionsDialog, TheTabsFollowTheProjectKind) {
    for (bool linked : {true, false}) {
        Run(linked, [&](ModelOptions& d) {
            EXPECT_EQ(d.GetText(), "Project Model Options - Debug");
            ASSERT_EQ(d.Tabs(101)->GetCount(), 3);
            // Linker and librarian take turns at the third place; the one that does not fit the
            // project kind reports -1.
            EXPECT_EQ(d.TabIndex(linked ? ModelOptions::kLinkerTab : ModelOptions::kLibrarianTab),
                      2);
            EXPECT_EQ(d.TabIndex(linked ? ModelOptions::kLibrarianTab : ModelOptions::kLinkerTab),
                      -1);
            if (linked) SavePages(d, "model-options");
            d.Button(103)->Click();
        });
    }
}

TEST_F(ModelOptionsDialog, DefinitionsFollowTheirPagesRules) {
    const int result = Run(true, [this](ModelOptions& d) {
        auto& assembler = page<options::modelAsmOptions>(d, 0);
        auto& c = page<options::modelCoptions>(d, 1);
        auto& linker = page<options::modelLinkOptions>(d, 2);
        // The assembler page gives a name without a value the value 1, while the C page below
        // keeps BARE as it is.
        add(assembler, "NAME", "");
        add(assembler, "a.b", "2");
        add(assembler, "$x", "3");
        add(c, "BARE", "");
        // The assembler page has just accepted both names; the C page refuses them because of the
        // dot and the dollar sign.
        for (const char* refused : {"a.b", "$x"}) {
            boxes.clear();
            add(c, refused, "1");
            ASSERT_EQ(boxes.size(), 1u) << refused;
            EXPECT_EQ(
                boxes[0].text,
                "Error in name being defined.\r\n\nUse a valid assembler label or C macro name.");
            // A name left in the box would count as an entry not yet added, and OK would then keep
            // the dialog open.
            c.GetControl(options::kModelDefine)->SetText("");
        }
        add(c, "VARIANT", "9");  // replaces VARIANT=1 and goes to the end
        add(linker, "old", "");  // a rename needs both names
        // The new name starts with a digit and is refused, so only old=new reaches the list.
        add(linker, "old", "9new");
        linker.GetControl(options::kModelDefine)->SetText("");
        add(linker, "old", "new");
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(model.modified);
    EXPECT_EQ(model.asmDefine_lb, (std::vector<std::string>{"NAME=1", "a.b=2", "$x=3"}));
    EXPECT_EQ(model.cDefine_lb, (std::vector<std::string>{"BARE", "VARIANT=9"}));
    EXPECT_EQ(model.rename_lb, std::vector<std::string>{"old=new"});
}

TEST_F(ModelOptionsDialog, AnEntryTypedButNotAddedKeepsTheDialogOpenOnItsPage) {
    for (int position : {0, 1, 2}) {
        boxes.clear();
        Run(true, [&](ModelOptions& d) {
            d.PageAt(position)->GetControl(options::kModelDefine)->SetText("ABC");
            d.Button(102)->Click();
            EXPECT_TRUE(d.IsVisible());
            // OK brings the page with the pending entry to the front, whichever of the three it
            // is.
            EXPECT_EQ(d.Tabs(101)->GetSelected(), position);
            d.Button(103)->Click();
        });
        ASSERT_EQ(boxes.size(), 1u) << position;
        EXPECT_EQ(boxes[0].text, "Add button was not used to add entry 'ABC' to list.");
        EXPECT_EQ(boxes[0].caption, "Incomplete action");
    }
}

TEST_F(ModelOptionsDialog, OutputFoldersAndFilesAreNormalisedAndMade) {
    int result = Run(true, [](ModelOptions& d) {
        d.PageAt(0)->GetControl(options::kModelOutput)->SetText(" out ");
        // A folder without a file name is refused on the linker page, so the first OK ends on that
        // tab at position 2.
        d.PageAt(2)->GetControl(options::kModelOutput)->SetText("obj/");
        d.Button(102)->Click();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(d.Tabs(101)->GetSelected(), 2);
        d.PageAt(2)->GetControl(options::kModelOutput)->SetText("obj/prog.hex");
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(model.asmOutPath, "out/");
    // The extension is dropped: obj/prog.hex is stored as obj/prog. The assembler folder is
    // trimmed instead and gets a closing slash, so " out " becomes out/.
    EXPECT_EQ(model.linkOutput, "obj/prog");
    EXPECT_TRUE(fs::is_directory(sample.Folder() / "out"));
    EXPECT_TRUE(fs::is_directory(sample.Folder() / "obj"));
    bool refusedName = false;
    // Searches for the one message rather than counting, so other boxes shown during the run do
    // not matter.
    for (const auto& box : boxes)
        refusedName |= box.text == "Name \"obj/\" must include a filename.";
    EXPECT_TRUE(refusedName);
}

}  // namespace
