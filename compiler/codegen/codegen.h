// The code generator for Rabbit 2000/3000 targets. Grammar actions build one expression tree per
// full expression; genTree folds and walks it, pushing operand descriptors on the generator's
// value stack and running the operation generators, which emit instructions through the
// assembler-text output. Registers are handed out by the allocator below; comparisons leave
// their outcome in the flags until a consumer branches on it or turns it into 0 or 1.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/operand.h"
#include "compiler/output/asm_output.h"
#include "compiler/model/diagnostic_sink.h"
#include "compiler/model/symbol_table.h"

namespace pelcor::cg {

struct CodegenOptions {
    bool speed = false;             // -OS: inline 32-bit work and far byte stores
    bool far32 = false;             // -O3: 32-bit far addresses
    bool frameViaHl = false;        // -OZ: 4-byte frame accesses through HL
    bool inlineFrame = false;       // -OF: no fent
    bool keepFramePointer = false;  // -OX
    bool stackCheck = false;        // -OK
    bool farPointers = false;       // -OP: unprototyped near pointers passed far
    bool farFunctions = false;      // functions are far by default
    bool plainCharUnsigned = true;  // plain char is "c" unless -OC
    bool warnTruncate = false;      // -OW
    bool syntaxOnly = false;        // -Z
    int rstEachLine = -1;           // -CT#
    int rstEachFunction = -1;       // -CTF#
};

// Parses the text after "-C" of -CT# and -CTF#; false when the vector is refused. Vectors the
// processor lacks (0, 8 and 30h) are refused as well, so no "rst" reaches the assembler that it
// cannot encode.
// Type kinds the generators switch on.
inline bool isFloatingKind(std::uint32_t k) {
    return k == tkind::floatType || k == tkind::doubleType || k == tkind::longDouble;
}
inline bool isCharacterKind(std::uint32_t k) {
    return k == tkind::schar || k == tkind::uchar || k == tkind::enumByte;
}
inline bool isPointerLikeKind(std::uint32_t k) {
    return k == tkind::nearPointer || k == tkind::literal || k == tkind::array ||
           k == tkind::farPointer || k == tkind::farLiteral;
}
inline bool isAggregateKind(std::uint32_t k) {
    return k == tkind::structType || k == tkind::unionType;
}
inline bool isSignedKind(std::uint32_t k) {
    return k == tkind::schar || k == tkind::sint || k == tkind::slong || k == tkind::sshort ||
           k == tkind::enumType;
}

const char* reg8(int slot);
int arithmeticRank(std::uint32_t kind);
const char* reg16(int slot);

bool parseRstOption(const std::string& text, int& vector, bool& eachFunction);

// One case of a switch, ascending by value.
struct SwitchCase {
    std::int32_t value;
    int label;
};

// Frame facts of the function being compiled.
struct FunctionFrame {
    Symbol* symbol = nullptr;
    bool interrupt = false;
    bool noAlternates = false;
    bool far = false;
    bool hasParameters = false;
    std::uint32_t localsSize = 0;
    int frameLabel = 0;     // L1: the locals size
    int argumentLabel = 0;  // L2: the argument offset
};

class CodeGen {
public:
    CodeGen(DiagnosticSink& sink, TypeTable& types, SymbolTable& symbols, AsmOutput& out,
            CodegenOptions options = {});

    CodegenOptions options;
    // Called for every source line that starts code (the line record); may be empty.
    std::function<void(std::uint32_t line)> lineRecord;
    // Set while a local's initialiser is stored: a const local may take it.
    bool initialising = false;
    std::function<std::uint32_t()> currentLine;
    // The target's macros at the start of compilation.
    std::function<void(const char* name, const char* text, bool builtIn)> defineMacro;
    std::function<bool(const char* name)> macroDefined;
    bool inPreprocessorCondition = false;
    // A frame temporary of the given size for a structure result (the declaration code owns
    // the frame layout).
    std::function<Symbol*(std::uint32_t size)> frameTemporary;
    // Called when a full expression's code is done: its temporaries are free again.
    std::function<void()> releaseFrameTemporaries;
    // The target's debug records at the start of compilation: (record kind, a, b).
    std::function<void(int kind, int a, int b)> targetDebugRecord;

    // ---- leaf makers and tree operations ----
    ExprNode* newLeaf();
    void identifierLeaf(int mode, const std::string& name);
    void symbolLeaf(Symbol* symbol);
    void registerLeaf(int index);
    void argumentLeaf(int n);
    void zeroLeaf();
    void typeLeaf(TypeNode* type);
    void constantLeaf(std::int32_t value, std::uint32_t kind);
    void floatLeaf(float value, std::uint32_t kind = tkind::floatType);
    // wide: the elements are wchar_t (unsigned int), two bytes each.
    void stringLeaf(const std::string& bytesWithNul, bool far = false, bool wide = false);
    void saveOp(int operation);
    // Generates the tree on the tree stack; the result stays on the value stack.
    void genTree(int kind);
    void endExpression(bool clear);
    // Returns 391 when the tree is not constant.
    int constExpression(std::int32_t& value);
    Operand& result() { return top(); }
    int treeDepth() const { return static_cast<int>(trees_.size()); }
    // Switches code emission off or back on (the switches nest). Code that is not written
    // still runs the generators, whose register bookkeeping is undone when emission resumes.
    void setEmission(bool on);
    // Exchanges the two newest trees (a destination made after its value).
    void swapTopTrees() {
        if (trees_.size() >= 2) std::swap(trees_[trees_.size() - 1], trees_[trees_.size() - 2]);
    }
    int nodeCount() const { return static_cast<int>(nodes_.size()); }
    // Makes the newest leaf again from its symbol, which the actions retyped after the leaf was
    // made (a call of an undeclared function).
    void refreshSymbolLeaf() {
        if (trees_.empty() || trees_.back()->operation != op::leaf || trees_.back()->left) return;
        Symbol* s = trees_.back()->operand.symbol;
        if (!s) return;
        trees_.pop_back();
        symbolLeaf(s);
    }
    // Forgets the newest tree (a constant resolved inside an expression still being built).
    void dropNewestTree() {
        if (!trees_.empty()) trees_.pop_back();
    }
    // Forgets every tree below the newest (trees whose values were resolved without code).
    void dropOlderTrees() {
        if (trees_.size() > 1) trees_.erase(trees_.begin(), trees_.end() - 1);
    }
    // The step of a "for": detached after parsing, generated after the body.
    std::vector<ExprNode> detachTree();
    void generateSavedTree(const std::vector<ExprNode>& saved);
    void noteSourceLine(std::uint32_t line);
    void asmInExpression();

    // ---- statements ----
    void branchOn(Operand& operand, bool jumpIfTrue, int label);
    // Generates the tree for a branch to `label` when the condition is false.
    void branchIfFalse(int label);
    void jump(int label);
    void placeLabel(int label);
    void genSwitch(std::vector<SwitchCase> cases, std::uint32_t size, int defaultLabel);
    void genIntrinsic(int code);
    // The tree's value as the function's result (A, HL, BCDE or a structure copy).
    void storeReturnValue(const TypeNode* returnType);

    // ---- target hook ----
    void targetStart();
    void functionEntry(Symbol* function);
    // Returns true when the function needed no frame.
    bool functionEnd(std::uint32_t localsSize);
    void runtimeCall(const std::string& routine);
    void rstInsertion();
    const FunctionFrame& frame() const { return frame_; }
    int trackedDepth() const { return depth_; }
    int argumentBase() const { return argumentBase_; }

    // ---- register allocator ----
    int allocReg(int size, Operand* owner);
    void useReg(int slot, Operand* owner, int size);
    void freeReg(int slot, int size);
    void exchangeRegs(int a, int b, int size);
    void copyReg(int from, int to, int size);
    void markInUse(int slot, int size, Operand* owner);
    void deallocReg(int slot, int size);
    void assignReg(int slot, int size, Operand* owner);
    void fixReg(int slot, int size);
    bool regAvailable(int slot, int size) const;
    int firstFreePair() const;
    void resetRegs();
    void releaseFixedRegs();
    void saveRegistersForCall();
    // Pushes every live value but one: code that branches starts each path with free registers.
    void spillLiveExcept(Operand* keep, Operand* alsoKeep = nullptr);
    void pushOperandRegs(Operand* owner);
    void popOperandRegs(Operand* owner);
    void emitPushPop(bool push, int slot);
    void freeForResult(int size);
    Operand* oldestInPairs(const Operand* except) const;
    bool wantedLater(const Operand* a, const Operand* b) const;
    void moveToAccumulator(Operand* owner);
    void asmSaveReg(int slot);
    void asmRestoreRegs();
    int slotState(int slot) const { return slots_[slot].state; }
    Operand* slotOwner(int slot) const { return slots_[slot].owner; }

    // ---- queries ----
    static const TypeNode* stripType(const TypeNode* t);
    static std::uint32_t kindOf(const TypeNode* t);
    std::uint32_t sizeOfType(const TypeNode* t) const;
    std::uint32_t checkedTypeSize(const TypeNode* t);
    void operandSize(Operand& o);
    static int constKind(const Operand& o);
    static bool constEquals(const Operand& o, std::int32_t v);
    static bool isFarObject(const Operand& o);
    static bool isSignedType(const Operand& o);
    static int bitList(int* buffer, std::uint32_t mask);
    static int powerOfTwo(std::uint32_t v);
    static void dropDerefs(Operand& o);
    static void pushDeref(Operand& o, std::uint8_t size);
    void popDeref(Operand& o);
    // Performs the oldest pending dereference: the pointer is loaded and the operand is then
    // addressed through it.
    void performDeref(Operand& o);
    // The address of a structure or union into a register.
    void loadAggregateAddress(Operand& o);

    // ---- loads, stores, conversions ----
    int loadValue(Operand& o, int flag = 0);
    void loadOperand(Operand& o);
    int store(Operand& destination, Operand& value, bool load);
    // The value of a bit field out of its unit, and a store into the unit's other bits.
    void extractBitField(Operand& o);
    int storeBitField(Operand& destination, Operand& value);
    bool convertTo(Operand& o, const Operand& target, bool explicitCast, bool argument,
                   int number = 0, const std::string& name = {});
    void convertBoth(Operand& a, Operand& b, bool argument);
    bool convertToBasic(Operand& o, std::uint32_t kind, std::uint32_t size, bool argument,
                        int number = 0, const std::string& name = {});
    void emitConversion(int code, Operand& o);
    void materialiseCondition(Operand& o);
    void pushIntConst(std::int64_t value, bool isUnsigned, int size);
    TypeNode* basicType(std::uint32_t kind);
    TypeNode* pointerTo(TypeNode* element, bool far);

    // The value stack of the walker.
    Operand& push();
    Operand& pop();
    Operand& top(int below = 0);
    int stackDepth() const { return top_ + 1; }

private:
    friend struct Walker;
    struct Slot {
        int state = 0;
        Operand* owner = nullptr;
    };
    // Locals of a generator function own registers while it runs: when the guard goes, no slot
    // names them any more (a store refused after an error, or one that takes the result's
    // register elsewhere, leaves them owners).
    class LocalOwners {
    public:
        LocalOwners(CodeGen& g, std::initializer_list<const Operand*> owners)
            : g_(g), owners_(owners) {}
        ~LocalOwners() {
            for (const Operand* o : owners_) g_.forgetOwner(o);
        }
        LocalOwners(const LocalOwners&) = delete;
        LocalOwners& operator=(const LocalOwners&) = delete;

    private:
        CodeGen& g_;
        std::vector<const Operand*> owners_;
    };
    void forgetOwner(const Operand* o);
    struct AccessRecord {
        int code = 0;
        int mode = 0;
        std::uint32_t size = 0;
        std::int32_t offset = 0;
        int reg = 0;
        std::uint32_t value = 0, value2 = 0;
    };
    struct LogicLevel {
        int label = 0;
        int known = 2;  // 0 known false, 1 known true, 2 not known
    };

    // Records a register as the owner's; nothing while no code is written.
    void takeSlot(int slot, Operand* owner) {
        if (!emitting()) return;
        slots_[slot] = {2, owner};
        stampAge(owner);
    }
    // A value's age is when it first came into a register: the allocator pushes the oldest.
    void stampAge(Operand* owner) {
        if (owner && owner->liveSince == 0) owner->liveSince = ++allocations_;
    }

    // emission
    void ins(const std::string& text);
    void jumpTo(int label, int condition);
    void place(int label);
    bool emitting() const;
    std::string ref(int label) const;
    void report(int number, const std::string& a = {}, const std::string& b = {});
    void internal(const char* text);

    // tree
    int arity(int operation) const;
    int treeWeight(const ExprNode* n) const;
    void foldTree(ExprNode* n, int& count);
    void walkTree(ExprNode* n);
    bool isConstLeaf(const ExprNode* n) const;
    bool negatesInItsType(const Operand& c) const;
    bool hasSideEffects(const ExprNode* n) const;
    bool isCharTree(const ExprNode* n) const;
    void swapOperands(Operand& a, Operand& b);
    void resolvePending();
    void leafToStack(ExprNode* n);

    // operators
    void genBinary(int operation);
    void genUnary(int operation);
    void genAssign(int operation);
    void genCompare(int operation, Operand& l, Operand& r);
    void genArith(int operation, Operand& l, Operand& r);
    void genMember(int operation, Operand& l, Operand& r);
    void genIo(int operation, Operand& l, Operand& r);
    void genPostfix(int operation, Operand& o);
    bool foldConstants(int operation, Operand& l, Operand& r);
    bool typeCheckIntegral(Operand& l, Operand& r);
    bool isQuestionableCompare(const Operand& variable, const Operand& constant, int operation);
    void setResultState(Operand& o);
    void functionToPointer(Operand& o, bool warn);
    void placeLiteral(Operand& o, bool far);

    // access records and the target
    int conversionCode(const Operand& o, const TypeNode* target, bool explicitCast, bool argument,
                       int& diagnostic, bool& markStruct);
    void emitLoad(AccessRecord& r, Operand& o);
    void emitStore(AccessRecord& r, Operand& destination, Operand& value);
    void emitFrameLoad(AccessRecord& r, Operand& o, int slot);
    void emitFarLoadByte(Operand& o);
    void emitFarStoreByte();
    void emitIntermediate(AccessRecord& r, Operand& o);
    void emitRegCopy(int from, int to, int size);
    void emitRegExchange(int a, int b, int size);
    void branchOnCondition(bool jumpIfTrue, std::uint32_t condition, int label);
    bool frameDisplacement(const Operand& o, int size, int& displacement, bool& parameter);
    std::string memoryText(const Operand& o, std::int32_t extra, bool bare) const;
    std::string symbolName(const Operand& o) const;
    void loadFarAddressOfStatic(const Operand& o);
    void loadConstFarAddress(std::uint32_t address);
    void loadLocalAddress(Operand& o, bool far);
    void testValue(Operand& o);

    // Rabbit operators
    void prepareOperands(Operand& l, Operand& r, bool loadRight, bool forMultiply,
                         bool shift = false);
    void placeOperands(Operand& l, Operand& r, int leftSlot, int rightSlot, bool commutative);
    int typeGroup(const Operand& o);
    void genAdd(Operand& l, Operand& r);
    void genSub(Operand& l, Operand& r);
    void genMul(Operand& l, Operand& r);
    void genDivMod(Operand& l, Operand& r, bool modulo);
    void genBitwise(int operation, Operand& l, Operand& r);
    void genShift(bool left, Operand& l, Operand& r);
    void genEquality(int operation, Operand& l, Operand& r);
    void genRelational(int operation, Operand& l, Operand& r);
    void genNot(Operand& o);
    void genNeg(Operand& o);
    void emitCall(Operand& callee, CallRecord* call);
    void genInput(Operand& port, bool external);
    void genOutput(Operand& port, Operand& value, bool external);
    void longBinary(Operand& l, Operand& r, const char* plain, const char* reversed);
    void raiseStackedOperand(const Operand& l, const Operand& r);
    void finishLongResult(Operand& l, Operand& r);

    // conditions and calls
    void genLogic(int operation, Operand& o);
    void genLogicalNot(Operand& o);
    void genQuestion(Operand& c);
    void genColon(Operand& c, Operand& t);
    void genConditional(Operand& c, Operand& t, Operand& f);
    void callStart(Operand& designator);
    void callArgument(Operand& argument, int number);
    void callEnd(Operand& designator);
    CallRecord* newCallRecord(Operand& designator);

    DiagnosticSink& sink_;
    TypeTable& types_;
    SymbolTable& symbols_;
    AsmOutput& out_;

    std::deque<ExprNode> nodes_;
    std::vector<ExprNode*> trees_;
    std::deque<Operand> stack_;
    int top_ = -1;
    int walkDepth_ = 0;
    int walkKind_ = 0;
    const ExprNode* lvalueNode_ = nullptr;  // the destination being walked: a bit field stays whole
    bool charPromotion_ = false;
    bool inMultiply_ = false;
    Operand* pending_ = nullptr;
    bool undefinedInConst_ = false;
    std::uint32_t lastLine_ = 0;

    Slot slots_[9];
    Slot emittedSlots_[9];  // the table when emission was switched off
    Operand* emittedLastAllocated_ = nullptr;
    Operand* lastAllocated_ = nullptr;
    std::uint32_t allocations_ = 0;  // counts first allocations, for Operand::liveSince
    int preferSlot_ = 0, preferSize_ = 0;
    std::int16_t depth_ = 0;
    Operand* asmSaved_[9] = {};
    int asmOrder_[9] = {};
    int asmCounter_ = 0;

    std::vector<LogicLevel> logic_;
    std::vector<int> questionLabels_;
    std::vector<int> questionConst_;
    CallRecord* calls_ = nullptr;
    std::deque<CallRecord> callPool_;

    FunctionFrame frame_;
    int argumentBase_ = 2;
    Symbol resultAddress_;  // the hidden first parameter of a function returning a structure
    std::string rstText_;
    std::vector<std::unique_ptr<std::string>> keep_;
};

}  // namespace pelcor::cg
