// The linker and the librarian with damaged object files and command lines: every run ends with a
// result and messages, and a failed link leaves no program output behind.
#include <gtest/gtest.h>

#include <random>

#include "tests/outside/brantel/link_fixture.h"

using namespace link_test;
using objfile::FixupValue;

namespace {

// The string is built from a pair of iterators, so zero bytes inside the object data are kept and
// do not end it early.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// One linker and one librarian serve all rounds of a test, so a run also meets whatever state the
// runs before it left in the tool. The static helpers build, load and store object files, and
// link() holds the checks that apply to any link, good or bad.
class LinkRobustness : public ScratchTest {
protected:
    // main: CALL func; LD HL,msg in CODE; a byte of an absolute symbol; msg in DATA.
    static void mainObject(const std::string& path) {
        ObjectBuilder b(path);
        // The pieces add up to the CODE size given below: 1 + 2 + 1 + 2 + 1 = 7 bytes. relative(2,
        // 1) is offset 1 in segment 2, and the external numbers 0 and 1 must match those given to
        // func and port.
        b.bytes({0xCD})
            .word(FixupValue::external(0), objfile::Use::CallTarget)
            .bytes({0x21})
            .word(FixupValue::relative(2, 1));
        b.byte(FixupValue::external(1));
        // Segments count from 1 in the order in which end() lists them, so 2 is DATA. The bytes
        // before this went to CODE without a select.
        b.select(2).bytes({0x11, 0x22});
        b.end("MAIN", {segment("CODE", 7), segment("DATA", 2, sc::kData)},
              {publicName("main", 1, 0)}, {externalName("func", 0), externalName("port", 1)});
        b.close();
    }
    static void utilObject(const std::string& path) {
        ObjectBuilder b(path);
        b.bytes({0x00, 0xC9});
        // func lies at offset 1, on the 0xC9 behind the zero byte. port has segment 0, so its 0x40
        // is a plain value with no segment base to add.
        b.end("UTIL", {segment("CODE", 2)},
              {publicName("func", 1, 1), publicName("port", 0, 0x40)});
        b.close();
    }
    // EXPECT is used because ASSERT macros need a function that returns void. After a failed load
    // the caller therefore still gets the file object, in whatever state it is.
    static objfile::ObjectFile read(const std::string& path) {
        objfile::ObjectFile file;
        objfile::ReadError error;
        EXPECT_TRUE(objfile::loadObjectFile(path, file, error)) << error.text();
        return file;
    }
    // Returns false before the file is touched when the serializer refuses the model, so a caller
    // can skip such a model.
    static bool write(const std::string& path, const objfile::ObjectFile& file) {
        std::vector<std::uint8_t> bytes;
        if (!objfile::serialize(file, bytes, nullptr)) return false;
        writeBytes(path, bytes);
        return true;
    }
    // The link must end; after a failure no image or MAP file may be left.
    int link(const std::string& commandLine) {
        rec_ = Recorder{};
        // An image left by an earlier successful run would otherwise be found after a later
        // failure and be blamed on it. Removing a name that does not exist is no error.
        std::filesystem::remove("prog.hex");
        std::filesystem::remove("prog.bin");
        std::filesystem::remove("prog.map");
        const int result = linker_.run(commandLine, rec_);
        // Only 0 counts as success. Other results from -1 up are accepted as failures, and for
        // those the image files must be absent.
        EXPECT_GE(result, -1) << commandLine;
        if (result != 0) {
            EXPECT_FALSE(exists("prog.hex")) << commandLine << "\n" << rec_.dump();
            EXPECT_FALSE(exists("prog.bin")) << commandLine << "\n" << rec_.dump();
        }
        return result;
    }

    ToolLibrary linker_{"libbrantel.so", "brantelx"};
    ToolLibrary librarian_{"libpomel.so", "pomel"};
    Recorder rec_;
};

}  // namespace

// A public in a module's ABSOLUTE range segment (one that received addresses, ahead of a
// relocatable segment) is an absolute value.
TEST_F(LinkRobustness, PublicInAnAbsoluteRangeBeforeACodeSegment) {
    mainObject("main.obj");
    {
        objfile::ObjectFile util;
        utilObject("util.obj");
        util = read("util.obj");
        auto& segments = util.modules[0].segments;
        objfile::SegmentRecord range = segment("ABSOLUTE", 2, sc::kAbsolute);
        // port keeps its value 0x40 while the range also starts at 0x40. If the linker added the
        // segment's start, the byte would become 0x80, which the check on the image tells from the
        // right 0x40.
        range.start = 0x40;
        // Inserting at position 1 moves CODE from number 1 to 2. The publics and the SelectSegment
        // records hold numbers, so they have to be changed along with it.
        segments.insert(segments.begin() + 1, range);
        for (auto& p : util.modules[0].publics) p.segment = p.name == "port" ? 1 : 2;
        for (auto& r : util.modules[0].body)
            if (auto* s = std::get_if<objfile::SelectSegment>(&r)) s->index = 2;
        ASSERT_TRUE(write("util.obj", util));
    }
    ASSERT_EQ(link("-fb -o'prog' main.obj util.obj"), 0) << rec_.dump();
    const std::string image = readFile("prog.bin");
    ASSERT_GE(image.size(), 7u);
    // Offset 6 is the last of main's 7 CODE bytes, after 1 + 2 + 1 + 2 others, and is the one
    // filled from port. main.obj comes first on the command line, so its code opens the image.
    EXPECT_EQ(static_cast<std::uint8_t>(image[6]), 0x40);
}

// Object files from the writer with their fields changed at random: segment classes, sizes and
// indices, public and external numbers, fix-up codes and operands.
TEST_F(LinkRobustness, MutatedObjectFilesNeverCrashTheLinker) {
    mainObject("main0.obj");
    utilObject("util0.obj");
    // These stay unchanged and are copied in each round, so damage does not pile up from round to
    // round.
    const objfile::ObjectFile originals[] = {read("main0.obj"), read("util0.obj")};
    // The fixed seed repeats the same sequence in each run, so a failing round can be reached
    // again with the same standard library.
    std::mt19937 random(20261221);
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap to 0xFFFFFFFF, which is why the
    // cases below test for empty lists first.
    auto pick = [&](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    // About half the values are edges of 8, 16, 20 and 32 bit ranges, where sums and comparisons
    // are most likely to go wrong. The rest are any 32 bit number.
    auto someValue = [&]() -> std::uint32_t {
        static const std::uint32_t edges[] = {
            0, 1, 2, 3, 0x7F, 0xFF, 0x100, 0xFFFF, 0x10000, 0xFFFFF, 0x100000, 0xFFFFFFFF};
        return pick(2) ? edges[pick(std::size(edges))] : static_cast<std::uint32_t>(random());
    };
    const char* const commands[] = {
        "-fb -o'prog' a.obj b.obj", "-fhi -mdn -o'prog' a.obj b.obj (CODE,AT=FFFF0)",
        "-fb -i -o'prog' a.obj b.obj (DATA,START=FFFFF) (CODE,AT=10000,RUNAT=FFFF)",
        "-fbhi32 -o'prog' b.obj a.obj (CODE,ENDAT=1)"};
    for (int round = 0; round < 300; ++round) {
        objfile::ObjectFile files[] = {originals[0], originals[1]};
        // One to four changes per round, which may fall on the same module and even undo each
        // other.
        for (int n = 1 + static_cast<int>(pick(4)); n > 0; --n) {
            objfile::Module& m = files[pick(2)].modules[0];
            // Cases 0 to 5 have one chance in eight each. 6 and 7 both reach the default, so the
            // body records are changed twice as often.
            switch (pick(8)) {
            case 0:
                if (!m.segments.empty())
                    m.segments[pick(m.segments.size())].classBits ^=
                        static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1:
                if (!m.segments.empty()) {
                    objfile::SegmentRecord& s = m.segments[pick(m.segments.size())];
                    s.size = someValue();
                    s.start = someValue();
                    // The casts keep the low bits only: 0x10000 becomes an alignment of 0, and
                    // 0xFFFFFFFF becomes 0xFFFF.
                    s.align = static_cast<std::uint16_t>(someValue());
                    s.attributes = static_cast<std::uint8_t>(someValue());
                }
                break;
            case 2:
                if (!m.publics.empty()) {
                    // Small numbers from 0 to 4 lie at or just beyond the real segments. The value
                    // below is given to a separately picked public, so both changes need not meet
                    // in one record.
                    m.publics[pick(m.publics.size())].segment =
                        static_cast<std::uint8_t>(pick(2) ? pick(5) : someValue());
                    m.publics[pick(m.publics.size())].value = someValue();
                }
                break;
            case 3:
                // A number from 0 to 3 may repeat that of another external, or leave a fix-up
                // whose number no longer has a name.
                if (!m.externals.empty())
                    m.externals[pick(m.externals.size())].number =
                        static_cast<std::uint16_t>(pick(2) ? pick(4) : someValue());
                break;
            case 4:
                // The new segment gets a size but no bytes in the body, so the two can disagree by
                // up to 4 GB.
                m.segments.push_back(pick(2) ? segment("ABSOLUTE", someValue(), sc::kAbsolute)
                                             : segment("CODE", someValue()));
                break;
            case 5:
                // At least one segment stays. The later ones move down by one while publics,
                // fix-ups and selects keep their old numbers, which may then point to another
                // segment or past the end.
                if (m.segments.size() > 1)
                    m.segments.erase(m.segments.begin() + pick(m.segments.size()));
                break;
            default:
                for (objfile::BodyRecord& r : m.body) {
                    // pick(3) is nonzero two times out of three, so about a third of the records
                    // are changed.
                    if (pick(3)) continue;
                    if (auto* f = std::get_if<objfile::Fixup>(&r)) {
                        f->number = static_cast<std::uint16_t>(pick(2) ? pick(5) : someValue());
                        f->offset = someValue();
                    } else if (auto* s = std::get_if<objfile::SelectSegment>(&r)) {
                        s->index = static_cast<std::uint8_t>(pick(6));
                    } else if (auto* c = std::get_if<objfile::CodeBlock>(&r)) {
                        // Half the blocks become empty and the others get 0 to 39 bytes, so the
                        // code no longer fills its segment exactly.
                        c->data.resize(pick(2) ? 0 : pick(40));
                    }
                }
            }
        }
        // A model that cannot be serialized skips the link. Both files are written again before
        // any later link, so a pair never mixes two rounds.
        if (!write("a.obj", files[0]) || !write("b.obj", files[1])) continue;
        link(commands[pick(std::size(commands))]);
    }
}

// Random command lines of options, names, quotes, segment clauses and response files.
TEST_F(LinkRobustness, RandomCommandLinesEndWithAResult) {
    mainObject("main.obj");
    utilObject("util.obj");
    writeFile("r.link", "-fb -o'prog'\nmain.obj util.obj (CODE,AT=2000)\n");
    writeFile("nest.link", "@r\n");
    // The length 5 is needed because the text starts with a zero byte, which would otherwise end
    // the literal at once.
    writeFile("junk.link", std::string("\0\xff(\n'", 5) + std::string(3000, 'x'));
    // Each entry has the same chance, so the repeated main.obj and util.obj make lines with real
    // inputs more frequent.
    static const char* const words[] = {
        "-fb",
        "-fhi",
        "-fhi32",
        "-mdn+",
        "-o'prog'",
        "-o'",
        "-o''",
        "-o",
        "-d",
        "-dx=",
        "-dx=0x",
        "-dx=FFFFFFFFFH",
        "-rfunc=",
        "-r=x",
        "-i",
        "-imain",
        "-g",
        "-gFF",
        "-l",
        "-l'",
        "-w",
        "-we",
        "-z",
        "-u",
        "-e32",
        "-x,",
        "main.obj",
        "util.obj",
        "main.obj",
        "util.obj",
        "nothere.obj",
        "util.obj",
        "'util.obj",
        "''",
        "@r",
        "@nest",
        "@junk",
        "@",
        "@nothere",
        ";",
        "(",
        ")",
        "(CODE",
        "(CODE,AT=",
        "(CODE,AT=100000000)",
        "(CODE,AT=FFFFF,RUNAT=0)",
        "(DATA,START=#99999999999)",
        "(CODE,ENDAT=0)",
        "(,)",
        "(CODE,MAXSIZE=0)",
        "(DATA,ALIGN=0)",
        "(DATA,ALIGN=FFFFFFFF)",
        "(X,OVERLAP)",
        "((((",
        "\t",
        "\r\n",
        "\x01",
        "'a b'",
        "(IDATA<DATA)",
        "(CODE<DATA,START=8000)",
        "(X<)",
        "(<DATA)",
        "(DATA<DATA)",
        "(X<Y<DATA)",
        "(X=<DATA)",
    };
    std::mt19937 random(4711);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 400; ++round) {
        // A line has 0 to 11 words, so it can be empty. One word in four gets no space after it
        // and runs into the next, as in "(CODE-fb".
        std::string line;
        for (std::size_t n = pick(12); n > 0; --n)
            line += std::string(words[pick(std::size(words))]) + (pick(4) ? " " : "");
        if (round % 2) {
            link(line);
        } else {
            rec_ = Recorder{};
            // The librarian gets a well-formed start, so that the random words are read after a
            // library name and, in half the runs, after an input too.
            const std::string archive = pick(2) ? "-D 'out.lib' " : "-D -L 'out.lib' +'main.obj' ";
            EXPECT_GE(librarian_.run(archive + line, rec_), -1) << line;
        }
    }
}

// No output may be written over a file the run reads: a MAP or HEX file named by -o that is
// also a response file or an input. Nothing is written or deleted then (a failed link deletes
// its outputs).
TEST_F(LinkRobustness, OutputsThatAreInputsAreRefusedBeforeAnythingIsWritten) {
    mainObject("main.obj");
    utilObject("util.obj");
    // The first case reads this as a response file, so it has to hold usable inputs.
    writeFile("prog.map", "main.obj util.obj\n");
    writeFile("prog.hex", ":00000001FF\n");
    struct Case {
        const char* command;
        const char* kept;
    };
    const Case cases[] = {{"-fh -m -oprog @prog.map", "prog.map"},
                          {"-m -oprog main.obj util.obj prog.map", "prog.map"},
                          {"-fh -oprog main.obj util.obj prog.hex", "prog.hex"},
                          {"-fh -oprog prog.hex", "prog.hex"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string before = readFile(c.kept);
        rec_ = Recorder{};
        // The linker is run directly because link() would first remove prog.hex and prog.map,
        // which are the inputs here.
        EXPECT_GT(linker_.run(c.command, rec_), 0);
        // The code must be among the messages, so a link that fails for some other reason does not
        // pass.
        EXPECT_TRUE(rec_.has(109)) << rec_.dump();
        EXPECT_EQ(readFile(c.kept), before);
    }
}
