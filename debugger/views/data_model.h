#pragma once
// What a memory view shows and does, apart from its window: lines of target memory from a top
// address as bytes with their characters, words, double words or floats, a cursor over the
// items, and the commands that change, fill and jump.
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/views/memory_rows_model.h"

class DataModel : public MemoryRowsModel {
public:
    static constexpr int kMaxLines = 80;
    static constexpr int kMaxColumns = 511;
    enum Format { kBytes = 0, kWords = 1, kDWords = 2, kFloats = 3 };

    explicit DataModel(Debugger* debugger);

    // The data area in characters: columns across, lines down (a partial last line counted).
    void SetGeometry(int columns, int lines, bool partialLine);
    void Layout();
    void SetFormat(int format);
    void ReadMemory(bool force);
    void Redraw(bool force) override;
    void ShowCursor(bool show, bool force);
    // A point in character cells of the data area (column, line).
    void PlaceCursor(int column, int line);
    bool OnKeyDown(int key, bool shift, bool ctrl) override;
    void Update();

    // Commands. ChangeData writes the items of the text at the cursor.
    void ChangeData(const std::string& text);
    void Goto(uint32_t address);
    void GotoCursor();
    // A memory breakpoint at the cursor: access 0x40 written, 0x20 read.
    void BreakAtCursor(int access);
    bool MemoryBreakpoints() const;

    void Restore(int32_t topAddress, int32_t format);
    void SetTop(uint32_t address, int cursorLine);

    // Display state.
    const std::vector<std::string>& Lines() const { return lines_; }
    int FormatIndex() const { return format_; }
    static const char* FormatName(int format);
    int BytesPerLine() const { return bytesPerLine_; }
    int ItemChars() const;
    int ItemBytes() const;
    // Width of the cursor cell in characters.
    int ItemWidth() const;
    int CursorColumn() const { return cursorColumn_; }
    int CursorLine() const { return cursorLine_; }
    // Column of the cursor item's text in the line.
    int CursorTextColumn() const;
    bool CursorShown() const { return cursorShown_; }
    int FullLines() const { return lineCount_ - (partialLine_ ? 1 : 0); }
    int Columns() const { return columns_; }

private:
    uint32_t Page() const;
    int LastItemColumn() const;
    void StepLine(bool down) override;
    void LimitTop() override;
    void ScrollToEnd(bool bottom) override;

    std::string linePrefixFormat_;
    uint32_t reportedCursor_;
    uint32_t readAddress_;
    int wantedSize_ = 0;
    std::vector<uint8_t> buffer_;
    bool dataValid_ = true;
    int cursorColumn_ = 9;
    int cursorLine_ = 0;
    int lastMouseColumn_ = 9;
    int lastMouseLine_ = 0;
    int columns_ = 60;
    int lineCount_ = 1;
    bool partialLine_ = false;
    int format_ = kBytes;
    int bytesPerLine_ = 4;
    std::vector<std::string> lines_;
    bool cursorShown_ = false;
};
