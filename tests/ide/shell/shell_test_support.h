#pragma once
// What the shell's tests share: the output folder for images, a scratch folder, and message boxes
// answered and kept.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/messagebox.h"

namespace shelltest {

inline std::string outputFile(const std::string& name) {
    return std::string(ORVANE_TEST_OUTPUT_DIR) + "/" + name;
}

// A fresh folder inside the test's own working folder.
inline std::filesystem::path scratch(const std::string& name) {
    std::filesystem::path p = std::filesystem::current_path() / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Answers every message box with `answer` and keeps what they said.
struct Boxes {
    explicit Boxes(int answer = IDOK) : answer(answer) {
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            shown.push_back(r);
            return WMessageBoxReturn(this->answer);
        });
    }
    ~Boxes() { WMessageBox::SetResponder({}); }
    int answer;
    std::vector<WMessageBoxRequest> shown;
};

}  // namespace shelltest
