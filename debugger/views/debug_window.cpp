/*
 * Keeps the list of debugger views, refreshes, hides, minimizes and closes them together, and
 * makes views on demand from makers registered per slot. A view enters the list in its constructor
 * and leaves the list and its slot in its destructor. Between closing and deletion it is still
 * listed but no longer valid, so the loops here test IsValid. The constructor records its thread,
 * and refreshing, hiding and minimizing asked for on another thread are queued to that one. A
 * maker must be registered before Open can make its view. Colour pairs start from a table and are
 * then overlaid with the profile's text.
 */
#include "debugger/views/debug_window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <utility>

#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "platform/base/registered_messages.h"
#include "platform/base/threads.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"

namespace {

const char kColors[] = "Colors";
const char kProfileFile[] = "WIN.INI";

// Stand-ins for the system colours, resolved when a pair is made.
constexpr uint32_t kWindow = 0xFF000001, kWindowText = 0xFF000002;

struct ColorKey {
    const char* key;
    uint32_t foreground, background;
};

constexpr uint32_t rgb(int r, int g, int b) { return WColor(r, g, b).GetValue(); }

// The order here is the order debugColorKeys gives out. Default takes the first entry whose key
// matches, so a key should appear once.
const ColorKey kColorKeys[] = {
    {"AsmText", rgb(0, 0, 0), rgb(255, 255, 255)},
    {"AsmBP", rgb(255, 255, 255), rgb(255, 0, 0)},
    {"AsmPC", rgb(255, 255, 255), rgb(0, 0, 255)},
    {"AsmSource", rgb(0, 0, 128), rgb(255, 255, 255)},
    {"AsmPCBP", rgb(255, 255, 255), rgb(0, 128, 128)},
    {"DataText", rgb(0, 0, 0), rgb(255, 255, 255)},
    {"DataCursor", rgb(0, 0, 0), rgb(80, 128, 200)},
    {"RegText", rgb(0, 0, 0), kWindow},
    {"RegLabel", rgb(0, 0, 0), kWindow},
    {"RegChange", rgb(255, 0, 0), kWindow},
    {"RegSel", rgb(0, 0, 0), rgb(80, 128, 200)},
    {"StackView", rgb(0, 0, 0), rgb(255, 255, 255)},
    {"StackSP", rgb(255, 255, 255), rgb(0, 0, 255)},
    {"WatchText", kWindowText, kWindow},
    {"WatchChange", rgb(255, 0, 0), kWindow},
    {"IOView", rgb(0, 0, 0), rgb(255, 255, 255)},
    {"PrintfView", rgb(0, 0, 0), rgb(255, 255, 255)},
    {"TerminalView", rgb(0, 0, 0), rgb(255, 255, 255)},
    {"BPView", rgb(0, 0, 0), rgb(255, 255, 255)},
};

// The two system colours are read at each call, so a pair made after the Windows colours change
// gets the new ones. RegText gives black on the current COLOR_WINDOW, while AsmText gives its
// fixed black on white.
WColor resolve(uint32_t value) {
    if (value == kWindow) return GetSysColor(COLOR_WINDOW);
    if (value == kWindowText) return GetSysColor(COLOR_WINDOWTEXT);
    return WColor(value);
}

// The open pointer does not own the view: the view's destructor clears it.
struct Registration {
    DebugWindow::Maker maker;
    DebugWindow* open = nullptr;
};

// A local static is built at the first call, so a view's static initialiser can register its maker
// whichever source file is initialised first.
std::array<Registration, size_t(ViewSlot::Count)>& registry() {
    static std::array<Registration, size_t(ViewSlot::Count)> slots;
    return slots;
}

Registration& slotOf(ViewSlot slot) { return registry()[size_t(slot)]; }

// Null without a debugger, without a main window, or when the main window is not an MDI frame.
WMDIParent* frameOf(Debugger* d) { return d ? dynamic_cast<WMDIParent*>(d->mainWindow) : nullptr; }

// The thread the views are made on.
std::atomic<uint32_t> uiThread{0};
bool onUiThread() { return platform::currentThreadId() == uiThread.load(); }

// Runs on the user-interface thread: at once there, else queued (never waited for, so that a
// worker the user-interface thread waits for cannot deadlock with it).
void onUi(std::function<void()> fn) {
    // A zero uiThread means that no view has been constructed yet, so there is no thread to move
    // to. Before the application is initialized the call is made directly as well.
    if (uiThread.load() == 0 || onUiThread() || !WApplication::IsInitialized())
        fn();
    else
        WApplication::Invoke(std::move(fn), false);
}

// Compares addresses without touching the view, so it may be asked about a pointer whose view is
// already deleted.
bool listed(DebugWindow* w) {
    auto& l = DebugWindow::List();
    return std::find(l.begin(), l.end(), w) != l.end();
}

}  // namespace

// ---- colours ----------------------------------------------------------------------------------

WTextColor WTextColor::Default(const std::string& key) {
    for (const ColorKey& k : kColorKeys)
        if (key == k.key) return {resolve(k.foreground), resolve(k.background)};
    return {};
}

WTextColor WTextColor::Loaded(WProfile* profile, const char* key) {
    WTextColor c = Default(key);
    c.Load(profile, key);
    return c;
}

void WTextColor::Load(WProfile* profile, const char* key) {
    if (!profile || !key) return;
    char initial[40];
    // The current pair, as six-digit hex, is the fallback for a missing key: black on white gives
    // 000000,ffffff, which parses back to the same pair.
    std::snprintf(initial, sizeof initial, "%.6lx,%.6lx",
                  static_cast<unsigned long>(foreground.GetValue()),
                  static_cast<unsigned long>(background.GetValue()));
    std::string text = profile->GetString(kColors, key, initial, kProfileFile);
    unsigned long fg = foreground.GetValue(), bg = background.GetValue();
    // sscanf stops at the first number it cannot read, and fg and bg start at the present colours:
    // ff,zz changes only the foreground, while zz,ff changes neither.
    std::sscanf(text.c_str(), "%lx,%lx", &fg, &bg);
    foreground = WColor(uint32_t(fg));
    background = WColor(uint32_t(bg));
}

void WTextColor::Save(WProfile* profile, const char* key) const {
    if (!profile || !key) return;
    char text[40];
    std::snprintf(text, sizeof text, "%lx,%lx", static_cast<unsigned long>(foreground.GetValue()),
                  static_cast<unsigned long>(background.GetValue()));
    profile->SetString(kColors, key, text, kProfileFile);
}

const std::vector<std::string>& debugColorKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const ColorKey& c : kColorKeys) k.push_back(c.key);
        return k;
    }();
    return keys;
}

// Local for the same reason as the registry: view files add their dialogs and menus from static
// initialisers.
WResourceModule& viewResources() {
    static WResourceModule module;
    return module;
}

// ---- the base ---------------------------------------------------------------------------------

std::vector<DebugWindow*>& DebugWindow::List() {
    static std::vector<DebugWindow*> list;
    return list;
}

uint32_t DebugWindow::ScrollMessage() {
    // Registered once, at the first call. FilterWheel and the Message handler both take the number
    // from here, so they agree on it.
    static const uint32_t message = platform::registerWindowMessage("RavelViewVScroll");
    return message;
}

DebugWindow::DebugWindow() {
    // Views must be constructed on the user-interface thread, because onUi sends its work to the
    // thread of the latest construction.
    uiThread = platform::currentThreadId();
    debugger = Debugger::GetDebugger();
    // Points into the debugger, so it may be used only as long as the debugger exists. It is null
    // without one, which the colour functions accept.
    profile = debugger ? &debugger->profile : nullptr;
    List().push_back(this);

    AddEventHandler(WEventId::EraseBackground, [](WEventData&) { return true; });
    // The id is kept so that DropConnectionHandlers can take this handler away again; the same
    // goes for the Activate handler.
    createHandler_ = AddEventHandler(WEventId::Create, [this](WEventData&) {
        // A view made while the debugger is not live waits hidden until it is.
        if (Live()) {
            Show(true);
            Activate();
        } else {
            Hide();
        }
        return false;
    });
    activateHandler_ = AddEventHandler(WEventId::Activate, [this](WEventData& e) {
        // A live or minimized view keeps the focus. Any other view passes it back to the window
        // given in lParam.
        if (GetWindowState() == WWindowState::Minimized || Live()) return false;
        // Two views that both refuse the focus would hand it back and forth for ever.
        static bool handingBack = false;
        auto* other = reinterpret_cast<WMDIChild*>(e.lParam);
        if (handingBack || !other || other == this || !other->IsValid()) return false;
        // Activate can raise this event in the other view before it returns. The flag is shared by
        // all views, so that nested call returns at once.
        handingBack = true;
        other->Activate();
        handingBack = false;
        return false;
    });
    AddEventHandler(WEventId::QueryClose, [this](WEventData&) {
        RemoveEventHandlers(WEventId::QueryClose);
        RemoveEventHandlers(WEventId::Deactivate);
        return false;
    });
    AddEventHandler(WEventId::Close, [this](WEventData& e) {
        // A Close event with another source leaves the window standing.
        if (e.source == this) {
            // The window goes now; the frame deletes the view, as nothing is deleted inside its
            // own handlers.
            RemoveEventHandlers(WEventId::Close);
            // The frame is fetched while the window still exists. The pointer is posted as a
            // WWindow pointer, so the receiver must turn the number back into that same type.
            WMDIParent* frame = GetFrame();
            Destroy();
            if (frame)
                frame->PostUserEvent(reinterpret_cast<intptr_t>(static_cast<WWindow*>(this)));
        }
        return true;
    });
    AddEventHandler(WEventId::MouseWheel, [this](WEventData& e) { return FilterWheel(e.wParam); });
    AddEventHandler(WEventId::Message, [this](WEventData& e) {
        if (e.message != ScrollMessage()) return false;
        VerticalScroll(int(e.wParam));
        return true;
    });
}

DebugWindow::~DebugWindow() {
    auto& l = List();
    // UpdateAll and CloseAll work on copies of the list and notice a deleted view by its absence
    // here.
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    // Clearing the slot lets Find answer null instead of touching a deleted view.
    for (Registration& r : registry())
        if (r.open == this) r.open = nullptr;
}

void DebugWindow::SaveState(FILE*) {}
void DebugWindow::RestoreState(FILE*) {}
void DebugWindow::Update() {}
void DebugWindow::VerticalScroll(int) {}

bool DebugWindow::Live() const {
    return debugger && debugger->connected.load() && debugger->kernelAlive.load();
}

bool DebugWindow::FilterWheel(intptr_t distance) {
    int code = distance > 0 ? 0 : 1;
    // Only whole notches count: 120 posts code 0 twice, -240 posts code 1 four times, and 60 posts
    // nothing.
    long notches = (distance < 0 ? -long(distance) : long(distance)) / 120;
    for (long i = 0; i < notches * 2; ++i) PostMessage(ScrollMessage(), code, 0);
    return true;
}

void DebugWindow::UpdateAll(uint32_t flags) {
    // The monitor thread refreshes after a stop: the views do it on their own thread.
    onUi([flags] {
        // A copy: a view's Update may open or close views.
        std::vector<DebugWindow*> views = List();
        for (DebugWindow* w : views) {
            Debugger* d = Debugger::GetDebugger();
            // Checked before each view: a link lost during the pass ends it.
            if (!d || !d->connected.load() || !d->kernelAlive.load()) return;
            // The order matters: a view deleted by an earlier Update is only an address here, and
            // IsValid must not be called on it.
            if (!listed(w) || !w->IsValid()) continue;
            // One common bit is enough. A view whose updateMask is 0 is never refreshed from here.
            if (w->updateMask & flags) w->Update();
        }
    });
}

void DebugWindow::CloseAll() {
    // Closing can change the list, so the loop runs over a copy and checks each pointer against
    // the real list.
    std::vector<DebugWindow*> views = List();
    for (DebugWindow* w : views)
        if (listed(w) && w->IsValid()) w->Close();
}

void DebugWindow::HideAll() {
    auto hide = [] {
        for (DebugWindow* w : List())
            if (w->IsValid()) w->Hide();
    };
    // The monitor thread reaches this when the link is lost.
    onUi(hide);
}

void DebugWindow::MinimizeAll(bool minimize) {
    onUi([minimize] {
        // Also a view that waited hidden for the debugger comes up (as a window restored or
        // minimized is shown).
        for (DebugWindow* w : List())
            if (w->IsValid()) {
                w->SetWindowState(minimize ? WWindowState::Minimized : WWindowState::Normal);
                w->Show(true);
            }
    });
}

void DebugWindow::DropConnectionHandlers() {
    // An id of 0 means no handler, so a second call does nothing.
    if (createHandler_) RemoveEventHandler(createHandler_);
    if (activateHandler_) RemoveEventHandler(activateHandler_);
    createHandler_ = activateHandler_ = 0;
}

void DebugWindow::HookPopupHints(WMenu* popup) {
    if (!popup) return;
    popup->AddEventHandler(WEventId::Close, [popup](WEventData& e) { return e.source != popup; });
    // The handlers capture this view, so the popup's items must not raise Select after the view is
    // gone.
    for (WMenuItem* item : popup->GetAllItems())
        item->AddEventHandler(WEventId::Select, [this](WEventData& e) { return ShowMenuHint(e); });
}

bool DebugWindow::ShowMenuHint(WEventData& event) {
    auto* item = dynamic_cast<WMenuItem*>(event.source);
    // Nothing is shown when the source is not a menu item or no status bar function is set.
    if (item && debugger && debugger->statusBar) debugger->statusBar(0, item->GetHint());
    return false;
}

int32_t DebugWindow::ReadDesktopWord(FILE* desktop) {
    unsigned char b[4];
    // A short read counts as a failure, and its -1 looks the same as a stored -1. The bytes 0a 01
    // 00 00 give 266.
    if (!desktop || std::fread(b, 1, 4, desktop) != 4) return -1;
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                   uint32_t(b[3]) << 24);
}

void DebugWindow::WriteDesktopWord(FILE* desktop, int32_t word) {
    if (!desktop) return;
    auto u = uint32_t(word);
    // Taking the bytes out by shifts makes the file independent of the machine's byte order.
    unsigned char b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    std::fwrite(b, 1, 4, desktop);
}

// ---- openers ----------------------------------------------------------------------------------

DebugWindow::Maker DebugWindow::RegisterView(ViewSlot slot, Maker maker) {
    // The former maker is handed back, so a caller can put it back later.
    return std::exchange(slotOf(slot).maker, std::move(maker));
}

DebugWindow* DebugWindow::Find(ViewSlot slot) {
    // A closed view waits for the frame to delete it: it no longer counts as open.
    DebugWindow* w = slotOf(slot).open;
    return w && w->IsValid() ? w : nullptr;
}

DebugWindow* DebugWindow::OpenAnother(ViewSlot slot, FILE* desktop) {
    Registration& r = slotOf(slot);
    Debugger* d = Debugger::GetDebugger();
    WMDIParent* frame = frameOf(d);
    if (!r.maker || !frame) return nullptr;
    DebugWindow* view = r.maker(d);
    if (!view) return nullptr;
    if (!view->Create(frame)) {
        // The destructor also takes the failed view off the list.
        delete view;
        return nullptr;
    }
    // The slot keeps its first view as long as that is valid, and a further view is found only
    // through List. A closed view that waits for deletion gives way to the new one, and its
    // destructor then leaves the slot alone.
    if (!Find(slot)) r.open = view;
    // Restoring comes after Create, so that a view can fill controls that already exist.
    view->RestoreState(desktop);
    return view;
}

DebugWindow* DebugWindow::Open(ViewSlot slot, FILE* desktop) {
    if (DebugWindow* open = Find(slot)) {
        open->Activate();
        if (open->GetWindowState() == WWindowState::Minimized)
            open->SetWindowState(WWindowState::Normal);
        // A view that was open already is not restored again, so nothing is read from the desktop
        // file.
        return nullptr;
    }
    return OpenAnother(slot, desktop);
}

void DebugWindow::PostToView(ViewSlot slot, intptr_t value) {
    if (uiThread.load() == 0 || onUiThread()) {
        if (DebugWindow* w = Find(slot)) w->PostUserEvent(value);
        return;
    }
    // From a worker the event is handed over in the same queue as the refreshes the worker
    // asks for later, so that it reaches the view before them.
    onUi([slot, value] {
        // The slot is looked up when the queued call runs, as the view may have closed since. The
        // handler is called directly, because posting again would put the event behind later
        // refreshes.
        if (DebugWindow* w = Find(slot)) {
            WEventData d;
            d.wParam = value;
            w->CallEventHandler(WEventId::User, d);
        }
    });
}
