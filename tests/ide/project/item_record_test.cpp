// New project entries: what they take from the default options and how their objects are named.
#include "ide/project/fdx.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace project;

namespace {

// Checks how an FDX project entry starts out: empty, cleared, named after a path, or copied from a
// record of default options. This function makes that record, and the table-driven CopiedEntry
// test hands it to the constructor with a path, a kind and a folder rule. The options must come
// across unchanged while the folder and object names are worked out anew.
FDX defaults(FDXKind kind) {
    FDX record("", kind);
    record.sourceDebug = record.caseSensitive = record.optSpeed = true;
    record.include_lb = {"inc"};
    record.define_lb = {"X"};
    // No case in the table expects this name, so an entry that merely copied it would fail.
    record.outName = "defaults.obj";
    return record;
}

TEST(ItemRecord, DefaultAndClearedStates) {
    // Without arguments sourceDebug starts on, whereas a record built from a name and a kind
    // starts with it off.
    FDX dialog;
    EXPECT_EQ(dialog.kind, kAsmSource);
    EXPECT_TRUE(dialog.sourceDebug);
    EXPECT_EQ(dialog.locationIndex, -1);
    EXPECT_EQ(dialog.listSelection, -1);

    FDX named("@c text", kCSource);
    EXPECT_EQ(named.itemName, "@c text");
    EXPECT_EQ(named.kind, kCSource);
    EXPECT_TRUE(named.updateAll);
    EXPECT_FALSE(named.sourceDebug);

    named.segment = "CODE";
    named.opt_jump = true;
    named.BCDRst = 3;
    named.locationIndex = 4;
    named.warning_lb = {"1"};
    // Clear resets strings, flags, numbers and lists alike, puts locationIndex back to -1 and also
    // drops the name.
    named.Clear();
    EXPECT_TRUE(named.segment.empty());
    EXPECT_FALSE(named.opt_jump);
    EXPECT_EQ(named.BCDRst, 0u);
    EXPECT_EQ(named.locationIndex, -1);
    EXPECT_TRUE(named.warning_lb.empty());
    EXPECT_TRUE(named.itemName.empty());
}

TEST(ItemRecord, FreshEntryNamedAfterPath) {
    // With no defaults to copy, the path is only split at the folder: the name keeps its .c ending
    // and updateAll is set.
    FDX entry("src/main.c", kCSource, nullptr, false);
    EXPECT_EQ(entry.outPath, "src/");
    EXPECT_EQ(entry.outName, "main.c");
    EXPECT_EQ(entry.objectFile, "main.c");
    EXPECT_TRUE(entry.updateAll);
    EXPECT_TRUE(entry.itemName.empty());
}

struct CopyCase {
    const char* path;
    FDXKind kind;
    // A folder given here wins over the source's own: src/main.c with obj/ gets obj/.
    const char* defaultFolder;
    // When true, an empty default folder stays empty; when false, it is replaced by the folder of
    // the path, such as src/.
    bool keepFolder;
    const char* outPath;
    const char* outName;
    const char* objectFile;
};

// GoogleTest finds this through the namespace of CopyCase and uses it to describe a failing case
// in place of raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.path << " kind " << c.kind; }

class CopiedEntry : public testing::TestWithParam<CopyCase> {};

TEST_P(CopiedEntry, TakesDefaultsAndNamesObject) {
    const CopyCase& c = GetParam();
    // Objects and libraries take their options from the C defaults, yet the entry must keep its
    // own kind.
    FDX from = defaults(c.kind == kAsmSource ? kAsmSource : kCSource);
    from.outPath = c.defaultFolder;
    FDX entry(c.path, c.kind, &from, c.keepFolder);
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_FALSE(entry.updateAll);
    EXPECT_EQ(entry.outPath, c.outPath);
    EXPECT_EQ(entry.outName, c.outName);
    EXPECT_EQ(entry.objectFile, c.objectFile);
    // The options themselves come across whole.
    EXPECT_TRUE(entry.sourceDebug);
    EXPECT_TRUE(entry.caseSensitive);
    EXPECT_TRUE(entry.optSpeed);
    EXPECT_EQ(entry.include_lb, from.include_lb);
    EXPECT_EQ(entry.define_lb, from.define_lb);
}

// In src/v1.2/tables the dot belongs to the folder, so .obj is added to the name and nothing is
// cut off.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CopiedEntry,
    testing::Values(
        CopyCase{"src/main.c", kCSource, "", false, "src/", "main.obj", "main.obj"},
        CopyCase{"src/main.c", kCSource, "", true, "", "main.obj", "main.obj"},
        CopyCase{"src/main.c", kCSource, "obj/", false, "obj/", "main.obj", "main.obj"},
        CopyCase{"boot.asm", kAsmSource, "", false, "", "boot.obj", "boot.obj"},
        CopyCase{"src/v1.2/tables", kAsmSource, "", false, "src/v1.2/", "tables.obj", "tables.obj"},
        CopyCase{"lib/rt.lib", kLibraryFile, "", false, "lib/", "lib/rt.lib", "lib/rt.lib"},
        // An object or library is linked from where it lies, whatever folder sources get.
        CopyCase{"lib/x.obj", kObjectFile, "out/", false, "out/", "lib/x.obj", "lib/x.obj"},
        CopyCase{"../lib1/add3lib.lib", kLibraryFile, "", true, "", "../lib1/add3lib.lib",
                 "../lib1/add3lib.lib"}));

TEST(ItemRecord, SegmentKindNames) {
    FDX segment("", kSegment);
    const char* names[] = {"CODE", "DATA", "STACK", "BANKED", "COMMON", "OVERLAY", "FARCODE"};
    for (std::uint32_t k = 0; k < 7; ++k) {
        segment.segmentKind = k;
        EXPECT_EQ(segment.GetSegmentKindName(), names[k]);
    }
    // Seven is the first value past the table and gives an empty name.
    segment.segmentKind = 7;
    EXPECT_EQ(segment.GetSegmentKindName(), "");
    EXPECT_EQ(FDX::GetFileVersion(), "6");
}

}  // namespace
