#pragma once
// Option files and MAKE files: text files of arguments read line by line. Lines longer than the
// buffer are delivered in pieces.
#include <cstddef>
#include <string>

#include "platform/base/file_io.h"
#include "platform/base/text.h"

namespace tool {

class IndirectFile {
public:
    static constexpr int LineLength = 511;

    IndirectFile() = default;
    ~IndirectFile() { close(); }
    IndirectFile(const IndirectFile&) = delete;
    IndirectFile& operator=(const IndirectFile&) = delete;

    bool open(const std::string& name);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    const std::string& name() const { return name_; }

    // Reads the next line (at most LineLength characters, the line end kept) into line(); false
    // at the end of the file.
    bool nextLine();
    char* line() { return line_; }

private:
    // The next byte, or -1 at the end (or on a read error).
    int nextByte();

    platform::InputFile file_;
    std::string name_;
    char line_[LineLength + 1] = {};
    char buffer_[4096];
    std::size_t position_ = 0, fill_ = 0;
};

// Reads one word of an argument text: up to a blank, a line end, the end or one of the stop
// characters. Single quotes enclose text with blanks; two quotes inside quotes stand for one.
// Returns the position behind the word.
const char* readWord(const char* p, std::string& word, const char* stops = ",");

inline bool isLineEnd(char c) { return c == 0 || c == '\n' || c == '\r' || c == 26; }
using platform::isBlank;

}  // namespace tool
