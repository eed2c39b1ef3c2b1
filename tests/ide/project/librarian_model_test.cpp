// The librarian record and the build-model record: their sections, command texts and the model
// list the project keeps.
#include "ide/project/lib_fdx.h"
#include "ide/project/model_fdx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace project;

namespace {

// The body after the header line, as the project reader hands it over.
std::istringstream body(const std::string& section) {
    // Returning the stream moves it together with its read position, so the caller goes on at the
    // line after the header.
    std::istringstream in(section);
    std::string header;
    std::getline(in, header);
    return in;
}

// A model of -1 means that no model is selected. The expected text ends in a space, so that more
// can be appended to it.
struct LibCase {
    const char* name;
    bool list;
    const char* path;
    int model;
    const char* text;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of LibCase. A
// failure then names the case and does not dump its bytes.
void PrintTo(const LibCase& c, std::ostream* os) { *os << c.name; }

// The path appears only when there is no model; with one, the model's additions name the library,
// as the librarian row of kAddCases shows. A quote inside the path is doubled, so it's.lib becomes
// 'it''s.lib'.
const LibCase kLibCases[] = {
    {"no_list_no_model", false, "out.lib", -1, "-D 'out.lib' "},
    {"list_with_model_takes_no_path", true, "out.lib", 0, "-D -L "},
    {"list_no_model", true, "lib/my lib.lib", -1, "-D -L 'lib/my lib.lib' "},
    {"no_list_with_model", false, "out.lib", 2, "-D "},
    {"empty_path_is_quoted", false, "", -1, "-D '' "},
    {"inner_quote_doubled", false, "it's.lib", -1, "-D 'it''s.lib' "},
};

class LibrarianText : public ::testing::TestWithParam<LibCase> {};

TEST_P(LibrarianText, Head) {
    const LibCase& c = GetParam();
    libFDX r;
    r.pomelList = c.list;
    r.outFilePath = c.path;
    EXPECT_EQ(r.GetCommandLine(c.model), c.text);
}

// The row name becomes part of the test name, so it has to be unique within the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LibrarianText, ::testing::ValuesIn(kLibCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LibrarianSection, RoundTripAndForeignFlags) {
    libFDX r;
    r.pomelList = true;
    r.outFilePath = "lib/app.lib";
    std::ostringstream out;
    // The true argument does not change the header here, unlike the "@def " form an FDX record
    // gets.
    r.Write(out, true);
    EXPECT_EQ(out.str(), "@pomel options\r\n1\r\nlib/app.lib\r\n@end\r\n");
    auto in = body(out.str());
    libFDX back;
    back.Read(in);
    EXPECT_TRUE(back.pomelList);
    EXPECT_EQ(back.outFilePath, "lib/app.lib");

    // 'Y' counts as on just like '1', while '0' and an empty line count as off. Both line endings
    // are accepted, and the length of 5 for x.lib shows that no '\r' stays on the path.
    const struct {
        const char* section;
        bool list;
        std::size_t pathLength;
    } reads[] = {
        {"@pomel options\nY\nx.lib\n@end\n", true, 5},
        {"@pomel options\r\n0\r\nx.lib\r\n", false, 5},
        {"@pomel options\r\n\r\n", false, 0},  // truncated: defaults, no crash
        {"@pomel options\r\n1\r\n", true, 0},
    };
    for (const auto& c : reads) {
        auto stream = body(c.section);
        libFDX read;
        read.Read(stream);
        EXPECT_EQ(read.pomelList, c.list) << c.section;
        EXPECT_EQ(read.outFilePath.size(), c.pathLength) << c.section;
    }
    // A path of 300 characters is cut to 254 when it is read, and reading it is no error.
    std::string longLine = "@pomel options\r\n0\r\n" + std::string(300, 'a') + "\r\n";
    auto stream = body(longLine);
    libFDX read;
    read.Read(stream);
    EXPECT_EQ(read.outFilePath.size(), 254u);
}

// Several tests spell out these values in their expected texts: kAddCases, the section text and
// the output paths. A change here has to be made there too. The quote in cOutPath shows where a
// text doubles quotes and where it keeps them.
modelFDX sampleModel() {
    modelFDX m;
    m.name = "Release";
    m.asmOutPath = "rel/asm/";
    m.asmDefine_lb = {"NDEBUG", "LEVEL=2"};
    m.cOutPath = "rel/c's/";
    m.cDefine_lb = {"FAST"};
    m.linkOutput = "rel/app";
    m.rename_lb = {"old=new", "a=b"};
    return m;
}

// With skip set, the -h output folder is left out but the model's definitions stay.
struct AddCase {
    const char* name;
    int tool;
    bool skip;
    const char* text;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

// Tools 0 to 3 are the assembler, compiler, linker and librarian; another number adds nothing.
// Each addition starts with a space, so it can be joined to a command. The librarian takes
// linkOutput as a bare quoted path, the linker takes it behind -o.
const AddCase kAddCases[] = {
    {"assembler", 0, false, " -h'rel/asm/' -dNDEBUG -dLEVEL=2"},
    {"assembler_ignoring_model", 0, true, " -dNDEBUG -dLEVEL=2"},
    {"compiler_quote_doubled", 1, false, " -h'rel/c''s/' -dFAST"},
    {"compiler_ignoring_model", 1, true, " -dFAST"},
    {"linker", 2, false, " -o'rel/app' -rold=new -ra=b"},
    {"librarian", 3, false, " 'rel/app'"},
    {"unknown_tool", 7, false, ""},
};

class ModelAdditions : public ::testing::TestWithParam<AddCase> {};

TEST_P(ModelAdditions, Text) {
    const AddCase& c = GetParam();
    EXPECT_EQ(sampleModel().GetCommandAdditions(c.tool, c.skip), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelAdditions, ::testing::ValuesIn(kAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelRecord, EmptyFolderStillQuotedAndOutputPaths) {
    modelFDX m;
    EXPECT_EQ(m.GetCommandAdditions(0, false), " -h''");
    m = sampleModel();
    EXPECT_EQ(m.GetOutputPath(0), "rel/asm/");
    EXPECT_EQ(m.GetOutputPath(1), "rel/c's/");
    EXPECT_EQ(m.GetOutputPath(2), "rel/app");
    // The librarian has no output path of its own here, although its command addition uses
    // linkOutput.
    EXPECT_EQ(m.GetOutputPath(3), "");
    EXPECT_EQ(m.GetOutputPath(-1), "");
}

TEST(ModelSection, TwoModelsReadBackInOrder) {
    modelFDX first = sampleModel();
    modelFDX second;
    second.name = "Debug";
    second.inactive = true;
    second.linkOutput = "dbg/app";
    first.modified = first.needsMake = true;  // never saved
    first.listSelection = 3;
    std::ostringstream out;
    first.Write(out);
    second.Write(out);
    // The lines are the inactive flag, the name, then the folders and lists in turn. Each list is
    // led by its count, which tells Read where the next field begins: 2, then NDEBUG and LEVEL=2,
    // then the C folder.
    const std::string firstSection =
        "@model options\r\n0\r\nRelease\r\nrel/asm/\r\n2\r\nNDEBUG\r\nLEVEL=2\r\nrel/c's/\r\n"
        "1\r\nFAST\r\nrel/app\r\n2\r\nold=new\r\na=b\r\n@end\r\n";
    EXPECT_EQ(out.str().substr(0, firstSection.size()), firstSection);

    // The project reader's loop: one record per section, "@end" consumed by the frame.
    std::istringstream in(out.str());
    ModelList models;
    std::string line;
    while (std::getline(in, line)) {
        // A line that Read leaves over, such as "@end", fails this prefix test and is skipped, so
        // the loop finds the next section by itself.
        if (line.rfind("@model options", 0) != 0) continue;
        modelFDX m;
        m.Read(in);
        models.Append(m);
    }
    // This has to stop the test on failure: indexing a ModelList beyond its end grows it, so a
    // lost model would otherwise show up as a blank one.
    ASSERT_EQ(models.size(), 2);
    const modelFDX& a = models[0];
    EXPECT_FALSE(a.inactive);
    EXPECT_EQ(a.name, "Release");
    EXPECT_EQ(a.asmDefine_lb, first.asmDefine_lb);
    EXPECT_EQ(a.cOutPath, first.cOutPath);
    EXPECT_EQ(a.cDefine_lb, first.cDefine_lb);
    EXPECT_EQ(a.linkOutput, first.linkOutput);
    EXPECT_EQ(a.rename_lb, first.rename_lb);
    // The first record was written with both marks set and a selection of 3; they come back as in
    // a new record.
    EXPECT_FALSE(a.modified);
    EXPECT_FALSE(a.needsMake);
    EXPECT_EQ(a.listSelection, -1);
    EXPECT_TRUE(models[1].inactive);
    EXPECT_EQ(models[1].name, "Debug");
    EXPECT_TRUE(models[1].rename_lb.empty());

    std::ostringstream again;
    models[0].Write(again);
    models[1].Write(again);
    EXPECT_EQ(again.str(), out.str());
}

TEST(ModelSection, ShortAndForeignForms) {
    // A flag other than '0' or an empty line reads as inactive, here 'X'. An empty flag line still
    // counts as a line, so the name after it is found. A count of 9 with one entry left gives one
    // entry.
    const struct {
        const char* section;
        bool inactive;
        std::size_t defines;
    } reads[] = {
        {"@model options\r\nX\r\nm\r\n\r\n1\r\nA\r\n", true, 1},
        {"@model options\r\n\r\nm\r\n", false, 0},  // empty flag line, file ends early
        {"@model options\r\n0\r\nm\r\nf\r\n9\r\nA\r\n", false, 1},  // count beyond the file
    };
    for (const auto& c : reads) {
        auto in = body(c.section);
        modelFDX m;
        m.Read(in);
        EXPECT_EQ(m.inactive, c.inactive) << c.section;
        EXPECT_EQ(m.name, "m");
        EXPECT_EQ(m.asmDefine_lb.size(), c.defines) << c.section;
    }
}

TEST(ModelList, IndexingAndCopies) {
    ModelList list;
    // A negative index gives a blank record outside the list. What is written to it is lost, and
    // the next access gets a blank one again.
    modelFDX& none = list[-1];
    EXPECT_FALSE(none.inactive);
    EXPECT_TRUE(none.name.empty());
    none.name = "lost";
    EXPECT_EQ(list.size(), 0);
    EXPECT_TRUE(list[-1].name.empty());

    list.Append(sampleModel());
    list.Append(sampleModel());
    // The list holds two models, so index 4 grows it to five and leaves 2, 3 and 4 blank.
    modelFDX& grown = list[4];
    EXPECT_TRUE(grown.name.empty());
    EXPECT_FALSE(grown.inactive);
    EXPECT_EQ(list.size(), 5);

    ModelList copy = list;
    copy[0].name = "Changed";
    EXPECT_EQ(list[0].name, "Release");
    const ModelList& readOnly = list;
    // The const form cannot grow the list: index 9 gives a blank record and the size stays 5.
    EXPECT_TRUE(readOnly[9].name.empty());
    EXPECT_EQ(list.size(), 5);
}

TEST(ItemOutputPath, FolderByModelKindAndIgnore) {
    ModelList models;
    models.Append(sampleModel());
    FDX item("", kAsmSource);
    item.outPath = "obj/";
    item.outName = "boot.obj";
    // The model's folder replaces the item's own only for assembler and C sources, with a model
    // selected and ignoreModel off. The kind argument decides this, not the kind stored in the
    // item, which is kAsmSource throughout.
    const struct {
        int kind;
        int model;
        bool ignore;
        const char* path;
    } cases[] = {
        {kAsmSource, -1, false, "obj/boot.obj"},  {kAsmSource, 0, false, "rel/asm/boot.obj"},
        {kCSource, 0, false, "rel/c's/boot.obj"}, {kAsmSource, 0, true, "obj/boot.obj"},
        {kSegment, 0, false, "obj/boot.obj"},
    };
    for (const auto& c : cases) {
        item.ignoreModel = c.ignore;
        EXPECT_EQ(ItemOutputPath(models, false, item, c.kind, c.model), c.path)
            << c.kind << " " << c.model << " " << c.ignore;
    }

    std::string asked;
    item.ignoreModel = false;
    // The callback gets the folder, with its closing slash, in place of the folder being made on
    // disk. The returned path does not depend on it.
    auto refuse = [&asked](const std::string& folder) {
        asked = folder;
        return true;
    };
    EXPECT_EQ(ItemOutputPath(models, true, item, kAsmSource, 0, refuse), "rel/asm/boot.obj");
    EXPECT_EQ(asked, "rel/asm/");

    auto dir = std::filesystem::temp_directory_path() / "orvane_item_output_path";
    // A folder left by an earlier run would let the check below pass without anything having been
    // created.
    std::filesystem::remove_all(dir);
    // The file name is joined straight onto the folder, so the closing slash has to be part of
    // asmOutPath.
    models[0].asmOutPath = (dir / "asm").string() + "/";
    ItemOutputPath(models, true, item, kAsmSource, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "asm"));
    std::filesystem::remove_all(dir);
}

}  // namespace
