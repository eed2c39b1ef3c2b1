/*
 * Draws the editor's text on a canvas, turns mouse positions into cursor and block changes, and
 * splits the text into printed pages. Painting goes row by row from the top, each row cut into
 * pieces by colour and selection, and the gutter comes last. Positions exist as character indexes
 * in a line and as display columns with tabs expanded; blocks use columns. The cursor line may
 * hold changes in lineBuffer_ that the store lacks, so painting can read that buffer instead.
 * Printing needs PreparePrint first, which fills the page table PrintPage reads.
 */
#include "editor/painted_editor.h"

#include "common/folders.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/ui/printer.h"

// Each byte becomes one visible character, so the result has as many cells as the input: control
// characters turn into a point, a tab into a single blank. Bytes from 0x80 up are taken as code
// points of the same number and written as two bytes of UTF-8: 0xE9 becomes 0xC3 0xA9.
std::string displayText(const char* text, int length) {
    std::string out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        unsigned char c = text[i];
        if (c < 0x20 || c == 0x7F) {
            out += char(c == '\t' ? ' ' : '.');
        } else if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

WEditor::WEditor(int memoryKB, const char* fileName, int noLoad)
    : CVMEditor(memoryKB, fileName, noLoad) {}
WEditor::~WEditor() = default;

void WEditor::SetFontAndColors(const WFont& font, WColor text, WColor background,
                               WColor selectionText, WColor selectionBackground) {
    font_ = font;
    text_ = text;
    background_ = background;
    selectionText_ = selectionText;
    selectionBack_ = selectionBackground;
    Update(0x24, 1);
}

void WEditor::MeasureFont(WCanvas& canvas) {
    canvas.SetFont(font_);
    WTextMetrics m = canvas.GetTextMetrics();
    // Ten letters are measured and the tenth rounded up, so 75 pixels give a cell of 8. The lower
    // limit of 1 keeps the divisions by charWidth and rowHeight valid.
    charWidth = std::max(1, (canvas.TextWidth("MMMMMMMMMM") + 9) / 10);
    rowHeight = std::max(1, m.height + m.externalLeading);
}

void WEditor::ShareStore(WEditor* other) {
    if (!other || other == this || !other->store_ || other->store_ == store_) return;
    if (store_) {
        if (store_->detachView(this)) delete store_;
        store_ = nullptr;
    }
    // The other view's changed line goes to the store before this view reads from it.
    other->CommitLine();
    store_ = other->store_;
    lineCount_ = other->lineCount_;
    displayColumn_ = other->displayColumn_;
    cursorLine_ = other->cursorLine_;
    charIndex_ = other->charIndex_;
    lineModified_ = false;
    options = other->options;
    matching = other->matching;
    tabSize = other->tabSize;
    indentSize = other->indentSize;
    rightMargin = other->rightMargin;
    store_->attachView(this);
    Update(kUpdateCursor, 1);
}

void WEditor::Resize(int width, int height) {
    int oldWidth = viewWidth;
    viewPixelWidth_ = width;
    viewWidth = std::max(1, (width - gutterWidth) / charWidth + 1);
    viewHeight = std::max(1, height / rowHeight + 1);
    if (oldWidth != viewWidth && (options & kWindowWrap)) {
        // A margin of 1024 makes CheckMargin wrap at the window's edge, which is why a change of
        // width calls for a new layout.
        rightMargin = 1024;
        ReformatAll();
        Update(kUpdateAll, 1);
    }
}

int WEditor::CheckMargin(const char* text, int length, int index, int column, int* wrapIndex) {
    if (rightMargin < 1024) return CVMEditor::CheckMargin(text, length, index, column, wrapIndex);
    // Wraps three columns before the edge: 800 pixels less a gutter of 20 at 8 a character hold 97
    // whole columns, so room is 94. The result is 0 before that column, 1 on it and 2 past it.
    int room = std::max(1, (viewPixelWidth_ - gutterWidth) / charWidth - 3);
    int r = column < room ? 0 : column == room ? 1 : 2;
    if (wrapIndex) *wrapIndex = ColumnToIndex(room, text, length);
    return r;
}

std::string WEditor::StatusText() const {
    char buffer[64];
    char wrap = (options & kWordWrap) ? ((options & kReflow) ? 'W' : 'w') : '-';
    std::snprintf(buffer, sizeof buffer, "%ld:%d %c %c%d %c%d %c %c", cursorLine_,
                  displayColumn_ + 1, (options & kAutoIndent) ? 'A' : '-', wrap, rightMargin,
                  (options & kRealTabs) ? 'H' : 'S', tabSize, (options & kKeepTrailing) ? 'T' : '-',
                  store_ ? store_->swapState() : '-');
    return buffer;
}

bool WEditor::IsInBlock(int column, long line, bool oneLine) const {
    if (!HasBlock()) return false;
    if (oneLine)
        return blockStartLine == line && blockEndLine == line && column >= blockStartColumn &&
               column < blockEndColumn;
    // The start column belongs to the block, the end column does not: columns 3 to 7 on one line
    // hold 3, 4, 5 and 6. Lines strictly between the two ends lie in it at any column.
    if (line < blockStartLine || line > blockEndLine) return false;
    if (line == blockStartLine && column < blockStartColumn) return false;
    if (line == blockEndLine && column >= blockEndColumn) return false;
    return true;
}

void WEditor::paintRow(WCanvas& canvas, long line, int y, int width, bool useBuffer,
                       bool highlighted) {
    std::string t;
    if (line == cursorLine_ && useBuffer)
        t.assign(lineBuffer_, lineLength_);
    else
        t = lineText(line);
    // Selection columns on this row.
    int selFrom = -1, selTo = -1;
    long bs = blockStartLine, be = blockEndLine;
    int bsc = blockStartColumn, bec = blockEndColumn;
    // A found text is shown as a selection from the cursor's column and, on its own line, takes
    // the place of the block.
    if (foundLine == line && findSettings().findText[0]) {
        bs = be = line;
        bsc = displayColumn_;
        bec = bsc + int(strnlen(findSettings().findText, 80));
    }
    if (bs && be && line >= bs && line <= be && !(bs == be && bsc == bec)) {
        selFrom = line == bs ? bsc : 0;
        // 4096 stands for a selection that goes on to the next line; the fill at the end tests for
        // it.
        selTo = line == be ? bec : 4096;
    }
    const int x0 = gutterWidth - firstColumn * charWidth;
    canvas.FillRectangle(WRect{gutterWidth, y, width - gutterWidth, rowHeight},
                         highlighted ? WColor(highlightColors()[shBackground]) : background_);
    // Returns the column behind the last cell, which the next run has to start from because the
    // width of a tab depends on it.
    auto drawCells = [&](int fromIndex, int toIndex, WColor fg, WColor bg, int column) {
        // Expanded text from fromIndex to toIndex starting at display column `column`.
        std::string cells;
        int col = column;
        for (int i = fromIndex; i < toIndex; ++i) {
            if (t[i] == '\t') {
                // To the next multiple of tabSize: from column 5 with tabs of 4 it is 8, so three
                // blanks.
                int next = (col / tabSize + 1) * tabSize;
                cells.append(next - col, ' ');
                col = next;
            } else {
                cells += t[i];
                ++col;
            }
        }
        // Split at the selection columns.
        int c = column;
        std::size_t at = 0;
        while (at < cells.size()) {
            bool selected = selFrom >= 0 && c >= selFrom && c < selTo;
            // stop is the next column where the selection begins or ends. With 6 to 9 selected, 8
            // cells from column 4 are drawn as 2, 3 and 3.
            int stop = selected ? selTo : (selFrom >= 0 && c < selFrom ? selFrom : 1 << 20);
            std::size_t n = std::min<std::size_t>(cells.size() - at, std::size_t(stop - c));
            WColor f =
                selected ? (highlighted ? WColor(shInverse(fg.GetValue())) : selectionText_) : fg;
            WColor b =
                selected ? (highlighted ? WColor(shInverse(bg.GetValue())) : selectionBack_) : bg;
            int x = x0 + c * charWidth;
            canvas.FillRectangle(WRect{x, y, int(n) * charWidth, rowHeight}, b);
            canvas.SetTextColor(f);
            canvas.SetBackColor(b);
            canvas.SetBackMode(WBackMode::Transparent);
            // One glyph per cell keeps the columns exact whatever the font's fractional advance.
            for (std::size_t k = 0; k < n; ++k)
                if (cells[at + k] != ' ')
                    canvas.TextOut(x + int(k) * charWidth, y,
                                   displayText(cells.data() + at + k, 1));
            at += n;
            c += int(n);
        }
        return col;
    };
    int column = 0;
    if (highlighted && highlighter_) {
        // No selection is passed, since the selection here is in display columns and drawCells
        // inverts the colours itself. paintInComment_ goes in as the state at the row's start and
        // comes back as that at its end, so rows must be painted in order.
        const std::vector<SHrun>& runs = highlighter_->BuildLine(
            int(line - firstLine - 1), t.data(), int(t.size()), -1, 0, &paintInComment_);
        for (const SHrun& r : runs)
            column = drawCells(r.offset, r.offset + r.length, WColor(r.foreground),
                               WColor(r.background), column);
    } else {
        column = drawCells(0, int(t.size()), text_, background_, 0);
    }
    // A selection that runs past the text fills the rest of the row.
    if (selFrom >= 0 && selTo > column) {
        int from = std::max(column, selFrom);
        WColor b =
            highlighted ? WColor(shInverse(highlightColors()[shBackground])) : selectionBack_;
        int x = x0 + from * charWidth;
        // A selection going on to the next line fills up to the window's edge; one that ends here
        // in the space past the text stops at its end column.
        int w = std::min(selTo, 4096) == 4096 ? width - x : (selTo - from) * charWidth;
        if (w > 0) canvas.FillRectangle(WRect{std::max(x, gutterWidth), y, w, rowHeight}, b);
    }
}

void WEditor::Paint(WCanvas& canvas, int width, int height, bool useBuffer) {
    canvas.SetFont(font_);
    canvas.FillRectangle(WRect{0, 0, width, height}, background_);
    for (int row = 0; row * rowHeight < height; ++row) {
        long line = firstLine + 1 + row;
        if (line > lineCount_) break;
        paintRow(canvas, line, row * rowHeight, width, useBuffer, false);
    }
    // Painted after the rows, since cells scrolled to the left may have been drawn into the
    // gutter's area.
    if (gutterWidth > 0) {
        canvas.FillRectangle(WRect{0, 0, gutterWidth, height}, background_);
        PaintGutter(canvas, height);
    }
}

void WEditor::PaintHighlighted(WCanvas& canvas, int width, int height, bool useBuffer) {
    if (!highlighter_) {
        Paint(canvas, width, height, useBuffer);
        return;
    }
    canvas.SetFont(font_);
    canvas.FillRectangle(WRect{0, 0, width, height}, WColor(highlightColors()[shBackground]));
    // A block comment may begin above the first row; the rows carry it on as they are painted.
    const bool edited = useBuffer && lineModified_;
    paintInComment_ = highlighter_->StartsInComment(
        firstLine + 1,
        [&](long l) {
            return l == cursorLine_ && edited ? std::string(lineBuffer_, lineLength_) : lineText(l);
        },
        store_->textVersion(), edited ? cursorLine_ : 0);
    for (int row = 0; row * rowHeight < height; ++row) {
        long line = firstLine + 1 + row;
        if (line > lineCount_) break;
        paintRow(canvas, line, row * rowHeight, width, useBuffer, true);
    }
    if (gutterWidth > 0) {
        canvas.FillRectangle(WRect{0, 0, gutterWidth, height}, WColor(192, 192, 192));
        PaintGutter(canvas, height);
    }
}

void WEditor::MouseToCursor(int x, int y) {
    long line = std::clamp(firstLine + y / rowHeight + 1, 1L, std::max(1L, lineCount_));
    store_->attachView(this);
    if (line != cursorLine_) {
        // The changed line has to be stored before another is loaded into the same buffer, or the
        // edit is lost.
        if (lineModified_) {
            store_->advanceGroup();
            storeLine();
        }
        store_->loadLineBuffer(line);
    }
    int column = std::max(0, (x - gutterWidth) / charWidth + firstColumn);
    int half = ((x - gutterWidth) % charWidth) * 2 >= charWidth;
    int index = 0, col = 0;
    while (index < lineLength_) {
        int next = lineBuffer_[index] == '\t' ? (col / tabSize + 1) * tabSize : col + 1;
        // next is the column behind this character. With tabs of 4 and a tab at column 0, a click
        // on column 1 scores at most 2 + 1, below 4, and stays on the tab; column 2 scores 4 and
        // goes behind it.
        if (next > column) {
            // On a tab, the right half of it puts the cursor behind it.
            if (lineBuffer_[index] == '\t' && (column - col) * 2 + half >= next - col) ++index;
            // This leaves col above column, so the branch below stays off even when the step over
            // a last tab has brought index to lineLength_.
            col = next;
            break;
        }
        col = next;
        ++index;
    }
    // A click past the text puts the cursor beyond the last character, one index a column, up to
    // kMaxLine - 1; with kKeepTrailing it stays at the end.
    if (index >= lineLength_ && col < column && !(options & kKeepTrailing))
        index = std::min(lineLength_ + (column - col), kMaxLine - 1);
    SetColumn(index);
}

void WEditor::MouseDown(int x, int y, bool shift) {
    if (foundLine) {
        foundLine = 0;
        Update(kUpdateAll, 1);
    }
    int oldColumn = displayColumn_;
    long oldLine = cursorLine_;
    MouseToCursor(x, y);
    if (!shift && HasBlock() && blockStartLine == blockEndLine && blockStartLine == cursorLine_ &&
        IsInBlock(displayColumn_, cursorLine_, true)) {
        // A click into a selection within one line selects the whole line, up to column 0 of the
        // next, so the line's end is included.
        SetBlock(0, cursorLine_, 0, cursorLine_ + 1);
    } else if (!shift) {
        // An empty block at the click is the anchor that MouseDrag extends; kind 4 marks it as
        // being dragged until MouseUp.
        blockStartLine = blockEndLine = cursorLine_;
        blockStartColumn = blockEndColumn = displayColumn_;
        blockKind = 4;
    } else {
        if (!HasBlock()) {
            blockStartLine = blockEndLine = oldLine;
            blockStartColumn = blockEndColumn = oldColumn;
        }
        blockKind = 4;
        ExtendBlock(oldColumn, oldLine, 1);
    }
    Update(0x14, 1);
}

bool WEditor::MouseDrag(int x, int y) {
    int oldColumn = displayColumn_;
    long oldLine = cursorLine_;
    MouseToCursor(x, y);
    if (oldColumn == displayColumn_ && oldLine == cursorLine_) return false;
    ExtendBlock(oldColumn, oldLine, 1);
    Update(oldLine == cursorLine_ ? 0x12 : 0x14, 1);
    return true;
}

void WEditor::MouseUp(int x, int y) {
    if (blockKind == 4) {
        // The button may come up away from the last drag position, so the block is extended once
        // more before kind 4 ends.
        MouseDrag(x, y);
        Update(kUpdateOptions, 1);
        blockKind = 2;
    }
    Update(kUpdateCursor, 1);
    if (!HasBlock()) {
        blockStartLine = blockEndLine = 0;
        blockKind = 0;
    }
}

void WEditor::DoubleClick() {
    int state = 0;
    blockKind = 0;
    if ((HasBlock() && blockStartLine == cursorLine_) || charIndex_ >= lineLength_ ||
        !IsWordChar((unsigned char)lineBuffer_[charIndex_], &state)) {
        SetBlock(0, cursorLine_, 0, cursorLine_ + 1);
    } else {
        int a = charIndex_, b = charIndex_;
        while (a > 0 && IsWordChar((unsigned char)lineBuffer_[a - 1], &state)) --a;
        while (b < lineLength_ && IsWordChar((unsigned char)lineBuffer_[b], &state)) ++b;
        SetBlock(widthOf(lineBuffer_, a), cursorLine_, widthOf(lineBuffer_, b), cursorLine_);
    }
    Update(kUpdateAll, 1);
}

std::string WEditor::WordAtPoint(int x, int y, int* column, long* line) {
    long l = firstLine + y / rowHeight + 1;
    if (l < 1 || l > lineCount_) return std::string();
    std::string t = lineText(l);
    // Shifted by half a character, so the column changes in the middle of a cell: at 8 pixels a
    // character and unscrolled, 11 pixels into the text is column 0 and 12 is column 1.
    int col = std::max(0, (x - gutterWidth - charWidth / 2) / charWidth + firstColumn);
    int i = ColumnToIndex(col, t.data(), int(t.size()));
    auto ident = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
    if (i >= int(t.size()) || !ident(t[i])) return std::string();
    int a = i, b = i;
    while (a > 0 && ident(t[a - 1])) --a;
    while (b < int(t.size()) && ident(t[b])) ++b;
    if (column) *column = col + 1;
    if (line) *line = l;
    return t.substr(a, b - a);
}

// --- printing ---

int WEditor::PreparePrint(WPrinter& printer, bool selectionOnly) {
    pageTable_.clear();
    printSelection_ = selectionOnly && HasBlock();
    WCanvas* canvas = printer.Canvas();
    if (!canvas) return 0;
    WFont pf(font_.GetFamily(), font_.GetPointSize());
    canvas->SetFont(pf);
    WTextMetrics m = canvas->GetTextMetrics();
    printCharWidth_ = std::max(1, canvas->TextWidth("MMMMMMMMMM") / 10);
    printLineHeight_ = std::max(1, m.height + m.externalLeading);
    int dx = printer.DpiX(), dy = printer.DpiY();
    // Margins are in thousandths of an inch: 500 at 600 dots an inch is 300 dots.
    printRect_.x = dx * marginLeft / 1000;
    printRect_.y = dy * marginTop / 1000;
    printRect_.w = printer.PageWidth() - dx * (marginLeft + marginRight) / 1000;
    printRect_.h = printer.PageHeight() - dy * (marginTop + marginBottom) / 1000;
    // At least 5, because 4 of these lines go to header, footer and their rules, and one must be
    // left for text.
    linesPerPage_ = std::max(5, printRect_.h / printLineHeight_);
    long first = printSelection_ ? blockStartLine : 1;
    long last = printSelection_ ? blockEndLine : lineCount_;
    int columns = std::max(1, printRect_.w / printCharWidth_);
    int rows = 0;
    pageTable_.push_back(first);
    for (long l = first; l <= last; ++l) {
        std::string t = lineText(l);
        // Printed rows of a line, rounded up: 170 columns at 80 a row need (170 + 79) / 80 = 3,
        // and an empty line takes one.
        int need = std::max(1, (widthOf(t.data(), int(t.size())) + columns - 1) / columns);
        // With rows still 0 the page is not turned, so a line longer than a page gets no empty
        // page before it.
        if (rows + need > linesPerPage_ - 4 && rows > 0) {
            if (pageTable_.size() >= 8192) break;
            pageTable_.push_back(l);
            rows = 0;
        }
        rows += need;
    }
    // The line behind the last closes the table: page p runs from entry p up to, not including,
    // entry p + 1.
    pageTable_.push_back(last + 1);
    return int(pageTable_.size()) - 1;
}

void WEditor::PrintPage(WPrinter& printer, int page) {
    WCanvas* canvas = printer.Canvas();
    if (!canvas || page < 0 || page + 1 >= int(pageTable_.size())) return;
    canvas->SetFont(WFont(font_.GetFamily(), font_.GetPointSize()));
    canvas->SetTextColor(WColor(0, 0, 0));
    canvas->SetBackMode(WBackMode::Transparent);
    const WRect& r = printRect_;
    canvas->TextOut(r.x, r.y, displayText(headerText.data(), int(headerText.size())));
    int lineY = r.y + printLineHeight_ * 3 / 2;
    canvas->DrawLine(WPoint{r.x, lineY}, WPoint{r.x + r.w, lineY}, WColor(0, 0, 0));
    int y = r.y + printLineHeight_ * 2;
    int columns = std::max(1, r.w / printCharWidth_);
    for (long l = pageTable_[page]; l < pageTable_[page + 1]; ++l) {
        std::string t = lineText(l);
        if (printSelection_) {
            // The end is cut first; cutting the start first would shift the end column when the
            // block lies in one line.
            if (l == blockEndLine)
                t.resize(std::min<std::size_t>(
                    t.size(), ColumnToIndex(blockEndColumn, t.data(), int(t.size()))));
            if (l == blockStartLine)
                t.erase(0, std::min<std::size_t>(
                               t.size(), ColumnToIndex(blockStartColumn, t.data(), int(t.size()))));
        }
        std::string cells;
        for (char c : t) {
            if (c == '\t')
                cells.append(tabSize - cells.size() % tabSize, ' ');
            else
                cells += c;
        }
        // Runs once for an empty line too, as PreparePrint counted a row for it.
        do {
            std::string piece = cells.substr(0, std::min<std::size_t>(cells.size(), columns));
            canvas->TextOut(r.x, y, displayText(piece.data(), int(piece.size())));
            y += printLineHeight_;
            cells.erase(0, piece.size());
        } while (!cells.empty());
    }
    int bottom = r.y + r.h - printLineHeight_ * 3 / 2;
    canvas->DrawLine(WPoint{r.x, bottom}, WPoint{r.x + r.w, bottom}, WColor(0, 0, 0));
    std::string footer = footerText;
    int fw = canvas->TextWidth(footer);
    int fx = (page % 2 == 0) ? r.x + r.w - fw : r.x;  // odd pages (1, 3, ...) right-aligned
    canvas->TextOut(fx, bottom + printLineHeight_ / 4,
                    displayText(footer.data(), int(footer.size())));
}

// --- the debugger-aware control ---

TarnwickEditor::TarnwickEditor(int memoryKB, const char* fileName, int noLoad)
    : WEditor(memoryKB, fileName, noLoad) {}

TarnwickEditor::ExtensionTab TarnwickEditor::extensionTabs[4] = {
    {"c", 4}, {"h", 4}, {"", 4}, {"", 4}};

bool TarnwickEditor::LoadFile(const char* path) {
    if (!path) return false;
    // The first of the four extensions that matches (ignoring case) gives the tab size; without
    // one the engine keeps its own.
    std::string name = path;
    std::size_t slash = name.rfind('/'), dot = name.rfind('.');
    std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                ? name.substr(dot + 1)
                                : std::string();
    for (const ExtensionTab& e : extensionTabs) {
        if (extension.empty() || e.extension.size() != extension.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size(); ++i)
            same = same && platform::lower(extension[i]) == platform::lower(e.extension[i]);
        if (!same) continue;
        // A tab size outside 1 to 99 leaves the engine's value, yet the search ends at the first
        // match.
        if (e.tab > 0 && e.tab < 100) tabSize = std::uint16_t(e.tab);
        break;
    }
    bool exists = platform::pathExists(path);
    Reload(1, 0);
    Load(path);
    SetHighlighter(std::make_unique<SHfile>(path));
    return exists;
}

bool TarnwickEditor::IsWordChar(int c, int* state) {
    // Assembler names also hold these.
    return CVMEditor::IsWordChar(c, state) || c == '$' || c == '.' || c == '@';
}

void TarnwickEditor::PaintGutter(WCanvas& canvas, int height) {
    const int half = gutterWidth / 2;
    // Side of a mark, with two pixels free on each side: rows of 16 and a gutter of 32 give 12. It
    // never falls below 3.
    const int d = std::max(3, std::min(rowHeight - 4, half - 4));
    const long rows = height / std::max(1, rowHeight) + 1;
    // Lines with code in the loaded program: a dot in the right half.
    EditorDebugLink* link = editorDebugLink();
    const bool debugging = link && link->Debugging();
    if (debugging && !store_->fileName.empty()) {
        std::string relative = GetRelativeFolder(std::string(), store_->fileName);
        for (long row = 0; row < rows; ++row) {
            long line = firstLine + 1 + row;
            if (line > lineCount_) break;
            unsigned address = 0;
            if (!link->LineAddress(relative, line, address)) continue;
            int y = int(row) * rowHeight + rowHeight / 2;
            canvas.FillRectangle(WRect{half + half / 2 - 2, y - 2, 4, 4}, WColor(0, 150, 0));
        }
    }
    // Remembers the line of the last mark drawn on the left, so marks of one line share one place
    // if they follow each other in marks(), and the first is the one shown.
    long lastLeft = -1;
    for (Bookmark* m : store_->marks()) {
        long row = m->line - firstLine - 1;
        if (row < 0 || row >= rows) continue;
        int y = int(row) * rowHeight;
        int top = y + (rowHeight - d) / 2;
        if (m->kind == kBreakpointMark) {
            // Planted while a program is debugged; hollow when the debugger cannot plant it.
            WRect r{half + (half - d) / 2, top, d, d};
            if (debugging)
                canvas.FillRectangle(r, WColor(220, 0, 0));
            else
                canvas.DrawRectangle(r, WColor(220, 0, 0));
        } else if (m->kind == kPcMark) {
            int x = half + (half - d) / 2;
            // An arrowhead of upright lines that shrink to the right: with d = 12, from 6 above
            // and below the middle down to 0 in seven steps.
            for (int k = 0; k < d / 2 + 1; ++k)
                canvas.DrawLine(WPoint{x + d / 2 + k, y + rowHeight / 2 - (d / 2 - k)},
                                WPoint{x + d / 2 + k, y + rowHeight / 2 + (d / 2 - k)},
                                WColor(255, 200, 0));
            canvas.FillRectangle(WRect{x, y + rowHeight / 2 - 2, d / 2 + 1, 5},
                                 WColor(255, 200, 0));
        } else if (m->line != lastLeft) {
            // The left half shows one mark a line: a bookmark or a build message.
            lastLeft = m->line;
            WColor c = m->kind == kUserBookmark       ? WColor(0, 0, 200)
                       : m->kind == 2 || m->kind == 3 ? WColor(255, 80, 80)
                       : m->kind == 4                 ? WColor(255, 170, 0)
                                                      : WColor(128, 128, 128);
            canvas.FillRectangle(WRect{(half - d) / 2, top, d, d}, c);
        }
    }
}

bool TarnwickEditor::Print(WPrinter& printer, bool selectionOnly, const std::string& header) {
    headerText = header;
    // The pages are counted before the first is printed because each footer names the total.
    int pages = PreparePrint(printer, selectionOnly);
    bool ok = true;
    for (int p = 0; p < pages && ok; ++p) {
        // Page 0 goes onto the page already open; a failed NewPage ends the loop, and EndPrint
        // still runs.
        if (p > 0) ok = printer.NewPage();
        footerText = "Page " + std::to_string(p + 1) + " of " + std::to_string(pages) +
                     (selectionOnly ? " of selection" : "");
        if (ok) PrintPage(printer, p);
    }
    EndPrint();
    return ok && pages > 0;
}
