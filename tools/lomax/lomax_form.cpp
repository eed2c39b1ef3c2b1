/*
 * Shows the converter's window and connects it to the model, which does the work. CreateForm
 * builds the controls from the template, attaches the handlers and fills the window from the saved
 * settings. Each conversion copies the controls to the model, runs it and copies the result back,
 * while the model puts its questions through the dialog methods here. Settings are saved once, at
 * close or destruction, whichever comes first. The main form is owned by this file, between
 * CreateMainForm and DestroyMainForm.
 */
#include "tools/lomax/lomax_form.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

namespace lomax {

// Built on the first call and shared afterwards. The control numbers must match those CreateForm
// passes to each Create call.
const WDialogTemplate& LomaxTemplate() {
    static const WDialogTemplate t = [] {
        WDialogTemplate d;
        d.caption = LomaxModel::Caption;
        d.cx = 438;
        d.cy = 260;
        d.font = "8.MS Sans Serif";
        using K = WControlKind;
        d.controls = {
            {K::Label, 102, "Enter lines to add to the start of each C file:", 7, 7, 200, 9, 0},
            {K::CommandButton, 103, "&Open", 381, 7, 50, 14, BS_DEFPUSHBUTTON},
            {K::TextBox, 104, "", 7, 19, 367, 60, ES_MULTILINE},
            {K::CheckBox, 105, "Overwrite C and H files without warning.", 7, 84, 200, 10, 0},
            {K::CheckBox, 107, "Create one function per C file.", 214, 84, 160, 10, 0},
            {K::TextBox, 108, "", 100, 98, 274, 12, 0},
            {K::Label, 109, "Write H files to folder:", 7, 100, 90, 9, 0},
            {K::TextBox, 110, "", 7, 116, 424, 137, ES_MULTILINE | ES_READONLY},
        };
        return d;
    }();
    return t;
}

// The menu "ID_Lomax_menu".
static void RegisterMenu() {
    WResourceModule& module = WResourceModule::Program();
    // The menu belongs to the program, not to a window, so a second form finds it already
    // registered.
    if (module.FindMenu("ID_Lomax_menu")) return;
    module.AddMenu("ID_Lomax_menu",
                   {WMenuEntry("&File", {WMenuEntry("&Open", Lomax::CmOpen), WMenuEntry(),
                                         WMenuEntry("&Exit", Lomax::CmExit)})});
}

// The form passes itself as host while still under construction; this works because the model's
// constructor only keeps the reference and calls nothing on it.
Lomax::Lomax(std::string folder) : model_(*this, std::move(folder)) {}

// The controls are members and still exist in the destructor's body, so their contents can be
// saved here.
Lomax::~Lomax() { OnDestroy(); }

bool Lomax::CreateForm() {
    // The program's own window: its icon is the program's.
    WApplication::SetIcon("lomax");
    if (!Create(nullptr, LomaxTemplate())) return false;
    label_1.Create(this, 102);
    cbOpen.Create(this, 103);
    addLines.Create(this, 104);
    noPrompt.Create(this, 105);
    multipleFiles.Create(this, 107);
    incFolder.Create(this, 108);
    label_2.Create(this, 109);
    _log.Create(this, 110);
    label_1.SetName("label_1");
    cbOpen.SetName("cbOpen");
    addLines.SetName("addLines");
    noPrompt.SetName("noPrompt");
    multipleFiles.SetName("multipleFiles");
    incFolder.SetName("incFolder");
    label_2.SetName("label_2");
    _log.SetName("_log");
    RegisterMenu();
    if (menu.Load("ID_Lomax_menu")) {
        if (WMenuItem* open = menu.FindItem(CmOpen))
            open->AddEventHandler(WEventId::Click, [this](WEventData&) {
                OpenClicked();
                return true;
            });
        if (WMenuItem* exit = menu.FindItem(CmExit))
            exit->AddEventHandler(WEventId::Click, [this](WEventData&) {
                ExitClicked();
                return true;
            });
        SetMenu(&menu);
    }
    cbOpen.AddEventHandler(WEventId::Click, [this](WEventData&) {
        OpenClicked();
        return true;
    });
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        OnDestroy();
        if (IsMainForm()) WApplication::Quit(0);
        return false;
    });
    // noPrompt is not among the stored settings, so each new window starts with it on.
    // LoadSettings replaces multipleFiles.
    model_.noPrompt = true;
    model_.multipleFiles = true;
    model_.LoadSettings();
    FromModel();
    // LoadSettings adds the version to the title, so the title is read after it.
    SetText(model_.Title());
    Show();
    return true;
}

void Lomax::ToModel() {
    model_.addLines = addLines.GetText();
    model_.incFolder = incFolder.GetText();
    model_.noPrompt = noPrompt.GetCheck();
    model_.multipleFiles = multipleFiles.GetCheck();
}

void Lomax::FromModel() {
    addLines.SetText(model_.addLines);
    incFolder.SetText(model_.incFolder);
    noPrompt.SetCheck(model_.noPrompt);
    multipleFiles.SetCheck(model_.multipleFiles);
    _log.SetText(model_.log);
}

// The controls are read first, so the run uses what the user sees. Copying back afterwards shows
// the log and the folder, to which the model may have added a slash.
void Lomax::OpenClicked() {
    ToModel();
    model_.log.clear();
    _log.SetText("");
    model_.OpenClicked();
    FromModel();
}

void Lomax::OnDestroy() {
    // Close and the destructor both come here; the flag keeps the second call from saving again.
    // Without a text box there is nothing to read, and saving would replace the stored lines.
    if (saved_ || !addLines.GetWidget()) return;
    saved_ = true;
    ToModel();
    model_.SaveSettings();
}

WindowHost::Answer Lomax::AskYesNoCancel(const std::string& text, const std::string& caption) {
    switch (WMessageBox::Show(this, text, caption, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES: return Yes;
    case IDNO: return No;
    // Any result other than Yes or No counts as Cancel, which makes the model stop.
    default: return Cancel;
    }
}

bool Lomax::AskOkCancel(const std::string& text, const std::string& caption) {
    return WMessageBox::Show(this, text, caption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

void Lomax::Notice(const std::string& text, const std::string& caption) {
    WMessageBox::Show(this, text, caption, MB_OK | MB_ICONINFORMATION);
}

std::vector<std::string> Lomax::ChooseFiles(const std::string& initialName,
                                            const std::string& title) {
    auto files =
        WCommonDialogs::OpenFiles(this, title, "DC LIB (*.dc);;DC LIB (*.lib)", initialName);
    // A dismissed dialog becomes an empty list, which the model takes as nothing to do.
    if (!files) return {};
    return *files;
}

namespace {
std::unique_ptr<Lomax> mainForm;
}

// The form is stored only after its window exists; on failure it is destroyed here and null is
// returned. The returned pointer is not the caller's to delete and is valid until DestroyMainForm.
Lomax* CreateMainForm() {
    auto form = std::make_unique<Lomax>();
    form->SetMainForm(true);
    if (!form->CreateForm()) return nullptr;
    mainForm = std::move(form);
    return mainForm.get();
}

void DestroyMainForm() { mainForm.reset(); }
Lomax* MainForm() { return mainForm.get(); }

}  // namespace lomax
