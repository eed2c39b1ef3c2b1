/*
 * Edits one segment record in a dialog and refuses to close it on bad input. SetSegmentNames has
 * to run before the dialog is set up, since Setup fills the source list from those names and
 * OnOkCheck tests new names against them. Clicks and address changes lead to UpdateAddressFields,
 * which decides what the placement choices leave usable and then calls UpdateBankFields for the
 * class and bank controls. On OK, OnOkCheck reads the controls and holds the source name, and
 * FinalCheck puts that name into the record. Both checks return true to refuse.
 */
#include "ide/options/link_segment.h"

#include <algorithm>
#include <cctype>

#include "ide/options/link_locate.h"
#include "common/number.h"
#include "ide/options/strings.h"
#include "platform/ui/messagebox.h"

namespace options {

namespace {

using K = WControlKind;

// One static layout serves all dialogs of this kind. Its ids have to agree with the Id enum of
// LinkSegment, which is how the other methods find the controls.
const FormLayout& segmentForm() {
    static const FormLayout layout{
        "LinkSegment",
        "Define Brantel Segment",
        334,
        230,
        {
            {K::Label, 103, "label_1", "&Segment name: ", 10, 12, 62, 8},
            {K::TextBox, 101, "segment", "", 75, 10, 90, 12, 10901, ES_UPPERCASE, 32},
            {K::Label, 105, "label_10", "All inputs default to hex.", 75, 24, 100, 8},
            {K::CheckBox, 102, "follow", "Follow previous segment", 180, 5, 140, 10, 10902},
            {K::CheckBox, 104, "precede", "Precede following segment", 180, 18, 140, 10, 10903},
            {K::GroupBox, 106, "groupb_1", " Segment addresses ", 10, 35, 160, 75},
            {K::Label, 107, "label_2", "Logical start address: ", 16, 49, 84, 8},
            {K::TextBox, 108, "start", "", 104, 47, 60, 12, 10904, ES_UPPERCASE, 12, nullptr, true},
            {K::Label, 109, "label_3", "Physical start address: ", 16, 64, 84, 8},
            {K::TextBox, 110, "at", "", 104, 62, 60, 12, 10905, ES_UPPERCASE, 12, nullptr, true},
            {K::Label, 111, "label_4", "Executes at address: ", 16, 79, 84, 8},
            {K::TextBox, 112, "runat", "", 104, 77, 60, 12, 10906, ES_UPPERCASE, 12, nullptr, true},
            {K::Label, 113, "physEnd_l", "Physical end address:", 16, 94, 84, 8},
            {K::TextBox, 114, "endAddr", "", 104, 92, 60, 12, 10907, ES_UPPERCASE, 12, nullptr,
             true},
            {K::GroupBox, 115, "groupb_2", " Link time segment definition ", 180, 35, 145, 65},
            {K::CheckBox, 116, "alias", "Moved out of a previous segment", 186, 47, 134, 10, 10918},
            {K::CheckBox, 117, "copy", "Copied from a previous segment", 186, 60, 134, 10, 10919},
            {K::ComboBox, 118, "aliasOrCopy", "", 186, 76, 130, 80, 10920,
             CBS_DROPDOWNLIST | WS_DISABLED, 32},
            {K::GroupBox, 119, "groupb_5", " Segment specifiers ", 180, 105, 145, 94},
            {K::Label, 120, "align_l", "Alignment", 186, 119, 70, 8},
            {K::TextBox, 121, "align", "", 260, 117, 58, 12, 10921, ES_UPPERCASE, 12, nullptr,
             true},
            {K::Label, 122, "label_6", "Maximum size", 186, 134, 70, 8},
            {K::TextBox, 123, "maxsize", "", 260, 132, 58, 12, 10922, ES_UPPERCASE, 12, nullptr,
             true},
            {K::Label, 124, "label_7", "Maximum end addr", 186, 149, 70, 8},
            {K::TextBox, 125, "maxendat", "", 260, 147, 58, 12, 10923, ES_UPPERCASE, 12, nullptr,
             true},
            {K::Label, 126, "label_8", "Group (decimal)", 186, 164, 70, 8},
            {K::TextBox, 127, "group", "", 260, 162, 58, 12, 10924, 0, 12, nullptr, true},
            {K::Label, 128, "bank_l", "Manual bank no.", 186, 179, 70, 8},
            {K::TextBox, 129, "bank", "", 260, 177, 58, 12, 10925, WS_DISABLED, 12, nullptr, true},
            {K::GroupBox, 130, "groupb_3", " Segment class ", 10, 115, 160, 55},
            {K::OptionButton, 131, "code", "Code", 16, 126, 70, 10, 10908, WS_GROUP},
            {K::OptionButton, 132, "banked", "Banked", 90, 126, 70, 10, 10911},
            {K::OptionButton, 133, "farcode", "Far code", 16, 137, 70, 10, 10926},
            {K::OptionButton, 134, "overlay", "Overlaid", 90, 137, 70, 10, 10912},
            {K::OptionButton, 135, "data", "Data", 16, 148, 70, 10, 10909},
            {K::OptionButton, 136, "common", "Common", 90, 148, 70, 10, 10913},
            {K::OptionButton, 137, "stack", "Stack", 16, 159, 70, 10, 10910},
            {K::GroupBox, 138, "groupb_4", " Segment qualifiers ", 10, 175, 160, 45},
            {K::CheckBox, 139, "exclude", "Excluded", 16, 188, 70, 10, 10914},
            {K::CheckBox, 140, "next", "Next address", 90, 188, 76, 10, 10916},
            {K::CheckBox, 141, "overlap", "Overlapped", 16, 202, 70, 10, 10915},
            {K::CheckBox, 142, "samebank", "Same bank", 90, 202, 76, 10, 10917, WS_DISABLED},
            {K::CommandButton, 143, "OkButton", "OK", 215, 206, 50, 16, kHelpOk, BS_DEFPUSHBUTTON},
            {K::CommandButton, 144, "CancelButton", "Cancel", 275, 206, 50, 16, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

// A control that does not exist counts as unchecked.
bool checked(WCheckBox* box) { return box && box->GetCheck(); }

}  // namespace

const FormLayout& LinkSegment::Form() const { return segmentForm(); }

void LinkSegment::SetDefaults(project::FDX& segment) { SetSegmentDefaults(segment); }

// Both lists are copied, so the caller's vectors need not outlive the dialog.
void LinkSegment::SetSegmentNames(const std::vector<std::string>& previous,
                                  const std::vector<std::string>& all) {
    previousNames_ = previous;
    allNames_ = all;
}

void LinkSegment::Bind(project::FDX& r) {
    TextBox(kSegment)->SetDataSource(&r.segment);
    CheckBox(kFollow)->SetDataSource(&r.follow);
    CheckBox(kPrecede)->SetDataSource(&r.precede);
    // The numeric boxes are bound to string fields: the record keeps the text of an address, and
    // an empty string can mean "not given".
    const std::pair<int, std::string*> numbers[] = {
        {kStart, &r.start},       {kAt, &r.at},       {kRunat, &r.runat},
        {kEndAddr, &r.endAddr},   {kAlign, &r.align}, {kMaxsize, &r.maxsize},
        {kMaxendat, &r.maxendat}, {kGroup, &r.group}, {kBank, &r.bank}};
    for (const auto& [id, field] : numbers) NumberBox(id)->SetDataSource(field);
    CheckBox(kAlias)->SetDataSource(&r.alias);
    CheckBox(kCopy)->SetDataSource(&r.copy);
    // The seven buttons share one field, and each stands for a fixed number in it. The numbers do
    // not follow the order on the form; they match the positions in the kinds table of
    // link_text.cpp, so that an imported segment shows the right class here.
    const std::pair<int, std::uint32_t> classes[] = {{kCode, 0},    {kBanked, 3}, {kFarcode, 6},
                                                     {kOverlay, 5}, {kData, 1},   {kCommon, 4},
                                                     {kStack, 2}};
    for (const auto& [id, value] : classes) OptionButton(id)->SetDataSource(&r.segmentKind, value);
    CheckBox(kExclude)->SetDataSource(&r.exclude);
    CheckBox(kNext)->SetDataSource(&r.next);
    CheckBox(kOverlap)->SetDataSource(&r.overlap);
    CheckBox(kSamebank)->SetDataSource(&r.samebank);
    // The list is filled in Setup; its selection is loaded there.
}

void LinkSegment::BindEvents() {
    // Follow, precede and next address are three ways to place a segment relative to others, so
    // checking follow or precede clears the other two.
    On(kFollow, WEventId::Click, [this] {
        if (CheckBox(kFollow)->GetCheck()) {
            CheckBox(kPrecede)->SetCheck(false);
            CheckBox(kNext)->SetCheck(false);
        }
        UpdateAddressFields();
    });
    On(kPrecede, WEventId::Click, [this] {
        if (CheckBox(kPrecede)->GetCheck()) {
            CheckBox(kFollow)->SetCheck(false);
            CheckBox(kNext)->SetCheck(false);
        }
        UpdateAddressFields();
    });
    On(kNext, WEventId::Click, [this] { UpdateAddressFields(); });
    // UpdateAddressFields writes to these two boxes itself. Without the updating_ test its own
    // SetText calls could come back here as Change events and start it again from within.
    for (int id : {kAt, kEndAddr})
        Control(id)->AddEventHandler(WEventId::Change, [this](WEventData&) {
            if (!updating_) UpdateAddressFields();
            return false;
        });
    // Moved and copied exclude each other, and the source list is usable while one of them is
    // checked. Checking Copied with Moved already set clears Moved and leaves the list enabled;
    // unchecking the one that is left disables it.
    auto sourceClick = [this](int own, int other) {
        if (CheckBox(own)->GetCheck()) {
            CheckBox(other)->SetCheck(false);
            ComboBox(kAliasOrCopy)->Enable(true);
        } else if (!CheckBox(other)->GetCheck()) {
            ComboBox(kAliasOrCopy)->Enable(false);
        }
    };
    // Each handler holds its own copy of sourceClick, because the local lambda is gone when the
    // click arrives.
    On(kAlias, WEventId::Click, [sourceClick] { sourceClick(kAlias, kCopy); });
    On(kCopy, WEventId::Click, [sourceClick] { sourceClick(kCopy, kAlias); });
    // The loop relies on the class button ids being consecutive, from kCode at 131 to kStack at
    // 137.
    for (int id = kCode; id <= kStack; ++id)
        On(id, WEventId::Click, [this] { UpdateBankFields(); });
}

// The group number is the one box set to decimal here. The three start addresses are set to six
// digits.
void LinkSegment::Setup() {
    NumberBox(kGroup)->SetRadix(10);
    for (int id : {kStart, kAt, kRunat}) NumberBox(id)->SetDigits(6);
    UpdateAddressFields();
    WComboBox* list = ComboBox(kAliasOrCopy);
    // The stored name decides, not the stored index, since the list of earlier segments may have
    // changed. With the names CODE and DATA and the source DATA, the index becomes 1. If no name
    // matches, the index stays as it was and is range-checked below.
    for (std::size_t i = 0; i < previousNames_.size(); ++i) {
        list->Add(previousNames_[i]);
        if (previousNames_[i] == record->sourceSegment)
            record->aliasOrCopy = static_cast<std::int32_t>(i);
    }
    // With no earlier segment there is nothing to move or copy from.
    if (previousNames_.empty()) {
        CheckBox(kAlias)->Enable(false);
        CheckBox(kCopy)->Enable(false);
    }
    // A record that already has a name is being edited. OnOkCheck uses this flag to decide whether
    // the name must be new.
    editing = !record->segment.empty();
    if (editing) SetText("Edit segment definition");
    // An index outside the current list selects nothing.
    if (record->aliasOrCopy >= 0 &&
        record->aliasOrCopy < static_cast<std::int32_t>(previousNames_.size())) {
        list->SetSelected(record->aliasOrCopy);
        list->Enable(true);
    } else {
        list->SetSelected(-1);
    }
    // The record field is attached last, when the list has its rows and its selection.
    list->SetDataSource(&record->aliasOrCopy);
    UpdateBankFields();
}

// Works out from the placement choices which address boxes apply, and empties those that do not,
// so no hidden value stays behind. A segment that follows another takes no addresses at all; one
// that precedes another keeps its logical start and run address but no physical ones. The
// updating_ flag is set for the whole pass.
void LinkSegment::UpdateAddressFields() {
    updating_ = true;
    const bool follow = checked(CheckBox(kFollow));
    const bool precede = checked(CheckBox(kPrecede));
    const bool end = !NumberBox(kEndAddr)->GetText().empty();
    Control(kLabel2)->Enable(!follow);
    Control(kLabel4)->Enable(!follow);
    const bool placed = !follow && !precede;
    Control(kLabel3)->Enable(placed);
    Control(kPhysEndLabel)->Enable(placed);
    CheckBox(kNext)->Enable(placed);
    if (follow)
        for (int id : {kStart, kAt, kRunat, kEndAddr}) NumberBox(id)->SetText("");
    NumberBox(kStart)->Enable(!follow);
    NumberBox(kRunat)->Enable(!follow);
    NumberBox(kAt)->Enable(placed);
    NumberBox(kEndAddr)->Enable(placed);
    // A segment is placed by its physical start or by its physical end, not both. Text in the
    // start box closes the end box; text in the end box closes the start box and makes the logical
    // address the end address, so its label changes too.
    if (placed) {
        if (!NumberBox(kAt)->GetText().empty()) {
            NumberBox(kEndAddr)->Enable(false);
            NumberBox(kEndAddr)->SetText("");
        } else {
            NumberBox(kEndAddr)->Enable(true);
        }
        if (end) {
            NumberBox(kAt)->Enable(false);
            NumberBox(kAt)->SetText("");
            Control(kLabel2)->SetText("Logical end address");
        } else {
            NumberBox(kAt)->Enable(true);
            Control(kLabel2)->SetText("Logical start address");
        }
    } else {
        NumberBox(kAt)->SetText("");
        NumberBox(kEndAddr)->SetText("");
    }
    // With "next address" the physical start is not typed in, so the box is emptied and closed
    // after the code above may have opened it.
    if (checked(CheckBox(kNext))) {
        NumberBox(kAt)->SetText("");
        NumberBox(kAt)->Enable(false);
        Control(kLabel3)->Enable(false);
    }
    // Alignment does not apply to a segment that is placed by its end.
    Control(kAlignLabel)->Enable(!end);
    NumberBox(kAlign)->Enable(!end);
    // A segment tied to the following one or placed by its end cannot be banked.
    const bool bankable = !precede && !end;
    Control(kBankLabel)->Enable(bankable);
    NumberBox(kBank)->Enable(bankable);
    OptionButton(kBanked)->Enable(bankable);
    // This has to come after the Banked button was enabled or disabled, because UpdateBankFields
    // reads that state. It also narrows the bank box, which so far depends on the placement alone,
    // to the banked class.
    UpdateBankFields();
    updating_ = false;
}

void LinkSegment::UpdateBankFields() {
    WOptionButton* banked = OptionButton(kBanked);
    bool isBanked = banked->GetCheck();
    // If the placement has just ruled out the selected Banked class, the choice falls back to
    // Code, so the group is not left without a class.
    if (!banked->IsEnabled() && isBanked) {
        banked->SetCheck(false);
        CheckBox(kSamebank)->SetCheck(false);
        CheckBox(kSamebank)->Enable(false);
        OptionButton(kCode)->SetCheck(true);
        isBanked = false;
    }
    // A bank number and "same bank" have a meaning for banked segments alone, so they are cleared
    // for the other classes.
    if (!isBanked) {
        NumberBox(kBank)->SetText("");
        CheckBox(kSamebank)->SetCheck(false);
    }
    if (NumberBox(kBank)->IsEnabled() != isBanked) {
        NumberBox(kBank)->Enable(isBanked);
        Control(kBankLabel)->Enable(isBanked);
        CheckBox(kSamebank)->Enable(isBanked);
    }
}

bool LinkSegment::CheckAlignment() {
    const std::string text = NumberBox(kAlign)->GetText();
    // An empty box is accepted: it means no alignment was asked for.
    if (text.empty()) return false;
    std::uint32_t value = 0;
    // parseWholeNumber returns true on failure. A power of two has a single bit set, so value &
    // (value - 1) is 0: hex 10 & F gives 0 and passes, hex 18 & 17 gives 10 and is refused. Zero
    // would pass that test as well and is therefore excluded on its own.
    const bool bad = parseWholeNumber(text, &value, 16) || value == 0 || (value & (value - 1));
    if (!bad) return false;
    WMessageBox::Show(this, ideString(180), {}, MB_OK | MB_ICONSTOP);
    NumberBox(kAlign)->SetFocus();
    return true;
}

bool LinkSegment::OnOkCheck() {
    const std::string name = TextBox(kSegment)->GetText();
    // Letters, digits and underscore are allowed, also at the start: 1SEG passes, MY-SEG does not.
    // The explicit ranges keep the test independent of the locale.
    const bool goodName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
    // Shows the message, moves the focus to the field at fault and returns true, so a caller can
    // pass the result straight on as its refusal.
    auto refuse = [this](const std::string& text, int focus) {
        WMessageBox::Show(this, text, {}, MB_OK | MB_ICONSTOP);
        Control(focus)->SetFocus();
        return true;
    };
    if (!goodName) return refuse(ideString(125), kSegment);
    // Only a new segment is tested for a name in use. An edited one is in the list itself and
    // would be refused for its own name.
    if (!editing && std::find(allNames_.begin(), allNames_.end(), name) != allNames_.end())
        return refuse(ideString(139, name), kSegment);
    // Cleared first, so that a source held by an earlier, refused OK does not survive.
    heldSource_.clear();
    if (checked(CheckBox(kAlias)) || checked(CheckBox(kCopy))) {
        heldSource_ = ComboBox(kAliasOrCopy)->GetText();
        if (ComboBox(kAliasOrCopy)->GetSelected() < 0 || heldSource_.empty())
            return refuse(ideString(126), kAliasOrCopy);
    }
    // The alignment is checked last, so its message appears only when the name and the source are
    // accepted.
    return CheckAlignment();
}

bool LinkSegment::FinalCheck() {
    // The source is stored by name, which Setup later turns back into a list index.
    if (record->alias || record->copy) record->sourceSegment = heldSource_;
    return false;
}

}  // namespace options
