#pragma once
// The I/O register views ("Watch I/O"): the watched I/O locations with their values in hex, as
// bits and in decimal, and their register names. The Rabbit view watches internal and external
// I/O and reads a write-only register from its shadow variable in the program; the Z180 view
// watches I/O addresses. The list itself is the Debugger's (ioWatchList).
#include <memory>
#include <string>

#include "common/popup_menu_accel.h"
#include "debugger/views/debug_window.h"
#include "debugger/core/io_watch.h"
#include "platform/ui/controls.h"
#include "platform/ui/listview.h"

class ViewIO : public DebugWindow {
public:
    enum : int { kListId = 103 };
    ~ViewIO() override;
    bool Create(WMDIParent* parent) override;
    // The open I/O view, null when none.
    static ViewIO* Single();

    void Update() override;
    // Update on the calling thread.
    void Refresh();
    // Adds the item's row unless a row shows the same location (-1 then).
    int AddRow(intptr_t item);
    void WriteIO();
    void DeleteSelected();
    void DeleteAll();
    // The popup's items are enabled by the selection.
    void EnablePopupItems();

    WListView& List() { return list; }
    WPopupMenuAccel* Popup() { return popup.get(); }
    IORegisterSet RegisterSet() const { return set_; }

protected:
    ViewIO(const char* resource, int columns);

    // The family's list and its items (an item is a pointer to the family's IO_Data).
    virtual ViewIO_Data* Data() const = 0;
    virtual size_t ItemCount() const = 0;
    virtual intptr_t ItemAt(size_t index) const = 0;
    virtual void Append(intptr_t item) = 0;
    // Takes the item out of the list and deletes it.
    virtual void Remove(intptr_t item) = 0;
    // Deletes an item that never entered the list.
    virtual void Discard(intptr_t item) = 0;
    virtual uint32_t AddressOf(intptr_t item) const = 0;
    virtual bool ExternalOf(intptr_t) const { return false; }
    virtual std::string ShadowOf(intptr_t) const { return {}; }
    virtual void ForgetShadow(intptr_t) {}
    virtual void FillRow(int row, intptr_t item);
    // Reads the row's value: 0-255, or -1 when it cannot be known.
    virtual int ReadValue(int row, intptr_t item);
    virtual void WriteValue(int row, intptr_t item, uint8_t value);

    void AddLocations(bool external);
    // The command ids of the family's popup.
    int kChange = 10000, kDelete = 0, kDeleteAll = 0, kRefresh = 0;

    std::unique_ptr<WPopupMenuAccel> popup;
    WListView list;
    int builtCount = -1;
    std::unique_ptr<WTextColor> colours;
    IORegisterSet set_ = IORegisterSet::Rabbit2000;

private:
    void Created();
    void LayOutColumns();
    std::string resource_;
    int columns_;
    ViewIO_Data* hooked_ = nullptr;
};

class ViewIO_Rabbit : public ViewIO {
public:
    using IO_Data = RabbitIOItem;
    enum Command : int {
        kChangeId = 10000,
        kAddInternal = 10001,
        kAddExternal = 10002,
        kDeleteId = 10003,
        kDeleteAllId = 10004,
        kRefreshId = 10005,
    };
    ViewIO_Rabbit();
    // The Rabbit 2000/3000 names; RegisterName4000 the Rabbit 4000 (or 5000) ones. Without a
    // position: the name of the address ("" for none). With one: the register named at the
    // position (address and position move past it), null when none.
    static const char* RegisterName(uint16_t& address, const char** position = nullptr);
    const char* RegisterName4000(uint16_t& address, const char** position = nullptr) const;
    void AddIO(bool external) { AddLocations(external); }

    bool rabbit4000 = false;
    bool rabbit5000 = false;

protected:
    ViewIO_Data* Data() const override;
    size_t ItemCount() const override;
    intptr_t ItemAt(size_t index) const override;
    void Append(intptr_t item) override;
    void Remove(intptr_t item) override;
    void Discard(intptr_t item) override;
    uint32_t AddressOf(intptr_t item) const override;
    bool ExternalOf(intptr_t item) const override;
    std::string ShadowOf(intptr_t item) const override;
    void ForgetShadow(intptr_t item) override;
    int ReadValue(int row, intptr_t item) override;
    void WriteValue(int row, intptr_t item, uint8_t value) override;
};

class ViewIO_Z180 : public ViewIO {
public:
    using IO_Data = Z180IOItem;
    enum Command : int {
        kChangeId = 10000,
        kAdd = 10001,
        kDeleteId = 10002,
        kDeleteAllId = 10003,
        kRefreshId = 10004,
    };
    ViewIO_Z180();
    static const char* RegisterName(uint16_t& address, const char** position = nullptr);
    void AddIO() { AddLocations(false); }

protected:
    ViewIO_Data* Data() const override;
    size_t ItemCount() const override;
    intptr_t ItemAt(size_t index) const override;
    void Append(intptr_t item) override;
    void Remove(intptr_t item) override;
    void Discard(intptr_t item) override;
    uint32_t AddressOf(intptr_t item) const override;
};
