#pragma once
// What the new-project wizard's tests share: a host that records the messages of Finish, and a
// program folder with the start-up module and the standard library beside a project folder.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ide/project/project.h"

namespace wizard_test {

class TellingHost : public project::ProjectHost {
public:
    Answer MessageBox(Level, const std::string& caption, const std::string& text,
                      Buttons) override {
        told.push_back(caption + ": " + text);
        return kAnswerOk;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    std::vector<std::string> told;
};

// root/program/CStart/CStart.asm, root/program/lib/PelcorLIB.lib and root/demo/main.c, made anew.
inline void makeWizardFolders(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    fs::remove_all(root);
    fs::create_directories(root / "program" / "CStart");
    fs::create_directories(root / "program" / "lib");
    fs::create_directories(root / "demo");
    std::ofstream(root / "program" / "CStart" / "CStart.asm") << "; start-up\n";
    std::ofstream(root / "program" / "lib" / "PelcorLIB.lib") << "";
    std::ofstream(root / "demo" / "main.c") << "int main(void) { return 0; }\n";
}

}  // namespace wizard_test
