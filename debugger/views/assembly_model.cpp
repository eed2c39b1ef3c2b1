/*
 * Turns target memory into the rows of a disassembly view, with source lines and labels between
 * the instructions, and handles its cursor, scrolling and commands. FillLines decodes kRows rows
 * from bufferStart_; topRow_ picks the page within them, and Redraw copies that page into shown_
 * with its marks. Moves within the buffer just change topRow_, while moves beyond it set
 * bufferStart_ and fill again. Addresses wrap at the end of memory, and FixWrap pulls back a page
 * that runs across it.
 */
#include "debugger/views/assembly_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "debugger/core/breakpoints.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/view_text.h"
#include "platform/ui/types.h"

namespace {

constexpr uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16);
}
constexpr uint32_t kCursorPlain = rgb(80, 128, 200);
constexpr uint32_t kCursorOnPC = rgb(80, 128, 100);
constexpr uint32_t kCursorOnPCBreakpoint = rgb(128, 0, 0);

// The row text is a blank, the address, the code bytes, the mnemonic and the operands, each followed by
// blanks; the branch or call target is the operand after the comma, or the only operand.
void replaceTarget(std::string& text, const char* name) {
    // Skips address, code bytes and mnemonic. Operands "nz,1234" become "nz," and the name, while
    // "1234" alone is replaced whole. A row without operands stays as it is.
    size_t at = text.find_first_not_of(' ');
    for (int field = 0; field < 3 && at != std::string::npos; ++field) {
        at = text.find(' ', at);
        if (at != std::string::npos) at = text.find_first_not_of(' ', at);
    }
    if (at == std::string::npos) return;
    const size_t comma = text.find(',', at);
    text = text.substr(0, comma == std::string::npos ? at : comma + 1) + name;
}

}  // namespace

// physicalSize lies one past the last address, so it matches no row: the first fill reads memory
// and the first ShowCursor reports.
AssemblyModel::AssemblyModel(Debugger* debugger)
    : debugger_(debugger),
      lastRowAddress_(targetAddressFormat.physicalSize),
      readAddress_(targetAddressFormat.physicalSize),
      reportedCursor_(targetAddressFormat.physicalSize),
      rows_(kRows) {}

bool AssemblyModel::Live() const { return debuggerLive(debugger_); }

TargetInterface* AssemblyModel::Target() const { return debugger_->interface; }
uint32_t AssemblyModel::MaxLength() const {
    return static_cast<uint32_t>(targetAddressFormat.instructionWindow);
}
uint32_t AssemblyModel::Mask() const { return targetAddressFormat.physicalMask; }
uint32_t AssemblyModel::Size() const { return targetAddressFormat.physicalSize; }

bool AssemblyModel::SourceState() const {
    return debugger_->connected.load() && debugger_->debugInfoLoaded.load() && debugger_->debugInfo;
}

void AssemblyModel::SetGeometry(int visibleRows, bool partialLastRow, int visibleColumns) {
    visibleRows_ = std::clamp(visibleRows, 1, kMaxShownRows);
    partialLastRow_ = partialLastRow && visibleRows_ > 1;
    visibleColumns_ = std::clamp(visibleColumns, 1, kRowTextWidth - 2);
    if (cursorRow_ > LastRow()) cursorRow_ = LastRow();
}

// Memory reads that pass the end of memory go on at address 0, as the rows do.
bool AssemblyModel::ReadMemory(uint32_t start, uint8_t* out, uint32_t count) const {
    // With the default size, 6 bytes from 0xFFFFE are read as 2 there and 4 from address 0.
    uint32_t first = std::min(count, Size() - (start & Mask()));
    bool failed = Target()->ReadBlock(start & Mask(), out, first);
    if (first < count) failed = Target()->ReadBlock(0, out + first, count - first) || failed;
    return failed;
}

// ---- the row buffer --------------------------------------------------------------------------

void AssemblyModel::FillLines() {
    if (!Live()) return;
    const uint32_t count = MaxLength() * kRows;
    const bool sourceState = SourceState();
    // With the same start and source state the bytes are read again, and the rows are decoded
    // afresh only if one has changed. New symbols over unchanged bytes need forceFill_ to show.
    if (!forceFill_ && bufferStart_ == readAddress_ && sourceShown_ == sourceState &&
        cache_.size() == count) {
        std::vector<uint8_t> scratch(count);
        ReadMemory(bufferStart_, scratch.data(), count);
        if (scratch == cache_) return;
        cache_ = std::move(scratch);
    } else {
        cache_.assign(count, 0);
        ReadMemory(bufferStart_, cache_.data(), count);
        sourceShown_ = sourceState;
    }
    forceFill_ = false;
    instructionRows_ = 0;
    readAddress_ = bufferStart_;
    ++fills_;
    DebugInfo* info = sourceShown_ ? debugger_->debugInfo.get() : nullptr;
    uint32_t offset = 0;  // into the cache, unmasked
    bool previousWasInstruction = true;
    for (Row& row : rows_) {
        row.text.clear();
        row.isInstruction = true;
        row.address = (bufferStart_ + offset) & Mask();
        lastRowAddress_ = row.address;
        // A source or label row uses up no bytes, so the next row has the same address. The flag
        // makes that next row the instruction; without it the same source line would fill the rest
        // of the buffer.
        if (previousWasInstruction && info) {
            int module = -1, line = -1;
            std::string text;
            if (info->lines.LineOfAddress(row.address, module, line) == 2 &&
                SourceLineText(module, line, text)) {
                char number[16];
                std::snprintf(number, sizeof number, "%5d", line);
                // The number takes columns 1 to 5 of the 20 blanks in front of the source text.
                text.replace(1, 5, number, 5);
                row.text = text;
                row.isInstruction = false;
            } else {
                // Starts at 1 so that a lookup that leaves it untouched does not pass for an exact
                // match; a symbol counts only at offset 0.
                unsigned symbolOffset = 1;
                const char* name = info->globals.SymbolText(row.address, symbolOffset);
                if (name && symbolOffset == 0) {
                    row.text = std::string(20, ' ') + name;
                    row.isInstruction = false;
                }
            }
            if (!row.isInstruction) {
                previousWasInstruction = false;
                continue;
            }
        }
        previousWasInstruction = true;
        char text[132] = {};
        InstructionInfo decoded;
        // Near the end of the cache the code is padded with zeros: with 3 bytes left, the other 13
        // are 0 and nothing past the cache is copied.
        uint32_t available = count - std::min(count, offset);
        uint8_t code[16] = {};
        std::memcpy(code, cache_.data() + std::min(count, offset),
                    std::min<uint32_t>(available, sizeof code));
        int length = Target()->Disassemble(code, text, sizeof text, row.address, &decoded);
        row.text = text;
        if ((decoded.kind == Call || decoded.kind == Branch) && info) {
            const char* name = info->fileStatics.NameAt(decoded.value);
            if (!name) name = info->globals.NameNear(decoded.value, nullptr);
            if (name) replaceTarget(row.text, name);
        }
        // At least one byte, so that code the disassembler cannot size still moves the buffer on.
        offset += static_cast<uint32_t>(std::max(length, 1));
        ++instructionRows_;
    }
    if (topRow_ < 0 || topRow_ >= kRows) topRow_ = 0;
    bufferValid_ = true;
}

// Answers false for a missing path, a missing line or a blank one, and FillLines then looks for a
// label instead. After the 20 leading blanks, at most 214 characters of source remain.
bool AssemblyModel::SourceLineText(int module, int line, std::string& text) {
    if (!sourceLine || !debugger_->debugInfo) return false;
    std::string path;
    debugger_->debugInfo->modules.GetSourcePath(static_cast<uint32_t>(module), path);
    if (path.empty()) return false;
    const char* source = sourceLine(path, line);
    if (!source) return false;
    std::string s = source;
    size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    size_t last = s.find_last_not_of(" \t\r\n");
    s = s.substr(first, last - first + 1);
    std::replace(s.begin(), s.end(), '\t', ' ');
    text = std::string(20, ' ') + s;
    if (text.size() > 234) text.resize(234);
    return true;
}

void AssemblyModel::SetTopAddressFromRow() {
    topRow_ = std::clamp(topRow_, 0, kRows - 1);
    topAddress_ = rows_[static_cast<size_t>(topRow_)].address;
}

// Brings the row of an address onto the page. The search by halves needs ascending rows; when none
// starts at the address, it steps down byte by byte to the instruction that holds it: with rows at
// 0x100 and 0x103, 0x104 ends at 0x103. An address outside the usable part of the buffer gets a
// new buffer.
void AssemblyModel::Locate(uint32_t address) {
    if (!bufferValid_) return;
    FillLines();
    const int lastStart = kRows - visibleRows_;
    uint32_t wanted = address;
    while (wanted >= rows_[0].address && wanted <= rows_[static_cast<size_t>(lastStart)].address) {
        int low = 0, high = kRows - 1, found = -1;
        while (low <= high) {
            int mid = (low + high) / 2;
            int32_t diff = static_cast<int32_t>(rows_[static_cast<size_t>(mid)].address - wanted);
            if (diff == 0) {
                found = mid;
                // The first row of that address: a source or label row above its instruction.
                while (found > 0 && rows_[static_cast<size_t>(found - 1)].address == wanted)
                    --found;
                break;
            }
            if (diff < 0)
                low = mid + 1;
            else
                high = mid - 1;
        }
        if (found >= 0) {
            // On the shown page (and not in its last four rows) the page stays.
            if (found < topRow_ || found > topRow_ + visibleRows_ - 4)
                topRow_ = std::max(0, std::min(found, lastStart));
            SetTopAddressFromRow();
            return;
        }
        if (high < 0) {
            topRow_ = 0;
            SetTopAddressFromRow();
            return;
        }
        // Stepping below 0 would wrap the unsigned address.
        if (wanted == 0) break;
        --wanted;  // the instruction that holds the address
    }
    // Decoding starts a little before the address, 36 bytes at the default window of 6, so that
    // rows can show above it; near 0 it starts at 0.
    const uint32_t back = 6 * MaxLength();
    bufferStart_ = address > back ? address - back : 0;
    FillLines();
    int j = 0;
    while (j < kRows && rows_[static_cast<size_t>(j)].address <= address) ++j;
    // j is the first row past the address, so the instruction sits at j - 1. With j at 14 the top
    // row becomes 9, leaving four rows above it; with j from 1 to 4 the instruction itself comes
    // to the top.
    if (j > 4) j -= 4;
    if (j > 0) j -= 1;
    topRow_ = std::min(j, lastStart);
    SetTopAddressFromRow();
}

// With atTop the buffer is decoded from the very address, which then heads the first row even if
// it lies inside an instruction. Otherwise an address well inside the buffer goes to Locate, and a
// far one gets a new buffer.
void AssemblyModel::ShowAddress(uint32_t address, bool atTop) {
    if (atTop) {
        address &= Mask();
        if (address != bufferStart_ || topRow_ != 0 || !bufferValid_) {
            forceFill_ = true;
            topRow_ = 0;
            bufferStart_ = topAddress_ = address;
            FillLines();
            Redraw();
        }
        return;
    }
    address &= Mask();
    const uint32_t page = static_cast<uint32_t>(visibleRows_) * MaxLength();
    // Testing lastRowAddress_ against page first keeps the subtraction from going under 0.
    if (bufferValid_ && address >= bufferStart_ && lastRowAddress_ >= page &&
        address <= lastRowAddress_ - page) {
        Locate(address);
        Redraw();
        return;
    }
    const uint32_t lastStart = Size() - page;
    topRow_ = 0;
    // Too close to the end for a full page: the buffer starts one page before it, at 0xFFF88 for
    // 20 rows of 6 bytes. Rows past the end have wrapped to low addresses, and the test against
    // lastStart passes over them.
    if (address > lastStart) {
        bufferStart_ = lastStart;
        forceFill_ = true;
        FillLines();
        for (int i = 0; i < kRows; ++i)
            if (rows_[static_cast<size_t>(i)].address <= address &&
                rows_[static_cast<size_t>(i)].address >= lastStart)
                topRow_ = i;
        topRow_ = std::min(topRow_, kRows - visibleRows_);
    } else {
        bufferStart_ = address;
        forceFill_ = true;
        FillLines();
    }
    SetTopAddressFromRow();
    Redraw();
}

void AssemblyModel::ScrollRows(int n) {
    if (!bufferValid_) return;
    const int oldTop = topRow_;
    topRow_ += n;
    bool wentUp = false;
    if (topRow_ < 0 || topRow_ + visibleRows_ > kRows - 1) {
        // Going up past the buffer, earlier bytes are decoded and the old start is looked up in
        // the new rows. From topRow_ 2, scrolling by -5 gives before = -3; if the old start is now
        // row 30, the top becomes 27. A buffer already at address 0 stops at row 0.
        if (n < 1 && topRow_ < 0) {
            wentUp = true;
            const int before = topRow_;  // rows above the old buffer start still to show
            const uint32_t old = bufferStart_;
            const uint32_t back = static_cast<uint32_t>(visibleRows_) * MaxLength();
            bufferStart_ = old < back ? 0 : old - back;
            topRow_ = 0;
            FillLines();
            int at = 0;
            while (at < kRows - 1 && rows_[static_cast<size_t>(at)].address < old &&
                   rows_[static_cast<size_t>(at)].address >= bufferStart_)
                ++at;
            while (at > 0 && rows_[static_cast<size_t>(at - 1)].address == old) --at;
            topRow_ = std::max(0, at + before);
        } else {
            // Going down, the old top address starts a new buffer, and the page then begins n rows
            // into it.
            const uint32_t oldTopAddress = rows_[static_cast<size_t>(oldTop)].address;
            ShowAddress(oldTopAddress, true);
            topRow_ = std::clamp(n, 0, kRows - visibleRows_);
        }
    }
    topRow_ = std::clamp(topRow_, 0, kRows - visibleRows_);
    if (wentUp && rows_[static_cast<size_t>(topRow_ + visibleRows_)].address <
                      rows_[static_cast<size_t>(topRow_)].address) {
        ShowAddress(0, true);
        return;
    }
    FixWrap();
    SetTopAddressFromRow();
    Redraw();
}

// A row below the page with a lower address than the top row shows that the page crosses the end
// of memory. After loading the last page, i seeks the first wrapped row, which may begin a few
// bytes past 0 when an instruction spans the end. With i at 30 and 20 visible rows the top becomes
// 10, or 11 with a partial last row.
void AssemblyModel::FixWrap() {
    if (!bufferValid_) return;
    const int end = std::min(topRow_ + visibleRows_, kRows - 1);
    if (rows_[static_cast<size_t>(end)].address >= rows_[static_cast<size_t>(topRow_)].address)
        return;
    const uint32_t page = static_cast<uint32_t>(visibleRows_) * MaxLength();
    ShowAddress((Size() - page) & Mask(), true);
    int i = topRow_;
    while (i < kRows - 1 - visibleRows_ && rows_[static_cast<size_t>(i)].address >= MaxLength())
        ++i;
    topRow_ = std::max(0, i - visibleRows_ + (partialLastRow_ ? 1 : 0));
    SetTopAddressFromRow();
    Redraw();
}

// ---- drawing ---------------------------------------------------------------------------------

void AssemblyModel::Redraw() {
    if (!Live() || !bufferValid_) return;
    const uint32_t pc = Target()->GetPCPhysical();
    topRow_ = std::clamp(topRow_, 0, kRows - visibleRows_);
    shown_.assign(static_cast<size_t>(visibleRows_), ShownRow{});
    cursorColour_ = kCursorPlain;
    pcRow_ = -1;
    for (int i = 0; i < visibleRows_; ++i) {
        const Row& row = rows_[static_cast<size_t>(topRow_ + i)];
        ShownRow& out = shown_[static_cast<size_t>(i)];
        out.role = kText;
        out.address = row.address;
        bool atPC = false;
        // A source or label row shares its address with the instruction below, so the marks go to
        // the instruction alone.
        if (!row.isInstruction) {
            out.role = kSource;
        } else if (row.address == pc) {
            atPC = true;
            if (showPC_) {
                out.role = kPC;
                // Row -1, set by ShowPC, asks for the cursor to land on the program counter; this
                // must come before the colour test.
                if (cursorRow_ == -1) cursorRow_ = i;
                if (i == cursorRow_) cursorColour_ = kCursorOnPC;
                pcRow_ = i;
            }
        }
        if (row.isInstruction && Breakpoint::FindAtAddress(row.address)) {
            out.role = out.role == kPC ? kPCBreakpoint : kBreakpoint;
            if (i == cursorRow_ && atPC) cursorColour_ = kCursorOnPCBreakpoint;
        }
        out.text = row.text.substr(0, kRowTextWidth);
        out.text.resize(kRowTextWidth, ' ');
    }
    if (cursorRow_ > LastRow()) cursorRow_ = LastRow();
    ShowCursor(true, false);
    changed();
}

uint32_t AssemblyModel::CursorAddress() const {
    int index = std::clamp(topRow_ + std::max(cursorRow_, 0), 0, kRows - 1);
    return rows_[static_cast<size_t>(index)].address;
}

// Recomputes the status text only when the cursor's address has changed, unless forced, as
// ClickRow does.
void AssemblyModel::ShowCursor(bool show, bool force) {
    cursorShown_ = show;
    if (!show) return;
    const uint32_t at = CursorAddress();
    if (!force && at == reportedCursor_) return;
    reportedCursor_ = at;
    status_ = cursorStatus(debugger_, at, true);
    changed();
}

void AssemblyModel::Update() {
    if (!Live()) return;
    forceFill_ = true;
    FillLines();
    Redraw();
}

void AssemblyModel::ShowPC() {
    if (!Live()) return;
    showPC_ = true;
    // Locate does nothing without a valid buffer, so one is filled from the program counter first.
    if (!bufferValid_) {
        bufferStart_ = Target()->GetPCPhysical();
        forceFill_ = true;
        FillLines();
    }
    Locate(Target()->GetPCPhysical());
    cursorRow_ = -1;
    Redraw();
}

void AssemblyModel::Refresh() {
    showPC_ = false;
    Redraw();
}

// ---- keys, scroll bar and mouse --------------------------------------------------------------

void AssemblyModel::OnKeyDown(int key, bool shift, bool ctrl) {
    const int last = LastRow();
    switch (key) {
    case VK_PRIOR:
        if (ctrl)
            ShowAddress(0, true);
        else if (shift)
            ShowAddress(topAddress_ < 0x400 ? 0 : topAddress_ - 0x400, true);
        else
            ScrollBy(-last);
        break;
    case VK_NEXT:
        // With Shift the view moves 0x400 bytes: down from 0xFFF00 wraps to 0x300, while up from
        // 0x300 stops at 0.
        if (shift)
            ShowAddress((topAddress_ + 0x400) & Mask(), true);
        else
            ScrollBy(last);
        break;
    case VK_END:
        if (ctrl)
            ShowAddress((Size() - static_cast<uint32_t>(visibleRows_) * MaxLength()) & Mask(),
                        false);
        cursorRow_ = last;
        break;
    case VK_HOME:
        if (ctrl) ShowAddress(0, true);
        cursorRow_ = 0;
        break;
    case VK_UP:
        if (cursorRow_ <= 0)
            ScrollBy(-1);
        else
            --cursorRow_;
        break;
    case VK_DOWN:
        if (cursorRow_ >= last)
            ScrollBy(1);
        else
            ++cursorRow_;
        break;
    case 0: break;
    default: return;
    }
    ShowCursor(true, false);
    changed();
}

bool AssemblyModel::OnScroll(int code, int position) {
    switch (code) {
    case 0:
        // The cursor goes against the scroll to stay on its instruction.
        if (cursorRow_ < LastRow()) ++cursorRow_;
        ScrollBy(-1);
        break;
    case 1:
        if (cursorRow_ > 0) --cursorRow_;
        ScrollBy(1);
        break;
    case 2: OnKeyDown(VK_PRIOR, false, false); break;
    case 3: OnKeyDown(VK_NEXT, false, false); break;
    case 4: thumbAnchor_ = -1; return false;
    case 5: {
        // The first position of a drag fixes the anchor, so later ones are measured from it and
        // not from a top that has moved; code 4 ends the drag.
        if (thumbAnchor_ == -1) thumbAnchor_ = static_cast<int32_t>(topAddress_);
        ShowAddress(dragAddress(static_cast<uint32_t>(thumbAnchor_), position, Size() - 1, 512),
                    true);
        break;
    }
    case 6: OnKeyDown(VK_HOME, false, true); break;
    case 7: OnKeyDown(VK_END, false, true); break;
    default: return false;
    }
    return true;
}

void AssemblyModel::ClickRow(int row) {
    if (row < 0) return;
    cursorRow_ = std::min(row, LastRow());
    ShowCursor(true, true);
}

// ---- commands --------------------------------------------------------------------------------

void AssemblyModel::ToggleBreakpoint() {
    // ResumeTarget has to follow on both paths, so an inactive view skips the toggle and does not
    // return early.
    debugger_->PauseTarget();
    if (isActive()) {
        Breakpoint::ToggleAtAddress(CursorAddress());
        Redraw();
    }
    debugger_->ResumeTarget();
}

void AssemblyModel::RunToHere() { debugger_->RunTo(static_cast<unsigned>(CursorAddress())); }

void AssemblyModel::GotoPC() {
    if (!Live()) return;
    ShowAddress(Target()->GetPCPhysical(), true);
    FixWrap();
    debugger_->TrackSource();
}

// Adds the cursor's physical distance from the program counter to the 16-bit PC, and accepts the
// result only on the same side of 0xE000. From 0xE100, 0x200 further gives 0xE300, but 0x2000
// further gives 0x10100 and answers 578. A result below 0 wraps to a huge value and is refused
// too.
int AssemblyModel::SetPCHere() {
    if (!bufferValid_ || !Live()) return 0;
    const uint16_t pc = Target()->GetPC();
    const uint32_t newPC =
        static_cast<uint32_t>(pc) + (CursorAddress() - Target()->GetPCPhysical());
    const bool inWindow = pc >= 0xE000;
    const bool ok = inWindow ? (newPC >= 0xE000 && newPC <= 0xFFFF) : newPC < 0xE000;
    if (!ok) return 578;
    Target()->SetPC(static_cast<uint16_t>(newPC & 0xFFFF));
    debugger_->Update(0x2);
    ShowPC();
    debugger_->TrackSource();
    return 0;
}

// Assembles at the cursor and moves it one row down, so repeated calls enter code in sequence.
// Text that is empty or does not assemble answers 512. Update comes before the move, because the
// new instruction may differ in length and shift the rows.
int AssemblyModel::ChangeCode(const std::string& text) {
    if (!Live()) return 0;
    uint8_t bytes[32] = {};
    const uint32_t at = CursorAddress();
    int length = text.empty() ? 0 : Target()->Assemble(text.c_str(), bytes, at);
    if (length <= 0) return 512;
    if (Target()->WriteBlock(at, bytes, static_cast<uint32_t>(length))) return 0;
    debugger_->Update(0x802d);
    Update();
    if (cursorRow_ >= LastRow())
        ScrollBy(1);
    else
        ++cursorRow_;
    ShowCursor(true, false);
    changed();
    return 0;
}

void AssemblyModel::Goto(uint32_t address) {
    ShowAddress(address, true);
    FixWrap();
}

void AssemblyModel::BackStep() { debugger_->BackStep(); }

// A value of -1 leaves that part of the position as it is.
void AssemblyModel::Restore(int32_t topAddress, int32_t cursorRow) {
    if (topAddress != -1) bufferStart_ = topAddress_ = static_cast<uint32_t>(topAddress) & Mask();
    if (cursorRow != -1) cursorRow_ = cursorRow;
    topRow_ = 0;
    forceFill_ = true;
    FillLines();
    Redraw();
}
