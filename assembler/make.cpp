// MAKE mode: which sources of a MAKE file are out of date, the MAKE command lines, and the
// linker program after a successful MAKE.
#include "assembler/asm.h"
#include "toolkit/dos_stamp.h"
#include "toolkit/make_file.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"

namespace dunmark {

std::string makeFileName();

bool makeFileLine(const std::string& line, std::string& source, std::string& options) {
    tool::MakeLine m = tool::parseMakeLine(line.c_str());
    source.clear();
    options.clear();
    switch (m.kind) {
    case tool::MakeLineKind::Empty:
    case tool::MakeLineKind::Comment:
    case tool::MakeLineKind::Ignored: return false;
    case tool::MakeLineKind::Shell:
        // Commands run only while the run is clean and something was assembled.
        if (A.run.totalErrors == 0 && A.run.filesFatal == 0 && A.run.filesAssembled > 0 && m.rest)
            platform::runShellCommand(m.rest);
        return false;
    case tool::MakeLineKind::Options: options = m.rest ? m.rest : ""; return true;
    case tool::MakeLineKind::Source: break;
    }
    std::string name = m.name;
    if (!hasExtension(name)) name += A.opt.defaultExt;
    name = fullPath(name);
    std::optional<uint32_t> sourceStamp = platform::fileDosStamp(name);
    if (!sourceStamp || !fileExists(name)) {
        report(241, name);
        return false;
    }
    std::string object = objfile::objectFileName(name, A.opt.outputFolder, A.opt.objectName, false);
    if (!fileExists(object)) {
        std::string lib = replaceExtension(object, ".lib");
        if (fileExists(lib)) object = lib;
    }
    tool::ObjectCheck check = tool::checkObjectFile(object, *sourceStamp, A.opt.makeDeps);
    bool outOfDate = check.outOfDate;
    for (const std::string& d : m.dependencies) {
        std::string dep = fullPath(d);
        std::optional<uint32_t> stamp = platform::fileDosStamp(dep);
        if (!stamp || !fileExists(dep)) {
            report(242, dep);
            return false;
        }
        if (!outOfDate && tool::isNewerDosStamp(&*stamp, &check.objectStamp)) outOfDate = true;
    }
    if (!outOfDate && !A.opt.makeAll) return false;
    source = name;
    options = m.rest ? m.rest : "";
    return true;
}

// The linker's exit status (0 when it linked); -1 when it could not be started.
int linkerHandOver() {
    std::string make = makeFileName();
    std::string base = make;
    size_t slash = base.find_last_of('/');
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
    std::string linker = platform::programFolder() + "/Brantel";
    int status = platform::runProgram(linker, {"@" + base});
    if (status == -1) {
        report(244);
        A.run.runFatal = true;
        return -1;
    }
    return status;
}

}  // namespace dunmark
