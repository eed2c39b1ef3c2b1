#pragma once
// The breakpoints view: every user breakpoint with its address, source place, access kind, pass
// count and address mask; Clear, Clear All and Show. It refills when the debugger posts it a user
// event (the list changed, a program was loaded or unloaded).
#include <memory>
#include <string>

#include "common/popup_menu_accel.h"
#include "common/tree_view_multi_column.h"
#include "debugger/views/debug_window.h"
#include "platform/ui/controls.h"

class Breakpoint;

class __ViewBreakpoints_Base : public DebugWindow {
public:
    bool Create(WMDIParent* parent) override;

protected:
    virtual void Created() = 0;
    std::unique_ptr<WPopupMenuAccel> popup_;
    WTreeViewMultiColumn list;
    WCommandButton close_cb;
    WCommandButton Clear_cb;
    WCommandButton ClearAll_cb;
    WCommandButton Show_cb;
    WLabel label_1;
};

class ViewBreakpoints : public __ViewBreakpoints_Base {
public:
    static constexpr int kColumns = 6;
    explicit ViewBreakpoints(WMDIParent* parent = nullptr);
    ~ViewBreakpoints() override;
    static ViewBreakpoints* View();

    void Refresh();
    // The selected row's breakpoint: deleted, or shown in the editor or the disassembly view.
    void Clear();
    void ClearAll();
    void Show();

    WTreeViewMultiColumn& List() { return list; }
    WLabel& EmptyLabel() { return label_1; }
    WCommandButton& Button(int id);
    WPopupMenuAccel* Popup() const { return popup_.get(); }
    // The popup's items are enabled where the target stops on memory and I/O accesses (the
    // emulator) and the program is stopped, as when it opens.
    void EnablePopupItems();
    // The breakpoint of a row (0 the first), or null.
    Breakpoint* RowBreakpoint(int row) const;
    void SelectRow(int row);
    int SelectedRow() const;
    // The row and breakpoint the popup's commands remembered last.
    int lastRow = -1;
    Breakpoint* lastBreakpoint = nullptr;

private:
    void Created() override;
    void Layout();
    // A popup item: asks for the address and sets an access breakpoint there.
    void BreakOnAccess(int item);
    std::string text_;
    WTextColor colors_;
};
