#pragma once
// What the preprocessor and the token scanner need of the rest of the compiler: the source
// files with their include stack, the numbered diagnostics, the output and the code generator.
// The driver plugs its own objects in; tests use small in-memory stand-ins.
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelcor {

// The logical character stream of the open source files (innermost include first).
class SourceReader {
public:
    virtual ~SourceReader() = default;
    // Next logical character: carriage returns dropped, trigraphs (with -OT) and backslash-line-end
    // joins applied; '\n' ends a line; 26 is the end mark of the current file (repeated).
    virtual int getChar() = 0;
    // Gives back the character just read (one level is all the preprocessor uses).
    virtual void pushBackChar(int c) = 0;
    // Number of the line being read in the current file, counting from 1. Kept in 32 bits so
    // messages stay right past 65,535 lines.
    virtual std::uint32_t currentLine() const = 0;
    // Full name of the current file.
    virtual std::string currentFileName() const = 0;
    // Whether an include file (not the main source) is being read.
    virtual bool inInclude() const = 0;
    // Finds a file as written, then along the include paths; fills the full name when found.
    virtual bool findFile(const std::string& name, std::string* fullName) = 0;
    // Finds and opens an include file; savedConditionals is kept for the parent. false: not found.
    virtual bool openInclude(const std::string& name, int savedConditionals) = 0;
    // Pops the innermost include file and gives back the parent's saved conditional count.
    virtual int closeInclude() = 0;
};

// One argument of a numbered message: a number or a text, by the placeholder it fills.
struct MessageArg {
    MessageArg(long long n) : isText(false), number(n) {}
    MessageArg(int n) : isText(false), number(n) {}
    MessageArg(unsigned n) : isText(false), number(n) {}
    MessageArg(unsigned long n) : isText(false), number(static_cast<long long>(n)) {}
    MessageArg(long n) : isText(false), number(n) {}
    MessageArg(std::string s) : isText(true), text(std::move(s)) {}
    MessageArg(const char* s) : isText(true), text(s) {}
    bool isText;
    long long number = 0;
    std::string text;
};

// Numbered diagnostics. A fatal number (1000 and above) ends the file: when report returns for
// one, the caller throws FatalStop.
class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    virtual void report(int number, std::uint32_t line, const std::vector<MessageArg>& args) = 0;
    // A message held back and given later, when the reader may be in another file: the file
    // (full name) where it arose.
    virtual void reportIn(const std::string& /*file*/, int number, std::uint32_t line,
                          const std::vector<MessageArg>& args) {
        report(number, line, args);
    }
};

// Thrown when a fatal diagnostic has been reported and the current file must end.
struct FatalStop : std::runtime_error {
    explicit FatalStop(int n) : std::runtime_error("fatal"), number(n) {}
    int number;
};

// The local time that __DATE__, __TIME__, __TIMESTAMP__ and __TIMESTAMPL__ show.
struct ClockReading {
    std::time_t seconds = 0;  // since 1970
    std::tm local{};
};
using Clock = std::function<ClockReading()>;
Clock systemClock();

// What the directives hand to the output, the code generator and the options. Every hook has a
// harmless default so that the preprocessor runs alone (the -P path, tests).
class PreprocHooks {
public:
    virtual ~PreprocHooks() = default;
    // One line of assembler text from an #asm block or #pragma asm.
    virtual void asmLine(const std::string& /*text*/, std::uint32_t /*line*/) {}
    virtual void asmBegin() {}
    virtual void asmEnd() {}
    // The preprocess_asm switch changed.
    virtual void preprocessAsm(bool /*on*/) {}
    // A directive or a // comment begins at this line: the line of the reader's own messages.
    virtual void noteLine(std::uint32_t /*line*/) {}
    // A // comment begins (true) or ends (false): a line join inside one is worth a warning.
    virtual void lineComment(bool /*inside*/) {}
    // A #pragma at this line begins (true) or has ended (false): every message made while it
    // acts belongs to its line, whoever reports it.
    virtual void pragmaScope(bool /*begins*/, std::uint32_t /*line*/) {}
    // #pragma SEG(name) or SEG(name, target); false when a name is not acceptable (error 524).
    virtual bool mapSegment(const std::string& /*name*/, const std::string& /*target*/) {
        return true;
    }
    // #pragma WARN: add (suppress) or remove (with '+') a warning number of 750-999.
    virtual void suppressWarning(int /*number*/, bool /*remove*/) {}
    // #pragma OPTION: the -O letters.
    virtual void applyOptimizeOptions(const std::string& /*letters*/) {}
    // #pragma init_file: the array and the found file; reports 906/907 itself.
    virtual void initFile(const std::string& /*array*/, const std::string& /*fullName*/) {}
    // #pragma offset_labels: on/off, and names to enter (false: the name is not declared).
    virtual void offsetLabels(bool /*on*/) {}
    virtual bool offsetLabelsFor(const std::string& /*name*/) { return true; }
    // false while the hidden -* option has switched definitions (and messages) off.
    virtual bool definitionsEnabled() { return true; }
    // Name of the function being compiled (empty outside one), for __func__.
    virtual std::string currentFunction() { return {}; }
};

}  // namespace pelcor
