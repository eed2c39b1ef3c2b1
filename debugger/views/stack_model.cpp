/*
 * Lays out target memory as rows of words whose addresses fall by 2 from one row to the next.
 * Commands move topAddress_ or cursorRow_, ComputeCursorAddress derives the cursor's address from
 * the two, and Redraw reads memory and rebuilds the row texts. The read buffer runs the other way,
 * lowest address first, so row i takes element visibleRows_ - 1 - i. Redraw finishes through
 * ShowCursor, which renews the status text and signals the change.
 */
#include "debugger/views/stack_model.h"

#include <algorithm>
#include <cstdio>

#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/view_text.h"
#include "platform/ui/types.h"

StackModel::StackModel(Debugger* debugger)
    : MemoryRowsModel(debugger), lastReadAddress_(targetAddressFormat.physicalSize) {}

void StackModel::SetGeometry(int visibleRows, bool partialLastRow) {
    // The upper limit also keeps the fixed byte array in ReadStack large enough.
    visibleRows_ = std::clamp(visibleRows, 1, kMaxShownRows);
    partialLastRow_ = partialLastRow && visibleRows_ > 1;
    // When fewer rows fit, the cursor is pulled back onto the last full row.
    if (cursorRow_ > LastRow() - 1) cursorRow_ = std::max(0, LastRow() - 1);
}

void StackModel::StartAtSP() {
    if (!Live()) return;
    // With 24 rows the top is SP + 8, which puts the stack pointer on row 4, counted from 0.
    topAddress_ = Target()->GetSPPhysical() + static_cast<uint32_t>(visibleRows_ / 8) * 2 + 2;
}

void StackModel::LimitTop() {
    topAddress_ &= Mask();
    const uint32_t span = static_cast<uint32_t>(LastRow()) * 2;
    if (topAddress_ + span > Size()) topAddress_ = Size() - span;
    topAddress_ &= Mask();
}

void StackModel::ComputeCursorAddress() {
    const uint32_t span = static_cast<uint32_t>(LastRow()) * 2;
    uint32_t at = topAddress_ - static_cast<uint32_t>(cursorRow_) * 2;
    if ((at & Mask()) + span > Size()) at = Size() - span;
    cursorAddress_ = at & Mask();
}

void StackModel::Layout() {
    LimitTop();
    ComputeCursorAddress();
    Redraw(false);
}

void StackModel::ReadStack(bool force) {
    topAddress_ &= Mask();
    const int rows = visibleRows_;
    // An unforced read is skipped if the same rows are already held. The first one goes through,
    // since rowsRead_ starts at 0 and visibleRows_ is at least 1.
    if (!force && rows == rowsRead_ && topAddress_ == lastReadAddress_) return;
    if (rows != bufferRows_) {
        buffer_.assign(static_cast<size_t>(rows), 0);
        bufferRows_ = rows;
    }
    dataValid_ = true;
    rowsRead_ = rows;
    lastReadAddress_ = topAddress_;
    const uint32_t span = static_cast<uint32_t>(rows - 1) * 2;
    // The rows lie in memory without a break, so one block read serves. Ten rows from 0x1000 down
    // start at 0x0FEE and take 20 bytes.
    if (topAddress_ >= span && topAddress_ + 1 < Size()) {
        uint8_t bytes[2 * kMaxShownRows] = {};
        Target()->ReadBlock(topAddress_ - span, bytes, static_cast<uint32_t>(rows) * 2);
        // Words are stored in target memory with the low byte first.
        for (int i = 0; i < rows; ++i)
            buffer_[static_cast<size_t>(i)] =
                static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return;
    }
    // The rows wrap past address 0 (or the end of memory): word by word.
    uint32_t at = (topAddress_ - span) & Mask();
    for (int i = 0; i < rows; ++i) {
        buffer_[static_cast<size_t>(i)] = Target()->ReadWord(at);
        ++wordReads_;
        at = (at + 2) & Mask();
    }
}

void StackModel::Redraw(bool force) {
    if (!Live()) return;
    ReadStack(force);
    // Stays -1 when no row matches, as with a stack pointer outside the rows or an odd one under
    // an even top address.
    spRow_ = -1;
    const uint32_t sp = Target()->GetSPPhysical();
    shown_.assign(static_cast<size_t>(visibleRows_), ShownRow{});
    uint32_t address = topAddress_;
    for (int i = 0; i < visibleRows_; ++i) {
        if (i > 0) address = (address - 2) & Mask();
        ShownRow& row = shown_[static_cast<size_t>(i)];
        row.address = address;
        row.atSP = address == sp;
        if (row.atSP && spRow_ < 0) spRow_ = i;
        if (dataValid_) {
            char text[64];
            char format[32];
            // The target's own address format is spliced into the pattern; the doubled percent
            // sign leaves %04X for the word in the second call.
            std::snprintf(format, sizeof format, " %s  %%04X ", targetAddressFormat.addressFormat);
            std::snprintf(text, sizeof text, format, address,
                          buffer_[static_cast<size_t>(visibleRows_ - 1 - i)]);
            row.text = text;
        }
        row.text.resize(200, ' ');
    }
    ShowCursor(true);
}

void StackModel::ShowCursor(bool show) {
    cursorShown_ = show;
    if (!show) {
        status_.clear();
    } else {
        ComputeCursorAddress();
        status_ = cursorStatus(debugger_, cursorAddress_, false);
    }
    changed();
}

void StackModel::Update() {
    if (!Live()) return;
    const uint32_t sp = Target()->GetSPPhysical();
    const uint32_t third = static_cast<uint32_t>(visibleRows_ / 3) * 2;
    // The top stays put while the stack pointer is strictly inside the upper third, so small
    // pushes and pops do not scroll the rows. With 24 rows and the top at 0x1000, 0x0FF2 leaves it
    // alone, but 0x0FF0 moves it to 0x0FF8.
    if (!(sp < topAddress_ && sp > topAddress_ - third))
        topAddress_ = (sp + static_cast<uint32_t>(visibleRows_ / 8) * 2 + 2) & Mask();
    Redraw(true);
}

bool StackModel::OnKeyDown(int key, bool shift, bool ctrl) {
    const uint32_t before = topAddress_;
    const uint32_t span = static_cast<uint32_t>(LastRow()) * 2;
    switch (key) {
    case VK_PRIOR:
        if (ctrl) {
            topAddress_ = 0;
        } else {
            topAddress_ += shift ? 0x1000 : span;
            if (topAddress_ > Size()) topAddress_ = 0;
        }
        break;
    case VK_NEXT:
        if (ctrl)
            topAddress_ = Size() - span;
        else
            topAddress_ -= shift ? 0x1000 : span;
        LimitTop();
        break;
    case VK_END:
        if (ctrl) cursorRow_ = LastRow() - 1;
        break;
    case VK_HOME:
        if (ctrl) cursorRow_ = 0;
        break;
    case VK_UP:
        if (cursorRow_ >= LastRow() - 1) {
            topAddress_ -= 2;
            LimitTop();
        } else {
            ++cursorRow_;
        }
        break;
    case VK_DOWN:
        if (cursorRow_ == 0) {
            topAddress_ += 2;
            if (topAddress_ > Size()) topAddress_ = 0;
        } else {
            --cursorRow_;
        }
        break;
    // Key 0 forces a fresh read without moving anything.
    case 0: Redraw(true); return true;
    default: return false;
    }
    ComputeCursorAddress();
    // Only a moved top needs memory read again; a cursor move just renews the status.
    if (topAddress_ != before)
        Redraw(true);
    else
        ShowCursor(true);
    return true;
}

// The highest address is on the top row: a line down goes to lower addresses.
void StackModel::StepLine(bool down) { topAddress_ = down ? topAddress_ - 2 : topAddress_ + 2; }

void StackModel::ScrollToEnd(bool bottom) { OnKeyDown(bottom ? VK_END : VK_HOME, false, true); }

// A click on a partly visible last row goes to the last full row; a negative row is ignored.
void StackModel::ClickRow(int row) {
    if (row < 0) return;
    if (row >= LastRow()) row = LastRow() - 1;
    cursorRow_ = std::max(0, row);
    ComputeCursorAddress();
    ShowCursor(true);
}

void StackModel::ChangeData(const std::string& text) {
    if (!Live()) return;
    // A refused word does not end the change: the next items are still written.
    WriteItems(text, kTypeUInt, [this](uint32_t at, const value& v) -> uint32_t {
        Target()->WriteWord(at, static_cast<uint16_t>(v.v));
        return 2;
    });
}

void StackModel::Goto(uint32_t address) {
    const uint32_t before = topAddress_;
    cursorRow_ = 0;
    topAddress_ = address & Mask();
    ComputeCursorAddress();
    // Going to the address already on top does not force a read, so the buffered words may be used
    // again.
    Redraw(topAddress_ != before);
}

void StackModel::Restore(int32_t topAddress) {
    // -1 stands for no saved address and leaves the view as it is.
    if (topAddress == -1) return;
    topAddress_ = static_cast<uint32_t>(topAddress) & Mask();
    ComputeCursorAddress();
    Redraw(true);
}
