/*
 * Hands out semantic records from blocks made on first use, answering a full or empty stack with a
 * message and a usable record.
 */
#include "compiler/parser/value_stack.h"

namespace pelcor {

void ValueStack::resetValueStack() {
    for (auto& block : blocks_) block.reset();
    blocks_held_ = 0;
    top_ = -1;
    cursor_ = -1;
}

SemValue& ValueStack::at(int index) {
    // Index 70 is slot 6 of block 2; blocks up to 2 are made first if not yet held.
    int block = index / blockSize;
    while (blocks_held_ <= block) blocks_[blocks_held_++] = std::make_unique<SemValue[]>(blockSize);
    return blocks_[block][index % blockSize];
}

SemValue& ValueStack::pushValue() {
    if (top_ + 1 >= capacity) {
        // At 992 records the current top is handed out again, so its contents get overwritten.
        sink_.report(msg::stackFlow, "over");
        return at(top_);
    }
    return at(++top_);
}

SemValue& ValueStack::topValue() {
    if (top_ < 0) {
        sink_.report(msg::stackFlow, "under");
        top_ = 0;
    }
    // belowValue walks down from here; pushes and pops leave the cursor alone.
    cursor_ = top_;
    return at(top_);
}

SemValue& ValueStack::popValue() {
    if (top_ < 0) {
        sink_.report(msg::stackFlow, "under");
        top_ = 0;
        return at(0);
    }
    return at(top_--);
}

SemValue* ValueStack::belowValue() {
    if (cursor_ <= 0) return nullptr;
    return &at(--cursor_);
}

SemValue& pushDeclaration(ValueStack& values) {
    SemValue& v = values.pushValue();
    v.clear();
    v.kind = valuekind::declaration;
    return v;
}

}  // namespace pelcor
