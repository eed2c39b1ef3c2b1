#pragma once
// The assembler options dialog over one project item record (an assembler source, several of
// them, or the project's default assembler options) and its pages.
#include "ide/options/list_pages.h"
#include "ide/options/option_form.h"
#include "ide/project/fdx.h"

namespace options {

using project::FDX;

class asmAssemblyOptions : public PageOf<asmAssemblyOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);

protected:
    void Bind(FDX& r) override;
};

class asmCpuCompatOptions : public PageOf<asmCpuCompatOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);

protected:
    void Bind(FDX& r) override;
    void Setup() override;
};

class asmRabbitCompat : public PageOf<asmRabbitCompat, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);

protected:
    void Bind(FDX& r) override;
};

class asmIncludeOptions : public FolderListPage<FDX> {
public:
    const FormLayout& Form() const override;

protected:
    std::vector<std::string>& Entries(FDX& r) const override { return r.include_lb; }
};

class asmDefineOptions : public DefineListPage<FDX> {
public:
    const FormLayout& Form() const override;

protected:
    ListIds Ids() const override { return {102, 103, 0, 106, 107, 108, 0}; }
    std::vector<std::string>& Entries(FDX& r) const override { return r.define_lb; }
    EntryRules Rules() const override { return EntryRules::AssemblerDefine; }
    void Setup() override;
};

class asmWarningOptions : public WarningListPage<FDX, 175, 199> {
public:
    const FormLayout& Form() const override;
};

// The output folder and name of a source's object, shared by the assembler's and the C
// compiler's Output pages: the folder relative to the project's folder with a trailing '/',
// the name with the extension "obj".
class OutputPageRules {
public:
    // The name's folder part moves into the folder box (on opening).
    static void SplitName(WTextBox& path, WTextBox& name);
    // The folder box trimmed and relative to the current folder.
    static void NormaliseFolder(WTextBox& path);
    // Browses for the folder from the box's text (the browser's start folder otherwise).
    static void Browse(WWindow* owner, WTextBox& path);
    // The OK check: true (the page objects) when the folder is refused, or the name is enabled
    // and names no file.
    static bool Check(WWindow* owner, WTextBox& path, WTextBox& name);
};

class asmOutputOptions : public PageOf<asmOutputOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);
    bool OnOkCheck() override;

protected:
    void Bind(FDX& r) override;
    void BindEvents() override;
    void Setup() override;
};

class asmListingOptions : public PageOf<asmListingOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);
    void UpdateEnables();

protected:
    void Bind(FDX& r) override;
    void BindEvents() override;
    void Setup() override;
    bool OnTabStep(int delta);
};

class AsmOptions : public OptionDialog<FDX> {
public:
    AsmOptions();
    const FormLayout& Form() const override;
    // The defaults of the pages, for the installation's family.
    void SetDefaults(FDX& r) const;

    // Set by the caller while the dialog edits the project default or several files.
    bool applyToAll = false;
    // The installation's tool family (from the IDE's "Processor" setting).
    project::TargetFamily family;

    // Built positions of the tabs.
    enum {
        kAssembly,
        kCpuCompat,
        kRabbitRevision,
        kInclude,
        kDefines,
        kOutput,
        kWarnings,
        kListing
    };

protected:
    void PrepareDefault(FDX& r) override { r.updateAll = true; }
    std::vector<TabEntry> Pages() override;
    void Bind(FDX& r) override;
    void Setup() override;
};

}  // namespace options
