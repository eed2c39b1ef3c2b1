/*
 * Builds one library in stages: the command words are sorted into output, options and inputs, the
 * file names are checked for clashes, the modules are gathered, duplicates are warned about, and
 * the result is written with its optional list. Parsing and loading go on after an error, so that
 * one run can report several, but nothing is written once an error or a stop has occurred. The
 * list origins runs parallel to library.modules and holds the input path of each module for the
 * warnings and the listing.
 */
#include "outside/pomel/librarian.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "objfile/object_file.h"
#include "toolkit/path_names.h"
#include "platform/base/file_io.h"
#include "platform/base/file_system.h"
#include "outside/brantel/command_text.h"
#include "outside/brantel/reporter.h"

namespace librarian {

namespace {

// Needs one entry in origins for each module, in the same order, because both are read with the
// same index.
std::string listing(const std::string& library, const objfile::ObjectFile& file,
                    const std::vector<std::string>& origins) {
    std::string out = "Library " + library + "\n\n";
    for (std::size_t i = 0; i < file.modules.size(); ++i) {
        const objfile::Module& m = file.modules[i];
        out += "Module " + m.name + "  (from " + origins[i] + ", source " + m.header.sourceName +
               ")\n";
        for (const auto& s : m.segments) {
            if (s.size == 0) continue;
            char b[64];
            // The size is padded to five hex digits: 416 bytes print as "001A0h". Segments of size
            // 0 were passed over above.
            std::snprintf(b, sizeof b, "  segment %-20s %05Xh bytes\n", s.name.c_str(),
                          static_cast<unsigned>(s.size));
            out += b;
        }
        for (const auto& p : m.publics) out += "  public  " + p.name + "\n";
        out += "\n";
    }
    return out;
}

}  // namespace

int archive(const char* commandLine, ToolProgressCallback progress, ToolMessageCallback message) {
    linker::Reporter r(message, ToolLibrarian);
    // The librarian has no warning options, but the call is still needed: until the controls are
    // set, the reporter only queues warnings and sends none.
    r.setWarningControls(false, {}, false);
    bool stopped = false;
    // Reports a file to the host and tells whether to go on. Once a callback has answered with a
    // value other than 0, stopped stays true; without a callback the run cannot be stopped.
    auto step = [&](const std::string& text) {
        if (progress && progress(3, text.c_str()) != 0) stopped = true;
        return !stopped;
    };
    std::string output;
    bool list = false;
    std::vector<std::string> inputs;
    // Null command text counts as empty and ends in the errors for a missing library and missing
    // inputs.
    for (const std::string& w : linker::splitCommandText(commandLine ? commandLine : "")) {
        if (w.empty()) continue;
        if (w[0] == '+') {
            if (w.size() == 1)
                r.error(msg::kBadOption, "'+' without a file name");
            else
                inputs.push_back(tool::nativeSeparators(w.substr(1)));
        } else if (w[0] == '-') {
            if (tool::equalsNoCase(w, "-D")) continue;  // the library is always made anew
            if (tool::equalsNoCase(w, "-L"))
                list = true;
            else
                r.error(msg::kBadOption, "Bad option '" + w + "'");
        } else if (output.empty()) {
            // The first word without '+' or '-' names the library, wherever it stands among the
            // others.
            output = tool::nativeSeparators(w);
        } else {
            r.error(msg::kBadOption, "A second library name '" + w + "' (the library is '" +
                                         output + "'; files to add begin with '+')");
        }
    }
    if (output.empty()) r.error(msg::kNoOutput, "No library file named");
    // A name without extension is the library's base name, as the IDE passes a project's.
    if (!output.empty() && !tool::hasExtension(output)) output += ".lib";
    if (inputs.empty()) r.error(msg::kNoModules, "No object or library files to archive");
    // No output may replace an input, nor the list file the library it belongs to.
    if (!output.empty()) {
        std::vector<std::string> outputs = {output};
        if (list) outputs.push_back(tool::replaceExtension(output, ".lst"));
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // The library at index 0 is compared with the inputs only, the list file also with the
            // library. With -L and a library named "a.lst", both outputs have the same name and
            // the run ends with an error.
            bool clash = i > 0 && platform::sameFile(outputs[i], output);
            for (const std::string& in : inputs)
                clash = clash || platform::sameFile(outputs[i], in);
            if (clash) {
                r.error(msg::kWriteFile, "Output file '" + outputs[i] +
                                             "' is also an input or output: nothing is written");
                break;
            }
        }
    }
    objfile::ObjectFile library;
    std::vector<std::string> origins;
    if (r.errors() == 0) {
        for (const std::string& in : inputs) {
            if (!step(in)) break;
            objfile::ObjectFile file;
            objfile::ReadError err;
            if (!platform::isRegularFile(in)) {
                r.error(msg::kOpenFile, "Cannot open file '" + in + "'");
                continue;
            }
            if (!objfile::loadObjectFile(in, file, err)) {
                r.error(msg::kBadObject,
                        "'" + in + "' is not a valid object or library file: " + err.text());
                continue;
            }
            for (objfile::Module& m : file.modules) {
                // Both lists grow together here, which keeps origins[i] matched to modules[i]. The
                // modules can be moved out because file lives only for this round.
                library.modules.push_back(std::move(m));
                origins.push_back(in);
            }
        }
    }
    if (!stopped && r.errors() == 0) {
        // Each map keeps the first holder of a name, since try_emplace leaves an existing entry
        // alone. If modules A, B and C define the same symbol, the warnings for B and C both name
        // A. Duplicates only cause warnings, and all the modules go into the library.
        std::map<std::string, std::string> publics, names;
        for (std::size_t i = 0; i < library.modules.size(); ++i) {
            const objfile::Module& m = library.modules[i];
            auto [n, freshName] = names.try_emplace(m.name, origins[i]);
            if (!freshName)
                r.warning(msg::kDuplicateModule, "Module " + m.name + " of '" + origins[i] +
                                                     "' is also in '" + n->second + "'");
            for (const auto& p : m.publics) {
                auto [it, fresh] = publics.try_emplace(p.name, m.name);
                if (!fresh)
                    r.warning(msg::kDuplicatePublic, "Symbol '" + p.name + "' of module " + m.name +
                                                         " is also defined in module " +
                                                         it->second +
                                                         "; the linker takes the first");
            }
        }
        std::vector<std::uint8_t> bytes;
        std::string why;
        // The library is built in memory first, so a failure to serialize it comes before the
        // output file is touched.
        if (!objfile::serialize(library, bytes, &why)) {
            r.error(msg::kWriteFile, "Cannot write library '" + output + "': " + why);
        } else if (!platform::replaceWholeFile(output, bytes.data(), bytes.size(), &why)) {
            r.error(msg::kWriteFile, "Cannot write library '" + output + "': " + why);
        } else {
            r.text("Writing: " + output);
            if (list) {
                std::string lst = tool::replaceExtension(output, ".lst");
                std::string text = listing(output, library, origins);
                if (!platform::replaceWholeFile(lst, text.data(), text.size(), &why))
                    r.error(msg::kWriteFile, "Cannot write list file '" + lst + "': " + why);
            }
        }
    }
    // The stop is reported as an error for the user to see, yet the result is -1 and not the
    // count. The closing progress call is made on success, failure and stop alike, and its answer
    // is ignored.
    if (stopped) r.error(msg::kStopped, "Librarian stopped by the user");
    if (progress) progress(0, "");
    if (stopped) return -1;
    return r.errors();
}

}  // namespace librarian
