#pragma once
// What a source's object file says about it, as the file properties window lists it: the include
// files the source used when it was last built, and the segments it produced.
#include <string>
#include <vector>

namespace project {

struct IncludeRow {
    std::string name;  // name and extension
    std::string size;  // the file's length now, or "Error"
    std::string date;  // of the recorded stamp, or "Not valid"
    std::string time;
    std::string folder;  // the recorded path's folder
    std::string path;    // the recorded path
};

struct SegmentRow {
    std::string name;
    std::string hex;  // size in upper-case hexadecimal
    std::string dec;
};

struct FileProperties {
    std::vector<IncludeRow> includes;  // ascending by name, letter case ignored
    std::vector<SegmentRow> segments;  // ascending by name; segments of size 0 left out
    int systemHeaders = 0;             // includes met under the system include folder
    // Why reading stopped before the end ("" when it did not): the text of the error box.
    std::string error;
};

// Reads the object file's modules. excludeSystem leaves out the includes whose path contains
// systemIncludeFolder; removeDuplicates drops an include whose path (letter case ignored) is
// already listed. A missing or empty object, or an empty source name, gives nothing and no error.
FileProperties ReadFileProperties(const std::string& source, const std::string& objectPath,
                                  const std::string& systemIncludeFolder, bool excludeSystem,
                                  bool removeDuplicates);

}  // namespace project
