#pragma once
// Windows and their events. Every window wraps one Qt widget; code outside platform/ sees only
// this interface. Handlers are kept per event in the order they were added; an event runs them
// in turn until one reports it handled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/types.h"

class QWidget;
class WCanvas;
class WWindow;

// Event ids; the numbered ones keep the numbers the windowed code uses.
enum class WEventId : int {
    GotFocus = 4,
    LostFocus = 5,
    Change = 22,
    Null = 28,
    Click = 30,
    DoubleClick = 31,
    LeftButtonDown = 33,
    RightButtonUp = 38,
    Select = 41,
    OK = 64,
    Cancel = 65,
    DeleteItem = 79,
    User = 83,
    Close = 84,
    Create = 87,
    Destroy = 88,
    DeltaPosition = 134,
    // Ids of our own for the remaining events.
    Activate = 200,
    Deactivate,
    QueryClose,
    EraseBackground,
    Paint,
    Size,
    Scroll,
    KeyDown,
    Command,
    Timer,
    HeadingClick,
    HeadingChange,
    HeadingRightButtonUp,
    Expand,
    MouseWheel,  // wParam: the distance, 120 per notch, positive away from the user
    Message,     // a registered message: data.message with wParam and lParam; data.result answers
    Character,   // a typed character (after an unhandled KeyDown): wParam its code, 1 to 255
    // Mouse events of a paint box (point and modifiers as LeftButtonDown). MouseMove: wParam 1
    // while the left button is held.
    MouseMove,
    LeftButtonUp,
    RightButtonDown,
    // A key that an accelerator of a form or a menu would take (wParam the WKey, modifiers):
    // a handler that answers true keeps it for the window, which then gets it as KeyDown.
    KeyFilter,
    // A tree's label edit (wParam the item): BeginLabelEdit answered true refuses the edit;
    // EndLabelEdit carries the new text (lParam a std::string*), answered true refuses it.
    BeginLabelEdit,
    EndLabelEdit,
    // The desktop session ends (sent to the main form): QueryEndSession answered true refuses;
    // then EndSession, which destroys the form unless answered true, as Close does.
    QueryEndSession,
    EndSession,
    // Files dropped on a window that accepts them (AcceptDroppedFiles): lParam a
    // const std::vector<std::string>* of their full paths, in order.
    DropFiles,
    // A drag of the program's own between two of its windows (SetDragTag, AcceptDragTags):
    // BeginDrag goes to the window it starts in; DropItems to the window it ends over that takes
    // its tag, with lParam a const std::string* of the tag and the point in its client area.
    BeginDrag,
    DropItems,
};

class WEventGenerator;

struct WEventData {
    WEventGenerator* source = nullptr;
    WEventId id = WEventId::Null;
    // Event words: the user event's data, the command id (high word 1 for an accelerator), the key
    // of a key event, the new and old item of a selection, the column of a heading event.
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    unsigned modifiers = 0;     // FSHIFT, FCONTROL, FALT of a key or mouse event
    WPoint point;               // client coordinates of a mouse event
    WCanvas* canvas = nullptr;  // Paint: draws on the window
    WRect rect;                 // Paint: the area to repaint
    uint32_t message = 0;       // Message: its number
    intptr_t result = 0;        // Message: the answer of a sent message
};

using WEventHandler = std::function<bool(WEventData&)>;
using WHandlerId = int;

// Anything that raises events: windows, menu items, timers.
class WEventGenerator {
public:
    WEventGenerator() = default;
    virtual ~WEventGenerator() = default;
    WEventGenerator(const WEventGenerator&) = delete;
    WEventGenerator& operator=(const WEventGenerator&) = delete;

    // A handler added with first runs before those added earlier.
    WHandlerId AddEventHandler(WEventId id, WEventHandler handler, bool first = false);
    void RemoveEventHandler(WHandlerId handler);
    void RemoveEventHandlers(WEventId id);
    bool HasEventHandler(WEventId id) const;
    // Runs the handlers of the event until one reports it handled; true when one did. The source of
    // the data is this generator unless the caller set one.
    bool CallEventHandler(WEventId id, WEventData& data);
    bool CallEventHandler(WEventId id);

private:
    struct Handler {
        WHandlerId id;
        WEventId event;
        WEventHandler fn;
    };
    std::vector<Handler> handlers_;
    WHandlerId nextHandler_ = 1;
};

class WWindow : public WEventGenerator {
public:
    WWindow();
    ~WWindow() override;

    // Queues a user event for the window; it is delivered from the event loop.
    void PostUserEvent(intptr_t data = 0, intptr_t data2 = 0);
    // Registered messages (numbers from platform::registerWindowMessage) raise MessageEvent. Both
    // may be called from any thread while the window exists. A posted message is queued; a sent one
    // is handled before SendMessage returns its result: from another thread, SendMessage waits
    // while the window's thread handles it.
    void PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
    intptr_t SendMessage(uint32_t message, intptr_t wParam, intptr_t lParam);

    // State.
    bool IsValid() const;  // the window exists
    virtual void Destroy();
    WWindow* GetParent() const { return parent_; }
    // Moves a child window into another parent; it keeps its rectangle, relative to the new one.
    bool SetParent(WWindow* parent);
    std::string GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    virtual std::string GetText() const;
    virtual void SetText(const std::string& text);
    virtual WFont GetFont() const;
    virtual void SetFont(const WFont& font);
    // The colours of the window's text and of the background behind it.
    void SetColors(WColor text, WColor background);
    // The user cannot make the window smaller than this (pixels).
    void SetMinimumTrackingSize(int width, int height);
    // Files dragged from a file manager may be dropped on the window (DropFiles).
    void AcceptDroppedFiles(bool accept);
    // What the window's items are dragged as (empty: they are not dragged): a move with the left
    // button held starts a drag, which the release drops on the window under it (BeginDrag and
    // DropItems above).
    void SetDragTag(const std::string& tag);
    // The tags of the drags the window takes.
    void AcceptDragTags(const std::vector<std::string>& tags);
    bool AcceptsDragTag(const std::string& tag) const;
    void SetHelpID(int id) { helpId_ = id; }
    int GetHelpID() const { return helpId_; }
    void SetToolTip(const std::string& text);

    // Geometry in pixels; the rectangle is relative to the parent's client area.
    virtual WRect GetRectangle() const;
    void SetRectangle(const WRect& r);
    WRect GetClientRectangle() const;
    void Move(int x, int y);
    void SetSize(int w, int h);
    int GetHeight() const { return GetRectangle().h; }
    void SetHeight(int h);

    virtual void Show(bool visible = true);
    void Hide() { Show(false); }
    virtual bool IsVisible() const;
    void Enable(bool enabled = true);
    bool IsEnabled() const;
    void SetFocus();
    bool HasFocus() const;
    // A point of the window's mouse events (a scrolling window's are its viewport's) on the screen.
    WPoint ToScreen(WPoint point) const;
    void Invalidate(bool erase = true);
    void Invalidate(const WRect& r, bool erase = true);
    void Update();
    void Center(WWindow* over = nullptr);
    bool Close();  // asks the window to close (CloseEvent); true when it closed

    // The visible top-level windows of the program, the one in front first where the platform
    // tells the order.
    static std::vector<WWindow*> TopLevelWindows();
    // Shows a top-level window in its normal state (restoring it when minimized) and makes it
    // the active window.
    void BringToFront();

    // The widget behind the window, for platform code only.
    QWidget* GetWidget() const;
    static WWindow* FromWidget(const QWidget* widget);

protected:
    // Takes the widget as this window's own: events of the widget reach this window, and the widget
    // is deleted with the window unless Qt deleted it first (with its parent).
    void AttachWidget(QWidget* widget, WWindow* parent);
    // A widget event the base did not translate; true when consumed.
    virtual bool WidgetEvent(void* qevent);

private:
    friend class WWindowEventFilter;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    WWindow* parent_ = nullptr;
    std::string name_;
    int helpId_ = 0;
};

// The dialog units of a form, converted to pixels from the form's font.
struct WDialogUnits {
    int averageCharWidth = 0;
    int charHeight = 0;
    static WDialogUnits ForFont(const WFont& font);
    int X(int units) const;
    int Y(int units) const;
    WRect ToPixels(int x, int y, int cx, int cy) const;
};
