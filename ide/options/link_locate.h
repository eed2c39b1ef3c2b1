#pragma once
// The locate editor's working state: the project's unlocated modules on one side, the located
// sequence of modules and segment definitions on the other, and the edit operations over them.
// The dialog (link_locate_dialog.h) shows this state and forwards the user's actions to it; tests
// drive it directly. Message boxes go through WMessageBox, the segment and import dialogs and the
// file dialogs through the hooks below.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ide/project/fdx.h"
#include "ide/project/link_fdx.h"

class WWindow;

namespace options {

using Entry = std::shared_ptr<project::FDX>;

class LocateModel {
public:
    struct Module {
        std::string text;  // the objectFile path as stored
        Entry entry;
        bool selected = false;
    };
    struct Row {
        std::string texts[4];  // "Segment/Module", "Class", "Logical", "Physical"
        Entry entry;
        bool selected = false;
    };
    // Row images: 0 segment, 1 module, 2 first row, 3 last row.
    enum Image { kSegmentImage = 0, kModuleImage = 1, kFirstImage = 2, kLastImage = 3 };

    // The segment dialog over an entry with the previous and all segment names: true after OK.
    std::function<bool(project::FDX& segment, const std::vector<std::string>& previousNames,
                       const std::vector<std::string>& allNames)>
        editSegment;
    // The import dialog over the unmatched-module choice (0 show, 1 silent): true after OK.
    std::function<bool(std::uint32_t& choice)> askImportChoice;
    // The file dialogs: the chosen path, or nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& defaultName)> askImportFile;
    std::function<std::optional<std::string>(const std::string& defaultName)> askExportFile;
    // The link text into an editor window showing the file (a ".link" beside the output).
    std::function<void(const std::string& file, const std::string& text)> showInEditor;
    // Message boxes are owned by this window (the dialog, or its parent for the opening checks).
    WWindow* owner = nullptr;
    WWindow* parentOwner = nullptr;
    // The command text's context (program folder of the library search folder).
    project::CommandContext context;

    // Takes the record's locate list apart into the two lists (messages 149 and 150 for bad
    // location indexes) and remembers what was where for Cancel.
    void Setup(project::linkFDX* record);

    const std::vector<Module>& Modules() const { return modules_; }
    const std::vector<Row>& Rows() const { return rows_; }
    project::linkFDX* Record() const { return record_; }

    // Selection, as the lists report it.
    void SelectModules(const std::vector<int>& indexes);
    void SelectRows(const std::vector<int>& rows);
    std::vector<int> SelectedRows() const;
    std::vector<int> SelectedModules() const;

    // The edit operations.
    void LocateSelected();
    void UnlocateSelected(bool ask);
    void MoveUp();
    void MoveDown();
    void DefineSegment();
    void EditSegment();
    // Modules dropped on the located list after 'row' (-1: on no row, at the top).
    void DropOnLocated(int row);
    // Located rows dragged onto the modules list: their modules are unlocated; segment rows stay.
    void DropOnModules(const std::vector<int>& draggedRows);
    // A row's selection changed in the list view, and the posted work that keeps one selected.
    void RowSelectionChanged(int row, bool selected);
    bool KeepSelection();

    void CollectSegmentNames(std::vector<std::string>& previous,
                             std::vector<std::string>& all) const;
    void AddSegmentRow(const Entry& segment, long row);
    void StoreLocations();
    // OK (result 1) and Cancel (result 0).
    int OnOk();
    int OnCancel();

    // Which buttons show and the row images, after every change.
    struct Controls {
        bool right = false;  // also enables the modules list and its title
        bool left = false;
        bool upDown = false;
        bool exportLink = false;
    };
    Controls UpdateControls();
    std::vector<int> RowImages() const;
    // The items of the located list's popup for the selection: "&Edit segment" and "&Delete
    // segment" for a segment row, "&Unlocate" for a module row; empty with no selection.
    std::vector<std::string> PopupItems() const;

    // The linker text (one option per line) of the arrangement, and where it goes.
    const std::string& BuildLinkText();
    const std::string& LinkText() const { return linkText_; }
    void CopyToClipboard();
    void CopyToEditor();
    void ExportLinkFile();
    void ImportLinkFile();
    // Reads importFile into the record and the located list; false when it could not be read or
    // the import dialog was cancelled.
    bool ImportLinkText();
    std::string importFile;

    // The texts of a located row for an entry (module rows show the file name and extension).
    static Row MakeRow(const Entry& entry);

private:
    void insertModule(const Entry& entry, const std::string& text);
    void removeFromLocateList(const Entry& entry);
    int firstSelectedRow() const;
    void selectOnlyRow(int row);
    bool referencedLater(int row) const;
    void locateAt(int insertRow);

    project::linkFDX* record_ = nullptr;
    std::vector<Module> modules_;
    std::vector<Row> rows_;
    std::vector<Entry> newSegments_;
    std::vector<Entry> deletedSegments_;
    std::vector<Entry> unlocatedAtOpen_;
    std::vector<Entry> locatedAtOpen_;
    long rememberedRow_ = 0;
    std::string linkText_;
};

// The segment dialog's defaults, which every new segment definition starts from.
void SetSegmentDefaults(project::FDX& segment);

// The linker text broken into lines: the first blank dropped, every other blank outside single
// quotes replaced by CR LF.
std::string LinkTextLines(const std::string& commandText);

}  // namespace options
