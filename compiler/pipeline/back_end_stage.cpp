// The back half of the compiler's pipeline: the Rabbit back end as the parse's code generator,
// the assembler-text output's file events and the optimiser that writes the file.
#include <cstdio>
#include <memory>
#include <string>

#include "compiler/codegen/rabbit_backend.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/driver/run_state.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "compiler/optimiser/optimiser.h"
#include "compiler/output/asm_output.h"
#include "compiler/output/debug_records.h"
#include "compiler/parser/parser.h"

namespace pelcor {

namespace {

constexpr const char* bannerNotice = "C compiler for Rabbit 2000 and Rabbit 3000 targets";

// The output of one file is made before the back end that writes into it.
struct FileOutput {
    FileOutput(DiagnosticSink& sink, TypeTable& types)
        : out(sink, opt::optimizer()), debug(out, types, sink) {}
    AsmOutput out;
    DebugRecords debug;
};

class FileBackEnd;
FileBackEnd* current = nullptr;  // the back end of the file being compiled, or null

// What the driver knows of the main source when the file starts.
struct FileStartFacts {
    std::string fullName;
    std::uint32_t stamp = 0;
};

FileStartFacts& startFacts() {
    static FileStartFacts facts;
    return facts;
}

cg::CodegenOptions codegenOptions(const CompilerOptions& o) {
    cg::CodegenOptions c;
    c.speed = o.speed;
    c.far32 = o.far32;
    c.frameViaHl = o.size;
    c.inlineFrame = o.inlineFrame;
    c.keepFramePointer = o.keepFramePointer;
    c.stackCheck = o.stackCheck;
    c.farPointers = o.farPointers;
    c.farFunctions = o.farFunctions;
    c.plainCharUnsigned = !o.signedChar;
    c.warnTruncate = o.warnTruncate;
    c.syntaxOnly = !argumentState().writeOutput;
    c.rstEachLine = o.rstEachStatement;
    c.rstEachFunction = o.rstEachFunction;
    return c;
}

class FileBackEnd : private FileOutput, public cg::RabbitBackEnd {
public:
    explicit FileBackEnd(const CodeGeneratorContext& c)
        : FileOutput(c.sink, c.types),
          RabbitBackEnd(c.sink, c.types, c.symbols, FileOutput::out, FileOutput::debug,
                        codegenOptions(compilerOptions())) {
        const CompilerOptions& o = compilerOptions();
        outputOptions(o);
        out.options.verbose = o.verbose;
        out.options.noOutput = !argumentState().writeOutput;
        debug.fullInfo = o.debugInfo;
        symbols = &c.symbols;
        Parser* parser = &c.parser;
        debug.actionsEnabled = [parser] { return parser->actionsEnabled(); };
        cg::CodeGen& g = generator();
        g.currentLine = [parser] { return parser->shiftedLine(); };
        g.defineMacro = [](const char* name, const char* text, bool) {
            if (auto define = compilerStages().defineMacro) define(name, text);
        };
        g.macroDefined = [](const char* name) {
            auto defined = compilerStages().isMacroDefined;
            return defined && defined(name);
        };
        current = this;
        fileStart();
    }
    ~FileBackEnd() override {
        if (current == this) current = nullptr;
    }

    AsmOutput& output() { return out; }
    SymbolTable* symbols = nullptr;
    DebugRecords& records() { return debug; }

    void fileEnd() {
        debug.typeRecords();
        out.fileEnd();
    }

    void optionsChanged() override {
        generator().options = codegenOptions(compilerOptions());
        outputOptions(compilerOptions());
    }

private:
    // What the -O letters choose in the output.
    void outputOptions(const CompilerOptions& o) {
        out.options.noStringMerge = o.noStringMerge;
        // With functions far by default any of them may be reached through a near code pointer.
        out.options.nearEntries = o.nearEntry || o.farFunctions;
        out.options.plainCharUnsigned = !o.signedChar;
    }

    // The file-start event: the parse asks for its back end before it reads the first token, so
    // nothing has been written yet.
    void fileStart() {
        std::string banner = std::string(compilerVersion.description) + "  Version ";
        out.fileStart(banner, compilerVersion.versionText, bannerNotice);
        generator().targetStart();
        const FileStartFacts& facts = startFacts();
        debug.sourceName(facts.fullName, facts.stamp);
    }
};

std::unique_ptr<CodeGenerator> createCodeGenerator(const CodeGeneratorContext& context) {
    return std::make_unique<FileBackEnd>(context);
}

void resetOptimiser() {
    opt::optReset();
    opt::optimizer().fileHasErrors = [] {
        const FileDiagnostics& file = fileDiagnostics();
        return file.errors != 0 || file.fatalCode != 0;
    };
}

void outputEvent(OutputEvent event) {
    switch (event) {
    case OutputEvent::FileStart: {
        const char* name = currentFileName();
        startFacts() = {name ? name : sourceName(), lastOpenedStamp()};
        return;
    }
    case OutputEvent::FileEnd:
        if (current) current->fileEnd();
        return;
    case OutputEvent::SegmentSizes:
        if (current) {
            std::string sizes = current->output().segmentSizes();
            if (!sizes.empty()) consolePrint("%s", sizes.c_str());
        }
        return;
    }
}

void writeOutput(bool discard) {
    platform::OutputFile* file = outputFile();
    if (!file) {
        opt::optReset();
        return;
    }
    if (!opt::runOptimizer(file, discard, compilerOptions().optimiserMask))
        report(1007, outputName().c_str());
}

void asmText(const char* text, std::uint32_t) {
    if (!current) return;
    current->output().branchMarker(-1);
    current->output().emitText(text);
}

// The output reports an unknown segment name or a full descriptor table itself.
void mapSegment(const char* name, const char* target) {
    if (current) current->output().pragmaSeg(name, target);
}

void offsetLabels(bool on) {
    if (current) current->records().offsetLabels = on;
}

bool offsetLabelsFor(const char* name) {
    return !current || current->symbols->lookupSymbol(name, symkind::ordinary) != nullptr;
}

void includeBegins(const char* fullName, std::uint32_t stamp) {
    if (current) current->records().includeBegin(fullName, stamp);
}

void includeEnds() {
    if (current) current->records().includeEnd();
}

void echoSourceLine(const char* line) {
    if (current && compilerOptions().asmComments)
        current->output().sourceLineComment(static_cast<std::uint32_t>(lineCounter()), line);
}

}  // namespace

void installBackEndStage(CompilerStages& stages) {
    stages.createCodeGenerator = createCodeGenerator;
    stages.resetOptimiserLines = resetOptimiser;
    stages.resetParserAndOptimiser = resetOptimiser;
    stages.emitOutputEvent = outputEvent;
    stages.writeOutput = writeOutput;
    stages.asmText = asmText;
    stages.mapSegment = mapSegment;
    stages.offsetLabels = offsetLabels;
    stages.offsetLabelsFor = offsetLabelsFor;
    stages.includeBegins = includeBegins;
    stages.includeEnds = includeEnds;
    stages.echoSourceLine = echoSourceLine;
}

}  // namespace pelcor
