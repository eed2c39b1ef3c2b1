// The project's dialogs as the program opens them: the Options menu's linker and librarian
// options, Locate and Select model from the menus and the toolbar, New project's wizard, and the
// project window's popup (Rename, Add, Includes, Print) and file drops. What the dialogs answer
// reaches the project and its file.
#include "ide/options/c_options.h"
#include "ide/options/lib_options.h"
#include "ide/options/link_locate_dialog.h"
#include "ide/options/link_options.h"
#include "ide/options/model_form.h"
#include "ide/project/dialogs/project_wizard_form.h"
#include "ide/project/dialogs/properties.h"
#include "ide/project/project_wizard.h"
#include "ide/project/windows/project_window.h"
#include "tests/ide/options/dialog_test.h"
#include "tests/ide/project/sample_build.h"
#include "tests/ide/shell/shell_frame.h"
#include "tests/support/test_files.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

#include <fstream>

namespace {

using project::ProjectForm;
using project::ProjectWindow;
using shell_test::ShellFrame;
namespace fs = std::filesystem;

class ProjectWindowDialogs : public ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        folder = fs::current_path() / "calc";
        sample::prepare(folder);
    }
    void TearDown() override {
        WCommonDialogs::SetResponder({});
        // What a test changed is not saved.
        answer = IDNO;
        ShellFrame::TearDown();
    }
    // Opens the project through Project, Open.
    ProjectWindow& open(const std::string& file) {
        TarnwickOrvane& f = frame ? *frame : startFrame();
        answerFiles({(folder / file).string()});
        f.RunCommand(1002);
        WCommonDialogs::SetResponder({});
        EXPECT_NE(ProjectWindow::current, nullptr);
        ProjectWindow::current->Project().WaitForCheckThread();
        return *ProjectWindow::current;
    }
    // The file dialogs answer with these paths (none: Cancel) and record what they were asked.
    void answerFiles(std::vector<std::string> paths) {
        WCommonDialogs::SetResponder([this, paths](const WCommonDialogRequest& r) {
            fileRequests.push_back(r);
            WCommonDialogAnswer a;
            a.accepted = !paths.empty();
            a.paths = paths;
            if (!paths.empty()) a.path = paths.front();
            return a;
        });
    }
    // Runs the main window's command (or, with popupItem, clicks that item of the project
    // window's popup); work gets the modal dialog it opens, which must be of class D.
    template <class D>
    bool runDialog(int command, const std::function<void(D&)>& work, int popupItem = 0) {
        bool shown = false;
        wtesting::OnNextModal([&](WDialog& d) {
            auto* dialog = dynamic_cast<D*>(&d);
            shown = dialog != nullptr;
            if (dialog) work(*dialog);
            if (d.IsValid() && d.IsVisible()) {
                ADD_FAILURE() << "the dialog \"" << d.GetText() << "\" was left open";
                d.Dismiss(0);
            }
        });
        if (popupItem != 0)
            ProjectWindow::current->RunCommand(popupItem);
        else
            frame->RunCommand(command);
        wtesting::ProcessEvents();
        return shown;
    }
    // The project as its file says after Save.
    void save() {
        frame->RunCommand(1006);
        ASSERT_FALSE(ProjectWindow::current->Project().modified);
    }
    std::unique_ptr<sample::OpenProject> reread(const std::string& file) {
        return std::make_unique<sample::OpenProject>(folder / file, -1);
    }
    static project::ProjectItem* item(ProjectForm& p, const std::string& text) {
        for (project::ProjectGroup* group : {&p.asmGroup, &p.cGroup, &p.libGroup})
            for (project::ProjectItem& i : group->items)
                if (i.text == text) return &i;
        return nullptr;
    }
    static void select(ProjectWindow& w, const std::string& text) {
        project::ProjectItem* found = item(w.Project(), text);
        ASSERT_NE(found, nullptr) << text;
        w.Tree()->SetSelected(w.TreeItemOf(found));
        wtesting::ProcessEvents();
    }
    static WControl* pageControl(options::LinkOptions& d, int tab, int id) {
        return d.PageAt(tab)->GetControl(id);
    }

    fs::path folder;
    std::vector<WCommonDialogRequest> fileRequests;
};

TEST_F(ProjectWindowDialogs, TheOptionMenusOpenTheLinkerAndLibrarianDialogsAndOkReachesTheFile) {
    ProjectWindow& w = open("calc.prj");
    ProjectForm& p = w.Project();
    ASSERT_FALSE(p.linkOptions.MOT_cb);
    using L = options::LinkOptions;
    EXPECT_TRUE(runDialog<L>(1131, [](L& d) {
        EXPECT_TRUE(
            wtesting::SaveImage(d, shell_test::ShellFrame::imagePath("shell-linker-options")));
        auto* mot = static_cast<WCheckBox*>(
            pageControl(d, L::kProgramTab, options::linkROMableOptions::kMot));
        mot->SetCheck(true);
        d.Button(L::kOk)->Click();
    }));
    EXPECT_TRUE(p.linkOptions.MOT_cb);
    EXPECT_TRUE(p.modified);
    save();
    EXPECT_TRUE(reread("calc.prj")->form.linkOptions.MOT_cb);

    // A later page that objects keeps the dialog open; Cancel then leaves the project as it was,
    // the earlier page's change too.
    boxes.clear();
    EXPECT_TRUE(runDialog<L>(1131, [](L& d) {
        static_cast<WCheckBox*>(pageControl(d, L::kProgramTab, options::linkROMableOptions::kMot))
            ->SetCheck(false);
        static_cast<WTextBox*>(pageControl(d, L::kDefinesTab, 102))->SetText("EXTRA");
        d.Button(L::kOk)->Click();
        EXPECT_TRUE(d.IsVisible());
        d.Button(L::kCancel)->Click();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Add button was not used to add entry 'EXTRA' to list.");
    EXPECT_TRUE(p.linkOptions.MOT_cb);
    EXPECT_FALSE(p.modified);

    // Project, Options: the selected source's own options.
    select(w, "main.c");
    ASSERT_FALSE(item(p, "main.c")->record->trigraphs);
    using C = options::COptions;
    EXPECT_TRUE(runDialog<C>(1015, [](C& d) {
        options_test::Find<WCheckBox>(*d.PageAt(C::kSource), "trigraphs")->SetCheck(true);
        d.Button(103)->Click();
    }));
    EXPECT_TRUE(item(p, "main.c")->record->trigraphs);
    EXPECT_TRUE(item(p, "main.c")->record->localOptions);
    save();

    // The librarian's options belong to the library project.
    frame->RunCommand(1004);
    wtesting::ProcessEvents();
    ProjectWindow& library = open("util/util.prj");
    ASSERT_FALSE(library.Project().libOptions.pomelList);
    using B = options::LibOptions;
    EXPECT_TRUE(runDialog<B>(1132, [](B& d) {
        EXPECT_TRUE(
            wtesting::SaveImage(d, shell_test::ShellFrame::imagePath("shell-librarian-options")));
        d.CheckBox(B::kPomelList)->SetCheck(true);
        d.Button(B::kOk)->Click();
    }));
    EXPECT_TRUE(library.Project().libOptions.pomelList);
    save();
    EXPECT_TRUE(reread("util/util.prj")->form.libOptions.pomelList);
}

TEST_F(ProjectWindowDialogs, LocateAndSelectModelOpenFromTheMenusTheToolbarAndThePopup) {
    ProjectWindow& w = open("calc.prj");
    ProjectForm& p = w.Project();
    using Locate = options::LinkLocate;
    // The menu's Locate, then the popup's "Locate modules".
    for (bool popup : {false, true}) {
        SCOPED_TRACE(popup);
        p.modified = false;
        EXPECT_TRUE(runDialog<Locate>(
            popup ? 0 : 1074,
            [](Locate& d) {
                EXPECT_GT(d.Located()->GetRowCount(), 0);
                d.Button(Locate::kOk)->Click();
            },
            popup ? ProjectForm::kPopupLocate : 0));
        EXPECT_TRUE(p.modified) << "OK of the locate dialog changes the project";
    }

    using M = options::ModelForm;
    ASSERT_EQ(p.currentModel, 0);
    // Project, Select model; the toolbar's model button; the popup's Model.
    const struct {
        int command, popupItem, choose;
    } uses[] = {{1065, 0, 1}, {120, 0, 0}, {0, ProjectForm::kPopupModel, 1}};
    for (const auto& use : uses) {
        SCOPED_TRACE(use.command);
        const int choose = use.choose;
        EXPECT_TRUE(runDialog<M>(
            use.command,
            [choose](M& d) {
                EXPECT_EQ(d.GetText(), "Select Model");
                if (choose == 1) {
                    EXPECT_TRUE(wtesting::SaveImage(
                        d, shell_test::ShellFrame::imagePath("shell-select-model")));
                }
                d.ListBox(M::kModelList)->SetSelected(choose);
                d.Control(M::kModelList)->CallEventHandler(WEventId::Select);
                d.Button(M::kOk)->Click();
            },
            use.popupItem));
        EXPECT_EQ(p.currentModel, choose);
    }
}

// New project closes the open project and runs the wizard; its Finish leaves the new project
// open in its window, named in the title, and Save writes it.
TEST_F(ProjectWindowDialogs, NewProjectRunsTheWizardAndOpensTheProjectItMakes) {
    open("calc.prj");
    const fs::path demo = folder / "demo";
    fs::create_directories(demo);
    using W = project::ProjectWizard;
    std::vector<int> pages;
    EXPECT_TRUE(runDialog<W>(1001, [&](W& d) {
        EXPECT_EQ(ProjectWindow::current, nullptr) << "the open project closed first";
        auto* name = options_test::Find<WTextBox>(*d.PageAt(project::kPageOutput), "name");
        name->SetText((demo / "demo.prj").string());
        name->CallEventHandler(WEventId::Change);
        EXPECT_TRUE(wtesting::SaveImage(d, shell_test::ShellFrame::imagePath("shell-new-project")));
        while (pages.size() < 12 && d.IsVisible()) {
            const int page = d.Wizard().CurrentPage();
            pages.push_back(page);
            if (page == project::kPageLinkOpts) {
                // The page's Options opens the new project's linker options.
                wtesting::OnNextModal([](WDialog& options) {
                    auto& link = dynamic_cast<options::LinkOptions&>(options);
                    static_cast<WCheckBox*>(pageControl(link, options::LinkOptions::kProgramTab,
                                                        options::linkROMableOptions::kMot))
                        ->SetCheck(true);
                    link.Button(options::LinkOptions::kOk)->Click();
                });
                static_cast<WCommandButton*>(d.PageAt(page)->GetControl(103))->Click();
            }
            d.Button(103)->Click();  // Next, on the last page Finish
        }
    }));
    EXPECT_EQ(pages.back(), project::kPageDone);
    ASSERT_NE(ProjectWindow::current, nullptr);
    ProjectForm& p = ProjectWindow::current->Project();
    EXPECT_EQ(p.projectName, "demo");
    EXPECT_EQ(frame->GetText(), title());  // the title names the version and the target
    EXPECT_NE(item(p, "CStart.asm"), nullptr);
    EXPECT_FALSE(p.linkOptions.locateList.empty());
    EXPECT_TRUE(p.linkOptions.MOT_cb);
    save();
    const std::string written = test_support::readFile(demo / "demo.prj");
    EXPECT_NE(written.find("@begin file\r\nCStart.asm\r\n"), std::string::npos);
    EXPECT_NE(written.find("@segment"), std::string::npos);
    EXPECT_TRUE(reread("demo/demo.prj")->form.linkOptions.MOT_cb);
}

// Leaving the wizard's first page opens the new project's window; Back to it and Cancel close
// that window again, without a question and without leaving files.
TEST_F(ProjectWindowDialogs, BackAndCancelCloseTheWizardsNewProjectWindow) {
    startFrame();
    using W = project::ProjectWizard;
    EXPECT_TRUE(runDialog<W>(1001, [&](W& d) {
        auto* name = options_test::Find<WTextBox>(*d.PageAt(project::kPageOutput), "name");
        name->SetText((folder / "demo.prj").string());
        name->CallEventHandler(WEventId::Change);
        d.Button(103)->Click();  // Next
        wtesting::ProcessEvents();
        ASSERT_NE(ProjectWindow::current, nullptr);
        EXPECT_EQ(ProjectWindow::current->Project().projectName, "demo");
        d.Button(104)->Click();  // Back
        wtesting::ProcessEvents();
        EXPECT_EQ(ProjectWindow::current, nullptr);
        d.Button(103)->Click();
        wtesting::ProcessEvents();
        EXPECT_NE(ProjectWindow::current, nullptr) << "a fresh window for the second try";
        d.Button(105)->Click();  // Cancel
    }));
    wtesting::ProcessEvents();
    EXPECT_EQ(ProjectWindow::current, nullptr);
    EXPECT_EQ(frame->Project(), nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fs::exists(folder / "demo.prj"));
    EXPECT_FALSE(fs::exists(folder / "demo.prs"));
}

// Browse on the wizard's first page takes an existing project file's name without touching the
// file: Cancel leaves it as it was.
TEST_F(ProjectWindowDialogs, TheWizardsBrowseLeavesAnExistingProjectFileAlone) {
    startFrame();
    const fs::path old = folder / "calc.prj";
    const std::string before = test_support::readFile(old);
    answerFiles({old.string()});
    using W = project::ProjectWizard;
    EXPECT_TRUE(runDialog<W>(1001, [&](W& d) {
        options_test::Find<WCommandButton>(*d.PageAt(project::kPageOutput), "cb_1")->Click();
        EXPECT_EQ(options_test::Find<WTextBox>(*d.PageAt(project::kPageOutput), "name")->GetText(),
                  old.string());
        d.Button(105)->Click();  // Cancel
    }));
    ASSERT_FALSE(fileRequests.empty());
    EXPECT_EQ(fileRequests.back().title, "Project name");
    EXPECT_EQ(test_support::readFile(old), before);
    EXPECT_EQ(ProjectWindow::current, nullptr);
}

// The keys the popup shows beside its items choose them while the project window has the focus,
// over the main window's own keys and menu letters: Del removes the file, Alt+O its options.
TEST_F(ProjectWindowDialogs, ThePopupsKeysWorkInTheProjectWindow) {
    ProjectWindow& w = open("calc.prj");
    select(w, "table.c");
    const struct {
        int key;
        unsigned modifiers;
        const char* item;
    } keys[] = {{VK_DELETE, 0, "Del"}, {'O', FALT, "Alt+O"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.item);
        std::string shown;
        wtesting::OnNextModal([&](WDialog& d) {
            shown = d.GetText();
            d.Dismiss(0);
        });
        w.Tree()->SetFocus();
        wtesting::ProcessEvents();
        wtesting::PressKey(*w.Tree(), k.key, k.modifiers);
        wtesting::ProcessEvents();
        wtesting::ForgetNextModal();
        EXPECT_FALSE(shown.empty()) << "no dialog";
    }
    EXPECT_NE(item(w.Project(), "table.c"), nullptr) << "the removal was cancelled";
}

// The popup's Rename asks through the shell's input box, Add through the Add dialog with its two
// check boxes and, for a file the project holds, the add-duplicate question; Includes opens the
// file properties window, Print prints the file, and files dropped on the window are added.
TEST_F(ProjectWindowDialogs, ThePopupsCommandsAskTheirQuestionsAndDropsAddFiles) {
    ProjectWindow& w = open("calc.prj");
    ProjectForm& p = w.Project();

    select(w, "table.c");
    wtesting::OnNextModal([](WDialog& input) {
        EXPECT_EQ(input.GetText(), "Rename project file");
        auto* box = dynamic_cast<WTextBox*>(wtesting::FindByName(input, "_input"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetText(), "table.c");
        box->SetText("tables.c");
        // The file is moved: "copy A to B and delete A" is offered first.
        wtesting::OnNextModal([](WDialog& options) {
            EXPECT_EQ(options.GetText(), "Rename options");
            static_cast<WCommandButton*>(options.GetControl(108))->Click();
        });
        static_cast<WCommandButton*>(input.GetControl(103))->Click();
    });
    frame->RunCommand(1014);
    wtesting::ProcessEvents();
    EXPECT_NE(item(p, "tables.c"), nullptr);
    EXPECT_TRUE(fs::exists(folder / "tables.c"));
    EXPECT_FALSE(fs::exists(folder / "table.c"));

    // Add main.c again: the question names it, with its icon; Cancel adds nothing.
    answerFiles({(folder / "main.c").string()});
    const std::size_t sources = p.cGroup.items.size();
    bool asked = false;
    wtesting::OnNextModal([&](WDialog& d) {
        asked = true;
        EXPECT_EQ(d.GetText(), "Add Duplicate");
        auto* message = dynamic_cast<WLabel*>(d.GetControl(options::ImportWarn::kMessage));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetText(), "File \"main.c\" already exists in project.");
        EXPECT_TRUE(
            wtesting::SaveImage(d, shell_test::ShellFrame::imagePath("shell-add-duplicate")));
        static_cast<WCommandButton*>(d.GetControl(options::ImportWarn::kCancel))->Click();
    });
    frame->RunCommand(1012);
    wtesting::ProcessEvents();
    EXPECT_TRUE(asked);
    EXPECT_EQ(p.cGroup.items.size(), sources);
    ASSERT_FALSE(fileRequests.empty());
    const WCommonDialogRequest& add = fileRequests.back();
    EXPECT_EQ(add.title, "Add files");
    ASSERT_EQ(add.checkBoxes.size(), 2u);
    EXPECT_EQ(add.checkBoxes[0].caption, "Store absolute folder names");
    EXPECT_FALSE(add.checkBoxes[0].checked);
    EXPECT_EQ(add.checkBoxes[1].caption, "Auto-locate files at end of program");
    EXPECT_TRUE(add.checkBoxes[1].checked);
    WCommonDialogs::SetResponder({});

    // Includes (the toolbar's button) opens the file properties window over the selected
    // source's object file.
    save();
    std::string failure;
    frame->RunCommand(1004);
    wtesting::ProcessEvents();
    ASSERT_EQ(sample::buildAll(folder, 0, failure), project::kBuilt) << failure;
    ProjectWindow& built = open("calc.prj");
    select(built, "main.c");
    frame->RunCommand(105);
    wtesting::ProcessEvents();
    project::Properties* properties = project::Properties::Current();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetText(), "Properties: main.c");
    EXPECT_GT(properties->includes.List()->GetRowCount(), 0);
    // The tabs follow the window's size and the buttons the page's: the whole Close button
    // shows.
    const WRect tabs = properties->GetControl(101)->GetRectangle();
    EXPECT_LE(tabs.x + tabs.w, properties->GetClientRectangle().w);
    const WRect close = properties->includes.GetControl(102)->GetRectangle();
    EXPECT_LE(close.x + close.w, properties->includes.GetClientRectangle().w);
    EXPECT_TRUE(
        wtesting::SaveImage(*properties, shell_test::ShellFrame::imagePath("shell-properties")));
    // It follows the selection.
    select(built, "tables.c");
    EXPECT_EQ(properties->GetText(), "Properties: tables.c");

    // Print: the print dialog, then the file printed where it says.
    const fs::path pdf = folder / "printed.pdf";
    wtesting::OnNextModal([&](WDialog& d) {
        EXPECT_EQ(d.GetText(), "Printing: tables.c");
        wtesting::FindByName(d, "file")->SetText(pdf.string());
        static_cast<WCommandButton*>(d.GetControl(104))->Click();
    });
    built.RunCommand(ProjectForm::kPopupPrint);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::exists(pdf) ? fs::file_size(pdf) : 0, 500u);

    // Dropped files are named as added ones are: relative to the project's folder.
    std::ofstream(folder / "extra.c") << "int extra;\n";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub/more.asm") << "\tnop\n";
    EXPECT_TRUE(wtesting::DropFiles(
        built, {40, 40}, {(folder / "extra.c").string(), (folder / "sub/more.asm").string()}));
    EXPECT_NE(item(built.Project(), "extra.c"), nullptr);
    EXPECT_NE(item(built.Project(), "sub/more.asm"), nullptr);
    EXPECT_TRUE(built.Project().modified);
}

}  // namespace
