/*
 * Builds the engine's search record from the find dialog's strings and check boxes, and copies
 * go-to text into a caller's fixed buffer. The record is filled as a copy and assigned back last,
 * after both texts have fitted.
 */
#include "editor/find_request.h"

#include <algorithm>
#include <cctype>
#include <cstring>

std::string caretConverted(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '^' && i + 1 < text.size() && std::isalpha((unsigned char)text[i + 1])) {
            // Bit 0x20 folds the case first, so both ^I (0x49) and ^i give 0x69, and 105 - 96 is
            // 9, a tab.
            out += char((text[i + 1] | 0x20) - 96);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool buildFindRequest(FindRecord& request, const std::string& find, const std::string& replacement,
                      const FindDialogOptions& options) {
    FindRecord r = request;
    if (!setFindField(r.findText, caretConverted(find))) return false;
    if (!setFindField(r.replaceText, caretConverted(replacement))) return false;
    // Option bits above the low two keep their old values.
    r.options = (r.options & ~0x03) | (options.caseSensitive ? int(kFindMatchCase) : 0) |
                (options.wholeWord ? int(kFindWholeWords) : 0);
    r.backwards = options.backwards;
    r.inBlock = options.inSelection;
    r.fromStart = options.startAtTop || options.inSelection;
    request = r;
    return true;
}

void copyGotoText(char* buffer, long size, const std::string& text) {
    if (!buffer || size <= 0) return;
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}
