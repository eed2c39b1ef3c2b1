#pragma once
// File-name rules of the project tree: the kind a file's extension gives, names relative to a
// folder, and the comparisons the tree and its commands use.
#include "ide/project/fdx.h"

#include <string>

namespace project {

std::string lowerCase(std::string text);
// The item kind of a file: ".c" a C source, ".obj" an object, ".lib" a library, anything else an
// assembler source (letter case ignored).
FDXKind kindOfPath(const std::string& path);
// The file's name without folder and extension.
std::string baseNameOf(const std::string& path);
// The extension with its dot, in lower case; empty when there is none.
std::string extensionOf(const std::string& path);
// The path with its extension replaced by (or given) 'extension', which has no dot.
std::string withExtensionOf(const std::string& path, const std::string& extension);
// folder + '/' + name; the name alone for an empty folder.
std::string joinFolder(const std::string& folder, const std::string& name);
// The path relative to the folder (both made full first); it stays absolute when the two share
// no more than the root, and becomes the empty text for the folder itself.
std::string relativeToFolder(const std::string& folder, const std::string& path);
// Tree order: letter case ignored, as the names are Windows names.
bool sortsBeforeIgnoringCase(const std::string& a, const std::string& b);
// The message with its first "%s" replaced by a and its second by b.
std::string formatTwo(const char* format, const std::string& a, const std::string& b);
// The file name that one line of an imported file list holds; empty for a line that is skipped.
std::string importedName(const std::string& line);

}  // namespace project
