#pragma once
// What the stack view shows and does, apart from its window: 16-bit words of target memory from
// a top address downwards (the highest address on the top row), the stack-pointer row, a cursor
// over the words, and the commands that change or fill memory.
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/views/memory_rows_model.h"

class StackModel : public MemoryRowsModel {
public:
    static constexpr int kMaxShownRows = 80;
    struct ShownRow {
        std::string text;
        uint32_t address = 0;
        bool atSP = false;
    };

    explicit StackModel(Debugger* debugger);

    void SetGeometry(int visibleRows, bool partialLastRow);
    // The top address for a view just created: the stack pointer a little below the top.
    void StartAtSP();

    void Layout();
    void ReadStack(bool force);
    void Redraw(bool force) override;
    void ShowCursor(bool show);
    void Update();

    bool OnKeyDown(int key, bool shift, bool ctrl) override;
    void ClickRow(int row);

    // Commands: the text of Change data as items (each a word); Goto.
    void ChangeData(const std::string& text);
    void Goto(uint32_t address);

    void Restore(int32_t topAddress);

    const std::vector<ShownRow>& Shown() const { return shown_; }
    int CursorRow() const { return cursorRow_; }
    int SPRow() const { return spRow_; }
    int LastRow() const { return visibleRows_ - (partialLastRow_ ? 1 : 0); }
    int VisibleRows() const { return visibleRows_; }
    bool CursorShown() const { return cursorShown_; }
    // Words read one at a time since construction (reads that wrap past address 0).
    int WordReads() const { return wordReads_; }

private:
    void StepLine(bool down) override;
    // Keeps the last rows inside memory, then masks.
    void LimitTop() override;
    void ScrollToEnd(bool bottom) override;
    void ComputeCursorAddress();

    uint32_t lastReadAddress_;
    int bufferRows_ = 0;
    int rowsRead_ = 0;
    std::vector<uint16_t> buffer_;
    bool dataValid_ = true;
    int spRow_ = -1;
    int cursorRow_ = 0;
    int visibleRows_ = 1;
    bool partialLastRow_ = false;
    bool cursorShown_ = false;
    std::vector<ShownRow> shown_;
    int wordReads_ = 0;
};
