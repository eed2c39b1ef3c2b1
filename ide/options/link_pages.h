#pragma once
// Two pages of the linker options dialog over its record: the programs run after every
// successful link ("Processes") and the bank entry table's select values ("Advanced Banking").
#include "ide/options/list_pages.h"
#include "ide/options/option_form.h"
#include "ide/project/link_fdx.h"

namespace options {

using project::linkFDX;

// Post-link processes: entries "\"program\" arguments", run in list order after a link.
class linkProcessOptions : public PageOf<linkProcessOptions, linkFDX, ListPage<linkFDX>> {
public:
    const FormLayout& Form() const override;
    static void Defaults(linkFDX& r) {
        r.active = true;
        r.listSelection = -1;
    }
    // Without build models there is no selected model to run the processes for.
    void DisableModelOption();

protected:
    ListIds Ids() const override { return {103, 105, 102, 107, 109, 110, 0}; }
    std::vector<std::string>& Entries(linkFDX& r) const override { return r.process_lb; }
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    void Setup() override;
    void OnAdd() override;
    void OnSelect() override;
    void OnDelete() override;
    void OnBrowse();
};

// Advanced banking: no table, bank numbers as select values, or a custom value per bank.
class linkAdvBankingOptions : public PageOf<linkAdvBankingOptions, linkFDX> {
public:
    const FormLayout& Form() const override;
    static void Defaults(linkFDX& r);

    static constexpr int kMaxBanks = 64;
    void UpdateEnables();
    // Every entry's first two characters become its position.
    void Renumber();

protected:
    void Bind(linkFDX& r) override;
    void BindEvents() override;
    void BindLists(linkFDX& r) override;
    void Setup() override;
    void OnSelect();
    void OnAddInsert();
    void OnDelete();
    void SelectQuietly(int index);
    bool quiet_ = false;
};

}  // namespace options
