#pragma once
// A build model: a named variant of the project's build with its own object folders,
// definitions, output file and linker renames, and the list the project keeps them in.
#include "ide/project/fdx.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace project {

class modelFDX {
public:
    modelFDX() = default;
    modelFDX(const modelFDX&) = default;
    modelFDX& operator=(const modelFDX&) = default;
    virtual ~modelFDX() = default;

    // One "@model options" section, lines ending in CR LF; 'defaults' is not used.
    void Write(std::ostream& stream, bool defaults = false) const;
    // The section body after its header. Reading a model also makes projectName the
    // process-wide project name that model folders are made from.
    void Read(std::istream& stream, const std::string& projectName = "");
    static const std::string& ProjectName();

    enum Tool { kAssembler = 0, kCompiler = 1, kLinker = 2, kLibrarian = 3 };
    // What the model adds after the tool's own text; skipFolder is the item's ignoreModel for the
    // assembler and the compiler.
    std::string GetCommandAdditions(int tool, bool skipFolder) const;
    // 0 assembler objects, 1 C objects, 2 linked output or library; anything else: empty.
    std::string GetOutputPath(int kind) const;

    bool modified = false;  // never saved
    bool inactive = false;
    std::string name;
    std::string asmOutPath;
    std::vector<std::string> asmDefine_lb;
    std::string cOutPath;
    std::vector<std::string> cDefine_lb;
    std::string linkOutput;
    std::vector<std::string> rename_lb;
    std::int32_t listSelection = -1;  // never saved
    bool needsMake = false;           // never saved
};

// The project's models in ascending name order. Indexing past the end grows the list with empty
// models; a negative index (no model selected) gives a scratch empty model that no list keeps.
class ModelList {
public:
    modelFDX& operator[](int index);
    const modelFDX& operator[](int index) const;
    void Append(const modelFDX& model) { models_.push_back(model); }
    int size() const { return static_cast<int>(models_.size()); }
    void clear() { models_.clear(); }

private:
    std::vector<modelFDX> models_;
    modelFDX scratch_;
};

// The object file of a project item: in the item's own folder without a model, when the item
// ignores models, or for kinds other than assembler and C; otherwise in the model's folder for
// that kind. With checkFolders the folder is checked first (checkFolder, or created when empty);
// the check does not change the result.
std::string ItemOutputPath(const ModelList& models, bool checkFolders, const FDX& item, int kind,
                           int modelIndex,
                           const std::function<bool(const std::string&)>& checkFolder = {});

}  // namespace project
