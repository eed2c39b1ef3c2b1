#pragma once
// Option files and MAKE files: text files of arguments read line by line. Lines longer than the
// buffer are delivered in pieces.
#include <cstdio>
#include <string>

#include "platform/base/text.h"

namespace tool {

// Reads one line of at most max characters (the line end kept), NUL-terminated. Non-zero at the
// end of the file (nothing read).
int readTextLine(std::FILE* file, char* buffer, int max);

class IndirectFile {
public:
    static constexpr int LineLength = 511;

    IndirectFile() = default;
    ~IndirectFile() { close(); }
    IndirectFile(const IndirectFile&) = delete;
    IndirectFile& operator=(const IndirectFile&) = delete;

    bool open(const std::string& name);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& name() const { return name_; }

    // Reads the next line into line(); false at the end of the file.
    bool nextLine();
    char* line() { return line_; }

private:
    std::FILE* file_ = nullptr;
    std::string name_;
    char line_[LineLength + 1] = {};
};

// Reads one word of an argument text: up to a blank, a line end, the end or one of the stop
// characters. Single quotes enclose text with blanks; two quotes inside quotes stand for one.
// Returns the position behind the word.
const char* readWord(const char* p, std::string& word, const char* stops = ",");

inline bool isLineEnd(char c) { return c == 0 || c == '\n' || c == '\r' || c == 26; }
using platform::isBlank;

}  // namespace tool
