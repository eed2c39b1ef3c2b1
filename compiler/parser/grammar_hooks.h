// The grammar actions as named hooks. The parser's tables name an action per rule; this class
// binds those names to its virtual members, so the declaration, statement and expression code
// overrides the hooks it implements. A hook returns a message number to report at the token
// that followed the reduction, or 0. Only the hooks that need nothing of the others are filled
// in here; the value-stack pushes and pops belong with the declaration actions that pair them.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/parser/parser.h"

namespace pelcor {

class GrammarHooks : public GrammarActions {
public:
    using Hook = int (GrammarHooks::*)(std::int32_t argument);

    // Binds every action name of `tables`; names without a hook are listed by unboundActions.
    GrammarHooks(const ParserTables& tables, Parser& parser, ValueStack& values);

    int runAction(int action, std::int32_t argument) override;
    std::vector<const char*> unboundActions() const;

    // The hook of an action name, or null.
    static Hook hookNamed(const char* name);
    // Declaration specifiers, declarators and types.
    virtual int finishDeclaration(std::int32_t) { return 0; }
    virtual int setStorageClass(std::int32_t) { return 0; }
    virtual int addTypeBits(std::int32_t) { return 0; }
    virtual int addQualifiers(std::int32_t) { return 0; }
    virtual int addPointerQualifiers(std::int32_t) { return 0; }
    virtual int resolveBaseType(std::int32_t) { return 0; }
    virtual int useTypedefName(std::int32_t) { return 0; }
    virtual int clearTypedefGate(std::int32_t argument);
    virtual int takeIdentifier(std::int32_t argument);
    virtual int applyPointerPrefix(std::int32_t) { return 0; }
    virtual int beginFunctionDeclarator(std::int32_t) { return 0; }
    virtual int popValue(std::int32_t) { return 0; }
    virtual int pushDeclaration(std::int32_t) { return 0; }
    virtual int declareParameter(std::int32_t) { return 0; }
    virtual int declareListedParameter(std::int32_t) { return 0; }
    virtual int addEllipsis(std::int32_t) { return 0; }

    // Declaring identifiers, function definitions and scopes.
    virtual int declareIdentifier(std::int32_t) { return 0; }
    virtual int declareLocal(std::int32_t) { return 0; }
    virtual int beginFunctionBody(std::int32_t) { return 0; }
    virtual int openBlock(std::int32_t) { return 0; }
    virtual int closeBlock(std::int32_t) { return 0; }

    // Structs, unions and enumerations.
    virtual int finishTagSpecifier(std::int32_t) { return 0; }
    virtual int endTagSpecifier(std::int32_t) { return 0; }
    virtual int declareTag(std::int32_t) { return 0; }
    virtual int declareMember(std::int32_t) { return 0; }
    virtual int declareEnumerator(std::int32_t) { return 0; }

    // Initialisers.
    virtual int finishInitialisedDeclarator(std::int32_t) { return 0; }
    virtual int initialiseScalar(std::int32_t) { return 0; }
    virtual int braceInitialiser(std::int32_t) { return 0; }
    virtual int nextInitialiser(std::int32_t) { return 0; }

    // Statements.
    virtual int noteNullStatement(std::int32_t) { return 0; }
    virtual int defineLabel(std::int32_t) { return 0; }
    virtual int caseLabel(std::int32_t) { return 0; }
    virtual int defaultLabel(std::int32_t) { return 0; }
    virtual int endExpression(std::int32_t) { return 0; }
    virtual int endIf(std::int32_t) { return 0; }
    virtual int endSwitch(std::int32_t) { return 0; }
    virtual int ifCondition(std::int32_t) { return 0; }
    virtual int elseKeyword(std::int32_t) { return 0; }
    virtual int endWhile(std::int32_t) { return 0; }
    virtual int endDoWhile(std::int32_t) { return 0; }
    virtual int endFor(std::int32_t) { return 0; }
    virtual int beginWhile(std::int32_t) { return 0; }
    virtual int whileCondition(std::int32_t) { return 0; }
    virtual int beginDo(std::int32_t) { return 0; }
    virtual int doWhileKeyword(std::int32_t) { return 0; }
    virtual int forInit(std::int32_t) { return 0; }
    virtual int forCondition(std::int32_t) { return 0; }
    virtual int forStep(std::int32_t) { return 0; }
    virtual int beginSwitch(std::int32_t) { return 0; }
    virtual int continueStatement(std::int32_t) { return 0; }
    virtual int breakStatement(std::int32_t) { return 0; }
    virtual int returnStatement(std::int32_t) { return 0; }
    virtual int yieldStatement(std::int32_t) { return 0; }
    virtual int abortStatement(std::int32_t) { return 0; }
    virtual int gotoStatement(std::int32_t) { return 0; }

    // Expressions and code.
    virtual int genTree(std::int32_t) { return 0; }
    virtual int saveOp(std::int32_t) { return 0; }
    virtual int constExpression(std::int32_t) { return 0; }
    virtual int typeLeaf(std::int32_t) { return 0; }
    virtual int beginCall(std::int32_t) { return 0; }
    virtual int identifierLeaf(std::int32_t) { return 0; }
    virtual int callArgument(std::int32_t) { return 0; }
    virtual int literalLeaf(std::int32_t) { return 0; }
    virtual int registerLeaf(std::int32_t) { return 0; }
    virtual int genIntrinsic(std::int32_t) { return 0; }
    virtual int noteSourceLine(std::int32_t) { return 0; }

protected:
    Parser& parser_;
    ValueStack& values_;

private:
    std::vector<Hook> bound_;
    const char* const* unboundNames_ = nullptr;
};

}  // namespace pelcor
