#pragma once
// The text box in which dialogs take addresses, sizes and other numbers.
#include <cstdint>
#include <string>

#include "platform/ui/controls.h"

class HexTextBox : public WTextBox {
public:
    HexTextBox();
    ~HexTextBox() override;

    void SetRadix(int radix) { radix_ = radix; }
    // The width in hexadecimal digits to which a good number is redisplayed; 0: not redisplayed.
    void SetDigits(int digits) { digits_ = digits; }
    bool SetDataTarget(uint32_t* target) {
        dataTarget_ = target;
        return true;
    }
    bool SetDataSource(std::string* text) {
        WTextBox::SetDataSource(text);
        return true;
    }
    // The current text as a number; 0 when it is not one. Shows nothing.
    uint32_t GetValue();

    bool FDXIn() override;
    // Stores the text and the number it holds; false, leaving the number in the record as it was,
    // when the text is not a number.
    bool FDXOut() override;

    // As leaving the box: a bad number is reported and the box takes the focus; false then.
    bool Validate() { return Check(); }

    bool OnLostFocus(WEventData& event);
    bool OnUserEvent(WEventData& event);
    bool OnKeyDown(WEventData& event);

private:
    // Parses the text into the value; reports a bad number, or redisplays a good one.
    bool Check();

    int radix_ = 16;
    uint32_t* dataTarget_ = nullptr;
    uint32_t value_ = 0;
    bool inMessage_ = false;
    int digits_ = 0;
};
