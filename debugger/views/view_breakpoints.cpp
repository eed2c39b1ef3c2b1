/*
 * Lists the breakpoints from Breakpoint::List() in a multi-column tree and lets the user clear
 * them, show their place or add access breakpoints. The base class builds the controls when the
 * window's Create event arrives and then calls Created, which adds columns and handlers and fills
 * the list. Rows hold raw breakpoint pointers, so commands go from the selected row through
 * RowBreakpoint, which checks the pointer against the current list before it is used. Refresh
 * rebuilds all rows from scratch and is also run by the user event.
 */
#include "debugger/views/view_breakpoints.h"

#include <cstdio>
#include <filesystem>

#include "common/profile.h"
#include "debugger/core/breakpoints.h"
#include "debugger/core/debugger.h"
#include "debugger/views/input_box.h"

namespace {

const char kSettings[] = "Settings";
const char kProfileFile[] = "WIN.INI";
// The ids tie the dialog template to the control objects: each Create call in the base class must
// use the id its control has in the template.
enum : int { kList = 102, kClose = 103, kClear = 104, kClearAll = 105, kShow = 106, kLabel = 107 };

ViewBreakpoints* theView = nullptr;

void addResources() {
    WResourceModule& r = viewResources();
    WDialogTemplate t;
    t.caption = "Breakpoints";
    t.cx = 330;
    t.cy = 130;
    t.font = "10.Courier New.Bold";
    t.controls = {
        {WControlKind::TreeView, kList, "", 0, 20, 330, 110, 0},
        {WControlKind::CommandButton, kClose, "&Close", 4, 3, 50, 14, 0},
        {WControlKind::CommandButton, kClear, "&Clear", 58, 3, 50, 14, 0},
        {WControlKind::CommandButton, kClearAll, "Clear &All", 112, 3, 50, 14, 0},
        {WControlKind::CommandButton, kShow, "&Show", 166, 3, 50, 14, 0},
        {WControlKind::Label, kLabel, "<<< No breakpoints are set >>>", 20, 60, 290, 14, 0},
    };
    r.AddDialog("ID_ViewBreakpoints", t);
    // The ids run from 10000 without gaps because BreakOnAccess subtracts 10000 and uses the rest
    // as a table index. A new item needs a table entry at the same position.
    r.AddMenu("ID_ViewBreakpoints_popup", {{"Break on memory write cycle at address", 10000},
                                           {"Break on memory read cycle at address", 10001},
                                           {"Break on 16-bit I/O write cycle at address", 10002},
                                           {"Break on 8-bit I/O write cycle at address", 10003}});
    r.AddAccelerators("ID_ViewBreakpoints_popup", {{'W', FCONTROL, 10000}, {'R', FCONTROL, 10001}});
}

// The resources are added here, once at start-up, so addResources needs no test for an earlier
// call.
const bool registered = [] {
    addResources();
    DebugWindow::RegisterView(ViewSlot::Breakpoints,
                              [](Debugger*) { return new ViewBreakpoints(); });
    return true;
}();

// Column 2 gives "VBPsCol2". The key depends on the position, so reordering the columns would
// apply saved widths to the wrong ones.
std::string columnKey(int c) { return "VBPsCol" + std::to_string(c); }

}  // namespace

bool __ViewBreakpoints_Base::Create(WMDIParent* parent) {
    (void)registered;
    // The handler must be in place before WMDIChild::Create below, since that call is what creates
    // the window and raises the event.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        list.Create(this, kList);
        close_cb.Create(this, kClose);
        Clear_cb.Create(this, kClear);
        ClearAll_cb.Create(this, kClearAll);
        Show_cb.Create(this, kShow);
        label_1.Create(this, kLabel);
        list.SetName("list");
        close_cb.SetName("close_cb");
        Clear_cb.SetName("Clear_cb");
        ClearAll_cb.SetName("ClearAll_cb");
        Show_cb.SetName("Show_cb");
        label_1.SetName("label_1");
        label_1.SetFont(WFont::FromDescription("12.<Inherited>.Bold"));
        // Built before Created(), which attaches the accelerators and adds click handlers to the
        // items.
        popup_ = std::make_unique<WPopupMenuAccel>("ID_ViewBreakpoints_popup", viewResources(),
                                                   true, true);
        AddEventHandler(WEventId::Destroy, [this](WEventData&) {
            popup_.reset();
            return false;
        });
        Created();
        return false;
    });
    return WMDIChild::Create(parent, "ID_ViewBreakpoints", viewResources());
}

ViewBreakpoints::ViewBreakpoints(WMDIParent*) {
    updateMask = 0x100;
    colors_ = WTextColor::Loaded(profile, "BPView");
    theView = this;
}

ViewBreakpoints::~ViewBreakpoints() {
    // A newer view may have replaced this one as theView; then its pointer is kept.
    if (theView == this) theView = nullptr;
}

ViewBreakpoints* ViewBreakpoints::View() { return theView; }

// An id that is not listed falls back to the Close button, as a reference has to refer to
// something.
WCommandButton& ViewBreakpoints::Button(int id) {
    switch (id) {
    case kClear: return Clear_cb;
    case kClearAll: return ClearAll_cb;
    case kShow: return Show_cb;
    default: return close_cb;
    }
}

void ViewBreakpoints::Created() {
    SetMinimumTrackingSize(300, 100);
    list.SetColors(colors_.foreground, colors_.background);
    // 13 is the sum of the units below (2+3+2+2+2+2), so the columns share out the client width.
    // At 650 pixels a unit is 50 and the widths are 100, 150, 100, 100, 100 and 90, the last one
    // giving up 10. Changing a unit means changing the divisor.
    int unit = GetClientRectangle().w / 13;
    const char* titles[kColumns] = {"Address", "Source", "Line", "Type", "Count", "Don't care"};
    const int units[kColumns] = {2, 3, 2, 2, 2, 2};
    for (int c = 0; c < kColumns; ++c) {
        int width = units[c] * unit - (c == kColumns - 1 ? 10 : 0);
        // A width saved earlier wins; the computed one is the default.
        if (profile) width = profile->GetInt(kSettings, columnKey(c), width, kProfileFile);
        list.AddColumn(titles[c], c, width);
    }
    popup_->AttachAccelerators(this);
    for (WMenuItem* item : popup_->GetAllItems())
        item->AddEventHandler(WEventId::Click, [this, id = item->GetID()](WEventData&) {
            // The selection is recorded before the command runs, because BreakOnAccess refills the
            // list and the selected row would be gone.
            lastRow = SelectedRow();
            lastBreakpoint = RowBreakpoint(lastRow);
            BreakOnAccess(id);
            return true;
        });
    close_cb.AddEventHandler(WEventId::Click, [this](WEventData&) {
        WMDIChild::Close();
        return true;
    });
    Clear_cb.AddEventHandler(WEventId::Click, [this](WEventData&) {
        Clear();
        return true;
    });
    ClearAll_cb.AddEventHandler(WEventId::Click, [this](WEventData&) {
        ClearAll();
        return true;
    });
    Show_cb.AddEventHandler(WEventId::Click, [this](WEventData&) {
        Show();
        return true;
    });
    list.AddEventHandler(WEventId::DoubleClick, [this](WEventData&) {
        Show();
        return true;
    });
    list.AddEventHandler(WEventId::RightButtonUp, [this](WEventData& e) {
        // The program may have started or stopped since the items were last set, so their state is
        // worked out again just before the popup opens.
        EnablePopupItems();
        popup_->Popup(&list, e.point);
        return true;
    });
    AddEventHandler(WEventId::User, [this](WEventData&) {
        Refresh();
        return true;
    });
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        Layout();
        return false;
    });
    AddEventHandler(
        WEventId::Destroy,
        [this](WEventData&) {
            // The widths are read from the list itself, so this has to happen while the list still
            // exists. They go under the same keys that are read above.
            if (profile)
                for (int c = 0; c < kColumns; ++c)
                    profile->SetInt(kSettings, columnKey(c), int(list.GetColumnWidth(c)),
                                    kProfileFile);
            return false;
        },
        true);
    // Comes after the columns and handlers exist: Refresh writes cell texts by column number.
    Layout();
    Refresh();
    EnablePopupItems();
}

void ViewBreakpoints::EnablePopupItems() {
    // Access breakpoints need this kind of target, a connection and a stopped program; if one is
    // lacking, all items are disabled together.
    const bool accesses = debugger && debugger->kind == kGlimmer && debugger->connected.load() &&
                          !debugger->running.load();
    for (WMenuItem* item : popup_->GetAllItems()) item->Enable(accesses);
}

void ViewBreakpoints::BreakOnAccess(int item) {
    // Memory write, memory read, 16-bit I/O write, 8-bit I/O write (the address's low byte).
    struct Access {
        int access;
        uint32_t mask;
    };
    static const Access kinds[] = {{0x40, 0}, {0x20, 0}, {0x80, 0}, {0x80, 0xFF00}};
    const int index = item - 10000;
    // Checked again here because the enabled state of the items dates from the last
    // EnablePopupItems call, and the program may have been started since then.
    if (index < 0 || index > 3 || !debugger || debugger->kind != kGlimmer ||
        debugger->running.load())
        return;
    unsigned address = 0;
    if (!InputBox::GetAddress(this, address, "MRUaddr", "")) return;
    // The pointer is not kept: the view finds breakpoints through Breakpoint::List(), and Clear
    // deletes them. Item 10003 has index 3, which gives access 0x80 with mask 0xFF00.
    new Breakpoint(address, kinds[index].access, kinds[index].mask);
    Refresh();
}

// Everything hangs below the button row. With the Close button at y 6 and 24 high, top is 34, and
// a client height of 300 leaves 266 for the list. The max calls keep sizes and positions from
// going negative in a small window.
void ViewBreakpoints::Layout() {
    WRect r = GetClientRectangle();
    WRect b = close_cb.GetRectangle();
    int top = b.y + b.h + 4;
    list.SetRectangle({0, top, r.w, std::max(0, r.h - top)});
    WRect l = label_1.GetRectangle();
    label_1.Move(std::max(0, (r.w - l.w) / 2), top + std::max(0, (r.h - top - l.h) / 2));
}

void ViewBreakpoints::Refresh() {
    // Can be called when there is no window, and then the controls below must not be touched.
    if (!IsValid()) return;
    std::vector<Breakpoint*> all;
    // Breakpoints already marked for deletion are left out, so neither the rows nor the button
    // states count them.
    for (Breakpoint* b : Breakpoint::List())
        if (!b->deleting) all.push_back(b);
    bool any = !all.empty();
    Clear_cb.Enable(any);
    ClearAll_cb.Enable(any);
    Show_cb.Enable(any);
    list.DeleteAll();
    // The list and the label take turns in the same area: exactly one of them is shown.
    list.Show(any);
    label_1.Show(!any);
    // Most addresses mean something only with a connected target and loaded debug information.
    // Kind 3 shows its address regardless; the others show question marks until then.
    bool loaded = debugger && debugger->connected.load() && debugger->debugInfoLoaded.load();
    const char* format = targetAddressFormat.addressFormat;
    for (Breakpoint* b : all) {
        char cell[64];
        if (b->kind == 3 || loaded)
            std::snprintf(cell, sizeof cell, format, unsigned(b->address));
        else
            std::snprintf(cell, sizeof cell, "?????");
        // The row carries the breakpoint's address as user data. It does not keep the object
        // alive, which is why RowBreakpoint checks it later.
        WTreeViewItem row = list.Add(cell, nullptr, 0, -1, 0, TreeItemLast(),
                                     reinterpret_cast<intptr_t>(b), 0, true);
        // Only kind 1 fills the source columns, and the folder is dropped from the path to keep
        // the cell short.
        if (b->kind == 1) {
            list.SetColumnText(row, 1, std::filesystem::path(b->file).filename().string());
            list.SetColumnText(row, 2, std::to_string(b->line));
        }
        list.SetColumnText(row, 3, b->AccessText());
        list.SetColumnText(row, 4, std::to_string(b->passCount));
        // A zero mask leaves the cell empty. A mask of 0xFF00 appears as 0FF00.
        if (b->addressMask) {
            std::snprintf(cell, sizeof cell, "%05X", unsigned(b->addressMask));
            list.SetColumnText(row, 5, cell);
        }
    }
}

Breakpoint* ViewBreakpoints::RowBreakpoint(int row) const {
    // The negative test comes first because the cast below would turn -1 into a huge index.
    if (row < 0) return nullptr;
    std::vector<WTreeViewItem> rows = list.GetChildren(nullptr);
    if (size_t(row) >= rows.size()) return nullptr;
    auto* b = reinterpret_cast<Breakpoint*>(list.GetUserData(rows[size_t(row)]));
    // The row may be older than the list: only a listed breakpoint counts.
    for (Breakpoint* listed : Breakpoint::List())
        if (listed == b && !b->deleting) return b;
    return nullptr;
}

void ViewBreakpoints::SelectRow(int row) {
    std::vector<WTreeViewItem> rows = list.GetChildren(nullptr);
    if (row >= 0 && size_t(row) < rows.size()) list.SetSelected(rows[size_t(row)]);
}

// Gives the position among the top-level rows, or -1 without a selection, which RowBreakpoint
// turns into null.
int ViewBreakpoints::SelectedRow() const {
    WTreeViewItem selected = list.GetSelected();
    std::vector<WTreeViewItem> rows = list.GetChildren(nullptr);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == selected) return int(i);
    return -1;
}

void ViewBreakpoints::Clear() {
    Breakpoint* b = RowBreakpoint(SelectedRow());
    if (!b) return;
    // The row stays until the next Refresh and still holds the old pointer. A second Clear before
    // that finds no listed breakpoint and does nothing.
    delete b;
    Breakpoint::ResolveAll();
}

void ViewBreakpoints::ClearAll() {
    if (debugger) debugger->ClearAllBPs(true);
    Breakpoint::ResolveAll();
}

void ViewBreakpoints::Show() {
    Breakpoint* b = RowBreakpoint(SelectedRow());
    if (!b || !debugger) return;
    // The same condition under which Refresh prints an address: if it is known, the debugger goes
    // to it, otherwise the source place is opened in the editor.
    if ((debugger->connected.load() && debugger->debugInfoLoaded.load()) || b->kind == 3) {
        debugger->TrackAddress(b->address, true);
        return;
    }
    intptr_t editor = debugger->SendToMain("CMDeditorFindReplace",
                                           reinterpret_cast<intptr_t>(b->file.c_str()), b->line);
    // The reply is a window pointer in an integer. A zero reply or a window that is not an MDI
    // child fails the cast, and nothing is activated.
    if (auto* window = dynamic_cast<WMDIChild*>(reinterpret_cast<WWindow*>(editor)))
        window->Activate();
}
