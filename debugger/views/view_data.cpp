/*
 * Shows target memory through a DataModel, with any number of such windows open at once. All views
 * are kept in one shared list in order of creation, which gives them their titles and is updated
 * by the constructor and destructor. Commands, keys and clicks change the model, which calls back
 * to set the status fields and repaint. The position is kept in two places: the profile, written
 * on closing and read in Create, and the desktop file, through SaveState and RestoreState.
 */
#include "debugger/views/view_data.h"

#include <algorithm>
#include <cstdio>

#include "common/popup_menu_accel.h"
#include "debugger/core/debugger.h"
#include "debugger/core/program_files.h"
#include "debugger/target/target_interface.h"
#include "debugger/views/view_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"

namespace {

// The popup as the connected interface allows: memory-access breakpoints only on the emulator.
void addResources(bool memoryBreakpoints) {
    // Built again for each window created, since the connection may have changed since the last
    // one.
    std::vector<WMenuEntry> items = {{"&Change", ViewData::kChange},
                                     {"&Goto", ViewData::kGoto},
                                     {"Go&to cursor", ViewData::kGotoCursor},
                                     {"&Fill", ViewData::kFill}};
    if (memoryBreakpoints) {
        items.push_back({"Break when &written", ViewData::kBreakWritten});
        items.push_back({"Break when &read", ViewData::kBreakRead});
    }
    // The four ids are consecutive and in the order of the model's format indexes: kBytes + 2 is
    // index 2, DWords. Command and CheckFormatItem both rely on this.
    items.push_back({"Format",
                     {{"&Bytes", ViewData::kBytes},
                      {"&Words", ViewData::kBytes + 1},
                      {"&DWords", ViewData::kBytes + 2},
                      {"&Floats", ViewData::kBytes + 3}}});
    items.push_back({"Load", {{"BIN file", ViewData::kLoadBin}, {"HEX file", ViewData::kLoadHex}}});
    items.push_back({"Save", {{"BIN file", ViewData::kSaveBin}, {"HEX file", ViewData::kSaveHex}}});
    items.push_back({"&Refresh", ViewData::kRefresh});
    viewResources().AddMenu("ID_ViewData_popup", std::move(items));
}

const bool registered = [] {
    DebugWindow::RegisterView(ViewSlot::Data,
                              [](Debugger*) -> DebugWindow* { return new ViewData; });
    return true;
}();

}  // namespace

std::vector<ViewData*>& ViewData::Views() {
    // A local static is constructed at first use, so the list is ready whenever a view is created.
    static std::vector<ViewData*> views;
    return views;
}

ViewData* ViewData::First() { return Views().empty() ? nullptr : Views().front(); }

// The first view is plain "Data", the next ones "Data 2", "Data 3" and so on. A view joins the
// list in its constructor, before it has a window, so those without one are skipped.
void ViewData::Renumber() {
    auto& views = Views();
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i]->IsValid())
            views[i]->SetText(i == 0 ? "Data" : "Data " + std::to_string(i + 1));
}

ViewData::ViewData() {
    (void)registered;
    windowKind = kKindData;
    updateMask = 0x8;
    Views().push_back(this);
    text_ = WTextColor::Loaded(profile, "DataText");
    cursor_ = WTextColor::Loaded(profile, "DataCursor");
    model_.changed = [this] {
        SetStatus(0, model_.StatusText());
        SetStatus(1, DataModel::FormatName(model_.FormatIndex()));
        Repaint();
    };
}

ViewData::~ViewData() {
    auto& views = Views();
    // Removed before renumbering, so the numbers close up: when the first of three goes, "Data 2"
    // becomes "Data" and "Data 3" becomes "Data 2".
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    Renumber();
}

bool ViewData::Create(WMDIParent* parent) {
    // Must come before CreateRows, which is given the popup by name.
    addResources(model_.MemoryBreakpoints());
    if (!CreateRows(parent, AddressShape("Data", 600, 300, " Data", "ID_ViewData_popup")))
        return false;
    // Placed after CreateRows because it needs the character size. With cells of 8 by 16 pixels
    // the minimum is 256 by 64.
    SetMinimumTrackingSize(32 * charWidth_, 4 * lineHeight_);
    // The two breakpoint items are absent when the interface does not offer them, so the lookup
    // may return null.
    if (WMenuItem* i = popup_->FindItem(kBreakWritten))
        i->SetHint("Set write breakpoint at address of cursor");
    if (WMenuItem* i = popup_->FindItem(kBreakRead))
        i->SetHint("Set read breakpoint at address of cursor");
    if (WMenuItem* i = popup_->FindItem(kLoadBin)) i->SetHint("Load BIN file to address");
    if (WMenuItem* i = popup_->FindItem(kLoadHex)) i->SetHint("Load HEX file");
    if (WMenuItem* i = popup_->FindItem(kSaveBin)) i->SetHint("Save to BIN file");
    if (WMenuItem* i = popup_->FindItem(kSaveHex)) i->SetHint("Save to HEX file");
    // All data views write the same two keys, so the one closed last decides where the next new
    // view starts.
    AddEventHandler(
        WEventId::Close,
        [this](WEventData&) {
            profile->SetInt("Settings", "DataAddr", static_cast<int>(model_.TopAddress()),
                            "WIN.INI");
            profile->SetInt("Settings", "DataLine", model_.CursorLine(), "WIN.INI");
            return false;
        },
        true);
    // The address was stored as a signed number; the cast brings back addresses above 0x7FFFFFFF
    // unchanged.
    model_.SetTop(static_cast<uint32_t>(profile->GetInt("Settings", "DataAddr", 0, "WIN.INI")),
                  profile->GetInt("Settings", "DataLine", 0, "WIN.INI"));
    model_.SetFormat(model_.FormatIndex());
    // The window now exists, so this call is the one that gives the new view its numbered title.
    Renumber();
    return true;
}

// Writes the top address and then the format, unlike the profile, which keeps the cursor line and
// no format. RestoreState depends on this order.
void ViewData::SaveState(FILE* desktop) {
    WriteDesktopWord(desktop, static_cast<int32_t>(model_.TopAddress()));
    WriteDesktopWord(desktop, model_.FormatIndex());
}

void ViewData::RestoreState(FILE* desktop) {
    if (!desktop) return;
    const int32_t top = ReadDesktopWord(desktop);
    const int32_t format = ReadDesktopWord(desktop);
    model_.Restore(top, format);
}

void ViewData::ChangeData(int first) {
    std::string text;
    // The prompt names the cursor's address, which is where the bytes go. If the user cancels, the
    // debugger is still asked for an update.
    if (Ask(text, "Change data", "Enter data bytes at " + addressText(model_.CursorAddress()),
            "MRUval", first))
        model_.ChangeData(text);
    else
        debugger->Update(0x802d);
}

void ViewData::Command(int id) {
    switch (id) {
    case kChange: ChangeData(); break;
    case kGoto: GotoAddress(); break;
    case kGotoCursor: model_.GotoCursor(); break;
    case kFill: Fill(); break;
    case kBreakWritten:
        // The menu leaves these items out where they are not supported, but the id can still
        // arrive here, so support is tested again.
        if (model_.MemoryBreakpoints()) model_.BreakAtCursor(0x40);
        break;
    case kBreakRead:
        if (model_.MemoryBreakpoints()) model_.BreakAtCursor(0x20);
        break;
    case kLoadBin: loadImageFile(debugger->debugInfo.get(), kImageLoadBinary, nullptr); break;
    case kLoadHex: loadImageFile(debugger->debugInfo.get(), kImageLoadHex, nullptr); break;
    case kSaveBin: saveImageFile(debugger->debugInfo.get(), kImageSaveBinary, nullptr); break;
    case kSaveHex: saveImageFile(debugger->debugInfo.get(), kImageSaveHex, nullptr); break;
    case kRefresh: Update(); break;
    default:
        // Subtracting kBytes gives the format index, 0 to 3. The menu mark is set last, from the
        // model's new format.
        if (id >= kBytes && id <= kBytes + 3) {
            model_.SetFormat(id - kBytes);
            model_.Redraw(true);
            CheckFormatItem();
        }
        break;
    }
}

void ViewData::CheckFormatItem() {
    if (!popup_) return;
    // Every item is either checked or unchecked, so the mark of the previous format disappears
    // without having to be remembered.
    for (int i = 0; i < 4; ++i)
        if (WMenuItem* item = popup_->FindItem(kBytes + i)) item->Check(i == model_.FormatIndex());
}

void ViewData::PaintRows(WCanvas& canvas, int, int) {
    const auto& lines = model_.Lines();
    for (size_t i = 0; i < lines.size(); ++i)
        PaintRow(canvas, static_cast<int>(i), lines[i], text_.foreground, text_.background);
    PaintSeparator(canvas);
    // The cursor line may lie beyond the lines at hand; it is tested before being used as an
    // index.
    if (model_.CursorShown() && model_.CursorLine() < static_cast<int>(lines.size())) {
        const int column = model_.CursorTextColumn();
        const WRect r{column * charWidth_, model_.CursorLine() * lineHeight_,
                      model_.ItemWidth() * charWidth_, lineHeight_};
        canvas.FillRectangle(r, cursor_.background);
        const std::string& line = lines[static_cast<size_t>(model_.CursorLine())];
        // The line may end before the cursor's column. The coloured block is still drawn, but
        // substr would throw for a start beyond the end.
        if (column < static_cast<int>(line.size()))
            PaintText(
                canvas, column, model_.CursorLine(),
                line.substr(static_cast<size_t>(column), static_cast<size_t>(model_.ItemWidth())),
                cursor_.foreground);
    }
}

void ViewData::LayoutRows(int rows, bool partialLastRow, int columns) {
    // A wide window is cut to the model's maximum number of columns. The model takes columns
    // before rows, the reverse of this method's order.
    model_.SetGeometry(std::min(columns, DataModel::kMaxColumns), rows, partialLastRow);
    model_.Layout();
}

bool ViewData::KeyPressed(int key, unsigned modifiers) {
    if (!NavigationKey(key, true)) return false;
    model_.OnKeyDown(key, modifiers & FSHIFT, modifiers & FCONTROL);
    return true;
}

void ViewData::Clicked(WPoint p, bool right) {
    // The model counts columns from the line's start, with the first item at column 9.
    const int prefix = model_.CursorTextColumn() - (model_.CursorColumn() - 9);
    // The prefix is derived from the cursor, whose place is known in both counts. With the cursor
    // at text column 14 and model column 12, prefix is 14 - 3 = 11, so a click at text column 20
    // becomes 20 - 11 + 9 = 18. A click on the cursor itself gives 12 again.
    model_.PlaceCursor(ColumnAt(p) - prefix + 9, RowAt(p));
    if (right) {
        // Create and RestoreState set the format without touching the menu, so the mark is brought
        // up to date before the popup opens.
        CheckFormatItem();
        OpenPopup(p);
    }
}

void ViewData::Activated(bool active) {
    // The cursor follows the window's activation, but without a live target it is left as it is.
    if (Live()) model_.ShowCursor(active, true);
}
