// The preprocessor and the token scanner in the compiler's pipeline: its source files, its
// numbered diagnostics, its options and its output file.
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "compiler/pipeline/compiler_front.h"

#include <cstdio>
#include <memory>

namespace pelcor {

namespace {

constexpr std::size_t MaxMessageArgument = 255;

class DriverSource : public SourceReader {
public:
    int getChar() override {
        if (pending_ >= 0) {
            const int c = pending_;
            pending_ = -1;
            return c;
        }
        return pelcor::getChar();
    }
    void pushBackChar(int) override { pelcor::pushBackChar(); }
    std::uint32_t currentLine() const override {
        return static_cast<std::uint32_t>(pelcor::currentLine());
    }
    std::string currentFileName() const override {
        const char* name = pelcor::currentFileName();
        return name ? name : "";
    }
    bool inInclude() const override { return includeDepth() > 1; }
    bool findFile(const std::string& name, std::string* fullName) override {
        return pelcor::findFile(name.c_str(), fullName, 0) != 0;
    }
    bool openInclude(const std::string& name, int savedConditionals) override {
        if (!pelcor::findFile(name.c_str(), nullptr, savedConditionals + 1)) return false;
        // The reader has read the first character ahead; it is the next one we take.
        pending_ = lookAheadChar();
        return true;
    }
    int closeInclude() override {
        pending_ = -1;
        return pelcor::closeInclude();
    }

private:
    int pending_ = -1;
};

// Hands a message to the formatter with its arguments as the message text's placeholders take
// them: texts for %s, numbers for the rest.
template <typename... A>
void forward(const char* file, int line, int number, const std::vector<MessageArg>& args,
             std::size_t i, A... a) {
    if (i == args.size() || sizeof...(A) >= 3) {
        reportIn(file, line, number, a...);
        return;
    }
    if constexpr (sizeof...(A) < 3) {
        if (args[i].isText)
            forward(file, line, number, args, i + 1, a..., args[i].text.c_str());
        else
            forward(file, line, number, args, i + 1, a..., static_cast<int>(args[i].number));
    }
}

class DriverDiagnostics : public Diagnostics {
public:
    void report(int number, std::uint32_t line, const std::vector<MessageArg>& args) override {
        const char* name = pelcor::currentFileName();
        reportIn(name ? name : "", number, line, args);
    }
    void reportIn(const std::string& file, int number, std::uint32_t line,
                  const std::vector<MessageArg>& args) override {
        const char* name = file.empty() ? nullptr : file.c_str();
        preprocessorView().notedLine = static_cast<int>(line);
        // Names and texts from the source can be of any length; messages show a bounded part.
        std::vector<MessageArg> bounded = args;
        for (MessageArg& a : bounded)
            if (a.isText && a.text.size() > MaxMessageArgument) a.text.resize(MaxMessageArgument);
        forward(name ? name : sourceName().c_str(), name ? static_cast<int>(line) : 0, number,
                bounded, 0);
        // The formatter returns from a fatal message only when it kept it silent (the hidden -*
        // option, a trial parse); the file still ends, the driver's way.
        if (number >= 1000) throw FatalDiagnostic{number};
    }
};

class DriverHooks : public PreprocHooks {
public:
    void asmLine(const std::string& text, std::uint32_t line) override;
    void asmBegin() override {
        preprocessorView().inAsmBlock = true;
        if (auto begins = compilerStages().asmBlockBegins) begins();
    }
    void asmEnd() override { preprocessorView().inAsmBlock = false; }
    void preprocessAsm(bool on) override { preprocessorView().preprocessAsm = on; }
    void noteLine(std::uint32_t line) override {
        preprocessorView().notedLine = static_cast<int>(line);
    }
    void lineComment(bool inside) override {
        PreprocessorView& view = preprocessorView();
        view.inLineComment = inside;
        if (inside) view.lineCommentWarned = false;
    }
    void suppressWarning(int number, bool remove) override {
        warningListed(number, remove ? -1 : 1);
    }
    void applyOptimizeOptions(const std::string& letters) override;
    // The messages of the back end, the options and the actions go with the pragma's line, not
    // with the parser's token before it nor the line the reader has reached.
    void pragmaScope(bool begins, std::uint32_t line) override {
        preprocessorView().pragmaLine = begins ? static_cast<int>(line) : 0;
    }
    bool mapSegment(const std::string& name, const std::string& target) override {
        if (auto map = compilerStages().mapSegment) map(name.c_str(), target.c_str());
        return true;
    }
    void initFile(const std::string& array, const std::string& fullName) override {
        if (compilerOptions().preprocess) return;
        if (auto fill = compilerStages().initFile) fill(array.c_str(), fullName.c_str());
    }
    void offsetLabels(bool on) override {
        if (auto set = compilerStages().offsetLabels) set(on);
    }
    bool offsetLabelsFor(const std::string& name) override {
        auto declared = compilerStages().offsetLabelsFor;
        return !declared || declared(name.c_str());
    }
    bool definitionsEnabled() override { return parserView().actionsEnabled; }
    std::string currentFunction() override {
        const char* name = parserView().functionName;
        return name ? name : "";
    }
};

// Messages of the front end go to the driver unless a parse stage takes them.
class RoutedDiagnostics : public Diagnostics {
public:
    explicit RoutedDiagnostics(Diagnostics& driver) : driver_(driver) {}
    void report(int number, std::uint32_t line, const std::vector<MessageArg>& args) override {
        (target ? *target : driver_).report(number, line, args);
    }
    void reportIn(const std::string& file, int number, std::uint32_t line,
                  const std::vector<MessageArg>& args) override {
        (target ? *target : driver_).reportIn(file, number, line, args);
    }
    Diagnostics* target = nullptr;

private:
    Diagnostics& driver_;
};

struct Front {
    DriverSource source;
    DriverDiagnostics diagnostics;
    RoutedDiagnostics routed{diagnostics};
    DriverHooks hooks;
    Preprocessor preprocessor{source, routed, hooks};
    Scanner scanner{routed, &preprocessor};
};

Front& front() {
    static Front f;
    return f;
}

void DriverHooks::asmLine(const std::string& text, std::uint32_t line) {
    // With -P the block's lines are part of the preprocessed text; otherwise they go to the
    // assembler-text output, which the code generator owns. Without one the file cannot
    // compile; the message takes the front end's road, so a trial parse that reads ahead over
    // the block holds it back until the block is reached for real.
    if (compilerOptions().preprocess) {
        writePreprocessedLine(text, line);
    } else if (auto take = compilerStages().asmText) {
        take(text.c_str(), line);
    } else {
        front().routed.report(2000, line, {"code generator not yet built"});
        throw FatalStop(2000);
    }
}

// The letters act on what follows as on the command line: on the reading of the source at once,
// on the parse and its code from the next function on.
void DriverHooks::applyOptimizeOptions(const std::string& letters) {
    setOptimizeOptions(letters.c_str());
    const CompilerOptions& options = compilerOptions();
    front().preprocessor.setOptions({options.nestedComments, options.farPointers});
    front().scanner.setFarPointers(options.farPointers);
    if (auto changed = compilerStages().optionsChanged) changed();
}

// A fatal message that the formatter kept silent still ends the file.
template <typename F>
void endingFileOnFatal(F&& f) {
    try {
        f();
    } catch (const FatalStop& stop) {
        throw FatalDiagnostic{stop.number};
    }
}

void beginSource() {
    Front& f = front();
    const CompilerOptions& options = compilerOptions();
    f.preprocessor.usePendingUndefines(&compilerOptions().pendingUndefines);
    f.preprocessor.setOptions({options.nestedComments, options.farPointers});
    f.preprocessor.startSource();
    preprocessorView().notedLine = 0;
}

void defineMacro(const char* name, const char* text) {
    endingFileOnFatal([&] { front().preprocessor.defineMacro(name, text, {}, -1, false); });
}

bool isMacroDefined(const char* name) { return name && front().preprocessor.isMacro(name); }

void prepareScanner() {
    Front& f = front();
    f.scanner.setFarPointers(compilerOptions().farPointers);
    f.scanner.reset();
}

bool isReservedMacroName(const char* name) { return Preprocessor::isReservedName(name); }

}  // namespace

void installPreprocessorStage(CompilerStages& stages) {
    stages.beginSource = beginSource;
    stages.defineMacro = defineMacro;
    stages.isMacroDefined = isMacroDefined;
    stages.prepareScanner = prepareScanner;
    stages.isReservedMacroName = isReservedMacroName;
}

void writePreprocessedSource() {
    endingFileOnFatal([] {
        Front& f = front();
        const bool numbered = !compilerOptions().preprocessPlain;
        std::string line;
        while (!f.scanner.preprocessLine(numbered, line)) writePreprocessedText(line);
    });
}

void writePreprocessedText(const std::string& text) {
    if (platform::OutputFile* out = outputFile()) out->write(text);
}

void writePreprocessedLine(const std::string& text, std::uint32_t line) {
    std::string out;
    if (!compilerOptions().preprocessPlain) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%4lu: ", static_cast<unsigned long>(line));
        out = prefix;
    }
    writePreprocessedText(out + text + "\r\n");
}

Preprocessor& compilerPreprocessor() { return front().preprocessor; }
Scanner& compilerScanner() { return front().scanner; }
Diagnostics& compilerDiagnostics() { return front().diagnostics; }
void routeFrontDiagnostics(Diagnostics* to) { front().routed.target = to; }

}  // namespace pelcor
