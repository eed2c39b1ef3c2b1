#pragma once
// The program view: the loaded program's modules, each with its functions (green) and global
// variables (blue), their addresses and types, in a multi-column tree. It is rebuilt when the
// debugger loads or unloads a program.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/tree_view_multi_column.h"
#include "debugger/views/debug_window.h"
#include "platform/ui/menu.h"

class DebugInfo;

class __ViewProgram_Base : public DebugWindow {
public:
    bool Create(WMDIParent* parent) override;

protected:
    virtual void Created() = 0;
    std::unique_ptr<WPopupMenu> popup_;
    WTreeViewMultiColumn view;
};

class ViewProgram : public __ViewProgram_Base {
public:
    static constexpr int kColumns = 4;
    static constexpr const char* kNoProgram = "<<< No program loaded >>>";
    explicit ViewProgram(Debugger* debugger);
    ~ViewProgram() override;
    static ViewProgram* View();

    // 0: the program went (one line says so); else the tree is built from the model.
    void OnProgramChanged(intptr_t value);
    void Build();

    WTreeViewMultiColumn& Tree() { return view; }
    WPopupMenu* Popup() const { return popup_.get(); }
    WTreeViewItem Current() const { return current_; }
    // Makes the item current and enables the popup's items for it, as a right click does.
    void SetCurrent(WTreeViewItem item);
    // The popup's commands on the current line: Goto shows a function's code (its source line, or
    // the disassembly) or a variable in a memory view; Set execute breakpoint stops at a function.
    void Goto();
    void SetExecuteBreakpoint();
    const std::vector<WTreeViewItem>& ModuleItems() const { return moduleItems_; }

private:
    void Created() override;
    std::string captionTemplate_;
    DebugInfo* debugInfo_ = nullptr;
    WTreeViewItem current_ = nullptr;
    std::vector<WTreeViewItem> moduleItems_;
    struct Line {
        uint32_t address;
        bool function;
    };
    std::map<WTreeViewItem, Line> lines_;  // the function and variable lines
};
