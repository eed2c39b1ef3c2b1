#pragma once
// The stack view: 16-bit words of target memory around the stack pointer, highest address at
// the top, the stack-pointer row coloured; it follows the stack pointer when the target stops.
#include "debugger/views/stack_model.h"
#include "debugger/views/text_rows_view.h"

class ViewStack : public MemoryRowsView<StackModel> {
public:
    enum : int { kChange = 10000, kGoto = 10001, kFill = 10002, kRefresh = 10003 };

    ViewStack();
    ~ViewStack() override;
    static ViewStack* current;

    bool Create(WMDIParent* parent) override;
    void SaveState(FILE* desktop) override;
    void RestoreState(FILE* desktop) override;
    void ChangeData(int first = 0) override;
    void Command(int id) override;

protected:
    void PaintRows(WCanvas& canvas, int width, int height) override;
    void LayoutRows(int rows, bool partialLastRow, int columns) override;
    bool KeyPressed(int key, unsigned modifiers) override;
    void Clicked(WPoint p, bool right) override;
    void Activated(bool active) override;

private:
    WTextColor text_, sp_;
};
