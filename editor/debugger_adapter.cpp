/*
 * Passes the editor windows' debugger requests on to the Debugger that GetDebugger returns. The
 * pointer is fetched anew for each request that needs it and may be null: commands then do
 * nothing, and queries answer false, null or empty text, so callers need no test of their own. The
 * link keeps no state, which lets useDebuggerLibrary install one static object before a debugger
 * exists.
 */
#include "editor/debugger_adapter.h"

#include <cstdio>

#include "debugger/core/breakpoints.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"

namespace {

class DebuggerLink : public EditorDebugLink {
public:
    void CheckModify() override {
        if (Debugger* d = get()) d->CheckModify();
    }
    bool ParseAddress(const char* text, unsigned& address) override {
        return parseAddress(text, address, true);
    }
    void TrackAddress(unsigned address) override {
        if (Debugger* d = get()) d->TrackAddress(address, false);
    }
    void RefreshBreakpoints() override { Update(0x1000); }
    void SetSourceBP(const std::string& file, long line) override {
        if (Debugger* d = get()) d->SetSourceBP(file, line);
    }
    void ClearSourceBP(Bookmark* mark) override {
        if (Debugger* d = get()) d->ClearSourceBP(mark);
    }
    void DeleteBreakpoint(void* breakpoint) override {
        delete static_cast<Breakpoint*>(breakpoint);
    }
    void RunTo(const std::string& file, long line) override {
        if (Debugger* d = get()) d->RunTo(file, int(line));
    }
    // Asks for a connection with debug information loaded; Live asks for a living kernel instead.
    // Neither answer implies the other, so Editor::HoverText tests both.
    bool Debugging() override {
        Debugger* d = get();
        return d && d->connected.load() && d->debugInfoLoaded.load();
    }
    bool Live() override {
        Debugger* d = get();
        return d && d->connected.load() && d->kernelAlive.load();
    }
    bool Running() override {
        Debugger* d = get();
        return d && d->running.load();
    }
    bool HasSource(const std::string& file) override {
        Debugger* d = get();
        return d && d->GetSourceIndex(file.c_str()) != -1;
    }
    const char* PCSource(long& line) override {
        line = 0;
        Debugger* d = get();
        if (!d) return nullptr;
        int at = 0;
        unsigned address = 0;
        const char* file = d->GetPCsourceName(at, address);
        line = at;
        return file;
    }
    // Takes the toolbar ids that Editor::DebugToolCommand does not handle itself: 110 and 113 to
    // 117 stop there, and an id without a case here is ignored.
    void Command(int button) override {
        Debugger* d = get();
        if (!d) return;
        switch (button) {
        case 102: d->Stop(true, true); break;
        case 103: d->ResetProgram(true); break;
        case 105: d->Run(); break;
        case 106: d->StepInto(); break;
        case 107: d->StepOver(); break;
        case 108: d->RunToFuncEnd(); break;
        case 109: d->RunToCaller(false); break;
        case 111: d->RunTo(); break;
        default: break;
        }
    }
    void TrackSource() override {
        if (Debugger* d = get()) d->TrackSource();
    }
    void Update(unsigned flags) override {
        if (Debugger* d = get()) d->Update(flags);
    }
    bool LineAddress(const std::string& file, long line, unsigned& address) override {
        Debugger* d = get();
        return d && d->SourceLineHasDebugInfo(file.c_str(), int(line), &address);
    }
    bool ProgramCounter(unsigned& physical, unsigned& logical) override {
        Debugger* d = get();
        // The interface is asked for its registers only while the kernel is alive; on false both
        // outputs keep their old values.
        if (!d || !d->interface || !Live()) return false;
        physical = d->interface->GetPCPhysical();
        logical = d->interface->GetPC();
        return true;
    }
    bool SetProgramCounter(unsigned logical) override {
        Debugger* d = get();
        return d && d->interface && Live() && d->interface->SetPC(uint16_t(logical));
    }
    void ShowError(int id) override { displayError(id); }
    void AddWatch(const std::string& expression) override {
        if (Debugger* d = get()) d->AddWatch(expression);
    }
    bool Evaluate(std::string& text) override {
        Debugger* d = get();
        // The expression goes in and its value comes back in the same string, so a caller that
        // still needs the expression keeps a copy.
        return d && d->EvalExpression(text, 510);
    }
    std::string BreakText() override {
        Debugger* d = get();
        if (!d || !Debugging()) return std::string();
        int line = 0;
        unsigned address = 0;
        d->GetPCsourceName(line, address);
        char text[300];
        std::snprintf(text, sizeof text, "Break at %.5X", address);
        // Each longer text is formatted from this copy, because snprintf must not read from the
        // buffer it writes.
        std::string shown = text;
        if (d->currentFunction && !d->currentFunction->name.empty()) {
            // The C name, without the '_' (or '$') the compiler puts before it.
            const std::string& name = d->currentFunction->name;
            // Address 0x1A2 in function _main gives "Break at 001A2 in main ( )". A name of one
            // character is kept whole, so the shown name is never empty.
            std::size_t skip = name.size() > 1 && (name[0] == '_' || name[0] == '$') ? 1 : 0;
            std::snprintf(text, sizeof text, "%s in %s ( )", shown.c_str(), name.c_str() + skip);
            shown = text;
        } else if (const char* symbol = d->GetSymbol(address)) {
            std::snprintf(text, sizeof text, "%s - %s", shown.c_str(), symbol);
            shown = text;
        }
        return shown;
    }

private:
    static Debugger* get() { return Debugger::GetDebugger(); }
};

}  // namespace

void useDebuggerLibrary() {
    // A function-local static is built once and lives until exit, so repeated calls install the
    // same object.
    static DebuggerLink link;
    setEditorDebugLink(&link);
}
