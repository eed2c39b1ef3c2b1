// Whole C files through the console compiler (-Y: assembler text only), then through the
// assembler: the compiler must report nothing and the assembler must accept its text. The sample
// program is built into a board's HEX image by the same steps as the README's main job and run.
#include "tests/support/case_folder.h"
#include "tests/support/test_files.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "tests/support/board_link.h"
#include "tests/support/corpus.h"
#include "tests/support/rabbit_sim.h"
#include "tests/support/tool_host.h"

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgramCaptured;

namespace {

struct Case {
    const char* name;
    const char* source;
};

const Case cases[] = {
    {"declarations_only",
     "int g;\nint h = 5;\nchar s[] = \"hi\";\nlong big = 100000L;\n"
     "static int hidden;\nint *use = &hidden;\nextern int elsewhere;\n"},
    {"empty_functions", "void v(void) { }\nint one(void) { return 1; }\n"},
    {"parameters_and_locals", "int add(int a, int b) { int t; t = a + b; return t; }\n"},
    {"loops_and_branches",
     "int g;\nint sum(int n) {\n  int i, s = 0;\n  for (i = 0; i < n; i++) s += i;\n"
     "  while (s > 100) s -= 7;\n  do { s++; } while (s & 1);\n  if (s > 3 && g) g = s; else g = "
     "0;\n"
     "  return s;\n}\n"},
    {"calls_and_globals",
     "int counter;\nint add(int a, int b) { return a + b; }\n"
     "void main(void) { int i; for (i = 0; i < 10; i++) counter = add(counter, i); }\n"},
    {"switch_and_chars",
     "char c;\nint pick(int k) {\n  switch (k) { case 1: return 10; case 2: return 20; default: "
     "break; }\n"
     "  c = (char)k;\n  return c ? 1 : 0;\n}\n"},
    {"longs_and_pointers",
     "long l;\nint a[4];\nint *p;\nlong twice(long x) { return x * 2L; }\n"
     "void f(void) { p = &a[1]; *p = 3; l = twice(l) + a[1]; }\n"},
    {"typedef_casts_after_keyword_casts",
     "typedef unsigned int u16;\nu16 got;\nfloat f;\nvoid take(u16 v) { got = v; }\nvoid put(float "
     "v) { f = v; }\n"
     "int id(int x) { return x; }\n"
     "void cast(void) {\n  put((float)(id(1)));\n  take((u16)(id(2)));\n"
     "  take((u16)(sizeof(long) + sizeof(u16)));\n  take((u16)(unsigned char)(u16)(id(3)));\n}\n"},
    {"longs_through_pointers_change_signedness",
     "long table[4];\nlong *lp;\nunsigned long got;\nvoid take(unsigned long v) { got = v; }\n"
     "void f(void) {\n  lp = table + 3;\n  take(lp[-2]);\n  got = *(lp - 1);\n}\n"},
    {"undeclared_function",
     "int g(void);\nint f(void) { return g() + 1; }\nint g(void) { return 2; }\n"},
    // Relative branches over code whose lengths the compiler must count as the assembler
    // encodes them (ld hl,(hl) has three bytes): around 127 bytes one of these bodies crosses
    // the reach of "jr".
    {"relative_branches_over_word_loads",
     "int g = 3; int *q = &g; int **qq = &q; int v, k;\n#define L v = **qq;\n#define L4 L L L L\n"
     "void f11(void) { if (k) { L4 L4 L L L } }\nvoid f12(void) { if (k) { L4 L4 L4 } }\n"
     "void f13(void) { if (k) { L4 L4 L4 L } }\nvoid f14(void) { if (k) { L4 L4 L4 L L } }\n"},
    // The operands of an #if never join the tree of the expression it interrupts.
    {"directive_inside_expression",
     "enum { two = 2 };\nint g;\nint pick(int a, int b) {\n  g = a +\n#if sizeof(int) == two && "
     "0.5\n"
     "      b\n#else\n      undeclared\n#endif\n      ;\n  return g;\n}\n"},
};

using test_support::readFile;

class CompileAndAssemble : public ::testing::Test {
protected:
    void SetUp() override { folder = test_support::freshCaseFolder(); }

    // Compiles file (in the work folder) and assembles its output; failures say which tool.
    // Warnings expected of the file are named in `warnings` ("No warnings." otherwise).
    void build(const std::string& file, const std::string& warnings = "No warnings.",
               std::vector<std::string> options = {}) {
        SCOPED_TRACE(file);
        const std::string bin = ORVANE_BIN_DIR;
        options.insert(options.end(), {"-Y", file});
        ProgramRun compiled = runProgramCaptured(bin + "/PelcorRabbit", options, folder.string());
        const std::string compilerText = compiled.out + compiled.err;
        EXPECT_EQ(compiled.status, 0) << compilerText;
        EXPECT_NE(compilerText.find("No errors.  " + warnings), std::string::npos) << compilerText;
        const fs::path asmFile = folder / fs::path(file).replace_extension(".asm");
        ASSERT_TRUE(fs::exists(asmFile)) << compilerText;
        ProgramRun assembled = runProgramCaptured(bin + "/DunmarkRabbit",
                                                  {asmFile.filename().string()}, folder.string());
        const std::string assemblerText = assembled.out + assembled.err;
        EXPECT_EQ(assembled.status, 0) << assemblerText << "\n" << readFile(asmFile);
        EXPECT_NE(assemblerText.find("No errors."), std::string::npos) << assemblerText;
        EXPECT_TRUE(fs::exists(fs::path(asmFile).replace_extension(".obj")));
    }

    fs::path folder;
};

TEST_F(CompileAndAssemble, SmallProgramsBuildWithoutDiagnostics) {
    for (const Case& c : cases) {
        const std::string file = std::string(c.name) + ".c";
        std::ofstream(folder / file, std::ios::binary) << c.source;
        build(file);
    }
}

TEST_F(CompileAndAssemble, TheSampleProgramBuilds) {
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "samples" / "hello.c", folder / "hello.c");
    build("hello.c");
}

// samples/make-image, which the main job runs: an image whose entry is __cstart, with nothing in
// RAM, that computes what the sample says when run from its entry to __cstart_exit. A program
// that does not compile leaves no image, not even the one of an earlier build.
TEST_F(CompileAndAssemble, TheSampleBuildsIntoAHexImageThatRuns) {
    const fs::path script = fs::path(ORVANE_SOURCE_DIR) / "samples" / "make-image";
    // The script links as the board programs of the tests do.
    const std::string scriptText = readFile(script);
    for (const std::string& clause : test_support::boardSegmentClauses())
        EXPECT_NE(scriptText.find("'" + clause + "'"), std::string::npos) << clause;
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "samples" / "hello.c", folder / "hello.c");
    ProgramRun made =
        runProgramCaptured("/bin/bash", {script.string(), ORVANE_BIN_DIR}, folder.string());
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_NE(made.out.find("Program image: " + (folder / "hello.hex").string()), std::string::npos)
        << made.out;
    EXPECT_EQ((made.out + made.err).find("Warning"), std::string::npos) << made.out << made.err;

    const std::string map = readFile(folder / "hello.map");
    std::map<std::string, uint32_t> publics = test_support::mapPublics(map);
    ASSERT_TRUE(publics.count("__cstart") && publics.count("__cstart_exit") &&
                publics.count("_counter"))
        << map;
    char entryLine[64];
    std::snprintf(entryLine, sizeof entryLine, "Program entry point: %05Xh", publics["__cstart"]);
    EXPECT_NE(map.find(entryLine), std::string::npos) << map;
    EXPECT_GE(publics["_counter"], test_support::kBoardRamStart);

    std::string error;
    uint32_t highest = 0;
    size_t bytes = 0;
    ASSERT_TRUE(test_support::readIntelHex(
        readFile(folder / "hello.hex"),
        [&](uint32_t a, uint8_t) {
            highest = std::max(highest, a);
            ++bytes;
        },
        error))
        << error;
    EXPECT_GT(bytes, 0u);
    EXPECT_LT(highest, test_support::kBoardRamStart) << "the image writes to RAM";

    test_support::SimRequest request;
    request.imageFile = (folder / "hello.hex").string();
    request.entry = publics["__cstart"];
    request.stopAt = publics["__cstart_exit"];
    request.reads = {{test_support::mapPhysicalAddresses(map)["_counter"],
                      2}};  // RAM as the start-up code maps it
    test_support::SimResult run = test_support::runOnSimulator(request);
    ASSERT_EQ(run.end, test_support::SimEnd::ReachedStop) << run.message;
    EXPECT_EQ(run.word(0), 45);  // 0 + 1 + ... + 9

    std::ofstream(folder / "hello.c", std::ios::app)
        << "int broken(void) { return undefined_name; }\n";
    ProgramRun failed =
        runProgramCaptured("/bin/bash", {script.string(), ORVANE_BIN_DIR}, folder.string());
    EXPECT_NE(failed.status, 0);
    for (const char* file : {"hello.hex", "hello.map", "hello.obj"})
        EXPECT_FALSE(fs::exists(folder / file)) << file;
}

// The code around a call, between the named function's label and its return.
std::string functionText(const std::string& asmText, const std::string& label) {
    const size_t start = asmText.find(label + "::");
    if (start == std::string::npos) return "";
    const size_t end = asmText.find("\tret", start);
    return asmText.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A one-byte argument is pushed from A, so the byte is the upper one of its word; a parameter of
// a definition in the old style gets the promoted int, whose value is the lower byte.
TEST_F(CompileAndAssemble, OneByteArgumentsTravelInTheUpperByteOfTheirWord) {
    std::ofstream(folder / "bytes.c", std::ios::binary)
        << "unsigned char out;\nint x;\n"
           "void take(unsigned char a, unsigned char b) { out = a + b; }\n"
           "int old(c, d) char c; char d; { return c + d; }\n"
           "void call(void) { take((unsigned char)x, (unsigned char)(x + 1)); }\n";
    build("bytes.c", "2 warnings.");  // 782: the old-style chars are promoted
    const std::string text = readFile(folder / "bytes.asm");
    const std::string take = functionText(text, "_take");
    EXPECT_NE(take.find("ld\ta,(ix+5)"), std::string::npos) << take;
    EXPECT_NE(take.find("(ix+7)"), std::string::npos) << take;
    const std::string old = functionText(text, "_old");
    EXPECT_NE(old.find("(ix+4)"), std::string::npos) << old;
    EXPECT_NE(old.find("(ix+6)"), std::string::npos) << old;
    // (unsigned char)(x + 1) is computed in HL; it must still be pushed from A.
    const std::string call = functionText(text, "_call");
    EXPECT_EQ(call.find("push\thl"), std::string::npos) << call;
    const size_t moved = call.find("ld\ta,l");
    EXPECT_NE(moved, std::string::npos) << call;
    EXPECT_EQ(call.find("push", moved), call.find("push\taf", moved)) << call;
}

// _FDECL is "near" unless the command line defines it first or undefines it.
TEST_F(CompileAndAssemble, FunctionDeclarationMacroYieldsToTheCommandLine) {
    std::ofstream(folder / "fdecl.c", std::ios::binary)
        << "#ifdef _FDECL\nint _FDECL fn(void) { return 1; }\n#else\nint nofdecl(void) { return 2; "
           "}\n#endif\n";
    const struct {
        std::vector<std::string> options;
        const char* label;
    } runs[] = {{{}, "\n_fn::"}, {{"-D_FDECL=far"}, "\n$fn::"}, {{"-U_FDECL"}, "\n_nofdecl::"}};
    for (const auto& run : runs) {
        std::vector<std::string> args = run.options;
        args.insert(args.end(), {"-Y", "fdecl.c"});
        ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                                 args, folder.string());
        const std::string text = compiled.out + compiled.err;
        EXPECT_NE(text.find("No errors.  No warnings."), std::string::npos) << run.label << "\n"
                                                                            << text;
        EXPECT_NE(readFile(folder / "fdecl.asm").find(run.label), std::string::npos) << run.label;
    }
}

// Structure copies between near and far memory under each frame option: -OZ loads 4-byte
// frame values through HL, which pushes a near address the far copy must not take for far.
TEST_F(CompileAndAssemble, FarStructureCopiesBuildUnderEveryFrameOption) {
    std::ofstream(folder / "farcopy.c", std::ios::binary)
        << "struct pt { int x; int y; unsigned char z; };\nfar struct pt fs;\n"
           "struct pt get(struct pt far *p) { return *p; }\n"
           "void put(struct pt far *p, struct pt v) { *p = v; p->z += 1; }\n"
           "void both(void) { struct pt l; l = fs; fs = l; put(&fs, get(&fs)); }\n";
    for (const char* option : {"-OZ", "-OS", "-OX", "-OF"}) {
        ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                                 {option, "-Y", "farcopy.c"}, folder.string());
        const std::string text = compiled.out + compiled.err;
        EXPECT_NE(text.find("No errors."), std::string::npos) << option << "\n" << text;
        ProgramRun assembled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/DunmarkRabbit",
                                                  {"farcopy.asm"}, folder.string());
        EXPECT_NE((assembled.out + assembled.err).find("No errors."), std::string::npos)
            << option << "\n"
            << assembled.out << assembled.err;
    }
}

// A constant division by 0 is one error, in code (where the back end folds it) as in data
// and in a constant expression.
TEST_F(CompileAndAssemble, ADivisionByZeroIsReportedOnce) {
    std::ofstream(folder / "zero.c", std::ios::binary)
        << "int x;\nfloat y;\nint d = 4 / 0;\nfloat e = 2.0f / 0;\nchar size[2 / 0 + 1];\n"
           "void f(void) {\n  x = 1 / 0;\n  y = 1.0f / 0;\n}\n";
    ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                             {"-Y", "zero.c"}, folder.string());
    const std::string text = compiled.out + compiled.err;
    for (int line : {3, 4, 5, 7, 8}) {
        const std::string message = "zero.c[" + std::to_string(line) + "] ";
        size_t count = 0;
        for (size_t at = text.find(message); at != std::string::npos;
             at = text.find(message, at + 1)) {
            EXPECT_NE(text.find("Error 393", at), std::string::npos);
            ++count;
        }
        EXPECT_EQ(count, 1u) << "line " << line << "\n" << text;
    }
}

// -YC puts each source line into the assembler text as a comment, as it stands in the file,
// whatever the scanner read ahead and gave back on the way.
TEST_F(CompileAndAssemble, SourceLinesInTheAssemblerTextAreTheFilesLines) {
    const std::vector<std::string> lines = {"int a[4];",
                                            "int f(void)",
                                            "{",
                                            "    int i, s = 0; /* sum */ // and more",
                                            "    for (i = 0; i < 4; i++) {",
                                            "        s += a[i] >> 1 ? a[i]-- : -a[i];",
                                            "    }",
                                            "    return s;",
                                            "}"};
    {
        std::ofstream out(folder / "echo.c", std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
    }
    ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                             {"-YC", "echo.c"}, folder.string());
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    std::vector<std::string> echoed;
    std::istringstream text(readFile(folder / "echo.asm"));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        static const std::regex comment("^;([0-9]+) (.*)$");
        std::smatch m;
        if (std::regex_match(line, m, comment)) {
            EXPECT_EQ(m[1].str(), std::to_string(echoed.size() + 1));
            echoed.push_back(m[2].str());
        }
    }
    EXPECT_EQ(echoed, lines);
}

// What the assembler refuses counts as the errors it reported, one for a fatal error (its exit
// status 255), and one more for error 305; with -YK its input stays for the user to read.
TEST_F(CompileAndAssemble, AssemblerErrorsCountAsReportedAndYKKeepsTheFile) {
    const char* fatal = "int main(void) {\n  ;\n#asm\n .include \"nothere.inc\"\n#endasm\n"
                        "  return 0;\n}\n";
    const char* twoErrors = "int main(void) {\n  ;\n#asm\n frob a\n frob b\n#endasm\n"
                            "  return 0;\n}\n";
    const struct {
        const char* source;
        std::vector<std::string> options;
        const char* summary;
        int status;
        bool kept;
    } runs[] = {{fatal, {"-YK"}, "\n2 errors.", 2, true},
                {fatal, {}, "\n2 errors.", 2, false},
                {twoErrors, {"-YK"}, "\n3 errors.", 3, true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(testing::Message() << run.source << run.options.size());
        fs::remove(folder / "asmfail.asm");
        std::ofstream(folder / "asmfail.c", std::ios::binary) << run.source;
        std::vector<std::string> args = run.options;
        args.push_back("asmfail.c");
        ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                                 args, folder.string());
        const std::string text = compiled.out + compiled.err;
        EXPECT_EQ(text.find("1030"), std::string::npos) << text;
        EXPECT_NE(text.find("Error 305"), std::string::npos) << text;
        EXPECT_NE(text.find(run.summary), std::string::npos) << text;
        EXPECT_EQ(compiled.status, run.status) << text;
        EXPECT_EQ(fs::exists(folder / "asmfail.asm"), run.kept);
    }
}

// A file with errors leaves no assembler text behind to be taken for a good one.
TEST_F(CompileAndAssemble, AFileWithErrorsWritesNoAssemblerText) {
    std::ofstream(folder / "bad.c", std::ios::binary) << "int f(void) { return undefined_name; }\n";
    ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                             {"-Y", "bad.c"}, folder.string());
    EXPECT_NE(compiled.status, 0);
    EXPECT_NE((compiled.out + compiled.err).find("400"), std::string::npos)
        << compiled.out << compiled.err;
    if (fs::exists(folder / "bad.asm")) {
        EXPECT_EQ(readFile(folder / "bad.asm").find("ret"), std::string::npos);
    }
}

// The target's statement intrinsics, I/O prefixes, interrupt function forms, predefined macros
// and code segment pragma, from C source through the assembler.
TEST_F(CompileAndAssemble, TargetIntrinsicsAndInterruptFunctionsAssemble) {
    std::ofstream(folder / "target.c", std::ios::binary)
        << "#pragma SEG(CODE, BOOTCODE)\nunsigned char c;\nunsigned int w;\nint g;\n"
           "void intrinsics(void) {\n  _nop; _ipres; _ipset0; _ipset3; _rst10; _rst38; _ldxpca; "
           "_ldaxpc;\n}\n"
           "#pragma offset_labels on\nvoid io(int p) {\n  c = _inp(0x30); c = _inp(p); _outp(0x30, "
           "c); _outp(p, 5);\n"
           "  c = _ine(0x4000); _oute(0x4000, c); w = _inew(0x10); _outew(0x10, w);\n}\n"
           "_interrupt void isr(void) { g++; }\n_fastint void quick(void) { g++; }\n"
           "#if defined(__PELCOR2000) && defined(__Rabbit2000) && defined(__PelcorRabbit) && "
           "defined(__Rabbit)\n"
           "int targetMacros;\n#endif\n"
           "#pragma SEG(DATA, BOOTDATA)\nint moved = 4;\n#pragma SEG(DATA)\nint back = 5;\n";
    build("target.c");
    std::string text = readFile(folder / "target.asm");
    std::erase(text, '\r');
    for (const char* line :
         {"\t.seg\tBOOTCODE\n_intrinsics::",
          "\tnop\n\tipres\n\tipset\t0\n\tipset\t3\n\trst\t10h\n"
          "\trst\t38h\n\tld\txpc,a\n\tld\ta,xpc\n",
          "\tioi ld\ta,(48)\n", "\tioi ld\tl,(hl)\n", "\tioi ld\t(48),a\n", "\tioi ld\t(hl),a\n",
          "\tioe ld\ta,(16384)\n", "\tioe ld\t(16384),a\n", "\tioe ld\ta,(16)\n",
          "\n_targetMacros::", "\n.p = 4\n", "\t.seg\tBOOTDATA\n_moved::", "\t.dseg\n_back::"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const std::string isr = functionText(text, "_isr");
    EXPECT_NE(isr.find("\tpush\tip\n\tpush\thl\n\tpush\tde\n\tpush\tbc\n\tpush\taf\n\texx\n"),
              std::string::npos)
        << isr;
    EXPECT_NE(text.find("\tpop\tip\n\tipres\n\tret\n"), std::string::npos);
    // The fast form leaves the alternate registers alone.
    EXPECT_EQ(functionText(text, "_quick").find("exx"), std::string::npos)
        << functionText(text, "_quick");

    const struct {
        const char* pragma;
        const char* message;
    } misuses[] = {// a message from a pragma is at its own line, whoever reports it
                   {"#pragma SEG(BOGUS, X)", "pragma.c[2] - Error 430"},
                   {"#pragma offset_labels(g, undeclared)", "pragma.c[2] - Error 400"},
                   {"#pragma OPTION Q", "pragma.c[2] - Error 301"}};
    for (const auto& misuse : misuses) {
        std::ofstream(folder / "pragma.c", std::ios::binary) << "int g;\n"
                                                             << misuse.pragma << "\nint h;\n";
        ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                                 {"-Y", "pragma.c"}, folder.string());
        const std::string text = compiled.out + compiled.err;
        EXPECT_NE(text.find(misuse.message), std::string::npos) << text;
        EXPECT_NE(text.find("1 error."), std::string::npos) << text;
    }
}

// #pragma init_file defines an extern char array of unknown size with a file's bytes, where an
// initialised array of its qualifiers goes; the file is a dependency of the output either way.
TEST_F(CompileAndAssemble, InitFileFillsAnExternCharArray) {
    // Bytes that are written as numbers, then a printable run longer than one line holds.
    const std::string bytes = std::string("ab\0\1\"\\\xff", 7) + std::string(300, 'x');
    std::ofstream(folder / "data.bin", std::ios::binary) << bytes;
    std::ofstream(folder / "empty.bin", std::ios::binary);
    std::ofstream(folder / "init.c", std::ios::binary)
        << "extern char blob[];\n#pragma init_file(blob, \"data.bin\")\n"
           "extern const unsigned char table[];\n#pragma init_file(table, \"data.bin\")\n"
           "int size = sizeof blob;\nchar *first = blob;\n";
    build("init.c");
    std::string text = readFile(folder / "init.asm");
    std::erase(text, '\r');
    const std::string dependency = "\t.debug\ti '" + (folder / "data.bin").string() + "' ";
    for (const std::string& line :
         {std::string("\t.dseg\n_blob::\n\t.db\t\"ab\",0,1,34,92,255,\"xxx"),
          std::string("\t.seg\tCONST\n_table::\n\t.db\t\"ab\",0,1,34,92,255,\"xxx"),
          std::string("_size::\n\t.dw\t0x133\n"), dependency})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find(".extern\t_blob"), std::string::npos) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 262u) << line;

    const struct {
        const char* source;
        const char* message;
        const char* recorded;  // the file of the dependency record, null when nothing is written
    } misuses[] = {
        // each message at the pragma's line; the dependency recorded all the same
        {"int g;\n#pragma init_file(g, \"data.bin\")\n", "init.c[2] - Warning 906", "data.bin"},
        {"extern char sized[4];\n#pragma init_file(sized, \"data.bin\")\n",
         "init.c[2] - Warning 906", "data.bin"},
        {"extern int words[];\n#pragma init_file(words, \"data.bin\")\n", "init.c[2] - Warning 906",
         "data.bin"},
        {"#pragma init_file(undeclared, \"data.bin\")\n", "init.c[1] - Warning 906", "data.bin"},
        {"extern char twice[];\n#pragma init_file(twice, \"data.bin\")\n#pragma init_file(twice, "
         "\"data.bin\")\n",
         "init.c[3] - Warning 906", "data.bin"},
        {"extern char none[];\n#pragma init_file(none, \"empty.bin\")\n", "init.c[2] - Warning 907",
         "empty.bin"},
        {"extern char lost[];\n#pragma init_file(lost, \"missing.bin\")\n",
         "init.c[2] - Fatal error 1022", nullptr},
    };
    for (const auto& misuse : misuses) {
        std::ofstream(folder / "init.c", std::ios::binary) << misuse.source << "int h;\n";
        ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                                 {"-Y", "init.c"}, folder.string());
        const std::string out = compiled.out + compiled.err;
        EXPECT_NE(out.find(misuse.message), std::string::npos) << misuse.source << out;
        if (misuse.recorded) {
            EXPECT_NE(readFile(folder / "init.asm")
                          .find("\t.debug\ti '" + (folder / misuse.recorded).string()),
                      std::string::npos)
                << misuse.source;
        }
    }
}

// The rst trace at each source line and at the function's end, or at each function entry; the
// vector defaults to 38h.
TEST_F(CompileAndAssemble, RestartTracesAssemble) {
    std::ofstream(folder / "trace.c", std::ios::binary)
        << "int g;\nint f(int a) {\n  g = a;\n  return g + 1;\n}\n";
    const struct {
        const char* option;
        const char* rst;
        size_t count;
    } runs[] = {{"-CT", "\trst\t38h\n", 3}, {"-CTF20", "\trst\t20h\n", 1}};
    for (const auto& run : runs) {
        build("trace.c", "No warnings.", {run.option});
        std::string text = readFile(folder / "trace.asm");
        std::erase(text, '\r');
        size_t count = 0;
        for (size_t at = text.find(run.rst); at != std::string::npos;
             at = text.find(run.rst, at + 1))
            ++count;
        EXPECT_EQ(count, run.count) << run.option << "\n" << text;
        if (run.count > 1) {
            EXPECT_NE(text.find("\trst\t38h\n\t.debug\t}"), std::string::npos) << text;
        }
    }
}

// With -S each statement's code follows the line record of the line it was written on: a
// debugger breaks and steps on the statement's own line, not on the next one.
TEST_F(CompileAndAssemble, LineRecordsNameTheStatementsOwnLines) {
    std::ofstream(folder / "lines.c", std::ios::binary)
        << "int g;\nint main(void) {\n  g = 11;\n  g = 22;\n  if (g)\n    g = 33;\n"
           "  while (g < 44)\n    g++;\n  return g;\n}\n";
    build("lines.c", "No warnings.", {"-S"});
    std::string text = readFile(folder / "lines.asm");
    std::erase(text, '\r');
    // The record in force at each marker instruction.
    const struct {
        const char* code;
        int line;
    } cases[] = {
        {"\tld\thl,0xb\n", 3}, {"\tld\thl,0x16\n", 4}, {"\tld\thl,0x21\n", 6}, {"\tinc\thl\n", 8}};
    for (const auto& c : cases) {
        size_t at = text.find(c.code);
        ASSERT_NE(at, std::string::npos) << c.code << "\n" << text;
        size_t record = text.rfind("\t.debug\t# ", at);
        ASSERT_NE(record, std::string::npos) << text;
        EXPECT_EQ(std::atoi(text.c_str() + record + 10), c.line) << c.code << "\n" << text;
    }
}

// A break, continue or return that is the body of an "if" keeps its own jump under its own line
// record, not folded into the condition's jump: a breakpoint on the line stops exactly when the
// statement runs. The records of the other lines stay.
TEST_F(CompileAndAssemble, AJumpStatementUnderAnIfKeepsItsLineAndItsJump) {
    std::ofstream(folder / "jumps.c", std::ios::binary) << "int g;\n"              // 1
                                                           "void f(int x) {\n"     // 2
                                                           "  while (g < 9) {\n"   // 3
                                                           "    if (g == x)\n"     // 4
                                                           "      break;\n"        // 5
                                                           "    g++;\n"            // 6
                                                           "  }\n"                 // 7
                                                           "  while (g < 99) {\n"  // 8
                                                           "    if (g == x)\n"     // 9
                                                           "      continue;\n"     // 10
                                                           "    g += 2;\n"         // 11
                                                           "  }\n"                 // 12
                                                           "  while (g > 3) {\n"   // 13
                                                           "    g--;\n"            // 14
                                                           "    if (g == x)\n"     // 15
                                                           "      break;\n"        // 16
                                                           "  }\n"                 // 17
                                                           "  for (;;) {\n"        // 18
                                                           "    if (g > x)\n"      // 19
                                                           "      return;\n"       // 20
                                                           "    g -= 3;\n"         // 21
                                                           "  }\n"                 // 22
                                                           "}\n";                  // 23
    build("jumps.c", "No warnings.", {"-S"});
    std::string text = readFile(folder / "jumps.asm");
    std::erase(text, '\r');
    std::set<int> recorded, jumps;
    for (size_t at = text.find("\t.debug\t# "); at != std::string::npos;
         at = text.find("\t.debug\t# ", at + 1)) {
        int line = std::atoi(text.c_str() + at + 10);
        recorded.insert(line);
        // The line's first instruction: an unconditional jump is the statement's own.
        size_t code = text.find("\n\t", at + 1);
        std::string next = code == std::string::npos ? "" : text.substr(code + 2, 16);
        next = next.substr(0, next.find('\n'));
        if ((next.starts_with("jp\t") || next.starts_with("jr\t")) &&
            next.find(',') == std::string::npos)
            jumps.insert(line);
    }
    EXPECT_EQ(recorded, (std::set<int>{3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 19, 20, 21}))
        << text;
    EXPECT_EQ(jumps, (std::set<int>{5, 10, 16, 20})) << text;
}

// The rotations and the bit move have no code on this target: they are refused, never written
// as a port access.
TEST_F(CompileAndAssemble, RotationIntrinsicsAreRefused) {
    for (const char* use : {"c = _ROL(c, 1);", "c = _ROR(c, 2);", "c = _cbm(c, 1, 2, 3);"}) {
        std::ofstream(folder / "rotate.c", std::ios::binary)
            << "unsigned char c;\nvoid f(void) { " << use << " }\n";
        ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                                 {"-Y", "rotate.c"}, folder.string());
        const std::string text = compiled.out + compiled.err;
        EXPECT_NE(compiled.status, 0) << use;
        EXPECT_NE(text.find("Fatal error 2000"), std::string::npos) << use << "\n" << text;
        if (fs::exists(folder / "rotate.asm")) {
            EXPECT_EQ(readFile(folder / "rotate.asm").find("ioi"), std::string::npos);
        }
    }
}

// The assembler text of each function of a file without its debug records, the compiler's
// numbered labels renumbered in the order met: two functions made alike compare equal.
std::map<std::string, std::string> functionCode(const std::string& text) {
    static const std::regex label("@([0-9]+)");
    std::map<std::string, std::string> code;
    std::map<std::string, int> numbers;
    std::string* current = nullptr;
    bool inCode = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inCode && line.size() > 2 && line[0] == '_' &&
            line.compare(line.size() - 2, 2, "::") == 0) {
            current = &code[line.substr(0, line.size() - 2)];
            numbers.clear();
            continue;
        }
        if (line.rfind("\t.", 0) == 0 && line.size() == 6 && line.compare(3, 3, "seg") == 0) {
            inCode = line == "\t.cseg";
            current = nullptr;
        }
        if (!current || line.rfind("\t.debug", 0) == 0) continue;
        std::string renumbered;
        auto from = line.cbegin();
        for (std::sregex_iterator m(line.begin(), line.end(), label), end; m != end; ++m) {
            renumbered.append(from, (*m)[0].first);
            auto [it, added] = numbers.emplace((*m)[1].str(), static_cast<int>(numbers.size()));
            renumbered += "@" + std::to_string(it->second);
            from = (*m)[0].second;
        }
        renumbered.append(from, line.cend());
        *current += renumbered + "\n";
    }
    return code;
}

// "#pragma OPTION letters" is the -O option for what follows: at the top of the file for every
// function, between functions for those after it, inside a function from the next one on (a
// function is made with one set of options).
TEST_F(CompileAndAssemble, PragmaOptionActsOnTheFunctionsThatFollowAsTheOptionWould) {
    const std::string decls = "long g;\nchar *p;\n";
    const std::string head = "(long a, int n)\n{\n    long b;\n";
    const std::string tail = "    b = a * g + n;\n    *p = (char)b;\n    return b;\n}\n";
    const std::string plain = decls + "long first" + head + tail + "long second" + head + tail;
    auto compile = [&](const std::string& name, const std::string& source,
                       std::vector<std::string> options) {
        std::ofstream(folder / name, std::ios::binary) << source;
        options.insert(options.end(), {"-Y", name});
        ProgramRun compiled = runProgramCaptured(std::string(ORVANE_BIN_DIR) + "/PelcorRabbit",
                                                 options, folder.string());
        EXPECT_NE((compiled.out + compiled.err).find("No errors."), std::string::npos) << name;
        return functionCode(readFile(folder / fs::path(name).replace_extension(".asm")));
    };
    for (const std::string letter : {"Z", "K", "S"}) {
        SCOPED_TRACE(letter);
        const std::string pragma = "#pragma OPTION " + letter + "\n";
        const auto without = compile("plain.c", plain, {});
        const auto with = compile("option.c", plain, {"-O" + letter});
        ASSERT_EQ(with.size(), 2u);
        ASSERT_NE(without.at("_first"), with.at("_first"));  // the letter changes this code

        EXPECT_EQ(compile("top.c", pragma + plain, {}), with);
        const auto between =
            compile("between.c",
                    decls + "long first" + head + tail + pragma + "long second" + head + tail, {});
        EXPECT_EQ(between.at("_first"), without.at("_first"));
        EXPECT_EQ(between.at("_second"), with.at("_second"));
        const auto inside =
            compile("inside.c",
                    decls + "long first" + head + pragma + tail + "long second" + head + tail, {});
        EXPECT_EQ(inside.at("_first"), without.at("_first"));
        EXPECT_EQ(inside.at("_second"), with.at("_second"));
    }
}

}  // namespace
