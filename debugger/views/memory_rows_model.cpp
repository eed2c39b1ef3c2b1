/*
 * Turns scroll bar codes into moves of the top address and writes parsed text to target memory,
 * either item by item from the cursor or as one filled range. OnScroll leaves line steps, page
 * moves and the ends to the derived model's overrides, and reports a change after a drag. The
 * address limits come from the global targetAddressFormat.
 */
#include "debugger/views/memory_rows_model.h"

#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/view_text.h"
#include "platform/ui/types.h"

bool MemoryRowsModel::Live() const { return debuggerLive(debugger_); }

TargetInterface* MemoryRowsModel::Target() const { return debugger_->interface; }

uint32_t MemoryRowsModel::Mask() const { return targetAddressFormat.physicalMask; }
uint32_t MemoryRowsModel::Size() const { return targetAddressFormat.physicalSize; }

bool MemoryRowsModel::OnScroll(int code, int position) {
    switch (code) {
    case 0:
    case 1:
        StepLine(code == 1);
        LimitTop();
        Redraw(true);
        break;
    case 2: OnKeyDown(VK_PRIOR, false, false); break;
    case 3: OnKeyDown(VK_NEXT, false, false); break;
    case 4: thumbAnchor_ = -1; return false;
    case 5: {
        // The anchor is the top address at the first drag message and stays until code 4 resets it
        // to -1. Taken anew each time, it would make dragAddress start from a top that has already
        // moved.
        if (thumbAnchor_ == -1) thumbAnchor_ = static_cast<int32_t>(topAddress_);
        topAddress_ = dragAddress(static_cast<uint32_t>(thumbAnchor_), position, Size(), 511);
        LimitTop();
        Redraw(true);
        status_ = cursorStatus(debugger_, topAddress_, false);
        changed();
        break;
    }
    case 6:
    case 7: ScrollToEnd(code == 7); break;
    default: return false;
    }
    return true;
}

void MemoryRowsModel::WriteItems(
    const std::string& text, unsigned type,
    const std::function<uint32_t(uint32_t address, const value& item)>& write) {
    const uint32_t start = cursorAddress_;
    const char* cursor = text.c_str();
    bool end = false;
    uint32_t at = start;
    for (;;) {
        value v = evaluateExpression(cursor, type, end);
        if (end) break;
        const uint32_t step = write(at, v);
        if (step == 0) break;
        // The mask wraps the address at the end of memory: with a mask of 0xFFFFF, a two-byte item
        // at 0xFFFFF is followed by one at 0x00001.
        at = (at + step) & Mask();
    }
    // The callback may move the cursor while it stores an item, so the starting position is put
    // back.
    cursorAddress_ = start;
}

bool MemoryRowsModel::Fill(const std::string& text) {
    if (!Live()) return false;
    const char* cursor = text.c_str();
    bool end = false;
    // Once at the end, evaluateExpression stays there: one test after the three will do.
    value address = evaluateExpression(cursor, kTypeULong, end);
    value count = evaluateExpression(cursor, kTypeULong, end);
    value byte = evaluateExpression(cursor, kTypeUChar, end);
    if (end) return false;
    Target()->FillMemory(address.v, count.v, static_cast<uint8_t>(byte.v));
    debugger_->Update(0x2d);
    Redraw(true);
    return true;
}
