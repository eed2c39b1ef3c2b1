#pragma once
// The options of one build model: the assembler and C output folders and definitions it adds,
// the output of the linked program or library, and the linker renames it adds.
#include <string>

#include "ide/options/list_pages.h"
#include "ide/project/model_fdx.h"

namespace options {

// The pages share the ids of their resources.
enum ModelPageId {
    kModelOutput = 102,
    kModelBrowse = 103,
    kModelDefine = 106,
    kModelValue = 108,
    kModelList = 110,
    kModelAdd = 111,
    kModelDelete = 112,
};

// The pages of an output and a list of definitions: each typed or listed change marks the model
// changed.
class modelDefinePage : public DefineListPage<project::modelFDX> {
public:
    // The output folder: trimmed, with a trailing '/'.
    bool OnOkCheck() override;

protected:
    ListIds Ids() const override;
    void Bind(project::modelFDX& record) override;
    void BindEvents() override;
    void OnAdd() override;
    void OnDelete() override;
    virtual std::string& OutPath(project::modelFDX& record) const = 0;
    // "&Browse": a folder from the output box's text.
    virtual void OnBrowse();
};

// "Assembler" and "C compiler": an object folder and definitions.
class modelAsmOptions : public modelDefinePage {
public:
    const FormLayout& Form() const override;

protected:
    std::vector<std::string>& Entries(project::modelFDX& r) const override {
        return r.asmDefine_lb;
    }
    std::string& OutPath(project::modelFDX& r) const override { return r.asmOutPath; }
    EntryRules Rules() const override { return EntryRules::AssemblerDefine; }
};

class modelCoptions : public modelDefinePage {
public:
    const FormLayout& Form() const override;

protected:
    std::vector<std::string>& Entries(project::modelFDX& r) const override { return r.cDefine_lb; }
    std::string& OutPath(project::modelFDX& r) const override { return r.cOutPath; }
    EntryRules Rules() const override { return EntryRules::CDefine; }
};

// "Linker": the linked program's output file and symbol renames old=new.
class modelLinkOptions : public modelDefinePage {
public:
    const FormLayout& Form() const override;
    // The output: without its extension, naming a file in a folder that exists.
    bool OnOkCheck() override;

protected:
    std::vector<std::string>& Entries(project::modelFDX& r) const override { return r.rename_lb; }
    std::string& OutPath(project::modelFDX& r) const override { return r.linkOutput; }
    EntryRules Rules() const override { return EntryRules::Rename; }
    // From the stored output's folder, keeping its file name.
    void OnBrowse() override;
};

// "Librarian": the output library.
class modelLibOptions : public OptionPage<project::modelFDX> {
public:
    const FormLayout& Form() const override;
    bool OnOkCheck() override;

protected:
    void Bind(project::modelFDX& record) override;
    void BindEvents() override;
};

class ModelOptions : public OptionDialog<project::modelFDX> {
public:
    enum Tab { kAssemblerTab = 0, kCTab = 1, kLinkerTab = 2, kLibrarianTab = 3 };
    const FormLayout& Form() const override;
    void SetModelName(const std::string& name) { modelName_ = name; }
    void SetLinked(bool linked) { linked_ = linked; }

protected:
    std::vector<TabEntry> Pages() override;
    void Setup() override;

private:
    std::string modelName_;
    bool linked_ = false;
};

}  // namespace options
