// The build driver of the project window: Make, Build, the all-models commands, Compile on one
// item and Clean, with the per-item assemble and compile steps through the bound tool libraries.
#include "ide/project/build_form.h"
#include "ide/project/project.h"
#include "ide/project/tool_binding.h"
#include "ide/project/tool_messages.h"

#include "platform/base/file_io.h"
#include "platform/base/file_system.h"
#include "platform/base/text_store_files.h"
#include "platform/base/threads.h"
#include "toolkit/tool_entry.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace project {

namespace {

// The path with its extension (from the last '.' of the file name) replaced.
std::string withExtension(const std::string& path, const std::string& extension) {
    // Only '/' separates folders here, so a dot in a folder name does not count: "src/v1.2/main"
    // has its last dot before its last slash and becomes "src/v1.2/main.asm", while "src/main.c"
    // becomes "src/main.asm". The new extension must bring its own dot.
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

// The compiler's first run for the pre-optimised output repeats every diagnostic of the run
// that counts; they are not shown twice.
int ignoreMessage(int, int, const char*, int, const char*, int) { return 0; }

// The result of several models: aborted before errors before built before up to date.
BuildResult worse(BuildResult a, BuildResult b) {
    // The rank comes from this table and not from the enum's values, so the enumerators may be
    // reordered. A tie returns the first argument; kBuilt (1) with kBuildErrors (2) gives
    // kBuildErrors.
    auto rank = [](BuildResult r) {
        switch (r) {
        case kBuildAborted: return 3;
        case kBuildErrors: return 2;
        case kBuilt: return 1;
        default: return 0;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

// Creates a missing folder without asking; true when it exists afterwards.
bool makeFolder(const std::string& folder) {
    // An empty name means that there is nothing to create and counts as present. The error code is
    // not looked at: the second isDirectory decides, so a folder that another program made
    // meanwhile counts as success too.
    if (folder.empty() || platform::isDirectory(folder)) return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return platform::isDirectory(folder);
}

}  // namespace

bool ProjectHost::CheckFolder(const std::string& folder) { return makeFolder(folder); }

void ProjectForm::BindTools(bool load, const std::string& folder) {
    // Binding comes first, as the paths are read from the bound tools; the "is required" messages
    // name them later when a tool is not bound.
    BindToolDlls(load, folder);
    compilerPath = toolBinding().compiler.Path();
    assemblerPath = toolBinding().assembler.Path();
}

std::function<bool(const std::string&)> ProjectForm::FolderCheck() {
    // The callback answers the opposite of CheckFolder: true means that the folder is not there
    // and could not be made. It holds a copy of the host pointer and not the form, so the host
    // must live as long as the callback is in use.
    ProjectHost* const windows = host;
    return [windows](const std::string& folder) {
        return !(windows ? windows->CheckFolder(folder) : makeFolder(folder));
    };
}

int ProjectForm::SelectedModel() const {
    // Callers index models only when the result is not negative. A stale index, such as 3 with
    // three models left, gives -1 just like no selection.
    return currentModel >= 0 && currentModel < models.size() ? currentModel : -1;
}

CommandContext ProjectForm::ToolContext() {
    CommandContext context = toolBinding().Context();
    context.checkFolder = FolderCheck();
    return context;
}

namespace {

// The lock's name stands for the project file itself, by whatever name it was opened; hashed,
// as a lock name has a length limit.
std::string buildLockName(const std::string& projectPath) {
    // Resolving comes before hashing: two spellings of one file would otherwise give two locks and
    // let two builds write the same outputs at once.
    const std::string path = platform::resolvedPath(platform::fullPath(projectPath));
    // This is 64-bit FNV-1a, which relies on unsigned wraparound. The bytes are taken as unsigned
    // char, because a negative char would be sign-extended and change the upper bits of the hash
    // as well.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    // The prefix of 13 characters, 16 zero-padded hex digits and the terminator take 30 of the 40
    // bytes.
    std::snprintf(name, sizeof name, "Orvane.Build.%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

// Taking the lock can fail without an exception, so callers must test held() before they build.
// The first attempt does not wait. Only with wait set, as for a console build, does the
// constructor then block until the other build ends; in the window it asks the user to try again,
// since blocking there would freeze the window.
ProjectForm::BuildLock::BuildLock(ProjectForm& form, bool wait)
    : mutex_(std::make_unique<platform::WMutexSemaphore>()) {
    if (!mutex_->Create(buildLockName(form.projectPath))) {
        form.Message(ProjectHost::kError, "Problem",
                     "The project cannot be built: " + mutex_->ErrorText());
        return;
    }
    held_ = mutex_->Lock(0);
    if (held_) return;
    if (wait) {
        form.Message(ProjectHost::kInformation, "Information",
                     Format("Waiting for another build of project \"%s\" to end.",
                            form.projectPath));
        held_ = mutex_->Lock();
        return;
    }
    form.Message(ProjectHost::kInformation, "Information",
                 Format("Project \"%s\" is being built by another program.\n\nBuild it again "
                        "when that build has ended.",
                        form.projectPath));
}

ProjectForm::BuildLock::~BuildLock() {
    // The destructor also runs for a lock that was refused, and that one belongs to another build.
    if (held_) mutex_->Unlock();
}

void ProjectForm::Make(bool loadAfterLink) { RunSingleBuild(false, loadAfterLink); }

void ProjectForm::Build() { RunSingleBuild(true, true); }

void ProjectForm::RunSingleBuild(bool rebuild, bool loadAfterLink) {
    // The wait loop of a phase runs window messages, so a second Make or Build can arrive while
    // the first is still on the stack. It is dropped, and lastResult stays as it was.
    if (building) return;
    BuildLock lock(*this, ToolMessageSink::WritesToConsole());
    if (!lock.held()) {
        lastResult = kBuildAborted;
        return;
    }
    if (host) host->UpdateBuild(0);
    building = true;
    ToolMessageSink::ResetCounts();
    lastResult = StartBuild(rebuild, rebuild || loadAfterLink, 0, false);
    // MakeModel leaves the button reading "STOP"; Finish turns it into "Close". There may be no
    // window yet when the check ended the build early.
    if (buildWindow) buildWindow->Finish();
    building = false;
    if (host) {
        host->UpdateBuild(1);
        host->EditorResynch();
        host->RefreshProperties(true);
    }
}

BuildResult ProjectForm::StartBuild(bool rebuild, bool loadAfterLink, int modelOrdinal,
                                    bool multiModel) {
    // The editors are saved before the check, so that it and the tools read the text as edited.
    const bool saved = host && host->SaveAllEditors();
    if (StartUpToDateCheck(true, saved, rebuild)) return kBuildUpToDate;
    // Items that are built always do not start a build by themselves: with nothing out of date, no
    // relink and three such items the model counts as up to date. One of several models says
    // nothing here, as RunAllModels sums up the results.
    if (asmToBuild == 0 && cToBuild == 0 && !linkOptions.relink) {
        if (multiModel) return kBuildUpToDate;
        ShowBuildWindow(false, 0);
        const std::string text =
            SelectedModel() >= 0 ? Format("Model \"%s\" is up to date.", models[currentModel].name)
                                 : Format("Project \"%s\" is up to date.", projectName);
        buildWindow->SetCurrentFile(text, false);
        buildWindow->Finish();
        return kBuildUpToDate;
    }
    return MakeModel(multiModel, modelOrdinal, loadAfterLink);
}

// Assembles, compiles and then links or runs the librarian. asmToBuild and cToBuild go down by one
// for an item that succeeds, so whatever is left after the phases stands for items that were not
// built and keeps a linked model from being linked.
BuildResult ProjectForm::MakeModel(bool multiModel, int modelOrdinal, bool loadAfterLink) {
    ShowBuildWindow(multiModel, modelOrdinal);
    if (!linked) BuildLibraryList();
    if (SelectedModel() >= 0) buildWindow->StartModel(models[currentModel].name);
    buildWindow->SetButtonText("STOP");
    // The range is set before the always-built items join the counters below, or they would count
    // twice. One assembler item, three C items and two C items built always give 1 + 3 + 0 + 2 + 2
    // = 8.
    buildWindow->SetProgressRange(asmToBuild + cToBuild + asmAlways + cAlways + 2);
    buildWindow->ShowCounts();
    // Items built always are built with every build that links.
    if (linkOptions.relink) {
        asmToBuild += asmAlways;
        cToBuild += cAlways;
    }

    bool aborted = false;
    toolMissing = false;
    auto phase = [&](int index, ProjectGroup& group,
                     bool (ProjectForm::*step)(ProjectGroup&, ProjectItem&, bool)) {
        buildWindow->SetPhase(index);
        // A step also returns false when its tool is missing; toolMissing keeps that from passing
        // as a stop by the user, so the model ends with kBuildErrors. Relinking is asked for even
        // after a phase that failed, because some of its objects may be new.
        aborted = !RunPhase(group, step) && !toolMissing;
        linkOptions.relink = true;
    };
    if (asmToBuild != 0) phase(BuildFormModel::kAssembling, asmGroup, &ProjectForm::AssembleFile);
    if (cToBuild != 0 && !aborted && !toolMissing)
        phase(BuildFormModel::kCompiling, cGroup, &ProjectForm::CompileFile);

    bool refused = false;
    if (linked && !aborted) {
        // LocateCheck stands last so that it runs only when no item is left over and no error was
        // counted. One failure among three C items leaves cToBuild at 1 and refuses the link.
        if (asmToBuild != 0 || cToBuild != 0 || ToolMessageSink::ErrorCount() != 0 ||
            !LocateCheck()) {
            refused = true;
            // A refusal that no tool reported still counts as one error, or the window would show
            // that there were none.
            if (ToolMessageSink::ErrorCount() == 0) ToolMessageSink::AddError();
            buildWindow->ShowCounts();
        } else if (linkOptions.relink) {
            // In a run over several models no model is loaded after its link.
            aborted = !LinkModel(false, loadAfterLink && !multiModel);
        }
    } else if (!aborted && linkOptions.relink && ToolMessageSink::ErrorCount() == 0) {
        // Only a project that is not linked gets here: an aborted linked build enters this branch
        // too, but fails its first test.
        aborted = !RunLibrarian();
    }

    buildWindow->SetProgressToMaximum();
    buildWindow->EndModel(aborted);
    // One of several models that ended without errors skips the refresh of editors and status, as
    // the next model follows at once.
    if (multiModel && !aborted && !refused && ToolMessageSink::ErrorCount() == 0) return kBuilt;
    if (host) host->UpdateEditors();
    UpdateStatus();
    if (aborted) return kBuildAborted;
    return refused || ToolMessageSink::ErrorCount() != 0 ? kBuildErrors : kBuilt;
}

// The walk runs on a worker so that this thread can go on serving the window. The lambda refers to
// the caller's group, which holds because the call returns only after the worker has ended. The
// loop drops CheckStop's answer: the worker reads the same stop request in EndItem, so a tool that
// is running finishes first.
bool ProjectForm::RunPhase(ProjectGroup& group,
                           bool (ProjectForm::*step)(ProjectGroup&, ProjectItem&, bool)) {
    platform::WThread worker;
    worker.SetPriority(4);
    const bool started = worker.Start([this, &group, step] {
        return WalkGroup(group,
                         [this, step](ProjectGroup& g, ProjectItem& item) {
                             return (this->*step)(g, item, false);
                         })
                   ? 1
                   : 0;
    });
    if (!started) {
        // A thread that does not start is an error and not a stop: true keeps MakeModel from
        // reporting an abort, and the counted error keeps it from linking.
        ToolMessageSink::AddError();
        return true;
    }
    // STOP and closing the window reach the model here, between the worker's items.
    while (!worker.Wait(20))
        if (buildWindow) buildWindow->CheckStop();
    return worker.GetExitCode() == 1;
}

void ProjectForm::ShowBuildWindow(bool multiModel, int modelOrdinal) {
    // The window model is made once and used again; Reset then drops a stop request and a finished
    // mark left by the last build.
    if (!buildWindow)
        buildWindow = std::make_shared<BuildFormModel>(host ? host->CreateBuildWindow() : nullptr);
    buildWindow->Reset();
    const int active = CountModels(false);
    // With fewer than two active models the second bar would tell nothing, so a count of 0 hides
    // it. The ordinal is 0 for the first model.
    if (multiModel && active >= 2)
        buildWindow->SetModelProgress(active, modelOrdinal);
    else
        buildWindow->SetModelProgress(0, 0);
}

void ProjectForm::CloseBuildWindow() { buildWindow.reset(); }

// Decides whether a step has work to do. No value means that the item is to be built now; true
// means skip it and go on with the next; false stops the walk. The file is looked for before the
// record is tested, so a missing file raises the question even for an item that is up to date.
std::optional<bool> ProjectForm::BeginItem(ProjectItem& item, bool force) {
    const std::string& path = item.text;
    if (!platform::isRegularFile(path)) {
        // Nobody answers a console build: it stops here.
        const bool cancel =
            ToolMessageSink::WritesToConsole() ||
            Message(ProjectHost::kQuestion, "Warning",
                    Format("Project file \"%s\" not found.  Cancel project building?", path),
                    ProjectHost::kYesNo) == ProjectHost::kAnswerYes;
        // The failure stays in the Messages window after the box is gone.
        ToolMessageSink::SetCurrentItem(item.record.get(), SelectedModel());
        ToolMessageSink::Report(cancel ? SeverityError : SeverityWarning,
                                Format("Project file \"%s\" not found.", path));
        // Going on leaves the item's counter as it was: if the item was due, a linked model will
        // still not be linked.
        return !cancel;
    }
    FDX* record = item.record.get();
    if (!record || !(record->needsBuild || record->alwaysBuild || force)) return true;
    // The mark is cleared before the tool runs; FailItem and ItemBuilt set it again when the item
    // fails.
    record->needsBuild = false;
    if (buildWindow) buildWindow->SetCurrentFile(path, true);
    ToolMessageSink::SetCurrentItem(record, SelectedModel());
    return std::nullopt;
}

// For an item that failed before its tool gave a result. Its counter is not lowered, which keeps a
// linked model from being linked, and the window may be closed from here on.
void ProjectForm::FailItem(FDX& record) {
    record.needsBuild = true;
    if (buildWindow) buildWindow->MarkFinished();
    ToolMessageSink::AddError();
}

bool ProjectForm::MissingTool(FDX& record, const std::string& message) {
    FailItem(record);
    // Set along with the false result, which alone would read as a stop by the user.
    toolMissing = true;
    Message(ProjectHost::kError, "Problem", message);
    return false;
}

// True means go on with the next item. Without a window nobody can press STOP, so the walk goes
// on.
bool ProjectForm::EndItem() {
    if (!buildWindow) return true;
    buildWindow->StepProgress();
    buildWindow->ShowCounts();
    return !buildWindow->CheckStop();
}

// Records a tool's result, where 0 is success. With 3 items to build, a success leaves 2 and a
// failure leaves 3. A failure does not end the walk: the return value depends on STOP alone, so
// the other items are still tried and their errors shown together.
bool ProjectForm::ItemBuilt(ProjectItem& item, int result, std::int32_t& toBuild) {
    FDX& record = *item.record;
    item.image = result != 0          ? kImageNeedsBuild
                 : record.alwaysBuild ? kImageAlwaysBuilt
                                      : kImageUpToDate;
    record.needsBuild = result != 0;
    if (result == 0) --toBuild;
    linkOptions.relink = true;
    if (host) host->ShowItem(item);
    UpdateStatus();
    return EndItem();
}

bool ProjectForm::AssembleFile(ProjectGroup&, ProjectItem& item, bool force) {
    if (auto result = BeginItem(item, force)) return *result;
    FDX& record = *item.record;
    const int model = SelectedModel();
    const std::string source = quoteArgument(item.text);
    const BoundTool& assembler = toolBinding().assembler;
    if (!assembler.Bound())
        return MissingTool(
            record, Format("\"%s\" Assembler is required to execute assembler.", assemblerPath));
    bool failed = false;
    std::string options = record.GetCommandLine(ToolContext(), model, failed) + " -E*";
    // Without a usable command line the tool is not run; the item fails, but the walk goes on.
    if (failed) {
        FailItem(record);
        return EndItem();
    }
    if (model >= 0) {
        // The returned path is not needed here; the call is made for the folder check it is
        // handed, before the assembler writes its output.
        ItemOutputPath(models, true, record, kAsmSource, model, FolderCheck());
        options += models[model].GetCommandAdditions(modelFDX::kAssembler, record.ignoreModel);
    }
    const int result = assembler.Run(source, options, " ", ToolMessageSink::Callback);
    return ItemBuilt(item, result, asmToBuild);
}

bool ProjectForm::CompileFile(ProjectGroup&, ProjectItem& item, bool force) {
    if (auto result = BeginItem(item, force)) return *result;
    FDX& record = *item.record;
    const int model = SelectedModel();
    const std::string source = quoteArgument(item.text);
    const BoundTool& compiler = toolBinding().compiler;
    if (!compiler.Bound())
        return MissingTool(record, Format("\"%s\" is required to execute compiler.", compilerPath));
    // Leftovers of an earlier run are removed before compiling, so that a stale file is not
    // assembled or renamed as if this run had written it. For "obj/main.obj" the names are
    // "obj/main.asm", "obj/main.$$$" and "obj/main.asmxopt".
    const std::string out = ItemOutputPath(models, true, record, kCSource, model, FolderCheck());
    // An ".asm" beside the object is the build's only when the compiler writes one: without
    // it the name may be a hand-written source of the same base name.
    for (const char* extension : {".asm", ".$$$", ".asmxopt"})
        if (extension != std::string_view(".asm") || record.keepAsm ||
            record.savePreOptimizedOutput)
            platform::removeFile(withExtension(out, extension));
    bool failed = false;
    std::string options = record.GetCommandLine(ToolContext(), model, failed);
    if (failed) {
        FailItem(record);
        return EndItem();
    }
    if (model >= 0)
        options += models[model].GetCommandAdditions(modelFDX::kCompiler, record.ignoreModel);
    int result = 0;
    // A plain compiler runs once. Any other runs twice when the pre-optimised output is wanted:
    // the first run's text is renamed before the second can write to the same name, and only the
    // second run's result counts.
    if (compiler.plain) {
        result = compiler.Run(source, options, "", ToolMessageSink::Callback);
    } else {
        if (record.savePreOptimizedOutput) {
            // The unoptimised text is written as ".asm" (-yk), whatever the item keeps.
            compiler.Run(source, options + " -ooa- -oj" + (record.keepAsm ? "" : " -yk"), "",
                         ignoreMessage);
            platform::renamePath(withExtension(out, ".asm"), withExtension(out, ".asmxopt"));
        }
        result = compiler.Run(source, options, "", ToolMessageSink::Callback);
    }
    // The result is passed by reference, so a failed assembly turns the compiled item into a
    // failed one before ItemBuilt records it.
    if (result == 0) AssembleCompilerOutput(out, result, record);
    return ItemBuilt(item, result, cToBuild);
}

void ProjectForm::AssembleCompilerOutput(const std::string& objectPath, int& result,
                                         const FDX& item) {
    // The compiler's text has the extension ".asm" when the item keeps it and ".$$$" otherwise.
    // After success a kept ".asm" stays and a ".$$$" is removed; without an assembler either one
    // is removed.
    const std::string file = withExtension(objectPath, item.keepAsm ? ".asm" : ".$$$");
    const BoundTool& assembler = toolBinding().assembler;
    bool assembled = false;
    if (result == 0 && assembler.Bound()) {
        std::string options = "-2c -w183";
        if (item.deleteDependency) options += " -!";
        if (!item.asmCase) options += " -u";
        for (const std::string& folder : item.include_lb) options += " -i" + quoteArgument(folder);
        result |= assembler.Run(quoteArgument(file), options, " ", ToolMessageSink::Callback);
        assembled = true;
    }
    if (result == 0 && !assembler.Bound()) {
        // Without an assembler there is no object: the item is not built.
        ToolMessageSink::AddError();
        Message(ProjectHost::kError, "Problem",
                Format("\"%s\" Assembler is required to execute assembler.", assemblerPath));
        result = 1;
    }
    // A failed assembly keeps its input for a look at it.
    if (assembled && result != 0) return;
    if (!(result == 0 && item.keepAsm)) platform::removeFile(file);
    // CompileFile has normally renamed this file already; one that is still here is an
    // intermediate the item does not keep.
    if (!item.keepAsm && item.savePreOptimizedOutput)
        platform::removeFile(withExtension(objectPath, ".asm"));
}

// Builds the selected item alone, on the calling thread. The force argument makes the step take an
// item that is up to date. The result is false on every path, so it says nothing about success.
bool ProjectForm::BuildFile() {
    // The check must have ended before the selected item's record is read and changed here.
    WaitForCheckThread("Thread error - BuildFile");
    if (!selectedItem || !selectedItem->record) return false;
    const FDXKind kind = selectedItem->record->kind;
    if (kind != kAsmSource && kind != kCSource) return false;
    BuildLock lock(*this, ToolMessageSink::WritesToConsole());
    if (!lock.held()) return false;
    if (host) host->SaveAllEditors();
    ToolMessageSink::ResetCounts();
    ShowBuildWindow(false, 0);
    if (kind == kCSource) {
        buildWindow->SetPhase(BuildFormModel::kCompiling);
        CompileFile(cGroup, *selectedItem, true);
    } else {
        buildWindow->SetPhase(BuildFormModel::kAssembling);
        AssembleFile(asmGroup, *selectedItem, true);
    }
    if (buildWindow) buildWindow->AllDone();
    if (host) {
        host->EditorResynch();
        host->UpdateEditors();
        host->RefreshProperties(true);
    }
    // The new object can change what else is out of date, so the state is checked again.
    StartUpToDateCheck(false, false, false);
    return false;
}

void ProjectForm::MakeAllModels(bool all) { RunAllModels(false, all); }

void ProjectForm::BuildAllModels(bool all) { RunAllModels(true, all); }

void ProjectForm::RunAllModels(bool rebuild, bool all) {
    if (!rebuild) ToolMessageSink::ResetCounts();
    // The loop moves currentModel, because the steps find their model through it; the user's
    // selection is put back afterwards.
    const int remembered = currentModel;
    if (building) return;
    BuildLock lock(*this, ToolMessageSink::WritesToConsole());
    if (!lock.held()) {
        lastResult = kBuildAborted;
        return;
    }
    if (host) host->UpdateBuild(0);
    building = true;
    if (rebuild) ToolMessageSink::ResetCounts();

    int started = 0;
    bool anyBuilt = false;
    int next = remembered;
    lastResult = kBuildUpToDate;
    for (int i = 0; i < models.size(); ++i) {
        if (!all && models[i].inactive) continue;
        currentModel = i;
        if (!rebuild) buildingSelectedModel = i == remembered;
        // The ordinal counts the models taken and not their index: with the second of three
        // inactive, the first and third get 0 and 1.
        const BuildResult result = StartBuild(rebuild, false, started++, true);
        if (result != kBuildUpToDate) anyBuilt = true;
        lastResult = worse(lastResult, result);
        if (result == kBuildAborted) break;
        // Make stops at the first model with errors and leaves it selected: with model 0 selected
        // and errors in model 2, model 2 is current afterwards. Build goes on to the other models,
        // and an abort ends both and keeps the old selection.
        if (!rebuild && result == kBuildErrors) {
            next = i;
            break;
        }
    }
    buildingSelectedModel = true;
    currentModel = next;
    if (currentModel >= -1 && currentModel < models.size()) {
        // The models share the items' records, so the marks still describe the model built last.
        // They are cleared before the check looks at the selected one.
        WalkTree([](ProjectGroup&, ProjectItem& item) {
            if (item.record) item.record->needsBuild = false;
            return true;
        });
        StartUpToDateCheck(false, false, false);
    }
    if (buildWindow) buildWindow->Finish();
    if (!rebuild) {
        if (!anyBuilt) {
            UpdateStatus();
            Message(ProjectHost::kInformation, "Information",
                    Format("All active models in project \"%s\" are up to date.", projectName));
        } else {
            StartUpToDateCheck(true, false, false);
        }
    }
    // Reset only after the checks and the message box, so that a command arriving during them does
    // not start a second build.
    building = false;
    if (host) {
        host->UpdateBuild(1);
        host->EditorResynch();
        host->RefreshProperties(true);
    }
}

void ProjectForm::CleanAll(bool allModels) {
    auto clean = [this] {
        for (ProjectGroup* group : {&asmGroup, &cGroup})
            WalkGroup(*group, [this](ProjectGroup& g, ProjectItem& item) {
                return DeleteOutputs(g, item);
            });
    };
    if (allModels) {
        if (Message(ProjectHost::kQuestion, "Clean all",
                    "Delete all object files for all projects.\n\nAre you sure?",
                    ProjectHost::kYesNo) != ProjectHost::kAnswerYes)
            return;
        // DeleteOutputs finds its paths through the selected model, so each model is made current
        // in turn, inactive ones too, and the selection is then restored.
        const int remembered = currentModel;
        for (int i = 0; i < models.size(); ++i) {
            currentModel = i;
            clean();
        }
        currentModel = remembered;
    } else {
        clean();
    }
    StartUpToDateCheck(false, false, false);
}

// Returns true in every case, so that the walk reaches the remaining items. Items other than
// assembler and C sources keep their files. For "obj/main.obj" the listing removed is
// "obj/main.lst".
bool ProjectForm::DeleteOutputs(ProjectGroup&, ProjectItem& item) {
    FDX* record = item.record.get();
    if (!record || (record->kind != kAsmSource && record->kind != kCSource)) return true;
    record->needsBuild = true;
    const std::string object =
        ItemOutputPath(models, false, *record, record->kind, SelectedModel());
    platform::removeFile(object);
    platform::removeFile(withExtension(object, ".lst"));
    // Only a kept compiler output: any other ".asm" there is not the build's.
    if (record->kind == kCSource && record->keepAsm)
        platform::removeFile(withExtension(object, ".asm"));
    return true;
}

}  // namespace project
