/*
 * Turns two byte images of the target's registers into lines of text and sends edits back through
 * the same tables. Each table entry gives a field's place in the image, from which values are
 * assembled low byte first. An edit changes the current image in place and then calls
 * WriteRegisters to pass it on. Change marks come from comparing the current image with the
 * previous one. Selecting in one column pair clears the other, so at most one of the two selected
 * rows is not negative.
 */
#include "debugger/views/register_model.h"

#include <algorithm>
#include <cstdio>

#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/view_text.h"
#include "platform/ui/types.h"

namespace {

// The bytes 34 12 read with size 2 give 0x1234. A null image reads as 0, and bytes past the fourth
// are ignored.
uint32_t readImage(const uint8_t* image, uint32_t offset, uint32_t size) {
    if (!image) return 0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < size && i < 4; ++i)
        v |= static_cast<uint32_t>(image[offset + i]) << (8 * i);
    return v;
}

// Size 4 is handled apart because shifting a 32-bit value by 32 is undefined. Size 2 gives 0xFFFF.
uint32_t sizeMask(uint32_t size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }

}  // namespace

RegisterModel::RegisterModel(Debugger* debugger) : debugger_(debugger) {
    if (TargetInterface* t = Target()) {
        registerCount_ = t->registerCount;
        // The longer table sets the number of lines; Lines fills the shorter one up with blanks.
        // Without a target both counts stay 0.
        rows_ = std::max(t->registerCount, t->flagCount);
    }
}

bool RegisterModel::Live() const { return debuggerLive(debugger_); }

TargetInterface* RegisterModel::Target() const {
    return debugger_ ? debugger_->interface : nullptr;
}

int RegisterModel::FlagCount() const { return Target() ? Target()->flagCount : 0; }

uint32_t RegisterModel::RegisterValue(int row) const {
    const RegisterEntry& e = Target()->registerTable[row];
    return readImage(currentRegisters, e.offset, e.size);
}

uint32_t RegisterModel::PreviousValue(int row) const {
    const RegisterEntry& e = Target()->registerTable[row];
    return readImage(previousRegisters, e.offset, e.size);
}

// The mask applies after the shift, so a flag may be more than one bit wide.
int RegisterModel::FlagValue(int row) const {
    const FlagEntry& f = Target()->flagTable[row];
    if (!currentRegisters) return 0;
    return static_cast<int>((currentRegisters[f.offset] >> f.shift) & f.mask);
}

std::vector<RegisterModel::Line> RegisterModel::Lines(bool highlight) const {
    std::vector<Line> lines(static_cast<size_t>(rows_));
    TargetInterface* t = Target();
    if (!t) return lines;
    const bool running = debugger_->running.load();
    for (int i = 0; i < rows_; ++i) {
        Line& line = lines[static_cast<size_t>(i)];
        char text[32];
        if (i < registerCount_) {
            const RegisterEntry& e = t->registerTable[i];
            std::snprintf(text, sizeof text, " %-7.7s", e.name);
            line.name = text;
            const uint32_t v = RegisterValue(i);
            // Each form is eleven characters wide whatever the size. While the target runs,
            // question marks replace the digits and snprintf ignores the surplus arguments.
            if (e.size == 1)
                std::snprintf(text, sizeof text, running ? " ??        " : " %02X        ", v);
            else if (e.size == 2)
                std::snprintf(text, sizeof text, running ? " ????      " : " %04X      ", v);
            else
                std::snprintf(text, sizeof text, running ? " ???? ???? " : " %04X %04X ", v >> 16,
                              v & 0xFFFF);
            line.value = text;
            line.valueChanged = v != PreviousValue(i);
            line.selected = highlight && i == selectedRegister_;
        } else {
            line.name = std::string(11, ' ');
            line.value = std::string(11, ' ');
        }
        if (i < t->flagCount) {
            std::snprintf(text, sizeof text, " %-4.4s", t->flagTable[i].name);
            line.flagName = text;
            const FlagEntry& f = t->flagTable[i];
            const int v = FlagValue(i);
            // Without a previous image the flag is compared with itself, so it is not marked as
            // changed.
            const int before =
                previousRegisters
                    ? static_cast<int>((previousRegisters[f.offset] >> f.shift) & f.mask)
                    : v;
            std::snprintf(text, sizeof text, running ? " ?    " : " %d    ", v);
            line.flagValue = text;
            line.flagChanged = v != before;
            line.flagSelected = highlight && i == selectedFlag_;
        } else {
            line.flagName = std::string(5, ' ');
            line.flagValue = std::string(6, ' ');
        }
    }
    return lines;
}

RegisterModel::Column RegisterModel::Selected() const {
    if (selectedRegister_ >= 0) return kRegister;
    if (selectedFlag_ >= 0) return kFlag;
    return kNone;
}

void RegisterModel::SelectRegister(int row) {
    selectedFlag_ = -1;
    selectedRegister_ = row;
}

void RegisterModel::SelectFlag(int row) {
    selectedRegister_ = -1;
    selectedFlag_ = row;
}

void RegisterModel::SelectAt(int column, int line) {
    const int row = line - 1;
    selectedRegister_ = selectedFlag_ = -1;
    if (row < 0 || row >= rows_) return;
    if (column >= 5 && column <= 15)
        selectedRegister_ = row;
    else if (column >= 20)
        selectedFlag_ = row;
}

bool RegisterModel::OnKeyDown(int key) {
    const Column c = Selected();
    // With nothing selected this refers to the flag row, so every case tests c before it writes.
    // The keys count as handled even then.
    int& row = c == kRegister ? selectedRegister_ : selectedFlag_;
    const int count = c == kRegister ? registerCount_ : FlagCount();
    switch (key) {
    case VK_HOME:
        if (c != kNone) row = 0;
        return true;
    case VK_END:
        if (c != kNone) row = count - 1;
        return true;
    case VK_UP:
        // The selection wraps: with 12 registers, Up on row 0 goes to row 11.
        if (c != kNone) row = row <= 0 ? count - 1 : row - 1;
        return true;
    case VK_DOWN:
        if (c != kNone) row = row >= count - 1 ? 0 : row + 1;
        return true;
    case VK_LEFT:
    case VK_RIGHT:
        // With two column pairs, both keys do the same: they switch to the other pair and keep the
        // row number.
        if (c == kRegister)
            SelectFlag(selectedRegister_);
        else if (c == kFlag)
            SelectRegister(selectedFlag_);
        return true;
    default: return false;
    }
}

// The reverse of readImage. It alters the image only; the caller must follow with WriteRegisters.
void RegisterModel::Store(int row, uint32_t v) {
    const RegisterEntry& e = Target()->registerTable[row];
    for (uint32_t i = 0; i < e.size && i < 4; ++i)
        currentRegisters[e.offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool RegisterModel::ChangeRegister(const std::string& text) {
    // True here means there is nothing to ask again about, not that a register was written.
    if (selectedRegister_ < 0 || selectedRegister_ >= registerCount_ || !Target()) return true;
    const char* cursor = text.c_str();
    bool end = false;
    const RegisterEntry& e = Target()->registerTable[selectedRegister_];
    const unsigned type = e.size == 1 ? kTypeUChar : e.size == 2 ? kTypeUInt : kTypeULong;
    value v = evaluateExpression(cursor, type, end);
    if (end) return false;
    // Excess high bits are dropped: 0x12345 for a two-byte register is stored as 0x2345.
    Store(selectedRegister_, v.v & sizeMask(e.size));
    Target()->WriteRegisters();
    debugger_->Update(0x2d);
    if (selectedRegister_ == Target()->pcIndex || selectedRegister_ == Target()->spIndex)
        debugger_->Update(0x40);
    return true;
}

void RegisterModel::SetSelected(uint32_t v, bool relative) {
    if (selectedRegister_ < 0 || selectedRegister_ >= registerCount_ || !Target()) return;
    const RegisterEntry& e = Target()->registerTable[selectedRegister_];
    // A decrement adds 0xFFFFFFFF and relies on unsigned wrap-around; the mask below then turns a
    // one-byte 00 into FF.
    if (relative) v += RegisterValue(selectedRegister_);
    Store(selectedRegister_, v & sizeMask(e.size));
    Target()->WriteRegisters();
    if (selectedRegister_ == Target()->pcIndex || selectedRegister_ == Target()->spIndex)
        debugger_->Update(0x40);
    debugger_->Update(0x8f);
}

void RegisterModel::ToggleFlag() {
    if (selectedFlag_ < 0 || selectedFlag_ >= FlagCount() || !Target()) return;
    const FlagEntry& f = Target()->flagTable[selectedFlag_];
    uint8_t& byte = currentRegisters[f.offset];
    const uint32_t field = ((byte >> f.shift) & f.mask);
    // Counts up within the mask: a one-bit flag flips, while a mask of 3 steps 0, 1, 2, 3 and back
    // to 0. The other bits of the byte are kept.
    const uint32_t next = (field + 1) & f.mask;
    byte = static_cast<uint8_t>((byte & ~(f.mask << f.shift)) | (next << f.shift));
    Target()->WriteRegisters();
}

void RegisterModel::RefreshRegisters() {
    if (Target()) Target()->ReadRegisters();
}
