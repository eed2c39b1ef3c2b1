// Project and session files read, written, read and written again: no input may crash the
// readers, and what the IDE wrote once it writes again byte for byte when it reads it back.
#include "fuzz/fuzz_common.h"
#include "ide/project/project.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Answers No to every question; the editors it restores are the ones it reports open.
struct QuietHost : project::ProjectHost {
    Answer MessageBox(Level, const std::string&, const std::string&, Buttons) override {
        return kAnswerNo;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    std::vector<EditorState> OpenEditors() override { return editors; }
    bool RestoreEditor(const EditorState& editor) override {
        editors.push_back(editor);
        return true;
    }
    std::vector<EditorState> editors;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One window reads the file and writes it; the text written, empty when the read refused it.
std::string rewrite(const std::string& project, bool session) {
    QuietHost host;
    std::string text;
    {
        project::ProjectForm form;
        form.SetHost(&host);
        form.UpdateTitle(project);
        if (session) {
            form.ReadSession(form.projectPath);
            form.WriteSession();
            text = contents(std::filesystem::path(project).replace_extension("prs").string());
        } else if (form.ReadProject() == 0) {
            form.modified = true;
            if (!form.WriteProject()) text = contents(form.projectPath);
        }
        form.WaitForCheckThread();
        form.SetHost(nullptr);
    }
    return text;
}

}  // namespace

// FUZZ_SESSION_FILE: the bytes are a session file; otherwise a project file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef FUZZ_SESSION_FILE
    constexpr bool session = true;
#else
    constexpr bool session = false;
#endif
    fuzz::writeInput(session ? "fuzz.prs" : "fuzz.prj", data, size);
    fuzz::writeInput("a.c", reinterpret_cast<const std::uint8_t*>("int a;\n"), 7);
    const std::string project = std::filesystem::absolute("fuzz.prj").string();
    const std::string first = rewrite(project, session);
    if (!first.empty()) {
        const std::string second = rewrite(project, session);
        if (second != first) {
            // Where the two writings part, for the log.
            std::size_t at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
            const std::size_t from = first.rfind('\n', at) == std::string::npos ? 0 : first.rfind('\n', at) + 1;
            std::fprintf(stderr, "written once:  %s\nwritten again: %s\n",
                         first.substr(from, at - from + 40).c_str(),
                         second.substr(from, at - from + 40).c_str());
            std::abort();
        }
    }
    fuzz::cleanFolder();
    return 0;
}
