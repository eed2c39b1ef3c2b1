#pragma once
// The About box: the product title, one version row for the IDE and one for every library in
// the program folder that answers the version query, and the legal notice line.
#include <array>
#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace shell {

struct AboutRow {
    std::string file;
    std::string description;
    std::string version;
    std::string build;
};

// The rows of the version list: the IDE's, then each library of the fixed list that is in the
// folder (its name matched without regard to case or blanks) and exports "getVersion".
std::vector<AboutRow> aboutRows(const std::string& programFolder, const std::string& ideVersion,
                                const std::string& buildDate);

// The widths of the four columns for a list of that many pixels.
std::array<int, 4> aboutColumnWidths(int listWidth);

// The program's build date as the version records write it ("Mar 08 2017").
std::string programBuildDate();

}  // namespace shell

class AboutBox : public WDialog {
public:
    // Runs the box over the parent; the result is 0 for Close, 1 for a click or key in the list.
    bool Create(WWindow* parent);
    std::string versionText;    // the IDE's version, set by the opener
    std::string programFolder;  // empty: the folder of the running program
};
