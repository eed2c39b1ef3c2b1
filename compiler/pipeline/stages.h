#pragma once
// The compiler as one pipeline: the parts the driver calls at the fixed points of a run, in one
// object. compilerStages() holds it, built on first use from the standard parts (the
// preprocessor, the parse with its actions, the Rabbit back end and its optimiser); tests replace
// parts of it. Optional hooks that are empty do nothing; a required part that is empty ends the
// file with a fatal diagnostic naming it, so no source ever compiles to a silent success.
#include <cstdint>
#include <memory>

namespace pelcor {

class CodeGenerator;
class DiagnosticSink;
class Parser;
class SymbolTable;
class TypeTable;
class ValueStack;

// What the front end lends the back end for one source file; it all lives until the next file.
struct CodeGeneratorContext {
    DiagnosticSink& sink;
    SymbolTable& symbols;
    TypeTable& types;
    ValueStack& values;
    Parser& parser;
};

enum class OutputEvent { FileStart, FileEnd, SegmentSizes };

struct CompilerStages {
    // Optional: per-file resets and set-up.
    void (*resetParserAndOptimiser)() = nullptr;
    void (*resetOptimiserLines)() = nullptr;  // start of compileFile
    // Reset the parser and the preprocessor and predefine the built-in macros.
    void (*beginSource)() = nullptr;
    // Enter an object-like macro (the -D definitions and _CTYPE_FCN).
    void (*defineMacro)(const char* name, const char* text) = nullptr;
    // Whether a macro of that name is defined now (false when the preprocessor is not installed).
    bool (*isMacroDefined)(const char* name) = nullptr;
    void (*emitOutputEvent)(OutputEvent event) = nullptr;
    // A finished line of the main file (or of an #asm block read without preprocessing).
    void (*echoSourceLine)(const char* line) = nullptr;
    // Include-begin and include-end debug records.
    void (*includeBegins)(const char* fullName, std::uint32_t dosStamp) = nullptr;
    void (*includeEnds)() = nullptr;
    // A reserved macro name for -U (the built-ins and __cplusplus when not installed).
    bool (*isReservedMacroName)(const char* name) = nullptr;
    // The preprocessor met #asm (the statement actions want to know).
    void (*asmBlockBegins)() = nullptr;
    // #pragma OPTION changed the -O letters: the parse and the code generation of the file read
    // them again for what follows.
    void (*optionsChanged)() = nullptr;

    // The back end. createCodeGenerator is asked once per source file before the parser runs;
    // asmText takes the lines of #asm blocks and #pragma asm for the assembler output. Without a
    // back end the first request for code ends the file with an internal error, and a file that
    // needs none compiles without an output file.
    std::unique_ptr<CodeGenerator> (*createCodeGenerator)(const CodeGeneratorContext& context) =
        nullptr;
    void (*asmText)(const char* text, std::uint32_t line) = nullptr;
    // #pragma SEG(name[, target]) and #pragma offset_labels on/off for the output.
    void (*mapSegment)(const char* name, const char* target) = nullptr;
    void (*offsetLabels)(bool on) = nullptr;
    // #pragma offset_labels(name, ...): false when the name is not a declared identifier.
    bool (*offsetLabelsFor)(const char* name) = nullptr;
    // #pragma init_file(array, "file") with the file's full name, while a file is compiled.
    void (*initFile)(const char* array, const char* fullName) = nullptr;

    // Required: a source that reaches one of these while it is missing ends with a fatal error.
    void (*prepareScanner)() = nullptr;
    void (*preprocessToOutput)() = nullptr;  // -P: write the preprocessed text to the output
    void (*parse)() = nullptr;
    void (*writeOutput)(bool discard) = nullptr;
};

CompilerStages& compilerStages();

// The standard parts, each filling its own hooks.
void installPreprocessorStage(CompilerStages& stages);
void installParseStage(CompilerStages& stages);
void installBackEndStage(CompilerStages& stages);

// State of the parser and the preprocessor that the diagnostics and the file reader consult.
struct ParserView {
    bool actionsEnabled = true;          // off: nothing is reported, no macro defined (also -*)
    int recoveryLine = 0;                // line of the last error recovery, 0 for none
    const char* functionName = nullptr;  // the function being compiled, or null
};

struct PreprocessorView {
    int notedLine = 0;           // line where the directive or construct in hand began, 0 for none
    bool inLineComment = false;  // a // comment is being read
    bool lineCommentWarned = false;
    bool inAsmBlock = false;    // inside #asm ... #endasm
    bool preprocessAsm = true;  // #asm blocks are preprocessed
    int openConditionals = 0;   // open #if levels of the current file
    int pragmaLine = 0;         // while a #pragma acts: its line, else 0
};

ParserView& parserView();
PreprocessorView& preprocessorView();

}  // namespace pelcor
