/*
 * Shows the debug model's modules as roots of a tree, with functions and variables below them, and
 * acts on the line picked there. The window's Create event makes the tree and the popup and then
 * calls Created, which adds columns and handlers and posts a user event. User events lead to
 * OnProgramChanged, which empties the tree and either builds it or puts one placeholder line in.
 * lines_ ties a tree item to its address and kind, and SetCurrent, Goto and SetExecuteBreakpoint
 * work by looking an item up there.
 */
#include "debugger/views/view_program.h"

#include <cstdio>

#include "common/profile.h"
#include "debugger/core/breakpoints.h"
#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/views/view_data.h"

namespace {

const char kSettings[] = "Settings";
const char kProfileFile[] = "WIN.INI";
constexpr int kTreeId = 101;
const WColor kFunctionColor(0, 128, 0);
const WColor kSymbolColor(0, 0, 255);

ViewProgram* theView = nullptr;

// The initialiser is run for its side effects: it puts the dialog, the popup menu and the factory
// in place under the names that Create uses.
const bool registered = [] {
    WResourceModule& r = viewResources();
    WDialogTemplate t;
    t.caption = "Functions and symbols in program ";
    t.cx = 320;
    t.cy = 160;
    t.font = "10.Courier New.Bold";
    t.controls = {{WControlKind::TreeView, kTreeId, "", 0, 0, 320, 160,
                   TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS}};
    r.AddDialog("ID_ViewProgram", t);
    r.AddMenu("ID_ViewProgram_popup", {{"&Goto", 10000}, {"Set execute &breakpoint", 10001}});
    DebugWindow::RegisterView(ViewSlot::Program, [](Debugger* d) { return new ViewProgram(d); });
    return true;
}();

std::string columnKey(int c) { return "VPgmCol" + std::to_string(c); }

// Gives the address in hex and decimal: 0x1234 becomes "01234 (4660)".
std::string addressText(uint32_t address) {
    char text[40];
    std::snprintf(text, sizeof text, "%05X (%d)", unsigned(address), int(address));
    return text;
}

}  // namespace

bool __ViewProgram_Base::Create(WMDIParent* parent) {
    (void)registered;
    // The controls need the window to exist, so they are made in the Create event; the handler has
    // to be in place before the WMDIChild::Create call below raises it.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        view.Create(this, kTreeId);
        view.SetName("view");
        view.SetFont(WFont::FromDescription("8.MS Sans Serif"));
        popup_ =
            std::make_unique<WPopupMenu>("ID_ViewProgram_popup", viewResources(), false, false);
        // The popup goes with the window and not with the object, so Popup() returns null from
        // then on.
        AddEventHandler(WEventId::Destroy, [this](WEventData&) {
            popup_.reset();
            return false;
        });
        Created();
        return false;
    });
    return WMDIChild::Create(parent, "ID_ViewProgram", viewResources());
}

ViewProgram::ViewProgram(Debugger* d) {
    windowKind = kKindProgram;
    updateMask = 0x400;
    // Taken once and not owned: the view relies on the debugger keeping this object while the view
    // is open. With null, Build stops at an empty tree.
    debugInfo_ = d && d->debugInfo ? d->debugInfo.get() : nullptr;
    theView = this;
}

ViewProgram::~ViewProgram() {
    if (theView == this) theView = nullptr;
}

ViewProgram* ViewProgram::View() { return theView; }

void ViewProgram::Created() {
    // Kept without a file name, so that Build can append the current one after each load and names
    // do not pile up.
    captionTemplate_ = GetText();
    SetMinimumTrackingSize(300, 100);
    int w = GetClientRectangle().w;
    const char* titles[kColumns] = {"Module", "Symbol", "Address", "Type"};
    // For a client width of 700 these are 200, 200, 100 and 190. They serve as defaults for
    // columns that have no width in the profile.
    const int widths[kColumns] = {2 * (w / 7), 2 * (w / 7), w / 7, 2 * (w / 7) - 10};
    for (int c = 0; c < kColumns; ++c)
        view.AddColumn(titles[c], c,
                       profile ? profile->GetInt(kSettings, columnKey(c), widths[c], kProfileFile)
                               : widths[c]);
    // The line under the pointer becomes current first, because the popup's items are enabled for
    // it. Empty space clears current_ and opens nothing.
    view.AddEventHandler(WEventId::RightButtonUp, [this](WEventData& e) {
        SetCurrent(view.ItemFromPoint(e.point));
        if (!current_) return true;
        popup_->Popup(&view, e.point);
        return true;
    });
    popup_->FindItem(10000)->AddEventHandler(WEventId::Click, [this](WEventData&) {
        Goto();
        return true;
    });
    popup_->FindItem(10001)->AddEventHandler(WEventId::Click, [this](WEventData&) {
        SetExecuteBreakpoint();
        return true;
    });
    AddEventHandler(WEventId::User, [this](WEventData& e) {
        OnProgramChanged(e.wParam);
        return true;
    });
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        WRect r = GetClientRectangle();
        view.SetRectangle({0, 0, r.w, r.h});
        return false;
    });
    AddEventHandler(
        WEventId::Close,
        [this](WEventData&) {
            moduleItems_.clear();
            return false;
        },
        true);
    AddEventHandler(
        WEventId::Destroy,
        [this](WEventData&) {
            // Uses the same keys as Created, so the widths carry over to the next time the view is
            // opened.
            if (profile)
                for (int c = 0; c < kColumns; ++c)
                    profile->SetInt(kSettings, columnKey(c), int(view.GetColumnWidth(c)),
                                    kProfileFile);
            return false;
        },
        true);
    WRect r = GetClientRectangle();
    view.SetRectangle({0, 0, r.w, r.h});
    // The first fill takes the same path as a later load or unload: 1 builds the tree, 0 shows the
    // placeholder.
    bool loaded = debugger && debugger->connected.load() && debugger->debugInfoLoaded.load();
    PostUserEvent(loaded ? 1 : 0);
}

// Module lines and the placeholder are not in lines_, so both commands are disabled for them. A
// variable gets Goto alone, a function gets both.
void ViewProgram::SetCurrent(WTreeViewItem item) {
    current_ = item;
    if (item) view.SetSelected(item);
    auto line = lines_.find(item);
    const bool found = line != lines_.end();
    popup_->FindItem(10000)->Enable(found);
    popup_->FindItem(10001)->Enable(found && line->second.function);
}

void ViewProgram::Goto() {
    auto line = lines_.find(current_);
    if (line == lines_.end() || !debugger) return;
    if (line->second.function) {
        debugger->TrackAddress(line->second.address, true);
        return;
    }
    // Asks for a memory view first, so that the search has one to find. The list is walked from
    // its end, so of several memory views the last one listed moves to the address.
    debugger->SendToMain("CMDopenDebugWindow", kKindData, 0);
    auto& views = DebugWindow::List();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (auto* data = dynamic_cast<ViewData*>(*it)) {
            data->Model().Goto(line->second.address);
            data->Activate();
            break;
        }
}

void ViewProgram::SetExecuteBreakpoint() {
    auto line = lines_.find(current_);
    if (line == lines_.end() || !line->second.function || !debugger) return;
    const uint32_t address = line->second.address;
    // The toggle below is reached only when the address has no breakpoint, so a repeated command
    // does not take one away. The early returns come before PauseTarget, which keeps pause and
    // resume paired.
    if (Breakpoint::FindAtAddress(address)) return;
    debugger->PauseTarget();
    Breakpoint::ToggleAtAddress(address);
    debugger->ResumeTarget();
}

void ViewProgram::OnProgramChanged(intptr_t value) {
    // moduleItems_, lines_ and current_ hold handles of the items deleted here, so they have to be
    // emptied along with the tree.
    view.DeleteAll();
    moduleItems_.clear();
    lines_.clear();
    current_ = nullptr;
    if (value != 0) {
        Build();
        return;
    }
    view.Add(kNoProgram, nullptr, 0, -1, 0, TreeItemLast(), 0, 0, true);
}

void ViewProgram::Build() {
    if (debugger) SetText(captionTemplate_ + debugger->loadedFile);
    view.DeleteAll();
    moduleItems_.clear();
    lines_.clear();
    if (!debugInfo_) return;
    DebugInfo& info = *debugInfo_;
    // Adds one line and records it in lines_. The colour also decides the kind: a line in
    // kFunctionColor counts as a function. A type of 0 leaves the Type column empty.
    auto add = [&](WTreeViewItem parent, const std::string& name, uint32_t address, uint16_t type,
                   WColor color) {
        WTreeViewItem item = view.Add("", parent, 0, -1, 0, TreeItemLast(), 0, 0, true);
        view.SetColumnText(item, 1, name);
        view.SetColumnText(item, 2, addressText(address));
        if (type) {
            std::string text;
            typeText(info.types, text, type);
            view.SetColumnText(item, 3, text);
        }
        view.SetItemColor(item, color);
        lines_[item] = {address, color == kFunctionColor};
    };
    // Both symbol tables are scanned from end to end for each module and filtered by its number,
    // so the work grows with modules times symbols.
    for (int m = 0; m < info.modules.Count(); ++m) {
        const moduleInfo* module = info.modules[m];
        WTreeViewItem line =
            view.Add(module->displayName, nullptr, 0, -1, 0, TreeItemLast(), 0, 0, true);
        moduleItems_.push_back(line);
        if (info.globals.Count() == 0) continue;
        for (int f = 0; f < info.functions.Count(); ++f) {
            const debug_function* fn = info.functions[f];
            if (fn->module == module->number)
                add(line, fn->name, fn->entry, fn->type, kFunctionColor);
        }
        // The functions are listed above: the blue lines are the module's variables.
        for (int g = 0; g < info.globals.Count(); ++g) {
            const debug_symbol* s = info.globals.ByName(g);
            // The lookup goes by name over all functions, so a global that shares its name with a
            // function is left out even if that function is in another module.
            if (s->module != module->number || info.functions.FindByName(s->name.c_str())) continue;
            add(line, s->name, s->address, s->type, kSymbolColor);
        }
    }
}
