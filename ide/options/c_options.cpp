/*
 * Presents the C compiler options of one FDX record as a dialog of eight tabbed pages. A page
 * describes its controls by number in Form, attaches record fields to those numbers in Bind, and
 * refers to them again in its click handlers, so a renumbered control has to change in all three
 * places. COptions supplies the compiler version and the project-defaults flag; pages reach it
 * through their parent window. After its own setup the dialog posts a user event to the Compiler
 * and Output pages, which only then enable or disable what depends on that flag. An OnOkCheck that
 * returns true holds the dialog open.
 */
#include "ide/options/c_options.h"

#include <filesystem>

#include "ide/project/tool_binding.h"

namespace options {

namespace {

using K = WControlKind;

// Ten check boxes in a column under a group box's title.
ControlLayout box(int id, const char* name, const char* text, int row, int help,
                const char* tip = nullptr) {
    // Row 0 sits at y 18 and each row adds 12. Row 11, the last one on the Compiler page, lands at
    // 18 + 132 = 150 and ends at 160, inside a group box that reaches down to 166. A further row
    // there needs a taller box.
    return {K::CheckBox, id, name, text, 16, 18 + 12 * row, 200, 10, help, 0, 0, tip};
}

// Gives null when the page's parent is not a COptions, so callers test the result before using it.
COptions* dialogOf(const WWindow* page) { return dynamic_cast<COptions*>(page->GetParent()); }

}  // namespace

// ---- Source ----

const FormLayout& cSourceOptions::Form() const {
    // The layout is built on the first call and shared by every later one, which is why a
    // reference to it can be returned.
    static const FormLayout layout{"cSourceOptions",
                               "Source",
                               300,
                               150,
                               {{K::GroupBox, 101, "groupb_1", "General", 8, 6, 220, 82},
                                box(102, "sourceDebug", "Source debug information", 0, 10605),
                                box(103, "trigraphs", "Enable trigraphs", 1, 10613),
                                box(104, "asmCase", "Inline asm case insensitive", 2, 10614),
                                box(105, "nestedCmt", "Allow nested comments", 3, 10616),
                                box(106, "warningsErr", "Warnings stop build at link", 4, 10615)}};
    return layout;
}

void cSourceOptions::Defaults(FDX& r) {
    // Debug information is the only option on this page that starts switched on.
    r.sourceDebug = true;
    r.trigraphs = r.asmCase = r.nestedCmt = r.warningsErr = false;
}

void cSourceOptions::Bind(FDX& r) {
    BindChecks({{102, &r.sourceDebug},
                {103, &r.trigraphs},
                {104, &r.asmCase},
                {105, &r.nestedCmt},
                {106, &r.warningsErr}});
}

// ---- Compiler ----

const FormLayout& cCompileOptions::Form() const {
    static const FormLayout layout{
        "cCompileOptions",
        "Compiler",
        300,
        180,
        {{K::GroupBox, 101, "groupb_1", "Compile Options", 8, 6, 220, 160},
         box(102, "signedChars", "Default plain chars signed", 0, 10640),
         box(103, "intTrunc", "Short, int, long trunc warn", 1, 10639),
         box(104, "stackCheck", "Runtime stack checking", 2, 10642),
         box(105, "printfFloat", "Enable printf float support", 3, 10603),
         box(106, "scanfFloat", "Enable scanf float support", 4, 10602),
         box(107, "byteEnums", "Enable byte enums", 5, 10643),
         box(108, "farFunctions", "Default plain functions far", 6, 10655,
             "Default all plain function definitions to far."),
         box(109, "z80", "Compile for Z80", 7, 10635),
         box(110, "fastFloat", "Fast float multiply (Z180 only)", 8, 10601),
         box(111, "rst28stmt", "Gen RST 28 on statements", 9, 10656,
             "Generate RST 28s on C statements.  See context help or manual."),
         box(112, "rst28func", "Gen RST 28 on functions", 10, 10657,
             "Generate RST 28s on C functions.  See context help or manual."),
         box(113, "costate", "Enable costate extensions", 11, 10659,
             "Enable costate C extensions - see context help or manual")}};
    return layout;
}

// Sets all twelve flags of the page, so a record with stale values comes out fully reset. Byte
// enums and fast float are the two that start on.
void cCompileOptions::Defaults(FDX& r) {
    r.signedChars = r.intTrunc = r.stackCheck = r.printfFloat = r.scanfFloat = false;
    r.farFunctions = r.cZ80 = r.rst28stmt = r.rst28func = r.costate = false;
    r.byteEnums = true;
    r.fastFloat = true;
}

void cCompileOptions::Bind(FDX& r) {
    // Position in this array decides the control: entry i goes to box 102 + i. Entry 7, cZ80,
    // therefore belongs to box 109 and entry 11, costate, to box 113. A new flag must take the
    // same place here as its box has in Form, and the loop count must grow with it.
    bool* flags[] = {&r.signedChars, &r.intTrunc,  &r.stackCheck,   &r.printfFloat,
                     &r.scanfFloat,  &r.byteEnums, &r.farFunctions, &r.cZ80,
                     &r.fastFloat,   &r.rst28stmt, &r.rst28func,    &r.costate};
    for (int i = 0; i < 12; ++i) CheckBox(102 + i)->SetDataSource(flags[i]);
}

void cCompileOptions::BindEvents() {
    AddEventHandler(WEventId::User, [this](WEventData& d) {
        // The number posted by COptions::Setup arrives in wParam: 1 for the project defaults, 0
        // for a single source.
        OnUserEvent(d.wParam != 0);
        return true;
    });
    On(109, WEventId::Click, [this] {
        // For a single source box 110 is kept disabled by OnUserEvent. Running FollowZ80 there
        // would enable it again as soon as Z80 was unchecked.
        if (projectDefaults) FollowZ80();
    });
    On(111, WEventId::Click, [this] { UpdateRst28(); });
    On(112, WEventId::Click, [this] { UpdateRst28(); });
}

// Fast float multiply is offered for the Z180 only, so choosing Z80 unchecks and locks it.
// Unchecking Z80 unlocks the box but leaves it unchecked; the earlier choice is not restored.
void cCompileOptions::FollowZ80() {
    const bool z80 = CheckBox(109)->GetCheck();
    if (z80) CheckBox(110)->SetCheck(false);
    Control(110)->Enable(!z80);
}

void cCompileOptions::OnUserEvent(bool defaults) {
    // Kept for the Z80 click handler, which runs long after this event.
    projectDefaults = defaults;
    if (defaults) {
        FollowZ80();
    } else {
        // One source: the linker takes these three from the project's defaults only.
        for (int id : {105, 106, 110}) Control(id)->Enable(false);
    }
    // Needed in both modes, because the stored RST 28 flags have not yet been reflected in the
    // enabled state of their boxes.
    UpdateRst28();
}

// Keeps the two RST 28 boxes mutually exclusive by locking the one that is not chosen; the user
// has to uncheck one before the other becomes available. Statements win: if a record arrives with
// both set, functions is cleared and disabled. With only functions set, statements is cleared and
// disabled, and with neither set both are enabled.
void cCompileOptions::UpdateRst28() {
    WCheckBox* statements = CheckBox(111);
    WCheckBox* functions = CheckBox(112);
    if (statements->GetCheck()) {
        functions->SetCheck(false);
        functions->Enable(false);
        statements->Enable(true);
        return;
    }
    functions->Enable(true);
    if (functions->GetCheck()) {
        statements->SetCheck(false);
        statements->Enable(false);
    } else {
        statements->Enable(true);
    }
}

// ---- Optimization ----

const FormLayout& cOptimization::Form() const {
    // Number 103 is a label, so the check boxes run 101, 102 and then 104 to 110. UpdateEnables
    // and OnOkCheck loop over 105 to 108 and rely on those four staying consecutive.
    static const FormLayout layout{
        "cOptimization",
        "Optimization",
        300,
        150,
        {{K::CheckBox, 101, "optSize", "Optimize for size", 8, 8, 100, 10, 10637},
         {K::CheckBox, 102, "optSpeed", "Optimize for speed", 8, 22, 100, 10, 10636},
         {K::Label, 103, "label_1", "Code generation strategy (local)", 120, 15, 150, 9},
         {K::CheckBox, 104, "opt_disable", "Disable global and local optimizations", 8, 42, 280, 10,
          10612},
         {K::CheckBox, 105, "opt_reg_track", "Enable register, load and store optimizations", 8, 58,
          280, 10, 10611},
         {K::CheckBox, 106, "opt_tail_merge", "Enable tail merging and common code elimination", 8,
          72, 280, 10, 10610},
         {K::CheckBox, 107, "opt_peephole", "Enable peephole and minimal instruction optimizations",
          8, 86, 280, 10, 10609},
         {K::CheckBox, 108, "opt_push_pop", "Enable push/pop removal optimization", 8, 100, 280, 10,
          10608},
         {K::CheckBox, 109, "opt_jump", "Enable full jump optimizations", 8, 116, 280, 10, 10638},
         {K::CheckBox, 110, "opt_jr_jp", "Enable short jump to long jump optimization", 8, 130, 280,
          10, 10607}}};
    return layout;
}

void cOptimization::Defaults(FDX& r) {
    r.optSize = r.optSpeed = r.opt_disable = false;
    r.opt_reg_track = r.opt_tail_merge = r.opt_peephole = r.opt_push_pop = true;
    r.opt_jump = r.opt_jr_jp = true;
}

void cOptimization::Bind(FDX& r) {
    BindChecks({{101, &r.optSize},
                {102, &r.optSpeed},
                {104, &r.opt_disable},
                {105, &r.opt_reg_track},
                {106, &r.opt_tail_merge},
                {107, &r.opt_peephole},
                {108, &r.opt_push_pop},
                {109, &r.opt_jump},
                {110, &r.opt_jr_jp}});
}

void cOptimization::BindEvents() {
    // Optimizing for size drops the short-to-long jump conversion and optimizing for speed turns
    // it on. Both act only when their box becomes checked; unchecking leaves box 110 as it is.
    On(101, WEventId::Click, [this] {
        if (CheckBox(101)->GetCheck()) CheckBox(110)->SetCheck(false);
    });
    On(102, WEventId::Click, [this] {
        if (CheckBox(102)->GetCheck()) CheckBox(110)->SetCheck(true);
    });
    On(104, WEventId::Click, [this] { UpdateEnables(); });
    // Checking full jump optimization brings box 110 along. UpdateEnables comes afterwards so
    // that, when the box was unchecked instead, it can clear and lock 110.
    On(109, WEventId::Click, [this] {
        if (CheckBox(109)->GetCheck()) CheckBox(110)->SetCheck(true);
        UpdateEnables();
    });
}

// Derives the enabled state from the boxes themselves, so it serves both for opening the page and
// after a click. Disabling boxes 105 to 108 leaves their check marks in place, and they reappear
// unchanged when the global switch is released.
void cOptimization::UpdateEnables() {
    const bool global = !CheckBox(104)->GetCheck();
    for (int id = 105; id <= 108; ++id) Control(id)->Enable(global);
    const COptions* dialog = dialogOf(this);
    // For compilers 2.0 to 2.49 the function stops here, and box 110 stays independent of box 109.
    // Versions 2.50 and 3.10 go on to the coupling below, as does a page without a COptions
    // parent.
    const bool oldCompiler = dialog && dialog->compilerMajor == 2 && dialog->compilerMinor < 50;
    if (oldCompiler) return;
    const bool jump = CheckBox(109)->GetCheck();
    if (!jump) CheckBox(110)->SetCheck(false);
    Control(110)->Enable(jump);
}

bool cOptimization::OnOkCheck() {
    // With optimization switched off altogether the four boxes have no say, so their mixture is
    // not questioned.
    if (CheckBox(104)->GetCheck()) return false;
    int on = 0;
    for (int id = 105; id <= 108; ++id) on += CheckBox(id)->GetCheck() ? 1 : 0;
    // All four off or all four on passes silently. One to three checked, for example tail merging
    // without peephole, brings up the warning, and Cancel there returns true, which keeps the
    // dialog open for a correction.
    if (on == 0 || on == 4) return false;
    return WMessageBox::Show(this, ideString(223), "Warning", MB_OKCANCEL | MB_ICONWARNING) ==
           IDCANCEL;
}

// ---- Advanced ----

const FormLayout& cAdvancedOptions::Form() const {
    static const FormLayout layout{
        "cAdvancedOptions",
        "Advanced",
        300,
        170,
        {{K::GroupBox, 101, "groupb_1", "Compiler Advanced Options", 8, 6, 284, 158},
         box(102, "keepAsm", "Keep ASM compiler output", 0, 10645),
         box(103, "cInAsm", "Include C in ASM output", 1, 10650),
         box(104, "autoStatic", "Make function autos static", 2, 10646),
         box(105, "inlineFrame", "Gen inline frame code", 3, 10651),
         box(106, "noMerge", "No duplicate string merge", 4, 10647),
         box(107, "preserveFrameReg", "Preserve frame register", 5, 10652),
         box(108, "far32", "Gen 32-bit far pointer code", 6, 10649),
         box(109, "BCD", "Enable BCD floats", 7, 10653),
         box(110, "nearFunc", "Gen near function entry", 8, 10649),
         {K::ComboBox, 111, "BCDRst", "", 16, 139, 60, 80, 10654, CBS_DROPDOWNLIST, 12},
         {K::Label, 112, "BCDLabel", "BCD RST Instr.", 82, 141, 80, 9},
         {K::CheckBox, 113, "init0inBssz", "Put initialized data of 0 in segment DATA, not BSSZ",
          16, 124, 270, 10, 10641}}};
    return layout;
}

void cAdvancedOptions::Defaults(FDX& r) {
    r.keepAsm = r.cInAsm = r.autoStatic = r.inlineFrame = r.noMerge = false;
    r.preserveFrameReg = r.far32 = r.BCD = r.nearFunc = false;
    // As an unsigned value this is 0xFFFFFFFF, which the combo box reads through a signed pointer
    // as -1, no selection. COptions::SetDefaults replaces it with 0 afterwards.
    r.BCDRst = static_cast<std::uint32_t>(-1);
    r.init0inBssz = true;
}

// The nine flags go to boxes 102 to 110 in array order, so the array must follow the order of the
// boxes in Form. The combo box stores a position, not an address: index 0 is "None" and index n
// stands for n * 8, so index 3 is 18h and index 7 is 38h. Inserting an entry would change the
// meaning of stored records.
void cAdvancedOptions::Bind(FDX& r) {
    bool* flags[] = {&r.keepAsm,          &r.cInAsm, &r.autoStatic, &r.inlineFrame, &r.noMerge,
                     &r.preserveFrameReg, &r.far32,  &r.BCD,        &r.nearFunc};
    for (int i = 0; i < 9; ++i) CheckBox(102 + i)->SetDataSource(flags[i]);
    WComboBox* restart = ComboBox(111);
    for (const char* entry : {"None", "08h", "10h", "18h", "20h", "28h", "30h", "38h"})
        restart->Add(entry);
    // The record keeps the index in 32 bits; -1 is no entry.
    restart->SetDataSource(reinterpret_cast<std::int32_t*>(&r.BCDRst));
    // Bound separately because 111 and 112 are the combo box and its label, which end the run of
    // consecutive check boxes.
    CheckBox(113)->SetDataSource(&r.init0inBssz);
}

void cAdvancedOptions::BindEvents() {
    On(102, WEventId::Click, [this] { OnKeepAsmClick(); });
    On(109, WEventId::Click, [this] { FollowBCD(); });
}

// Reads the boxes, so they must already show the record's values. It does not go through
// OnKeepAsmClick, because that would also reach into the Output page, whose own Setup takes the
// same state from the record.
void cAdvancedOptions::Setup() {
    FollowBCD();
    Control(103)->Enable(CheckBox(102)->GetCheck());
}

// Only the enabled state follows the BCD box. The chosen restart instruction stays selected while
// it is greyed out.
void cAdvancedOptions::FollowBCD() {
    const bool bcd = CheckBox(109)->GetCheck();
    Control(111)->Enable(bcd);
    Control(112)->Enable(bcd);
}

// Works across two pages: saving the preoptimized assembly makes sense only while the assembly
// output is kept, so unchecking this box also clears and locks box 110 on the Output page. Without
// a COptions parent only the local box follows.
void cAdvancedOptions::OnKeepAsmClick() {
    const bool keep = CheckBox(102)->GetCheck();
    Control(103)->Enable(keep);
    COptions* dialog = dialogOf(this);
    if (!dialog) return;
    if (auto* output = dialog->PageAt(COptions::kOutput)) {
        // Number 110 on the Output page has to remain a check box, since the result of the cast is
        // used directly.
        auto* preOptimized = dynamic_cast<WCheckBox*>(output->GetControl(110));
        if (!keep) preOptimized->SetCheck(false);
        preOptimized->Enable(keep);
    }
}

// ---- Defines, Include, Warnings ----

const FormLayout& cDefineOptions::Form() const {
    static const FormLayout layout =
        defineListForm("cDefineOptions", {10621, 10620, 10619, 10618, 10617});
    return layout;
}

// This override replaces the list page's own Setup, so the base version must be called for the
// list to work.
void cDefineOptions::Setup() {
    Control(104)->SetFont(WFont::FromDescription("8.MS Sans Serif.Bold"));
    DefineListPage<FDX>::Setup();
}

const FormLayout& cIncludeOptions::Form() const {
    static const FormLayout layout = folderListForm("cIncludeOptions", {10625, 0, 10624, 10623, 10622});
    return layout;
}

const FormLayout& cWarningOptions::Form() const {
    // Uses its own numbering, which the class reports to the list page through Ids; the two must
    // agree. LBS_SORT orders entries as text, and for numbers of equal length such as 750 and 999
    // that is numeric order too.
    static const FormLayout layout{
        "cWarningOptions",
        "Warnings",
        300,
        150,
        {{K::Label, 101, "label_1", "Add warning", 8, 6, 100, 9},
         {K::TextBox, 102, "textb_1", "", 8, 17, 80, 12, 10631, ES_NUMBER, 255},
         {K::Label, 103, "label_2", "Disabled warnings", 8, 36, 100, 9},
         {K::ListBox, 104, "warning_lb", "", 8, 47, 80, 92, 10632, LBS_SORT},
         {K::CheckBox, 105, "disableAll", "Disable all warnings", 96, 60, 120, 10, 10606},
         {K::CommandButton, 106, "AddButton", "&Add", 96, 16, 60, 14, 10633, BS_DEFPUSHBUTTON, 0,
          kAddTip},
         {K::CommandButton, 107, "DeleteButton", "&Delete", 96, 34, 60, 14, 10634, 0, 0,
          kDeleteTip}}};
    return layout;
}

// ---- Output ----

const FormLayout& cOutputOptions::Form() const {
    // The doubled ampersand in the label shows as a single one; written once, it would be taken as
    // a keyboard shortcut mark.
    static const FormLayout layout{
        "cOutputOptions",
        "Output",
        300,
        150,
        {{K::Label, 101, "label_1", "Output folder", 8, 6, 100, 9},
         {K::TextBox, 102, "outPath", "", 8, 17, 210, 12, 10627, 0, 64},
         {K::CommandButton, 103, "browse", "&Browse", 226, 16, 60, 14, kHelpBrowse},
         {K::Label, 104, "label_2", "Output name", 8, 36, 100, 9},
         {K::TextBox, 105, "outName", "", 8, 47, 210, 12, 10626, 0, 64},
         {K::Label, 106, "label_3", "(Output folder && name are ignored when using models.)", 8, 64,
          280, 9},
         {K::CheckBox, 107, "ignoreModel",
          "Use output folder (override one in model layout if using models)", 8, 80, 280, 10, 10628},
         {K::CheckBox, 108, "delDependency", "Delete dependency information in output", 8, 94, 280,
          10, 10629},
         {K::CheckBox, 109, "alwaysBuild",
          "Always build this file if building anything else in project", 8, 108, 280, 10, 10630},
         {K::CheckBox, 110, "savePreOptimizedOutput", "Save preoptimized compiler assembly output",
          8, 122, 280, 10}}};
    return layout;
}

void cOutputOptions::Defaults(FDX& r) {
    r.outPath.clear();
    r.outName.clear();
    r.ignoreModel = r.deleteDependency = r.alwaysBuild = r.savePreOptimizedOutput = false;
}

void cOutputOptions::Bind(FDX& r) {
    TextBox(102)->SetDataSource(&r.outPath);
    TextBox(105)->SetDataSource(&r.outName);
    BindChecks({{107, &r.ignoreModel},
                {108, &r.deleteDependency},
                {109, &r.alwaysBuild},
                {110, &r.savePreOptimizedOutput}});
}

void cOutputOptions::BindEvents() {
    AddEventHandler(WEventId::User, [this](WEventData& d) {
        OnUserEvent(d.wParam != 0);
        return true;
    });
    On(103, WEventId::Click, [this] { OutputPageRules::Browse(this, *TextBox(102)); });
    // Rewrites the folder as soon as focus leaves the box, so a typed path is brought into its
    // relative form without waiting for OK.
    TextBox(102)->AddEventHandler(WEventId::LostFocus, [this](WEventData&) {
        OutputPageRules::NormaliseFolder(*TextBox(102));
        return false;
    });
}

void cOutputOptions::Setup() {
    const COptions* dialog = dialogOf(this);
    // One object name cannot serve every source of a project, so the defaults get an empty, locked
    // name. Emptying it before SplitName also means that no folder part is taken from an old name.
    if (dialog && dialog->projectDefaults) {
        TextBox(105)->SetText("");
        Control(105)->Enable(false);
    }
    OutputPageRules::SplitName(*TextBox(102), *TextBox(105));
    // Taken from the record because the keep-assembly box lives on the Advanced page. Later
    // changes arrive through OnKeepAsmClick.
    Control(110)->Enable(record->keepAsm);
}

void cOutputOptions::OnUserEvent(bool defaults) {
    // A source's own "Always build" stays as stored: clearing it at every opening would lose it
    // on the next OK.
    Control(107)->Enable(!defaults);
    Control(109)->Enable(!defaults);
}

bool cOutputOptions::OnOkCheck() {
    return OutputPageRules::Check(this, *TextBox(102), *TextBox(105));
}

// ---- the dialog ----

COptions::COptions() {
    const project::CommandContext bound = project::toolBinding().Context();
    compilerMajor = bound.compilerMajor;
    compilerMinor = bound.compilerMinor;
}

const FormLayout& COptions::Form() const {
    static const FormLayout layout{
        "COptions",
        "C Compiler Options",
        312,
        232,
        {{K::TabControl, 101, "tabctrl_1", "", 4, 4, 304, 202},
         {K::CheckBox, 102, "updateAll", "Apply to all C files in project", 6, 214, 180, 10, 10604,
          WS_HIDDEN},
         {K::CommandButton, 103, "OkButton", "OK", 196, 212, 52, 14, kHelpOk, BS_DEFPUSHBUTTON},
         {K::CommandButton, 104, "CancelButton", "Cancel", 254, 212, 52, 14, kHelpCancel,
          BS_CANCEL}}};
    return layout;
}

// Lets every page reset its own fields first. The two assignments at the end must stay last, as
// the Advanced page leaves BCDRst at -1 and a new project is to start with entry 0, "None".
void COptions::SetDefaults(FDX& r) {
    cSourceOptions::Defaults(r);
    cCompileOptions::Defaults(r);
    cDefineOptions::Defaults(r);
    cIncludeOptions::Defaults(r);
    cOutputOptions::Defaults(r);
    cWarningOptions::Defaults(r);
    cAdvancedOptions::Defaults(r);
    cOptimization::Defaults(r);
    r.BCDRst = 0;
    r.reservedC4 = false;
}

// The order must match the enum in COptions. PageAt(kOutput) finds a page by position, so a tab
// moved here alone would send the user events and the keep-assembly update to the wrong page.
std::vector<COptions::TabEntry> COptions::Pages() {
    return {{"Source", [] { return std::make_unique<cSourceOptions>(); }},
            {"Compiler", [] { return std::make_unique<cCompileOptions>(); }},
            {"Optimization", [] { return std::make_unique<cOptimization>(); }},
            {"Advanced", [] { return std::make_unique<cAdvancedOptions>(); }},
            {"Defines", [] { return std::make_unique<cDefineOptions>(); }},
            {"Include", [] { return std::make_unique<cIncludeOptions>(); }},
            {"Output", [] { return std::make_unique<cOutputOptions>(); }},
            {"Warnings", [] { return std::make_unique<cWarningOptions>(); }}};
}

void COptions::Bind(FDX& r) { CheckBox(102)->SetDataSource(&r.updateAll); }

void COptions::Setup() {
    // An output name such as "obj/main.obj" adds only its last part, giving a title that ends in "
    // - main.obj". An empty name leaves the title alone.
    if (!record->outName.empty())
        SetText(GetText() + " - " + std::filesystem::path(record->outName).filename().string());
    Center(Owner());
    // The box is created hidden; applying to all files is offered only when the project defaults
    // are being edited.
    Control(102)->Show(projectDefaults);
    // The two pages adapt once the dialog has been set up, before the user can act.
    PageAt(kOutput)->PostUserEvent(projectDefaults ? 1 : 0);
    PageAt(kCompiler)->PostUserEvent(projectDefaults ? 1 : 0);
}

}  // namespace options
