/*
 * Connects the stack model to a window. The model holds the rows, the cursor and the addresses,
 * and the view hands it keys, clicks, the geometry and the active state. It answers through its
 * changed callback, which sets the status text and repaints, so the handlers here do not repaint
 * by themselves. Create has to make the rows before it starts the model at the stack pointer and
 * lays it out.
 */
#include "debugger/views/view_stack.h"

#include <cstdio>

#include "common/popup_menu_accel.h"
#include "debugger/core/debugger.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/view_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"

ViewStack* ViewStack::current = nullptr;

namespace {

void addResources() {
    WResourceModule& r = viewResources();
    // The factory calls this for each new view, so resources already there are left alone.
    if (r.FindMenu("ID_ViewStack_popup")) return;
    r.AddMenu("ID_ViewStack_popup", {{"&Change", ViewStack::kChange},
                                     {"&Goto", ViewStack::kGoto},
                                     {"&Fill", ViewStack::kFill},
                                     {"&Refresh", ViewStack::kRefresh}});
    r.AddAccelerators("ID_ViewStack_popup", {{'C', FCONTROL, ViewStack::kChange},
                                             {'G', FCONTROL, ViewStack::kGoto},
                                             {'F', FCONTROL, ViewStack::kFill},
                                             {VK_F5, 0, ViewStack::kRefresh}});
}

const bool registered = [] {
    DebugWindow::RegisterView(ViewSlot::Stack, [](Debugger*) -> DebugWindow* {
        addResources();
        return new ViewStack;
    });
    return true;
}();

}  // namespace

ViewStack::ViewStack() {
    (void)registered;
    windowKind = kKindStack;
    updateMask = 0x4;
    current = this;
    text_ = WTextColor::Loaded(profile, "StackView");
    sp_ = WTextColor::Loaded(profile, "StackSP");
    // Captures this, which holds because model_ is part of this same object.
    model_.changed = [this] {
        SetStatus(0, model_.StatusText());
        Repaint();
    };
}

ViewStack::~ViewStack() {
    if (current == this) current = nullptr;
}

bool ViewStack::Create(WMDIParent* parent) {
    if (!CreateRows(parent, AddressShape("Stack", 260, 380, " Stack Data", "ID_ViewStack_popup")))
        return false;
    SetMinimumTrackingSize(27 * charWidth_, 4 * lineHeight_);
    model_.StartAtSP();
    model_.Layout();
    return true;
}

void ViewStack::SaveState(FILE* desktop) {
    WriteDesktopWord(desktop, static_cast<int32_t>(model_.TopAddress()));
}

void ViewStack::RestoreState(FILE* desktop) {
    // Without a desktop file the view stays at the stack pointer, where Create put it.
    if (desktop) model_.Restore(ReadDesktopWord(desktop));
}

void ViewStack::ChangeData(int first) {
    std::string text;
    if (Ask(text, "Change data", "Enter data bytes at " + addressText(model_.CursorAddress()),
            "MRUdata", first))
        model_.ChangeData(text);
    debugger->Update(0x2d);
}

void ViewStack::Command(int id) {
    switch (id) {
    case kChange: ChangeData(); break;
    case kGoto: GotoAddress(); break;
    case kFill: Fill(); break;
    case kRefresh: Update(); break;
    default: break;
    }
}

void ViewStack::PaintRows(WCanvas& canvas, int, int) {
    const auto& rows = model_.Shown();
    for (size_t i = 0; i < rows.size(); ++i) {
        const WTextColor& c = rows[i].atSP ? sp_ : text_;
        PaintRow(canvas, static_cast<int>(i), rows[i].text.substr(0, 200), c.foreground,
                 c.background);
    }
    PaintSeparator(canvas);
    // The cursor may be on a row beyond those now shown; then no frame is drawn.
    if (model_.CursorShown() && model_.CursorRow() < static_cast<int>(rows.size())) {
        // With 8-pixel characters the frame starts at 67 and is 43 wide, which surrounds the four
        // characters from column 9 (72 to 104). The second rectangle, one pixel further in, makes
        // it two pixels thick.
        const WRect r{9 * charWidth_ - 5, model_.CursorRow() * lineHeight_, 4 * charWidth_ + 11,
                      lineHeight_ + 1};
        canvas.DrawRectangle(r, WColor(80, 128, 200));
        canvas.DrawRectangle({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, WColor(80, 128, 200));
    }
}

void ViewStack::LayoutRows(int rows, bool partialLastRow, int) {
    // The model lays out by the stored geometry, so that has to be set first.
    model_.SetGeometry(rows, partialLastRow);
    model_.Layout();
}

bool ViewStack::KeyPressed(int key, unsigned modifiers) {
    return model_.OnKeyDown(key, modifiers & FSHIFT, modifiers & FCONTROL);
}

void ViewStack::Clicked(WPoint p, bool right) {
    // The cursor moves before the popup opens, so its commands act on the row that was clicked.
    model_.ClickRow(RowAt(p));
    if (right) OpenPopup(p);
}

void ViewStack::Activated(bool active) {
    if (Live()) model_.ShowCursor(active);
}
