/*
 * Checks and creates folders on disk, rewrites paths between absolute and relative form, and
 * quotes names. Paths are handled as text: a helper cuts off the folder part and another splits it
 * into components, which the relative-path functions then compare name by name. The disk is
 * consulted only through the platform calls, and nothing is kept between calls. A caller that
 * checks a file path ends up in the same level-by-level walk as one that checks a folder, and gets
 * the same failure result from it.
 */
#include "common/folders.h"

#include <cstdio>
#include <vector>

#include "platform/base/file_system.h"
#include "platform/ui/messagebox.h"

namespace {

// Scans only the pattern, not the inserted value, so a folder name that itself contains "%s" is
// shown as it is.
std::string format(const char* pattern, const std::string& value) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += value;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The folder part of a path: up to and including its last '/', empty when it has none.
std::string folderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The components of a path: "/" for the root, then every name between slashes; quoted text
// ('...' or "...") stays in one component.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    if (!path.empty() && path[0] == '/') parts.push_back("/");
    std::string current;
    char quote = 0;
    for (char c : path) {
        // A slash inside quotes does not split, and the quote marks stay in the component. A quote
        // that is not closed runs to the end of the path.
        if (quote) {
            current += c;
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
            current += c;
        } else if (c == '/') {
            // Empty names are dropped, so "/a//b/" gives "/", "a", "b", the same as "/a/b".
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

std::string currentFolderWithSlash() {
    std::string cwd = platform::currentFolder();
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd;
}

}  // namespace

bool CheckFolder(WWindow* parent, std::string folder, bool autoCreate) {
    bool asked = false;
    bool announced = false;
    // Parents come before their children: for "/a/b/" the levels are "/", "/a/", "/a/b/". Each
    // folder is therefore created inside one that already exists.
    for (size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        std::string level = folder.substr(0, slash + 1);
        if (platform::isDirectory(level)) continue;
        if (autoCreate) {
            if (!announced)
                WMessageBox::Show(parent, format("Folder \"%s\" automatically created.", folder),
                                  "Missing folder", MB_OK | MB_ICONINFORMATION);
            announced = true;
        } else if (!asked) {
            asked = true;
            // Answering No counts as failure. One Yes covers the deeper levels too, because asked
            // stays set for the rest of the walk.
            if (WMessageBox::Show(parent,
                                  format("Folder \"%s\" does not exist.\n\nCreate it?", folder),
                                  "Info", MB_YESNO | MB_ICONINFORMATION) != IDYES)
                return true;
        }
        if (!platform::makeDirectory(level)) {
            WMessageBox::Show(parent, format("Cannot create folder \"%s\".", folder), {},
                              MB_OK | MB_ICONHAND);
            return true;
        }
    }
    return false;
}

bool CheckFolderFile(WWindow* parent, std::string path, bool autoCreate) {
    if (path.empty() || path.back() == '/' || platform::isDirectory(path)) {
        WMessageBox::Show(parent, format("Name \"%s\" must include a filename.", path), {},
                          MB_OK | MB_ICONHAND);
        return true;
    }
    return CheckFolder(parent, folderPart(path), autoCreate);
}

bool IsRelativeFolder(std::string path) {
    if (path.empty() || path[0] != '/') return true;
    // A path that steps up with ".." is not yet the folder it names.
    std::string folder = folderPart(path);
    for (const std::string& part : components(folder))
        if (part == "..") return true;
    return false;
}

std::string GetRelativeFolder(std::string base, std::string path) {
    if (IsRelativeFolder(path)) return path;
    if (base.empty()) base = currentFolderWithSlash();
    base = folderPart(base);
    // A base without any slash became empty above and so stands for the current folder itself;
    // "sub/" is taken as a folder below it.
    if (base.empty() || base[0] != '/') base = currentFolderWithSlash() + base;
    std::vector<std::string> from = components(base);
    std::vector<std::string> to = components(path);
    size_t n = 0;
    while (n < from.size() && n < to.size() && from[n] == to[n]) ++n;
    std::string result;
    // For base "/a/b/" and path "/a/c/f", the shared components are "/" and "a", so n is 2. The
    // one remaining base component, "b", gives "../", and the result is "../c/f".
    if (n == 1) {
        result = "/";  // only the root is shared: the path stays absolute
    } else if (n > 1) {
        for (size_t i = n; i < from.size(); ++i) result += "../";
    }
    for (size_t i = n; i < to.size(); ++i) {
        if (!result.empty() && result.back() != '/') result += '/';
        result += to[i];
    }
    // Splitting lost the trailing slash that marks a folder, so it is put back. A path equal to
    // the base gives an empty result, which must stay empty: a lone "/" would mean the root.
    if (!result.empty() && path.back() == '/' && result.back() != '/') result += '/';
    return result;
}

void GetFullName(std::string& path) {
    // The name on disk is the name: there are no short names to expand.
    path = platform::fullPath(path);
}

// The text it's becomes 'it''s'.
std::string quoteString(std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    quoted += '\'';
    text = quoted;
    return quoted;
}

std::string unquoteString(const std::string& text) {
    if (text.empty() || text[0] != '\'') return text;
    std::string out;
    size_t i = 1;
    while (i < text.size()) {
        if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            // Only a quote in the last position closes the text. A single one further inside is
            // copied as an ordinary character, and a missing closing quote is accepted.
            if (i + 1 == text.size()) break;  // the closing quote
        }
        out += text[i++];
    }
    return out;
}
