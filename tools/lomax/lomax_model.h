#pragma once
// The converter window's state and operations, without the window: the Qt form shows it, tests
// drive it directly.
#include <string>
#include <vector>

#include "tools/lomax/converter.h"

namespace lomax {

// What the window asks of the user; the form answers with dialogs, tests with scripted answers.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    enum Answer { Yes, No, Cancel };
    virtual Answer AskYesNoCancel(const std::string& text, const std::string& caption) = 0;
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
    virtual void Notice(const std::string& text, const std::string& caption) = 0;
    // The open-file dialog: the chosen files, none for Cancel.
    virtual std::vector<std::string> ChooseFiles(const std::string& initialName,
                                                 const std::string& title) = 0;
};

class LomaxModel : public ConverterHost {
public:
    static constexpr const char* Caption = "Lomax C & H converter";

    // The settings file is "Lomax.INI" in the given folder (the current directory by default).
    explicit LomaxModel(WindowHost& host, std::string folder = {});
    ~LomaxModel() override;

    std::string addLines;  // lines separated by "\r\n"
    std::string incFolder;
    bool noPrompt = true;
    bool multipleFiles = true;
    std::string log;
    std::string rememberedPath;

    std::string Title() const { return title_; }
    const std::string& SettingsFile() const { return settingsFile_; }
    void LoadSettings();
    void SaveSettings() const;
    void OpenClicked();

    void AppendLog(const std::string& text) override { log += text; }
    bool AskOkCancel(const std::string& text, const std::string& caption) override {
        return host_.AskOkCancel(text, caption);
    }

private:
    WindowHost& host_;
    std::string folder_;
    std::string settingsFile_;
    std::string title_ = Caption;
};

}  // namespace lomax
