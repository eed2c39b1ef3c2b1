/*
 * Runs the modal options dialog of the editor, with its pages laid out from static tables. Create
 * fills a record from the settings, builds the pages and binds controls to record fields by id, so
 * pages and record have to be ready before the Bind methods run. On OK each page may refuse; once
 * all have agreed, the record is packed back into the engine defaults and settings, which are then
 * written and applied. Two things bypass the record: font and text colours wait in working copies
 * until OK, while highlight colours change in the live table at once and are put back on Cancel.
 */
#include "editor/editor_options.h"

#include "editor/form_controls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/profile.h"
#include "editor/editor_window.h"
#include "editor/settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

namespace {

using K = WControlKind;

// One control of a page: the template entry, its name and its help context.
struct PageControl {
    // The id in here is unique only within its page: 101 is a check box on one page and a text box
    // on another.
    WControlEntry entry;
    const char* name;
    // Zero means no help context; BuildPages then leaves the control's help id alone.
    int help;
};

// The position of a page in the list becomes its tab index, and the Tab values passed to Page()
// rely on the same order.
struct PageTemplate {
    const char* caption;
    std::vector<PageControl> controls;
};

// Builds one table row. Style comes last, after help, because few controls need one; a row that
// sets a style must therefore spell out its help id too, even as 0, as the "example" box does.
PageControl c(K kind, int id, const char* name, const char* text, int x, int y, int cx, int cy,
              int help = 0, unsigned style = 0) {
    return PageControl{WControlEntry{kind, id, text, x, y, cx, cy, style}, name, help};
}

// Built on the first call and shared by later dialogs. The Bind methods repeat these ids as plain
// numbers, so renumbering a control here means changing them there as well.
const std::vector<PageTemplate>& pageTemplates() {
    static const std::vector<PageTemplate> pages = {
        {"Options",
         {c(K::CheckBox, 101, "checkbox_1", "Auto indent enabled", 10, 8, 200, 10, 10401),
          c(K::CheckBox, 102, "checkbox_3", "Keep selection persistent", 10, 22, 200, 10, 10402),
          c(K::CheckBox, 103, "checkbox_2", "Read Only disk files are opened as read only", 10, 36,
            220, 10, 10403),
          c(K::CheckBox, 104, "checkbox_4", "Keep trailing whitespace on lines", 10, 50, 200, 10,
            10415),
          c(K::Label, 105, "label_1", "&Extensions to try on Open (comma delimited list)", 10, 68,
            220, 9, 10405),
          c(K::TextBox, 106, "tryList", "", 10, 79, 230, 12, 10405),
          c(K::Label, 107, "label_2", "&When a file changes outside the IDE...", 10, 98, 220, 9),
          c(K::ComboBox, 108, "reload", "", 10, 109, 180, 60, 10409, CBS_DROPDOWNLIST)}},
        {"Saving",
         {c(K::TextBox, 101, "bakText", "bak", 110, 8, 40, 12, 10406),
          c(K::CheckBox, 102, "bak", "Create Backup files", 10, 10, 95, 10, 10404),
          c(K::CheckBox, 103, "autoSave", "Auto save changes", 10, 30, 95, 10, 10407),
          c(K::UpDown, 104, "saveTime", "", 141, 28, 10, 12, 10410),
          c(K::TextBox, 105, "autoSaveTime", "5", 110, 28, 30, 12, 10410),
          c(K::Label, 106, "label_1", "minutes", 155, 30, 40, 9),
          c(K::CheckBox, 107, "switchSave", "Auto-save changes when switching programs", 10, 50,
            220, 10, 10408),
          c(K::CheckBox, 108, "saveOnClose", "Auto-save changes on editor close", 10, 66, 220, 10,
            10414),
          c(K::Label, 109, "label_2", "(ignored on IDE close and file menu close)", 22, 78, 200, 9),
          c(K::CheckBox, 110, "checkbox_7", "Store LF only on save", 10, 96, 200, 10, 10416)}},
        {"Tabs/Extensions",
         {c(K::GroupBox, 101, "groupb_2", "Tabs", 6, 4, 110, 104),
          c(K::Label, 102, "label_3", " Extension    Tab", 14, 16, 90, 9),
          c(K::TextBox, 103, "textb_6", "c", 14, 28, 36, 12, 10417),
          c(K::TextBox, 104, "textb_2", "", 56, 28, 24, 12, 10418),
          c(K::UpDown, 105, "updown_2", "", 81, 28, 10, 12, 10418),
          c(K::TextBox, 110, "textb_7", "h", 14, 44, 36, 12, 10417),
          c(K::TextBox, 111, "textb_3", "", 56, 44, 24, 12, 10418),
          c(K::UpDown, 112, "updown_3", "", 81, 44, 10, 12, 10418),
          c(K::TextBox, 114, "textb_8", "", 14, 60, 36, 12, 10417),
          c(K::TextBox, 115, "textb_4", "", 56, 60, 24, 12, 10418),
          c(K::UpDown, 116, "updown_4", "", 81, 60, 10, 12, 10418),
          c(K::TextBox, 117, "textb_9", "", 14, 76, 36, 12, 10417),
          c(K::TextBox, 118, "textb_5", "", 56, 76, 24, 12, 10418),
          c(K::UpDown, 119, "updown_5", "", 81, 76, 10, 12, 10418),
          c(K::TextBox, 106, "defTab", "", 130, 10, 24, 12),
          c(K::UpDown, 107, "updown_1", "", 155, 10, 10, 12),
          c(K::Label, 108, "label_2", "Default tab size", 170, 12, 70, 9),
          c(K::CheckBox, 109, "checkbox_5", "Use real tab characters", 130, 34, 110, 10, 10412),
          c(K::CheckBox, 113, "checkbox_8", "Convert tabs on load", 130, 50, 110, 10, 10413)}},
        {"Matching",
         {c(K::Label, 101, "label_1",
            "Selecting a character pair, inserts the right character for each left one entered. "
            "This speeds program entry by matching program syntax such as { } and ( ).",
            10, 6, 230, 28, 10419),
          c(K::CheckBox, 102, "checkbox_1", "For { auto enter }", 10, 40, 110, 10, 10419),
          c(K::CheckBox, 103, "checkbox_2", "For ( auto-enter )", 10, 54, 110, 10, 10419),
          c(K::CheckBox, 104, "checkbox_3", "For [ auto-enter ]", 10, 68, 110, 10, 10419),
          c(K::CheckBox, 105, "checkbox_4", "For < auto-enter >", 130, 40, 110, 10, 10419),
          c(K::CheckBox, 106, "checkbox_5", "For \" auto-enter \"", 130, 54, 110, 10, 10419),
          c(K::CheckBox, 107, "checkbox_6", "For ' auto-enter '", 130, 68, 110, 10, 10419)}},
        {"Syntax Hilite",
         {c(K::CheckBox, 101, "cbEnableSH", "Enable Syntax Hiliting", 8, 6, 120, 10),
          c(K::CommandButton, 102, "cbDefault", "Default Text", 8, 20, 60, 13),
          c(K::CommandButton, 104, "cbBackGround", "BackGround", 8, 35, 60, 13),
          c(K::CommandButton, 105, "cbKeyWord", "Keywords", 8, 50, 60, 13),
          c(K::CommandButton, 106, "cbOps", "Operators", 8, 65, 60, 13),
          c(K::CommandButton, 107, "cbIDs", "Identifiers", 8, 80, 60, 13),
          c(K::CommandButton, 108, "cbLineCmt", "Line Comment", 8, 95, 60, 13),
          c(K::CommandButton, 109, "cbInts", "Integers", 8, 110, 60, 13),
          c(K::CommandButton, 110, "cbFloats", "Floats", 74, 125, 60, 13),
          c(K::CommandButton, 111, "cbLits", "Strings/Chars", 8, 125, 60, 13),
          c(K::Custom, 112, "_edit", "", 74, 20, 176, 100),
          c(K::CommandButton, 113, "cbReset", "Use Defaults", 190, 125, 60, 13),
          c(K::CommandButton, 114, "cbBlockCmt", "Block Comment", 8, 140, 60, 13)}},
        {"Font/Colors",
         {c(K::CommandButton, 101, "Font", "&Font", 10, 18, 50, 14, 10420),
          c(K::CommandButton, 102, "Default", "&Defaults", 190, 18, 50, 14, 10423),
          c(K::Label, 103, "label_3", "Text font", 10, 6, 60, 9, 10420),
          c(K::GroupBox, 105, "groupb_1", "", 6, 38, 238, 46),
          c(K::CommandButton, 106, "text", "&Text", 70, 48, 50, 14, 10421),
          c(K::CommandButton, 107, "background", "&Background", 126, 48, 50, 14, 10422),
          c(K::CommandButton, 108, "selection", "T&ext", 70, 66, 50, 14, 10424),
          c(K::TextBox, 109, "example", "", 10, 92, 234, 40, 0, ES_MULTILINE),
          c(K::CommandButton, 110, "selectBack", "B&ackground", 126, 66, 50, 14, 10425),
          c(K::Label, 111, "label_1", "Normal text", 12, 51, 55, 9, 10420),
          c(K::Label, 112, "label_2", "Selected text", 12, 69, 55, 9, 10420)}},
    };
    return pages;
}

// Three entries for the three values, 0 to 2, that Store accepts as the reload choice. Reordering
// them would change what an already saved choice means.
const char* const kReloadChoices[] = {"Always prompt before reloading file",
                                      "Prompt only if replacing a modified file",
                                      "Reload file without prompting"};

// The highlight page's buttons: id, colour category and the colour dialog's title.
struct HiliteButton {
    int id;
    // An index, but into different arrays: highlightColors() for the highlight page's buttons,
    // workingColors for those of the Font/Colors page.
    int category;
    const char* title;
};
// Ids 112 and 113 are left out because they are the preview box and the reset button, which
// BindHilite wires separately.
const HiliteButton kHiliteButtons[] = {{102, shDefault, "Default Text Color"},
                                       {104, shBackground, "Background Color"},
                                       {105, shKeyWord, "Language Keywords"},
                                       {106, shOperator, "Language Operators"},
                                       {107, shID, "Program Identifiers"},
                                       {108, shLineComment, "Program Line Comments"},
                                       {109, shInteger, "Program Integer numbers"},
                                       {110, shFloat, "Program Float numbers"},
                                       {111, shString, "Program Strings and Char Constants"},
                                       {114, shBlockComment, "Program Block Comments"}};

// The Font/Colors page's colour buttons: id, working colour and the colour dialog's title.
const HiliteButton kColorButtons[] = {{106, 0, "Text color"},
                                      {107, 1, "Background color"},
                                      {108, 2, "Selection text color"},
                                      {110, 3, "Selection background color"}};

// Lines end in a bare carriage return. The doubled backslash in the printf line keeps a visible \r
// inside the sample string instead of breaking the line there. The sample holds comments,
// keywords, numbers and a string, so that a change to those colours shows up.
const char* const kPreviewText =
    "//  This is a line comment\r"
    "/*  This is a block comment\r"
    "    over two lines */\r"
    "void    main( void )\r"
    "{\r"
    "unsigned int\tcount;\r"
    "float pi = 3.1415926;\r"
    "\r"
    "  for( count = 1; count <= 10; ++count )\r"
    "    printf( \"Count = %d\\r\", count );\r"
    "}";

// 62 characters, within the limit of 100 that BindColors puts on the box.
const char* const kExampleText = "The quick brown fox jumps over the lazy dog: 0123456789 ({[]})";

using namespace form_controls;

}  // namespace

EditorOptions::EditorOptions() = default;
EditorOptions::~EditorOptions() = default;

// Adds up the differences of the three channels, giving 0 to 765, and calls anything under 128 too
// close. Two greys 42 steps apart give 126 and are unreadable; 43 steps give 129 and pass. Yellow
// (255, 255, 0) on blue (0, 0, 208) gives 718.
bool EditorOptions::Unreadable(std::uint32_t textColor, std::uint32_t background) {
    WColor a(textColor), b(background);
    int d = std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
            std::abs(a.Blue() - b.Blue());
    return d < 128;
}

// The inverse of Store: unpacks option bits and settings into the separate fields that the
// controls are bound to. The settings are read again first, so whatever a caller had put in these
// fields is overwritten.
void EditorOptions::Fill(EditorOptionsFDX& r) {
    ReadEditorSettings();
    const EngineDefaults& d = engineDefaults();
    const EditorSettings& s = editorSettings();
    r.autoIndent = d.options & kAutoIndent;
    // One check box stands for two bits: the selection counts as kept only when both are clear.
    r.keepSelection = !(d.options & (kNonPersistentBlock | kTypingDeletesBlock));
    r.readOnlyFiles = d.options & kReadOnlyIfLocked;
    r.backupExtension = d.backupExtension;
    r.backup = d.options & kKeepBackup;
    for (int i = 0; i < 4; ++i) r.ext[i] = s.extension[i], r.tab[i] = s.tab[i];
    r.defaultTab = std::to_string(s.defaultTab);
    r.realTabs = d.options & kRealTabs;
    r.convertTabs = d.options & kTabsToBlanks;
    r.keepTrailing = d.options & kKeepTrailing;
    r.lfOnly = d.options & kLfOnly;
    r.autoSave = s.autoSave();
    r.autoSaveMinutes = std::to_string(s.autoSaveMinutes());
    r.switchSave = s.switchSave();
    r.saveOnClose = s.saveOnClose();
    r.reloadChoice = s.reloadChoice();
    // The shift binds tighter than the mask, so pair[i] is bit i. A matching value of 5 sets
    // pair[0] and pair[2], the parenthesis and the brace.
    for (int i = 0; i < 6; ++i) r.pair[i] = d.matching >> i & 1;
    r.tryList = s.tryList;
}

// Packs the record back into the engine defaults and the settings in memory. Saving and applying
// them is left to Ok, which calls this only after every page has accepted.
void EditorOptions::Store(const EditorOptionsFDX& r) {
    EngineDefaults& d = engineDefaults();
    EditorSettings& s = editorSettings();
    // The bits this dialog owns. Any option bit not listed is carried over unchanged, so a new
    // check box needs its bit here, or clearing the box would never clear the option.
    const std::uint32_t edited = kAutoIndent | kKeepTrailing | kRealTabs | kNonPersistentBlock |
                                 kTypingDeletesBlock | kTabsToBlanks | kKeepBackup | kLfOnly |
                                 kReadOnlyIfLocked;
    // The owned bits start out clear, except the two block bits, which start set because their
    // check box has the opposite sense. If only one of them was set before, both are set
    // afterwards unless the selection is kept.
    std::uint32_t o = (d.options & ~edited) | kNonPersistentBlock | kTypingDeletesBlock;
    if (r.autoIndent) o |= kAutoIndent;
    if (r.keepSelection) o &= ~(kNonPersistentBlock | kTypingDeletesBlock);
    if (r.readOnlyFiles) o |= kReadOnlyIfLocked;
    if (r.backup) o |= kKeepBackup;
    if (r.realTabs) o |= kRealTabs;
    if (r.keepTrailing) o |= kKeepTrailing;
    if (r.lfOnly) o |= kLfOnly;
    if (r.convertTabs) o |= kTabsToBlanks;
    d.options = o;
    // Rebuilt from nothing, so an unticked pair loses its bit.
    d.matching = 0;
    for (int i = 0; i < 6; ++i)
        if (r.pair[i]) d.matching |= std::uint16_t(1 << i);
    // The field holds what fits; a longer extension is cut, never written past its end.
    std::snprintf(d.backupExtension, sizeof d.backupExtension, "%s", r.backupExtension.c_str());
    // Empty or non-numeric text gives 0, which fails the range test below and leaves the previous
    // default tab in place.
    int tab = std::atoi(r.defaultTab.c_str());
    if (tab > 0 && tab < 100) s.defaultTab = tab;
    for (int i = 0; i < 4; ++i) s.extension[i] = r.ext[i], s.tab[i] = r.tab[i];
    s.tryList = r.tryList;
    // The minutes have eight bits of "Other" and must not reach the switches above them.
    int minutes = std::clamp(std::atoi(r.autoSaveMinutes.c_str()), 1, 255);
    // Bits 0 to 7 hold the minutes, 8 auto save, 9 saving on switch, 10 and 11 the reload choice,
    // 12 saving on close. Five minutes with auto save on and reload choice 2 gives 5 + 0x100 +
    // 0x800 = 0x905. The clamp on the choice matters: a 4 shifted by ten would land on the
    // save-on-close bit.
    s.other = minutes | (r.autoSave ? 0x100 : 0) | (r.saveOnClose ? 0x1000 : 0) |
              (r.switchSave ? 0x200 : 0) | (std::clamp(int(r.reloadChoice), 0, 2) << 10);
}

// Draws the preview editor into the box on the highlight page. The size is handed over at each
// paint, so the preview follows the box. Outside the lifetime of the dialog there is no preview
// and nothing is drawn.
void EditorOptions::PaintPreview(WCanvas& canvas, int width, int height) {
    if (!preview) return;
    preview->MeasureFont(canvas);
    preview->Resize(width, height);
    preview->PaintHighlighted(canvas, width, height, false);
}

// Registers the handlers, then runs the dialog and returns once it has been dismissed. With no
// record given, the object's own one is used. A given record must outlive the call, since the
// controls are bound to addresses inside it.
bool EditorOptions::Create(WWindow* parent, EditorOptionsFDX* given) {
    record = given ? given : &ownRecord;
    // Reset so that the same object can be shown again; a leftover true would turn the next Cancel
    // into a no-op.
    closed_ = false;
    WDialogTemplate t;
    t.caption = "Tarnwick Orvane Editor Options";
    t.font = "8.MS Sans Serif";
    // Wide enough for the six tabs side by side.
    t.cx = 392;
    t.cy = 196;
    // These ids belong to the outer dialog and do not clash with the same numbers on the pages,
    // because every lookup goes through the window that owns the control.
    t.controls = {WControlEntry{K::CommandButton, 101, "OK", 280, 176, 50, 14, BS_DEFPUSHBUTTON},
                  WControlEntry{K::CommandButton, 102, "Cancel", 336, 176, 50, 14, BS_CANCEL},
                  WControlEntry{K::TabControl, 103, "", 4, 4, 384, 166, 0}};
    // The highlight colours as the settings hold them, kept for Cancel, and the preview of the
    // highlight page.
    LoadHighlightColors();
    // Has to follow the load, or Cancel would bring back whatever the table held before it.
    std::memcpy(savedColors, highlightColors(), sizeof savedColors);
    // Made before the dialog, since BindHilite puts text into it while the Create event is being
    // handled.
    preview = std::make_unique<TarnwickEditor>(32, nullptr, 1);
    preview->SetHighlighter(std::make_unique<SHfile>("c.c"));
    preview->gutterWidth = 0;
    // The order in this handler matters: controls before they are looked up, Fill before the
    // record's values reach the controls, and BuildPages before any Bind method asks for a page.
    AddEventHandler(WEventId::Create, [this, parent](WEventData&) {
        CreateControls();
        GetControl(101)->SetName("OkButton");
        GetControl(101)->SetHelpID(10002);
        GetControl(102)->SetName("CancelButton");
        GetControl(102)->SetHelpID(10003);
        GetControl(103)->SetName("tabctrl_1");
        GetControl(103)->SetHelpID(10411);
        ReadEditorSettings();
        Center(parent);
        Fill(*record);
        BuildPages();
        BindRecord();
        // Copies the record into the bound controls. The highlight and Font/Colors pages are
        // absent because BindRecord binds nothing on them. BindSaving comes afterwards as it reads
        // the check boxes and tab sizes back from the controls.
        for (Tab tab : {kOptions, kTabs, kMatching, kSaving}) Page(tab).FDXInitializeControls();
        BindSaving();
        const EditorSettings& s = editorSettings();
        // Font and colours are edited in these copies, so Cancel has nothing to undo for them; Ok
        // moves them into the settings.
        workingFont = s.font;
        workingColors[0] = s.textColor, workingColors[1] = s.backColor;
        workingColors[2] = s.selectTextColor, workingColors[3] = s.selectBackColor;
        BindHilite();
        BindColors();
        // Leads to the User handler below, which gives the example box its font and colours once
        // the pages exist.
        PostUserEvent();
        button(*this, 101)->AddEventHandler(WEventId::Click, [this](WEventData&) {
            // When a page refuses, Ok returns false and the dialog stays open.
            if (Ok()) Dismiss(1);
            return true;
        });
        button(*this, 102)->AddEventHandler(WEventId::Click, [this](WEventData&) {
            Cancel();
            Dismiss(0);
            return true;
        });
        return false;
    });
    AddEventHandler(WEventId::User, [this](WEventData&) {
        ShowExample();
        return true;
    });
    // The system Close is a Cancel.
    AddEventHandler(WEventId::Close, [this](WEventData&) {
        Cancel();
        return false;
    });
    bool made = WDialog::Create(parent, t);
    // BuildPages appends to this list, so pages left from an earlier run would shift the indexes
    // that Page() depends on.
    pages.clear();
    preview.reset();
    return made;
}

// Creates one modeless child dialog per table entry and hands it to the tab control under the same
// index.
void EditorOptions::BuildPages() {
    auto* tabs = static_cast<WTabControl*>(GetControl(103));
    tabs->SetTabSize(96);
    const std::vector<PageTemplate>& all = pageTemplates();
    for (std::size_t i = 0; i < all.size(); ++i) {
        WDialogTemplate t;
        t.caption = all[i].caption;
        t.font = "8.MS Sans Serif";
        t.cx = 376;
        t.cy = 146;
        for (const PageControl& pc : all[i].controls) t.controls.push_back(pc.entry);
        auto page = std::make_unique<WModelessDialog>();
        page->Create(this, t, true);
        page->CreateControls();
        // A second pass over the table, because names and help ids can only be set on controls
        // that CreateControls has already made.
        for (const PageControl& pc : all[i].controls) {
            WControl* control = page->GetControl(pc.entry.id);
            control->SetName(pc.name);
            if (pc.help) control->SetHelpID(pc.help);
        }
        tabs->Add(int(i), all[i].caption);
        // The tab control gets a plain pointer while the list below keeps ownership. Moving the
        // unique_ptr, or growing the list, does not move the page itself, so this pointer and the
        // page references held by handlers stay valid.
        tabs->SetWindow(int(i), page.get());
        pages.push_back(std::move(page));
    }
}

// Ties controls to record fields without moving any values yet: FDXInitializeControls carries them
// to the controls, and FDXUpdateControls in Ok brings them back.
void EditorOptions::BindRecord() {
    EditorOptionsFDX& r = *record;
    WForm& o = Page(kOptions);
    bindChecks(o, {{101, &r.autoIndent},
                   {102, &r.keepSelection},
                   {103, &r.readOnlyFiles},
                   {104, &r.keepTrailing}});
    bindText(o, 106, 32766, &r.tryList);
    auto* reload = static_cast<WComboBox*>(o.GetControl(108));
    reload->SetTextLimit(40);
    for (const char* choice : kReloadChoices) reload->Add(choice);
    reload->SetDataSource(&r.reloadChoice);

    WForm& sv = Page(kSaving);
    bindText(sv, 101, 12, &r.backupExtension);
    bindText(sv, 105, 10, &r.autoSaveMinutes);
    // Arrows first, then the text box they belong to, then the range. 1 to 255 is the same range
    // that Store clamps the minutes to.
    bindSpin(sv, 104, 105, 1, 255);
    bindChecks(sv, {{102, &r.backup},
                    {103, &r.autoSave},
                    {107, &r.switchSave},
                    {108, &r.saveOnClose},
                    {110, &r.lfOnly}});

    WForm& te = Page(kTabs);
    // Each row lists the ids of the extension box, the tab box and its arrows. They are spelled
    // out because the ids do not advance evenly from row to row.
    const int rows[4][3] = {{103, 104, 105}, {110, 111, 112}, {114, 115, 116}, {117, 118, 119}};
    for (int i = 0; i < 4; ++i) {
        bindText(te, rows[i][0], 3, &r.ext[i]);
        bindText(te, rows[i][1], 2, &r.tab[i]);
        bindSpin(te, rows[i][2], rows[i][1], 2, 8);
    }
    bindText(te, 106, 2, &r.defaultTab);
    bindSpin(te, 107, 106, 2, 8);
    bindChecks(te, {{109, &r.realTabs}, {113, &r.convertTabs}});

    WForm& m = Page(kMatching);
    // The pairs by check box: brace, parenthesis, bracket, angle, double quote, apostrophe.
    const int pairOf[6] = {2, 0, 1, 5, 4, 3};
    for (int i = 0; i < 6; ++i) check(m, 102 + i)->SetDataSource(&r.pair[pairOf[i]]);
}

// Sets up what the record binding does not cover: which Saving fields are enabled, and where the
// arrows start on both the Saving and Tabs pages.
void EditorOptions::BindSaving() {
    WForm& sv = Page(kSaving);
    // The backup extension is editable only with backups on, the minutes and their arrows only
    // with auto save on. The captured reference names the page itself, not a local object, so the
    // copies kept by the click handlers outlast this method.
    auto follow = [&sv] {
        sv.GetControl(101)->Enable(check(sv, 102)->GetCheck());
        bool autoSave = check(sv, 103)->GetCheck();
        sv.GetControl(104)->Enable(autoSave);
        sv.GetControl(105)->Enable(autoSave);
    };
    // Run once by hand for the initial state; after that, clicks on the two check boxes keep it up
    // to date.
    follow();
    for (int id : {102, 103})
        check(sv, id)->AddEventHandler(WEventId::Click, [follow](WEventData&) {
            follow();
            return false;
        });
    int minutes = std::atoi(record->autoSaveMinutes.c_str());
    // The arrows have no record field of their own, so their position is taken from the text.
    // Empty text reads as 0 and starts them at 1.
    spin(sv, 104)->SetPosition(std::clamp(minutes, 1, 255));
    WForm& te = Page(kTabs);
    // Text box and arrows for the four extension rows, then for the default tab. An empty row
    // starts its arrows at 2, the low end of their range.
    for (auto [box, arrows] : {std::pair{104, 105}, {111, 112}, {115, 116}, {118, 119}, {106, 107}})
        spin(te, arrows)
            ->SetPosition(std::clamp(std::atoi(text(te, box)->GetText().c_str()), 2, 8));
}

// Wires the highlight page, which works on the profile store and the live colour table instead of
// the record.
void EditorOptions::BindHilite() {
    WForm& hl = Page(kHilite);
    WProfile& store = editorStore();
    check(hl, 101)->SetCheck(store.GetInt("Editor Options", "Syntax Highlight", 0, "WIN.INI") != 0);
    // The switch reaches the settings at once; Cancel does not take it back.
    check(hl, 101)->AddEventHandler(WEventId::Click, [&hl](WEventData&) {
        editorStore().SetInt("Editor Options", "Syntax Highlight",
                             check(hl, 101)->GetCheck() ? 1 : 0, "WIN.INI");
        return false;
    });
    preview->InsertText(kPreviewText, int(std::strlen(kPreviewText)));
    preview->tabSize = 4;
    // Back to the top after the insertion, so that the preview shows the sample from its first
    // line.
    preview->Command(EditCommand::TextStart, 0);
    preview->Update(kUpdateAll, 1);
    // Set only after the sample has been inserted, as the preview is for looking at, not for
    // typing.
    preview->options |= kReadOnly;
    WWindow* box = hl.GetControl(112);
    box->AddEventHandler(WEventId::Paint, [this, box](WEventData& d) {
        WRect r = box->GetClientRectangle();
        PaintPreview(*d.canvas, r.w, r.h);
        return true;
    });
    // The entry b is captured by copy, so each button keeps its own category and title. A colour
    // dialog that returns nothing leaves the colour as it was; a chosen one goes straight into the
    // live table, where the repainted preview picks it up.
    for (const HiliteButton& b : kHiliteButtons)
        button(hl, b.id)->AddEventHandler(WEventId::Click, [this, b, box](WEventData&) {
            if (auto chosen = WCommonDialogs::ChooseColor(
                    this, WColor(highlightColors()[b.category]), b.title))
                highlightColors()[b.category] = chosen->GetValue();
            box->Invalidate();
            return true;
        });
    button(hl, 113)->AddEventHandler(WEventId::Click, [box](WEventData&) {
        // Overwrites the live table only. savedColors is untouched, so Cancel still brings back
        // the colours from before the dialog opened.
        std::memcpy(highlightColors(), kHighlightDefaults, sizeof(SHrgb) * kHighlightColors);
        box->Invalidate();
        return true;
    });
    // The table already holds the chosen colours, so all that is left on OK is to store them.
    // Returning false tells Ok to carry on.
    hl.AddEventHandler(WEventId::OK, [](WEventData&) {
        SaveHighlightColors();
        return false;
    });
    hl.AddEventHandler(WEventId::Cancel, [this](WEventData&) {
        std::memcpy(highlightColors(), savedColors, sizeof savedColors);
        return false;
    });
}

// Wires the Font/Colors page. Its buttons change only the working copies and then refresh the
// example box.
void EditorOptions::BindColors() {
    WForm& fc = Page(kColors);
    text(fc, 109)->SetTextLimit(100);
    text(fc, 109)->SetText(kExampleText);
    button(fc, 101)->AddEventHandler(WEventId::Click, [this](WEventData&) {
        if (auto font = WCommonDialogs::ChooseFont(this, "Select font",
                                                   WFont::FromDescription(workingFont)))
            if (!font->GetFamily().empty()) workingFont = fontDescription(*font);
        ShowExample();
        return true;
    });
    button(fc, 102)->AddEventHandler(WEventId::Click, [this](WEventData&) {
        // The font goes back to the one in the settings, while the colours go to fixed values:
        // yellow on blue for normal text and the reverse for selected text.
        workingFont = editorSettings().font;
        workingColors[0] = shRgb(255, 255, 0), workingColors[1] = shRgb(0, 0, 208);
        workingColors[2] = shRgb(0, 0, 208), workingColors[3] = shRgb(255, 255, 0);
        ShowExample();
        return true;
    });
    for (const HiliteButton& b : kColorButtons)
        button(fc, b.id)->AddEventHandler(WEventId::Click, [this, b](WEventData&) {
            if (auto chosen =
                    WCommonDialogs::ChooseColor(this, WColor(workingColors[b.category]), b.title))
                workingColors[b.category] = chosen->GetValue();
            ShowExample();
            return true;
        });
    // Returning true refuses the OK: the loop in Ok stops, brings this page to the front and keeps
    // the dialog open for another choice.
    fc.AddEventHandler(WEventId::OK, [this, &fc](WEventData&) {
        if (!Unreadable(workingColors[0], workingColors[1])) return false;
        WMessageBox::Show(&fc,
                          "It is likely that you cannot read the text with this setting.  Please "
                          "try again.",
                          "Color", MB_ICONWARNING);
        return true;
    });
}

void EditorOptions::ShowExample() {
    // The list is filled page by page and emptied after the dialog, so the Font/Colors page may
    // not be there yet or any more.
    if (pages.size() <= std::size_t(kColors)) return;
    WWindow* example = Page(kColors).GetControl(109);
    example->SetFont(WFont::FromDescription(workingFont));
    // The box is drawn in the normal text colours, entries 0 and 1; the selection colours in 2 and
    // 3 are not used here.
    example->SetColors(WColor(workingColors[0]), WColor(workingColors[1]));
}

// Takes the pages in tab order, letting each object before its controls are copied into the
// record. Store and everything after it run only once the loop has passed every page.
bool EditorOptions::Ok() {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        WEventData d;
        // A true result is a refusal, and the page behind it is selected so that the user sees
        // which one needs attention.
        if (pages[i]->CallEventHandler(WEventId::OK, d)) {
            static_cast<WTabControl*>(GetControl(103))->SetSelected(int(i));
            return false;
        }
        pages[i]->FDXUpdateControls();
    }
    Store(*record);
    EditorSettings& s = editorSettings();
    s.font = workingFont;
    s.textColor = workingColors[0], s.backColor = workingColors[1];
    s.selectTextColor = workingColors[2], s.selectBackColor = workingColors[3];
    WriteEditorSettings();
    ApplyEditorSettings();
    // Keeps a Close event that arrives after a successful OK from running Cancel, which would put
    // the old highlight colours back.
    closed_ = true;
    return true;
}

// Lets each page undo what it changed directly; at present that is the highlight colours. Edits
// held in the record and the working copies are simply never stored. The handlers' results are
// ignored, so a page cannot refuse a Cancel.
void EditorOptions::Cancel() {
    // The Cancel button and the system Close both lead here, and the flag makes the undo run once.
    if (closed_) return;
    closed_ = true;
    for (auto& page : pages) {
        WEventData d;
        page->CallEventHandler(WEventId::Cancel, d);
    }
}
