#include "compiler/pipeline/front_stage.h"

#include <fstream>
#include <memory>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "compiler/pipeline/driver_sink.h"
#include "compiler/pipeline/scanner_source.h"
#include "compiler/parser/parser_tables.h"
#include "compiler/pipeline/compiler_front.h"
#include "platform/base/file_system.h"
#include "platform/base/text_store_files.h"

namespace pelcor {

SemanticOptions semanticOptions(const CompilerOptions& options) {
    SemanticOptions s;
    s.plainCharUnsigned = !options.signedChar;
    // The far-arrays letter acts only together with far pointers.
    s.farArrays = options.farArrays && options.farPointers;
    s.farFunctions = options.farFunctions;
    s.farPointers = options.farPointers;
    s.staticLocals = options.autosStatic;
    s.sizedEnums = options.enumChar;
    s.zeroInitialised = options.initZeroData;
    s.debugInfo = options.debugInfo;
    return s;
}

namespace {

// The formatter names the function being compiled; the actions know which one that is.
class FunctionNames {
public:
    void follow(const SemanticActions* actions) {
        actions_ = actions;
        sync();
    }
    void sync() {
        if (actions_ && !actions_->functionName().empty()) {
            shown_ = actions_->functionName();
            parserView().functionName = shown_.c_str();
        } else {
            parserView().functionName = nullptr;
        }
    }

private:
    const SemanticActions* actions_ = nullptr;
    std::string shown_;
};

FunctionNames& functionNames() {
    static FunctionNames names;
    return names;
}

// The parser's and the actions' messages belong to the token in hand, not to the line the
// reader has reached: trial parses read ahead, up to the end of the file.
//
// A constant line is met by the reader, maybe while a trial parse reads ahead: its messages go
// with the reader's, which holds them back until their line is read for real, and so come in
// source order.
class FrontSink : public DriverDiagnosticSink {
public:
    void readFrom(const TokenSource* tokens) { tokens_ = tokens; }
    void divertTo(Diagnostics* reader, std::uint32_t line) {
        reader_ = reader;
        readerLine_ = line;
        divertedErrors_ = 0;
    }
    int errorCount() const override {
        return DriverDiagnosticSink::errorCount() + (reader_ ? divertedErrors_ : 0);
    }
    void report(int number, std::string_view arg1, std::string_view arg2) override {
        reportThree(number, arg1, arg2, {});
    }
    void reportThree(int number, std::string_view arg1, std::string_view arg2,
                     std::string_view arg3) override {
        functionNames().sync();
        if (reader_) {
            if (number < 750 || number >= 1000) ++divertedErrors_;
            reader_->report(number, readerLine_, messageArgs(number, arg1, arg2, arg3));
            return;
        }
        if (const int line = preprocessorView().pragmaLine; line != 0 && currentFileName()) {
            reportWith(currentFileName(), line, number, arg1, arg2, arg3);
            return;
        }
        if (!tokens_) {
            DriverDiagnosticSink::reportThree(number, arg1, arg2, arg3);
            return;
        }
        reportWith(tokens_->fileName(), static_cast<int>(tokens_->lineNumber()), number, arg1, arg2,
                   arg3);
    }

private:
    const TokenSource* tokens_ = nullptr;
    Diagnostics* reader_ = nullptr;
    std::uint32_t readerLine_ = 0;
    int divertedErrors_ = 0;
};

// The -O letters of #pragma OPTION reach the actions and the code generator between functions:
// at once outside a function, after its end inside one.
class DriverActions : public SemanticActions {
public:
    DriverActions(const ParserTables& tables, Parser& parser, SymbolTable& symbols,
                  TypeTable& types, ValueStack& values, DiagnosticSink& sink, CodeGenerator& code)
        : SemanticActions(tables, parser, symbols, types, values, sink, code,
                          semanticOptions(compilerOptions())),
          code_(code) {}
    int runAction(int action, std::int32_t argument) override {
        const int result = SemanticActions::runAction(action, argument);
        functionNames().sync();
        if (optionsPending_) optionsChanged();
        return result;
    }
    void optionsChanged() {
        optionsPending_ = !functionName().empty();
        if (optionsPending_) return;
        setOptions(semanticOptions(compilerOptions()));
        code_.optionsChanged();
    }

private:
    CodeGenerator& code_;
    bool optionsPending_ = false;
};

// Everything the parse of one source file uses. It stays until the next file, so that the back
// end can still reach the tables and its generator after the parse (end-of-file output).
struct FileFront {
    explicit FileFront(const std::string& fileName) : tokens(compilerDiagnostics(), fileName) {}

    bool optionAllowsActions = parserView().actionsEnabled;  // before the parser touches it
    ScannerTokenSource tokens;  // first made, last gone: the sink reads its position
    FrontSink sink;
    SymbolTable symbols{sink};
    TypeTable types{sink};
    ValueStack values{sink};
    Parser parser{cGrammarTables, symbols, values, sink};
    std::unique_ptr<CodeGenerator> code;
    std::unique_ptr<DriverActions> actions;
};

std::unique_ptr<FileFront>& currentFront() {
    static std::unique_ptr<FileFront> front;
    return front;
}

DriverActions* parsing = nullptr;  // the actions of the parse in progress

// The constant of an #if, #elif or #pragma WARN line, through the grammar's constant line:
// enumerators and sizeof are known, names nothing declares are 0. True when it had errors.
bool evaluateConstantLine(FileFront& f, const std::string& text, std::uint32_t line, long& result) {
    Diagnostics& reader = f.tokens.readerDiagnostics();
    const char* file = currentFileName();
    ConstantLineTokens tokens(text, line, file ? file : "", reader, [](const std::string& name) {
        return compilerPreprocessor().isMacro(name);
    });
    f.sink.divertTo(&reader, line);
    std::int32_t value = 0;
    bool failed = true;
    try {
        failed = f.parser.parseConstantLine(tokens, value);
    } catch (...) {
        f.sink.divertTo(nullptr, 0);
        throw;
    }
    f.sink.divertTo(nullptr, 0);
    failed = failed || tokens.errors() > 0;
    result = failed ? 0 : value;
    return failed;
}

// The parse is over, however it ended: the front end's messages go straight to the driver
// again and the formatter no longer sees a parser.
class ParseScope {
public:
    explicit ParseScope(FileFront& front) : front_(front) {
        routeFrontDiagnostics(&front.tokens.readerDiagnostics());
        functionNames().follow(front.actions.get());
        parsing = front.actions.get();
        compilerPreprocessor().setConstantEvaluator(
            [&front](const std::string& text, std::uint32_t line, long& result) {
                return evaluateConstantLine(front, text, line, result);
            });
    }
    ~ParseScope() {
        compilerPreprocessor().setConstantEvaluator(nullptr);
        parsing = nullptr;
        routeFrontDiagnostics(nullptr);
        functionNames().follow(nullptr);
        ParserView& view = parserView();
        view.actionsEnabled = front_.optionAllowsActions;
        view.recoveryLine = 0;
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    FileFront& front_;
};

// A fresh front for the current source; with code, the back end the driver installed.
FileFront& newFront(bool withCode) {
    std::unique_ptr<FileFront>& slot = currentFront();
    slot.reset();
    slot = std::make_unique<FileFront>(sourceName());
    FileFront& f = *slot;

    f.symbols.initSymbolTable('M');
    f.types.initTypeTable();
    f.values.resetValueStack();
    f.parser.resetParser();
    auto create = compilerStages().createCodeGenerator;
    if (withCode && create) f.code = create({f.sink, f.symbols, f.types, f.values, f.parser});
    if (!f.code) f.code = std::make_unique<MissingCodeGenerator>(f.sink);
    f.actions = std::make_unique<DriverActions>(cGrammarTables, f.parser, f.symbols, f.types,
                                                f.values, f.sink, *f.code);
    f.parser.setActions(f.actions.get());
    f.actions->resetFile();
    f.actions->setLineSource([&f] { return f.tokens.lineNumber(); });
    f.actions->setLiteralSource([&f](const std::string& text, std::string& bytes, bool& far) {
        const Token& t = f.tokens.previousToken();
        if (t.kind != tkString || f.tokens.previousText() != text) return false;
        bytes = t.literal;
        far = t.far;
        return true;
    });
    f.tokens.attach(compilerScanner());
    f.tokens.followFiles([] {
        const char* name = currentFileName();
        return std::string(name ? name : "");
    });
    f.sink.readFrom(&f.tokens);
    return f;
}

void parse() {
    FileFront& f = newFront(true);
    ParseScope scope(f);
    try {
        f.parser.parseFile(f.tokens);
        if (!fileDiagnostics().fatalSeen) f.actions->checkFileSymbols();
    } catch (const FatalStop& stop) {
        // A fatal message that the formatter kept silent still ends the file.
        throw FatalDiagnostic{stop.number};
    }
}

// -P: the #if lines of the preprocessed text are evaluated as a compile evaluates them.
void preprocessToOutput() {
    FileFront& f = newFront(false);
    ParseScope scope(f);
    writePreprocessedSource();
}

void asmBlockBegins() {
    if (parsing) parsing->noteAsmBlock();
}

void optionsChanged() {
    if (parsing) parsing->optionsChanged();
}

void initFile(const char* array, const char* fullName) {
    if (!parsing) return;
    // Binary: every byte as it is in the file.
    std::ifstream in(fullName, std::ios::binary);
    const bool regular = platform::isRegularFile(fullName);
    const std::uint64_t size =
        regular ? static_cast<std::uint64_t>(platform::fileStamp(fullName).size) : 0;
    if (!in || !regular) report(1022, fullName);
    parsing->initialiseFromFile(array, fullName, platform::fileDosStamp(fullName).value_or(0), in,
                                size);
}

}  // namespace

void installParseStage(CompilerStages& stages) {
    stages.parse = parse;
    stages.preprocessToOutput = preprocessToOutput;
    stages.asmBlockBegins = asmBlockBegins;
    stages.optionsChanged = optionsChanged;
    stages.initFile = initFile;
}

}  // namespace pelcor
