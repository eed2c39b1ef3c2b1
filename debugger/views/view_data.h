#pragma once
// A memory view: target memory as bytes with their characters, words, double words or floats,
// with a cursor over the items and commands that change, fill and jump, set memory-access
// breakpoints and load or save images. Several may be open: "Data", "Data 2", ...
#include <vector>

#include "debugger/views/data_model.h"
#include "debugger/views/text_rows_view.h"

class ViewData : public MemoryRowsView<DataModel> {
public:
    enum : int {
        kChange = 10000,
        kGoto = 10001,
        kGotoCursor = 10002,
        kFill = 10003,
        kBreakWritten = 10004,
        kBreakRead = 10005,
        kBytes = 10007,  // .. 10010 Floats
        kLoadBin = 10012,
        kLoadHex = 10013,
        kSaveBin = 10015,
        kSaveHex = 10016,
        kRefresh = 10017,
    };

    ViewData();
    ~ViewData() override;
    // The open memory views in order of construction; the first is the one OpenData brings
    // forward.
    static std::vector<ViewData*>& Views();
    static ViewData* First();
    static void Renumber();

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
    void CheckFormatItem();
    WTextColor text_, cursor_;
};
