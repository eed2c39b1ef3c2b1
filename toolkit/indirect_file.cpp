/*
 * Reads argument files through a refillable byte buffer and splits text into words. nextLine()
 * gathers bytes from nextByte() into line_, which the following call overwrites, and open() closes
 * any earlier file first, so one object can read several files in turn. readWord() needs no file
 * and works on any NUL-terminated text.
 */
#include "toolkit/indirect_file.h"

#include <cstring>

namespace tool {

bool IndirectFile::open(const std::string& name) {
    close();
    if (!file_.open(name)) return false;
    name_ = name;
    return true;
}

void IndirectFile::close() {
    file_.close();
    line_[0] = 0;
    position_ = fill_ = 0;
}

int IndirectFile::nextByte() {
    if (position_ == fill_) {
        const long n = file_.read(buffer_, sizeof buffer_);
        if (n <= 0) return -1;
        position_ = 0;
        fill_ = static_cast<std::size_t>(n);
    }
    // The cast makes byte 0xFF come back as 255, so it cannot be taken for the -1 of the end.
    return static_cast<unsigned char>(buffer_[position_++]);
}

bool IndirectFile::nextLine() {
    line_[0] = 0;
    if (!file_.isOpen()) return false;
    int n = 0;
    while (n < LineLength) {
        const int c = nextByte();
        if (c < 0) break;
        line_[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line_[n] = 0;
    return n > 0;
}

const char* readWord(const char* p, std::string& word, const char* stops) {
    word.clear();
    bool quoted = false;
    while (*p) {
        char c = *p;
        if (quoted) {
            if (c == '\n' || c == '\r') break;
            if (c == '\'') {
                // The text 'it''s' thus yields it's; a quote left open ends at the line end.
                if (p[1] == '\'') {
                    word += '\'';
                    p += 2;
                    continue;
                }
                quoted = false;
                ++p;
                continue;
            }
            word += c;
            ++p;
            continue;
        }
        if (isBlank(c) || isLineEnd(c) || std::strchr(stops, c)) break;
        if (c == '\'') {
            quoted = true;
            ++p;
            continue;
        }
        word += c;
        ++p;
    }
    return p;
}

}  // namespace tool
