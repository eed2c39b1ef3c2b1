/*
 * Decides whether built files are stale by comparing stamps and write times on disk. For an
 * object, the source's stamp in its header is compared first, and then each module in the file is
 * followed to the names and stamps it recorded, which stampMatches confirms. Those answers come
 * from one cache for the whole program, so a caller resets it before a check that must see recent
 * changes. The cache has no lock, so calls that use it must not overlap. Linking is judged
 * separately by write time, against the oldest output the options ask for.
 */
#include "ide/project/up_to_date.h"
#include "ide/project/object_bytes.h"

#include "ide/project/link_fdx.h"
#include "platform/base/file_system.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace project {

namespace {

// The index holds positions rather than pointers, because the vector may move its entries as it
// grows. Entries are not removed, so a position stays right. The key is the path as spelled; two
// spellings of one file get two entries.
struct StampCache {
    std::vector<checkList> entries;
    std::unordered_map<std::string, std::size_t> index;
    std::uint64_t reads = 0;
};

StampCache& cache() {
    static StampCache c;
    return c;
}

// Every failure here means: rebuild.
bool dependenciesChanged(std::istream& in) {
    // Offset of the module being read; the loop goes from one module to the next through the
    // offset stored in its directory.
    std::streamoff position = 0;
    for (;;) {
        // An earlier failed read would make the seek fail as well, so the stream's state is
        // cleared first.
        in.clear();
        in.seekg(position);
        std::array<unsigned char, 11> header{};
        if (!readExactly(in, header.data(), header.size()) || header[0] != 0xFC) return true;
        const unsigned version = header[1];
        unsigned char length = 0;
        if (!readExactly(in, &length, 1)) return true;
        in.seekg(length, std::ios::cur);
        unsigned char type = 0;
        if (!readExactly(in, &type, 1) || type != 0xFD) return true;
        if (version < 0x30) return true;  // no dependency records in that format
        std::array<unsigned char, 50> directory{};
        if (!readExactly(in, directory.data(), directory.size())) return true;
        const unsigned count = le16(&directory[0x26]);
        if (count == 0) return false;
        in.seekg(static_cast<std::streamoff>(le32(&directory[0x28])));
        for (unsigned i = 0; i < count; ++i) {
            // Four bytes of stamp and one of name length, followed by the name itself, so a name
            // has at most 255 bytes. Anything after a zero byte in it is cut off.
            unsigned char entry[5];
            if (!readExactly(in, entry, sizeof entry)) return true;
            std::string name(entry[4], '\0');
            if (!readExactly(in, reinterpret_cast<unsigned char*>(name.data()), name.size()))
                return true;
            if (auto zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
            if (!stampMatches(name, le32(entry))) return true;
        }
        const std::uint32_t next = le32(&directory[0]);
        if (next == 0) return false;
        if (static_cast<std::streamoff>(next) <= position) return true;  // a loop in a bad file
        position = next;
    }
}

// The error_code form keeps a failed look at the disk from throwing; it counts as not there.
bool exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::optional<std::filesystem::file_time_type> writeTime(const std::string& path) {
    std::error_code error;
    auto time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

// The dot must come after the last slash: "v1.2/main" has no extension, "v1.2/main.c" has one.
bool hasExtension(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// "out/app.bin" with "hex" gives "out/app.hex", and "v1.2/app" gives "v1.2/app.hex" because the
// folder's dot is not cut.
std::string withExtension(const std::string& path, const char* extension) {
    std::string base = path;
    if (hasExtension(base)) base.resize(base.rfind('.'));
    return base + "." + extension;
}

}  // namespace

void resetFileStamps() {
    for (auto& entry : cache().entries) entry.stamp = 0;
}

bool stampMatches(const std::string& path, std::uint32_t stamp) {
    StampCache& c = cache();
    auto found = c.index.find(path);
    // The cache can confirm a match but not a mismatch: a different stamp sends the call to the
    // disk. The test for 0 keeps a reset entry from matching a wanted stamp of 0.
    if (found != c.index.end() && c.entries[found->second].stamp == stamp && stamp != 0)
        return true;
    ++c.reads;
    std::optional<std::uint32_t> now = platform::fileDosStamp(path);
    if (!now) return false;
    if (found != c.index.end()) {
        c.entries[found->second].stamp = *now;
    } else {
        // The size before push_back is the position the new entry will get, so these two
        // statements must keep their order.
        c.index.emplace(path, c.entries.size());
        c.entries.push_back({path, *now});
    }
    return *now == stamp;
}

bool checkObjectDependencies(const std::string& sourcePath, const std::string& objectPath) {
    // The source is stamped directly, past the cache, so its state is current even without a
    // reset.
    std::optional<std::uint32_t> source = platform::fileDosStamp(sourcePath);
    if (!source) return true;
    std::ifstream in(objectPath, std::ios::binary);
    if (!in) return true;
    std::array<unsigned char, 11> header{};
    if (!readExactly(in, header.data(), header.size()) || header[0] != 0xFC) return true;
    // Any difference counts, so restoring an older source also causes a rebuild.
    if (le32(&header[3]) != *source) return true;
    return dependenciesChanged(in);
}

// relink is set here but not cleared, so the caller clears it before the check.
std::string findLinkOutputs(linkFDX& link, const std::string& basePath) {
    const std::string base = basePath.empty() ? link.ROMable_tb : basePath;
    const struct {
        bool wanted;
        const char* extension;
    } outputs[] = {
        // The debug information's name as the linker writes it and the debugger reads it.
        {link.TVX_cb, "TVX"},
        {link.SLD_cb, "sld"},
        {link.UBROF_cb, link.UBROF_D01_cb ? "d01" : "ubr"},
        {link.BIN_cb, link.Halvekenabled ? "halvek" : "bin"},
        {link.HEX_cb, "hex"},
        {link.MOT_cb, "mot"},
        {link.COMenabled, "com"},
        {link.ELF_cb, "elf"},
    };
    std::string result;
    bool any = false;
    for (const auto& output : outputs) {
        if (!output.wanted) continue;
        std::string candidate = withExtension(base, output.extension);
        // A missing output does not end the loop; the result is still the oldest of those that
        // exist.
        if (!exists(candidate)) {
            link.relink = true;
            continue;
        }
        if (!any) {
            result = candidate;
            any = true;
            continue;
        }
        auto oldest = writeTime(result);
        auto time = writeTime(candidate);
        // Inputs older than the oldest output are older than all of them, so one comparison later
        // is enough. On equal times the earlier one in the table stays.
        if (!oldest || !time || *oldest > *time) result = candidate;
    }
    // This also covers options that ask for no output at all.
    if (!any) link.relink = true;
    return result;
}

std::string findAlongFolders(const std::string& path, const std::vector<std::string>& folders) {
    auto tryWith = [](const std::string& candidate, std::string& found) {
        if (exists(candidate)) {
            found = candidate;
            return true;
        }
        // A name with any extension is tried as it stands. Without one, "util" is followed by
        // "util.obj" and "util.lib".
        if (hasExtension(candidate)) return false;
        for (const char* extension : {".obj", ".lib"})
            if (exists(candidate + extension)) {
                found = candidate + extension;
                return true;
            }
        return false;
    };
    std::string found;
    if (tryWith(path, found)) return found;
    const auto slash = path.rfind('/');
    // The path's own folder is dropped for the search: "lib/util" along "/opt/x" tries
    // "/opt/x/util" first.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (std::string folder : folders) {
        if (!folder.empty() && folder.back() != '/') folder += '/';
        if (tryWith(folder + name, found)) return found;
    }
    return path;
}

bool isNewer(const std::string& path, const std::string& otherPath,
             const std::vector<std::string>& searchFolders) {
    auto time = writeTime(findAlongFolders(path, searchFolders));
    auto other = writeTime(otherPath);
    if (!time || !other) return true;
    // Equal times do not count as newer.
    return *time > *other;
}

std::uint64_t fileStampReads() { return cache().reads; }
const std::vector<checkList>& fileStampCache() { return cache().entries; }

}  // namespace project
