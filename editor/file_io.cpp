// Reading a text file into the store and writing it back: line ends kept per line, the backup
// copy, the safe replacement through a temporary file, the crash-recovery copy and the check
// for changes made on disk by other programs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/engine.h"

// Moves text between disk and the line store. Load and ReadBlock go through readFile, which either
// lets scanFile leave the lines in a snapshot or splits the bytes itself; both ways end in
// finishRead. SaveFile, WriteLines and the recovery copy made by Save share writeText, which
// commits its output only after the last byte is written. CheckFile compares the stamp on disk
// with store_->fileTime, which whole reads and saves record, and calls Reload when the user
// agrees. Since views can share a store, the entry points attach their own view before they touch
// lines.
std::string backupNameFor(const std::string& file, const char* extension) {
    std::size_t slash = file.rfind('/');
    std::size_t dot = file.rfind('.');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // With extension "bak", "a.cpp" has 4 characters from the dot on and becomes "a.bak"; "a.html"
    // has 5 and becomes "a.html.bak". A dot in a folder name, or one that starts the name as in
    // ".rc", does not count as an extension.
    if (dot != std::string::npos && dot > nameStart && file.size() - dot <= 4)
        return file.substr(0, dot + 1) + extension;
    return file + "." + extension;
}

namespace {
// Indexed by LineEnd, so the order must match that enum. The last entry is empty so that a line
// split at the length limit joins its continuation again when written.
const char* const kEnds[] = {"", "\n", "\r\n", "\r", ""};
constexpr int kIoBuffer = 61440;
constexpr std::size_t kScanBuffer = 1 << 20;
}  // namespace

bool splitLine(const char* p, const char* end, bool atEnd, LineSpan& line) {
    if (p >= end) return false;
    // The search stops at 1023 bytes even if a line end follows directly: 1023 characters and an
    // LF give a soft line and then an empty line with the LF. readFile splits the same way, so
    // both ways of reading produce the same lines.
    const long limit = std::min<long>(end - p, CVMEditor::kMaxLine);
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(limit)));
    const char* stop = lf ? lf : p + limit;
    // Only the bytes before the LF are searched, so a CR found here comes first and ends the line:
    // "a\rb\n" gives "a" with a lone CR, and "b" is left for the next call.
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(stop - p)));
    if (cr) {
        // A CR in the last byte available may be half of a CR LF; the caller has to bring more
        // bytes before it can be decided.
        if (cr + 1 == end && !atEnd) return false;
        bool crlf = cr + 1 < end && cr[1] == '\n';
        line = LineSpan{int(cr - p), crlf ? kEndCrLf : kEndCr, cr + (crlf ? 2 : 1)};
        return true;
    }
    if (lf) {
        line = LineSpan{int(lf - p), kEndLf, lf + 1};
        return true;
    }
    if (limit == CVMEditor::kMaxLine) {
        line = LineSpan{CVMEditor::kMaxLine, kEndSoft, p + limit};
        return true;
    }
    if (!atEnd) return false;
    line = LineSpan{int(limit), kEndNone, end};
    return true;
}

// Reads a whole file on demand: finds where its lines are, in runs of whole lines, and leaves
// their text in a snapshot of the file. False (nothing inserted) when the file should be read
// the ordinary way.
bool CVMEditor::scanFile(const std::string& path, ScanResult& result) {
    if (platform::fileStamp(path).size < CVirtualMemory::nOnDemandBytes) return false;
    auto source = std::make_unique<platform::FileSnapshot>();
    // Without a copy a change of the file in place would change the text: read it all now.
    if (!source->open(path, "CVM") || !source->hasCopy() ||
        source->size() < CVirtualMemory::nOnDemandBytes)
        return false;
    std::vector<char> buffer;
    std::vector<FileRun> runs;
    try {
        buffer.resize(kScanBuffer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::int64_t size = source->size();
    std::int64_t at = 0;  // file offset of buffer[0]
    std::size_t filled = 0;
    FileRun run{0, 0, 0};
    long lines = 0;
    for (;;) {
        // Asks for no more than the free part of the buffer and no more than what is left of the
        // file, so a short final block is not taken for a read error.
        std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(buffer.size() - filled),
                                                              size - at - std::int64_t(filled)));
        if (want > 0 && !source->readAt(std::uint64_t(at) + filled, buffer.data() + filled, want)) {
            // The lines found before the failure are still inserted; finishRead reports the error.
            result.failed = true;
            break;
        }
        filled += want;
        const bool atEnd = at + std::int64_t(filled) >= size;
        const char* begin = buffer.data();
        const char* p = begin;
        const char* end = begin + filled;
        LineSpan l;
        while (splitLine(p, end, atEnd, l)) {
            std::uint32_t bytes = std::uint32_t(l.next - p);
            // A run closes before the line that would exceed a limit. With 100-byte lines, 655
            // make 65500 bytes and the next would give 65600, above 65536; with 10-byte lines the
            // limit of 4096 lines comes first. Each new run starts where the previous one ended,
            // so the runs cover the file without gaps.
            if (run.lines == CVirtualMemory::kRunLines ||
                (run.lines > 0 && run.bytes + bytes > CVirtualMemory::kRunBytes)) {
                runs.push_back(run);
                run = FileRun{run.offset + run.bytes, 0, 0};
            }
            run.bytes += bytes;
            ++run.lines;
            ++lines;
            if (l.end == kEndSoft) result.split = true;
            // Soft ends are passed over because this value becomes the end given to newly made
            // lines, which must be a real one.
            if (result.firstEnd < 0 && l.end != kEndSoft) result.firstEnd = l.end;
            result.lastEnd = l.end;
            p = l.next;
        }
        if (atEnd) break;
        // The unfinished line at the end of the buffer moves to the front and is completed by the
        // next read. Advancing `at` by the bytes used keeps at + filled equal to the file offset
        // to read next.
        std::size_t used = std::size_t(p - begin);
        std::memmove(buffer.data(), p, filled - used);
        filled -= used;
        at += std::int64_t(used);
    }
    if (run.lines) runs.push_back(run);
    source->startCopy();
    store_->insertFileRuns(std::move(source), runs);
    result.lines = lines;
    return true;
}

// Inserts the lines of a file behind line `after` and returns their number, or 0 when the file
// cannot be opened. With `whole` set the file becomes the text: its stamp is recorded, a recovery
// copy may be offered and the insertions are not logged.
int CVMEditor::readFile(const char* path, long after, bool whole) {
    if (!path || !*path) return 0;
    std::string name = path;
    // Taken before reading, so a change made during the read still differs from it in CheckFile.
    // It belongs to the named file even when the text then comes from the recovery copy.
    if (whole) store_->fileTime = platform::fileStamp(name);
    std::string source = name;
    bool recovered = false;
    std::string recovery = name + "~~";
    if (whole && offerRecovery_ && platform::pathExists(recovery)) {
        int answer = editorMessage(kReqRecover, name.c_str());
        // Any answer but yes or no, such as the 2 a silent thread gets, keeps the recovery copy
        // and reads the file itself.
        if (answer == 6) {
            source = recovery;
            recovered = true;
        } else if (answer == 7) {
            // Seen and refused: the changes it holds are given up.
            std::remove(recovery.c_str());
        }
    }
    store_->attachView(this);
    const bool tabsToBlanks = engineDefaults().options & kTabsToBlanks;
    ScanResult scan;
    // Reading on demand leaves the bytes as they are in the file, which rules out converting tabs,
    // and the store holds a single snapshot, so a second one is not started.
    if (whole && after == 0 && !tabsToBlanks && !store_->snapshot() && scanFile(source, scan)) {
        store_->advanceGroup();
        return finishRead(name, after, scan.lines, true, scan, recovered);
    }
    platform::InputFile file;
    if (!file.open(source)) return 0;
    std::vector<char> buffer;
    try {
        buffer.resize(kIoBuffer);
    } catch (const std::bad_alloc&) {
        editorMessage(kMsgNoMemory);
        return 0;
    }
    store_->advanceGroup();
    // Stays set until finishRead clears it, so no return may come between here and that call.
    if (whole) loggingSuspended_ = true;
    char line[1100];
    int length = 0;
    long at = after;
    bool sawCr = false;
    ScanResult r;
    auto emit = [&](int end) {
        if (r.firstEnd < 0 && end != kEndSoft) r.firstEnd = end;
        store_->insertLine(at, line, length, end);
        ++at;
        length = 0;
        r.lastEnd = end;
    };
    for (;;) {
        long n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            r.failed = true;
            break;
        }
        if (n == 0) break;
        for (long i = 0; i < n; ++i) {
            char c = buffer[i];
            // The flag outlives the buffer, so a CR at the end of one read and an LF at the start
            // of the next still count as one CR LF. After a lone CR the current character is
            // handled as usual.
            if (sawCr) {
                sawCr = false;
                if (c == '\n') {
                    emit(kEndCrLf);
                    continue;
                }
                emit(kEndCr);
            }
            if (c == '\n') {
                emit(kEndLf);
                continue;
            }
            if (c == '\r') {
                sawCr = true;
                continue;
            }
            if (c == '\t' && tabsToBlanks) {
                int col = widthOf(line, length);
                // With tabSize 4 and column 5 the next stop is (5 / 4 + 1) * 4 = 8, so three
                // blanks replace the tab.
                int stop = std::min((col / tabSize + 1) * tabSize, kMaxLine - 1);
                while (col < stop && length < kMaxLine) line[length++] = ' ', ++col;
            } else {
                // Plain bytes up to the next line end go over in one piece.
                long j = i;
                // Bounded by the room left in the line, so the copy cannot take it past 1023
                // characters.
                const long limit = std::min<long>(n, i + (kMaxLine - length));
                while (j < limit) {
                    char d = buffer[j];
                    if (d == '\n' || d == '\r' || (d == '\t' && tabsToBlanks)) break;
                    ++j;
                }
                std::memcpy(line + length, buffer.data() + i, std::size_t(j - i));
                length += int(j - i);
                // The loop's own increment then moves on to j, the first byte not copied.
                i = j - 1;
            }
            if (length >= kMaxLine) {
                r.split = true;
                emit(kEndSoft);
            }
        }
    }
    // A file that ends with a line end leaves nothing pending here; a trailing CR or text without
    // an end still has to become a line.
    if (sawCr)
        emit(kEndCr);
    else if (length > 0)
        emit(kEndNone);
    file.close();
    return finishRead(name, after, at - after, whole, r, recovered);
}

int CVMEditor::finishRead(const std::string& name, long after, long read, bool whole,
                          const ScanResult& r, bool recovered) {
    const long at = after + read;
    if (whole) {
        // Neither -1 (no line read) nor kEndNone may become the default, so a file without line
        // ends keeps the default already set.
        if (r.firstEnd > 0) store_->defaultEnd = r.firstEnd;
        // The text ends like the file: without a line end the last line read is the last line.
        if (read > 0 && r.lastEnd == kEndNone && at + 1 == lineCount_) {
            bool wasModified = store_->modified;
            // Reading "a\nb" in front of the one empty line of a new text gives three lines; the
            // third goes, so that the text ends with "b". For "a\nb\n" it stays as the empty last
            // line. The removal is not an edit, hence the restored modified flag.
            store_->deleteLines(at + 1, 1, 0);
            store_->modified = wasModified;
        }
        loggingSuspended_ = false;
    } else if (read > 0 && (r.lastEnd == kEndNone || r.lastEnd == kEndSoft)) {
        // Text follows the lines read in, so the last of them needs a real end: otherwise a final
        // "y" put in front of "z" would be saved as "yz".
        setEnd(at, store_->defaultEnd);
    }
    if (r.failed) editorMessage(kMsgReadError, name.c_str());
    if (r.split) editorMessage(kMsgLongLines);
    store_->loadLineBuffer(std::clamp(cursorLine_, 1L, lineCount_));
    // The recovered text differs from the file on disk, and SaveFile writes only a modified text.
    if (recovered) store_->modified = true;
    Update(kUpdateAll, 1);
    linesLoaded = read;
    return int(std::min<long>(read, 0x7FFFFFFF));
}

// Reads the named file, or with null the one the store already names, and returns the number of
// lines read. The name is kept even when the store is not valid.
int CVMEditor::Load(const char* file) {
    if (!store_) return 0;
    if (file) store_->fileName = file;
    if (!store_->valid()) return 0;
    const std::string& name = store_->fileName;
    if ((options & kReadOnlyIfLocked) && platform::isReadOnlyFile(name)) options |= kReadOnly;
    // What a save cut short by a crash left beside the file goes (not for find in files' reads).
    if (offerRecovery_) platform::removeStaleEditorTemporaries(platform::folderOfPath(name));
    // Another view of the same store may be active; it is attached again after the read.
    CVMEditor* previous = store_->active_;
    store_->attachView(this);
    int n = readFile(name.c_str(), 0, true);
    if (previous && previous != this) store_->attachView(previous);
    lastChangedLine = 0;
    return n;
}

int CVMEditor::ReadBlock(const char* file) {
    if (readOnly() || !usable()) return 0;
    store_->attachView(this);
    store_->advanceGroup();
    // The edited cursor line must be in the store before new lines push it down, since the line
    // buffer is reloaded afterwards.
    storeLine();
    long line = cursorLine_;
    int n = readFile(file, line - 1, false);
    if (n > 0) {
        cursorLine_ = line;
        SetBlock(0, line, 0, line + n);
        store_->loadLineBuffer(line);
        SetColumn(0);
    }
    return n;
}

// Lines that could not be read show empty: writing them would put blank lines over the file
// (or into its recovery copy). The user saves nothing until the file is read again.
bool CVMEditor::refuseLostLines(const std::string& name, bool recovery) {
    if (!store_->linesLost()) return false;
    // A refused recovery copy gives no message; only a save to a file of the user's explains
    // itself.
    if (!recovery) {
        char text[600];
        std::snprintf(text, sizeof text,
                      "%.260s changed on disk before all of it was read: some lines show empty "
                      "and the text is not saved. Copy what you need, then reload the file.",
                      store_->fileName.empty() ? name.c_str() : store_->fileName.c_str());
        editorMessage(kMsgText, text);
    }
    return true;
}

// Writes lines first to last and returns 1, or 0 after a failure. `whole` marks the complete text,
// `recordTime` makes the result the state CheckFile compares with, and `recovery` marks the copy
// behind "~~", which leaves the user's file alone.
int CVMEditor::writeText(long first, long last, const std::string& name, bool whole,
                         bool recordTime, bool backup, bool recovery) {
    if (refuseLostLines(name, recovery)) return 0;
    std::string target = platform::resolvedPath(name);
    // Renaming over a file needs only the folder's permission: a file this user may not write is
    // still not replaced.
    if (platform::isReadOnlyFile(target)) {
        editorMessage(kMsgWriteError, name.c_str());
        return 0;
    }
    platform::removeStaleEditorTemporaries(platform::folderOfPath(target));
    platform::SafeFileWriter writer;
    if (!writer.begin(target, recovery ? platform::resolvedPath(store_->fileName) : std::string())) {
        editorMessage(kMsgCreateError, name.c_str());
        return 0;
    }
    std::string out;
    out.reserve(kIoBuffer);
    long long total = 0;
    bool blockColumns = !whole && HasBlock() && blockStartLine == first && blockEndLine == last;
    std::string text;
    for (long l = first; l <= last; ++l) {
        // Typing in the cursor line is still only in the line buffer when a recovery copy is made,
        // so the stored line would be out of date. Trailing blanks are dropped here unless the
        // option keeps them.
        if (l == cursorLine_ && lineModified_) {
            int n = lineLength_;
            if (!(options & kKeepTrailing))
                while (n > 0 && (lineBuffer_[n - 1] == ' ' || lineBuffer_[n - 1] == '\t')) --n;
            text.assign(lineBuffer_, n);
        } else {
            int n;
            const char* t = store_->getLine(l, &n);
            text.assign(t, n);
        }
        if (blockColumns) {
            // The end is cut before the start, because on a one-line block removing the start
            // would shift the end column: columns 2 to 5 of "abcdefg" give "abcde" and then "cde".
            if (l == last)
                text.resize(std::min<std::size_t>(
                    text.size(), ColumnToIndex(blockEndColumn, text.data(), int(text.size()))));
            if (l == first)
                text.erase(0, std::min<std::size_t>(
                                  text.size(),
                                  ColumnToIndex(blockStartColumn, text.data(), int(text.size()))));
        }
        int end = store_->getLineEnd(l);
        // A line without an end would run into the one behind it, so it gets the default end. The
        // last line of the whole text stays without one, as it was read.
        if (end == kEndNone && (l < last || !whole) && !(l == last && text.empty()))
            end = store_->defaultEnd;
        out += text;
        out += kEnds[end];
        // A line adds at most 1023 characters and a 2-byte end, so writing out above 59392 bytes
        // keeps the string within its reserved 61440.
        if (out.size() > std::size_t(kIoBuffer - 2048)) {
            total += (long long)out.size();
            if (!writer.write(out.data(), out.size())) {
                writer.abandon();
                editorMessage(kMsgWriteError, name.c_str());
                return 0;
            }
            out.clear();
        }
    }
    total += (long long)out.size();
    // Lines may have become unreadable while they were being written.
    if (refuseLostLines(name, recovery)) {
        writer.abandon();
        return 0;
    }
    if (!writer.write(out.data(), out.size())) {
        writer.abandon();
        editorMessage(kMsgWriteError, name.c_str());
        return 0;
    }
    // Saving a text of no bytes removes the file. The count includes line ends, so a text with a
    // single line end is still written.
    if (whole && !recovery && total == 0) {
        writer.abandon();
        if (platform::pathExists(target)) std::remove(target.c_str());
    } else {
        std::string backupName =
            backup ? backupNameFor(target, engineDefaults().backupExtension) : std::string();
        if (!writer.commit(backupName)) {
            editorMessage(kMsgWriteError, name.c_str());
            return 0;
        }
        // Taken after the commit, so that CheckFile does not report this save as a change by
        // another program.
        if (recordTime) store_->fileTime = platform::fileStamp(target);
    }
    // The file now holds what the recovery copy was kept for, so the copy goes. A name that itself
    // ends in "~~" is left out.
    if (!recovery && name.size() >= 2 && name.compare(name.size() - 2, 2, "~~") != 0) {
        std::string copy = name + "~~";
        if (platform::pathExists(copy)) std::remove(copy.c_str());
        wroteRecovery_ = false;
    }
    return 1;
}

// Saves the text under the given name, or with null under its own, asking for one when there is
// none. Returns 1 only when the text ends up unmodified.
int CVMEditor::SaveFile(const char* name) {
    if (!usable()) return 0;
    if (name && store_->fileName != name) {
        // A new name marks the text as modified, because otherwise an unchanged text would not be
        // written to the new file.
        store_->fileName = name;
        store_->modified = true;
    }
    if (store_->fileName.empty()) {
        char chosen[260];
        // The buffer goes in with a pattern, "*.*" by default, and comes back with the chosen
        // name.
        std::snprintf(chosen, sizeof chosen, "*.%.9s", engineDefaults().blockPattern);
        int r = editorMessage(kReqSaveAs, chosen, sizeof chosen, chosen);
        if (r == 2 || r == 7 || !chosen[0]) return 0;
        store_->fileName = chosen;
        store_->modified = true;
    }
    CVMEditor* previous = store_->active_;
    store_->attachView(this);
    // Must come before the test of store_->modified, so that a change held only in the line buffer
    // is saved too.
    if (lineModified_) {
        store_->advanceGroup();
        storeLine();
    }
    int result = 1;
    if (store_->modified) {
        bool backup = engineDefaults().options & kKeepBackup;
        result = writeText(1, lineCount_, store_->fileName, true, true, backup, false);
        store_->modified = !result;
    }
    if (previous && previous != this) store_->attachView(previous);
    return result && !store_->modified;
}

// Writes a range as a part of the text: columns are cut when the range is exactly the block's
// lines, and `last` may lie beyond the end of the text.
int CVMEditor::WriteLines(long first, long last, const char* file, int recordTime) {
    if (!usable() || !file || !*file) return 0;
    store_->attachView(this);
    bool backup = engineDefaults().options & kKeepBackup;
    return writeText(first, std::min(last, lineCount_), file, false, recordTime, backup, false);
}

// With `plain` set the file itself is saved without a backup; otherwise only the recovery copy is
// written and the text stays modified. Returns 1 when there is nothing to save or no name to save
// under.
int CVMEditor::Save(const char* file, int plain) {
    if (!usable()) return 0;
    if (!store_->modified && !lineModified_) return 1;
    std::string name = file ? file : store_->fileName;
    if (name.empty()) return 1;
    if (plain) {
        EngineDefaults& d = engineDefaults();
        std::uint32_t saved = d.options;
        // SaveFile reads the backup option from the defaults, so it is switched off there for the
        // call and put back afterwards.
        d.options &= ~kKeepBackup;
        int r = SaveFile(name.c_str());
        d.options = saved;
        return r;
    }
    store_->attachView(this);
    int r = writeText(1, lineCount_, name + "~~", true, false, false, true);
    if (r) wroteRecovery_ = true;
    return r;
}

void CVMEditor::CheckFile(bool now) {
    EngineDefaults& d = engineDefaults();
    if (d.options & kRecheckGuard) return;
    if (now && (d.options & kRecheckNowGuard)) return;
    if (!usable() || store_->fileName.empty()) return;
    // Stops a second check from starting while the question or the reload is under way. It is kept
    // in the defaults, not in the engine, so it holds for the other engines using them too; the
    // code below must run through to the line that clears it.
    d.options |= kRecheckGuard;
    const std::string name = store_->fileName;
    platform::FileStamp stamp = platform::fileStamp(name);
    // A file that went away is no reason to reload: that would empty the text.
    if (stamp.exists && !(stamp == store_->fileTime)) {
        long modifiedFlag = (store_->modified || lineModified_) ? 1 : 0;
        int answer = editorMessage(kReqReload, name.c_str(), modifiedFlag);
        if (answer == 6) {
            int column = displayColumn_;
            long line = cursorLine_;
            int scrollColumn = firstColumn;
            long scrollLine = firstLine;
            Reload(1, 1);
            if (!now) {
                firstColumn = scrollColumn;
                firstLine = scrollLine;
            } else {
                Update(kUpdateAll, 1);
            }
            store_->loadLineBuffer(std::clamp(line, 1L, lineCount_));
            SetScreenColumn(column);
        } else {
            // Remembering the refused state keeps the same change from being asked about again; a
            // later change still is.
            store_->fileTime = stamp;
        }
    }
    d.options &= ~kRecheckGuard;
}

// Returns the view to its starting state and drops unsaved changes. Without `loadFile` nothing is
// read back, so together with `discardUndo` the text is left empty.
void CVMEditor::Reload(int discardUndo, int loadFile) {
    CVMEditor* previous = store_->active_;
    lineModified_ = false;
    store_->attachView(this);
    cursorLine_ = 1;
    charIndex_ = displayColumn_ = 0;
    if (discardUndo) {
        std::uint32_t saved = options;
        // Undo is off while the old text is deleted, and the view's options are restored before
        // the file is loaded.
        options &= ~kUndo;
        lineLength_ = 0;
        lineBuffer_[0] = 0;
        store_->deleteLines(1, lineCount_, 1);
        options = saved;
    }
    firstColumn = 0;
    firstLine = 0;
    blockStartLine = blockEndLine = 0;
    blockKind = 0;
    previousLine = lastChangedLine = foundLine = 0;
    // Cleared before Load, which sets it again when the user takes the recovery copy.
    store_->modified = false;
    if (loadFile) Load(nullptr);
    store_->loadLineBuffer(1);
    SetColumn(0);
    // 0x14 is kUpdateAll together with kUpdateCursor.
    Update(0x14, 1);
    if (previous && previous != this) store_->attachView(previous);
}
