/*
 * Builds the assembler options dialog and the tab pages that edit an options record. A page
 * describes its controls in a layout, ties them to record fields by control id in Bind, and does
 * in Setup what needs live controls, so layout and Bind must be changed together. The Defaults
 * functions work on a bare record, which lets the dialog fill one without building a page. The
 * processor family, read when the dialog is constructed, decides the CPU defaults and whether the
 * CPU tab stays. The rules for output folder and name stand apart from their page and take the
 * text boxes as arguments.
 */
#include "ide/options/asm_options.h"

#include <filesystem>

#include "ide/project/ide_settings.h"
#include "ide/project/tool_binding.h"

namespace options {

namespace {

using K = WControlKind;

// The folder part of a path (up to and including its last '/') and the rest.
std::string folderOf(const std::string& path) {
    // Only '/' counts as a separator. "out/main.obj" gives "out/" here and "main.obj" from nameOf;
    // a bare "main.obj" gives an empty folder, which SplitName takes to mean that no folder was
    // typed.
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- Assembly ----

const FormLayout& asmAssemblyOptions::Form() const {
    static const FormLayout layout{
        "asmAssemblyOptions",
        "Assembly",
        300,
        150,
        {{K::GroupBox, 101, "groupb_1", " General ", 8, 6, 200, 118},
         {K::CheckBox, 102, "sourceDebug", "Source debug information", 16, 20, 180, 10, 10202},
         {K::CheckBox, 103, "caseSensitive", "Case sensitive assembly", 16, 34, 180, 10, 10203},
         {K::CheckBox, 104, "passes2", "2 Pass assembly mode", 16, 48, 180, 10, 10204},
         {K::CheckBox, 105, "globalLabels", "Make all labels global", 16, 62, 180, 10, 10205},
         {K::CheckBox, 106, "pass1include", "Pass 1 include mode", 16, 76, 180, 10, 10207},
         {K::CheckBox, 107, "IngnoreCescape", "Ignore C escape sequences", 16, 90, 180, 10, 10208},
         {K::CheckBox, 108, "genXref", "Generate cross reference file", 16, 104, 180, 10, 10209}}};
    return layout;
}

// Called by AsmOptions::SetDefaults without a page object, so it can touch nothing but the record.
void asmAssemblyOptions::Defaults(FDX& r) {
    r.sourceDebug = true;
    r.caseSensitive = false;
    r.passes2 = true;
    r.globalLabels = false;
    r.pass1include = false;
    r.IngnoreCescape = false;
    r.genXref = false;
}

void asmAssemblyOptions::Bind(FDX& r) {
    BindChecks({{102, &r.sourceDebug},
                {103, &r.caseSensitive},
                {104, &r.passes2},
                {105, &r.globalLabels},
                {106, &r.pass1include},
                {107, &r.IngnoreCescape},
                {108, &r.genXref}});
}

// ---- CPU/Compat ----

const FormLayout& asmCpuCompatOptions::Form() const {
    // WS_GROUP on 102 and on 107 starts two separate sets of option buttons, so that choosing a
    // CPU does not clear the compatibility choice. The T6A84 button starts disabled, and Setup may
    // enable it.
    static const FormLayout layout{
        "asmCpuCompatOptions",
        "CPU/Compat",
        300,
        150,
        {{K::GroupBox, 101, "groupb_3", " CPU type ", 8, 6, 136, 72},
         {K::OptionButton, 102, "z180", "Z180 or compatible", 16, 20, 120, 10, 10227, WS_GROUP},
         {K::OptionButton, 103, "z80", "Z80 or compatible", 16, 34, 120, 10, 10226},
         {K::OptionButton, 104, "_8085", "8080/8085 or compatible", 16, 48, 120, 10, 10225},
         {K::OptionButton, 105, "T6A84", "T6A84", 16, 62, 120, 10, 10224, WS_DISABLED},
         {K::GroupBox, 106, "groupb_1", " Compatibility ", 152, 6, 136, 72},
         {K::OptionButton, 107, "defalt", "Default", 160, 20, 120, 10, 10223, WS_GROUP},
         {K::OptionButton, 108, "m80", "M80", 160, 34, 120, 10, 10221},
         {K::OptionButton, 109, "slr", "SLR", 160, 48, 120, 10, 10220},
         {K::OptionButton, 110, "hp64000", "HP64000", 160, 62, 120, 10, 10219},
         {K::CheckBox, 111, "expr16bit",
          "DOS Dunmark compatibility (for 16-bit values and expressions)", 8, 88, 280, 10, 10222}}};
    return layout;
}

// Selects the first button of both groups, Z180 and Default. Rabbit families do not get these
// values: SetDefaults gives them asmCpu 1 instead.
void asmCpuCompatOptions::Defaults(FDX& r) {
    r.asmCompat = 0;
    r.expr16bit = false;
    r.asmCpu = 0;
}

void asmCpuCompatOptions::Bind(FDX& r) {
    // The four buttons share one field, and each stores its own value there: picking Z80, id 103,
    // puts 1 in asmCpu.
    const std::uint32_t cpus[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) OptionButton(102 + i)->SetDataSource(&r.asmCpu, cpus[i]);
    // These values are not consecutive: SLR, id 109, stores 2 but HP64000, id 110, stores 4, so
    // the button's index cannot serve as the value.
    const std::uint32_t compat[] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i) OptionButton(107 + i)->SetDataSource(&r.asmCompat, compat[i]);
    CheckBox(111)->SetDataSource(&r.expr16bit);
}

void asmCpuCompatOptions::Setup() {
    if (project::ideSettingInt("AllowT6A84", 0) != 0) Control(105)->Enable(true);
}

// ---- Rabbit Revision ----

const FormLayout& asmRabbitCompat::Form() const {
    static const FormLayout layout{
        "asmRabbitCompat",
        "Rabbit Revision",
        300,
        150,
        {{K::OptionButton, 101, "rabbit2000",
          "Assemble only for Rabbit 2000 and early Rabbit 3000.  Errors will occur on Rabbit "
          "3000A instructions/addressing modes.",
          16, 20, 270, 20, 10228, WS_GROUP, 0,
          "Forces strict Rabbit compatibility. Z180 emulated opcodes will generate errors."},
         {K::OptionButton, 102, "rabbit3000A",
          "Assemble for all Rabbits including Rabbit 3000A.  Enables 15 new "
          "instructions/addressing modes in the Rabbit 3000A.",
          16, 46, 270, 20, 10229, 0, 0,
          "Allows emulation of some Z180 opcodes that were removed from the Rabbit instruction "
          "set."},
         {K::GroupBox, 103, "groupb_1", " Rabbit supported", 8, 6, 286, 68}}};
    return layout;
}

void asmRabbitCompat::Defaults(FDX& r) { r.asmCpu = 1; }

void asmRabbitCompat::Bind(FDX& r) {
    // This page shares asmCpu with the CPU/Compat page but gives the numbers another meaning: 1 is
    // Rabbit 3000A here and Z80 there. A stored value can be understood only together with the
    // processor family.
    OptionButton(101)->SetDataSource(&r.asmCpu, 0);
    OptionButton(102)->SetDataSource(&r.asmCpu, 1);
}

// ---- Include, Defines, Warnings ----

const FormLayout& asmIncludeOptions::Form() const {
    static const FormLayout layout =
        folderListForm("asmIncludeOptions", {10218, 0, 10217, 10216, 10215});
    return layout;
}

const FormLayout& asmDefineOptions::Form() const {
    static const FormLayout layout =
        defineListForm("asmDefineOptions", {10214, 10213, 10212, 10211, 10210});
    return layout;
}

void asmDefineOptions::Setup() {
    // Id 104 comes from the layout that defineListForm builds, not from one written out here, so a
    // change to the numbering there has to be followed in this line.
    Control(104)->SetFont(WFont::FromDescription("8.MS Sans Serif.Bold"));
    DefineListPage<FDX>::Setup();
}

const FormLayout& asmWarningOptions::Form() const {
    static const FormLayout layout{
        "asmWarningOptions",
        "Warnings",
        300,
        150,
        {{K::Label, 101, "label_1", "Add warning", 8, 6, 100, 9},
         {K::TextBox, 102, "warning", "", 8, 17, 80, 12, 10235, ES_NUMBER, 255},
         {K::Label, 103, "label_2", "Disabled warnings", 8, 36, 100, 9},
         {K::ListBox, 104, "warning_lb", "", 8, 47, 80, 92, 10236, LBS_SORT},
         {K::CommandButton, 105, "AddButton", "&Add", 96, 16, 60, 14, 10237, BS_DEFPUSHBUTTON, 0,
          kAddTip},
         {K::CommandButton, 106, "DeleteButton", "&Delete", 96, 34, 60, 14, 10238, 0, 0,
          kDeleteTip},
         {K::CheckBox, 107, "disableAll", "Disable all warnings", 96, 60, 120, 10, 10206}}};
    return layout;
}

// ---- Output ----

void OutputPageRules::SplitName(WTextBox& path, WTextBox& name) {
    // Moves a folder typed as part of the name into the folder box: "out/main.obj" becomes folder
    // "out/" and name "main.obj". That folder replaces whatever the folder box held; a name
    // without '/' changes neither box.
    std::string text = name.GetText();
    std::string folder = folderOf(text);
    if (folder.empty()) return;
    path.SetText(folder);
    name.SetText(nameOf(text));
}

void OutputPageRules::NormaliseFolder(WTextBox& path) {
    path.SetText(GetRelativeFolder("", trimmed(path.GetText())));
}

void OutputPageRules::Browse(WWindow* owner, WTextBox& path) {
    // One browser for every use: it starts where it last was unless the box names a folder.
    static BBrowseFolder browser;
    static std::string last;
    // startFolder belongs to the class, not to this one browser object, so it is set anew before
    // each opening.
    BBrowseFolder::startFolder = path.GetText().empty() ? last : path.GetText();
    if (!browser.Browse(owner)) return;
    last = browser.resultFolder;
    path.SetText(browser.resultFolder);
    path.SetFocus();
}

bool OutputPageRules::Check(WWindow* owner, WTextBox& path, WTextBox& name) {
    // Returns true when it finds a problem and false when the entries can stand. The folder is
    // tested first, and an empty one skips CheckFolder. The converted folder is written back to
    // the box even if a later test fails.
    std::string folder = folderEntry(path.GetText());
    folder = GetRelativeFolder("", folder);
    path.SetText(folder);
    if (!folder.empty() && CheckFolder(owner, folder, false)) return true;
    // With apply-to-all the name box is disabled and blank, and without this exit the blank would
    // be refused below.
    if (!name.IsEnabled()) return false;
    std::string file = nameOf(trimmed(name.GetText()));
    // The test is on the part after the last '/', so "out/" is refused like an empty entry; "."
    // and ".." are refused because they name folders, not a file.
    if (file.empty() || file == "." || file == "..") {
        path.SetFocus();
        WMessageBox::Show(owner, ideString(201), {}, MB_OK | MB_ICONWARNING);
        return true;
    }
    std::string text = trimmed(name.GetText());
    // Keeps the typed folder and sets the extension: "out/main.asm" becomes "out/main.obj" and
    // "main" becomes "main.obj". Only the last extension is replaced, so "a.b.c" becomes
    // "a.b.obj".
    name.SetText(folderOf(text) + std::filesystem::path(file).replace_extension("obj").string());
    return false;
}

const FormLayout& asmOutputOptions::Form() const {
    static const FormLayout layout{
        "asmOutputOptions",
        "Output",
        300,
        150,
        {{K::Label, 101, "label_1", "Output folder", 8, 6, 100, 9},
         {K::CommandButton, 102, "browse", "&Browse", 226, 16, 60, 14, kHelpBrowse},
         {K::TextBox, 103, "outPath", "", 8, 17, 210, 12, 10231, 0, 64},
         {K::Label, 104, "label_2", "Output name", 8, 36, 100, 9},
         {K::TextBox, 105, "outName", "", 8, 47, 210, 12, 10230, 0, 64},
         {K::Label, 106, "label_3", "(Output folder && name are ignored when using models.)", 8, 64,
          280, 9},
         {K::CheckBox, 107, "ignoreModel",
          "Use output folder (override one in model if using models)", 8, 82, 280, 10, 10232},
         {K::CheckBox, 108, "deleteDependency", "Delete dependency information in output", 8, 96,
          280, 10, 10233},
         {K::CheckBox, 109, "alwaysBuild",
          "Always build this file if building anything else in project", 8, 110, 280, 10, 10234}}};
    return layout;
}

void asmOutputOptions::Defaults(FDX& r) {
    r.outPath.clear();
    r.outName.clear();
    r.ignoreModel = false;
    r.deleteDependency = false;
    r.alwaysBuild = false;
}

void asmOutputOptions::Bind(FDX& r) {
    TextBox(103)->SetDataSource(&r.outPath);
    TextBox(105)->SetDataSource(&r.outName);
    BindChecks({{107, &r.ignoreModel}, {108, &r.deleteDependency}, {109, &r.alwaysBuild}});
}

void asmOutputOptions::BindEvents() {
    On(102, WEventId::Click, [this] { OutputPageRules::Browse(this, *TextBox(103)); });
    TextBox(103)->AddEventHandler(WEventId::LostFocus, [this](WEventData&) {
        OutputPageRules::NormaliseFolder(*TextBox(103));
        return false;
    });
}

void asmOutputOptions::Setup() {
    auto* dialog = dynamic_cast<AsmOptions*>(GetParent());
    if (dialog && dialog->applyToAll) {
        // One name cannot serve several files, so the box is blanked and locked. This has to come
        // before SplitName: a blank name has no folder to split off, so the folder box keeps its
        // text instead of taking over the folder of one file.
        TextBox(105)->SetText("");
        Control(105)->Enable(false);
    }
    OutputPageRules::SplitName(*TextBox(103), *TextBox(105));
}

bool asmOutputOptions::OnOkCheck() {
    return OutputPageRules::Check(this, *TextBox(103), *TextBox(105));
}

// ---- Listing ----

const FormLayout& asmListingOptions::Form() const {
    static const FormLayout layout{
        "asmListingOptions",
        "Listing",
        300,
        150,
        {{K::CheckBox, 101, "genListing", "Generate Listing File", 8, 6, 160, 10, 10239, 0, 0,
          "Generate listing file."},
         {K::GroupBox, 102, "groupb_1", " Listing Options ", 8, 22, 220, 92},
         {K::CheckBox, 103, "byteOrder", "Show words and longs in byte order.", 16, 36, 200, 10,
          10240},
         {K::TextBox, 104, "tabWidth", "8", 16, 52, 30, 12, 10241, 0, 5},
         {K::UpDown, 105, "updown_1", "", 47, 52, 10, 12},
         {K::Label, 106, "label_1", "Fill tabs with spaces (0=off)", 62, 54, 150, 9},
         {K::TextBox, 107, "lineWidth", "120", 16, 70, 30, 12, 10242, 0, 5},
         {K::UpDown, 108, "updown_2", "", 47, 70, 10, 12},
         {K::Label, 109, "label_2", "Listing width in characters", 62, 72, 150, 9},
         {K::TextBox, 110, "linesPage", "66", 16, 88, 30, 12, 10243, 0, 5},
         {K::UpDown, 111, "updown_3", "", 47, 88, 10, 12},
         {K::Label, 112, "label_3", "Page length in lines", 62, 90, 150, 9}}};
    return layout;
}

void asmListingOptions::Defaults(FDX& r) {
    r.genListing = false;
    r.byteOrder = false;
    r.tabWidth = "8";
    r.lineWidth = "120";
    r.linesPage = "66";
}

void asmListingOptions::Bind(FDX& r) {
    CheckBox(101)->SetDataSource(&r.genListing);
    CheckBox(103)->SetDataSource(&r.byteOrder);
    TextBox(104)->SetDataSource(&r.tabWidth);
    TextBox(107)->SetDataSource(&r.lineWidth);
    TextBox(110)->SetDataSource(&r.linesPage);
}

void asmListingOptions::BindEvents() {
    On(101, WEventId::Click, [this] { UpdateEnables(); });
    UpDown(105)->AddEventHandler(WEventId::DeltaPosition,
                                 [this](WEventData& d) { return OnTabStep(int(d.wParam)); });
}

void asmListingOptions::Setup() {
    const struct {
        int arrows, box, low, high, start;
    } spins[] = {{105, 104, 0, 16, 0}, {108, 107, 70, 255, 132}, {111, 110, 30, 120, 66}};
    for (const auto& s : spins) {
        UpDown(s.arrows)->SetBuddy(TextBox(s.box));
        UpDown(s.arrows)->SetRange(s.low, s.high);
        // Setting the position also changes the text in the paired box: the line width would show
        // 132 where the default record says 120, if FDXIn did not reload the texts after this
        // loop.
        UpDown(s.arrows)->SetPosition(s.start);
    }
    // The boxes show the record's texts, not the arrows' start values.
    for (int box : {104, 107, 110}) TextBox(box)->FDXIn();
    UpdateEnables();
}

void asmListingOptions::UpdateEnables() {
    // Reads the check box, not the record, so the other controls follow a click at once, before
    // anything is stored.
    const bool enabled = CheckBox(101)->GetCheck();
    for (int id : {103, 104, 106, 107, 109, 110, 112}) Control(id)->Enable(enabled);
}

// Moves the position and then lets the step go on. At 0 a step of +1 first sets 1, and the step
// itself leads to 2; at 2 a step of -1 sets 1 and then leads to 0. Other steps pass unchanged.
bool asmListingOptions::OnTabStep(int delta) {
    // A tab width of 1 is skipped: the arrows go from 0 straight to 2 and back.
    if (UpDown(105)->GetPosition() + delta == 1) UpDown(105)->SetPosition(1);
    return false;
}

// ---- the dialog ----

AsmOptions::AsmOptions() : family(project::toolSelection(project::processorSetting()).family) {}

const FormLayout& AsmOptions::Form() const {
    static const FormLayout layout{
        "AsmOptions",
        "Dunmark Assembler Options",
        312,
        196,
        {{K::TabControl, 101, "tabctrl_1", "", 4, 4, 304, 166},
         {K::CommandButton, 102, "OkButton", "OK", 196, 176, 52, 14, kHelpOk, BS_DEFPUSHBUTTON},
         {K::CommandButton, 103, "CancelButton", "Cancel", 254, 176, 52, 14, kHelpCancel,
          BS_CANCEL},
         {K::CheckBox, 104, "updateAll", "Apply to all assembly files in project", 6, 178, 180, 10,
          10201, WS_HIDDEN}}};
    return layout;
}

void AsmOptions::SetDefaults(FDX& r) const {
    asmAssemblyOptions::Defaults(r);
    // Rabbit families read asmCpu in their own way, so the default of 0 from the CPU/Compat page
    // would select Rabbit 2000 instead of 3000A.
    if (project::isRabbitFamily(family)) {
        r.asmCpu = 1;
        r.asmCompat = 0;
    } else {
        asmCpuCompatOptions::Defaults(r);
    }
    asmIncludeOptions::Defaults(r);
    asmDefineOptions::Defaults(r);
    asmOutputOptions::Defaults(r);
    asmWarningOptions::Defaults(r);
    asmListingOptions::Defaults(r);
}

std::vector<AsmOptions::TabEntry> AsmOptions::Pages() {
    return {{"Assembly", [] { return std::make_unique<asmAssemblyOptions>(); }},
            {"CPU/Compat", [] { return std::make_unique<asmCpuCompatOptions>(); }},
            {"Rabbit Revision", [] { return std::make_unique<asmRabbitCompat>(); }},
            {"Include", [] { return std::make_unique<asmIncludeOptions>(); }},
            {"Defines", [] { return std::make_unique<asmDefineOptions>(); }},
            {"Output", [] { return std::make_unique<asmOutputOptions>(); }},
            {"Warnings", [] { return std::make_unique<asmWarningOptions>(); }},
            {"Listing", [] { return std::make_unique<asmListingOptions>(); }}};
}

void AsmOptions::Bind(FDX& r) { CheckBox(104)->SetDataSource(&r.updateAll); }

void AsmOptions::Setup() {
    // An empty output name leaves the plain caption. Otherwise only the file part is added:
    // "out/main.obj" gives "Dunmark Assembler Options - main.obj". The record must already be set
    // when this runs.
    if (!record->outName.empty())
        SetText(Form().caption + " - " +
                std::filesystem::path(record->outName).filename().string());
    Center(Owner());
    Control(104)->Show(applyToAll);
    RemoveTab(kRabbitRevision);
    // The CPU/Compat page stores asmCpu in its Z180 meaning, so it stays only for that family; for
    // a Rabbit the same numbers stand for a chip revision.
    if (!project::isZ180Family(family)) RemoveTab(kCpuCompat);
}

}  // namespace options
