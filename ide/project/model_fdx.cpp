/*
 * Stores a build model as lines of text and turns it into command-line additions and output paths.
 * Write and Read must handle the fields in the same order, since the lines carry no field names.
 * ItemOutputPath chooses between an item's own folder and the one its model gives through
 * GetOutputPath.
 */
#include "ide/project/model_fdx.h"

#include "ide/project/record_lines.h"

#include <cstdlib>
#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>
#include <utility>

namespace project {

namespace {

using records::writeLine;
using records::writeList;


}  // namespace

void modelFDX::Write(std::ostream& stream, bool) const {
    writeLine(stream, "@model options");
    writeLine(stream, inactive ? "1" : "0");
    writeLine(stream, name);
    writeLine(stream, asmOutPath);
    writeList(stream, asmDefine_lb);
    writeLine(stream, cOutPath);
    writeList(stream, cDefine_lb);
    writeLine(stream, linkOutput);
    writeList(stream, rename_lb);
    writeLine(stream, "@end");
}

namespace {
std::string& processProjectName() {
    static std::string name;
    return name;
}
}  // namespace

const std::string& modelFDX::ProjectName() { return processProjectName(); }

void modelFDX::Read(std::istream& stream, const std::string& projectName) {
    // An empty name keeps the one set by an earlier read.
    if (!projectName.empty()) processProjectName() = projectName;
    records::LineReader in(stream, 254);
    inactive = records::FlagLine(in.text()).at(0);
    name = in.text();
    asmOutPath = in.text();
    in.list(asmDefine_lb);
    cOutPath = in.text();
    in.list(cDefine_lb);
    linkOutput = in.text();
    in.list(rename_lb);
}

std::string modelFDX::GetCommandAdditions(int tool, bool skipFolder) const {
    std::string text;
    // skipFolder drops only the -h folder. With definitions A and B the text still gains " -dA
    // -dB", unquoted.
    auto objects = [&](const std::string& folder, const std::vector<std::string>& defines) {
        if (!skipFolder) text += " -h" + quoteArgument(folder);
        for (const auto& definition : defines) text += " -d" + definition;
    };
    switch (tool) {
    case kAssembler: objects(asmOutPath, asmDefine_lb); break;
    case kCompiler: objects(cOutPath, cDefine_lb); break;
    case kLinker:
        text += " -o" + quoteArgument(linkOutput);
        for (const auto& rename : rename_lb) text += " -r" + rename;
        break;
    case kLibrarian: text += " " + quoteArgument(linkOutput); break;
    default: break;
    }
    return text;
}

std::string modelFDX::GetOutputPath(int kind) const {
    switch (kind) {
    case 0: return asmOutPath;
    case 1: return cOutPath;
    case 2: return linkOutput;
    default: return {};
    }
}

modelFDX& ModelList::operator[](int index) {
    if (index < 0) {
        // Resetting on each call discards what an earlier caller wrote through the shared scratch
        // model.
        scratch_ = modelFDX();
        return scratch_;
    }
    // Index 4 on a list of two grows it to five. Growing may move the models, so references taken
    // earlier must not be used afterwards.
    if (index >= size()) models_.resize(static_cast<std::size_t>(index) + 1);
    return models_[static_cast<std::size_t>(index)];
}

// Never grows the list: an index outside it yields one shared empty model.
const modelFDX& ModelList::operator[](int index) const {
    static const modelFDX empty;
    if (index < 0 || index >= size()) return empty;
    return models_[static_cast<std::size_t>(index)];
}

std::string ItemOutputPath(const ModelList& models, bool checkFolders, const FDX& item, int kind,
                           int modelIndex,
                           const std::function<bool(const std::string&)>& checkFolder) {
    std::string folder;
    if (modelIndex == -1 || item.ignoreModel || (kind != kAsmSource && kind != kCSource))
        folder = item.outPath;
    else
        folder = models[modelIndex].GetOutputPath(kind);
    if (checkFolders) {
        if (checkFolder) {
            // The callback also sees an empty folder, and its answer is ignored.
            checkFolder(folder);
        } else if (!folder.empty()) {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
        }
    }
    // No separator is inserted, so the folder must already end in one.
    return folder + item.outName;
}

}  // namespace project
