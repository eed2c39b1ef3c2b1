// The grammar actions of declarations and statements: declaration specifiers and declarators
// build type chains, declarators enter symbols with their scopes and storage, struct, union and
// enum specifiers lay out their members, initialisers are checked against the declared type, and
// statements become labels and jumps. Code and data go through the CodeGenerator seam.
//
// Until the expression tree walker is built, the expression actions here only fold integer
// constants and carry the type of a value; everything else is handed to the seam as a value to
// evaluate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/parser/grammar_hooks.h"
#include "compiler/semantics/code_generator.h"

namespace pelcor {

struct SemanticOptions {
    bool plainCharUnsigned = false;  // plain char is "c"
    bool farArrays = false;          // file-scope and parameter arrays are far
    bool farFunctions = false;       // functions are far unless near or an interrupt
    bool farPointers = false;        // pointers are far unless near or to a function
    bool staticLocals = false;       // uninitialised local scalars are static
    int frameAlignment = 0;          // pad frame places to this many bytes
    bool roundBitFields = false;     // bit fields become chars or ints
    bool sizedEnums = false;         // an enum whose values fit in a byte has size 1
    bool zeroInitialised = false;    // do not move zero-initialised data to its own segment
    bool debugInfo = false;
};

// Declaration phase.
namespace phase {
constexpr int outside = 0;
constexpr int body = 1;
constexpr int krParameters = 2;
}  // namespace phase

// Statement kinds of control records, and the last-statement codes.
namespace stmt {
constexpr std::uint32_t function = 0;
constexpr std::uint32_t ifStatement = 1;
constexpr std::uint32_t whileLoop = 2;
constexpr std::uint32_t forLoop = 3;
constexpr std::uint32_t doLoop = 4;
constexpr std::uint32_t switchStatement = 5;
constexpr std::uint32_t block = 15;
constexpr std::uint32_t costatement = 17;

constexpr int returnVoid = 6;
constexpr int returnValue = 7;
constexpr int gotoJump = 8;
constexpr int breakJump = 10;
constexpr int continueJump = 11;
constexpr int elseKeyword = 12;
constexpr int caseLabel = 13;
constexpr int defaultLabel = 14;
constexpr int assignment = 16;
}  // namespace stmt

// Operand states of an expression record (kept in its specifier field).
namespace operand {
constexpr std::uint32_t constant = 0;
constexpr std::uint32_t computed = 1;
constexpr std::uint32_t named = 2;
constexpr std::uint32_t literal = 7;
}  // namespace operand

class SemanticActions : public GrammarHooks, public FrameTemporaries {
public:
    SemanticActions(const ParserTables& tables, Parser& parser, SymbolTable& symbols,
                    TypeTable& types, ValueStack& values, DiagnosticSink& sink, CodeGenerator& code,
                    SemanticOptions options = {});

    // Per source file, after the parser's reset.
    void resetFile();
    // The end of the file: pending file-scope declarations are finished.
    void checkFileSymbols();
    // Where messages and declarations take their source line.
    void setLineSource(std::function<std::uint32_t()> line) { line_ = std::move(line); }
    // The bytes (with the closing NUL) and the far mark the scanner gave the string literal
    // whose text is `text`, the one just shifted; false when it cannot tell, and the text is
    // read again (literals joined across lines are then lost).
    using LiteralSource =
        std::function<bool(const std::string& text, std::string& bytes, bool& far)>;
    void setLiteralSource(LiteralSource source) { literalSource_ = std::move(source); }
    // The preprocessor met "#asm" between statements.
    void noteAsmBlock() { asmPending_ = true; }

    // A preprocessor constant line declares nothing: undeclared names are the constant 0. It
    // may come in the middle of an expression or statement, whose state it leaves untouched;
    // its operands never reach the back end's tree.
    void saveForConstantLine() override;
    void restoreAfterConstantLine() override;

    // Type compatibility for redeclarations and conversions: mode 1 strict, 0 without the
    // qualifier checks, -1 only the end of the chains.
    static bool compatibleTypes(const TypeNode* declared, const TypeNode* other, int mode);
    static bool compatibleParameters(const MemberRecord* a, const MemberRecord* b);
    // Size in bytes of an object of this type; 0 when unknown.
    static std::uint32_t sizeOfType(const TypeNode* type);

    // Places above the live locals for the temporaries of the expression being generated.
    Symbol* takeFrameTemporary(std::uint32_t size) override;
    void releaseFrameTemporaries() override { temporaryBytes_ = 0; }

    // The function whose body is being compiled, empty outside one (messages name it).
    const std::string& functionName() const { return functionName_; }
    bool reachable() const { return reachable_; }
    int lastStatement() const { return lastStatement_; }
    const SemanticOptions& options() const { return options_; }
    void setOptions(const SemanticOptions& options) { options_ = options; }

    // Declaration specifiers, declarators and types.
    int finishDeclaration(std::int32_t) override;
    int setStorageClass(std::int32_t bit) override;
    int addTypeBits(std::int32_t bits) override;
    int addQualifiers(std::int32_t bits) override;
    int addPointerQualifiers(std::int32_t bits) override;
    int resolveBaseType(std::int32_t) override;
    int useTypedefName(std::int32_t) override;
    int applyPointerPrefix(std::int32_t) override;
    int beginFunctionDeclarator(std::int32_t named) override;
    int popValue(std::int32_t) override;
    int pushDeclaration(std::int32_t) override;
    int declareParameter(std::int32_t) override;
    int declareListedParameter(std::int32_t) override;
    int addEllipsis(std::int32_t) override;

    // Declaring identifiers, function definitions and scopes.
    int declareIdentifier(std::int32_t mode) override;
    int declareLocal(std::int32_t withInitialiser) override;
    int beginFunctionBody(std::int32_t) override;
    int openBlock(std::int32_t) override;
    int closeBlock(std::int32_t) override;
    int beginCall(std::int32_t) override;
    int callArgument(std::int32_t last) override;

    // Structs, unions and enumerations.
    int finishTagSpecifier(std::int32_t) override;
    int endTagSpecifier(std::int32_t afterBody) override;
    int declareTag(std::int32_t mode) override;
    int declareMember(std::int32_t mode) override;
    int declareEnumerator(std::int32_t explicitValue) override;

    // Initialisers.
    // #pragma init_file: the named extern char array of unknown size becomes one of the file's
    // size, defined here, whose bytes are the file's (size bytes of the stream).
    void initialiseFromFile(const std::string& array, const std::string& fullName,
                            std::uint32_t stamp, std::istream& bytes, std::uint64_t size);
    int finishInitialisedDeclarator(std::int32_t) override;
    int initialiseScalar(std::int32_t) override;
    int braceInitialiser(std::int32_t open) override;
    int nextInitialiser(std::int32_t) override;

    // Statements.
    int noteNullStatement(std::int32_t) override;
    int defineLabel(std::int32_t) override;
    int caseLabel(std::int32_t) override;
    int defaultLabel(std::int32_t) override;
    int endExpression(std::int32_t) override;
    int endIf(std::int32_t) override;
    int endSwitch(std::int32_t) override;
    int ifCondition(std::int32_t) override;
    int elseKeyword(std::int32_t) override;
    int endWhile(std::int32_t) override;
    int endDoWhile(std::int32_t) override;
    int endFor(std::int32_t) override;
    int beginWhile(std::int32_t) override;
    int whileCondition(std::int32_t) override;
    int beginDo(std::int32_t) override;
    int doWhileKeyword(std::int32_t) override;
    int forInit(std::int32_t withExpression) override;
    int forCondition(std::int32_t form) override;
    int forStep(std::int32_t) override;
    int beginSwitch(std::int32_t) override;
    int continueStatement(std::int32_t) override;
    int breakStatement(std::int32_t) override;
    int returnStatement(std::int32_t withValue) override;
    int yieldStatement(std::int32_t) override;
    int abortStatement(std::int32_t) override;
    int gotoStatement(std::int32_t) override;
    int genIntrinsic(std::int32_t code) override;
    int noteSourceLine(std::int32_t) override;

    // Expressions (constant folding and value types only).
    int genTree(std::int32_t use) override;
    int saveOp(std::int32_t op) override;
    int constExpression(std::int32_t) override;
    int typeLeaf(std::int32_t) override;
    int identifierLeaf(std::int32_t mode) override;
    int literalLeaf(std::int32_t) override;
    int registerLeaf(std::int32_t) override;

private:
    // Error bits of a declaration record: a fault of the specifiers stays for every declarator
    // of the declaration, a fault of one declarator only for that one.
    static constexpr std::uint32_t specifierError = 0x2;
    static constexpr std::uint32_t declaratorError = 0x1;

    struct InitLevel {
        TypeNode* object = nullptr;      // the aggregate (or scalar) this level fills
        TypeNode* element = nullptr;     // type of the element the next value fills
        MemberRecord* member = nullptr;  // struct or union cursor
        std::uint32_t size = 0;          // bytes of the object, 0 when not known yet
        std::uint32_t count = 0;         // bytes initialised so far
        bool implied = false;
        bool bracedScalar = false;
        int values = 0;
        // The values of a run of bit fields, written as bytes once the run is complete.
        std::vector<std::uint8_t> bits;
        std::uint32_t bitsBase = 0;
    };

    // Reporting.
    void report(int number, std::string_view arg1 = {}, std::string_view arg2 = {});
    void fail(SemValue& d);

    // Types.
    TypeNode* newType(std::uint32_t kind, std::uint32_t size, std::uint32_t qualifiers = 0);
    TypeNode* buildFullChain(SemValue& d);
    static TypeNode* lastElement(TypeNode* chain);
    static TypeNode* lastFunctionElement(TypeNode* chain);
    static bool isFunction(const TypeNode* t) { return t && t->kind == tkind::function; }
    static bool isPointer(const TypeNode* t);
    static bool isAggregate(const TypeNode* t);
    static bool isIntegral(const TypeNode* t);
    static bool isFloating(const TypeNode* t);
    static MemberRecord* membersOf(const TypeNode* t);
    TypeNode* intType();
    // The parameter at `position` of an earlier prototype of `function`, or null.
    static const MemberRecord* prototypeParameter(const Symbol* function, int position);
    void resetDeclarator(SemValue& d);
    std::string declaredName(const SemValue& d) const;

    // Declarations.
    std::uint32_t currentLine() const { return line_ ? line_() : 0; }
    Symbol* declareName(SemValue& d, int mode, bool local);
    void enterFailed(SemValue& d);
    bool redeclare(SemValue& d, Symbol* e, TypeNode*& chain, bool isFunction, int segment);
    void mergeFunction(SemValue& d, Symbol* e, TypeNode* chain, int mode);
    void beginInitialiser(SemValue& d, Symbol* s, bool local);
    int dataSegmentOf(const TypeNode* chain) const;
    void allocateFrame(Symbol* s, bool release);
    void checkSymbolAtScopeEnd(Symbol* s);
    // A block-scope extern of a file-scope object that a local hides.
    Symbol* fileObjectInBlock(SemValue& d, Symbol* file, TypeNode*& chain, int seg);
    void endFunction();
    void closeScopeSymbols(bool functionScope);
    SemValue* functionRecord();

    // Tags.
    void closeBitUnit(SemValue& structRecord);

    // Initialisers.
    void openLevel(bool implied);
    void closeLevel();
    void advanceElement(InitLevel& level);
    bool levelFull(const InitLevel& level) const;
    std::uint32_t elementSize(const InitLevel& level) const;
    void placeBitField(InitLevel& level, const MemberRecord& field, std::int32_t value);
    void flushBitFields(InitLevel& level);

    // Statements.
    SemValue& pushControl(std::uint32_t kind);
    SemValue* findControl(std::initializer_list<std::uint32_t> kinds, bool skipOthers);
    void place(int label);
    void placeWithin(const SemValue& control, int label);
    void jumpTo(int label);
    void setReachable(bool on);
    bool takeCondition(SemValue& control, int falseLabel, bool& constant, bool& value,
                       const char* statement);
    void checkAsmBeforeStatement();
    // The control record of `kind` that a statement's closing action ends, or null.
    SemValue* closingControl(std::uint32_t kind);
    void placeLoopExit(const SemValue& control);
    Symbol* labelSymbol(const std::string& name);
    void noteLine();

    // Expressions.
    SemValue& pushOperand(std::uint32_t state, TypeNode* type);
    bool isConstant(const SemValue& v) const {
        return v.kind == valuekind::expression && v.specifiers == operand::constant;
    }
    // A value that needs code: not a constant, or a constant got by a store ("x = 1").
    bool hasCode(const SemValue& v) const { return !isConstant(v) || v.memberCursor != 0; }
    // A constant as the value of type `to` (a float's single-precision bits for a floating type).
    std::int32_t convertConstant(const SemValue& v, const TypeNode* to) const;
    // A constant's value as a float: its own, or its integer converted as signed or unsigned.
    static float floatValue(const SemValue& v);
    SemValue* topExpression();
    // The constant on top of the value stack lies in a type name within an enclosing
    // expression that is still being built.
    bool insideExpression();
    // The back end's tree follows the records, except in a constant line.
    void treeLeaf(const SemValue& v) {
        if (constantLines_ == 0) code_.leafFor(v);
    }
    void treeOperation(int code) {
        if (constantLines_ == 0) code_.operation(code);
    }
    // Folds into `a` a unary or binary operation whose operands include a floating constant;
    // false when it does not apply.
    bool foldFloating(int code, SemValue& a, const SemValue* b);
    // A string literal, or the address of a named object or of one of its elements.
    static bool isAddressConstant(const SemValue& v);
    bool constantTruth(const SemValue& v) const;
    void dropExpression();
    // Names used in the expression just finished that nothing declares: 400, once each.
    void reportUndefined();

    SymbolTable& symbols_;
    TypeTable& types_;
    DiagnosticSink& sink_;
    CodeGenerator& code_;
    SemanticOptions options_;

    // Declaration state.
    int phase_ = phase::outside;
    int inFunction_ = 0;
    int functionRecordIndex_ = -1;
    int functionLevel_ = 1;  // scope level of the parameters and labels
    Symbol* functionSymbol_ = nullptr;
    TypeNode* functionType_ = nullptr;
    TypeNode* returnType_ = nullptr;
    std::string functionName_;
    std::uint32_t functionLine_ = 0;
    std::uint32_t frameSize_ = 0;
    std::uint32_t largestFrame_ = 0;
    bool returnedValue_ = false;
    bool returnedVoid_ = false;
    bool functionFailed_ = false;
    std::vector<int> blockRecords_;     // value-stack indexes of open block control records
    int krFunctionIndex_ = -1;          // function record of an old-style head
    std::deque<Symbol> placeholders_;   // symbols of function declarators without a declaration
    std::deque<Symbol> temporaries_;    // frame temporaries of the current function
    std::uint32_t temporaryBytes_ = 0;  // taken by the expression being generated
    std::function<std::uint32_t()> line_;
    LiteralSource literalSource_;

    // Struct layout.
    int bitsUsed_ = 0;
    bool roundWarned_ = false;
    std::vector<int> bitStack_;  // bit units of the structs around a nested definition
    bool bodyClosed_ = false;    // the specifier just read had a body

    // Initialisers.
    std::vector<InitLevel> levels_;
    Symbol* initSymbol_ = nullptr;
    SemValue* initRecord_ = nullptr;
    bool partialWarned_ = false;
    bool tooManyWarned_ = false;
    bool initFailed_ = false;
    bool initZeroOnly_ = true;
    bool initData_ = false;  // values become data (file scope and static locals)
    bool initStarted_ = false;
    int initSegment_ = -1;
    bool initLocalAggregate_ = false;
    bool initBraces_ = false;
    Symbol* initHidden_ = nullptr;
    std::vector<Symbol*> undefinedInExpression_;
    std::unordered_set<Symbol*> reportedUndefined_;

    // Statements.
    int lastStatement_ = 0;
    bool reachable_ = true;
    bool asmPending_ = false;
    bool lastWasAssignment_ = false;
    std::uint32_t lastLineNoted_ = 0;
    int constantLines_ = 0;
    int expressionFloor_ =
        -1;  // records at or below belong to the parse a constant line interrupted
    // Per open && or || chain and conditional operator: whether the operand being read is never
    // evaluated (the chain is decided, the arm is not chosen), so folding it reports nothing.
    struct OperandScope {
        bool unevaluated = false;
        int condition = 0;  // of a conditional: 1 constant true, -1 constant false, else 0
    };
    std::vector<OperandScope> operandScopes_;
    bool inUnevaluatedOperand() const {
        return std::any_of(operandScopes_.begin(), operandScopes_.end(),
                           [](const OperandScope& s) { return s.unevaluated; });
    }
    struct InterruptedState {
        bool lastWasAssignment;
        int expressionFloor;
        std::vector<Symbol*> undefined;
        std::vector<OperandScope> operandScopes;
    };
    std::vector<InterruptedState> interrupted_;
    std::deque<std::vector<CaseEntry>> caseLists_;
    std::deque<SemValue> savedSteps_;
};

}  // namespace pelcor
