/*
 * Shows the bytes the target program prints in a read-only text box and sends typed characters or
 * one entered byte back to it. Write stores each byte in printfBuffer first, then asks the main
 * window to open a view or hands a refresh to the user-interface thread. Text that triggers no
 * refresh there is picked up by the timer through Tick. Output that arrives before a view exists
 * stays in the buffer until Created puts it in the text box. The pointer and ready flag under
 * viewMutex tell Write whether there is a view to refresh.
 */
#include "debugger/views/printf_view.h"

#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/views/input_box.h"
#include "debugger/views/terminal_view.h"
#include "debugger/views/text_view.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/types.h"

namespace {

const char kOptions[] = "Options";
const char kProfileFile[] = "WIN.INI";
const char kCaption[] = "Printf";

// Module state: the view as the monitor's thread sees it.
std::mutex viewMutex;
ViewPrintf* single = nullptr;
bool notReady = true;
// -1 means the profile has not been read yet. Write then loads the setting, and ForgetAutoOpen
// returns to -1 so that the next byte reads it again.
std::atomic<int> autoOpen{-1};

// The initializer runs during static initialization, which registers the dialog, the menu and the
// view's factory without an explicit call.
const bool registered = [] {
    WDialogTemplate t;
    t.caption = kCaption;
    t.cx = 320;
    t.cy = 140;
    t.font = "8.MS Sans Serif";
    t.controls = {{WControlKind::TextBox, __ViewPrintf_Base::kTextId, "", 0, 0, 320, 140,
                   ES_MULTILINE | ES_READONLY}};
    viewResources().AddDialog("ID_ViewPrintf", t);
    viewResources().AddMenu("ID_ViewPrintf_popup", {{"Pause", ViewPrintf::kPause},
                                                    {"C&lear", ViewPrintf::kClear},
                                                    {"Select &all", ViewPrintf::kSelectAll},
                                                    {"&Copy", ViewPrintf::kCopy},
                                                    {},
                                                    {"&Send byte", ViewPrintf::kSendByte}});
    // Registered empty: Created loads the table under this name and adds Delete and the control
    // keys itself.
    viewResources().AddAccelerators("ID_ViewPrintf_popup", {});
    DebugWindow::RegisterView(ViewSlot::Printf,
                              [](Debugger*) -> DebugWindow* { return new ViewPrintf(); });
    return true;
}();

}  // namespace

// True only when the byte was handed over; a missing debugger or interface, or one that is not
// open, gives false. PutByte returns nonzero on failure, hence the negation. The interface stays
// locked for the call.
bool sendToTarget(uint8_t byte) {
    Debugger* d = Debugger::GetDebugger();
    if (!d || !d->interface || !d->interface->IsOpen()) return false;
    TargetInterface::Locked lock(*d->interface);
    return !d->interface->PutByte(byte);
}

// ---- the form -------------------------------------------------------------------------------

__ViewPrintf_Base::__ViewPrintf_Base() {
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        textBox.Create(this, kTextId);
        textBox.SetFont(WFont::FromDescription("10.Courier New.Bold"));
        popup =
            std::make_unique<WPopupMenuAccel>("ID_ViewPrintf_popup", viewResources(), true, true);
        pauseItem = popup->FindItem(ViewPrintf::kPause);
        clearItem = popup->FindItem(ViewPrintf::kClear);
        selectAllItem = popup->FindItem(ViewPrintf::kSelectAll);
        copyItem = popup->FindItem(ViewPrintf::kCopy);
        sendByteItem = popup->FindItem(ViewPrintf::kSendByte);
        Created();
        return false;
    });
    // The timer stops first so that no Tick reaches a window being torn down. The item pointers
    // come from the popup and must not outlive it.
    AddEventHandler(WEventId::Destroy, [this](WEventData&) {
        refreshTimer.Stop();
        popup.reset();
        pauseItem = clearItem = selectAllItem = copyItem = sendByteItem = nullptr;
        return false;
    });
}

__ViewPrintf_Base::~__ViewPrintf_Base() = default;

bool __ViewPrintf_Base::Create(WMDIParent* parent) {
    const WDialogTemplate* t = viewResources().FindDialog("ID_ViewPrintf");
    return t && WMDIChild::Create(parent, *t);
}

// ---- the view -------------------------------------------------------------------------------

ViewPrintf::ViewPrintf() {
    windowKind = kKindPrintf;
    updateMask = 0x80;
    colours = std::make_unique<WTextColor>(WTextColor::Loaded(profile, "PrintfView"));
    std::lock_guard<std::mutex> lock(viewMutex);
    notReady = true;
}

ViewPrintf::~ViewPrintf() { Closing(); }

ViewPrintf* ViewPrintf::Single() {
    std::lock_guard<std::mutex> lock(viewMutex);
    return single;
}

// Reached from both the Close event and the destructor. The test against single makes the second
// call do nothing and keeps one view from unregistering another.
void ViewPrintf::Closing() {
    std::lock_guard<std::mutex> lock(viewMutex);
    if (single == this) {
        single = nullptr;
        notReady = true;
        if (debugger) debugger->printfOpened = false;
    }
}

void ViewPrintf::Created() {
    if (profile) {
        autoClose = profile->GetInt(kOptions, "AutoClose", 0, kProfileFile) != 0;
        onTop = profile->GetInt(kOptions, "OnTop", 0, kProfileFile) != 0;
    }
    WAcceleratorTable table;
    table.Load("ID_ViewPrintf_popup", viewResources());
    table.Add({VK_DELETE, 0, kClear});
    addControlKeys(table, kControlA);
    SetAcceleratorTable(table);
    popup->AttachAccelerators(this);
    HookPopupHints(popup.get());
    onMenuClick(pauseItem, "Pause display updates (continues to buffer data)",
                [this] { TogglePause(); });
    onMenuClick(clearItem, "Clear contents", [this] { ClearText(); });
    onMenuClick(selectAllItem, "Select all text", [this] { textBox.SelectAll(); });
    onMenuClick(copyItem, "Copy selected text to clipboard", [this] { textBox.Copy(); });
    onMenuClick(sendByteItem, "Send any byte", [this] { SendByte(); });
    bindTextKeys(*this, textBox, *popup, kControlA, [this](uint8_t code) { SendTyped(code); });
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        textBox.SetRectangle(GetClientRectangle());
        return false;
    });
    textBox.SetRectangle(GetClientRectangle());
    textBox.SetColors(colours->foreground, colours->background);
    textBox.SetText(printfBuffer.Text());
    RefreshText();
    // Set after the refresh above, so the request to raise the window is still pending when the
    // next output arrives.
    raisePending = true;
    alwaysOnTop = false;
    // The plain title is kept because TogglePause appends " (paused)" to it and later restores it.
    caption = GetText();
    AddEventHandler(
        WEventId::Close,
        [this](WEventData& e) {
            if (e.source == this) Closing();
            return false;
        },
        true);
    refreshTimer.AddEventHandler(WEventId::Timer, [this](WEventData&) {
        Tick();
        return true;
    });
    refreshTimer.Start(5);
    // Published last, when the text box, popup and timer are in place: from here on Write may
    // request refreshes of this view.
    std::lock_guard<std::mutex> lock(viewMutex);
    notReady = false;
    single = this;
}

void ViewPrintf::Write(unsigned char byte) {
    bool ended = printfBuffer.AddChar(byte);
    Debugger* d = Debugger::GetDebugger();
    if (autoOpen.load() == -1)
        autoOpen = d ? d->profile.GetInt(kOptions, "AutoOpen", 1, kProfileFile) : 1;
    bool exists, ready;
    {
        // Both flags are copied under one lock so that they belong to the same moment. The lock is
        // released before runOnUiThread, because the lambda calls Single, which takes the same
        // mutex.
        std::lock_guard<std::mutex> lock(viewMutex);
        exists = single != nullptr;
        ready = !notReady;
    }
    if (!exists && autoOpen.load() != 0) {
        if (d) d->SendToMain("CMDopenDebugWindow", kKindPrintf, 0);
        return;
    }
    if (!ready || !exists || !ended) return;
    // The text box belongs to the user-interface thread.
    runOnUiThread([] {
        // The view may have closed since the test above, so it is looked up again on this thread.
        if (ViewPrintf* v = Single()) v->RefreshText();
    });
}

void ViewPrintf::ForgetAutoOpen() { autoOpen = -1; }

void ViewPrintf::BringToTop() {
    if (WMDIParent* frame = GetFrame()) frame->PlaceAt(this, 0);
}

// While paused, this returns before touching the pending flags, so a raise waits for the first
// refresh after resuming. With onTop set, raisePending allows one raise; later output leaves the
// window order alone until ProgramLoaded or TargetStopped sets the flag again.
void ViewPrintf::RefreshText() {
    if (paused) return;
    if (raisePending && onTop) {
        alwaysOnTop = true;
        BringToTop();
        raisePending = false;
        toFrontPending = false;
    } else if (toFrontPending) {
        BringToTop();
        toFrontPending = false;
    }
    showBufferText(printfBuffer, textBox);
    tickMayRefresh = false;
}

// RefreshText clears tickMayRefresh, so the first tick after a refresh only sets it and the second
// may draw. Output that keeps refreshing through Write is therefore not drawn by the timer as
// well.
void ViewPrintf::Tick() {
    if (tickMayRefresh && printfBuffer.changed) RefreshText();
    tickMayRefresh = true;
}

void ViewPrintf::ProgramLoaded() {
    if (autoClose) {
        printfBuffer.Clear();
        Close();
        return;
    }
    raisePending = true;
    alwaysOnTop = false;
    // Index 0 is the front, as in BringToTop, so the last index is the back: among four children
    // the view goes to 3. toFrontPending brings it forward at the next refresh, even with onTop
    // off.
    if (WMDIParent* frame = GetFrame())
        frame->PlaceAt(this, static_cast<int>(frame->GetChildren().size()) - 1);
    toFrontPending = true;
}

void ViewPrintf::TargetStopped() {
    raisePending = true;
    alwaysOnTop = false;
}

// Resuming draws nothing here; buffered text appears with the next RefreshText from Tick or Write.
void ViewPrintf::TogglePause() {
    paused = !paused;
    pauseItem->Check(paused);
    SetText(paused ? caption + " (paused)" : caption);
}

void ViewPrintf::ClearText() {
    printfBuffer.Clear();
    textBox.SetText("");
}

// The byte goes out only while the program runs; otherwise, or when sending fails, the user hears
// a beep.
void ViewPrintf::SendTyped(uint8_t code) {
    Debugger* d = debugger;
    if (d && d->running.load() && sendToTarget(code)) return;
    WMessageBeep(0);
}

void ViewPrintf::SendByte() {
    std::string answer;
    if (InputBox::GetString(this, answer, "Send byte", "Enter byte", "MRUval") != 1) return;
    const char* p = answer.c_str();
    bool end = false;
    value v = evaluateExpression(p, 9, end);
    if (end) return;
    // Only the low byte counts: a value of 0x100 leaves 0 and is refused just like 0, while 0x141
    // would go out as 0x41.
    if ((v.v & 0xFF) == 0) {
        displayError(559);
        return;
    }
    sendToTarget(static_cast<uint8_t>(v.v & 0xFF));
}
