#pragma once
// Folder and file paths as the projects and option dialogs keep them (POSIX paths, '/' between
// folders), and the quoting of names for tool command lines. A bool result of CheckFolder and
// CheckFolderFile is true when it failed.
#include <string>

class WWindow;

// Walks the folder level by level (each prefix up to a '/'; text after the last '/' is not
// examined) and creates the levels that are missing, asking first unless autoCreate. Problems are
// reported in message boxes owned by parent.
bool CheckFolder(WWindow* parent, std::string folder, bool autoCreate);
// The path must name a file (not end in '/', not name a folder); its folder is then checked as by
// CheckFolder.
bool CheckFolderFile(WWindow* parent, std::string path, bool autoCreate);
// True for a path that does not start at the root, or that steps up with "..".
bool IsRelativeFolder(std::string path);
// The path relative to the base folder (its text after the last '/' is ignored; empty: the
// current folder). A relative path comes back unchanged; a path that shares only the root with
// the base stays absolute.
std::string GetRelativeFolder(std::string base, std::string path);
// Makes the path absolute against the current folder, in place; an empty path becomes the
// current folder. The path keeps its text when that fails.
void GetFullName(std::string& path);
// 'text' with every ' doubled; the argument holds the quoted text too.
std::string quoteString(std::string& text);
// The inverse of quoteString; a text that does not start with ' comes back unchanged.
std::string unquoteString(const std::string& text);
