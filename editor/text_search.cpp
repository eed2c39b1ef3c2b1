#include "editor/text_search.h"

#include <cstring>

namespace editor {

static inline unsigned char fold(unsigned char c, bool ignoreCase) {
    return ignoreCase && c >= 'a' && c <= 'z' ? c - 32 : c;
}

static bool sameAt(const char* at, const char* pattern, int n, bool ignoreCase) {
    for (int i = 0; i < n; ++i)
        if (fold(at[i], ignoreCase) != fold(pattern[i], ignoreCase)) return false;
    return true;
}

// A failed comparison moves on by one position, so an occurrence overlapping a partial match
// (aab in aaab) is still found.
const char* findForward(const char* text, int length, const char* pattern, int patternLength,
                        bool ignoreCase) {
    if (patternLength <= 0 || length < patternLength) return nullptr;
    unsigned char first = fold(pattern[0], ignoreCase);
    for (int i = 0; i + patternLength <= length; ++i)
        if (fold(text[i], ignoreCase) == first &&
            sameAt(text + i, pattern, patternLength, ignoreCase))
            return text + i;
    return nullptr;
}

const char* findBackward(const char* last, int length, const char* pattern, int patternLength,
                         bool ignoreCase) {
    if (patternLength <= 0 || length < patternLength) return nullptr;
    unsigned char end = fold(pattern[patternLength - 1], ignoreCase);
    for (int k = 0; k <= length - patternLength; ++k) {
        const char* e = last - k;
        if (fold(*e, ignoreCase) != end) continue;
        const char* start = e - patternLength + 1;
        if (sameAt(start, pattern, patternLength, ignoreCase)) return start;
    }
    return nullptr;
}

const char* findForward(const char* text, const char* pattern, bool ignoreCase) {
    return findForward(text, int(std::strlen(text)), pattern, int(std::strlen(pattern)),
                       ignoreCase);
}

const char* findBackward(const char* last, int length, const char* pattern, bool ignoreCase) {
    return findBackward(last, length, pattern, int(std::strlen(pattern)), ignoreCase);
}

}  // namespace editor
