// The front end in process, with a back end plugged into the driver's seam the way the code
// generator installs itself: whole files through the host entry, every request of the
// declaration and statement actions reaching the back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "compiler/pelcor_entries.h"
#include "compiler/semantics/code_generator.h"
#include "tests/compiler/front/corpus.h"

namespace fs = std::filesystem;

namespace {

struct Message {
    int number;
    int line;
    std::string file;
    std::string text;
};

std::vector<Message> messages;
int generatorsMade = 0;
int requests = 0;
std::vector<std::string> asmLines;

int recordMessage(int, int number, const char* file, int line, const char* text, int) {
    messages.push_back({number, line, file, text});
    return 0;
}

// A back end that takes every request and writes nothing.
class QuietCode : public pelcor::CodeGenerator {
public:
    int newLabel() override { return ++labels_; }
    void placeLabel(int) override { ++requests; }
    void jump(int) override { ++requests; }
    void setReachable(bool) override {}
    void evaluate(pelcor::SemValue&, int) override { ++requests; }
    void branchIfFalse(pelcor::SemValue&, int) override { ++requests; }
    void generateSaved(pelcor::SemValue&) override { ++requests; }
    void storeReturnValue(pelcor::SemValue&, const pelcor::TypeNode*) override { ++requests; }
    bool assignInitialiser(pelcor::Symbol*, pelcor::SemValue&) override {
        ++requests;
        return true;
    }
    void copyFromHidden(pelcor::Symbol*, pelcor::Symbol*) override { ++requests; }
    void switchDispatch(const std::vector<pelcor::CaseEntry>&, std::uint32_t, int) override {
        ++requests;
    }
    void labelComplete(int) override {}
    void intrinsic(int) override { ++requests; }
    void beginFunction(pelcor::Symbol*, int) override { ++requests; }
    void prologue(pelcor::Symbol*) override { ++requests; }
    void epilogue(pelcor::Symbol*, std::uint32_t) override { ++requests; }
    std::string staticLabelName(int label) override { return "L" + std::to_string(label); }
    void reserveStorage(pelcor::Symbol*, int) override { ++requests; }
    void declareExternal(pelcor::Symbol*) override { ++requests; }
    void nearCallStub(pelcor::Symbol*, bool) override { ++requests; }
    void beginData(pelcor::Symbol*, int) override { ++requests; }
    void dataItem(const pelcor::SemValue&, const pelcor::TypeNode*, std::uint32_t) override {
        ++requests;
    }
    void dataString(const std::string&, std::uint32_t) override { ++requests; }
    void dataPad(std::uint32_t, std::uint32_t) override { ++requests; }
    void dataFromFile(std::istream&, std::uint32_t) override { ++requests; }
    void endData(pelcor::Symbol*) override { ++requests; }
    void fileDependency(const std::string&, std::uint32_t) override {}
    void debugRecord(pelcor::DebugRecord, pelcor::Symbol*, std::uint32_t, std::uint32_t) override {}

private:
    int labels_ = 0;
};

std::unique_ptr<pelcor::CodeGenerator> makeQuietCode(const pelcor::CodeGeneratorContext&) {
    ++generatorsMade;
    return std::make_unique<QuietCode>();
}

// A back end that finds every object too big to copy, as its texts say it.
class CopyLimitCode : public QuietCode {
public:
    explicit CopyLimitCode(pelcor::DiagnosticSink& sink) : sink_(sink) {}
    void reserveStorage(pelcor::Symbol*, int) override { sink_.report(440, "70000"); }

private:
    pelcor::DiagnosticSink& sink_;
};

// A back end that notes the type of every string literal leaf and the bytes it holds.
std::vector<std::string> literalLeaves;

class LiteralLeaves : public QuietCode {
public:
    void leafFor(const pelcor::SemValue& v) override {
        if (v.specifiers != 7 || !v.derived) return;  // not a string literal
        const bool far = v.derived->kind == pelcor::tkind::farLiteral;
        literalLeaves.push_back(std::string(far ? "far " : "near ") +
                                v.name.substr(0, v.name.size() - 1));
    }
};

class FrontStage : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = pelcor::compilerStages();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = (fs::current_path() / (std::string(info->test_suite_name()) + "." + info->name()))
                     .string();
        fs::remove_all(folder);
        fs::create_directories(folder);
        generatorsMade = requests = 0;
        asmLines.clear();
    }
    void TearDown() override { pelcor::compilerStages() = saved_; }

    void plugBackEnd() {
        pelcor::CompilerStages& stages = pelcor::compilerStages();
        stages.createCodeGenerator = makeQuietCode;
        stages.asmText = [](const char* text, std::uint32_t) { asmLines.push_back(text); };
        stages.writeOutput = [](bool discard) {
            if (!discard && pelcor::outputFile()) pelcor::outputFile()->write("; code\n");
        };
    }
    int compile(const std::string& commandLine) {
        messages.clear();
        testing::internal::CaptureStdout();
        const int result =
            pelcorrabbitx(("-H" + folder + " " + commandLine).c_str(), recordMessage);
        testing::internal::GetCapturedStdout();
        return result;
    }
    std::string write(const std::string& name, const std::string& text) const {
        front_test::writeText(folder + "/" + name, text);
        return folder + "/" + name;
    }
    static std::vector<int> numbers() {
        std::vector<int> n;
        for (const Message& m : messages) n.push_back(m.number);
        return n;
    }

    std::string folder;

private:
    pelcor::CompilerStages saved_;
};

TEST_F(FrontStage, ValidCorporaCompileWithoutMessagesOnceABackEndIsPlugged) {
    plugBackEnd();
    // The parser's corpus is valid syntax; a few of its constructs are worth a message of the
    // declaration and statement actions.
    const std::map<std::string, std::vector<int>> parserCorpusMessages = {
        {"declarations.c", {781, 757, 757}},  // ": 4;" without a type; two statics never read
        {"statements.c", {441, 442}},         // _yield and _abort outside a costate
    };
    for (const std::string& source : front_test::validSources()) {
        generatorsMade = requests = 0;
        std::vector<int> expected;
        const std::string name = front_test::baseName(source);
        if (source.find("/parser/valid/") != std::string::npos && parserCorpusMessages.count(name))
            expected = parserCorpusMessages.at(name);
        compile(source);
        EXPECT_EQ(numbers(), expected) << source;
        EXPECT_EQ(generatorsMade, 1) << source;
        EXPECT_GT(requests, 0) << source;
    }
}

TEST_F(FrontStage, DiagnosticFixturesGiveExactlyTheirMessagesWithABackEnd) {
    plugBackEnd();
    for (const std::string& source : front_test::diagnosticSources()) {
        // An "#asm" line without its "#endasm" stands for a block in the actions' own tests.
        const std::string text = front_test::readText(source);
        if (text.find("#asm") != std::string::npos && text.find("#endasm") == std::string::npos)
            continue;
        compile(source);
        EXPECT_EQ(numbers(), front_test::expectedNumbers(source)) << front_test::baseName(source);
    }
}

TEST_F(FrontStage, AsmBlocksReachTheBackEndAndTheStatementActions) {
    plugBackEnd();
    const std::string source =
        write("a.c",
              "void f(int a)\n{\n    if (a) { a = 2; }\n#asm\n    ld a,1\n#endasm\n"
              "    a = 1;\n}\n");
    EXPECT_EQ(compile(source), 1);
    ASSERT_EQ(numbers(), std::vector<int>{445});
    EXPECT_EQ(messages[0].text, "Parser requires null C statement before #asm.");
    EXPECT_EQ(asmLines, std::vector<std::string>{"    ld a,1"});

    // Without a back end the block has nowhere to go: the file ends at it.
    pelcor::compilerStages().createCodeGenerator = nullptr;
    pelcor::compilerStages().asmText = nullptr;
    const std::string top =
        write("top.c", "extern int x;\n#asm\n    nop\n#endasm\nextern int y;\n");
    EXPECT_EQ(compile(top), 65535);
    ASSERT_EQ(numbers(), std::vector<int>{2000});
    EXPECT_EQ(messages[0].line, 3);
    EXPECT_EQ(messages[0].text, "Internal compiler error <code generator not yet built>.");
}

TEST_F(FrontStage, EveryFileGetsAGeneratorOfItsOwn) {
    plugBackEnd();
    const std::string a = write("a.c", "int a;\n");
    const std::string b = write("b.c", "int b = 1;\n");
    EXPECT_EQ(compile("-Y " + a + " " + b), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(generatorsMade, 2);
    EXPECT_EQ(front_test::readText(folder + "/b.asm"), "; code\n");
}

TEST_F(FrontStage, ConsoleMessagesNameTheFunctionOnlyWhileInsideIt) {
    plugBackEnd();
    const std::string source = write("n.c",
                                     "int f(void)\n{\n    undefined = 1;\n    return 0;\n}\n"
                                     "int x;\nlong x;\n");
    std::vector<std::string> words = {"PelcorRabbit", "-Z", source};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = crabbitmain(2, nullptr, static_cast<int>(words.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 2);
    EXPECT_NE(out.find("n.c[3] - Error 400 'f ()': Undefined identifier 'undefined' referenced."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("n.c[7] - Error 325: Redeclaration of 'x' has different type."),
              std::string::npos)
        << out;
}

TEST_F(FrontStage, BackEndMessagesFillTheirNumberPlaceholders) {
    plugBackEnd();
    pelcor::compilerStages().createCodeGenerator =
        [](const pelcor::CodeGeneratorContext& context) -> std::unique_ptr<pelcor::CodeGenerator> {
        return std::make_unique<CopyLimitCode>(context.sink);
    };
    const std::string source = write("big.c", "struct big { char c[100]; } b;\n");
    EXPECT_EQ(compile(source), 1);
    ASSERT_EQ(numbers(), std::vector<int>{440});
    EXPECT_EQ(messages[0].text,
              "struct or far union size is 70000 bytes.  Maximum size of a copy is 65536.");
    EXPECT_EQ(messages[0].line, 1);
}

// The -O letters of the run reach the declaration actions.
TEST_F(FrontStage, OptionsReachTheDeclarations) {
    plugBackEnd();
    const std::string source = write("o.c",
                                     "enum e { a, b };\n"
                                     "char sized[sizeof(enum e) == 1];\n"
                                     "char signedness[(char)-1 < 0];\n"
                                     "void f(void)\n{\n    char big[200];\n    int x;\n"
                                     "    big[0] = 1;\n    x = big[0];\n    big[1] = x;\n}\n"
                                     "char wide[sizeof(char *) == 4];\n");
    struct Case {
        std::string options;
        std::vector<int> numbers;
        std::vector<int> lines;
    } cases[] = {
        {"", {343, 343, 785, 343}, {2, 3, 7, 12}},
        {"-OE", {343, 785, 343}, {3, 7, 12}},  // enums sized by their values
        {"-OC", {343, 785, 343}, {2, 7, 12}},  // plain char signed
        {"-OA", {343, 343, 343}, {2, 3, 12}},  // autos static: x leaves the frame
        {"-OP", {343, 343, 785}, {2, 3, 7}},   // plain pointers far
    };
    for (const Case& c : cases) {
        compile(c.options + " " + source);
        std::vector<int> lines;
        for (const Message& m : messages) lines.push_back(m.line);
        EXPECT_EQ(numbers(), c.numbers) << c.options;
        EXPECT_EQ(lines, c.lines) << c.options;
    }
}

}  // namespace

namespace {

// #if and #elif lines are read through the grammar's constant line: what the declarations so
// far have made (enumerators, tags, sizes) is known there, floating constants keep their value,
// and names nothing declares are 0. A false line leaves an array of size 0 (343) behind.
TEST_F(FrontStage, ConstantLinesSeeTheDeclarations) {
    plugBackEnd();
    const std::string source =
        write("c.c",
              "enum e { two = 2 };\n"
              "struct s { int a; long b; };\n"
              "#define M\n"
              "#if two == 2 && sizeof(struct s) == 6 && sizeof(char *) == 2\n"
              "#else\nchar declarations[0];\n#endif\n"
              "#if 0.5 && 1.5 > 1.25 && (int)2.75 == 2 && -0.5 < 0 && 1 / 2.0 == 0.5\n"
              "#else\nchar floating[0];\n#endif\n"
              "#if nothing == 0 && !defined(two) && defined M && defined ( M )\n"
              "#else\nchar names[0];\n#endif\n"
              "#if 0\n#elif two * 3 == 6\n#else\nchar elif[0];\n#endif\n");
    EXPECT_EQ(compile(source), 0);
    EXPECT_EQ(numbers(), std::vector<int>{});
    for (const Message& m : messages) ADD_FAILURE() << m.line << ": " << m.text;
}

// A line with errors takes its branch; a division by 0 counts only where it is evaluated.
TEST_F(FrontStage, ConstantLineFaults) {
    plugBackEnd();
    const struct {
        const char* line;
        std::vector<int> numbers;  // 343: the #else branch was compiled
    } cases[] = {
        {"defined", {516}},      {"defined(X", {517}},       {"defined )", {517}},
        {"1 +", {312}},          {"\"s\"", {391}},           {"variable", {391}},
        {"1 / 0", {393}},        {"1 / 0.0 > 1", {393}},     {"(1 / 0, 1)", {393}},
        {"0 && 1 / 0", {343}},   {"1 || 1 / 0", {}},         {"1 ? 2 : 1 / 0", {}},
        {"0 && 1 / 0.0", {343}}, {"sizeof(1 / 0) == 2", {}},
    };
    for (const auto& c : cases) {
        const std::string source = write("f.c", std::string("int variable;\n#if ") + c.line +
                                                    "\n#else\nchar notTaken[0];\n#endif\n");
        compile(source);
        EXPECT_EQ(numbers(), c.numbers) << c.line;
    }
}

// A directive inside a statement leaves the statement's own state alone, and its messages come
// in source order even when the repair of an error before it has read past it.
TEST_F(FrontStage, ConstantLinesLeaveTheInterruptedParseAlone) {
    plugBackEnd();
    const std::string inside = write("i.c",
                                     "int f(void)\n{\n    int v;\n"
                                     "    v = missing +\n"
                                     "#if 1\n"
                                     "    1;\n"
                                     "#endif\n"
                                     "    return v;\n}\n");
    EXPECT_EQ(compile(inside), 1);
    ASSERT_EQ(numbers(), std::vector<int>{400});
    EXPECT_EQ(messages[0].line, 6);  // at the end of the statement, as without the directive

    const std::string ahead = write("a.c",
                                    "int a b;\n"
                                    "#if 1 +\n"
                                    "int c;\n"
                                    "#endif\n");
    compile(ahead);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front().line, 1) << messages.front().text;
    EXPECT_EQ(messages.back().line, 2) << messages.back().text;
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_LE(messages[i - 1].line, messages[i].line) << messages[i].text;
}

}  // namespace

namespace {

// A string literal is what the scanner made of it: literals joined, also across lines, far with
// the f prefix or with plain pointers far, near with the n suffix.
TEST_F(FrontStage, StringLiteralsAreTheScannersLiterals) {
    plugBackEnd();
    pelcor::compilerStages().createCodeGenerator =
        [](const pelcor::CodeGeneratorContext&) -> std::unique_ptr<pelcor::CodeGenerator> {
        return std::make_unique<LiteralLeaves>();
    };
    const std::string source = write("l.c",
                                     "char *p;\n"
                                     "void f(void)\n{\n"
                                     "    p = \"ab\" \"cd\";\n"
                                     "    p = \"one\"\n        \"two\";\n"
                                     "    p = f\"far\";\n"
                                     "    p = \"near\"n;\n}\n"
                                     "char joined[sizeof(\"x\\n\"\n\"yz\") == 5];\n");
    literalLeaves.clear();
    compile(source);
    EXPECT_EQ(numbers(), std::vector<int>{});
    EXPECT_EQ(literalLeaves, (std::vector<std::string>{"near abcd", "near onetwo", "far far",
                                                       "near near", "near x\nyz"}));
    literalLeaves.clear();
    compile("-OP " + source);
    EXPECT_EQ(literalLeaves, (std::vector<std::string>{"far abcd", "far onetwo", "far far",
                                                       "near near", "far x\nyz"}));
}

}  // namespace
