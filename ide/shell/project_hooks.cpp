// The main window's side of the project windows: opening projects and programs in a project
// window, the recently used lists with their menu entries, the title, the message window, and
// the menu commands that hand their work to the project window.
#include "ide/project/dialogs/project_wizard_form.h"
#include "ide/project/ide_settings.h"
#include "ide/project/tool_binding.h"
#include "ide/project/tool_messages.h"
#include "ide/project/windows/message_host.h"
#include "ide/project/windows/message_window.h"
#include "ide/project/windows/project_opening.h"
#include "ide/project/windows/project_window.h"
#include "ide/shell/input_box.h"
#include "ide/shell/main_window.h"
#include "ide/shell/program.h"

#include "common/folders.h"
#include "editor/editor_window.h"
#include "platform/base/file_system.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/bars.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

#include <filesystem>
#include <memory>

namespace {

using project::MessageForm;
using project::ProjectWindow;
using project::RecentLists;
using shell::Hooks;

// What belongs to one frame: its recent lists (with its menu's entries) and the host of the
// tools' messages over it. A later frame of the process starts them again from the settings.
struct FrameParts {
    // Made on first use by lists(), which fills it from the settings.
    std::unique_ptr<RecentLists> recent;
    // The tools' message sink is given a bare pointer to this object, so it has to be pointed
    // elsewhere whenever the host goes.
    std::unique_ptr<project::IdeMessageHost> host;
    // The frame the host was built over. It is not owned, and serves only to be compared by
    // address.
    TarnwickOrvane* owner = nullptr;
};
FrameParts& frameParts() {
    static FrameParts parts;
    return parts;
}

// Loads the lists on first use, and again after ReleaseProjectWindows() has dropped them. The
// reference, like the pointer that opening() stores, ends with that release, so fetch it anew
// instead of keeping it.
RecentLists& lists() {
    std::unique_ptr<RecentLists>& recent = frameParts().recent;
    if (!recent) {
        recent = std::make_unique<RecentLists>(project::ideSettings());
        recent->LoadMRU();
    }
    return *recent;
}

// Makes sure the tools' messages have a host over this frame, building one when there is none or
// when the old one belongs to another frame. The callers ignore the returned reference and call
// this for its effect, before they open a project or the message window.
project::IdeMessageHost& messageHost(TarnwickOrvane& frame) {
    FrameParts& parts = frameParts();
    std::unique_ptr<project::IdeMessageHost>& host = parts.host;
    if (!host || parts.owner != &frame) {
        host = std::make_unique<project::IdeMessageHost>(&frame);
        parts.owner = &frame;
        // The assembler's label request, asked over the frame.
        host->inputBox = [&frame](const std::string& caption, const std::string& prompt,
                                  std::string& answer) {
            return shell::askInputBox(&frame, caption, prompt, answer);
        };
        project::ToolMessageSink::SetHost(host.get());
    }
    return *host;
}

// Packs what opening a project needs from the frame into one object. The callbacks hold the frame
// by reference, so it must outlive them. The two set in prepareWindow stay with the project window
// after the opening itself is over.
project::ProjectOpening opening(TarnwickOrvane& frame) {
    project::ProjectOpening o;
    o.frame = &frame;
    o.lists = &lists();
    o.debuggerConnected = [&frame] { return frame.Connected(); };
    o.setStatus = [&frame](const std::string& text) {
        if (WStatusBar* bar = frame.StatusBar()) {
            bar->SetPaneText(0, text);
            bar->Update();
        }
    };
    // A command-line build waits for its project: one that cannot be opened has nothing to build.
    o.cancelCommandLineBuild = [&frame] { frame.commandLineMode = -1; };
    o.registerWindow = [&frame](ProjectWindow* window) {
        frame.RegisterWindow(window, kWinProject, false);
    };
    o.projectOpened = [&frame] {
        frame.UpdateProjectMenus(true);
        frame.openFileFolder.clear();
    };
    o.prepareWindow = [&frame](ProjectWindow* window) {
        window->registerFindWindow = [&frame](WWindow* find) {
            frame.AddOpenedWindow(find, kWinFindInFiles);
        };
        window->registerPropertiesWindow = [&frame](WWindow* properties) {
            frame.AddOpenedWindow(properties, kWinProperties);
        };
    };
    return o;
}

// False can mean that a project window is already open or that the opening failed; the result does
// not tell them apart.
bool openProject(TarnwickOrvane& frame, const std::string& path, bool create, bool linked,
                 int loadWhat, bool noSessionWrite) {
    // One project window at a time: the callers close the open one first.
    if (ProjectWindow::current != nullptr) return false;
    messageHost(frame);
    project::ProjectOpening o = opening(frame);
    return project::OpenProject(o, path, create, linked, TloadWhat(loadWhat), noSessionWrite) !=
           nullptr;
}

// A project list entry: the open project closes first when it may.
void openRecentProject(TarnwickOrvane& frame, const std::string& entry) {
    // previousCommand() passes a reference into the list itself, so the text is copied before
    // closing and opening projects can change that list.
    std::string path = entry;
    GetFullName(path);
    // A refused close ends the command and leaves the current project open.
    if (frame.Project() && !frame.CloseProjectBeforeReplacing(20000)) return;
    messageHost(frame);
    project::ProjectOpening o = opening(frame);
    project::OpenRecentProject(o, path);
}

void showRecentLists(TarnwickOrvane& frame) {
    RecentLists& r = lists();
    auto hint = [&frame](const std::string& text) {
        if (WStatusBar* bar = frame.StatusBar()) bar->SetPaneText(0, text);
    };
    r.ShowInMenu(
        r.projects, r.projectItems, frame.Popup("&Project"),
        [&frame](const std::string& entry) { openRecentProject(frame, entry); }, hint);
    r.ShowInMenu(
        r.editors, r.editorItems, frame.Popup("&Edit"),
        [&frame](const std::string& entry) {
            // The message carries only a pointer, so the text needs a holder of its own: opening
            // the file updates the list behind this menu while the message is being handled. The
            // next pick overwrites the string. Sending the message instead of opening an editor
            // directly gives the pick the same treatment as other open requests, external editor
            // included.
            static std::string held;
            held = entry;
            frame.SendMessage(platform::registerWindowMessage("CMDopenFile"),
                              reinterpret_cast<intptr_t>(held.c_str()), 0);
        },
        hint);
}

// New project: the wizard over the main window; leaving its first page opens the new, empty
// project in its window, which Finish fills.
void newProjectWizard(TarnwickOrvane& frame) {
    const project::TargetFamily family = project::toolBinding().Context().family;
    project::projectFDX record;
    // The general defaults go in first and the target family's second, so the family's values win
    // where both set the same field.
    project::ProjectWizard::SetDefaults(record);
    project::ProjectWizard::SetTargetDefaults(record, family);
    project::WizardLinks links;
    links.openProject = [&frame](const std::string& file, bool linked) -> project::ProjectForm* {
        // Back on the first page closed the earlier one.
        if (ProjectWindow::current != nullptr) return nullptr;
        // The create argument is true here and false in openCommand(), because the wizard starts a
        // project while that command opens an existing file. Null tells the wizard it has no
        // project, either because one is still open or because this call failed.
        if (!openProject(frame, file, true, linked, kLoadAll, false)) return nullptr;
        return ProjectWindow::current ? &ProjectWindow::current->Project() : nullptr;
    };
    links.projectWindow = []() -> WWindow* { return ProjectWindow::current; };
    project::ProjectWizard wizard(family, links);
    wizard.Create(&frame, &record);
}

// The project window's popup items that the Project menu clicks.
void clickPopup(int command) {
    if (ProjectWindow* w = ProjectWindow::current) w->RunCommand(command);
}

void openCommand(TarnwickOrvane& frame) {
    auto chosen = WCommonDialogs::OpenFile(&frame, "Open project", "Project files (*.prj)");
    if (!chosen) return;
    std::filesystem::path file(*chosen);
    // The extension is forced, so choosing demo.txt means demo.prj. The check that this file
    // exists comes before the open project is closed, and a wrong choice therefore leaves the
    // current project alone.
    file.replace_extension("prj");
    std::string path = file.string();
    if (!platform::isRegularFile(path)) {
        WMessageBox::Show(&frame,
                          project::ProjectForm::Format("Project \"%s\" cannot be opened.", path),
                          "Warning", MB_OK | MB_ICONWARNING);
        return;
    }
    GetFullName(path);
    if (frame.Project() && !frame.CloseProjectBeforeReplacing(20000)) return;
    openProject(frame, path, false, true, kLoadAll, false);
}

void previousCommand(TarnwickOrvane& frame) {
    // The command opens the second entry, index 1, so with an empty list or a single entry it does
    // nothing.
    if (lists().projects.size() < 2) return;
    openRecentProject(frame, lists().projects[1]);
}

void importCommand(TarnwickOrvane& frame) {
    ProjectWindow* w = ProjectWindow::current;
    if (w == nullptr) return;
    auto chosen =
        WCommonDialogs::OpenFile(&frame, "Import file names", "Text files (*.txt);;All files (*)");
    if (!chosen) return;
    if (!platform::isRegularFile(*chosen)) {
        WMessageBox::Show(&frame, "File \"" + *chosen + "\" cannot be opened.", "Warning",
                          MB_OKCANCEL | MB_ICONWARNING);
        return;
    }
    w->Project().ImportFileList(*chosen);
    // The import works on the project's data, not on the window, so the tree has to be rebuilt to
    // show the new names.
    w->RebuildTree();
}

// Brings the existing message window forward, restoring it first if it is minimized, and makes a
// new one only when there is none. A form whose Create() fails is deleted here, because it has not
// been handed to the frame yet.
void viewMessages(TarnwickOrvane& frame) {
    if (MessageForm* form = MessageForm::messageForm) {
        if (form->GetWindowState() == WWindowState::Minimized)
            form->SetWindowState(WWindowState::Normal);
        form->Show();
        form->Activate();
        return;
    }
    messageHost(frame);
    auto* form = new MessageForm();
    if (!form->Create(&frame)) {
        delete form;
        return;
    }
    frame.AddOpenedWindow(form, kWinMessages);
    form->Show();
}

// The flag picks four things that belong together: the settings section, the list, its menu items
// and the popup showing them. A mixed choice would clear one list and leave its entries in the
// menu.
void clearList(TarnwickOrvane& frame, bool projects) {
    RecentLists& r = lists();
    r.Clear(projects ? RecentLists::kProjectSection : RecentLists::kEditorSection,
            projects ? r.projects : r.editors, projects ? r.projectItems : r.editorItems,
            frame.Popup(projects ? "&Project" : "&Edit"));
}

// Turns a ProjectForm method into a plain command function, with the method fixed at compile time:
// the entry for 1074 becomes a function that calls EditLinkLocate() on the open project. Without a
// project window it does nothing. The items are refreshed afterwards because the method may have
// changed them.
template <void (project::ProjectForm::*Command)()>
void onProject(TarnwickOrvane&) {
    if (ProjectWindow* w = ProjectWindow::current) {
        (w->Project().*Command)();
        w->RefreshItems();
    }
}

}  // namespace

void shell::ReleaseProjectWindows() {
    FrameParts& parts = frameParts();
    // The tools report to nobody until the next frame's first message window or build.
    if (parts.host) project::ToolMessageSink::SetHost(nullptr);
    // Destroys the lists and the host and forgets the owner. This has to follow SetHost(nullptr),
    // or the sink would be left pointing at a deleted host.
    parts = FrameParts{};
}

// Fills the shell's hooks and its command table. The lambdas capture nothing and look up the
// window, lists or message form when they are called, so the same wiring also serves a later
// frame.
void shell::WireProjectWindows() {
    auto& h = Hooks();
    h.openProject = openProject;
    h.newProjectWizard = newProjectWizard;
    // The menu items and buttons that stand for popup items click them in the window, while
    // the item is enabled there.
    h.projectPopup = [](int command) {
        ProjectWindow* w = ProjectWindow::current;
        if (w == nullptr) return false;
        // Brought up to date first, as Enabled() might otherwise answer for an earlier state. The
        // hook returns true whenever a project window exists, even if the item was disabled and
        // nothing ran.
        w->Project().UpdatePopupState();
        if (w->Project().popup.Enabled(command)) w->RunCommand(command);
        return true;
    };
    h.projectWindow = []() -> WWindow* { return ProjectWindow::current; };
    // A section other than the project one counts as the editor list. The last argument is true
    // only for a project entry that is not a .tvx program: in the project section demo.prj gives
    // true and demo.tvx gives false, and a file in the editor section gives false.
    h.updateMRU = [](TarnwickOrvane&, const std::string& path, const std::string& section) {
        RecentLists& r = lists();
        const bool projects = section == RecentLists::kProjectSection;
        const bool program = std::filesystem::path(path).extension() == ".tvx";
        r.UpdateMRU(projects ? RecentLists::kProjectSection : RecentLists::kEditorSection,
                    projects ? r.projects : r.editors, path, projects && !program);
    };
    h.projectListSize = [](TarnwickOrvane&) { return int(lists().projects.size()); };
    // An index outside the list gives an empty string, so callers may ask without checking the
    // size.
    h.projectListEntry = [](TarnwickOrvane&, int index) {
        const auto& p = lists().projects;
        return index >= 0 && index < int(p.size()) ? p[std::size_t(index)] : std::string();
    };
    h.messageWindowExists = [] { return MessageForm::messageForm != nullptr; };
    // Without a message window the answers are 0 rows and a selection of -1, which cannot be
    // mistaken for row 0.
    h.messageWindowSelection = [](int& rows, int& selected) {
        MessageForm* form = MessageForm::messageForm;
        rows = form ? form->RowCount() : 0;
        selected = form ? form->FocusedRow() : -1;
    };
    h.initRecentMenus = showRecentLists;
    h.isProjectSource = [](const std::string& path) {
        return ProjectWindow::current && ProjectWindow::current->Project().IsProjectSource(path);
    };
    // Without a project there is nothing to save, so the answer is true and the caller may go on.
    h.querySave = [] {
        return !ProjectWindow::current || ProjectWindow::current->Project().QuerySave();
    };
    // Called when debugger state 8 arrives. The loop walks a copy of the list, because
    // DeleteItem() may take entries out of the original, which would invalidate the iteration. The
    // tree is rebuilt once, after the last item.
    h.clearProgramFiles = [] {
        if (ProjectWindow* w = ProjectWindow::current) {
            for (project::ProjectItem* item :
                 std::vector<project::ProjectItem*>(w->Project().programFiles))
                w->Project().DeleteItem(item);
            w->RebuildTree();
        }
    };
    h.addProgramFile = [](const std::string& path) {
        if (ProjectWindow* w = ProjectWindow::current) {
            w->Project().AddFile(path, nullptr, false, true, -1);
            w->RebuildTree();
        }
    };
    // Binds handlers to command ids, so toolbar buttons that click the same id get them too:
    // button 110 clicks 1074 and ends in EditLinkLocate(). These entries replace handlers bound to
    // the same ids by earlier wiring, so the order of calls when the program is created matters.
    shell::AddCommands({
        {1002, openCommand},
        {1003, previousCommand},
        {1009, importCommand},
        {1010, onProject<&project::ProjectForm::ExportNames>},
        {1012, [](TarnwickOrvane&) { clickPopup(project::ProjectForm::kPopupAdd); }},
        {1013, [](TarnwickOrvane&) { clickPopup(project::ProjectForm::kPopupDelete); }},
        {1014, [](TarnwickOrvane&) { clickPopup(project::ProjectForm::kPopupRename); }},
        {1015, [](TarnwickOrvane&) { clickPopup(project::ProjectForm::kPopupOptions); }},
        {1027,
         [](TarnwickOrvane&) {
             if (ProjectWindow* w = ProjectWindow::current) w->FindInFiles();
         }},
        {1059, viewMessages},
        {1060,
         [](TarnwickOrvane&) {
             if (MessageForm::messageForm) MessageForm::messageForm->SelectNextMessage();
         }},
        {1061,
         [](TarnwickOrvane&) {
             if (MessageForm::messageForm) MessageForm::messageForm->SelectPreviousMessage();
         }},
        {1074, onProject<&project::ProjectForm::EditLinkLocate>},
        {1131, onProject<&project::ProjectForm::EditLinkOptions>},
        {1132, onProject<&project::ProjectForm::EditLibOptions>},
        {1143, [](TarnwickOrvane& f) { clearList(f, true); }},
        {1144, [](TarnwickOrvane& f) { clearList(f, false); }},
    });
}
