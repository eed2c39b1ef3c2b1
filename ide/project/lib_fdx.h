#pragma once
// The librarian options of a project that produces a library, and the head of the librarian's
// command text.
#include <iosfwd>
#include <string>

namespace project {

class libFDX {
public:
    libFDX() = default;
    virtual ~libFDX() = default;

    // The "@pomel options" section, lines ending in CR LF; 'defaults' is not used.
    void Write(std::ostream& stream, bool defaults = false) const;
    // The section body after its header.
    void Read(std::istream& stream);

    // The switches and, without a model (modelIndex -1), the output library; with a model the
    // archive step appends the model's library instead. The entries to add follow.
    std::string GetCommandLine(int modelIndex) const;

    bool pomelList = false;  // "Generate library list file"
    std::string outFilePath;
};

}  // namespace project
