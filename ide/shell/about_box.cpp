/*
 * Builds the About dialog and the data it shows. AboutBox::Create registers a handler for the
 * Create event and then runs the dialog from a template that is built once; the handler makes the
 * controls, sizes the columns with aboutColumnWidths and adds a list row for each AboutRow. Those
 * rows come from aboutRows, which looks up a fixed list of names in the program folder and asks
 * the libraries it finds for their version records. The opener has to set versionText and
 * programFolder before Create, because the handler reads them.
 */
#include "ide/shell/about_box.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "common/tree_view_multi_column.h"
#include "ide/project/tool_library.h"
#include "ide/shell/shell_resources.h"
#include "platform/base/process.h"

namespace shell {

namespace {

// The file name without case and blanks: "Tarnwick Editor" finds libTarnwickEditor.so.
std::string folded(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The base name of the library file in the folder that the listed name stands for, or empty.
std::string findLibrary(const std::string& folder, const std::string& listed) {
    // Both sides of the comparison are folded: "Tarnwick Editor" becomes "libtarnwickeditor.so",
    // which a file in other case still matches.
    const std::string wanted = "lib" + folded(listed) + ".so";
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (folded(name) != wanted || name.size() < 6) continue;
        // Cuts "lib" and ".so", three characters each, and keeps the file's own case: the 20
        // characters of "libTarnwickEditor.so" leave 14, "TarnwickEditor".
        return name.substr(3, name.size() - 6);
    }
    return {};
}

// Stops at size characters, so a text that fills its array without a closing zero is still read
// within bounds.
std::string field(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

}  // namespace

std::vector<AboutRow> aboutRows(const std::string& folder, const std::string& ideVersion,
                                const std::string& buildDate) {
    std::vector<AboutRow> rows{{"Tarnwick Orvane", "Tarnwick Orvane", ideVersion, buildDate}};
    // Adds a row and returns true if the library is found and answers; otherwise the rows stay as
    // they were. The row shows the listed name, not the file's base name.
    auto query = [&](const char* listed) {
        std::string base = findLibrary(folder, listed);
        if (base.empty()) return false;
        // Zeroed first, so a field that the query leaves alone reads as empty text.
        VersionRecord record{};
        if (!project::getModuleVersion(folder, base, &record)) return false;
        rows.push_back({listed, field(record.description, sizeof record.description),
                        field(record.versionText, sizeof record.versionText),
                        field(record.buildDate, sizeof record.buildDate)});
        return true;
    };
    query("Tarnwick Editor");
    query("Pelcor180");
    query("Pelcor8085");
    // The second name is asked only when the first gave no row, so at most one of the two is
    // listed. The DunmarkRabbit pair below works the same way.
    if (!query("PelcorRabbit")) query("Pelcor2000");
    query("PelcorRabbit4k");
    query("PelcorADZ80");
    query("PelcorHC08");
    query("Dunmark180");
    if (!query("DunmarkRabbit")) query("Dunmark2000");
    query("DunmarkRabbit4k");
    query("DunmarkADZ80");
    query("DunmarkHC08");
    query("Brantel");
    query("Pomel");
    query("RAVEL");
    query("Glimmer");
    return rows;
}

// Splits the width into sixths, three of them for the description, and takes 24 pixels off the
// last column. A list of 640 pixels gives u = 636 / 6 = 106 and the widths 106, 318, 106 and 82.
// The last width is above zero only from 154 pixels up.
std::array<int, 4> aboutColumnWidths(int listWidth) {
    int u = (listWidth - 4) / 6;
    return {u, 3 * u, u, u - 24};
}

std::string programBuildDate() {
    // The date is that of compiling this source file, so it moves on only when this file is
    // compiled again.
    std::string date = __DATE__;  // "Mar  8 2017": the day padded with a blank
    if (date.size() > 4 && date[4] == ' ') date[4] = '0';
    return date;
}

}  // namespace shell

namespace {

enum : int { kVer = 101, kTitle = 102, kVersionLabel = 103, kNotice = 104, kClose = 111 };

// The template is built and registered as "ID_AboutBox" on the first call; later calls return the
// same static object.
const WDialogTemplate& aboutTemplate() {
    static const WDialogTemplate t = [] {
        using K = WControlKind;
        WDialogTemplate d;
        d.caption = "About & Version Information";
        d.cx = 455;
        d.cy = 245;
        d.controls = {
            {K::TreeView, kVer, "", 15, 45, 425, 90},
            {K::Label, kTitle, "Tarnwick Integrated Development Environment.", 15, 10, 420, 15},
            {K::Label, kVersionLabel, "Version Information", 15, 30, 420, 10},
            {K::Label, kNotice, "", 10, 200, 435, 10},
            {K::CommandButton, kClose, "&Close", 395, 220, 50, 16, BS_DEFPUSHBUTTON | BS_CANCEL},
        };
        WResourceModule::Program().AddDialog("ID_AboutBox", d);
        return d;
    }();
    return t;
}

}  // namespace

bool AboutBox::Create(WWindow* parent) {
    SetName("AboutBox");
    // Registered before WDialog::Create is called below, so that the handler is in place when the
    // dialog is made.
    AddEventHandler(WEventId::Create, [this, parent](WEventData&) {
        auto* list = Own(std::make_unique<WTreeViewMultiColumn>());
        list->Create(this, kVer);
        list->SetName("ver");
        CreateControls();
        Center(parent);
        auto widths = shell::aboutColumnWidths(list->GetRectangle().w);
        const char* titles[] = {"Filename", "Description", "Version", "Build"};
        for (int i = 0; i < 4; ++i) list->AddColumn(titles[i], -1, widths[size_t(i)]);
        GetControl(kTitle)->SetFont(WFont::FromDescription("12.MS Sans Serif.Bold"));
        GetControl(kVersionLabel)->SetFont(WFont::FromDescription("10.MS Sans Serif.Bold"));
        GetControl(kNotice)->SetFont(WFont::FromDescription("11.MS Sans Serif.Bold"));
        GetControl(kNotice)->SetText(shell::kLegalNotice);
        GetControl(kNotice)->SetName("cr");
        GetControl(kClose)->SetName("cbClose");
        std::string folder = programFolder.empty() ? platform::programFolder() : programFolder;
        for (const auto& row : shell::aboutRows(folder, versionText, shell::programBuildDate())) {
            // Add sets the text of column 0; the other three columns are filled through the item
            // it returns.
            WTreeViewItem item = list->Add(row.file, nullptr, 0, -1, 0, TreeItemLast(), 0, 0, true);
            list->SetColumnText(item, 1, row.description);
            list->SetColumnText(item, 2, row.version);
            list->SetColumnText(item, 3, row.build);
        }
        // Makes a click handler that closes the box with the given result. The inner lambda holds
        // its own copy of result, so it stays valid after this handler has returned.
        auto end = [this](int result) {
            return [this, result](WEventData&) {
                Dismiss(result);
                return true;
            };
        };
        static_cast<WCommandButton*>(GetControl(kClose))->AddEventHandler(WEventId::Click, end(0));
        list->AddEventHandler(WEventId::LeftButtonDown, end(1));
        list->AddEventHandler(WEventId::DoubleClick, end(1));
        list->AddEventHandler(WEventId::RightButtonUp, [](WEventData&) { return true; });
        // Enter and Escape belong to the Close button; any other key in the list closes the box.
        list->AddEventHandler(WEventId::KeyDown, [this](WEventData& d) {
            if (d.wParam == VK_RETURN || d.wParam == VK_ESCAPE) return false;
            Dismiss(1);
            return true;
        });
        return false;
    });
    return WDialog::Create(parent, aboutTemplate());
}
