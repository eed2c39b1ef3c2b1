// After the assemble and compile phases: the link of a program project through the linker
// library, the archive of a library project through the librarian library, the user's
// post-link processes, and the linker's progress callback.
#include "ide/project/build_form.h"
#include "ide/project/ide_settings.h"
#include "ide/project/project.h"
#include "ide/project/tool_library.h"
#include "ide/project/tool_messages.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"
#include "toolkit/tool_entry.h"

#include <filesystem>

#include <vector>

namespace project {

namespace {

// The project whose link or archive runs now (on the user-interface thread).
ProjectForm* progressTarget = nullptr;
// Last code passed to ToolProgressSink. The sink needs it to notice the change from 1 to 2 between
// two calls, so each tool run sets it to 0 first; a code left from an earlier run could otherwise
// count as a step.
std::int32_t lastProgressCode = 0;

// Makes a form the receiver of tool callbacks for one scope. The callback is a plain function
// without an object, so it finds its form only through progressTarget. The destructor puts the
// earlier form back on every way out of the scope, which also lets scopes nest.
struct ProgressTarget {
    explicit ProgressTarget(ProjectForm* form) : previous(progressTarget) { progressTarget = form; }
    ~ProgressTarget() { progressTarget = previous; }
    ProjectForm* previous;
};

// One call of a linker or librarian entry with a command line it may write into.
std::int32_t callLinkTool(LinkToolEntry entry, const std::string& commandLine) {
    // The entry takes a writable, null-terminated char array, so the command is copied: the
    // caller's string stays as it was whatever the tool writes. The buffer lives only until the
    // entry returns.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    return entry(buffer.data(), &ProjectForm::ToolProgressSink, &ToolMessageSink::Callback);
}

// %n and %m replaced in one pass, so that a value holding "%m" is not replaced again; each value
// is one quoted word for the shell.
std::string substituteProcessValues(const std::string& command, const std::string& n,
                                    const std::string& m) {
    // With n = "out/app" and m = "Debug", "copy %n.hex %m" becomes copy, the quoted out/app
    // followed directly by .hex, then the quoted Debug. Other percent signs are copied as they
    // are, one at the very end included. There is no escape: in "%%n" the first sign is copied and
    // "%n" is still replaced.
    std::string result;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%' && i + 1 < command.size() &&
            (command[i + 1] == 'n' || command[i + 1] == 'm')) {
            result += platform::shellQuote(command[i + 1] == 'n' ? n : m);
            ++i;
        } else {
            result += command[i];
        }
    }
    return result;
}

}  // namespace

// Here %n stands for the output base path and %m for the current model's name, which is an empty
// string when the project has no model.
std::string ProjectForm::ProcessCommandLine(const std::string& command) const {
    return substituteProcessValues(command, OutputBase(),
                                   HasModel() ? models[currentModel].name : std::string());
}

// Runs inside the tool's call and answers 1 to ask the tool to stop, 0 to go on. Only the low byte
// of the code is read: 0 is the end, 1 and 2 are linker phases, and other values are shown as
// librarian work. Code 0x0102, for example, has low byte 2. Without a build window it just answers
// 0.
std::int32_t ProjectForm::ToolProgressSink(std::int32_t code, const char* text) {
    ProjectForm* form = progressTarget;
    BuildFormModel* window = form ? form->buildWindow.get() : nullptr;
    const std::int32_t previous = lastProgressCode & 0xFF;
    lastProgressCode = code;
    if (!window) return 0;
    const int low = code & 0xFF;
    if (low == 0) {
        window->SetProgressToMaximum();
        window->HideCurrentFile();
    } else if (text) {
        if (low == 1 || low == 2) {
            // Only the change from 1 to 2 advances the bar. Codes 1, 1, 2, 2 give one step,
            // however many files each phase names.
            if (previous == 1 && low == 2) window->StepProgress();
            window->SetPhase(BuildFormModel::kLinking, low);
        } else {
            window->SetPhase(BuildFormModel::kLibrarian, 0);
        }
        window->ShowCounts();
        window->SetCurrentFile(text, true);
    }
    return window->CheckStop() ? 1 : 0;
}

// Fails if an entry other than a segment still has location index -1. The loop goes on after the
// first such entry, so every one gets its own message and the RST 28 flag is gathered from the
// whole list before the host is told.
bool ProjectForm::LocateCheck() {
    bool located = true;
    bool rst28 = false;
    for (const auto& entry : linkOptions.locateList) {
        if (!entry) continue;
        rst28 = rst28 || entry->rst28stmt || entry->rst28func;
        if (entry->kind != kSegment && entry->locationIndex == -1) {
            Message(ProjectHost::kError, "Problem",
                    "One or more modules need to be located before linking.");
            located = false;
        }
    }
    if (host) host->SetDebuggerRst28(rst28);
    return located;
}

// Adds one item to the librarian's object list. Sources contribute the object file built from
// them, object and library files their own path; other kinds and items without a record add
// nothing. Each entry starts with a space, so the list can be appended directly to a command line.
bool ProjectForm::BuildLibraryList(ProjectGroup&, ProjectItem& item) {
    if (!item.record) return true;
    switch (item.record->kind) {
    case kAsmSource:
    case kCSource: librarianObjects += " +" + quoteArgument(ObjectPath(*item.record)); break;
    case kObjectFile:
    case kLibraryFile: librarianObjects += " +" + quoteArgument(item.text); break;
    default: break;
    }
    return true;
}

void ProjectForm::BuildLibraryList() {
    // Cleared first because the per-item method only appends; a second run would otherwise list
    // each object twice.
    librarianObjects.clear();
    WalkTree(
        [this](ProjectGroup& group, ProjectItem& item) { return BuildLibraryList(group, item); });
}

// Links the current model, then runs the post-link processes and loads the debugger if the link
// succeeded. The return value tells only whether the user asked to stop: a failed link or a
// missing linker library still returns true, with the failure shown through messages.
bool ProjectForm::LinkModel(bool showBuildWindow, bool loadAfterLink) {
    if (host) host->UpdateBuild(0);
    const bool debugger = host && host->DebuggerKernelAnswers();
    // Set before the command line is made, since GetCommandLine reads linkOptions. It is never
    // cleared here, so it stays on after this link.
    if (debugger) linkOptions.TVX_cb = true;
    if (showBuildWindow) ShowBuildWindow(false, 0);
    // A nonzero setting means no link is run, yet the caller gets true as for a completed one.
    if (ideSettingInt("RunOptions", 0) != 0) return true;

    // -1 stands for a project without models; the model's own additions and output paths are then
    // left out of the command.
    const int model = HasModel() ? currentModel : -1;
    std::string command;
    if (model >= 0) command = models[model].GetCommandAdditions(modelFDX::kLinker, false);
    CommandContext context = ToolContext();
    if (!toolFolder.empty()) context.programFolder = toolFolder;
    command += linkOptions.GetCommandLine(
        context, model, model >= 0 ? models[model].asmOutPath : std::string(),
        model >= 0 ? models[model].cOutPath : std::string(), "", cDefaults.printfFloat,
        cDefaults.scanfFloat, cDefaults.fastFloat);
    // Messages from here on belong to the model as a whole and not to a source file, so the item
    // is null.
    ToolMessageSink::SetCurrentItem(nullptr, model);
    // A library of the user's own that was never built fails the link: its project is the way
    // out, and the message says so.
    WalkGroup(libGroup, [](ProjectGroup&, ProjectItem& item) {
        if (!item.record || item.record->kind != kLibraryFile || platform::isRegularFile(item.text))
            return true;
        // For "libs/util.lib" this looks for "libs/util.prj". The warning is given only if that
        // project exists, and the link goes ahead in either case.
        const std::string libraryProject =
            std::filesystem::path(item.text).replace_extension(".prj").string();
        if (platform::isRegularFile(libraryProject))
            ToolMessageSink::Report(SeverityWarning, "Library \"" + item.text +
                                                         "\" is not built yet: build its library "
                                                         "project \"" +
                                                         libraryProject + "\" first.");
        return true;
    });

    ToolLibrary linker;
    LinkToolEntry entry = nullptr;
    // The linker answers the version query once in the window's life.
    if (linker.Bind(toolFolder, "brantel", !linkerVerified)) {
        linkerVerified = true;
        // The extended entry is preferred; a library that exports only the plain name is still
        // used.
        entry = linker.Entry<LinkToolEntry>("brantelx");
        if (!entry) entry = linker.Entry<LinkToolEntry>("brantel");
    }
    // Stays -1 if no entry is found, so the success tests further down also cover a linker that
    // never ran.
    std::int32_t result = -1;
    if (entry) {
        ProgressTarget target(this);
        lastProgressCode = 0;
        // Cleared before the call and set again on any nonzero result, so relink remains true
        // after a failed link.
        linkOptions.relink = false;
        result = callLinkTool(entry, command);
        if (result != 0)
            linkOptions.relink = true;
        else
            ToolProgressSink(0, "");
    }
    linker.Unbind();
    if (buildWindow) buildWindow->StepProgress();
    // The library is already unbound, so entry may only be tested for null here and no longer
    // called.
    if (!entry) {
        if (buildWindow) buildWindow->Hide();
        ToolMessageSink::AddError();
        Message(ProjectHost::kError, "Problem", "BRANTEL.DLL is required to execute linker.");
    }
    UpdateStatus();

    const bool stopped = buildWindow && buildWindow->StopRequested();
    // With linkOptions.active set, the processes run only for a build of the selected model;
    // otherwise they follow every successful link that was not stopped.
    if (result == 0 && !stopped && !linkOptions.process_lb.empty() &&
        (!linkOptions.active || buildingSelectedModel))
        RunPostLinkProcesses();
    if (loadAfterLink && debugger && result == 0 && !stopped && !suppressLoad)
        LoadIntoDebugger(false, false);
    if (host) host->UpdateBuild(1);
    return !stopped;
}

// Archives the objects gathered in librarianObjects, so BuildLibraryList must have run before. As
// with LinkModel, false means only that the user asked to stop.
bool ProjectForm::RunLibrarian() {
    // Shown, not reset: after the phases it still tells the build's progress.
    if (!buildWindow) ShowBuildWindow(false, 0);
    const int model = HasModel() ? currentModel : -1;
    std::string command = libOptions.GetCommandLine(model);
    if (model >= 0) command += models[model].GetCommandAdditions(modelFDX::kLibrarian, false);
    command += librarianObjects;
    ToolMessageSink::SetCurrentItem(nullptr, model);

    // The librarian is not asked for its version.
    ToolLibrary librarian;
    LinkToolEntry entry = nullptr;
    if (librarian.Bind(toolFolder, "pomel", false)) entry = librarian.Entry<LinkToolEntry>("pomel");
    if (entry) {
        ProgressTarget target(this);
        lastProgressCode = 0;
        // A librarian that fails without an error message still failed: the build says so.
        const int errorsBefore = ToolMessageSink::ErrorCount();
        if (callLinkTool(entry, command) != 0 && ToolMessageSink::ErrorCount() == errorsBefore)
            ToolMessageSink::AddError();
        if (buildWindow) buildWindow->ShowCounts();
    }
    librarian.Unbind();
    if (!entry) {
        ToolMessageSink::AddError();
        Message(ProjectHost::kError, "Problem", "POMEL.DLL is required to execute librarian.");
    }
    // Repeated after the archive, and also when the librarian was missing, so the shown state
    // follows what is on disk now.
    StartUpToDateCheck(false, false, false);
    return !(buildWindow && buildWindow->StopRequested());
}

// Links or archives without building anything first. The checks come before the editors are saved
// and the window is shown, so a refused run leaves both alone.
void ProjectForm::LinkOnly(bool skipCheck) {
    // The lock lasts until the method returns, early returns included. If it is not held, another
    // build has it and nothing is done.
    BuildLock lock(*this, ToolMessageSink::WritesToConsole());
    if (!lock.held()) return;
    if (!skipCheck) {
        // The check must finish before the two counts are read: one source still to assemble or
        // compile is enough to refuse.
        StartUpToDateCheck(true, false, false);
        if (asmToBuild != 0 || cToBuild != 0) {
            Message(ProjectHost::kError, "Problem",
                    linked ? "Project cannot be linked since it is not up to date.  Run make first."
                           : "Cannot run librarian since it is not up to date.  Run make first.");
            return;
        }
    }
    if (linked) {
        if (!LocateCheck()) return;
    } else {
        BuildLibraryList();
    }
    if (host) host->SaveAllEditors();
    ToolMessageSink::ResetCounts();
    ShowBuildWindow(false, 0);
    if (HasModel()) buildWindow->StartModel(models[currentModel].name);
    // A link makes two steps: one when the linker goes from phase 1 to phase 2, one in LinkModel
    // after the linker returns.
    buildWindow->SetProgressRange(2);
    const bool completed = linked ? LinkModel(true, true) : RunLibrarian();
    // The flag passed is true only for a stop by the user, since completed does not reflect the
    // tool's own result.
    buildWindow->EndModel(!completed);
    // The run is over: the button closes the window and errors blink, as after a make.
    buildWindow->Finish();
    if (host) host->EditorResynch();
    UpdateStatus();
}

void ProjectForm::RunPostLinkProcesses() {
    const int configured = ideSettingInt("Proc Delay", 5000);
    // Zero or a negative setting waits without limit, so the question about ending the process
    // never appears. Without a setting the wait is 5000.
    const std::uint32_t delay =
        configured <= 0 ? platform::kInfinite : static_cast<std::uint32_t>(configured);
    // A copy, so the loop's indexes stay valid even if the list changes while a question is open.
    const std::vector<std::string> commands = linkOptions.process_lb;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string command = ProcessCommandLine(commands[i]);
        // It runs as the user: whoever builds a project made elsewhere sees what it runs.
        const std::string shown = "Running post-link process: " + command;
        if (buildWindow) buildWindow->SetCurrentFile(shown, false);
        ToolMessageSink::Print(shown);
        platform::ChildProcess process;
        const bool started = process.StartShell(command);
        if (started) {
            // Each pass waits one delay and then asks. After No the wait starts again, and after
            // Yes too, so the loop is left only when the process has really ended.
            while (!process.Wait(delay)) {
                if (host) host->FocusProjectWindow();
                if (Message(ProjectHost::kWarning, "Warning",
                            Format("Process '%s' has not completed.\r\n\nTerminate it?", command),
                            ProjectHost::kYesNo) == ProjectHost::kAnswerYes)
                    process.Terminate();
            }
        }
        const int status = process.ExitCode();
        // 126 and 127 are the shell's own codes for a command it could not find or run.
        if (!started || status == 126 || status == 127) {
            Message(ProjectHost::kError, "Problem",
                    Format("Cannot create process with command '%s'.\n\nIt may be the program "
                           "wasn't located or isn't accessible.",
                           command));
            return;
        }
        if (status == 0) continue;
        // With three commands, a failure at index 1 asks whether to go on (2 < 3); at index 2
        // nothing remains, so it only warns.
        if (i + 1 < commands.size()) {
            if (Message(ProjectHost::kWarning, "Warning",
                        Format("Process '%s' returned an error status.\n\nContinue running "
                               "remaining processes?",
                               command),
                        ProjectHost::kYesNo) != ProjectHost::kAnswerYes)
                return;
        } else {
            Message(ProjectHost::kWarning, "Warning",
                    Format("Process '%s' returned an error status.", command));
        }
    }
}

// The extension is appended, not exchanged: a base of "out/app.v2" gives "out/app.v2.map".
std::string ProjectForm::GetMapFileName() const { return OutputBase() + ".map"; }

}  // namespace project
