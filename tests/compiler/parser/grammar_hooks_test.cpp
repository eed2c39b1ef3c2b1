/*
 * Checks that the action names in the grammar tables lead to hook methods and that a parse calls
 * these with the arguments of its rules. One test asks GrammarHooks directly, without parsing. The
 * other starts a StandaloneParser with a derived class whose overrides put what they receive into
 * lists, then compares the lists with the order of the words in the source text.
 */
#include <gtest/gtest.h>

#include "compiler/parser/grammar_hooks.h"
#include "parser_fixture.h"

namespace pelcor::test {
namespace {

// Overrides a few hooks to see that the parser reaches them with the rules' arguments.
class SeeingHooks : public GrammarHooks {
public:
    using GrammarHooks::GrammarHooks;
    int setStorageClass(std::int32_t argument) override {
        storage.push_back(argument);
        return 0;
    }
    int addQualifiers(std::int32_t argument) override {
        qualifiers.push_back(argument);
        return 0;
    }
    int registerLeaf(std::int32_t argument) override {
        registers.push_back(argument);
        return 0;
    }
    int finishDeclaration(std::int32_t argument) override {
        // The override replaces the inherited hook, so the gate has to be cleared here.
        clearTypedefGate(argument);
        return 0;
    }
    int declareIdentifier(std::int32_t) override {
        // The name is read from the top of the value stack during the call, as the argument does
        // not carry it.
        names.push_back(values_.topValue().name);
        return 0;
    }
    std::vector<std::int32_t> storage, qualifiers, registers;
    std::vector<std::string> names;
};

TEST(GrammarHooks, EveryActionOfTheGrammarHasAHook) {
    StandaloneParser run;
    GrammarHooks hooks(cGrammarTables, run.parser, run.values);
    EXPECT_TRUE(hooks.unboundActions().empty());
    EXPECT_EQ(GrammarHooks::hookNamed("noSuchAction"), nullptr);
    // The indexes just outside both ends of the action table give 0, the same as an action without
    // an error.
    EXPECT_EQ(hooks.runAction(-1, 0), 0);
    EXPECT_EQ(hooks.runAction(cGrammarTables.actionCount, 0), 0);
}

TEST(GrammarHooks, ParserCallsTheHooksWithTheRuleArguments) {
    StandaloneParser run;
    SeeingHooks hooks(cGrammarTables, run.parser, run.values);
    run.start(&hooks);
    run.parse(
        "static const int far first;\n_nmiint void isr(void) { _HL = _JKHL; }\n"
        "extern volatile long second;\n");
    EXPECT_TRUE(run.sink.messages.empty()) << run.sink.text();
    EXPECT_TRUE(run.parser.accepted());
    EXPECT_EQ(hooks.storage, (std::vector<std::int32_t>{0x4, 0x2}));
    EXPECT_EQ(hooks.qualifiers, (std::vector<std::int32_t>{0x80, 0x200, 0x30, 0x100}));
    EXPECT_EQ(hooks.registers, (std::vector<std::int32_t>{3, 0xa}));
    EXPECT_EQ(hooks.names, (std::vector<std::string>{"first", "isr", "second"}));
}

}  // namespace
}  // namespace pelcor::test
