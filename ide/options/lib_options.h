#pragma once
// The librarian options dialog over the project's libFDX: the output library and its list file.
#include "ide/options/option_form.h"
#include "ide/project/lib_fdx.h"

namespace options {

class LibOptions : public OptionDialog<project::libFDX> {
public:
    enum Id {
        kGroup = 101,
        kLabel = 102,
        kOutFilePath = 103,
        kBrowse = 104,
        kPomelList = 105,
        kOk = 106,
        kCancel = 107,
    };
    const FormLayout& Form() const override;
    static void SetDefaults(project::libFDX& record);
    // Only the defaults are edited: no output path.
    bool defaultsOnly = false;

protected:
    void PrepareDefault(project::libFDX& record) override { SetDefaults(record); }
    int TabControlId() const override { return 0; }
    int OkId() const override { return kOk; }
    int CancelId() const override { return kCancel; }
    void Bind(project::libFDX& record) override;
    void BindEvents() override;
    void Setup() override;
    bool OnOkCheck() override;
};

// The add-file question for a file that is already in the project.
struct ImportWarnFDX {
    bool merge = false;      // skip this and every further duplicate
    bool addAnyway = false;  // add the duplicate
};

class ImportWarn : public OptionDialog<ImportWarnFDX> {
public:
    enum Id {
        kOk = 101,
        kCancel = 102,
        kMerge = 103,
        kIcon = 104,
        kMessage = 105,
        kAddAnyway = 106
    };
    explicit ImportWarn(std::string path) : path_(std::move(path)) {}
    const FormLayout& Form() const override;

protected:
    int TabControlId() const override { return 0; }
    int OkId() const override { return kOk; }
    int CancelId() const override { return kCancel; }
    void Bind(ImportWarnFDX& record) override;
    void Setup() override;

private:
    std::string path_;
};

// The add-duplicate question for the project window's add-file operation (both answers clear
// when asked): false for Cancel.
bool AskDuplicate(WWindow* parent, const std::string& path, bool& merge, bool& addAnyway);

}  // namespace options
