// The search primitives and the key-binding table.
#include <cstring>

#include "editor/key_bindings.h"
#include "editor/text_search.h"
#include "tests/editor/engine_fixture.h"

namespace {

using editor::findBackward;
using editor::findForward;

// Results are compared as pointers into the searched text, so each check fixes the place of the
// hit and not just its existence.
TEST(TextSearch, ForwardAndBackward) {
    const char* t = "xxABCabc";
    EXPECT_EQ(findForward(t, "abc", true), t + 2);
    EXPECT_EQ(findForward(t, "abc", false), t + 5);
    const char* s = "abcabc";
    // The backward search takes a pointer to the last character and the number of characters
    // ending there. From s + 5 with 6 the hit is at 3; from s + 4 with 5 the second "abc" is cut
    // short, so the first is found.
    EXPECT_EQ(findBackward(s + 5, 6, "abc", false), s + 3);
    EXPECT_EQ(findBackward(s + 4, 5, "abc", false), s);
    // An empty pattern matches nowhere, not at the start.
    EXPECT_EQ(findForward(t, "", true), nullptr);
    EXPECT_EQ(findBackward(s + 1, 2, "abc", true), nullptr);
    EXPECT_EQ(findBackward(s + 1, 2, "abc", false), nullptr);
    // Ignoring case does not pair the bytes 0xE9 and 0xC9, though "caf" and "CAF" match.
    EXPECT_EQ(findForward("caf\xe9", "CAF\xc9", true), nullptr);
    // An occurrence overlapping a partial match is found.
    EXPECT_NE(findForward("aaab", "aab", false), nullptr);
    EXPECT_NE(findBackward("abaab" + 4, 5, "aab", false), nullptr);
    // Texts with NUL bytes are searched by length.
    const char withNul[] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(findForward(withNul, 4, "bc", 2, false), withNul + 2);
    // The first byte's places in either case, the earlier one first, and false starts.
    struct Case {
        const char* text;
        const char* pattern;
        bool ignoreCase;
        int at;  // -1 none
    } cases[] = {
        {"xaBcAbc", "abc", true, 1},
        {"xaBcAbc", "Abc", false, 4},
        {"AxaXabc", "ABC", true, 4},
        {"a-b a-b", "-B", true, 1},
        {"abcab", "abc", true, 0},
        {"xxab", "abc", true, -1},
        {"\xe9\xe9t\xe9te", "\xe9te", true, 3},
        {"AAAAb", "aab", true, 2},
    };
    for (const Case& c : cases) {
        const char* hit = findForward(c.text, c.pattern, c.ignoreCase);
        // A hit is turned into its offset, and no hit into -1, to fit the table.
        EXPECT_EQ(hit ? int(hit - c.text) : -1, c.at) << c.text << " " << c.pattern;
    }
}

class Search : public EngineTest {};

TEST_F(Search, WholeWordsCaseAndBackwards) {
    auto e = engineWith("int print;\nPrint(printer);\nprint");
    FindRecord& f = findSettings();
    setFindField(f.findText, "print");
    f.options = kFindWholeWords;
    f.fromStart = 1;
    ASSERT_EQ(e->FindNext(), 1);
    EXPECT_EQ(e->cursorLine(), 1);
    EXPECT_EQ(e->charIndex(), 4);
    f.fromStart = 0;
    ASSERT_EQ(e->FindNext(), 1);
    EXPECT_EQ(e->cursorLine(), 2);
    EXPECT_EQ(e->charIndex(), 0);
    f.options |= kFindMatchCase;
    ASSERT_EQ(e->FindNext(), 1);
    EXPECT_EQ(e->cursorLine(), 3);
    // A failed search does not wrap round and leaves the cursor where it was.
    EXPECT_EQ(e->FindNext(), 0);
    EXPECT_EQ(e->cursorLine(), 3);
    f.backwards = 1;
    ASSERT_EQ(e->FindNext(), 1);
    EXPECT_EQ(e->cursorLine(), 1);
}

TEST_F(Search, FindFieldsRefuseWhatDoesNotFit) {
    FindRecord r{};
    EXPECT_TRUE(setFindField(r.findText, std::string(79, 'a')));
    // The field takes 79 characters, and a refused text leaves the earlier one unchanged.
    EXPECT_FALSE(setFindField(r.findText, std::string(80, 'b')));
    EXPECT_EQ(std::string(r.findText), std::string(79, 'a'));
}

TEST(KeyBindings, PrefixesAndFirstBindingWins) {
    EditorCommands::BuildDefaults();
    EditorCommands& t = EditorCommands::global();
    namespace C = EditCommand;
    // Lookup remembers a prefix between calls, so the order here matters: after Ctrl+Q the next
    // key is looked up in that group.
    EXPECT_EQ(t.Lookup(kModCtrl, 'Q'), C::PrefixQuick);
    EXPECT_EQ(t.Lookup(kModShift, 'C'), C::TextEnd);
    EXPECT_EQ(t.Lookup(kModCtrl, 'Q'), C::PrefixQuick);
    // An unbound key also uses up the prefix, so the 'C' after it finds nothing.
    EXPECT_EQ(t.Lookup(0, 'F'), 0);
    EXPECT_EQ(t.Lookup(0, 'C'), 0);
    EXPECT_EQ(t.Lookup(0, vk::F3), t.Lookup(kModCtrl, 'L'));
    EXPECT_EQ(t.Lookup(kModCtrl, 'K'), C::PrefixBlock);
    EXPECT_EQ(t.Lookup(0, 'B'), C::BlockBegin);
    // A taken key is refused with nullptr and keeps its first command.
    EXPECT_EQ(t.Add(kModCtrl, 'S', 1), nullptr);
    EXPECT_EQ(t.Lookup(kModCtrl, 'S'), 10018);
    EXPECT_EQ(t.Lookup(kModCtrl, 'P'), C::LiteralCharacter);
}

}  // namespace
