/*
 * A test makes object files with ObjectBuilder, passes a command text to ToolLibrary::run, and
 * then judges the return value, what the Recorder holds and the files written. ScratchTest makes
 * its folder the current one first, so that relative names in the builders and in the command text
 * meet there. The callbacks have no argument for the caller's own data, so run stores the
 * Recorder's address in a static pointer; that Recorder has to live through the call, and two runs
 * must not overlap.
 */
#pragma once
// Test tools for the linker and librarian stand-ins: object files built with the object-file
// module's writer, the libraries loaded from the program folder as the IDE loads them, and a
// reader of the Intel HEX they write.
#include "tests/support/test_files.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objfile/object_file.h"
#include "toolkit/tool_entry.h"
#include "platform/base/module.h"

namespace link_test {

namespace sc = objfile::segclass;

inline objfile::SegmentRecord segment(std::string name, std::uint32_t size,
                                      std::uint8_t classBits = sc::kCode) {
    objfile::SegmentRecord s;
    s.name = std::move(name);
    s.size = size;
    s.classBits = classBits;
    return s;
}
inline objfile::SegmentRecord absoluteSegment() { return segment("ABSOLUTE", 0, sc::kAbsolute); }

inline objfile::PublicRecord publicName(std::string name, std::uint8_t seg, std::uint32_t value) {
    objfile::PublicRecord p;
    p.name = std::move(name);
    p.segment = seg;
    p.value = value;
    return p;
}
inline objfile::ExternalRecord externalName(std::string name, std::uint16_t number) {
    objfile::ExternalRecord e;
    e.name = std::move(name);
    e.number = number;
    return e;
}

// One object (or library) file: emit through writer(), end each module, close.
class ObjectBuilder {
public:
    // gtest's ASSERT macros return from the function and so cannot stand in a constructor; EXPECT
    // records the failure and goes on.
    explicit ObjectBuilder(const std::string& path) {
        EXPECT_TRUE(writer_.create(path));
        writer_.setSource("/src/" + path + ".asm", 0x5A215C00);
        writer_.startPass(true);
    }
    objfile::ObjectWriter& writer() { return writer_; }
    ObjectBuilder& bytes(std::vector<std::uint8_t> b) {
        writer_.emitBytes(b);
        return *this;
    }
    // Each value gets the next number as its source line, and the count runs on through the
    // modules of one file.
    ObjectBuilder& word(const objfile::FixupValue& v, objfile::Use use = objfile::Use::Plain) {
        writer_.emitValue(objfile::Width::Word, v, ++line_, use);
        return *this;
    }
    ObjectBuilder& byte(const objfile::FixupValue& v) {
        writer_.emitValue(objfile::Width::Byte, v, ++line_);
        return *this;
    }
    ObjectBuilder& select(std::uint8_t index) {
        writer_.selectSegment(index, std::nullopt);
        return *this;
    }
    // segments after ABSOLUTE (index 0), starting with index 1.
    ObjectBuilder& end(std::string name, std::vector<objfile::SegmentRecord> segments,
                       std::vector<objfile::PublicRecord> publics = {},
                       std::vector<objfile::ExternalRecord> externals = {}) {
        // The sizes are the caller's word and are not worked out from the bytes emitted: MAIN's
        // CODE is declared as 6 for 1 + 2 + 1 + 2. What is emitted after this belongs to the next
        // module.
        objfile::ModuleTables t;
        t.name = std::move(name);
        t.segments.push_back(absoluteSegment());
        for (auto& s : segments) t.segments.push_back(std::move(s));
        t.publics = std::move(publics);
        t.externals = std::move(externals);
        writer_.endModule(t);
        return *this;
    }
    void close() { EXPECT_TRUE(writer_.close(true)); }

private:
    objfile::ObjectWriter writer_;
    std::uint32_t line_ = 0;
};

// Each test works in a fresh folder of its own below the test's working folder.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name without its suite, so two fixtures with a test of one
        // name would share it. remove_all clears what an earlier run left.
        folder_ = std::filesystem::current_path() /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override { std::filesystem::current_path(folder_.parent_path()); }
    std::filesystem::path folder_;
};

struct Message {
    int severity, number;
    std::string file;
    int line;
    std::string text;
    int tool;
};

// What the callbacks saw; the callbacks are plain C functions, as the IDE's are.
struct Recorder {
    std::vector<Message> messages;
    std::vector<int> progressCodes;
    std::vector<std::string> progressTexts;
    int stopAtCode = -1;  // the progress callback asks to stop when it sees this code

    // Returns a reference to the pointer, so run can assign through it; it is null until the first
    // run.
    static Recorder*& current() {
        static Recorder* r = nullptr;
        return r;
    }
    // A null file or text is stored as an empty string, since std::string cannot be built from a
    // null pointer. The strings are copies and stay readable after the call.
    static int message(int severity, int number, const char* file, int line, const char* text,
                       int tool) {
        current()->messages.push_back(
            {severity, number, file ? file : "", line, text ? text : "", tool});
        return 0;
    }
    // The code is recorded before it is compared, so the one that stops the link is in the list
    // too.
    static int32_t progress(int32_t code, const char* text) {
        current()->progressCodes.push_back(code);
        current()->progressTexts.push_back(text ? text : "");
        return code == current()->stopAtCode ? 1 : 0;
    }
    int count(int severity) const {
        int n = 0;
        for (const auto& m : messages) n += m.severity == severity;
        return n;
    }
    bool has(int number) const {
        for (const auto& m : messages)
            if (m.number == number) return true;
        return false;
    }
    std::string dump() const {
        std::string s;
        for (const auto& m : messages)
            s += std::to_string(m.severity) + "/" + std::to_string(m.number) + ": " + m.text + "\n";
        return s;
    }
};

// A tool library of the program folder, loaded by full path as the IDE loads it.
class ToolLibrary {
public:
    ToolLibrary(const std::string& file, const std::string& entryName) {
        EXPECT_TRUE(module_.Load(std::string(ORVANE_BIN_DIR) + "/" + file)) << module_.ErrorText();
        entry_ = module_.GetFunction<LinkToolEntry>(entryName);
        EXPECT_NE(entry_, nullptr) << entryName;
    }
    platform::WModule& module() { return module_; }
    // The recorder is not cleared here: messages of several runs add up unless the test resets it.
    // The entry takes a writable char pointer, hence the copy with its own ending zero.
    int run(const std::string& commandLine, Recorder& recorder) {
        Recorder::current() = &recorder;
        std::vector<char> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back('\0');
        return entry_ ? entry_(buffer.data(), &Recorder::progress, &Recorder::message) : -99;
    }

private:
    platform::WModule module_;
    LinkToolEntry entry_ = nullptr;
};

using test_support::readFile;
inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Reads Intel HEX strictly (upper-case digits, CR LF, checksums, types 0, 1 and 2) into bytes by
// physical address; a failure names the faulty line.
inline std::map<std::uint32_t, std::uint8_t> readHex(const std::string& text,
                                                     std::string& failure) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t base = 0;
    bool ended = false;
    std::size_t at = 0;
    auto hexValue = [&](const std::string& l, std::size_t i) -> int {
        auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (i + 1 >= l.size()) return -1;
        int a = digit(l[i]), b = digit(l[i + 1]);
        return a < 0 || b < 0 ? -1 : a * 16 + b;
    };
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            failure = "line without CR LF";
            return {};
        }
        std::string l = text.substr(at, end - at);
        at = end + 2;
        if (ended) {
            failure = "data after the end record";
            return {};
        }
        // 11 characters are the colon, 2 of count, 4 of address, 2 of type and 2 of checksum. The
        // limit of 254 allows 121 data bytes: 11 + 242 = 253.
        if (l.size() < 11 || l[0] != ':' || l.size() > 254) {
            failure = "bad line " + l;
            return {};
        }
        int count = hexValue(l, 1);
        if (count < 0 || l.size() != 11 + 2u * count) {
            failure = "bad count " + l;
            return {};
        }
        unsigned sum = 0;
        // The sum takes in the checksum itself, so a good line gives 0 in its low byte: for
        // :00000001FF it is 1 + FFh = 100h. The loop also proves every digit, so the later
        // hexValue calls on the header cannot give -1.
        for (std::size_t i = 1; i < l.size(); i += 2) {
            int v = hexValue(l, i);
            if (v < 0) {
                failure = "bad digit " + l;
                return {};
            }
            sum += v;
        }
        if (sum & 0xFF) {
            failure = "bad checksum " + l;
            return {};
        }
        std::uint32_t address = hexValue(l, 3) * 256 + hexValue(l, 5);
        int type = hexValue(l, 7);
        if (type == 0) {
            for (int i = 0; i < count; ++i)
                bytes[base + address + i] = static_cast<std::uint8_t>(hexValue(l, 9 + 2 * i));
        } else if (type == 2) {
            // The value counts units of 16 bytes: 1000h gives base 10000h, which holds for the
            // data lines until the next such record.
            base = (hexValue(l, 9) * 256 + hexValue(l, 11)) * 16;
        } else if (type == 1) {
            ended = true;
        } else {
            failure = "unexpected record type " + l;
            return {};
        }
    }
    if (!ended) failure = "no end record";
    return bytes;
}

}  // namespace link_test
