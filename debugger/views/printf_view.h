#pragma once
// The printf view: what the target program prints through the debug kernel, kept in the printf
// buffer while the view is closed and shown when it opens; keys typed into it go to the target.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "common/popup_menu_accel.h"
#include "debugger/views/debug_window.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"

class __ViewPrintf_Base : public DebugWindow {
public:
    enum : int { kTextId = 102 };
    ~__ViewPrintf_Base() override;
    bool Create(WMDIParent* parent) override;

protected:
    __ViewPrintf_Base();
    // The view's own creation handler, once the controls exist.
    virtual void Created() = 0;

    std::unique_ptr<WPopupMenuAccel> popup;
    WMenuItem* pauseItem = nullptr;
    WMenuItem* clearItem = nullptr;
    WMenuItem* selectAllItem = nullptr;
    WMenuItem* copyItem = nullptr;
    WMenuItem* sendByteItem = nullptr;
    WTextBox textBox;
    WTimer refreshTimer;
};

class ViewPrintf : public __ViewPrintf_Base {
public:
    enum Command : int {
        kPause = 10000,
        kClear = 10001,
        kSelectAll = 10002,
        kCopy = 10003,
        kSendByte = 10004,
        kControlA = 20001,  // to 20026: Ctrl+A to Ctrl+Z
    };

    ViewPrintf();
    ~ViewPrintf() override;

    // One byte of program output (the target monitor's thread).
    static void Write(unsigned char byte);
    // The single printf view, null when none is open; user-interface thread only.
    static ViewPrintf* Single();
    // AutoOpen is read with the first output after the library is loaded; this forgets it, as
    // a fresh load would.
    static void ForgetAutoOpen();

    void RefreshText();
    // After a program was loaded (the loading thread).
    void ProgramLoaded();
    // A stop report arrived (the monitor's thread).
    void TargetStopped();

    // The commands of the popup and the keys.
    void TogglePause();
    void ClearText();
    void SendByte();
    // A typed character or control code, to the target while it runs; else a beep.
    void SendTyped(uint8_t code);

    WTextBox& Text() { return textBox; }
    WPopupMenuAccel* Popup() { return popup.get(); }

    bool autoClose = false;
    bool onTop = false;
    std::atomic<bool> tickMayRefresh{false};
    std::atomic<bool> raisePending{false};
    std::atomic<bool> toFrontPending{false};
    bool paused = false;
    // Kept above the other views (the always-on-top state of an MDI child).
    std::atomic<bool> alwaysOnTop{false};
    std::string caption;
    std::unique_ptr<WTextColor> colours;

protected:
    void Created() override;

private:
    void Tick();
    void BringToTop();
    void Closing();
};

// Sends one byte to the target over the debug link under the target's lock; false when the
// link is not open.
bool sendToTarget(uint8_t byte);
