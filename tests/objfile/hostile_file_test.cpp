// Object and library files whose modules or tables point into each other's bytes: a small file
// must not make the readers claim memory or time far beyond its size.
#include "objfile/object_file.h"

#include <gtest/gtest.h>

using namespace objfile;

namespace {

// Builds a small valid module whose table size depends on the number of publics. All publics lie
// in segment 1, which is why CODE must be the second segment.
Module moduleWithPublics(const std::string& name, int publics) {
    Module m;
    m.header.sourceName = name + ".asm";
    m.name = name;
    SegmentRecord absolute, code;
    absolute.name = "ABSOLUTE";
    absolute.classBits = segclass::kAbsolute;
    code.name = "CODE";
    code.classBits = segclass::kCode;
    code.size = 2;
    m.segments = {absolute, code};
    for (int i = 0; i < publics; ++i) {
        PublicRecord p;
        p.name = name + "_" + std::to_string(i);
        p.segment = 1;
        m.publics.push_back(p);
    }
    m.body.push_back(SelectSegment{1});
    m.body.push_back(CodeBlock{{0x00, 0xC9}});
    return m;
}

// Offset of the first directory field of the module that starts at `start`.
std::size_t directoryFields(const std::vector<std::uint8_t>& bytes, std::size_t start) {
    // The count at offset 11 includes the NUL. For ONE.asm it is 8, so the fields begin 12 + 8 + 1
    // = 21 bytes after the module start, the last 1 being the directory code.
    const std::size_t nameLength = bytes[start + 11];
    return start + 12 + nameLength + 1;
}

// Overwrites bytes in place with the low byte first. The size stays the same, so offsets stored
// elsewhere in the image remain valid.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(ObjectFileHostile, TablesSharedBetweenModulesAreRefused) {
    ObjectFile file;
    file.modules = {moduleWithPublics("ONE", 40), moduleWithPublics("TWO", 1)};
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(serialize(file, bytes, nullptr));
    std::vector<ModuleDirectory> dirs;
    ReadError error;
    ASSERT_TRUE(readDirectories(bytes, dirs, error)) << error.text();
    ASSERT_EQ(dirs.size(), 2u);

    // The second module claims the first one's public table.
    const std::size_t fields = directoryFields(bytes, dirs[0].nextModule);
    // Count and offset are copied together, so the claim describes a real table of 40 entries.
    // What makes it unacceptable is that the table already belongs to the first module.
    put16(bytes, fields + 14, dirs[0].publicCount);
    put32(bytes, fields + 16, dirs[0].publicOffset);
    ObjectFile read;
    EXPECT_FALSE(readObjectFile(bytes, read, error));
    EXPECT_FALSE(error.message.empty());
}

// Thousands of modules of a few bytes each, all naming one large table, as one chain.
TEST(ObjectFileHostile, ManyModulesOverOneTableEndQuickly) {
    // Reading the table anew for each module would mean 2000 * 60000 = 120 million segment records
    // from a file of about 1.4 MB.
    constexpr int Modules = 2000;
    constexpr std::uint16_t Segments = 60000;
    auto name = [](std::vector<std::uint8_t>& b, char c) {
        b.insert(b.end(), {2, static_cast<std::uint8_t>(c), 0});
    };
    std::vector<std::uint8_t> bytes;
    // A module is 11 header bytes and a 3-byte name, the directory code, the directory, and the
    // module end code. With all modules the same size, each link can be computed before the next
    // module exists.
    const std::size_t moduleSize = 14 + 1 + kDirectorySize + 1;
    const std::uint32_t table = static_cast<std::uint32_t>(Modules * moduleSize + 1);
    const std::uint32_t nameAt = table + Segments * 20u;
    for (int m = 0; m < Modules; ++m) {
        const std::size_t start = bytes.size();
        bytes.insert(bytes.end(),
                     {code::kHeader, kFormatVersion, kHeaderFlag, 0, 0, 0, 0, 0, 0, 0, 0});
        name(bytes, 'm');
        bytes.push_back(code::kDirectory);
        const std::size_t d = bytes.size();
        bytes.resize(d + kDirectorySize, 0);
        // Each link points forward to the very next module and the last one is zero, so the chain
        // itself gives no reason to refuse the file.
        put32(bytes, d, m + 1 == Modules ? 0 : static_cast<std::uint32_t>(start + moduleSize));
        put32(bytes, d + 4, nameAt);
        put16(bytes, d + 8, Segments);
        put32(bytes, d + 10, table);
        for (std::size_t f : {16, 22, 28, 40}) put32(bytes, d + f, nameAt + 3);
        bytes.push_back(code::kModuleEnd);
    }
    bytes.push_back(code::kFileEnd);
    // The table offset was written into every directory before the table existed. This checks that
    // the modules and the file end byte really stop there.
    ASSERT_EQ(bytes.size(), table);
    for (int s = 0; s < Segments; ++s) {
        bytes.resize(bytes.size() + 18, 0);
        name(bytes, 's');
    }
    name(bytes, 'n');
    name(bytes, 'x');

    // The summary reader needs its own check, because it also walks the segment tables although it
    // returns less than the full reader.
    std::vector<ModuleSummary> summaries;
    ReadError error;
    EXPECT_FALSE(readModuleSummaries(bytes, summaries, error));
    ObjectFile read;
    EXPECT_FALSE(readObjectFile(bytes, read, error));
    // The callback has a stamp for every name, so the answer false cannot come from a file that
    // was not found.
    EXPECT_FALSE(dependenciesCurrent(
        bytes, [](const std::string&) { return std::optional<std::uint32_t>(0); }));
}
