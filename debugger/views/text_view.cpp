/*
 * Links a TerminalBuffer, a text box and a popup menu into a small terminal front end. Text goes
 * from the buffer to the box through showBufferText, while keys go the other way through
 * bindTextKeys to the caller's send function. addControlKeys and bindTextKeys must be given the
 * same firstCommand.
 */
#include "debugger/views/text_view.h"

#include <cctype>

#include "common/popup_menu_accel.h"
#include "debugger/core/terminal_buffer.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"

// Without an initialized application the function runs at once on the calling thread.
void runOnUiThread(std::function<void()> fn) {
    if (WApplication::IsInitialized())
        WApplication::Invoke(std::move(fn), false);
    else
        fn();
}

void showBufferText(TerminalBuffer& buffer, WTextBox& box) {
    int32_t lines = 0;
    std::string text = buffer.Text(true, &lines);
    // Painting stays off until the scroll is done, so the box does not show the new text at the
    // wrong line first.
    box.SetPainting(false);
    box.SetText(text);
    box.ScrollToLine(lines);
    box.SetPainting(true);
}

void onMenuClick(WMenuItem* item, const char* hint, std::function<void()> fn) {
    if (!item) return;
    item->SetHint(hint);
    item->AddEventHandler(WEventId::Click, [fn](WEventData&) {
        fn();
        return true;
    });
}

void addControlKeys(WAcceleratorTable& table, int firstCommand) {
    for (int i = 0; i < 26; ++i) table.Add({'A' + i, FCONTROL, firstCommand + i});
}

// box and popup are captured by reference and must outlive the handlers.
void bindTextKeys(WForm& form, WTextBox& box, WPopupMenuAccel& popup, int firstCommand,
                  std::function<void(uint8_t)> send) {
    form.AddEventHandler(WEventId::Command, [firstCommand, send](WEventData& e) {
        int command = static_cast<int>(e.wParam & 0xFFFF);
        if (command < firstCommand || command > firstCommand + 25) return false;
        // With firstCommand 20001, command 20003 is Ctrl+C and sends 3.
        send(static_cast<uint8_t>(command - firstCommand + 1));
        return true;
    });
    box.SetDefaultContextMenu(false);
    box.AddEventHandler(WEventId::RightButtonUp, [&box, &popup](WEventData& e) {
        popup.Popup(&box, e.point);
        return true;
    });
    for (WWindow* w : {static_cast<WWindow*>(&form), static_cast<WWindow*>(&box)})
        w->AddEventHandler(WEventId::Character, [send](WEventData& e) {
            auto c = static_cast<uint8_t>(e.wParam);
            // Ctrl with a letter that no accelerator took is still its control code.
            if ((e.modifiers & FCONTROL) && std::isalpha(c)) c = static_cast<uint8_t>(c & 0x1F);
            send(c);
            return true;
        });
}
