/*
 * Runs short sources through the preprocessor by way of PpRun and compares the resulting lines,
 * the message numbers in order and the fatal error, if there was one. Options, hook values and
 * pending undefines are set on the object before text() or lines() is called, since those calls
 * drive the run. Tables of cases build a new PpRun for each row, so no macro or open conditional
 * carries over to the next. The last test steps the preprocessor by hand to stop in the middle of
 * a source.
 */
#include "pp_harness.h"

#include <gtest/gtest.h>

using namespace pctest;

TEST(Preprocessor, ObjectAndFunctionMacros) {
    PpRun r(
        "#define X 1\n#define F(a, b) (a + b)\nint y = F(X, 2) * X;\n  F\n\n (3,4)\nF (5, 6) "
        "F;\nF\n#define Y\n");
    EXPECT_EQ(r.text(), "int y = (1 + 2) * 1;\n(3 + 4)\n(5 + 6) F;\nF\n");
    EXPECT_TRUE(r.diagnostics.messages.empty());
}

TEST(Preprocessor, CommentsVanishWithoutABlank) {
    // The two-line comment joins what stands before and after it into one line, "d  e" with both
    // blanks kept. A line holding only a comment comes out empty, and comment marks inside quotes
    // open nothing.
    PpRun r("a/**/b c// rest\nd /* two\nlines */ e\n/* only a comment */\n'/*' \"//\"\n");
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"ab c", "d  e", "", "'/*' \"//\""}));

    PpRun nested("x /* a /* b */ y\n");
    EXPECT_EQ(nested.lines(), std::vector<std::string>{"x  y"});
    EXPECT_EQ(nested.diagnostics.numbers(), std::vector<int>{904});

    PpRun allowed("x /* a /* b */ c */ y\n");
    allowed.pp.setOptions({true, false});
    EXPECT_EQ(allowed.lines(), std::vector<std::string>{"x  y"});
    EXPECT_TRUE(allowed.diagnostics.messages.empty());

    PpRun open("one\n\n/* left\nopen\n");
    open.lines();
    EXPECT_EQ(open.fatal, 1001);
    ASSERT_NE(open.diagnostics.find(1001), nullptr);
    // The message carries the line where the comment starts, 3, not the line where the source
    // ends.
    EXPECT_EQ(open.diagnostics.find(1001)->line, 3u);
    EXPECT_EQ(open.diagnostics.find(1001)->arg(0), "3");
}

TEST(Preprocessor, EdgeCasesOfMacros) {
    // Some rows turn on when a name is expanded. CAT(X,2) gives X2, not 12, because X is joined
    // before it could be replaced. In f(1)(2) the f that comes from the body does not take (2) as
    // its arguments. -NEG gives "- -x": the blank keeps the two minus signs from becoming one --
    // token.
    struct Case {
        const char* source;
        const char* expect;
    } cases[] = {
        // Stringizing a literal with a backslash escapes its quotes and its backslash.
        {"#define S(x) #x\nS(\"a\\n\")\n", "\"\\\"a\\\\n\\\"\"\n"},
        {"#define S(x) # x\nS( a  +  'b' )\n", "\"a + 'b'\"\n"},
        // ## anywhere in the body: no argument is expanded.
        {"#define CAT(a,b) a##b\n#define X 1\nCAT(X,2)\n", "X2\n"},
        {"#define F(a) [a] p ## q\nF(F(1))\n", "[F(1)] pq\n"},
        {"#define F(x) F(x)\nF(1)\n", "F(1)\n"},
        {"#define a b\n#define b a\na b\n", "a b\n"},
        {"#define f(x) x f\nf(1)(2)\n", "1 f(2)\n"},
        {"#define g f\n#define f(x) [x]\ng(3) g\n", "[3] f\n"},
        {"#define ID(x) x\n#define G ID(G)\nG\n", "G\n"},
        {"#define E()  e\n#define V(a, ...) a:__VA_ARGS__\nE() V(1, 2, 3)\n", "e 1:2, 3\n"},
        {"#define NEG -x\n-NEG\n", "- -x\n"},
        {"#define N 1\n#define P(a) a\n10N P(N)N\n", "10N 1 1\n"},
        {"#define B(x) <x>\nB(a /* c */ b\n  c)\n", "<a b c>\n"},
        // An argument never joins the replacement text beside it; only ## joins.
        {"#define R(A) A+\n60 R(+)3\n", "60 + +3\n"},
        {"#define L(A) -A\nL(-)x\n", "- -x\n"},
        {"#define M(A, B) A-B\nM(x-, -y) M(p, q)\n", "x- - -y p-q\n"},
        {"#define W(a) a x\n#define U(a) a##x\nW(y) U(y)\n", "y x yx\n"},
        {"#define C(a) +##a\nC(+)\n", "++\n"},
    };
    for (const Case& c : cases) {
        PpRun r(c.source);
        EXPECT_EQ(r.text(), c.expect) << c.source;
        EXPECT_TRUE(r.diagnostics.messages.empty()) << c.source;
    }
}

TEST(Preprocessor, Redefinition) {
    // Blanks count only as present or absent, so "1   +   2" is the same body as "1 + 2" and gives
    // no message.
    PpRun same("#define A 1 + 2\n#define A 1   +   2\nA\n");
    EXPECT_EQ(same.text(), "1 + 2\n");
    EXPECT_TRUE(same.diagnostics.messages.empty());

    PpRun other("#define A 1\n\n#define A 2\nA\n");
    EXPECT_EQ(other.text(), "1\n");
    ASSERT_EQ(other.diagnostics.numbers(), std::vector<int>{506});
    // The message stands at the second definition, and its arguments name the macro and the file
    // and line of the first. The first definition stays in force, which is why A still gives 1.
    const Message& m = other.diagnostics.messages[0];
    EXPECT_EQ(m.line, 3u);
    EXPECT_EQ(m.arg(0), "A");
    EXPECT_EQ(m.arg(1), "/src/main.c");
    EXPECT_EQ(m.arg(2), "1");

    // Parameter names are part of the comparison: F(a) a and F(b) b mean the same but are
    // reported, with 505 rather than 506.
    PpRun names("#define F(a) a\n#define F(b) b\n");
    names.lines();
    EXPECT_EQ(names.diagnostics.numbers(), std::vector<int>{505});
}

TEST(Preprocessor, PendingUndefineDropsOneDefinition) {
    PpRun r("#define foo 1\nfoo\n#define foo 2\nfoo\n");
    // The request waits for the next definition of foo and cancels just that one. The first foo
    // therefore stays as it is, and the second #define is no redefinition and gives 2.
    r.pp.pendingUndefine("foo");
    EXPECT_EQ(r.text(), "foo\n2\n");
    EXPECT_TRUE(r.diagnostics.messages.empty());
}

TEST(Preprocessor, BuiltinMacros) {
    PpRun r(
        "__STDC__ __STDC_VERSION__ __STDC_HOSTED__ __INTRINSIC_IO__ __FAR__\n__DATE__ __TIME__\n"
        "__TIMESTAMP__ __TIMESTAMPL__\n__FILE__ __func__\n\n\n__LINE__\n#if defined __LINE__ && "
        "defined(__DATE__)\nyes\n#endif\n");
    EXPECT_EQ(
        r.text(),
        "0 1 1 1 0\n\"Fri Jan  2 2026\" \"03:04:05\"\n\"Fri Jan  2 03:04:05 2026\" 1767225600L\n"
        "\"/src/main.c\" \"__func__\"\n7\nyes\n");
    PpRun f("__func__ __FAR__\n");
    f.hooks.function = "main";
    // The second option turns __FAR__ from 0 to 1.
    f.pp.setOptions({false, true});
    EXPECT_EQ(f.text(), "\"main\" 1\n");
}

TEST(Preprocessor, DefinitionErrors) {
    // A rejected definition defines nothing, so F(1) G H comes out unchanged. A call with the
    // wrong number of arguments is reported and left in the text as written, as F(1) and F(1,2,3)
    // show for a macro with two parameters. A # alone on its line is accepted, so three odd
    // directives give only two messages.
    struct Case {
        const char* source;
        std::vector<int> messages;
        const char* expect;
    } cases[] = {
        {"#define\n#define 1x\n#undef\n#ifdef\n#endif\n", {502, 502, 502, 502}, ""},
        {"#define F(a,1) a\n#define G(a,..) a\n#define H(a b) a\nF(1) G H\n",
         {503, 503, 503},
         "F(1) G H\n"},
        {"#define V(..., a) a\n", {527}, ""},
        {"#define __LINE__ 1\n#undef __FILE__\n#define __cplusplus\n#undef defined\n",
         {507, 507, 507, 507},
         ""},
        {"#define B a \\ b\nB\n", {900}, "a \\ b\n"},
        {"#define H #y\nH\n", {901}, "y\n"},
        {"#define F(a,b) a\nF(1)\nF(1,2,3)\n", {523, 523}, "F(1)\nF(1,2,3)\n"},
        {"#define Z() z\nZ(1)\n", {523}, "Z(1)\n"},
        {"#frobnicate x\n# 12\n#\n", {500, 500}, ""},
    };
    for (const Case& c : cases) {
        PpRun r(c.source);
        EXPECT_EQ(r.text(), c.expect) << c.source;
        EXPECT_EQ(r.diagnostics.numbers(), c.messages) << c.source;
        EXPECT_EQ(r.fatal, 0) << c.source;
    }
    std::string params = "#define M(";
    // Builds p0,p1 and so on up to p50, which is 51 parameters and over the limit.
    for (int i = 0; i < 51; ++i) params += (i ? ",p" : "p") + std::to_string(i);
    PpRun many(params + ") x\n");
    many.lines();
    EXPECT_EQ(many.diagnostics.numbers(), std::vector<int>{504});
}

TEST(Preprocessor, FatalLimits) {
    PpRun body("#define LONG " + std::string(17000, 'x') + "\n");
    body.lines();
    EXPECT_EQ(body.fatal, 1011);

    PpRun arg("#define F(a) a\nF(" + std::string(9000, 'y') + ")\n");
    arg.lines();
    EXPECT_EQ(arg.fatal, 1014);

    // A source that ends inside an argument list gives the same fatal error as an argument that is
    // too long.
    PpRun eof("#define F(a) a\nF(1,\n");
    eof.lines();
    EXPECT_EQ(eof.fatal, 1014);

    // The argument of 2000 characters is accepted; it is the ten copies, over 20000 characters,
    // that exceed the limit for a result.
    PpRun result("#define D(a) a a a a a a a a a a\nD(" + std::string(2000, 'z') + ")\n");
    result.lines();
    EXPECT_EQ(result.fatal, 1013);

    PpRun err("#error   stop  here  \n");
    err.lines();
    EXPECT_EQ(err.fatal, 1000);
    // Blanks at both ends of the #error text are removed, those inside it stay.
    EXPECT_EQ(err.diagnostics.find(1000)->arg(0), "stop  here");

    // Expansions that feed themselves stop without running away.
    PpRun grow("#define A(x) A(x x) B(x x)\n#define B(x) A(x x)\nA(1)\n");
    grow.lines();
    // Either outcome is accepted: what counts is that lines() returns. Each round doubles the
    // argument, so an expansion without a stop would grow without end.
    EXPECT_TRUE(grow.fatal == 0 || grow.fatal == 1013);
}

TEST(Preprocessor, Conditionals) {
    // In the first group "#elif 1" is skipped because "#if ONE" was already taken, and the nested
    // group falls through to d since ONE - 1 is 0. In the last group the first true #elif, with
    // value 2, wins, and the later "#elif 1" is passed over. A true #if inside a skipped part
    // stays skipped, so neither k nor l appears.
    PpRun r(
        "#define ONE 1\n#if ONE\na\n#if 0\nb\n#elif ONE - 1\nc\n#else\nd\n#endif\n#elif "
        "1\ne\n#else\nf\n#endif\n"
        "#ifdef ONE\ng\n#endif\n#ifndef ONE\nh\n#else\ni\n#endif\n"
        "#if defined ONE && !defined(TWO) && defined ( ONE )\nj\n#endif\n"
        "#if 0\n#if 1\nk\n#else\nl\n#endif\n#else\nm\n#endif\n"
        "#if 0\n#elif 0\n#elif 2\nn\n#elif 1\no\n#endif\n");
    EXPECT_EQ(r.text(), "a\nd\ng\ni\nj\nm\nn\n");
    EXPECT_TRUE(r.diagnostics.messages.empty());
}

TEST(Preprocessor, ConditionalErrors) {
    // A second #else, or an #elif after #else, is reported but does not change the state: x stays
    // hidden after "#if 1" and visible after "#if 0". In "0 && 1 / 0" the division is not
    // evaluated, so only the first division gives 393.
    struct Case {
        const char* source;
        std::vector<int> messages;
        const char* expect;
        int fatal;
    } cases[] = {
        {"#if 1\n#else\n#else\nx\n#endif\n", {514}, "", 0},
        {"#if 0\n#else\n#else\nx\n#endif\n", {514}, "x\n", 0},
        {"#if 1\n#else\n#elif 1\n#endif\n", {513}, "", 0},
        {"#if 0\n#else\n#elif 1\ny\n#endif\n", {513}, "y\n", 0},
        {"#endif\n#else\n#elif 1\n", {511, 512, 515}, "", 0},
        // An expression with errors takes its branch and counts the error.
        {"#if 1 +\nz\n#endif\n", {311}, "z\n", 0},
        {"#if (1\nz\n#endif\n", {312}, "z\n", 0},
        {"#if 1 / 0\nz\n#endif\n#if 0 && 1 / 0\nw\n#endif\n", {393}, "z\n", 0},
        {"#if defined\n#endif\n#if defined(X\n#endif\n#if defined )\n#endif\n",
         {516, 517, 517},
         "",
         0},
        {"#if \"s\"\nq\n#endif\n", {391}, "q\n", 0},
        // An #elif with errors is not taken.
        {"#if 0\n#elif 1 +\nr\n#else\ns\n#endif\n", {311}, "s\n", 0},
        {"\n#if 0\nx\n", {1002}, "", 1002},
        {"#if 1\nx\n", {1002}, "x\n", 1002},
    };
    for (const Case& c : cases) {
        PpRun r(c.source);
        EXPECT_EQ(r.text(), c.expect) << c.source;
        EXPECT_EQ(r.diagnostics.numbers(), c.messages) << c.source;
        EXPECT_EQ(r.fatal, c.fatal) << c.source;
    }
    PpRun eof("\n#if 0\nx\n");
    eof.lines();
    EXPECT_EQ(eof.diagnostics.find(1002)->line, 2u);
    EXPECT_EQ(eof.diagnostics.find(1002)->arg(0), "2");
}

TEST(Preprocessor, NestingLimits) {
    // Builds n opening lines, one text line and n #endif lines, so the nesting is balanced unless
    // an opening line is refused.
    auto nest = [](const char* open, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(open) + "\n";
        s += "x\n";
        for (int i = 0; i < n; ++i) s += "#endif\n";
        return s;
    };
    PpRun ok(nest("#if 1", 400));
    EXPECT_EQ(ok.text(), "x\n");
    EXPECT_TRUE(ok.diagnostics.messages.empty());
    // The 401st #if is refused with 510 and does not open a level. One #endif is then left over,
    // which explains the 511.
    PpRun over(nest("#if 1", 401));
    over.lines();
    EXPECT_EQ(over.diagnostics.numbers(), (std::vector<int>{510, 511}));
    // #ifndef may go one level deeper than #if: 401 levels pass here and 402 fail.
    PpRun ifdef(nest("#ifndef Q", 401));
    EXPECT_EQ(ifdef.text(), "x\n");
    EXPECT_TRUE(ifdef.diagnostics.messages.empty());
    PpRun ifdefOver(nest("#ifndef Q", 402));
    ifdefOver.lines();
    EXPECT_EQ(ifdefOver.diagnostics.numbers(), (std::vector<int>{510, 511}));
}

TEST(Preprocessor, ConstantExpressionsUseTheTargetTypes) {
    // Results follow 16-bit int and 32-bit long. 0x7FFF + 1 wraps to -32768, and in "-1 < 0u" the
    // -1 becomes 65535. 1 << 15 and 1L << 31 both set the sign bit of their type, so both are
    // below 0. -7 % 3 takes the sign of the dividend and gives -1.
    struct Case {
        const char* expr;
        bool value;
    } cases[] = {
        {"0x7FFF + 1 < 0", true},  // int is 16 bits
        {"32767L + 1 > 0", true},
        {"40000 > 0", true},  // unsigned int
        {"-1 < 0u", false},   // converted to unsigned
        {"70000L == 0x11170L", true},
        {"'\\xff' == -1", true},  // char constants are signed
        {"(1 ? 2 : 3) == 2 && (0, 5) == 5", true},
        {"~0 == -1 && !0 && 1 << 15 < 0 && 1L << 31 < 0", true},
        {"7 / 2 == 3 && -7 % 3 == -1 && 0xF0 >> 4 == 15", true},
        {"UNDEFINED_NAME == 0", true},
        {"1.5 > 1", true},
    };
    for (const Case& c : cases) {
        PpRun r(std::string("#if ") + c.expr + "\nyes\n#else\nno\n#endif\n");
        EXPECT_EQ(r.text(), c.value ? "yes\n" : "no\n") << c.expr;
        EXPECT_TRUE(r.diagnostics.messages.empty()) << c.expr;
    }
}

TEST(Preprocessor, IncludeFiles) {
    PpRun r("#define HDR \"inc.h\"\n#include HDR\nafter\n#include <inc.h>  trailing ignored\nend\n",
            {{"inc.h", "#ifndef INC\n#define INC\ninc\n#endif\n#pragma endfile\nnot seen\n"}});
    EXPECT_EQ(r.text(), "inc\nafter\nend\n");
    EXPECT_EQ(r.source.opened, (std::vector<std::string>{"main.c", "inc.h", "inc.h"}));
    EXPECT_TRUE(r.diagnostics.messages.empty());
    EXPECT_EQ(r.fatal, 0);

    // The end of the file that the pragma makes finds the open #if.
    PpRun early("#include \"e.h\"\n", {{"e.h", "#if 1\n#pragma endfile\n#endif\n"}});
    early.lines();
    EXPECT_EQ(early.fatal, 1002);

    // Conditionals cannot cross a file boundary. The #endif in a.h does not close the #if of the
    // including file and gives 511, and the #if it leaves open gives 1002 at the end of a.h.
    PpRun open("#if 1\n#include \"a.h\"\n#endif\nz\n", {{"a.h", "#endif\n#if 1\n"}});
    open.lines();
    EXPECT_EQ(open.diagnostics.numbers(), (std::vector<int>{511, 1002}));

    // 501 is for a name that is badly written: not delimited, not closed or holding a "|". A
    // well-formed name that is not found gives 1022.
    struct Case {
        const char* source;
        int number;
    } cases[] = {
        {"#include\n", 501},       {"#include inc.h\n", 501},          {"#include \"inc.h\n", 501},
        {"#include <a|b>\n", 501}, {"#include \"missing.h\"\n", 1022},
    };
    for (const Case& c : cases) {
        PpRun e(c.source);
        e.lines();
        EXPECT_EQ(e.diagnostics.numbers(), std::vector<int>{c.number}) << c.source;
    }
}

TEST(Preprocessor, AsmBlocks) {
    // In the first block macros are replaced, the ; comment and the empty line are dropped, #if
    // works, and the single quote in af' does not open a constant. After "preprocess_asm off" the
    // line passes through untouched. The stray #endasm gives 509, the #asm inside an open block
    // 508, and the block still open at the end 1003.
    PpRun r(
        "#define R hl\n#asm\n  ld R,1 ; load\n\n  ex af,af'\n#if 0\n  nop\n#endif\n#endasm\nc;\n"
        "#pragma preprocess_asm off\n#asm\n  ld R,2 ; raw\n#endasm\n#endasm\n#asm\n#asm\n");
    const auto lines = r.lines();
    EXPECT_EQ(lines, std::vector<std::string>{"c;"});
    EXPECT_EQ(r.hooks.asmLines,
              (std::vector<std::string>{"  ld hl,1 ", "  ex af,af'", "  ld R,2 ; raw"}));
    // The nested #asm does not count as a begin, and the third block never gets its end.
    EXPECT_EQ(r.hooks.asmBegins, 3);
    EXPECT_EQ(r.hooks.asmEnds, 2);
    EXPECT_EQ(r.diagnostics.numbers(), (std::vector<int>{509, 508, 1003}));
}

TEST(Preprocessor, Pragmas) {
    PpRun r(
        "#define NUM 762\n#pragma warn -NUM\n#pragma WARN +763\n#pragma Warn 12\n#pragma ENDFILE\n"
        "#pragma SEG(code)\n#pragma seg(data, mydata)\n#pragma SEG(\n#pragma OPTION  O3 NUM\n"
        "#pragma MESSAGE \"hello\\tthere\"\n#pragma asm(\"  nop\", \"  ret\")\n#pragma asm(nop)\n"
        "#pragma init_file(table, \"data.bin\")\n#pragma init_file(table, \"none.bin\")\n",
        {{"data.bin", "xyz"}});
    r.lines();
    // The operand is expanded first, so -NUM acts on 762. The hook receives a minus as a positive
    // number and a plus as a negative one.
    EXPECT_EQ(r.hooks.warnings, (std::vector<int>{762, -763}));
    EXPECT_EQ(r.hooks.segments, (std::vector<std::string>{"code>", "data>mydata"}));
    EXPECT_EQ(r.hooks.options, std::vector<std::string>{"O3 762"});
    EXPECT_EQ(r.hooks.asmLines, (std::vector<std::string>{"  nop", "  ret"}));
    EXPECT_EQ(r.hooks.initFiles, std::vector<std::string>{"table=/src/data.bin"});
    EXPECT_EQ(r.diagnostics.numbers(), (std::vector<int>{905, 524, 0, 524, 1022}));
    EXPECT_EQ(r.diagnostics.find(0)->arg(0), "hello\tthere");
    EXPECT_EQ(r.diagnostics.find(524)->arg(0), "SEG");

    PpRun o(
        "#define V value\n#pragma offset_labels(V, missing)\n#pragma offset_labels off\n#pragma "
        "offset_labels maybe\n"
        "#pragma\n#pragma unknown_thing\n");
    o.lines();
    // Names are expanded before the hook sees them, so V arrives as value. The name "missing" is
    // passed on as well and then reported with 400.
    EXPECT_EQ(o.hooks.offsetNames, (std::vector<std::string>{"value", "missing"}));
    EXPECT_FALSE(o.hooks.offsetOn);
    EXPECT_EQ(o.diagnostics.numbers(), (std::vector<int>{400, 524, 905, 905}));
}

TEST(Preprocessor, OtherDirectivesAndStrayHashes) {
    // A # that does not start a line is reported with 314 and removed, while the blanks around it
    // stay. This also holds for a # that comes out of a macro body.
    PpRun r("#line 10\na # b\n#define H x #\nH\n");
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"a  b", "x "}));
    EXPECT_EQ(r.diagnostics.numbers(), (std::vector<int>{902, 314, 314}));
}

TEST(Preprocessor, LineNumbersPast65535) {
    std::string source;
    for (int i = 0; i < 70000; ++i) source += "\n";
    source += "__LINE__\n#bogus\n#if 0\n";
    PpRun r(source);
    EXPECT_EQ(r.lines(), std::vector<std::string>{"70001"});
    ASSERT_EQ(r.diagnostics.messages.size(), 2u);
    EXPECT_EQ(r.diagnostics.messages[0].line, 70002u);
    EXPECT_EQ(r.diagnostics.messages[1].number, 1002);
    EXPECT_EQ(r.diagnostics.messages[1].arg(0), "70003");
}

TEST(Preprocessor, ConditionalsCanBeSavedAndRestored) {
    PpRun r("#if 1\n#if 1\nx\n");
    // lines() would run to the end and report the two open #ifs, so the source is started and
    // opened by hand. One scanLine call reads past both #if lines to x and leaves the depth at 2.
    r.pp.startSource();
    r.source.openMain();
    ASSERT_TRUE(r.pp.scanLine(1));
    const auto snapshot = r.pp.saveConditionals();
    EXPECT_EQ(r.pp.conditionalDepth(), 2);
    // An empty value clears the stack. The snapshot is independent of it and can still bring back
    // both levels afterwards.
    r.pp.restoreConditionals({});
    EXPECT_EQ(r.pp.conditionalDepth(), 0);
    r.pp.restoreConditionals(snapshot);
    EXPECT_EQ(r.pp.conditionalDepth(), 2);
}
