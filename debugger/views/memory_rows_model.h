#pragma once
// What the memory and stack views' models share: the debugger and its target, the top address
// of the rows and the cursor's, the status text, the fill command and the scroll bar's codes.
#include <cstdint>
#include <functional>
#include <string>

class Debugger;
class TargetInterface;
struct value;

class MemoryRowsModel {
public:
    MemoryRowsModel(const MemoryRowsModel&) = delete;
    MemoryRowsModel& operator=(const MemoryRowsModel&) = delete;

    bool Live() const;
    virtual void Redraw(bool force) = 0;
    // Page Up/Down, End, Home and the arrows; false for another key.
    virtual bool OnKeyDown(int key, bool shift, bool ctrl) = 0;
    // The spring-loaded bar's codes: 0 and 1 a line up and down, 2 and 3 a page, 4 the thumb let
    // go (false), 5 the thumb dragged to `position`, 6 and 7 the ends.
    bool OnScroll(int code, int position);
    // "address, count, value" (false when fewer items were given or one failed).
    bool Fill(const std::string& text);

    uint32_t TopAddress() const { return topAddress_; }
    uint32_t CursorAddress() const { return cursorAddress_; }
    const std::string& StatusText() const { return status_; }

    std::function<void()> changed = [] {};

protected:
    explicit MemoryRowsModel(Debugger* debugger) : debugger_(debugger) {}
    virtual ~MemoryRowsModel() = default;

    TargetInterface* Target() const;
    uint32_t Mask() const;
    uint32_t Size() const;
    // Scrolling by a line moves the top (and the cursor) by StepLine, then LimitTop keeps the
    // rows inside memory; the ends are the view's own.
    virtual void StepLine(bool down) = 0;
    virtual void LimitTop() = 0;
    virtual void ScrollToEnd(bool bottom) = 0;
    // Change data: the items of the text, each converted to the type, written one after the
    // other from the cursor, which stays. `write` stores an item and gives the bytes it took, 0
    // when the write failed and the rest is dropped.
    void WriteItems(const std::string& text, unsigned type,
                    const std::function<uint32_t(uint32_t address, const value& item)>& write);

    Debugger* debugger_;
    uint32_t topAddress_ = 0;
    uint32_t cursorAddress_ = 0;
    std::string status_;

private:
    int32_t thumbAnchor_ = -1;
};
