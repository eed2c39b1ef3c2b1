// A code generator over its own symbol and type tables, a recording message sink and an
// optimiser line list; expression trees are built through the generator's leaf makers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/codegen.h"
#include "compiler/output/asm_output.h"
#include "optimiser/optimiser.h"

namespace pelcor::cg::test {

class RecordingSink : public DiagnosticSink {
public:
    void report(int number, std::string_view a, std::string_view b) override {
        messages.push_back(number);
        texts.push_back(std::string(a) + (b.empty() ? "" : "|" + std::string(b)));
    }
    bool fatalSeen() const override {
        for (int n : messages)
            if (n >= 1000) return true;
        return false;
    }
    int errorCount() const override {
        int n = 0;
        for (int m : messages)
            if ((m >= 300 && m < 750) || m >= 1000) ++n;
        return n;
    }
    bool has(int number) const {
        for (int m : messages)
            if (m == number) return true;
        return false;
    }
    int count(int number) const {
        int n = 0;
        for (int m : messages) n += m == number;
        return n;
    }
    std::vector<int> messages;
    std::vector<std::string> texts;
};

struct Harness {
    RecordingSink sink;
    TypeTable types{sink};
    SymbolTable symbols{sink};
    opt::Optimizer lines;
    AsmOutput out{sink, lines};
    CodeGen cg{sink, types, symbols, out};
    std::vector<Symbol*> temporaries;
    std::uint16_t nextTemp = 40;

    Harness();
    TypeNode* type(std::uint32_t kind) { return cg.basicType(kind); }
    TypeNode* pointer(TypeNode* to, bool far = false) { return cg.pointerTo(to, far); }
    TypeNode* array(TypeNode* of, std::uint32_t count, bool far = false);
    TypeNode* function(TypeNode* result, std::vector<TypeNode*> parameters, bool prototype = true,
                       std::uint32_t qualifiers = 0);
    TypeNode* structure(const char* tag, std::vector<std::pair<const char*, TypeNode*>> members);
    Symbol* global(const char* name, TypeNode* type, std::uint32_t storageBits = 0);
    Symbol* local(const char* name, TypeNode* type, std::uint16_t frameOffset);
    Symbol* parameter(const char* name, TypeNode* type, std::uint16_t offset);
    // Leaves.
    void v(Symbol* s) { cg.symbolLeaf(s); }
    void k(std::int32_t value, std::uint32_t kind = tkind::sint) { cg.constantLeaf(value, kind); }
    void op(int operation) { cg.saveOp(operation); }
    // The tree as an expression statement, its result released.
    void statement() {
        cg.genTree(7);
        cg.endExpression(true);
    }
    // Every line written, one per "\n", without empty lines; tabs become single blanks.
    std::string text(bool optimise = false);
    // Only the instruction lines of text().
    std::string code(bool optimise = false);
};

}  // namespace pelcor::cg::test
