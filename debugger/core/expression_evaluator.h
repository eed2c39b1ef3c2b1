#pragma once
// The evaluator's state and the actions of its grammar, shared by the parser and the operators.
#include <string>
#include <vector>

#include "debugger/core/expression_scanner.h"
#include "debugger/core/value.h"

class DebugInfo;
class TargetInterface;
struct debug_type;

// The actions that reducing a rule runs.
enum ExpressionAction : int {
    kActNone = 0,
    kActAccept,
    kActConditional,
    kActTruth,  // the first "||" or "&&"
    kActOrCombine,
    kActAndCombine,
    kActBitOr,
    kActBitXor,
    kActBitAnd,
    kActEqual,
    kActNotEqual,
    kActLess,
    kActGreater,
    kActLessEqual,
    kActGreaterEqual,
    kActShiftLeft,
    kActShiftRight,
    kActAdd,
    kActSubtract,
    kActMultiply,
    kActDivide,
    kActRemainder,
    kActSizeof,
    kActAddressOf,
    kActDereference,
    kActPlus,
    kActNegate,
    kActComplement,
    kActNot,
    kActPhysical,  // "@"
    kActIndex,
    kActMember,
    kActPointedMember,
    kActModuleLookup,
    kActPushConstant,
    kActIdentifier,
    kActModuleStatic,
    kActLineAddress,
};

class ExpressionEvaluator {
public:
    static constexpr int kValueStackSize = 50;
    static constexpr int kStateStackSize = 10;

    // 0 accepted, 1 syntax error (or too deep), 2 an action or the scanner failed.
    int Parse(const char* text, bool messages, bool readValues);
    // The number of states of the parser's tables.
    static int StateCount();
    // The deepest state stack of the last parse.
    int deepestStack = 0;

    ExpressionScanner scanner;
    std::vector<value> stack;
    bool messages = false;
    bool readValues = false;
    bool invalidSeen = false;

    // ---- the operators (expression_operators.cpp) ----
    bool RunOperator(ExpressionAction action, const std::string& name);
    // Fetches a base-type object in memory from the target when values are being read.
    void ReadObject(value& v);

    // The loaded program and the target, or null.
    static DebugInfo* Info();
    static TargetInterface* Target();
    static bool TargetRunning();
    static const debug_type* TypeRecord(int type);
    static unsigned SizeOf(int type);
    // A type taken from the debug information: base types through the program's type map.
    static int MappedType(int type);

private:
    bool Reduce(int rule, const std::vector<const struct ShiftedToken*>& symbols);
    bool LookUpIdentifier(const std::string& name);
    bool Error(int id);
};

// The one evaluator of the library; the evaluation serves one caller at a time.
ExpressionEvaluator& expressionEvaluator();
