/*
 * Keeps the positions of a main window and its registered child windows, and carries them between
 * sessions in a binary file. Registered windows are held per kind; when one is destroyed, its
 * placement moves to that kind's remembered list, where the next window of the kind picks it up.
 * Loading fills the same lists from the file and then calls the owner's handler, which can open
 * the windows. Saving writes the open windows in activation order, followed by the remembered
 * placements. The byte order written by the save code and expected by the parser must stay in
 * step.
 */
#include "ide/shell/desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/base/file_system.h"
#include "platform/base/process.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace {

// Set by the constructor and cleared by the destructor only if it still points to the object being
// destroyed.
Desktop* desktopObject = nullptr;

// A layout file is a few kilobytes; anything this large is not one.
constexpr std::uintmax_t kMaxFileSize = 16u << 20;
constexpr int kMaxKind = 1000;
// Nine integers of four bytes each. A field added to the placement changes this, the writer and
// the reader together.
constexpr std::size_t kPlacementSize = 36;

// The minimized and maximized positions are not tested. A width or height of 0 fails, so a
// default-made placement is refused.
bool plausible(const WindowPlacement& p) {
    auto within = [](std::int32_t v, std::int32_t lo, std::int32_t hi) {
        return v >= lo && v <= hi;
    };
    return within(p.showCmd, 0, 11) && within(p.x, -100000, 100000) &&
           within(p.y, -100000, 100000) && within(p.w, 1, 100000) && within(p.h, 1, 100000);
}

// Lowest byte first, whatever the machine's own order. Going through the unsigned type keeps
// negative values intact: -1 becomes four FF bytes.
void putInt(std::string& out, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xFF);
}

void putPlacement(std::string& out, const WindowPlacement& p) {
    for (std::int32_t v : {p.showCmd, p.minX, p.minY, p.maxX, p.maxY, p.x, p.y, p.w, p.h})
        putInt(out, v);
}

// Reads the file's little-endian integers; past the end nothing is there.
struct Reader {
    const std::string& data;
    std::size_t pos = 0;
    std::size_t Remaining() const { return data.size() - pos; }
    // With fewer than four bytes left it answers nothing and does not move the position. The cast
    // to unsigned char stops a byte of 0x80 or more from spreading its sign over the higher bits.
    std::optional<std::int32_t> Int() {
        if (Remaining() < 4) return std::nullopt;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= std::uint32_t(static_cast<unsigned char>(data[pos + i])) << (8 * i);
        pos += 4;
        return static_cast<std::int32_t>(u);
    }
    std::optional<WindowPlacement> Placement() {
        // This one check covers all nine reads, so none of the dereferences below can meet an
        // empty value.
        if (Remaining() < kPlacementSize) return std::nullopt;
        WindowPlacement p;
        for (std::int32_t* v :
             {&p.showCmd, &p.minX, &p.minY, &p.maxX, &p.maxY, &p.x, &p.y, &p.w, &p.h})
            *v = *Int();
        return p;
    }
};

struct Record {
    int kind;
    WindowPlacement placement;
    std::string block;
};

struct Layout {
    WindowPlacement owner;
    std::string ownerBlock;
    std::vector<Record> windows;
    std::vector<Record> remembered;  // in the file's order: by kind, newest first
};

// The layout of the file's bytes. A file cut short ends where its last complete record ends; a
// record that cannot be one (a negative length, an absurd count or kind, a placement no screen
// has) makes the whole file refused.
std::optional<Layout> parse(const std::string& data) {
    Reader r{data};
    Layout layout;
    auto owner = r.Placement();
    if (!owner || !plausible(*owner)) return std::nullopt;
    layout.owner = *owner;
    auto length = r.Int();
    // A file that holds just the owner's placement is still a usable layout.
    if (!length) return layout;
    if (*length < 0) return std::nullopt;
    // Compared as unsigned only after negative lengths are ruled out; the substr below therefore
    // stays within the data.
    if (std::size_t(*length) > r.Remaining()) return layout;
    layout.ownerBlock = data.substr(r.pos, std::size_t(*length));
    r.pos += std::size_t(*length);
    auto count = r.Int();
    if (!count) return layout;
    // A window record takes at least 44 bytes: kind, placement and block length. With 100 bytes
    // left, 100 / 44 gives 2, so a count of 3 is refused before the loop starts.
    if (*count < 0 || std::size_t(*count) > r.Remaining() / (8 + kPlacementSize))
        return std::nullopt;
    for (int i = 0; i < *count; ++i) {
        auto kind = r.Int();
        auto placement = r.Placement();
        auto size = r.Int();
        if (!kind || !placement || !size) return layout;
        if (*kind < 0 || *kind > kMaxKind || !plausible(*placement) || *size < 0)
            return std::nullopt;
        if (std::size_t(*size) > r.Remaining()) return layout;
        layout.windows.push_back({*kind, *placement, data.substr(r.pos, std::size_t(*size))});
        r.pos += std::size_t(*size);
    }
    // These records have no count in front; the list ends at a kind of -1 or where the data runs
    // out.
    for (;;) {
        auto kind = r.Int();
        if (!kind || *kind == -1) break;
        auto placement = r.Placement();
        if (!placement) break;
        if (*kind < 0 || *kind > kMaxKind || !plausible(*placement)) return std::nullopt;
        layout.remembered.push_back({*kind, *placement, {}});
    }
    return layout;
}

}  // namespace

// A null window yields the default placement, whose zero size SetWindowPlacement refuses. For an
// MDI child the frame rectangle replaces the plain one, matching what SetWindowPlacement sets.
WindowPlacement GetWindowPlacement(WWindow* window) {
    WindowPlacement p;
    if (!window) return p;
    WRect r = window->GetRectangle();
    if (auto* child = dynamic_cast<WMDIChild*>(window)) r = child->GetFrameRectangle();
    if (auto* form = dynamic_cast<WForm*>(window)) {
        switch (form->GetWindowState()) {
        case WWindowState::Normal: p.showCmd = 1; break;
        case WWindowState::Minimized: p.showCmd = 2; break;
        case WWindowState::Maximized: p.showCmd = 3; break;
        }
    }
    p.x = r.x;
    p.y = r.y;
    p.w = r.w;
    p.h = r.h;
    return p;
}

void SetWindowPlacement(WWindow* window, const WindowPlacement& p) {
    if (!window || !plausible(p)) return;
    WRect r{p.x, p.y, p.w, p.h};
    auto* form = dynamic_cast<WForm*>(window);
    // A visible minimized or maximized form goes back to normal before its rectangle is set; the
    // saved state is applied again at the end.
    if (form && form->GetWindowState() != WWindowState::Normal && form->IsVisible())
        form->SetWindowState(WWindowState::Normal);
    if (auto* child = dynamic_cast<WMDIChild*>(window)) {
        child->SetFrameRectangle(r);
    } else {
        // A frame placed on a larger or another screen, or grown past this one, comes back
        // onto it whole.
        const WRect screen = WApplication::ScreenRectangle();
        if (screen.w > 0 && screen.h > 0) {
            // The size is cut before the position is clamped, otherwise the upper bound of the
            // clamp could fall below the lower one. On a screen 1920 wide starting at 0, a saved
            // width of 2500 becomes 1920 and x can then only be 0.
            r.w = std::min(r.w, screen.w);
            r.h = std::min(r.h, screen.h);
            r.x = std::clamp(r.x, screen.x, screen.x + screen.w - r.w);
            r.y = std::clamp(r.y, screen.y, screen.y + screen.h - r.h);
        }
        window->SetRectangle(r);
    }
    if (!form) return;
    // Codes 2, 6 and 7 all minimize and 3 maximizes; other codes request no state here.
    if (p.showCmd == 2 || p.showCmd == 6 || p.showCmd == 7)
        form->SetWindowState(WWindowState::Minimized);
    else if (p.showCmd == 3)
        form->SetWindowState(WWindowState::Maximized);
}

// One window's entry, open or remembered. The window pointer is null while the entry is merely
// remembered, and the two handler ids matter only while it is open.
struct Desktop::WinItem {
    int kind = 0;
    WWindow* window = nullptr;
    bool isNew = false;
    int ordinal = 0;
    WindowPlacement placement;
    WHandlerId destroyHandler = 0;
    WHandlerId activateHandler = 0;
};

// Entries are held by pointer, so moving one from the open list to the remembered list leaves its
// address unchanged.
struct Desktop::WinType {
    int kind = 0;
    std::vector<std::unique_ptr<WinItem>> open;        // in registration order
    std::vector<std::unique_ptr<WinItem>> remembered;  // oldest first
};

Desktop::Desktop() {
    if (desktopObject)
        std::fprintf(stderr,
                     "Assertion failed: DesktopObject == 0, More than one Desktop Component in "
                     "application, Desktop::Desktop( void ), DesktopComponent, line 402\n");
    // A second component is reported on stderr but still becomes the current one.
    desktopObject = this;
}

Desktop::~Desktop() {
    Clear();
    // The close handler captures this object, so it must not outlive it on the owner.
    if (owner_ && ownerCloseHandler_) owner_->RemoveEventHandler(ownerCloseHandler_);
    if (desktopObject == this) desktopObject = nullptr;
}

Desktop* Desktop::Current() { return desktopObject; }

bool Desktop::SetMaxRemembered(int n) {
    // A negative limit counts as 0, which empties the remembered lists at once.
    maxRemembered_ = std::max(0, n);
    for (auto& type : kinds_) TrimRemembered(*type);
    return true;
}

void Desktop::TrimRemembered(WinType& type) {
    auto& r = type.remembered;
    // The oldest entries stand at the front and go first: with a limit of 2 and five entries, the
    // first three are erased.
    if (int(r.size()) > maxRemembered_) r.erase(r.begin(), r.end() - maxRemembered_);
}

std::string Desktop::GetFilePath() const {
    std::string name = fileName.empty() ? "Desktop.DES" : fileName;
    // The dot is looked for in the last path component alone, so a dot in a folder name does not
    // pass for an extension. Both "layout" and "layout." become "layout.DES".
    std::string base = std::filesystem::path(name).filename().string();
    if (base.find('.') == std::string::npos)
        name += ".DES";
    else if (name.back() == '.')
        name += "DES";
    // An absolute name wins over the folder settings.
    if (!name.empty() && name[0] == '/') return name;
    if (!folder.empty()) return folder + "/" + name;
    return (inProgramFolder ? platform::programFolder() : platform::currentFolder()) + "/" + name;
}

// Makes the kind's entry on first use, so the order of kinds_ is the order in which kinds were
// first met. The reference stays valid when further kinds are added, because each is allocated on
// its own.
Desktop::WinType& Desktop::TypeOf(int kind) {
    for (auto& type : kinds_)
        if (type->kind == kind) return *type;
    kinds_.push_back(std::make_unique<WinType>());
    kinds_.back()->kind = kind;
    return *kinds_.back();
}

// Searches the open lists of all kinds and can also hand back the kind that owns the entry. Null
// means the window is not registered.
Desktop::WinItem* Desktop::OpenEntryOf(WWindow* window, WinType** found) {
    for (auto& type : kinds_)
        for (auto& item : type->open)
            if (item->window == window) {
                if (found) *found = type.get();
                return item.get();
            }
    return nullptr;
}

// The event handlers capture this object, so they are taken off the windows before the entries
// holding their ids go. The windows themselves stay open, and the owner is kept.
void Desktop::Clear() {
    for (auto& type : kinds_)
        for (auto& item : type->open)
            if (item->window) {
                item->window->RemoveEventHandler(item->destroyHandler);
                item->window->RemoveEventHandler(item->activateHandler);
            }
    kinds_.clear();
    zOrder_.clear();
    lastActivationIndex_ = -1;
}

bool Desktop::Load(WWindow* owner) {
    // Loading again with the same owner does not add a second close handler. The handler is
    // attached even when the layout is disabled, and it checks the save setting again at closing
    // time.
    if (owner_ != owner) {
        if (owner_ && ownerCloseHandler_) owner_->RemoveEventHandler(ownerCloseHandler_);
        ownerCloseHandler_ = 0;
        owner_ = owner;
        if (owner_ && saveWhenOwnerCloses)
            ownerCloseHandler_ = owner_->AddEventHandler(WEventId::Close, [this](WEventData&) {
                if (saveWhenOwnerCloses) Save();
                return false;
            });
    }
    if (!enabled) return true;
    auto showOwner = [owner] {
        if (owner && !owner->IsVisible()) owner->Show();
    };
    std::error_code error;
    const std::string path = GetFilePath();
    auto size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > kMaxFileSize) {
        showOwner();
        return false;
    }
    std::string data;
    {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
        if (!in && !in.eof()) data.clear();
    }
    std::optional<Layout> layout = data.empty() ? std::nullopt : parse(data);
    if (!layout) {
        showOwner();
        return false;
    }
    // Reached only with a fully parsed layout, so a refused file leaves the current entries as
    // they were.
    Clear();
    SetWindowPlacement(owner, layout->owner);
    auto raise = [this](int kind, const std::string& block) {
        if (!raiseLoadEvents || !onLoadWindow) return;
        std::istringstream in(block);
        onLoadWindow(kind, in);
    };
    raise(kWinOwner, layout->ownerBlock);
    for (const Record& record : layout->windows) {
        auto item = std::make_unique<WinItem>();
        item->kind = record.kind;
        item->placement = record.placement;
        // The placement must be in the remembered list before the handler is raised: a window that
        // the handler registers under this kind takes the last entry, which is this one.
        TypeOf(record.kind).remembered.push_back(std::move(item));
        raise(record.kind, record.block);
    }
    // The file lists each kind's closed windows newest first; they go in ahead of what the
    // windows above left, which were open later than any of them.
    for (const Record& record : layout->remembered) {
        auto item = std::make_unique<WinItem>();
        item->kind = record.kind;
        item->placement = record.placement;
        // Each later one of a kind is older than those before it.
        auto& remembered = TypeOf(record.kind).remembered;
        // Inserting at the front turns the file's order round. If the file lists B and then the
        // older A, the list becomes A, B, ahead of what was there.
        remembered.insert(remembered.begin(), std::move(item));
    }
    // Trimming waits until the handlers have run, so the limit on remembered windows does not cut
    // down the number of windows being reopened.
    for (auto& type : kinds_) TrimRemembered(*type);
    showOwner();
    return true;
}

bool Desktop::Save() {
    if (!owner_) return false;
    // Moves the last entry back to the index noted at the latest activation. If A is activated in
    // the order A, B, C, the list becomes B, C, A with index 0, and this gives A, B, C again. The
    // index is capped because the list may have shrunk since.
    if (lastActivationIndex_ >= 0 && !zOrder_.empty()) {
        WWindow* last = zOrder_.back();
        zOrder_.pop_back();
        auto at = std::min<std::size_t>(std::size_t(lastActivationIndex_), zOrder_.size());
        zOrder_.insert(zOrder_.begin() + std::ptrdiff_t(at), last);
    }
    std::vector<WinItem*> saveList;
    for (WWindow* window : zOrder_)
        if (WinItem* item = OpenEntryOf(window)) saveList.push_back(item);

    // The length is written even without a save handler, as 0, because the parser expects one
    // after each placement.
    auto block = [this](std::string& out, int kind, WWindow* window) {
        std::ostringstream text;
        if (onSaveWindow) onSaveWindow(kind, window, text);
        std::string bytes = text.str();
        putInt(out, std::int32_t(bytes.size()));
        out += bytes;
    };
    std::string out;
    putPlacement(out, GetWindowPlacement(owner_));
    block(out, kWinOwner, owner_);
    putInt(out, std::int32_t(saveList.size()));
    for (WinItem* item : saveList) {
        item->placement = GetWindowPlacement(item->window);
        putInt(out, item->kind);
        putPlacement(out, item->placement);
        block(out, item->kind, item->window);
    }
    for (auto& type : kinds_) {
        int written = 0;
        // Walks backwards so that the newest comes first, as Load expects. The limit applies to
        // each kind separately.
        for (auto it = type->remembered.rbegin();
             it != type->remembered.rend() && written < maxRemembered_; ++it, ++written) {
            putInt(out, type->kind);
            putPlacement(out, (*it)->placement);
        }
    }
    // Cannot be mistaken for a record, since the parser accepts no negative kind.
    putInt(out, -1);

    // Written beside the file and renamed over it, so that a failed save keeps the old layout.
    const std::string path = GetFilePath();
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(out.data(), std::streamsize(out.size()));
        // Closing flushes what is still buffered, so a write error may show up only now. The
        // stream is therefore tested after the close and before the rename.
        file.close();
        if (!file) {
            platform::removeFile(temporary);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) platform::removeFile(temporary);
    return !error;
}

// Gives the window a place in this order: the newest remembered placement of its kind, else a step
// away from the latest open window of that kind, else its own rectangle, which the default size
// handler may change. A null window, or one already open under this kind, is ignored.
void Desktop::RegisterWindow(WWindow* window, int kind, bool show) {
    if (!window) return;
    WinType& type = TypeOf(kind);
    for (auto& item : type.open)
        if (item->window == window) return;
    std::unique_ptr<WinItem> entry;
    bool placed = false;
    const int ordinal = int(type.open.size()) + 1;
    if (!type.remembered.empty()) {
        entry = std::move(type.remembered.back());
        type.remembered.pop_back();
        if (entry->ordinal == 0) entry->ordinal = ordinal;
        placed = true;
    } else {
        entry = std::make_unique<WinItem>();
        entry->kind = kind;
        entry->isNew = true;
        entry->ordinal = ordinal;
        entry->placement = GetWindowPlacement(window);
        if (!type.open.empty()) {
            WinItem* latest = type.open.back().get();
            entry->placement = GetWindowPlacement(latest->window);
            // The latest window may be minimized or maximized; the new one starts normal. With a
            // step of 20, a window at 100, 80 puts the next at 120, 100.
            entry->placement.showCmd = 1;
            entry->placement.x += cascadeStep;
            entry->placement.y += cascadeStep;
            placed = true;
        }
    }
    entry->window = window;
    entry->destroyHandler = window->AddEventHandler(WEventId::Destroy, [this, window](WEventData&) {
        OnWindowDestroyed(window);
        return false;
    });
    entry->activateHandler =
        window->AddEventHandler(WEventId::Activate, [this, window](WEventData&) {
            OnWindowActivated(window);
            return false;
        });
    if (!placed && onDefaultWindowSize) {
        WRect normal{entry->placement.x, entry->placement.y, entry->placement.w,
                     entry->placement.h};
        onDefaultWindowSize(kind, normal);
        entry->placement.x = normal.x;
        entry->placement.y = normal.y;
        entry->placement.w = normal.w;
        entry->placement.h = normal.h;
    }
    // Copied because the next line moves the entry away and leaves the pointer null.
    WindowPlacement placement = entry->placement;
    type.open.push_back(std::move(entry));
    SetWindowPlacement(window, placement);
    // A new window counts as the most recently activated one.
    zOrder_.push_back(window);
    if (show && !window->IsVisible()) window->Show();
}

void Desktop::OnWindowDestroyed(WWindow* window) {
    WinType* type = nullptr;
    WinItem* item = OpenEntryOf(window, &type);
    std::erase(zOrder_, window);
    if (!item) return;
    // Read while the window can still answer, and kept as the placement for the next window of
    // this kind.
    item->placement = GetWindowPlacement(window);
    window->RemoveEventHandler(item->activateHandler);
    // The destroy handler is running: it goes with the window.
    item->window = nullptr;
    auto it = std::find_if(type->open.begin(), type->open.end(),
                           [item](const auto& p) { return p.get() == item; });
    // Ownership moves first, leaving an empty slot that the erase then removes; the entry itself
    // survives. It joins at the end as the newest, so trimming drops older ones before it.
    type->remembered.push_back(std::move(*it));
    type->open.erase(it);
    TrimRemembered(*type);
}

void Desktop::OnWindowActivated(WWindow* window) {
    auto it = std::find(zOrder_.begin(), zOrder_.end(), window);
    // The index is noted before the window moves to the end, because Save needs the old position.
    // An unregistered window resets it to -1.
    lastActivationIndex_ = it == zOrder_.end() ? -1 : int(it - zOrder_.begin());
    if (it == zOrder_.end()) return;
    zOrder_.erase(it);
    zOrder_.push_back(window);
}

void Desktop::OwnerMoved() {
    if (!forgetOnOwnerMove) return;
    // Open windows keep their entries; only the placements of closed ones are dropped.
    for (auto& type : kinds_) type->remembered.clear();
}

// In registration order; a kind not met so far gives an empty list.
std::vector<WWindow*> Desktop::OpenWindows(int kind) const {
    std::vector<WWindow*> windows;
    for (auto& type : kinds_)
        if (type->kind == kind)
            for (auto& item : type->open) windows.push_back(item->window);
    return windows;
}

std::vector<WindowPlacement> Desktop::RememberedPlacements(int kind) const {
    std::vector<WindowPlacement> placements;
    for (auto& type : kinds_)
        if (type->kind == kind)
            for (auto& item : type->remembered) placements.push_back(item->placement);
    return placements;
}
