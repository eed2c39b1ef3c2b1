// A corpus of functions compiled into whole assembler files, optimised and unoptimised, with no
// diagnostic; when the assembler program is at hand every file must assemble without error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mini_c.h"
#include "world.h"

namespace pelcor::cg::test {
namespace {

// Compiles a table of small function bodies into complete assembler files and checks that they
// build. Each corpus entry passes through buildFile, which sets up a new Harness, declares the
// shared names, gives the globals storage, compiles every body in turn and returns the whole file
// as text. The Corpus test does this unoptimised and optimised for each option string, compares
// the reported messages with an accepted list and writes the text to disk. When assemblerPath
// finds a program, the file is assembled as well and its log is examined.
struct Function {
    // Becomes a global symbol. All entries land in one assembler file, so each name must differ
    // from the others and from the shared globals.
    const char* name;
    // Statements are separated by semicolons. A body split over several string literals is joined
    // without a space or separator, so each piece has to carry its own.
    const char* body;
    // Zero for a plain function. Bits can be combined, as interrupt and fast are in the last
    // entry, and the interrupt bit also changes the type that buildFile gives the function.
    std::uint32_t qualifiers;
};

// Bodies use the shared declarations (world.h); locals of 207 bytes make each frame use fent.
const Function corpus[] = {
    {"arith",
     "i = j + 4; i = j - 3; i = j * 8; i = j * 10; i = j / 3; i = j % 3; u = w / 8;"
     "u = w % 8; i = -j; i = ~j; i = j << 3; i = j >> 2; u = w >> 9; i = j << c;"
     "i = j >> c; u = w >> uc; i = (i + j) * (i - j) + (i ^ j); i += 5; i -= j;"
     "i *= 3; i /= j; i %= 7; i <<= 2; i >>= 1; i &= 0xF0F0; i |= 0x0101; i ^= j",
     0},
    {"bytes",
     "c = c + uc; uc = uc - 1; c = c * 3; c = c / uc; uc = uc % 5; c = c & 0x0F;"
     "uc = uc | 0x80; c = c ^ uc; c = -c; uc = ~uc; c = !c",
     0},
    {"longs",
     "l = l + m; l = l - m; l = l * m; l = l / m; l = l % m; ul = ul / 8;"
     "ul = ul % 16; l = l & m; l = l | m; l = l ^ m; l = l << 8; ul = ul >> 16;"
     "l = l >> 3; l = -l; l = ~l; l = l + 1; l = l - 1; l = l & 0xFF00FF00; l += i",
     0},
    {"floats",
     "f = f + g; f = f - g; f = f * g; f = f / g; f = -f; f = f + 1; f = f * 2.5;"
     "i = f < g; i = f == 0; i = f != g; f = i; i = f; f = l; l = f; f = c; f = u",
     0},
    {"compares",
     "i = j == 5; i = j != k0; i = j < 5; i = j > i; i = u <= w; i = u >= w;"
     "i = l < m; i = ul > 3; i = c < 10; i = uc >= uc; i = l == 0; i = l != m;"
     "i = !(i == j); i = p == q; i = p != 0",
     0},
    {"logic",
     "i = j && np(); i = 0 && np(); i = 1 || np(); i = i < j && j < 5 || c;"
     "i = (i || j) && (l || m); i = !(i && j)",
     0},
    {"conditional",
     "i = i ? j : 2; l = c ? 1 : l; i = c ? l : 2; p = i ? p : q;"
     "f = i ? f : 1; i = 1 ? j : np()",
     0},
    {"conversions",
     "l = i; u = l; c = l; i = c; l = c; l = uc; i = (char)j; p = (int *)s;"
     "ul = u; c = f; uc = ul; i = (int)fp; l = (long)fp; fp = p",
     0},
    {"pointers",
     "i = a[3]; i = a[j]; i = *p; *p = 5; i = p[3]; p = p + 3; i = p - q; p++;"
     "--p; *p += 2; s = s + i; c = *s++; st.y = 3; ps->y = 4; i = ps->x + st.x;"
     "st = st; *ps = st; i = sizeof(l); p = &i; p = &a[2]; i = *fp; *fp = i;"
     "fp = fp + 1; i = fp[j]; s = \"text\"; c = \"abc\"[1]; c = *\"xyz\"; i = fn(\"arg\", 2)",
     0},
    {"locals",
     "li = 3; ll = l; lc = c; la[5] = 1; la[j] = 2; i = pa; l = pb; pa = pa + li;"
     "pb = pb + ll; li++; lc--; p = &li; i = la[li]; ll = ll * pb; return li + pa",
     0},
    {"calls",
     "i = fn(1, 2); vf(); l = lf(l); c = cf('a'); i = np(c); i = fn(fn(1, 2), fn(3, 4));"
     "i = fn(i, j) + fn(j, i); i = sf().x; st = sf(); i = fn(i++, --j); return fn(li, pa)",
     0},
    {"io",
     "i = _inp(0x30); i = _inp(j); _outp(0x30, c); _outp(j, 5); i = _ine(0x4000);"
     "_oute(0x4000, uc); i = _iniw(0x20); _outew(j, i)",
     0},
    {"registers",
     "i = j; i = k1 + k2 + k3 + k4; i = (i + j) * (k1 + k2) - (k3 ^ k4) / (k1 | 3);"
     "l = (l + m) * (ul - l); i = fn(i + j, k1 * k2) + fn(k3, k4)",
     0},
    {"loops",
     "i = 0; @1; unless i < 10 goto 2; a[i] = i; i++; goto 1; @2; "
     "@3; j = j - 1; unless j goto 4; goto 3; @4; unless (i && j) || c goto 5; i = 1; @5",
     0},
    {"switches",
     "switch c : 1=a 2=b 3=c default=d; @a; i = 1; goto e; @b; i = 2; goto e; @c; @d; @e;"
     "switch c : 0=f 1=f 2=f 3=f 4=f 5=f 6=f 7=f default=g; @f; @g;"
     "switch i : 0=h 1=h 2=h 3=h default=k; @h; @k; switch i : 0=m 100=n default=o; @m; @n; @o;"
     "switch l : 5=q 70000=r default=t; @q; @r; @t;"
     "switch i : 5=u 6=u 7=u 8=u 9=u 10=u default=v; @u; @v",
     0},
    {"far_function", "i = pa; l = pb; return fn(pa, i)", qual::farBit},
    {"interrupt", "i = j + 1; _outp(0x30, c)", qual::interrupt},
    {"interrupt_fast", "i = j + 1", qual::interrupt | qual::fast},
};

// The environment variable wins and its path is returned without looking for the file. Otherwise
// the program in the build's binary folder is used if it exists. An empty result means there is
// none, and the test then leaves out the assembling step.
std::string assemblerPath() {
    if (const char* a = std::getenv("ORVANE_ASSEMBLER")) return a;
    std::string p = std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit";
    return std::filesystem::exists(p) ? p : std::string();
}

// Returns the text of one whole file and hands the collected messages back through the reference.
// An empty or unknown extraOption leaves the default code generation options in place.
std::string buildFile(bool optimise, RecordingSink& messages, const std::string& extraOption = {}) {
    Harness h;
    // Options are set before anything is declared or generated, so the whole file is made under
    // the same settings.
    if (extraOption == "OS") h.cg.options.speed = true;
    if (extraOption == "O3") h.cg.options.far32 = true;
    if (extraOption == "OZ") h.cg.options.frameViaHl = true;
    h.out.fileStart("PelcorRabbit", " test", "corpus");
    declareWorld(h);
    // Adds the ints that the compares and registers bodies read beyond the shared declarations.
    for (const char* n : {"k0", "k1", "k2", "k3", "k4"}) h.global(n, h.type(tkind::sint));
    h.cg.targetStart();
    // Storage of the globals, in BSS.
    for (const char* n : {"i", "j", "u", "w",  "c",  "uc", "l",  "m",  "ul", "f",  "g", "p",
                          "q", "s", "a", "st", "ps", "fp", "k0", "k1", "k2", "k3", "k4"}) {
        // Symbols are found by name, so a name added to this list needs a declaration further up
        // first.
        Symbol* s = h.symbols.lookupSymbol(n, symkind::ordinary);
        h.out.defineSymbol(seg::bss, s, true, 0);
    }
    // Corpus bodies call these functions but no entry defines them. Marking them external lets the
    // assembler accept the references.
    for (const char* n : {"fn", "vf", "lf", "cf", "np", "sf"}) {
        Symbol* s = h.symbols.lookupSymbol(n, symkind::ordinary);
        h.out.external(s, 0);
    }
    for (const Function& f : corpus) {
        // Plain entries return int and take an int and a long, which the bodies read as pa and pb.
        TypeNode* ft = h.function(h.type(tkind::sint), {h.type(tkind::sint), h.type(tkind::slong)},
                                  true, f.qualifiers);
        // An interrupt entry gets a type with no result and no parameters, so its body cannot use
        // pa or pb. The qualifiers are passed on unchanged, which keeps the fast bit.
        if (f.qualifiers & qual::interrupt)
            ft = h.function(h.type(tkind::voidType), {}, true, f.qualifiers);
        Symbol* fs = h.global(f.name, ft);
        // The flag is set only while a body is being compiled and is cleared before the next
        // function's symbol is declared.
        h.out.setInFunction(true);
        compileFunction(h, fs, f.body, 207, false, false);
        h.out.setInFunction(false);
    }
    h.out.fileEnd();
    std::string all;
    // The second argument has the opposite sense of optimise: true asks for the lines as they were
    // generated.
    h.lines.run([&](std::string_view line) { all += std::string(line); }, !optimise);
    // Copied after the lines have been run, so messages reported during that pass are included
    // too.
    messages = h.sink;
    return all;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, CompilesAndAssembles) {
    std::string option = GetParam();
    for (bool optimise : {false, true}) {
        // A new sink for each pass keeps the messages of the unoptimised build out of the
        // optimised one.
        RecordingSink messages;
        std::string text = buildFile(optimise, messages, option);
        // Only the expected warnings: 762 (np without prototype), 752 (narrowing), 777
        // (constant in a logical chain), 750 (pointer conversions) and 782 (char promotion).
        for (std::size_t i = 0; i < messages.messages.size(); ++i) {
            int n = messages.messages[i];
            // The accepted numbers also include 328, 773 and 784. Any other number fails with its
            // text, and the loop goes on so that all unexpected messages are shown in one run.
            EXPECT_TRUE(n == 762 || n == 752 || n == 777 || n == 750 || n == 782 || n == 328 ||
                        n == 773 || n == 784)
                << n << " " << messages.texts[i];
        }
        // Assembled in the case folder; the listing is kept in the output folder to look at.
        std::filesystem::path dir = std::filesystem::current_path() / "codegen";
        std::filesystem::create_directories(dir);
        // Gives each combination its own files: option O3 yields corpusO3 and corpusO3_opt, while
        // the empty option yields corpus and corpus_opt.
        std::string base = "corpus" + option + (optimise ? "_opt" : "");
        std::filesystem::path file = dir / (base + ".asm");
        {
            // The inner block closes the stream, so the text is fully on disk before the assembler
            // opens it. Binary mode keeps the line ends exactly as generated.
            std::ofstream out(file, std::ios::binary);
            out << text;
        }
        std::string assembler = assemblerPath();
        // Without an assembler this pass ends here, with the messages already checked and the
        // listing written.
        if (assembler.empty()) continue;
        std::string log = (dir / (base + ".log")).string();
        // Changing folder first makes dir the working directory of the assembler, and the quotes
        // keep paths with spaces in one piece. Error output joins normal output in the log, so a
        // failure can print both.
        std::string command = "cd '" + dir.string() + "' && '" + assembler + "' '" + file.string() +
                              "' > '" + log + "' 2>&1";
        int rc = std::system(command.c_str());
        std::ifstream in(log);
        std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Both signs of success are required, the exit status and the closing text in the log, and
        // either failure prints the full log.
        EXPECT_EQ(rc, 0) << output;
        EXPECT_NE(output.find("No errors."), std::string::npos) << output;
        std::filesystem::path kept = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "codegen";
        std::filesystem::create_directories(kept);
        std::filesystem::copy(dir, kept, std::filesystem::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, Corpus, ::testing::Values("", "OS", "O3", "OZ"),
                         [](const auto& info) {
                             // A parameterised test needs a name that is not empty, so the empty
                             // option is shown as default.
                             return info.param.empty() ? std::string("default") : info.param;
                         });

}  // namespace
}  // namespace pelcor::cg::test
