#include "compiler/parse_stage/front_stage.h"

#include <memory>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/source_files.h"
#include "compiler/driver/stages.h"
#include "compiler/parse_stage/driver_sink.h"
#include "compiler/parse_stage/scanner_source.h"
#include "compiler/parser/parser_tables.h"
#include "compiler/preproc/compiler_front.h"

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
    void follow(const SemanticActions* actions) { actions_ = actions; sync(); }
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
class FrontSink : public DriverDiagnosticSink {
public:
    void readFrom(const TokenSource* tokens) { tokens_ = tokens; }
    void report(int number, std::string_view arg1, std::string_view arg2) override {
        reportThree(number, arg1, arg2, {});
    }
    void reportThree(int number, std::string_view arg1, std::string_view arg2,
                     std::string_view arg3) override {
        functionNames().sync();
        if (!tokens_) {
            DriverDiagnosticSink::reportThree(number, arg1, arg2, arg3);
            return;
        }
        reportWith(tokens_->fileName(), static_cast<int>(tokens_->lineNumber()), number, arg1, arg2, arg3);
    }

private:
    const TokenSource* tokens_ = nullptr;
};

class DriverActions : public SemanticActions {
public:
    using SemanticActions::SemanticActions;
    int runAction(int action, std::int32_t argument) override {
        const int result = SemanticActions::runAction(action, argument);
        functionNames().sync();
        return result;
    }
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

SemanticActions* parsing = nullptr;  // the actions of the parse in progress

// The parse is over, however it ended: the front end's messages go straight to the driver
// again and the formatter no longer sees a parser.
class ParseScope {
public:
    explicit ParseScope(FileFront& front) : front_(front) {
        routeFrontDiagnostics(&front.tokens.readerDiagnostics());
        functionNames().follow(front.actions.get());
        parsing = front.actions.get();
    }
    ~ParseScope() {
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

void parse() {
    std::unique_ptr<FileFront>& slot = currentFront();
    slot.reset();
    slot = std::make_unique<FileFront>(sourceName());
    FileFront& f = *slot;

    f.symbols.initSymbolTable('M');
    f.types.initTypeTable();
    f.values.resetValueStack();
    f.parser.resetParser();
    if (auto create = compilerStages().createCodeGenerator)
        f.code = create({f.sink, f.symbols, f.types, f.values, f.parser});
    if (!f.code) f.code = std::make_unique<MissingCodeGenerator>(f.sink);
    f.actions = std::make_unique<DriverActions>(cGrammarTables, f.parser, f.symbols, f.types, f.values,
                                                f.sink, *f.code, semanticOptions(compilerOptions()));
    f.parser.setActions(f.actions.get());
    f.actions->resetFile();
    f.actions->setLineSource([&f] { return f.tokens.lineNumber(); });
    f.tokens.attach(compilerScanner());
    f.tokens.followFiles([] {
        const char* name = currentFileName();
        return std::string(name ? name : "");
    });
    f.sink.readFrom(&f.tokens);

    ParseScope scope(f);
    try {
        f.parser.parseFile(f.tokens);
        if (!fileDiagnostics().fatalSeen) f.actions->checkFileSymbols();
    } catch (const FatalStop& stop) {
        // A fatal message that the formatter kept silent still ends the file.
        throw FatalDiagnostic{stop.number};
    }
}

void asmBlockBegins() {
    if (parsing) parsing->noteAsmBlock();
}

// #if lines keep the preprocessor's own evaluator; Preprocessor::setConstantEvaluator is where
// they will go to Parser::parseConstantLine once the expression actions fold more than integer
// constants. Until then the parser would truncate float constants, and a directive met by the
// read-ahead of a trial parse would run the actions and report out of source order.
const bool installed = [] {
    CompilerStages& stages = compilerStages();
    stages.parse = parse;
    stages.asmBlockBegins = asmBlockBegins;
    return true;
}();

}  // namespace

}  // namespace pelcor
