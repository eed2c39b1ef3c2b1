#pragma once
// The segment definition dialog: one segment of the locate list with its addresses, class,
// specifiers and qualifiers, and the earlier segment it is moved or copied from.
#include <string>
#include <vector>

#include "ide/options/option_form.h"
#include "ide/project/fdx.h"

namespace options {

class LinkSegment : public OptionDialog<project::FDX> {
public:
    enum Id {
        kSegment = 101,
        kFollow = 102,
        kPrecede = 104,
        kStart = 108,
        kAt = 110,
        kRunat = 112,
        kEndAddr = 114,
        kAlias = 116,
        kCopy = 117,
        kAliasOrCopy = 118,
        kAlign = 121,
        kMaxsize = 123,
        kMaxendat = 125,
        kGroup = 127,
        kBank = 129,
        kCode = 131,
        kBanked = 132,
        kFarcode = 133,
        kOverlay = 134,
        kData = 135,
        kCommon = 136,
        kStack = 137,
        kExclude = 139,
        kNext = 140,
        kOverlap = 141,
        kSamebank = 142,
        kOk = 143,
        kCancel = 144,
        kLabel2 = 107,  // "Logical start address" / "Logical end address"
        kLabel3 = 109,
        kLabel4 = 111,
        kPhysEndLabel = 113,
        kAlignLabel = 120,
        kBankLabel = 128,
    };

    const FormLayout& Form() const override;
    // The names the moved-from list offers (in locate order) and every name of the list.
    void SetSegmentNames(const std::vector<std::string>& previous,
                         const std::vector<std::string>& all);
    static void SetDefaults(project::FDX& segment);

    void UpdateAddressFields();
    void UpdateBankFields();
    // True when the alignment is refused (string 180 shown).
    bool CheckAlignment();
    bool editing = false;

protected:
    void PrepareDefault(project::FDX& record) override { SetDefaults(record); }
    int TabControlId() const override { return 0; }
    int OkId() const override { return kOk; }
    int CancelId() const override { return kCancel; }
    void Bind(project::FDX& record) override;
    void BindEvents() override;
    void Setup() override;
    bool OnOkCheck() override;
    bool FinalCheck() override;

private:
    std::vector<std::string> previousNames_;
    std::vector<std::string> allNames_;
    std::string heldSource_;
    bool updating_ = false;
};

}  // namespace options
