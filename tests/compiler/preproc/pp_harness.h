#pragma once
// In-memory sources, recorded diagnostics and hooks for the preprocessor and scanner tests.
#include "compiler/preproc/preprocessor.h"
#include "compiler/preproc/scanner.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pctest {

struct Message {
    int number;
    std::uint32_t line;
    std::vector<pelcor::MessageArg> args;
    std::string arg(std::size_t i) const {
        // An index out of range gives a marker text, so a test comparing arguments fails with a
        // readable value instead of reading past the end.
        if (i >= args.size()) return "<none>";
        return args[i].isText ? args[i].text : std::to_string(args[i].number);
    }
};

class RecordingDiagnostics : public pelcor::Diagnostics {
public:
    void report(int number, std::uint32_t line,
                const std::vector<pelcor::MessageArg>& args) override {
        // An empty function is not callable, so it is tested before the call; without a filter
        // everything is recorded.
        if (quiet && quiet()) return;
        messages.push_back({number, line, args});
    }
    // While it answers true nothing is recorded (the parser's trial parses).
    std::function<bool()> quiet;
    std::vector<int> numbers() const {
        std::vector<int> n;
        for (const Message& m : messages) n.push_back(m.number);
        return n;
    }
    // Gives the first message with the number, or null. The pointer goes into the vector and is
    // good only until another message is recorded.
    const Message* find(int number) const {
        for (const Message& m : messages)
            if (m.number == number) return &m;
        return nullptr;
    }
    std::vector<Message> messages;
};

// Files by name; the main source is "main.c". Lines end at '\n'; "\r" is dropped and a
// backslash before a line end joins the lines, as the real reader does.
class MemorySource : public pelcor::SourceReader {
public:
    std::map<std::string, std::string> files;

    bool openMain(const std::string& name = "main.c") { return push(name, 0); }

    int getChar() override {
        // Pushed back characters come first, the last one pushed being read first. A line end
        // among them is counted again because pushBackChar took it off the count.
        if (!pushed_.empty()) {
            const int c = pushed_.back();
            pushed_.pop_back();
            if (c == '\n') ++top().linesEnded;
            return c;
        }
        for (;;) {
            // 26 marks the end of the input. It is returned again on every further read, and the
            // file stays open until closeInclude.
            if (stack_.empty()) return 26;
            File& f = top();
            if (f.pos >= f.text->size()) return 26;
            // Through unsigned char, so bytes from 0x80 up come out as positive values.
            const int c = static_cast<unsigned char>((*f.text)[f.pos++]);
            if (c == '\r') continue;
            if (c == '\\' && f.pos < f.text->size() && (*f.text)[f.pos] == '\n') {
                ++f.pos;
                ++f.linesEnded;
                continue;
            }
            if (c == '\n') ++f.linesEnded;
            return c;
        }
    }
    void pushBackChar(int c) override {
        if (c == '\n' && !stack_.empty()) --top().linesEnded;
        pushed_.push_back(c);
    }
    std::uint32_t currentLine() const override {
        // Lines are numbered from 1, so before the first line end is read the answer is 1; 0 means
        // that no file is open.
        return stack_.empty() ? 0 : stack_.back().linesEnded + 1;
    }
    std::string currentFileName() const override {
        return stack_.empty() ? "" : "/src/" + stack_.back().name;
    }
    bool inInclude() const override { return stack_.size() > 1; }
    bool findFile(const std::string& name, std::string* full) override {
        if (!files.count(name)) return false;
        if (full) *full = "/src/" + name;
        return true;
    }
    bool openInclude(const std::string& name, int saved) override {
        // The name is checked before anything changes, so a failed include leaves the parent and
        // its look-ahead as they were.
        if (!files.count(name)) return false;
        // The look-ahead of the parent stays with the parent.
        top().pushed = pushed_;
        pushed_.clear();
        return push(name, saved);
    }
    int closeInclude() override {
        // Expects an open file. The saved value belongs to the file being closed, so it is fetched
        // before the file leaves the stack; it is the number that was passed to openInclude.
        const int saved = top().saved;
        stack_.pop_back();
        // The parent's look-ahead becomes current again, and anything left over from the closed
        // file is dropped.
        pushed_ = stack_.empty() ? std::vector<int>{} : top().pushed;
        if (!stack_.empty()) top().pushed.clear();
        return saved;
    }
    // Names in the order they were opened, the main source included; a file opened twice appears
    // twice.
    std::vector<std::string> opened;

private:
    struct File {
        std::string name;
        // Points into the files map, so an entry must not be removed or replaced while its file is
        // open. Adding other entries is harmless, as map nodes do not move.
        const std::string* text;
        std::size_t pos = 0;
        std::uint32_t linesEnded = 0;
        int saved = 0;
        // Used only while an include above this file is open; the look-ahead of the top file is in
        // pushed_.
        std::vector<int> pushed;
    };
    File& top() { return stack_.back(); }
    bool push(const std::string& name, int saved) {
        const auto it = files.find(name);
        if (it == files.end()) return false;
        stack_.push_back(File{name, &it->second, 0, 0, saved, {}});
        opened.push_back(name);
        return true;
    }
    std::vector<File> stack_;
    std::vector<int> pushed_;
};

class RecordingHooks : public pelcor::PreprocHooks {
public:
    void asmLine(const std::string& text, std::uint32_t) override { asmLines.push_back(text); }
    void asmBegin() override { ++asmBegins; }
    void asmEnd() override { ++asmEnds; }
    bool mapSegment(const std::string& name, const std::string& target) override {
        segments.push_back(name + ">" + target);
        return true;
    }
    void suppressWarning(int number, bool remove) override {
        // The sign carries the second argument: number 5 is recorded as -5 when remove is true and
        // as 5 otherwise.
        warnings.push_back(remove ? -number : number);
    }
    void applyOptimizeOptions(const std::string& letters) override { options.push_back(letters); }
    void initFile(const std::string& array, const std::string& full) override {
        initFiles.push_back(array + "=" + full);
    }
    void offsetLabels(bool on) override { offsetOn = on; }
    bool offsetLabelsFor(const std::string& name) override {
        offsetNames.push_back(name);
        // The name "missing" is the one refused, which lets a test reach the failure path.
        return name != "missing";
    }
    std::string currentFunction() override { return function; }

    std::vector<std::string> asmLines, segments, options, initFiles, offsetNames;
    std::vector<int> warnings;
    int asmBegins = 0, asmEnds = 0;
    bool offsetOn = false;
    std::string function;
};

// Lines handed to the scanner one after another, as the preprocessor would.
class Lines : public pelcor::LineSource {
public:
    explicit Lines(std::vector<std::string> l) : lines_(std::move(l)) {}
    // A text cut at its line ends.
    static Lines of(const std::string& text) {
        std::vector<std::string> l;
        std::size_t b = 0;
        for (std::size_t e; (e = text.find('\n', b)) != std::string::npos; b = e + 1)
            l.push_back(text.substr(b, e - b));
        // A last line without a line end is kept, so "a\nb" and "a\nb\n" both give two lines, and
        // an empty text gives none.
        if (b < text.size()) l.push_back(text.substr(b));
        return Lines(std::move(l));
    }
    bool nextProgramLine(std::string& text, std::uint32_t& line) override {
        if (next_ >= lines_.size()) return false;
        text = lines_[next_++];
        line = static_cast<std::uint32_t>(next_);
        return true;
    }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// The local fields are set to Friday, 2 January, 03:04:05, more than a day after the moment in
// seconds, so a result shows which of the two it came from. In the tm fields the year counts from
// 1900 and the month from 0.
inline pelcor::ClockReading fixedClock() {
    pelcor::ClockReading r;
    r.seconds = 1767225600;  // 2026-01-01 00:00:00 UTC
    r.local.tm_year = 2026 - 1900;
    r.local.tm_mon = 0;
    r.local.tm_mday = 2;
    r.local.tm_wday = 5;
    r.local.tm_hour = 3;
    r.local.tm_min = 4;
    r.local.tm_sec = 5;
    return r;
}

// One preprocessor run over in-memory files.
struct PpRun {
    MemorySource source;
    RecordingDiagnostics diagnostics;
    RecordingHooks hooks;
    // Declared after the source, diagnostics and hooks because members are built in this order and
    // the preprocessor is given all three.
    pelcor::Preprocessor pp{source, diagnostics, hooks, fixedClock};
    int fatal = 0;

    // Only stores the files; nothing is read until lines() or text() is called.
    explicit PpRun(const std::string& main, std::map<std::string, std::string> includes = {}) {
        source.files = std::move(includes);
        source.files["main.c"] = main;
    }
    // The program lines up to the end or a fatal error.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        // The preprocessor is started before the main source is opened, and only then are lines
        // fetched.
        pp.startSource();
        source.openMain();
        try {
            while (pp.scanLine(1)) out.push_back(pp.line());
        } catch (const pelcor::FatalStop& f) {
            // Lines produced before the fatal stop are still returned; the number tells the test
            // why the run ended, and 0 means that it reached the end.
            fatal = f.number;
        }
        return out;
    }
    std::string text() {
        std::string all;
        for (const std::string& l : lines()) all += l + "\n";
        return all;
    }
};

}  // namespace pctest
