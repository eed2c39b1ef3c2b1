/*
 * Shows the locate model as two lists, the unlocated modules on the left and the located sequence
 * on the right, and turns clicks, keys, popups and drags into model operations. Most actions take
 * the same round trip: readSelection copies the lists' selection into the model, the model changes
 * its state, and Refresh rebuilds both lists and the buttons from it. The model never touches a
 * control; what it needs from the screen goes through hooks that Setup installs before the model
 * opens the record. The small import dialog at the end serves one of those hooks.
 */
#include "ide/options/link_locate_dialog.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

#include "editor/editor_window.h"
#include "ide/options/link_segment.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menu.h"

namespace options {

namespace {

using K = WControlKind;

// A segment: a bar of memory; a module: a page; the first and the last row: an arrow into and
// out of the sequence.
void paintSegment(WCanvas& c) {
    // The fill goes first so that the darker outline drawn over the same rectangle stays visible.
    c.FillRectangle({2, 4, 12, 8}, WColor(96, 144, 208));
    c.DrawRectangle({2, 4, 12, 8}, WColor(32, 64, 128));
}
void paintModule(WCanvas& c) {
    c.FillRectangle({4, 1, 8, 14}, WColor(255, 255, 255));
    c.DrawRectangle({4, 1, 8, 14}, WColor(64, 64, 64));
    for (int y : {4, 7, 10}) c.DrawLine({6, y}, {10, y}, WColor(128, 128, 128));
}
// The first row: an arrow down into the sequence; the last: the arrow's shaft ends on a bar.
void paintArrow(WCanvas& c, bool first) {
    // The first row's shaft covers y 1 to 8 and the head starts at y 9, each line one pixel
    // shorter at both sides: from 3..12 for i = 0 down to 7..8 for i = 4, the width of the shaft.
    // The last row's shaft reaches y 10 and meets the bar at y 11.
    const WColor green(0, 144, 48);
    c.FillRectangle({7, 1, 2, first ? 8 : 10}, green);
    if (first)
        for (int i = 0; i < 5; ++i) c.DrawLine({3 + i, 9 + i}, {12 - i, 9 + i}, green);
    else
        c.FillRectangle({3, 11, 10, 3}, green);
}

}  // namespace

// The images are painted on the first call and shared by later ones. Their order must match
// LocateModel::Image, because Refresh passes the numbers from RowImages straight on as indexes
// into this list.
const std::vector<const WCanvas*>& LinkLocate::RowImageList() {
    // Owns the canvases for the life of the program, while the second vector holds plain pointers
    // to them. Each canvas is a separate heap object, so the pointers stay valid when this vector
    // grows.
    static std::vector<std::unique_ptr<WCanvas>> owned;
    static std::vector<const WCanvas*> images;
    if (images.empty()) {
        const std::function<void(WCanvas&)> painters[] = {
            paintSegment, paintModule, [](WCanvas& c) { paintArrow(c, true); },
            [](WCanvas& c) { paintArrow(c, false); }};
        for (const auto& paint : painters) {
            auto canvas = std::make_unique<WCanvas>(16, 16);
            // The white ground covers the whole canvas, since the painters fill only their own
            // shapes.
            canvas->FillRectangle({0, 0, 16, 16}, WColor(255, 255, 255));
            paint(*canvas);
            images.push_back(canvas.get());
            owned.push_back(std::move(canvas));
        }
    }
    return images;
}

const FormLayout& LinkLocate::Form() const {
    // Built once and returned by reference. A single ampersand in a caption marks the access key,
    // so the doubled one in the second label shows as one.
    static const FormLayout layout{
        "LinkLocate",
        "Locate program output segments and modules",
        465,
        267,
        {
            {K::Label, 104, "label_1", "Available program modules", 10, 5, 130, 10},
            {K::Label, 105, "label_2", "Segment && module location for linked output", 200, 5, 200,
             8},
            {K::ListBox, 106, "modules", "", 10, 15, 135, 220, 10501, LBS_EXTENDEDSEL},
            {K::ListView, 107, "located", "", 200, 15, 256, 220, 10509, LBS_EXTENDEDSEL},
            {K::CommandButton, 108, "Right", ">>", 160, 81, 25, 34, 10502, 0, 0,
             "Move selected module to right located window"},
            {K::CommandButton, 109, "Left", "<<", 160, 135, 25, 35, 10503, 0, 0,
             "Move selected located module to left"},
            {K::CommandButton, 110, "Up", "Up", 200, 240, 26, 20, 10506, 0, 0,
             "Move selected located module or segment up"},
            {K::CommandButton, 111, "Down", "Down", 235, 240, 26, 20, 10507, 0, 0,
             "Move selected located module or segment down"},
            {K::CommandButton, 112, "Define", "  &Define Segment", 275, 240, 60, 21, 10508, 0, 0,
             "Define a new segment at selected position"},
            {K::CommandButton, 113, "import", "Import LINK", 10, 245, 60, 15, 10504},
            {K::CommandButton, 117, "ExportLINK", "Export LINK", 80, 245, 60, 15},
            {K::CommandButton, 114, "OkButton", "OK", 345, 245, 50, 15, kHelpOk, BS_DEFPUSHBUTTON},
            {K::CommandButton, 115, "CancelButton", "Cancel", 405, 245, 50, 15, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

void LinkLocate::Setup() {
    // The window can't become narrower than it opened, but its height may shrink to seven
    // twelfths: an opening height of 240 allows 140.
    SetMinimumTrackingSize(GetRectangle().w, GetRectangle().h * 7 / 12);
    // The owners and hooks must be in place before model.Setup below, which can already put up
    // message boxes.
    model.owner = this;
    model.parentOwner = Owner();
    model.editSegment = [this](project::FDX& segment, const std::vector<std::string>& previous,
                               const std::vector<std::string>& all) {
        // The names go in before Create. The hook reports true only when the dialog could be
        // created and ended with 1, so a failed creation counts as a cancel.
        LinkSegment dialog;
        dialog.SetSegmentNames(previous, all);
        return dialog.Create(this, &segment) && dialog.GetReturnValue() == 1;
    };
    model.askImportChoice = [this](std::uint32_t& choice) {
        LinkLocateImport dialog;
        return dialog.Create(this, &choice) && dialog.GetReturnValue() == 1;
    };
    // The two file hooks capture this by value because they are called long after Setup has
    // returned.
    const std::string filter = "LINK file (*.link);;All files (*)";
    model.askImportFile = [this, filter](const std::string& name) {
        return WCommonDialogs::OpenFile(this, "Import LINK file", filter, name);
    };
    model.askExportFile = [this, filter](const std::string& name) {
        return WCommonDialogs::SaveFile(this, "Export LINK file", filter, name);
    };
    // The owner asks the main window for the editor of the file (opened, or new and empty).
    model.showInEditor = [this](const std::string& file, const std::string& text) {
        WWindow* owner = Owner();
        if (owner == nullptr) return;
        // The message carries the path as a raw pointer, good only while the synchronous send
        // lasts, and the owner's answer is taken as the editor's address. Zero means there is no
        // editor, and the text is then dropped quietly.
        auto* editor = reinterpret_cast<Editor*>(
            owner->SendMessage(platform::registerWindowMessage("CMDopenFileOrvane"),
                               reinterpret_cast<intptr_t>(file.c_str()), 0));
        if (editor == nullptr) return;
        // Old content is cleared first, so an editor that already shows the file ends up with the
        // new linker text alone.
        editor->Clear(true);
        editor->SetEditText(text, true);
    };
    WListView* located = Located();
    located->SetImageList(RowImageList());
    // The four widths add up to the list's width less 4, whatever the division drops: for 256 they
    // are 126, 44, 41 and 41, together 252.
    const int width = located->GetRectangle().w;
    located->InsertColumn(-1, "Segment/Module", width - 3 * (width / 6) - 4);
    located->InsertColumn(-1, "Class", width / 6 + 2);
    located->InsertColumn(-1, "Logical", width / 6 - 1);
    located->InsertColumn(-1, "Physical", width / 6 - 1);
    // Fills the model that Refresh reads on the next line, so the two can't be swapped.
    model.Setup(record);
    Refresh();
    // Shares of a change of the dialog's size: left, top, width, height.
    const std::tuple<int, int, int, int, int> shares[] = {
        {kModules, 0, 0, 0, 100}, {kLocated, 0, 0, 100, 100}, {kRight, 0, 50, 0, 0},
        {kLeft, 0, 50, 0, 0},     {kUp, 0, 100, 0, 0},        {kDown, 0, 100, 0, 0},
        {kDefine, 0, 100, 0, 0},  {kImport, 0, 100, 0, 0},    {kExport, 0, 100, 0, 0},
        {kOk, 100, 100, 0, 0},    {kCancel, 100, 100, 0, 0}};
    // The client size and the control rectangles taken here are the fixed base for followSize.
    // They must be recorded before the Size handler is added.
    builtClient_ = GetClientRectangle();
    for (const auto& [id, left, top, w, h] : shares)
        if (WControl* control = Control(id))
            places_.push_back({id, control->GetRectangle(), left, top, w, h});
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        followSize();
        return false;
    });
}

// Each control is placed from its built rectangle plus a share of the total change, not from where
// it stands now, so rounding doesn't add up over many resizes.
void LinkLocate::followSize() {
    const WRect client = GetClientRectangle();
    // An empty client area, as in a minimized window, leaves the controls where they are instead
    // of squeezing them to their smallest size.
    if (client.w <= 0 || client.h <= 0 || builtClient_.w <= 0) return;
    const int dx = client.w - builtClient_.w, dy = client.h - builtClient_.h;
    for (const Place& p : places_) {
        WRect r = p.built;
        // With the client 100 wider and 40 lower in height than built, the located list gains 100
        // in width and loses 40 in height, the >> button moves up 20, and OK moves right 100 and
        // up 40.
        r.x += dx * p.left / 100;
        r.y += dy * p.top / 100;
        // Neither dimension goes below 20, however small the window gets.
        r.w = std::max(20, r.w + dx * p.width / 100);
        r.h = std::max(20, r.h + dy * p.height / 100);
        if (WControl* control = Control(p.id)) control->SetRectangle(r);
    }
    // The first column takes what the other three leave.
    WListView* located = Located();
    int others = 0;
    for (int column = 1; column < located->GetColumnCount(); ++column)
        others += located->GetColumnWidth(column);
    // The same margin of 4 as in Setup: a client width of 300 with 126 in the other columns gives
    // 170. Below 40 the column stops shrinking.
    located->SetColumnWidth(0, std::max(40, located->GetClientRectangle().w - others - 4));
}

// Rebuilds both lists from the model, dropping what they held. Any selection the user made must
// have reached the model through readSelection before this, or it is lost.
void LinkLocate::Refresh() {
    // Clearing and filling the lists can raise Select events. The flag makes readSelection ignore
    // them, so a half-built list can't overwrite the model's selection.
    refreshing_ = true;
    WListBox* modules = ListBox(kModules);
    modules->Clear();
    // Items are added in the model's order, because readSelection later hands list positions back
    // as model indexes. Sorting the list would make actions hit the wrong modules.
    for (const auto& module : model.Modules()) modules->Add(module.text);
    const auto selectedModules = model.SelectedModules();
    if (!selectedModules.empty()) modules->SetSelected(selectedModules.front());
    WListView* located = Located();
    // Painting stays off until the rows, images and selection are complete. A return added in
    // between would leave the list unpainted.
    located->SetPainting(false);
    located->DeleteAll();
    for (const auto& row : model.Rows()) {
        const int at = located->AddRow(row.texts[0]);
        for (int column = 1; column < 4; ++column)
            located->SetCellText(at, column, row.texts[column]);
    }
    const std::vector<int> images = model.RowImages();
    for (std::size_t row = 0; row < images.size(); ++row)
        located->SetRowImage(int(row), images[row]);
    // Removes whatever selection the refilled list may have, so that just the model's rows are
    // selected.
    located->ClearSelection();
    for (int row : model.SelectedRows()) located->SetSelected(row);
    located->SetPainting(true);
    const LocateModel::Controls controls = model.UpdateControls();
    // One flag drives three controls: the >> button disappears while the modules list and its
    // title are only greyed. Export is likewise disabled, not hidden.
    Control(kRight)->Show(controls.right);
    modules->Enable(controls.right);
    Control(kModulesLabel)->Enable(controls.right);
    Control(kLeft)->Show(controls.left);
    Control(kUp)->Show(controls.upDown);
    Control(kDown)->Show(controls.upDown);
    Control(kExport)->Enable(controls.exportLink);
    refreshing_ = false;
}

// Copies the selection of both lists into the model. The model's operations take no selection of
// their own as arguments, so handlers call this before them.
void LinkLocate::readSelection() {
    if (refreshing_) return;
    std::vector<int> modules;
    const std::vector<int> rows = Located()->GetSelectedRows();
    WListBox* list = ListBox(kModules);
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->IsSelected(i)) modules.push_back(i);
    model.SelectRows(rows);
    model.SelectModules(modules);
}

void LinkLocate::BindEvents() {
    // Makes a click handler from a model operation without arguments: selection in, operation,
    // lists rebuilt. The member pointer is captured by value, so the handler outlives this
    // function.
    auto run = [this](void (LocateModel::*operation)()) {
        return [this, operation] {
            readSelection();
            (model.*operation)();
            Refresh();
        };
    };
    On(kRight, WEventId::Click, run(&LocateModel::LocateSelected));
    // Written out because UnlocateSelected takes an argument and doesn't fit run; true is its ask
    // flag.
    On(kLeft, WEventId::Click, [this] {
        readSelection();
        model.UnlocateSelected(true);
        Refresh();
    });
    On(kUp, WEventId::Click, run(&LocateModel::MoveUp));
    On(kDown, WEventId::Click, run(&LocateModel::MoveDown));
    On(kDefine, WEventId::Click, run(&LocateModel::DefineSegment));
    On(kImport, WEventId::Click, run(&LocateModel::ImportLinkFile));
    // Only the selection is passed on here. A Refresh would rebuild the list in the middle of its
    // own event.
    for (int id : {kModules, kLocated})
        Control(id)->AddEventHandler(WEventId::Select, [this](WEventData&) {
            readSelection();
            return false;
        });
    Control(kModules)->AddEventHandler(WEventId::DoubleClick, [this, run](WEventData&) {
        run (&LocateModel::LocateSelected)();
        return true;
    });
    Control(kLocated)->AddEventHandler(WEventId::DoubleClick, [this, run](WEventData&) {
        run (&LocateModel::EditSegment)();
        return true;
    });
    bindDragAndDrop();
    // The lists' popups, and their keys on the whole form: Ctrl+L locates, Ctrl+E edits a
    // segment, Ctrl+U unlocates.
    auto popup = [this](int list) {
        WPopupMenu menu;
        if (list == kModules) {
            if (model.Modules().empty()) return;
            menu.Append("&Locate\tCtrl+L", kLocateCommand);
        } else {
            // The items depend on the model's selection, which is why the right-button handler
            // reads the selection before it calls this.
            const auto items = model.PopupItems();
            if (items.empty()) return;
            // The item's text decides its key and command. Anything other than the two exact texts
            // becomes the delete command, so a new or reworded item in PopupItems needs a case
            // here too.
            for (const std::string& item : items)
                menu.Append(item == "&Edit segment" ? item + "\tCtrl+E"
                            : item == "&Unlocate"   ? item + "\tCtrl+U"
                                                    : item,
                            item == "&Edit segment" ? kEditCommand
                            : item == "&Unlocate"   ? kUnlocateCommand
                                                    : kDeleteCommand);
        }
        // The menu opens at the middle of the list, not at the mouse: a list at 200, 15 sized 256
        // by 220 puts it at 328, 125.
        const WRect at = Control(list)->GetRectangle();
        if (WMenuItem* item = menu.Popup(this, {at.x + at.w / 2, at.y + at.h / 2}))
            RunCommand(item->GetID());
    };
    for (int list : {kModules, kLocated})
        Control(list)->AddEventHandler(WEventId::RightButtonUp, [this, list, popup](WEventData&) {
            readSelection();
            popup(list);
            return true;
        });
    SetAcceleratorTable(WAcceleratorTable({{'L', FCONTROL, kLocateCommand},
                                           {'E', FCONTROL, kEditCommand},
                                           {'U', FCONTROL, kUnlocateCommand}}));
    AddEventHandler(WEventId::Command, [this](WEventData& d) {
        // The low word holds the command id; the high word carries other information and must be
        // masked off.
        const int command = static_cast<int>(d.wParam & 0xFFFF);
        // The test needs kLocateCommand to be the lowest and kDeleteCommand the highest of the
        // four ids. Commands outside that range are left to others.
        if (command < kLocateCommand || command > kDeleteCommand) return false;
        RunCommand(command);
        return true;
    });
    On(kExport, WEventId::Click, [this] {
        WPopupMenu popup;
        popup.Append("&Copy linker options to clipboard", kToClipboard);
        popup.Append("Copy linker options to editor", kToEditor);
        popup.Append("Save linker options to file", kToFile);
        if (WMenuItem* item = popup.Popup(this, {GetControl(kExport)->GetRectangle().x,
                                                 GetControl(kExport)->GetRectangle().y}))
            RunExport(item->GetID());
    });
    // Before the pattern's Cancel ends the dialog.
    Button(kCancel)->AddEventHandler(
        WEventId::Click,
        [this](WEventData&) {
            Cancelled();
            return false;
        },
        true);
}

// Modules dragged onto the located list are located after the row they are dropped on; located
// rows dragged onto the modules list have their modules unlocated. Rows dropped on the located
// list itself stay where they were (Up and Down reorder).
void LinkLocate::bindDragAndDrop() {
    WControl* modules = Control(kModules);
    WListView* located = Located();
    // The tags name the source of a drag: "LB" for the modules list, "LV" for the located list.
    // The drop handlers compare against the same strings.
    modules->SetDragTag("LB");
    modules->AcceptDragTags({"LV"});
    located->SetDragTag("LV");
    located->AcceptDragTags({"LV", "LB"});
    located->AddEventHandler(WEventId::BeginDrag, [this](WEventData&) {
        // Remembers the rows as they were selected when the drag began. They are row positions, so
        // they hold only as long as the located list isn't rebuilt before the drop.
        draggedRows_ = Located()->GetSelectedRows();
        return true;
    });
    located->AddEventHandler(WEventId::DropItems, [this](WEventData& d) {
        // lParam points to the source's tag. A drop of the located list's own rows is accepted but
        // changes nothing.
        if (*reinterpret_cast<const std::string*>(d.lParam) != "LB") return true;
        readSelection();
        // The modules to locate come from the selection just read; only the target row is passed.
        // It has to be found before Refresh replaces the rows.
        model.DropOnLocated(Located()->HitTest(d.point));
        Refresh();
        return true;
    });
    modules->AddEventHandler(WEventId::DropItems, [this](WEventData& d) {
        if (*reinterpret_cast<const std::string*>(d.lParam) != "LV") return true;
        readSelection();
        model.DropOnModules(draggedRows_);
        Refresh();
        return true;
    });
}

// Popup choices and accelerator keys both end here. A key can arrive with any selection or none,
// so the selection is read again.
void LinkLocate::RunCommand(int command) {
    readSelection();
    switch (command) {
    case kLocateCommand: model.LocateSelected(); break;
    case kEditCommand: model.EditSegment(); break;
    // Deleting a segment and unlocating a module are the same model operation, which works on the
    // selected rows.
    case kUnlocateCommand:
    case kDeleteCommand: model.UnlocateSelected(true); break;
    // An unknown id leaves without rebuilding the lists.
    default: return;
    }
    Refresh();
}

// Sends the linker text to the chosen target; an id that matches none does nothing. The lists
// aren't rebuilt afterwards, unlike in RunCommand.
void LinkLocate::RunExport(int command) {
    readSelection();
    if (command == kToClipboard) model.CopyToClipboard();
    if (command == kToEditor) model.CopyToEditor();
    if (command == kToFile) model.ExportLinkFile();
}

bool LinkLocate::FinalCheck() {
    model.OnOk();
    return false;
}

void LinkLocate::Cancelled() { model.OnCancel(); }

const FormLayout& LinkLocateImport::Form() const {
    // WS_GROUP on the first option button starts the group that the second one belongs to, so the
    // two exclude each other.
    static const FormLayout layout{
        "LinkLocateImport",
        "Importing modules",
        218,
        135,
        {
            {K::GroupBox, 101, "groupb_1", " If imported modules can't be matched in project ... ",
             10, 10, 200, 100},
            {K::OptionButton, 102, "showNoMatch", "Show me the names that do not match.", 18, 24,
             184, 10, 10541, WS_GROUP},
            {K::OptionButton, 103, "noPrompts", "Process the modules without telling me.", 18, 38,
             184, 10, 10542},
            {K::Label, 106, "label_1",
             "Matching is done using the base file name from the LNK response and base name of "
             "the project file.  Matched names will appear in the Segment and Module Location "
             "listing.  Unmatched names will appear in the Available Modules listing.",
             18, 54, 184, 50},
            {K::CommandButton, 104, "OkButton", "OK", 100, 115, 50, 14, kHelpOk, BS_DEFPUSHBUTTON},
            {K::CommandButton, 105, "CancelButton", "Cancel", 160, 115, 50, 14, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

// Both buttons work on the caller's variable, each with its own value, and these must agree with
// askImportChoice: 0 shows the unmatched names, 1 stays silent. The variable has to outlive the
// dialog.
void LinkLocateImport::Bind(std::uint32_t& choice) {
    OptionButton(kShowNoMatch)->SetDataSource(&choice, 0);
    OptionButton(kNoPrompts)->SetDataSource(&choice, 1);
}

}  // namespace options
