#pragma once
// What the editor window tests share: the IDE's frame on the offscreen display, message boxes
// answered and recorded, the test's files in a folder of its own, and every editor closed at the
// end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/editor_window.h"
#include "ide_frame.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace editor_test {

inline std::string outputFile(const std::string& name) {
    return std::string(ORVANE_TEST_OUTPUT_DIR) + "/" + name;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The folder `name` under the test's settings folder, created.
inline std::filesystem::path testFolder(const std::string& name) {
    const char* home = std::getenv("ORVANE_CONFIG_HOME");
    std::filesystem::path dir = std::filesystem::path(home ? home : "/tmp") / name;
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string writeSource(const std::filesystem::path& dir, const std::string& name,
                               const std::string& text) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Every open editor goes; what it holds unsaved is dropped without the save question.
inline void closeEditors() {
    for (Editor* e : std::vector<Editor*>(Editor::editorList)) {
        e->engine()->store()->modified = false;
        e->Destroy();
        delete e;
    }
}

// What a case starts from besides the frame: by default what the cases before it left.
struct FrameStart {
    bool emptyFolder = false;     // the folder without the files of earlier cases
    bool engineDefaults = false;  // the engine's own defaults, not the settings read
};

class FrameTest : public ::testing::Test {
protected:
    // The test's files go to `folder`.
    explicit FrameTest(std::string folder, FrameStart start = {})
        : folder_(std::move(folder)), start_(start) {}

    void SetUp() override {
        wtesting::EnsureApplication();
        if (start_.engineDefaults) engineDefaults() = EngineDefaults{};
        if (start_.emptyFolder) std::filesystem::remove_all(testFolder(folder_));
        dir = testFolder(folder_);
        ASSERT_TRUE(frame.Create("Orvane", 900, 600));
        frame.Show();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return WMessageBoxReturn(answer);
        });
    }
    void TearDown() override {
        wtesting::ProcessEvents();
        WMessageBox::SetResponder({});
        WCommonDialogs::SetResponder({});
        closeEditors();
    }
    std::string source(const std::string& name, const std::string& text) {
        return writeSource(dir, name, text);
    }
    Editor* open(const std::string& path) {
        Editor* e = nullptr;
        std::string p = path;
        EXPECT_EQ(Editor::OpenEditor(e, &frame, p, 0, true), 1) << path;
        wtesting::ProcessEvents();
        return e;
    }

    IdeFrame frame;
    std::vector<std::string> boxes;
    int answer = IDYES;  // to every message box
    std::filesystem::path dir;

private:
    std::string folder_;
    FrameStart start_;
};

}  // namespace editor_test
