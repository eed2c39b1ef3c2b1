#pragma once
// The build window: the MDI child that shows a build's phase, file, progress, counts and model,
// with the STOP / "Close" button. It paints the build driver's BuildFormModel and hands the
// user's stop and close requests to it.
#include "ide/project/build_form.h"

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <memory>
#include <thread>

namespace project {

class BuildForm : public WMDIChild, public BuildFormHost {
public:
    // Control ids of the form "ID_BuildForm".
    enum : int {
        kProgress = 101,
        kButton = 102,
        kBuildWhat = 103,
        kBuild = 104,
        kLabel1 = 105,
        kLabel2 = 106,
        kErrors = 107,
        kWarnings = 108,
        kModelLabel = 109,
        kModel = 110,
        kModelProgress = 112,
        kFrame1 = 113,
    };

    BuildForm();
    ~BuildForm() override;
    // Creates the window under the frame; the model is attached by the caller (SetModel).
    bool Create(WMDIParent* frame);
    // The model this window paints; null detaches it (the model then runs alone).
    void SetModel(BuildFormModel* model);
    BuildFormModel* GetModel() const { return model_; }
    // Called once the window has closed (before the frame deletes it).
    void SetClosedHandler(std::function<void()> handler) { onClosed_ = std::move(handler); }

    // BuildFormHost
    void Show() override;
    bool IsActive() override;
    void Activate() override;
    void BringToFront() override;
    void PlayExclamation() override;
    bool ProcessMessages() override;
    void Close() override;
    void Hide() override;
    void Changed() override;
    std::string FitPath(const std::string& path) override;

    // Paints the model's state now (on the user-interface thread).
    void Refresh();

private:
    void closed();
    WControl* control(int id) const { return GetControl(id); }

    BuildFormModel* model_ = nullptr;
    WTimer blink_;
    std::thread::id uiThread_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<void()> onClosed_;
    bool closed_ = false;
    WRect label1_;  // "Errors:" as laid out
};

}  // namespace project
