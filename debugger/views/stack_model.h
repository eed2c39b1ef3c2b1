#pragma once
// What the stack view shows and does, apart from its window: 16-bit words of target memory from
// a top address downwards (the highest address on the top row), the stack-pointer row, a cursor
// over the words, and the commands that change or fill memory.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Debugger;
class TargetInterface;

class StackModel {
public:
    static constexpr int kMaxShownRows = 80;
    struct ShownRow {
        std::string text;
        uint32_t address = 0;
        bool atSP = false;
    };

    explicit StackModel(Debugger* debugger);

    bool Live() const;
    void SetGeometry(int visibleRows, bool partialLastRow);
    // The top address for a view just created: the stack pointer a little below the top.
    void StartAtSP();

    void Layout();
    void ReadStack(bool force);
    void Redraw(bool force);
    void ShowCursor(bool show);
    void Update();

    bool OnKeyDown(int key, bool shift, bool ctrl);
    bool OnScroll(int code, int position);
    void ClickRow(int row);

    // Commands: the text of Change data as items (each a word); Goto; Fill with the three items
    // address, count and value (false when fewer were given or one failed).
    void ChangeData(const std::string& text);
    void Goto(uint32_t address);
    bool Fill(const std::string& text);

    void Restore(int32_t topAddress);

    const std::vector<ShownRow>& Shown() const { return shown_; }
    uint32_t TopAddress() const { return topAddress_; }
    uint32_t CursorAddress() const { return cursorAddress_; }
    int CursorRow() const { return cursorRow_; }
    int SPRow() const { return spRow_; }
    int LastRow() const { return visibleRows_ - (partialLastRow_ ? 1 : 0); }
    int VisibleRows() const { return visibleRows_; }
    bool CursorShown() const { return cursorShown_; }
    const std::string& StatusText() const { return status_; }
    // Words read one at a time since construction (reads that wrap past address 0).
    int WordReads() const { return wordReads_; }

    std::function<void()> changed = [] {};

private:
    TargetInterface* Target() const;
    uint32_t Mask() const;
    uint32_t Size() const;
    void Clamp();
    void ComputeCursorAddress();

    Debugger* debugger_;
    uint32_t topAddress_ = 0;
    uint32_t cursorAddress_ = 0;
    uint32_t lastReadAddress_;
    int32_t thumbAnchor_ = -1;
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
    std::string status_;
    int wordReads_ = 0;
};
