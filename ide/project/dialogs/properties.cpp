/*
 * Shows which include files a source's object file records and which segments it holds, as two
 * list views on the tabs of one MDI child window. ShowFile hands the two file names to the
 * includes page, whose Fill reads the object file once and fills both lists, so that page must
 * know the segments page before the first Fill. Opening a listed file is left to the main window,
 * which gets its path by a registered message. The pages reach their window through callbacks that
 * Build sets, and a small layout helper keeps their controls in place when the window is resized.
 */
#include "ide/project/dialogs/properties.h"

#include <algorithm>
#include <filesystem>

#include "common/profile.h"
#include "ide/project/ide_settings.h"
#include "platform/base/process.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/messagebox.h"

namespace project {

using K = WControlKind;
using options::FormLayout;

namespace {

// Set by the constructor, so the window made last wins. The destructor and Destroyed clear it only
// while it still points to their own window, so an older window that goes away can't wipe out a
// newer one.
Properties* current = nullptr;

constexpr int kDataHelpClose = 10523;

// Stores 1 or 0, the form in which IncludesPage::Setup reads the two check box settings back.
void setSetting(const char* key, bool on) {
    ideSettings().SetInt("Settings", key, on ? 1 : 0, "WIN.INI");
}

}  // namespace

// The page's controls follow its size: buttons keep their distance to the bottom right
// corner, check boxes to the bottom edge, and the list grows with the page.
void PropertiesPageLayout::Take(WForm& page,
                                std::initializer_list<std::pair<int, Edge>> controls) {
    // Every later move is measured from this first client area, so Take has to run while the
    // controls still stand where the form put them.
    built_ = page.GetClientRectangle();
    for (auto [id, edge] : controls)
        if (WControl* control = page.GetControl(id))
            places_.push_back({control, control->GetRectangle(), edge});
    // Returns false so that other handlers of the size event still get it. The handler holds
    // references to the layout and the page, and both must live as long as it can be called.
    page.AddEventHandler(WEventId::Size, [this, &page](WEventData&) {
        Follow(page.GetClientRectangle());
        return false;
    });
}

// Works from the built rectangles and not from the present ones, so rounding and the lower limits
// don't add up over many resizes. With a page built at 240 by 150 and now 300 by 200, dx is 60 and
// dy is 50: a corner button at 184, 130 goes to 244, 180, and a list of 228 by 118 grows to 288 by
// 168.
void PropertiesPageLayout::Follow(const WRect& client) {
    // A window without a client area, as when minimized, leaves the controls where they are.
    if (client.w <= 0 || client.h <= 0 || built_.w <= 0) return;
    const int dx = client.w - built_.w, dy = client.h - built_.h;
    for (const Place& p : places_) {
        WRect r = p.built;
        switch (p.edge) {
        case kCorner: r.x += dx; r.y += dy; break;
        case kBottom: r.y += dy; break;
        // A list built 228 wide on a page that lost 215 would come to 13, so it is held at 20;
        // zero and negative sizes can't arise.
        case kGrow: r.w = std::max(20, r.w + dx); r.h = std::max(20, r.h + dy); break;
        }
        p.control->SetRectangle(r);
    }
}

namespace {

void registerPopup() {
    // The menu goes into the program's shared resource module, so it is added for the first page
    // alone, however many pages are made later.
    static bool done = false;
    if (done) return;
    done = true;
    WResourceModule& module = WResourceModule::Program();
    module.AddMenu("ID_Includes_popup_1", {{"Open\tEnter", IncludesPage::kPopupOpen}});
}

}  // namespace

// --- Segments ---

const FormLayout& SegmentsPage::Form() const {
    static const FormLayout layout{"Segments",
                               "Segments",
                               240,
                               150,
                               {{K::CommandButton, 101, "cb_OK", "Close", 184, 130, 50, 14,
                                 kDataHelpClose, BS_DEFPUSHBUTTON | BS_CANCEL},
                                {K::ListView, 102, "segView", "", 6, 6, 228, 118}}};
    return layout;
}

void SegmentsPage::Setup() {
    using L = PropertiesPageLayout;
    layout.Take(*this, {{101, L::kCorner}, {102, L::kGrow}});
    WListView* list = List();
    // The unit is rounded down before it is multiplied: a list 409 wide gives 40, and so columns
    // of 120, 80 and 80.
    const int w = list->GetRectangle().w / 10;
    list->InsertColumn(-1, "Segment", 3 * w);
    list->InsertColumn(-1, "Size (hex)", 2 * w, 1);
    list->InsertColumn(-1, "Size (dec)", 2 * w, 1);
}

void SegmentsPage::BindEvents() {
    On(101, WEventId::Click, [this] {
        if (closeWindow) closeWindow();
    });
}

// --- Includes ---

const FormLayout& IncludesPage::Form() const {
    static const FormLayout layout{
        "Includes",
        "Includes",
        240,
        150,
        {{K::CommandButton, 102, "cb_OK", "Close", 184, 130, 50, 14, kDataHelpClose, BS_CANCEL},
         {K::CommandButton, 103, "cb_Open", "Open", 128, 130, 50, 14, 10522, BS_DEFPUSHBUTTON, 0,
          "Open the selected file for editing"},
         {K::ListView, 104, "incView", "", 6, 6, 228, 100, 10521},
         {K::CheckBox, 105, "exclude", "&Exclude system header files", 6, 110, 150, 10},
         {K::CheckBox, 106, "dups", "Remove duplicate entries", 6, 122, 110, 10}}};
    return layout;
}

void IncludesPage::Setup() {
    // Fill passes this folder on to tell system headers apart, so it has to be set before the
    // first Fill.
    systemIncludeFolder = (std::filesystem::path(platform::programFolder()) / "Include").string();
    WListView* list = List();
    // The columns take 31 parts of a 25th of the list's width, so together they are wider than the
    // list: 620 for a list of 500.
    const int w = list->GetRectangle().w / 25;
    list->InsertColumn(-1, "Name", 8 * w);
    list->InsertColumn(-1, "Size", 3 * w, 1);
    list->InsertColumn(-1, "Date", 5 * w);
    list->InsertColumn(-1, "Time", 5 * w);
    list->InsertColumn(-1, "Folder", 10 * w);
    CheckBox(105)->SetCheck(ideSettingInt("Exclude H", 1) != 0);
    CheckBox(106)->SetCheck(ideSettingInt("Duplicate H", 1) != 0);
    // Open stays off until there is a row to open; Fill and the selection handler turn it on.
    Control(103)->Enable(false);
    using L = PropertiesPageLayout;
    layout.Take(*this,
                {{102, L::kCorner}, {103, L::kCorner}, {104, L::kGrow}, {105, L::kBottom},
                 {106, L::kBottom}});
}

void IncludesPage::BindEvents() {
    On(102, WEventId::Click, [this] {
        if (closeWindow) closeWindow();
    });
    On(103, WEventId::Click, [this] { openSelected(); });
    auto selectionShown = [this] { Control(103)->Enable(List()->GetSelectedCount() > 0); };
    On(104, WEventId::Click, selectionShown);
    registerPopup();
    popup_ = std::make_unique<WPopupMenuAccel>("ID_Includes_popup_1", WResourceModule::Program(),
                                               false, false);
    if (WMenuItem* open = popup_->FindItem(kPopupOpen)) {
        open->SetHint("Open highlighted file");
        open->AddEventHandler(WEventId::Click, [this](WEventData&) {
            openSelected();
            return true;
        });
    }
    // Plain Enter opens the selected row. With Shift, Ctrl or Alt held, or for another key, false
    // lets the event go on.
    List()->AddEventHandler(WEventId::KeyDown, [this](WEventData& d) {
        if (d.wParam != VK_RETURN || d.modifiers != 0) return false;
        openSelected();
        return true;
    });
    List()->AddEventHandler(WEventId::RightButtonUp, [this, selectionShown](WEventData& d) {
        const int row = List()->HitTest(d.point);
        // The row under the pointer is selected before the menu opens, because Open works on the
        // selection. A click below the last row leaves the selection as it was.
        if (row >= 0) List()->SetSelected(row);
        selectionShown();
        popup_->Popup(List(), d.point);
        return true;
    });
    List()->AddEventHandler(WEventId::DoubleClick, [this](WEventData& d) {
        OpenRow(int(d.wParam));
        return true;
    });
    // Brings the window to the front, then returns false so that the list still gets the click and
    // selects the row.
    List()->AddEventHandler(WEventId::LeftButtonDown, [this](WEventData&) {
        if (activateWindow) activateWindow();
        return false;
    });
    On(105, WEventId::Click, [this] {
        // The choice is stored first, then the last file shown is read again, so both lists match
        // the boxes at once.
        setSetting("Exclude H", CheckBox(105)->GetCheck());
        Fill(source_, object_);
    });
    On(106, WEventId::Click, [this] {
        setSetting("Duplicate H", CheckBox(106)->GetCheck());
        Fill(source_, object_);
    });
}

void IncludesPage::openSelected() {
    const std::vector<int> rows = List()->GetSelectedRows();
    if (!rows.empty()) OpenRow(rows.front());
}

void IncludesPage::OpenRow(int row) {
    WListView* list = List();
    if (row < 0 || row >= list->GetRowCount() || !list->IsEnabled()) return;
    // The row carries its index into paths_. The "Not available" row carries -1, which turns into
    // the largest size_t and so fails the range check below.
    const auto index = std::size_t(list->GetUserData(row));
    if (index >= paths_.size() || mainWindow == nullptr) return;
    // The message carries a bare pointer into paths_, which the next Fill clears, so the receiver
    // must be done with it, or have copied the text, before the call returns.
    mainWindow->SendMessage(platform::registerWindowMessage("CMDopenFile"),
                            reinterpret_cast<intptr_t>(paths_[index].c_str()), 0);
}

void IncludesPage::Fill(const std::string& source, const std::string& object) {
    // The check box handlers pass source_ and object_ themselves, so these can be
    // self-assignments, which std::string allows.
    source_ = source;
    object_ = object;
    WListView* list = List();
    WListView* segmentList = segments ? segments->List() : nullptr;
    // Painting stays off until the list is complete. There is no return between here and the call
    // that turns it on again, and a new one would leave the list frozen.
    list->SetPainting(false);
    list->DeleteAll();
    paths_.clear();
    if (segmentList) segmentList->DeleteAll();

    const FileProperties read = ReadFileProperties(
        source, object, systemIncludeFolder, CheckBox(105)->GetCheck(), CheckBox(106)->GetCheck());
    // An error doesn't end the fill: the rows that did come back, if there are some, are still
    // shown.
    if (!read.error.empty()) WMessageBox::Show(this, read.error, "", MB_OK | MB_ICONSTOP);
    for (const IncludeRow& r : read.includes) {
        // The size before the push is the index the path is about to get: 0 for the first row, 1
        // for the second.
        const int row = list->AddRow(r.name, intptr_t(paths_.size()));
        paths_.push_back(r.path);
        list->SetCellText(row, 1, r.size);
        list->SetCellText(row, 2, r.date);
        list->SetCellText(row, 3, r.time);
        list->SetCellText(row, 4, r.folder);
    }
    if (segmentList) {
        for (const SegmentRow& s : read.segments) {
            const int row = segmentList->AddRow(s.name);
            segmentList->SetCellText(row, 1, s.hex);
            segmentList->SetCellText(row, 2, s.dec);
        }
        // An earlier file without segments may have left the list disabled, so it is enabled
        // before the rows are counted.
        segmentList->Enable(true);
        if (segmentList->GetRowCount() == 0) {
            segmentList->AddRow("Not available");
            segmentList->Enable(false);
        }
    }
    // Taken before the placeholder row is added, which would otherwise count as an include file.
    const bool rows = list->GetRowCount() > 0;
    list->Enable(rows);
    Control(106)->Enable(rows);
    if (rows) list->SetSelected(0);
    if (source.empty() || !rows) {
        list->AddRow("Not available", -1);
        list->Enable(false);
        Control(106)->Enable(false);
        Control(103)->Enable(false);
    } else {
        Control(103)->Enable(true);
    }
    list->SetPainting(true);
    // Without system headers the box gets the form's own text back and is disabled. Otherwise the
    // text carries the count: 1 gives "Exclude 1 system header file", 3 gives "Exclude 3 system
    // header files".
    if (read.systemHeaders == 0) {
        Control(105)->SetText(Form().Find(105)->text);
        Control(105)->Enable(false);
    } else {
        Control(105)->SetText("Exclude " + std::to_string(read.systemHeaders) +
                              " system header file" + (read.systemHeaders > 1 ? "s" : ""));
        Control(105)->Enable(true);
    }
}

// --- Properties ---

Properties::Properties() {
    current = this;
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        if (WMDIParent* frame = GetFrame()) frame->PostUserEvent(reinterpret_cast<intptr_t>(this));
        return false;
    });
    AddEventHandler(WEventId::User, [this](WEventData&) {
        Close();
        return true;
    });
}

Properties::~Properties() {
    if (current == this) current = nullptr;
}

Properties* Properties::Current() { return current; }

const FormLayout& Properties::Form() const {
    static const FormLayout layout{"Properties",
                               "Properties",
                               256,
                               196,
                               {{K::TabControl, 101, "tabctrl_1", "", 2, 2, 252, 192}}};
    return layout;
}

bool Properties::Create(WMDIParent* parent) {
    Form().Register();
    return WMDIChild::Create(parent, Form().Resource());
}

void Properties::Build() {
    BuildControls();
    ApplySpec();
    // Posted, not called: the window closes from its own User event, after the button's click
    // handler has returned, and not while a child's handler is still running.
    auto close = [this] { PostUserEvent(); };
    includes.closeWindow = segments.closeWindow = close;
    includes.activateWindow = [this] { Activate(); };
    includes.mainWindow = GetFrame();
    includes.segments = &segments;
    includes.Create(this, nullptr);
    segments.Create(this, nullptr);
    if (WTabControl* tabs = Tabs(101)) {
        tabs->Add(0, "Includes");
        tabs->Add(1, "Segments");
        tabs->SetWindow(0, &includes);
        tabs->SetWindow(1, &segments);
        tabs->SetTabSize(96);
    }
    if (options::ThemedControls()) SetHeight(GetHeight() + options::kThemedExtraHeight);
    // The tabs fill the window inside their margin, and the pages follow them.
    auto fill = [this] {
        WControl* tabs = GetControl(101);
        const WRect client = GetClientRectangle();
        if (!tabs || client.w <= 0 || client.h <= 0) return;
        // The left edge of the tab control serves as the margin on all four sides: at x = 4 a
        // client width of 512 gives tabs 504 wide.
        const int margin = std::max(0, tabs->GetRectangle().x);
        tabs->SetRectangle({margin, margin, std::max(40, client.w - 2 * margin),
                            std::max(40, client.h - 2 * margin)});
    };
    AddEventHandler(WEventId::Size, [fill](WEventData&) {
        fill();
        return false;
    });
    // The size handler sees only later changes, so the size the window already has is applied once
    // by hand.
    fill();
    if (WMDIParent* frame = GetFrame())
        frame->SendMessage(platform::registerWindowMessage("CMDregisterChildWindow"), 0,
                           reinterpret_cast<intptr_t>(this));
}

// The object can outlive its window, so Current stops returning it here and not only in the
// destructor.
void Properties::Destroyed() {
    includes.Destroy();
    segments.Destroy();
    DeleteOwnedControls();
    if (current == this) current = nullptr;
}

void Properties::ShowFile(const std::string& source, const std::string& object, bool activate) {
    source_ = source;
    SetText("Properties: " + source);
    includes.Fill(source, object);
    if (activate) Activate();
}

}  // namespace project
