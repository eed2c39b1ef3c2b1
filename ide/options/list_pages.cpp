#include "ide/options/list_pages.h"

#include <cstdlib>

namespace options {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool refuseUnaddedInput(WWindow* owner, const std::string& input) {
    // Blanks count: nothing is trimmed before the test.
    if (input.empty()) return false;
    WMessageBox::Show(owner, ideString(167, input), "Incomplete action", MB_OK | MB_ICONWARNING);
    return true;
}

void showStop(WWindow* owner, int stringId) {
    WMessageBox::Show(owner, ideString(stringId), {}, MB_OK | MB_ICONHAND);
}

std::string folderEntry(const std::string& typed) {
    std::string folder = trimmed(typed);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string entryName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool nameOf(const std::string& name, const char* extra) {
    if (name.empty()) return false;
    auto allowed = [extra](char c) {
        return isLetter(c) || (c != 0 && std::string_view(extra).find(c) != std::string_view::npos);
    };
    if (!allowed(name[0])) return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (!allowed(name[i]) && !isDigit(name[i])) return false;
    return true;
}

}  // namespace

bool isAssemblerName(const std::string& name) { return nameOf(name, "_.@$"); }
bool isCName(const std::string& name) { return nameOf(name, "_"); }

bool isWarningNumber(const std::string& text, long low, long high) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (!isDigit(text[j])) return false;
    if (text.size() - i > 9) return false;
    long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

}  // namespace options
