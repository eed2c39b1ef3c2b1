// Prints the code of the expressions in CODEGEN_DUMP (one per line) when the variable is set.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "mini_c.h"
#include "world.h"

namespace pelcor::cg::test {
namespace {

// Reads expressions from the file named by the environment variable and prints the code and
// messages for each, without comparing them with anything. Unless the variable is set the test is
// skipped.
TEST(Dump, Expressions) {
    const char* file = std::getenv("CODEGEN_DUMP");
    if (!file) GTEST_SKIP();
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A new Harness per line keeps symbols, labels and messages of one expression out of the
        // next.
        Harness h;
        declareWorld(h);
        Symbol* fs = h.global(
            "func", h.function(h.type(tkind::sint), {h.type(tkind::sint), h.type(tkind::slong)}));
        h.cg.functionEntry(fs);
        try {
            statement(h, line);
        } catch (const std::exception& e) {
            std::cout << "### " << line << " : " << e.what() << "\n";
            // A failed expression is reported and the remaining lines still run.
            continue;
        }
        std::cout << "### " << line << "\n" << h.code();
        for (std::size_t i = 0; i < h.sink.messages.size(); ++i)
            std::cout << "!! " << h.sink.messages[i] << " " << h.sink.texts[i] << "\n";
    }
}

}  // namespace
}  // namespace pelcor::cg::test
