/*
 * Runs the librarian on small object files and checks its result, its messages and the files it
 * leaves. One test passes the finished library on to the linker, so both tools must agree on its
 * contents. Another gives command lines that must fail and compares the old library byte by byte
 * afterwards. The recorder is shared by the runs of a test, so it has to be cleared wherever
 * messages are checked run by run.
 */
#include <gtest/gtest.h>

#include "tests/outside/brantel/link_fixture.h"

using namespace link_test;
using objfile::FixupValue;

namespace {

class Librarian : public ScratchTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so that one has to be called here, before any
        // file is made.
        ScratchTest::SetUp();
        ObjectBuilder a("a.obj");
        a.bytes({0xAA, 0xC9}).end("A", {segment("CODE", 2)}, {publicName("fa", 1, 0)});
        a.close();
        ObjectBuilder b("b.obj");
        b.bytes({0xBB}).end("B", {segment("CODE", 1)}, {publicName("fb", 1, 0)});
        // A second end() on the same builder adds a second module, so b.obj holds both B and B2.
        b.bytes({0xB2}).end("B2", {segment("CODE", 1)}, {publicName("fb2", 1, 0)});
        b.close();
    }
    int archive(const std::string& commandLine) { return pomel_.run(commandLine, rec_); }

    ToolLibrary pomel_{"libpomel.so", "pomel"};
    Recorder rec_;
};

TEST_F(Librarian, ArchivesModulesThatTheLinkerSearches) {
    ASSERT_EQ(archive("-D -L 'my lib.lib' +'a.obj' +'b.obj'"), 0) << rec_.dump();
    objfile::ObjectFile lib;
    objfile::ReadError err;
    ASSERT_TRUE(objfile::loadObjectFile("my lib.lib", lib, err)) << err.text();
    ASSERT_EQ(lib.modules.size(), 3u);
    EXPECT_EQ(lib.modules[0].name, "A");
    EXPECT_EQ(lib.modules[2].name, "B2");
    std::string list = readFile("my lib.lst");
    EXPECT_NE(list.find("Module B2"), std::string::npos) << list;
    EXPECT_NE(list.find("public  fb2"), std::string::npos);
    for (const auto& m : rec_.messages) EXPECT_EQ(m.tool, ToolLibrarian);
    EXPECT_EQ(rec_.progressCodes, (std::vector<int>{3, 3, 0}));
    // A library named without extension gets ".lib".
    ASSERT_EQ(archive("-D 'base' +'a.obj'"), 0) << rec_.dump();
    // lib still holds the three modules from before, so a size of 1 also shows that loading
    // replaces them.
    ASSERT_TRUE(objfile::loadObjectFile("base.lib", lib, err)) << err.text();
    EXPECT_EQ(lib.modules.size(), 1u);

    // The linker takes only the module that resolves the call.
    {
        ObjectBuilder main("main.obj");
        main.bytes({0xCD}).word(FixupValue::external(0), objfile::Use::CallTarget);
        main.end("MAIN", {segment("CODE", 3)}, {}, {externalName("fb2", 0)});
        main.close();
    }
    ToolLibrary linker("libbrantel.so", "brantelx");
    Recorder rec;
    ASSERT_EQ(linker.run("-fb -o'prog' 'main.obj' 'my lib.lib'", rec), 0) << rec.dump();
    // MAIN takes 3 bytes, so B2 lands at 0003 and the call holds 03 00, low byte first. AA, C9 and
    // BB are absent because A and B were not taken. The length 4 keeps the zero byte in the
    // string.
    EXPECT_EQ(readFile("prog.bin"), std::string("\xCD\x03\x00\xB2", 4));
}

TEST_F(Librarian, RefusesBadRunsAndKeepsTheOldLibrary) {
    ASSERT_EQ(archive("-D 'out.lib' +'a.obj'"), 0) << rec_.dump();
    const std::string good = readFile("out.lib");
    writeFile("junk.obj", "no object");
    struct Case {
        const char* command;
        int error;
    };
    // The first case puts a good a.obj before the missing one, so the old library must survive
    // even if a module was already read.
    const Case cases[] = {{"-D 'out.lib' +'a.obj' +'missing.obj'", 101},
                          {"-D 'out.lib' +'junk.obj'", 102},
                          {"-D 'out.lib'", 103},
                          {"-D -Q 'out.lib' +'a.obj'", 100},
                          {"-D +'a.obj'", 105},
                          {"-D 'out.lib' 'other.lib' +'a.obj'", 100},
                          // The list file may not replace the library, nor an output an input.
                          {"-D -L 'out.lib' +'a.obj' +'out.lst'", 104},
                          {"-D 'out.lib' +'a.obj' +'out.lib'", 104}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Without this a code from an earlier case could satisfy has().
        rec_ = {};
        EXPECT_GT(archive(c.command), 0);
        EXPECT_TRUE(rec_.has(c.error)) << rec_.dump();
        EXPECT_EQ(readFile("out.lib"), good);
        EXPECT_FALSE(exists("out.lib.~tmp"));
    }
    // A library named like its list file would be replaced by the list.
    rec_ = {};
    // The file gets the bytes of the good library, so the same comparison shows whether it was
    // replaced.
    writeFile("both.lst", readFile("out.lib"));
    EXPECT_GT(archive("-D -L 'both.lst' +'a.obj'"), 0);
    EXPECT_TRUE(rec_.has(104)) << rec_.dump();
    EXPECT_EQ(readFile("both.lst"), good);
}

// Adding b.obj twice repeats its modules and its publics. The result is still 0, so codes 1 and 2
// do not stop the run.
TEST_F(Librarian, WarnsAboutNamesDefinedTwice) {
    ASSERT_EQ(archive("-D 'twice.lib' +'b.obj' +'b.obj'"), 0);
    EXPECT_TRUE(rec_.has(1)) << rec_.dump();
    EXPECT_TRUE(rec_.has(2));
}

}  // namespace
