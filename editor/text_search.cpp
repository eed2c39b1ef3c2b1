/*
 * Finds a byte pattern in a text, forwards or backwards, and returns the start of the match or
 * null. The counted versions do the work, and the shorter overloads only measure zero-terminated
 * arguments for them. An empty pattern, or one longer than the text, is never found.
 */
#include "editor/text_search.h"

#include <cstring>

namespace editor {

// Only a to z are folded, so bytes above 127 must match exactly.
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
    // Candidates are the places of the pattern's first byte (in either case when folding).
    unsigned char first = fold(pattern[0], ignoreCase);
    bool twoCases = ignoreCase && first >= 'A' && first <= 'Z';
    // The last possible start, itself included: 5 bytes and a pattern of 3 give text + 2.
    const char* last = text + (length - patternLength);
    for (const char* p = text; p <= last;) {
        std::size_t span = std::size_t(last - p) + 1;
        const char* hit = static_cast<const char*>(std::memchr(p, first, span));
        // The lower-case search stops before the upper-case hit, so it can only yield an earlier
        // place. For "a" in "xaA" the first search hits index 2, the second finds index 1.
        if (twoCases) {
            const char* lower = static_cast<const char*>(
                std::memchr(p, first + 32, hit ? std::size_t(hit - p) : span));
            if (lower) hit = lower;
        }
        if (!hit) return nullptr;
        if (sameAt(hit, pattern, patternLength, ignoreCase)) return hit;
        p = hit + 1;
    }
    return nullptr;
}

// Here last points at the final byte of the text and length counts back from it. The match nearest
// the end is returned.
const char* findBackward(const char* last, int length, const char* pattern, int patternLength,
                         bool ignoreCase) {
    if (patternLength <= 0 || length < patternLength) return nullptr;
    unsigned char end = fold(pattern[patternLength - 1], ignoreCase);
    // The bound keeps start inside the text: with length 5 and a pattern of 2, k ends at 3 and
    // start is last - 4, the first byte.
    for (int k = 0; k <= length - patternLength; ++k) {
        const char* e = last - k;
        if (fold(*e, ignoreCase) != end) continue;
        const char* start = e - patternLength + 1;
        if (sameAt(start, pattern, patternLength, ignoreCase)) return start;
    }
    return nullptr;
}

// A text containing zero bytes needs the counted version, since strlen stops at the first one.
const char* findForward(const char* text, const char* pattern, bool ignoreCase) {
    return findForward(text, int(std::strlen(text)), pattern, int(std::strlen(pattern)),
                       ignoreCase);
}

const char* findBackward(const char* last, int length, const char* pattern, bool ignoreCase) {
    return findBackward(last, length, pattern, int(std::strlen(pattern)), ignoreCase);
}

}  // namespace editor
