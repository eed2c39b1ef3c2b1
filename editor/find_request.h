#pragma once
// What the find dialog puts into the search request: caret conversion, and texts that would not
// fit the request refused instead of cut.
#include <string>

#include "editor/engine.h"

// "^" followed by a letter becomes the control character of that letter (^i is a tab); a
// caret before anything else stays.
std::string caretConverted(const std::string& text);

struct FindDialogOptions {
    bool caseSensitive = false, wholeWord = false, startAtTop = false, backwards = false,
         inSelection = false;
};

// Fills the request for a search (replace: the replacement too). False, and the request as it
// was, when a converted text holds more than 79 characters or a NUL.
bool buildFindRequest(FindRecord& request, const std::string& find, const std::string& replacement,
                      const FindDialogOptions& options);

// Copies the go-to dialog's text into the engine's buffer: at most size - 1 characters, always
// terminated.
void copyGotoText(char* buffer, long size, const std::string& text);
