#include "debugger/core/debug_views.h"

#include <atomic>

#include "debugger/core/watch_list.h"

namespace {

// Stands in until the views register: the engine runs with no window open.
class NoViews final : public DebugViews {
public:
    void UpdateAll(uint32_t) override {}
    void CloseAll() override {}
    void HideAll() override {}
    void MinimizeAll(bool) override {}
    void PostToView(ViewSlot, intptr_t) override {}
    DebugWindow* Open(ViewSlot, FILE*) override { return nullptr; }
    DebugWindow* OpenAnother(ViewSlot, FILE*) override { return nullptr; }
    bool DataViewOpen() const override { return false; }
    DebugWindow* OpenPrintf() override { return nullptr; }
    void ClosePrintf() override {}
    int AssemblyZOrder() const override { return -1; }
    void GrayRunFunctions(bool, bool) override {}
    void ShowPCInAssembly(bool) override {}
    void TrackAddressInAssembly(unsigned) override {}
    int TerminalPort() const override { return -1; }
    void EnableTerminalPort(int, bool) override {}
    bool AskAddress(WWindow*, unsigned&, const std::string&, const std::string&) override {
        return false;
    }
    // The session keeps the watch though no view shows it.
    void AddWatch(const std::string& expression) override { WatchList::Add(expression); }
};

class NoOutput final : public ProgramOutput {
public:
    void Deliver(Debugger&, uint8_t) override {}
    void Stopped() override {}
    void Loaded() override {}
};

NoViews noViews;
NoOutput noOutput;
// Constant-initialised, so that a registration from another file's static initialiser holds
// whatever the order of initialisation; atomic, as the monitor thread reads them.
constinit std::atomic<DebugViews*> views{nullptr};
constinit std::atomic<ProgramOutput*> output{nullptr};
constinit std::atomic<SourceMarks*> marks{nullptr};

}  // namespace

void registerDebugViews(DebugViews* v) { views = v; }
void registerProgramOutput(ProgramOutput* o) { output = o; }
void registerSourceMarks(SourceMarks* m) { marks = m; }

DebugViews& debugViews() {
    DebugViews* v = views.load();
    return v ? *v : noViews;
}
ProgramOutput& programOutput() {
    ProgramOutput* o = output.load();
    return o ? *o : noOutput;
}
SourceMarks* sourceMarks() { return marks.load(); }
