// A new user's first session through the real frame, with an image at each step: a new project
// through the wizard's pages, a C file that calls printf, a Make that fails and the message that
// leads to the line, the fix, the debug options with the simulated board's port, a connect that
// cold-boots the board, the load, a breakpoint from the editor's gutter, the run to it, a watch
// on a global, the printf window's output; then the close, and a second start whose layout lies
// inside the screen. The project is the wizard's as it comes: its start-up module and libraries
// from the program folder, its addresses and the library's program output as they are.
#include "tests/ide/shell/shell_frame.h"

#include <fstream>
#include <map>

#include "debugger/views/printf_view.h"
#include "debugger/views/view_watches.h"
#include "editor/editor_window.h"
#include "editor/engine.h"
#include "ide/options/debug_options.h"
#include "ide/project/windows/message_window.h"
#include "ide/project/dialogs/project_wizard_form.h"
#include "ide/project/windows/project_window.h"
#include "ide/project/windows/build_window.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/treeview.h"
#include "platform/ui/dialogs.h"

namespace {

namespace fs = std::filesystem;

class NewUser : public shell_test::ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        board::SimBoard::resetAll();
        setenv("ORVANE_COM1", "sim:rabbit3000", 1);
        board_ = board::SimBoard::named("rabbit3000");  // no kernel runs on it yet
        board_->setSpeedup(50);
        WApplication::SetKeyboardModifiersForTesting(0);
        folder = fs::current_path() / "first";
    }
    void TearDown() override {
        ShellFrame::TearDown();
        WCommonDialogs::SetResponder({});
        board_.reset();
        board::SimBoard::resetAll();
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
    static bool stopped(const Debugger& debugger) {
        return !debugger.running.load() && !debugger.monitorThread.IsActive() &&
               debugger.runNesting.load() == 0;
    }
    // The file dialog's next answers, in order.
    void choose(std::vector<std::vector<std::string>> answers) {
        auto queue = std::make_shared<std::vector<std::vector<std::string>>>(std::move(answers));
        WCommonDialogs::SetResponder([queue](const WCommonDialogRequest&) {
            WCommonDialogAnswer a;
            if (queue->empty()) return a;
            a.accepted = true;
            a.paths = queue->front();
            a.path = a.paths.front();
            queue->erase(queue->begin());
            return a;
        });
    }
    void step(const std::string& name) {
        wtesting::ProcessEvents();
        EXPECT_TRUE(wtesting::SaveImage(*frame, imagePath("new_user_" + name)));
    }
    // The editor on the user's file, whatever form of its path it was opened with.
    static Editor* helloEditor() {
        for (Editor* e : Editor::editorList)
            if (fs::path(e->filePath()).filename() == "hello.c") return e;
        return nullptr;
    }
    WWindow* editArea(Editor* e) { return wtesting::FindByName(*e, "_edit"); }
    WPoint pointOf(Editor* e, long line, int column) {
        TarnwickEditor* t = e->engine();
        return WPoint{t->gutterWidth + column * t->charWidth + t->charWidth / 2 + 1,
                      int(line - t->firstLine - 1) * t->rowHeight + 2};
    }

    std::shared_ptr<board::SimBoard> board_;
    fs::path folder;
};

const char* kHello =
    "#include <stdio.h>\n"
    "int counter;\n"
    "void main(void) {\n"
    "    counter = 7;\n"
    "    printf(\"hello %d\\n\", counter)\n"
    "}\n";

TEST_F(NewUser, FromTheFirstProjectToThePrintfWindowAndBack) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "hello.c") << kHello;

    TarnwickOrvane& f = startFrame();
    step("1_start");

    // New project: the wizard's pages, each as the user sees it, to Finish.
    std::vector<int> pages;
    newProjectFromMenu((folder / "first.prj").string(), [&](WDialog& d, int page) {
        pages.push_back(page);
        EXPECT_TRUE(
            wtesting::SaveImage(d, imagePath("new_user_2_wizard_" + std::to_string(pages.size()))));
    });
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back(), project::kPageDone);
    ASSERT_NE(f.Project(), nullptr);
    EXPECT_EQ(f.Project()->projectName, "first");
    step("3_project");

    // Add the C file.
    choose({{(folder / "hello.c").string()}});
    f.MenuItem(1012)->Click();
    awaitProjectCheck();
    ASSERT_NE(f.Project()->FindItem((folder / "hello.c").string()), nullptr);
    step("4_added");

    // Make: the missing semicolon is reported; Go to opens the file at its line.
    f.MenuItem(1068)->Click();
    EXPECT_NE(f.Project()->lastResult, project::kBuilt);
    project::MessageForm* messages = project::MessageForm::messageForm;
    ASSERT_NE(messages, nullptr);
    ASSERT_GT(messages->RowCount(), 0);
    // The message text is wider than its column: the user widens it by its heading's edge.
    auto* list = static_cast<WTreeView*>(messages->GetControl(project::MessageForm::kList));
    const int width = list->GetColumnWidth(4);
    wtesting::DragHeadingEdge(*list, 4, 60);
    EXPECT_EQ(list->GetColumnWidth(4), width + 60);
    step("5_error");
    messages->SelectRow(0);
    messages->RunCommand(project::MessageForm::kGoTo);
    wtesting::ProcessEvents();
    Editor* editor = helloEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->engine()->cursorLine(), 6) << "the error is found at the closing brace";
    step("6_goto");

    // Fix it in the editor and save.
    editor->JumpToLine(5, 36);
    WWindow* area = editArea(editor);
    ASSERT_NE(area, nullptr);
    area->SetFocus();
    wtesting::PressKey(*area, VK_END);
    wtesting::TypeText(*area, ";");
    EXPECT_EQ(editor->engine()->lineText(5), "    printf(\"hello %d\\n\", counter);");
    f.MenuItem(1029)->Click();
    f.MenuItem(1068)->Click();
    ASSERT_EQ(f.Project()->lastResult, project::kBuilt);
    // The build window says so in full.
    ASSERT_NE(project::ProjectWindow::current, nullptr);
    project::BuildForm* build = project::ProjectWindow::current->BuildWindow();
    ASSERT_NE(build, nullptr);
    WControl* result = build->GetControl(project::BuildForm::kLabel1);
    EXPECT_EQ(result->GetText(), "No errors or warnings!");
    WCanvas measure(1, 1);
    measure.SetFont(result->GetFont());
    EXPECT_GE(result->GetRectangle().w, measure.TextWidth(result->GetText()));
    step("7_built");

    // Debug Options: COM 1, the simulated board; OK connects, cold-booting the board.
    wtesting::OnNextModal([&](WDialog& d) {
        auto* dialog = dynamic_cast<options::DebugOptions*>(&d);
        ASSERT_NE(dialog, nullptr);
        wtesting::ProcessEvents();
        WForm* page = dialog->PageAt(options::DebugOptions::kCommTab);
        clickMiddle(*page->GetControl(options::DebugOptionsComm::PortButton(1)));
        EXPECT_TRUE(wtesting::SaveImage(d, imagePath("new_user_8_debug_options")));
        clickMiddle(*dialog->Button(102));
    });
    f.MenuItem(1134)->Click();
    ASSERT_TRUE(waitFor([&] { return f.Connected() && !f.connectThread.IsActive(); }, 60000))
        << ::testing::PrintToString(boxes.size());
    step("9_connected");

    // Load, a breakpoint on the printf line from the gutter, and Run to it.
    f.MenuItem(1106)->Click();
    ASSERT_TRUE(waitFor(
        [&] { return f.debugger->debugInfoLoaded.load() && !f.debugger->Loading(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return stopped(*f.debugger); }, 10000));
    for (const WMessageBoxRequest& b : boxes) ADD_FAILURE() << "the load asked: " << b.text;
    if (!helloEditor()) {  // the run to main shows main.c in the editor's place: open it again
        choose({{(folder / "hello.c").string()}});
        f.MenuItem(1025)->Click();
        wtesting::ProcessEvents();
    }
    editor = helloEditor();
    ASSERT_NE(editor, nullptr);
    area = editArea(editor);
    WPoint gutter = pointOf(editor, 5, 0);
    gutter.x = 2;
    wtesting::Click(*area, gutter);
    wtesting::Click(*area, gutter, true);
    step("10_breakpoint");
    f.MenuItem(1095)->Click();
    // The run may not have begun when the menu item returns: wait for the stop on the line, and
    // for the monitor to be done with it, or the next Run is refused as one inside a command.
    EXPECT_TRUE(waitFor(
        [&] { return stopped(*f.debugger) && editor->engine()->cursorLine() == 5; }, 20000))
        << "stopped on line " << editor->engine()->cursorLine();

    // A watch on the global from the editor's popup, then on to the end.
    editor->JumpToLine(4, 6);
    editor->PopupMenu()->FindItem(10004)->Click();
    wtesting::ProcessEvents();
    ViewWatches* watches = ViewWatches::WatchView();
    ASSERT_NE(watches, nullptr);
    WTreeViewItem watch = watches->ItemOf("counter");
    ASSERT_TRUE(watch);
    EXPECT_EQ(watches->Tree().GetColumnText(watch, 1), "7");
    step("11_watch");
    f.MenuItem(1095)->Click();
    ASSERT_TRUE(waitFor(
        [&] {
            return ViewPrintf::Single() &&
                   ViewPrintf::Single()->Text().GetText().find("hello 7") != std::string::npos;
        },
        20000));
    step("12_printf");

    // Close, and start again: the layout comes back inside the screen, each window as large as
    // it was.
    std::map<std::string, WRect> sizes;
    for (WMDIChild* child : f.GetChildren()) sizes[child->GetText()] = child->GetFrameRectangle();
    // The program still runs (it loops after main): Exit leaves it running on the board.
    ASSERT_TRUE(f.debugger->running.load());
    answer = IDNO;  // nothing left to save
    f.MenuItem(1022)->Click();
    wtesting::ProcessEvents();
    ASSERT_FALSE(f.IsValid()) << ::testing::PrintToString(boxes.size());
    EXPECT_TRUE(Editor::editorList.empty()) << Editor::editorList.size();
    closeFrame();
    TarnwickOrvane& again = startFrame();
    step("13_again");
    WRect screen = WApplication::ScreenRectangle();
    WRect placed = again.GetRectangle();
    EXPECT_TRUE(placed.x >= screen.x && placed.y >= screen.y &&
                placed.x + placed.w <= screen.x + screen.w &&
                placed.y + placed.h <= screen.y + screen.h)
        << placed.x << "," << placed.y << " " << placed.w << "x" << placed.h << " on a "
        << screen.w << "x" << screen.h << " screen";
    WRect client = again.GetClientRectangle();
    for (WMDIChild* child : again.GetChildren()) {
        WRect r = child->GetFrameRectangle();
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x < client.w && r.y < client.h) << child->GetText();
        if (auto before = sizes.find(child->GetText()); before != sizes.end()) {
            EXPECT_EQ(r.w, before->second.w) << child->GetText();
            EXPECT_EQ(r.h, before->second.h) << child->GetText();
        }
    }
}

}  // namespace
