// The up-to-date check: objects against their sources and dependency records, the stamp cache,
// and the oldest linker output.
#include "ide/project/up_to_date.h"

#include "ide/project/link_fdx.h"
#include "objfile/object_file.h"
#include "platform/base/file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace project;
namespace fs = std::filesystem;

namespace {

class UpToDate : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("orvane-uptodate-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        resetFileStamps();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, const std::string& text = "x", int ageSeconds = 100) {
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << text;
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return p;
    }
    void age(const std::string& p, int seconds) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }
    static std::uint32_t stamp(const std::string& p) { return *platform::fileDosStamp(p); }

    // An object of one module made from 'source' with these dependencies, as the assembler
    // writes it.
    std::string object(const std::string& name, const std::string& source,
                       const std::vector<std::string>& dependencies, std::uint8_t version = 'U') {
        objfile::ObjectFile f;
        objfile::Module m;
        m.header.sourceStamp = stamp(source);
        m.header.sourceName = source;
        for (const auto& d : dependencies) m.dependencies.push_back({stamp(d), d});
        f.modules.push_back(m);
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(objfile::serialize(f, bytes, &error)) << error;
        bytes[1] = version;  // an older assembler's format, as far as the check reads it
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    fs::path dir;
};

TEST_F(UpToDate, ObjectAgainstSourceAndDependencies) {
    const std::string source = file("main.asm");
    const std::string header = file("defs.inc");
    const std::string other = file("other.inc");
    const std::string current = object("main.obj", source, {header, other});
    EXPECT_FALSE(checkObjectDependencies(source, current));

    const std::string none = object("none.obj", source, {});
    EXPECT_FALSE(checkObjectDependencies(source, none));  // no records: the source decides

    const std::string legacy = object("old.obj", source, {header}, '/');
    EXPECT_TRUE(checkObjectDependencies(source, legacy));

    EXPECT_TRUE(checkObjectDependencies(source, (dir / "missing.obj").string()));
    EXPECT_TRUE(checkObjectDependencies((dir / "missing.asm").string(), current));

    // Truncations of a good object never pass as current.
    std::ifstream in(current, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t cut :
         {std::size_t(0), std::size_t(5), std::size_t(11), std::size_t(40), bytes.size() - 1}) {
        std::string p = file("cut.obj", bytes.substr(0, cut));
        EXPECT_TRUE(checkObjectDependencies(source, p)) << cut;
    }

    age(header, 50);  // the header changed
    resetFileStamps();
    EXPECT_TRUE(checkObjectDependencies(source, current));
    age(header, 100);
    resetFileStamps();
    EXPECT_FALSE(checkObjectDependencies(source, current));
    fs::remove(other);  // a dependency that is gone
    resetFileStamps();
    EXPECT_TRUE(checkObjectDependencies(source, current));
    age(source, 20);  // the source changed
    EXPECT_TRUE(checkObjectDependencies(source, none));
}

TEST_F(UpToDate, SharedHeaderIsStampedOncePerCheck) {
    const std::string header = file("shared.h");
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < 10; ++i) {
        std::string source = file("s" + std::to_string(i) + ".c");
        items.push_back({source, object("s" + std::to_string(i) + ".obj", source, {header})});
    }
    for (int check = 0; check < 2; ++check) {
        resetFileStamps();
        const std::uint64_t before = fileStampReads();
        for (const auto& [source, obj] : items) EXPECT_FALSE(checkObjectDependencies(source, obj));
        EXPECT_EQ(fileStampReads() - before, 1u) << "check " << check;
    }
    std::size_t entries = 0;
    for (const auto& entry : fileStampCache()) entries += entry.path == header;
    EXPECT_EQ(entries, 1u);

    EXPECT_FALSE(stampMatches((dir / "nothing.h").string(), 0));
    for (const auto& entry : fileStampCache()) EXPECT_NE(entry.path, (dir / "nothing.h").string());
}

TEST_F(UpToDate, OldestRequestedLinkOutput) {
    const std::string base = (dir / "app").string();
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int>> files;  // extension, age in seconds
        std::function<void(linkFDX&)> ask;
        const char* result;  // extension, or "" when nothing exists
        bool relink;
    } cases[] = {
        {"hex_and_bin_only_hex",
         {{"hex", 10}},
         [](linkFDX& l) { l.HEX_cb = l.BIN_cb = true; },
         "hex",
         true},
        {"bin_older_than_hex",
         {{"hex", 10}, {"bin", 60}},
         [](linkFDX& l) { l.HEX_cb = l.BIN_cb = true; },
         "bin",
         false},
        {"hex_older_than_bin",
         {{"hex", 60}, {"bin", 10}},
         [](linkFDX& l) { l.HEX_cb = l.BIN_cb = true; },
         "hex",
         false},
        {"halvek_and_d01_names",
         {{"halvek", 30}, {"d01", 20}},
         [](linkFDX& l) { l.BIN_cb = l.Halvekenabled = l.UBROF_cb = l.UBROF_D01_cb = true; },
         "halvek",
         false},
        {"nothing_exists", {}, [](linkFDX& l) { l.TVX_cb = l.ELF_cb = true; }, "", true},
        {"unrequested_file_ignored",
         {{"mot", 90}, {"tvx", 5}},
         [](linkFDX& l) { l.TVX_cb = true; },
         "tvx",
         false},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
        for (const auto& [extension, seconds] : c.files)
            file(std::string("app.") + extension, "x", seconds);
        linkFDX link;
        link.ROMable_tb = (dir / "ignored").string();
        c.ask(link);
        std::string found = findLinkOutputs(link, base);
        if (*c.result) {
            EXPECT_EQ(found, base + "." + c.result) << c.name;
        }
        EXPECT_EQ(link.relink, c.relink) << c.name;
    }
    // Without a model the record's own output is the base.
    file("own.hex");
    linkFDX link;
    link.ROMable_tb = (dir / "own").string();
    link.HEX_cb = true;
    EXPECT_EQ(findLinkOutputs(link, ""), (dir / "own.hex").string());
    EXPECT_FALSE(link.relink);
}

TEST_F(UpToDate, NewerAlongSearchFolders) {
    fs::create_directories(dir / "lib");
    fs::create_directories(dir / "obj");
    const std::string program = file("app.hex", "x", 50);
    file("lib/util.lib", "x", 10);
    file("obj/util.obj", "x", 90);
    file("obj/old.obj", "x", 90);
    const std::vector<std::string> folders = {(dir / "obj").string(), (dir / "lib").string()};
    EXPECT_FALSE(isNewer("util", program, folders));  // obj/util.obj comes first
    EXPECT_TRUE(isNewer("util.lib", program, folders));
    EXPECT_FALSE(isNewer("old", program, folders));
    EXPECT_TRUE(isNewer("gone", program, folders));
    EXPECT_TRUE(isNewer("old", (dir / "no.hex").string(), folders));
    EXPECT_EQ(findAlongFolders("util", {(dir / "lib").string()}), (dir / "lib/util.lib").string());
    EXPECT_EQ(findAlongFolders("gone", folders), "gone");
}

}  // namespace
