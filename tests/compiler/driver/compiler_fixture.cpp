/*
 * Runs the console or host entry inside the test process and gathers the result, the captured
 * standard output, the compiled files and, for host runs, the messages. Small substitutes for the
 * parse, preprocess and write stages read the source through the compiler's own character reader
 * and turn its lines into diagnostics. The stages and the recorders reach the running test through
 * file-level pointers, set just before a run and cleared after it, so runs cannot overlap. SetUp
 * must have installed the stages first.
 */
#include "tests/support/test_files.h"
#include "tests/compiler/driver/compiler_fixture.h"

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/run_state.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "compiler/pelcor_entries.h"
#include "platform/base/environment.h"
#include "platform/base/file_system.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace fixture {

namespace {

std::vector<CompiledFile>* compiledFiles = nullptr;
std::vector<Message>* messages = nullptr;
// Outlives handleLine because the parser view keeps a bare pointer into this string, which later
// diagnostics read.
std::string functionName;

int recordMessage(int severity, int number, const char* file, int line, const char* text,
                  int tool) {
    if (messages) messages->push_back({severity, number, file, line, text, tool});
    return 0;
}

// The caller passes the line without its newline. A first word that matches no branch, or an empty
// line, does nothing.
void handleLine(const std::string& line, int lineNumber) {
    std::istringstream in(line);
    std::string word, arg;
    int number = 0;
    in >> word;
    if (word == "error" || word == "warn" || word == "fatal") {
        in >> number >> arg;
        pelcor::reportAt(number, {lineNumber, arg.c_str()});
    } else if (word == "include") {
        in >> arg;
        if (!pelcor::findFile(arg.c_str(), nullptr, 1)) pelcor::report(1022, arg.c_str());
        pelcor::pushBackChar();
    } else if (word == "function") {
        in >> functionName;
        pelcor::parserView().functionName = functionName.c_str();
    } else if (word == "break") {
        pelcor::breakRequested = 1;
    } else if (word == "actions") {
        pelcor::parserView().actionsEnabled = false;
    } else if (word == "exhaust") {
        // Thrown through the compiler's own frames, so the driver has to turn it into a
        // diagnostic.
        throw std::bad_alloc();
    }
}

// Reads the whole source, includes too, and acts on the lines.
void readSource(platform::OutputFile* copyTo) {
    std::string line;
    // A line is acted on only when its newline arrives, so text after the last newline has no
    // effect.
    for (;;) {
        int c = pelcor::getChar();
        if (c == pelcor::EndMark) {
            // The end of an included file only closes that level; reading then goes on in the file
            // that included it.
            if (pelcor::includeDepth() > 1) {
                pelcor::closeInclude();
                continue;
            }
            break;
        }
        if (copyTo) {
            const char byte = static_cast<char>(c);
            copyTo->write(&byte, 1);
        }
        if (c == '\n') {
            handleLine(line, pelcor::lineCounter());
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
}

void fakeParse() {
    // Recorded before any line is read, so a file that ends in a fatal error still counts as
    // compiled.
    if (compiledFiles) compiledFiles->push_back({pelcor::sourceName(), pelcor::compilerOptions()});
    readSource(nullptr);
}

void fakePreprocess() { readSource(pelcor::outputFile()); }

void fakeWrite(bool discard) {
    // With the preprocess option the output already holds the copied source, and the code line
    // must not be added to it.
    if (!discard && pelcor::outputFile() && !pelcor::compilerOptions().preprocess)
        pelcor::outputFile()->write("; code\n");
}

void installStages() {
    pelcor::CompilerStages& stages = pelcor::compilerStages();
    // Starting from an empty set drops a hook that an earlier test added, such as an output event
    // handler.
    stages = pelcor::CompilerStages{};
    stages.prepareScanner = [] {};
    stages.parse = fakeParse;
    stages.preprocessToOutput = fakePreprocess;
    stages.writeOutput = fakeWrite;
}

}  // namespace

std::vector<int> Run::numbers() const {
    std::vector<int> n;
    for (const Message& m : messages) n.push_back(m.number);
    return n;
}

void writeFile(const std::string& path, const std::string& text) {
    // Binary mode keeps newlines as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before a compile opens it.
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

Run runConsole(const std::vector<std::string>& args, AssembleCallback assemble) {
    Run run;
    compiledFiles = &run.compiled;
    std::vector<std::string> words = {"PelcorRabbit"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not change until the entry returns.
    // The null added next ends argv and is not counted in argc.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    run.result = crabbitmain(2, assemble, static_cast<int>(words.size()), argv.data());
    run.out = testing::internal::GetCapturedStdout();
    compiledFiles = nullptr;
    return run;
}

Run runHost(const std::string& commandLine) {
    Run run;
    compiledFiles = &run.compiled;
    // Only host runs record messages; after a console run the list is empty and tests search the
    // output text.
    messages = &run.messages;
    testing::internal::CaptureStdout();
    run.result = pelcorrabbitx(commandLine.c_str(), recordMessage);
    run.out = testing::internal::GetCapturedStdout();
    compiledFiles = nullptr;
    messages = nullptr;
    return run;
}

void CompilerTest::SetUp() {
    previous_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::current_path() /
             (std::string(info->test_suite_name()) + "." + info->name());
    // TearDown leaves the folder in place, so files of an earlier run are removed here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    // Options from the caller's environment must not reach the runs.
    platform::unsetEnvironment("PELCOROPT");
    installStages();
}

void CompilerTest::TearDown() {
    pelcor::compilerStages() = pelcor::CompilerStages{};
    std::filesystem::current_path(previous_);
}

}  // namespace fixture
