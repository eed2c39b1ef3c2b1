#pragma once
// The small questions of the tree commands: which way a file leaves the project, how a renamed
// file is treated on disk, what to do with a duplicate source, and what a file list exports.
#include "ide/project/project.h"

#include <string>

class WWindow;

namespace project {

// "Delete file?": option 0 keeps the disk file, 1 deletes it; 3 on entry offers neither (0).
// False for Cancel.
bool AskDeleteOptionsDialog(WWindow* parent, const std::string& title, int& option);
// "Rename options" for the old path A and the new path B: 0 Cancel, else the option 1 to 4.
int AskRenameOptionDialog(WWindow* parent, const std::string& a, const std::string& b,
                          bool bExists);
// "Add Duplicate": both boxes clear when shown; false for Cancel.
bool AskDuplicateDialog(WWindow* parent, bool& merge, bool& addAnyway);
// The export dialog over its record; false when the user did not confirm.
bool AskExportDialog(WWindow* parent, ProjectHost::ExportChoice& choice);

}  // namespace project
