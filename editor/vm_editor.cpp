// The editing engine's cursor, typing, line and block primitives, and the line marks.
#include <algorithm>
#include <cstring>

#include "editor/engine.h"
#include "platform/base/text.h"

namespace {
using platform::isBlank;
}  // namespace

CVMEditor::CVMEditor(int memoryKB, const char* fileName, int noLoad, bool offerRecovery)
    : offerRecovery_(offerRecovery) {
    // Logging stays off while the initial blank line goes in, so creating the empty document is
    // not logged as an edit. It is switched back on before Load runs.
    loggingSuspended_ = true;
    store_ = new CVirtualMemory(this, memoryKB);
    if (!store_->valid()) {
        editorMessage(kMsgNoMemory);
        return;
    }
    const EngineDefaults& d = engineDefaults();
    options = d.options;
    matching = d.matching;
    // The column code divides by tabSize, so a zero default has to be replaced here.
    tabSize = d.tabSize ? d.tabSize : 4;
    indentSize = d.indentSize;
    rightMargin = d.rightMargin;
    store_->defaultEnd = (d.options & kLfOnly) ? kEndLf : kEndCrLf;
    store_->active_ = this;
    cursorLine_ = 1;
    // insertLine places the new line after the line number it is given, so 0 means in front of
    // everything.
    store_->insertLine(0, "", 0, kEndNone);
    loggingSuspended_ = false;
    if (fileName && *fileName) {
        // The lock check only raises the read-only option on this engine; the file is still
        // loaded.
        if ((options & kReadOnlyIfLocked) && platform::isReadOnlyFile(fileName))
            options |= kReadOnly;
        FindSharedStore(fileName);
        store_->fileName = fileName;
        if (!noLoad) Load(nullptr);
    }
    store_->loadLineBuffer(cursorLine_);
}

CVMEditor::~CVMEditor() {
    if (!store_) return;
    // detachView reports whether this was the last view. Only then may the store be deleted,
    // because other views would still be using it.
    bool last = store_->detachView(this);
    if (last) {
        // The recovery copy stays: a save removes it, and so does the user refusing it; an engine
        // going away (a one-line reader, a search, a crash-time shutdown) is neither.
        delete store_;
    }
    store_ = nullptr;
}

void CVMEditor::Update(int bits, int set) {
    if (set)
        updateWord |= bits;
    else
        updateWord &= ~bits;
}

std::string CVMEditor::RecoveryName() const {
    return store_ ? store_->fileName + "~~" : std::string();
}

void CVMEditor::ClearModified() {
    if (!usable()) return;
    // An edit still waiting in the line buffer is stored before the flag is cleared, so the
    // unmodified state covers that edit too.
    if (lineModified_) {
        store_->advanceGroup();
        storeLine();
    }
    store_->modified = false;
}

void CVMEditor::CommitLine() {
    if (!usable() || !lineModified_) return;
    // A store can serve several views, so this view is attached before its line buffer is written.
    store_->attachView(this);
    store_->advanceGroup();
    storeLine();
}

void CVMEditor::DiscardRecovery() {
    // Without a file name the recovery name would be a bare "~~", which belongs to no document, so
    // nothing is deleted in that case.
    if (store_ && !store_->fileName.empty()) {
        std::string name = RecoveryName();
        if (platform::pathExists(name)) std::remove(name.c_str());
    }
    wroteRecovery_ = false;
}

// --- columns ---

int CVMEditor::widthOf(const char* text, int length) const {
    // A tab moves to the next multiple of tabSize. With tabSize 4, a tab at column 5 gives (5 / 4
    // + 1) * 4 = 8, and a tab at column 4 also gives 8.
    int col = 0;
    for (int i = 0; i < length; ++i)
        col = text[i] == '\t' ? (col / tabSize + 1) * tabSize : col + 1;
    return col;
}

int CVMEditor::indentOf(const char* text, int length) const {
    // The result counts characters, not columns, so one tab counts as 1. A line of nothing but
    // blanks returns its whole length.
    int i = 0;
    while (i < length && isBlank(text[i])) ++i;
    return i;
}

// Every cursor placement ends here, which keeps charIndex_ and displayColumn_ in step. An index
// beyond the text is pulled back to the line end under kKeepTrailing; otherwise the buffer is
// filled with blanks up to it.
void CVMEditor::SetColumn(int index) {
    if (index > kMaxLine) index = kMaxLine;
    if (index < 0) index = 0;
    if (options & kKeepTrailing) {
        if (index > lineLength_) index = lineLength_;
    } else if (index > lineLength_) {
        // The padding does not set lineModified_, so merely moving the cursor past the end does
        // not count as an edit.
        std::memset(lineBuffer_ + lineLength_, ' ', index - lineLength_);
        lineLength_ = index;
        lineBuffer_[lineLength_] = 0;
    }
    int col = 0;
    int n = std::min(lineLength_, index);
    for (int i = 0; i < n; ++i) {
        // A paragraph marker may stand only as the last character. One found before the cursor
        // with text behind it is turned into a blank.
        if (markerOn() && (unsigned char)lineBuffer_[i] == engineDefaults().paragraphEnd &&
            i + 1 < lineLength_)
            lineBuffer_[i] = ' ';
        col = lineBuffer_[i] == '\t' ? (col / tabSize + 1) * tabSize : col + 1;
    }
    charIndex_ = index;
    displayColumn_ = col;
}

void CVMEditor::SetScreenColumn(int column) {
    // The walk stops at the first character boundary at or past the wanted column, so a column
    // inside a tab lands behind the tab. With tabSize 4 and a line starting with a tab, column 2
    // gives index 1 and display column 4.
    int col = 0, i = 0;
    while (i < lineLength_ && col < column) {
        col = lineBuffer_[i] == '\t' ? (col / tabSize + 1) * tabSize : col + 1;
        ++i;
    }
    // Beyond the text each missing column is one blank: a 3-character line and column 10 give 3 +
    // 7 = 10, and SetColumn adds the padding.
    if (col < column && !(options & kKeepTrailing)) i += column - col;
    SetColumn(i);
}

int CVMEditor::ColumnToIndex(int column, const char* text, int length) {
    column = std::min(column, kMaxLine);
    // Unlike SetScreenColumn, a column inside a tab yields the index of the tab itself: with
    // tabSize 4 and a leading tab, column 2 gives 0. The result may exceed length ("ab" and column
    // 5 give 5), so callers must clamp or pad before indexing.
    int col = 0, i = 0;
    while (i < length) {
        if (col >= column) break;
        col = text[i] == '\t' ? (col / tabSize + 1) * tabSize : col + 1;
        if (col > column) break;
        ++i;
    }
    // Past the end, blanks would stand in for the missing columns.
    if (i == length && col < column) i += column - col;
    return i;
}

void CVMEditor::ScrollTo(int column, long line) {
    // The inner max keeps the clamp bounds in order when the view is wider than the 1024 columns
    // or taller than the document.
    int c = std::clamp(column, 0, std::max(0, 1024 - viewWidth));
    long l = std::clamp(line, 0L, std::max(0L, lineCount_ - viewHeight));
    // A full repaint is requested only when the position really changes, which is why the
    // comparison precedes the assignments.
    if (c != firstColumn || l != firstLine) Update(kUpdateAll, 1);
    firstColumn = c;
    firstLine = l;
}

bool CVMEditor::IsWordChar(int c, int*) {
    // Only ASCII letters, digits and the underscore count, so bytes above 127 separate words. The
    // second argument is not used here.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

CVMEditor* CVMEditor::FindSharedStore(const char*) { return nullptr; }

int CVMEditor::CheckMargin(const char* text, int length, int index, int column, int* wrapIndex) {
    (void)length;
    // The result is 0 before the margin, 1 exactly on it and 2 beyond it.
    int r = column < rightMargin ? 0 : column == rightMargin ? 1 : 2;
    if (wrapIndex) {
        // Past the margin, the index steps back until the text before it fits: margin 10 with 12
        // plain characters gives 10. In the other cases rightMargin itself is handed back as an
        // index, which can lie beyond the text, so the caller has to clamp it.
        if (r == 2) {
            int i = index, col = column;
            while (i > 0 && col > rightMargin) {
                --i;
                col = widthOf(text, i);
            }
            *wrapIndex = i;
        } else {
            *wrapIndex = rightMargin;
        }
    }
    return r;
}

// --- line buffer ---

void CVMEditor::storeLine() {
    if (!lineModified_) return;
    store_->attachView(this);
    store_->storeLineBuffer();
}

void CVMEditor::loadLine(long line) {
    // Leaving an edited line closes its group, so edits on the next line do not run together with
    // it. The store must happen before the buffer is overwritten by the new line.
    if (lineModified_) store_->advanceGroup();
    storeLine();
    store_->loadLineBuffer(line);
}

void CVMEditor::setLine(const char* text, int length) {
    length = std::min(length, kMaxLine);
    // memmove allows text to point into the line buffer itself. The terminator written below needs
    // one byte beyond kMaxLine.
    std::memmove(lineBuffer_, text, length);
    lineLength_ = length;
    lineBuffer_[length] = 0;
    lineModified_ = true;
}

std::string CVMEditor::lineText(long line) {
    std::string text;
    lineText(line, text);
    return text;
}

void CVMEditor::lineText(long line, std::string& text) {
    // While the cursor line has unsaved edits, the store's copy is out of date, so the text comes
    // from the buffer.
    if (line == cursorLine_ && lineModified_) {
        text.assign(lineBuffer_, lineLength_);
        return;
    }
    int n;
    const char* t = store_->getLine(line, &n);
    text.assign(t, n);
}

std::string CVMEditor::wholeText() {
    // The loop reads only from the store, so the pending cursor line has to be written there
    // first.
    storeLine();
    std::string out;
    static const char* ends[] = {"", "\n", "\r\n", "\r", ""};
    for (long l = 1; l <= lineCount_; ++l) {
        int n;
        const char* t = store_->getLine(l, &n);
        out.append(t, n);
        int e = store_->getLineEnd(l);
        // Only the last line may lack an ending. An inner line without one gets the default, or it
        // would run into its successor: "a" and "b" with a CR LF default give "a\r\nb".
        if (e == kEndNone && l < lineCount_) e = store_->defaultEnd;
        out += ends[e];
    }
    return out;
}

void CVMEditor::removeRange(int from, int to) {
    if (to > lineLength_) to = lineLength_;
    if (from >= to) return;
    // The extra byte carries the terminator along. Removing 2 to 4 from "abcdef" moves "ef" and
    // its zero, leaving "abef" with length 4.
    std::memmove(lineBuffer_ + from, lineBuffer_ + to, lineLength_ - to + 1);
    lineLength_ -= to - from;
    lineModified_ = true;
}

bool CVMEditor::insertAt(int index, const char* text, int length) {
    // An index past the end is reached with blanks: inserting "x" at index 5 of "abc" gives "abc
    // x".
    if (index > lineLength_) {
        std::memset(lineBuffer_ + lineLength_, ' ', index - lineLength_);
        lineLength_ = index;
    }
    // The length check comes before any text is moved; false means the text was not inserted.
    if (lineLength_ + length > kMaxLine) return false;
    std::memmove(lineBuffer_ + index + length, lineBuffer_ + index, lineLength_ - index);
    std::memcpy(lineBuffer_ + index, text, length);
    lineLength_ += length;
    lineBuffer_[lineLength_] = 0;
    lineModified_ = true;
    return true;
}

bool CVMEditor::isParagraphEnd(const char* text, int length) const {
    // Only the first character is tested, so this recognises a line that starts with the marker,
    // which DeleteChar then treats like an empty one.
    return markerOn() && length > 0 && (unsigned char)text[0] == engineDefaults().paragraphEnd;
}

// --- cursor ---

void CVMEditor::MoveCursor(int n) {
    // Single steps leave the edit in the buffer, so typing and stepping within a line stay
    // together; a larger jump stores it and starts a new group.
    if (n > 1 || n < -1) {
        store_->advanceGroup();
        storeLine();
    }
    int target = charIndex_ + n;
    if (target >= 0) {
        if (target > lineLength_) {
            // With kKeepTrailing the cursor cannot stand beyond the text, so moving right from the
            // end goes to the start of the next line, or stays put on the last line.
            if (options & kKeepTrailing) {
                if (cursorLine_ < lineCount_) {
                    loadLine(cursorLine_ + 1);
                    target = 0;
                } else {
                    target = lineLength_;
                }
            } else if (target >= 1022) {
                target = kMaxLine;
            }
        }
    } else if (cursorLine_ > 1) {
        // Moving left past the start crosses just one line whatever the distance: index 2 with n =
        // -5 lands at the end of the previous line.
        loadLine(cursorLine_ - 1);
        target = lineLength_;
    } else {
        target = 0;
    }
    SetColumn(target);
}

void CVMEditor::MoveWord(int direction) {
    int state = 0;
    int i = charIndex_;
    if (direction < 0) {
        // From the start of a line, the move stops at the end of the previous line without looking
        // for a word there.
        if (i == 0) {
            if (cursorLine_ == 1) return;
            store_->advanceGroup();
            loadLine(cursorLine_ - 1);
            SetColumn(lineLength_);
            return;
        }
        // The backward scan skips separators and then the word before them, so it stops on a
        // word's first letter: in "foo  bar", index 5 leads to 0.
        if (i > lineLength_) i = lineLength_;
        while (i > 0 && !IsWordChar((unsigned char)lineBuffer_[i - 1], &state)) --i;
        while (i > 0 && IsWordChar((unsigned char)lineBuffer_[i - 1], &state)) --i;
        SetColumn(i);
    } else {
        if (i >= lineLength_) {
            if (cursorLine_ >= lineCount_) return;
            store_->advanceGroup();
            loadLine(cursorLine_ + 1);
            SetColumn(0);
            // After crossing to the next line, a word at its very start is already the target.
            // Otherwise the scans below skip the leading separators.
            if (lineLength_ > 0 && IsWordChar((unsigned char)lineBuffer_[0], &state)) return;
            i = 0;
        }
        while (i < lineLength_ && IsWordChar((unsigned char)lineBuffer_[i], &state)) ++i;
        while (i < lineLength_ && !IsWordChar((unsigned char)lineBuffer_[i], &state)) ++i;
        SetColumn(i);
    }
}

void CVMEditor::MoveLines(long n) {
    previousLine = cursorLine_;
    if (lineModified_) {
        store_->advanceGroup();
        storeLine();
    }
    // The inner max keeps the upper bound from falling below 1 if the line count is 0.
    long target = std::clamp(cursorLine_ + n, 1L, std::max(1L, lineCount_));
    // The display column is carried over, not the character index, so the cursor keeps its visual
    // position between lines with different tabs.
    int col = displayColumn_;
    store_->loadLineBuffer(target);
    SetScreenColumn(col);
}

void CVMEditor::GotoLine(long line, int toColumn0) {
    // MoveLines would clamp a bad number to the nearest line, so it is rejected here to leave the
    // cursor where it is.
    if (line <= 0 || line > lineCount_) return;
    MoveLines(line - cursorLine_);
    if (toColumn0) SetColumn(0);
    Update(0x14, 1);
}

void CVMEditor::GotoPosition(int column, long line, int jump) {
    if (line < 1 || line > lineCount_) return;
    MoveLines(line - cursorLine_);
    // Columns arrive counted from 1 and are kept from 0, which is why SelectRange adds 1 to its
    // block columns.
    SetScreenColumn(column > 0 ? column - 1 : 0);  // any int, even the smallest, is a column
    Update(jump ? kUpdateJump : kUpdateCursor, 1);
}

// --- blocks ---

bool CVMEditor::HasBlock() const {
    return blockStartLine && blockEndLine &&
           !(blockStartLine == blockEndLine && blockStartColumn == blockEndColumn);
}

void CVMEditor::SetBlock(int startColumn, long startLine, int endColumn, long endLine) {
    // An end line of -1 selects the whole document and overrides the other arguments. Block
    // columns are display columns, so the end comes from widthOf and not from the text length.
    if (endLine == -1) {
        startColumn = 0;
        startLine = 1;
        endLine = lineCount_;
        endColumn = widthOf(lineText(endLine).data(), int(lineText(endLine).size()));
    }
    if (startLine > endLine || (startLine == endLine && startColumn > endColumn)) {
        std::swap(startColumn, endColumn);
        std::swap(startLine, endLine);
    }
    blockStartColumn = startColumn;
    blockStartLine = startLine;
    blockEndColumn = endColumn;
    blockEndLine = endLine;
    Update(0x14, 1);
}

void CVMEditor::SelectRange(int startColumn, long startLine, int endColumn, long endLine,
                            int cursorAtStart) {
    // With the kind reset, the next shifted move in ExtendBlock starts a fresh block instead of
    // stretching this one.
    blockKind = 0;
    store_->advanceGroup();
    storeLine();
    SetBlock(startColumn, startLine, endColumn, endLine);
    if (cursorAtStart)
        GotoPosition(blockStartColumn + 1, blockStartLine, 0);
    else
        GotoPosition(blockEndColumn + 1, blockEndLine, 0);
}

// The caller moves the cursor first and passes the position it came from; the new position is read
// from the cursor. With blockKind 1 every move extends the block, as if shift were held.
void CVMEditor::ExtendBlock(int oldColumn, long oldLine, int shift) {
    if (blockKind == 1) shift = 1;
    if (!shift) {
        blockKind = 0;
        if ((options & kNonPersistentBlock) && HasBlock()) {
            blockStartLine = blockEndLine = 0;
            Update(kUpdateAll, 1);
        }
        return;
    }
    int col = displayColumn_;
    long line = cursorLine_;
    if (blockKind == 0) {
        bool existed = HasBlock();
        SetBlock(oldColumn, oldLine, col, line);
        // SetBlock has just asked for a repaint. The full-repaint bit is taken back so that a
        // first selection within one line can ask for that line alone.
        updateWord &= ~kUpdateAll;
        blockKind = 2;
        Update(existed || oldLine != line ? kUpdateAll : kUpdateLine, 1);
        return;
    }
    // The block end that stood at the old cursor position follows the cursor; if that was not the
    // end, the start follows.
    if (blockEndLine == oldLine && blockEndColumn == oldColumn) {
        blockEndLine = line;
        blockEndColumn = col;
    } else {
        blockStartLine = line;
        blockStartColumn = col;
    }
    // The moving end may have crossed the fixed one. With a block from 3 to 6 and the cursor going
    // from 3 to 8, the start becomes 8, and the swap restores 6 to 8.
    if (blockStartLine > blockEndLine ||
        (blockStartLine == blockEndLine && blockStartColumn > blockEndColumn)) {
        std::swap(blockStartLine, blockEndLine);
        std::swap(blockStartColumn, blockEndColumn);
    }
    Update(oldLine == line ? kUpdateLine : kUpdateAll, 1);
}

void CVMEditor::handleBlockForTyping() {
    if (!HasBlock()) return;
    // Typing replaces the block only when both options are set. With kNonPersistentBlock alone the
    // selection is dropped and its text stays; without it the block remains selected.
    if ((options & kNonPersistentBlock) && (options & kTypingDeletesBlock)) {
        DeleteBlock();
    } else if (options & kNonPersistentBlock) {
        blockStartLine = blockEndLine = 0;
        blockKind = 0;
        Update(kUpdateAll, 1);
    }
}

// --- typing ---

void CVMEditor::putChar(int c) {
    handleBlockForTyping();
    if (editorInsertMode()) {
        if (lineLength_ >= kMaxLine) {
            // A full line can still take a character if its last one is a blank that may be given
            // up. With kKeepTrailing that blank counts as text, so the character is refused.
            if ((options & kKeepTrailing) || !isBlank(lineBuffer_[lineLength_ - 1])) {
                editorMessage(kMsgLineTooLong);
                return;
            }
            --lineLength_;
            lineBuffer_[lineLength_] = 0;
            if (charIndex_ > lineLength_) SetColumn(lineLength_);
        }
        char ch = char(c);
        insertAt(charIndex_, &ch, 1);
        // Block edges at or right of the cursor move along with the text. This has to run before
        // SetColumn, while displayColumn_ still holds the insertion point.
        if (blockStartLine == cursorLine_ && blockStartColumn >= displayColumn_) ++blockStartColumn;
        if (blockEndLine == cursorLine_ && blockEndColumn >= displayColumn_) ++blockEndColumn;
    } else {
        if (charIndex_ >= kMaxLine) {
            editorMessage(kMsgLineTooLong);
            return;
        }
        if (charIndex_ >= lineLength_) {
            lineLength_ = charIndex_ + 1;
            lineBuffer_[lineLength_] = 0;
        }
        lineBuffer_[charIndex_] = char(c);
        lineModified_ = true;
    }
    lineModified_ = true;
    // A blank never triggers wrapping; the wrap waits for the next visible character.
    if (!(options & kWordWrap) || isBlank(char(c))) {
        SetColumn(charIndex_ + 1);
        return;
    }
    // The width includes the character just typed, which charIndex_ does not yet cover. Reaching
    // the margin is enough to wrap.
    int col = widthOf(lineBuffer_, charIndex_ + 1);
    if (CheckMargin(lineBuffer_, lineLength_, charIndex_ + 1, col, nullptr) >= 1) {
        store_->advanceGroup();
        int indent = indentOf(lineBuffer_, lineLength_);
        int wrapAt = 0;
        CheckMargin(lineBuffer_, lineLength_, charIndex_ + 1, col, &wrapAt);
        if (wrapAt > lineLength_) wrapAt = lineLength_;
        // The break is sought backwards to the start of the word. With margin 10 and no indent,
        // typing the "l" of "hello worl" gives width 10 and w = 6, so "worl" moves to the next
        // line.
        int w = wrapAt;
        while (w > indent && !isBlank(lineBuffer_[w - 1])) --w;
        // When no blank lies between the indent and the margin, the long word is left whole and
        // the break is sought behind it. If nothing follows, the line is not split.
        if (w <= indent) {
            w = wrapAt;
            while (w < lineLength_ && !isBlank(lineBuffer_[w])) ++w;
        }
        while (w < lineLength_ && isBlank(lineBuffer_[w])) ++w;
        if (w < lineLength_ && w > indent) {
            int offsetInWord = charIndex_ - w;  // typed character relative to the wrap point
            SetColumn(w);
            SplitLine();
            // SplitLine leaves the cursor behind the new line's indent, so adding the offset
            // returns it to the typed character. In the "worl" example the offset is 9 - 6 = 3,
            // and the step below puts the cursor after the "l".
            SetColumn(charIndex_ + offsetInWord);
            firstColumn = 0;
        }
    }
    SetColumn(charIndex_ + 1);
    if ((options & kWordWrap) && (options & kReflow)) Reflow();
}

void CVMEditor::InsertChar(int character, int force) {
    foundLine = 0;
    // Control characters are dropped unless forced. Negative values pass this test and are reduced
    // to one byte below.
    if (character < 32 && character >= 0 && !force) return;
    if (editorDebugLink()) editorDebugLink()->CheckModify();
    if (readOnly()) {
        editorBeep();
        return;
    }
    store_->attachView(this);
    putChar(character & 0xFF);
    // Bit n of matching enables pair n, so a value of 5 enables pairs 0 and 2. The closing
    // character is typed too, and the cursor steps back between the two.
    if (matching) {
        const EngineDefaults& d = engineDefaults();
        for (int n = 0; n < 6; ++n)
            if (d.opening[n] == char(character) && (matching >> n & 1)) {
                putChar((unsigned char)d.closing[n]);
                SetColumn(charIndex_ - 1);
                break;
            }
    }
    Update(0x12, 1);
}

void CVMEditor::InsertTab(int jump) {
    // The distance is never zero: with tabSize 4, column 6 needs 2 blanks and column 8 needs 4.
    int distance = tabSize - displayColumn_ % tabSize;
    if (editorInsertMode()) {
        if (options & kRealTabs) {
            putChar('\t');
        } else {
            for (int i = 0; i < distance; ++i) {
                int before = lineLength_;
                putChar(' ');
                // If a blank did not lengthen the line, the line is full and further attempts
                // would only repeat the refusal.
                if (lineLength_ == before && editorInsertMode()) break;
            }
        }
    } else {
        int target = displayColumn_ + distance;
        // In overwrite mode a tab only moves the cursor. At the end of a line under kKeepTrailing
        // the index cannot grow, so the check inside is what ends the loop.
        while (displayColumn_ < target && charIndex_ < kMaxLine) {
            int before = charIndex_;
            SetColumn(charIndex_ + 1);
            if (charIndex_ == before) break;
        }
    }
    if (jump) Update(kUpdateJump, 1);
}

void CVMEditor::BackTab(int jump) {
    if (charIndex_ == 0) return;
    int distance = displayColumn_ % tabSize;
    // On a tab stop the move goes back a full stop: with tabSize 4, column 8 leads to 4, as do
    // columns 5 to 7.
    if (distance == 0) distance = tabSize;
    int target = std::max(0, displayColumn_ - distance);
    if (editorInsertMode()) {
        handleBlockForTyping();
        // Whatever stands before the cursor is removed, not just blanks. The column is recomputed
        // after each step because a single tab can cover the whole distance.
        while (charIndex_ > 0 && displayColumn_ > target) {
            removeRange(charIndex_ - 1, charIndex_);
            SetColumn(charIndex_ - 1);
        }
    } else {
        SetScreenColumn(target);
    }
    if (jump) Update(kUpdateJump, 1);
}

void CVMEditor::SplitLine() {
    handleBlockForTyping();
    store_->attachView(this);
    // At the start of a line nothing needs splitting. A blank line goes in above, and the cursor
    // number rises by one to stay with the same text.
    if (charIndex_ == 0) {
        storeLine();
        store_->insertLine(cursorLine_ - 1, "", 0);
        ++cursorLine_;
        store_->loadLineBuffer(cursorLine_);
        SetColumn(0);
        Update(kUpdateAll, 1);
        return;
    }
    int ci = std::min(charIndex_, lineLength_);
    char rest[1100];
    int restLength = lineLength_ - ci;
    std::memcpy(rest, lineBuffer_ + ci, restLength);
    char indent[1100];
    int indentLength = 0;
    if (options & kAutoIndent) {
        indentLength = indentOf(lineBuffer_, lineLength_);
        // A split inside the indentation copies only what lies before the cursor. With 8 leading
        // blanks and a split at 3, the copied 3 and the remaining 5 again make 8.
        if (indentLength > ci) indentLength = ci;
        std::memcpy(indent, lineBuffer_, indentLength);
        if (options & kRealTabs) {
            bool blanksOnly =
                std::all_of(indent, indent + indentLength, [](char c) { return c == ' '; });
            // An indent of spaces becomes tabs only when it fills whole tab stops, so its width is
            // unchanged: 8 spaces with tabSize 4 become 2 tabs.
            if (blanksOnly && indentLength > 0 && indentLength % tabSize == 0) {
                int tabs = indentLength / tabSize;
                std::memset(indent, '\t', tabs);
                indentLength = tabs;
            }
        }
    }
    int oldColumn = displayColumn_;
    // The original ending is read before the first part is given the default one, because it is
    // needed for the second part.
    int originalEnd = store_->getLineEnd(cursorLine_);
    lineLength_ = ci;
    lineBuffer_[ci] = 0;
    lineModified_ = true;
    // The first part ends like a line made by editing; the line's own end goes with the rest.
    store_->storeLineBuffer();
    setEnd(cursorLine_, store_->defaultEnd);
    char joined[2200];
    std::memcpy(joined, indent, indentLength);
    std::memcpy(joined + indentLength, rest, restLength);
    int total = std::min(indentLength + restLength, kMaxLine);
    store_->insertLine(cursorLine_, joined, total, originalEnd);
    long oldLine = cursorLine_;
    ++cursorLine_;
    store_->loadLineBuffer(cursorLine_);
    SetColumn(indentLength);
    int shift = displayColumn_ - oldColumn;
    if (blockStartLine == oldLine && blockEndLine == oldLine) {
        // A block end right of the split moves down with the text, and the start follows only if
        // it was there too; otherwise the block now spans both lines. With the split at column 10
        // and a new indent of 4, shift is -6, so an end at 14 becomes 8.
        if (blockEndColumn > oldColumn) {
            blockEndLine = cursorLine_;
            blockEndColumn += shift;
            if (blockStartColumn >= oldColumn) {
                blockStartLine = cursorLine_;
                blockStartColumn += shift;
            }
        }
    }
    Update(kUpdateAll, 1);
}

void CVMEditor::setEnd(long line, int end) {
    // An unchanged ending is not written again, so callers can set endings freely without causing
    // a needless store edit.
    if (line < 1 || line > lineCount_ || store_->getLineEnd(line) == end) return;
    store_->setLineEnd(line, end);
}

// Joins the next line onto the cursor line (Delete at the end of a line).
void CVMEditor::joinNext() {
    // The caller must make sure that a next line exists; DeleteChar checks this first.
    int n;
    const char* next = store_->getLine(cursorLine_ + 1, &n);
    int here = std::min(charIndex_, kMaxLine);
    // The seam lies at the cursor or at the end of the text, whichever is further right. The
    // length check follows before anything is changed, so a refusal leaves both lines as they
    // were.
    if (here < lineLength_) here = lineLength_;
    if (here + n > kMaxLine - 1) {
        editorMessage(kMsgLineTooLong);
        return;
    }
    char copy[1100];
    std::memcpy(copy, next, n);
    // The joined line ends where the next line ended, so it takes over that ending.
    int nextEnd = store_->getLineEnd(cursorLine_ + 1);
    int width = widthOf(lineBuffer_, here);
    if (here > lineLength_) {
        std::memset(lineBuffer_ + lineLength_, ' ', here - lineLength_);
        lineLength_ = here;
    }
    // Block edges on the next line move up and right by the width before the seam: with width 5,
    // column 2 becomes column 7.
    if (blockEndLine == cursorLine_ + 1) {
        if (blockStartLine == cursorLine_ + 1) {
            blockStartLine = cursorLine_;
            blockStartColumn += width;
        }
        blockEndLine = cursorLine_;
        blockEndColumn += width;
    }
    std::memcpy(lineBuffer_ + lineLength_, copy, n);
    lineLength_ += n;
    lineBuffer_[lineLength_] = 0;
    lineModified_ = true;
    // The joined text is stored before the next line is deleted, so its text is in the document
    // throughout.
    store_->storeLineBuffer();
    setEnd(cursorLine_, nextEnd);
    store_->deleteLines(cursorLine_ + 1, 1, 1);
    store_->loadLineBuffer(cursorLine_);
    SetColumn(here);
    Update(kUpdateAll, 1);
}

void CVMEditor::DeleteChar(int forward) {
    if (HasBlock() && (options & kNonPersistentBlock)) {
        // Either the block is deleted in place of a character, or it is only deselected and the
        // character deletion goes on.
        if (options & kTypingDeletesBlock) {
            DeleteBlock();
            return;
        }
        blockStartLine = blockEndLine = 0;
        blockKind = 0;
        Update(kUpdateAll, 1);
    }
    store_->attachView(this);
    unsigned char marker = engineDefaults().paragraphEnd;
    if (forward) {
        if (charIndex_ < lineLength_) {
            if (markerOn() && (unsigned char)lineBuffer_[charIndex_] == marker)
                removeRange(charIndex_, charIndex_ + 1);
            // Removing a marker takes the character behind it as well. The length is tested again
            // because the marker may have been the last character.
            if (charIndex_ < lineLength_) removeRange(charIndex_, charIndex_ + 1);
            if (blockStartLine == cursorLine_ && blockStartColumn > displayColumn_)
                --blockStartColumn;
            if (blockEndLine == cursorLine_ && blockEndColumn > displayColumn_) --blockEndColumn;
            return;
        }
        store_->advanceGroup();
        storeLine();
        // At the end of a line with text, the next line is joined on. An empty line, or one
        // starting with the marker, is deleted whole, so the line below keeps its text and ending.
        // The last line can only be emptied.
        if (lineLength_ > 0 && !isParagraphEnd(lineBuffer_, lineLength_)) {
            if (cursorLine_ >= lineCount_) return;
            store_->advanceGroup();
            joinNext();
        } else if (cursorLine_ >= lineCount_) {
            if (lineLength_ > 0) {
                lineLength_ = 0;
                lineBuffer_[0] = 0;
                lineModified_ = true;
                SetColumn(0);
            }
        } else {
            int col = displayColumn_;
            int end = store_->getLineEnd(cursorLine_);
            (void)end;
            store_->deleteLines(cursorLine_, 1, 1);
            store_->loadLineBuffer(cursorLine_);
            SetScreenColumn(col);
            Update(kUpdateAll, 1);
        }
        return;
    }
    if (charIndex_ > 0) {
        // Beyond the text there is nothing to remove, so backspace only moves the cursor.
        if (charIndex_ > lineLength_) {
            SetColumn(charIndex_ - 1);
            return;
        }
        // The cursor moves first, so displayColumn_ is the column of the deleted character when
        // the block edges are compared with it.
        SetColumn(charIndex_ - 1);
        removeRange(charIndex_, charIndex_ + 1);
        if (blockStartLine == cursorLine_ && blockStartColumn > displayColumn_) --blockStartColumn;
        if (blockEndLine == cursorLine_ && blockEndColumn > displayColumn_) --blockEndColumn;
        return;
    }
    if (cursorLine_ == 1) return;
    store_->advanceGroup();
    storeLine();
    int n;
    store_->getLine(cursorLine_ - 1, &n);
    std::string prev = lineText(cursorLine_ - 1);
    if (markerOn() && !prev.empty() && (unsigned char)prev.back() == marker) prev.pop_back();
    int realLength = lineLength_;
    // Trailing blanks do not count towards the limit and are not carried into the joined line,
    // unless they are to be kept.
    if (!(options & kKeepTrailing))
        while (realLength > 0 && isBlank(lineBuffer_[realLength - 1])) --realLength;
    if (int(prev.size()) + realLength > kMaxLine) {
        editorMessage(kMsgLineTooLong);
        return;
    }
    int curLength = lineLength_;
    if (!(options & kKeepTrailing))
        while (curLength > 0 && isBlank(lineBuffer_[curLength - 1])) --curLength;
    std::string cur(lineBuffer_, curLength);
    // As in joinNext, the lower line's ending survives, and block edges on that line shift by the
    // width of the text before the seam.
    int curEnd = store_->getLineEnd(cursorLine_);
    long line = cursorLine_ - 1;
    int width = widthOf(prev.data(), int(prev.size()));
    if (blockEndLine == cursorLine_) {
        if (blockStartLine == cursorLine_) {
            blockStartLine = line;
            blockStartColumn += width;
        }
        blockEndLine = line;
        blockEndColumn += width;
    }
    // setLine writes into the line buffer, so the previous line has to be made the cursor line
    // first.
    store_->loadLineBuffer(line);
    std::string joined = prev + cur;
    setLine(joined.data(), int(joined.size()));
    store_->storeLineBuffer();
    setEnd(line, curEnd);
    store_->deleteLines(line + 1, 1, 1);
    store_->loadLineBuffer(line);
    SetColumn(int(prev.size()));
    Update(kUpdateAll, 1);
}

void CVMEditor::DeleteLine() {
    store_->attachView(this);
    storeLine();
    // The last line is emptied instead of removed, so the document keeps at least one line.
    if (cursorLine_ >= lineCount_) {
        if (lineLength_ > 0) {
            lineLength_ = 0;
            lineBuffer_[0] = 0;
            lineModified_ = true;
        }
        SetColumn(0);
    } else {
        int col = displayColumn_;
        store_->deleteLines(cursorLine_, 1, 1);
        store_->loadLineBuffer(std::min(cursorLine_, lineCount_));
        SetScreenColumn(col);
    }
    Update(kUpdateAll, 1);
}

void CVMEditor::DeleteBlock() { deleteBlockImpl(true); }

void CVMEditor::deleteBlockImpl(bool newGroup) {
    if (!HasBlock() || readOnly()) return;
    std::uint32_t saved = options;
    // These options are switched off while the deletion runs, so that no step treats the block as
    // something to delete or drop again. Every path from here on reaches the restore at the end.
    options &= ~(kNonPersistentBlock | kTypingDeletesBlock);
    store_->attachView(this);
    if (newGroup) store_->advanceGroup();
    storeLine();
    long sL = blockStartLine, eL = blockEndLine;
    int sC = blockStartColumn, eC = blockEndColumn;
    long cursorBefore = cursorLine_;
    // ColumnToIndex can point past the text, so the removal is clamped, while the cursor goes to
    // the unclamped start and may stand beyond the text.
    if (sL == eL) {
        store_->loadLineBuffer(sL);
        int i0 = ColumnToIndex(sC, lineBuffer_, lineLength_);
        int i1 = ColumnToIndex(eC, lineBuffer_, lineLength_);
        removeRange(std::min(i0, lineLength_), std::min(i1, lineLength_));
        SetColumn(i0);
    } else {
        long firstWhole = sC == 0 ? sL : sL + 1;
        long lastWhole = eL - 1;
        // The last line is trimmed before the whole lines go, because the deletion changes its
        // number. An end at column 0 takes nothing from that line.
        if (eC != 0 && eL <= lineCount_) {
            store_->loadLineBuffer(eL);
            int i1 = ColumnToIndex(eC, lineBuffer_, lineLength_);
            removeRange(0, std::min(i1, lineLength_));
            store_->storeLineBuffer();
        }
        long deleted = lastWhole - firstWhole + 1;
        if (deleted > 0)
            store_->deleteLines(firstWhole, deleted, 1);
        else
            deleted = 0;
        if (sC != 0) {
            store_->loadLineBuffer(sL);
            int i0 = ColumnToIndex(sC, lineBuffer_, lineLength_);
            std::string head(lineBuffer_, std::min(i0, lineLength_));
            // A block that starts past the text gets blanks up to its start column, so the tail is
            // attached where the block began.
            head.resize(i0, ' ');
            // After the deletion, the line below the first one is the block's former last line.
            if (sL + 1 <= lineCount_) {
                int n;
                const char* t = store_->getLine(sL + 1, &n);
                std::string tail(t, n);
                int tailEnd = store_->getLineEnd(sL + 1);
                if (head.size() + tail.size() <= std::size_t(kMaxLine)) {
                    std::string joined = head + tail;
                    setLine(joined.data(), int(joined.size()));
                    store_->storeLineBuffer();
                    setEnd(sL, tailEnd);
                    store_->deleteLines(sL + 1, 1, 1);
                } else {
                    // If head and tail do not fit in one line, they stay on two lines and no text
                    // is cut off.
                    editorMessage(kMsgLineTooLong);
                    setLine(head.data(), int(head.size()));
                    store_->storeLineBuffer();
                }
            }
            store_->loadLineBuffer(sL);
            SetColumn(i0);
        } else if (eC == 0 && cursorBefore > eL) {
            store_->loadLineBuffer(std::clamp(cursorBefore - deleted, 1L, lineCount_));
            SetColumn(charIndex_);
        } else {
            store_->loadLineBuffer(std::min(sL, lineCount_));
            SetColumn(0);
        }
    }
    blockStartLine = blockEndLine = 0;
    blockKind = 0;
    options = saved;
    Update(0x14, 1);
}

void CVMEditor::InsertText(const char* text, int length) { insertTextImpl(text, length, true); }

void CVMEditor::insertTextImpl(const char* text, int length, bool newGroup) {
    if (readOnly()) return;
    store_->attachView(this);
    if (HasBlock()) {
        if ((options & kNonPersistentBlock) && (options & kTypingDeletesBlock)) {
            DeleteBlock();
        } else {
            blockStartLine = blockEndLine = 0;
            blockKind = 0;
        }
    }
    if (newGroup) store_->advanceGroup();
    storeLine();
    // The list starts with one piece, so a trailing break yields an empty last piece. "a\r\nb\n"
    // gives "a", "b" and "", since CR LF counts as one break while a lone CR, LF or zero byte is a
    // break of its own.
    std::vector<std::string> pieces(1);
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n' || c == 0) {
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    if (pieces.size() == 1) {
        const std::string& p = pieces[0];
        // The length is counted from the cursor when it stands beyond the text, because insertAt
        // fills that gap with blanks.
        if (std::max(lineLength_, charIndex_) + int(p.size()) < 1024) {
            insertAt(charIndex_, p.data(), int(p.size()));
            SetColumn(charIndex_ + int(p.size()));
        }
        Update(kUpdateLine, 1);
        return;
    }
    std::uint32_t saved = options;
    // The options are changed only for the insertion and must be restored on both ways out, after
    // the length error and at the end.
    options &= ~(kAutoIndent | kNonPersistentBlock | kTypingDeletesBlock);
    options |= kKeepTrailing;
    int startColumn = displayColumn_;
    int ci = charIndex_;
    // The text around the cursor frames the insertion: with "ab" before it, "cd" after it and
    // "1\n2\n3" inserted, the lines become "ab1", "2" and "3cd".
    std::string head(lineBuffer_, std::min(ci, lineLength_));
    head.resize(ci, ' ');
    std::string tail(lineBuffer_ + std::min(ci, lineLength_),
                     lineLength_ - std::min(ci, lineLength_));
    if (head.size() + pieces[0].size() > std::size_t(kMaxLine)) {
        editorMessage(kMsgLineTooLong);
        options = saved;
        return;
    }
    // The line's own ending moves to the last inserted line, since the tail ends up there.
    int originalEnd = store_->getLineEnd(cursorLine_);
    std::string first = head + pieces[0];
    setLine(first.data(), int(first.size()));
    store_->storeLineBuffer();
    setEnd(cursorLine_, store_->defaultEnd);
    long line = cursorLine_;
    bool split = false;
    auto put = [&](const std::string& s, int end) {
        std::size_t at = 0;
        // Text longer than kMaxLine is spread over several lines, and only the last one gets the
        // requested ending. Testing at the bottom lets an empty piece still produce its blank
        // line.
        do {
            std::size_t n = std::min<std::size_t>(kMaxLine, s.size() - at);
            if (s.size() - at > std::size_t(kMaxLine)) split = true;
            std::size_t next = at + n;
            store_->insertLine(line, s.data() + at, int(n),
                               next < s.size() ? store_->defaultEnd : end);
            ++line;
            at = next;
        } while (at < s.size());
    };
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) put(pieces[k], store_->defaultEnd);
    std::string last = pieces.back() + tail;
    // When the last piece and the tail are too long together, they become separate lines, which
    // keeps the tail in one piece.
    if (last.size() > std::size_t(kMaxLine)) {
        put(pieces.back(), store_->defaultEnd);
        put(tail, originalEnd);
    } else {
        put(last, originalEnd);
    }
    cursorLine_ = line;
    store_->loadLineBuffer(line);
    options = saved;
    // The cursor ends on the last inserted line at the column where the insertion began. The
    // user's options are already back, so padding up to that column follows them.
    SetScreenColumn(startColumn);
    if (split) editorMessage(kMsgLongLines);
    Update(kUpdateAll, 1);
}

int CVMEditor::GetBlockText(char* buffer, int size, int separator, int* truncated) {
    if (truncated) *truncated = 0;
    if (!HasBlock()) return 0;
    storeLine();
    long sL = blockStartLine, eL = blockEndLine;
    int count = 0;
    for (long l = sL; l <= eL; ++l) {
        std::string t = lineText(l);
        int from = l == sL ? ColumnToIndex(blockStartColumn, t.data(), int(t.size())) : 0;
        int to = l == eL ? ColumnToIndex(blockEndColumn, t.data(), int(t.size())) : int(t.size());
        // A block end past the text is copied as blanks, so the result has the selected width.
        if (to > int(t.size())) t.resize(to, ' ');
        std::string piece = from < to ? t.substr(from, to - from) : std::string();
        if (l < eL) {
            if (separator == 13)
                piece += "\r\n";
            else
                piece += char(separator);
        }
        // Only whole lines are copied. If truncated is given and at least one line fitted, the
        // block start moves to the first line not copied, so calling again continues from there. A
        // single-line block that does not fit gives 0.
        if (buffer && count + int(piece.size()) > size) {
            if (sL == eL) return 0;
            if (l > sL && truncated) {
                *truncated = 1;
                blockStartLine = l;
                blockStartColumn = 0;
            }
            break;
        }
        if (buffer) std::memcpy(buffer + count, piece.data(), piece.size());
        count += int(piece.size());
    }
    // The terminator is written only if there is room. A buffer of exactly the returned length
    // gets none.
    if (buffer && count < size) buffer[count] = 0;
    return count;
}

int CVMEditor::GetBlockTextLength(int separator) {
    // A null buffer turns off the copying and the size limit, so the result is the full length
    // without a terminator.
    return GetBlockText(nullptr, 0, separator, nullptr);
}

// --- marks ---

Bookmark* CVMEditor::AddBookmark(int kind, long line, BookmarkCallback callback, void* data) {
    auto& marks = store_->marks();
    for (Bookmark* m : marks)
        if (m->kind == kind && m->line == line) return nullptr;
    // Marks are sorted by line, and on the same line by falling kind: kind 7 added to a line with
    // kind 3 goes in front of it. FindBookmark relies on the line order for its neighbour
    // searches.
    std::size_t at = 0;
    while (at < marks.size() &&
           (marks[at]->line < line || (marks[at]->line == line && marks[at]->kind >= kind)))
        ++at;
    Bookmark* m = new Bookmark{kind, line, data, callback};
    marks.insert(marks.begin() + at, m);
    if (callback) callback(m, kMarkAdded);
    return m;
}

void CVMEditor::RemoveBookmarkAt(int index) {
    auto& marks = store_->marks();
    if (index < 0 || index >= int(marks.size())) return;
    Bookmark* m = marks[index];
    // The mark leaves the list before its callback runs and is freed afterwards, so the callback
    // can still read it but must not keep the pointer.
    marks.erase(marks.begin() + index);
    if (m->callback) {
        // A line of -1, as set by RemoveAllBookmarks, reports the mark as closed; otherwise it is
        // reported as removed, with its line set to 0.
        int event = m->line == -1 ? kMarkClosed : kMarkRemoved;
        if (m->line != -1) m->line = 0;
        m->callback(m, event);
    }
    delete m;
}

void CVMEditor::RemoveBookmark(int kind, long line) {
    auto& marks = store_->marks();
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i]->kind == kind && marks[i]->line == line) {
            RemoveBookmarkAt(int(i));
            return;
        }
}

int CVMEditor::RemoveBookmarkPtr(Bookmark* mark) {
    auto& marks = store_->marks();
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i] == mark) {
            RemoveBookmarkAt(int(i));
            return 1;
        }
    return 0;
}

void CVMEditor::MoveBookmark(int kind, long line, long delta) {
    for (Bookmark* m : store_->marks())
        if (m->kind == kind && m->line == line) {
            m->line = line - delta;
            if (m->callback) m->callback(m, kMarkMoved);
            return;
        }
}

void CVMEditor::MoveBookmarkAt(int index, long delta) {
    auto& marks = store_->marks();
    if (index < 0 || index >= int(marks.size())) return;
    marks[index]->line += delta;
    if (marks[index]->callback) marks[index]->callback(marks[index], kMarkMoved);
}

Bookmark* CVMEditor::SetBookmarkData(int kind, long line, void* data) {
    // The lookup also takes the negative line codes of FindBookmark, so data can be set on the
    // first or last mark, for example.
    Bookmark* m = FindBookmark(kind, line);
    if (m) m->data = data;
    return m;
}

Bookmark* CVMEditor::FindBookmark(int kind, long line) {
    auto& marks = store_->marks();
    if (marks.empty()) return nullptr;
    Bookmark* m = nullptr;
    if (line >= 1) {
        for (Bookmark* b : marks)
            if (b->kind == kind && b->line == line) return b;
        return nullptr;
    } else if (line == -1) {
        m = marks.front();
    } else if (line == -2) {
        // With no mark before the cursor line, the backward search wraps round to the last mark.
        // The forward search does not wrap and finds nothing.
        if (marks.front()->line >= cursorLine_) {
            m = marks.back();
        } else {
            for (Bookmark* b : marks)
                if (b->line < cursorLine_) m = b;
        }
    } else if (line == -3) {
        for (Bookmark* b : marks)
            if (b->line > cursorLine_) {
                m = b;
                break;
            }
    } else if (line == -4) {
        m = marks.back();
    }
    // For the negative codes, kind is tested only on the mark that was picked; a mark of another
    // kind gives null.
    return m && m->kind == kind ? m : nullptr;
}

Bookmark* CVMEditor::GotoBookmark(int kind, long line) {
    Bookmark* m = FindBookmark(kind, line);
    // The mark is returned even if its line lies outside the document, in which case the cursor
    // does not move.
    if (m && m->line >= 1 && m->line <= lineCount_) MoveLines(m->line - cursorLine_);
    return m;
}

Bookmark* CVMEditor::GetBookmarkOfKind(int kind, int n) {
    // n counts from 0 and drops only on marks of the right kind, because the kind test comes
    // first; n = 2 gives the third such mark.
    for (Bookmark* m : store_->marks())
        if (m->kind == kind && n-- == 0) return m;
    return nullptr;
}

void CVMEditor::RemoveAllBookmarks(int kind, int keepLine) {
    auto& marks = store_->marks();
    for (std::size_t i = 0; i < marks.size();) {
        // Kind 0 matches every mark. After a removal the next mark slides into the same index, so
        // i advances only past marks that stay.
        if (kind == 0 || marks[i]->kind == kind) {
            // The -1 makes RemoveBookmarkAt report the mark as closed; with keepLine set it is
            // reported as removed.
            if (!keepLine) marks[i]->line = -1;
            RemoveBookmarkAt(int(i));
        } else {
            ++i;
        }
    }
}
