// The dialogs a project window keeps: the defaults a new project gets, and the options of a
// project item edited from the project's popup through the host, as the IDE does.
#include "ide/options/source_options.h"

#include "dialog_test.h"
#include "sample_project.h"

namespace {

using namespace options_test;
using options::AsmOptions;
using options::COptions;
using options::SourceOptionDialogs;
using project::FDX;
using project::TargetFamily;

// Checks the option dialogs at both ends of their use: the defaults they write into a new project,
// and the edits they make to one item's record. For an edit, the form's EditItemOptions reaches
// the sample host, whose edit callback hands the record to SourceOptionDialogs::Edit, and the
// scripted modal handler then works the open dialog. Results are read back from the record,
// through localOptions and the command text. The handler has to be armed before EditItemOptions is
// called.
class SourceOptions : public DialogTest {};

TEST_F(SourceOptions, ANewProjectStartsFromTheDialogsDefaults) {
    // Of the values checked, only asmCpu depends on the family: 1 for Rabbit, 0 for Z180.
    for (auto [family, cpu] : {std::pair{TargetFamily::Rabbit, 1u}, {TargetFamily::Z180, 0u}}) {
        project::ProjectForm form;
        SourceOptionDialogs(family).SetProjectDefaults(form);
        EXPECT_EQ(form.asmDefaults.asmCpu, cpu);
        EXPECT_TRUE(form.asmDefaults.passes2);
        EXPECT_EQ(form.asmDefaults.linesPage, "66");
        EXPECT_FALSE(form.cDefaults.fastFloat);
        EXPECT_TRUE(form.cDefaults.farFunctions);
        EXPECT_TRUE(form.cDefaults.byteEnums && form.cDefaults.opt_jr_jp);
        EXPECT_EQ(form.cDefaults.BCDRst, 0u);
        EXPECT_EQ(form.asmDefaults.kind, project::kAsmSource);
        EXPECT_EQ(form.cDefaults.kind, project::kCSource);
    }
}

TEST_F(SourceOptions, AnItemsOptionsFromThePopupBecomeItsOwn) {
    SampleProject sample;
    ASSERT_EQ(sample.readResult, 0) << sample.form.readError;
    SourceOptionDialogs dialogs(TargetFamily::Rabbit);
    dialogs.cDialog.compilerMajor = 2;
    dialogs.cDialog.compilerMinor = 20;
    // SampleHost::EditSourceOptions returns false while edit is empty, so without this callback
    // the popup command would open no dialog.
    sample.host.edit = [&](FDX& record, bool defaults) {
        return dialogs.Edit(nullptr, record, defaults);
    };
    struct Case {
        const char* item;
        std::function<void(WDialog&)> work;
        const char* expected;
    };
    const Case cases[] = {
        {"scale.asm",
         [&](WDialog& d) {
             auto& a = dynamic_cast<AsmOptions&>(d);
             EXPECT_EQ(a.GetText(), "Dunmark Assembler Options - scale.obj");
             EXPECT_FALSE(Find<WCheckBox>(a, "updateAll")->IsVisible());
             Set(a, AsmOptions::kAssembly, "genXref", true);
             a.Button(102)->Click();
         },
         " -x"},
        {"main.c",
         [&](WDialog& d) {
             auto& c = dynamic_cast<COptions&>(d);
             EXPECT_EQ(c.GetText(), "C Compiler Options - main.obj");
             Click(c, COptions::kCompiler, "stackCheck", true);
             c.Button(103)->Click();
         },
         " -ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        project::ProjectItem* item = sample.form.FindItem((sample.Folder() / c.item).string());
        ASSERT_NE(item, nullptr);
        // The item must start on the project's defaults, or the same flag being true after the
        // edit would prove nothing.
        EXPECT_FALSE(item->record->localOptions);
        sample.form.SelectItem(item);
        bool shown = false;
        // The checks inside the handler would pass unnoticed if it never ran; the shown flag rules
        // that out.
        wtesting::OnNextModal([&](WDialog& d) {
            shown = true;
            c.work(d);
        });
        sample.form.EditItemOptions();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(item->record->localOptions);
        EXPECT_TRUE(sample.form.modified);
        EXPECT_NE(commandText(*item->record).find(c.expected), std::string::npos);
    }

    // Cancel leaves the item as it was.
    project::ProjectItem* item = sample.form.FindItem((sample.Folder() / "table.c").string());
    // The text is compared as well as the flag, because a changed option could reach the record
    // while localOptions stays false.
    const std::string before = commandText(*item->record);
    sample.form.SelectItem(item);
    wtesting::OnNextModal([&](WDialog& d) {
        auto& c = dynamic_cast<COptions&>(d);
        Click(c, COptions::kCompiler, "stackCheck", true);
        c.Button(104)->Click();
    });
    sample.form.EditItemOptions();
    EXPECT_FALSE(item->record->localOptions);
    EXPECT_EQ(commandText(*item->record), before);
}

}  // namespace
