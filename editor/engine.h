#pragma once
// The editing engine: a paged line store with its undo log and line marks (CVirtualMemory), and
// the engine that edits one text through a cursor and a line buffer (CVMEditor), with its
// numbered command set. Plain C++ on platform/base; windows derive from CVMEditor to paint.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text_store_files.h"

class CVMEditor;
class CVirtualMemory;

namespace EditCommand {
enum : int {
    PrefixQuick = 9824,
    PrefixBlock = 9825,
    PrefixLiteral = 9826,
    ToggleReflow = 9834,
    ToggleAutoIndent,
    ToggleInsert,
    ToggleRealTabs,
    ToggleKeepTrailing,
    ToggleWordWrap,
    ToggleWindowWrap,
    CursorLeft,  // 9841
    CursorRight,
    WordLeft,
    WordRight,
    LineStart,
    LineEnd,
    LineUp,
    LineDown,
    ScrollUp,
    ScrollDown,
    PageUp,  // 9851
    PageDown,
    WindowTop,
    WindowBottom,
    TextStart,
    TextEnd,
    BlockBegin,
    BlockEnd,
    BlockHide,
    MatchBracket,
    ToggleBookmark,  // 9861
    NextBookmark,
    PreviousBookmark,
    ClearMarks,
    GotoLine = 9867,
    GotoBlockStart,
    GotoBlockEnd,
    GotoLastChange,
    GotoPreviousLine,
    WriteBlock,
    Options,
    Backspace,  // 9874
    Delete,
    BackTab,
    DeleteWordLeft,
    DeleteWordRight,
    DeleteToLineStart,
    DeleteToLineEnd,
    DeleteLine,
    NewLine,
    InsertLineAbove,
    Tab = 9885,
    RestoreLine,
    CopyBlock,
    MoveBlock,
    ReadBlock,
    AlignIndent,  // 9890
    CenterLines,
    LowerCase,
    UpperCase,
    ToggleCase,
    Indent,
    Unindent,
    Reformat,
    DeleteBlock,
    Undo = 9902,
    Redo,
    FindNext = 9906,
    SelectAll = 9908,
    SaveFile,
    CheckFile,
    CheckFileNow,
    LiteralCharacter = 306,
    FirstModifying = Backspace,
    LastModifying = Redo,
};
}

// A mark on a line: user bookmark (1), program counter (6), breakpoint (7), or a build message
// of the IDE (its message kind).
struct Bookmark;
using BookmarkCallback = void (*)(Bookmark* mark, int event);
struct Bookmark {
    int kind;
    long line;  // 0 just before a removal event, -1 just before a closing event
    void* data;
    BookmarkCallback callback;
};
enum BookmarkKind { kUserBookmark = 1, kPcMark = 6, kBreakpointMark = 7 };
enum BookmarkEvent { kMarkAdded = 1, kMarkRemoved = 2, kMarkMoved = 3, kMarkClosed = 4 };

// Options word bits of an engine.
enum EngineOption : std::uint32_t {
    kAutoIndent = 0x01,
    kWordWrap = 0x02,
    kReflow = 0x04,
    kWindowWrap = 0x08,
    kKeepTrailing = 0x10,
    kRealTabs = 0x20,
    kUndo = 0x40,
    kNonPersistentBlock = 0x80,
    kTypingDeletesBlock = 0x100,
    kTabsToBlanks = 0x200,
    kKeepBackup = 0x400,
    kLfOnly = 0x800,
    kRecheckNowGuard = 0x4000,
    kRecheckGuard = 0x8000,
    kReadOnly = 0x10000,
    kReadOnlyIfLocked = 0x20000,
};

// The engine defaults every new engine copies; written by the settings code.
struct EngineDefaults {
    std::uint32_t options = 0x000235E1;
    std::uint16_t matching = 0x003F;
    std::uint16_t tabSize = 4;
    std::uint16_t indentSize = 4;
    std::uint16_t rightMargin = 72;
    std::uint16_t findOptions = 4;
    char blockPattern[10] = "*";
    char backupExtension[11] = "bak";
    int insertMode = 1;
    char opening[7] = "([{'\"<";
    char closing[7] = ")]}'\">";
    unsigned char paragraphEnd = 0xFF;
};
EngineDefaults& engineDefaults();
// Gives the calling thread defaults of its own (null: the library's again): a worker thread
// reads a copy while the user-interface thread may change the library's.
void setThreadEngineDefaults(EngineDefaults* defaults);

// Find options word bits and the find record exchanged with the find dialog.
enum FindOption : std::uint32_t {
    kFindMatchCase = 0x01,
    kFindWholeWords = 0x02,
    kFindAsk = 0x04,
    kFindReplaceMode = 0x08,
    kFindReplaceAll = 0x10,
    kFindSelected = 0x20,
};
struct FindRecord {
    char findText[80];
    char replaceText[80];
    std::int32_t options;
    std::int32_t backwards;
    std::int32_t inBlock;
    std::int32_t fromStart;
};
static_assert(sizeof(FindRecord) == 176);
FindRecord& findSettings();
// Copies text into one of the record's 80-character fields; false (and the field untouched)
// when it does not fit.
bool setFindField(char (&field)[80], const std::string& text);

// The one channel through which the engine shows messages, asks questions and opens dialogs:
// (request code, pointer argument, number argument, output pointer) -> 1 OK, 2 cancel, 6 yes,
// 7 no. Answers 2 to everything until a window installs its own.
using MessageHook = int (*)(int code, const void* argument, long number, void* output);
MessageHook messageHook();
void setMessageHook(MessageHook hook);
int editorMessage(int code, const void* argument = nullptr, long number = 0,
                  void* output = nullptr);
// While set on a thread, the engine's messages there go unshown and get the silent answer (a
// worker thread searching files has nobody to ask).
void setThreadMessagesSilent(bool silent);
enum MessageCode {
    kMsgNoMemory = 0,
    kMsgReadError = 1,
    kMsgWriteError = 2,
    kMsgCreateError = 3,
    kMsgSwapSeek = 4,
    kMsgSwapIo = 5,
    kMsgText = 6,
    kMsgCancelled = 7,
    kMsgLongLines = 8,
    kMsgLineTooLong = 9,
    kReqGotoLine = 10,
    kReqOptions = 11,
    kReqFind = 12,
    kReqReplace = 13,
    kReqConfirmReplace = 14,
    kMsgNotFound = 15,
    kReqReadBlock = 16,
    kReqWriteBlock = 17,
    kReqSaveAs = 18,
    kReqSaveUntitled = 19,
    kReqSaveModified = 20,
    kReqProgress = 21,
    kReqReload = 22,
    kReqRecover = 23,
};

// What the engine needs of the debugger: told that a source may change; the go-to command's
// address mode. The editor library's window code points this at the debugger.
class EditorDebugLink {
public:
    virtual ~EditorDebugLink() = default;
    virtual void CheckModify() {}
    virtual bool ParseAddress(const char* text, unsigned& address) {
        (void)text;
        (void)address;
        return false;
    }
    virtual void TrackAddress(unsigned address) { (void)address; }
    // Asks the debugger to show its breakpoints again in the open editors.
    virtual void RefreshBreakpoints() {}
    // Breakpoints and run control of the editor windows (the debugger answers through the
    // editor library's exports: Editor::SetSourceBP, ClearSourceBP, FindReplaceEditor, ClearPC).
    virtual void SetSourceBP(const std::string& file, long line) { (void)file, (void)line; }
    virtual void ClearSourceBP(Bookmark* mark) { (void)mark; }
    virtual void DeleteBreakpoint(void* breakpoint) { (void)breakpoint; }
    virtual void RunTo(const std::string& file, long line) { (void)file, (void)line; }
    // Connected with debug information loaded.
    virtual bool Debugging() { return false; }
    // Connected with the kernel answering.
    virtual bool Live() { return false; }
    virtual bool Running() { return false; }
    // The loaded program has line information for the file (its debugger path).
    virtual bool HasSource(const std::string& file) {
        (void)file;
        return false;
    }
    // The debug toolbar's commands; Command takes a button of the debug toolbar.
    virtual void Command(int button) { (void)button; }
    virtual void TrackSource() {}
    virtual void Update(unsigned flags) { (void)flags; }
    // The address of a source line's own code; false when it has none.
    virtual bool LineAddress(const std::string& file, long line, unsigned& address) {
        (void)file, (void)line, (void)address;
        return false;
    }
    // The program counter: its physical address and its logical (16-bit) value.
    virtual bool ProgramCounter(unsigned& physical, unsigned& logical) {
        (void)physical, (void)logical;
        return false;
    }
    virtual bool SetProgramCounter(unsigned logical) {
        (void)logical;
        return false;
    }
    // Shows one of the debugger library's messages by its number.
    virtual void ShowError(int id) { (void)id; }
    virtual void AddWatch(const std::string& expression) { (void)expression; }
    // The value of an expression for a hover tip; false when it has none.
    virtual bool Evaluate(std::string& text) {
        (void)text;
        return false;
    }
    // "Break at ..." for the status bar while the program is stopped; empty when not.
    virtual std::string BreakText() { return std::string(); }
    // The program counter's source file (null when none) and line.
    virtual const char* PCSource(long& line) {
        line = 0;
        return nullptr;
    }
};
EditorDebugLink* editorDebugLink();
void setEditorDebugLink(EditorDebugLink* link);
// The application's beep (a modifying command on a read-only text); a counter in tests.
void setBeepHook(void (*beep)());
void editorBeep();

// Line ends as they stood in the file, kept per line so a text saves back byte for byte.
// kEndSoft marks a line that was split at the length limit when read: it continues the next
// line in the file and is written back without a line end.
enum LineEnd : int { kEndNone = 0, kEndLf = 1, kEndCrLf = 2, kEndCr = 3, kEndSoft = 4 };
// One line at the start of a text file's bytes [p, end): its length, its line end (LF, CR LF or
// a lone CR; a soft end after 1023 bytes without one; none for a last line without an end) and
// where the next line starts. False when there is no line, or when `atEnd` is clear and the
// bytes stop before the line's end is known.
struct LineSpan {
    int length;
    int end;
    const char* next;
};
bool splitLine(const char* p, const char* end, bool atEnd, LineSpan& line);

// Whole lines of a file that the store reads on demand: `lines` lines in `bytes` bytes from
// `offset`.
struct FileRun {
    std::uint64_t offset;
    std::uint32_t bytes;
    std::uint32_t lines;
};

// The backup name of a file: its extension (when the final name part has one of at most three
// characters) replaced by the backup extension, else the backup extension appended.
std::string backupNameFor(const std::string& file, const char* extension);

class CVirtualMemory {
public:
    static int nMaxAllocatedPages;
    // Files of at least this many bytes are read on demand: their lines stay in a snapshot of
    // the file until one of them changes.
    static long long nOnDemandBytes;
    // Lines of a file run at most, and its bytes at most (unless one line is longer).
    static constexpr std::uint32_t kRunLines = 4096, kRunBytes = 65536;

    CVirtualMemory(CVMEditor* first, int budgetKB);
    ~CVirtualMemory();
    CVirtualMemory(const CVirtualMemory&) = delete;
    CVirtualMemory& operator=(const CVirtualMemory&) = delete;

    bool valid() const { return valid_; }
    // The text of a line, NUL-terminated (a copy that stays valid until the next store call);
    // the empty text for lines out of range or without an active engine.
    const char* getLine(long line, int* length = nullptr);
    int getLineEnd(long line);
    void loadLineBuffer(long line);
    void storeLineBuffer();
    void insertLine(long after, const char* text, int length, int end = -1);
    void deleteLines(long first, long count, int log);
    void reset();
    // Changes the line end of a line just stored (its replace record keeps the old one).
    void setLineEnd(long line, int end);
    // Puts the runs of a file in front of line 1; the store reads their lines from `source`.
    void insertFileRuns(std::unique_ptr<platform::FileSnapshot> source,
                        const std::vector<FileRun>& runs);
    // The snapshot lines are read from, or null.
    platform::FileSnapshot* snapshot() const { return source_.get(); }
    // Lines of the snapshot could not be read (the file changed in place before its copy was
    // made): they show empty, and the text may not be written until it is read again.
    bool linesLost() const { return linesLost_; }
    // Grows with every change of the stored text (what a view keeps about it is then stale).
    std::uint64_t textVersion() const { return textVersion_; }
    int attachView(CVMEditor* engine);
    int detachView(CVMEditor* engine);
    CVMEditor* activeEngine() const { return active_; }

    // Undo log.
    void logChange(long line, long value, int type);
    long undoRedo(int undo);
    void getUndoState(int* canUndo, int* canRedo);
    void advanceGroup() { ++changeGroup_; }

    // Marks (in line order).
    std::vector<Bookmark*>& marks() { return marks_; }

    std::string fileName;
    platform::FileStamp fileTime;
    bool modified = false;
    // Line end of lines made by editing: the file's first line end, else the option's.
    int defaultEnd = kEndCrLf;

    int pageSize() const { return pageSize_; }
    int frameCount() const { return frames_; }
    // 'D' when pages go to the swap file, 'M' to the memory block, '-' when nothing is swapped.
    char swapState() const;
    std::size_t swapWrites() const { return swapWrites_; }

private:
    struct Entry {
        std::uint32_t page;
        std::uint16_t offset;
        std::uint16_t lengthEnd;  // length in bits 0-11, line end in 12-14
        int length() const { return lengthEnd & 0xFFF; }
        int end() const { return lengthEnd >> 12 & 7; }
    };
    struct Record {
        std::uint32_t type, group, line;
        Entry entry;
    };
    // A page of index entries, or a run of lines still in the file (page kFileRun).
    struct IndexPage {
        std::uint32_t page;
        std::uint32_t count;
        std::uint64_t offset = 0;
        std::uint32_t bytes = 0;
        bool run() const { return page == kFileRun; }
    };
    static constexpr std::uint32_t kFileRun = 0xFFFFFFFF;
    struct RunLine {
        std::uint32_t start;
        std::uint16_t length;
        std::uint16_t end;
    };
    static constexpr std::int32_t kFreePage = INT32_MIN;
    static constexpr std::uint32_t kPinned = 0x7FFFFFFF;

    CVMEditor* lineOwner() const;
    void build();
    void releaseSwap();
    char* page(std::uint32_t number, bool dirty);
    std::uint32_t newPage(bool pin);
    void freePage(std::uint32_t number);
    int takeFrame();
    bool evict(int frame);
    long takeSlot();
    bool writeSlot(long slot, const char* data);
    bool readSlot(long slot, char* data);
    void markDirty(int frame);
    void locate(long line, std::size_t& dir, int& index);
    // As locate, with the line's run (if any) brought into pages first.
    void locateInPages(long line, std::size_t& dir, int& index);
    bool decodeRun(const IndexPage& run);
    const char* runLine(const IndexPage& run, int index, int& length, int& end);
    void materialize(std::size_t dir);
    Entry entryAt(long line);
    void setEntry(long line, Entry e);
    void insertEntry(long line, Entry e);
    void removeEntries(long first, long count);
    Entry storeText(const char* text, int length, int end);
    Entry appendText(const char* text, int length, int end);
    bool reuseSpace(int size, Entry& where);
    void insertBookkeeping(long line, long count, bool logging);
    void removeMarksOn(long first, long count);
    Record readRecord(std::uint32_t pageNo, int index);
    void writeRecord(std::uint32_t pageNo, int index, const Record& r);
    std::int32_t undoLink(std::uint32_t pageNo, int which);
    void setUndoLink(std::uint32_t pageNo, int which, std::int32_t value);
    void applyRecord(Record& r);
    bool loggingSuspended() const;
    std::uint32_t activeOptions() const;

    bool valid_ = false;
    int budget_ = 0, pageSize_ = 0, frames_ = 0, pagesPerBlock_ = 0, entriesPerPage_ = 0,
        recordsPerPage_ = 0;
    std::vector<char> frameArea_;
    std::vector<std::uint32_t> stamp_;
    std::vector<long> cleanCopy_;  // slot + 1, or 0
    std::vector<std::int64_t> framePage_;
    std::vector<std::int32_t> pageTable_;
    std::vector<std::uint8_t> slotUsed_;
    std::size_t pageHint_ = 0, slotHint_ = 0;
    std::vector<char> swapMemory_;
    long blocksInMemory_ = 0x7FFFFFFF;
    long blocksAllocated_ = 0;
    platform::SwapFile swapFile_;
    bool swapOpen_ = false;
    std::size_t swapWrites_ = 0;
    std::vector<IndexPage> index_;
    std::size_t curDir_ = 0;
    long curFirst_ = 1;
    std::uint32_t textPage_ = 0;
    int fill_ = 0;
    std::uint32_t clock_ = 1;
    std::uint32_t undoPage_ = 0;
    int undoRecord_ = 1;
    std::uint32_t cleanPage_ = 0;
    int cleanRecord_ = 1;
    std::uint32_t changeGroup_ = 1;
    std::vector<CVMEditor*> engines_;
    CVMEditor* active_ = nullptr;
    std::vector<Bookmark*> marks_;
    char lineCopy_[1025];
    std::unique_ptr<platform::FileSnapshot> source_;
    bool linesLost_ = false;
    std::uint64_t textVersion_ = 0;
    std::uint64_t decodedRun_ = ~std::uint64_t(0);
    std::vector<char> runBytes_;
    std::vector<RunLine> runLines_;
    friend class CVMEditor;
};

// Update word bits for the view.
enum UpdateBit {
    kUpdateOptions = 1,
    kUpdateLine = 2,
    kUpdateAll = 4,
    kUpdateJump = 8,
    kUpdateCursor = 0x10,
    kUpdateInsertMode = 0x20,
    kUpdateBelow = 0x40,
    kUpdateTop5 = 0x100,
};

class CVMEditor {
public:
    static constexpr int kMaxLine = 1023;

    CVMEditor(int memoryKB, const char* fileName, int noLoad, bool offerRecovery = true);
    virtual ~CVMEditor();
    CVMEditor(const CVMEditor&) = delete;
    CVMEditor& operator=(const CVMEditor&) = delete;

    // Virtual operations.
    virtual void Update(int bits, int set);
    virtual void SetColumn(int index);
    virtual void SetScreenColumn(int column);
    virtual int ColumnToIndex(int column, const char* text, int length);
    virtual void ScrollTo(int column, long line);
    virtual bool IsWordChar(int character, int* state);
    virtual CVMEditor* FindSharedStore(const char* file);
    virtual void Reload(int discardUndo, int loadFile);
    virtual int CheckMargin(const char* text, int length, int index, int column, int* wrapIndex);
    virtual int Command(int command, int shift);
    virtual void InsertChar(int character, int force);
    virtual Bookmark* AddBookmark(int kind, long line, BookmarkCallback callback, void* data);
    virtual void RemoveBookmark(int kind, long line);
    virtual void RemoveBookmarkAt(int index);
    virtual int RemoveBookmarkPtr(Bookmark* mark);
    virtual void MoveBookmark(int kind, long line, long delta);
    virtual void MoveBookmarkAt(int index, long delta);
    virtual Bookmark* SetBookmarkData(int kind, long line, void* data);
    virtual void BookmarksChanged() {}
    virtual int Load(const char* file);
    virtual int Save(const char* file, int plain);

    Bookmark* FindBookmark(int kind, long line);
    Bookmark* GotoBookmark(int kind, long line);
    Bookmark* GetBookmarkOfKind(int kind, int n);
    void RemoveAllBookmarks(int kind, int keepLine);

    // Cursor and editing primitives.
    void MoveCursor(int n);
    void MoveWord(int direction);
    void MoveLines(long n);
    void GotoLine(long line, int toColumn0);
    void GotoPosition(int column, long line, int jump);
    void InsertTab(int jump);
    void BackTab(int jump);
    void SplitLine();
    void DeleteChar(int forward);
    void DeleteLine();
    void DeleteBlock();
    void InsertText(const char* text, int length);
    bool HasBlock() const;
    void SetBlock(int startColumn, long startLine, int endColumn, long endLine);
    void SelectRange(int startColumn, long startLine, int endColumn, long endLine,
                     int cursorAtStart);
    int GetBlockText(char* buffer, int size, int separator, int* truncated);
    int GetBlockTextLength(int separator);
    void ExtendBlock(int oldColumn, long oldLine, int shift);

    // Commands with more than one primitive.
    int FindNext();
    // FindNext for the user's Find and Find next: the match found is also selected, unless the
    // search runs inside the block (which then stays the range searched).
    int FindAndSelect();
    // True when the selection is one match of the search text with the caret at its start (what
    // Find selected, or the user marked): the match Replace may take.
    bool SelectionIsMatch();
    int FindReplace(int replace);
    void MatchBracket(bool shiftHeld);
    void LineOperation(long first, long last, int command);
    void CopyBlock();
    void MoveBlock();
    void ReformatParagraph(long limit);
    void ReformatAll();
    void Reflow();

    // Files.
    int ReadBlock(const char* file);
    int SaveFile(const char* name);
    int WriteLines(long first, long last, const char* file, int recordTime);
    void CheckFile(bool now);
    // The recovery copy of this text ("~~" behind the name); removed once the user has
    // refused the changes it holds.
    std::string RecoveryName() const;
    void DiscardRecovery();

    // State for the views and tests.
    CVirtualMemory* store() const { return store_; }
    bool usable() const { return store_ && store_->valid(); }
    long lineCount() const { return lineCount_; }
    long cursorLine() const { return cursorLine_; }
    int charIndex() const { return charIndex_; }
    int displayColumn() const { return displayColumn_; }
    const char* lineBuffer() const { return lineBuffer_; }
    int lineLength() const { return lineLength_; }
    bool lineModified() const { return lineModified_; }
    bool isModified() const { return lineModified_ || (store_ && store_->modified); }
    // Commits a changed line to the store and marks the text as not modified.
    void ClearModified();
    // Writes a changed line back to the store (a new change group); the text stays modified.
    void CommitLine();
    // The text of a line as it stands (the line buffer for the cursor line).
    std::string lineText(long line);
    void lineText(long line, std::string& text);
    // The whole text as it would be saved.
    std::string wholeText();
    std::uint32_t options = 0;
    std::uint16_t matching = 0, tabSize = 4, indentSize = 4, rightMargin = 72;
    int blockKind = 0;
    int firstColumn = 0;
    long firstLine = 0;
    int viewWidth = 80, viewHeight = 25;
    int blockStartColumn = 0, blockEndColumn = 0;
    long blockStartLine = 0, blockEndLine = 0;
    long foundLine = 0;
    int updateWord = 0;
    long lastChangedLine = 0, previousLine = 0;
    long linesLoaded = 0;
    // Answer to the shift state of bracket matching when the command does not give it.
    bool shiftHeld = false;
    // The search settings this engine's find uses: the library's (null), or a worker's own.
    FindRecord* findRecord = nullptr;

protected:
    friend class CVirtualMemory;
    void putChar(int c);
    void handleBlockForTyping();
    bool readOnly() const { return options & kReadOnly; }
    void storeLine();
    void loadLine(long line);
    void setEnd(long line, int end);
    void setLine(const char* text, int length);
    int widthOf(const char* text, int length) const;
    int indentOf(const char* text, int length) const;
    void removeRange(int from, int to);
    bool insertAt(int index, const char* text, int length);
    void fixColumnsAfterRemove(int fromColumn, int width);
    void deleteWordLeft();
    void deleteWordRight();
    void joinNext();
    struct ScanResult {
        long lines = 0;
        int firstEnd = -1;
        int lastEnd = kEndNone;
        bool split = false, failed = false;
    };
    int readFile(const char* path, long after, bool whole);
    bool scanFile(const std::string& path, ScanResult& result);
    int finishRead(const std::string& name, long after, long read, bool whole, const ScanResult& r,
                   bool recovered);
    int writeText(long first, long last, const std::string& name, bool whole, bool recordTime,
                  bool backup, bool recovery);
    bool refuseLostLines(const std::string& name, bool recovery);
    void gotoLineCommand();
    bool isParagraphEnd(const char* text, int length) const;
    bool markerOn() const { return matching & 0x1000; }
    void deleteBlockImpl(bool newGroup);
    void insertTextImpl(const char* text, int length, bool newGroup);
    void copyOrMove(bool move);
    void trimBuffer();
    bool noStep_ = false;

    CVirtualMemory* store_ = nullptr;
    bool lineModified_ = false;
    char lineBuffer_[1025] = {};
    int lineLength_ = 0;
    int displayColumn_ = 0;
    long cursorLine_ = 1;
    long lineCount_ = 0;
    int charIndex_ = 0;
    bool loggingSuspended_ = true;
    bool offerRecovery_ = true;
    bool wroteRecovery_ = false;
};

int editorInsertMode();
