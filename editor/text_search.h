#pragma once
// Pattern search in a text, forward from a position or backward from a position, with or
// without folding a to z onto their capitals.

namespace editor {

// The first occurrence of pattern (patternLength bytes) that starts at text or later and lies
// wholly before text + length; null when none or the pattern is empty.
const char* findForward(const char* text, int length, const char* pattern, int patternLength,
                        bool ignoreCase);
// The occurrence met first scanning from last towards the start, lying wholly inside the
// length bytes that end at last (inclusive); null when none, when the pattern is empty or when
// length is shorter than the pattern.
const char* findBackward(const char* last, int length, const char* pattern, int patternLength,
                         bool ignoreCase);

// Forms for NUL-terminated texts and patterns.
const char* findForward(const char* text, const char* pattern, bool ignoreCase);
const char* findBackward(const char* last, int length, const char* pattern, bool ignoreCase);

}  // namespace editor
