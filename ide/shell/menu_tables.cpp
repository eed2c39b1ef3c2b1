/*
 * Supplies the fixed command data of the main window: the menu tree, two accelerator tables and
 * the toolbar rows. Command ids tie them together: Ctrl+M, toolbar button 122 and the Make item of
 * the Build menu all lead to 1067, so one handler bound to that id serves all three. Small node
 * builders assemble the tree, and each public function builds its table on its first call and then
 * hands out the same const object. State that changes while the program runs is not kept here. A
 * changed id must be changed in each table and wherever a handler is bound to it.
 */
#include "ide/shell/menu_tables.h"

#include "platform/ui/types.h"

namespace shell {

namespace {

// Makes a command entry; popup stays false and children stays empty. The id must not be 0, because
// a node with id 0 and no caption counts as a separator. That is why the board placeholder can
// have an empty caption and still be an item: its id is 65535. Hint and flags may be left out, as
// for Next Error (1060), which has no hint and no flags.
MenuNode item(int id, const char* caption, const char* hint = "", unsigned flags = 0) {
    MenuNode n;
    n.id = id;
    n.caption = caption;
    n.hint = hint;
    // The starting state only: MF_GRAYED for Locals view (1086), MF_CHECKED for Autoload project
    // (1139). A later change cannot be stored here, because the finished tree is handed out as
    // const.
    n.flags = flags;
    return n;
}
// A default node has id 0, no caption and popup false, the three things IsSeparator() tests.
// Separators carry no id, yet the numbering skips a value where one stands: Close is 1004, Save is
// 1006, and the line between them accounts for 1005. Such a gap is not a lost command.
MenuNode separator() { return MenuNode(); }
// Makes a submenu, either on the bar or nested as Print is inside Edit. The id stays 0, so a popup
// is looked up by its caption and has no command of its own. The hint comes last because only the
// two nested popups give one.
MenuNode popup(const char* caption, std::vector<MenuNode> children, const char* hint = "") {
    MenuNode n;
    n.caption = caption;
    n.hint = hint;
    // The parameter is a copy that belongs to this function, so it can be moved into the node,
    // which saves copying the whole subtree once more.
    n.children = std::move(children);
    // Set even when the list of children is empty, so that a popup to be filled at run time is
    // still told from an item. IsSeparator() reads the flag too, so a popup never counts as a
    // separator, whatever its caption.
    n.popup = true;
    return n;
}

// Lists the popups in bar order, each with its entries in menu order. Captions are also keys: the
// code for the recently used lists asks the frame for "&Project" and "&Edit", so those strings,
// ampersand included, must change in both places or not at all. Ids need not be unique: 1020
// stands under Project and under Debug, and both items mean the same command.
std::vector<MenuNode> buildTree() {
    // The elements of a braced list are const, so each level copies its nodes, with their
    // subtrees, into the vector that holds them. MainMenuTree() pays that cost once by keeping the
    // result; use it rather than calling this function again.
    return {
        popup("&Project", {item(1001, "&New", "Create a new project"),
                           item(1002, "&Open...", "Open a project"),
                           item(1003, "&Previous", "Open previously opened project"),
                           item(1004, "&Close", "Close open project"),
                           separator(),
                           item(1006, "&Save", "Save changes to project"),
                           item(1007, "Save &as...", "Save project to a new name"),
                           separator(),
                           item(1009, "&Import...", "Import source names from text file"),
                           item(1010, "&Export", "Export project file names to ASCII file"),
                           separator(),
                           item(1012, "Add file", "Add file from project"),
                           item(1013, "Delete file", "Delete file from project"),
                           item(1014, "Rename file", "Rename file in project"),
                           item(1015, "Options", "View or change source file options"),
                           popup(kBoardMenuCaption, {item(kBoardPlaceholder, "")},
                                 "Select Rabbit 4000/5000 module"),
                           separator(),
                           item(1018, "&Todo", "Open a TO DO list for project"),
                           item(1019, "Open &MAP File", "Open MAP file for linked projects"),
                           item(1020, "Open &terminal window", "Open serial terminal window"),
                           separator(),
                           item(1022, "E&xit", "Exit Tarnwick IDE")}),
        popup("&File", {item(1024, "&New", "Create a new text file"),
                        item(1025, "&Open", "Open a text file"), separator(),
                        item(1027, "Fi&nd in files", "Find text in multiple files"), separator(),
                        item(1029, "&Save", "Save changes to text file"),
                        item(1030, "Save &As...", "Save text file with a new name"),
                        item(1031, "Save a&ll", "Save all edited files")}),
        popup("&Edit",
              {item(1033, "Und&o", "Undo most recent editing changes"),
               item(1034, "R&edo", "Redo last undo"),
               separator(),
               item(1036, "Cu&t", "Cut selection to clipboard"),
               item(1037, "&Copy", "Copy selection to clipboard"),
               item(1038, "&Paste", "Paste text from clipboard"),
               item(1039, "&Delete", "Delete selected text"),
               separator(),
               item(1041, "Select &All", "Select entire text file"),
               separator(),
               item(1043, "I&nsert file"),
               separator(),
               item(1045, "&Find", "Find text in file"),
               item(1046, "&Replace", "Open find and replace dialog"),
               separator(),
               item(1048, "&Indent", "Indent line or block"),
               item(1049, "&Unindent", "Unindent line or block"),
               separator(),
               item(1051, "&Go to line...", "Go to a specific line in text file"),
               separator(),
               item(1053, "Font&...", "Change font for editors"),
               popup("&Print",
                     {item(1055, "&Print", "Print source file"),
                      item(1056, "Page setup", "Change the properties of the printed page"),
                      item(1057, "Printer setup", "Change the default printer or its properties")},
                     "Show the print menu")}),
        popup("&Build",
              {item(1059, "View messages", "Open message window"),
               item(1060, "Ne&xt Error"),
               item(1061, "Pre&v Error"),
               separator(),
               item(1063, "Compile/Assemble", "Compile file"),
               separator(),
               item(1065, "S&elect model", "Select/define model"),
               separator(),
               item(1067, "&Make", "Make the current model"),
               item(1068, "M&ake without load", "Make the current model without loading"),
               item(1069, "Make all models", "Make all models in project"),
               separator(),
               item(1071, "&Build", "Compile and assemble all files in current model"),
               item(1072, "Build all models", "Compile and assemble all files in all models"),
               separator(),
               item(1074, "Locate Modules", "Open module and segment locator dialog"),
               item(1075, "Run &linker", "Run linker"),
               item(1076, "Run Librarian", "Run librarian"),
               separator(),
               item(1078, "&Clear messages", "Clear messages from message window"),
               item(1079, "&Clean OBJs", "Delete OBJs for current model"),
               item(1080, "Clean all models OBJs", "Delete OBJs for all models")}),
        popup("&Debug",
              {item(1082, "&Assembly view", "Open assembly view"),
               item(1083, "&Breakpoints view", "Open view showing set breakpoints"),
               item(1084, "&Data view", "Open data view"),
               item(1085, "Additional &Data view", "Open additional data views"),
               item(1086, "&Locals view", "Open function locals view", MF_GRAYED),
               item(1087, "&Register view", "Open register view"),
               item(1088, "&Printf view", "Open debug I/O view"),
               item(1089, "Pr&ogram view", "Open details view of loaded program"),
               item(1090, "&Stack view", "Open stack view"),
               // Where start-up moves the Project menu's terminal item while the debugger is
               // available.
               item(1020, "&Terminal view", "Open serial terminal window"),
               item(1091, "&Watch view", "Open watch view"), item(1092, "&IO view", "Open IO view"),
               item(1093, "&Minimize debug views", "Minimize/Restore debug windows"), separator(),
               item(1095, "&Run", "Run program"), item(1096, "Stop", "Stop program"),
               item(1097, "Run to address", "Run to a specified address"),
               item(1098, "&Step into", "Run one C or Asm statement into calls"),
               item(1099, "Step &over", "Run one C or Asm statement over calls"),
               item(1100, "&Run to cursor", "Run to cursor"),
               item(1101, "Run to C function &end", "Run to end of C function"),
               item(1102, "Run to C function &caller", "Run to C function caller"), separator(),
               item(1104, "Reset program", "Reset program to run from start"),
               item(1105, "Stop debugging", "Stop debugging and unload"),
               item(1106, "&Load program", "Load a program to debug"),
               item(1107, "Load debug info", "Load debug info only to debug"),
               item(1108, "Unload program", "Unload a program"),
               item(1109, "&Flash program", "Write program to flash"),
               item(1110, "Run flash program", "Run program in flash"), separator(),
               item(1112, "Toggle breakpoint", "Toggle breakpoint at cursor"),
               item(1113, "Clear breakpoints in file", "Clear breakpoints in current file"),
               item(1114, "Clear all breakpoints", "Clear all breakpoints"), separator(),
               item(1116, "Reset processor", "Reset processor"),
               item(1117, "Connect to system", "Attempt to connect to system"),
               item(1118, "Disconnect system", "Disconnect - free COM port for another program",
                    MF_GRAYED)}),
        popup("&Glimmer",
              {item(1120, "&Hardware breakpoints...", "Open hardware breakpoints dialog"),
               separator(),
               item(1122, "&Emulation RAM mapping...", "Open Emulation RAM mapping dialog"),
               item(1123, "&Address Monitor mapping..", "Open address monitor mapping dialog"),
               separator(),
               item(1125, "&Reset target", "Reset target hardware (but not the Glimmer)"),
               separator(), item(1127, "&Options...", "Open Glimmer emulator options")}),
        popup(
            "&Options",
            {item(1129, "&Assembler Options...", "Open global assembler options dialog"),
             item(1130, "&Compiler Options...", "Open global C compiler options dialog"),
             item(1131, "&Linker Options...", "Open linker options dialog"),
             item(1132, "L&ibrarian Options...", "Open librarian options dialog"), separator(),
             item(1134, "&Debug Options...", "Open Debugger options dialog"), separator(),
             item(1136, "&Editor Options...", "Open editor dialog box"),
             item(1137, "Ext. Editor Options...", "Open external editor dialog box"), separator(),
             item(1139, "Autoload project", "Automatically load on startup last project loaded",
                  MF_CHECKED),
             item(1140, "Autosave project", "Autosave project when modified"),
             item(1141, "Open multiple Orvanes", "Allow opening more than one Orvane application"),
             separator(), item(1143, "Clear project MRU", "Clear project most recently used list"),
             item(1144, "Clear edit MRU", "Clear edit most recently used list")}),
        popup("&Window",
              {item(1155, "&Cascade", "Cascade open windows"),
               item(1156, "Tile &Horizontal", "Tile open windows horizontally"),
               item(1157, "Tile &Vertical", "Tile open windows vertically"),
               item(1158, "&Arrange Icons", "Arrange minimized window icons"), separator(),
               item(1160, "&Next", "Select next window in list"),
               item(1161, "&Previous", "Select previous window in list"), separator(),
               item(1163, "C&lose Editors", "Close any open editor windows", MF_GRAYED),
               item(1164, "Close Inactive &Editors", "Close all but the focused editor")}),
        popup("&Help",
              {item(1166, "Help", "Open Orvane User's Manual"),
               item(1167, "Help on help", "Get help on the help system"), separator(),
               item(1169, "Dunmark180 User's Manual", "Open Dunmark180 User's Manual"),
               item(1170, "Rabbit Instruction Help", "Open help for Rabbit instructions"),
               item(1171, "DunmarkRabbit User's Manual", "Open DunmarkRabbit User's Manual"),
               item(1172, "DunmarkADZ80 User's Manual", "Open DunmarkADZ80 User's Manual"),
               item(1173, "Pelcor180 User's Manual", "Open Pelcor180 User's Manual"),
               item(1174, "PelcorRabbit User's Manual", "Open PelcorRabbit User's Manual"),
               item(1175, "PelcorADZ80 User's Manual", "Open PelcorADZ80 User's Manual"),
               item(1176, "Pelcor8085 User's Manual", "Open Pelcor8085 User's Manual"),
               item(1177, "Brantel User's Manual", "Show Brantel User's Manual"),
               item(1178, "Pomel and Vantry User's Manual", "Show Pomel and Vantry User's Manual"),
               item(1179, "Hollin User's Manual", "Show Hollin User's Manual"),
               item(1180, "Glimmer User's Manual", "Show Glimmer emulator User's Manual"),
               item(1181, "Debugger User's Manual", "Show Debugger User's Manual"),
               item(1182, "Halvek API Library", "Show HalvekAPI User's Manual"), separator(),
               item(1185, "&About", "Open about box and version information")}),
    };
}

// Modifier bits, joined with |: C | S is Ctrl+Shift, and 0 in a table means the key alone. F9
// shows the pattern: with 0 it runs the program (1095), with A it stops it (1096), with S it runs
// to an address (1097). Do not confuse them with the quoted letters, which are keys: {'C', C,
// 1037} is Ctrl+C.
constexpr unsigned C = FCONTROL, S = FSHIFT, A = FALT;

}  // namespace

// The reference stays valid until static objects are destroyed at exit, so callers may keep it and
// pointers to its nodes. They see the starting layout only: entries added to a live menu later,
// such as the recently used projects, do not appear here.
const std::vector<MenuNode>& MainMenuTree() {
    // The language runs this initialiser once, even if two threads make the first call together.
    static const std::vector<MenuNode> tree = buildTree();
    return tree;
}

// Each entry is a key, its modifier bits and the command id. One key can serve several commands
// through its modifiers: Ctrl+F5 loads a program (1106), Shift+F5 loads debug info (1107),
// Ctrl+Shift+F5 unloads (1108), Alt+F5 writes flash (1109) and Alt+Shift+F5 runs from flash
// (1110). Each id in this table is also a menu item, so keep the two in step. Position decides
// between entries with the same key and modifiers, so the table must not be sorted.
const std::vector<WAcceleratorEntry>& MainAccelerators() {
    // In the resource's order. Ctrl+A is listed twice; the first ("Select All") takes effect.
    static const std::vector<WAcceleratorEntry> table = {
        {'S', C, 1006},       {'T', C | S, 1020}, {VK_F4, A, 1022},       {'O', C, 1025},
        {'F', C | S, 1027},   {'Z', C, 1033},     {'Y', C, 1034},         {'X', C, 1036},
        {'C', C, 1037},       {'V', C, 1038},     {'A', C, 1041},         {'F', C, 1045},
        {'R', C, 1046},       {'I', C, 1048},     {'U', C, 1049},         {'G', C, 1051},
        {'P', C, 1055},       {'M', C | S, 1059}, {VK_F8, A, 1060},       {VK_F7, A, 1061},
        {'M', C, 1067},       {'M', C | A, 1068}, {'A', C, 1069},         {'A', C | S, 1082},
        {'B', C | S, 1083},   {'D', C | S, 1084}, {'D', C | A | S, 1085}, {'L', C | S, 1086},
        {'R', C | S, 1087},   {'P', C | S, 1088}, {'O', C | S, 1089},     {'S', C | S, 1090},
        {'W', C | S, 1091},   {'I', C | S, 1092}, {VK_F9, 0, 1095},       {VK_F9, A, 1096},
        {VK_F9, S, 1097},     {VK_F7, 0, 1098},   {VK_F8, 0, 1099},       {VK_F4, 0, 1100},
        {VK_F2, C, 1104},     {VK_F6, 0, 1105},   {VK_F5, C, 1106},       {VK_F5, S, 1107},
        {VK_F5, C | S, 1108}, {VK_F5, A, 1109},   {VK_F5, A | S, 1110},   {VK_F2, 0, 1112},
        {VK_F2, S, 1113},     {VK_F2, A, 1114},   {VK_F12, 0, 1117},      {VK_F12, S, 1118},
        {VK_F2, C | S, 1120}, {VK_F6, C, 1160},   {VK_F6, C | S, 1161},
    };
    return table;
}

// Five more keys, kept apart from the main table. None of their key and modifier pairs occurs
// there, so adding them leaves the existing shortcuts as they are: Alt+C compiles (1063) while
// Ctrl+C still copies (1037). Check a new pair against both tables.
const std::vector<WAcceleratorEntry>& StartUpAccelerators() {
    // kTrackSourceCommand is 20000, far above 1185, the highest command id in the menu tree, so it
    // cannot be taken for a menu item. The other four entries repeat ids of menu items.
    static const std::vector<WAcceleratorEntry> table = {
        {'H', C, kTrackSourceCommand}, {'C', A, 1063}, {'L', A, 1003},
        {VK_DELETE, 0, 1039},          {'Z', A, 1093},
    };
    return table;
}

// Handles count up from 100 without a gap, so a handle minus 100 is the row's index: 118, which
// writes the program to flash, is row 18. Other code names buttons by handle, as OnUpdateMenus()
// does when it enables 118. A row put in the middle shifts the handles after it, and such numbers
// have to follow.
const std::vector<ToolbarEntry>& ToolbarTable() {
    // A button without a fourth value has clicks 0 and depends on a handler of its own, as 111,
    // Link project, does. An empty tool tip is what makes a separator, so a button must have one.
    // Separators use up handles as well: 103 stands between Save and Open file.
    static const std::vector<ToolbarEntry> table = {
        {100, "Create new project", "project-new", 1001},
        {101, "Open project", "project-open", 1002},
        {102, "Save project changes", "project-save", 1006},
        {103, ""},
        {104, "Open file", "file-open", 1025},
        {105, "Open include files for source file", "include-open"},
        {106, ""},
        {107, "Assemble file", "assemble"},
        {108, "Compile file", "compile"},
        {109, ""},
        {110, "Locate modules and segments", "locate", 1074},
        {111, "Link project", "link"},
        {112, ""},
        {113, "Open project to-do file", "todo", 1018},
        {114, "Open MAP file", "map-open", 1019},
        {115, ""},
        {116, "Connect to target", "connect", 1117},
        {117, "Load and debug program", "load-debug", 1106},
        {118, "Write program to flash", "flash", 1109},
        {119, ""},
        {120, "Select or define a project model", "model"},
        {121, ""},
        {122, "Make current model", "make", 1067},
        {123, "Make current model - don't load", "make-noload", 1068},
        {124, "Make all models", "make-all", 1069},
        {125, ""},
        {126, "Launch RAVEL (Use Ctrl to change)", "ext-debugger"},
        {127, ""},
    };
    return table;
}

}  // namespace shell
