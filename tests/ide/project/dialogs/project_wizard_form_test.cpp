// The new-project wizard as the user runs it: a name typed, Next through the pages the family
// shows, Finish; what leaving the first page, Back, Cancel and a blank project do to the project
// window the wizard had the shell open.
#include "ide/project/dialogs/project_wizard_form.h"

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ide/project/dialogs/wizard_pages.h"
#include "platform/ui/dialogs.h"
#include "tests/ide/options/dialog_test.h"
#include "tests/ide/project/wizard_folders.h"

namespace {

using namespace project;
using options_test::At;
using options_test::DialogTest;
namespace fs = std::filesystem;

using wizard_test::TellingHost;

// The shell's side: projects opened, and a stand-in project window that records its requests.
class WizardRun : public DialogTest {
protected:
    // Sets up the folders, the window that stands for the project window, and the file dialog's
    // answers. The base fixture goes first here and last in TearDown.
    void SetUp() override {
        DialogTest::SetUp();
        // Opening a project makes its folder the current one.
        static const fs::path start = fs::current_path();
        // The static start is taken once, before the first test changes folders. Going back to it
        // each time keeps root at the same place; otherwise a test that ended in the demo folder
        // would put the next tree inside the old one.
        fs::current_path(start);
        root = start / "wizard-form";
        wizard_test::makeWizardFolders(root);
        WDialogTemplate t;
        t.caption = "demo.prj";
        t.cx = 100;
        t.cy = 60;
        ASSERT_TRUE(window.Create(nullptr, t));
        // Requests are only counted. The one window stands for whichever project is open, so it
        // must still be there for a second request in the same run and is destroyed in TearDown.
        window.AddEventHandler(WEventId::Close, [this](WEventData&) {
            ++closeRequests;
            return true;
        });
        window.AddEventHandler(WEventId::User, [this](WEventData& d) {
            userEvents.push_back(int(d.wParam));
            return true;
        });
        // The answer is built when the dialog is asked for, so a test can change picked in the
        // middle of a run. An empty picked means the user cancelled; otherwise paths carries the
        // files in their order and path the first of them.
        WCommonDialogs::SetResponder([this](const WCommonDialogRequest& r) {
            WCommonDialogAnswer a;
            a.accepted = !picked.empty();
            a.paths = picked;
            if (!picked.empty()) a.path = picked.front();
            a.checked = absolute;
            requests.push_back(r.title);
            checkBoxes.push_back(r.checkBox);
            return a;
        });
    }
    // The responder captures this fixture, so it is removed while the fixture still exists.
    void TearDown() override {
        WCommonDialogs::SetResponder({});
        window.Destroy();
        DialogTest::TearDown();
    }
    // Gives the wizard its way to the shell. The project returned by openProject is a plain
    // pointer owned by projects; since the vector holds unique_ptrs, opening a second project does
    // not move the first.
    WizardLinks links() {
        WizardLinks l;
        l.openProject = [this](const std::string& path, bool linked) {
            opened.push_back(path + (linked ? " linked" : " library"));
            projects.push_back(std::make_unique<ProjectForm>());
            projects.back()->SetHost(&host);
            projects.back()->UpdateTitle(path);
            return projects.back().get();
        };
        // The same window is returned whichever project was opened last, so closeRequests adds up
        // over reopened projects.
        l.projectWindow = [this] { return &window; };
        l.programFolder = (root / "program").string();
        return l;
    }
    // Runs the wizard of the family from its defaults; work presses its buttons.
    int run(TargetFamily family, const std::function<void(ProjectWizard&)>& work) {
        // The general defaults come first and the family's are laid over them. A test that fills a
        // second record for comparison has to use the same order.
        ProjectWizard::SetDefaults(record);
        ProjectWizard::SetTargetDefaults(record, family);
        ProjectWizard wizard(family, links());
        int result = Run<ProjectWizard, projectFDX>(wizard, &record, work);
        // Lets events still waiting in the queue reach the window's handlers before a test reads
        // closeRequests or userEvents.
        wtesting::ProcessEvents();
        return result;
    }
    // Sets the name and then calls the Change handler, as typing would, so that the wizard decides
    // again whether Next is enabled.
    static void typeName(ProjectWizard& w, const std::string& name) {
        auto* box = At<WTextBox>(w, kPageOutput, "name");
        box->SetText(name);
        box->CallEventHandler(WEventId::Change);
    }
    static std::string lower(std::string s) {
        // The cast matters because tolower is undefined for a negative char other than EOF.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    // Button 103 is also Finish when the wizard shows that caption, so this helper ends a run as
    // well.
    static void next(ProjectWizard& w) { w.Button(103)->Click(); }
    static void back(ProjectWizard& w) { w.Button(104)->Click(); }
    // Reduces a project's locate list to names in link order: the segment's name for a segment,
    // the bare file name for anything else. Without their folders, entries can be compared between
    // projects and looked up by a short name.
    static std::vector<std::string> order(const ProjectForm& p) {
        std::vector<std::string> names;
        for (const auto& e : p.linkOptions.locateList)
            names.push_back(e->kind == kSegment ? e->segment
                                                : fs::path(e->itemName).filename().string());
        return names;
    }

    fs::path root;
    // Serves both ways: run fills in the defaults, the wizard's pages write the answers, and the
    // tests read them afterwards.
    projectFDX record;
    // Declared before projects, so it is destroyed after the forms that were given its address.
    TellingHost host;
    WModelessDialog window;
    std::vector<std::unique_ptr<ProjectForm>> projects;
    // One entry for each openProject call, the path followed by " linked" or " library".
    std::vector<std::string> opened;
    std::vector<std::string> picked;    // the files the open dialog returns
    std::vector<std::string> requests;  // titles of the file dialogs shown
    std::vector<std::string> checkBoxes;  // the check box each carried
    bool absolute = false;                // its state as the user leaves it
    int closeRequests = 0;
    // The wParam of each User event sent to the window. A finished wizard sends one with 0; a
    // cancelled one sends none.
    std::vector<int> userEvents;
};

// Walks the pages with a few answers, then gives the same answers to FillWizardProject directly
// and compares the two projects. This shows that the pages add nothing and lose nothing on the way
// to the project.
TEST_F(WizardRun, ARabbitProgramFromItsNameToFinishIsTheProjectFinishMakes) {
    const std::string path = (root / "demo" / "demo.prj").string();
    std::vector<int> trail;
    int result = run(TargetFamily::Rabbit, [&](ProjectWizard& w) {
        EXPECT_EQ(w.GetText(), "New project wizard");
        EXPECT_FALSE(w.Button(103)->IsEnabled());  // no name yet
        EXPECT_FALSE(w.Button(104)->IsEnabled());
        typeName(w, path);
        EXPECT_TRUE(w.Button(103)->IsEnabled());
        EXPECT_TRUE(wtesting::SaveImage(w, OutputFile("project-wizard-output.png")));
        next(w);
        // The project is opened on leaving the first page, not at Finish, which is why cancelling
        // later has a window to close.
        EXPECT_EQ(opened, std::vector<std::string>{path + " linked"});
        // The limit of 12 ends the loop if a page refuses Next; the expected walk has seven pages,
        // so it is never reached in a good run.
        while (w.Wizard().CurrentPage() != kPageDone && trail.size() < 12) {
            const int page = w.Wizard().CurrentPage();
            trail.push_back(page);
            EXPECT_TRUE(wtesting::SaveImage(
                w, OutputFile("project-wizard-" + lower(WizardPageCaption(page)) + ".png")));
            if (page == kPageCstart) At<WTextBox>(w, page, "stackSize")->SetText("600");
            if (page == kPageFiles) {
                // Must be set before the click, since the dialog answers from picked at that
                // moment.
                picked = {(root / "demo" / "main.c").string()};
                At<WCommandButton>(w, page, "cb_1")->Click();
            }
            // This choice is what sets tcpip to 1 in the record, and with it the larger stack
            // checked at the end.
            if (page == kPageLibs) At<WOptionButton>(w, page, "optb_2")->SetCheck(true);
            next(w);
        }
        EXPECT_EQ(w.Button(103)->GetText(), "&Finish");
        EXPECT_TRUE(wtesting::SaveImage(w, OutputFile("project-wizard-done.png")));
        next(w);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(trail, (std::vector<int>{kPageAsmOpts, kPageCOpts, kPageCstart, kPageAddr,
                                       kPageLinkOpts, kPageFiles, kPageLibs}));
    EXPECT_EQ(requests, std::vector<std::string>{"Add files"});
    EXPECT_EQ(record.files, std::vector<std::string>{"main.c"});  // relative to the project
    EXPECT_EQ(record.tcpip, 1u);
    EXPECT_EQ(record.runtimeLib, "PelcorRabbit.lib");
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(closeRequests, 0);  // the new project window stays open
    // Exactly one event, with the value 0, tells the project window that the wizard is done.
    EXPECT_EQ(userEvents, std::vector<int>{0});

    // The same answers given to Finish's filling directly.
    projectFDX same;
    ProjectWizard::SetDefaults(same);
    ProjectWizard::SetTargetDefaults(same, TargetFamily::Rabbit);
    same.runtimeLib = "PelcorRabbit.lib";
    same.projectFile = path;
    same.cstartFile = (root / "program" / "CStart" / "CStart.asm").string();
    // The value as typed, not the final 800h, so both projects start from the same answer.
    same.stackSize = "600";
    same.tcpip = 1;
    same.files = {"main.c"};
    TellingHost otherHost;
    ProjectForm expected;
    expected.SetHost(&otherHost);
    expected.UpdateTitle(path);
    FillWizardProject(expected, same, TargetFamily::Rabbit, (root / "program").string());
    // Compares the link order, not just the set of entries. The next check adds what each host was
    // told while its project was filled.
    EXPECT_EQ(order(*projects[0]), order(expected));
    EXPECT_EQ(host.told, otherHost.told);
    EXPECT_EQ(record.stackSize, "800h");  // raised for TCP/IP
    EXPECT_NE(std::find(order(expected).begin(), order(expected).end(), "Netmoor-DHCP.lib"),
              order(expected).end());
}

// Three runs end in Cancel, Cancel after the project is open, and the close box after going back;
// each returns 0. A close request is due only when a project had been opened.
TEST_F(WizardRun, CancelBackAndCloseAfterTheFirstPageCloseTheNewProjectWindow) {
    const std::string path = (root / "demo" / "demo.prj").string();
    // Cancel on the first page: there is no project window yet.
    EXPECT_EQ(run(TargetFamily::Rabbit, [](ProjectWizard& w) { w.Button(105)->Click(); }), 0);
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(opened.empty());

    EXPECT_EQ(run(TargetFamily::Rabbit,
                  [&](ProjectWizard& w) {
                      typeName(w, path);
                      next(w);
                      next(w);
                      w.Button(105)->Click();
                  }),
              0);
    // Two presses of Next opened one project, so Cancel asks for one close, and no User event
    // announces a finished project.
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(userEvents.empty());

    // Back on the first page closes it; leaving the first page again opens a fresh one.
    closeRequests = 0;
    // Cleared along with closeRequests, so that the counts below belong to this run alone.
    opened.clear();
    EXPECT_EQ(run(TargetFamily::Rabbit,
                  [&](ProjectWizard& w) {
                      typeName(w, path);
                      next(w);
                      EXPECT_TRUE(w.Button(104)->IsEnabled());
                      back(w);
                      EXPECT_EQ(closeRequests, 1);
                      // The wizard drops its pointer when Back closes the project. That is what
                      // makes the next press open a new one rather than go on with a closed one.
                      EXPECT_EQ(w.Project(), nullptr);
                      next(w);
                      EXPECT_EQ(opened.size(), 2u);
                      EXPECT_EQ(w.Wizard().CurrentPage(), kPageAsmOpts);
                      w.Close();  // the window's close box
                  }),
              0);
    // One request came from Back and one from the close box, for two openings.
    EXPECT_EQ(closeRequests, 2);
}

TEST_F(WizardRun, ABlankProjectEndsOnTheFirstPage) {
    const std::string path = (root / "demo" / "blank.prj").string();
    int result = run(TargetFamily::Rabbit, [&](ProjectWizard& w) {
        typeName(w, path);
        auto* blank = At<WCheckBox>(w, kPageOutput, "checkbox_1");
        blank->SetCheck(true);
        // The caption changes in the Click handler, so it is called after each change of the
        // check. Turning the box on, off and on again shows that the caption follows both ways.
        blank->CallEventHandler(WEventId::Click);
        EXPECT_EQ(w.Button(103)->GetText(), "&Finish");
        blank->SetCheck(false);
        blank->CallEventHandler(WEventId::Click);
        EXPECT_EQ(w.Button(103)->GetText(), "&Next >");
        blank->SetCheck(true);
        blank->CallEventHandler(WEventId::Click);
        At<WOptionButton>(w, kPageOutput, "optb_2")->SetCheck(true);
        // The other option is cleared by hand, so that just one of the two is checked when the
        // wizard reads them.
        At<WOptionButton>(w, kPageOutput, "optb_1")->SetCheck(false);
        // The button reads Finish here, so one press opens the project and ends the wizard,
        // leaving the project's locate list empty.
        next(w);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(opened, std::vector<std::string>{path + " library"});
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_TRUE(projects[0]->linkOptions.locateList.empty());
    EXPECT_EQ(closeRequests, 0);
}

TEST_F(WizardRun, ALibraryVisitsNoStartUpAddressLinkerOrLibraryPage) {
    std::vector<int> trail;
    // The name typed below is relative, so this folder decides its full path: lib/util.prj becomes
    // demo/lib/util.prj under root. It has to be current before Next is pressed.
    fs::current_path(root / "demo");
    const std::string full = (root / "demo" / "lib" / "util.prj").string();
    int result = run(TargetFamily::Rabbit, [&](ProjectWizard& w) {
        typeName(w, "lib/util.prj");  // relative: made a full path by Next
        At<WOptionButton>(w, kPageOutput, "optb_2")->SetCheck(true);
        At<WOptionButton>(w, kPageOutput, "optb_1")->SetCheck(false);
        next(w);
        while (w.Wizard().CurrentPage() != kPageDone && trail.size() < 12) {
            trail.push_back(w.Wizard().CurrentPage());
            next(w);
        }
        next(w);
    });
    EXPECT_EQ(result, 1);
    // Compared with the seven pages of a linked Rabbit program, the start-up, address, linker and
    // library pages are missing.
    EXPECT_EQ(trail, (std::vector<int>{kPageAsmOpts, kPageCOpts, kPageFiles}));
    EXPECT_EQ(record.projectFile, full);
    EXPECT_TRUE(fs::is_directory(root / "demo" / "lib"));  // made after asking
    EXPECT_EQ(opened, std::vector<std::string>{record.projectFile + " library"});
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_TRUE(projects[0]->linkOptions.locateList.empty());
}

// The pages' own rules, in the family that shows them.
TEST_F(WizardRun, PagesKeepNextOffUntilTheirAnswersAreComplete) {
    // Has to happen before the run, since the start-up page looks for this module when Next is
    // pressed.
    fs::remove(root / "program" / "CStart" / "CStart.asm");
    int result = run(TargetFamily::Z180, [&](ProjectWizard& w) {
        typeName(w, (root / "demo" / "z.prj").string());
        next(w);
        EXPECT_EQ(w.Wizard().CurrentPage(), kPageCPUType);
        // Three presses pass the CPU page and the two pages after it.
        next(w);
        next(w);
        next(w);
        // No start-up module in the program folder: said once, unchecked, greyed; then on.
        ASSERT_EQ(w.Wizard().CurrentPage(), kPageCstart);
        // The first press shows the message, clears the check box and stays on the page. The
        // second one, below, moves on because the module is no longer asked for.
        next(w);
        EXPECT_EQ(w.Wizard().CurrentPage(), kPageCstart);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "CStart");
        EXPECT_NE(boxes[0].text.find("which is required to be included"), std::string::npos);
        EXPECT_FALSE(At<WCheckBox>(w, kPageCstart, "cstart")->GetCheck());
        EXPECT_FALSE(At<WTextBox>(w, kPageCstart, "stackSize")->IsEnabled());
        next(w);
        // The Z180 address page opens with two boxes empty: Next off until both hold text.
        ASSERT_EQ(w.Wizard().CurrentPage(), kPageZ180Addr);
        EXPECT_FALSE(w.Button(103)->IsEnabled());
        auto type = [&](const char* name, const char* text) {
            auto* box = At<WTextBox>(w, kPageZ180Addr, name);
            box->SetText(text);
            box->CallEventHandler(WEventId::Change);
        };
        // One of the two empty boxes is now filled, which is not enough to enable Next.
        type("endRAMbase", "08000");
        EXPECT_FALSE(w.Button(103)->IsEnabled());
        type("logBase", "8000");
        EXPECT_TRUE(w.Button(103)->IsEnabled());
        // The rule also covers a box that opened with text: emptying it turns Next off again.
        type("flashBase", "");
        EXPECT_FALSE(w.Button(103)->IsEnabled());
        // Calls the step directly, past the greyed button, to show that the page itself refuses
        // and not just the button.
        w.Wizard().OnNext();  // the page refuses in any case
        EXPECT_EQ(w.Wizard().CurrentPage(), kPageZ180Addr);
        type("flashBase", "00000");
        EXPECT_TRUE(wtesting::SaveImage(w, OutputFile("project-wizard-z180addr.png")));
        EXPECT_EQ(wtesting::LayoutFaults(w), std::vector<std::string>{});
        next(w);
        EXPECT_EQ(w.Wizard().CurrentPage(), kPageLinkOpts);
        // Passes the linker page and then the files page, which accepts an empty list.
        next(w);
        next(w);
        // The Z180 library page: the choices follow "Include libraries in project".
        ASSERT_EQ(w.Wizard().CurrentPage(), kPageLibs180);
        auto* enable = At<WCheckBox>(w, kPageLibs180, "enableLib");
        enable->SetCheck(false);
        enable->CallEventHandler(WEventId::Click);
        for (const char* name : {"optb_1", "optb_2", "optb_3", "optb_4", "BCDcb"})
            EXPECT_FALSE(At<WControl>(w, kPageLibs180, name)->IsEnabled()) << name;
        enable->SetCheck(true);
        enable->CallEventHandler(WEventId::Click);
        EXPECT_TRUE(At<WControl>(w, kPageLibs180, "optb_4")->IsEnabled());
        At<WOptionButton>(w, kPageLibs180, "optb_1")->SetCheck(false);
        At<WOptionButton>(w, kPageLibs180, "optb_4")->SetCheck(true);
        EXPECT_TRUE(wtesting::SaveImage(w, OutputFile("project-wizard-libs180.png")));
        next(w);
        next(w);
    });
    EXPECT_EQ(result, 1);
    // The choice of optb_4 is stored as 3.
    EXPECT_EQ(record.runtime, 3u);
    EXPECT_EQ(record.z180LogBase, "8000");
    EXPECT_FALSE(record.cstart);
    ASSERT_EQ(projects.size(), 1u);
    const auto names = order(*projects[0]);
    // With cstart false, the missing module must not be listed either, while the runtime library
    // still is.
    EXPECT_EQ(std::count(names.begin(), names.end(), "CStart.asm"), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), "PelcorZ80.lib"), names.end());
}

// Files under root/other lie outside the project's folder, so a relative entry starts with "../".
// With copying on, only the bare name is stored. In the last case the missing file util gets the
// ending .c, and x/y/z.h is stored as z.h.
TEST_F(WizardRun, AddedFilesAreStoredRelativeAbsoluteOrAsCopiesInTheOrderPicked) {
    fs::create_directories(root / "other");
    std::ofstream(root / "other" / "a.c") << "";
    std::ofstream(root / "other" / "b.asm") << "";
    const std::string a = (root / "other" / "a.c").string();
    const std::string b = (root / "other" / "b.asm").string();
    struct Case {
        const char* name;
        // These are two different boxes: copy is on the wizard's page, absolute is in the file
        // dialog.
        bool copy, absolute;
        std::vector<std::vector<std::string>> uses;  // the files of each use of Add files
        std::vector<std::string> files;
        // Whether a.c must be in the project's folder afterwards.
        bool copied;
    } cases[] = {
        {"relative", false, false, {{a, b}}, {"../other/a.c", "../other/b.asm"}, false},
        {"absolute", false, true, {{b, a}}, {b, a}, false},
        {"copied", true, false, {{a}}, {"a.c"}, true},
        {"names that do not exist",
         false,
         false,
         {{(root / "nowhere" / "util").string()}, {"table.asm", "x/y/z.h"}},
         {"util.c", "table.asm", "z.h"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the copy made by the third case would still be there when the fourth
        // expects none.
        fs::remove(root / "demo" / "a.c");
        // Files are appended on each use of the button, so those of the previous case must not
        // stay in the list.
        record = {};
        requests.clear();
        checkBoxes.clear();
        absolute = c.absolute;
        run(TargetFamily::Rabbit, [&](ProjectWizard& w) {
            typeName(w, (root / "demo" / "demo.prj").string());
            while (w.Wizard().CurrentPage() != kPageFiles) next(w);
            At<WCheckBox>(w, kPageFiles, "copy")->SetCheck(c.copy);
            // Two uses add to one list: the last case ends with util.c from the first and then
            // table.asm and z.h from the second.
            for (const auto& use : c.uses) {
                picked = use;
                At<WCommandButton>(w, kPageFiles, "cb_1")->Click();
            }
            // Checked before Cancel, as the list is already in the record when the dialog returns,
            // not first at Finish.
            EXPECT_EQ(record.files, c.files);
            w.Button(105)->Click();
        });
        // The run was cancelled, yet the copy is expected: it is made when the file is added, and
        // Cancel does not take it back.
        EXPECT_EQ(fs::exists(root / "demo" / "a.c"), c.copied);
        EXPECT_EQ(requests, std::vector<std::string>(c.uses.size(), "Add files"));
        EXPECT_EQ(checkBoxes,
                  std::vector<std::string>(c.uses.size(), "Store absolute folder names"));
    }
    picked.clear();
}

TEST_F(WizardRun, ARabbit4000OffersOnlyTheDhcpStack) {
    run(TargetFamily::Rabbit4000, [&](ProjectWizard& w) {
        // The library page can be read while the first page is still showing, since the family
        // alone decides which stacks are enabled. No project is opened before the Cancel.
        EXPECT_FALSE(At<WControl>(w, kPageLibs, "optb_3")->IsEnabled());
        EXPECT_TRUE(At<WControl>(w, kPageLibs, "optb_2")->IsEnabled());
        w.Button(105)->Click();
    });
}

}  // namespace
