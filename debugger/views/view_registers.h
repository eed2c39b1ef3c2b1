#pragma once
// The register view: a small window of fixed size with the target's registers and flags in two
// pairs of columns, the values the last run or step changed in their own colour, and popups that
// change a register or toggle a flag.
#include "debugger/views/register_model.h"
#include "debugger/views/text_rows_view.h"

class ViewRegisters : public TextRowsView {
public:
    enum : int {
        kChange = 10000,
        kZero = 10001,
        kIncrement = 10002,
        kDecrement = 10003,
        kRefresh = 10004,
        kToggle = 20000,  // the flag popup's item 10000
    };

    ViewRegisters();
    ~ViewRegisters() override;
    static ViewRegisters* current;

    bool Create(WMDIParent* parent) override;
    void Update() override;
    void Redraw(bool highlight);
    // Asks for a value until one evaluates (or Cancel); first: a typed character.
    void ChangeRegister(int first = 0);
    void Command(int id) override;
    RegisterModel& Model() { return model_; }
    WPopupMenuAccel* FlagPopup() const { return flagPopup_.get(); }

protected:
    void PaintRows(WCanvas& canvas, int width, int height) override;
    void LayoutRows(int, bool, int) override {}
    bool KeyPressed(int key, unsigned modifiers) override;
    void CharacterTyped(int c) override;
    void Clicked(WPoint p, bool right) override;
    void DoubleClicked(WPoint p) override;
    void Activated(bool active) override { Redraw(active); }

private:
    bool Highlight() const;
    RegisterModel model_;
    WTextColor text_, change_, label_, selected_;
    std::unique_ptr<WPopupMenuAccel> flagPopup_;
    bool highlight_ = true;
};
