/*
 * Lets the user edit one model's output paths, definitions and symbol renames on tabbed pages.
 * ModelOptions creates the pages and drops either the linker or the librarian one, depending on
 * whether the project is linked. The pages tie their controls straight to fields of the record and
 * set its modified flag on typing, adding or deleting, which is how the caller learns of a change.
 * On OK each page tidies its output path and checks the folder; a true result from OnOkCheck keeps
 * the dialog open.
 */
#include "ide/options/model_options.h"

#include "ide/options/option_paths.h"

namespace options {

namespace {

using K = WControlKind;

// The twelve controls of the assembler and C compiler pages, with their help ids.
FormLayout definePageForm(const char* name, int outHelp, int defineHelp, int valueHelp, int listHelp,
                        int addHelp, int deleteHelp) {
    // Control ids are the same for both pages, so modelDefinePage can address either through
    // ModelPageId; only the name and help ids differ.
    return FormLayout{
        name,
        "",
        260,
        150,
        {
            {K::Label, 101, "label_4", "Output folder", 8, 8, 100, 8},
            {K::TextBox, 102, "outPath", "", 8, 18, 190, 12, outHelp, 0, 64},
            {K::CommandButton, 103, "browse", "&Browse", 204, 17, 48, 14, kHelpBrowse},
            {K::Label, 104, "frame_1", "", 8, 36, 244, 1},
            {K::Label, 105, "label_1", "Add definition", 8, 42, 100, 8},
            {K::TextBox, 106, "define", "", 8, 52, 110, 12, defineHelp, 0, 255},
            {K::Label, 107, "label_3", "=", 122, 54, 8, 8},
            {K::TextBox, 108, "val", "", 132, 52, 66, 12, valueHelp, 0, 80},
            {K::Label, 109, "label_2", "Definitions", 8, 68, 100, 8},
            {K::ListBox, 110, "define_lb", "", 8, 78, 190, 66, listHelp},
            {K::CommandButton, 111, "AddButton", "&Add", 204, 51, 48, 14, addHelp, BS_DEFPUSHBUTTON,
             0, kAddTip},
            {K::CommandButton, 112, "DeleteButton", "&Delete", 204, 78, 48, 14, deleteHelp, 0, 0,
             kDeleteTip},
        }};
}

// Lets the user pick a folder and writes it, relative to the current folder, into the box with
// fileName appended directly. Cancelling leaves the box alone.
void browseInto(WWindow* page, WTextBox* box, const std::string& startInside,
                const std::string& fileName) {
    BBrowseFolder browser;
    const std::string cwd = platform::currentFolder();
    // startFolder is shared by all browsers, so it is set right before each Browse. With current
    // folder "/work" and "obj/" in the box, browsing starts at "/work/obj/".
    BBrowseFolder::startFolder = cwd + "/" + startInside;
    if (!browser.Browse(page)) return;
    box->SetText(GetRelativeFolder(cwd + "/", browser.resultFolder) + fileName);
    box->SetFocus();
}

// The linker's and librarian's browse: from the stored output's folder, keeping its file name.
void browseKeepingName(WWindow* page, WTextBox* box, const std::string& stored) {
    browseInto(page, box, FolderPart(stored), FileNamePart(stored));
}

// The linker and librarian output: without its extension, naming a file in a folder that exists
// (created on the way). True objects.
bool checkOutputFile(WWindow* page, WTextBox* box) {
    // The shortened text is put back in the box before the check, so "out/demo.lib" shows as
    // "out/demo" even if the folder is refused.
    const std::string text = WithoutExtension(box->GetText());
    box->SetText(text);
    return CheckFolderFile(page, text, true);
}

// Text typed by the user marks the model changed; list edits mark it in Add and Delete (a
// selection made by loading the list is no change).
void markChanges(WForm& page, project::modelFDX& r) {
    // Takes in the definition and value inputs as well as the output box. The controls keep a
    // pointer into r, so the record must outlive the page.
    for (WControl* c : page.GetControls())
        if (dynamic_cast<WTextBox*>(c) != nullptr) c->SetFDXModifiedPointer(&r.modified);
}

}  // namespace

ListIds modelDefinePage::Ids() const {
    return {kModelDefine, kModelValue, kModelBrowse, kModelList, kModelAdd, kModelDelete, 0};
}

// OutPath selects the field for each derived page. It has to return a reference to the record's
// own string, because its address is kept as the data source.
void modelDefinePage::Bind(project::modelFDX& r) {
    DefineListPage::Bind(r);
    TextBox(kModelOutput)->SetDataSource(&OutPath(r));
    markChanges(*this, r);
}

// The handler calls the virtual OnBrowse, so the linker page gets its own browsing without binding
// the button again.
void modelDefinePage::BindEvents() {
    DefineListPage::BindEvents();
    On(kModelBrowse, WEventId::Click, [this] { OnBrowse(); });
}

void modelDefinePage::OnBrowse() {
    WTextBox* box = TextBox(kModelOutput);
    browseInto(this, box, box->GetText(), "");
}

void modelDefinePage::OnAdd() {
    // Tested before the base call: an input that is empty afterwards is taken as an accepted
    // entry, and one that was blank from the start must not count as such. A refused entry stays
    // in the input and leaves the model unmarked.
    const bool typed = !trimmed(Input()).empty();
    DefineListPage::OnAdd();
    if (typed && Input().empty()) record->modified = true;
}

void modelDefinePage::OnDelete() {
    DefineListPage::OnDelete();
    // Removing a list entry involves no typing, so the text boxes' modified pointer would not
    // report it.
    record->modified = true;
}

// The list's own check goes first and can stop the OK. Then " obj " becomes "obj/", while an empty
// folder stays empty and nothing is created for it.
bool modelDefinePage::OnOkCheck() {
    if (DefineListPage::OnOkCheck()) return true;
    WTextBox* box = TextBox(kModelOutput);
    std::string folder = trimmed(box->GetText());
    // The empty test must stand first, since back() is undefined on an empty string.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    box->SetText(folder);
    // A folder that cannot be made is reported but does not keep the dialog open.
    if (!folder.empty()) CheckFolder(this, folder, true);
    return false;
}

const FormLayout& modelAsmOptions::Form() const {
    static const FormLayout layout =
        definePageForm("modelAsmOptions", 10231, 10214, 10213, 10212, 10211, 10210);
    return layout;
}

const FormLayout& modelCoptions::Form() const {
    static const FormLayout layout =
        definePageForm("modelCoptions", 10627, 10621, 10620, 10619, 10618, 10617);
    return layout;
}

const FormLayout& modelLinkOptions::Form() const {
    // Uses the same control ids as the definition pages, which lets this page inherit their
    // binding and list handling although its output is a file.
    static const FormLayout layout{
        "modelLinkOptions",
        "",
        260,
        150,
        {
            {K::Label, 101, "label_1", "Output folder and file name", 8, 8, 150, 8},
            {K::TextBox, 102, "linkOutput", "", 8, 18, 190, 12, 10701, 0, 255},
            {K::CommandButton, 103, "cb_1", "&Browse", 204, 17, 48, 14, kHelpBrowse},
            {K::Label, 104, "frame_1", "", 8, 36, 244, 1},
            {K::Label, 105, "label_2", "Add", 8, 42, 100, 8},
            {K::TextBox, 106, "define", "", 8, 52, 110, 12, 10731, 0, 255},
            {K::Label, 107, "label_4", "=", 122, 54, 8, 8},
            {K::TextBox, 108, "val", "", 132, 52, 66, 12, 10732},
            {K::Label, 109, "label_3", "Renamed symbols", 8, 68, 100, 8},
            {K::ListBox, 110, "rename_lb", "", 8, 78, 190, 66, 10733},
            {K::CommandButton, 111, "AddButton", "&Add", 204, 51, 48, 14, 10734, BS_DEFPUSHBUTTON,
             0, kAddTip},
            {K::CommandButton, 112, "DeleteButton", "&Delete", 204, 78, 48, 14, 10735, 0, 0,
             kDeleteTip},
        }};
    return layout;
}

void modelLinkOptions::OnBrowse() {
    browseKeepingName(this, TextBox(kModelOutput), record->linkOutput);
}

bool modelLinkOptions::OnOkCheck() {
    // Calls the list page's check directly, passing over modelDefinePage's, which would add a '/'
    // and turn the file name "out/demo" into the folder "out/demo/".
    if (DefineListPage::OnOkCheck()) return true;
    return checkOutputFile(this, TextBox(kModelOutput));
}

const FormLayout& modelLibOptions::Form() const {
    static const FormLayout layout{
        "modelLibOptions",
        "",
        260,
        150,
        {
            {K::Label, 101, "label_1", "Output folder and file name", 8, 8, 150, 8},
            {K::TextBox, 102, "linkOutput", "", 8, 18, 190, 12, 10551, 0, 255},
            {K::CommandButton, 103, "browse", "&Browse", 204, 17, 48, 14, kHelpBrowse},
        }};
    return layout;
}

// Binds the same linkOutput field as the linker page. The two do not compete, because ModelOptions
// keeps only one of them.
void modelLibOptions::Bind(project::modelFDX& r) {
    TextBox(kModelOutput)->SetDataSource(&r.linkOutput);
    TextBox(kModelOutput)->SetFDXModifiedPointer(&r.modified);
}

void modelLibOptions::BindEvents() {
    On(kModelBrowse, WEventId::Click,
       [this] { browseKeepingName(this, TextBox(kModelOutput), record->linkOutput); });
}

bool modelLibOptions::OnOkCheck() { return checkOutputFile(this, TextBox(kModelOutput)); }

const FormLayout& ModelOptions::Form() const {
    static const FormLayout layout{
        "ModelOptions",
        "Project Model Options",
        280,
        200,
        {
            {K::TabControl, 101, "tabctrl_1", "", 6, 6, 268, 168},
            {K::CommandButton, 102, "OkButton", "OK", 164, 180, 50, 14, kHelpOk},
            {K::CommandButton, 103, "CancelButton", "Cancel", 222, 180, 50, 14, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

// The order must match the Tab enum, whose values Setup uses to name the tab to remove.
std::vector<ModelOptions::TabEntry> ModelOptions::Pages() {
    return {
        {"Assembler", [] { return std::make_unique<modelAsmOptions>(); }},
        {"C compiler", [] { return std::make_unique<modelCoptions>(); }},
        {"Linker", [] { return std::make_unique<modelLinkOptions>(); }},
        {"Librarian", [] { return std::make_unique<modelLibOptions>(); }},
    };
}

void ModelOptions::Setup() {
    SetText(Form().caption + " - " + modelName_);
    // Done before the pages are collected, so the handlers below hold no pointer to the removed
    // page.
    RemoveTab(linked_ ? kLibrarianTab : kLinkerTab);
    // Typing a name on any list page forgets where every page's inputs came from.
    std::vector<DefineListPage<project::modelFDX>*> lists;
    // The cast leaves out the librarian page, which has no list: a linked program yields three
    // list pages, a library two.
    for (Page* page : PresentPages())
        if (auto* list = dynamic_cast<DefineListPage<project::modelFDX>*>(page))
            lists.push_back(list);
    // The handlers capture lists by value, since the local vector is gone once Setup returns while
    // they go on being called.
    for (auto* list : lists)
        if (WControl* input = list->Control(kModelDefine))
            input->AddEventHandler(WEventId::Change, [lists](WEventData&) {
                for (auto* other : lists) other->fromList = false;
                return false;
            });
    FDXInitializeControls();
}

}  // namespace options
