#include <filesystem>
#include <random>

#include "semantics_fixture.h"

namespace pelcor::test {
namespace {

// Damaged sources end in messages, never in a crash or a stuck parse: words of the valid corpus
// are dropped, doubled or swapped at random.
TEST(Robustness, DamagedSourcesOnlyGiveMessages) {
    std::vector<std::string> sources;
    for (const auto& entry :
         std::filesystem::directory_iterator(ORVANE_FIXTURES_DIR "/compiler/semantics/valid"))
        sources.push_back(readFile(entry.path().string()));
    ASSERT_FALSE(sources.empty());
    std::mt19937 random(12345);
    for (int round = 0; round < 120; ++round) {
        const std::string& source = sources[round % sources.size()];
        std::vector<std::string> words;
        std::string word;
        for (char ch : source) {
            word += ch;
            if (ch == ' ' || ch == '\n' || ch == ';' || ch == ',') {
                words.push_back(word);
                word.clear();
            }
        }
        words.push_back(word);
        for (int damage = 0; damage < 3; ++damage) {
            std::size_t at = random() % words.size();
            switch (random() % 3) {
            case 0: words.erase(words.begin() + static_cast<long>(at)); break;
            case 1: words.insert(words.begin() + static_cast<long>(at), words[at]); break;
            default: std::swap(words[at], words[random() % words.size()]); break;
            }
        }
        std::string damaged;
        for (const std::string& w : words) damaged += w;
        Compilation c;
        c.compile(damaged);
        // The actions keep the value stack in balance: no internal error.
        for (const Reported& r : c.sink.messages)
            EXPECT_LT(r.number, msg::internalError) << damaged << "\n" << c.sink.text();
    }
}

TEST(Robustness, RecoveryCasesOfTheParserKeepTheActionsSound) {
    const char* const cases[] = {
        "int f(void) { int a, b; a b; b = 1; return b; }\n",
        "int f(int a) { if (a) { a = 1; }\n",
        "int f(void) { ) ) ) ) ) ) ) ; return 0; }\n",
        "struct { int a; } } ;\nint x = { ;\n",
        "int f( { return 0; }\n",
        "void g(void) { switch (1) { case : ; default } }\n",
    };
    for (const char* text : cases) {
        Compilation c;
        c.compile(text);
        EXPECT_FALSE(c.sink.messages.empty()) << text;
    }
}

// After a base type keyword a typedef name is an ordinary identifier again.
TEST(Robustness, TheTypedefGateLetsABlockRedeclareATypedefName) {
    Compilation c;
    c.compile(
        "typedef int T;\nT x;\nint f(void) { T y; int T; T = 1; y = T; return y + x; }\n"
        "T z;\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(Compilation::shape(c.symbol("z")->type), "I");
}

}  // namespace
}  // namespace pelcor::test
