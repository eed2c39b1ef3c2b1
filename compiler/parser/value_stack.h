// The stack of semantic records through which the grammar actions talk to each other. It grows
// in blocks of 32 records that stay in place, so a record's address never changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/model/diagnostic_sink.h"

namespace pelcor {

struct Symbol;
struct TypeNode;

namespace valuekind {
constexpr std::uint32_t expression = 1;
constexpr std::uint32_t declaration = 2;
constexpr std::uint32_t bracedScalar = 3;
constexpr std::uint32_t control = 4;
constexpr std::uint32_t call = 8;
}  // namespace valuekind

// One record; its fields are read according to its kind (declaration, statement control,
// expression operand, ...). Fields that two kinds use for different things are named for the
// declaration use; the statement actions use the aliases noted beside them.
struct SemValue {
    std::uint32_t error = 0;
    std::uint32_t size = 0;
    std::uint32_t baseCode = 0;
    TypeNode* derived = nullptr;  // control: type of the controlling expression
    TypeNode* full = nullptr;
    // Operand of an expression record: the value of a constant expression.
    std::int32_t constant = 0;
    float floating = 0;  // the value of a floating constant
    std::uint32_t jumpLabel = 0;
    Symbol* function = nullptr;
    std::uint32_t kind = 0;
    std::uint32_t specifiers = 0;         // control: statement kind
    std::uint32_t qualifiers = 0;         // control: first label
    std::uint32_t pointerQualifiers = 0;  // control: second label
    std::uint32_t storage = 0;            // control: third label
    std::uint32_t memberCursor = 0;       // control: fourth label
    Symbol* symbol = nullptr;
    std::uint32_t runningOffset = 0;
    std::uint32_t elementCount = 0;
    std::uint8_t parameterCount = 0;
    void* caseList = nullptr;  // control: the case list
    Symbol* tag = nullptr;     // control: saved code of a for step (see forStep)
    Symbol* typedefSymbol = nullptr;
    std::uint8_t conditionFlag = 0;  // control
    std::uint8_t reachable = 0;      // control
    std::string name;
    bool hasName = false;
    // An element of a string literal at a constant index ("text"[1]): name, elementCount and
    // constant are the literal's, full its type; its address is an address constant.
    bool literalElement = false;
    // An object at a fixed address ("((struct s *)0)->m"): `constant` holds its address.
    bool fixedAddress = false;

    void clear() { *this = SemValue(); }
};

class ValueStack {
public:
    static constexpr int blockSize = 32;
    static constexpr int maxBlocks = 31;
    static constexpr int capacity = blockSize * maxBlocks;

    explicit ValueStack(DiagnosticSink& sink) : sink_(sink) {}

    void resetValueStack();
    // The new top, with whatever the record held before (not cleared).
    SemValue& pushValue();
    SemValue& topValue();
    // The popped record stays readable until the next push.
    SemValue& popValue();
    // One record further down from the walking cursor.
    SemValue* belowValue();

    int topIndex() const { return top_; }
    // Puts the top back where it was (the parser saves it around a constant line).
    void setTopIndex(int top) { top_ = top; }
    int blocksHeld() const { return blocks_held_; }

private:
    SemValue& at(int index);

    DiagnosticSink& sink_;
    std::array<std::unique_ptr<SemValue[]>, maxBlocks> blocks_;
    int blocks_held_ = 0;
    int top_ = -1;
    int cursor_ = -1;
};

// Pushes a cleared declaration record.
SemValue& pushDeclaration(ValueStack& values);

}  // namespace pelcor
