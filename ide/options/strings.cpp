#include "ide/options/strings.h"

#include <map>

namespace options {

namespace {

const std::map<int, const char*>& table() {
    static const std::map<int, const char*> strings = {
        {104, "Bad character in numeric or warning number is out of range."},
        {137, "Error in name being defined.\r\n\nUse a valid assembler label or C macro name."},
        {161, "Store absolute folder names"},
        {162, "Store absolute (not relative) folder names in project"},
        {167, "Add button was not used to add entry '%s' to list."},
        {189, "Cannot find '%s' which is required to be included in the project."},
        {201, "An output filename must be specified."},
        {223,
         "Warning: Partial optimization settings are not tested.\n\nIt is recommended to "
         "check either all 4 global optimizations or none."},
    };
    return strings;
}

}  // namespace

const char* ideString(int id) {
    auto it = table().find(id);
    return it == table().end() ? "" : it->second;
}

std::string ideString(int id, const std::string& argument) {
    std::string text = ideString(id);
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

}  // namespace options
