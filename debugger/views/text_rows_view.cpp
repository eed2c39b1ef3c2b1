/*
 * Builds the window parts around a view's painted rows and keeps them laid out. CreateRows turns a
 * Shape into a dialog template, picks up the created controls in the Create event and wires their
 * events to the virtual hooks a derived view overrides. Place arranges the parts from top to
 * bottom, tells the view through LayoutRows how much fits and repaints. The area's Paint event
 * then calls PaintRows, which can draw with PaintRow and PaintText in cells of charWidth_ by
 * lineHeight_.
 */
#include "debugger/views/text_rows_view.h"

#include <algorithm>

#include "common/popup_menu_accel.h"
#include "debugger/core/debug_info.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/input_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"

namespace {

// Apart from the ids of the views' tool buttons and commands.
constexpr int kAreaId = 9105;
constexpr int kScrollId = 9102;
constexpr int kHeadingId = 9104;
// Pane i gets the id kStatusBase + i, so 9300 and the ids right after it belong to the panes.
constexpr int kStatusBase = 9300;
constexpr int kToolHeight = 24;
constexpr int kStatusHeight = 18;
constexpr int kScrollWidth = 15;

}  // namespace

// The cell is measured on a scratch canvas because no window exists yet. The width is the mean of
// ten digits cut to whole pixels: 84 pixels for the ten give 8. The floor of 1 keeps later
// divisions by the cell size valid.
TextRowsView::TextRowsView() : font_(WFont::FromDescription("10.Courier New.Bold")) {
    WCanvas measure(16, 16);
    measure.SetFont(font_);
    charWidth_ = std::max(1, measure.TextWidth("0123456789") / 10);
    lineHeight_ = std::max(1, measure.GetTextMetrics().height);
}

// Answers false when the window was not made or has no paint area. The derived view must be ready
// for LayoutRows before this returns, since Place calls it at the end.
bool TextRowsView::CreateRows(WMDIParent* parent, const Shape& shape) {
    shape_ = shape;
    WDialogTemplate t;
    t.caption = shape.caption;
    t.font = "8.MS Sans Serif";
    const WDialogUnits units = WDialogUnits::ForFont(WFont::FromDescription(t.font));
    // Pixels become dialog units, a quarter of the average character width across and an eighth of
    // the character height down. With a 6 by 13 font, 300 by 200 pixels give 200 by 123 units.
    t.cx = std::max(1, shape.width * 4 / std::max(1, units.averageCharWidth));
    t.cy = std::max(1, shape.height * 8 / std::max(1, units.charHeight));
    // The positions and sizes in the template are only placeholders; Place sets the real ones.
    for (const auto& tool : shape.tools)
        t.controls.push_back({WControlKind::CommandButton, tool.id, tool.text, 0, 0, 20, 12, 0});
    if (!shape.headings.empty())
        t.controls.push_back({WControlKind::ColumnHeading, kHeadingId, "", 0, 0, 60, 10, 0});
    t.controls.push_back({WControlKind::Custom, kAreaId, "", 0, 0, 60, 30, 0});
    if (shape.scrollBar)
        t.controls.push_back({WControlKind::ScrollBar, kScrollId, "", 0, 0, 8, 30, SBS_VERT});
    for (size_t i = 0; i < shape.statusEdges.size(); ++i)
        t.controls.push_back(
            {WControlKind::Label, kStatusBase + static_cast<int>(i), "", 0, 0, 20, 8, 0});
    // Added before WMDIChild::Create, because area_ has to be filled in by the time that call
    // returns and is tested.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        CreateControls();
        area_ = dynamic_cast<WPaintBox*>(GetControl(kAreaId));
        vsb_ = dynamic_cast<WScrollBar*>(GetControl(kScrollId));
        heading_ = dynamic_cast<WColumnHeading*>(GetControl(kHeadingId));
        // A failed cast is stored as null and not skipped, so index i here and in tools_ still
        // matches index i in the Shape. Later loops test for null for that reason.
        for (size_t i = 0; i < shape_.statusEdges.size(); ++i)
            status_.push_back(dynamic_cast<WLabel*>(GetControl(kStatusBase + static_cast<int>(i))));
        for (const auto& tool : shape_.tools)
            tools_.push_back(dynamic_cast<WCommandButton*>(GetControl(tool.id)));
        return false;
    });
    // The static list keeps each template alive after this call, and the heap allocation keeps its
    // address fixed when the vector reallocates.
    static std::vector<std::unique_ptr<WDialogTemplate>> templates;
    templates.push_back(std::make_unique<WDialogTemplate>(t));
    if (!WMDIChild::Create(parent, *templates.back()) || !area_) return false;
    // An absent part has height 0, so Place can add the heights up without asking which parts
    // exist.
    toolHeight_ = shape.tools.empty() ? 0 : kToolHeight;
    headingHeight_ = shape.headings.empty() ? 0 : lineHeight_ + 4;
    statusHeight_ = shape.statusEdges.empty() ? 0 : kStatusHeight;
    area_->SetName("rows");
    if (vsb_) {
        vsb_->SetName("vsb");
        vsb_->SetRange(0, 1024);
        vsb_->SetPageSize(1);
        vsb_->SetPosition(512);
        // The view gets the code and position first; then the thumb returns to the middle, which
        // leaves room to drag either way next time.
        vsb_->AddEventHandler(WEventId::Scroll, [this](WEventData& d) {
            Scrolled(static_cast<int>(d.wParam), static_cast<int>(d.lParam));
            vsb_->SetPosition(512);
            return d.wParam != 4;
        });
    }
    if (heading_) {
        heading_->SetName("heading");
        // A width of -1 would come out negative here (-7 with an 8 pixel cell), so it is raised to
        // 1 until Place works out the remaining space.
        for (size_t i = 0; i < shape.headings.size(); ++i)
            heading_->Add(static_cast<int>(i), shape.headings[i].first,
                          std::max(1, shape.headings[i].second * charWidth_ + 1));
    }
    for (size_t i = 0; i < tools_.size(); ++i)
        if (tools_[i]) {
            tools_[i]->SetToolTip(shape.tools[i].tip);
            if (!shape.tools[i].image.empty()) tools_[i]->SetImage(shape.tools[i].image);
            // The id is copied into the handler because shape belongs to the caller and may be
            // gone when the click comes.
            const int id = shape.tools[i].id;
            tools_[i]->AddEventHandler(WEventId::Click, [this, id](WEventData&) {
                Command(id);
                return true;
            });
        }
    for (WLabel* l : status_)
        if (l) l->SetFont(WFont::FromDescription("7.MS Sans Serif"));
    area_->SetFont(font_);
    area_->AddEventHandler(WEventId::Paint, [this](WEventData& d) {
        WRect r = area_->GetClientRectangle();
        d.canvas->SetFont(font_);
        d.canvas->FillRectangle(r, WColor(255, 255, 255));
        PaintRows(*d.canvas, r.w, r.h);
        return true;
    });
    area_->AddEventHandler(WEventId::KeyDown, [this](WEventData& d) {
        return KeyPressed(static_cast<int>(d.wParam), d.modifiers);
    });
    area_->AddEventHandler(WEventId::Character, [this](WEventData& d) {
        CharacterTyped(static_cast<int>(d.wParam));
        return true;
    });
    // The area takes the focus before the view hears of the click, so the keys that follow reach
    // its KeyDown and Character handlers.
    area_->AddEventHandler(WEventId::LeftButtonDown, [this](WEventData& d) {
        area_->SetFocus();
        Clicked(d.point, false);
        return true;
    });
    area_->AddEventHandler(WEventId::RightButtonDown, [this](WEventData& d) {
        Activate();
        area_->SetFocus();
        Clicked(d.point, true);
        return true;
    });
    area_->AddEventHandler(WEventId::DoubleClick, [this](WEventData& d) {
        DoubleClicked(d.point);
        return true;
    });
    // A minimized window keeps its last layout, so the view is not told of a row count for a
    // client area without room.
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        if (GetWindowState() != WWindowState::Minimized) Place();
        return false;
    });
    AddEventHandler(WEventId::Activate, [this](WEventData&) {
        Activated(true);
        return false;
    });
    AddEventHandler(WEventId::Deactivate, [this](WEventData&) {
        Activated(false);
        return false;
    });
    // Menu items go to the same Command hook as the tool buttons, so an item and a button with one
    // id do the same thing. Items with id 0 get no handler.
    if (!shape.popup.empty()) {
        popup_ = std::make_unique<WPopupMenuAccel>(shape.popup, viewResources(), false, false);
        for (WMenuItem* item : popup_->GetAllItems()) {
            const int id = item->GetID();
            if (id)
                item->AddEventHandler(WEventId::Click, [this, id](WEventData&) {
                    Command(id);
                    return true;
                });
        }
        WAcceleratorTable keys;
        if (keys.Load(shape.popup, viewResources())) SetAcceleratorTable(keys, true);
        popup_->AttachAccelerators(this);
        HookPopupHints(popup_.get());
    }
    SetMinimumTrackingSize(27 * charWidth_, 8 * lineHeight_);
    // The Size handler was added after creation, so the first layout is asked for here.
    Place();
    return true;
}

int TextRowsView::AreaWidth() const { return area_ ? area_->GetClientRectangle().w : 0; }
int TextRowsView::AreaHeight() const { return area_ ? area_->GetClientRectangle().h : 0; }

WCommandButton* TextRowsView::Tool(int id) const {
    for (WCommandButton* b : tools_)
        if (b && b->GetID() == id) return b;
    return nullptr;
}

// Lays out tools, heading, area with scroll bar, and status panes. Must run again whenever the
// client size changes, as the row and column counts come from it.
void TextRowsView::Place() {
    if (!area_) return;
    const WRect client = GetClientRectangle();
    int x = 0;
    for (WCommandButton* b : tools_) {
        if (!b) continue;
        b->SetRectangle({x, 0, toolHeight_, toolHeight_});
        x += toolHeight_;
    }
    const int bar = vsb_ ? kScrollWidth : 0;
    int y = toolHeight_;
    if (heading_) {
        heading_->SetRectangle({0, y, client.w - bar, headingHeight_});
        int used = 0;
        for (size_t i = 0; i < shape_.headings.size(); ++i) {
            int w = shape_.headings[i].second * charWidth_ + 1;
            // A negative width takes what the columns before it left over, so it belongs last.
            // With a 300 pixel client, a 15 pixel bar and 8 pixel cells, an 8 character column
            // uses 65 and the last one gets 220.
            if (shape_.headings[i].second < 0) w = std::max(1, client.w - bar - used);
            heading_->SetWidth(static_cast<int>(i), w);
            used += w;
        }
        y += headingHeight_;
    }
    const int h = std::max(1, client.h - y - statusHeight_);
    area_->SetRectangle({0, y, std::max(1, client.w - bar), h});
    if (vsb_) vsb_->SetRectangle({client.w - bar, y, bar, h});
    int left = 0;
    // Each pane starts at the right edge of the one before. Edges 200, 300, -1 in a 400 pixel
    // window give widths 200, 100, 100; at 250 pixels they give 200, 50 and the minimum of 1.
    for (size_t i = 0; i < status_.size(); ++i) {
        int right =
            shape_.statusEdges[i] < 0 ? client.w : std::min(client.w, shape_.statusEdges[i]);
        if (status_[i])
            status_[i]->SetRectangle(
                {left, client.h - statusHeight_, std::max(1, right - left), statusHeight_});
        left = right;
    }
    int columns = 0, rows = 0;
    bool partial = false;
    // Both start as pixel sizes and go through textCells with the cell size before LayoutRows
    // takes them as counts. LayoutRows comes before Repaint so that painting uses the new counts.
    columns = std::max(1, client.w - bar);
    rows = h;
    textCells(charWidth_, lineHeight_, columns, rows, partial);
    LayoutRows(rows, partial, columns);
    Repaint();
}

// A pane number outside the Shape's panes is ignored, so a view without a status bar may still
// call this.
void TextRowsView::SetStatus(int pane, const std::string& text) {
    if (pane >= 0 && pane < static_cast<int>(status_.size()) && status_[static_cast<size_t>(pane)])
        status_[static_cast<size_t>(pane)]->SetText(text);
}

std::string TextRowsView::StatusText(int pane) const {
    if (pane < 0 || pane >= static_cast<int>(status_.size()) || !status_[static_cast<size_t>(pane)])
        return std::string();
    return status_[static_cast<size_t>(pane)]->GetText();
}

void TextRowsView::Repaint() {
    if (area_) area_->Invalidate(false);
}

// The fill spans the whole area width, so a shorter text leaves nothing of a longer one behind.
void TextRowsView::PaintRow(WCanvas& canvas, int row, const std::string& text, WColor fg,
                            WColor bg) const {
    const WRect r{0, row * lineHeight_, AreaWidth(), lineHeight_};
    canvas.FillRectangle(r, bg);
    PaintText(canvas, 0, row, text, fg);
}

// Draws over whatever background is there. Column 10 with 8 pixel cells puts the third character
// at x = 96; drawing stops past the right edge, and blanks only take up their cell.
void TextRowsView::PaintText(WCanvas& canvas, int column, int row, const std::string& text,
                             WColor fg) const {
    canvas.SetTextColor(fg);
    canvas.SetBackMode(WBackMode::Transparent);
    const int width = AreaWidth();
    // Cell by cell: the font's own advance need not be a whole number of pixels.
    for (size_t i = 0; i < text.size(); ++i) {
        const int x = (column + static_cast<int>(i)) * charWidth_;
        if (x > width) break;
        if (text[i] != ' ') canvas.TextOut(x, row * lineHeight_, std::string(1, text[i]));
    }
}

void TextRowsView::PaintSeparator(WCanvas& canvas) const {
    // Centres the 4 pixel bar in its cell: 8 address digits and 8 pixel cells give x = 82, inside
    // the cell from 80 to 87.
    const int x = (targetAddressFormat.addressDigits + 2) * charWidth_ + charWidth_ / 2 - 2;
    canvas.FillRectangle({x, 0, 4, AreaHeight()}, WColor(20, 20, 120));
}

bool TextRowsView::Ask(std::string& text, const std::string& title, const std::string& question,
                       const std::string& mruKey, int first) {
    return InputBox::GetString(this, text, title, question, mruKey, first) == 1;
}

bool TextRowsView::AskAddress(unsigned& address, const std::string& mruKey) {
    return InputBox::GetAddress(this, address, mruKey, "");
}

// Left and Right count only when the caller asks, so a view can keep them for its own use.
bool TextRowsView::NavigationKey(int key, bool leftRight) {
    if (key == VK_LEFT || key == VK_RIGHT) return leftRight;
    return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP ||
           key == VK_DOWN;
}

void TextRowsView::OpenPopup(WPoint p) {
    if (popup_) popup_->Popup(area_, p);
}
