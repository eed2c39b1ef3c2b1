/*
 * Checks a typed number when the box loses the focus, when Enter is pressed or when a dialog asks
 * for validation, and passes it on to the dialog's data. Every path parses the current text
 * afresh, so the stored value follows the text. A bad number shows a message and then posts an
 * event whose handler brings the focus back.
 */
#include "common/hex_text_box.h"

#include <cstdio>

#include "common/number.h"
#include "platform/ui/messagebox.h"

HexTextBox::HexTextBox() {
    AddEventHandler(WEventId::LostFocus, [this](WEventData& e) { return OnLostFocus(e); });
    AddEventHandler(WEventId::User, [this](WEventData& e) { return OnUserEvent(e); });
    AddEventHandler(WEventId::KeyDown, [this](WEventData& e) { return OnKeyDown(e); });
}

HexTextBox::~HexTextBox() = default;

uint32_t HexTextBox::GetValue() {
    if (parseWholeNumber(GetText(), &value_, radix_)) value_ = 0;
    return value_;
}

bool HexTextBox::FDXIn() {
    // The base class runs first, so that the parse below sees the text it has put in the box.
    bool result = WTextBox::FDXIn();
    if (parseWholeNumber(GetText(), &value_, radix_)) value_ = 0;
    return result;
}

bool HexTextBox::FDXOut() {
    WTextBox::FDXOut();
    // The text as it stands now: a number confirmed with Enter never lost the focus.
    uint32_t v = 0;
    if (parseWholeNumber(GetText(), &v, radix_)) {
        value_ = 0;
        return false;
    }
    value_ = v;
    if (dataTarget_) *dataTarget_ = value_;
    return true;
}

bool HexTextBox::Check() {
    const std::string text = GetText();
    uint32_t v = 0;
    if (parseWholeNumber(text, &v, radix_)) {
        value_ = 0;
        // The message box takes the focus itself; without this flag the resulting LostFocus would
        // check the same text again and open a second message.
        inMessage_ = true;
        WMessageBox::Show(this,
                          "Bad digit, digit >= radix or bad character in number \"" + text + "\"",
                          {}, MB_ICONHAND | MB_OK);
        inMessage_ = false;
        PostUserEvent();
        return false;
    }
    value_ = v;
    if (digits_ != 0 && !text.empty() && int(text.size()) != digits_) {
        char buffer[32];
        // With four digits, "1F" is shown as "001F".
        std::snprintf(buffer, sizeof buffer, "%0*lX", digits_, static_cast<unsigned long>(value_));
        SetText(buffer);
    }
    return true;
}

bool HexTextBox::OnLostFocus(WEventData&) {
    if (!inMessage_) Check();
    return false;
}

bool HexTextBox::OnUserEvent(WEventData&) {
    SetFocus();
    return false;
}

bool HexTextBox::OnKeyDown(WEventData& event) {
    if (event.wParam != VK_RETURN || inMessage_) return false;
    // Enter confirms the number as leaving the field would; a bad one keeps the dialog open.
    return !Check();
}
