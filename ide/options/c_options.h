#pragma once
// The C compiler options dialog over one project item record (a C source or the project's
// default C options) and its pages.
#include "ide/options/asm_options.h"

namespace options {

class cSourceOptions : public PageOf<cSourceOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);

protected:
    void Bind(FDX& r) override;
};

class cCompileOptions : public PageOf<cCompileOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);
    // The dialog edits the project defaults (set by the dialog's user event).
    bool projectDefaults = false;
    void UpdateRst28();

protected:
    void Bind(FDX& r) override;
    void BindEvents() override;
    void OnUserEvent(bool defaults);
    void FollowZ80();
};

class cOptimization : public PageOf<cOptimization, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);
    bool OnOkCheck() override;
    void UpdateEnables();

protected:
    void Bind(FDX& r) override;
    void BindEvents() override;
    void Setup() override { UpdateEnables(); }
};

class cAdvancedOptions : public PageOf<cAdvancedOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);

protected:
    void Bind(FDX& r) override;
    void BindEvents() override;
    void Setup() override;
    void OnKeepAsmClick();
    void FollowBCD();
};

class cDefineOptions : public DefineListPage<FDX> {
public:
    const FormLayout& Form() const override;

protected:
    ListIds Ids() const override { return {102, 103, 0, 106, 107, 108, 0}; }
    std::vector<std::string>& Entries(FDX& r) const override { return r.define_lb; }
    EntryRules Rules() const override { return EntryRules::CDefine; }
    void Setup() override;
};

class cIncludeOptions : public FolderListPage<FDX> {
public:
    const FormLayout& Form() const override;

protected:
    std::vector<std::string>& Entries(FDX& r) const override { return r.include_lb; }
    bool IgnoreCase() const override { return true; }
};

class cOutputOptions : public PageOf<cOutputOptions, FDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(FDX& r);
    bool OnOkCheck() override;

protected:
    void Bind(FDX& r) override;
    void BindEvents() override;
    void Setup() override;
    void OnUserEvent(bool defaults);
};

class cWarningOptions : public WarningListPage<FDX, 750, 999> {
public:
    const FormLayout& Form() const override;

protected:
    ListIds Ids() const override { return {102, 0, 0, 104, 106, 107, 105}; }
};

class COptions : public OptionDialog<FDX> {
public:
    COptions();
    const FormLayout& Form() const override;
    // The default C options of a new project.
    static void SetDefaults(FDX& r);

    // Set by the caller while the dialog edits the project's default C options.
    bool projectDefaults = false;
    // The bound compiler's version (major.minor), which the Optimization page asks.
    int compilerMajor = 0;
    int compilerMinor = 0;

    // Built positions of the tabs.
    enum { kSource, kCompiler, kOptimization, kAdvanced, kDefines, kInclude, kOutput, kWarnings };

protected:
    void PrepareDefault(FDX& r) override { r.updateAll = true; }
    std::vector<TabEntry> Pages() override;
    int OkId() const override { return 103; }
    int CancelId() const override { return 104; }
    void Bind(FDX& r) override;
    void Setup() override;
};

}  // namespace options
