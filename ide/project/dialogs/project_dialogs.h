#pragma once
// The project window's small questions: how a rename is carried out on disk, whether a removed
// file is deleted from the disk, which names an export writes, and which sources with options of
// their own take new default options. Each only collects the answer; the project window acts.
#include <cstdint>
#include <string>
#include <vector>

#include "ide/options/option_form.h"
#include "ide/project/project.h"

namespace project {

// "Rename options": the form's own record holds the choice.
struct ProjectRenameRecord {
    std::uint32_t renameOption = 0;  // 0 none, 1 to 4 the four choices
};

class ProjectRenameForm : public options::OptionDialog<ProjectRenameRecord> {
public:
    const options::FormLayout& Form() const override;
    // Set before Create: the present path A, the new path B and whether B exists on disk.
    std::string fileA, fileB;
    bool fileBExists = true;

protected:
    int OkId() const override { return 0; }  // OK ends with the choice, not with 1
    int CancelId() const override { return 109; }
    void Bind(ProjectRenameRecord& record) override;
    void BindEvents() override;
    void Setup() override;
};

// "Delete file?".
struct ProjectDeleteFormFDX {
    std::string name;                // the line at the top: " Delete '" + file + "'"
    std::uint32_t deleteSource = 0;  // 0 keep the disk file, 1 delete it; 3 on entry: not offered
};

class ProjectDeleteForm : public options::OptionDialog<ProjectDeleteFormFDX> {
public:
    const options::FormLayout& Form() const override;

protected:
    int OkId() const override { return 105; }
    int CancelId() const override { return 106; }
    void Bind(ProjectDeleteFormFDX& record) override;
    void Setup() override;

private:
    bool offered_ = true;
};

// "Export names".
struct ExportFormFDXStruct {
    std::string tb;          // folder and file name
    bool checkbox_1 = true;  // C source files
    bool checkbox_4 = true;  // LIB and OBJ files
    bool checkbox_2 = true;  // ASM source files
    bool checkbox_5 = true;  // project file
    bool checkbox_6 = true;  // include files
};

class ExportForm : public options::OptionDialog<ExportFormFDXStruct> {
public:
    const options::FormLayout& Form() const override;

protected:
    int OkId() const override { return 0; }  // an empty path keeps the dialog open
    int CancelId() const override { return 111; }
    void Bind(ExportFormFDXStruct& record) override;
    void BindEvents() override;
    void Setup() override;

private:
    void Browse();
};

// "Local options": the sources with options of their own; OK clears localOptions of those the
// user selected.
struct FileOptionsRecord {};

class FileOptions : public options::OptionDialog<FileOptionsRecord> {
public:
    explicit FileOptions(std::vector<ProjectItem*> items) : items_(std::move(items)) {}
    const options::FormLayout& Form() const override;
    // The items whose entries were selected at OK, in list order.
    const std::vector<ProjectItem*>& Chosen() const { return chosen_; }

protected:
    int OkId() const override { return 0; }
    int CancelId() const override { return 104; }
    void BindEvents() override;
    void Setup() override;

private:
    std::vector<ProjectItem*> items_;
    std::vector<ProjectItem*> chosen_;
};

// The project host's questions through these forms, as ProjectHost asks them.
int AskRenameOption(WWindow* parent, const std::string& oldPath, const std::string& newPath,
                    bool newExists);
bool AskDeleteOptions(WWindow* parent, const std::string& title, int& option);
bool AskExport(WWindow* parent, ProjectHost::ExportChoice& choice);
// Leaves in items those the user chose; false for Cancel (items unchanged).
bool SelectLocalOptionItems(WWindow* parent, std::vector<ProjectItem*>& items);

}  // namespace project
