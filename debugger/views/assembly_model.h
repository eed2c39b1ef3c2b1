#pragma once
// What the disassembly view shows and does, apart from its window: a buffer of 200 rows
// disassembled from a physical start address (with a row for each C source line and label when
// debug information is loaded), the page of rows shown, the cursor row, the program-counter and
// breakpoint colours of each shown row and the commands that act on the target. The window
// (ViewAssembly) paints the rows and feeds keys, the scroll bar and the mouse in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Debugger;
class TargetInterface;

class AssemblyModel {
public:
    static constexpr int kRows = 200;
    static constexpr int kRowTextWidth = 200;
    static constexpr int kMaxShownRows = 80;

    struct Row {
        bool isInstruction = true;
        uint32_t address = 0;
        std::string text;
    };
    // How a shown row is coloured (the view's colour keys).
    enum Role { kText, kSource, kPC, kBreakpoint, kPCBreakpoint };
    struct ShownRow {
        std::string text;  // padded with blanks to the row text width
        Role role = kText;
        uint32_t address = 0;
    };

    explicit AssemblyModel(Debugger* debugger);

    // The debugger is connected and its target kernel alive.
    bool Live() const;

    // Geometry from the window: rows that fit (a partly visible last row counted) and columns.
    void SetGeometry(int visibleRows, bool partialLastRow, int visibleColumns);

    void FillLines();
    void Locate(uint32_t address);
    void ShowAddress(uint32_t address, bool atTop);
    void ScrollRows(int n);
    void FixWrap();
    void Redraw();
    // Places the cursor bar; updates the status text (forced: even when the address is the
    // one reported last).
    void ShowCursor(bool show, bool force);

    // The view's refresh, its tracking of the program counter while stopped and while running.
    void Update();
    void ShowPC();
    void Refresh();

    // Keys (WKey codes) and the scroll bar's codes 0-7 with the drag position.
    void OnKeyDown(int key, bool shift, bool ctrl);
    bool OnScroll(int code, int position);
    // A click at a row of the text area (row from the top, negative ignored).
    void ClickRow(int row);

    // Commands. ChangeCode answers 0 when the bytes were written (or the write was refused),
    // 512 when the text is no instruction.
    void ToggleBreakpoint();
    void RunToHere();
    void GotoPC();
    // 0 done, 578 when the new PC would cross into or out of the XPC window.
    int SetPCHere();
    int ChangeCode(const std::string& text);
    void Goto(uint32_t address);
    void BackStep();

    // The first of the two desktop words is the top address, the second the cursor row.
    void Restore(int32_t topAddress, int32_t cursorRow);

    // State the window shows and tests read.
    const std::vector<Row>& Rows() const { return rows_; }
    const std::vector<ShownRow>& Shown() const { return shown_; }
    int TopRow() const { return topRow_; }
    int CursorRow() const { return cursorRow_; }
    uint32_t CursorAddress() const;
    uint32_t TopAddress() const { return topAddress_; }
    uint32_t BufferStart() const { return bufferStart_; }
    int PCRow() const { return pcRow_; }
    bool CursorShown() const { return cursorShown_; }
    // The cursor bar's colour as red, green, blue.
    uint32_t CursorColour() const { return cursorColour_; }
    const std::string& StatusText() const { return status_; }
    bool BufferValid() const { return bufferValid_; }
    int VisibleRows() const { return visibleRows_; }
    int LastRow() const { return visibleRows_ - (partialLastRow_ ? 1 : 0) - 1; }
    // Rebuilt rows since construction (tests see whether a fill rebuilt them).
    int Fills() const { return fills_; }

    // Whether the view is the active MDI child (toggle breakpoint acts only then).
    std::function<bool()> isActive = [] { return true; };
    // The text of a source line from the IDE (null when it cannot give it).
    std::function<const char*(const std::string& path, int line)> sourceLine;
    // Called after the rows shown changed, so that the window repaints.
    std::function<void()> changed = [] {};

private:
    TargetInterface* Target() const;
    uint32_t MaxLength() const;
    uint32_t Mask() const;
    uint32_t Size() const;
    bool SourceState() const;
    bool ReadMemory(uint32_t start, uint8_t* out, uint32_t count) const;
    bool SourceLineText(int module, int line, std::string& text);
    void SetTopAddressFromRow();
    void ScrollBy(int n) { ScrollRows(n); }

    Debugger* debugger_;
    uint32_t bufferStart_ = 0;
    uint32_t lastRowAddress_;
    uint32_t topAddress_ = 0;
    uint32_t readAddress_;
    uint32_t reportedCursor_;
    bool sourceShown_ = false;
    bool forceFill_ = true;
    int topRow_ = 0;
    int pcRow_ = -1;
    std::vector<Row> rows_;
    bool showPC_ = true;
    bool bufferValid_ = false;
    std::vector<uint8_t> cache_;
    int instructionRows_ = 0;
    int cursorRow_ = 0;
    int visibleRows_ = 1;
    int visibleColumns_ = 80;
    bool partialLastRow_ = false;
    int32_t thumbAnchor_ = -1;
    std::vector<ShownRow> shown_;
    bool cursorShown_ = false;
    uint32_t cursorColour_ = 0;
    std::string status_;
    int fills_ = 0;
};
