/*
 * Takes file names apart at the last '/' and the last '.'. Only '/' counts as a separator, so
 * names with '\' need nativeSeparators() first. The extension functions share extensionStart(),
 * whose npos means no extension.
 */
#include "toolkit/path_names.h"

#include <cctype>

namespace tool {

namespace {
std::size_t extensionStart(const std::string& name) {
    std::size_t slash = name.rfind('/');
    // "a.tar.gz" gives .gz, "lib.v2/main" gives none because its point lies before the slash, and
    // "dir/.cfg" keeps only "dir/" without its extension.
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}
}  // namespace

std::string baseName(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool hasExtension(const std::string& name) { return extensionStart(name) != std::string::npos; }

std::string extensionOf(const std::string& name) {
    std::size_t dot = extensionStart(name);
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string replaceExtension(const std::string& name, const std::string& ext) {
    return withoutExtension(name) + ext;
}

std::string withoutExtension(const std::string& name) {
    std::size_t dot = extensionStart(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string nativeSeparators(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts are needed because std::tolower() accepts only unsigned char values and EOF, while
    // char may be signed.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace tool
