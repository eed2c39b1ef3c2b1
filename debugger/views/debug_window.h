#pragma once
// The base of every debugger view: an MDI child of the IDE's main window that refreshes by the
// Debugger's update flags, keeps its colours in the debugger's settings and writes its words into
// the IDE's desktop file. The list of live views and the operations on all of them are here, as
// are the view openers' registry and the library's view resources.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "debugger/core/debug_views.h"
#include "platform/ui/form.h"
#include "platform/ui/types.h"

class Debugger;
class WProfile;
class WMenu;
class WMDIParent;

// The window kinds of the views (the IDE's window-layout kinds, and the wParam of
// "CMDOpenDebugWindow").
enum DebugWindowKind : int {
    kKindAssembly = 10,
    kKindData = 11,
    kKindRegisters = 12,
    kKindStack = 13,
    kKindWatches = 14,
    kKindIO = 15,
    kKindPrintf = 16,
    kKindTerminal = 18,
    kKindProgram = 19,
};

// The colour pair of one kind of text in a view, kept in [Colors] as "%lx,%lx" (foreground,
// background; Windows colour values).
class WTextColor {
public:
    WTextColor() = default;
    WTextColor(WColor fg, WColor bg) : foreground(fg), background(bg) {}
    // The pair a view constructs for one of the colour keys ("AsmText", "WatchChange", ...),
    // before it is loaded; black on white for a key that is not one of them.
    static WTextColor Default(const std::string& key);
    // The key's pair: its default, then loaded from the profile.
    static WTextColor Loaded(WProfile* profile, const char* key);
    // A number of the stored text that does not parse leaves that colour as it is.
    void Load(WProfile* profile, const char* key);
    void Save(WProfile* profile, const char* key) const;

    WColor foreground{0, 0, 0};
    WColor background{255, 255, 255};
};

// The colour keys of the views, in the order the colour option page lists them.
const std::vector<std::string>& debugColorKeys();

class DebugWindow : public WMDIChild {
public:
    DebugWindow();
    ~DebugWindow() override;

    // Builds the view's window as an MDI child of the frame (each view makes its own controls).
    virtual bool Create(WMDIParent* parent) = 0;
    using WMDIChild::Create;
    // Appends the view's words to its block of the desktop file; the base writes nothing.
    virtual void SaveState(FILE* desktop);
    // Reads the words SaveState wrote, in the same order (a null file reads nothing).
    virtual void RestoreState(FILE* desktop);
    // Refreshes the view from the target; the base does nothing.
    virtual void Update();
    // One line up (0) or down (1): the base turns a wheel turn into these, posted.
    virtual void VerticalScroll(int code);

    static void UpdateAll(uint32_t flags);
    static void CloseAll();
    static void HideAll();
    static void MinimizeAll(bool minimize);
    // The live views in order of construction.
    static std::vector<DebugWindow*>& List();

    // Lets the view show and activate like any window whether or not the debugger is live.
    void DropConnectionHandlers();
    // Every item of the popup shows its hint in pane 0 of the IDE's status bar while selected.
    void HookPopupHints(WMenu* popup);
    bool ShowMenuHint(WEventData& event);

    // A word of a desktop block: 4 bytes little-endian; -1 when it cannot be read.
    static int32_t ReadDesktopWord(FILE* desktop);
    static void WriteDesktopWord(FILE* desktop, int32_t word);

    // The openers' registry. A view class registers a maker for its slot (a static initialiser
    // of its file); Open makes the view, creates it in the Debugger's main window and restores
    // it from the desktop file. Open answers null when the view of that slot exists already (it
    // is activated and restored from minimized) or cannot be made. RegisterView answers the
    // maker it replaces.
    using Maker = std::function<DebugWindow*(Debugger*)>;
    static Maker RegisterView(ViewSlot slot, Maker maker);
    static DebugWindow* Open(ViewSlot slot, FILE* desktop = nullptr);
    // Makes a further view of the slot even when one exists (memory views).
    static DebugWindow* OpenAnother(ViewSlot slot, FILE* desktop);
    // The open view of the slot, or null.
    static DebugWindow* Find(ViewSlot slot);
    // Posts the slot's view a user event with the value, from any thread (nothing without one).
    static void PostToView(ViewSlot slot, intptr_t value);
    // The registered message behind the posted line scrolls.
    static uint32_t ScrollMessage();

    int32_t windowKind = 0;
    uint32_t updateMask = 0;
    Debugger* debugger = nullptr;
    WProfile* profile = nullptr;

protected:
    // The debugger is connected and its kernel alive.
    bool Live() const;
    // Wheel distance to posted line scrolls: two per whole 120 units; true when it was one.
    bool FilterWheel(intptr_t distance);

private:
    WHandlerId createHandler_ = 0;
    WHandlerId activateHandler_ = 0;
};

// The view resources of the library (forms, popups and their accelerators); views add theirs
// when they register.
WResourceModule& viewResources();
