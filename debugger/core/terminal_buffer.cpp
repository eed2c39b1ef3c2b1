/*
 * Turns a byte stream into bounded, zero-terminated text. AddChar takes the lock and hands the
 * byte to Add, which calls itself for wraps and tabs and writes through Store, while DropLine
 * makes room at the front. Add, Store, ClearText and DropLine take no lock themselves, so their
 * callers must hold it.
 */
#include "debugger/core/terminal_buffer.h"

#include <cstring>
#include <new>

#include "platform/ui/messagebox.h"

TerminalBuffer::TerminalBuffer(int size) : requestedSize(size) {
    text = size > 0 ? new (std::nothrow) char[static_cast<size_t>(size)] : nullptr;
    if (text) {
        capacity = size;
    } else {
        // With capacity 0, Add returns before storing anything, yet text and end still point at a
        // valid zero.
        text = none_;
        capacity = 0;
    }
    text[0] = 0;
    end = text;
}

TerminalBuffer::~TerminalBuffer() {
    if (text != none_) delete[] text;
}

bool TerminalBuffer::AddChar(unsigned char c) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool result = Add(c);
    *end = 0;
    return result;
}

void TerminalBuffer::Store(char c) {
    if (length + 1 >= capacity) return;
    text[length++] = c;
    end = text + length;
}

bool TerminalBuffer::Add(unsigned char c) {
    ++received;
    // Room is made before storing: at capacity 32000 the oldest line goes once length reaches
    // 31984.
    if (length >= capacity - 16) DropLine();
    if (length >= capacity) return false;
    bool result = false;
    if (c >= 32) {
        Store(static_cast<char>(c));
        changed = true;
        if (wrapWidth != 0 && ++column >= wrapWidth) {
            // Add('\n') stores the CR itself when crBeforeLF is set, so a wrap ends in CR LF
            // either way.
            if (!crBeforeLF) Store('\r');
            Add('\n');
            result = true;
        }
    } else if (c == '\t') {
        // From column 5 this adds three spaces; a wrap on the way sets column to 0, which also
        // ends the loop.
        do {
            Add(' ');
        } while (column % 8 != 0);
        changed = true;
    } else if (c == '\n') {
        column = 0;
        changed = true;
        if (crBeforeLF) Store('\r');
        Store('\n');
        ++lineCount;
        if (lineCount > lineLimit) DropLine();
        result = true;
    } else if (c == 8) {
        if (length > 0) {
            if (text[--length] == '\n') {
                // A CR before the line feed goes too, so one backspace removes the whole line end.
                if (length > 0 && text[length - 1] == '\r') --length;
                --lineCount;
                column = 0;
            } else if (column > 0) {
                --column;
            }
            end = text + length;
        }
        changed = true;
    } else if (c == 7) {
        WMessageBeep(MB_ICONEXCLAMATION);
    } else if (c == 26) {
        ClearText();
        result = true;
    }
    *end = 0;
    return result;
}

void TerminalBuffer::Clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ClearText();
}

void TerminalBuffer::ClearText() {
    end = text;
    text[0] = 0;
    length = column = lineCount = 0;
    changed = true;
}

void TerminalBuffer::DropFirstLine() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    DropLine();
}

void TerminalBuffer::DropLine() {
    const char* lf = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(length)));
    if (!lf) {
        ClearText();
        return;
    }
    int32_t n = static_cast<int32_t>(lf - text) + 1;
    // The extra byte is the terminator's place: for "ab\r\ncd", n is 4 and 3 bytes move, leaving
    // length 2.
    std::memmove(text, text + n, static_cast<size_t>(length - n) + 1);
    length -= n;
    end -= n;
    --lineCount;
}

std::string TerminalBuffer::Text(bool takeChanged, int32_t* lines) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (takeChanged) changed = false;
    if (lines) *lines = lineCount;
    return std::string(text, static_cast<size_t>(length));
}
