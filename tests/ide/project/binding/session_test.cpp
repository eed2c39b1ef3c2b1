// The session file through the IDE's editors and the debugger library: the editors come back in
// their stacking order with their cursors, the breakpoints with them, and the file written again
// is the file that was read.
#include "ide/project/binding/ide_project_host.h"

#include "debugger/core/breakpoints.h"
#include "debugger/core/watch_list.h"
#include "editor/editor_window.h"
#include "platform/base/file_io.h"
#include "tests/support/test_files.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/editor/ide_frame.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using project::IdeProjectHost;
using project::ProjectForm;

// The main window's side of "CMDopenFileOrvane": the file opens in the IDE's own editor.
class MainFrame : public IdeFrame {
public:
    // Answers the request to open a file: the path arrives through wParam as a pointer to
    // characters, and the editor's pointer goes back through result. Other messages return false
    // and are left unhandled here.
    MainFrame() {
        AddEventHandler(WEventId::Message, [this](WEventData& d) {
            if (d.message != platform::registerWindowMessage("CMDopenFileOrvane")) return false;
            // The text is copied into a string at once, so nothing later depends on the sender's
            // buffer.
            std::string path = reinterpret_cast<const char*>(d.wParam);
            Editor* editor = nullptr;
            Editor::OpenEditor(editor, this, path, 0, true);
            d.result = reinterpret_cast<intptr_t>(editor);
            return true;
        });
    }
};

// Gives each test a frame window and a folder of three source files. Editors, breakpoints and
// watches are kept in lists outside the project form, so a test has to empty those lists itself
// between writing a session and reading it.
class IdeSession : public ravel_test::BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_TRUE(frame.Create("Orvane", 900, 600));
        frame.Show();
        folder = fs::current_path() / "blink";
        fs::create_directories(folder);
        for (const char* name : {"a.c", "b.c", "c.c"}) {
            std::ofstream source(folder / name);
            for (int i = 1; i <= 40; ++i) source << "int line" << i << ";\n";
        }
    }
    // The order matters: the editors were opened in the frame and go first, then the frame, then
    // the session beneath both.
    void TearDown() override {
        closeEditors();
        frame.Destroy();
        BoardSession::TearDown();
    }
    void closeEditors() {
        // The loop ends only because closing an editor takes it out of editorList; an editor left
        // in the list would be destroyed twice.
        while (!Editor::editorList.empty()) {
            Editor* e = Editor::editorList.back();
            e->Destroy();
            delete e;
        }
        // Handles the events that closing the editors left waiting.
        wtesting::ProcessEvents();
    }
    Editor* open(const char* name) {
        Editor* editor = nullptr;
        std::string path = (folder / name).string();
        // A result of 1 means that the file was opened; the editor itself comes back through the
        // first argument.
        EXPECT_EQ(Editor::OpenEditor(editor, &frame, path, 0, true), 1);
        return editor;
    }
    // Prepares the writing form and the reading form alike, so that differences between them can
    // only come from the session. The method shares its name with the namespace, but a name before
    // :: is looked up without regard to functions, so project::FDX still means the namespace.
    void project(ProjectForm& p, IdeProjectHost& host) {
        p.SetHost(&host);
        p.UpdateTitle((folder / "blink.prj").string());
        for (const char* name : {"a.c", "b.c", "c.c"})
            p.InsertItem(name, std::make_shared<project::FDX>("", project::kCSource));
        // Two models are appended so that index 1, which the first test makes current, exists when
        // the session is read.
        project::modelFDX model;
        p.models.Append(model);
        p.models.Append(model);
    }
    MainFrame frame;
    fs::path folder;
};

TEST_F(IdeSession, EditorsBreakpointsAndWatchesComeBackWithTheProject) {
    IdeProjectHost host(&frame);
    ProjectForm before;
    project(before, host);
    before.currentModel = 1;
    Editor* a = open("a.c");
    Editor* b = open("b.c");
    Editor* c = open("c.c");
    ASSERT_TRUE(a && b && c);
    // JumpToLine counts columns from 1 and displayColumn from 0: column 1 here is read back as 0,
    // and column 4 in b.c as 3.
    a->JumpToLine(10, 1);
    b->JumpToLine(25, 4);
    // Stacked a (top), b, c.
    c->Activate();
    b->Activate();
    a->Activate();
    wtesting::ProcessEvents();
    const std::string aPath = (folder / "a.c").string();
    debugger->SetSourceBP(aPath, 12);
    debugger->SetSourceBP((folder / "c.c").string(), 3);
    // No program is loaded, so the watches go in as the editor's Add watch leaves them.
    for (const char* expression : {"line12", "line3 + 1"})
        WatchList::Watches().push_back(std::make_unique<Watch>(expression, true));
    before.WriteSession();
    const std::string session = test_support::readFile((folder / "blink.prs").string());
    // Finds the block that opens the file. The tag is part of the search text, because the same
    // path also stands in the session for a breakpoint.
    const auto at = [&](const std::string& name) {
        return session.find("@open\r\n" + (folder / name).string() + "\r\n");
    };
    // The editors are written from the bottom of the stack to the top: c.c, b.c, a.c. Opened again
    // in that order, a.c ends on top.
    EXPECT_LT(at("c.c"), at("b.c"));
    EXPECT_LT(at("b.c"), at("a.c"));
    EXPECT_NE(session.find("@model\r\n1\r\n"), std::string::npos);
    // Column 0 of line 10 is written as "1" and "10".
    EXPECT_NE(
        session.find(aPath + "\r\n" + std::to_string(a->engine()->options) + "\r\n1\r\n10\r\n"),
        std::string::npos)
        << session;
    // The 2 after the tag is the number of watches, and the block comes after the breakpoints.
    const auto watches = session.find("@begin watches\r\n2\r\n");
    EXPECT_LT(session.find("@begin Breakpoints"), watches);
    EXPECT_NE(watches, std::string::npos) << session;

    // All three lists are emptied first, or the checks after ReadSession could pass on what was
    // left in them.
    closeEditors();
    Breakpoint::DeleteAll();
    WatchList::DeleteAll();
    ASSERT_EQ(Breakpoint::Count(), 0u);

    ProjectForm after;
    project(after, host);
    after.ReadSession(after.projectPath);
    EXPECT_EQ(after.currentModel, 1);
    ASSERT_EQ(Editor::editorList.size(), 3u);
    Editor* top = Editor::GetTopEditor();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->filePath(), aPath);
    EXPECT_EQ(top->engine()->cursorLine(), 10);
    EXPECT_EQ(top->engine()->displayColumn(), 0);
    Editor* again = Editor::FindEditor((folder / "b.c").string());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->engine()->cursorLine(), 25);
    EXPECT_EQ(again->engine()->displayColumn(), 3);
    ASSERT_EQ(Breakpoint::Count(), 2u);
    std::vector<std::string> places;
    for (Breakpoint* bp : Breakpoint::List())
        places.push_back(bp->file + ":" + std::to_string(bp->line));
    EXPECT_EQ(places, (std::vector<std::string>{aPath + ":12", (folder / "c.c").string() + ":3"}));
    std::vector<std::string> watched;
    for (const auto& w : WatchList::Watches()) watched.push_back(w->expression);
    EXPECT_EQ(watched, (std::vector<std::string>{"line12", "line3 + 1"}));
    // The test selected no item itself; a.c, the file of the top editor, comes back as the
    // selected one.
    ASSERT_NE(after.selectedItem, nullptr);
    EXPECT_EQ(after.selectedItem->text, "a.c");

    EXPECT_TRUE(wtesting::SaveImage(
        frame, std::string(ORVANE_TEST_OUTPUT_DIR) + "/project-session-editors-restored.png"));

    after.WriteSession();
    // An equal file shows that reading neither lost nor added anything that the session records.
    EXPECT_EQ(test_support::readFile((folder / "blink.prs").string()), session);
    // The watch list outlives the form, and this class's TearDown does not empty it.
    WatchList::DeleteAll();
}

TEST_F(IdeSession, WatchedIOLocationsComeBackWithTheProject) {
    IdeProjectHost host(&frame);
    ProjectForm before;
    project(before, host);
    // The items belong to the Rabbit list; a null result means that the debugger holds another
    // kind, and the test stops there.
    auto* io = dynamic_cast<ViewIO_Rabbit_Data*>(debugger->ioWatchList.get());
    ASSERT_NE(io, nullptr);
    // No location watched: no block.
    before.WriteSession();
    EXPECT_EQ(test_support::readFile((folder / "blink.prs").string()).find("@begin IO"),
              std::string::npos);

    // The four entries mix internal and external addresses, with and without a shadow text, so
    // that an empty text has to survive the round trip too.
    const std::vector<RabbitIOItem> watched = {
        {0x0E, false, "srGOCR"}, {0x4000, true, ""}, {0x8001, true, "*"}, {0x30, false, ""}};
    for (const RabbitIOItem& item : watched)
        io->items.push_back(std::make_unique<RabbitIOItem>(item));
    before.WriteSession();
    const std::string session = test_support::readFile((folder / "blink.prs").string());
    // A location takes two lines: the address in decimal with 0 or 1 for external, then the shadow
    // text. So 0x4000 gives "16384 1" and an empty line, and 0x8001 gives "32769 1" and "*". Lines
    // inside the block end in a bare line feed, while the lines around it end in carriage return
    // and line feed.
    EXPECT_NE(session.find("\r\n@begin IO\n4\n14 0\nsrGOCR\n16384 1\n\n32769 1\n*\n48 "
                           "0\n\n@end\n@end\r\n"),
              std::string::npos)
        << session;

    // Emptied so that the items found after reading can only come from the file.
    io->Clear();
    ProjectForm after;
    project(after, host);
    after.ReadSession(after.projectPath);
    // The size is asserted before the loop, which indexes both lists with the same number.
    ASSERT_EQ(io->items.size(), watched.size());
    for (size_t i = 0; i < watched.size(); ++i) {
        EXPECT_EQ(io->items[i]->address, watched[i].address);
        EXPECT_EQ(io->items[i]->external, watched[i].external);
        EXPECT_EQ(io->items[i]->shadow, watched[i].shadow);
    }
    after.WriteSession();
    EXPECT_EQ(test_support::readFile((folder / "blink.prs").string()), session);
}

}  // namespace
