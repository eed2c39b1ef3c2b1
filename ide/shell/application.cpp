/*
 * Takes the program from its arguments to its exit code. EntryPoint parses the command line before
 * the toolkit starts, because the mode decides how that is initialised, then makes the mutexes and
 * the program and runs the message loop. At the end it releases the mutexes before it deletes the
 * program.
 */
#include "ide/shell/application.h"

#include "ide/shell/command_line.h"
#include "ide/shell/main_window.h"
#include "ide/shell/program.h"
#include "platform/ui/application.h"

ApplicationClass::ApplicationClass() = default;

bool isXpOrLater() { return true; }

bool ApplicationClass::OnStartMutexes() {
    instanceMutex = std::make_unique<platform::WMutexSemaphore>();
    instanceMutex->Create("TarnwickOrvane", false);
    globalInstanceMutex = std::make_unique<platform::WMutexSemaphore>();
    globalInstanceMutex->Create("Global\\TarnwickOrvane", false);
    shell::xpOrLater = isXpOrLater();
    return true;
}

bool ApplicationClass::OnStartCreate() { return shell::CreateProgram() != nullptr; }

int ApplicationClass::OnRun() { return WApplication::Run(); }

int ApplicationClass::OnEndMutexes(int exitCode) {
    instanceMutex.reset();
    globalInstanceMutex.reset();
    // The codes are joined bit by bit: 0 from the loop and 2 from the console give 2, while the -1
    // of a failed start stays -1.
    return exitCode | shell::consoleExitCode;
}

void ApplicationClass::OnEndDestroy() { shell::DeleteProgram(); }

int ApplicationClass::EntryPoint(int argc, char** argv) {
    // A console build shows nothing and waits for nobody, display or not.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Parsed without a reporter, so mistakes show no message here.
    const shell::CommandLineResults line = shell::parseCommandLine(arguments, {});
    WApplication::Initialize(&argc, argv, line.mode != 0 && !line.keepOpen);
    WApplication::SetName("Tarnwick Orvane");
    OnStartMutexes();
    int exitCode = -1;
    if (OnStartCreate()) {
        // An early end during start-up has already closed the frame: nothing to run.
        exitCode =
            TarnwickOrvane::mainWindow && TarnwickOrvane::mainWindow->IsValid() ? OnRun() : 0;
    }
    exitCode = OnEndMutexes(exitCode);
    OnEndDestroy();
    return exitCode;
}
