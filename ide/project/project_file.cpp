// The project file: its frame, the order of its sections, the backup, and the reader that
// refuses a file it cannot take whole.
#include "ide/project/project.h"

#include "common/profile.h"
#include "ide/project/ide_settings.h"

#include "platform/base/file_io.h"
#include "platform/base/file_system.h"
#include "platform/base/settings_store.h"
#include "platform/base/text_store_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace project {

namespace {

// Writes a project as a text file of "@" sections and reads it back. Saving stores the session
// first, builds the whole text in memory and only then replaces the file, keeping the old one as
// backup. Reading empties the project, follows the nesting with a depth counter and hands the
// stream to the reader of each section, then restores the session and checks the model index and
// the start-up module. A file that cannot be taken whole sets readRefused, and WriteProject then
// asks for a path instead of writing over it.
const char* const kCommentBlock[] = {";", "; Tarnwick Orvane project file.",
                                     "; Created by the Tarnwick Orvane.",
                                     "; DO NOT MODIFY THIS FILE!", ";"};

// Takes lines ending in LF or CR LF; the CR goes before the length is cut. Text past the limit is
// dropped, not left for the next call: with limit 6, "1234567" gives "123456" and the next call
// starts on the following line.
bool getLine(std::istream& in, std::string& line, std::size_t limit) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limit) line.resize(limit);
    return true;
}

void writeLine(std::ostream& out, const std::string& text) { out << text << "\r\n"; }

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Puts the same argument in place of each %s and copies other percent signs as they are. The
// argument is appended whole, so a %s inside a path is not expanded again.
std::string ProjectForm::Format(const char* format, const std::string& argument) {
    std::string text;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            text += argument;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

// Swaps the last character, so "demo.prj" gives "demo.pr~". The empty path returns early because
// back() needs at least one character.
std::string ProjectForm::BackupPath(const std::string& path) {
    if (path.empty()) return path;
    std::string backup = path;
    backup.back() = '~';
    return backup;
}

void ProjectForm::WriteComment(std::ostream& out) {
    for (const char* line : kCommentBlock) writeLine(out, line);
}

// An item without a record writes no block at all, as the reader refuses a file block that holds
// no options. The item name is refreshed from the item's text before the record is written.
bool ProjectForm::WriteFileItem(ProjectGroup&, ProjectItem& item, std::ostream& out) {
    if (!item.record) return true;
    writeLine(out, "@begin file");
    writeLine(out, item.text);
    item.record->itemName = item.text;
    item.record->Write(out, false);
    writeLine(out, "@end");
    return true;
}

// The order matters to ReadProject: the version comes first because later section readers are
// given it, and the project type comes before the models because reading it clears the model list.
void ProjectForm::WriteProjectTo(std::ostream& out) {
    WriteComment(out);
    writeLine(out, "@begin");
    writeLine(out, "@version");
    writeLine(out, FDX::GetFileVersion());
    writeLine(out, "@project type");
    writeLine(out, linked ? "1" : "0");
    writeLine(out, "@boardID");
    // Room enough for "0x", eight hexadecimal digits and the terminator, 11 characters. An ID of
    // 4608 is written as "0x1200", and the reader's base 0 accepts that form.
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(boardID));
    writeLine(out, id);
    for (int i = 0; i < models.size(); ++i) models[i].Write(out);
    asmDefaults.Write(out, true);
    cDefaults.Write(out, true);
    if (linked)
        linkOptions.Write(out);
    else
        libOptions.Write(out);
    WalkTree(
        [&](ProjectGroup& group, ProjectItem& item) { return WriteFileItem(group, item, out); });
    // The reader puts segments into the locate list and not into the tree, so they are written
    // from the list here.
    for (const auto& entry : linkOptions.locateList)
        if (entry && entry->kind == kSegment) entry->Write(out, false);
    writeLine(out, "@end");
}

// Returns true when the save was cancelled or failed, false otherwise.
bool ProjectForm::WriteProject() {
    if (projectName == "Untitled" || readRefused) return SaveAs();
    return writeProjectFile();
}

bool ProjectForm::writeProjectFile() {
    WriteSession();
    // The session is stored even then, but no project file is written, and that does not count as
    // a failure.
    if (programOnly) return false;
    std::ostringstream out;
    WriteProjectTo(out);
    const std::string text = out.str();
    // The previous file stays whole until the new one is on disk, and then becomes the backup.
    // Renaming over a file needs only the folder's permission: a file the user may not write is
    // refused as the editor refuses it. Every failure is told; the project stays modified.
    platform::SafeFileWriter writer;
    // The conditions run left to right and stop at the first failure, so commit is reached only
    // after the complete text has been written.
    if (platform::isReadOnlyFile(projectPath) || !writer.begin(projectPath) ||
        !writer.write(text.data(), text.size()) || !writer.commit(BackupPath(projectPath))) {
        Message(ProjectHost::kError, "Problem",
                Format("Cannot create or write to file \"%s\"", projectPath));
        return true;
    }
    modified = false;
    readRefused = false;
    return false;
}

// The extension is taken off before UpdateTitle, "demo.prj" becoming "demo". The file is then
// written directly, since WriteProject would ask for a path again while the name is "Untitled".
bool ProjectForm::SaveAs() {
    std::string path;
    if (host == nullptr || !host->AskSavePath("Save project as", path)) return true;
    std::filesystem::path chosen(path);
    chosen.replace_extension();
    UpdateTitle(chosen.string());
    // A path the user chose names the file to write, a refused one included.
    readRefused = false;
    StartUpToDateCheck(false, false, false);
    return writeProjectFile();
}

// Returns 1 so that ReadProject can pass the refusal straight on; the reason stays in readError.
int ProjectForm::refuseRead(const std::string& reason) {
    readError = reason;
    readRefused = true;
    modified = false;
    return 1;
}

// Returns 0 when the project was read, 1 when the file was refused and -1 when AddFile stopped the
// reading. The old project is cleared even if the file could not be opened, so a refusal does not
// bring it back.
int ProjectForm::ReadProject() {
    readError.clear();
    readRefused = false;
    std::string data;
    const bool opened = platform::readWholeFile(projectPath, data) == platform::ReadResult::Ok;
    // Loops over a copy of the list, so that the loop stays valid if DeleteItem takes entries out
    // of programFiles.
    for (ProjectItem* item : std::vector<ProjectItem*>(programFiles)) DeleteItem(item);
    modified = false;

    // The link step reads it: a missing key becomes 0.
    if (ideSettingInt("RunOptions", 2) == 2)
        ideSettings().SetInt("Settings", "RunOptions", 0, "WIN.INI");

    currentModel = -1;
    boardID = 0;
    for (ProjectGroup* group : Groups()) group->items.clear();
    selectedItem = nullptr;
    linkOptions.locateList.clear();
    models.clear();
    if (!opened) return refuseRead("the file cannot be read");

    std::istringstream in(data);
    std::string line;
    // Passes over the comment block and blank lines up to the first line that starts with "@".
    do {
        if (!getLine(in, line, 255)) return refuseRead("the file holds no \"@\" line");
    } while (line.empty() || line[0] != '@');
    if (line != "@begin") return refuseRead("the file does not begin with \"@begin\"");

    // The first pass below still sees the opening "@begin" and raises this to 1. A file block
    // takes it to 2 and its options to 3; two "@end" lines bring it back to 1, and the final one
    // to 0, which ends the loop.
    int depth = 0;
    bool fileOpen = false;
    std::string filePath;
    std::shared_ptr<FDX> fileRecord;
    std::string startupFile;
    bool versionRead = false;
    // After a section's reader the frame expects that section's "@end".
    std::string openSection;
    // Gives 0 outside a file block; inside one it records the refusal and gives 1, which the
    // caller returns.
    auto inFile = [&](const std::string& section) {
        return fileOpen ? refuseRead("\"" + section + "\" inside the block of \"" + filePath + "\"")
                        : 0;
    };
    // Reads the line after a keyword; at the end of the file the text is empty, which the number
    // conversions below turn into 0.
    auto value = [&](std::size_t limit) {
        std::string text;
        getLine(in, text, limit);
        return text;
    };

    do {
        if (!openSection.empty() && !line.empty() && line != "@end")
            return refuseRead("the section \"" + openSection + "\" does not end where it should");
        if (line.empty()) {
        } else if (line == "@begin file") {
            if (inFile(line)) return 1;
            filePath = value(511);
            fileRecord.reset();
            fileOpen = true;
            ++depth;
        } else if (line == "@asm options" || line == "@c options" || line == "@obj options" ||
                   line == "@lib options") {
            // A set fileRecord means that this block already has its options, so a second options
            // section is refused as well.
            if (!fileOpen || fileRecord)
                return refuseRead("\"" + line + "\" outside the block of a file");
            const FDXKind kind = line == "@asm options"   ? kAsmSource
                                 : line == "@c options"   ? kCSource
                                 : line == "@obj options" ? kObjectFile
                                                          : kLibraryFile;
            const bool source = kind == kAsmSource || kind == kCSource;
            fileRecord = std::make_shared<FDX>(source ? filePath : std::string(), kind);
            fileRecord->Read(in, fileVersion);
            openSection = line;
            ++depth;
        } else if (line == "@segment") {
            if (inFile(line)) return 1;
            auto segment = std::make_shared<FDX>("", kSegment);
            segment->Read(in, fileVersion);
            // An index of -1 marks a segment that cannot be placed. It is left out of the list,
            // but its "@end" is still to come, so the section is opened in both cases.
            if (segment->locationIndex == -1) {
                Message(ProjectHost::kError, "",
                        Format("Segment \"%s\" location index is bad or is in use.\n\nIt will be "
                               "removed in order to continue\nYou will need to redefine it.",
                               segment->segment));
                modified = true;
            } else {
                linkOptions.locateList.push_back(std::move(segment));
            }
            openSection = line;
            ++depth;
        } else if (line == "@end") {
            openSection.clear();
            // The first "@end" after the options inserts the item and clears fileOpen; the second,
            // which closes the block itself, only lowers the depth.
            if (fileOpen) {
                if (!fileRecord)
                    return refuseRead("the block of \"" + filePath + "\" holds no options");
                const bool source =
                    fileRecord->kind == kAsmSource || fileRecord->kind == kCSource;
                if (source && host != nullptr && !platform::isRegularFile(filePath)) {
                    // A missing source: the user keeps it, leaves it out or stops the reading
                    // (without anyone to ask it is kept).
                    if (AddFile(filePath, fileRecord, false, false, -1)) return -1;
                } else {
                    InsertItem(filePath, fileRecord);
                }
                // The search ignores case, so "Lib/CStart.c" matches; if several paths match, the
                // last one is examined after the reading.
                if (lowered(filePath).find("cstart") != std::string::npos) startupFile = filePath;
                fileOpen = false;
            }
            --depth;
        } else if (line == "@begin") {
            ++depth;
        } else if (line == "@brantel options") {
            if (inFile(line)) return 1;
            linkOptions.Read(in, fileVersion);
            if (linkOptions.shortNames) {
                Message(ProjectHost::kWarning, "Warning",
                        "Turning off DOS 8.3 files names for integrated debugger.  Please relink "
                        "project.");
                // Changed after reading, so the project is marked modified for the new setting to
                // be saved.
                linkOptions.shortNames = false;
                modified = true;
            }
            linkOptions.TVX_cb = true;
            openSection = line;
            ++depth;
        } else if (line == "@def asm options" || line == "@def c options") {
            if (inFile(line)) return 1;
            FDX& record = line == "@def asm options" ? asmDefaults : cDefaults;
            record.Read(in, fileVersion);
            // Whatever the file says, the C defaults come out of reading with this off.
            if (&record == &cDefaults) cDefaults.fastFloat = false;
            // Defaults are not placed themselves, so they hold no index in the locate list.
            record.locationIndex = -1;
            openSection = line;
            ++depth;
        } else if (line == "@pomel options") {
            if (inFile(line)) return 1;
            libOptions.Read(in);
            openSection = line;
            ++depth;
        } else if (line == "@model options") {
            if (inFile(line)) return 1;
            modelFDX model;
            model.Read(in, projectName);
            models.Append(model);
            openSection = line;
            ++depth;
        } else if (line == "@model") {
            // Only stored here, as the models may not have been read yet; the range is checked
            // after the loop.
            currentModel = static_cast<std::int32_t>(std::strtol(value(6).c_str(), nullptr, 10));
        } else if (line == "@boardID") {
            // The whole line: an ID given in decimal is written back in hexadecimal, which may
            // take more than the six characters of the decimal text.
            boardID = static_cast<std::uint32_t>(std::strtoul(value(255).c_str(), nullptr, 0));
        } else if (line == "@project type") {
            const std::string type = value(18);
            // Only a value starting with "0" makes a library project; an empty line counts as
            // linked.
            linked = type.empty() || type[0] != '0';
            models.clear();
        } else if (line == "@version") {
            const std::string text = value(18);
            char* end = nullptr;
            const long version = std::strtol(text.c_str(), &end, 10);
            // The whole text must be a number from 1 up to the version this program writes: "2x",
            // "0" and a newer version are refused before fileVersion changes.
            if (text.empty() || *end != '\0' || version < 1 ||
                version > std::atoi(FDX::GetFileVersion().c_str()))
                return refuseRead("unknown format version \"" + text + "\"");
            fileVersion = static_cast<int>(version);
            versionRead = true;
        } else if (line == "@begin watches" || line == "@begin IO" ||
                   line == "@begin Breakpoints") {
            // Sections that older project files held; the session file has them now.
            std::string skipped;
            // Takes the section's "@end" as well, so depth stays as it was.
            while (getLine(in, skipped, 255) && skipped != "@end") {}
        }
        // Running out of lines leaves depth above 0, which is refused below. Lines after the final
        // "@end" are not read, as the loop has ended by then.
        if (!getLine(in, line, 255)) break;
    } while (depth != 0);
    if (depth != 0) return refuseRead("the file ends before its final \"@end\"");
    // Every version wrote it first: without it the file is not a project (a session file).
    if (!versionRead) return refuseRead("the file names no \"@version\"");

    if (!noSessionWrite) ReadSession(projectPath);
    // Makes the index valid before the steps below: with 3 models, -1 or 3 becomes 0 and 2 stays;
    // with none it is -1.
    if (models.size() == 0) {
        currentModel = -1;
    } else if (currentModel < 0 || currentModel >= models.size()) {
        currentModel = 0;
    }
    CheckOutputFolders();
    if (linked && host != nullptr) host->SetProjectBoardID(boardID, workFolder);
    StartUpToDateCheck(false, false, false);

    // A start-up module of another generation crashes the debug kernel.
    if (!startupFile.empty() && platform::isRegularFile(startupFile)) {
        std::string first;
        std::string text;
        // The first line is enough, so up to 4096 bytes are read and any result but a failed open
        // is accepted.
        if (platform::readWholeFile(startupFile, text, 4096) != platform::ReadResult::CannotOpen) {
            std::istringstream startup(text);
            getLine(startup, first, 254);
        }
        std::string processor;
        if (auto file = platform::settingsFileForRoot(platform::kIdeRegistryRoot)) {
            platform::IniStore store(*file, platform::IniDialect::Settings);
            processor = store.get("Settings", "Processor").value_or("");
        }
        // A missing Processor setting leaves the text empty and so selects "1.70".
        const char* marker = processor == "Rabbit 4000" ? "4000" : "1.70";
        // An empty first line, as after a failed open, also brings the warning. It does not refuse
        // the project: the reading still returns 0.
        if (first.find(marker) == std::string::npos)
            Message(ProjectHost::kWarning, "cstart",
                    "The cstart in this project is not a cstart compatible with this version of "
                    "the Orvane.  Using it will crash the debug kernel or program.  Please use the "
                    "cstart that shipped with this version of the Orvane.");
    }
    return 0;
}

}  // namespace project
