/*
 * Walks the chain of modules in an object file and turns their segment and dependency tables into
 * sorted display rows. ReadFileProperties opens the file and hands the stream to a Reader, which
 * jumps by absolute offsets taken from each module's directory and inserts rows straight into the
 * caller's FileProperties. Dependency rows combine the stamp recorded in the object with the
 * length the file has on disk now. A format error stops the walk and sets the error text, but rows
 * gathered up to then stay in the result.
 */
#include "ide/project/file_properties.h"
#include "ide/project/object_bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "toolkit/dos_stamp.h"

namespace project {

namespace {

// A length byte and that many bytes, the last a NUL.
bool readName(std::istream& in, std::string& name) {
    // The stored length counts the closing NUL, so a length of 5 with "MAIN" and a NUL yields
    // "MAIN". The name is cut at the first NUL wherever it lies, and a length of 0 gives an empty
    // name.
    unsigned char length = 0;
    if (!readExactly(in, &length, 1)) return false;
    name.assign(length, '\0');
    if (!readExactly(in, reinterpret_cast<unsigned char*>(name.data()), length)) return false;
    if (auto zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
    return true;
}

// clear() has to come first: after a short read the stream is in a failed state, and seekg would
// then do nothing.
bool seek(std::istream& in, std::uint32_t position) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(position));
    return static_cast<bool>(in);
}

// Returns -1, 0 or 1. When one text is the start of the other, the shorter sorts first, so "CODE"
// precedes "code2". The casts to unsigned char matter because tolower is undefined for negative
// char values.
int compareIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A nonzero d selects the call with four arguments, so the format must then hold a fourth
// conversion for a character.
std::string formatted(const char* format, int a, int b, int c, char d = 0) {
    char text[32];
    if (d)
        std::snprintf(text, sizeof text, format, a, b, c, d);
    else
        std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

IncludeRow includeRow(std::uint32_t stamp, const std::string& path) {
    IncludeRow row;
    // A DOS stamp stores seconds in units of two and years counted from 1980, hence the doubling
    // here and the addition below.
    const auto f = tool::unpackDosStamp(stamp);
    const int seconds = f[0] * 2, minutes = f[1], hours = f[2], day = f[3], month = f[4];
    if (hours <= 23 && minutes <= 59 && month >= 1 && month <= 12) {
        // Twelve-hour clock: hour 0 becomes 12 with 'a', hour 12 stays 12 with 'p', and hour 15
        // becomes 3 with 'p'.
        const int clock = hours % 12 == 0 ? 12 : hours % 12;
        row.time = formatted("%02d:%02d:%02d%cm", clock, minutes, seconds, hours < 12 ? 'a' : 'p');
        row.date = formatted("%02d/%02d/%4d", month, day, 1980 + f[5]);
    } else {
        row.time = row.date = "Not valid";
    }
    // The error_code overload keeps a vanished header from throwing; its row is still listed, with
    // "Error" as the size.
    std::error_code error;
    const auto length = std::filesystem::file_size(path, error);
    row.size = error ? "Error" : std::to_string(length);
    const std::filesystem::path file(path);
    row.name = file.filename().string();
    row.folder = file.has_parent_path() ? file.parent_path().string() + "/" : std::string();
    row.path = path;
    return row;
}

// Keeps a reference to the result it fills, so the FileProperties must outlive the Reader.
class Reader {
public:
    Reader(FileProperties& out, const std::string& objectPath, const std::string& systemFolder,
           bool exclude, bool dups)
        : out_(out), object_(objectPath), system_(systemFolder), exclude_(exclude), dups_(dups) {}

    // Each pass handles one module: marker 0xFC, ten header bytes, a name, marker 0xFD, then the
    // directory. A wrong or unreadable marker reports a foreign file, while a short read elsewhere
    // reports a corrupt one.
    void Read(std::istream& in) {
        std::uint32_t position = 0;
        for (;;) {
            if (!seek(in, position)) return Corrupt();
            unsigned char code = 0;
            if (!readExactly(in, &code, 1) || code != 0xFC) return Foreign();
            std::array<unsigned char, 10> head{};
            std::string name;
            if (!readExactly(in, head.data(), head.size()) || !readName(in, name)) return Corrupt();
            if (!readExactly(in, &code, 1) || code != 0xFD) return Foreign();
            // The first header byte decides the directory's length. Below '0' it has 32 bytes and
            // the segment and dependency tables are not looked for, since the dependency fields at
            // 38 and 40 would lie beyond it.
            const bool levelled = head[0] >= '0';
            std::array<unsigned char, 50> directory{};
            if (!readExactly(in, directory.data(), levelled ? 50 : 32)) return Corrupt();
            if (!seek(in, le32(&directory[4])) || !readName(in, name)) return Corrupt();
            if (levelled) {
                if (!Segments(in, le16(&directory[8]), le32(&directory[10]))) return Corrupt();
                if (!Dependencies(in, le16(&directory[38]), le32(&directory[40]))) return Corrupt();
            }
            // Offset 0 ends the chain. Otherwise the next module must start further on in the
            // file, which guarantees that the loop ends.
            const std::uint32_t next = le32(&directory[0]);
            if (next == 0) return;
            // A module that leads back would be read for ever.
            if (next <= position) return Corrupt();
            position = next;
        }
    }

private:
    void Corrupt() { out_.error = "OBJ file \"" + object_ + "\" is corrupt!"; }
    void Foreign() { out_.error = "\"" + object_ + "\" is not a recognized Tarnwick object file!"; }

    bool Segments(std::istream& in, unsigned count, std::uint32_t at) {
        if (!seek(in, at)) return false;
        for (unsigned i = 0; i < count; ++i) {
            std::array<unsigned char, 18> entry{};
            std::string name;
            if (!readExactly(in, entry.data(), entry.size()) || !readName(in, name)) return false;
            const std::uint32_t size = le32(entry.data());
            // Skipped only after the name has been read, so that the stream already stands at the
            // next entry.
            if (size == 0) continue;
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", size);
            SegmentRow row{name, hex, std::to_string(size)};
            // upper_bound places a segment behind those of equal name, so segments with the same
            // name keep the order in which they were read.
            auto place = std::upper_bound(out_.segments.begin(), out_.segments.end(), row,
                                          [](const SegmentRow& a, const SegmentRow& b) {
                                              return compareIgnoringCase(a.name, b.name) < 0;
                                          });
            out_.segments.insert(place, row);
        }
        return true;
    }

    bool Dependencies(std::istream& in, unsigned count, std::uint32_t at) {
        if (!seek(in, at)) return false;
        for (unsigned i = 0; i < count; ++i) {
            unsigned char stamp[4];
            std::string path;
            if (!readExactly(in, stamp, 4) || !readName(in, path)) return false;
            // An empty system folder has to be tested separately because find("") matches every
            // path. The match is case-sensitive and may lie anywhere in the path.
            const bool system = !system_.empty() && path.find(system_) != std::string::npos;
            if (system) {
                // Counted before the exclusion test, so the total covers system headers that are
                // left out of the list.
                ++out_.systemHeaders;
                if (exclude_) continue;
            }
            IncludeRow row = includeRow(le32(stamp), path);
            // Before the first row that does not sort lower: an equal name comes after it.
            auto place = std::lower_bound(out_.includes.begin(), out_.includes.end(), row,
                                          [](const IncludeRow& a, const IncludeRow& b) {
                                              return compareIgnoringCase(a.name, b.name) < 0;
                                          });
            if (dups_ && place != out_.includes.end() &&
                compareIgnoringCase(place->path, row.path) == 0)
                continue;
            out_.includes.insert(place, row);
        }
        return true;
    }

    FileProperties& out_;
    std::string object_, system_;
    bool exclude_, dups_;
};

}  // namespace

FileProperties ReadFileProperties(const std::string& source, const std::string& objectPath,
                                  const std::string& systemIncludeFolder, bool excludeSystem,
                                  bool removeDuplicates) {
    FileProperties out;
    if (source.empty()) return out;
    std::ifstream in(objectPath, std::ios::binary);
    // peek() detects a file of zero bytes, which would otherwise fail at the first marker and be
    // reported as foreign.
    if (!in || in.peek() == std::ifstream::traits_type::eof()) return out;
    Reader(out, objectPath, systemIncludeFolder, excludeSystem, removeDuplicates).Read(in);
    return out;
}

}  // namespace project
