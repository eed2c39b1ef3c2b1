// A small C expression reader for the tests: builds the generator's trees through its leaf
// makers and saveOp in the order the grammar actions use, so tests read as C. Names are looked
// up in the harness's symbol table; casts take the type names listed in castType.
#pragma once

#include <string>

#include "codegen_fixture.h"

namespace pelcor::cg::test {

// Builds the tree of one expression on the generator's tree stack.
void buildExpression(Harness& h, const std::string& text);

// One expression statement (generated, then released).
void statement(Harness& h, const std::string& text);

// A function with a frame: entry, the body given as expression statements separated by ';'
// (a statement "return e" stores the value), end with the locals size.
std::string compileFunction(Harness& h, Symbol* function, const std::string& body,
                            std::uint32_t localsSize, bool optimise = false, bool collect = true);

}  // namespace pelcor::cg::test
