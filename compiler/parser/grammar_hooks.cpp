/*
 * Connects the action names in the parser tables to the member functions that carry them out. The
 * constructor looks up each name once and stores the result under the action's index, so running
 * an action during a parse is an array access and not a string search. A name without a hook keeps
 * its place as a null entry: runAction treats it as doing nothing, and unboundActions lists it.
 */
#include "compiler/parser/grammar_hooks.h"

#include <cstring>

namespace pelcor {

namespace {

// Pairs the spelling of an action in the tables with its hook; all hooks share one signature, so
// one pointer type fits them all.
struct NamedHook {
    const char* name;
    GrammarHooks::Hook hook;
};

// The order of the entries doesn't matter for numbering, since action indexes come from the
// tables. A new hook must be entered here under the exact spelling the tables use, or its action
// stays unbound.
const NamedHook namedHooks[] = {
    {"finishDeclaration", &GrammarHooks::finishDeclaration},
    {"setStorageClass", &GrammarHooks::setStorageClass},
    {"addTypeBits", &GrammarHooks::addTypeBits},
    {"addQualifiers", &GrammarHooks::addQualifiers},
    {"addPointerQualifiers", &GrammarHooks::addPointerQualifiers},
    {"resolveBaseType", &GrammarHooks::resolveBaseType},
    {"useTypedefName", &GrammarHooks::useTypedefName},
    {"clearTypedefGate", &GrammarHooks::clearTypedefGate},
    {"takeIdentifier", &GrammarHooks::takeIdentifier},
    {"applyPointerPrefix", &GrammarHooks::applyPointerPrefix},
    {"beginFunctionDeclarator", &GrammarHooks::beginFunctionDeclarator},
    {"popValue", &GrammarHooks::popValue},
    {"pushDeclaration", &GrammarHooks::pushDeclaration},
    {"declareParameter", &GrammarHooks::declareParameter},
    {"declareListedParameter", &GrammarHooks::declareListedParameter},
    {"addEllipsis", &GrammarHooks::addEllipsis},
    {"declareIdentifier", &GrammarHooks::declareIdentifier},
    {"declareLocal", &GrammarHooks::declareLocal},
    {"beginFunctionBody", &GrammarHooks::beginFunctionBody},
    {"openBlock", &GrammarHooks::openBlock},
    {"closeBlock", &GrammarHooks::closeBlock},
    {"finishTagSpecifier", &GrammarHooks::finishTagSpecifier},
    {"endTagSpecifier", &GrammarHooks::endTagSpecifier},
    {"declareTag", &GrammarHooks::declareTag},
    {"declareMember", &GrammarHooks::declareMember},
    {"declareEnumerator", &GrammarHooks::declareEnumerator},
    {"finishInitialisedDeclarator", &GrammarHooks::finishInitialisedDeclarator},
    {"initialiseScalar", &GrammarHooks::initialiseScalar},
    {"braceInitialiser", &GrammarHooks::braceInitialiser},
    {"nextInitialiser", &GrammarHooks::nextInitialiser},
    {"noteNullStatement", &GrammarHooks::noteNullStatement},
    {"defineLabel", &GrammarHooks::defineLabel},
    {"caseLabel", &GrammarHooks::caseLabel},
    {"defaultLabel", &GrammarHooks::defaultLabel},
    {"endExpression", &GrammarHooks::endExpression},
    {"endIf", &GrammarHooks::endIf},
    {"endSwitch", &GrammarHooks::endSwitch},
    {"ifCondition", &GrammarHooks::ifCondition},
    {"elseKeyword", &GrammarHooks::elseKeyword},
    {"endWhile", &GrammarHooks::endWhile},
    {"endDoWhile", &GrammarHooks::endDoWhile},
    {"endFor", &GrammarHooks::endFor},
    {"beginWhile", &GrammarHooks::beginWhile},
    {"whileCondition", &GrammarHooks::whileCondition},
    {"beginDo", &GrammarHooks::beginDo},
    {"doWhileKeyword", &GrammarHooks::doWhileKeyword},
    {"forInit", &GrammarHooks::forInit},
    {"forCondition", &GrammarHooks::forCondition},
    {"forStep", &GrammarHooks::forStep},
    {"beginSwitch", &GrammarHooks::beginSwitch},
    {"continueStatement", &GrammarHooks::continueStatement},
    {"breakStatement", &GrammarHooks::breakStatement},
    {"returnStatement", &GrammarHooks::returnStatement},
    {"yieldStatement", &GrammarHooks::yieldStatement},
    {"abortStatement", &GrammarHooks::abortStatement},
    {"gotoStatement", &GrammarHooks::gotoStatement},
    {"genTree", &GrammarHooks::genTree},
    {"saveOp", &GrammarHooks::saveOp},
    {"constExpression", &GrammarHooks::constExpression},
    {"typeLeaf", &GrammarHooks::typeLeaf},
    {"beginCall", &GrammarHooks::beginCall},
    {"identifierLeaf", &GrammarHooks::identifierLeaf},
    {"callArgument", &GrammarHooks::callArgument},
    {"literalLeaf", &GrammarHooks::literalLeaf},
    {"registerLeaf", &GrammarHooks::registerLeaf},
    {"genIntrinsic", &GrammarHooks::genIntrinsic},
    {"noteSourceLine", &GrammarHooks::noteSourceLine},
};

}  // namespace

// Compares the whole name, case included, from the top of the list. An unknown name gives null,
// which callers must expect; a null name is not allowed, as strcmp reads it.
GrammarHooks::Hook GrammarHooks::hookNamed(const char* name) {
    for (const NamedHook& h : namedHooks)
        if (std::strcmp(h.name, name) == 0) return h.hook;
    return nullptr;
}

GrammarHooks::GrammarHooks(const ParserTables& tables, Parser& parser, ValueStack& values)
    : parser_(parser), values_(values) {
    // Null results are stored too, because position is the key. If the second of three names is
    // unknown, bound_ holds hook, null, hook, and action 2 still finds its own hook.
    for (int i = 0; i < tables.actionCount; ++i) bound_.push_back(hookNamed(tables.actionNames[i]));
    // Despite the member's name, these are the names of all actions, bound or not, in the same
    // order as bound_.
    unboundNames_ = tables.actionNames;
}

int GrammarHooks::runAction(int action, std::int32_t argument) {
    // An index outside the table, such as -1, and an unbound action both yield 0, the same result
    // the hooks below return. The size is cast to int so that a negative index is compared as
    // signed.
    if (action < 0 || action >= static_cast<int>(bound_.size()) || !bound_[action]) return 0;
    return (this->*bound_[action])(argument);
}

// The result holds pointers to the tables' own strings, in action order, so it is usable only as
// long as those strings exist.
std::vector<const char*> GrammarHooks::unboundActions() const {
    std::vector<const char*> names;
    for (std::size_t i = 0; i < bound_.size(); ++i)
        if (!bound_[i]) names.push_back(unboundNames_[i]);
    return names;
}

// Changes the value on top of the stack in place and pushes nothing, so an earlier step must have
// put a value there. The argument is ignored.
int GrammarHooks::takeIdentifier(std::int32_t) {
    SemValue& top = values_.topValue();
    top.name = parser_.takePendingName();
    top.hasName = true;
    return 0;
}

int GrammarHooks::clearTypedefGate(std::int32_t) {
    parser_.clearTypedefGate();
    return 0;
}

}  // namespace pelcor
