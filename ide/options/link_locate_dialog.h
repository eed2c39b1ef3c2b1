#pragma once
// The locate editor's window: the unlocated modules on the left, the located sequence on the
// right, and the buttons and popup menus that run the operations of LocateModel; and the import
// dialog that asks how to treat module names that are not in the project.
#include <cstdint>
#include <vector>

#include "ide/options/link_locate.h"
#include "ide/options/option_form.h"
#include "platform/ui/canvas.h"
#include "platform/ui/listview.h"

namespace options {

class LinkLocate : public OptionDialog<project::linkFDX> {
public:
    enum Id {
        kModulesLabel = 104,
        kLocatedLabel = 105,
        kModules = 106,
        kLocated = 107,
        kRight = 108,
        kLeft = 109,
        kUp = 110,
        kDown = 111,
        kDefine = 112,
        kImport = 113,
        kOk = 114,
        kCancel = 115,
        kExport = 117,
    };
    // Commands of the export popup.
    enum Export { kToClipboard = 10000, kToEditor = 10001, kToFile = 10002 };
    const FormLayout& Form() const override;

    LocateModel model;
    // Shows the model's state in the two lists and the buttons.
    void Refresh();
    WListView* Located() const { return Get<WListView>(kLocated); }
    // The export popup's command.
    void RunExport(int command);
    // The lists' popup and key commands.
    enum Command { kLocateCommand = 20000, kEditCommand, kUnlocateCommand, kDeleteCommand };
    void RunCommand(int command);

protected:
    int TabControlId() const override { return 0; }
    int OkId() const override { return kOk; }
    int CancelId() const override { return kCancel; }
    void BindEvents() override;
    void Setup() override;
    bool FinalCheck() override;

    // The row images the located list shows, by LocateModel::Image.
    static const std::vector<const WCanvas*>& RowImageList();

private:
    void Cancelled();
    void readSelection();
    void bindDragAndDrop();
    // The controls follow the dialog's size: each moves and grows by its share of the change.
    void followSize();
    struct Place {
        int id;
        WRect built;
        int left, top, width, height;  // percent of the change in width or height
    };
    std::vector<Place> places_;
    WRect builtClient_;
    std::vector<int> draggedRows_;
    bool refreshing_ = false;
};

class LinkLocateImport : public OptionDialog<std::uint32_t> {
public:
    enum Id { kGroup = 101, kShowNoMatch = 102, kNoPrompts = 103, kOk = 104, kCancel = 105 };
    const FormLayout& Form() const override;

protected:
    int TabControlId() const override { return 0; }
    int OkId() const override { return kOk; }
    int CancelId() const override { return kCancel; }
    void Bind(std::uint32_t& choice) override;
};

}  // namespace options
