// The smaller commands over the list of project files: the popup items that fit the selection,
// importing and exporting file lists, and following the editors' files.
#include "ide/project/project.h"
#include "ide/project/project_paths.h"
#include "ide/project/up_to_date.h"

#include "platform/base/file_io.h"
#include "platform/base/file_system.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace project {

namespace {

// A line feed is not listed because getline has already removed it, while a carriage return is,
// since a file with CRLF line ends leaves one at the end of the line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trimmed(const std::string& line) {
    std::size_t begin = 0;
    // Both scans stop when begin meets end, so a line of blanks gives an empty string.
    std::size_t end = line.size();
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

}  // namespace

// The first character decides whether the line holds a name at all, then the name is cut at the
// first character that cannot belong to it. "  src/main.c ; start" gives "src/main.c", and ";
// note" gives nothing because a semicolon cannot start a name.
std::string importedName(const std::string& rawLine) {
    const std::string line = trimmed(rawLine);
    if (line.empty()) return {};
    const unsigned char first = static_cast<unsigned char>(line[0]);
    // Our folders are separated by '/', so it starts a name as the Windows root did.
    if (!std::isalnum(first) && first != '\\' && first != '/' && first != '"' && first != '.')
        return {};
    // Quotes allow a name with blanks in it. Without a closing quote the rest of the line is the
    // name, and an empty pair of quotes gives an empty name, which the import skips.
    if (first == '"') {
        const std::size_t close = line.find('"', 1);
        return close == std::string::npos ? line.substr(1) : line.substr(1, close - 1);
    }
    // A colon ends the name only from index 2 on, so that a drive letter survives: "C:\a\b.c:12"
    // gives "C:\a\b.c".
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c)) ||
            std::string_view("*?\"<>|;").find(c) != std::string_view::npos || (c == ':' && i >= 2))
            return line.substr(0, i);
    }
    return line;
}

bool ProjectForm::PopupState::Enabled(int command) const {
    return std::find(disabled.begin(), disabled.end(), command) == disabled.end();
}

// Rebuilds the whole state from the selection, so nothing of the previous popup is left over. The
// listed commands all start disabled and the branch for the item's group enables those that fit;
// Delete is decided separately, by the record alone.
void ProjectForm::UpdatePopupState() {
    popup = PopupState{};
    ProjectItem* item = selectedItem;
    popup.contextItem = item;
    FDX* record = item ? item->record.get() : nullptr;
    auto& disabled = popup.disabled;
    if (record == nullptr || record->fixed) disabled.push_back(kPopupDelete);
    for (int command :
         {kPopupRename, kPopupOptions, kPopupCompile, kPopupIncludes, kPopupOpen, kPopupOpenInIde,
          kPopupListFile, kPopupMarkRemake, kPopupToObj, kPopupToC, kPopupToAsm})
        disabled.push_back(command);
    // Removes a command from the disabled list, which is what Enabled searches; a command absent
    // from it does no harm.
    auto enable = [&disabled](std::initializer_list<int> commands) {
        for (int command : commands)
            disabled.erase(std::remove(disabled.begin(), disabled.end(), command), disabled.end());
    };

    ProjectGroup* group = item ? GroupOf(item) : selectedGroup;
    // With no group, or with the program group, the commands act as they do for the C group, so
    // contextGroup is not null.
    if (group == nullptr || group == &programGroup) group = &cGroup;
    popup.contextGroup = group;

    if (record != nullptr && group == &asmGroup) {
        popup.asmSelected = true;
        popup.compileCaption = "&Assemble file\tAlt+A";
        enable({kPopupOptions, kPopupCompile, kPopupIncludes, kPopupOpen, kPopupOpenInIde,
                kPopupRename, kPopupMarkRemake, kPopupToObj});
        // The listing is looked for where the assembler output goes: the current model's folder if
        // there are models, otherwise the record's own. For the item "src/boot.asm" and the folder
        // "out" that is "out/boot.lst".
        const std::string folder = HasModel() ? models[currentModel].asmOutPath : record->outPath;
        popup.listFile = withExtensionOf(
            joinFolder(folder, std::filesystem::path(item->text).filename().string()), "lst");
        // The command stays disabled until a listing exists on disk.
        if (platform::isRegularFile(popup.listFile)) enable({kPopupListFile});
    } else if (record != nullptr && group == &cGroup) {
        popup.compileCaption = "&Compile file\tAlt+C";
        enable({kPopupOptions, kPopupCompile, kPopupIncludes, kPopupOpen, kPopupOpenInIde,
                kPopupRename, kPopupMarkRemake, kPopupToObj});
    } else if (record != nullptr && group == &libGroup) {
        enable({kPopupRename});
        if (record->kind == kObjectFile) enable({kPopupToC, kPopupToAsm});
    }
    if (host) {
        // The toolbar follows the record's kind, not its group: 1 for an assembler source, 2 for a
        // C source, 0 for other kinds or no record.
        const int kind = record == nullptr            ? 0
                         : record->kind == kAsmSource ? 1
                         : record->kind == kCSource   ? 2
                                                      : 0;
        host->UpdateToolbar(kind);
    }
}

// Adds the files named in a text file, one name per line. Lines without a name and names that
// match no file are passed over silently.
void ProjectForm::ImportFileList(const std::string& path) {
    std::string data;
    if (platform::readWholeFile(path, data) == platform::ReadResult::Ok) {
        std::istringstream in(data);
        std::string line;
        while (std::getline(in, line)) {
            const std::string name = importedName(line);
            if (name.empty()) continue;
            std::string file;
            // The name as written wins, then the same name with .c, then with .asm. For "util"
            // with both util.c and util.asm present, util.c is added.
            for (const std::string& candidate :
                 {name, withExtensionOf(name, "c"), withExtensionOf(name, "asm")})
                if (platform::isRegularFile(candidate)) {
                    file = candidate;
                    break;
                }
            if (file.empty()) continue;
            // A true result from AddFile ends the import; files added before it stay in the
            // project.
            if (AddFile(file, nullptr, autoLocate, false, -1)) break;
        }
    }
    // Reached even when the list could not be read, so the check starts and mergeDuplicates is
    // reset either way.
    StartUpToDateCheck(false, false, false);
    mergeDuplicates = false;
}

void ProjectForm::ExportNames() {
    if (host == nullptr) return;
    ProjectHost::ExportChoice choice;
    choice.path = withExtensionOf(projectPath, "exp");
    choice.libObjFiles = linked;
    // If the file cannot be opened the dialog is asked again with the same choice object; only
    // cancelling or a successful open leaves the loop.
    while (host->AskExport(choice)) {
        platform::removeFile(choice.path);
        std::ofstream out(choice.path, std::ios::binary | std::ios::trunc);
        if (!out) {
            Message(ProjectHost::kError, "Problem",
                    Format("Cannot create or write to file \"%s\"", choice.path));
            continue;
        }
        // The quotes let importedName read back paths that contain blanks.
        auto line = [&out](const std::string& text) { out << '"' << text << "\"\r\n"; };
        if (choice.projectFile) line(platform::fullPath(projectPath));
        const std::pair<ProjectGroup*, bool> groups[] = {{&asmGroup, choice.asmFiles},
                                                         {&cGroup, choice.cFiles},
                                                         {&libGroup, choice.libObjFiles}};
        for (const auto& [group, wanted] : groups)
            if (wanted)
                for (const ProjectItem& item : group->items) line(platform::fullPath(item.text));
        // Closing flushes the buffered text, so the stream is tested afterwards to catch a failed
        // write as well.
        out.close();
        if (!out)
            Message(ProjectHost::kError, "Problem",
                    Format("Cannot create or write to file \"%s\"", choice.path));
        return;
    }
}

bool ProjectForm::LocateEditorFile(const std::string& path) {
    ProjectItem* item = FindItem(path);
    if (item == nullptr) return false;
    SelectItem(item);
    if (host) host->RefreshProperties(false);
    return true;
}

// A saved file that is a project item is selected and marked for building; for other files the
// selection is put back and a check is started.
void ProjectForm::OnSourceSaved(const std::string& path) {
    ProjectItem* const oldItem = selectedItem;
    ProjectGroup* const oldGroup = selectedGroup;
    const bool oldRoot = rootSelected;
    if (oldItem != nullptr || oldGroup != nullptr) SelectRoot();
    ProjectItem* item = FindItem(path);
    if (item != nullptr && item->record) {
        SelectItem(item);
        if (host) host->UpdateItemColumns(*item);
        FDX& record = *item->record;
        // Saved twice before the next check, the item still counts once.
        if (!record.needsBuild) ++(record.kind == kAsmSource ? asmToBuild : cToBuild);
        // Set after the counter test above, which relies on the old value.
        record.needsBuild = true;
        item->image = kImageNeedsBuild;
    } else {
        // The three fields describe one selection and are restored together, undoing the
        // SelectRoot call above.
        selectedItem = oldItem;
        selectedGroup = oldGroup;
        rootSelected = oldRoot;
        // The saved file may be a header that project sources include.
        StartUpToDateCheck(false, true, false);
    }
    UpdateStatus();
    if (host) host->StatusChanged();
}

}  // namespace project
