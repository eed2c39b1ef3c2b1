#pragma once
// The disassembly view: target memory as instructions with the program's source lines and
// labels, the program-counter and breakpoint rows coloured, a cursor row, the run and step
// buttons and a popup of breakpoint, run-to, set-PC, assemble and go-to commands.
#include "debugger/views/assembly_model.h"
#include "debugger/views/text_rows_view.h"

class ViewAssembly : public ModelRowsView<AssemblyModel> {
public:
    // Popup commands and toolbar buttons.
    enum : int {
        kToggleBreakpoint = 10000,
        kRunToHere = 10001,
        kGotoPC = 10002,
        kSetPC = 10003,
        kBackStep = 10004,
        kChange = 10006,
        kGoto = 10007,
        kSaveDisassembly = 10008,
        kRefresh = 10009,
        kStop = 100,
        kRun = 101,
        kStepInto = 102,
        kStepOver = 103,
        kRunToEnd = 104,
        kRunToCaller = 105,
        kRunToCursor = 106,
        kRunToAddress = 107,
        kOpenRegisters = 109,
        kOpenData = 110,
        kOpenStack = 111,
    };

    ViewAssembly();
    ~ViewAssembly() override;
    // The one disassembly view, or null.
    static ViewAssembly* current;

    bool Create(WMDIParent* parent) override;
    void Update() override;
    void SaveState(FILE* desktop) override;
    void RestoreState(FILE* desktop) override;

    void ShowPC();
    void Refresh();
    void TrackAddress(unsigned address);
    void GrayRunFunctions(bool running, bool canStop);
    // Asks for instructions until one assembles (or Cancel); first: a typed character.
    void ChangeCode(int first = 0);
    void Command(int id) override;

protected:
    void PaintRows(WCanvas& canvas, int width, int height) override;
    void LayoutRows(int rows, bool partialLastRow, int columns) override;
    bool KeyPressed(int key, unsigned modifiers) override;
    void TypedChange(int first) override { ChangeCode(first); }
    void Clicked(WPoint p, bool right) override;
    void DoubleClicked(WPoint) override { Command(kToggleBreakpoint); }
    void Activated(bool active) override;

private:
    WTextColor text_, breakpoint_, pc_, source_, pcBreakpoint_;
    bool keepPage_ = false;
};
