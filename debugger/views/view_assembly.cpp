/*
 * Shows an AssemblyModel as a window of coloured rows: the model holds the lines, the cursor and
 * the top address, and this class supplies the geometry, the painting and the input. Popup items
 * and toolbar buttons share one numbering and meet in Command, which passes them to the model or
 * to the debugger. The model answers through the callbacks set in the constructor, and its changed
 * callback writes the status text and repaints. After a layout the view shows the program counter,
 * unless a page restored from the desktop is being kept. Most work that needs a target is guarded
 * by Live(), so the window can also exist without one.
 */
#include "debugger/views/view_assembly.h"

#include <cstdio>

#include "common/popup_menu_accel.h"
#include "debugger/core/debugger.h"
#include "debugger/core/program_files.h"
#include "debugger/target/target_interface.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"

// Set by the constructor and cleared by the destructor of the same view, so it is null while no
// view exists.
ViewAssembly* ViewAssembly::current = nullptr;

namespace {

void addResources() {
    WResourceModule& r = viewResources();
    // The factory below runs for every view created. Finding the menu means an earlier view
    // already added it and its accelerators, so neither is added twice.
    if (r.FindMenu("ID_ViewAssembly_popup")) return;
    r.AddMenu("ID_ViewAssembly_popup", {{"&Toggle breakpoint", ViewAssembly::kToggleBreakpoint},
                                        {"R&un to here", ViewAssembly::kRunToHere},
                                        {"Goto &PC", ViewAssembly::kGotoPC},
                                        {"&Set PC here", ViewAssembly::kSetPC},
                                        {"&Back step", ViewAssembly::kBackStep},
                                        {},
                                        {"&Change", ViewAssembly::kChange},
                                        {"&Goto", ViewAssembly::kGoto},
                                        {"S&ave disassembly", ViewAssembly::kSaveDisassembly},
                                        {"&Refresh", ViewAssembly::kRefresh}});
    r.AddAccelerators("ID_ViewAssembly_popup", {{VK_F2, 0, ViewAssembly::kToggleBreakpoint},
                                                {VK_F4, 0, ViewAssembly::kRunToHere},
                                                {'H', FCONTROL, ViewAssembly::kGotoPC},
                                                {'S', FCONTROL, ViewAssembly::kSetPC},
                                                {'B', FCONTROL, ViewAssembly::kBackStep},
                                                {'C', FCONTROL, ViewAssembly::kChange},
                                                {'G', FCONTROL, ViewAssembly::kGoto},
                                                {VK_F5, 0, ViewAssembly::kRefresh}});
}

// Runs during static initialization and stores just the factory. The menu is added when a view is
// first asked for, not at program start.
const bool registered = [] {
    DebugWindow::RegisterView(ViewSlot::Assembly, [](Debugger*) -> DebugWindow* {
        addResources();
        return new ViewAssembly;
    });
    return true;
}();

// Pairs of menu text and hint. Create compares them as prefixes, so each first string must equal
// the start of the text given in addResources, ampersand included. "Goto &PC" and "&Goto" do not
// collide because they already differ in the first character.
const char* const kHints[][2] = {
    {"&Toggle breakpoint", "Toggle breakpoint at cursor"},
    {"R&un to here", "Run to address at cursor"},
    {"Goto &PC", "Goto address in PC"},
    {"&Set PC here", "Set PC to this address"},
    {"&Back step", "Step backwards to last address"},
    {"&Change", "Assemble instruction at cursor"},
    {"&Goto", "Display at new address"},
    {"S&ave disassembly", "Save disassembly to file"},
    {"&Refresh", "Refresh window"},
};

}  // namespace

ViewAssembly::ViewAssembly() {
    (void)registered;
    windowKind = kKindAssembly;
    updateMask = 0x1;
    current = this;
    text_ = WTextColor::Loaded(profile, "AsmText");
    breakpoint_ = WTextColor::Loaded(profile, "AsmBP");
    pc_ = WTextColor::Loaded(profile, "AsmPC");
    source_ = WTextColor::Loaded(profile, "AsmSource");
    pcBreakpoint_ = WTextColor::Loaded(profile, "AsmPCBP");
    // Evaluated at each call rather than stored, since the active child changes. Without a frame
    // the view counts as inactive.
    model_.isActive = [this] { return GetFrame() && GetFrame()->GetActiveChild() == this; };
    // The path travels as a raw pointer inside an integer, and the reply is read back as a text
    // pointer. That works because the answer is used at once, while the caller's string is still
    // alive; a posted request could outlive it.
    model_.sourceLine = [this](const std::string& path, int line) -> const char* {
        return reinterpret_cast<const char*>(debugger->SendToMain(
            "CMDsouceGetLine", reinterpret_cast<intptr_t>(path.c_str()), line));
    };
    model_.changed = [this] {
        SetStatus(0, model_.StatusText());
        Repaint();
    };
}

ViewAssembly::~ViewAssembly() {
    // A view created later may have taken over the pointer, and destroying an older one must not
    // clear it.
    if (current == this) current = nullptr;
}

bool ViewAssembly::Create(WMDIParent* parent) {
    Shape shape;
    shape.caption = "Assembly";
    shape.width = 560;
    shape.height = 420;
    shape.tools = {
        {kStop, "Stop", "Stop program", "stop"},
        {kRun, "Run", "Run program", "run"},
        {kStepInto, "Into", "Step going into asm CALLs and C calls", "step-into"},
        {kStepOver, "Over", "Step going over asm CALLs and C calls", "step-over"},
        {kRunToEnd, "End", "Run to function end (C only)", "run-to-end"},
        {kRunToCaller, "Caller", "Run to function caller", "run-to-caller"},
        {kRunToCursor, "Cursor", "Run to window cursor", "run-to-cursor"},
        {kRunToAddress, "To", "Run to specified address", "run-to-address"},
        {kOpenRegisters, "Regs", "Open registers", "view-registers"},
        {kOpenData, "Data", "Open data", "view-data"},
        {kOpenStack, "Stack", "Open stack", "view-stack"}};
    // With no interface the name is empty and the heading still gets its fixed words.
    std::string target = debugger->interface ? debugger->interface->TargetName() : std::string();
    shape.headings = {{" Addr", 8}, {" " + target + " assembly code", -1}};
    shape.statusEdges = {200, 300, 400, -1};
    shape.popup = "ID_ViewAssembly_popup";
    // Has to precede everything below: popup_ is dereferenced without a check right after it, and
    // the lines are filled for the rows it sets up.
    if (!CreateRows(parent, shape)) return false;
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test. Anything that follows the label in the menu text does not stop its hint from
    // being found.
    for (WMenuItem* item : popup_->GetAllItems())
        for (const auto& hint : kHints)
            if (item->GetText().rfind(hint[0], 0) == 0) item->SetHint(hint[1]);
    if (WMenuItem* item = popup_->FindItem(kChange)) (void)item;  // the default item
    // The lines are filled even without a live target, so the window has content; moving to the
    // program counter needs one.
    model_.FillLines();
    if (Live()) model_.ShowPC();
    // The run buttons as the program stands now, not as the tools were made (Stop on).
    GrayRunFunctions(debugger && debugger->running.load(), true);
    return true;
}

// Without a live target the page stays as it was last drawn.
void ViewAssembly::Update() {
    if (Live()) model_.Update();
}

// Two words, top address and then cursor row, which RestoreState reads in the same order. The cast
// keeps the bits: 0x80000000 is written as a negative number and gives the same address when
// converted back.
void ViewAssembly::SaveState(FILE* desktop) {
    WriteDesktopWord(desktop, static_cast<int32_t>(model_.TopAddress()));
    WriteDesktopWord(desktop, model_.CursorRow());
}

void ViewAssembly::RestoreState(FILE* desktop) {
    if (!desktop) return;
    // Both words are read whatever their values, so the file position is right for whoever reads
    // next.
    const int32_t top = ReadDesktopWord(desktop);
    const int32_t row = ReadDesktopWord(desktop);
    model_.Restore(top, row);
    // The restored page stays through the layouts that follow; the next stop moves it.
    keepPage_ = top != -1;
}

// Ends the hold on a restored page, so later layouts follow the program counter again. The flag is
// cleared before the model is moved.
void ViewAssembly::ShowPC() {
    keepPage_ = false;
    model_.ShowPC();
    model_.ShowCursor(GetFrame() && GetFrame()->GetActiveChild() == this, true);
}

void ViewAssembly::Refresh() { model_.Refresh(); }

void ViewAssembly::TrackAddress(unsigned address) { model_.ShowAddress(address, true); }

// Stop and the run commands are opposites. With running and canStop both true, Stop is on and the
// others are off; with running true and canStop false, all of them are off. Popup items that do
// not depend on a stopped program, such as the breakpoint toggle, are left alone.
void ViewAssembly::GrayRunFunctions(bool running, bool canStop) {
    if (WCommandButton* b = Tool(kStop)) b->Enable(running && canStop);
    // Relies on the run buttons having consecutive ids, 101 to 107. The buttons that open other
    // views start at 109 and keep their state; a new run button must get an id inside the range.
    for (int id = kRun; id <= kRunToAddress; ++id)
        if (WCommandButton* b = Tool(id)) b->Enable(!running);
    // The popup may not exist yet, as this method is public and can be called before Create.
    if (popup_)
        for (int id : {kRunToHere, kGotoPC, kSetPC, kBackStep})
            if (WMenuItem* item = popup_->FindItem(id)) item->Enable(!running);
}

void ViewAssembly::ChangeCode(int first) {
    for (;;) {
        std::string text;
        if (!Ask(text, "Change code", "Enter assembly code", "MRUasm", first)) return;
        // The typed character opens the first prompt only. After an error the next prompt must not
        // start with it again.
        first = 0;
        // Result 512 is the one that is reported and asked again; any other result ends the loop.
        if (model_.ChangeCode(text) != 512) return;
        displayError(512);
    }
}

// Takes ids from the popup (from 10000), from the toolbar (from 100) and from the double click,
// which sends kToggleBreakpoint. An unknown id is ignored.
void ViewAssembly::Command(int id) {
    switch (id) {
    case kToggleBreakpoint: model_.ToggleBreakpoint(); break;
    case kRunToHere:
    case kRunToCursor: model_.RunToHere(); break;
    case kGotoPC: model_.GotoPC(); break;
    case kSetPC:
        // Only result 578 is shown to the user; other results pass silently.
        if (model_.SetPCHere() == 578) displayError(578);
        break;
    case kBackStep: model_.BackStep(); break;
    case kChange: ChangeCode(); break;
    case kGoto: {
        unsigned address = 0;
        if (AskAddress(address, "MRUaddr")) model_.Goto(address);
        break;
    }
    case kSaveDisassembly: saveDisassembly(debugger->debugInfo.get()); break;
    // Goes through Update, which checks for a live target, and not through Refresh, which calls
    // the model directly.
    case kRefresh: Update(); break;
    case kStop: debugger->Stop(true, true); break;
    case kRun: debugger->Run(); break;
    case kStepInto: debugger->AsmStepInto(true); break;
    case kStepOver: debugger->AsmStepOver(); break;
    case kRunToEnd: debugger->RunToFuncEnd(); break;
    case kRunToCaller: debugger->RunToCaller(false); break;
    case kRunToAddress: {
        std::string text;
        if (Ask(text, "Input", "Enter address", "MRUrunTo")) debugger->RunTo(text.c_str());
        break;
    }
    // These requests carry plain numbers and need no reply, so they are posted, unlike the source
    // line request, which uses its result.
    case kOpenRegisters: debugger->PostToMain("CMDopenDebugWindow", kKindRegisters, 0); break;
    case kOpenData: debugger->PostToMain("CMDopenDebugWindow", kKindData, 0); break;
    case kOpenStack: debugger->PostToMain("CMDopenDebugWindow", kKindStack, 0); break;
    default: break;
    }
}

// Painted in layers: rows, separator, then the cursor block over the address column. The cursor
// must come last or the row would cover it.
void ViewAssembly::PaintRows(WCanvas& canvas, int, int) {
    const auto& rows = model_.Shown();
    for (size_t i = 0; i < rows.size(); ++i) {
        const WTextColor* c = &text_;
        switch (rows[i].role) {
        case AssemblyModel::kSource: c = &source_; break;
        case AssemblyModel::kPC: c = &pc_; break;
        case AssemblyModel::kBreakpoint: c = &breakpoint_; break;
        case AssemblyModel::kPCBreakpoint: c = &pcBreakpoint_; break;
        default: break;
        }
        PaintRow(canvas, static_cast<int>(i), rows[i].text.substr(0, 200), c->foreground,
                 c->background);
    }
    PaintSeparator(canvas);
    // The cursor row may lie outside the shown rows, so both bounds are checked before it is used
    // as an index.
    if (model_.CursorShown() && model_.CursorRow() >= 0 &&
        model_.CursorRow() < static_cast<int>(rows.size())) {
        // Red is in the lowest byte, then green, then blue: 0xFF8000 gives red 0, green 0x80 and
        // blue 0xFF.
        const uint32_t c = model_.CursorColour();
        // The block covers the address and two more cells. With five address digits it is seven
        // cells wide and the text drawn on it is at most six characters, so the instruction keeps
        // its own colours.
        const WRect r{0, model_.CursorRow() * lineHeight_,
                      (targetAddressFormat.addressDigits + 2) * charWidth_, lineHeight_};
        canvas.FillRectangle(r, WColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        // The fill has wiped out the address, so it is drawn again in white. A row shorter than
        // the requested length simply yields less text.
        PaintText(canvas, 0, model_.CursorRow(),
                  rows[static_cast<size_t>(model_.CursorRow())].text.substr(
                      0, static_cast<size_t>(targetAddressFormat.addressDigits + 1)),
                  WColor(255, 255, 255));
    }
}

// The geometry is stored even without a live target, so it is known once one connects. The wrap is
// then corrected before either kind of redraw.
void ViewAssembly::LayoutRows(int rows, bool partialLastRow, int columns) {
    model_.SetGeometry(rows, partialLastRow, columns);
    if (!Live()) return;
    model_.FixWrap();
    if (keepPage_)
        model_.Redraw();
    else
        ShowPC();
}

// False leaves the key to other handling; only keys accepted as navigation reach the model.
bool ViewAssembly::KeyPressed(int key, unsigned modifiers) {
    if (!NavigationKey(key, false)) return false;
    model_.OnKeyDown(key, modifiers & FSHIFT, modifiers & FCONTROL);
    return true;
}

void ViewAssembly::Clicked(WPoint p, bool right) {
    // The cursor moves first, also for the right button, so that commands chosen from the popup
    // act on the row that was clicked.
    model_.ClickRow(RowAt(p));
    if (right) OpenPopup(p);
}

void ViewAssembly::Activated(bool active) {
    if (Live()) model_.ShowCursor(active, true);
}
