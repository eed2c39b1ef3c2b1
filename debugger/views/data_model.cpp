/*
 * Turns a stretch of target memory into text lines and maps a character cell back to a target
 * address. SetGeometry and SetFormat settle the bytes per line and the wanted buffer size; Redraw
 * has ReadMemory fill the buffer from the top address, formats it, and lets ShowCursor derive the
 * cursor address and status text. Keys, jumps and Restore change the top address or cursor and end
 * in the same calls. Cursor columns count from 9, the first item of a line, whatever the width of
 * the address before it. Geometry must be set before the first redraw, because the wanted size
 * starts at 0.
 */
#include "debugger/views/data_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "debugger/core/breakpoints.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/view_text.h"
#include "platform/ui/types.h"

namespace {

// For one item: its bytes in memory, the columns from one item to the next, and the columns the
// cursor covers, which leave out the separating blank.
struct FormatInfo {
    const char* name;
    int bytes, chars, width;
};
// Indexed by the Format values, so the order here must match that enum.
const FormatInfo kFormats[] = {
    {"Bytes", 1, 3, 2}, {"Words", 2, 5, 4}, {"DWords", 4, 9, 8}, {"Floats", 4, 13, 12}};

}  // namespace

// Both remembered addresses start at the physical size, just past the last address, so the first
// comparison with a real address finds a difference.
DataModel::DataModel(Debugger* debugger)
    : MemoryRowsModel(debugger),
      reportedCursor_(targetAddressFormat.physicalSize),
      readAddress_(targetAddressFormat.physicalSize) {
    char format[32];
    std::snprintf(format, sizeof format, " %s  ", targetAddressFormat.addressFormat);
    linePrefixFormat_ = format;
}

// Counts full lines only, so paging does not skip the line that was partly visible.
uint32_t DataModel::Page() const {
    return static_cast<uint32_t>(FullLines()) * static_cast<uint32_t>(bytesPerLine_);
}
const char* DataModel::FormatName(int format) { return kFormats[std::clamp(format, 0, 3)].name; }
int DataModel::ItemChars() const { return kFormats[format_].chars; }
int DataModel::ItemBytes() const { return kFormats[format_].bytes; }
int DataModel::ItemWidth() const { return kFormats[format_].width; }
// With 16 bytes per line shown as bytes this is (16 - 1) * 3 + 9 = 54.
int DataModel::LastItemColumn() const {
    return (bytesPerLine_ / ItemBytes() - 1) * ItemChars() + 9;
}
// Printing to a null buffer only measures the prefix. With an eight-digit address it is 11
// characters long, so cursor column 12, the second byte, lies at text column 11 + 3 = 14.
int DataModel::CursorTextColumn() const {
    return static_cast<int>(std::snprintf(nullptr, 0, linePrefixFormat_.c_str(), 0u)) +
           (cursorColumn_ - 9);
}

void DataModel::SetGeometry(int columns, int lines, bool partialLine) {
    columns_ = std::clamp(columns, 1, kMaxColumns);
    lineCount_ = std::clamp(lines, 1, kMaxLines);
    // A single line is never treated as partial, which keeps FullLines at 1 or more.
    partialLine_ = partialLine && lineCount_ > 1;
    // Bytes per line and the buffer follow the new size.
    SetFormat(format_);
}

void DataModel::Layout() {
    SetFormat(format_);
    if (topAddress_ + Page() > Size()) topAddress_ = Size() - Page();
    Redraw(false);
}

// Fits as many items as the width allows, then rounds down to a multiple of 4 bytes with 4 as the
// minimum. At 80 columns bytes give 70 / 4 = 17, cut to 16, and words give 14 * 2 = 28. No memory
// is read here; a changed wanted size makes the next ReadMemory refill the buffer. The last point
// passed to PlaceCursor is snapped again because the item grid has changed.
void DataModel::SetFormat(int format) {
    format_ = std::clamp(format, 0, 3);
    const int c = columns_;
    int b;
    switch (format_) {
    case kBytes: b = (c - 10) / 4; break;
    case kWords: b = ((c - 8) / 5) * 2; break;
    case kDWords: b = ((c - 8) / 9) * 4; break;
    default: b = ((c - 8) / 12) * 4; break;
    }
    bytesPerLine_ = std::max(4, b - b % 4);
    wantedSize_ = bytesPerLine_ * lineCount_;
    PlaceCursor(lastMouseColumn_, lastMouseLine_);
}

void DataModel::ReadMemory(bool force) {
    topAddress_ &= Mask();
    // Without force, the buffer is reused while both the top address and the size are unchanged.
    if (!force && topAddress_ == readAddress_ && static_cast<int>(buffer_.size()) == wantedSize_)
        return;
    if (static_cast<int>(buffer_.size()) != wantedSize_)
        buffer_.resize(static_cast<size_t>(wantedSize_));
    dataValid_ = true;
    readAddress_ = topAddress_;
    const uint32_t count = static_cast<uint32_t>(wantedSize_) & 0xFFFF;
    // A read that passes the end of memory continues at address 0. With a size of 0x10000, a top
    // of 0xFFF0 and 64 bytes wanted, 16 come from the top and 48 from 0.
    const uint32_t first = std::min(count, Size() - topAddress_);
    Target()->ReadBlock(topAddress_, buffer_.data(), first);
    if (first < count) Target()->ReadBlock(0, buffer_.data() + first, count - first);
}

void DataModel::Redraw(bool force) {
    if (!Live()) return;
    ReadMemory(force);
    lines_.assign(static_cast<size_t>(lineCount_), std::string());
    const int b = ItemBytes();
    for (int i = 0; i < lineCount_; ++i) {
        const uint32_t a = (topAddress_ + static_cast<uint32_t>(i * bytesPerLine_)) & Mask();
        std::string text;
        if (dataValid_) {
            char cell[64];
            std::snprintf(cell, sizeof cell, linePrefixFormat_.c_str(), a);
            text = cell;
            const uint8_t* p = buffer_.data() + static_cast<size_t>(i * bytesPerLine_);
            if (format_ == kBytes) {
                for (int k = 0; k < bytesPerLine_; ++k) {
                    std::snprintf(cell, sizeof cell, "%02X ", p[k]);
                    text += cell;
                }
                text += ' ';
                for (int k = 0; k < bytesPerLine_; ++k) {
                    // The high bit is dropped, so 0xC1 shows as A; control codes become blanks to
                    // keep one column per byte.
                    const char ch = static_cast<char>(p[k] & 0x7F);
                    text += (ch >= 0x20 && ch < 0x7F) ? ch : ' ';
                }
            } else {
                for (int k = 0; k < bytesPerLine_; k += b) {
                    uint32_t v = 0;
                    // Items are assembled low byte first, whatever the host's byte order: the
                    // bytes 34 12 show as the word 1234.
                    for (int j = 0; j < b; ++j) v |= static_cast<uint32_t>(p[k + j]) << (8 * j);
                    if (format_ == kWords) {
                        std::snprintf(cell, sizeof cell, "%04X ", v);
                    } else if (format_ == kDWords) {
                        std::snprintf(cell, sizeof cell, "%08X ", v);
                    } else {
                        float f;
                        std::memcpy(&f, &v, 4);
                        std::snprintf(cell, sizeof cell, "%-12G ", static_cast<double>(f));
                    }
                    text += cell;
                }
            }
            text += ' ';
        }
        // Pads or cuts each line to the same length, one character more than the columns.
        text.resize(static_cast<size_t>(columns_ + 1), ' ');
        lines_[static_cast<size_t>(i)] = text;
    }
    ShowCursor(true, force);
    changed();
}

void DataModel::ShowCursor(bool show, bool force) {
    cursorShown_ = show;
    if (!show) {
        status_.clear();
        changed();
        return;
    }
    const int c = ItemChars(), b = ItemBytes();
    cursorAddress_ =
        (static_cast<uint32_t>(((cursorColumn_ - 9) / c) + (cursorLine_ * bytesPerLine_) / b) *
             static_cast<uint32_t>(b) +
         topAddress_) &
        Mask();
    // The address is updated even when an unchanged one ends the call early, without new status
    // text or a repaint.
    if (!force && cursorAddress_ == reportedCursor_) return;
    reportedCursor_ = cursorAddress_;
    status_ = cursorStatus(debugger_, cursorAddress_, true);
    changed();
}

// Remembers the raw point for SetFormat, then snaps it to the start of an item: in byte format
// column 14 becomes 12. Points left of the items take the first one, points beyond them the last,
// and a partial last line is replaced by the last full one. A negative line is remembered but does
// not move the cursor.
void DataModel::PlaceCursor(int column, int line) {
    lastMouseColumn_ = column;
    lastMouseLine_ = line;
    if (line < 0) return;
    cursorColumn_ = column;
    cursorLine_ = std::min(line, std::max(0, FullLines() - 1));
    const int c = ItemChars();
    if (cursorColumn_ < 10)
        cursorColumn_ = 9;
    else if ((cursorColumn_ - 9) / c >= bytesPerLine_ / ItemBytes() - 1)
        cursorColumn_ = LastItemColumn();
    else
        cursorColumn_ -= (cursorColumn_ - 9) % c;
    ShowCursor(true, true);
}

// Keeps the last full page within memory, so scrolling down stops there instead of wrapping.
void DataModel::LimitTop() {
    if (topAddress_ + Page() > Size()) topAddress_ = Size() - Page();
}

bool DataModel::OnKeyDown(int key, bool shift, bool ctrl) {
    const uint32_t before = topAddress_;
    const int c = ItemChars();
    const int v = FullLines();
    const uint32_t page = Page();
    // The comparison comes before the subtraction because the address is unsigned: going up 0x1000
    // from 0x800 must stop at 0, not wrap to a huge address.
    const auto up = [&](uint32_t by) { topAddress_ = topAddress_ < by ? 0 : topAddress_ - by; };
    const auto down = [&](uint32_t by) {
        topAddress_ += by;
        LimitTop();
    };
    // The cursor moves within the page first; only at its edge does the memory scroll by one line.
    const auto lineUp = [&] {
        if (cursorLine_ == 0)
            up(static_cast<uint32_t>(bytesPerLine_));
        else
            --cursorLine_;
    };
    const auto lineDown = [&] {
        if (cursorLine_ >= v - 1)
            down(static_cast<uint32_t>(bytesPerLine_));
        else
            ++cursorLine_;
    };
    switch (key) {
    case VK_PRIOR:
        if (ctrl) {
            topAddress_ = 0;
            cursorColumn_ = 9;
        } else {
            up(shift ? 0x1000 : page);
        }
        break;
    case VK_NEXT:
        if (ctrl) {
            topAddress_ = Size() - page;
            cursorColumn_ = 9;
        } else {
            down(shift ? 0x1000 : page);
        }
        break;
    case VK_END:
        if (ctrl)
            cursorLine_ = v - 1;
        else
            cursorColumn_ = LastItemColumn();
        break;
    case VK_HOME:
        if (ctrl)
            cursorLine_ = 0;
        else
            cursorColumn_ = 9;
        break;
    case VK_LEFT:
        // Moving left from the first item goes to the last item of the line above, and moving
        // right from the last item mirrors this.
        if (cursorColumn_ <= 9) {
            cursorColumn_ = LastItemColumn();
            lineUp();
        } else {
            cursorColumn_ -= c;
        }
        break;
    case VK_UP: lineUp(); break;
    case VK_RIGHT:
        if (cursorColumn_ >= LastItemColumn()) {
            cursorColumn_ = 9;
            lineDown();
        } else {
            cursorColumn_ += c;
        }
        break;
    case VK_DOWN: lineDown(); break;
    default: return false;
    }
    // Memory is read again only when the top moved; the cursor is reported in either case.
    if (topAddress_ != before) Redraw(true);
    ShowCursor(true, true);
    return true;
}

void DataModel::StepLine(bool down) {
    if (down) {
        if (cursorLine_ < FullLines() - 1) ++cursorLine_;
        topAddress_ += static_cast<uint32_t>(bytesPerLine_);
    } else {
        if (cursorLine_ > 0) --cursorLine_;
        topAddress_ = (topAddress_ - static_cast<uint32_t>(bytesPerLine_)) & Mask();
    }
}

// Reuses the Ctrl+Page keys, so the cursor column also returns to the first item.
void DataModel::ScrollToEnd(bool bottom) { OnKeyDown(bottom ? VK_NEXT : VK_PRIOR, false, true); }

void DataModel::Update() {
    if (Live()) Redraw(true);
}

void DataModel::ChangeData(const std::string& text) {
    if (!Live()) return;
    const bool bcd = isBcdFloat();
    const unsigned type = format_ == kBytes    ? kTypeUChar
                          : format_ == kWords  ? kTypeUInt
                          : format_ == kDWords ? kTypeULong
                          : bcd                ? kTypeBcd
                                               : kTypeFloat;
    // The callback writes one item and answers how many bytes it took, or 0 when the target
    // reports failure; the write calls answer true for failure.
    WriteItems(text, type, [&](uint32_t at, const value& v) -> uint32_t {
        bool failed;
        uint32_t step;
        // An item carrying text is written as its characters in any format and advances by its
        // length.
        if (!v.text.empty()) {
            failed = Target()->WriteBlock(at, reinterpret_cast<const uint8_t*>(v.text.data()),
                                          static_cast<uint32_t>(v.text.size()));
            step = static_cast<uint32_t>(v.text.size());
        } else if (format_ == kBytes) {
            failed = Target()->WriteByte(at, static_cast<uint8_t>(v.v));
            step = 1;
        } else if (format_ == kWords) {
            failed = Target()->WriteWord(at, static_cast<uint16_t>(v.v));
            step = 2;
        } else if (format_ == kDWords) {
            failed = Target()->WriteLong(at, v.v);
            step = 4;
        } else if (bcd) {
            failed = Target()->WriteBlock(at, v.bytes, 8);
            step = 8;
        } else {
            uint8_t bytes[4];
            std::memcpy(bytes, &v.f, 4);
            failed = Target()->WriteBlock(at, bytes, 4);
            step = 4;
        }
        return failed ? 0 : step;
    });
    debugger_->Update(0x802d);
}

// Unlike the scrolling keys, this does not limit the top to the last page, so a jump near the end
// of memory shows lines that continue from address 0. A top that has not moved lets Redraw reuse
// the buffer, yet the cursor is still reported because its line or column may have changed.
void DataModel::SetTop(uint32_t address, int cursorLine) {
    const uint32_t before = topAddress_;
    topAddress_ = address & Mask();
    cursorLine_ = std::clamp(cursorLine, 0, std::max(0, FullLines() - 1));
    cursorColumn_ = 9;
    Redraw(topAddress_ != before);
    ShowCursor(true, true);
}

void DataModel::Goto(uint32_t address) { SetTop(address, 0); }
void DataModel::GotoCursor() { SetTop(cursorAddress_, 0); }

bool DataModel::MemoryBreakpoints() const { return Target() && Target()->isEmulator; }

void DataModel::BreakAtCursor(int access) { new Breakpoint(cursorAddress_, access, 0); }

// A top address of -1 or a format outside 0 to 3 leaves the current value in place. The format is
// set before the redraw so that the read uses its buffer size.
void DataModel::Restore(int32_t topAddress, int32_t format) {
    if (topAddress != -1) topAddress_ = static_cast<uint32_t>(topAddress) & Mask();
    if (format >= 0 && format <= 3) SetFormat(format);
    Redraw(true);
}
