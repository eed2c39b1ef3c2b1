// The locate editor's edit operations over its two lists.
#include "ide/options/link_locate.h"

#include <algorithm>
#include <cstdio>

#include "ide/options/strings.h"
#include "platform/base/text.h"
#include "platform/ui/messagebox.h"

namespace options {

namespace {

// The file name and extension of a path (either separator).
std::string fileNameOf(const std::string& path) {
    // A path that ends in a separator gives an empty name.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return platform::compareIgnoringCase(a, b) < 0;
}

}  // namespace

// Leaves kind, objectFile, sourceSegment and locationIndex alone, so a new entry must be cleared
// first, as DefineSegment does.
void SetSegmentDefaults(project::FDX& segment) {
    segment.segment.clear();
    segment.start.clear();
    segment.at.clear();
    segment.runat.clear();
    segment.endAddr.clear();
    segment.align.clear();
    segment.maxsize.clear();
    segment.maxendat.clear();
    segment.group.clear();
    segment.bank.clear();
    segment.follow = true;
    segment.precede = segment.alias = segment.copy = false;
    segment.exclude = segment.next = segment.overlap = segment.samebank = false;
    segment.aliasOrCopy = -1;
    segment.segmentKind = 0;
}

// The texts are copies taken now, while the entry is shared with the record. A row must be made
// again after its entry changes, as EditSegment does.
LocateModel::Row LocateModel::MakeRow(const Entry& entry) {
    Row row;
    row.entry = entry;
    if (entry->kind == project::kSegment) {
        row.texts[0] = entry->segment;
        row.texts[1] = entry->GetSegmentKindName();
        row.texts[2] = entry->start;
        row.texts[3] = entry->at;
    } else {
        row.texts[0] = fileNameOf(entry->objectFile);
    }
    return row;
}

// Keeps modules_ sorted by text, ignoring case; a module whose text equals an existing one goes
// after it. The insertion shifts later indexes, so module indexes taken earlier no longer hold.
void LocateModel::insertModule(const Entry& entry, const std::string& text) {
    Module module{text, entry, false};
    auto at = std::upper_bound(
        modules_.begin(), modules_.end(), module,
        [](const Module& a, const Module& b) { return lessNoCase(a.text, b.text); });
    modules_.insert(at, module);
}

// Matches by pointer, so another entry with the same contents stays. This changes the project's
// record at once, not only on OK, which is why OnCancel has to undo it.
void LocateModel::removeFromLocateList(const Entry& entry) {
    auto& list = record_->locateList;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

// Splits the record's entries into modules_ on the left and rows_ on the right, and notes the
// opening state that OnCancel restores. The record pointer is kept, so the record must outlive the
// use of this model.
void LocateModel::Setup(project::linkFDX* record) {
    record_ = record;
    modules_.clear();
    rows_.clear();
    newSegments_.clear();
    deletedSegments_.clear();
    unlocatedAtOpen_.clear();
    locatedAtOpen_.clear();
    linkText_.clear();
    auto& list = record_->locateList;
    auto badSegment = [&](const Entry& entry) {
        WMessageBox::Show(parentOwner,
                          ideString(149, entry->segment),
                          {}, MB_OK | MB_ICONINFORMATION);
        removeFromLocateList(entry);
    };
    // Unlocated entries first: modules wait on the left, a segment there is lost.
    for (const Entry& entry : std::vector<Entry>(list)) {
        // The loop runs over a copy of the list because badSegment erases from the list itself.
        if (!entry || entry->locationIndex != -1) continue;
        if (entry->kind == project::kSegment) {
            badSegment(entry);
        } else {
            insertModule(entry, entry->objectFile);
            unlocatedAtOpen_.push_back(entry);
        }
    }
    // Then each position in turn; the first entry that claims a position keeps it.
    std::vector<bool> used(list.size(), false);
    for (std::size_t position = 0; position < list.size(); ++position) {
        for (const Entry& entry : std::vector<Entry>(list)) {
            if (!entry || entry->locationIndex < 0 ||
                static_cast<std::size_t>(entry->locationIndex) != position)
                continue;
            // The left list holds modules only, so a module that loses its position can wait
            // there, while a segment has nowhere to go and is dropped from the record.
            if (used[position]) {
                if (entry->kind == project::kSegment) {
                    badSegment(entry);
                } else {
                    WMessageBox::Show(parentOwner,
                                      ideString(150, entry->objectFile),
                                      {}, MB_OK | MB_ICONINFORMATION);
                    entry->locationIndex = -1;
                    insertModule(entry, entry->objectFile);
                    unlocatedAtOpen_.push_back(entry);
                }
                continue;
            }
            used[position] = true;
            // Rows are appended, so gaps close: entries at positions 0 and 2 become rows 0 and 1.
            rows_.push_back(MakeRow(entry));
            // Kept in row order, since OnCancel numbers the entries from their order here.
            locatedAtOpen_.push_back(entry);
        }
    }
    // With three or more rows the second one starts selected, otherwise the first. KeepSelection
    // depends on rememberedRow_ naming the same row.
    if (!rows_.empty()) selectOnlyRow(rows_.size() > 2 ? 1 : 0);
    rememberedRow_ = rows_.size() > 2 ? 1 : 0;
}

// Replaces the whole selection; indexes outside the list are ignored.
void LocateModel::SelectModules(const std::vector<int>& indexes) {
    for (auto& module : modules_) module.selected = false;
    for (int index : indexes)
        if (index >= 0 && index < static_cast<int>(modules_.size()))
            modules_[index].selected = true;
}

void LocateModel::SelectRows(const std::vector<int>& rows) {
    for (auto& row : rows_) row.selected = false;
    for (int index : rows)
        if (index >= 0 && index < static_cast<int>(rows_.size())) rows_[index].selected = true;
}

std::vector<int> LocateModel::SelectedRows() const {
    std::vector<int> selected;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected) selected.push_back(static_cast<int>(i));
    return selected;
}

std::vector<int> LocateModel::SelectedModules() const {
    std::vector<int> selected;
    for (std::size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i].selected) selected.push_back(static_cast<int>(i));
    return selected;
}

int LocateModel::firstSelectedRow() const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected) return static_cast<int>(i);
    return -1;
}

// A row of -1 matches nothing and so clears the selection.
void LocateModel::selectOnlyRow(int row) {
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].selected = static_cast<int>(i) == row;
}

// Moves the selected modules into rows_ from insertRow on, keeping their order; insertRow must lie
// between 0 and the row count. With A, B, C on the left, A and C selected and insertRow 1, A
// becomes row 1 and C row 2. Row 2 ends up selected on the right and B on the left. The entries'
// locationIndex is not touched until StoreLocations.
void LocateModel::locateAt(int insertRow) {
    int r = insertRow;
    int lastDeleted = -1;
    bool any = false;
    for (std::size_t i = 0; i < modules_.size();) {
        if (!modules_[i].selected) {
            ++i;
            continue;
        }
        Row row = MakeRow(modules_[i].entry);
        for (auto& other : rows_) other.selected = false;
        rows_.insert(rows_.begin() + r, row);
        ++r;
        lastDeleted = static_cast<int>(i);
        any = true;
        // The next module slides into index i, so i is not advanced here.
        modules_.erase(modules_.begin() + i);
    }
    if (!any) return;
    for (auto& module : modules_) module.selected = false;
    if (!modules_.empty())
        modules_[std::min<std::size_t>(lastDeleted, modules_.size() - 1)].selected = true;
    selectOnlyRow(r - 1);
}

// Inserts below the first selected row, or at the top when no row is selected.
void LocateModel::LocateSelected() {
    const int first = firstSelectedRow();
    locateAt(first < 0 ? 0 : first + 1);
}

void LocateModel::DropOnLocated(int row) { locateAt(row < 0 ? 0 : row + 1); }

// Only rows below are searched, and the names are compared with case respected.
bool LocateModel::referencedLater(int row) const {
    const std::string& name = rows_[row].entry->segment;
    for (std::size_t i = row + 1; i < rows_.size(); ++i) {
        const auto& later = *rows_[i].entry;
        if (later.kind == project::kSegment && later.sourceSegment == name) return true;
    }
    return false;
}

// Modules go back to the left list, while segments are deleted from the record. With ask false the
// confirmation is skipped, but a segment that a later one refers to still stays.
void LocateModel::UnlocateSelected(bool ask) {
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) return;
    int lowest = selected.front();
    bool lowestStayed = false;
    // Going from the bottom up keeps the remaining indexes valid while rows are erased. It also
    // lets a segment and a later one that refers to it go together, because the later one is
    // already gone when the earlier is tested.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int row = *it;
        const Entry entry = rows_[row].entry;
        if (entry->kind != project::kSegment) {
            insertModule(entry, entry->objectFile);
            rows_.erase(rows_.begin() + row);
            continue;
        }
        bool stays = false;
        if (referencedLater(row)) {
            WMessageBox::Show(
                owner,
                ideString(140, entry->segment),
                {}, MB_OK | MB_ICONWARNING);
            stays = true;
        } else if (ask &&
                   WMessageBox::Show(owner,
                                     ideString(127, rows_[row].texts[0]),
                                     "Warning", MB_YESNO | MB_ICONWARNING) != IDYES) {
            stays = true;
        }
        if (stays) {
            if (row == lowest) lowestStayed = true;
            continue;
        }
        removeFromLocateList(entry);
        // A segment added in this session was not in the record at the start, so it is simply
        // forgotten. An older one is kept in deletedSegments_ so that OnCancel can put it back.
        auto isNew = std::find(newSegments_.begin(), newSegments_.end(), entry);
        if (isNew != newSegments_.end())
            newSegments_.erase(isNew);
        else
            deletedSegments_.push_back(entry);
        rows_.erase(rows_.begin() + row);
    }
    // Chooses the row to select next. If lowest was 3 and was removed, r is 3 and row 2, just
    // above, is selected; if it stayed, r is 4 and row 3 itself is selected. The result is then
    // limited to the last row, and becomes -1, no selection, when no rows remain.
    const int r = lowest + (lowestStayed ? 1 : 0);
    int select = r <= 1 ? r : r - 1;
    if (select >= static_cast<int>(rows_.size())) select = static_cast<int>(rows_.size()) - 1;
    selectOnlyRow(select);
}

// Dragged segments are filtered out and stay where they are, since only modules can live on the
// left. The selection is replaced first because UnlocateSelected works on the selection, not on a
// list of rows.
void LocateModel::DropOnModules(const std::vector<int>& draggedRows) {
    std::vector<int> modules;
    for (int row : draggedRows)
        if (row >= 0 && row < static_cast<int>(rows_.size()) &&
            rows_[row].entry->kind != project::kSegment)
            modules.push_back(row);
    if (modules.empty()) return;
    SelectRows(modules);
    UnlocateSelected(false);
}

// Does nothing, without a message, when the top row is part of the selection; the message for
// several rows comes only after that test. Only rows_ is reordered, and the entries get their new
// positions in StoreLocations.
void LocateModel::MoveUp() {
    const std::vector<int> selected = SelectedRows();
    if (rows_.size() < 2 || selected.empty() || selected.front() == 0) return;
    if (selected.size() > 1) {
        WMessageBox::Show(owner, ideString(128), {},
                          MB_OK | MB_ICONSTOP);
        return;
    }
    const int row = selected.front();
    std::swap(rows_[row], rows_[row - 1]);
    selectOnlyRow(row - 1);
}

void LocateModel::MoveDown() {
    const std::vector<int> selected = SelectedRows();
    // selected is in ascending order, so back() is the lowest row on screen; if that is already
    // the last row, nothing can move down.
    if (rows_.empty() || selected.empty() || selected.back() + 1 >= static_cast<int>(rows_.size()))
        return;
    if (selected.size() > 1) {
        WMessageBox::Show(owner, ideString(128), {},
                          MB_OK | MB_ICONSTOP);
        return;
    }
    const int row = selected.front();
    std::swap(rows_[row], rows_[row + 1]);
    selectOnlyRow(row + 1);
}

// previous takes the segments down to and including the first selected row. With segments in rows
// 0, 2 and 4 and row 2 selected, it gets the names from rows 0 and 2, while all gets the three.
// Without a selection previous is empty.
void LocateModel::CollectSegmentNames(std::vector<std::string>& previous,
                                      std::vector<std::string>& all) const {
    previous.clear();
    all.clear();
    const int selected = firstSelectedRow();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].entry->kind != project::kSegment) continue;
        all.push_back(rows_[i].entry->segment);
        if (selected >= 0 && static_cast<int>(i) <= selected)
            previous.push_back(rows_[i].entry->segment);
    }
}

// A row outside the list means the end. The segment enters the record right away and is noted in
// newSegments_ so that OnCancel can take it out. Its place at the end of locateList does not
// matter, as StoreLocations numbers it by its row.
void LocateModel::AddSegmentRow(const Entry& segment, long row) {
    if (row < 0 || row > static_cast<long>(rows_.size())) row = static_cast<long>(rows_.size());
    rows_.insert(rows_.begin() + row, MakeRow(segment));
    record_->locateList.push_back(segment);
    newSegments_.push_back(segment);
}

void LocateModel::DefineSegment() {
    auto segment = std::make_shared<project::FDX>();
    segment->Clear();
    segment->kind = project::kSegment;
    SetSegmentDefaults(*segment);
    const int first = firstSelectedRow();
    const int position = first <= 0 ? 0 : first + 1;
    std::vector<std::string> previous, all;
    CollectSegmentNames(previous, all);
    // The segment joins the record only after the editor accepts it, so a refusal, or no
    // editSegment callback, leaves everything unchanged.
    if (!editSegment || !editSegment(*segment, previous, all)) return;
    AddSegmentRow(segment, position);
    selectOnlyRow(position);
}

// Acts on the first selected row. If that is a module, the whole selection is unlocated instead,
// with a question for each segment in it that could be deleted.
void LocateModel::EditSegment() {
    const int first = firstSelectedRow();
    if (first < 0) return;
    const Entry entry = rows_[first].entry;
    if (entry->kind != project::kSegment) {
        UnlocateSelected(true);
        return;
    }
    std::vector<std::string> previous, all;
    CollectSegmentNames(previous, all);
    if (editSegment && editSegment(*entry, previous, all)) {
        // The row is rebuilt to show the edited texts, so its selection flag has to be carried
        // over.
        const bool selected = rows_[first].selected;
        rows_[first] = MakeRow(entry);
        rows_[first].selected = selected;
    }
}

// The sign records the kind of change: selecting row 3 stores 3, deselecting it stores -3. Row 0
// gives 0 both ways, so KeepSelection cannot tell from the number alone and also looks at the
// selection.
void LocateModel::RowSelectionChanged(int row, bool selected) {
    if (selected)
        rememberedRow_ = row;
    else
        rememberedRow_ = -static_cast<long>(row);
}

// Selects the last deselected row again if that left nothing selected, and returns true only when
// it did so. After -3 with no selection, row 3 is selected and 3 is remembered.
bool LocateModel::KeepSelection() {
    if (rememberedRow_ > 0 || rows_.empty()) return false;
    const long row = -rememberedRow_;
    if (row >= static_cast<long>(rows_.size())) return false;
    if (!SelectedRows().empty()) return false;
    rows_[row].selected = true;
    rememberedRow_ = row;
    return true;
}

// Turns the screen state into the record's form: the row number for located entries, -1 for
// modules still on the left.
void LocateModel::StoreLocations() {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].entry->locationIndex = static_cast<std::int32_t>(i);
    for (auto& module : modules_) module.entry->locationIndex = -1;
}

int LocateModel::OnOk() {
    StoreLocations();
    // The new segments now belong to the record, so a later OnCancel must not remove them.
    newSegments_.clear();
    return 1;
}

// Takes added segments out, puts deleted ones back, then restores the positions. Deleted segments
// return at the end of locateList, but they are still in locatedAtOpen_ and so get their old place
// in the order through locationIndex. Segments that Setup dropped are not in deletedSegments_ and
// stay out.
int LocateModel::OnCancel() {
    for (const Entry& segment : newSegments_) removeFromLocateList(segment);
    newSegments_.clear();
    for (const Entry& segment : deletedSegments_) record_->locateList.push_back(segment);
    deletedSegments_.clear();
    for (const Entry& entry : unlocatedAtOpen_) entry->locationIndex = -1;
    std::int32_t position = 0;
    for (const Entry& entry : locatedAtOpen_) entry->locationIndex = position++;
    return 0;
}

LocateModel::Controls LocateModel::UpdateControls() {
    Controls controls;
    controls.right = !modules_.empty();
    controls.left = !rows_.empty();
    controls.upDown = rows_.size() >= 2;
    // The link text is built only once no module is left unlocated, and export is offered only if
    // that text is not empty.
    if (modules_.empty()) controls.exportLink = !BuildLinkText().empty();
    return controls;
}

// Position wins over kind: the first and last rows get their own images even when they are
// segments. With four rows, only rows 1 and 2 show whether they are segments or modules.
std::vector<int> LocateModel::RowImages() const {
    std::vector<int> images(rows_.size());
    const std::size_t n = rows_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0)
            images[i] = n == 1 ? kModuleImage : kFirstImage;
        else if (i + 1 == n)
            images[i] = kLastImage;
        else
            images[i] = rows_[i].entry->kind == project::kSegment ? kSegmentImage : kModuleImage;
    }
    return images;
}

// The first selected row alone decides the menu, even when the selection mixes segments and
// modules.
std::vector<std::string> LocateModel::PopupItems() const {
    const int first = firstSelectedRow();
    if (first < 0) return {};
    if (rows_[first].entry->kind == project::kSegment) return {"&Edit segment", "&Delete segment"};
    return {"&Unlocate"};
}

}  // namespace options
