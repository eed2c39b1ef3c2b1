#pragma once

// The line format the option records of a project file share: lines end in CR LF, are cut at a
// record's own limit when read, and a list is its count followed by one line an element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace project::records {

// The next line without its line end, cut to `limit` characters; empty at the end of the file.
std::string readLine(std::istream& stream, std::size_t limit);
void writeLine(std::ostream& stream, const std::string& text);
void writeList(std::ostream& stream, const std::vector<std::string>& list);
// Replaces `list` by the list that follows; a count larger than the file stops at its end.
void readList(std::istream& stream, std::vector<std::string>& list, std::size_t limit);

// The lines of one record as read, each cut at the record's own limit.
class LineReader {
public:
    LineReader(std::istream& stream, std::size_t limit) : stream_(stream), limit_(limit) {}
    std::string text() { return readLine(stream_, limit_); }
    long number() { return std::strtol(text().c_str(), nullptr, 10); }
    void list(std::vector<std::string>& out) { readList(stream_, out, limit_); }

private:
    std::istream& stream_;
    std::size_t limit_;
};

// A record's line of flags, one character a value: '1' or '0' for a switch, a character counted
// from a base ('0', 'A') for a small number. As read, a flag past its end (an older, shorter
// line) reads as '0'.
class FlagLine {
public:
    FlagLine() = default;
    explicit FlagLine(std::string text) : text_(std::move(text)) {}
    void put(std::initializer_list<bool> values) {
        for (bool on : values) text_ += on ? '1' : '0';
    }
    void putCode(std::uint32_t value, char base = '0', std::uint32_t count = 10) {
        text_ += static_cast<char>(base + value % count);
    }
    const std::string& text() const { return text_; }
    bool at(std::size_t i) const { return i < text_.size() && text_[i] != '0'; }
    std::uint32_t code(std::size_t i, char base = '0') const {
        return i < text_.size() ? static_cast<std::uint32_t>(text_[i] - base) : 0u;
    }
    // The switches from position `from` on, one a target.
    void into(std::size_t from, std::initializer_list<bool*> targets) const {
        for (bool* target : targets) *target = at(from++);
    }
    std::size_t size() const { return text_.size(); }

private:
    std::string text_;
};

}  // namespace project::records
