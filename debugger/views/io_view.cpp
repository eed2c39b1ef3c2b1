/*
 * Shows the watched I/O locations, one row each, and lets the user add, write and delete them. The
 * items belong to the debugger's ioWatchList; a row holds only a pointer to its item, so it must
 * not be read after the item is deleted. ViewIO does the common work and reaches the items through
 * small methods that the Rabbit and Z180 views supply for their own item types. Update moves to
 * the user-interface thread and calls Refresh, which rebuilds the rows when the item count differs
 * from builtCount and then reads the values from a live target.
 */
#include "debugger/views/io_view.h"

#include <algorithm>
#include <cstdio>

#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/target/interface_rabbit4k.h"
#include "debugger/target/strings.h"
#include "debugger/views/input_box.h"
#include "debugger/views/text_view.h"
#include "platform/ui/application.h"
#include "platform/ui/types.h"

namespace {

// The view constructed last. A queued refresh goes through this pointer and finds null, not a
// deleted view, once the view has gone.
ViewIO* single = nullptr;

// Follows the order of kTitles in Created. The Z180 view has only the first five, so kShadow and
// kIE may be used only with seven columns.
enum Column { kAddress, kHex, kBin, kDec, kName, kShadow, kIE };

const bool registered = [] {
    // Both families use the same dialog. The names differ because Created adds _popup to the name
    // to find the family's own menu and keys.
    for (const char* name : {"ID_ViewIO_Rabbit", "ID_ViewIO_Z180"}) {
        WDialogTemplate t;
        t.caption = "Watch I/O";
        t.cx = 300;
        t.cy = 120;
        t.font = "8.MS Sans Serif";
        t.controls = {
            {WControlKind::ListView, ViewIO::kListId, "", 0, 0, 300, 120, LBS_EXTENDEDSEL}};
        viewResources().AddDialog(name, t);
    }
    using R = ViewIO_Rabbit;
    using Z = ViewIO_Z180;
    // The ids must be those the view constructors put into kChange, kDelete, kDeleteAll and
    // kRefresh, because Created finds the menu items by them.
    viewResources().AddMenu("ID_ViewIO_Rabbit_popup", {{"&Change", R::kChangeId},
                                                       {"Add &internal", R::kAddInternal},
                                                       {"&Add external", R::kAddExternal},
                                                       {"&Delete", R::kDeleteId},
                                                       {"Delete &all", R::kDeleteAllId},
                                                       {"Refresh", R::kRefreshId}});
    viewResources().AddAccelerators("ID_ViewIO_Rabbit_popup", {{'C', FCONTROL, R::kChangeId},
                                                               {'I', FCONTROL, R::kAddInternal},
                                                               {'E', FCONTROL, R::kAddExternal},
                                                               {VK_DELETE, 0, R::kDeleteId},
                                                               {VK_F5, 0, R::kRefreshId}});
    viewResources().AddMenu("ID_ViewIO_Z180_popup", {{"&Change", Z::kChangeId},
                                                     {"&Add I/O address", Z::kAdd},
                                                     {"&Delete", Z::kDeleteId},
                                                     {"Delete &all", Z::kDeleteAllId},
                                                     {"Refresh", Z::kRefreshId}});
    viewResources().AddAccelerators("ID_ViewIO_Z180_popup", {{'C', FCONTROL, Z::kChangeId},
                                                             {VK_INSERT, 0, Z::kAdd},
                                                             {VK_DELETE, 0, Z::kDeleteId},
                                                             {VK_F5, 0, Z::kRefreshId}});
    DebugWindow::RegisterView(ViewSlot::IO, [](Debugger* d) -> DebugWindow* {
        // Without an interface, or for a kind other than the four below, no view is made and Open
        // answers null.
        if (!d || !d->interface) return nullptr;
        if (d->kind == kRabbitSerial || d->kind == kRabbit4000) return new ViewIO_Rabbit();
        if (d->kind == kGlimmer || d->kind == kZ180Serial) return new ViewIO_Z180();
        return nullptr;
    });
    return true;
}();

// The family's list of the Debugger and what the views do with its items.
template <class Data>
Data* familyList(Debugger* d) {
    // The cast gives null when the list belongs to the other family, so itemCount answers 0 and
    // appendItem and removeItem do nothing.
    return d ? dynamic_cast<Data*>(d->ioWatchList.get()) : nullptr;
}

template <class Data>
size_t itemCount(Debugger* d) {
    Data* data = familyList<Data>(d);
    return data ? data->items.size() : 0;
}

template <class Data>
intptr_t itemAt(Debugger* d, size_t index) {
    // The list is not checked here, so the index must be below itemCount, which is 0 without a
    // list.
    return reinterpret_cast<intptr_t>(familyList<Data>(d)->items[index].get());
}

template <class Data, class Item>
void appendItem(Debugger* d, intptr_t item) {
    // The list's pointer takes the item over, so Discard must not be called on it afterwards.
    if (Data* data = familyList<Data>(d)) data->items.emplace_back(reinterpret_cast<Item*>(item));
}

template <class Data>
void removeItem(Debugger* d, intptr_t item) {
    Data* data = familyList<Data>(d);
    if (!data) return;
    // Erasing the entry also deletes the item, so the number must not be used as a pointer
    // afterwards.
    std::erase_if(data->items,
                  [item](const auto& p) { return reinterpret_cast<intptr_t>(p.get()) == item; });
}

bool live(Debugger* d) { return d && d->connected.load() && d->kernelAlive.load(); }

// The program symbol's address: the name as typed, then as the C compiler names globals.
bool shadowAddress(Debugger* d, const std::string& name, uint32_t& address) {
    if (!d || !d->debugInfo) return false;
    // For count the names tried are count and then _count, and the first one found among the
    // globals wins. When neither is found, address stays as it was.
    for (const std::string& candidate : {name, "_" + name}) {
        value v;
        if (d->debugInfo->globals.Find(candidate.c_str(), v)) {
            address = v.v;
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- the common view ------------------------------------------------------------------------

ViewIO::ViewIO(const char* resource, int columns) : resource_(resource), columns_(columns) {
    windowKind = kKindIO;
    // UpdateAll refreshes this view only when its flags contain this bit.
    updateMask = 0x80;
    single = this;
    colours = std::make_unique<WTextColor>(WTextColor::Loaded(profile, "IOView"));
    // The command ids and the register set come from the derived constructors, so the building
    // waits for the Create event, which comes after construction.
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        Created();
        return false;
    });
}

ViewIO::~ViewIO() {
    // The list may have gone with its debugger before the frame deleted the view.
    Debugger* d = Debugger::GetDebugger();
    // The pointers are compared before hooked_ is used, so a list that was replaced in the
    // meantime is not touched. The callback captures this view and must not stay behind in a list
    // that lives on.
    if (hooked_ && d && d->ioWatchList.get() == hooked_) hooked_->changed = nullptr;
    if (single == this) single = nullptr;
}

ViewIO* ViewIO::Single() { return single; }

bool ViewIO::Create(WMDIParent* parent) {
    const WDialogTemplate* t = viewResources().FindDialog(resource_);
    // A missing dialog resource makes the creation fail, and OpenAnother then deletes the view.
    return t && WMDIChild::Create(parent, *t);
}

// Builds the parts in the order they depend on each other: the list and the popup first, then the
// columns and handlers, then the callback in the item list and the menu commands, and last a first
// Update to fill the rows.
void ViewIO::Created() {
    list.Create(this, kListId);
    popup = std::make_unique<WPopupMenuAccel>(resource_ + "_popup", viewResources(), true, true);
    WRect r = GetRectangle();
    SetMinimumTrackingSize(r.w / 2, r.h / 2);
    WAcceleratorTable table;
    table.Load(resource_ + "_popup", viewResources());
    SetAcceleratorTable(table);
    popup->AttachAccelerators(this);
    static const char* const kTitles[] = {"Address", "Hex", "Bin", "Dec", "Name", "Shadow", "I/E"};
    for (int c = 0; c < columns_; ++c) list.InsertColumn(-1, kTitles[c], 40, 0);
    LayOutColumns();
    HookPopupHints(popup.get());
    list.AddEventHandler(WEventId::RightButtonUp, [this](WEventData& e) {
        EnablePopupItems();
        if (popup) popup->Popup(&list, e.point);
        return true;
    });
    list.AddEventHandler(WEventId::DoubleClick, [this](WEventData&) {
        WriteIO();
        return true;
    });
    AddEventHandler(WEventId::Size, [this](WEventData&) {
        list.SetRectangle(GetClientRectangle());
        LayOutColumns();
        return false;
    });
    list.SetRectangle(GetClientRectangle());
    hooked_ = Data();
    if (hooked_)
        hooked_->changed = [this](bool cleared) {
            // On a clear the rows are dropped without looking at the items they point to, and
            // builtCount follows. Any other change goes through Update, which compares the counts.
            if (cleared) {
                list.DeleteAll();
                builtCount = 0;
            } else {
                Update();
            }
        };
    auto command = [this](int id, const char* hint, std::function<void()> fn) {
        onMenuClick(popup->FindItem(id), hint, std::move(fn));
    };
    command(kChange, "Change (write) to I/O", [this] { WriteIO(); });
    command(kDelete, "Delete one or more locations", [this] { DeleteSelected(); });
    command(kDeleteAll, "Delete all I/O locations", [this] { DeleteAll(); });
    command(kRefresh, "Refresh window", [this] { Update(); });
    // Only the add commands differ between the families; each cast gives null for the other kind
    // of view.
    if (auto* rabbit = dynamic_cast<ViewIO_Rabbit*>(this)) {
        command(ViewIO_Rabbit::kAddInternal, "Add new internal I/O location",
                [rabbit] { rabbit->AddIO(false); });
        command(ViewIO_Rabbit::kAddExternal, "Add new external I/O location",
                [rabbit] { rabbit->AddIO(true); });
    } else if (auto* z180 = dynamic_cast<ViewIO_Z180*>(this)) {
        command(ViewIO_Z180::kAdd, "Add new I/O address", [z180] { z180->AddIO(); });
    }
    Update();
}

void ViewIO::LayOutColumns() {
    // Widths in units. They add up to 10 for the Rabbit columns and 7 for the Z180 ones, which are
    // the divisors used below.
    static const int kRabbitWidths[] = {1, 1, 2, 1, 2, 2, 1};
    static const int kZ180Widths[] = {1, 1, 2, 1, 2};
    // A Rabbit list 600 wide gives 600 / 10 - 3 = 57, so Bin gets 114 and all columns together
    // 570. In a narrow list the unit stays at 8, and the columns may then be wider than the list.
    int unit = list.GetRectangle().w / (columns_ == 7 ? 10 : 7) - 3;
    if (unit < 8) unit = 8;
    for (int c = 0; c < columns_; ++c)
        list.SetColumnWidth(c, unit * (columns_ == 7 ? kRabbitWidths[c] : kZ180Widths[c]));
}

void ViewIO::EnablePopupItems() {
    // Writing needs exactly one row and deleting at least one. WriteIO checks its count again,
    // since a double click does not pass through here.
    int selected = list.GetSelectedCount();
    if (WMenuItem* i = popup->FindItem(kChange)) i->Enable(selected == 1);
    if (WMenuItem* i = popup->FindItem(kDelete)) i->Enable(selected >= 1);
    if (WMenuItem* i = popup->FindItem(kDeleteAll)) i->Enable(list.GetRowCount() > 0);
}

int ViewIO::AddRow(intptr_t item) {
    // The low 16 bits of the address and the external flag together make a location: internal 0x30
    // and external 0x30 get a row each, while a second internal 0x30 adds nothing and answers -1.
    uint32_t address = AddressOf(item) & 0xFFFF;
    bool external = ExternalOf(item);
    for (int r = 0; r < list.GetRowCount(); ++r) {
        intptr_t other = list.GetUserData(r);
        if ((AddressOf(other) & 0xFFFF) == address && ExternalOf(other) == external) return -1;
    }
    int row = list.AddRow("", item);
    FillRow(row, item);
    return row;
}

void ViewIO::FillRow(int row, intptr_t item) {
    // Fills only the cells that do not depend on the target's value; Hex, Bin and Dec are left to
    // Refresh.
    IORowTexts t = ioRowTexts(set_, AddressOf(item), ExternalOf(item), -1);
    list.SetCellText(row, kAddress, t.address);
    list.SetCellText(row, kName, t.name);
    if (columns_ == 7) {
        list.SetCellText(row, kShadow, ShadowOf(item));
        list.SetCellText(row, kIE, t.ie);
    }
}

int ViewIO::ReadValue(int, intptr_t item) {
    TargetInterface* target = debugger ? debugger->interface : nullptr;
    if (!target) return -1;
    // The mask keeps a value that was read within 0 to 255, apart from the -1 that means no value.
    return target->ReadInternalIO(static_cast<uint16_t>(AddressOf(item))) & 0xFF;
}

void ViewIO::WriteValue(int, intptr_t item, uint8_t value) {
    if (TargetInterface* target = debugger ? debugger->interface : nullptr)
        target->WriteInternalIO(static_cast<uint16_t>(AddressOf(item)), value);
}

void ViewIO::Update() {
    // The list and the target reads belong to the user-interface thread; a refresh asked for
    // on another one (a stop the monitor reports) is done there.
    if (WApplication::IsInitialized()) {
        WApplication::Invoke(
            [] {
                // The view is looked up when the call runs and not captured, as it may have been
                // deleted by then.
                if (ViewIO* v = Single()) v->Refresh();
            },
            false);
        return;
    }
    Refresh();
}

void ViewIO::Refresh() {
    // An unchanged count keeps the rows, and with them the user's selection. Methods that change
    // rows and items together set builtCount themselves, so that no rebuild follows.
    if (static_cast<int>(ItemCount()) != builtCount) {
        builtCount = static_cast<int>(ItemCount());
        // Painting is off while rows or cells change, so that the list is not redrawn for each of
        // them; it must be turned on again on the way out.
        list.SetPainting(false);
        list.DeleteAll();
        for (size_t i = 0; i < ItemCount(); ++i) AddRow(ItemAt(i));
        list.SetPainting(true);
    }
    // The rows are shown without a target too; only the values need a live one.
    if (!live(debugger)) return;
    list.SetPainting(false);
    for (int r = 0; r < list.GetRowCount(); ++r) {
        int v = ReadValue(r, list.GetUserData(r));
        std::string hex, bin, dec;
        ioValueTexts(v, hex, bin, dec);
        list.SetCellText(r, kHex, hex);
        list.SetCellText(r, kBin, bin);
        list.SetCellText(r, kDec, dec);
    }
    list.SetPainting(true);
}

void ViewIO::AddLocations(bool external) {
    std::string answer;
    int prompt = external ? 123 : 124;
    const char* title = "Add I/O";
    // Seven columns mark the Rabbit view. The Z180 view makes no difference between internal and
    // external here and has its own prompt.
    if (columns_ != 7) {
        prompt = 152;
        title = "Add";
    }
    if (InputBox::GetString(this, answer, title, ravel::stringText(prompt), "MRUIOval") != 1)
        return;
    // Each address in the answer becomes an item of its own. It is allocated before the check for
    // a duplicate, because AddRow compares through the item.
    for (uint16_t address : parseIOAddressList(set_, !external, answer)) {
        intptr_t item;
        if (columns_ == 7) {
            auto* rabbit = new RabbitIOItem{address, external, {}};
            if (!external) {
                rabbit->shadow = shadowNameOf(set_, address);
            } else {
                // The result is not tested: a cancelled question leaves the name empty, and the
                // location is added without a shadow.
                InputBox::GetString(this, rabbit->shadow, "Shadow name", ravel::stringText(122),
                                    "");
            }
            item = reinterpret_cast<intptr_t>(rabbit);
        } else {
            item = reinterpret_cast<intptr_t>(new Z180IOItem{address});
        }
        // A location already watched adds nothing.
        if (AddRow(item) == -1)
            Discard(item);
        else
            Append(item);
    }
    // Rows and items agree already, so the Update that follows reads the values without building
    // the rows again.
    builtCount = static_cast<int>(ItemCount());
    Update();
    list.SetFocus();
}

// Writes a typed list of values to the one selected location. Each value is written as many times
// as its count says, in the order of the list, and the row is refreshed only after the last write.
void ViewIO::WriteIO() {
    std::vector<int> rows = list.GetSelectedRows();
    if (rows.size() != 1) {
        displayError(573);
        return;
    }
    int row = rows.front();
    intptr_t item = list.GetUserData(row);
    std::string answer;
    std::string prompt = ravel::formatString(125, list.GetCellText(row, kAddress).c_str());
    if (InputBox::GetString(this, answer, "Write I/O", prompt, "MRUIOwrite") != 1) return;
    std::vector<IOWrite> writes = parseIOWriteList(answer);
    // The remaining count shows over the row's Dec cell while more than one write is left.
    WTextBox countField;
    for (const IOWrite& w : writes) {
        for (int left = w.count; left > 0; --left) {
            WriteValue(row, item, w.value);
            // For a count of 5 the field shows 4, 3 and 2, and the last two writes leave it
            // standing at 2. A count of 1 or 2 does not bring it up.
            if (left - 1 > 1) {
                if (!countField.IsValid()) {
                    WControlEntry entry{WControlKind::TextBox, 0, "", 0, 0, 10, 10, ES_READONLY};
                    countField.Create(&list, entry, GetDialogUnits());
                    WRect cell = list.GetCellRectangle(row, kDec);
                    // The heading's height is added to bring the field down onto the row.
                    cell.y += list.GetHeadingHeight();
                    countField.SetRectangle(cell);
                    countField.Show(true);
                }
                countField.SetText(std::to_string(left - 1));
                // Handles the waiting messages, so that the new number can be painted while the
                // loop is still writing.
                WApplication::ProcessEvents();
            }
        }
    }
    list.SetFocus();
    Update();
    if (countField.IsValid()) countField.Destroy();
}

void ViewIO::DeleteSelected() {
    std::vector<int> rows = list.GetSelectedRows();
    // Goes from the last row to the first, so that the numbers still to come stay right. With rows
    // 1 and 3 selected, deleting row 1 first would move row 3 to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        intptr_t item = list.GetUserData(*it);
        // The row goes before its item, so that no row is left pointing to an item that Remove has
        // deleted.
        list.DeleteRow(*it);
        Remove(item);
    }
    builtCount = static_cast<int>(ItemCount());
}

void ViewIO::DeleteAll() {
    // The rows and the count are emptied below in any case, also when there is no item list or its
    // callback is not set.
    if (ViewIO_Data* data = Data()) data->Clear();
    list.DeleteAll();
    builtCount = 0;
}

// ---- the Rabbit view ------------------------------------------------------------------------

ViewIO_Rabbit::ViewIO_Rabbit() : ViewIO("ID_ViewIO_Rabbit", 7) {
    // These ids must be set before the window is created, because Created binds the commands by
    // them.
    kChange = kChangeId;
    kDelete = kDeleteId;
    kDeleteAll = kDeleteAllId;
    kRefresh = kRefreshId;
    rabbit4000 = debugger && debugger->kind == kRabbit4000;
    // A 5000 is recognised through the Rabbit 4000 interface, so both flags are then true. That is
    // why the choice of set_ tests rabbit5000 first.
    if (rabbit4000)
        if (auto* r4k = dynamic_cast<InterfaceRabbit4k*>(debugger->interface))
            rabbit5000 = r4k->IsRabbit5000();
    set_ = rabbit5000   ? IORegisterSet::Rabbit5000
           : rabbit4000 ? IORegisterSet::Rabbit4000
                        : IORegisterSet::Rabbit2000;
}

// Works in two directions. With a null position it names the register at address. Otherwise it
// looks for a register name in the text at *position, takes the address found into address and
// answers the name, or null when there is no match.
const char* ViewIO_Rabbit::RegisterName(uint16_t& address, const char** position) {
    if (!position) return ioRegisterName(IORegisterSet::Rabbit2000, address);
    return findIORegister(IORegisterSet::Rabbit2000, *position, address)
               ? ioRegisterName(IORegisterSet::Rabbit2000, address)
               : nullptr;
}

// Works in the same two directions as RegisterName, but in the set of the newer processors;
// without the rabbit5000 flag it uses the Rabbit 4000 set.
const char* ViewIO_Rabbit::RegisterName4000(uint16_t& address, const char** position) const {
    IORegisterSet set = rabbit5000 ? IORegisterSet::Rabbit5000 : IORegisterSet::Rabbit4000;
    if (!position) return ioRegisterName(set, address);
    return findIORegister(set, *position, address) ? ioRegisterName(set, address) : nullptr;
}

// The small methods from here on hand the items to ViewIO as plain numbers. A cast back must name
// the type that AddLocations allocated for this family.
ViewIO_Data* ViewIO_Rabbit::Data() const { return familyList<ViewIO_Rabbit_Data>(debugger); }
size_t ViewIO_Rabbit::ItemCount() const { return itemCount<ViewIO_Rabbit_Data>(debugger); }
intptr_t ViewIO_Rabbit::ItemAt(size_t index) const {
    return itemAt<ViewIO_Rabbit_Data>(debugger, index);
}
void ViewIO_Rabbit::Append(intptr_t item) {
    appendItem<ViewIO_Rabbit_Data, RabbitIOItem>(debugger, item);
}
// Deletes through the item's real type, so that its shadow string is released with it.
void ViewIO_Rabbit::Discard(intptr_t item) { delete reinterpret_cast<RabbitIOItem*>(item); }
void ViewIO_Rabbit::Remove(intptr_t item) { removeItem<ViewIO_Rabbit_Data>(debugger, item); }
uint32_t ViewIO_Rabbit::AddressOf(intptr_t item) const {
    return reinterpret_cast<const RabbitIOItem*>(item)->address;
}
bool ViewIO_Rabbit::ExternalOf(intptr_t item) const {
    return reinterpret_cast<const RabbitIOItem*>(item)->external;
}
std::string ViewIO_Rabbit::ShadowOf(intptr_t item) const {
    return reinterpret_cast<const RabbitIOItem*>(item)->shadow;
}
void ViewIO_Rabbit::ForgetShadow(intptr_t item) {
    reinterpret_cast<RabbitIOItem*>(item)->shadow.clear();
}

// Goes by the cells of the row. Without a shadow name it reads the register itself, internal or
// external. With one it reads the byte in memory at the program symbol of that name. A name that
// begins with an asterisk, or missing debug information, gives -1 and no read.
int ViewIO_Rabbit::ReadValue(int row, intptr_t item) {
    TargetInterface* target = debugger ? debugger->interface : nullptr;
    if (!target) return -1;
    uint16_t address = static_cast<uint16_t>(AddressOf(item));
    std::string shadow = list.GetCellText(row, kShadow);
    // True when the cell begins with E: a search backwards from position 0 can match only there.
    bool external = list.GetCellText(row, kIE).rfind("E", 0) == 0;
    if (shadow.empty())
        return (external ? target->ReadExternalIO(address) : target->ReadInternalIO(address)) &
               0xFF;
    if (debugger->connected.load() && debugger->debugInfoLoaded.load() && shadow[0] != '*') {
        uint32_t at = 0;
        if (shadowAddress(debugger, shadow, at)) return target->ReadByte(at);
        displayError(575, shadow.c_str());
        // The name goes from the row and the list: the next refresh reads the register.
        list.SetCellText(row, kShadow, "");
        // The item must forget the name too, because a later rebuild fills the cell from the item.
        ForgetShadow(item);
    }
    return -1;
}

void ViewIO_Rabbit::WriteValue(int row, intptr_t item, uint8_t value) {
    TargetInterface* target = debugger ? debugger->interface : nullptr;
    if (!target) return;
    uint16_t address = static_cast<uint16_t>(AddressOf(item));
    std::string shadow = list.GetCellText(row, kShadow);
    uint32_t at = 0;
    // The symbol's byte is written before the register, so that the program's copy agrees with
    // what the register was given. A name that is not found is passed over without a message, and
    // the register is still written.
    if (!shadow.empty() && shadow[0] != '*' && shadowAddress(debugger, shadow, at))
        target->WriteByte(at, value);
    if (list.GetCellText(row, kIE).rfind("E", 0) == 0)
        target->WriteExternalIO(address, value);
    else
        target->WriteInternalIO(address, value);
}

// ---- the Z180 view --------------------------------------------------------------------------

ViewIO_Z180::ViewIO_Z180() : ViewIO("ID_ViewIO_Z180", 5) {
    kChange = kChangeId;
    kDelete = kDeleteId;
    kDeleteAll = kDeleteAllId;
    kRefresh = kRefreshId;
    // Used for the register names in the rows and for reading the addresses the user types, so it
    // must be set before the window is created.
    set_ = IORegisterSet::Z180;
}

// Works in the same two directions as the Rabbit RegisterName: from address to name with a null
// position, otherwise from the text to an address and its name.
const char* ViewIO_Z180::RegisterName(uint16_t& address, const char** position) {
    if (!position) return ioRegisterName(IORegisterSet::Z180, address);
    return findIORegister(IORegisterSet::Z180, *position, address)
               ? ioRegisterName(IORegisterSet::Z180, address)
               : nullptr;
}

// Null when the debugger holds the Rabbit kind of list; the view then stays empty and does not
// read items of the wrong type.
ViewIO_Data* ViewIO_Z180::Data() const { return familyList<ViewIO_Z180_Data>(debugger); }
size_t ViewIO_Z180::ItemCount() const { return itemCount<ViewIO_Z180_Data>(debugger); }
intptr_t ViewIO_Z180::ItemAt(size_t index) const {
    return itemAt<ViewIO_Z180_Data>(debugger, index);
}
void ViewIO_Z180::Append(intptr_t item) {
    appendItem<ViewIO_Z180_Data, Z180IOItem>(debugger, item);
}
void ViewIO_Z180::Discard(intptr_t item) { delete reinterpret_cast<Z180IOItem*>(item); }
void ViewIO_Z180::Remove(intptr_t item) { removeItem<ViewIO_Z180_Data>(debugger, item); }
uint32_t ViewIO_Z180::AddressOf(intptr_t item) const {
    // Holds only for a number made from a Z180IOItem pointer, which is what ItemAt, AddLocations
    // and the rows' user data supply in this view.
    return reinterpret_cast<const Z180IOItem*>(item)->address;
}
