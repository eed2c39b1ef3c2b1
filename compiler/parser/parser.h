// The table-driven LR parser: reads terminals from the token scanner through the token hook,
// queues the grammar actions of its reductions until the next shift, and repairs syntax errors
// by inserting, replacing or deleting one terminal after trial parses.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/model/diagnostic_sink.h"
#include "compiler/parser/parser_tables.h"
#include "compiler/model/symbol_table.h"
#include "compiler/parser/value_stack.h"

namespace pelcor {

// Terminal numbers the engine itself knows.
namespace term {
constexpr int error = 0;
constexpr int identifier = 1;
constexpr int typeName = 2;
constexpr int punctuator = 3;
constexpr int operatorClass = 4;
constexpr int number = 5;
constexpr int literal = 6;
constexpr int endOfLine = 7;
constexpr int endOfFile = 8;
constexpr int firstBaseType = 9;  // "void" .. "unsigned" set the typedef gate
constexpr int lastBaseType = 17;
constexpr int firstKeyword = 9;  // terminals from here on are entered as keywords
constexpr int openBrace = 44;
constexpr int openBracket = 53;
constexpr int closeBrace = 45;
constexpr int structKeyword = 46;
constexpr int unionKeyword = 47;
constexpr int enumKeyword = 49;
}  // namespace term

// A saved scanner position; the parser only hands it back.
class ScanCheckpoint {
public:
    virtual ~ScanCheckpoint() = default;
};

// What the parser needs of the token scanner.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    // Next token class of the scanner: 1 identifier, 3 punctuation, 4 operator, 5 constant,
    // 6 string literal, 7 line end, 8 end of file, 0 a token to ignore, negative a malformed one.
    virtual int nextToken() = 0;
    virtual std::string_view tokenText() const = 0;
    // Reads the next source line; false when there is none.
    virtual bool readLine() = 0;
    virtual std::uint32_t lineNumber() const = 0;
    virtual std::string fileName() const = 0;
    virtual std::unique_ptr<ScanCheckpoint> saveState() = 0;
    // The same checkpoint may be restored several times.
    virtual void restoreState(const ScanCheckpoint& checkpoint) = 0;
    // Shows the current source line once before its first message (interleaved listing).
    virtual void echoSourceLine() {}
};

// The grammar actions, indexed as the tables' action names.
class GrammarActions {
public:
    virtual ~GrammarActions() = default;
    // Runs one action with its rule's argument; a non-zero result is a message number that is
    // reported at the token that followed the reduction.
    virtual int runAction(int action, std::int32_t argument) = 0;
    // Around a preprocessor constant line met inside a declaration or function.
    virtual void saveForConstantLine() {}
    virtual void restoreAfterConstantLine() {}
};

class Parser {
public:
    static constexpr int stateStackSize = 398;
    static constexpr int queueSize = 198;
    static constexpr int maxTrialShifts = 20;
    static constexpr int maxRecoveriesPerLine = 5;

    Parser(const ParserTables& tables, SymbolTable& symbols, ValueStack& values,
           DiagnosticSink& sink, GrammarActions* actions = nullptr);

    void setActions(GrammarActions* actions) { actions_ = actions; }

    // Once per source file, after the symbol, type and value tables have been set up.
    void resetParser();
    void parseFile(TokenSource& source);
    // Whether the last parseFile read the whole file up to its end.
    bool accepted() const { return accepted_; }
    // Evaluates one preprocessor constant expression; true when an error was reported, and
    // the result is then 0.
    bool parseConstantLine(TokenSource& line, std::int32_t& result);

    // For the actions and the diagnostics formatter.
    bool actionsEnabled() const { return actionsEnabled_; }
    // The line of the last token shifted: a statement's code is marked with the line it was
    // written on, not with that of the token read after it.
    std::uint32_t shiftedLine() const { return shiftedLine_; }
    std::uint32_t recoveryLine() const { return recoveryLine_; }
    bool hasPendingName() const { return hasPending_; }
    const std::string& pendingName() const { return pending_; }
    // Moves the pending name out (the action takeIdentifier).
    std::string takePendingName();
    void freePendingName();
    void clearTypedefGate() { gate_ = nullptr; }
    // A whole type specifier was read: a typedef name that follows is a plain identifier.
    void setTypedefGate() { gate_ = &gateMarker_; }
    // The typedef symbol just read as "<type>", or null (also while only the marker is set).
    Symbol* typedefGateSymbol() const { return gate_ == &gateMarker_ ? nullptr : gate_; }
    bool typedefGateSet() const { return gate_ != nullptr; }
    const std::string& lastShiftedText() const { return lastShiftText_; }
    const std::string& currentTokenText() const { return tokenText_; }
    const ParserTables& tables() const { return tables_; }
    // Name used in messages: "type specifier" for the base type keywords.
    std::string messageName(int terminal) const;

    // Reports a message whose argument is a token's text, cut to a bounded length.
    void reportAtToken(int number, std::string_view tokenText);

private:
    struct Queued {
        std::uint16_t savedWord;
        std::uint16_t rule;
    };
    struct Preset {
        int terminal;
        std::string text;
    };
    struct Snapshot {
        std::array<std::uint16_t, stateStackSize> stack;
        int depth;
        int state;
    };
    // Where a struct, union or enum specifier ends, as the terminals are read: the two terminals
    // before the current one, whether each open brace began a tag's body, and whether the last
    // terminal closed one.
    struct TagTrack {
        int previous = -1, beforePrevious = -1;
        std::vector<bool> braces;
        bool closedBody = false;
    };
    void noteTerminal(int terminal);
    bool tagSpecifierEnded(int terminal) const;

    int readTerminal();
    int readFileTerminal(bool resetCounters);
    int tokenHook(int tokenClass, std::string_view text);
    bool tryShift();
    bool tryReduce();
    bool recoverFromError();
    int trialParse(const Snapshot& from, const ScanCheckpoint& scan, std::vector<Preset> presets,
                   bool& accepted);
    int gotoState(int from, int nonterminal);
    void internalStop(int number, std::string_view arg);
    void message(int number, std::string_view arg1 = {}, std::string_view arg2 = {});
    void echoOnce();
    void enterTerminals();
    void setActionsEnabled(bool on);
    void setRecoveryLine(std::uint32_t line, int count);

    const ParserTables& tables_;
    SymbolTable& symbols_;
    ValueStack& values_;
    DiagnosticSink& sink_;
    GrammarActions* actions_;
    TokenSource* source_ = nullptr;

    int state_ = 0;
    int next_ = 0;
    int rule_ = 0;
    std::array<std::uint16_t, stateStackSize> stack_{};
    int depth_ = 0;
    std::vector<Queued> queue_;
    bool actionsEnabled_ = true;
    bool stopped_ = false;  // stack overflow, table fault or an unrecoverable error
    std::uint32_t nextLine_ = 0, shiftedLine_ = 0;
    bool accepted_ = false;

    std::string pending_;
    bool hasPending_ = false;
    Symbol gateMarker_;
    Symbol* gate_ = nullptr;
    TagTrack tags_;

    std::uint32_t recoveryLine_ = 0;
    int recoveriesOnLine_ = 0;
    std::uint32_t echoedLine_ = 0;
    bool echoed_ = false;

    std::string tokenText_;  // text of the current (next) terminal
    std::string lastShiftText_;
    std::vector<Preset> presets_;  // terminals to feed before reading the scanner again

    bool constantLine_ = false;
    bool fedEndOfLine_ = false;
};

}  // namespace pelcor
