/*
 * Lays out the linker option pages, ties their controls to the fields of one shared linkFDX
 * record, and keeps dependent controls enabled or greyed. A page's Form supplies the control ids
 * that Bind and the click handlers then look up, so the numbers in the layouts and in the Id enums
 * have to agree. The Setup methods read ticks back from the boxes, which means the record's values
 * must already be in them. The dialog builds its pages in tab order, then its own Setup reaches
 * into some of them to pair the output boxes and adapt them to the project.
 */
#include "ide/options/link_options.h"

#include <cstdio>

#include "common/browse_folder.h"
#include "common/folders.h"
#include "ide/options/link_locate_dialog.h"
#include "ide/options/option_paths.h"
#include "ide/options/strings.h"
#include "ide/project/ide_settings.h"
#include "platform/ui/messagebox.h"

namespace options {

namespace {

using K = WControlKind;

// A missing box counts as not ticked, so callers need no null test of their own.
bool ticked(WCheckBox* box) { return box && box->GetCheck(); }

// The pages are all of one size; their captions are their tabs'.
FormLayout linkPageForm(const char* name, std::vector<ControlLayout> controls) {
    // The empty caption and the 300 by 170 size are shared by the pages laid out through this
    // helper; the control rectangles in the layouts below have to fit inside that area.
    return {name, "", 300, 170, std::move(controls)};
}

}  // namespace

// The output pages.

WTextBox* linkOutputPage::SetOutputPartner(WTextBox* partner, bool lock) {
    // The return value is this page's own box, whatever the arguments. A null partner leaves an
    // existing link as it was, so a call with (nullptr, false) changes nothing and serves just to
    // fetch the box.
    WTextBox* own = TextBox(kOutput);
    if (lock) {
        // The text is emptied as well as greyed, so a name left over from the record is not shown
        // as if it still applied.
        own->SetText("");
        own->Enable(false);
    }
    // The link is one way: it makes this page write to the partner. For changes to travel in both
    // directions, the other page needs a call of its own.
    if (partner) outputPartner_ = partner;
    return own;
}

// With build models each model names the output and the box is disabled.
bool linkOutputPage::OnOkCheck() {
    WTextBox* own = TextBox(kOutput);
    // A locked box is empty on purpose, so the folder and file check is skipped; false is the
    // answer that raises no objection.
    if (!own->IsEnabled()) return false;
    return CheckFolderFile(this, own->GetText(), false);
}

// Both output pages bind their box to this same field, although the debug form calls its control
// debug_tb. Two boxes therefore feed one string, and they must show equal text or the result would
// depend on which was stored last.
void linkOutputPage::Bind(linkFDX& r) { TextBox(kOutput)->SetDataSource(&r.ROMable_tb); }

// A derived page that overrides this must call it as well, or its box loses both the extension
// stripping and the Browse button.
void linkOutputPage::BindEvents() {
    // On leaving it the box loses its extension and the partner follows.
    Control(kOutput)->AddEventHandler(WEventId::LostFocus, [this](WEventData&) {
        WTextBox* own = TextBox(kOutput);
        // For example, "out\prog.hex" becomes "out\prog". The stripped text is written back first,
        // so the partner receives the same form.
        own->SetText(WithoutExtension(own->GetText()));
        if (outputPartner_) outputPartner_->SetText(own->GetText());
        return false;
    });
    // Browse replaces the folder and keeps the file name already typed. The two parts are joined
    // with nothing between them, so this relies on resultFolder ending in a separator when it is
    // not empty: "out\" and "prog" give "out\prog".
    On(kBrowse, WEventId::Click, [this] {
        WTextBox* own = TextBox(kOutput);
        BBrowseFolder browser;
        // A cancelled browser leaves both boxes as they were.
        if (!browser.Browse(this)) return;
        own->SetText(browser.resultFolder + FileNamePart(own->GetText()));
        // Setting the text from code does not move the focus, so the LostFocus handler cannot be
        // counted on to pass the new folder on; it is copied here.
        if (outputPartner_) outputPartner_->SetText(own->GetText());
        // With the focus in the box, leaving it later runs the LostFocus handler, which strips an
        // extension that the kept file name may still have.
        own->SetFocus();
    });
}

// "Program Outputs".

const FormLayout& linkROMableOptions::Form() const {
    // The layout is built on the first call and shared by later ones, so it must not depend on the
    // state of a page. Entries that end in true, here the gap fill value, are boxes the code
    // fetches through NumberBox; other text boxes are fetched through TextBox.
    static const FormLayout layout = linkPageForm(
        "linkROMableOptions",
        {
            {K::Label, 101, "label_1", "Output folder and file name", 8, 8, 150, 8},
            {K::TextBox, 102, "ROMable_tb", "", 8, 18, 226, 12, 10701, 0, 255},
            {K::CommandButton, 103, "browse", "&Browse", 240, 17, 50, 14, kHelpBrowse},
            {K::GroupBox, 104, "groupb_2", "ROMable formats", 8, 38, 284, 126},
            {K::TextBox, 105, "BINfill_tb", "", 226, 50, 40, 12, 10713, 0, 6, nullptr, true},
            {K::CheckBox, 106, "BIN_cb", "BIN - Binary file", 16, 52, 120, 10, 10706},
            {K::Label, 107, "BINfill_l", "Binary gap fill value", 146, 52, 78, 8, 0, WS_DISABLED},
            {K::CheckBox, 108, "HEX_cb", "HEX - Ext. Intel HEX file", 16, 68, 120, 10, 10707},
            {K::TextBox, 109, "HEX_tb", "", 226, 66, 28, 12, 10714, 0, 6},
            {K::UpDown, 110, "HEX_ud", "", 254, 66, 12, 12, 0, WS_DISABLED},
            {K::Label, 111, "HEX_l", "Data bytes per line", 146, 68, 78, 8, 0, WS_DISABLED},
            {K::CheckBox, 112, "MOT_cb", "MOT - Motorola S record file", 16, 84, 130, 10, 10708},
            {K::CheckBox, 113, "COMenabled", "COM - CP/M COM file", 16, 100, 130, 10, 10709},
            {K::CheckBox, 114, "Halvekenabled", "Halvek application file", 16, 116, 130, 10, 10710,
             WS_DISABLED},
            {K::ComboBox, 115, "EPROM_combo", "", 146, 140, 80, 120, 10712, CBS_DROPDOWNLIST, 12},
            {K::Label, 116, "EPROM_label", "Divide for EPROM size", 16, 142, 120, 8},
        });
    return layout;
}

// Static and free of controls, so the defaults can be written into a record while no page exists.
// The fill value is text in hex with a leading zero, "0FF" for 255, whereas the HEX line length
// "32" is decimal.
void linkROMableOptions::Defaults(linkFDX& r) {
    r.ROMable_tb.clear();
    r.BIN_cb = true;
    r.Halvekenabled = r.HEX_cb = r.MOT_cb = r.COMenabled = false;
    r.HEX_tb = "32";
    r.BINfill_tb = "0FF";
    // As a signed number this is -1, the list box convention for no selection.
    // LinkOptions::SetDefaults replaces it with 0 after the pages have run.
    r.EPROM_combo = static_cast<std::uint32_t>(-1);
}

// The base binds the output box; this adds the format controls. The combo's entries go in before
// its data source, so that an index from the record has an entry to point at.
void linkROMableOptions::Bind(linkFDX& r) {
    linkOutputPage::Bind(r);
    NumberBox(kBinFill)->SetDataSource(&r.BINfill_tb);
    TextBox(kHexBytes)->SetDataSource(&r.HEX_tb);
    BindChecks({{kBin, &r.BIN_cb},
                {kHex, &r.HEX_cb},
                {kMot, &r.MOT_cb},
                {kCom, &r.COMenabled},
                {kHalvek, &r.Halvekenabled}});
    WComboBox* eprom = ComboBox(kEprom);
    // The record stores the position in this list, not the size: 0 is NONE, 1 is 8k*8 and 3 is
    // 32k*8. Inserting or reordering entries would change the meaning of stored records.
    for (const char* size :
         {"NONE", "8k*8", "16k*8", "32k*8", "64k*8", "128k*8", "256k*8", "512k*8", "1024k*8"})
        eprom->Add(size);
    // The field is unsigned but a selection is signed. Reading the same 32 bits as int32_t is
    // allowed by the language and turns the stored all-ones value into -1.
    eprom->SetDataSource(reinterpret_cast<std::int32_t*>(&r.EPROM_combo));
}

// The base handlers come first; without that call the output box would neither follow its partner
// nor react to Browse.
void linkROMableOptions::BindEvents() {
    linkOutputPage::BindEvents();
    On(kBin, WEventId::Click, [this] { OnBinClick(); });
    On(kHex, WEventId::Click, [this] { OnHexClick(); });
}

void linkROMableOptions::Setup() {
    // With the setting absent the default of 0 hides the box. Hiding does not touch the tick,
    // which stays bound to the record.
    if (project::ideSettingInt("AllowHalvek", 0) == 0) Control(kHalvek)->Hide();
    if (project::ideSettingInt("AllowCOM", 0) == 0) Control(kCom)->Hide();
    // The click handlers are run by hand because loading a record is not a click, and the
    // dependent controls must match the ticks from the start. Each handler looks at both format
    // boxes for the EPROM list, so their order does not matter.
    OnHexClick();
    OnBinClick();
    // The box has the text BINfill_tb as its source and the separate number binFill as its target,
    // so the record holds the fill value in two forms.
    NumberBox(kBinFill)->SetDataTarget(&record->binFill);
    // The position first: the buddy keeps the record's text, whatever it holds.
    WUpDown* updown = UpDown(kHexUpDown);
    // The arrows work between 8 and 64 data bytes per line. The position comes from the record's
    // text through atoi, which gives 0 for text that does not start with a number.
    updown->SetRange(8, 64);
    updown->SetPosition(std::atoi(record->HEX_tb.c_str()));
    updown->SetBuddy(TextBox(kHexBytes));
    updown->AddEventHandler(WEventId::DeltaPosition, [updown](WEventData& d) {
        // One arrow step moves the count by 4: from 32, a delta of 1 gives 36 and a delta of -1
        // gives 28. The cast to int restores the sign of a downward step. Returning true reports
        // the event as handled, so the control's own step is not added on top.
        updown->SetPosition(updown->GetPosition() + 4 * static_cast<int>(d.wParam));
        return true;
    });
}

// The EPROM split applies to BIN and HEX output alike, so its list is greyed only when both are
// off. The fill value and the Halvek box depend on BIN alone.
void linkROMableOptions::OnBinClick() {
    const bool bin = ticked(CheckBox(kBin));
    ComboBox(kEprom)->Enable(bin || ticked(CheckBox(kHex)));
    for (int id : {kBinFill, kBinFillLabel, kHalvek}) Control(id)->Enable(bin);
    // Greying would leave the tick in place, so it is cleared too. This also happens from Setup
    // when a record has BIN off, and ticking BIN again does not bring the Halvek tick back.
    if (!bin) CheckBox(kHalvek)->SetCheck(false);
}

// The counterpart of OnBinClick for the line length controls. It reads the BIN box as well,
// because switching HEX off must not grey the EPROM list while BIN still needs it.
void linkROMableOptions::OnHexClick() {
    const bool hex = ticked(CheckBox(kHex));
    for (int id : {kHexBytes, kHexUpDown, kHexLabel}) Control(id)->Enable(hex);
    ComboBox(kEprom)->Enable(hex || ticked(CheckBox(kBin)));
}

// "Debug Outputs".

const FormLayout& linkDebugOptions::Form() const {
    // The ids follow no visual order: the ELF box has the last id, 110, but sits at height 68
    // between TVX and UBROF. SLD is created hidden and appears only after the user event handled
    // in BindEvents.
    static const FormLayout layout = linkPageForm(
        "linkDebugOptions",
        {
            {K::Label, 101, "label_1", "Output folder and file name", 8, 8, 150, 8},
            {K::TextBox, 102, "debug_tb", "", 8, 18, 226, 12, 10701, 0, 255},
            {K::CommandButton, 103, "browse", "&Browse", 240, 17, 50, 14, kHelpBrowse},
            {K::GroupBox, 104, "groupb_1", "Debug formats", 8, 38, 284, 100},
            {K::CheckBox, 105, "TVX_cb", "TVX - Tarnwick debug format", 16, 52, 200, 10, 10702},
            {K::CheckBox, 106, "UBROF_cb", "UBR - IAR UBROF debug format", 16, 84, 200, 10, 10703},
            {K::CheckBox, 107, "UBROF_D01_cb", "D01 - UBROF file extension ", 28, 100, 200, 10,
             10704},
            {K::CheckBox, 108, "SLD_cb", "SLD - Source level debug format", 16, 116, 200, 10, 10705,
             WS_HIDDEN},
            {K::CheckBox, 109, "shortNames", "Use short (8.3) names in debug output", 8, 146, 200,
             10, 10711},
            {K::CheckBox, 110, "ELF_cb", "ELF - Standard ELF debug format", 16, 68, 200, 10, 10702},
        });
    return layout;
}

// Clears the same output name as the Program Outputs defaults do, so the order of the two calls
// makes no difference to it.
void linkDebugOptions::Defaults(linkFDX& r) {
    r.ROMable_tb.clear();
    r.TVX_cb = r.SLD_cb = r.UBROF_cb = r.UBROF_D01_cb = r.ELF_cb = false;
    r.shortNames = true;
}

// The base ties the box shown as debug_tb to ROMable_tb; just the format ticks are this page's own
// fields.
void linkDebugOptions::Bind(linkFDX& r) {
    linkOutputPage::Bind(r);
    BindChecks({{kTvx, &r.TVX_cb},
                {kUbrof, &r.UBROF_cb},
                {kUbrofD01, &r.UBROF_D01_cb},
                {kSld, &r.SLD_cb},
                {kShortNames, &r.shortNames},
                {kElf, &r.ELF_cb}});
}

void linkDebugOptions::BindEvents() {
    linkOutputPage::BindEvents();
    // The D01 extension is a variant of UBROF output, so it can be chosen only with that format
    // on. Its tick is kept while greyed and shows again when UBROF returns.
    On(kUbrof, WEventId::Click, [this] { Control(kUbrofD01)->Enable(ticked(CheckBox(kUbrof))); });
    // The warning appears on ticking, not on unticking, and does not undo the choice: once the
    // message is closed, ELF stays selected.
    On(kElf, WEventId::Click, [this] {
        if (ticked(CheckBox(kElf)))
            WMessageBox::Show(this,
                              "Warning! The ELF format is under development and its use should be "
                              "considered for experimental purposes only",
                              "ELF warning", MB_OK | MB_ICONWARNING);
    });
    // Posted by the dialog when the SLD format is offered.
    AddEventHandler(WEventId::User, [this](WEventData&) {
        // Neither the event nor its value is examined, so a user event posted to this page for
        // another purpose would also reveal the SLD box.
        Control(kSld)->Show();
        return true;
    });
}

// Repeats the rule of the UBROF click handler for the values just loaded, since loading raises no
// click to rely on.
void linkDebugOptions::Setup() { Control(kUbrofD01)->Enable(ticked(CheckBox(kUbrof))); }

// "MAP file".

const FormLayout& linkMAPOptions::Form() const {
    // The boxes 103 to 107 have no names in the Id enum; Bind and UpdateEnables use the bare
    // numbers, so renumbering here means changing both.
    static const FormLayout layout = linkPageForm(
        "linkMAPOptions",
        {
            {K::GroupBox, 101, "MAP_grp", "MAP file options", 8, 8, 284, 150},
            {K::CheckBox, 102, "MAPenable_cb", "Write MAP File", 16, 22, 200, 10, 10715},
            {K::CheckBox, 103, "MAP1_cb", "Detailed segment information", 28, 40, 200, 10, 10716},
            {K::CheckBox, 104, "MAP2_cb", "Alphabetically sorted public names", 28, 56, 200, 10,
             10717},
            {K::CheckBox, 105, "MAP3_cb", "Numerically sorted public names", 28, 72, 200, 10,
             10718},
            {K::CheckBox, 106, "MAP4_cb", "Detailed bank symbol information", 28, 88, 200, 10,
             10719},
            {K::CheckBox, 107, "MAP5_cb", "Include unreferenced public names", 28, 104, 200, 10,
             10720},
            {K::Label, 108, "MAPcase_l", "Public symbol case", 28, 124, 80, 8},
            {K::ComboBox, 109, "MAPcase_combo", "", 112, 122, 80, 60, 10721, CBS_DROPDOWNLIST},
        });
    return layout;
}

// The detail ticks have defaults of their own, independent of the main one. The case selection
// starts at -1 and ends as 0, "As Defined", once the dialog's SetDefaults has finished.
void linkMAPOptions::Defaults(linkFDX& r) {
    r.MAPenable_cb = r.MAP1_cb = r.MAP3_cb = true;
    r.MAP2_cb = r.MAP4_cb = r.MAP5_cb = false;
    r.MAPcase_combo = static_cast<std::uint32_t>(-1);
}

void linkMAPOptions::Bind(linkFDX& r) {
    BindChecks({{kEnable, &r.MAPenable_cb},
                {103, &r.MAP1_cb},
                {104, &r.MAP2_cb},
                {105, &r.MAP3_cb},
                {106, &r.MAP4_cb},
                {107, &r.MAP5_cb}});
    // The stored value is the position in this list: 0 keeps the case as defined, 1 is uppercase
    // and 2 is lowercase.
    for (const char* c : {"As Defined", "Uppercase", "Lowercase"}) ComboBox(kCase)->Add(c);
    ComboBox(kCase)->SetDataSource(reinterpret_cast<std::int32_t*>(&r.MAPcase_combo));
}

void linkMAPOptions::BindEvents() {
    On(kEnable, WEventId::Click, [this] { UpdateEnables(); });
}

// Greys the group and its contents but leaves out 102, the main tick itself; including it would
// make the page impossible to switch on again. The detail choices keep their values while greyed.
void linkMAPOptions::UpdateEnables() {
    const bool on = ticked(CheckBox(kEnable));
    for (int id : {101, 103, 104, 105, 106, 107, 108, 109}) Control(id)->Enable(on);
}

// "SYM file".

const FormLayout& linkSYMOptions::Form() const {
    // A doubled ampersand in a caption shows as one character instead of marking a shortcut key,
    // so the user reads "Reverse address & name columns".
    static const FormLayout layout = linkPageForm(
        "linkSYMOptions",
        {
            {K::GroupBox, 101, "SYM_grp", "SYM file options", 8, 8, 284, 150},
            {K::CheckBox, 102, "SYMenable_cb", "Write SYM File", 16, 22, 200, 10, 10773},
            {K::CheckBox, 103, "SYM1_cb", "Numerically sorted names", 28, 40, 200, 10, 10774},
            {K::CheckBox, 104, "SYM2_cb", "Reverse address && name columns", 28, 54, 200, 10,
             10775},
            {K::CheckBox, 105, "SYM3_cb", "Use logical addresses", 28, 68, 200, 10, 10776},
            {K::CheckBox, 106, "SYM4_cb", "Convert file to uppercase", 28, 82, 200, 10, 10777},
            {K::TextBox, 107, "SYM_tb", "", 28, 98, 28, 12, 10778, 0, 6},
            {K::UpDown, 108, "SYM_ud", "", 56, 98, 12, 12},
            {K::Label, 109, "SYM_l", "Maximum symbol length", 74, 100, 100, 8, 10778},
            {K::GroupBox, 110, "groupb_3", "", 20, 114, 264, 38},
            {K::CheckBox, 111, "SYM5_cb", "Microtec symbol format", 28, 124, 200, 10, 10779},
            {K::CheckBox, 112, "SYM6_cb", "Microtec extended symbol format", 28, 138, 200, 10,
             10780},
        });
    return layout;
}

// Microtec extended format is on by default even though the SYM file is off; it takes effect for
// the user only as the state found when the file is switched on.
void linkSYMOptions::Defaults(linkFDX& r) {
    r.SYMenable_cb = r.SYM1_cb = r.SYM2_cb = r.SYM3_cb = r.SYM4_cb = r.SYM5_cb = false;
    r.SYM6_cb = true;
    r.SYM_tb = "32";
}

void linkSYMOptions::Bind(linkFDX& r) {
    BindChecks({{kEnable, &r.SYMenable_cb},
                {kSorted, &r.SYM1_cb},
                {kReverse, &r.SYM2_cb},
                {kLogical, &r.SYM3_cb},
                {kUpper, &r.SYM4_cb},
                {kMicrotec, &r.SYM5_cb},
                {kMicrotecExtended, &r.SYM6_cb}});
    TextBox(kLength)->SetDataSource(&r.SYM_tb);
}

// Two ticks govern this page: the main one greys everything, and Microtec format greys the plain
// options even while the main one is on.
void linkSYMOptions::BindEvents() {
    On(kEnable, WEventId::Click, [this] {
        UpdateEnables();
        // UpdateEnables has just enabled the plain options without looking at Microtec, so they
        // are narrowed here. The test of the main tick is needed: with the file off and Microtec
        // unticked, this call would otherwise enable them again.
        if (ticked(CheckBox(kEnable))) EnablePlainOptions(!ticked(CheckBox(kMicrotec)));
    });
    // Needs no test of the main tick, because the Microtec box is itself greyed while that is off
    // and cannot be clicked.
    On(kMicrotec, WEventId::Click, [this] { EnablePlainOptions(!ticked(CheckBox(kMicrotec))); });
}

// The range and position are given before the buddy is attached, so that the box keeps the length
// text of the record. The two enabling steps at the end follow the same order as the click
// handler.
void linkSYMOptions::Setup() {
    WUpDown* updown = UpDown(kLengthUpDown);
    updown->SetRange(6, 32);
    updown->SetPosition(32);
    updown->SetBuddy(TextBox(kLength));
    UpdateEnables();
    if (ticked(CheckBox(kEnable))) EnablePlainOptions(!ticked(CheckBox(kMicrotec)));
}

// Sets the controls by the main tick alone. A caller must afterwards apply the Microtec rule when
// the main tick is on, or the plain options stay enabled beside Microtec format.
void linkSYMOptions::UpdateEnables() {
    const bool on = ticked(CheckBox(kEnable));
    for (int id : {kGroup, kLogical, kMicrotec, kMicrotecExtended}) Control(id)->Enable(on);
    EnablePlainOptions(on);
}

// Covers the options that Microtec format rules out: sorting, column order, uppercase and symbol
// length. Logical addresses are not among them and stay available with either format.
void linkSYMOptions::EnablePlainOptions(bool allowed) {
    for (int id : {kSorted, kReverse, kUpper, kLength, kLengthUpDown, kLengthLabel})
        Control(id)->Enable(allowed);
}

// "Options".

const FormLayout& linkOptionsOptions::Form() const {
    // Only the undefined externals entry has dependents, the label and box below it; the other
    // ticks stand alone and need no handler.
    static const FormLayout layout = linkPageForm(
        "linkOptionsOptions",
        {
            {K::CheckBox, 101, "caseInsensitive", "Case insensitive linkage", 12, 10, 240, 10,
             10722},
            {K::CheckBox, 102, "warningsError", "Treat warnings as errors.", 12, 26, 240, 10,
             10724},
            {K::CheckBox, 103, "disableTypechecking", "Disable type checking", 12, 42, 240, 10,
             10725},
            {K::CheckBox, 104, "dupSymWarning", "Warn on duplicate symbols in libraries", 12, 58,
             240, 10, 10726},
            {K::CheckBox, 105, "unspecNoDefault",
             "Do not set default values for unspecified addresses", 12, 74, 240, 10, 10727},
            {K::CheckBox, 106, "undef_cb", "Ignore undefined externals", 12, 90, 240, 10, 10728},
            {K::Label, 107, "undef_l", "Set undefined externals to public (optional)", 24, 106, 170,
             8},
            {K::TextBox, 108, "undef_tb", "", 196, 104, 96, 12, 10729, 0, 40},
            {K::CheckBox, 109, "excludeInySymbols", "Exclude internal compiler symbols", 12, 124,
             240, 10, 10730, 0, 0, "Exclude all internal compiler names (e.g. __name)."},
        });
    return layout;
}

// The name for undefined externals is emptied along with its tick, so switching the tick on later
// starts with a blank box.
void linkOptionsOptions::Defaults(linkFDX& r) {
    r.caseInsensitive = r.warningsError = r.disableTypechecking = false;
    r.dupSymWarning = r.unspecNoDefault = r.undef_cb = false;
    r.undef_tb.clear();
    r.excludeInySymbols = true;
}

void linkOptionsOptions::Bind(linkFDX& r) {
    BindChecks({{101, &r.caseInsensitive},
                {102, &r.warningsError},
                {103, &r.disableTypechecking},
                {104, &r.dupSymWarning},
                {105, &r.unspecNoDefault},
                {kUndefined, &r.undef_cb},
                {109, &r.excludeInySymbols}});
    TextBox(kUndefinedPublic)->SetDataSource(&r.undef_tb);
}

void linkOptionsOptions::BindEvents() {
    On(kUndefined, WEventId::Click, [this] { UpdateEnables(); });
}

// Affects the label and the text box only. A name typed earlier stays in the box while greyed, so
// the text alone does not show whether the option is on.
void linkOptionsOptions::UpdateEnables() {
    const bool on = ticked(CheckBox(kUndefined));
    Control(kUndefinedLabel)->Enable(on);
    Control(kUndefinedPublic)->Enable(on);
}

// "Banking".

const FormLayout& linkBankingOptions::Form() const {
    // The bank size list is left empty here and filled in Bind, since its entries are computed.
    static const FormLayout layout = linkPageForm(
        "linkBankingOptions",
        {
            {K::Label, 101, "label_2",
             "Auto gives better results.  The largest possible bank area determined at link-time "
             "will be chosen.  Z80 users or systems with a fixed hardware bank must select the "
             "bank size.",
             12, 8, 276, 26},
            {K::ComboBox, 102, "bankSize_combo", "", 12, 38, 60, 120, 10754, CBS_DROPDOWNLIST, 5},
            {K::Label, 103, "label_1", "Bank Window Size", 78, 40, 100, 8},
            {K::CheckBox, 104, "optimizeBanks", "Optimize banks for best-fit fill of all banks.",
             12, 60, 276, 10, 10755},
            {K::CheckBox, 105, "unbankModules",
             "Unbank banked modules to better fill non-banked area.", 12, 76, 276, 10, 10756},
            {K::GroupBox, 106, "groupb_1", "", 8, 94, 284, 62},
            {K::Label, 107, "label_3",
             "This builds a program that runs only with the Z80 Glimmer or hardware configured "
             "equivalently.",
             16, 104, 268, 18},
            {K::CheckBox, 108, "Z80glimmer_cb", "Configure Program For Z80 Glimmer", 16, 134, 200,
             10, 10757},
        });
    return layout;
}

// Here too -1 is provisional; the final default is entry 0, AUTO.
void linkBankingOptions::Defaults(linkFDX& r) {
    r.optimizeBanks = r.unbankModules = r.Z80glimmer_cb = false;
    r.bankSize_combo = static_cast<std::uint32_t>(-1);
}

void linkBankingOptions::Bind(linkFDX& r) {
    WComboBox* size = ComboBox(kBankSize);
    size->Add("AUTO");
    // The entry's position equals its size in units of 1000h: entry 1 is "1000", entry 4 is "4000"
    // and entry 16 is "10000". The longest text has five digits and its terminator, which fits the
    // 8 bytes. Since AUTO takes position 0, the loop starts at 1.
    for (int n = 1; n <= 16; ++n) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", n * 0x1000);
        size->Add(text);
    }
    size->SetDataSource(reinterpret_cast<std::int32_t*>(&r.bankSize_combo));
    BindChecks({{kOptimize, &r.optimizeBanks}, {kUnbank, &r.unbankModules}, {kGlimmer, &r.Z80glimmer_cb}});
}

void linkBankingOptions::BindEvents() {
    On(kGlimmer, WEventId::Click, [this] { UpdateEnables(); });
}

// Runs from Setup as well as on a click, so a record with Glimmer ticked has its bank size forced
// as soon as the page is shown.
void linkBankingOptions::UpdateEnables() {
    const bool glimmer = ticked(CheckBox(kGlimmer));
    ComboBox(kBankSize)->Enable(!glimmer);
    // The emulator's bank window is fixed at 4000h.
    if (glimmer) ComboBox(kBankSize)->SetSelected(4);
}

// The list pages.

namespace {

// Serves both pages that take a pair of fields. The fifth letter of the form name picks the
// control names: "linkRenameOptions" has R there and gets rename, renameTo and rename_lb, while
// "linkDefinesOptions" has D and gets define, val and define_lb. The name must be at least five
// letters long, and a further page starting with R would also get the rename set. The limit
// applies to the first box only.
FormLayout twoFieldForm(const char* name, const char* addLabel, const char* listLabel, int helpName,
                      int helpValue, int helpList, int helpAdd, int helpDelete, int nameLimit) {
    return linkPageForm(name, {
                                  {K::Label, 101, "label_1", addLabel, 8, 8, 120, 8},
                                  {K::TextBox, 102, name[4] == 'R' ? "rename" : "define", "", 8, 18,
                                   120, 12, helpName, 0, nameLimit},
                                  {K::Label, 103, "label_3", "=", 132, 20, 8, 8},
                                  {K::TextBox, 104, name[4] == 'R' ? "renameTo" : "val", "", 142,
                                   18, 92, 12, helpValue},
                                  {K::Label, 105, "label_2", listLabel, 8, 36, 120, 8},
                                  {K::ListBox, 106, name[4] == 'R' ? "rename_lb" : "define_lb", "",
                                   8, 46, 226, 116, helpList},
                                  {K::CommandButton, 107, "AddButton", "&Add", 240, 17, 52, 14,
                                   helpAdd, BS_DEFPUSHBUTTON, 0, kAddTip},
                                  {K::CommandButton, 108, "DeleteButton", "&Delete", 240, 46, 52,
                                   14, helpDelete, 0, 0, kDeleteTip},
                              });
}

}  // namespace

const FormLayout& linkSearchOptions::Form() const {
    // Add is the default button, so Enter in the dialog adds the folder typed or browsed to.
    static const FormLayout layout =
        linkPageForm("linkSearchOptions",
                     {
                         {K::Label, 101, "label_1", "Add Folder", 8, 8, 120, 8},
                         {K::TextBox, 102, "search", "", 8, 18, 170, 12, 10750, 0, 255},
                         {K::CommandButton, 103, "browse", "&Browse", 184, 17, 50, 14, kHelpBrowse},
                         {K::Label, 104, "label_2", "Library Search Folders", 8, 36, 120, 8},
                         {K::ListBox, 105, "search_lb", "", 8, 46, 226, 116, 10751},
                         {K::CommandButton, 106, "AddButton", "&Add", 240, 17, 52, 14, 10752,
                          BS_DEFPUSHBUTTON, 0, kAddTip},
                         {K::CommandButton, 107, "DeleteButton", "&Delete", 240, 46, 52, 14, 10753,
                          0, 0, kDeleteTip},
                     });
    return layout;
}

void linkSearchOptions::BindEvents() {
    // The call names ListPage directly and so passes over FolderListPage; the Browse handler this
    // page uses is the one bound below.
    ListPage<linkFDX>::BindEvents();
    // The browser's folder as it comes, not made relative; nothing is added yet.
    On(103, WEventId::Click, [this] {
        BBrowseFolder browser;
        browser.relative = false;
        if (!browser.Browse(this)) return;
        // The chosen folder replaces what was typed, and it enters the list only when the user
        // presses Add. The focus goes to the box so it can still be edited first.
        TextBox(102)->SetText(browser.resultFolder);
        TextBox(102)->SetFocus();
    });
}

const FormLayout& linkDefinesOptions::Form() const {
    // The ids in this shared layout are the ones the class hands to the list code through Ids: 102
    // and 104 for the fields, 106 for the list, 107 and 108 for the buttons.
    static const FormLayout layout = twoFieldForm("linkDefinesOptions", "Add definition", "Definitions",
                                              10745, 10746, 10747, 10748, 10749, 255);
    return layout;
}

const FormLayout& linkRenameOptions::Form() const {
    static const FormLayout layout = twoFieldForm("linkRenameOptions", "Add", "Renamed symbols", 10731,
                                              10732, 10733, 10734, 10735, 255);
    return layout;
}

const FormLayout& linkExcludeOptions::Form() const {
    // The two address boxes are marked as number boxes by the final true; OnAdd depends on that to
    // read them as values.
    static const FormLayout layout = linkPageForm(
        "linkExcludeOptions",
        {
            {K::Label, 101, "start_l", "Start Range Address", 8, 8, 90, 8},
            {K::Label, 102, "end_l", "End Range Address", 120, 8, 90, 8},
            {K::TextBox, 103, "start_tb", "", 8, 18, 90, 12, 10736, 0, 0, nullptr, true},
            {K::Label, 104, "label_4", "TO", 102, 20, 14, 8},
            {K::TextBox, 105, "end_tb", "", 120, 18, 90, 12, 10737, 0, 30, nullptr, true},
            {K::Label, 106, "label_3", "Excluded Address Ranges", 8, 36, 120, 8},
            {K::ListBox, 107, "excludes_lb", "", 8, 46, 226, 116, 10738},
            {K::CommandButton, 108, "AddButton", "&Add", 240, 17, 52, 14, 10739, BS_DEFPUSHBUTTON,
             0, kAddTip},
            {K::CommandButton, 109, "DeleteButton", "&Delete", 240, 46, 52, 14, 10740, 0, 0,
             kDeleteTip},
        });
    return layout;
}

// Turns two addresses into one list entry. Nothing is added unless both are given and the range
// runs upwards.
void linkExcludeOptions::OnAdd() {
    HexTextBox* start = NumberBox(kStart);
    HexTextBox* end = NumberBox(kEnd);
    if (start->GetText().empty() || end->GetText().empty()) {
        // The focus goes to the start box even if only the end is missing, and no message is
        // shown.
        start->SetFocus();
        return;
    }
    const std::uint32_t from = start->GetValue();
    const std::uint32_t to = end->GetValue();
    // Equal addresses are refused too, so a range cannot consist of a single address: 8000h to
    // 8000h gives the message, 8000h to 8001h is accepted.
    if (!(to > from)) {
        showStop(this, 123);
        return;
    }
    char entry[32];
    // Addresses are padded to five hex digits, so 8000h to 9FFFh becomes "08000h,09FFFh". Larger
    // values are not cut: two of eight digits need 19 characters and the terminator, within the 32
    // bytes. The casts match the argument type to %lX, as uint32_t need not be unsigned long.
    std::snprintf(entry, sizeof entry, "%05lXh,%05lXh", static_cast<unsigned long>(from),
                  static_cast<unsigned long>(to));
    Append(entry);
}

const FormLayout& linkWarningOptions::Form() const {
    // The entry box takes digits only. The list sorts as text, which for the three-digit numbers
    // this page accepts is the same as numeric order.
    static const FormLayout layout = linkPageForm(
        "linkWarningOptions",
        {
            {K::Label, 101, "label_1", "Add warning", 8, 8, 120, 8},
            {K::TextBox, 102, "warning", "", 8, 18, 120, 12, 10741, ES_NUMBER, 255},
            {K::Label, 103, "label_2", "Disabled warnings", 8, 36, 120, 8},
            {K::ListBox, 104, "warning_lb", "", 8, 46, 120, 100, 10742, LBS_SORT},
            {K::CommandButton, 105, "AddButton", "&Add", 136, 17, 52, 14, 10743, BS_DEFPUSHBUTTON,
             0, kAddTip},
            {K::CommandButton, 106, "DeleteButton", "&Delete", 136, 46, 52, 14, 10744, 0, 0,
             kDeleteTip},
            {K::CheckBox, 107, "disableAll", "Disable all warnings", 8, 152, 150, 10, 10723},
        });
    return layout;
}

// The dialog.

const FormLayout& LinkOptions::Form() const {
    // The dialog's own ids also start at 101, as do those of the pages; a lookup therefore has to
    // be made on the right window, the dialog or one page.
    static const FormLayout layout{
        "LinkOptions",
        "Brantel Linker Options",
        330,
        230,
        {
            {K::TabControl, 101, "tabctrl_1", "", 6, 6, 318, 196},
            {K::CommandButton, 102, "locateSegments", "Locate Segments && Modules", 6, 210, 110, 14,
             10006, 0, 0, "Select this button to open the Segment/Module locate dialog"},
            {K::CommandButton, 103, "OkButton", "OK", 214, 210, 50, 14, kHelpOk},
            {K::CommandButton, 104, "CancelButton", "Cancel", 272, 210, 50, 14, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

// The order must be that of the Tab enum, because Setup finds pages by these positions. The
// entries hold functions, so no page exists until one of them is called.
std::vector<LinkOptions::TabEntry> LinkOptions::Pages() {
    return {
        {"Program Outputs", [] { return std::make_unique<linkROMableOptions>(); }},
        {"Debug Outputs", [] { return std::make_unique<linkDebugOptions>(); }},
        {"MAP file", [] { return std::make_unique<linkMAPOptions>(); }},
        {"SYM file", [] { return std::make_unique<linkSYMOptions>(); }},
        {"Options", [] { return std::make_unique<linkOptionsOptions>(); }},
        {"Banking", [] { return std::make_unique<linkBankingOptions>(); }},
        {"Advanced Banking", [] { return std::make_unique<linkAdvBankingOptions>(); }},
        {"Search Folders", [] { return std::make_unique<linkSearchOptions>(); }},
        {"Defines", [] { return std::make_unique<linkDefinesOptions>(); }},
        {"Processes", [] { return std::make_unique<linkProcessOptions>(); }},
        {"Rename Symbols", [] { return std::make_unique<linkRenameOptions>(); }},
        {"Exclude Ranges", [] { return std::make_unique<linkExcludeOptions>(); }},
        {"Warnings", [] { return std::make_unique<linkWarningOptions>(); }},
    };
}

// Lets each page write its own fields into the same record, without creating any page. It replaces
// previous contents, including the output name and the lists the pages own.
void LinkOptions::SetDefaults(linkFDX& r) {
    linkDebugOptions::Defaults(r);
    linkROMableOptions::Defaults(r);
    linkMAPOptions::Defaults(r);
    linkSYMOptions::Defaults(r);
    linkOptionsOptions::Defaults(r);
    linkBankingOptions::Defaults(r);
    linkAdvBankingOptions::Defaults(r);
    linkSearchOptions::Defaults(r);
    linkDefinesOptions::Defaults(r);
    linkRenameOptions::Defaults(r);
    linkExcludeOptions::Defaults(r);
    linkWarningOptions::Defaults(r);
    linkProcessOptions::Defaults(r);
    // Has to come last, since the pages leave these three at -1. Zero selects the first entries:
    // NONE, As Defined and AUTO.
    r.EPROM_combo = r.MAPcase_combo = r.bankSize_combo = 0;
}

void LinkOptions::BindEvents() {
    On(kLocate, WEventId::Click, [this] { OnLocate(); });
}

// Adjusts the pages to this project, so hasModels and allowSLD have to be set before it runs.
void LinkOptions::Setup() {
    // Kept for FinalCheck, which looks at the record through this pointer.
    editedRecord = record;
    // With no entries to place, the locate editor has nothing to work on.
    if (record->locateList.empty()) Control(kLocate)->Enable(false);
    if (!hasModels)
        if (auto* processes = dynamic_cast<linkProcessOptions*>(PageAt(kProcessesTab)))
            processes->DisableModelOption();
    // Posted instead of called, so the dialog needs no knowledge of the control that the page
    // reveals.
    if (allowSLD) PageAt(kDebugTab)->PostUserEvent(0);
    // These two results are used without a null test, unlike the processes page above, so the tab
    // numbers must point at exactly these page types.
    auto* program = dynamic_cast<linkROMableOptions*>(PageAt(kProgramTab));
    auto* debug = dynamic_cast<linkDebugOptions*>(PageAt(kDebugTab));
    // The boxes must know each other, yet a box is only obtained from its page. The first call
    // fetches the program box unchanged, the second gives it to the debug page and fetches that
    // page's box, and the third closes the circle. With build models the last two calls also empty
    // and lock both boxes.
    WTextBox* programBox = program->SetOutputPartner(nullptr, false);
    WTextBox* debugBox = debug->SetOutputPartner(programBox, hasModels);
    program->SetOutputPartner(debugBox, hasModels);
    PageAt(kAdvancedBankingTab)->PostUserEvent(1);
}

// A function set in locate takes over completely and the dialog is not opened. Either way the
// editor is given the record this dialog is editing.
void LinkOptions::OnLocate() {
    if (locate) {
        locate(*record);
        return;
    }
    LinkLocate dialog;
    dialog.Create(this, record);
}

// The option to use listed bank values means nothing with an empty list, so it is switched off
// before the record is accepted. The user is not told, and the result is false in both cases: this
// step corrects and does not refuse.
bool LinkOptions::FinalCheck() {
    if (editedRecord->bankUseVals && editedRecord->bank_lb.empty())
        editedRecord->bankUseVals = false;
    return false;
}

}  // namespace options
