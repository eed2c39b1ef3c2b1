#pragma once
// The text of the printf and terminal views: received bytes shaped into lines no longer than
// the wrap width, at most `lineLimit` complete lines, in one block of fixed size from which the
// oldest lines are dropped. One thread appends (the target monitor or the terminal's reader)
// while the user-interface thread shows the text; the buffer's own lock serialises them.
#include <cstdint>
#include <mutex>
#include <string>

class TerminalBuffer {
public:
    static constexpr int kDefaultSize = 32000;

    explicit TerminalBuffer(int size = kDefaultSize);
    ~TerminalBuffer();
    TerminalBuffer(const TerminalBuffer&) = delete;
    TerminalBuffer& operator=(const TerminalBuffer&) = delete;

    // One received character; true when a line ended (LF or a wrap) or Ctrl-Z cleared the text.
    bool AddChar(unsigned char c);
    // Empties the text; the received count goes on.
    void Clear();
    // Removes the oldest line (everything when there is no line end).
    void DropFirstLine();

    // A copy of the whole text; with takeChanged the changed flag is cleared in the same step.
    // lines (when given) receives the line count that goes with the copy.
    std::string Text(bool takeChanged = false, int32_t* lines = nullptr);

    // The fields are plain data as the views and the debugger use them; a writer on another
    // thread touches them only under Lock().
    std::recursive_mutex& Lock() const { return mutex_; }

    char* text = nullptr;
    char* end = nullptr;
    int32_t capacity = 0;
    int32_t requestedSize = 0;
    int32_t wrapWidth = 80;
    int32_t lineLimit = 250;
    int32_t column = 0;
    int32_t lineCount = 0;
    int32_t length = 0;
    bool changed = false;
    bool crBeforeLF = true;
    uint32_t received = 0;

private:
    bool Add(unsigned char c);
    // Stores one byte unless the block has no room for it and the terminating zero.
    void Store(char c);
    void ClearText();
    void DropLine();

    mutable std::recursive_mutex mutex_;
    // Stands in for the block when it cannot be allocated: the text stays empty.
    char none_[1] = {0};
};
