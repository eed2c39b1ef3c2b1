// The engine's command dispatcher and the commands that are more than one primitive: find and
// replace, bracket matching, line operations, block copy and move, paragraph reformatting.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "editor/engine.h"
#include "editor/text_search.h"
#include "platform/base/text.h"

namespace {
using platform::isBlank;
// Also true for an empty string, so callers treat an empty line and a line of blanks alike.
bool blankOnly(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return isBlank(c); });
}
// Returns the whole string when it holds nothing but blanks; t.substr(leading(t).size()) is
// therefore valid for any line and gives the text without its indent.
std::string leading(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return s.substr(0, i);
}
}  // namespace

// Shortens the line buffer without setting lineModified_, so trimming alone does not count as an
// edit. The cursor is not moved and may be left past the new end; callers that want it on the text
// call SetColumn afterwards.
void CVMEditor::trimBuffer() {
    if (options & kKeepTrailing) return;
    while (lineLength_ > 0 && isBlank(lineBuffer_[lineLength_ - 1])) --lineLength_;
    lineBuffer_[lineLength_] = 0;
}

// Runs one command on this view. The result is 0 when the view is unusable, a modifying command
// meets read-only text, or the number is unknown; otherwise it is 1, even if the command found
// nothing to do. Cases set extend or jump, and the code after the switch extends the block and
// sends the cursor update.
int CVMEditor::Command(int command, int shift) {
    namespace C = EditCommand;
    if (!usable()) return 0;
    store_->attachView(this);
    // The position before the command is the fixed end for ExtendBlock after the switch, so it has
    // to be taken before any case moves the cursor.
    int oldColumn = displayColumn_;
    long oldLine = cursorLine_;
    // FindNext leaves the line of its hit in foundLine. The next command of any kind clears that
    // mark and updates the whole view.
    if (foundLine) {
        foundLine = 0;
        Update(kUpdateAll, 1);
    }
    // Kind 1 is set by BlockBegin: until BlockEnd resets it, cursor commands extend the block as
    // if shift were held.
    if (blockKind == 1) shift = 1;
    // Which commands modify is decided by their numbers alone. A new command that changes text
    // must be numbered between FirstModifying and LastModifying, or it skips both the read-only
    // test here and the CheckModify call at the end.
    bool modifying = command >= C::FirstModifying && command <= C::LastModifying;
    if (modifying && readOnly()) {
        editorBeep();
        return 0;
    }
    bool extend = false, jump = false, none = false;
    char name[260];
    std::snprintf(name, sizeof name, "*.%.9s", engineDefaults().blockPattern);
    // Flips one option bit; the bit must be a single flag, since XOR would flip each bit of a
    // wider mask separately.
    auto toggle = [&](std::uint32_t bit) {
        options ^= bit;
        Update(kUpdateOptions, 1);
    };
    switch (command) {
    case C::ToggleReflow: toggle(kReflow); break;
    case C::ToggleAutoIndent: toggle(kAutoIndent); break;
    case C::ToggleInsert:
        // Insert mode lives in the engine defaults and not in this editor's options, so the switch
        // applies beyond this view.
        engineDefaults().insertMode ^= 1;
        Update(kUpdateInsertMode, 1);
        break;
    case C::ToggleRealTabs: toggle(kRealTabs); break;
    case C::ToggleKeepTrailing: toggle(kKeepTrailing); break;
    case C::ToggleWordWrap: toggle(kWordWrap); break;
    case C::ToggleWindowWrap: toggle(kWindowWrap); break;
    case C::CursorLeft: MoveCursor(-1), extend = true; break;
    case C::CursorRight: MoveCursor(1), extend = true; break;
    case C::WordLeft: {
        int state = 0;
        do {
            long l = cursorLine_;
            int i = charIndex_;
            MoveWord(-1);
            if (l == cursorLine_ && i == charIndex_) break;
        } while (!(charIndex_ < lineLength_ &&
                   IsWordChar((unsigned char)lineBuffer_[charIndex_], &state)) &&
                 cursorLine_ > 1);
        extend = true;
        break;
    }
    case C::WordRight: MoveWord(1), extend = true; break;
    case C::LineStart:
        trimBuffer();
        SetColumn(0);
        extend = true;
        break;
    case C::LineEnd:
        trimBuffer();
        SetColumn(lineLength_);
        extend = true;
        break;
    case C::LineUp: MoveLines(-1), extend = true; break;
    case C::LineDown: MoveLines(1), extend = true; break;
    // The scroll commands move the cursor and the window in the same direction, so that the cursor
    // tends to keep its row on the screen.
    case C::ScrollUp:
        MoveLines(-1);
        ScrollTo(firstColumn, firstLine - 1);
        extend = true;
        break;
    case C::ScrollDown:
        MoveLines(1);
        ScrollTo(firstColumn, firstLine + 1);
        extend = true;
        break;
    case C::PageUp:
        MoveLines(-viewHeight);
        ScrollTo(firstColumn, firstLine - viewHeight);
        extend = true;
        break;
    case C::PageDown:
        MoveLines(viewHeight);
        ScrollTo(firstColumn, firstLine + viewHeight);
        extend = true;
        break;
    case C::WindowTop: MoveLines(firstLine + 1 - cursorLine_), extend = true; break;
    case C::WindowBottom: MoveLines(firstLine + viewHeight - cursorLine_), extend = true; break;
    case C::TextStart:
        MoveLines(1 - cursorLine_);
        SetColumn(0);
        extend = true;
        break;
    // The trim has to follow the move because it works on the buffer of the current line; the
    // cursor then lands after the last non-blank character unless trailing blanks are kept.
    case C::TextEnd:
        MoveLines(lineCount_ - cursorLine_);
        trimBuffer();
        SetColumn(lineLength_);
        extend = true;
        break;
    // With a block present and the cursor not past its end, only the start moves and the end
    // stays. Otherwise an empty block opens at the cursor, with kind 1 so that the following moves
    // stretch it.
    case C::BlockBegin: {
        bool afterEnd = cursorLine_ > blockEndLine ||
                        (cursorLine_ == blockEndLine && displayColumn_ > blockEndColumn);
        if (HasBlock() && !afterEnd) {
            blockStartLine = cursorLine_;
            blockStartColumn = displayColumn_;
        } else {
            blockStartLine = blockEndLine = cursorLine_;
            blockStartColumn = blockEndColumn = displayColumn_;
            blockKind = 1;
        }
        Update(kUpdateAll, 1);
        break;
    }
    // While a block is being stretched (kind 1), this just stops the stretching and keeps the end
    // reached so far. With kind 0 it moves the end to the cursor, provided that a start is set and
    // the cursor is not before it.
    case C::BlockEnd: {
        bool beforeStart = cursorLine_ < blockStartLine ||
                           (cursorLine_ == blockStartLine && displayColumn_ < blockStartColumn);
        if (blockKind == 0 && blockStartLine && !beforeStart) {
            blockEndLine = cursorLine_;
            blockEndColumn = displayColumn_;
            Update(kUpdateAll, 1);
        } else {
            blockKind = 0;
        }
        break;
    }
    case C::BlockHide:
        blockKind = 0;
        blockStartLine = blockEndLine = 0;
        Update(kUpdateAll, 1);
        break;
    case C::MatchBracket: MatchBracket(shift || shiftHeld); break;
    case C::ToggleBookmark:
        if (FindBookmark(kUserBookmark, cursorLine_))
            RemoveBookmark(kUserBookmark, cursorLine_);
        else
            AddBookmark(kUserBookmark, cursorLine_, nullptr, nullptr);
        Update(kUpdateAll, 1);
        break;
    // The second search runs only if the first returns zero. jump stays false when both fail, so
    // the view then gets the plain cursor update.
    case C::NextBookmark:
        jump = GotoBookmark(kUserBookmark, -3) || GotoBookmark(kUserBookmark, -1);
        extend = true;
        break;
    case C::PreviousBookmark:
        jump = GotoBookmark(kUserBookmark, -2) || GotoBookmark(kUserBookmark, -4);
        extend = true;
        break;
    case C::ClearMarks:
        RemoveAllBookmarks(0, 1);
        Update(kUpdateAll, 1);
        break;
    // Returns at once because gotoLineCommand extends the block and updates the view itself; going
    // on would do both again.
    case C::GotoLine: gotoLineCommand(); return 1;
    case C::GotoBlockStart:
        // Block columns count from 0, so one is added for GotoPosition.
        if (HasBlock()) GotoPosition(blockStartColumn + 1, blockStartLine, 0);
        jump = extend = true;
        break;
    case C::GotoBlockEnd:
        if (HasBlock()) GotoPosition(blockEndColumn + 1, blockEndLine, 0);
        jump = extend = true;
        break;
    // The remembered line may have gone since through deletions, so it is used only if it still
    // lies in the text. The same holds for previousLine below.
    case C::GotoLastChange:
        if (lastChangedLine >= 1 && lastChangedLine <= lineCount_)
            MoveLines(lastChangedLine - cursorLine_);
        jump = extend = true;
        break;
    case C::GotoPreviousLine:
        if (previousLine >= 1 && previousLine <= lineCount_) MoveLines(previousLine - cursorLine_);
        jump = extend = true;
        break;
    case C::WriteBlock:
        if (HasBlock()) {
            // The name buffer carries the default pattern in and the chosen name out. Answers 2
            // and 7 leave the file unwritten.
            int r = editorMessage(kReqWriteBlock, name, sizeof name, name);
            if (r != 2 && r != 7) WriteLines(blockStartLine, blockEndLine, name, 0);
        }
        break;
    // The dialog may change how wide the text is shown. Setting the column again from the
    // character index brings displayColumn_ in line with the new settings.
    case C::Options:
        editorMessage(kReqOptions, nullptr, long(options));
        SetColumn(charIndex_);
        Update(0x24, 1);
        break;
    // Reflow returns at once unless both word wrap and reflow are on, so the editing commands can
    // call it without a test.
    case C::Backspace:
        DeleteChar(0);
        Reflow();
        Update(kUpdateLine, 1);
        break;
    case C::Delete:
        DeleteChar(1);
        Reflow();
        Update(kUpdateLine, 1);
        break;
    case C::BackTab:
        if (HasBlock()) {
            LineOperation(blockStartLine, blockEndLine, C::Unindent);
        } else {
            BackTab(0);
            Reflow();
            Update(kUpdateLine, 1);
        }
        break;
    case C::DeleteWordLeft: deleteWordLeft(); break;
    case C::DeleteWordRight: deleteWordRight(); break;
    // Block edges on this line move left by the width removed and stop at 0. With the cursor at
    // column 8, an edge at 12 goes to 4 and an edge at 5 goes to 0. The width is read first
    // because the removal makes the old column meaningless.
    case C::DeleteToLineStart: {
        int ci = std::min(charIndex_, lineLength_);
        int width = displayColumn_;
        removeRange(0, ci);
        if (blockStartLine == cursorLine_) blockStartColumn = std::max(0, blockStartColumn - width);
        if (blockEndLine == cursorLine_) blockEndColumn = std::max(0, blockEndColumn - width);
        SetColumn(0);
        Reflow();
        extend = true;
        Update(kUpdateLine, 1);
        break;
    }
    // The buffer is cut directly, so the modified flag has to be set here or the change would not
    // be stored. Block edges beyond the cut are pulled back to the cursor.
    case C::DeleteToLineEnd:
        if (charIndex_ < lineLength_) {
            lineLength_ = charIndex_;
            lineBuffer_[lineLength_] = 0;
            lineModified_ = true;
        }
        if (blockStartLine == cursorLine_ && blockStartColumn > displayColumn_)
            blockStartColumn = displayColumn_;
        if (blockEndLine == cursorLine_ && blockEndColumn > displayColumn_)
            blockEndColumn = displayColumn_;
        Reflow();
        Update(kUpdateLine, 1);
        break;
    case C::DeleteLine:
        // Starts a new undo group, so this deletion is undone apart from the typing before it. The
        // other multi-step commands do the same before their first change.
        store_->advanceGroup();
        DeleteLine();
        Reflow();
        break;
    case C::NewLine:
        store_->advanceGroup();
        // With this bit set, a line broken by the user gets the paragraph-end character before the
        // split, unless the character left of the cursor already is one. The cursor then steps
        // over the marker so that it stays on the upper line.
        if ((matching & 0x1000) && !(charIndex_ > 0 && (unsigned char)lineBuffer_[charIndex_ - 1] ==
                                                           engineDefaults().paragraphEnd)) {
            char marker = char(engineDefaults().paragraphEnd);
            insertAt(charIndex_, &marker, 1);
            SetColumn(charIndex_ + 1);
        }
        SplitLine();
        Reflow();
        break;
    // Splitting at column 0 pushes the whole line down and leaves an empty one above it, to which
    // the cursor then moves back.
    case C::InsertLineAbove:
        SetColumn(0);
        store_->advanceGroup();
        SplitLine();
        MoveLines(-1);
        extend = true;
        break;
    case C::Tab:
        if (HasBlock()) {
            LineOperation(blockStartLine, blockEndLine, C::Indent);
        } else {
            InsertTab(0);
            Update(kUpdateLine, 1);
        }
        break;
    // Drops the edits that are still only in the line buffer by reading the line again from the
    // store. The flag is cleared first so that those edits no longer count as pending; the cursor
    // keeps its screen column.
    case C::RestoreLine: {
        int col = displayColumn_;
        lineModified_ = false;
        store_->loadLineBuffer(cursorLine_);
        SetScreenColumn(col);
        extend = true;
        Update(kUpdateLine, 1);
        break;
    }
    case C::CopyBlock: CopyBlock(); break;
    case C::MoveBlock: MoveBlock(); break;
    case C::ReadBlock: {
        int r = editorMessage(kReqReadBlock, name, sizeof name, name);
        if (r != 2 && r != 7) ReadBlock(name);
        break;
    }
    // Without a block these commands work on the cursor line alone.
    case C::AlignIndent:
    case C::CenterLines:
    case C::LowerCase:
    case C::UpperCase:
    case C::ToggleCase:
    case C::Indent:
    case C::Unindent:
        if (HasBlock())
            LineOperation(blockStartLine, blockEndLine, command);
        else
            LineOperation(cursorLine_, cursorLine_, command);
        break;
    // Clearing kReflow matters beyond this case: ReformatParagraph looks at it and, with it off,
    // joins lines whose indents differ. The options are put back after the loop.
    case C::Reformat: {
        std::uint32_t saved = options;
        options &= ~(kReflow | kNonPersistentBlock | kTypingDeletesBlock);
        store_->advanceGroup();
        storeLine();
        if (HasBlock()) {
            long limit = blockEndLine;
            store_->loadLineBuffer(blockStartLine);
            while (cursorLine_ <= limit && cursorLine_ <= lineCount_) {
                long before = lineCount_;
                long start = cursorLine_;
                ReformatParagraph(limit);
                limit += lineCount_ - before;
                // On the last line of the text the cursor cannot advance any more; without this
                // test the loop would reformat that line for ever.
                if (cursorLine_ <= start) break;
            }
        } else {
            ReformatParagraph(lineCount_);
        }
        options = saved;
        Update(kUpdateAll, 1);
        break;
    }
    case C::DeleteBlock: DeleteBlock(); break;
    case C::Undo:
    case C::Redo: {
        // Redo does nothing while the buffer holds unstored edits.
        if (command == C::Redo && lineModified_) break;
        int col = displayColumn_;
        // Unstored edits become a group of their own first, so that Undo takes back exactly those
        // before anything older.
        if (lineModified_) {
            store_->advanceGroup();
            storeLine();
        }
        long line = store_->undoRedo(command == C::Undo);
        store_->advanceGroup();
        // A result below 1 means that there was no line to go to, and the block is kept. Otherwise
        // the block is dropped, because its lines and columns may no longer fit the text.
        if (line >= 1) {
            blockStartLine = blockEndLine = 0;
            blockKind = 0;
            cursorLine_ = std::min(line, lineCount_);
        }
        // The upper bound is at least 1 because std::clamp requires that the lower bound does not
        // exceed it, which a line count of 0 would break.
        cursorLine_ = std::clamp(cursorLine_, 1L, std::max(1L, lineCount_));
        store_->loadLineBuffer(cursorLine_);
        SetScreenColumn(col);
        Update(kUpdateAll, 1);
        break;
    }
    // SelectRange moves the cursor, so the old place is loaded again afterwards. extend stays
    // false, since ExtendBlock would change the selection just made.
    case C::SelectAll: {
        long line = cursorLine_;
        int index = charIndex_;
        SelectRange(0, 1, 0, -1, 0);
        store_->loadLineBuffer(line);
        SetColumn(index);
        Update(kUpdateAll, 1);
        break;
    }
    case C::SaveFile: SaveFile(nullptr); break;
    case C::CheckFile: CheckFile(false); break;
    case C::CheckFileNow: CheckFile(true); break;
    default: none = true; break;
    }
    if (none) return 0;
    if (extend) ExtendBlock(oldColumn, oldLine, shift);
    Update(jump ? kUpdateJump : kUpdateCursor, 1);
    // Runs after the edit is complete, so the debugger side sees the changed text.
    if (modifying && editorDebugLink()) editorDebugLink()->CheckModify();
    return 1;
}

// Asks for a target and goes there. Only answer 1 with a non-empty text counts, and the handler
// reports through addressMode whether the text is an address or a line.
void CVMEditor::gotoLineCommand() {
    char text[260] = "";
    int addressMode = 0;
    if (editorMessage(kReqGotoLine, text, sizeof text, &addressMode) != 1 || !text[0]) return;
    int oldColumn = displayColumn_;
    long oldLine = cursorLine_;
    if (!addressMode) {
        if (text[0] == '+' || text[0] == '-')
            MoveLines(std::strtol(text, nullptr, 10));
        else
            GotoLine(std::strtol(text, nullptr, 10), 1);
        // The move extends the block only while one is being stretched after BlockBegin; shift
        // plays no part here.
        ExtendBlock(oldColumn, oldLine, blockKind == 1);
        Update(kUpdateCursor, 1);
    } else {
        unsigned address = 0;
        if (editorDebugLink() && editorDebugLink()->ParseAddress(text, address))
            editorDebugLink()->TrackAddress(address);
    }
}

// Deletes the word left of the cursor together with the gap before it: in "foo   bar" with the
// cursor at the end, "foo" is left. At the start of a line it falls back to deleting one character
// to the left.
void CVMEditor::deleteWordLeft() {
    int state = 0;
    if (charIndex_ == 0) {
        DeleteChar(0);
    } else {
        int ci = std::min(charIndex_, lineLength_);
        // The cursor may stand past the end of the text; it is first brought back, so that no
        // columns without characters count in the width below.
        if (ci < charIndex_) {
            SetColumn(ci);
        }
        int j = ci;
        while (j > 0 && IsWordChar((unsigned char)lineBuffer_[j - 1], &state)) --j;
        // Steps over one character that is no word character, then over the blanks before it. This
        // also guarantees progress when no word stands left of the cursor: in "foo, bar" a first
        // call leaves "foo,", and the next one takes the comma.
        if (j > 0) --j;
        while (j > 0 && isBlank(lineBuffer_[j - 1])) --j;
        int oldColumn = displayColumn_;
        removeRange(j, ci);
        SetColumn(j);
        // The width is a difference of display columns and not of characters, so a removed tab
        // counts as wide as it was shown. Block edges right of the cursor move by it, but not past
        // the cursor.
        int width = oldColumn - displayColumn_;
        if (blockStartLine == cursorLine_ && blockStartColumn > displayColumn_)
            blockStartColumn = std::max(displayColumn_, blockStartColumn - width);
        if (blockEndLine == cursorLine_ && blockEndColumn > displayColumn_)
            blockEndColumn = std::max(displayColumn_, blockEndColumn - width);
    }
    Reflow();
    Update(kUpdateLine, 1);
}

// Deletes the rest of the word and the blanks after it: "foo bar" with the cursor on "f" becomes
// "bar". On a blank only the run of blanks goes; at the line end or on punctuation DeleteChar
// takes a single step.
void CVMEditor::deleteWordRight() {
    int state = 0;
    int ci = charIndex_;
    if (ci >= lineLength_ ||
        !(IsWordChar((unsigned char)lineBuffer_[ci], &state) || isBlank(lineBuffer_[ci]))) {
        DeleteChar(1);
    } else {
        int j = ci;
        while (j < lineLength_ && IsWordChar((unsigned char)lineBuffer_[j], &state)) ++j;
        while (j < lineLength_ && isBlank(lineBuffer_[j])) ++j;
        // Has to be measured before the removal, while the buffer still holds the text up to j.
        int width = widthOf(lineBuffer_, j) - displayColumn_;
        removeRange(ci, j);
        if (blockStartLine == cursorLine_ && blockStartColumn > displayColumn_)
            blockStartColumn = std::max(displayColumn_, blockStartColumn - width);
        if (blockEndLine == cursorLine_ && blockEndColumn > displayColumn_)
            blockEndColumn = std::max(displayColumn_, blockEndColumn - width);
    }
    Reflow();
    Update(kUpdateLine, 1);
}

// --- find and replace ---

int CVMEditor::FindNext() {
    // Searches line by line and does not wrap round at the end. On a hit the cursor is moved to
    // its first character and 1 is returned; otherwise the cursor stays where it was. A record set
    // on this editor takes precedence over the common settings.
    FindRecord& f = findRecord ? *findRecord : findSettings();
    // strnlen keeps the length inside the array even if the text fills it without a terminator.
    int patternLength = int(strnlen(f.findText, sizeof f.findText));
    if (patternLength == 0 || !usable()) return 0;
    store_->attachView(this);
    // The search reads lines through lineText, so edits pending in the buffer are stored first.
    storeLine();
    bool back = f.backwards != 0;
    bool inBlock = f.inBlock && HasBlock();
    bool matchCase = f.options & kFindMatchCase;
    bool whole = f.options & kFindWholeWords;
    long line;
    int index;
    if (f.fromStart) {
        if (inBlock) {
            line = back ? blockEndLine : blockStartLine;
            std::string t = lineText(line);
            index =
                ColumnToIndex(back ? blockEndColumn : blockStartColumn, t.data(), int(t.size()));
            // The block's end column lies one past its last character, so a backward search starts
            // one before it.
            if (back) --index;
        } else if (back) {
            line = lineCount_;
            index = int(lineText(line).size()) - 1;
        } else {
            line = 1;
            index = 0;
        }
    } else {
        line = cursorLine_;
        index = charIndex_;
        if (inBlock) {
            bool before = line < blockStartLine ||
                          (line == blockStartLine && displayColumn_ < blockStartColumn);
            bool after =
                line > blockEndLine || (line == blockEndLine && displayColumn_ >= blockEndColumn);
            if (before || after) {
                line = back ? blockEndLine : blockStartLine;
                std::string t = lineText(line);
                index = ColumnToIndex(back ? blockEndColumn : blockStartColumn, t.data(),
                                      int(t.size()));
            }
        }
        // Stepping on by one keeps a repeated search from finding the hit under the cursor again.
        // FindReplace sets noStep_ when the cursor is already past the text it inserted; the flag
        // holds for one search.
        if (!noStep_) index += back ? -1 : 1;
    }
    noStep_ = false;
    long endLine = back ? (inBlock ? blockStartLine : 1) : (inBlock ? blockEndLine : lineCount_);
    int state = 0;
    // Decides whether a raw hit counts. For whole words neither neighbour may be a word character:
    // in "cat concat" the "cat" at index 7 is refused because of the "n" before it. In a block the
    // hit must lie inside it completely, measured in display columns because the block's edges are
    // columns.
    auto acceptable = [&](const std::string& t, long l, int at) {
        if (whole) {
            if (at > 0 && IsWordChar((unsigned char)t[at - 1], &state)) return false;
            int e = at + patternLength;
            if (e < int(t.size()) && IsWordChar((unsigned char)t[e], &state)) return false;
        }
        if (inBlock) {
            if (l == blockStartLine && widthOf(t.data(), at) < blockStartColumn) return false;
            if (l == blockEndLine && widthOf(t.data(), at + patternLength) > blockEndColumn)
                return false;
        }
        return true;
    };
    std::string t;
    for (long l = line; back ? l >= endLine : l <= endLine; l += back ? -1 : 1) {
        lineText(l, t);
        int n = int(t.size());
        const char* hit = nullptr;
        if (!back) {
            int from = l == line ? std::max(0, index) : 0;
            while (from <= n) {
                hit = editor::findForward(t.data() + from, n - from, f.findText, patternLength,
                                          !matchCase);
                if (!hit || acceptable(t, l, int(hit - t.data()))) break;
                // A refused hit is retried one character further on and not after its end, so
                // overlapping places are still tried.
                from = int(hit - t.data()) + 1;
                hit = nullptr;
            }
        } else {
            // lastStart is the last index at which a hit may begin. If the cursor was at index 0
            // it is now -1, so the line is passed over and the search goes on in the line above.
            int lastStart = l == line ? std::min(index, n - 1) : n - 1;
            while (lastStart >= 0) {
                // The searched part must reach far enough to hold a hit that begins at lastStart:
                // for lastStart 4 and a pattern of 3 characters it ends at index 6, or at the
                // line's end if that comes first.
                int lastChar = std::min(n - 1, lastStart + patternLength - 1);
                hit = editor::findBackward(t.data() + lastChar, lastChar + 1, f.findText,
                                           patternLength, !matchCase);
                if (hit && int(hit - t.data()) > lastStart) {
                    lastStart = std::min(lastStart, int(hit - t.data()) - 1);
                    hit = nullptr;
                    continue;
                }
                if (!hit || acceptable(t, l, int(hit - t.data()))) break;
                lastStart = int(hit - t.data()) - 1;
                hit = nullptr;
            }
        }
        if (hit) {
            // Recorded before the cursor moves, so that GotoPreviousLine can return to where the
            // search began.
            previousLine = cursorLine_;
            store_->loadLineBuffer(l);
            SetColumn(int(hit - t.data()));
            foundLine = l;
            Update(kUpdateCursor, 1);
            return 1;
        }
    }
    return 0;
}

// A search inside a block does not select its hit, because the selection would replace the block
// that bounds the next search.
int CVMEditor::FindAndSelect() {
    const FindRecord& f = findRecord ? *findRecord : findSettings();
    const bool inBlock = f.inBlock && HasBlock();
    if (!FindNext()) return 0;
    if (!inBlock) {
        const int length = int(strnlen(f.findText, sizeof f.findText));
        const std::string t = lineText(cursorLine_);
        const int end = std::min(charIndex_ + length, int(t.size()));
        SelectRange(displayColumn_, cursorLine_, widthOf(t.data(), end), cursorLine_, 1);
    }
    return 1;
}

// True only if the block covers exactly the characters at the cursor that match the search text.
// The text handed to findForward is as long as the pattern, so a hit can only be at its start.
// Whole-word matching is not considered.
bool CVMEditor::SelectionIsMatch() {
    const FindRecord& f = findRecord ? *findRecord : findSettings();
    const int length = int(strnlen(f.findText, sizeof f.findText));
    if (length == 0 || !usable()) return false;
    store_->attachView(this);
    storeLine();
    const std::string t = lineText(cursorLine_);
    const int at = charIndex_;
    if (at < 0 || at + length > int(t.size())) return false;
    const bool selected = blockStartLine == cursorLine_ && blockEndLine == cursorLine_ &&
                          blockStartColumn == displayColumn_ &&
                          blockEndColumn == widthOf(t.data(), at + length);
    return selected && editor::findForward(t.data() + at, length, f.findText, length,
                                           !(f.options & kFindMatchCase)) == t.data() + at;
}

// Runs the dialog and then finds, replaces once or replaces throughout, and returns the number of
// replacements. The dialog works on a copy of the settings, so answer 2 leaves them as they were.
int CVMEditor::FindReplace(int replace) {
    FindRecord record = findSettings();
    int answer = editorMessage(replace ? kReqReplace : kReqFind, nullptr, 0, &record);
    if (answer == 2) return 0;
    // Both texts are cut to at most 79 characters and end in a zero, whatever the dialog left in
    // them.
    record.findText[79] = record.replaceText[79] = 0;
    FindRecord& f = findSettings();
    f = record;
    if (replace) {
        f.options |= kFindReplaceMode;
        if (answer == 6) f.options |= kFindReplaceAll;
    } else {
        f.options &= ~(kFindReplaceMode | kFindReplaceAll);
    }
    // A block search without a block would have no bounds, so it becomes a search of the whole
    // text.
    if (!HasBlock()) f.inBlock = 0;
    std::uint32_t savedOptions = options;
    options &= ~kNonPersistentBlock;
    int savedFromStart = f.fromStart;
    int count = 0;
    bool first = true;
    int last = 0;
    const int patternLength = int(strnlen(f.findText, 80));
    const int replaceLength = int(strnlen(f.replaceText, 80));
    for (;;) {
        bool found;
        // The selection stands for the first match only while it is one: text the caret
        // merely sits on is never overwritten.
        if (first && (f.options & kFindReplaceMode) && (f.options & kFindSelected) &&
            SelectionIsMatch()) {
            found = true;
            noStep_ = false;
        } else {
            found = FindNext();
        }
        first = false;
        // Starting from the top applies to the first round only; kept on, it would bring each
        // later round back to the beginning. The user's setting is put back after the loop.
        f.fromStart = 0;
        if (!found) {
            Update(0x14, 1);
            // A replace-all ends by finding nothing more, which is reported only if nothing was
            // replaced at all.
            if (!((f.options & kFindReplaceAll) && count > 0)) editorMessage(kMsgNotFound);
            break;
        }
        if (!(f.options & kFindReplaceMode)) break;
        if (f.options & kFindAsk) {
            // Packs the place of the hit in the window, column in the low 16 bits and row above
            // them: column 10 in row 5 gives 5 * 65536 + 10 = 327690.
            long where = long(displayColumn_ - firstColumn) | long(cursorLine_ - firstLine) << 16;
            last = editorMessage(kReqConfirmReplace, nullptr, where);
            // Answer 2 ends the run and 6 replaces; any other answer leaves this hit alone, and a
            // replace-all goes on to the next.
            if (last == 2) break;
        } else {
            last = 6;
        }
        if (last == 6) {
            // Tested before the line is touched, so a replacement that would not fit leaves the
            // line whole and ends the run.
            if (lineLength_ - patternLength + replaceLength > kMaxLine) {
                editorMessage(kMsgLineTooLong);
                break;
            }
            // The group is opened once, before the first replacement, so one undo takes back the
            // whole run.
            if (count == 0) store_->advanceGroup();
            int ci = charIndex_;
            // The match Find selected goes with the text it selected.
            const bool selectedMatch = blockStartLine == cursorLine_ &&
                                       blockEndLine == cursorLine_ &&
                                       blockStartColumn == displayColumn_ &&
                                       blockEndColumn == widthOf(lineBuffer_, ci + patternLength);
            removeRange(ci, ci + patternLength);
            insertAt(ci, f.replaceText, replaceLength);
            if (selectedMatch) blockStartLine = blockEndLine = 0;
            lineModified_ = true;
            ++count;
            Update(0x14, 1);
            // Going forward, the next search starts right after the inserted text. This way
            // replacing "a" by "aa" does not find its own result again. Going backward, the cursor
            // stays at the replacement and the normal step to the left is enough.
            if (!f.backwards) {
                SetColumn(ci + replaceLength);
                noStep_ = true;
            }
        }
        if (!(f.options & kFindReplaceAll)) break;
    }
    // The loop can end just after a replacement with the flag still set, which would make the next
    // separate search skip its step.
    noStep_ = false;
    f.fromStart = savedFromStart;
    options = savedOptions;
    Update(0x1C, 1);
    return count;
}

// --- brackets ---

void CVMEditor::MatchBracket(bool shift) {
    // Moves the cursor to the partner of the bracket under it and, with shift, selects from one to
    // the other, both included. Nothing moves if there is no bracket at the cursor or it has no
    // partner.
    store_->advanceGroup();
    storeLine();
    const EngineDefaults& d = engineDefaults();
    if (charIndex_ >= lineLength_) return;
    char c = lineBuffer_[charIndex_];
    const char* o = std::strchr(d.opening, c);
    const char* cl = std::strchr(d.closing, c);
    // strchr also finds the terminating zero, so a zero character has to be refused on its own.
    if (!c || (!o && !cl)) return;
    bool forward = o != nullptr;
    // The two strings are paired by position: the bracket at index n of one belongs to the bracket
    // at index n of the other, so they must be kept equally long and in the same order.
    char partner = forward ? d.closing[o - d.opening] : d.opening[cl - d.closing];
    long fromLine = cursorLine_;
    int fromIndex = charIndex_;
    long foundAt = 0;
    int foundIndex = 0;
    // When both halves are the same character, opening and closing cannot be told apart and no
    // depth can be counted. The search then only looks to the right in the same line.
    if (partner == c) {
        std::string t = lineText(cursorLine_);
        for (int i = fromIndex + 1; i < int(t.size()); ++i)
            if (t[i] == c) {
                foundAt = cursorLine_;
                foundIndex = i;
                break;
            }
    } else {
        // Depth counts the brackets still open. In "(a(b)c)" from index 0 it goes to 2 at index 2,
        // to 1 at index 4 and to 0 at index 6, which is the partner.
        int depth = 1;
        long l = fromLine;
        std::string t = lineText(l);
        int i = fromIndex;
        for (;;) {
            i += forward ? 1 : -1;
            // A loop and not a single test, because empty lines have no valid index and must be
            // passed over. Its break leaves only this inner loop, so the range is tested again
            // below.
            while (i < 0 || i >= int(t.size())) {
                l += forward ? 1 : -1;
                if (l < 1 || l > lineCount_) break;
                t = lineText(l);
                i = forward ? 0 : int(t.size()) - 1;
            }
            if (l < 1 || l > lineCount_) break;
            if (t[i] == c)
                ++depth;
            else if (t[i] == partner && --depth == 0) {
                foundAt = l;
                foundIndex = i;
                break;
            }
        }
    }
    if (!foundAt) return;
    int fromColumn = displayColumn_;
    store_->loadLineBuffer(foundAt);
    SetColumn(foundIndex);
    // One is added to the column of the right-hand bracket because a block's end column is
    // exclusive.
    if (shift) {
        if (forward)
            SetBlock(fromColumn, fromLine, displayColumn_ + 1, foundAt);
        else
            SetBlock(displayColumn_, foundAt, fromColumn + 1, fromLine);
        blockKind = 4;
    }
}

// --- line operations ---

void CVMEditor::LineOperation(long first, long last, int command) {
    namespace C = EditCommand;
    // Applies one command to each line from first to last: the line is loaded, its new text is
    // built in n, and it is stored only if it changed. The options altered here must be restored
    // on each way out.
    store_->advanceGroup();
    storeLine();
    bool block = HasBlock();
    if (block && blockEndColumn == 0 && blockEndLine > blockStartLine && last == blockEndLine)
        --last;
    if (!block && blockStartLine && blockStartLine == blockEndLine &&
        blockStartColumn == blockEndColumn)
        blockStartLine = blockEndLine = 0;
    std::uint32_t saved = options;
    options &= ~(kNonPersistentBlock | kTypingDeletesBlock);
    std::string indent;
    // The indent is taken from the nearest line above that is not blank. If there is none, the
    // lines stay as they are.
    if (command == C::AlignIndent) {
        long l = first - 1;
        for (; l >= 1; --l) {
            std::string t = lineText(l);
            if (!blankOnly(t)) {
                indent = leading(t);
                break;
            }
        }
        if (l < 1) {
            options = saved;
            return;
        }
    }
    if (command == C::CenterLines) options &= ~kKeepTrailing;
    long cursor = cursorLine_;
    int column = displayColumn_;
    for (long l = first; l <= last && l <= lineCount_; ++l) {
        store_->loadLineBuffer(l);
        std::string t(lineBuffer_, lineLength_);
        // Empty lines and paragraph ends are passed over, so Indent does not fill empty lines with
        // blanks.
        if (t.empty() || isParagraphEnd(t.data(), int(t.size()))) continue;
        std::string n = t;
        switch (command) {
        case C::AlignIndent: n = indent + t.substr(leading(t).size()); break;
        case C::CenterLines: {
            std::string core = t.substr(leading(t).size());
            while (!core.empty() && isBlank(core.back())) core.pop_back();
            // Half of the space left goes in front: 20 characters with a right margin of 80 get 30
            // blanks. Text as wide as the margin or wider gets none.
            int pad = int(core.size()) < rightMargin ? (rightMargin - int(core.size())) / 2 : 0;
            n = std::string(pad, ' ') + core;
            break;
        }
        case C::LowerCase:
        case C::UpperCase:
        case C::ToggleCase: {
            // Only the part inside the block changes case, so the first and last lines are clipped
            // at the block's columns. Letters outside a to z and A to Z keep their form.
            int from = 0, to = int(n.size());
            if (block && l == blockStartLine)
                from = ColumnToIndex(blockStartColumn, t.data(), int(t.size()));
            if (block && l == blockEndLine)
                to = std::min(to, ColumnToIndex(blockEndColumn, t.data(), int(t.size())));
            for (int i = from; i < to; ++i) {
                unsigned char ch = n[i];
                bool lower = ch >= 'a' && ch <= 'z', upper = ch >= 'A' && ch <= 'Z';
                if (command == C::LowerCase && upper) n[i] = char(ch + 32);
                if (command == C::UpperCase && lower) n[i] = char(ch - 32);
                if (command == C::ToggleCase) n[i] = char(upper ? ch + 32 : lower ? ch - 32 : ch);
            }
            break;
        }
        // With real tabs the indent uses as many whole tabs as fit and fills up with blanks: an
        // indent of 10 with tabs of 4 gives two tabs and two blanks.
        case C::Indent: {
            std::string add;
            int remaining = indentSize;
            while ((options & kRealTabs) && remaining >= tabSize) {
                add += '\t';
                remaining -= tabSize;
            }
            add.append(remaining, ' ');
            n = add + t;
            break;
        }
        // Takes off up to indentSize columns of leading blanks and stops at the first other
        // character.
        case C::Unindent: {
            int remaining = indentSize;
            std::size_t i = 0;
            std::string extra;
            while (remaining > 0 && i < t.size() && isBlank(t[i])) {
                if (t[i] == '\t') {
                    // A tab wider than what is still to be removed is replaced by blanks for the
                    // rest of its width: with an indent of 4 and tabs of 8, a leading tab becomes
                    // four blanks.
                    if (tabSize > remaining) {
                        extra.assign(tabSize - remaining, ' ');
                        remaining = 0;
                    } else {
                        remaining -= tabSize;
                    }
                } else {
                    --remaining;
                }
                ++i;
            }
            n = extra + t.substr(i);
            break;
        }
        }
        // Only this line is left unchanged; the loop goes on with the next one.
        if (n.size() > std::size_t(kMaxLine)) {
            editorMessage(kMsgLineTooLong);
            continue;
        }
        // Storing just the lines that differ keeps untouched lines from being recorded as changes.
        if (n != t) {
            setLine(n.data(), int(n.size()));
            store_->storeLineBuffer();
        }
    }
    options = saved;
    // After aligning, the cursor goes on to the next line, so repeating the command works down the
    // text. The other commands return to the old line and screen column.
    if (command == C::AlignIndent) {
        store_->loadLineBuffer(std::min(cursor, lineCount_));
        MoveLines(1);
    } else {
        store_->loadLineBuffer(std::min(cursor, lineCount_));
        SetScreenColumn(column);
    }
    Update(kUpdateAll, 1);
}

// --- block copy and move ---

void CVMEditor::CopyBlock() { copyOrMove(false); }
void CVMEditor::MoveBlock() { copyOrMove(true); }

// Puts the block's text at the cursor and makes the new text the block, with the cursor at its
// start. The text is fetched before anything is removed, since a move deletes the original first.
void CVMEditor::copyOrMove(bool move) {
    if (!HasBlock() || readOnly()) return;
    long sL = blockStartLine, eL = blockEndLine;
    int sC = blockStartColumn, eC = blockEndColumn;
    long cl = cursorLine_;
    int cc = displayColumn_;
    bool afterStart = cl > sL || (cl == sL && cc > sC);
    bool beforeEnd = cl < eL || (cl == eL && cc < eC);
    // A cursor strictly inside the block has no place to copy to. On either edge the command goes
    // ahead.
    if (afterStart && beforeEnd) return;
    store_->advanceGroup();
    storeLine();
    std::string text;
    int truncated = 0;
    // The first call, without a buffer, gives the length; the second fills a buffer with one
    // character more for the terminator, which is then cut off.
    int length = GetBlockText(nullptr, 0, '\n', nullptr);
    text.resize(length + 1);
    GetBlockText(text.data(), length + 1, '\n', &truncated);
    text.resize(length);
    if (sL == eL && cl == sL && int(lineLength_) + length >= 1024) return;
    if (move) {
        // Remove the block first, then find where the cursor's text went.
        if (cl > eL) {
            cl -= eL - sL;
        } else if (cl == eL && cc >= eC) {
            cc = sC + (cc - eC);
            cl = sL;
        }
        deleteBlockImpl(false);
        storeLine();
    }
    // The old block is dropped before the insertion, because its coordinates no longer describe
    // the text that is to be marked.
    blockStartLine = blockEndLine = 0;
    store_->loadLineBuffer(cl);
    SetScreenColumn(cc);
    // Both are read back after the positioning, as they give the place where the text really goes
    // in and later become the block's start.
    int startColumn = displayColumn_;
    int startIndex = charIndex_;
    std::uint32_t saved = options;
    // The text must go in unchanged: auto-indent would add blanks to its lines, and trimming would
    // take blanks from their ends.
    options &= ~(kAutoIndent | kNonPersistentBlock | kTypingDeletesBlock);
    options |= kKeepTrailing;
    insertTextImpl(text.data(), int(text.size()), false);
    options = saved;
    std::size_t lastBreak = text.rfind('\n');
    long endLine = cl + long(std::count(text.begin(), text.end(), '\n'));
    std::string endText = lineText(endLine);
    // Without a line break the text ends on its start line, after startIndex. With one, only the
    // characters after the last break count: "ab\ncde" ends at index 3.
    int endIndex =
        lastBreak == std::string::npos ? startIndex + length : int(text.size() - lastBreak - 1);
    int endColumn = widthOf(endText.data(), std::min(endIndex, int(endText.size())));
    blockStartLine = cl;
    blockStartColumn = startColumn;
    blockEndLine = endLine;
    blockEndColumn = endColumn;
    blockKind = 0;
    storeLine();
    store_->loadLineBuffer(cl);
    SetColumn(startIndex);
    Update(kUpdateAll, 1);
}

// --- paragraphs ---

void CVMEditor::ReformatParagraph(long limit) {
    // Refills the paragraph that starts at the cursor line, reading no line past limit, and leaves
    // the cursor at column 0 of the line after it, or on the last line if none follows. Callers
    // that loop must stop when the cursor no longer moves down. The block's coordinates are not
    // adjusted here.
    std::uint32_t saved = options;
    options &= ~(kAutoIndent | kKeepTrailing | kNonPersistentBlock | kTypingDeletesBlock);
    store_->attachView(this);
    storeLine();
    SetColumn(0);
    long start = cursorLine_;
    std::string firstText = lineText(start);
    // A separator line is no paragraph: it is kept as it is and the cursor just moves past it.
    if (blankOnly(firstText) || isParagraphEnd(firstText.data(), int(firstText.size()))) {
        options = saved;
        if (start < lineCount_) MoveLines(1);
        SetColumn(0);
        return;
    }
    std::string firstIndent = leading(firstText);
    // Wrapped lines take the indent of the second line, so a first-line indent or a hanging indent
    // survives. A paragraph of one line uses its own indent throughout.
    std::string contIndent = firstIndent;
    if (start + 1 <= lineCount_ && start + 1 <= limit) {
        std::string second = lineText(start + 1);
        if (!blankOnly(second) && !isParagraphEnd(second.data(), int(second.size())))
            contIndent = leading(second);
    }
    // If the first line is indented differently from the second, a later line with the first
    // line's indent is taken as the start of the next paragraph.
    bool distinctFirst = !firstIndent.empty() && firstIndent != contIndent;
    long end = start;
    auto endsWithMarker = [&](const std::string& t) {
        return markerOn() && !t.empty() && (unsigned char)t.back() == engineDefaults().paragraphEnd;
    };
    if (!endsWithMarker(firstText)) {
        while (end + 1 <= lineCount_ && end + 1 <= limit) {
            std::string t = lineText(end + 1);
            if (blankOnly(t) || isParagraphEnd(t.data(), int(t.size()))) break;
            std::string ind = leading(t);
            if (distinctFirst && ind == firstIndent) break;
            // With kReflow on at entry, a change of indent also ends the paragraph. Reformat
            // clears that option and so joins such lines; ReformatAll sets it.
            if ((saved & kReflow) && ind != contIndent) break;
            ++end;
            // The line with the marker still belongs to the paragraph, so the test comes after end
            // has moved on.
            if (endsWithMarker(t)) break;
        }
    }
    std::vector<std::string> words;
    std::vector<std::string> old;
    for (long l = start; l <= end; ++l) {
        std::string t = lineText(l);
        old.push_back(t);
        std::size_t i = 0;
        while (i < t.size()) {
            while (i < t.size() && isBlank(t[i])) ++i;
            std::size_t j = i;
            while (j < t.size() && !isBlank(t[j])) ++j;
            if (j > i) words.push_back(t.substr(i, j - i));
            i = j;
        }
    }
    // A margin of 1024 or more stands for no fixed margin: the lines are then filled to the view's
    // width less one, but to no less than 8 columns.
    int margin = rightMargin >= 1024 ? std::max(8, viewWidth - 1) : rightMargin;
    std::vector<std::string> lines;
    std::string current = firstIndent;
    bool hasWord = false;
    for (const std::string& w : words) {
        std::string candidate = current + (hasWord ? " " : "") + w;
        // Lines are filled greedily with one blank between words. With a margin of 10, "aaaa bbbb"
        // (9 columns) stays together and "cccc" starts a new line. A word wider than the margin is
        // not broken but gets a line of its own.
        if (hasWord && widthOf(candidate.data(), int(candidate.size())) > margin) {
            lines.push_back(current);
            current = contIndent + w;
        } else {
            current = candidate;
        }
        hasWord = true;
    }
    lines.push_back(current);
    for (std::string& l : lines)
        if (l.size() > std::size_t(kMaxLine)) l.resize(kMaxLine);
    // Keep lines whose text did not change (trailing blanks aside), so a reflow after every
    // keystroke logs only what it really changed.
    auto trimmed = [](std::string s) {
        while (!s.empty() && isBlank(s.back())) s.pop_back();
        return s;
    };
    long oldCount = end - start + 1;
    long newCount = long(lines.size());
    long common = std::min(oldCount, newCount);
    for (long k = 0; k < common; ++k)
        if (trimmed(old[k]) != lines[k]) {
            store_->loadLineBuffer(start + k);
            setLine(lines[k].data(), int(lines[k].size()));
            store_->storeLineBuffer();
        }
    if (newCount > oldCount) {
        // The last line's own line end must stay at the end of the paragraph. It is saved before
        // setEnd overwrites it and given to the last line inserted, while the lines before it get
        // the default end.
        int lastEnd = store_->getLineEnd(start + common - 1);
        setEnd(start + common - 1, store_->defaultEnd);
        for (long k = common; k < newCount; ++k)
            store_->insertLine(start + k - 1, lines[k].data(), int(lines[k].size()),
                               k + 1 == newCount ? lastEnd : store_->defaultEnd);
    } else if (oldCount > newCount) {
        // The same when the paragraph shrinks: the line end is read before its line is deleted and
        // then given to the new last line.
        int lastEnd = store_->getLineEnd(end);
        store_->deleteLines(start + newCount, oldCount - newCount, 1);
        setEnd(start + newCount - 1, lastEnd);
    }
    options = saved;
    long next = start + newCount;
    cursorLine_ = std::min(next, lineCount_);
    store_->loadLineBuffer(cursorLine_);
    SetColumn(0);
}

void CVMEditor::Reflow() {
    // Reformats from the cursor line down and puts the cursor back on the same text, though its
    // line and column may have changed.
    if (!((options & kWordWrap) && (options & kReflow))) return;
    store_->attachView(this);
    storeLine();
    long line = cursorLine_;
    // The cursor's place in the text: how many non-blank characters lie before it from the
    // start of its line.
    std::string t = lineText(line);
    int ci = std::min(charIndex_, int(t.size()));
    // Rewrapping changes blanks and line breaks but not the order of the other characters, so
    // their count before the cursor still finds the place afterwards: in "ab cd" with the cursor
    // on "d" it is 3.
    int before = 0;
    for (int i = 0; i < ci; ++i)
        if (!isBlank(t[i])) ++before;
    bool atBlank = ci < int(t.size()) ? isBlank(t[ci]) : charIndex_ > 0;
    // Saved round the reformat and put back after it, so a reflow while typing does not lose the
    // block.
    long bs = blockStartLine, be = blockEndLine;
    int bsc = blockStartColumn, bec = blockEndColumn;
    ReformatParagraph(lineCount_);
    blockStartLine = bs, blockEndLine = be, blockStartColumn = bsc, blockEndColumn = bec;
    long l = line;
    // Counting starts again at the old cursor line, because the reformat begins there and leaves
    // the lines above alone.
    int count = before;
    for (; l <= lineCount_; ++l) {
        std::string s = lineText(l);
        int i = 0;
        for (; i < int(s.size()); ++i) {
            if (count == 0 && !isBlank(s[i])) break;
            if (!isBlank(s[i])) --count;
        }
        if (count == 0 && (i < int(s.size()) || l == lineCount_)) {
            store_->loadLineBuffer(l);
            if (atBlank && i == int(s.size())) {
                SetColumn(i);
            } else {
                SetColumn(i);
            }
            return;
        }
    }
    // Reached when the count did not run out in the text; the cursor then goes back to its old
    // line and index as far as they exist.
    store_->loadLineBuffer(std::min(line, lineCount_));
    SetColumn(ci);
}

void CVMEditor::ReformatAll() {
    // Refills the whole text without marking it as changed: undo and read-only are switched off
    // meanwhile, and the modified flag is put back at the end. kReflow is set so that a change of
    // indent separates paragraphs.
    bool wasModified = store_->modified;
    std::uint32_t saved = options;
    options |= kReflow;
    options &= ~(kUndo | kReadOnly);
    storeLine();
    blockStartLine = blockEndLine = 0;
    blockKind = 0;
    long line = cursorLine_;
    store_->loadLineBuffer(1);
    SetColumn(0);
    for (;;) {
        long before = cursorLine_;
        ReformatParagraph(lineCount_);
        // The cursor stops advancing once the last paragraph is done, which is the only way out of
        // the loop.
        if (cursorLine_ <= before) break;
    }
    options = saved;
    // The old line number is kept within the new line count, since the text may have become
    // shorter; after rewrapping it can hold different text.
    store_->loadLineBuffer(std::min(line, lineCount_));
    SetColumn(0);
    store_->modified = wasModified;
    Update(kUpdateAll, 1);
}
