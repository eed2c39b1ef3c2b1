// The project's windows on the sample project: the project window's tree, a build from it with
// the build and message windows, jumps from a message to its line, the tree commands with the
// project file following, and the recently used lists and title of the main window.
#include "ide/project/windows/build_window.h"
#include "ide/project/windows/message_host.h"
#include "ide/project/windows/message_window.h"
#include "ide/project/windows/project_opening.h"
#include "ide/project/windows/project_window.h"

#include "ide/project/ide_settings.h"
#include "ide/project/message_rows.h"
#include "ide/project/tool_messages.h"

#include "common/profile.h"
#include "editor/engine.h"
#include "editor/find_files_window.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"
#include "tests/editor/ide_frame.h"
#include "tests/ide/project/sample_build.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace project;
namespace fs = std::filesystem;

namespace {

// Lets the background check end on its own (WaitForCheckThread would stop it) and shows its
// results.
void settle(ProjectForm& project) {
    // The wait ends once the thread is inactive, and events are handled meanwhile so the window
    // stays alive. The extra ProcessEvents afterwards handles what the check queued just before it
    // ended; without it a test could read the tree before the results are in it.
    WApplication::WaitWhileHandlingEvents([&] { return !project.checkThread.IsActive(); });
    wtesting::ProcessEvents();
}

// Pictures saved by the tests go into the output folder set at build time, so they do not depend
// on the current directory, which the fixture restores after each test.
std::string output(const std::string& name) {
    return std::string(ORVANE_TEST_OUTPUT_DIR) + "/" + name;
}

// The main window's side: "CMDopenFile" and "CMDopenFileOrvane" open the file in the IDE's
// editor (at the line), and the posted requests are kept.
class MainFrame : public IdeFrame {
public:
    // Two handlers listen to the same event. The first only observes and returns false, so the
    // message goes on; the second returns true for the requests it answers, which ends their
    // handling.
    MainFrame() {
        // An editor that opens gets the marks of the kept messages for its file.
        AddEventHandler(
            WEventId::Message,
            [](WEventData& d) {
                // Registered messages get their number at run time, so the comparison goes through
                // the name. lParam carries the Editor pointer, and a zero one is passed over
                // before it is dereferenced.
                if (d.message == platform::registerWindowMessage("CMDeditorOpen") && d.lParam)
                    ToolMessageSink::AttachEditor(reinterpret_cast<Editor*>(d.lParam)->engine());
                return false;
            },
            true);
        // One loop serves all the requests because they share their parameters: wParam points to
        // the path and lParam is the line. A message that matches no name falls through to the
        // final false.
        AddEventHandler(WEventId::Message, [this](WEventData& d) {
            for (const char* name :
                 {"CMDopenFile", "CMDopenFileOrvane", "CMDopenFileOpt", "CMDupdateToolbar",
                  "CMDupdateBuild", "CMDextEditorDefinedAndOff"})
                if (d.message == platform::registerWindowMessage(name)) {
                    const std::string n = name;
                    // These three are answered with 0 and left out of requests, so that
                    // requests.back() in a test is the last open request and not a toolbar or
                    // build update.
                    if (n == "CMDupdateToolbar" || n == "CMDupdateBuild" ||
                        n == "CMDextEditorDefinedAndOff") {
                        d.result = 0;
                        return true;
                    }
                    std::string path = reinterpret_cast<const char*>(d.wParam);
                    requests.push_back(n + " " + fs::path(path).filename().string() + " " +
                                       std::to_string(d.lParam));
                    // This request is recorded and taken as handled, but no editor opens for it
                    // and the result stays as it was.
                    if (n == "CMDopenFileOpt") return true;
                    Editor* editor = nullptr;
                    // The IDE's own editor opens a file that does not exist yet as new.
                    Editor::OpenEditor(editor, this, path, unsigned(d.lParam),
                                       n != "CMDopenFileOrvane");
                    // The sender gets the editor back as the message result; it is 0 if OpenEditor
                    // left the pointer null.
                    d.result = reinterpret_cast<intptr_t>(editor);
                    return true;
                }
            return false;
        });
    }
    std::vector<std::string> requests;
};

// Each test works on a freshly prepared copy of the sample in "calc" and goes through real
// windows. Dialogs and message boxes are answered by responders, so no test waits for a user.
class ProjectWindows : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        // The current directory is remembered before anything opens, because it is process-wide
        // and a change made during one test would move the folder of the next. TearDown sets it
        // back.
        start = fs::current_path();
        folder = start / "calc";
        sample::prepare(folder);
        ASSERT_TRUE(frame.Create("Tarnwick Orvane", 1000, 700));
        frame.Show();
        // The texts are collected for the tests to check, and each box gets its own default
        // answer. Several tests put in another responder; TearDown restores the one from before
        // the fixture, whichever is active.
        previousResponder = WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return WMessageBox::DefaultAnswer(r.style);
        });
        // The opening holds plain pointers to the fixture's frame and lists, so both have to
        // outlive any use of it.
        opening.frame = &frame;
        opening.lists = &lists;
        ToolMessageSink::SetHost(&messages);
    }
    void TearDown() override {
        // The windows go before the things they use: message window, editors and project window
        // first, then the pending events, then the kept messages and the host, and the frame last.
        if (MessageForm::messageForm) MessageForm::messageForm->Close();
        while (Editor* editor = Editor::GetEditor(0)) {
            // Clearing the modified mark keeps Close from asking about unsaved text. Editor 0 is
            // fetched anew each time since closing shortens the list, and the break prevents an
            // endless loop if an editor refuses to close.
            editor->engine()->ClearModified();
            if (!editor->Close()) break;
        }
        // A test that has closed the window itself must set this pointer to null, or it would be
        // closed a second time here.
        if (window) window->Close();
        wtesting::ProcessEvents();
        ToolMessageSink::Clear();
        ToolMessageSink::SetHost(nullptr);
        WMessageBox::SetResponder(previousResponder);
        frame.Destroy();
        fs::current_path(start);
    }
    // The result is also kept in window so that TearDown can close it. It is null when the project
    // does not open, and then there is no background check to wait for.
    ProjectWindow* open(const std::string& name = "calc.prj") {
        window = OpenProject(opening, (folder / name).string(), false, true, kLoadAll, false);
        if (window) settle(window->Project());
        return window;
    }
    // The texts come in the order the tree shows them, so comparisons with this result also check
    // the sorting within a group.
    std::vector<std::string> groupTexts(WTreeViewItem group) {
        std::vector<std::string> texts;
        for (WTreeViewItem item : window->Tree()->GetChildren(group))
            texts.push_back(window->Tree()->GetText(item));
        return texts;
    }

    fs::path start, folder;
    // Members are destroyed in reverse order of declaration, so frame has to stand before
    // messages, which keeps its address.
    MainFrame frame;
    RecentLists lists{ideSettings()};
    ProjectOpening opening;
    IdeMessageHost messages{&frame};
    ProjectWindow* window = nullptr;
    std::vector<std::string> boxes;
    WMessageBox::Responder previousResponder;
};

TEST_F(ProjectWindows, TheSampleOpensWithItsGroupsBuildStatesAndColumns) {
    // If the project does not open, the first box shown is printed as the likely reason.
    ASSERT_NE(open(), nullptr) << (boxes.empty() ? "" : boxes.front());
    ProjectForm& project = window->Project();
    EXPECT_EQ(ProjectForm::projectForm, &project);
    EXPECT_EQ(window->GetText(), "calc - Project");
    EXPECT_EQ(window->Tree()->GetText(window->RootItem()), (folder / "calc").string());
    EXPECT_EQ(groupTexts(window->TreeItemOf(&project.asmGroup)),
              (std::vector<std::string>{"cstart.asm", "scale.asm"}));
    EXPECT_EQ(groupTexts(window->TreeItemOf(&project.cGroup)),
              (std::vector<std::string>{"main.c", "table.c"}));
    EXPECT_EQ(groupTexts(window->TreeItemOf(&project.libGroup)),
              (std::vector<std::string>{"PelcorRabbit.lib", "util/util.lib"}));
    // Nothing is built yet: every source needs building; the model's folders were made.
    WTreeViewItem main = window->TreeItemOf(project.FindItem("main.c"));
    // The image and columns 1 and 2 are filled by the background check, which open() has already
    // waited for. Column 2 is the file size in bytes, as the comparison with the file on disk
    // shows.
    EXPECT_EQ(window->Tree()->GetItemImage(main), kImageNeedsBuild);
    EXPECT_EQ(window->Tree()->GetItemImage(window->RootItem()), kImageRoot);
    EXPECT_EQ(window->Tree()->GetColumnText(main, 2),
              std::to_string(fs::file_size(folder / "main.c")));
    EXPECT_FALSE(window->Tree()->GetColumnText(main, 1).empty());
    // The start-up module's library lives in the program's Lib folder.
    WTreeViewItem runtime = window->TreeItemOf(project.FindItem("PelcorRabbit.lib"));
    EXPECT_FALSE(window->Tree()->GetColumnText(runtime, 2).empty());
    EXPECT_TRUE(fs::is_directory(folder / "debug"));
    EXPECT_TRUE(fs::is_directory(folder / "release"));
    EXPECT_EQ(window->StatusText(0), "Model: Debug");
    // The count covers the sources only: two assembler files and two C files make 4, and the two
    // libraries are not included.
    EXPECT_EQ(window->StatusText(1), "Files to make: 4");
    ASSERT_FALSE(lists.projects.empty());
    // A project is listed without its ".prj" extension, so calc.prj appears as the path ending in
    // "calc".
    EXPECT_EQ(lists.projects.front(), (folder / "calc").string());
    // Expanding changes the image in two places, the group object and its tree item, and the
    // checks below make sure they agree.
    for (ProjectGroup* group : project.Groups()) window->Tree()->Expand(window->TreeItemOf(group));
    EXPECT_EQ(project.cGroup.image, kImageGroupExpanded);
    EXPECT_EQ(window->Tree()->GetItemImage(window->TreeItemOf(&project.cGroup)),
              kImageGroupExpanded);
    EXPECT_TRUE(wtesting::SaveImage(*window, output("project-window.png")));

    // Selecting an item in the tree selects it in the project, and the popup follows.
    window->Tree()->SetSelected(window->TreeItemOf(project.FindItem("scale.asm")));
    // Tree and project each have a selection, and the popup is set up from the selected item: an
    // .asm file turns the compile entry into "Assemble", while a library can be renamed but not
    // opened.
    ASSERT_NE(project.selectedItem, nullptr);
    EXPECT_EQ(project.selectedItem->text, "scale.asm");
    EXPECT_EQ(window->Popup()->FindItem(ProjectForm::kPopupCompile)->GetText(),
              "&Assemble file\tAlt+A");
    window->Tree()->SetSelected(window->TreeItemOf(project.FindItem("util/util.lib")));
    EXPECT_FALSE(window->Popup()->FindItem(ProjectForm::kPopupOpen)->IsEnabled());
    EXPECT_TRUE(window->Popup()->FindItem(ProjectForm::kPopupRename)->IsEnabled());
    EXPECT_TRUE(wtesting::SaveMenuImage(*window->Popup(), output("project-window-popup.png")));
}

TEST_F(ProjectWindows, ABuildFromTheWindowFillsTheMessageWindowAndAMessageJumpsToItsLine) {
    std::string failure;
    {
        // calc links util/util.lib, so that library is built first; otherwise its absence could
        // add an error to the one planted below. The block also ends this project before the
        // window opens another.
        sample::OpenProject library(folder / "util/util.prj", -1);
        ASSERT_EQ(library.readResult, 0);
        ASSERT_EQ(library.Make(), kBuilt) << sample::report(library);
    }
    // The messages of the library build are dropped, so the rows searched later come from calc
    // alone.
    ToolMessageSink::Clear();
    // An error on line 12 of table.c, below two blank lines.
    std::ofstream(folder / "table.c", std::ios::app) << "\n\nint broken = ;\n";
    // The stream above is a temporary and closes at the end of its statement, so the broken line
    // is on disk before the project is opened and checked.
    ASSERT_NE(open(), nullptr);
    messages.OpenMessageWindow();
    ASSERT_NE(MessageForm::messageForm, nullptr);
    MessageForm& list = *MessageForm::messageForm;

    ProjectForm& project = window->Project();
    project.Make(false);
    // The build runs in the background thread, so lastResult, the build window's counts and the
    // message rows are read only after this wait.
    settle(project);
    EXPECT_EQ(project.lastResult, kBuildErrors);
    ASSERT_NE(window->BuildWindow(), nullptr);
    BuildForm& build = *window->BuildWindow();
    // After a build with errors the window stays open and its button reads "Close"; the test
    // clicks that same button at the end.
    EXPECT_EQ(build.GetControl(BuildForm::kButton)->GetText(), "Close");
    EXPECT_NE(build.GetControl(BuildForm::kErrors)->GetText(), "0");
    EXPECT_TRUE(wtesting::SaveImage(build, output("build-window.png")));

    ASSERT_GE(list.RowCount(), 1);
    // The row is searched for because other messages may come before it. Column 0 is the source, 1
    // the model, 2 the line and 4 the text; -1 means not found, and the rows are then printed with
    // the failure.
    int row = -1;
    for (int i = 0; i < list.RowCount(); ++i)
        if (list.Cell(i, 0) == "table.c" && list.Cell(i, 2) == "12") row = i;
    std::string rows;
    for (int i = 0; i < list.RowCount(); ++i)
        rows += list.Cell(i, 0) + ":" + list.Cell(i, 2) + ": " + list.Cell(i, 4) + "\n";
    ASSERT_NE(row, -1) << rows;
    EXPECT_EQ(list.Cell(row, 1), "Debug");
    EXPECT_FALSE(list.Cell(row, 4).empty());
    EXPECT_TRUE(wtesting::SaveImage(list, output("message-window.png")));
    EXPECT_EQ(wtesting::LayoutFaults(list), std::vector<std::string>{});

    list.SelectRow(row);
    // A click on empty space below the rows leaves the row selected.
    auto* tree = static_cast<WTreeView*>(list.GetControl(MessageForm::kList));
    // The point lies 30 pixels above the lower edge. The null HitTest proves that no row is there;
    // with a longer list the click would select a row and the test would check something else.
    const WPoint below{10, tree->GetClientRectangle().h - 30};
    ASSERT_EQ(tree->HitTest(below), nullptr);
    wtesting::Click(*tree, below);
    wtesting::ProcessEvents();
    EXPECT_TRUE(tree->IsShownSelected(tree->GetSelected()));
    // GoTo works on the selected row and sends its request to the frame, which opens the editor.
    // That opening in turn attaches the kept messages to the editor, which is where the bookmark
    // checked below comes from.
    list.GoTo();
    wtesting::ProcessEvents();
    ASSERT_FALSE(frame.requests.empty());
    EXPECT_EQ(frame.requests.back(), "CMDopenFile table.c 12");
    Editor* editor = Editor::FindEditor((folder / "table.c").string());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->engine()->cursorLine(), 12);

    // The editor marks the line; two lines inserted above move the mark and the row follows.
    msgData* message = list.RowMessage(row);
    ASSERT_NE(message->bookmark, nullptr);
    editor->engine()->GotoLine(1, 1);
    editor->engine()->SplitLine();
    editor->engine()->SplitLine();
    wtesting::ProcessEvents();
    EXPECT_EQ(list.Cell(row, 2), "14");
    // The jump has to use the moved line too; a request for 12 would land two lines above the
    // error.
    list.GoTo();
    EXPECT_EQ(frame.requests.back(), "CMDopenFile table.c 14");

    // Copy to file: the list goes into an editor over "Errors.log", read-only and unsaved.
    list.RunCommand(MessageForm::kCopyToFile);
    wtesting::ProcessEvents();
    // The editor is found by its path although there is no such file on disk, which the next check
    // confirms.
    Editor* log = Editor::FindEditor((folder / "Errors.log").string());
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(fs::exists(folder / "Errors.log"));

    // Deleting every message empties the list; the build window closes with its button.
    list.RunCommand(MessageForm::kDeleteAll);
    EXPECT_EQ(list.RowCount(), 0);
    // The button closes the window that build refers to, so build must not be used after the
    // click. Both the window's and the project's pointers to it are then expected to be empty.
    static_cast<WCommandButton*>(build.GetControl(BuildForm::kButton))->Click();
    wtesting::ProcessEvents();
    EXPECT_EQ(window->BuildWindow(), nullptr);
    EXPECT_FALSE(project.buildWindow);
}

// The user widens and narrows the message window's columns by their heading edges; the widths
// come back with the next window.
TEST_F(ProjectWindows, TheMessageColumnsTakeTheWidthsTheUserDrags) {
    messages.OpenMessageWindow();
    ASSERT_NE(MessageForm::messageForm, nullptr);
    WTreeView* list = static_cast<WTreeView*>(MessageForm::messageForm->GetControl(MessageForm::kList));
    wtesting::ProcessEvents();
    // The widths are measured before either drag and the checks are relative to them, so the test
    // does not depend on the default widths. It also shows that dragging one column leaves the
    // other at its own width.
    const int source = list->GetColumnWidth(0), text = list->GetColumnWidth(4);
    wtesting::DragHeadingEdge(*list, 0, 40);
    wtesting::DragHeadingEdge(*list, 4, -20);
    EXPECT_EQ(list->GetColumnWidth(0), source + 40);
    EXPECT_EQ(list->GetColumnWidth(4), text - 20);
    MessageForm::messageForm->Close();
    wtesting::ProcessEvents();
    messages.OpenMessageWindow();
    ASSERT_NE(MessageForm::messageForm, nullptr);
    // The control belongs to the new window, so it is fetched again; the earlier pointer went with
    // the window that was closed.
    list = static_cast<WTreeView*>(MessageForm::messageForm->GetControl(MessageForm::kList));
    EXPECT_EQ(list->GetColumnWidth(0), source + 40);
    EXPECT_EQ(list->GetColumnWidth(4), text - 20);
}

TEST_F(ProjectWindows, FilesAddedRemovedAndRenamedReachTheProjectFile) {
    ASSERT_NE(open(), nullptr);
    ProjectForm& project = window->Project();
    std::ofstream(folder / "extra.c") << "int extra;\n";
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& request) {
        WCommonDialogAnswer answer;
        // Only the dialog titled "Add files" is accepted. Any other file dialog counts as
        // cancelled, so an unexpected one cannot add the file by accident.
        answer.accepted = request.title == "Add files";
        answer.paths = {(folder / "extra.c").string()};
        return answer;
    });
    // The selection has to be set before each command, as the commands act on the selected item.
    // Here it is the C group, and the new file is sorted in before main.c.
    window->Tree()->SetSelected(window->TreeItemOf(&project.cGroup));
    window->RunCommand(ProjectForm::kPopupAdd);
    // An empty responder takes the stub away, so later dialogs do not receive this answer.
    WCommonDialogs::SetResponder({});
    EXPECT_EQ(groupTexts(window->TreeItemOf(&project.cGroup)),
              (std::vector<std::string>{"extra.c", "main.c", "table.c"}));

    // Renamed to more.c, moving the file.
    window->inputBox = [](const std::string& caption, const std::string&, std::string& answer) {
        EXPECT_EQ(caption, "Rename project file");
        answer = "more.c";
        return true;
    };
    // Option 3 is the choice that renames the entry and moves the file on disk, which is why
    // more.c must exist afterwards.
    window->askRenameOption = [](const std::string&, const std::string&, bool) { return 3; };
    window->Tree()->SetSelected(window->TreeItemOf(project.FindItem("extra.c")));
    window->RunCommand(ProjectForm::kPopupRename);
    EXPECT_TRUE(fs::exists(folder / "more.c"));
    EXPECT_EQ(groupTexts(window->TreeItemOf(&project.cGroup)),
              (std::vector<std::string>{"main.c", "more.c", "table.c"}));

    // table.c leaves the project; its file stays.
    window->askDeleteOptions = [](const std::string&, int& option) {
        // Option 0 takes the entry out of the project and leaves the file alone; returning true
        // confirms the deletion.
        option = 0;
        return true;
    };
    window->Tree()->SetSelected(window->TreeItemOf(project.FindItem("table.c")));
    window->RunCommand(ProjectForm::kPopupDelete);
    EXPECT_EQ(groupTexts(window->TreeItemOf(&project.cGroup)),
              (std::vector<std::string>{"main.c", "more.c"}));
    EXPECT_TRUE(fs::exists(folder / "table.c"));
    // Adding, renaming and deleting change only the project in memory up to here; this mark is
    // what makes closing ask about saving.
    EXPECT_TRUE(project.modified);

    // Closing asks to save; Yes writes the file, which names the new set of files.
    boxes.clear();
    WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDYES;
    });
    ASSERT_TRUE(window->Close());
    // The window is gone after a successful Close, so the pointer is cleared before TearDown looks
    // at it.
    window = nullptr;
    wtesting::ProcessEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Project \"calc\" has not been saved.\r\n\nSave it now?");
    const std::string text = test_support::readFile(folder / "calc.prj");
    // The file uses CR LF line ends, and it is read byte for byte, so the searched text has to
    // contain them as well.
    EXPECT_NE(text.find("@begin file\r\nmore.c\r\n"), std::string::npos);
    EXPECT_EQ(text.find("table.c"), std::string::npos);
    EXPECT_EQ(text.find("extra.c"), std::string::npos);
    EXPECT_EQ(ProjectForm::projectForm, nullptr);
}

TEST_F(ProjectWindows, ProjectsThatCannotBeReadOpenNoWindow) {
    // The files differ in what is left to load: empty.prj has no content, worse.prj is damaged
    // without a backup, and bad.prj is damaged with a good copy of calc.prj beside it as bad.pr~.
    std::ofstream(folder / "empty.prj").close();
    std::ofstream(folder / "bad.prj") << "not a project\n";
    fs::copy_file(folder / "calc.prj", folder / "bad.pr~");
    std::ofstream(folder / "worse.prj") << "not a project\n";
    std::ofstream(folder / "worse.prs") << "the session of a project that will not read\n";
    // The order of the cases matters. The first bad.prj run answers No and leaves the damaged file
    // in place; the second answers Yes, which replaces it, so after that the file could no longer
    // fail.
    const struct {
        const char* name;
        WMessageBoxReturn answer;
        const char* message;
        bool opens;
    } cases[] = {
        {"missing.prj", IDOK, "Project \"%s\" cannot be opened.", false},
        {"empty.prj", IDOK, "Project \"%s\" cannot be opened.", false},
        {"worse.prj", IDOK, "Error loading project file \"%s\".", false},
        {"bad.prj", IDNO, "Error loading project file \"%s\".", false},
        {"bad.prj", IDYES, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        WMessageBox::SetResponder([&](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            // The case's answer goes only to a yes/no question, such as whether to use the backup;
            // plain notices get OK.
            return r.style & MB_YESNO ? c.answer : IDOK;
        });
        bool cancelled = false;
        opening.cancelCommandLineBuild = [&cancelled] { cancelled = true; };
        ProjectWindow* opened = open(c.name);
        EXPECT_EQ(opened != nullptr, c.opens);
        if (*c.message) {
            ASSERT_FALSE(boxes.empty());
            // Only the last box is compared, because the question about a backup can come before
            // the error.
            EXPECT_EQ(boxes.back(), ProjectForm::Format(c.message, (folder / c.name).string()));
        }
        // The command line build is cancelled just for missing.prj and empty.prj, which cannot be
        // opened. An error while loading does not cancel it.
        EXPECT_EQ(cancelled, std::string(c.message).find("cannot be opened") != std::string::npos);
    }
    // A failed load must leave the session file untouched, or the user's session would be lost
    // along with the project.
    EXPECT_EQ(test_support::readFile(folder / "worse.prs"),
              "the session of a project that will not read\n");
    // The backup took the damaged file's place.
    EXPECT_EQ(test_support::readFile(folder / "bad.prj"),
              test_support::readFile(folder / "calc.prj"));

    // A program needs a board.
    boxes.clear();
    // A .tvx path is opened as a program and not as a project, and without a connection it ends in
    // one box and no window.
    opening.debuggerConnected = [] { return false; };
    EXPECT_EQ(OpenProject(opening, (folder / "calc.tvx").string(), false, true, kLoadAll, false),
              nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot load program '" + (folder / "calc.tvx").string() +
                            "' without a connection to a target system.");
}

TEST_F(ProjectWindows, ARecentProjectReplacesTheOpenOneWhenItMayClose) {
    ASSERT_NE(open(), nullptr);
    ProjectWindow* first = window;
    // Setting the mark by hand is enough to make closing ask, without any real change to the
    // project.
    first->Project().modified = true;
    // Cancel keeps the open project.
    WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDCANCEL;
    });
    // The result is not stored in window, which still has to point to the project that stays open.
    EXPECT_EQ(OpenRecentProject(opening, (folder / "util/util").string()), nullptr);
    EXPECT_EQ(ProjectWindow::current, first);
    // No closes it unsaved, and the entry opens.
    WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDNO;
    });
    // The first window is closed by this call, so first is not used again, and window now holds
    // the one TearDown must close.
    window = OpenRecentProject(opening, (folder / "util/util").string());
    ASSERT_NE(window, nullptr);
    settle(window->Project());
    EXPECT_EQ(ProjectWindow::current, window);
    EXPECT_EQ(window->Project().projectName, "util");
    EXPECT_FALSE(window->Project().linked);
    // The newest entry comes first, and calc moves down one place without being lost.
    EXPECT_EQ(lists.projects, (std::vector<std::string>{(folder / "util/util").string(),
                                                        (folder / "calc").string()}));
}

TEST_F(ProjectWindows, FindInFilesSearchesTheProjectSources) {
    ASSERT_NE(open(), nullptr);
    window->FindInFiles();
    EditorFindFiles* find = EditorFindFiles::GetFindFilesWindow();
    ASSERT_NE(find, nullptr);
    // The list is built when the search opens. It follows the groups, assembler files before C
    // files, and leaves out the libraries.
    EXPECT_EQ(window->Project().sourceList,
              (std::vector<std::string>{"cstart.asm", "scale.asm", "main.c", "table.c"}));
    find->Close();
    wtesting::ProcessEvents();
}

// The recently used lists and their settings.
class RecentListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        // The files have to exist because loading drops a project whose .prj file is gone.
        for (const char* name : {"a", "b", "c", "d"})
            std::ofstream(std::string(name) + ".prj") << "x";
    }
    // Entries are stored as Name1, Name2 and so on, counting from 1. An absent key reads as the
    // empty string.
    std::string key(int k) {
        return ideSettings().GetString("MRU List", "Name" + std::to_string(k), "", "WIN.INI");
    }
    std::string cwd = fs::current_path().string() + "/";
};

TEST_F(RecentListsTest, EntriesGoToTheTopOnceAndTheListKeepsItsMaximum) {
    // Opening a, b, a gives a, b, as a repeated entry moves up instead of appearing twice. With a
    // maximum of 3, opening a to d drops a, the oldest; a maximum of 0 keeps the list empty.
    const struct {
        int max;
        std::vector<const char*> opened;
        std::vector<const char*> listed;
    } cases[] = {
        {12, {"a.prj", "a.prj"}, {"a"}},
        {12, {"a.prj", "b.prj", "a.prj"}, {"a", "b"}},
        {3, {"a.prj", "b.prj", "c.prj", "d.prj"}, {"d", "c", "b"}},
        {0, {"a.prj"}, {}},
    };
    for (const auto& c : cases) {
        ideSettings().SetInt("MRU List", "Max", c.max, "WIN.INI");
        // The cases share one settings store, so the keys of the previous case are removed before
        // the list is loaded.
        for (int k = 1; k <= 5; ++k)
            ideSettings().DeleteValue("MRU List", "Name" + std::to_string(k));
        RecentLists lists(ideSettings());
        lists.LoadMRU();
        for (const char* name : c.opened)
            lists.UpdateMRU(RecentLists::kProjectSection, lists.projects, cwd + name, true);
        std::vector<std::string> expected;
        for (const char* name : c.listed) expected.push_back(cwd + name);
        EXPECT_EQ(lists.projects, expected);
        for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(key(int(k) + 1), expected[k]);
        // A second list read from the same settings shows that the entries were stored and not
        // merely held in memory.
        RecentLists reread(ideSettings());
        reread.LoadMRU();
        EXPECT_EQ(reread.projects, expected);
    }
    // A key written earlier beyond the list stays in the store but is not listed; a program
    // entry stays while its file exists; a vanished project goes.
    ideSettings().SetInt("MRU List", "Max", 12, "WIN.INI");
    std::ofstream("p.tvx") << "x";
    // Name1 is kept with its extension, Name2 has no file and is dropped, Name3 is kept, and the
    // empty Name4 ends the reading, so Name5 is not reached. The list is therefore p.tvx and a.
    ideSettings().SetString("MRU List", "Name1", cwd + "p.tvx", "WIN.INI");
    ideSettings().SetString("MRU List", "Name2", cwd + "gone", "WIN.INI");
    ideSettings().SetString("MRU List", "Name3", cwd + "a", "WIN.INI");
    ideSettings().SetString("MRU List", "Name4", "", "WIN.INI");
    ideSettings().SetString("MRU List", "Name5", cwd + "b", "WIN.INI");
    RecentLists lists(ideSettings());
    lists.LoadMRU();
    EXPECT_EQ(lists.projects, (std::vector<std::string>{cwd + "p.tvx", cwd + "a"}));
}

TEST_F(RecentListsTest, MenusShowTheEntriesAndClearingRemovesThemWithTheirKeys) {
    ideSettings().SetInt("MRU List", "Max", 12, "WIN.INI");
    RecentLists lists(ideSettings());
    lists.LoadMRU();
    lists.UpdateMRU(RecentLists::kProjectSection, lists.projects, cwd + "a.prj", true);
    lists.UpdateMRU(RecentLists::kProjectSection, lists.projects, cwd + "b.prj", true);
    WMenu bar;
    WPopupMenu* menu = bar.AppendPopup("&Project");
    menu->Append("&Open", 1001);
    std::vector<std::string> clicked;
    auto show = [&] {
        lists.ShowInMenu(lists.projects, lists.projectItems, menu,
                         [&](const std::string& entry) { clicked.push_back(entry); }, {});
    };
    show();
    show();  // the menu opens again: the entries are made anew, not twice
    // Four items: the "&Open" entry, a separator, then b and a with the newest first. Item 3 is
    // thus the second entry, a.
    ASSERT_EQ(menu->GetItemCount(), 4);
    EXPECT_TRUE(menu->GetItem(1)->IsSeparator());
    EXPECT_EQ(menu->GetItem(2)->GetText(), "&1 " + cwd + "b");
    EXPECT_EQ(menu->GetItem(3)->GetHint(), "Open " + cwd + "a");
    menu->GetItem(3)->Click();
    EXPECT_EQ(clicked, std::vector<std::string>{cwd + "a"});

    lists.Clear(RecentLists::kProjectSection, lists.projects, lists.projectItems, menu);
    // Clearing takes the separator away along with the entries, so only "&Open" is left. The
    // stored names go too, but the maximum is a setting and stays.
    EXPECT_EQ(menu->GetItemCount(), 1);
    EXPECT_TRUE(lists.projects.empty());
    EXPECT_EQ(key(1), "");
    EXPECT_EQ(key(2), "");
    EXPECT_EQ(ideSettings().GetInt("MRU List", "Max", 0, "WIN.INI"), 12);
}

TEST(MessageRows, CellsAndHelpContexts) {
    ModelList models;
    modelFDX debug;
    debug.name = "Debug";
    models.Append(debug);
    msgData m;
    m.file = "/p/src/main.c";
    m.severity = 1;
    m.text = "unused";
    // With no model, line or number set, those cells are empty instead of showing a 0 or a wrong
    // model name. The source cell drops the folder, and the image follows the severity.
    MessageRow row = messageRowOf(m, &models);
    EXPECT_EQ(row.source, "main.c");
    EXPECT_EQ(row.model, "");
    EXPECT_EQ(row.line, "");
    EXPECT_EQ(row.number, "");
    EXPECT_EQ(row.image, 1);
    // The model is an index into the list, so 0 is the first entry, "Debug", and a valid value.
    m.model = 0;
    m.line = 7;
    m.number = 12;
    row = messageRowOf(m, &models);
    EXPECT_EQ(row.model, "Debug");
    EXPECT_EQ(row.line, "7");
    EXPECT_EQ(row.number, "12");

    EXPECT_EQ(messageHelpContext(nullptr), 0);
    // The context is a base plus the message number: 50000 + 12 gives 50012, and the source
    // "BRANTEL" changes the base to 55000, giving 55012. With number 0 that source gives 5000 and
    // not the bare base.
    EXPECT_EQ(messageHelpContext(&m), 50012);
    m.file = "BRANTEL";
    EXPECT_EQ(messageHelpContext(&m), 55012);
    m.number = 0;
    EXPECT_EQ(messageHelpContext(&m), 5000);
}

}  // namespace
