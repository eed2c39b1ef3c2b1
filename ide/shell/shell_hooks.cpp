// The shell's own parts in the main window: the command line and the console build, the
// single-instance hand-over, the splash, the Help menu and the About box, the external editor and
// the stand-alone debugger, and the window-layout file.
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>

#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "debugger/views/debug_window.h"
#include "editor/editor_window.h"
#include "ide/project/ide_settings.h"
#include "ide/project/binding/ide_project_host.h"
#include "ide/project/project.h"
#include "ide/project/windows/message_window.h"
#include "ide/shell/input_box.h"
#include "ide/shell/about_box.h"
#include "ide/shell/command_line.h"
#include "ide/shell/console_build.h"
#include "ide/shell/desktop.h"
#include "ide/shell/desktop_handlers.h"
#include "ide/shell/ext_editor.h"
#include "ide/shell/help_menu.h"
#include "ide/shell/main_window.h"
#include "ide/shell/program.h"
#include "ide/shell/shell_resources.h"
#include "ide/shell/single_instance.h"
#include "ide/shell/splash.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"
#include "platform/base/settings_store.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace {

using shell::Hooks;

WProfile& settings() { return project::ideSettings(); }

struct ShellParts {
    shell::ExtEditorSettings extEditor;
    WPopupMenu* keptEditMenu = nullptr;
    std::unique_ptr<Desktop> desktop;
};
ShellParts& parts() {
    static ShellParts p;
    return p;
}

std::string programFolder() { return platform::programFolder() + "/"; }
std::string mainHelpFile() { return programFolder() + shell::kMainHelpFile; }

void showAbout(TarnwickOrvane& f) {
    AboutBox box;
    box.versionText = shell::kVersionText;
    box.Create(&f);
}

shell::ShellHooks::CommandLine parseCommandLine(TarnwickOrvane& f) {
    std::vector<shell::CommandLineMessage> said;
    auto results = shell::parseCommandLine(
        WApplication::Arguments(), [&said](const shell::CommandLineMessage& m) { said.push_back(m); },
        platform::currentFolder());
    shell::ShellHooks::CommandLine line;
    line.file = results.file;
    line.mode = results.mode;
    line.model = results.model;
    line.keepOpen = results.keepOpen;
    line.port = results.portOverride;
    line.rate = results.rateOverride;
    // A console build has nobody at the screen: its messages go to the console (a program
    // without a display prints its boxes) and a bad option ends it before it builds anything.
    const bool console = line.mode != 0 && !line.keepOpen;
    for (const auto& m : said) {
        if (m.id == 0 && results.helpAsked) continue;
        if (console)
            std::fprintf(stderr, "%s\n", m.text.c_str());
        else
            WMessageBox::Show(&f, m.text, m.caption.empty() ? " " : m.caption, MB_OK | m.style);
    }
    if (results.helpAsked) {
        // Asked for, the usage is the answer and the program ends, with a display or without:
        // nothing waits for anybody.
        std::printf("%s\n", shell::kCommandLineHelp);
        std::fflush(stdout);
        line.mode = -1;
        if (results.badOption) shell::consoleExitCode = 1;
        return line;
    }
    if (console && results.badOption) line.mode = -1;
    // A build asked for without a project to build fails as a build would.
    if (line.mode == -1) shell::consoleExitCode = 1;
    return line;
}

bool consoleBuild(TarnwickOrvane& f, shell::ShellHooks::CommandLine& line) {
    // Nobody answers a console build: each box is printed, and a question takes the answer that
    // changes nothing (a file missing from the project stays in it, the project is not written).
    if (!line.keepOpen)
        WMessageBox::SetResponder([](const WMessageBoxRequest& r) {
            const bool question = (r.style & 0xF) == MB_YESNO || (r.style & 0xF) == MB_YESNOCANCEL;
            const bool captioned = r.caption.find_first_not_of(' ') != std::string::npos;
            std::fprintf(stderr, "%s%s%s%s\n", captioned ? r.caption.c_str() : "",
                         captioned ? ": " : "", r.text.c_str(), question ? " [No]" : "");
            return question ? WMessageBoxReturn(IDNO) : WMessageBox::DefaultAnswer(r.style);
        });
    Debugger::CreateDebugger(kNoTargetZ180, shell::xpOrLater, false);
    f.debugger = Debugger::GetDebugger();
    if (f.debugger) f.debugger->mainWindow = &f;
    if (!f.OpenProject(line.file, false, true, kLoadAll, true) || !f.Project()) {
        f.commandLineMode = -1;
        shell::consoleExitCode = 1;
        f.Close();
        return false;
    }
    shell::consoleExitCode =
        shell::runConsoleBuild(*f.Project(), f.Project()->GetProjectPath(), line.mode, line.model);
    if (!line.keepOpen || shell::consoleExitCode == 0) {
        f.Close();
        return false;
    }
    // Kept open with something left to build: the windowed start goes on without the project.
    f.projectClosed.Reset();
    f.CloseProjectWindow(20000);
    if (f.debugger) f.debugger->Delete();
    f.debugger = nullptr;
    return true;
}

bool checkOneInstance(TarnwickOrvane& f) {
    return shell::CheckOneInstance(&f, WApplication::Arguments(), [&f](const std::string& text) {
        shell::onNewInstance(
            text, &f, [&f] { return !f.Project() || f.CloseProjectBeforeReplacing(20000); },
            [&f](const std::string& path) { f.OpenProject(path, false, true, kLoadAll, false); });
    });
}

bool debugging(TarnwickOrvane& f) {
    return f.Connected() && f.debugger && f.debugger->debugInfoLoaded.load();
}

void applyExternalEditor(TarnwickOrvane& f) {
    parts().extEditor.Read(settings());
    shell::applyEditMenuRule(*f.MenuBar(), parts().extEditor.useExternal, parts().keptEditMenu);
    f.SyncMenus();
}

// The debugger views keep their state in a block of the layout file; their own save and open
// operations write and read it through a file.
bool viewHasBlock(int kind) {
    return kind == kWinAssembly || kind == kWinData || kind == kWinStack || kind == kWinWatch ||
           kind == kWinIO;
}

void saveViewBlock(WWindow* window, std::ostream& out) {
    auto* view = dynamic_cast<DebugWindow*>(window);
    std::FILE* file = view ? std::tmpfile() : nullptr;
    if (!file) return;
    view->SaveState(file);
    std::fflush(file);
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        out.write(buffer, std::streamsize(n));
    std::fclose(file);
}

void openViewFromBlock(TarnwickOrvane& f, int kind, std::istream& in) {
    if (!shell::debuggerAvailable || !f.debugger) return;
    std::FILE* file = std::tmpfile();
    if (!file) return;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        std::fwrite(buffer, 1, std::size_t(in.gcount()), file);
    std::rewind(file);
    Debugger& d = *f.debugger;
    DebugWindow* view = nullptr;
    switch (kind) {
    case kWinAssembly: view = d.OpenAssembly(file); break;
    case kWinData: view = d.OpenAnotherData(file); break;
    case kWinRegisters: view = d.OpenRegisters(); break;
    case kWinStack: view = d.OpenStack(file); break;
    case kWinWatch: view = d.OpenWatches(); break;
    case kWinIO: view = d.OpenIO(); break;
    case kWinPrintf: view = d.OpenPrintf(); break;
    case kWinBreakpoints: view = d.OpenBreakPoints(); break;
    default: break;
    }
    std::fclose(file);
    if (view) f.AddOpenedWindow(view, kind);
}

void openDesktop(TarnwickOrvane& f) {
    auto& desktop = parts().desktop;
    desktop.reset();  // one layout component at a time: a later frame of the process makes its own
    desktop = std::make_unique<Desktop>();
    desktop->fileName = "Tarnwick Orvane";
    // Beside the user's settings: the program folder of an installed program is not the user's
    // to write, and each user has a layout of their own.
    desktop->folder = platform::settingsFolder();
    desktop->saveWhenOwnerCloses = false;
    desktop->SetMaxRemembered(20);
    desktop->cascadeStep = settings().GetInt("Settings", "Cascade", 20, "WIN.INI");
    desktop->onDefaultWindowSize = [&f](int kind, WRect& r) {
        WRect client = f.GetClientRectangle();
        r = shell::defaultWindowRectangle(kind, client, f.GetChildAreaRectangle(), r);
    };
    desktop->onSaveWindow = [](int kind, WWindow* window, std::ostream& out) {
        if (viewHasBlock(kind)) return saveViewBlock(window, out);
        if (kind == kWinMapFileEditor || kind == kWinToDoEditor) {
            auto* editor = dynamic_cast<Editor*>(window);
            if (!editor) return;
            shell::EditorBlock b;
            b.path = editor->filePath();
            const TarnwickEditor* engine = editor->engine();
            if (!engine) return;
            b.optionWord = engine->options;
            b.displayColumnPlus1 = engine->displayColumn() + 1;
            b.line = std::int32_t(engine->cursorLine());
            b.firstColumn = engine->firstColumn;
            b.firstLine = std::int32_t(engine->firstLine);
            shell::writeEditorBlock(out, b);
        }
    };
    desktop->onLoadWindow = [&f](int kind, std::istream& in) {
        if (kind == kWinMapFileEditor || kind == kWinToDoEditor) {
            shell::EditorBlock b;
            if (!shell::readEditorBlock(in, b)) return;
            Editor* editor = nullptr;
            std::string path = b.path;
            if (Editor::OpenEditor(editor, &f, path, 0, true) != 1 || !editor || !editor->engine())
                return;
            TarnwickEditor& engine = *editor->engine();
            engine.options = b.optionWord;
            engine.firstColumn = b.firstColumn;
            engine.firstLine = b.firstLine;
            editor->JumpToLine(static_cast<unsigned long>(b.line), b.displayColumnPlus1);
            f.RegisterWindow(editor, kind, true);
            f.UpdateWindowMenus();
        } else if (kind == kWinMessages) {
            f.RunCommand(1059);
        } else if (kind == kWinTerminal) {
            f.RunCommand(1020);
        } else if ((kind >= kWinAssembly && kind <= kWinPrintf) || kind == kWinBreakpoints) {
            openViewFromBlock(f, kind, in);
        }
    };
    desktop->Load(&f);
}

void wireShellParts() {
    auto& h = Hooks();
    project::IdeProjectHost::inputBox = shell::askInputBox;
    h.parseCommandLine = parseCommandLine;
    h.consoleBuild = consoleBuild;
    h.checkOneInstance = checkOneInstance;
    h.startSplash = [](TarnwickOrvane& f) {
        shell::startSplashIfDue(&f, settings(), shell::kVersionText);
    };
    h.endSplash = [](TarnwickOrvane&) {
        shell::closeSplash();
        shell::StopTakingHandOvers();
    };
    h.pruneHelpMenu = [](TarnwickOrvane& f) {
        shell::PruneHelpMenu(f.menus, programFolder(), shell::debuggerAvailable);
        f.SyncMenus();
    };
    h.applyExternalEditor = applyExternalEditor;
    h.openInExternalEditor = [](TarnwickOrvane& f, const std::string& path, long line,
                                bool always) {
        auto request =
            always ? shell::OpenRequest::OpenFileExtEditor : shell::OpenRequest::OpenFile;
        if (!shell::opensInExternalEditor(parts().extEditor, request, line, debugging(f)))
            return false;
        shell::launchExternalEditor(parts().extEditor, path, line);
        return true;
    };
    h.externalEditorDefinedAndOff = [](TarnwickOrvane&) {
        return !parts().extEditor.editorPath.empty() && !parts().extEditor.useExternal;
    };
    h.desktopLoad = openDesktop;
    h.desktopSave = [](TarnwickOrvane&) {
        if (parts().desktop) parts().desktop->Save();
    };
    h.registerWindow = [](TarnwickOrvane&, WWindow* window, int kind, bool show) {
        if (parts().desktop)
            parts().desktop->RegisterWindow(window, kind, show);
        else if (show && window)
            window->Show();
    };
    for (int id = shell::kHelpMain; id <= shell::kHelpHalvekAPI; ++id)
        shell::AddCommand(id, [id](TarnwickOrvane&) {
            manual::ShowTopic(shell::helpFilePath(id, programFolder(), mainHelpFile()));
        });
    project::MessageForm::helpHandler = [](int context) {
        manual::ShowTopic(programFolder() + shell::messageHelpTopic(context));
    };
    shell::AddCommand(shell::kHelpAbout, showAbout);
    shell::AddCommand(1137, [](TarnwickOrvane& f) {
        shell::runExtEditorOptions(&f, parts().extEditor, settings(), f.MenuBar(),
                                   parts().keptEditMenu);
        f.SyncMenus();
    });
    // The toolbar's stand-alone debugger button.
    shell::AddCommand(126, [](TarnwickOrvane& f) { shell::launchDebugger(&f, settings()); });
}

}  // namespace

void shell::WireShellParts() { wireShellParts(); }

// The kept Edit popup belonged to the frame's menu bar and the layout to its windows.
void shell::ReleaseShellParts() { parts() = ShellParts{}; }
