/*
 * Runs the editor engine without its dialogs: questions the engine would put to the user go
 * through a message hook, which answers from a script and logs each request code. EngineTest
 * installs its own script and the hook before each case and removes both afterwards, so one script
 * is current at a time. Global engine defaults and find settings are reset first. Its helpers load
 * text through a file, type into the engine and read the result back.
 */
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/engine.h"

// Answers the engine's message hook from a table and records every request.
struct HookScript {
    std::map<int, int> answers;  // request code -> answer (2 when absent)
    std::vector<int> seen;
    std::string gotoText;
    int gotoMode = 0;
    FindRecord find{};
    // The pointer sits in a function so that the plain hook function, which carries no context of
    // its own, can reach the running case's script.
    static HookScript*& current() {
        static HookScript* s = nullptr;
        return s;
    }
    int count(int code) const { return int(std::count(seen.begin(), seen.end(), code)); }
};

// The go to, find, replace and confirm requests are handled before the table is looked at, so
// entries for them in answers have no effect.
inline int scriptedHook(int code, const void* argument, long number, void* output) {
    HookScript* s = HookScript::current();
    if (!s) return 2;
    s->seen.push_back(code);
    if (code == kReqGotoLine) {
        // For this request the argument is a buffer to fill and number is its size; longer text is
        // cut to fit. An empty gotoText is answered with 2, like a request without an entry.
        char* buffer = static_cast<char*>(const_cast<void*>(argument));
        std::snprintf(buffer, std::size_t(number), "%s", s->gotoText.c_str());
        *static_cast<int*>(output) = s->gotoMode;
        return s->gotoText.empty() ? 2 : 1;
    }
    if (code == kReqFind || code == kReqReplace) {
        *static_cast<FindRecord*>(output) = s->find;
        // With the replace-all option the answer is 6, otherwise 1 as for a find.
        if (code == kReqReplace && (s->find.options & kFindReplaceAll)) return 6;
        return 1;
    }
    if (code == kReqConfirmReplace) return 6;
    auto it = s->answers.find(code);
    return it == s->answers.end() ? 2 : it->second;
}

// Files from this size on are read on demand, for one scope.
struct OnDemandFrom {
    // The old limit is put back when the scope ends, also when a failed ASSERT leaves the case
    // early.
    explicit OnDemandFrom(long long bytes) : saved(CVirtualMemory::nOnDemandBytes) {
        CVirtualMemory::nOnDemandBytes = bytes;
    }
    ~OnDemandFrom() { CVirtualMemory::nOnDemandBytes = saved; }
    long long saved;
};
// A size no file reaches, so every file is read whole.
constexpr long long kNeverOnDemand = 1LL << 62;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engineDefaults() = EngineDefaults{};
        findSettings() = FindRecord{};
        findSettings().options = 4;
        HookScript::current() = &script;
        setMessageHook(scriptedHook);
        dir =
            std::filesystem::temp_directory_path() /
            ("orvane-editor-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (const char* work = std::getenv("ORVANE_CONFIG_HOME"))
            dir = std::filesystem::path(work) / "editor";
        // Clears what an interrupted run may have left, so each case starts with an empty folder.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        HookScript::current() = nullptr;
        setMessageHook(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // A file that cannot be opened reads as empty text.
    static std::string read(const std::string& p) {
        std::string text;
        if (FILE* f = std::fopen(p.c_str(), "rb")) {
            char b[4096];
            std::size_t n;
            while ((n = std::fread(b, 1, sizeof b, f)) > 0) text.append(b, n);
            std::fclose(f);
        }
        return text;
    }
    static void write(const std::string& p, const std::string& text) {
        FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // An engine holding the text (lines separated by '\n'; no line end after the last), read
    // from a file so that nothing is in its undo log.
    std::unique_ptr<CVMEditor> engineWith(const std::string& text, int kb = 32) {
        std::string p = path("start-" + std::to_string(++files_) + ".txt");
        write(p, text);
        auto e = std::make_unique<CVMEditor>(kb, p.c_str(), 0);
        std::remove(p.c_str());
        return e;
    }
    // Newlines go in as the NewLine command. The cast keeps bytes above 127 from turning negative.
    static void type(CVMEditor& e, const std::string& s) {
        for (char c : s) {
            if (c == '\n')
                e.Command(EditCommand::NewLine, 0);
            else
                e.InsertChar((unsigned char)c, 0);
        }
    }
    // Lines count from 1 and are joined without a final newline, matching the form engineWith
    // takes.
    static std::string text(CVMEditor& e) {
        std::string all;
        for (long l = 1; l <= e.lineCount(); ++l) {
            if (l > 1) all += '\n';
            all += e.lineText(l);
        }
        return all;
    }
    HookScript script;
    int files_ = 0;
    std::filesystem::path dir;
};
