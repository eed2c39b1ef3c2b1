/*
 * Puts the register model's lines on the screen and turns keys, clicks and popup commands into
 * calls on that model. The model holds the values and the selection; the view adds colours, the
 * highlight flag and a second popup for flags. Actions change the model first and then call
 * Redraw, which stores the highlight and repaints, and PaintRows asks the model for its lines
 * afresh. Whether a register or a flag is selected decides which popup opens and what a typed key
 * does.
 */
#include "debugger/views/view_registers.h"

#include "common/popup_menu_accel.h"
#include "debugger/core/debugger.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"

ViewRegisters* ViewRegisters::current = nullptr;

namespace {

void addResources() {
    WResourceModule& r = viewResources();
    // Runs each time the factory makes a view; this test keeps later calls from adding the menus
    // and accelerators a second time.
    if (r.FindMenu("ID_ViewRegisters_popup")) return;
    r.AddMenu("ID_ViewRegisters_popup", {{"&Change", ViewRegisters::kChange},
                                         {"&Zero", ViewRegisters::kZero},
                                         {"&Increment", ViewRegisters::kIncrement},
                                         {"&Decrement", ViewRegisters::kDecrement},
                                         {"&Refresh", ViewRegisters::kRefresh}});
    r.AddAccelerators("ID_ViewRegisters_popup", {{'C', FCONTROL, ViewRegisters::kChange},
                                                 {'0', FCONTROL, ViewRegisters::kZero},
                                                 {'I', FCONTROL, ViewRegisters::kIncrement},
                                                 {'D', FCONTROL, ViewRegisters::kDecrement},
                                                 {VK_F5, 0, ViewRegisters::kRefresh}});
    r.AddMenu("ID_ViewRegisters_popup2", {{"&Toggle", ViewRegisters::kToggle}});
    r.AddAccelerators("ID_ViewRegisters_popup2", {{'C', FCONTROL, ViewRegisters::kToggle}});
}

const bool registered = [] {
    DebugWindow::RegisterView(ViewSlot::Registers, [](Debugger*) -> DebugWindow* {
        addResources();
        return new ViewRegisters;
    });
    return true;
}();

constexpr int kColumns[] = {6, 11, 4, 4};  // the four columns' widths in characters

}  // namespace

ViewRegisters::ViewRegisters() : model_(debugger) {
    (void)registered;
    windowKind = kKindRegisters;
    updateMask = 0x2;
    current = this;
    text_ = WTextColor::Loaded(profile, "RegText");
    change_ = WTextColor::Loaded(profile, "RegChange");
    label_ = WTextColor::Loaded(profile, "RegLabel");
    selected_ = WTextColor::Loaded(profile, "RegSel");
    // Gives the keyboard a register to act on before the first click.
    model_.SelectRegister(0);
}

ViewRegisters::~ViewRegisters() {
    // A view made later may have taken current over, and then it must stay as it is.
    if (current == this) current = nullptr;
}

bool ViewRegisters::Create(WMDIParent* parent) {
    Shape shape;
    shape.caption = "Registers";
    shape.scrollBar = false;
    shape.popup = "ID_ViewRegisters_popup";
    // The heading's columns, in character widths of the view font (measured in CreateRows).
    shape.headings = {
        {"Reg", kColumns[0]}, {"Val", kColumns[1]}, {"Flag", kColumns[2]}, {"Val", kColumns[3]}};
    // Fixed size: as wide as the heading, as high as its rows.
    shape.width = 25 * charWidth_ + 3 + 8;
    // In the width above, 25 is the sum of kColumns (6 + 11 + 4 + 4) and 3 the one-pixel gaps
    // between the columns, so a new column width has to be carried over there. With 8-pixel
    // characters the width is 200 + 11 = 211.
    shape.height = lineHeight_ + 4 + (model_.Rows() + 1) * lineHeight_ + 18;
    if (!CreateRows(parent, shape)) return false;
    const char* hints[] = {"Change value", "Set to 0", "Add one to value",
                           "Subtract one from value", "Refresh display"};
    // Counts on the ids from kChange to kRefresh following each other in the order of the hints: i
    // = 2 is kIncrement, "Add one to value".
    for (int i = 0; i < 5; ++i)
        if (WMenuItem* item = popup_->FindItem(kChange + i)) item->SetHint(hints[i]);
    // The shape passed to CreateRows names one popup, so this second one is made here, with its
    // own Click handler and hints.
    flagPopup_ =
        std::make_unique<WPopupMenuAccel>("ID_ViewRegisters_popup2", viewResources(), false, false);
    if (WMenuItem* item = flagPopup_->FindItem(kToggle)) {
        item->SetHint("Toggles flag value");
        item->AddEventHandler(WEventId::Click, [this](WEventData&) {
            Command(kToggle);
            return true;
        });
    }
    HookPopupHints(flagPopup_.get());
    SetMinimumTrackingSize(shape.width, shape.height);
    Update();
    return true;
}

bool ViewRegisters::Highlight() const { return GetFrame() && GetFrame()->GetActiveChild() == this; }

// While the target is not live nothing is repainted, so the last values stay on display.
void ViewRegisters::Update() {
    if (Live()) Redraw(Highlight());
}

void ViewRegisters::Redraw(bool highlight) {
    highlight_ = highlight;
    Repaint();
}

void ViewRegisters::PaintRows(WCanvas& canvas, int, int) {
    const auto lines = model_.Lines(highlight_);
    int x[5] = {0};
    // One pixel after each column is left for its separator. With 8-pixel characters the edges are
    // 0, 49, 138, 171 and 204.
    for (int i = 0; i < 4; ++i) x[i + 1] = x[i] + kColumns[i] * charWidth_ + 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        const int y = static_cast<int>(i) * lineHeight_;
        auto cell = [&](int column, const std::string& text, WColor fg, WColor bg) {
            canvas.FillRectangle({x[column], y, x[column + 1] - x[column], lineHeight_}, bg);
            canvas.SetTextColor(fg);
            canvas.SetBackMode(WBackMode::Transparent);
            // Each character is placed at its own multiple of charWidth_, so columns line up
            // whatever the font's own advance. Text longer than the column is cut off.
            for (size_t k = 0; k < text.size() && k < static_cast<size_t>(kColumns[column]); ++k)
                if (text[k] != ' ')
                    canvas.TextOut(x[column] + 1 + static_cast<int>(k) * charWidth_, y,
                                   std::string(1, text[k]));
        };
        cell(0, l.name, label_.foreground, label_.background);
        cell(1, l.value, l.valueChanged ? change_.foreground : text_.foreground,
             l.selected ? selected_.background : text_.background);
        cell(2, l.flagName, label_.foreground, label_.background);
        cell(3, l.flagValue, l.flagChanged ? change_.foreground : text_.foreground,
             l.flagSelected ? selected_.background : text_.background);
    }
    // The cells' backgrounds also cover the gaps, so the separators have to be drawn after them.
    for (int i = 1; i < 4; ++i)
        canvas.DrawLine({x[i] - 1, 0}, {x[i] - 1, AreaHeight()}, WColor(0, 0, 128));
}

// Prompts again as long as the model refuses the text; a cancelled prompt ends the loop with the
// register as it was.
void ViewRegisters::ChangeRegister(int first) {
    for (;;) {
        std::string text;
        if (!Ask(text, "Change register", "Value", "MRUreg", first)) break;
        // The typed character starts the first prompt alone; a repeated prompt begins without it.
        first = 0;
        if (model_.ChangeRegister(text)) break;
    }
    Redraw(true);
}

void ViewRegisters::Command(int id) {
    // Ctrl+C is the flag popup's Toggle while a flag is selected.
    if (id == kChange && model_.Selected() == RegisterModel::kFlag) id = kToggle;
    switch (id) {
    case kChange: ChangeRegister(); break;
    case kZero: model_.Zero(); break;
    case kIncrement: model_.Increment(); break;
    case kDecrement: model_.Decrement(); break;
    // Reads the registers again instead of changing one, then shows them through Update.
    case kRefresh:
        model_.RefreshRegisters();
        Update();
        break;
    case kToggle: model_.ToggleFlag(); break;
    // An unknown id leaves without a repaint.
    default: return;
    }
    Redraw(true);
}

bool ViewRegisters::KeyPressed(int key, unsigned) {
    if (!model_.OnKeyDown(key)) return false;
    Redraw(true);
    return true;
}

// A printable character opens the prompt with that character already in it, while Enter passes 0
// and opens it without one. On a flag, space and Enter toggle.
void ViewRegisters::CharacterTyped(int c) {
    if (model_.Selected() == RegisterModel::kRegister && ((c >= 0x20 && c < 0x7F) || c == '\r'))
        ChangeRegister(c == '\r' ? 0 : c);
    else if (model_.Selected() == RegisterModel::kFlag && (c == ' ' || c == '\r'))
        Command(kToggle);
}

void ViewRegisters::Clicked(WPoint p, bool right) {
    // While the target runs a right click is dropped before it can move the selection.
    if (right && debugger->running.load()) return;
    // The area starts below the heading, which is the model's line 0.
    model_.SelectAt(ColumnAt(p), RowAt(p) + 1);
    Redraw(true);
    if (!right) return;
    // What SelectAt left selected picks the popup; with neither a register nor a flag selected
    // none opens.
    if (model_.Selected() == RegisterModel::kRegister)
        OpenPopup(p);
    else if (model_.Selected() == RegisterModel::kFlag)
        flagPopup_->Popup(area_, p);
}

void ViewRegisters::DoubleClicked(WPoint p) {
    // No value can be edited by double click while the target runs.
    if (debugger->running.load()) return;
    model_.SelectAt(ColumnAt(p), RowAt(p) + 1);
    if (model_.Selected() == RegisterModel::kRegister)
        ChangeRegister();
    else if (model_.Selected() == RegisterModel::kFlag)
        Command(kToggle);
}
