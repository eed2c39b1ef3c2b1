#pragma once
// What the register view shows and does, apart from its window: the register and flag lines of
// the connected target interface (its tables, the register image and the image before the last
// run or step), the selection in the two column pairs, the keys and the changes that go to the
// target.
#include <cstdint>
#include <string>
#include <vector>

class Debugger;
class TargetInterface;

class RegisterModel {
public:
    // Where the selection is.
    enum Column { kNone, kRegister, kFlag };
    struct Line {
        std::string name, value;  // register columns (value " 1234      ")
        bool valueChanged = false, selected = false;
        std::string flagName, flagValue;
        bool flagChanged = false, flagSelected = false;
    };

    explicit RegisterModel(Debugger* debugger);

    bool Live() const;
    int Rows() const { return rows_; }
    int RegisterCount() const { return registerCount_; }
    int FlagCount() const;

    // The lines as the view draws them now; highlight marks the selection.
    std::vector<Line> Lines(bool highlight) const;

    Column Selected() const;
    int SelectedRow() const { return selectedRegister_ >= 0 ? selectedRegister_ : selectedFlag_; }
    int SelectedRegister() const { return selectedRegister_; }
    int SelectedFlag() const { return selectedFlag_; }
    // A click at a character column and line (0: the heading).
    void SelectAt(int column, int line);
    void SelectRegister(int row);
    void SelectFlag(int row);
    // Home, End, Up, Down, Left, Right (WKey); false for other keys.
    bool OnKeyDown(int key);

    // Register value, as stored in the image at the register's size.
    uint32_t RegisterValue(int row) const;
    uint32_t PreviousValue(int row) const;
    int FlagValue(int row) const;

    // Change: true when the text held a value (the register was written); false asks again.
    bool ChangeRegister(const std::string& text);
    void Zero() { SetSelected(0, false); }
    void Increment() { SetSelected(1, true); }
    void Decrement() { SetSelected(static_cast<uint32_t>(-1), true); }
    void ToggleFlag();
    void RefreshRegisters();

private:
    TargetInterface* Target() const;
    void SetSelected(uint32_t valueOrStep, bool relative);
    void Store(int row, uint32_t value);

    Debugger* debugger_;
    int rows_ = 0;
    int registerCount_ = 0;
    int selectedRegister_ = 0;
    int selectedFlag_ = -1;
};
