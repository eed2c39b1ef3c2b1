/*
 * Sorts MAKE lines by their first non-blank character and tests whether an object file is out of
 * date. parseMakeLine() leaves rest pointing into the caller's text, so that text must outlive the
 * use of rest. checkObjectFile() compares stamps and hands openAndStamp() on for the dependency
 * test.
 */
#include "toolkit/make_file.h"

#include "objfile/object_file.h"
#include "toolkit/indirect_file.h"
#include "toolkit/path_names.h"
#include "platform/base/file_io.h"
#include "platform/base/file_system.h"


namespace tool {

namespace {
const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}
}  // namespace

MakeLine parseMakeLine(const char* text) {
    MakeLine line;
    const char* p = skipBlanks(text);
    line.rest = p;
    if (isLineEnd(*p)) return line;
    switch (*p) {
    case ';': line.kind = MakeLineKind::Comment; return line;
    case '#': line.kind = MakeLineKind::Ignored; return line;
    case '*':
        line.kind = MakeLineKind::Shell;
        line.rest = p + 1;
        return line;
    case '-': line.kind = MakeLineKind::Options; return line;
    default: break;
    }
    line.kind = MakeLineKind::Source;
    // Paths have no drive letters here, so any ':' ends the name.
    std::string name;
    p = readWord(p, name, ":");
    line.name = nativeSeparators(name);
    p = skipBlanks(p);
    if (*p == ':') {
        p = skipBlanks(p + 1);
        // '-' and ';' end the list only at the start of a word: "a.h b-c.h -x" gives a.h and
        // b-c.h, and rest points to -x.
        while (!isLineEnd(*p) && *p != '-' && *p != ';') {
            std::string dependency;
            const char* after = readWord(p, dependency, "");
            if (after == p) break;
            line.dependencies.push_back(nativeSeparators(dependency));
            p = skipBlanks(after);
        }
    }
    line.rest = p;
    return line;
}

std::optional<std::uint32_t> openAndStamp(const std::string& name) {
    if (!platform::isRegularFile(name)) return std::nullopt;
    // The temporary file object serves only to prove that the name can be opened.
    if (!platform::InputFile().open(name)) return std::nullopt;
    return platform::fileDosStamp(name);
}

ObjectCheck checkObjectFile(const std::string& objectName, std::uint32_t sourceStamp,
                            bool checkDependencies) {
    ObjectCheck check;
    std::optional<std::uint32_t> own = platform::fileDosStamp(objectName);
    // The defaults stand on this return: out of date and not stamped.
    if (!own || !platform::isRegularFile(objectName)) return check;
    check.stamped = true;
    check.objectStamp = *own;
    std::optional<std::uint32_t> recorded = objfile::readSourceStamp(objectName);
    // Only equality passes, so a source older than the recorded stamp counts as changed too, and
    // so does a stamp that cannot be read.
    check.outOfDate = !recorded || *recorded != sourceStamp;
    if (!check.outOfDate && checkDependencies)
        check.outOfDate = !objfile::dependenciesCurrent(objectName, openAndStamp);
    return check;
}

}  // namespace tool
