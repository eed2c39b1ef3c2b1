#pragma once
// The recent entries of a combo box in the settings: one key per entry (a key format such as
// "Find MRU %d" numbered from 0), most recent first, at most 20 kept.
#include <string>

class WComboBox;
class WProfile;

class ComboBoxMRU {
public:
    static constexpr int kKept = 20;
    // The box's list from the keys, up to the first empty one; an empty edit text takes the
    // first entry. Nothing without a section.
    void LoadMRU(WComboBox* box, WProfile* profile, const std::string& section,
                 const char* keyFormat);
    // The edit text moves to the top of the list (an equal entry further down goes), and the
    // first entries are written. Nothing without a section.
    void SaveMRU(WComboBox* box, WProfile* profile, const std::string& section,
                 const char* keyFormat);
};
