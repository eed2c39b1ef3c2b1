/*
 * Asks for a folder and leaves it in resultFolder with a closing slash, relative to the current
 * folder if wanted. All objects share startFolder and construction clears it, so set it
 * afterwards.
 */
#include "common/browse_folder.h"

#include "common/folders.h"
#include "platform/base/file_system.h"
#include "platform/ui/dialogs.h"

std::string BBrowseFolder::startFolder;

BBrowseFolder::BBrowseFolder() { startFolder.clear(); }

BBrowseFolder::~BBrowseFolder() = default;

bool BBrowseFolder::Browse(WWindow* parent) {
    std::string start;
    if (!startFolder.empty()) {
        start = startFolder;
        GetFullName(start);
        // The size test keeps the root "/" from becoming empty.
        if (start.size() > 1 && start.back() == '/') start.pop_back();
    }
    std::optional<std::string> chosen =
        WCommonDialogs::BrowseFolder(parent, title, start, rootFolder);
    resultFolder.clear();
    // After a cancelled dialog resultFolder is already empty, so no earlier choice remains.
    if (!chosen || chosen->empty()) return false;
    // The name keeps its letter case: file names here depend on it.
    resultFolder = *chosen;
    if (resultFolder.back() != '/') resultFolder += '/';
    if (relative) {
        std::string cwd = platform::currentFolder();
        if (cwd.back() != '/') cwd += '/';
        resultFolder = GetRelativeFolder(cwd, resultFolder);
    }
    return true;
}
