/*
 * Looks up the dialogs' message texts by number and fills in their "%s" places. The overloads with
 * arguments fetch the text through the plain lookup and work on a copy, so the shared table is
 * never changed. Placeholders are found by plain text search, not by printf formatting, so a
 * percent sign in an argument has no special meaning.
 */
#include "ide/options/strings.h"

#include <map>

namespace options {

namespace {

const std::map<int, const char*>& table() {
    // Built on the first call and kept until the program ends, so the reference stays usable. The
    // map orders entries by number, so their order here is free, but of two entries with the same
    // number only one would survive.
    static const std::map<int, const char*> strings = {
        {104, "Bad character in numeric or warning number is out of range."},
        {137, "Error in name being defined.\r\n\nUse a valid assembler label or C macro name."},
        {161, "Store absolute folder names"},
        {162, "Store absolute (not relative) folder names in project"},
        {167, "Add button was not used to add entry '%s' to list."},
        {187, "Auto-locate files at end of program"},
        {188, "Locates files at the end of the program.  If you have segments specified at the "
              "end or these modules should not be last, do not check this."},
        {189, "Cannot find '%s' which is required to be included in the project."},
        {201, "An output filename must be specified."},
        {223,
         "Warning: Partial optimization settings are not tested.\n\nIt is recommended to "
         "check either all 4 global optimizations or none."},
        // The linker, locate, segment, model, librarian and add-duplicate dialogs.
        {103, "File \"%s\" already exists in project."},
        {114, "File \"%s\" cannot be %s."},
        {123, "Start of range must be less than end of range."},
        {125, "Segment name must be specified and contain alphanumeric or _ characters."},
        {126, "Moved or copied segment name must be selected."},
        {127, "Delete segment definition \"%s\"?\r\n\nAre you sure?"},
        {128, "Please select only one module to move up or down."},
        {134, "Delete model \"%s\" and its options?"},
        {135, "Models are defined but none are currently selected.\n\nSelect a model before "
              "leaving."},
        {139, "Segment name \"%s\" already used in link specification"},
        {140, "Cannot delete segment \"%s\" until 'move' or 'copy' reference to it has been "
              "removed."},
        {149, "Segment \"%s\" location index is bad or is in use.\n\nIt will be removed in order "
              "to continue\nYou will need to redefine it."},
        {150, "Module \"%s\" index for location is in use.\n\nPlease relocate it."},
        {154, "While importing '%s', the format of or options for '%s' are not recognized.\n\n"
              "Please make a note to verify or enter this option by selecting \"Linker Options\" "
              "under the \"Options\" menu."},
        {155, "While importing '%s', the module '%s' is not in the project file list.\n\nThis "
              "module will be ignored and the import will continue."},
        {166, "Selected model '%s' is inactive.\n\nActivate and select?"},
        {178, "No output files have been selected.\r\n\nMessages will be shown and a MAP file "
              "created if enabled."},
        {180, "Segment alignment must not be 0 and must be a power of 2."},
        {183, "No COM ports are detected or are available for target debugging."},
        {190, "Importing a LNK file requires all project modules to be unlocated and any defined "
              "segments to be deleted.\n\nDo you wish to continue?"},
        {204, "You must change the output path and/or filename of this duplicate source file %s "
              "being added to the project."},
    };
    return strings;
}

}  // namespace

// The pointer refers to a string literal, so callers may keep it and must not free it. An unknown
// number gives "" rather than null, which lets the overloads below build a std::string from the
// result without a check.
const char* ideString(int id) {
    auto it = table().find(id);
    return it == table().end() ? "" : it->second;
}

// A text without "%s" comes back unchanged and the argument is dropped. With a text that has two
// places, such as 114, the second "%s" stays in the result.
std::string ideString(int id, const std::string& argument) {
    std::string text = ideString(id);
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

std::string ideString(int id, const std::string& first, const std::string& second) {
    std::string text = ideString(id);
    std::size_t at = text.find("%s");
    if (at == std::string::npos) return text;
    text.replace(at, 2, first);
    // The search resumes behind the inserted text, so a "%s" inside the first argument is not
    // taken for the second place. For 114 with "a.c" and "opened", the first place is at 6, the
    // search goes on from 9, and the result is: File "a.c" cannot be opened.
    at = text.find("%s", at + first.size());
    if (at != std::string::npos) text.replace(at, 2, second);
    return text;
}

}  // namespace options
