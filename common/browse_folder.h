#pragma once
// Lets the user pick a folder and hands it back as projects and options keep folders: with a
// trailing '/', by default relative to the current folder.
#include <string>

class WWindow;

class BBrowseFolder {
public:
    BBrowseFolder();
    ~BBrowseFolder();

    // True when a folder was chosen; it is then in resultFolder.
    bool Browse(WWindow* parent);

    std::string resultFolder;  // empty when none was chosen
    std::string rootFolder;    // not empty: the dialog stays inside this folder
    std::string title;         // shown above the folders
    int browseFlags = 1;       // only file-system folders can be chosen
    bool relative = true;      // resultFolder relative to the current folder

    // The folder the dialog opens on, shared by every browser; each construction clears it.
    static std::string startFolder;
};
