// The session file beside the project: the selected model, the open editors and the debugger's
// sections, which the debugger's own readers and writers fill.
#include "ide/project/project.h"

#include "platform/base/file_io.h"
#include "platform/base/file_system.h"
#include "platform/base/text_store_files.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace project {

namespace {

bool getLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void writeLine(std::ostream& out, const std::string& text) { out << text << "\r\n"; }

// The extension is passed without its dot, which replace_extension adds: "/w/app.prj" with "prs"
// gives "/w/app.prs".
std::string sessionPath(const std::string& path, const char* extension) {
    std::filesystem::path p(path);
    p.replace_extension(extension);
    return p.string();
}

}  // namespace

void ProjectForm::WriteSession() {
    // A refused project leaves its session as it was, for the backup that may replace it.
    if (readRefused) return;
    const std::string path = sessionPath(projectPath, "prs");
    // The whole text is built in memory first, so the file writer gets it in one piece after the
    // host has added its sections.
    std::ostringstream out;
    WriteComment(out);
    writeLine(out, "@begin");
    writeLine(out, "@model");
    writeLine(out, std::to_string(currentModel));
    if (host != nullptr) {
        for (const auto& editor : host->OpenEditors()) {
            writeLine(out, "@open");
            writeLine(out, editor.path);
            writeLine(out, std::to_string(editor.optionWord));
            // The column is stored counted from 1 and ReadSession takes the 1 off again: column 4
            // is written as "5". The order of these six lines must match the reads there, since
            // the values carry no names.
            writeLine(out, std::to_string(editor.column + 1));
            writeLine(out, std::to_string(editor.line));
            writeLine(out, std::to_string(editor.firstColumn));
            writeLine(out, std::to_string(editor.firstLine));
        }
        host->WriteSessionSections(out);
    }
    writeLine(out, "@end");
    const std::string text = out.str();
    platform::SafeFileWriter writer;
    // The steps stop at the first failure, so commit is reached only after a complete write, and
    // any of the three failing gives the same message.
    if (!writer.begin(path) || !writer.write(text.data(), text.size()) || !writer.commit())
        Message(ProjectHost::kError, "Problem",
                Format("Cannot create or write to file \"%s\"", path));
}

void ProjectForm::ReadSession(const std::string& projectOrProgram) {
    const std::string path = sessionPath(projectOrProgram, "prs");
    const std::string old = sessionPath(projectOrProgram, "prjs");
    // A session found under "prjs" is moved to the "prs" name first, because only that name is
    // read below.
    if (platform::isRegularFile(old)) platform::renamePath(old, path);
    std::string data;
    if (platform::readWholeFile(path, data) != platform::ReadResult::Ok) return;
    std::istringstream in(data);
    std::string line;
    // Lines before the first one starting with '@', such as the comment block that WriteSession
    // puts on top, are passed over. A file without such a line changes nothing.
    do {
        if (!getLine(in, line)) return;
    } while (line.empty() || line[0] != '@');

    auto number = [&in]() {
        std::string text;
        getLine(in, text);
        return std::strtoll(text.c_str(), nullptr, 10);
    };
    std::string lastEditor;
    // Counts the open "@begin" levels. The loop tests it after each entry, so the outer "@end"
    // brings it back to 0 and stops the reading; lines that match no entry are ignored.
    int depth = 0;
    do {
        if (line == "@begin") {
            ++depth;
        } else if (line == "@end") {
            --depth;
        } else if (line == "@model") {
            std::string text;
            getLine(in, text);
            // At most six characters count: "12345678" is read as 123456, which keeps the value
            // well inside 32 bits.
            if (text.size() > 6) text.resize(6);
            currentModel = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
        } else if (line == "@open") {
            ProjectHost::EditorState editor;
            getLine(in, editor.path);
            std::string option;
            getLine(in, option);
            editor.optionWord =
                static_cast<std::uint32_t>(std::strtoul(option.c_str(), nullptr, 10));
            // Numbers out of an int's range are taken as the nearest one, never wrapped.
            auto column = [&number]() {
                return static_cast<int>(std::clamp<long long>(number(), INT_MIN, INT_MAX));
            };
            // A stored 5 becomes column 4; zero, a negative number or unreadable text becomes
            // column 0. Raising to 1 before subtracting also keeps INT_MIN from overflowing.
            editor.column = std::max(column(), 1) - 1;
            editor.line = number();
            editor.firstColumn = std::max(column(), 0);
            editor.firstLine = number();
            // All six values have been read by now, so an editor that is not restored still leaves
            // the stream at the next entry.
            if (host != nullptr && platform::isRegularFile(editor.path) &&
                host->RestoreEditor(editor))
                lastEditor = editor.path;
        } else if (line.rfind("@begin ", 0) == 0) {
            if (host != nullptr && host->ReadSessionSection(line, in)) {
                // A section that was read adds a level, which its own "@end" takes off in this
                // loop. In the other branch the skipping consumes that "@end", so the depth must
                // stay as it is.
                ++depth;
            } else {
                // Nobody reads it here (no debugger, or not its target): its lines are passed
                // over, so that none of them is taken for an entry.
                std::string skipped;
                while (getLine(in, skipped) && skipped != "@end") {}
            }
        }
        if (!getLine(in, line)) break;
    } while (depth != 0);
    // Of the editors that were really restored, the last one decides the selected item; if the
    // project has no item for its path, the selection stays.
    if (!lastEditor.empty()) {
        if (ProjectItem* item = FindItem(lastEditor)) selectedItem = item;
    }
}

}  // namespace project
