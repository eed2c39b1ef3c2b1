/*
 * Declares a dialog whose pages share one linkFDX record, so a choice made on one page and a
 * default written by another land in the same place. The pages differ mainly in which fields they
 * bind and which controls depend on a tick; list pages leave the handling to templates and supply
 * ids, an entry vector and rules. The dialog owns what crosses pages: the tab order, the pairing
 * of the output boxes and the final correction of the record. Its public flags have to be set
 * before Setup reads them.
 */
#pragma once
// The linker options dialog over the project's linkFDX: thirteen pages (output formats, MAP and
// SYM files, general options, banking, the lists) and the button that opens the locate editor.
#include <functional>

#include "ide/options/link_pages.h"
#include "ide/options/list_pages.h"
#include "ide/options/option_form.h"
#include "ide/project/link_fdx.h"

namespace options {

// The two output pages' box of the output folder and file name, kept equal to the other page's.
class linkOutputPage : public OptionPage<linkFDX> {
public:
    // Both derived pages must use these two ids for the box and the Browse button, since the base
    // handlers look them up by number.
    enum { kOutput = 102, kBrowse = 103 };
    // The other page's output box, kept equal to this one's; lock empties and disables this one.
    WTextBox* SetOutputPartner(WTextBox* partner, bool lock);
    bool OnOkCheck() override;

protected:
    // Derived pages override these two and call them first; the output box works only if they do.
    void Bind(linkFDX& r) override;
    void BindEvents() override;

private:
    // Not owned, and null until the dialog pairs the pages; the handlers test it before writing.
    // It points at a control of the other page, so it is usable only while that page exists.
    WTextBox* outputPartner_ = nullptr;
};

// "Program Outputs".
class linkROMableOptions : public PageOf<linkROMableOptions, linkFDX, linkOutputPage> {
public:
    // The numbers are the control ids of the form. Output and Browse are missing here because the
    // base class names them.
    enum Id {
        kBinFill = 105,
        kBin = 106,
        kBinFillLabel = 107,
        kHex = 108,
        kHexBytes = 109,
        kHexUpDown = 110,
        kHexLabel = 111,
        kMot = 112,
        kCom = 113,
        kHalvek = 114,
        kEprom = 115,
    };
    const FormLayout& Form() const override;
    // Static, so that LinkOptions::SetDefaults can prepare a record without creating the page.
    static void Defaults(linkFDX& r);
    // Both handlers also run from Setup, so they must work from the ticks alone and not assume
    // that the user has just changed something.
    void OnBinClick();
    void OnHexClick();

protected:
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    void Setup() override;
};

// "Debug Outputs".
class linkDebugOptions : public PageOf<linkDebugOptions, linkFDX, linkOutputPage> {
public:
    enum Id {
        kTvx = 105,
        kUbrof = 106,
        kUbrofD01 = 107,
        kSld = 108,
        kShortNames = 109,
        kElf = 110,
    };
    const FormLayout& Form() const override;
    static void Defaults(linkFDX& r);

protected:
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    void Setup() override;
};

// "MAP file".
class linkMAPOptions : public PageOf<linkMAPOptions, linkFDX> {
public:
    // The detail boxes 103 to 107 are left unnamed; the code refers to them by number.
    enum Id { kGroup = 101, kEnable = 102, kCaseLabel = 108, kCase = 109 };
    const FormLayout& Form() const override;
    static void Defaults(linkFDX& r);
    void UpdateEnables();

protected:
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    // Reads the main tick, so the record's values have to be in the controls before this runs.
    void Setup() override { UpdateEnables(); }
};

// "SYM file".
class linkSYMOptions : public PageOf<linkSYMOptions, linkFDX> {
public:
    // Number 110 is absent because it is the frame around the Microtec boxes, which stays enabled
    // throughout.
    enum Id {
        kGroup = 101,
        kEnable = 102,
        kSorted = 103,
        kReverse = 104,
        kLogical = 105,
        kUpper = 106,
        kLength = 107,
        kLengthUpDown = 108,
        kLengthLabel = 109,
        kMicrotec = 111,
        kMicrotecExtended = 112,
    };
    const FormLayout& Form() const override;
    static void Defaults(linkFDX& r);
    // Follows the main tick only; EnablePlainOptions must be applied after it to honour Microtec
    // format.
    void UpdateEnables();
    void EnablePlainOptions(bool allowed);

protected:
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    void Setup() override;
};

// "Options".
class linkOptionsOptions : public PageOf<linkOptionsOptions, linkFDX> {
public:
    // Names only the tick that has dependents and those two dependents; the other boxes are bound
    // by number.
    enum Id { kUndefined = 106, kUndefinedLabel = 107, kUndefinedPublic = 108 };
    const FormLayout& Form() const override;
    static void Defaults(linkFDX& r);
    void UpdateEnables();

protected:
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    void Setup() override { UpdateEnables(); }
};

// "Banking".
class linkBankingOptions : public PageOf<linkBankingOptions, linkFDX> {
public:
    enum Id { kBankSize = 102, kOptimize = 104, kUnbank = 105, kGlimmer = 108 };
    const FormLayout& Form() const override;
    static void Defaults(linkFDX& r);
    void UpdateEnables();

protected:
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    // Besides greying the size list, this selects 4000h when Glimmer is ticked, so opening the
    // page can change a selection.
    void Setup() override { UpdateEnables(); }
};

// "Search Folders": library folders, compared without letter case.
class linkSearchOptions : public FolderListPage<linkFDX> {
public:
    const FormLayout& Form() const override;

protected:
    // Returns the record's own vector, not a copy, so what the list page changes through it is
    // changed in the record.
    std::vector<std::string>& Entries(linkFDX& r) const override { return r.search_lb; }
    // Windows folder names differ in case without being different folders, so "Lib" and "LIB"
    // count as one entry.
    bool IgnoreCase() const override { return true; }
    void BindEvents() override;
};

// "Defines": name=value, an empty value meaning 1.
class linkDefinesOptions : public DefineListPage<linkFDX> {
public:
    const FormLayout& Form() const override;

protected:
    // The positions have fixed meanings, which linkExcludeOptions shows by name: first field,
    // second field, then list, Add and Delete. The zeros stand at places for which this form has
    // no control.
    ListIds Ids() const override { return {102, 104, 0, 106, 107, 108, 0}; }
    std::vector<std::string>& Entries(linkFDX& r) const override { return r.define_lb; }
    EntryRules Rules() const override { return EntryRules::AssemblerDefine; }
};

// "Rename Symbols": old=new, both labels.
class linkRenameOptions : public DefineListPage<linkFDX> {
public:
    const FormLayout& Form() const override;

protected:
    ListIds Ids() const override { return {102, 104, 0, 106, 107, 108, 0}; }
    std::vector<std::string>& Entries(linkFDX& r) const override { return r.rename_lb; }
    // This rule set is what separates the page from Defines; the form ids and the list handling
    // are the same.
    EntryRules Rules() const override { return EntryRules::Rename; }
};

// "Exclude Ranges": start and end addresses, "%05lXh,%05lXh".
class linkExcludeOptions : public ListPage<linkFDX> {
public:
    enum Id { kStart = 103, kEnd = 105, kList = 107, kAdd = 108, kDelete = 109 };
    const FormLayout& Form() const override;

protected:
    ListIds Ids() const override { return {kStart, kEnd, 0, kList, kAdd, kDelete, 0}; }
    std::vector<std::string>& Entries(linkFDX& r) const override { return r.excludes_lb; }
    // Replaces the general adding step because an entry here is made from two numbers that must be
    // in ascending order.
    void OnAdd() override;
};

// "Warnings": the linker's warning numbers 175 to 199.
class linkWarningOptions : public WarningListPage<linkFDX, 175, 199> {
public:
    const FormLayout& Form() const override;
};

class LinkOptions : public OptionDialog<linkFDX> {
public:
    enum Id { kTabs = 101, kLocate = 102, kOk = 103, kCancel = 104 };
    // Used as indexes into the pages, so a tab added or moved here must be added or moved in
    // Pages() too.
    enum Tab {
        kProgramTab,
        kDebugTab,
        kMapTab,
        kSymTab,
        kOptionsTab,
        kBankingTab,
        kAdvancedBankingTab,
        kSearchTab,
        kDefinesTab,
        kProcessesTab,
        kRenameTab,
        kExcludeTab,
        kWarningsTab,
    };
    const FormLayout& Form() const override;
    static void SetDefaults(linkFDX& record);

    // Build models name the output themselves, so true locks both output boxes; false disables the
    // model option on the processes page.
    bool hasModels = false;
    // When true, Setup makes the debug page show its otherwise hidden SLD box.
    bool allowSLD = false;
    // Null until Setup stores the record; FinalCheck dereferences it without a test, so Setup must
    // have run. Not owned.
    linkFDX* editedRecord = nullptr;
    // The locate editor over the record; by default its dialog.
    std::function<void(linkFDX& record)> locate;
    void OnLocate();

protected:
    // The virtual hook forwards to the static function, so defaults requested through the dialog
    // and by other callers are the same.
    void PrepareDefault(linkFDX& record) override { SetDefaults(record); }
    int OkId() const override { return kOk; }
    int CancelId() const override { return kCancel; }
    std::vector<TabEntry> Pages() override;
    void BindEvents() override;
    void Setup() override;
    bool FinalCheck() override;
};

using project::NoOutputSelected;

}  // namespace options
