#include "toolkit/indirect_file.h"

#include <cstring>

namespace tool {

int readTextLine(std::FILE* file, char* buffer, int max) {
    buffer[0] = 0;
    if (!file || max <= 0) return 1;
    int n = 0;
    while (n < max) {
        int c = std::fgetc(file);
        if (c == EOF) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return n == 0 ? 1 : 0;
}

bool IndirectFile::open(const std::string& name) {
    close();
    file_ = std::fopen(name.c_str(), "rb");
    if (!file_) return false;
    name_ = name;
    line_[0] = 0;
    return true;
}

void IndirectFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    line_[0] = 0;
}

bool IndirectFile::nextLine() {
    if (!file_) return false;
    return readTextLine(file_, line_, LineLength) == 0;
}

const char* readWord(const char* p, std::string& word, const char* stops) {
    word.clear();
    bool quoted = false;
    while (*p) {
        char c = *p;
        if (quoted) {
            if (c == '\n' || c == '\r') break;
            if (c == '\'') {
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
