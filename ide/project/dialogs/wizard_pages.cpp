/*
 * Supplies the wizard's pages: their layouts, their default values and the rules that decide when
 * the user may go on. A page ties its controls to fields of the shared project record in Bind,
 * switches Next on and off through its wizard, and has a last say in OnOkCheck, where true keeps
 * the user on the page. The output page settles the project file name, on which the files page
 * later relies, and the option pages need the project that is opened when the first page is left.
 * MakeWizardPage turns a page number into a page, and SetWizardPageDefaults uses throwaway pages
 * to fill a new record.
 */
#include "ide/project/dialogs/wizard_pages.h"

#include <filesystem>
#include <system_error>

#include "common/folders.h"
#include "ide/options/strings.h"
#include "platform/base/file_system.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

namespace project {

using K = WControlKind;
using options::ControlLayout;
using options::FormLayout;
namespace fs = std::filesystem;

namespace {

// Indexed by page number, so the order must follow the kPage constants that MakeWizardPage
// switches on.
const char* const kCaptions[kWizardPages] = {"Output", "CPUType", "AsmOpts",  "Copts",
                                             "Cstart", "Addr",    "Z180Addr", "LinkOpts",
                                             "Files",  "Libs",    "Libs180",  "Done"};

// Every page: its title in the large font.
class TitledPage : public ProjectWizardPage {
protected:
    // Control 101 is the title label that title() makes, and each layout here has to include it.
    // Derived pages put their own set-up into PageSetup, so that the font is set whatever they do.
    void Setup() override {
        Control(101)->SetFont(WFont::FromDescription("14.Verdana.Bold"));
        PageSetup();
    }
    virtual void PageSetup() {}
    // Null for a page that no wizard has taken up, such as the ones made just for their defaults;
    // callers have to test it.
    XWizard* Wizard() const { return wizard ? &wizard->Wizard() : nullptr; }
};

FormLayout pageSpec(const char* name, std::vector<ControlLayout> controls) {
    return FormLayout{name, "", 300, 156, std::move(controls)};
}

ControlLayout title(const char* text) { return {K::Label, 101, "label_1", text, 10, 6, 280, 14}; }

// --- Output ---

class PrjWizOutput : public TitledPage {
public:
    const FormLayout& Form() const override {
        static const FormLayout layout = pageSpec(
            "PrjWizOutput",
            {title("Select output name and type"),
             {K::TextBox, 102, "name", "", 10, 28, 222, 12, 0, 0, 300},
             {K::CommandButton, 103, "cb_1", "&Browse", 238, 27, 52, 14},
             {K::OptionButton, 104, "optb_1",
              "Create a located and linked output file. This requires the use of the Brantel "
              "linker to combine and locate modules and required library routines in order to "
              "write one or more output formats. This output can be debugged and run in target "
              "systems.",
              10, 48, 280, 34, 0, WS_GROUP},
             {K::OptionButton, 105, "optb_2",
              "Create a library LIB output for use in any other project which requires any of the "
              "functions contained in this project. Only those functions referenced are loaded in "
              "the program that uses the library making a library the best way to store a "
              "collection of functions.",
              10, 86, 280, 34},
             {K::CheckBox, 107, "checkbox_1", "Create a blank project and exit wizard.", 10, 128,
              280, 10}});
        return layout;
    }
    // The type set here doesn't last for a new project: SetWizardPageDefaults puts 1 over it after
    // the pages have run.
    void SetDefaults(projectFDX& r) override {
        r.blankProject = false;
        r.outputType = 0;
    }

protected:
    void Bind(projectFDX& r) override {
        // The record holds 1 for a linked program and 0 for a library, the reverse of the order of
        // the buttons.
        OptionButton(104)->SetDataSource(&r.outputType, 1);
        OptionButton(105)->SetDataSource(&r.outputType, 0);
        CheckBox(107)->SetDataSource(&r.blankProject);
    }
    void BindEvents() override {
        On(102, WEventId::Change, [this] { OnNameChanged(); });
        On(103, WEventId::Click, [this] { OnBrowse(); });
        On(107, WEventId::Click, [this] { OnBlankClicked(); });
    }
    // The name box has no data source. It is filled from the record here and written back in
    // OnOkCheck, after the path has been completed.
    void PageSetup() override { TextBox(102)->SetText(record->projectFile); }
    bool OnOkCheck() override {
        std::string path = TextBox(102)->GetText();
        // Completes the path in place. The box and the record both get the result, so the user
        // sees the name that will be used.
        GetFullName(path);
        TextBox(102)->SetText(path);
        record->projectFile = path;
        for (int id : {104, 105, 107}) Control(id)->FDXOut();
        // True keeps the user on this page. OnBrowse reads the same result as a refusal and asks
        // again.
        return CheckFolderFile(this, record->projectFile, false);
    }

private:
    void OnNameChanged() {
        // An empty name blocks Next while the user types; whether the path can be used is checked
        // later, on leaving the page.
        if (wizard) wizard->AllowNext(!TextBox(102)->GetText().empty());
    }
    void OnBrowse() {
        // Asks until a name passes the check or the user cancels.
        for (;;) {
            const std::string start = platform::currentFolder() + "/" + TextBox(102)->GetText();
            auto chosen =
                WCommonDialogs::SaveFile(this, "Project name", "IDE project (*.prj)", start);
            if (!chosen) {
                TextBox(102)->SetText(record->projectFile);
                return;
            }
            record->projectFile = *chosen;
            // The check may refuse the name, and continue then brings the dialog up again.
            if (CheckFolderFile(this, record->projectFile, false)) continue;
            // A project file of that name stays until the new project is saved over it (the
            // save keeps it as the backup): Cancel and Back must find it as it was.
            TextBox(102)->SetText(record->projectFile);
            // Next is updated by hand, so it doesn't depend on the box reporting a change for text
            // set from code.
            OnNameChanged();
            return;
        }
    }
    // A blank project ends on this page: lastPage becomes 0, and the Next button takes the finish
    // caption. Clearing the box puts the old last page back, and the caption then depends on
    // whether that page is the one shown.
    void OnBlankClicked() {
        XWizard* w = Wizard();
        if (!w) return;
        if (CheckBox(107)->GetCheck()) {
            // Saved before it is overwritten, since the wizard keeps no other copy of it here.
            rememberedLastPage_ = w->lastPage;
            w->lastPage = 0;
            w->NextButton()->SetText(w->finishCaption);
        } else {
            w->lastPage = rememberedLastPage_;
            w->NextButton()->SetText(w->lastPage == w->CurrentPage() ? w->finishCaption
                                                                     : w->nextCaption);
        }
    }
    // Starts at the Done page, so clearing the box gives a full run of pages even if no click has
    // saved a value yet.
    int rememberedLastPage_ = kPageDone;
};

// --- CPU type ---

class PrjWizCPUType : public TitledPage {
public:
    const FormLayout& Form() const override {
        static const FormLayout layout = pageSpec(
            "PrjWizCPUType",
            {title("Select processor type"),
             {K::Label, 102, "label_2",
              "Select the processor type for both the Dunmark180 assembler and Pelcor180 C "
              "compiler. This sets the assembler and C compiler options CPU type which can be "
              "modified later if needed.",
              10, 26, 280, 26},
             {K::OptionButton, 103, "optb_1",
              "Configure assembler and compiler for the Z180 family of processors.", 10, 58, 280,
              10, 0, WS_GROUP},
             {K::OptionButton, 104, "optb_2",
              "Configure assembler and compiler for the Z80 family of processors.", 10, 72, 280,
              10},
             {K::CheckBox, 105, "banked",
              "Configure startup and linker for a banked program.  Note that this program must "
              "actually include banked code which is referenced.  Banked modules should be placed "
              "after the BCODE segment in the link/locate dialog box and you must reference one "
              "of those modules.",
              10, 90, 280, 44}});
        return layout;
    }
    void SetDefaults(projectFDX& r) override {
        r.cpuType = 0;
        r.banked = false;
    }

protected:
    void Bind(projectFDX& r) override {
        // The record holds 0 for the Z180 family and 1 for the Z80 family; SetDefaults picks the
        // first.
        OptionButton(103)->SetDataSource(&r.cpuType, 0);
        OptionButton(104)->SetDataSource(&r.cpuType, 1);
        CheckBox(105)->SetDataSource(&r.banked);
    }
};

// --- The three option pages ---

class OptionsPage : public TitledPage {
public:
    // The values index the layouts array in Form, so both must keep the same order.
    enum Which { kAsm, kC, kLink };
    explicit OptionsPage(Which which) : which_(which) {}
    const FormLayout& Form() const override {
        static const FormLayout layouts[] = {
            pageSpec("PrjWizAsmOpts",
                     {title("Dunmark Assembler options"),
                      text("Click Options below to establish assembler options for any assembly "
                           "source files added to the project. These options may be changed at a "
                           "later time. Files added to the project will have these options set "
                           "for them. Projects can also have files with per-file options.  You "
                           "can select many options here including include file search paths, "
                           "output paths and label definitions. If you skip this step, "
                           "reasonable defaults will be used."),
                      button()}),
            pageSpec("PrjWizCOpts",
                     {title("C Compiler options"),
                      text("Click Options below to establish C compiler options for C source "
                           "files added to the project.  These options may be changed at a later "
                           "time.  Files added to the project have these options set for them.  "
                           "Project files can also have per-file options.  You can select many "
                           "options here including include file search paths, output paths and "
                           "macro definitions.  If you skip this step, reasonable defaults will "
                           "be used."),
                      button()}),
            pageSpec("PrjWizLinkOpts",
                     {title("Brantel Linker options"),
                      text("Click Options below to establish Brantel linker options for the final "
                           "program.  If you skip this step, reasonable defaults will be used."),
                      button()}),
        };
        return layouts[which_];
    }

protected:
    void BindEvents() override {
        On(103, WEventId::Click, [this] { OnOptions(); });
    }

private:
    static ControlLayout text(const char* t) {
        return {K::Label, 102, "label_2", t, 10, 28, 280, 90};
    }
    static ControlLayout button() {
        return {K::CommandButton, 103, "cb_1", "&Options", 10, 124, 60, 14};
    }
    // The options are edited in the opened project itself, not in the wizard's record. Until there
    // is a project, as when none could be opened, the button does nothing.
    void OnOptions() {
        ProjectForm* p = wizard ? wizard->Project() : nullptr;
        if (!p) return;
        if (which_ == kAsm) p->EditAsmOptions(false);
        if (which_ == kC) p->EditCOptions(false);
        if (which_ == kLink) p->EditLinkOptions();
    }
    Which which_;
};

// --- Start-up ---

class PrjWizCstart : public TitledPage {
public:
    const FormLayout& Form() const override {
        static const FormLayout layout = pageSpec(
            "PrjWizCstart",
            {title("C Compiler startup options"),
             {K::Label, 102, "label_2",
              "The options defined here set up project definitions which control the C startup "
              "procedure. Stack size should be a C-style number.",
              10, 26, 280, 18},
             {K::CheckBox, 103, "cstart",
              "Include C program startup module cstart.asm.  All programs require cstart to "
              "initialize a C program and run to main.  For handling startup completely on your "
              "own, uncheck this.",
              10, 48, 280, 28},
             {K::TextBox, 104, "stackSize", "512", 10, 82, 60, 12, 0, 0, 20},
             {K::Label, 105, "label_3",
              "Sets the program stack size which will be reserved in segment STACK.  Normally "
              "this should be greater than 512 bytes.  Rabbit TCP/IP programs require 1k PLUS the "
              "amount your program requires.  Hollin programs with a simple main can use 32 since "
              "tasks have separate stacks.",
              10, 100, 280, 44}});
        return layout;
    }
    void SetDefaults(projectFDX& r) override {
        r.cstart = true;
        // Kept as text, since the page accepts a C-style number; nothing in this class converts it
        // or checks its range.
        r.stackSize = "512";
    }

protected:
    void Bind(projectFDX& r) override {
        CheckBox(103)->SetDataSource(&r.cstart);
        TextBox(104)->SetDataSource(&r.stackSize);
    }
    void BindEvents() override {
        On(103, WEventId::Click, [this] { OnCstartClicked(); });
    }
    // Runs the click handler once by hand, so the stack size box starts out in step with the check
    // box.
    void PageSetup() override { OnCstartClicked(); }
    // With the box cleared the page lets the user go on at once and leaves cstartFile alone. With
    // it checked, the module's path is built from the program folder, and the file must exist. If
    // it is missing, the user gets a message, the box is cleared and true holds the page; the next
    // press of Next then leaves through the first line.
    bool OnOkCheck() override {
        if (!CheckBox(103)->GetCheck()) return false;
        record->cstartFile =
            (fs::path(wizard ? wizard->ProgramFolder() : std::string()) / "CStart" / "CStart.asm")
                .string();
        if (platform::isRegularFile(record->cstartFile)) return false;
        WMessageBox::Show(this, options::ideString(189, record->cstartFile), "CStart",
                          MB_OK | MB_ICONHAND);
        // The user can go on without a start-up module.
        CheckBox(103)->SetCheck(false);
        // Done by hand, so it doesn't depend on SetCheck raising a click that would run the
        // handler.
        Control(104)->Enable(false);
        return true;
    }

private:
    void OnCstartClicked() { Control(104)->Enable(CheckBox(103)->GetCheck()); }
};

// --- The two address pages ---

class AddressPage : public TitledPage {
public:
    // One class serves both address pages; the flag picks the layout, the defaults and the three
    // record fields.
    explicit AddressPage(bool z180) : z180_(z180) {}
    const FormLayout& Form() const override {
        static const FormLayout rabbit = layout(
            "PrjWizAddr", "Flash && RAM base addresses",
            "Enter the base address of Flash memory.  Except in special cases, this will be 0.  "
            "Code and data segments begin here and grow upward.",
            "Enter the physical END address of RAM.  Use 1FFFF for 128k RAM boards, 3FFFF for "
            "256k and 7FFFF for 512k.  Then reduce this by the amount of xmem you need (8-32k "
            "for TCP/IP programs).  Ram ends here and grows downward.  44MHz core modules can "
            "use the full 1MB space!",
            "Enter the logical END address of RAM.  Except in rare cases, Rabbit systems will "
            "use address DFFF.",
            4, 2);
        static const FormLayout z180 = layout(
            "PrjWizZ180Addr", "Flash/ROM && RAM base addresses",
            "Enter the base address of Flash or ROM memory in the system.  This wizard assumes "
            "this area is contiguous but the linker is not restricted to this setup.",
            "Enter the base START address of RAM in the system.  This wizard assumes RAM is "
            "contiguous above this address but the linker is not restricted to this setup.",
            "Enter the base logical START address of RAM in the system noting that logical "
            "addresses are from 0000 to FFFF.  For a banked program, this should be blank for "
            "automatic assignment.",
            2, 3);
        return z180_ ? z180 : rabbit;
    }
    // Fills only its own family's half of the address fields, so a new record needs a page of each
    // kind to get both halves.
    void SetDefaults(projectFDX& r) override {
        if (z180_) {
            r.z180FlashBase = "00000";
            r.z180EndRAMbase.clear();
            r.z180LogBase.clear();
        } else {
            r.flashBase = "00000";
            r.endRAMbase = "1FFFF";
            r.logBase = "0DFFF";
        }
    }
    // Looks for empty boxes only. It doesn't judge the numbers, so "00000" counts as filled.
    bool AllFilled() const {
        for (int id : {103, 105, 107})
            if (TextBox(id)->GetText().empty()) return false;
        return true;
    }

protected:
    void Bind(projectFDX& r) override {
        // The three arrays and loops share one order: flash, RAM, logical address, in boxes 103,
        // 105 and 107. For i = 1, 103 + 2 * i gives box 105, with the RAM field and 5 digits.
        std::string* fields[] = {z180_ ? &r.z180FlashBase : &r.flashBase,
                                 z180_ ? &r.z180EndRAMbase : &r.endRAMbase,
                                 z180_ ? &r.z180LogBase : &r.logBase};
        const int digits[] = {5, 5, 4};
        for (int i = 0; i < 3; ++i) {
            HexTextBox* box = NumberBox(103 + 2 * i);
            box->SetRadix(16);
            box->SetDataSource(fields[i]);
            box->SetDigits(digits[i]);
        }
    }
    void BindEvents() override {
        // A change in one box tests all three again, since Next depends on them together.
        for (int id : {103, 105, 107}) On(id, WEventId::Change, [this] { OnAddressChanged(); });
    }
    // The same test that drives the Next button, made once more on leaving, so the page is held
    // even if the button wasn't brought up to date.
    bool OnOkCheck() override { return !AllFilled(); }

private:
    // Both pages: three texts, each over its number box.
    // Each text takes as many lines as it needs, its box right under it.
    static FormLayout layout(const char* name, const char* heading, const char* flash, const char* ram,
                             const char* logical, int ramLines, int logicalLines) {
        // Text lines are 9 units high, with a gap of 2 before the box. The Rabbit page, with 4 and
        // 2 lines, has its RAM box at 62 + 36 + 2 = 100, the logical text at 116 and its box at
        // 116 + 18 + 2 = 136, which ends at 148 of the page's 156. The Z180 page, with 2 and 3
        // lines, gets 82, 98 and 127. A longer text needs a higher line count, or its box will
        // cover it.
        const int ramBox = 62 + 9 * ramLines + 2, logicalText = ramBox + 16;
        return pageSpec(name, {title(heading),
                               {K::Label, 102, "label_2", flash, 10, 24, 280, 18},
                               number(103, "flashBase", 46),
                               {K::Label, 104, "label_3", ram, 10, 62, 280, 9 * ramLines},
                               number(105, "endRAMbase", ramBox),
                               {K::Label, 106, "label_4", logical, 10, logicalText, 280,
                                9 * logicalLines},
                               number(107, "logBase", logicalText + 9 * logicalLines + 2)});
    }
    static ControlLayout number(int id, const char* name, int y) {
        ControlLayout c{K::TextBox, id, name, "", 10, y, 44, 12, 0, 0, 40};
        // Bind fetches these boxes through NumberBox, so they must keep this mark.
        c.number = true;
        return c;
    }
    void OnAddressChanged() {
        if (wizard) wizard->AllowNext(AllFilled());
    }
    bool z180_;
};

// --- Files ---

class PrjWizFiles : public TitledPage {
public:
    const FormLayout& Form() const override {
        static const FormLayout layout = pageSpec(
            "PrjWizFiles",
            {title("Add files to project"),
             {K::Label, 102, "label_2",
              "You may add files now to the project.  They can be added to the project later "
              "also.  Do not add CSTART or standard libraries.",
              10, 26, 280, 18},
             {K::CheckBox, 103, "copy",
              "Check to have the files specified copied to the same folder as the project folder.",
              10, 50, 280, 18},
             {K::CommandButton, 104, "cb_1", "&Add files", 10, 76, 60, 14}});
        return layout;
    }
    // Files the dialog returned, in order, as the page stores them.
    void AddChosen(const std::vector<std::string>& chosen) {
        // Taken from the project file, which the output page must have settled before files are
        // added.
        const fs::path folder = fs::path(record->projectFile).parent_path();
        // Read from the box itself, so the choice on screen counts while the page is still open.
        const bool copy = CheckBox(103)->GetCheck();
        // Each name is a copy, because the steps below rewrite it.
        for (std::string name : chosen) {
            if (platform::isRegularFile(name)) {
                // The copy goes into the project folder under the same file name and replaces a
                // file already there. With the project in work/app, src/main.c becomes
                // work/app/main.c.
                if (copy) {
                    const fs::path target = folder / fs::path(name).filename();
                    std::error_code error;
                    // The same-file test comes first because a file can't be copied onto itself;
                    // one already in the project folder simply passes. A failed copy reports
                    // through the error code, without an exception, and the name then goes on
                    // pointing to the original.
                    if (platform::sameFile(name, target.string()) ||
                        fs::copy_file(name, target, fs::copy_options::overwrite_existing, error))
                        name = target.string();
                }
                // Comes after the copy, so the relative name is that of the copy when one was
                // made.
                if (!absoluteNames) name = GetRelativeFolder(record->projectFile, name);
            } else {
                // A name that is no existing file loses its folder, and gets ".c" if it has no
                // extension: src/uart becomes uart.c, while src/boot.asm becomes boot.asm. The
                // copy and absolute name choices don't matter here.
                fs::path bare = fs::path(name).filename();
                // For a path, += adds to the file name, where /= would start a new part below it.
                if (!bare.has_extension()) bare += ".c";
                name = bare.string();
            }
            // Names are added at the end, in the order chosen, so a second round of Add files
            // extends the list and doesn't replace it.
            record->files.push_back(name);
        }
    }
    // "Store absolute folder names" of the file dialog.
    bool absoluteNames = false;

protected:
    void Bind(projectFDX& r) override { CheckBox(103)->SetDataSource(&r.copy); }
    void BindEvents() override {
        On(104, WEventId::Click, [this] { OnAddFiles(); });
    }

private:
    void OnAddFiles() {
        // The dialog starts in the project's folder.
        const std::string folder = fs::path(record->projectFile).parent_path().string();
        WDialogCheckBox absolute{options::ideString(161), options::ideString(162), false};
        auto chosen = WCommonDialogs::OpenFiles(
            this, "Add files",
            "C files (*.c);;Assembly files (*.a*);;Libraries (*.lib);;Objects (*.obj);;All files "
            "(*)",
            folder, absolute);
        // AddChosen reads this member, so it must be set first. The dialog's box starts cleared
        // each time, so the choice isn't carried over from an earlier round.
        absoluteNames = absolute.checked;
        if (chosen) AddChosen(*chosen);
    }
};

// --- Libraries ---

class PrjWizLibs : public TitledPage {
public:
    const FormLayout& Form() const override {
        static const FormLayout layout = pageSpec(
            "PrjWizLibs",
            {title("Add libs to project"),
             {K::CheckBox, 102, "libs",
              "Check to include standard C runtime libraries in the project. These will be placed "
              "after CStart.  Generally modules are placed after CStart and the placement of the "
              "libraries is not restricted.",
              10, 26, 280, 30},
             {K::GroupBox, 106, "groupb_1",
              " TCP/IP Support (this can also added or changed later)  ", 10, 62, 280, 60},
             {K::OptionButton, 103, "optb_1", "Do not include TCP/IP libraries.", 18, 76, 264, 10,
              0, WS_GROUP},
             {K::OptionButton, 104, "optb_2", "Include TCP/IP libraries with DHCP support.", 18, 90,
              264, 10},
             {K::OptionButton, 105, "optb_3", "Include TCP/IP libraries without DHCP support.", 18,
              104, 264, 10}});
        return layout;
    }
    void SetDefaults(projectFDX& r) override {
        r.tcpip = 0;
        r.libs = true;
    }

protected:
    void Bind(projectFDX& r) override {
        CheckBox(102)->SetDataSource(&r.libs);
        // The stored value is the button's place in the group: 0 for no TCP/IP, 1 with DHCP and 2
        // without.
        for (int i = 0; i < 3; ++i) OptionButton(103 + i)->SetDataSource(&r.tcpip, i);
    }
    void PageSetup() override {
        // That family has only the DHCP stack.
        if (wizard && wizard->Family() == TargetFamily::Rabbit4000) Control(105)->Enable(false);
    }
};

class PrjWizLibs180 : public TitledPage {
public:
    const FormLayout& Form() const override {
        static const FormLayout layout = pageSpec(
            "PrjWizLibs180",
            {title("Add libs to project"),
             {K::Label, 102, "label_2",
              "Select to include standard C runtime libraries in the project. These will be "
              "placed after CStart.  Generally modules are placed after CStart and the placement "
              "of the libraries is not restricted.",
              10, 26, 280, 26},
             {K::CheckBox, 103, "enableLib", "Include libraries in project", 10, 58, 280, 10},
             {K::OptionButton, 104, "optb_1", "Z180 Static runtime", 18, 76, 120, 10, 10104,
              WS_GROUP},
             {K::OptionButton, 105, "optb_3", "Z80 Static runtime", 150, 76, 120, 10, 10101},
             {K::OptionButton, 106, "optb_2", "Z180 Reentrant runtime", 18, 92, 120, 10, 10103},
             {K::OptionButton, 107, "optb_4", "Z80 Reentrant runtime", 150, 92, 120, 10, 10102},
             {K::CheckBox, 108, "BCDcb", "BCD Float support", 18, 112, 120, 10, 10106}});
        return layout;
    }
    void SetDefaults(projectFDX& r) override {
        r.runtime = 0;
        r.BCDcb = false;
        // Both library pages set and edit this one field, so their defaults have to agree.
        r.libs = true;
    }

protected:
    void Bind(projectFDX& r) override {
        CheckBox(103)->SetDataSource(&r.libs);
        // Listed in the order of the control numbers, which differs from the order of the values.
        // Adding 1 means reentrant and adding 2 means Z80: button 105, Z80 static, stores 2, and
        // button 107, Z80 reentrant, stores 3. Plain counting from 0 to 3 would swap buttons 105
        // and 106.
        const std::uint32_t values[] = {0, 2, 1, 3};
        for (int i = 0; i < 4; ++i) OptionButton(104 + i)->SetDataSource(&r.runtime, values[i]);
        CheckBox(108)->SetDataSource(&r.BCDcb);
    }
    void BindEvents() override {
        On(103, WEventId::Click, [this] { EnableChoices(); });
    }
    void PageSetup() override { EnableChoices(); }

private:
    // Covers the four runtime buttons and the BCD box, so their numbers must stay in one run from
    // 104 to 108. They are only disabled, and the choices made in them stay for when the libraries
    // are switched on again.
    void EnableChoices() {
        const bool on = CheckBox(103)->GetCheck();
        for (int id = 104; id <= 108; ++id) Control(id)->Enable(on);
    }
};

// --- Done ---

class PrjWizDone : public TitledPage {
public:
    // This page holds text only: it ties no control to the record and has no defaults, so
    // SetWizardPageDefaults can leave it out.
    const FormLayout& Form() const override {
        static const FormLayout layout = pageSpec(
            "PrjWizDone",
            {title("Project definition completed"),
             {K::Label, 102, "label_2",
              "The project is complete.  You can add source files to the project now and as the "
              "program is developed.  Selecting menu Options and Assembler, Compiler, or Linker "
              "options will allow you to change options for files that are added to the "
              "project.  A source file's options can be changed just for that file by "
              "right-clicking the name and choosing Options.",
              10, 28, 280, 60}});
        return layout;
    }
};

}  // namespace

// A number outside the table, such as -1 or kWizardPages, gives an empty caption and never reads
// past the array.
std::string WizardPageCaption(int page) {
    return page >= 0 && page < kWizardPages ? kCaptions[page] : "";
}

// The caller owns the page and has to set its wizard pointer, which starts out null.
std::unique_ptr<ProjectWizardPage> MakeWizardPage(int page) {
    switch (page) {
    case kPageOutput: return std::make_unique<PrjWizOutput>();
    case kPageCPUType: return std::make_unique<PrjWizCPUType>();
    case kPageAsmOpts: return std::make_unique<OptionsPage>(OptionsPage::kAsm);
    case kPageCOpts: return std::make_unique<OptionsPage>(OptionsPage::kC);
    case kPageCstart: return std::make_unique<PrjWizCstart>();
    case kPageAddr: return std::make_unique<AddressPage>(false);
    case kPageZ180Addr: return std::make_unique<AddressPage>(true);
    case kPageLinkOpts: return std::make_unique<OptionsPage>(OptionsPage::kLink);
    case kPageFiles: return std::make_unique<PrjWizFiles>();
    case kPageLibs: return std::make_unique<PrjWizLibs>();
    case kPageLibs180: return std::make_unique<PrjWizLibs180>();
    // Takes the Done page and also a number with no case of its own, so the result is never null.
    default: return std::make_unique<PrjWizDone>();
    }
}

// Each page is made without a window and dropped after the one call, so a SetDefaults may touch
// the record but no controls, and can't count on a wizard. The list names the pages that have
// defaults of their own; a new page with defaults must be added to it.
void SetWizardPageDefaults(projectFDX& r) {
    for (int page : {kPageAddr, kPageZ180Addr, kPageCstart, kPageOutput, kPageLibs, kPageLibs180,
                     kPageCPUType})
        MakeWizardPage(page)->SetDefaults(r);
    // This field belongs to the files page, which has no SetDefaults and isn't in the list above.
    r.copy = false;
    // Has to stay after the loop: the output page has just set 0, the library choice, and this
    // makes a linked program the starting choice.
    r.outputType = 1;
}

// AddressPage can't be named outside this source, so other code asks through this function. For
// another kind of page the cast gives null and the answer is true, as there are no addresses to
// wait for.
bool AddressPageFilled(const options::OptionPage<projectFDX>& page) {
    auto* address = dynamic_cast<const AddressPage*>(&page);
    return !address || address->AllFilled();
}

}  // namespace project
