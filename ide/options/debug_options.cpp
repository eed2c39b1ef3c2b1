/*
 * Runs the debugger's options dialog: serial port, RAM or flash debugging, bootstrap files, printf
 * view and colours. The pages share one DebuggerSettings owned by the dialog, which carries the
 * profile, the target and a few callbacks, and maker hands each page a pointer to it before the
 * page is used. In Setup a page reads the profile into its record, or into a table for the
 * colours, and then fills its controls; in OnOkCheck it takes the controls back and writes the
 * profile. Returning true from OnOkCheck refuses OK, which only the port page does.
 */
#include "ide/options/debug_options.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/folders.h"
#include "common/manual.h"
#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "debugger/target/serial_link.h"
#include "debugger/views/debug_window.h"
#include "debugger/views/terminal_view.h"
#include "ide/options/strings.h"
#include "platform/base/process.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

namespace options {

namespace {

using K = WControlKind;

const char* const kOptions = "Options";
const char* const kColors = "Colors";
const char* const kProfileFile = "WIN.INI";

// A page over the dialog's settings.
template <class P>
std::function<std::unique_ptr<OptionPage<DebugOptionsFDX>>()> maker(DebuggerSettings* settings) {
    // Captures the pointer, not a copy, so what the caller or Pages puts into the settings is
    // visible to every page. The settings must outlive the pages. They are attached straight after
    // construction because the pages' methods use them without a null check.
    return [settings]() -> std::unique_ptr<OptionPage<DebugOptionsFDX>> {
        auto page = std::make_unique<P>();
        page->settings = settings;
        return page;
    };
}

}  // namespace

// Without a running debugger the profile, target and link port keep their initial values and only
// the terminal callback is filled in.
DebuggerSettings DebuggerSettings::FromDebugger() {
    DebuggerSettings settings;
    if (Debugger* debugger = Debugger::GetDebugger()) {
        settings.profile = &debugger->profile;
        settings.target = debugger->interface;
        settings.rabbit4000 = debugger->kind == kRabbit4000;
        // Looks the interface up at every call, so a link opened or closed after the settings were
        // made is still reported correctly. Ports count from 1, which leaves 0 free to mean that
        // no port is held. The debugger must outlive this callback.
        settings.linkPort = [debugger] {
            const TargetInterface* link = debugger->interface;
            return link && link->IsOpen() ? link->port.GetPortNumber() : 0;
        };
    }
    // A negative answer from the terminal becomes 0, which matches none of the ports 1 to 15.
    settings.terminalPort = [] { return std::max(ViewTerminal::GetTerminalComPort(), 0); };
    return settings;
}

// "COM Port".

const FormLayout& DebugOptionsComm::Form() const {
    // Built by a lambda that runs once, because the port buttons are generated in a loop and
    // appended to the fixed controls.
    static const FormLayout layout = [] {
        FormLayout s{"DebugOptionsComm",
                   "",
                   260,
                   160,
                   {
                       {K::Label, 101, "Speed", "&Speed (bps)", 8, 10, 50, 8},
                       {K::ComboBox, 102, "Baud", "", 60, 8, 80, 120, 10806, CBS_DROPDOWNLIST, 20,
                        "Select COM port speed"},
                       {K::GroupBox, 103, "groupb_1", "  COM Port  ", 8, 26, 244, 126},
                   }};
        for (int port = 1; port <= 15; ++port) {
            // Eight ports fill a column. Port 8 gives column 0, row 7; port 9 gives column 1, row
            // 0, at x 126 and y 38; port 15 ends at row 6. The "None" button at y 129 takes the
            // free row 7 of the second column, 38 + 7 * 13.
            const int column = (port - 1) / 8, row = (port - 1) % 8;
            // The layout keeps only the pointers from c_str(), so the strings must live as long as
            // the static layout. Sizing the vector to 16 up front keeps it from reallocating,
            // which could move the strings and leave earlier pointers dangling. Slot 0 is not
            // used.
            static std::vector<std::string> names(16);
            names[port] = "COM" + std::to_string(port);
            s.controls.push_back({K::OptionButton, PortButton(port), names[port].c_str(), "",
                                  16 + column * 110, 38 + row * 13, 60, 10, 10818,
                                  port == 1 ? unsigned(WS_GROUP) : 0u});
        }
        // Carries no WS_GROUP, so it belongs to the radio group that COM1 opens and excludes the
        // ports.
        s.controls.push_back({K::OptionButton, kNone, "None", "&None  -  Do not connect to system",
                              126, 129, 120, 10, 10819});
        return s;
    }();
    return layout;
}

void DebugOptionsComm::Bind(DebugOptionsFDX& r) {
    // The buttons share one field, each with its own port number as value. "None" is stored as
    // 0xFFFFFFFF, which reads back through the signed comPort as -1.
    auto* field = reinterpret_cast<std::uint32_t*>(&r.comPort);
    for (int port = 1; port <= 15; ++port)
        OptionButton(PortButton(port))->SetDataSource(field, static_cast<std::uint32_t>(port));
    OptionButton(kNone)->SetDataSource(field, static_cast<std::uint32_t>(-1));
}

void DebugOptionsComm::BindEvents() {
    for (int port = 1; port <= 15; ++port)
        On(PortButton(port), WEventId::Click, [this] { enableSpeed(); });
    On(kNone, WEventId::Click, [this] { enableSpeed(); });
    // The ports are tried once the page shows.
    AddEventHandler(WEventId::User, [this](WEventData&) {
        FillPorts();
        return true;
    });
}

// Loads the list of rates and the saved choice but leaves the ports for later: probing them waits
// for the posted event. Without a target the list of rates stays empty, and without a profile the
// record keeps the values it came with.
void DebugOptionsComm::Setup() {
    WComboBox* rates = ComboBox(kBaud);
    if (settings->target)
        for (int index = 0;; ++index) {
            const char* text = settings->target->RateText(index);
            // The target marks the end of its rate list with a null text; that is the only exit
            // from this loop.
            if (text == nullptr) break;
            rates->Add(text);
        }
    if (settings->profile) {
        record->comPort = settings->profile->GetInt(kOptions, "COM Port", 1, kProfileFile);
        record->Baud = static_cast<std::uint32_t>(
            settings->profile->GetInt(kOptions, "COM Rate", 230400, kProfileFile));
    }
    // Has to follow the profile reads, since it copies the record into the controls.
    FDXInitializeControls();
    // "None" stands in until FillPorts has found out which ports exist. The saved port stays in
    // the record, where FillPorts looks for it.
    OptionButton(kNone)->SetCheck(true);
    PostUserEvent();
}

// True when the terminal view or the debugger link is using the port. Either callback may be
// unset, hence the test before each call.
bool DebugOptionsComm::heldOpen(int port) const {
    return (settings->terminalPort && settings->terminalPort() == port) ||
           (settings->linkPort && settings->linkPort() == port);
}

// The order matters. A serial port already open in this program cannot be opened a second time, so
// a probe could report it missing; ports held here are accepted first. A portExists callback, if
// set, then replaces the real probe.
bool DebugOptionsComm::available(int port) const {
    if (heldOpen(port)) return true;
    if (settings->portExists) return settings->portExists(port);
    SerialComm probe;
    return probe.Exists(port, 19200, nullptr, false);
}

// Probes all fifteen ports, enables the ones found and settles the selection. Every path leaves a
// button checked: the saved port if it is available, otherwise "None".
void DebugOptionsComm::FillPorts() {
    bool any = false, chosenAvailable = false;
    for (int port = 1; port <= 15; ++port) {
        WOptionButton* button = OptionButton(PortButton(port));
        // Only single digits get a shortcut: port 3 shows as COM3 with Alt+3, while port 12 is
        // plain COM12, as one key could not name it.
        button->SetText("COM" + std::string(port <= 9 ? "&" : "") + std::to_string(port));
        if (port == record->comPort) button->SetCheck(true);
        const bool ok = available(port);
        button->Enable(ok);
        // Undoes the check made three lines earlier when the saved port turns out to be
        // unavailable.
        if (!ok) button->SetCheck(false);
        any |= ok;
        if (ok && port == record->comPort) chosenAvailable = true;
    }
    // Does not move to another port by itself. With port 3 saved and only port 1 present, "None"
    // is chosen and the user has to decide.
    if (!any || !chosenAvailable) OptionButton(kNone)->SetCheck(true);
    WComboBox* rates = ComboBox(kBaud);
    const int at = rates->Find(std::to_string(record->Baud));
    // A saved rate the target does not list falls back to the second entry. With one entry or
    // none, nothing is selected.
    rates->SetSelected(at >= 0 ? at : (rates->GetCount() > 1 ? 1 : -1));
    enableSpeed();
    // Comes last so that the page is already in its final state behind the modal message.
    if (!any) WMessageBox::Show(this, ideString(183), {}, MB_OK | MB_ICONSTOP);
}

void DebugOptionsComm::enableSpeed() { ComboBox(kBaud)->Enable(!OptionButton(kNone)->GetCheck()); }

// Tests the port again, because it may have gone since the page was filled. A refusal happens
// before anything is written, so the profile keeps its old port and rate. "None" passes without a
// probe and is saved as -1.
bool DebugOptionsComm::OnOkCheck() {
    FDXUpdateControls();
    // The rate has no data source and is read from the text. An empty selection gives 0.
    record->Baud = static_cast<std::uint32_t>(std::atol(ComboBox(kBaud)->GetText().c_str()));
    const int port = record->comPort;
    if (port != -1 && !available(port)) return true;
    if (settings->profile) {
        settings->profile->SetInt(kOptions, "COM Port", port, kProfileFile);
        settings->profile->SetInt(kOptions, "COM Rate", static_cast<int>(record->Baud),
                                  kProfileFile);
    }
    return false;
}

// "Debug".

const FormLayout& DebugOptionsOptions::Form() const {
    static const FormLayout layout{
        "DebugOptionsOptions",
        "",
        260,
        160,
        {
            {K::OptionButton, 101, "ramDbg",
             "Load to and debug program in RAM.  This allows faster debugging and execution as no "
             "program overhead is incurred.  Breakpoints are supported at any address in the "
             "program including the assembly window.  You must disable RST 28 on statements in "
             "Compiler Options.",
             8, 8, 244, 60, 10807, WS_GROUP, 0,
             "Select this for debugging in RAM.  See context help."},
            {K::OptionButton, 102, "flashDbg",
             "Debug program in flash.  Program overhead is incurred but not when running without "
             "the debugger.  Breakpoints are supported only on C statements.  You must enable RST "
             "28 on statements in Compiler Options.",
             8, 80, 244, 60, 10808, 0, 0, "Select this for debugging in flash.  See context help."},
        }};
    return layout;
}

void DebugOptionsOptions::Bind(DebugOptionsFDX& r) {
    // Two buttons, one field: 0 means RAM and 1 means flash.
    OptionButton(kRam)->SetDataSource(&r.flashDebug, 0);
    OptionButton(kFlash)->SetDataSource(&r.flashDebug, 1);
}

void DebugOptionsOptions::Setup() {
    // Any nonzero profile value is reduced to 1, so that it matches the flash button and compares
    // correctly with what the buttons store later.
    if (settings->profile)
        record->flashDebug =
            settings->profile->GetInt(kOptions, "FlashDebug", 0, kProfileFile) != 0 ? 1 : 0;
    // The value to compare with at OK, where only a real change leads to a target reset.
    remembered_ = record->flashDebug;
    FDXInitializeControls();
}

// An unchanged choice leaves at once, without writing the profile or disturbing the target. After
// a change the target is reset, and the new value is remembered so that a second OK does not reset
// it again.
bool DebugOptionsOptions::OnOkCheck() {
    FDXUpdateControls();
    if (record->flashDebug == remembered_) return false;
    if (settings->profile)
        settings->profile->SetInt(kOptions, "FlashDebug", static_cast<int>(record->flashDebug),
                                  kProfileFile);
    if (settings->target) settings->target->ResetTarget();
    remembered_ = record->flashDebug;
    return false;
}

// "Bootstrap".

const FormLayout& DebugOptionsBoot::Form() const {
    static const FormLayout layout{
        "DebugOptionsBoot",
        "",
        260,
        160,
        {
            {K::Label, 101, "label_1",
             "This enables bootstrapping the target hardware. This is target dependent and enables "
             "processor specific code. It can be disabled should a target have a debug kernel "
             "installed and running already.",
             8, 6, 244, 26},
            {K::CheckBox, 102, "bootStrap", "Enable bootstrapping the target", 8, 36, 170, 10,
             10801, 0, 0, "Enable bootstrapping the system"},
            {K::CheckBox, 103, "builtIn", "Use built-in bootstrap code", 8, 50, 170, 10, 10803, 0,
             0, "Use builtin bootstrap code."},
            {K::CommandButton, 104, "cb_1", "&Help", 200, 36, 50, 14, kHelpBrowse},
            {K::CheckBox, 105, "statusCheck", "Disable STATUS signal bootstrap check", 8, 64, 200,
             10, 10804, 0, 0,
             "This disables the Rabbit STATUS signal check done at bootstrap.  This should be "
             "disabled for hardware designed without STATUS being connected to the debug port DSR "
             "line (e.g. R-Irovi controllers).  This should not be checked for R-Orizu hardware."},
            {K::Label, 106, "label_2", "Bootstrap and debug kernel file names", 8, 82, 200, 8},
            {K::TextBox, 107, "coldBootFile", "", 8, 94, 186, 12, 10802, 0, 80,
             "This file is loaded at bootstrap and must consist of bootstrap \"triples\""},
            {K::CommandButton, 108, "coldBrowse", "&Browse", 200, 93, 50, 14, kHelpBrowse},
            {K::TextBox, 109, "debugKernelFile", "", 8, 112, 186, 12, 10805, 0, 80,
             "This file is loaded by the bootstrap file above and must be a BIN file.  See help."},
            {K::CommandButton, 110, "kernelBrowse", "&Browse", 200, 111, 50, 14, kHelpBrowse},
        }};
    return layout;
}

// Gives the Rabbit 4000 its own set of entries: "BuiltIn" becomes "BuiltIn4k". Setup and OnOkCheck
// must both go through here, or a setting would be saved under one name and read under another.
std::string DebugOptionsBoot::key(const char* plain) const {
    return settings->rabbit4000 ? std::string(plain) + "4k" : std::string(plain);
}

void DebugOptionsBoot::Bind(DebugOptionsFDX& r) {
    CheckBox(kBootStrap)->SetDataSource(&r.bootStrap);
    CheckBox(kBuiltIn)->SetDataSource(&r.builtIn);
    CheckBox(kStatusCheck)->SetDataSource(&r.statusCheck);
    TextBox(kColdBoot)->SetDataSource(&r.coldBootFile);
    TextBox(kKernel)->SetDataSource(&r.debugKernelFile);
}

// A program folder given in the settings takes precedence over the real one, here and in browse.
std::string DebugOptionsBoot::helpPage() const {
    const std::string folder =
        settings->programFolder.empty() ? platform::programFolder() : settings->programFolder;
    return folder + "/Help/BootStrap.html";
}

void DebugOptionsBoot::BindEvents() {
    On(kHelp, WEventId::Click, [this] { manual::ShowTopic(helpPage()); });
    On(kBootStrap, WEventId::Click, [this] { UpdateEnabling(); });
    On(kBuiltIn, WEventId::Click, [this] { UpdateEnabling(); });
    On(kColdBrowse, WEventId::Click, [this] { browse(kColdBoot, "Bootstrap file"); });
    On(kKernelBrowse, WEventId::Click, [this] { browse(kKernel, "Debug Kernel file"); });
}

// Works in layers: built-in defaults, then the profile, then the limits of the Rabbit 4000. Only
// after that are the controls filled, and UpdateEnabling comes after them because it reads the
// check boxes.
void DebugOptionsBoot::Setup() {
    const bool r4k = settings->rabbit4000;
    record->bootStrap = record->builtIn = true;
    record->statusCheck = false;
    record->coldBootFile = r4k ? "ColdBoot4k.bin" : "Coldboot.bin";
    record->debugKernelFile = r4k ? "DebugKernel4k.bin" : "Debug Kernel.bin";
    if (WProfile* p = settings->profile) {
        record->bootStrap = p->GetInt(kOptions, key("BootStrap"), 1, kProfileFile) != 0;
        record->builtIn = p->GetInt(kOptions, key("BuiltIn"), 1, kProfileFile) != 0;
        // A set value means that the check is skipped, in the profile key as well as in the box
        // labelled "Disable". No inversion is needed in either direction.
        record->statusCheck = p->GetInt(kOptions, key("ignoreStatusCheck"), 0, kProfileFile) != 0;
        // The default name already in the record serves as the fallback when the profile has no
        // entry.
        record->coldBootFile =
            p->GetString(kOptions, key("BootStrapFile"), record->coldBootFile, kProfileFile);
        record->debugKernelFile =
            p->GetString(kOptions, key("DebugKernelFile"), record->debugKernelFile, kProfileFile);
    }
    // Overrules the profile: even with "BuiltIn4k" stored as 0 the built-in code is used. The file
    // controls are hidden, but their names remain in the record and are written back at OK.
    if (r4k) {
        record->builtIn = true;
        Control(kBuiltIn)->Enable(false);
        for (int id : {kHelp, kFilesLabel, kColdBoot, kColdBrowse, kKernel, kKernelBrowse})
            Control(id)->Hide();
    }
    FDXInitializeControls();
    UpdateEnabling();
    // The button is of use only when the help page is installed.
    if (!std::filesystem::exists(helpPage())) Control(kHelp)->Enable(false);
}

// Works through three cases. With bootstrapping off, the built-in box and the file controls are
// all disabled. On a Rabbit 4000 nothing more changes. Otherwise the built-in box is enabled, and
// the file controls are enabled only while it is unchecked.
void DebugOptionsBoot::UpdateEnabling() {
    const bool boot = CheckBox(kBootStrap)->GetCheck();
    const int files[] = {kColdBoot, kColdBrowse, kKernel, kKernelBrowse};
    if (!boot) {
        Control(kBuiltIn)->Enable(false);
        for (int id : files) Control(id)->Enable(false);
        return;
    }
    // Leaves before the next line can enable the built-in box, which Setup has locked for this
    // family.
    if (settings->rabbit4000) return;
    Control(kBuiltIn)->Enable(true);
    const bool own = !CheckBox(kBuiltIn)->GetCheck();
    for (int id : files) Control(id)->Enable(own);
}

// Serves both file boxes; the box number says which one receives the result. Cancelling leaves the
// box as it was.
void DebugOptionsBoot::browse(int box, const char* title) {
    const std::string folder =
        settings->programFolder.empty() ? platform::programFolder() : settings->programFolder;
    auto chosen = WCommonDialogs::OpenFile(this, title, "BIN files (*.bin)", folder);
    if (!chosen) return;
    // The chosen path is reduced relative to the program folder, so the stored name does not
    // depend on where the program is installed.
    TextBox(box)->SetText(GetRelativeFolder(folder + "/", *chosen));
}

// Accepts the file names as typed, without looking for the files, and returns false in every case.
bool DebugOptionsBoot::OnOkCheck() {
    FDXUpdateControls();
    if (WProfile* p = settings->profile) {
        p->SetInt(kOptions, key("BootStrap"), record->bootStrap ? 1 : 0, kProfileFile);
        p->SetInt(kOptions, key("BuiltIn"), record->builtIn ? 1 : 0, kProfileFile);
        p->SetInt(kOptions, key("ignoreStatusCheck"), record->statusCheck ? 1 : 0, kProfileFile);
        p->SetString(kOptions, key("BootStrapFile"), record->coldBootFile, kProfileFile);
        p->SetString(kOptions, key("DebugKernelFile"), record->debugKernelFile, kProfileFile);
    }
    return false;
}

// "Printf".

const FormLayout& DebugOptionsPrintf::Form() const {
    static const FormLayout layout{
        "DebugOptionsPrintf",
        "",
        260,
        160,
        {
            {K::Label, 101, "label_2", "These settings apply to the debug output (printf) view.", 8,
             6, 244, 8},
            {K::Label, 102, "label_1",
             "Maximum number of lines to retain in the display before scrolling off the oldest.", 8,
             20, 190, 18},
            {K::TextBox, 103, "lines", "", 204, 22, 40, 12, 10809, 0, 5,
             "Number of lines to keep in the printf window."},
            {K::Label, 104, "label_3",
             "Line length at which long lines will wrap.  Use 0 to disable.", 8, 44, 190, 18},
            {K::TextBox, 105, "wrap", "", 204, 46, 40, 12, 10810, 0, 5,
             "Wrap printf window at this number of characters per line."},
            {K::CheckBox, 106, "autoOpen", "Open automatically on first printf.", 8, 72, 200, 10,
             10811, 0, 0, "Open printf window on first write."},
            {K::CheckBox, 107, "autoClose", "Clear data and close on program load.", 8, 88, 200, 10,
             10812, 0, 0, "Clear and close printf window when project loads."},
            {K::CheckBox, 108, "onTop", "Keep window on top of all others", 8, 104, 200, 10, 10813,
             0, 0, "Keep the printf window on top of all other windows when a program is running."},
        }};
    return layout;
}

// Line limit and wrap width are kept as text from the box to the profile; nothing on this page
// turns them into numbers.
void DebugOptionsPrintf::Bind(DebugOptionsFDX& r) {
    TextBox(103)->SetDataSource(&r.lines);
    TextBox(105)->SetDataSource(&r.wrap);
    CheckBox(106)->SetDataSource(&r.autoOpen);
    CheckBox(107)->SetDataSource(&r.autoClose);
    CheckBox(108)->SetDataSource(&r.onTop);
}

void DebugOptionsPrintf::Setup() {
    // These values apply when there is no profile. The same defaults are repeated as fallbacks in
    // the profile reads below, so a change to one has to be made in both places.
    record->lines = "250";
    record->wrap = "80";
    record->autoOpen = true;
    record->autoClose = record->onTop = false;
    if (WProfile* p = settings->profile) {
        record->lines = p->GetString(kOptions, "LineLimit", "250", kProfileFile);
        record->wrap = p->GetString(kOptions, "WrapOn", "80", kProfileFile);
        record->autoOpen = p->GetInt(kOptions, "AutoOpen", 1, kProfileFile) != 0;
        record->autoClose = p->GetInt(kOptions, "AutoClose", 0, kProfileFile) != 0;
        record->onTop = p->GetInt(kOptions, "OnTop", 0, kProfileFile) != 0;
    }
    FDXInitializeControls();
}

bool DebugOptionsPrintf::OnOkCheck() {
    // Brings the edited values into the record first; the lines below save from the record, not
    // from the controls.
    FDXUpdateControls();
    if (WProfile* p = settings->profile) {
        p->SetString(kOptions, "LineLimit", record->lines, kProfileFile);
        p->SetString(kOptions, "WrapOn", record->wrap, kProfileFile);
        p->SetInt(kOptions, "AutoOpen", record->autoOpen ? 1 : 0, kProfileFile);
        p->SetInt(kOptions, "AutoClose", record->autoClose ? 1 : 0, kProfileFile);
        p->SetInt(kOptions, "OnTop", record->onTop ? 1 : 0, kProfileFile);
    }
    return false;
}

// "Colors".

const FormLayout& DebugOptionsColors::Form() const {
    static const FormLayout layout{
        "DebugOptionsColors",
        "",
        260,
        160,
        {
            {K::Label, 101, "label_1", "Window: Color displayed for", 8, 8, 200, 8},
            {K::ComboBox, 102, "list", "", 8, 20, 200, 160, 10814, CBS_DROPDOWNLIST, 3000},
            {K::Label, 103, "label_2", "Preview", 8, 42, 100, 8},
            {K::Label, 104, "testArea", "Sample text for the item selected above.", 8, 54, 244, 30},
            {K::CommandButton, 105, "chgFore", "Change &text color", 8, 96, 90, 14, 10815},
            {K::CommandButton, 106, "chgBack", "Change &background color", 104, 96, 100, 14, 10816},
            {K::CommandButton, 108, "defColor", "&Default", 8, 116, 60, 14, 10817},
        }};
    return layout;
}

void DebugOptionsColors::BindEvents() {
    Control(kList)->AddEventHandler(WEventId::Select, [this](WEventData&) {
        ShowSelected();
        return false;
    });
    On(kChangeText, WEventId::Click, [this] { OnChangeText(); });
    On(kChangeBackground, WEventId::Click, [this] { OnChangeBackground(); });
    On(kDefault, WEventId::Click, [this] { OnDefault(); });
}

void DebugOptionsColors::Setup() {
    // Window colours come from the system at the moment the page is set up, so the defaults of the
    // register and watch entries follow the user's desktop scheme.
    const WColor black(0, 0, 0), white(255, 255, 255), red(255, 0, 0), blue(0, 0, 255),
        navy(0, 0, 128), maroon(128, 0, 0), teal(0, 128, 128), cursor(80, 128, 200),
        window = GetSysColor(COLOR_WINDOW), windowText = GetSysColor(COLOR_WINDOWTEXT);
    struct Entry {
        const char* label;
        const char* key;
        WColor text, background;
        bool textFixed, backgroundFixed;
    };
    // The two flags at the end lock the text or the background colour. "DataCursor", for example,
    // lets the user change only the background, and "RegChange" only the text. The second string
    // is the name under which the pair is loaded and saved, so renaming it would lose saved
    // colours.
    const Entry entries[] = {
        {"Assembly: Listing color", "AsmText", black, white, false, false},
        {"Assembly: Source line color", "AsmSource", navy, white, false, false},
        {"Assembly: PC line color", "AsmPC", black, blue, false, false},
        {"Assembly: Breakpoint line color", "AsmBP", white, red, false, false},
        {"Assembly: PC at breakpoint line color", "AsmPCBP", maroon, teal, false, false},
        {"Breakpoint: Text color", "BPView", black, white, false, false},
        {"Data: Text color", "DataText", black, white, false, false},
        {"Data: Cursor color", "DataCursor", black, cursor, true, false},
        {"I/O: Text color", "IOView", black, white, false, false},
        {"Printf: Text color", "PrintfView", black, white, false, false},
        {"Register: Label color", "RegLabel", black, window, false, false},
        {"Register: Selected color", "RegSel", black, cursor, true, false},
        {"Register: Value color", "RegText", black, window, false, false},
        {"Register: Changed value color", "RegChange", red, window, false, true},
        {"Stack: Text color", "StackView", black, white, false, false},
        {"Stack: SP line color", "StackSP", white, blue, false, false},
        {"Terminal: Text color", "TerminalView", black, white, false, false},
        {"Watch: Text color", "Watchtext", windowText, window, false, false},
        {"Watch: Text changed color", "WatchChange", red, white, false, true},
    };
    table_.clear();
    WComboBox* list = ComboBox(kList);
    for (const Entry& e : entries) {
        // The row's colours go in twice: one pair is the current state and may be replaced just
        // below, the other is kept for the Default button.
        AppliesTo entry{e.label, e.key,        e.text,      e.background,
                        e.text,  e.background, e.textFixed, e.backgroundFixed,
                        false};
        // Starts from the row's colours, which therefore stand when there is no profile to load
        // from.
        WTextColor color(e.text, e.background);
        if (settings->profile) color.Load(settings->profile, e.key);
        entry.text = color.foreground;
        entry.background = color.background;
        // The table and the list grow together, so a list position is also a table index. The list
        // must stay unsorted for selected() to find the right entry.
        table_.push_back(entry);
        list->Add(e.label);
    }
    list->SetSelected(0);
    ShowSelected();
}

// Null when nothing is selected or the index lies outside the table. The pointer leads into table_
// and is good only until the table is changed, so callers use it at once.
DebugOptionsColors::AppliesTo* DebugOptionsColors::selected() {
    const int index = ComboBox(kList)->GetSelected();
    return index >= 0 && index < static_cast<int>(table_.size()) ? &table_[index] : nullptr;
}

// Brings the preview and both change buttons in line with the selected entry. The change and
// default handlers call it after editing the table, as the preview has no other link to it.
void DebugOptionsColors::ShowSelected() {
    AppliesTo* entry = selected();
    if (!entry) return;
    Control(kPreview)->SetColors(entry->text, entry->background);
    Control(kChangeText)->Enable(!entry->textFixed);
    Control(kChangeBackground)->Enable(!entry->backgroundFixed);
}

void DebugOptionsColors::OnChangeText() {
    AppliesTo* entry = selected();
    if (!entry) return;
    // Cancelling the colour dialog yields no value, so the entry is neither altered nor marked for
    // saving.
    if (auto color =
            WCommonDialogs::ChooseColor(this, entry->text, "Text color for " + entry->label)) {
        entry->text = *color;
        entry->changed = true;
        ShowSelected();
    }
}

void DebugOptionsColors::OnChangeBackground() {
    AppliesTo* entry = selected();
    if (!entry) return;
    if (auto color = WCommonDialogs::ChooseColor(this, entry->background,
                                                 "Background color for " + entry->label)) {
        entry->background = *color;
        entry->changed = true;
        ShowSelected();
    }
}

void DebugOptionsColors::OnDefault() {
    AppliesTo* entry = selected();
    if (!entry) return;
    entry->text = entry->defaultText;
    entry->background = entry->defaultBackground;
    // Marked even when the colours were already the defaults, so that OK writes them over whatever
    // the profile holds.
    entry->changed = true;
    ShowSelected();
}

// Writes only the entries marked as changed; the keys of the others are left alone. Cancelling the
// dialog loses nothing but the table.
bool DebugOptionsColors::OnOkCheck() {
    if (settings->profile)
        for (const AppliesTo& entry : table_)
            if (entry.changed)
                WTextColor(entry.text, entry.background).Save(settings->profile, entry.key.c_str());
    return false;
}

// The dialog.

const FormLayout& DebugOptions::Form() const {
    static const FormLayout layout{
        "DebugOptions",
        "Debug Options",
        272,
        200,
        {
            {K::TabControl, 101, "tabctrl_1", "", 6, 6, 260, 170},
            {K::CommandButton, 102, "OkButton", "OK", 156, 182, 50, 14, kHelpOk, BS_DEFPUSHBUTTON},
            {K::CommandButton, 103, "CancelButton", "Cancel", 214, 182, 50, 14, kHelpCancel,
             BS_CANCEL},
        }};
    return layout;
}

// Prepares the settings before any page is created from them.
std::vector<DebugOptions::TabEntry> DebugOptions::Pages() {
    if (useDebugger) {
        // Copied field by field, not as a whole, so that a program folder or portExists callback
        // set by the caller survives.
        DebuggerSettings own = DebuggerSettings::FromDebugger();
        settings.profile = own.profile;
        settings.target = own.target;
        settings.rabbit4000 = own.rabbit4000;
        settings.terminalPort = own.terminalPort;
        settings.linkPort = own.linkPort;
    }
    return {
        {"COM Port", maker<DebugOptionsComm>(&settings)},
        {"Debug", maker<DebugOptionsOptions>(&settings)},
        {"Bootstrap", maker<DebugOptionsBoot>(&settings)},
        {"Printf", maker<DebugOptionsPrintf>(&settings)},
        {"Colors", maker<DebugOptionsColors>(&settings)},
    };
}

void DebugOptions::Setup() {}

}  // namespace options
