// What the declaration and statement actions ask of the back end: labels and jumps, code for
// expressions and conditions, function frames, storage and initialiser data. The back end
// implements this interface; a pipeline without one (-P, or a test that takes the back end out)
// gets MissingCodeGenerator, which ends the file with an internal error at the first request that
// needs code, so nothing compiles to a silent success.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "compiler/model/diagnostic_sink.h"
#include "compiler/model/symbol_table.h"
#include "compiler/parser/value_stack.h"

namespace pelcor {

// Logical segments of the output.
namespace segment {
constexpr int code = 0;
constexpr int farCode = 1;
constexpr int literals = 2;
constexpr int constData = 3;
constexpr int farConst = 4;
constexpr int data = 5;     // initialised near data
constexpr int farData = 6;  // initialised far data
constexpr int bss = 7;      // uninitialised near data
constexpr int farBss = 8;
constexpr int zeroed = 9;  // data initialised only with zeros
const char* name(int number);
}  // namespace segment

// One case of a switch, in ascending order of value.
struct CaseEntry {
    std::int32_t value;
    int label;
};

// Debug records the declarations and statements ask for; the writer decides which of them the
// options want.
enum class DebugRecord {
    functionBegin,  // symbol, first line of the declarator, current line
    functionEnd,    // symbol, line of the closing brace
    blockBegin,     // start label, end label
    blockEnd,
    local,        // symbol (frame offset in the symbol)
    parameter,    // symbol
    global,       // symbol
    staticLocal,  // symbol
    sourceLine,   // line
};

// How genTree uses the value of an expression.
namespace valueuse {
constexpr int value = 1;
constexpr int condition = 5;
constexpr int discarded = 7;
}  // namespace valueuse

// The declarations own the frame layout. The back end asks them for places of the temporaries
// one full expression needs (structure results of calls) and gives them all back when the
// expression's code is done, so later expressions reuse the bytes.
class FrameTemporaries {
public:
    virtual ~FrameTemporaries() = default;
    virtual Symbol* takeFrameTemporary(std::uint32_t size) = 0;
    virtual void releaseFrameTemporaries() = 0;
};

class CodeGenerator {
public:
    virtual ~CodeGenerator() = default;
    // #pragma OPTION changed the -O letters: what is generated from here on reads them again.
    // Asked between functions only, so that a function is made with one set of options.
    virtual void optionsChanged() {}

    // Where frame temporaries come from; a back end that needs none ignores it.
    virtual void useFrameTemporaries(FrameTemporaries*) {}

    // Labels come from the output's counter; placing one makes the code reachable again when
    // a jump written so far goes to it.
    virtual int newLabel() = 0;
    virtual void placeLabel(int label) = 0;
    virtual void jump(int label) = 0;
    virtual bool jumpedTo(int) const { return false; }
    // Emission of instructions on or off (unreachable code is dropped).
    virtual void setReachable(bool reachable) = 0;

    // An expression that is not a compile-time constant: evaluated for its value, for its
    // side effects, or for a branch to `label` when it is false.
    virtual void evaluate(SemValue& value, int use) = 0;
    virtual void branchIfFalse(SemValue& condition, int label) = 0;
    // The step expression of a "for", kept by forStep and generated after the loop body.
    virtual void generateSaved(SemValue& expression) = 0;
    // The value of a return statement stored to the return place.
    virtual void storeReturnValue(SemValue& value, const TypeNode* returnType) = 0;
    // A local initialiser becomes an assignment to the variable; false when the expression
    // tree does not hold the value to assign.
    virtual bool assignInitialiser(Symbol* variable, SemValue& value) = 0;
    // A local aggregate with an initialiser is copied from its hidden static twin.
    virtual void copyFromHidden(Symbol* local, Symbol* hidden) = 0;
    // The dispatch code of a switch; the optimiser is told that the labels are complete.
    virtual void switchDispatch(const std::vector<CaseEntry>& cases, std::uint32_t valueSize,
                                int defaultLabel) = 0;
    virtual void labelComplete(int label) = 0;
    virtual void intrinsic(int code) = 0;

    // Function frames.
    virtual void beginFunction(Symbol* function, int alignment) = 0;
    virtual void prologue(Symbol* function) = 0;
    virtual void epilogue(Symbol* function, std::uint32_t frameSize) = 0;

    // Storage and data. A static local's assembler name comes from its label.
    virtual std::string staticLabelName(int label) = 0;
    virtual void reserveStorage(Symbol* symbol, int segment) = 0;
    virtual void declareExternal(Symbol* symbol) = 0;
    virtual void nearCallStub(Symbol* function, bool external) = 0;
    virtual void beginData(Symbol* symbol, int segment) = 0;
    // One initialiser value of `size` bytes for an element of type `element`.
    virtual void dataItem(const SemValue& value, const TypeNode* element, std::uint32_t size) = 0;
    // A string literal filling a char array of `size` bytes.
    virtual void dataString(const std::string& bytes, std::uint32_t size) = 0;
    // Pads an aggregate level to its size.
    virtual void dataPad(std::uint32_t written, std::uint32_t size) = 0;
    // The bytes of a file (#pragma init_file) filling a char array of `size` bytes.
    virtual void dataFromFile(std::istream& bytes, std::uint32_t size) = 0;
    virtual void endData(Symbol* symbol) = 0;
    // A file the output depends on that opens no scope (#pragma init_file): its full name and
    // its DOS stamp.
    virtual void fileDependency(const std::string& fullName, std::uint32_t stamp) = 0;

    virtual void debugRecord(DebugRecord kind, Symbol* symbol, std::uint32_t first = 0,
                             std::uint32_t second = 0) = 0;

    // The back end's own expression tree, built alongside the actions' records: every leaf
    // record pushed, every operation, a constant expression the actions resolved themselves,
    // and the step of a "for" kept for after the body. A back end without trees ignores them.
    virtual void leafFor(const SemValue&) {}
    virtual void operation(int) {}
    virtual void discardTree() {}
    // A constant expression inside an expression that is still being built (the array size of
    // a type name in a cast or sizeof): only its own tree goes, the enclosing one stays.
    virtual void discardNestedTree() {}
    // The trees of an initialiser whose values became data: they are never generated, and a
    // file of many initialised objects must not keep their nodes.
    virtual void discardDataTrees() {}
    virtual void saveStep() {}
    // A kept step that is not generated (no code, or the loop's end cannot be reached).
    virtual void dropSavedStep() {}
};

// The code generator of a pipeline without a back end: labels are counted, everything that
// needs code or data reports internal error 2000 once and stops the file.
class MissingCodeGenerator : public CodeGenerator {
public:
    explicit MissingCodeGenerator(DiagnosticSink& sink) : sink_(sink) {}

    int newLabel() override { return ++labels_; }
    void placeLabel(int) override {}
    void jump(int) override {}
    void setReachable(bool) override {}
    void evaluate(SemValue&, int) override { missing(); }
    void branchIfFalse(SemValue&, int) override { missing(); }
    void generateSaved(SemValue&) override { missing(); }
    void storeReturnValue(SemValue&, const TypeNode*) override { missing(); }
    bool assignInitialiser(Symbol*, SemValue&) override {
        missing();
        return true;
    }
    void copyFromHidden(Symbol*, Symbol*) override { missing(); }
    void switchDispatch(const std::vector<CaseEntry>&, std::uint32_t, int) override { missing(); }
    void labelComplete(int) override {}
    void intrinsic(int) override { missing(); }
    void beginFunction(Symbol*, int) override { missing(); }
    void prologue(Symbol*) override { missing(); }
    void epilogue(Symbol*, std::uint32_t) override { missing(); }
    std::string staticLabelName(int label) override { return "L" + std::to_string(label); }
    void reserveStorage(Symbol*, int) override { missing(); }
    void declareExternal(Symbol*) override { missing(); }
    void nearCallStub(Symbol*, bool) override { missing(); }
    void beginData(Symbol*, int) override { missing(); }
    void dataItem(const SemValue&, const TypeNode*, std::uint32_t) override { missing(); }
    void dataString(const std::string&, std::uint32_t) override { missing(); }
    void dataPad(std::uint32_t, std::uint32_t) override { missing(); }
    void dataFromFile(std::istream&, std::uint32_t) override { missing(); }
    void endData(Symbol*) override { missing(); }
    void fileDependency(const std::string&, std::uint32_t) override {}
    void debugRecord(DebugRecord, Symbol*, std::uint32_t, std::uint32_t) override {}

private:
    void missing();

    DiagnosticSink& sink_;
    int labels_ = 0;
    bool reported_ = false;
};

}  // namespace pelcor
