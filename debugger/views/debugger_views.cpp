// The views' side of the debugger: the windows and the program-output sink that the engine
// reaches through the interfaces it owns, registered when the library is loaded.
#include "debugger/core/debug_views.h"
#include "debugger/core/debugger.h"
#include "debugger/views/debug_window.h"
#include "debugger/views/input_box.h"
#include "debugger/views/printf_view.h"
#include "debugger/views/terminal_view.h"
#include "debugger/views/text_view.h"
#include "debugger/views/view_assembly.h"
#include "debugger/views/view_watches.h"

namespace {

// The engine calls these methods through DebugViews, and they pass the call on to DebugWindow or
// to one of the view classes. The assembly calls do nothing, or answer -1, while there is no
// current assembly view, so the engine need not check first.
class Views final : public DebugViews {
public:
    void UpdateAll(uint32_t flags) override { DebugWindow::UpdateAll(flags); }
    void CloseAll() override { DebugWindow::CloseAll(); }
    void HideAll() override { DebugWindow::HideAll(); }
    void MinimizeAll(bool minimize) override { DebugWindow::MinimizeAll(minimize); }
    void PostToView(ViewSlot slot, intptr_t value) override {
        DebugWindow::PostToView(slot, value);
    }

    DebugWindow* Open(ViewSlot slot, FILE* desktop) override {
        return DebugWindow::Open(slot, desktop);
    }
    DebugWindow* OpenAnother(ViewSlot slot, FILE* desktop) override {
        return DebugWindow::OpenAnother(slot, desktop);
    }
    // Also a further memory view counts, not only the slot's own.
    bool DataViewOpen() const override {
        // A closed view stays in the list until it is deleted, hence the test of IsValid.
        for (DebugWindow* w : DebugWindow::List())
            if (w->windowKind == kKindData && w->IsValid()) return true;
        return false;
    }
    DebugWindow* OpenPrintf() override {
        Debugger* d = Debugger::GetDebugger();
        if (!d) return nullptr;
        // With the terminal on the port of the debug link, the terminal is the one to show the
        // program's output, so the printf view is closed and none is opened. Without an interface
        // there is no link port to compare, and the view opens.
        if (d->interface && ViewTerminal::GetTerminalComPort() == debugLinkPort(*d)) {
            ClosePrintf();
            return nullptr;
        }
        DebugWindow* view = DebugWindow::Open(ViewSlot::Printf);
        // Open answers null for a view that was there already, so the flag is set only when this
        // call made one.
        if (view) d->printfOpened = true;
        return view;
    }
    void ClosePrintf() override {
        if (ViewPrintf* v = ViewPrintf::Single()) v->Close();
    }

    int AssemblyZOrder() const override {
        if (!ViewAssembly::current || !ViewAssembly::current->GetFrame()) return -1;
        return ViewAssembly::current->GetFrame()->GetZIndex(ViewAssembly::current);
    }
    void GrayRunFunctions(bool enable, bool second) override {
        if (ViewAssembly::current) ViewAssembly::current->GrayRunFunctions(enable, second);
    }
    void ShowPCInAssembly(bool running) override {
        if (!ViewAssembly::current) return;
        // While the program runs the view is only refreshed; ShowPC is kept for a program that is
        // not running.
        if (running)
            ViewAssembly::current->Refresh();
        else
            ViewAssembly::current->ShowPC();
    }
    void TrackAddressInAssembly(unsigned address) override {
        if (ViewAssembly::current) ViewAssembly::current->TrackAddress(address);
    }

    int TerminalPort() const override { return ViewTerminal::GetTerminalComPort(); }
    void EnableTerminalPort(int port, bool enable) override {
        ViewTerminal::EnableComPort(port, enable);
    }

    bool AskAddress(WWindow* parent, unsigned& address, const std::string& mruKey,
                    const std::string& prompt) override {
        return InputBox::GetAddress(parent, address, mruKey, prompt);
    }
    void AddWatch(const std::string& expression) override { ViewWatches::AddWatch(expression); }
};

// A byte from the program goes to one place: the terminal is asked first, and only a byte it does
// not take goes to the printf view. The two notices look the printf view up on the user-interface
// thread, because it may have closed before they run there.
class Output final : public ProgramOutput {
public:
    void Deliver(Debugger& debugger, uint8_t byte) override {
        if (!ViewTerminal::TakeProgramOutput(debugLinkPort(debugger), byte))
            ViewPrintf::Write(byte);
    }
    void Stopped() override {
        runOnUiThread([] {
            if (ViewPrintf* v = ViewPrintf::Single()) v->TargetStopped();
        });
    }
    void Loaded() override {
        runOnUiThread([] {
            if (ViewPrintf* v = ViewPrintf::Single()) v->ProgramLoaded();
        });
    }
};

// Registration hands out plain addresses, so both objects are statics. They stand before the
// constant below because objects of one file are initialised in the order of their definitions.
Views views;
Output output;

// The value itself does not matter: initialising the constant is what runs the two registrations.
const bool registered = [] {
    registerDebugViews(&views);
    registerProgramOutput(&output);
    return true;
}();

}  // namespace
