#pragma once
// The preprocessor: builds macro-expanded, comment-free program lines for the scanner, handling
// directive lines, conditionals, #asm blocks and pragmas on the way.
#include "compiler/preproc/preproc_host.h"
#include "compiler/preproc/scanner.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelcor {

struct Macro {
    std::string name;
    std::string text;                     // encoded replacement text
    int count = -1;                       // -1 object-like, 0+ function-like, -3 built-in
    std::vector<std::string> parameters;  // names, __VA_ARGS__ for "..."
    bool varargs = false;
    int builtin = 0;   // 1..13 for the built-ins
    std::string file;  // where it was defined (messages 505, 506)
    std::uint32_t line = 0;
};

// Bytes with a meaning inside replacement texts.
enum MacroByte : char {
    mbParameter = 1,  // + '0'+index, the name, mbNameEnd
    mbStringize = 2,  // + '0'+index
    mbPaste = 3,
    mbNoExpand = 5,  // the following name is not expanded again
    mbNameEnd = 7,
};

struct PreprocOptions {
    bool nestedComments = false;  // -ON
    bool farPointers = false;     // -OP: __FAR__ and string literals
};

// Evaluates one constant expression of a preprocessor line; true when it had errors (the result
// is then 0). The compiler hands these lines to the parser's constant line; the preprocessor on
// its own brings an evaluator of its own.
using ConstantLineEvaluator =
    std::function<bool(const std::string& text, std::uint32_t line, long& result)>;

class Preprocessor : public LineSource {
public:
    Preprocessor(SourceReader& reader, Diagnostics& diagnostics, PreprocHooks& hooks,
                 Clock clock = systemClock());

    void setOptions(const PreprocOptions& options) { options_ = options; }
    void setConstantEvaluator(ConstantLineEvaluator evaluator) {
        evaluator_ = std::move(evaluator);
    }

    // Per source file: clears the macros and the conditional and #asm state, defines the built-ins.
    // The pending -U list is kept for the run.
    void startSource();

    // Macros.
    void predefineBuiltins();
    // Enters or checks a definition; false when it was refused (reserved name, pending -U, not
    // identical to the existing one).
    bool defineMacro(const std::string& name, const std::string& text,
                     const std::vector<std::string>& parameters, int count, bool varargs);
    void undefineMacro(const std::string& name);
    void pendingUndefine(const std::string& name) { pendingUndefines_->push_back(name); }
    // The -U list lasts for the run: the driver may keep it and lend it here.
    void usePendingUndefines(std::vector<std::string>* list) {
        pendingUndefines_ = list ? list : &ownPending_;
    }
    const Macro* findMacro(const std::string& name) const;
    bool isMacro(const std::string& name) const { return findMacro(name) != nullptr; }
    static bool isReservedName(const std::string& name);

    // Lines. scanLine(1) builds the next program line; false at the end of the main file.
    bool scanLine(int mode);
    const std::string& line() const { return line_; }
    std::uint32_t lineNumber() const { return lineNumber_; }
    bool nextProgramLine(std::string& text, std::uint32_t& line) override;

    // Macro-expands a text on its own (an #if line with mode -1, a pragma argument with mode 1).
    std::string expandText(const std::string& text, int mode);
    // The value of an #if or #pragma constant expression; true when it had errors.
    bool evaluate(const std::string& text, long& result);

    struct ConditionalSnapshot {
        std::vector<std::pair<std::uint32_t, int>> stack;
        int fileCount = 0;
    };
    ConditionalSnapshot saveConditionals() const { return {conditionals_, fileConditionals_}; }
    void restoreConditionals(const ConditionalSnapshot& s) {
        conditionals_ = s.stack;
        fileConditionals_ = s.fileCount;
    }

    int conditionalDepth() const { return static_cast<int>(conditionals_.size()); }
    bool inAsm() const { return asmState_ != 0; }

private:
    struct Level {
        std::string text;
        std::size_t pos = 0;
        bool popsName = false;
    };

    // Input: pushed expansion texts over the source.
    int readChar();
    int peekChar();
    bool nextFromSource() const;
    std::string readIdentifier(int first);
    bool startsName(int c, bool fromSource) const;
    std::string readName(int c, bool fromSource, bool& noExpand);
    void pushText(std::string text, bool popsName);

    void report(int number, std::uint32_t line, const std::vector<MessageArg>& args = {});
    void reportHere(int number, const std::vector<MessageArg>& args = {});

    // Line building.
    void buildText(std::string& out, int mode);
    void skipComment(bool blockComment);
    void copyLiteral(int quote, std::string& out);
    bool expandAtScan(const std::string& name, int mode);
    bool collectArguments(const Macro& m, std::vector<std::string>& args, std::string& raw);
    std::string substitute(const Macro& m, const std::vector<std::string>& args,
                           const std::vector<std::string>& raw);
    std::string builtinText(const Macro& m);

    // Directives.
    bool readDirectiveLines();
    std::string readDirectiveRest();
    void skipRestOfLine();
    void handleDirective();
    void doDefine(const std::string& rest);
    void doInclude(const std::string& rest);
    void doPragma(const std::string& rest);
    void pushConditional(bool taken, int limit);
    void skipConditional(int mode);
    bool atEndOfFile();

    SourceReader& reader_;
    Diagnostics& diagnostics_;
    PreprocHooks& hooks_;
    Clock clock_;
    PreprocOptions options_;
    ConstantLineEvaluator evaluator_;

    std::unordered_map<std::string, Macro> macros_;
    std::vector<std::string> ownPending_;
    std::vector<std::string>* pendingUndefines_ = &ownPending_;

    std::vector<Level> levels_;
    std::vector<std::string> inExpansion_;
    bool isolated_ = false;
    bool boundary_ = false;
    std::size_t pushedBytes_ = 0;
    std::size_t expansions_ = 0;

    std::string line_;
    std::string indent_;
    std::uint32_t lineNumber_ = 0;
    std::uint32_t noted_ = 0;
    bool ended_ = false;
    bool endFile_ = false;

    std::vector<std::pair<std::uint32_t, int>> conditionals_;  // start line, state
    int fileConditionals_ = 0;
    int asmState_ = 0;
    bool preprocessAsm_ = true;
};

}  // namespace pelcor
