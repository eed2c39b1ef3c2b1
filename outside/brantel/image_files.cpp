/*
 * Turns a finished program image into the text of its output files: Intel HEX, a flat binary and
 * the MAP report. The caller keeps the image in one array indexed by address, with a parallel
 * array of marks for the bytes that were written. usedRanges condenses those marks into ranges,
 * and the HEX, binary and MAP writers then work from the ranges, so they agree on what belongs to
 * the program. Contents are built and returned in memory; nothing here opens a file.
 */
#include "outside/brantel/image_files.h"

#include <algorithm>
#include <cstdio>

#include "objfile/object_file.h"

namespace linker {

// Both bounds are inclusive and the scan is cut at the size of the mark array. Marks at 3, 4, 5
// and 8 give {3,3} and {8,1}. When first lies above last, as it does when no byte was ever
// written, the loop does not run and the result is empty.
std::vector<ImageRange> usedRanges(const std::vector<bool>& used, std::uint32_t first,
                                   std::uint32_t last) {
    std::vector<ImageRange> out;
    std::uint32_t end =
        static_cast<std::uint32_t>(std::min<std::size_t>(used.size(), std::size_t{last} + 1));
    for (std::uint32_t a = first; a < end;) {
        if (!used[a]) {
            ++a;
            continue;
        }
        std::uint32_t start = a;
        while (a < end && used[a]) ++a;
        out.push_back({start, a - start});
    }
    return out;
}

namespace {
// Written digit by digit: images run to hundreds of kilobytes and formatting each byte on its
// own dominated the link.
const char kDigits[] = "0123456789ABCDEF";

void hexByte(char*& p, unsigned v) {
    *p++ = kDigits[(v >> 4) & 0xF];
    *p++ = kDigits[v & 0xF];
}

void hexRecord(std::string& out, std::uint8_t type, std::uint16_t address, const std::uint8_t* data,
               unsigned count) {
    // Room for the largest record: the colon, four bytes of count, address and type, 255 data
    // bytes and the checksum at two digits each, then CR LF. A count above 255 would overrun it
    // and would not fit the one-byte count field either.
    char b[1 + 2 * (4 + 255 + 1) + 2];
    char* p = b;
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    *p++ = ':';
    hexByte(p, count);
    hexByte(p, address >> 8);
    hexByte(p, address & 0xFF);
    hexByte(p, type);
    for (unsigned i = 0; i < count; ++i) {
        hexByte(p, data[i]);
        sum += data[i];
    }
    // The checksum makes all the bytes of the record add up to 0 modulo 256. The end record sums
    // to 1, so it closes with FF: ":00000001FF". The outer mask turns 0x100 into 0 when the sum is
    // already a multiple of 256.
    hexByte(p, (0x100 - (sum & 0xFF)) & 0xFF);
    *p++ = '\r';
    *p++ = '\n';
    out.append(b, static_cast<std::size_t>(p - b));
}

std::string hex5(std::uint32_t v) {
    std::string out(5, '0');
    for (int i = 4; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
    // Beyond 20 bits the field widens, as "%05X" would.
    for (; v; v >>= 4) out.insert(out.begin(), kDigits[v & 0xF]);
    return out;
}

// Several class bits may be set at once; the first match in this order names the segment, and no
// match at all means CODE.
std::string className(std::uint8_t bits) {
    namespace c = objfile::segclass;
    if (bits & c::kAbsolute) return "ABSOLUTE";
    if (bits & c::kBanked) return "BANKED";
    if (bits & c::kCommon) return "COMMON";
    if (bits & c::kStack) return "STACK";
    if (bits & c::kOverlay) return "OVERLAY";
    if (bits & c::kData) return "DATA";
    return "CODE";
}

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}
}  // namespace

std::string intelHex(const std::vector<std::uint8_t>& image, const std::vector<ImageRange>& ranges,
                     unsigned perLine) {
    std::string out;
    std::uint32_t region = 0;
    for (const ImageRange& r : ranges) {
        std::uint32_t a = r.start, end = r.start + r.size;
        while (a < end) {
            if ((a >> 16) != region) {
                region = a >> 16;
                // A type 2 record holds the base address divided by 16, so region 1 (0x10000) is
                // written as 0x1000 and region 15 as 0xF000.
                std::uint16_t segment = static_cast<std::uint16_t>(region * 0x1000);
                std::uint8_t data[2] = {static_cast<std::uint8_t>(segment >> 8),
                                        static_cast<std::uint8_t>(segment & 0xFF)};
                hexRecord(out, 2, 0, data, 2);
            }
            std::uint32_t regionEnd = (region + 1) << 16;
            // A record stops at the end of the range, at the line length or at the 64 KB boundary,
            // whichever comes first. With 32 per line, a range from 0xFFF0 to 0x1000F becomes 16
            // bytes, a new segment record and 16 more. perLine must not be 0, or the address would
            // never advance.
            unsigned n =
                static_cast<unsigned>(std::min<std::uint32_t>({end - a, perLine, regionEnd - a}));
            hexRecord(out, 0, static_cast<std::uint16_t>(a & 0xFFFF), image.data() + a, n);
            a += n;
        }
    }
    hexRecord(out, 1, 0, nullptr, 0);
    return out;
}

// The ranges must be in ascending order, because the first and the last one fix the size. Ranges
// {0x100,2} and {0x104,1} give five bytes, of which the third and fourth are fill.
std::string binaryImage(const std::vector<std::uint8_t>& image,
                        const std::vector<ImageRange>& ranges, std::uint8_t fill) {
    if (ranges.empty()) return {};
    std::uint32_t first = ranges.front().start, last = ranges.back().start + ranges.back().size;
    std::string out(last - first, static_cast<char>(fill));
    for (const ImageRange& r : ranges)
        std::copy(image.begin() + r.start, image.begin() + r.start + r.size,
                  out.begin() + (r.start - first));
    return out;
}

std::string mapFile(const MapData& d) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    line("Brantel linker/locator MAP file");
    line("");
    line("Output: " + d.output);
    line("");
    line("Input files:");
    for (const std::string& f : d.inputs) line("  " + f);
    line("");
    line("Linked modules:");
    for (const MapModule& m : d.modules)
        line("  " + padded(m.name, 20) + " " + m.file + (m.fromLibrary ? "  (from library)" : ""));
    line("");
    line("Segments:");
    line("  " + padded("Name", 20) + " Class     Logical  Physical Size");
    for (const MapSegment& s : d.segments) {
        line("  " + padded(s.name, 20) + " " + padded(className(s.classBits), 9) + " " +
             hex5(s.logical) + "h   " + hex5(s.physical) + "h   " + hex5(s.size) + "h" +
             (s.note.empty() ? "" : "  " + s.note));
        if (d.detail)
            for (const MapPart& p : s.parts)
                line("    " + padded(p.module, 18) + " " + padded("", 9) + " " + hex5(p.logical) +
                     "h   " + hex5(p.physical) + "h   " + hex5(p.size) + "h");
    }
    line("");
    // The list is taken by value because each order sorts its own copy. The sort is stable, so
    // symbols with equal values keep the order the caller gave them.
    auto publics = [&](std::vector<MapPublic> list, bool byValue) {
        if (byValue)
            std::stable_sort(list.begin(), list.end(), [](const MapPublic& a, const MapPublic& b) {
                return a.value < b.value;
            });
        else
            std::stable_sort(list.begin(), list.end(), [](const MapPublic& a, const MapPublic& b) {
                return a.name < b.name;
            });
        line(byValue ? "Public names by value:" : "Public names by name:");
        line("  " + padded("Name", 32) + " Value    Physical Module");
        for (const MapPublic& p : list)
            line("  " + padded(p.name, 32) + " " + hex5(p.value) + "h   " +
                 (p.relocatable ? hex5(p.physical) + "h" : std::string("  abs ")) + "   " +
                 p.module);
        line("");
    };
    if (d.alphabetic) publics(d.publics, false);
    if (d.numeric) publics(d.publics, true);
    if (d.entry) line("Program entry point: " + hex5(*d.entry) + "h");
    line("Program image:");
    std::uint32_t total = 0;
    for (const ImageRange& r : d.ranges) {
        line("  " + hex5(r.start) + "h-" + hex5(r.start + r.size - 1) + "h  " +
             std::to_string(r.size) + (r.size == 1 ? " byte" : " bytes"));
        total += r.size;
    }
    line("  " + std::to_string(total) + " bytes in all");
    if (d.binaryOutput && !d.ranges.empty())
        line("Binary file starts at physical address " + hex5(d.ranges.front().start) + "h");
    return out;
}

}  // namespace linker
