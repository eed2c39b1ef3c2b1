#pragma once
// The converter's window: a thin skin over LomaxModel.
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"
#include "tools/lomax/lomax_model.h"

namespace lomax {

// The dialog "ID_Lomax": 438 by 260 dialog units.
const WDialogTemplate& LomaxTemplate();

class Lomax : public WModelessDialog, public WindowHost {
public:
    explicit Lomax(std::string folder = {});
    ~Lomax() override;
    // Builds the window, loads the settings and shows it; false when the window cannot be made.
    bool CreateForm();
    LomaxModel& Model() { return model_; }

    WLabel label_1;
    WCommandButton cbOpen;
    WTextBox addLines;
    WCheckBox noPrompt;
    WCheckBox multipleFiles;
    WTextBox incFolder;
    WLabel label_2;
    WTextBox _log;
    WMenu menu;

    static constexpr int CmOpen = 1001;
    static constexpr int CmExit = 1003;

    void OpenClicked();
    void ExitClicked() { Close(); }
    void OnDestroy();

    Answer AskYesNoCancel(const std::string& text, const std::string& caption) override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    void Notice(const std::string& text, const std::string& caption) override;
    std::vector<std::string> ChooseFiles(const std::string& initialName,
                                         const std::string& title) override;

private:
    void ToModel();
    void FromModel();
    LomaxModel model_;
    bool saved_ = false;
};

Lomax* CreateMainForm();
void DestroyMainForm();
Lomax* MainForm();

}  // namespace lomax
