#pragma once
// Seams through which the later steps of the compiler (preprocessor, scanner, parser, code
// generator, optimiser, target code) plug into the driver. A step installs its functions in
// compilerStages(); the driver calls them at the fixed points of a run. Optional hooks that are
// not installed do nothing; a required step that is not installed ends the file with a fatal
// diagnostic naming the missing step, so no source ever compiles to a silent success.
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
  void (*resetCodeGenerator)() = nullptr;    // start of every pass of the file loop
  void (*setupSymbolTable)() = nullptr;      // after the pool reset, default size
  void (*resetParserAndOptimiser)() = nullptr;
  void (*resetOptimiserLines)() = nullptr;   // start of compileFile
  // Reset the parser and the preprocessor and predefine the built-in macros.
  void (*beginSource)() = nullptr;
  // Enter an object-like macro (the -D definitions and _CTYPE_FCN).
  void (*defineMacro)(const char* name, const char* text) = nullptr;
  // Whether a macro of that name is defined now (false when the preprocessor is not installed).
  bool (*isMacroDefined)(const char* name) = nullptr;
  void (*emitOutputEvent)(OutputEvent event) = nullptr;
  // The next character of a macro expansion being rescanned, or -1 when there is none.
  int (*macroChar)() = nullptr;
  // A finished line of the main file (or of an #asm block read without preprocessing).
  void (*echoSourceLine)(const char* line) = nullptr;
  // Include-begin and include-end debug records.
  void (*includeBegins)(const char* fullName, std::uint32_t dosStamp) = nullptr;
  void (*includeEnds)() = nullptr;
  // The target's -C option; false when it refuses the argument. Without it the driver keeps
  // -CT# and -CTF# itself.
  bool (*targetOption)(const char* argument) = nullptr;
  // A reserved macro name for -U (the built-ins and __cplusplus when not installed).
  bool (*isReservedMacroName)(const char* name) = nullptr;
  // The preprocessor met #asm (the statement actions want to know).
  void (*asmBlockBegins)() = nullptr;

  // The back end. createCodeGenerator is asked once per source file before the parser runs;
  // asmText takes the lines of #asm blocks and #pragma asm for the assembler output. Without a
  // back end the front end's stand-in ends the first file that needs code with an internal
  // error, and a file that needs none compiles without an output file. An installer in a static
  // library is dropped by the linker unless the compiler library references its object.
  std::unique_ptr<CodeGenerator> (*createCodeGenerator)(const CodeGeneratorContext& context) = nullptr;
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

// State of the parser and the preprocessor that the diagnostics and the file reader consult.
struct ParserView {
  bool actionsEnabled = true;       // off: nothing is reported, no macro defined (also -*)
  int recoveryLine = 0;             // line of the last error recovery, 0 for none
  const char* functionName = nullptr;  // the function being compiled, or null
};

struct PreprocessorView {
  int notedLine = 0;            // line where the directive or construct in hand began, 0 for none
  bool inLineComment = false;   // a // comment is being read
  bool lineCommentWarned = false;
  bool inAsmBlock = false;      // inside #asm ... #endasm
  bool preprocessAsm = true;    // #asm blocks are preprocessed
  int openConditionals = 0;     // open #if levels of the current file
  int pragmaLine = 0;           // while a #pragma acts: its line, else 0
};

ParserView& parserView();
PreprocessorView& preprocessorView();

}  // namespace pelcor
