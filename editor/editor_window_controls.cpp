// The editor window's controls around the text: the main and debug toolbars, the popup menu, the
// scroll bars, the mouse and the wheel, and their layout in the window.
#include <algorithm>
#include <cstdlib>

#include "editor/dialogs.h"
#include "editor/editor_window.h"
#include "editor/key_bindings.h"
#include "platform/ui/application.h"

namespace {

// Tables list the toolbar buttons and popup items, and buildControls turns them into images,
// hints, menu items, accelerators and event handlers. A click or menu choice carries its table id
// to toolCommand or popupCommand, which call the engine or another Editor method and mostly finish
// in afterCommand. Mouse events go to the engine in the same way, with dragging_ shared between
// the press, move and release handlers. Layout places whatever is shown, and ScrollView moves the
// engine's first line or column. The edit control must be set before buildControls runs, because
// handlers are attached to it without a check.
struct Tool {
    int id;
    const char* label;
    const char* hint;
    const char* image;
};

// Ids 106, 108, 113 and 116 of the main toolbar and 104 and 112 of the debug toolbar are gaps.
const Tool kMainTools[] = {{102, "New", "Create a new file", "file-new"},
                           {103, "Open", "Open an existing file", "file-open"},
                           {104, "Save", "Save current file", "file-save"},
                           {105, "Save all", "Save all open editor files", "file-save-all"},
                           {107, "Print", "Print file or selection", "print"},
                           {109, "Find", "Find text/find next", "find"},
                           {110, "Replace", "Find and replace text", "replace"},
                           {111, "Match", "Match { ( [ and ] ) }", "match-bracket"},
                           {112, "Go to", "Go to line number", "goto-line"},
                           {114, "Undo", "Undo previous edit", "undo"},
                           {115, "Redo", "Redo previous undo", "redo"},
                           {117, "Delete", "Delete selection", "delete"},
                           {118, "Cut", "Cut selection to clipboard", "cut"},
                           {119, "Copy", "Copy selected text to clipboard", "copy"},
                           {120, "Paste", "Paste text from clipboard", "paste"}};

// Ids repeat between the two toolbars: 102 is New in the main one and Stop here. Only the base
// added to the id tells the controls apart, giving 1102 and 1302, so an id must travel together
// with its debugBar flag.
const Tool kDebugTools[] = {{102, "Stop", "Stop program", "stop"},
                            {103, "Reset", "Restart program at main()", "reset"},
                            {105, "Run", "Run program", "run"},
                            {106, "Into", "Step going into asm CALLs and C calls", "step-into"},
                            {107, "Over", "Step going over asm CALLs and C calls", "step-over"},
                            {108, "End", "Run to function end (C only)", "run-to-end"},
                            {109, "Caller", "Run to function caller", "run-to-caller"},
                            {110, "Cursor", "Execute program to here", "run-to-cursor"},
                            {111, "Address", "Run to specified address", "run-to-address"},
                            {113, "Asm", "Open assembly view", "view-assembly"},
                            {114, "Regs", "Open registers view", "view-registers"},
                            {115, "Data", "Open data view", "view-data"},
                            {116, "Stack", "Open stack view", "view-stack"},
                            {117, "Watch", "Open watch view", "view-watch"}};

// One entry of the flat list from which the popup is built. The caption is null for separators and
// sub-menu ends, which are recognised by id before the caption would be read.
struct PopupItem {
    int id;  // 0: a separator; negative: starts (-1 "Change", -2 "Goto", -3 "Bookmarks") or
             // ends (-9) a sub-menu
    const char* caption;
};

// The order here is the order in the menu. Text after a tab only shows a key; the working keys are
// in popupKeys in buildControls, so a changed shortcut has to be changed in both places. The ids
// must also match the cases of popupCommand, which ignores an id it does not know.
const PopupItem kPopup[] = {{10000, "Toggle BP\tF2"},
                            {10001, "Execute to here\tF4"},
                            {10002, "Goto PC\tCtrl+H"},
                            {10003, "Set PC here"},
                            {10004, "Watch\tCtrl+W"},
                            {0, nullptr},
                            {10006, "Undo\tCtrl+Z"},
                            {10007, "Redo\tCtrl+Y"},
                            {0, nullptr},
                            {10009, "Copy\tCtrl+C"},
                            {10010, "Cut\tCtrl+X"},
                            {10011, "Paste\tCtrl+V"},
                            {10012, "Delete\tDel"},
                            {10013, "Select All\tCtrl+A"},
                            {0, nullptr},
                            {10015, "Find\tCtrl+F"},
                            {10016, "Replace\tCtrl+R"},
                            {0, nullptr},
                            {10018, "Save\tCtrl+S"},
                            {0, nullptr},
                            {-1, "Change"},
                            {10020, "Insert file"},
                            {0, nullptr},
                            {10022, "Indent"},
                            {10023, "Outdent"},
                            {0, nullptr},
                            {10025, "Make Upper"},
                            {10026, "Make Lower"},
                            {0, nullptr},
                            {10028, "Font"},
                            {10029, "Read Only"},
                            {-9, nullptr},
                            {-2, "Goto"},
                            {10031, "Goto Line\tCtrl+G"},
                            {10032, "Match bracket\tCtrl+B"},
                            {10033, "Goto last edit"},
                            {10034, "Goto prev line"},
                            {-9, nullptr},
                            {-3, "Bookmarks"},
                            {10036, "Toggle"},
                            {10037, "Goto Next"},
                            {10038, "Goto Previous"},
                            {-9, nullptr}};

// kToolHeight serves twice in Layout: as the height of the toolbar strip and as the width of each
// button.
constexpr int kScrollBarSize = 16, kToolHeight = 24, kStatusHeight = 18;
// The status bar's part edges in pixels.
const int kStatusEdges[] = {200, 275, 350, 425, 475, 525, 575, 625};

}  // namespace

// Adds a button for each tool of both toolbars to the dialog template, in one row with a step of
// 29. The 15 main tools take x from 0 to 406, so the debug tools begin at 435. These places are
// provisional: Layout gives the buttons of a shown toolbar their real rectangles.
void Editor::AddToolbarControls(WDialogTemplate& t) {
    int x = 0;
    for (const Tool& tool : kMainTools) {
        t.controls.push_back(
            {WControlKind::CommandButton, kMainToolBase + tool.id, tool.label, x, 0, 28, 12, 0});
        x += 29;
    }
    for (const Tool& tool : kDebugTools) {
        t.controls.push_back(
            {WControlKind::CommandButton, kDebugToolBase + tool.id, tool.label, x, 0, 28, 12, 0});
        x += 29;
    }
}

// Gives null when the window has no such control or when the control is not a command button, so
// callers test the result.
WCommandButton* Editor::ToolButton(bool debugBar, int id) const {
    return dynamic_cast<WCommandButton*>(
        GetControl((debugBar ? kDebugToolBase : kMainToolBase) + id));
}

// The flag is set before Layout is called, since Layout reads it to decide whether the toolbar
// strip takes up height. Buttons that do not exist are passed over.
void Editor::ShowToolbar(bool debugBar, bool on) {
    (debugBar ? debugBarShown_ : mainBarShown_) = on;
    const Tool* first = debugBar ? std::begin(kDebugTools) : std::begin(kMainTools);
    const Tool* last = debugBar ? std::end(kDebugTools) : std::end(kMainTools);
    for (const Tool* tool = first; tool != last; ++tool)
        if (WCommandButton* b = ToolButton(debugBar, tool->id)) b->Show(on);
    Layout();
}

// Looks up the scroll bars, wires the toolbars, builds the popup with its accelerators, attaches
// the mouse and window handlers, and ends with a first Layout. The handlers capture this and use
// engine_ when an event arrives, so both must outlive the controls' events.
void Editor::buildControls() {
    vScroll_ = dynamic_cast<WScrollBar*>(GetControl(kVScrollId));
    hScroll_ = dynamic_cast<WScrollBar*>(GetControl(kHScrollId));
    // ScrollBar returns the pointers fetched just above, so this loop has to come after them. A
    // missing bar gets no handler.
    for (bool vertical : {true, false})
        if (WScrollBar* bar = ScrollBar(vertical))
            bar->AddEventHandler(WEventId::Scroll, [this, vertical](WEventData& d) {
                ScrollView(vertical, int(d.wParam), int(d.lParam));
                return true;
            });
    for (bool debugBar : {false, true}) {
        const Tool* first = debugBar ? std::begin(kDebugTools) : std::begin(kMainTools);
        const Tool* last = debugBar ? std::end(kDebugTools) : std::end(kMainTools);
        for (const Tool* tool = first; tool != last; ++tool) {
            WCommandButton* b = ToolButton(debugBar, tool->id);
            if (!b) continue;
            b->SetToolTip(tool->hint);
            b->SetImage(tool->image);
            b->Hide();
            // The id is copied so that the handler keeps its own value; the loop pointer is gone
            // by the time the button is clicked.
            const int id = tool->id;
            b->AddEventHandler(WEventId::Click, [this, debugBar, id](WEventData&) {
                toolCommand(debugBar, id);
                return true;
            });
        }
    }
    // Both toolbars start hidden; the debug toolbar shows while a program is debugged.
    mainBarShown_ = debugBarShown_ = false;
    // Save all depends on the modified state of all editors rather than of this one, so a new
    // window takes its starting state from the shared flag. enableTools leaves this button alone.
    if (WCommandButton* b = ToolButton(false, 105)) b->Enable(someModified);

    popup_ = std::make_unique<WPopupMenu>();
    // `into` is the menu that receives the next item. A negative id opens a sub-menu and moves
    // `into` there, and -9 moves it back to the top menu, so sub-menus can be only one level deep.
    // For example, 10031 lands in "Goto" because -2 came before it and no -9 in between.
    WMenu* into = popup_.get();
    for (const PopupItem& item : kPopup) {
        if (item.id == 0) {
            into->AppendSeparator();
        } else if (item.id == -9) {
            into = popup_.get();
        } else if (item.id < 0) {
            into = popup_->AppendPopup(item.caption);
        } else {
            WMenuItem* m = into->Append(item.caption, item.id);
            const int id = item.id;
            m->AddEventHandler(WEventId::Click, [this, id](WEventData&) {
                popupCommand(id);
                return true;
            });
        }
    }
    // The popup's keys are the window's accelerators, Del among them.
    WAcceleratorTable keys;
    // Each entry pairs a key with the popup id it runs, and must agree with the key shown in that
    // item's caption. Items without a key in the caption, such as 10003, have no entry.
    const WAcceleratorEntry popupKeys[] = {
        {VK_F2, 0, 10000},        {VK_F4, 0, 10001},        {'H', FCONTROL, 10002},
        {'W', FCONTROL, 10004},   {'Z', FCONTROL, 10006},   {'Y', FCONTROL, 10007},
        {'C', FCONTROL, 10009},   {'X', FCONTROL, 10010},   {'V', FCONTROL, 10011},
        {VK_DELETE, 0, 10012},    {'A', FCONTROL, 10013},   {'F', FCONTROL, 10015},
        {'R', FCONTROL, 10016},   {'S', FCONTROL, 10018},   {'G', FCONTROL, 10031},
        {'B', FCONTROL, 10032}};
    for (const WAcceleratorEntry& k : popupKeys) keys.Add(k);
    SetAcceleratorTable(keys);
    const char* hints[] = {"Toggle breakpoint here", "Execute program to here",
                           "Go to location of PC in source", "Set PC to this source line",
                           "Watch word at cursor or selected text"};
    // Relies on the first five popup ids running from 10000 to 10004 without a gap, in the order
    // of the hints.
    for (int i = 0; i < 5; ++i)
        if (WMenuItem* m = popup_->FindItem(10000 + i)) m->SetHint(hints[i]);

    // Starts a possible selection: Shift is passed on to the engine, and dragging_ makes the
    // following moves count as a drag until the button is released.
    edit_->AddEventHandler(WEventId::LeftButtonDown, [this](WEventData& d) {
        edit_->SetFocus();
        engine_->MouseDown(d.point.x, d.point.y, d.modifiers & FSHIFT);
        dragging_ = true;
        afterCommand();
        return true;
    });
    // A move is one of three things: a drag while the button is down, the late end of a drag whose
    // release was not seen, or plain hovering. Only hovering touches the tool tip. During a drag
    // the window is refreshed only when the engine reports a change.
    edit_->AddEventHandler(WEventId::MouseMove, [this](WEventData& d) {
        mouseX_ = d.point.x;
        mouseY_ = d.point.y;
        if (dragging_ && d.wParam) {
            if (engine_->MouseDrag(d.point.x, d.point.y)) afterCommand();
        } else if (dragging_) {
            // The button was let go outside the window.
            engine_->MouseUp(d.point.x, d.point.y);
            dragging_ = false;
            afterCommand();
        } else if (d.point.x < tipRect_.x || d.point.y < tipRect_.y ||
                   d.point.x >= tipRect_.x + tipRect_.w || d.point.y >= tipRect_.y + tipRect_.h) {
            // A new tip for the 20 x 20 square around the mouse.
            tipRect_ = WRect{std::max(0, d.point.x - 10), std::max(0, d.point.y - 10), 20, 20};
            // HoverText is asked for only when the mouse leaves the last square, not on each move.
            // With the mouse at (50, 5) the square starts at (40, 0), so the text stays until x is
            // below 40 or reaches 60, or y reaches 20. tipRect_ starts with no size, so the first
            // hover always asks.
            edit_->SetToolTip(HoverText(d.point.x, d.point.y));
        }
        return true;
    });
    edit_->AddEventHandler(WEventId::LeftButtonUp, [this](WEventData& d) {
        // A release without a drag in progress is ignored. This happens after a double click,
        // which clears dragging_ itself, or after the window was deactivated during the drag.
        if (!dragging_) return true;
        dragging_ = false;
        engine_->MouseUp(d.point.x, d.point.y);
        afterCommand();
        return true;
    });
    edit_->AddEventHandler(WEventId::DoubleClick, [this](WEventData& d) {
        dragging_ = false;
        // In the gutter a double click toggles a breakpoint. In the text the caret is first put
        // under the mouse, so that the engine's double click works on that place.
        if (d.point.x < engine_->gutterWidth) {
            ToggleBreakpoint();
        } else {
            engine_->MouseToCursor(d.point.x, d.point.y);
            engine_->DoubleClick();
        }
        afterCommand();
        return true;
    });
    // Moves the caret to the clicked place before the popup opens on release, so that commands
    // such as "Toggle BP" or "Goto prev line" start from the line that was clicked.
    edit_->AddEventHandler(WEventId::RightButtonDown, [this](WEventData& d) {
        edit_->SetFocus();
        engine_->MouseToCursor(d.point.x, d.point.y);
        engine_->Update(32, 1);
        afterCommand();
        return true;
    });
    edit_->AddEventHandler(WEventId::RightButtonUp, [this](WEventData& d) {
        OpenPopup(d.point);
        return true;
    });
    edit_->AddEventHandler(WEventId::MouseWheel, [this](WEventData& d) {
        Wheel(int(d.wParam));
        return true;
    });
    // A new size changes how many lines and columns fit, so the controls are placed first, then
    // the text is marked for measuring and painting again. followCursor_ is set again here after a
    // scroll may have cleared it.
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        Layout();
        measured_ = false;
        engine_->Update(kUpdateAll, 1);
        followCursor_ = true;
        RefreshStatus();
        return false;
    });
    AddEventHandler(WEventId::Deactivate, [this](WEventData&) {
        // The line being edited goes back to the store, and a pending prefix is given up.
        engine_->CommitLine();
        // The second key of a prefix would otherwise be looked up in its table in any window.
        if (prefixState_ == 1) EditorCommands::ClearPending();
        clearPrefix();
        dragging_ = false;
        return false;
    });
    Layout();
}

// Divides the client area from top to bottom into toolbar strip, text, horizontal scroll bar and
// status bar. With a toolbar shown in a 640 x 400 client area, the text gets y 24, width 624 and
// height 342, the scroll bar starts at 366 and the status bar at 382. Does nothing while there is
// no edit control.
void Editor::Layout() {
    if (!edit_) return;
    WRect client = GetClientRectangle();
    int y = 0;
    if (mainBarShown_ || debugBarShown_) {
        int x = 0;
        // Shown toolbars share one row, the main one first. x carries on from one to the next with
        // 8 extra pixels between them, so the debug toolbar starts at the left edge when the main
        // one is hidden.
        for (bool debugBar : {false, true}) {
            if (!ToolbarShown(debugBar)) continue;
            const Tool* first = debugBar ? std::begin(kDebugTools) : std::begin(kMainTools);
            const Tool* last = debugBar ? std::end(kDebugTools) : std::end(kMainTools);
            for (const Tool* tool = first; tool != last; ++tool)
                if (WCommandButton* b = ToolButton(debugBar, tool->id)) {
                    b->SetRectangle(WRect{x, 1, kToolHeight, kToolHeight - 2});
                    x += kToolHeight + 1;
                }
            x += 8;
        }
        y = kToolHeight;
    }
    // In a very low window the status bar stops at the bottom of the toolbar strip instead of
    // sliding over it, and the text area keeps at least one pixel each way.
    int statusTop = std::max(y, client.h - kStatusHeight);
    int editHeight = std::max(1, statusTop - y - kScrollBarSize);
    int editWidth = std::max(1, client.w - kScrollBarSize);
    edit_->SetRectangle(WRect{0, y, editWidth, editHeight});
    if (vScroll_) vScroll_->SetRectangle(WRect{editWidth, y, kScrollBarSize, editHeight});
    if (hScroll_) hScroll_->SetRectangle(WRect{0, y + editHeight, editWidth, kScrollBarSize});
    int left = 0;
    for (std::size_t i = 0; i < status_.size(); ++i) {
        // Each part begins where the one before ended, and parts beyond the table reach to the
        // client's right edge. The second part runs from 200 to 275, so its label has x 202 and
        // width 71, leaving a margin of 2 on each side.
        int right = i < std::size(kStatusEdges) ? kStatusEdges[i] : client.w;
        if (status_[i])
            status_[i]->SetRectangle(
                WRect{left + 2, statusTop + 2, right - left - 4, kStatusHeight - 4});
        left = right;
    }
}

// Copies the engine's view position to the bars. The upper limits must match the clamping in
// ScrollView: 100 lines in a view of 30 give 100 + 1 - 30 = 71, and a text shorter than the view
// gives 0.
void Editor::syncScrollBars() {
    if (vScroll_) {
        vScroll_->SetRange(0, int(std::max(0L, engine_->lineCount() + 1 - engine_->viewHeight)));
        vScroll_->SetPageSize(engine_->viewHeight);
        vScroll_->SetPosition(int(engine_->firstLine));
    }
    if (hScroll_) {
        hScroll_->SetRange(0, std::max(0, 1024 - engine_->viewWidth));
        hScroll_->SetPageSize(engine_->viewWidth);
        hScroll_->SetPosition(engine_->firstColumn);
    }
}

// Changes only the engine's first visible line or column; the caret stays where it is. Codes
// without a case of their own, such as a dragged thumb, take `position` as the new value.
void Editor::ScrollView(bool vertical, int code, int position) {
    long value = vertical ? engine_->firstLine : engine_->firstColumn;
    long page = vertical ? engine_->viewHeight : engine_->viewWidth;
    long end = vertical ? engine_->lineCount() : 1024;
    switch (code) {
    case SB_LINEUP: --value; break;
    case SB_LINEDOWN: ++value; break;
    case SB_PAGEUP: value -= page; break;
    case SB_PAGEDOWN: value += page; break;
    case SB_TOP: value = 0; break;
    case SB_BOTTOM: value = end; break;
    default: value = position; break;
    }
    // Keeps the view inside the text. With 100 lines and a page of 30, SB_BOTTOM asks for 100 and
    // gets 71, which leaves one empty line below the last. When the text is shorter than the page
    // the limit is negative, and the outer max turns it into 0.
    value = std::max(0L, std::min(value, (vertical ? end + 1 : end) - page));
    if (vertical)
        engine_->firstLine = value;
    else
        engine_->firstColumn = int(value);
    engine_->Update(kUpdateAll, 1);
    // Cleared because the user moved the view on purpose, possibly away from the caret.
    followCursor_ = false;
    RefreshStatus();
    syncScrollBars();
    edit_->Invalidate();
}

void Editor::Wheel(int delta) {
    // A notch is 120 units, so a delta of 240 gives 4 single-line scrolls, each clamped by
    // ScrollView. A positive delta scrolls up.
    int lines = std::abs(delta) / 120 * 2;
    for (int i = 0; i < lines; ++i) ScrollView(true, delta <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
}

// Without a debugger link, or while nothing is debugged, all five debugger items are disabled.
// While debugging, the breakpoint item follows debugLive_ and the other four follow debugSource_,
// so the two groups can differ.
void Editor::EnablePopupItems() {
    EditorDebugLink* link = editorDebugLink();
    bool debugging = link && link->Debugging();
    for (int id : {10001, 10002, 10003, 10004})
        if (WMenuItem* m = popup_->FindItem(id)) m->Enable(debugging && debugSource_);
    if (WMenuItem* m = popup_->FindItem(10000)) m->Enable(debugging && debugLive_);
}

void Editor::OpenPopup(WPoint point) {
    EnablePopupItems();
    popup_->Popup(edit_, point);
}

// Brings the toolbar, the popup items and the Read Only check mark in line with the engine and the
// clipboard. Missing buttons, and a popup that is not built yet, are skipped, so it may run at any
// stage of the window's life.
void Editor::enableTools() {
    int canUndo = 0, canRedo = 0;
    if (engine_->store()) engine_->store()->getUndoState(&canUndo, &canRedo);
    // Changes to the line being edited reach the store only when the line is committed, so the
    // store alone could report nothing to undo while there is something.
    canUndo = canUndo || engine_->lineModified();
    bool block = engine_->HasBlock(), clip = WClipboard::HasText();
    auto tool = [this](int id, bool on) {
        if (WCommandButton* b = ToolButton(false, id)) b->Enable(on);
    };
    auto item = [this](int id, bool on) {
        if (WMenuItem* m = popup_ ? popup_->FindItem(id) : nullptr) m->Enable(on);
    };
    tool(104, engine_->isModified());
    tool(114, canUndo);
    tool(115, canRedo);
    item(10006, canUndo);
    item(10007, canRedo);
    for (int id : {117, 118, 119}) tool(id, block);
    for (int id : {10009, 10010, 10012}) item(id, block);
    tool(120, clip);
    item(10011, clip);
    if (WMenuItem* m = popup_ ? popup_->FindItem(10029) : nullptr)
        m->Check(engine_->options & kReadOnly);
}

// Runs a popup item; the main toolbar's Find and Replace come through here as well. Commands that
// break out of the switch end in afterCommand, which shows their effect. An unknown id returns
// without any refresh.
void Editor::popupCommand(int id) {
    namespace C = EditCommand;
    EditorDebugLink* link = editorDebugLink();
    switch (id) {
    case 10000: ToggleBreakpoint(); break;
    case 10001: RunToCursor(); break;
    case 10002:
        if (link) link->TrackSource();
        break;
    case 10003: SetPCHere(); break;
    case 10004: AddWatch(); break;
    case 10006: engine_->Command(C::Undo, 0); break;
    case 10007: engine_->Command(C::Redo, 0); break;
    case 10009: Copy(); break;
    case 10010: Cut(); break;
    case 10011: Paste(); break;
    case 10012: DeleteSelection(); break;
    case 10013: engine_->Command(C::SelectAll, 0); break;
    // Find and Replace return at once because opening the dialog changes no text here; what the
    // dialog does later is shown through ShowChanges.
    case 10015: OpenFind(false); return;
    case 10016: OpenFind(true); return;
    case 10018:
        Save();
        statusForce_ = true;
        break;
    case 10020:
        engine_->Command(C::ReadBlock, 0);
        engine_->Update(kUpdateAll, 1);
        break;
    case 10022: engine_->Command(C::Indent, 0); break;
    case 10023: engine_->Command(C::Unindent, 0); break;
    case 10025: engine_->Command(C::UpperCase, 0); break;
    case 10026: engine_->Command(C::LowerCase, 0); break;
    case 10028: ChooseFont(); break;
    // Flips the current state, read from the same option bit that enableTools uses for the check
    // mark.
    case 10029: SetReadOnly(!(engine_->options & kReadOnly)); break;
    case 10031:
        engine_->Command(C::GotoLine, 0);
        engine_->Update(32, 1);
        break;
    case 10032: engine_->Command(C::MatchBracket, 0); break;
    case 10033: engine_->Command(C::GotoLastChange, 0); break;
    case 10034: engine_->Command(C::GotoPreviousLine, 0); break;
    case 10036: engine_->Command(C::ToggleBookmark, 0); break;
    case 10037: engine_->Command(C::NextBookmark, 0); break;
    case 10038: engine_->Command(C::PreviousBookmark, 0); break;
    default: return;
    }
    afterCommand();
}

// Debug buttons are handed on whole. On the main toolbar, New, Open and Save all work from any
// editor window, while the remaining buttons act on this window's text and therefore need it to be
// the active editor.
void Editor::toolCommand(bool debugBar, int id) {
    namespace C = EditCommand;
    if (debugBar) {
        DebugToolCommand(id);
        return;
    }
    switch (id) {
    case 102:
    case 103:
        // New and Open are the IDE's own commands.
        if (WMenuItem* m = MenuItem(id == 102 ? EditorMI_New : EditorMI_Open)) m->Click();
        return;
    case 105:
        // Walks a copy of the list, so the loop's iterators stay valid even if editorList changes
        // while a file is being saved.
        for (Editor* e : std::vector<Editor*>(editorList)) {
            e->Save();
            e->RefreshStatus();
        }
        return;
    default: break;
    }
    if (!IsActiveEditor()) return;
    switch (id) {
    case 104: Save(); break;
    case 107: Print(); break;
    // These return instead of breaking, because popupCommand has already done whatever refresh the
    // command needs.
    case 109: popupCommand(10015); return;
    case 110: popupCommand(10016); return;
    case 111: engine_->Command(C::MatchBracket, 0); break;
    case 112:
        engine_->Command(C::GotoLine, 0);
        engine_->Update(32, 1);
        break;
    case 114: engine_->Command(C::Undo, 0); break;
    case 115: engine_->Command(C::Redo, 0); break;
    case 117: DeleteSelection(); break;
    case 118: Cut(); break;
    case 119: Copy(); break;
    case 120: Paste(); break;
    default: return;
    }
    afterCommand();
}
