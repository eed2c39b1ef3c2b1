/*
 * Carries a combo box's list to and from numbered profile keys, both ways working on the box's own
 * list and edit text.
 */
#include "debugger/views/combo_box_mru.h"

#include <algorithm>
#include <cstdio>

#include "common/profile.h"
#include "platform/ui/controls.h"

namespace {
std::string keyName(const char* format, int i) {
    char key[128];
    std::snprintf(key, sizeof key, format, i);
    return key;
}
}  // namespace

void ComboBoxMRU::LoadMRU(WComboBox* box, WProfile* profile, const std::string& section,
                          const char* keyFormat) {
    if (section.empty() || !box || !profile) return;
    // The edit text is taken before the list is cleared and set again at the end, so the reload
    // does not lose what was typed.
    std::string text = box->GetText();
    box->Clear();
    for (int i = 0;; ++i) {
        std::string entry = profile->GetString(section, keyName(keyFormat, i), "", "WIN.INI");
        if (entry.empty()) break;
        box->Add(entry);
    }
    if (text.empty() && box->GetCount() > 0) text = box->GetItemText(0);
    box->SetText(text);
}

void ComboBoxMRU::SaveMRU(WComboBox* box, WProfile* profile, const std::string& section,
                          const char* keyFormat) {
    if (section.empty() || !box || !profile) return;
    std::string text = box->GetText();
    // An empty text at the top would end the list at the next load and hide the others.
    if (!text.empty()) {
        // With the list A, B, C and the text C, Find answers 2, the entry is deleted there and
        // inserted at 0, giving C, A, B.
        int at = box->Find(text);
        if (at != 0) {
            if (at > 0) box->Delete(at);
            box->Insert(0, text);
        }
        box->SetText(text);
    }
    int n = std::min(box->GetCount(), kKept);
    for (int i = 0; i < n; ++i)
        profile->SetString(section, keyName(keyFormat, i), box->GetItemText(i), "WIN.INI");
}
