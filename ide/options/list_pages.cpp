/*
 * Turns the text typed on the list pages into the entries their lists store, and builds the forms
 * for the folder and definition pages. On Add, a page template trims its input, checks it here and
 * appends the result: a folder gets its slash, and a name and value are joined by '='. Nothing
 * here keeps state, so the order matters only in the caller: the checks expect trimmed text, and
 * makeEntry expects a pair that validEntry accepted.
 */
#include "ide/options/list_pages.h"

#include <cstdlib>

namespace options {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    // A non-blank exists by now, so the second search cannot fail. For "  ab " first is 2 and the
    // last is 3, giving length 2.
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
    // Blank input must stay empty: a slash added to it would name the root folder, and OnAdd would
    // no longer see that nothing was typed.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

namespace {
using K = WControlKind;
}  // namespace

// The control ids must agree with FolderListPage::Ids(), which finds the input, buttons and list
// by these numbers.
FormLayout folderListForm(const char* name, ListHelp help) {
    return {name,
            "Include",
            300,
            150,
            {{K::Label, 101, "label_1", "Add folder", 8, 6, 100, 9},
             {K::TextBox, 102, "includeName", "", 8, 17, 210, 12, help.input, 0, 255},
             {K::CommandButton, 103, "browse", "&Browse", 226, 16, 60, 14, kHelpBrowse},
             {K::Label, 104, "label_2", "Include search folders", 8, 36, 120, 9},
             {K::ListBox, 105, "include_lb", "", 8, 47, 210, 92, help.list},
             {K::CommandButton, 106, "AddButton", "&Add", 226, 47, 60, 14, help.add,
              BS_DEFPUSHBUTTON, 0, kAddTip},
             {K::CommandButton, 107, "DeleteButton", "&Delete", 226, 65, 60, 14, help.remove, 0, 0,
              kDeleteTip}}};
}

FormLayout defineListForm(const char* name, ListHelp help) {
    return {name,
            "Defines",
            300,
            150,
            {{K::Label, 101, "label_1", "Add definition", 8, 6, 100, 9},
             {K::TextBox, 102, "define", "", 8, 17, 120, 12, help.input, 0, 255},
             {K::TextBox, 103, "val", "", 142, 17, 76, 12, help.value, 0, 80},
             {K::Label, 104, "label_3", "=", 132, 19, 8, 9},
             {K::Label, 105, "label_2", "Definitions", 8, 36, 100, 9},
             {K::ListBox, 106, "define_lb", "", 8, 47, 210, 92, help.list},
             {K::CommandButton, 107, "AddButton", "&Add", 226, 16, 60, 14, help.add,
              BS_DEFPUSHBUTTON, 0, kAddTip},
             {K::CommandButton, 108, "DeleteButton", "&Delete", 226, 34, 60, 14, help.remove, 0, 0,
              kDeleteTip}}};
}

// With no '=', find gives npos and substr takes the whole text. Valid names cannot contain '=', so
// the first one is the separator even in "A=B=C", whose name is "A".
std::string entryName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Only a rename has its value checked; a definition's value may be any text.
bool validEntry(EntryRules rules, const std::string& name, const std::string& value) {
    switch (rules) {
    case EntryRules::CDefine: return isCName(name);
    case EntryRules::Rename: return isAssemblerName(name) && isAssemblerName(value);
    case EntryRules::AssemblerDefine: break;
    }
    return isAssemblerName(name);
}

// Name "X" with an empty value gives "X" for C but "X=1" for the assembler.
std::string makeEntry(EntryRules rules, const std::string& name, const std::string& value) {
    switch (rules) {
    case EntryRules::CDefine: return value.empty() ? name : name + "=" + value;
    case EntryRules::Rename: return name + "=" + value;
    case EntryRules::AssemblerDefine: break;
    }
    return name + "=" + (value.empty() ? "1" : value);
}

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool nameOf(const std::string& name, const char* extra) {
    if (name.empty()) return false;
    auto allowed = [extra](char c) {
        return isLetter(c) || (c != 0 && std::string_view(extra).find(c) != std::string_view::npos);
    };
    // The first character is tested apart because a digit is allowed only after it.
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
    // Empty text or a lone sign has no digits.
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (!isDigit(text[j])) return false;
    // Nine digits stay below 1000000000, which fits even a 32-bit long, so strtol cannot overflow.
    // Leading zeros count towards the nine.
    if (text.size() - i > 9) return false;
    long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

}  // namespace options
