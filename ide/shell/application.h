#pragma once
// The IDE program's application object: the start handlers make the named mutexes that mark a
// running instance and then the main window; the run handler runs the message loop; the end
// handlers destroy the window and close the mutexes.
#include <memory>

#include "platform/base/threads.h"

class ApplicationClass {
public:
    ApplicationClass();
    // Start, run and end; the program's exit code.
    int EntryPoint(int argc, char** argv);
    bool OnStartMutexes();
    bool OnStartCreate();
    int OnRun();
    int OnEndMutexes(int exitCode);
    void OnEndDestroy();

    // Held open for the run and never waited on: they only mark that an instance runs.
    std::unique_ptr<platform::WMutexSemaphore> instanceMutex;
    std::unique_ptr<platform::WMutexSemaphore> globalInstanceMutex;
};

// Windows NT 5.1 or later: on this platform always true (the dialogs get the taller layout).
bool isXpOrLater();
