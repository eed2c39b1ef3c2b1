#pragma once
// Dialog templates, menus and accelerator tables are C++ tables kept by the library that owns
// them, in a resource module, and looked up by name ("ID_BuildForm", "ID_MessageForm_popup").
#include <map>
#include <string>
#include <vector>

#include "platform/ui/types.h"

enum class WControlKind {
    Label,
    CommandButton,
    CheckBox,
    OptionButton,
    GroupBox,
    TextBox,
    ComboBox,
    ListBox,
    TreeView,
    TabControl,
    UpDown,
    ProgressBar,
    ColumnHeading,
    ScrollBar,
    Custom,  // a window of the form's own making (a canvas, a heading), placed by the table
    ListView,
};

// Style bits of the control table entries.
enum WControlStyle : unsigned {
    WS_DISABLED = 0x1,
    WS_GROUP = 0x2,  // option buttons: starts a group
    WS_HIDDEN = 0x4,
    BS_DEFPUSHBUTTON = 0x10,  // the button that Enter presses
    BS_CANCEL = 0x20,         // the button that Esc presses
    ES_MULTILINE = 0x100,
    ES_READONLY = 0x200,
    ES_PASSWORD = 0x400,
    ES_UPPERCASE = 0x800,
    ES_NUMBER = 0x8000,  // only digits can be typed
    CBS_DROPDOWNLIST = 0x1000,  // combo box without an edit field
    LBS_SORT = 0x2000,
    LBS_EXTENDEDSEL = 0x4000,  // list boxes and list views: several entries selectable
    TVS_HASLINES = 0x10000,
    TVS_LINESATROOT = 0x20000,
    TVS_HASBUTTONS = 0x40000,
    SBS_VERT = 0x80000,  // a vertical scroll bar (else horizontal)
};

// One control of a dialog template, placed in dialog units.
struct WControlEntry {
    WControlKind kind = WControlKind::Label;
    int id = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned style = 0;
};

struct WDialogTemplate {
    std::string caption;
    int cx = 0, cy = 0;  // client area in dialog units
    std::string font = "8.MS Sans Serif";
    std::vector<WControlEntry> controls;
    const WControlEntry* Find(int id) const;
};

// One menu entry; an entry with children is a sub-menu, one with neither text nor id a
// separator.
struct WMenuEntry {
    WMenuEntry() = default;  // a separator
    WMenuEntry(std::string text, int id, unsigned flags = 0)
        : text(std::move(text)), id(id), flags(flags) {}
    WMenuEntry(std::string text, std::vector<WMenuEntry> children)
        : text(std::move(text)), children(std::move(children)) {}
    std::string text;
    int id = 0;
    std::vector<WMenuEntry> children;
    unsigned flags = 0;  // MF_GRAYED, MF_CHECKED
};
enum WMenuFlags : unsigned { MF_GRAYED = 0x1, MF_CHECKED = 0x8 };

struct WAcceleratorEntry {
    int key = 0;             // WKey
    unsigned modifiers = 0;  // FSHIFT, FCONTROL, FALT
    int command = 0;
};

class WResourceModule {
public:
    // The module of the program itself; libraries keep modules of their own.
    static WResourceModule& Program();

    void AddDialog(const std::string& name, WDialogTemplate t) { dialogs_[name] = std::move(t); }
    void AddMenu(const std::string& name, std::vector<WMenuEntry> items) {
        menus_[name] = std::move(items);
    }
    void AddAccelerators(const std::string& name, std::vector<WAcceleratorEntry> entries) {
        accelerators_[name] = std::move(entries);
    }
    const WDialogTemplate* FindDialog(const std::string& name) const;
    const std::vector<WMenuEntry>* FindMenu(const std::string& name) const;
    const std::vector<WAcceleratorEntry>* FindAccelerators(const std::string& name) const;

private:
    std::map<std::string, WDialogTemplate> dialogs_;
    std::map<std::string, std::vector<WMenuEntry>> menus_;
    std::map<std::string, std::vector<WAcceleratorEntry>> accelerators_;
};
