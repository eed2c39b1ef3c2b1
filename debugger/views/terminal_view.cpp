/*
 * Runs a terminal view on a serial port, fed in one of two ways. On a port of its own,
 * StartComPort opens the link and a reader thread collects the bytes; on the debug link's port,
 * the monitor hands them in through TakeProgramOutput. Both ways fill terminalBuffer and the log
 * file, and leave changes to the controls to the user-interface thread. viewMutex covers the view
 * pointer, its readiness and changes of port, while logMutex_ covers the log file. The reader has
 * to be stopped before the link is closed or opened again.
 */
#include "debugger/views/terminal_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "debugger/core/debugger.h"
#include "debugger/views/text_view.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/types.h"

TerminalBuffer terminalBuffer;

namespace {

const char kOptions[] = "Options";
const char kProfileFile[] = "WIN.INI";
const char kRoot[] = "Software\\Tarnwick Inc\\Tarnwick Debugger";
const char kLogText[] = "Log data to file";
const int kRates[] = {460800, 230400, 115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200};
// The strip of controls below the text, as the panes of a status bar.
const int kStripHeight = 24;

// Recursive: the monitor's hand-over holds it around Write.
std::recursive_mutex viewMutex;
// Set by the constructor and cleared by the destructor; OpenTerminalView creates a view only while
// this is null.
ViewTerminal* single = nullptr;
// True while the controls cannot be used. Bytes that arrive then still go into the buffer, but no
// display update is requested for them.
bool notReady = true;

// The initializer runs for its side effect: it registers the dialog, menu and accelerators that
// Create and the Create handler look up by name.
const bool registered = [] {
    using K = WControlKind;
    WDialogTemplate t;
    t.caption = "Terminal";
    t.cx = 320;
    t.cy = 160;
    t.font = "8.MS Sans Serif";
    t.controls = {
        {K::TextBox, __ViewTerminal_Base::kTextId, "", 0, 0, 320, 144, ES_MULTILINE | ES_READONLY},
        {K::ComboBox, __ViewTerminal_Base::kPortId, "", 0, 146, 50, 80, CBS_DROPDOWNLIST},
        {K::ComboBox, __ViewTerminal_Base::kRateId, "", 52, 146, 50, 80, CBS_DROPDOWNLIST},
        {K::CheckBox, __ViewTerminal_Base::kCrId, "Prefix LF with CR", 104, 147, 72, 10, 0},
        {K::CheckBox, __ViewTerminal_Base::kLogId, kLogText, 178, 147, 80, 10, 0},
        {K::Label, __ViewTerminal_Base::kReceivedId, "", 260, 148, 60, 9, 0}};
    viewResources().AddDialog("ID_ViewTerminal", t);
    viewResources().AddMenu("ID_ViewTerminal_popup", {{"Clear", ViewTerminal::kClear},
                                                      {"Select all", ViewTerminal::kSelectAll},
                                                      {"Copy", ViewTerminal::kCopy}});
    viewResources().AddAccelerators("ID_ViewTerminal_popup", {});
    return true;
}();

// True only while the debug link is open on this very port. The terminal must then leave the port
// to the debugger.
bool debugLinkHolds(Debugger* d, int port) {
    return d && d->interface && d->interface->IsOpen() &&
           d->interface->port.GetPortNumber() == port;
}

}  // namespace

// ---- the form -------------------------------------------------------------------------------

__ViewTerminal_Base::__ViewTerminal_Base() {
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        textBox.Create(this, kTextId);
        textBox.SetFont(WFont::FromDescription("10.Courier New.Bold"));
        portList.Create(this, kPortId);
        rateList.Create(this, kRateId);
        crBox.Create(this, kCrId);
        logBox.Create(this, kLogId);
        receivedPane.Create(this, kReceivedId);
        popup =
            std::make_unique<WPopupMenuAccel>("ID_ViewTerminal_popup", viewResources(), true, true);
        // The items are looked up before Created runs, because it attaches the click handlers to
        // them.
        clearItem = popup->FindItem(ViewTerminal::kClear);
        selectAllItem = popup->FindItem(ViewTerminal::kSelectAll);
        copyItem = popup->FindItem(ViewTerminal::kCopy);
        Created();
        return false;
    });
}

__ViewTerminal_Base::~__ViewTerminal_Base() = default;

bool __ViewTerminal_Base::Create(WMDIParent* parent) {
    const WDialogTemplate* t = viewResources().FindDialog("ID_ViewTerminal");
    return t && WMDIChild::Create(parent, *t);
}

// ---- the view -------------------------------------------------------------------------------

ViewTerminal* ViewTerminal::Single() {
    std::lock_guard<std::recursive_mutex> lock(viewMutex);
    return single;
}

// Null has two meanings: creation failed, or a view was already open and has been brought forward
// instead.
WMDIChild* ViewTerminal::OpenTerminalView(WMDIParent* parent) {
    if (ViewTerminal* open = Single()) {
        open->Activate();
        if (open->GetWindowState() == WWindowState::Minimized)
            open->SetWindowState(WWindowState::Normal);
        open->Show(true);
        return nullptr;
    }
    auto* view = new ViewTerminal();
    if (!view->Create(parent)) {
        delete view;
        return nullptr;
    }
    view->Show(true);
    view->Activate();
    return view;
}

int ViewTerminal::GetTerminalComPort() {
    std::lock_guard<std::recursive_mutex> lock(viewMutex);
    return single ? single->port : -1;
}

// Does nothing unless the view uses this port. Disabling stops the reader before its link is
// closed; enabling goes through StartComPort, which leaves the port alone if the debug link holds
// it.
void ViewTerminal::EnableComPort(int port, bool enable) {
    ViewTerminal* v = Single();
    if (!v || v->port != port) return;
    if (enable) {
        v->StartComPort();
        return;
    }
    v->StopReader();
    v->link.Close();
}

ViewTerminal::ViewTerminal() {
    windowKind = kKindTerminal;
    {
        // From here on other threads can find the view, so notReady is set in the same step.
        std::lock_guard<std::recursive_mutex> lock(viewMutex);
        single = this;
        notReady = true;
    }
    updateMask = 0x200;
    colours = std::make_unique<WTextColor>(WTextColor::Loaded(profile, "TerminalView"));
    // Shown, updated and closed on its own, not with the debugger's views.
    DropConnectionHandlers();
    auto& list = DebugWindow::List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    AddEventHandler(WEventId::Destroy, [this](WEventData&) {
        Destroyed();
        return false;
    });
}

ViewTerminal::~ViewTerminal() {
    Destroyed();
    std::lock_guard<std::recursive_mutex> lock(viewMutex);
    if (single == this) single = nullptr;
}

// Can run twice, from the Destroy event and from the destructor. The second time StopReader finds
// no active thread and the log file is already null. The reader goes first because it uses both
// the link and the log file.
void ViewTerminal::Destroyed() {
    StopReader();
    link.Close();
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        if (logFile) std::fclose(logFile);
        logFile = nullptr;
        logging = false;
    }
    refreshTimer.Stop();
    std::lock_guard<std::recursive_mutex> lock(viewMutex);
    if (single == this) notReady = true;
}

void ViewTerminal::Created() {
    settings.SetRegistryKey(kRoot, false);
    if (debugger) {
        debuggerPort = debugLinkPort(*debugger);
        debuggerRate = debugger->linkRate.load();
    }
    // Before the link is up (a view restored at start-up), the link's port is the one the
    // debugger's settings name.
    if (debuggerPort < 1)
        debuggerPort = std::max(settings.GetInt(kOptions, "COM Port", 0, kProfileFile), 0);
    {
        int p = settings.GetInt(kOptions, "Terminal COM Port", debuggerPort, kProfileFile);
        std::lock_guard<std::recursive_mutex> lock(viewMutex);
        port = p;
    }
    rate = settings.GetInt(kOptions, "Terminal COM Rate", 115200, kProfileFile);
    crBeforeLF = settings.GetInt(kOptions, "Terminal CR", 1, kProfileFile) != 0;
    crBox.SetCheck(crBeforeLF);
    {
        // The buffer's copy of the setting is changed under the buffer's lock, since other threads
        // add characters to it.
        std::lock_guard<std::recursive_mutex> lock(terminalBuffer.Lock());
        terminalBuffer.crBeforeLF = crBeforeLF;
    }

    WAcceleratorTable table;
    table.Load("ID_ViewTerminal_popup", viewResources());
    addControlKeys(table, kControlA);
    SetAcceleratorTable(table);
    popup->AttachAccelerators(this);
    HookPopupHints(popup.get());
    onMenuClick(clearItem, "Clear contents", [this] { ClearText(); });
    onMenuClick(selectAllItem, "Select all text", [this] { textBox.SelectAll(); });
    onMenuClick(copyItem, "Copy selected text to clipboard", [this] { textBox.Copy(); });
    bindTextKeys(*this, textBox, *popup, kControlA, [this](uint8_t code) { SendTyped(code); });
    textBox.SetColors(colours->foreground, colours->background);
    portList.AddEventHandler(WEventId::Select, [this](WEventData&) {
        PortSelected();
        return true;
    });
    rateList.AddEventHandler(WEventId::Select, [this](WEventData&) {
        RateSelected();
        return true;
    });
    crBox.AddEventHandler(WEventId::Click, [this](WEventData&) {
        CrClicked();
        return true;
    });
    logBox.AddEventHandler(WEventId::Click, [this](WEventData&) {
        LogClicked();
        return true;
    });

    // Shows what was collected before the view opened. Only after this is notReady cleared, so
    // updates from other threads start on a filled text box.
    textBox.SetText(terminalBuffer.Text());
    RefreshText();
    {
        std::lock_guard<std::recursive_mutex> lock(viewMutex);
        notReady = false;
    }
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        LayOut();
        return false;
    });
    // The handler above covers later size changes; this call places the controls for the present
    // size.
    LayOut();
    // The two leading blanks belong to the entry: FillLists searches for the same form, and atoi
    // in RateSelected skips them.
    for (const int r : kRates) rateList.Add("  " + std::to_string(r));
    FillLists();
    // The size at creation becomes the smallest the user can set.
    WRect size = GetRectangle();
    SetMinimumTrackingSize(size.w, size.h);
    refreshTimer.AddEventHandler(WEventId::Timer, [this](WEventData&) {
        Tick();
        return true;
    });
    refreshTimer.Start(25);
    StartComPort();
    ShowCaption();
}

// The text takes what the strip leaves: a client height of 300 gives 276 for the text and controls
// 20 high from y 278. In a window lower than the strip the text height is held at 0.
void ViewTerminal::LayOut() {
    WRect client = GetClientRectangle();
    int top = client.h - kStripHeight;
    textBox.SetRectangle({0, 0, client.w, top > 0 ? top : 0});
    int crWidth = crBox.GetRectangle().w, logWidth = logBox.GetRectangle().w;
    int edges[] = {100, 200, 200 + crWidth + 10, 200 + crWidth + 10 + logWidth + 10};
    int y = top + 2, h = kStripHeight - 4;
    portList.SetRectangle({0, y, edges[0] - 2, h});
    rateList.SetRectangle({edges[0], y, edges[1] - edges[0] - 2, h});
    crBox.SetRectangle({edges[1] + 4, y, crWidth, h});
    logBox.SetRectangle({edges[2] + 4, y, logWidth, h});
    receivedPane.SetRectangle({edges[3] + 4, y, 100, h});
}

void ViewTerminal::ShowCaption() {
    char text[64];
    std::snprintf(text, sizeof text, "Terminal = COM%d - %d", port, rate);
    SetText(port < 1 ? "Terminal" : text);
}

void ViewTerminal::ShowReceived(const std::string& text) { receivedPane.SetText(text); }

void ViewTerminal::FillLists() {
    portList.Clear();
    for (int n = 1; n <= 8; ++n) {
        // The chosen port and the one held by the debug link are listed without a probe; the
        // others must be found by Exists.
        bool listed = n == port || (debugLinkHolds(debugger, debuggerPort) && n == debuggerPort) ||
                      link.Exists(n, 19200, nullptr, false);
        if (listed) portList.Add("  COM" + std::to_string(n));
    }
    portList.SetSelected(portList.Find("  COM" + std::to_string(port)));
    int index = rateList.Find("  " + std::to_string(rate));
    rateList.SetSelected(index >= 0 ? index : 1);
}

void ViewTerminal::StartComPort() {
    // On the debug link's port, program output comes to this view instead, so an open printf view
    // is closed.
    if (debugger && port == debuggerPort && debugger->printfOpened.load())
        debugger->ClosePrintfView();
    // The debugger already has the port open. No reader is needed, as the bytes arrive through
    // TakeProgramOutput.
    if (port == debuggerPort && debugLinkHolds(debugger, port)) return;
    StopReader();
    link.Close();
    if (port < 1) return;  // no port of its own yet: the user picks one from the list
    int r = rate;
    if (link.Open(port, r)) {
        // A read returns as soon as bytes are there, waiting at most 1 ms for the first.
        link.timeouts.ReadIntervalTimeout = platform::SerialTimeouts::kNoWait;
        link.timeouts.ReadTotalTimeoutMultiplier = platform::SerialTimeouts::kNoWait;
        link.SetReadConstant(1);
    }
    // Must be cleared before the start, or the new thread could leave its loop at once. The thread
    // starts even if the port did not open and then just sleeps between checks.
    stopFlag = 0;
    reader.Start([this] { return ReadThread(); });
}

// Waits without limit, so the caller must not hold viewMutex or logMutex_: the reader takes both
// in its loop and could never reach the stop test.
void ViewTerminal::StopReader() {
    if (!reader.IsActive()) return;
    stopFlag = 1;
    reader.Wait(platform::kInfinite);
}

int ViewTerminal::ReadThread() {
    // One less than the present count, so the first round sees a difference and shows the count
    // even if nothing arrives. A count of 0 wraps to the highest value, which differs too.
    uint32_t shown = terminalBuffer.received - 1;
    uint8_t buffer[1024];
    while (!stopFlag.load()) {
        bool ended = false;
        if (link.IsOpen()) {
            int n = link.Read(buffer, sizeof buffer);
            for (int i = 0; i < n; ++i) {
                // AddChar stands on the left so that it runs for every byte; the other way round,
                // bytes after the first true result would be skipped.
                ended = terminalBuffer.AddChar(buffer[i]) || ended;
                std::lock_guard<std::mutex> lock(logMutex_);
                if (logFile) std::fputc(buffer[i], logFile);
            }
            // A failed port is read again until the thread is told to stop.
            if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        bool ready;
        {
            std::lock_guard<std::recursive_mutex> lock(viewMutex);
            ready = !notReady && single == this;
        }
        uint32_t received = terminalBuffer.received;
        // While the view is not ready, shown keeps its old value, so the count is still reported
        // later.
        if (ready && (ended || received != shown)) {
            std::string text;
            if (received != shown) text = "Recv: " + std::to_string(received);
            shown = received;
            // The flag and text are captured by value because the thread moves on. The view is
            // looked up again inside, as it may have closed in the meantime.
            runOnUiThread([ended, text] {
                ViewTerminal* v = Single();
                if (!v) return;
                if (ended) v->RefreshText();
                if (!text.empty()) v->ShowReceived(text);
            });
        }
    }
    // A stopped reader leaves the count pane empty.
    runOnUiThread([] {
        if (ViewTerminal* v = Single()) v->ShowReceived("");
    });
    stopFlag = 0;
    return 0;
}

// False tells the caller to put the byte elsewhere. The lock is held through Write so that the
// destructor cannot finish while the byte is handled; Write takes the same lock again, which is
// why it is recursive.
bool ViewTerminal::TakeProgramOutput(int linkPort, unsigned char byte) {
    std::lock_guard<std::recursive_mutex> lock(viewMutex);
    if (!single || single->port != linkPort) return false;
    single->Write(byte);
    return true;
}

void ViewTerminal::Write(unsigned char byte) {
    bool ended = terminalBuffer.AddChar(byte);
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        if (logFile) std::fputc(byte, logFile);
    }
    bool ready;
    {
        std::lock_guard<std::recursive_mutex> lock(viewMutex);
        ready = !notReady && single == this;
    }
    // Only a true result from AddChar asks for a refresh at once; other changes wait for Tick.
    if (!ready || !ended) return;
    runOnUiThread([] {
        if (ViewTerminal* v = Single()) v->RefreshText();
    });
}

void ViewTerminal::RefreshText() {
    showBufferText(terminalBuffer, textBox);
    // Makes the next tick pass without a refresh, so a refresh just done is not followed by
    // another on the very next tick.
    tickMayRefresh = false;
}

void ViewTerminal::Tick() {
    // After a refresh, the first tick only sets the flag again and the second one shows what has
    // changed since. Steady output is thus not redrawn on each tick.
    if (tickMayRefresh && terminalBuffer.changed) RefreshText();
    tickMayRefresh = true;
}

// Buffer and text box are emptied together; otherwise the next refresh could bring the old text
// back.
void ViewTerminal::ClearText() {
    terminalBuffer.Clear();
    textBox.SetText("");
}

void ViewTerminal::SendTyped(uint8_t code) {
    // A zero result from PutByte counts as sent. A closed link or any other result ends in the
    // beep.
    if (link.IsOpen() && !link.PutByte(code)) return;
    WMessageBeep(0);
}

void ViewTerminal::PortSelected() {
    StopReader();
    link.Close();
    std::string entry = portList.GetText();
    // In an entry such as "  COM3" the digit is at index 5, and one digit is enough because the
    // list ends at COM8. With a shorter text, such as an empty selection, the old port number
    // stays but its link remains closed.
    if (entry.size() > 5) {
        int chosen = entry[5] - '0';
        {
            std::lock_guard<std::recursive_mutex> lock(viewMutex);
            port = chosen;
        }
        settings.SetInt(kOptions, "Terminal COM Port", port, kProfileFile);
        StartComPort();
    }
    textBox.SetFocus();
    ShowCaption();
}

void ViewTerminal::RateSelected() {
    int old = rate;
    rate = std::atoi(rateList.GetText().c_str());
    // If the open link refuses the rate, the old one is restored in the list as well, and that is
    // the value saved. With a closed link the rate takes effect at the next StartComPort.
    if (link.IsOpen() && !link.port.SetRate(rate, true)) {
        rate = old;
        FillLists();
    }
    settings.SetInt(kOptions, "Terminal COM Rate", rate, kProfileFile);
    textBox.SetFocus();
    ShowCaption();
}

void ViewTerminal::CrClicked() {
    crBeforeLF = crBox.GetCheck();
    {
        // The lock keeps the setting from changing while another thread is adding a character.
        std::lock_guard<std::recursive_mutex> lock(terminalBuffer.Lock());
        terminalBuffer.crBeforeLF = crBeforeLF;
    }
    settings.SetInt(kOptions, "Terminal CR", crBeforeLF ? 1 : 0, kProfileFile);
    textBox.SetFocus();
}

void ViewTerminal::LogClicked() {
    if (logBox.GetCheck()) {
        std::string start = std::filesystem::current_path().string() + "/";
        // The dialog runs before logMutex_ is taken, so incoming bytes are not held up while the
        // user picks a name.
        auto chosen = WCommonDialogs::SaveFile(this, "Log filename", "All files (*)", start);
        // Mode "wb" empties an existing file, so each log starts afresh.
        FILE* file = chosen ? std::fopen(chosen->c_str(), "wb") : nullptr;
        if (file) {
            std::lock_guard<std::mutex> lock(logMutex_);
            logPath = *chosen;
            logFile = file;
            logging = true;
            logBox.SetText("Logging: " + std::filesystem::path(logPath).filename().string());
        } else {
            // A cancelled dialog and a file that cannot be opened end alike: the box is unticked
            // again.
            logBox.SetCheck(false);
            logBox.SetText(kLogText);
        }
    } else {
        // Closing and clearing the pointer under one lock keeps the reader from writing to a
        // closed file.
        std::lock_guard<std::mutex> lock(logMutex_);
        if (logFile) std::fclose(logFile);
        logFile = nullptr;
        logging = false;
        logBox.SetText(kLogText);
    }
    textBox.SetFocus();
}
