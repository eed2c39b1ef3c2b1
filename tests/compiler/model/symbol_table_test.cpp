/*
 * Exercises the compiler's symbol table and type table through one fixture, with both reporting
 * errors to a shared recording sink. Symbols are inserted at the current scope level, looked up by
 * name and kind, and withdrawn when their scope is left, which the tests follow level by level.
 * Types are built as chains of nodes and then interned, a step that may swap the caller's pointer
 * for an equal chain already stored. Debug type numbers are read from interned chains, with
 * derived types counting up from 32. Both tables are initialised before any test body runs, and
 * the numbering checks rely on that fresh start.
 */
#include <gtest/gtest.h>

#include "compiler/model/symbol_table.h"
#include "tests/compiler/parser/parser_fixture.h"

namespace pelcor::test {
namespace {

class SymbolTableTest : public ::testing::Test {
protected:
    SymbolTableTest() : symbols(sink), types(sink) {
        symbols.initSymbolTable('M');
        types.initTypeTable();
    }
    // Must stay declared ahead of the two tables: members are constructed in declaration order,
    // and both constructors are handed this sink.
    RecordingSink sink;
    SymbolTable symbols;
    TypeTable types;
};

TEST_F(SymbolTableTest, HashReadsTheFirstSixCharactersAsWords) {
    // Each pair of characters forms a little-endian word: 'a' is 0x61 and 'b' is 0x62, giving
    // 0x6261, or 25185, and 25185 % 4003 is 1167.
    EXPECT_EQ(SymbolTable::hashName("ab", 4003), 0x6261 % 4003);
    // The three words combine by exclusive or to 0x6067, or 24679, which falls in bucket 661 of
    // 4003 and bucket 691 of 1999. The "gh" at the end has no influence.
    EXPECT_EQ(SymbolTable::hashName("abcdefgh", 4003), (0x6261 ^ 0x6463 ^ 0x6665) % 4003);
    EXPECT_EQ(SymbolTable::hashName("abcdefgh", 1999), (0x6261 ^ 0x6463 ^ 0x6665) % 1999);
    symbols.initSymbolTable('S');
    EXPECT_EQ(symbols.bucketCount(), 1999);
    symbols.initSymbolTable('L');
    EXPECT_EQ(symbols.bucketCount(), 4003);
}

TEST_F(SymbolTableTest, NamesSharingABucketAreToldApart) {
    Symbol* a = symbols.insertSymbol("counter_a", symkind::ordinary);
    Symbol* b = symbols.insertSymbol("counter_b", symkind::ordinary);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The names agree in their first six characters, "counte", so they must collide. Lookup then
    // has to compare whole names, and "counter_c", which lands in the same bucket, must still
    // miss.
    EXPECT_EQ(a->bucket, b->bucket);
    EXPECT_EQ(symbols.lookupSymbol("counter_a", symkind::ordinary), a);
    EXPECT_EQ(symbols.lookupSymbol("counter_b", symkind::ordinary), b);
    EXPECT_EQ(symbols.lookupSymbol("counter_c", symkind::ordinary), nullptr);
    EXPECT_EQ(symbols.lookupSymbol("", symkind::ordinary), nullptr);
}

TEST_F(SymbolTableTest, ScopesHideAndRestoreAndRefuseRedeclarations) {
    // Installed before the first insertion, because a symbol takes its line and file when it is
    // inserted. The line is chosen to be cut to 4464 if it ever passed through a 16-bit field.
    symbols.setSourcePosition([](std::uint32_t& line, std::uint32_t& file) {
        line = 70000;  // beyond 16 bits
        file = 2;
    });
    // No scope has been entered yet, so the keyword lands on level 0, where a later scope can
    // neither hide nor redeclare it.
    Symbol* keyword = symbols.insertSymbol("while", symkind::terminal);
    ASSERT_NE(keyword, nullptr);
    symbols.enterScope();
    EXPECT_EQ(symbols.insertSymbol("while", symkind::terminal), nullptr);  // level 0 stays
    Symbol* outer = symbols.insertSymbol("x", symkind::ordinary);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->line, 70000u);
    EXPECT_EQ(outer->file, 2u);
    EXPECT_EQ(symbols.insertSymbol("x", symkind::ordinary), nullptr);
    // A refused insertion returns null but leaves the clashing symbol here, so a caller can still
    // get at the earlier declaration.
    EXPECT_EQ(symbols.lastFoundSymbol(), outer);

    symbols.enterScope();
    Symbol* inner = symbols.insertSymbol("x", symkind::ordinary);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->level, 2);
    // Tags have a name space of their own, so this "x" can stand beside the ordinary "x" of the
    // same scope.
    Symbol* tag = symbols.insertSymbol("x", symkind::tag);
    ASSERT_NE(tag, nullptr);
    TypeNode* usesTag = types.newType(tkind::structType, 4);
    usesTag->tag = tag;
    EXPECT_EQ(symbols.lookupSymbol("x", symkind::ordinary), inner);
    // The keyword lookup skips tags and macros.
    EXPECT_EQ(symbols.lookupSymbol("x", symkind::terminal), inner);
    symbols.leaveScope();

    EXPECT_EQ(symbols.scopeLevel(), 1);
    EXPECT_EQ(symbols.lookupSymbol("x", symkind::ordinary), outer);
    EXPECT_EQ(symbols.lookupSymbol("x", symkind::tag), nullptr);
    EXPECT_EQ(usesTag->tag->name, "x");  // the tag outlives its scope for the types using it
    // What remains is "while" and the outer "x"; the inner "x" and the tag no longer count,
    // although the tag's storage is still readable.
    EXPECT_EQ(symbols.symbolCount(), 2);
}

// A scope's end reaches the symbols of its level that came after the newest level-0 symbol,
// oldest first: a name moved out to the file's level stays, a label moved in to the function's
// level goes with it, and symbols of outer scopes stay whatever their order.
TEST_F(SymbolTableTest, AScopesEndReachesItsOwnSymbolsOnly) {
    // Levels run 1 for the file, 2 for the function and 3 for the block, and the setSymbolLevel
    // calls below use these numbers.
    symbols.enterScope();  // the file
    Symbol* global = symbols.insertSymbol("global", symkind::ordinary);
    symbols.enterScope();  // a function
    Symbol* param = symbols.insertSymbol("param", symkind::ordinary);
    symbols.enterScope();  // a block
    Symbol* inner = symbols.insertSymbol("inner", symkind::ordinary);
    Symbol* label = symbols.insertSymbol("done", symkind::label);
    symbols.setSymbolLevel(label, 2);
    Symbol* implicit = symbols.insertSymbol("implicit_fn", symkind::ordinary);
    symbols.setSymbolLevel(implicit, 1);
    Symbol* tag = symbols.insertSymbol("pair", symkind::tag);
    Symbol* last = symbols.insertSymbol("last", symkind::ordinary);
    ASSERT_TRUE(global && param && inner && label && implicit && tag && last);
    // Five symbols were inserted inside the block, but "done" now has level 2 and "implicit_fn"
    // level 1, so three are left, in order of insertion.
    EXPECT_EQ(symbols.scopeSymbols(), (std::vector<Symbol*>{inner, tag, last}));
    symbols.leaveScope();
    EXPECT_EQ(symbols.lookupSymbol("inner", symkind::ordinary), nullptr);
    EXPECT_EQ(symbols.lookupSymbol("pair", symkind::tag), nullptr);
    EXPECT_EQ(tag->name, "pair");  // retired, not freed
    EXPECT_EQ(symbols.scopeSymbols(), (std::vector<Symbol*>{param, label}));
    // With "inner", "pair" and "last" gone, the latest insertion still present is the function
    // moved out to level 1, not a symbol of the current level.
    EXPECT_EQ(symbols.newestSymbol(), implicit);
    symbols.leaveScope();
    EXPECT_EQ(symbols.lookupSymbol("done", symkind::label), nullptr);
    EXPECT_EQ(symbols.lookupSymbol("implicit_fn", symkind::ordinary), implicit);
    EXPECT_EQ(symbols.scopeSymbols(), (std::vector<Symbol*>{global, implicit}));
    EXPECT_EQ(symbols.symbolCount(), 2);

    // A symbol made level 0 inside a scope bounds what that scope's end reaches.
    symbols.enterScope();
    Symbol* before = symbols.insertSymbol("before", symkind::ordinary);
    Symbol* pinned = symbols.insertSymbol("pinned", symkind::ordinary);
    symbols.setSymbolLevel(pinned, 0);
    Symbol* after = symbols.insertSymbol("after", symkind::ordinary);
    // "before" has the right level but is older than the level-0 "pinned", so the scope's end does
    // not reach it and it outlives the scope.
    EXPECT_EQ(symbols.scopeSymbols(), (std::vector<Symbol*>{after}));
    symbols.leaveScope();
    EXPECT_EQ(symbols.lookupSymbol("before", symkind::ordinary), before);
    EXPECT_EQ(symbols.lookupSymbol("after", symkind::ordinary), nullptr);
    // Deleting the level-0 symbol lifts the bound.
    symbols.deleteSymbol(pinned, true);
    // This is level 2 again. "before" kept that level when its own scope ended, so the new scope
    // takes it for one of its own and removes it on leaving.
    symbols.enterScope();
    EXPECT_EQ(symbols.scopeSymbols(), (std::vector<Symbol*>{before}));
    symbols.leaveScope();
    EXPECT_EQ(symbols.lookupSymbol("before", symkind::ordinary), nullptr);
}

TEST_F(SymbolTableTest, MembersAreUniqueByName) {
    TypeNode* s = types.newType(tkind::structType, 0);
    ASSERT_NE(types.addMember(s, "a"), nullptr);
    ASSERT_NE(types.addMember(s, "b"), nullptr);
    EXPECT_EQ(types.addMember(s, "a"), nullptr);
    ASSERT_NE(types.addMember(s, ""), nullptr);
    ASSERT_NE(types.addMember(s, ""), nullptr);  // unnamed members never clash
    // Members stay in insertion order and the refused second "a" added no record, so "b" directly
    // follows the head of the list.
    EXPECT_EQ(TypeTable::findMember(s, "b"), s->list->next);
    // Two unnamed members exist by now, yet an empty name finds neither; a null name is answered
    // with null as well.
    EXPECT_EQ(TypeTable::findMember(s, ""), nullptr);
    EXPECT_EQ(TypeTable::findMember(s, nullptr), nullptr);
}

TEST_F(SymbolTableTest, BaseTypesAreNumberedFirstAndDerivedFrom32) {
    // The position in this string fixes the number: 'V' is 1, 'C' is 2 and so on to '.' at 13.
    // Reordering it would change the expected type numbers.
    const char kinds[] = "VCcSsIiLlFDd.";
    for (int i = 0; i < 13; ++i) {
        TypeNode* base = types.baseType(static_cast<unsigned char>(kinds[i]));
        ASSERT_NE(base, nullptr) << kinds[i];
        EXPECT_EQ(types.typeNumber(base), i + 1) << kinds[i];
    }
    std::uint16_t cursor = 0;
    // The walk covers derived types only: thirteen base types have numbers, yet starting from 0
    // there is nothing to return.
    EXPECT_EQ(types.nextNumberedType(cursor), nullptr);

    // Pointer to array of int: the pointer is numbered before the array it points to.
    TypeNode* chain = types.newType(
        tkind::nearPointer, 2, 0, types.newType(tkind::array, 3, 0, types.newType(tkind::sint, 2)));
    types.internType(chain);
    EXPECT_EQ(types.typeNumber(chain), 32);
    EXPECT_EQ(types.typeNumber(chain->next), 33);
    // The chain was built with an int node of its own; interning replaced it with the shared base
    // type, so base types can be compared by pointer.
    EXPECT_EQ(chain->next->next, types.baseType(tkind::sint));

    cursor = 0;
    EXPECT_EQ(types.nextNumberedType(cursor), chain);
    // The cursor holds the number last handed out. From 32 the next call finds 33, and the one
    // after that returns null to end the walk.
    EXPECT_EQ(cursor, 32);
    EXPECT_EQ(types.nextNumberedType(cursor), chain->next);
    EXPECT_EQ(types.nextNumberedType(cursor), nullptr);
}

TEST_F(SymbolTableTest, EqualChainsShareOneEntry) {
    TypeNode* first = types.newType(tkind::nearPointer, 2, 0, types.newType(tkind::schar, 1));
    types.internType(first);
    std::size_t entries = types.entryCount();
    TypeNode* second = types.newType(tkind::nearPointer, 2, 0, types.newType(tkind::schar, 1));
    // The pointer is passed by reference and redirected to the stored chain. Code that kept the
    // old pointer would hold a duplicate that compares unequal by address.
    types.internType(second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(types.entryCount(), entries);

    // Qualifiers tell interned chains apart, but not debug type numbers.
    TypeNode* constant =
        types.newType(tkind::nearPointer, 2, qual::constBit, types.newType(tkind::schar, 1));
    types.internType(constant);
    EXPECT_NE(constant, first);
    EXPECT_EQ(types.typeNumber(constant), types.typeNumber(first));
    // The last argument asks for a strict comparison: qualifiers count with true and are ignored
    // with false.
    EXPECT_TRUE(TypeTable::sameType(constant, first, false));
    EXPECT_FALSE(TypeTable::sameType(constant, first, true));

    // Structs compare by tag alone.
    Symbol tagA, tagB;
    // The sizes differ deliberately. With one tag the two still count as the same type, and with
    // different tags they don't.
    TypeNode* sa = types.newType(tkind::structType, 4);
    TypeNode* sb = types.newType(tkind::structType, 8);
    sa->tag = sb->tag = &tagA;
    EXPECT_TRUE(TypeTable::sameType(sa, sb, true));
    sb->tag = &tagB;
    EXPECT_FALSE(TypeTable::sameType(sa, sb, true));
}

TEST_F(SymbolTableTest, FunctionsCompareTheirParameters) {
    // Builds a new function node on each call, so equal results below come from comparing the
    // contents and not from meeting the same pointer.
    auto function = [&](std::uint32_t parameterKind, const char* name) {
        TypeNode* f = types.newType(tkind::function, 2, 0, types.baseType(tkind::sint));
        MemberRecord* p = types.addMember(f, name);
        p->type = types.baseType(parameterKind);
        return f;
    };
    EXPECT_TRUE(TypeTable::sameType(function('I', "a"), function('I', "a"), true));
    // A different parameter type separates functions even in the loose comparison, whereas a
    // different parameter name matters only in the strict one.
    EXPECT_FALSE(TypeTable::sameType(function('I', "a"), function('L', "a"), false));
    EXPECT_FALSE(TypeTable::sameType(function('I', "a"), function('I', "b"), true));
    EXPECT_TRUE(TypeTable::sameType(function('I', "a"), function('I', "b"), false));

    TypeNode* original = function('I', "a");
    TypeNode* copy = original;
    // Replaces the pointer with a deep copy: node, parameter list, parameter type and return type
    // are all new, even where the original used shared base types. That is why the renaming below
    // leaves the original alone.
    types.copyType(copy);
    ASSERT_NE(copy, original);
    EXPECT_NE(copy->list, original->list);
    EXPECT_NE(copy->list->type, original->list->type);
    EXPECT_NE(copy->next, original->next);
    EXPECT_TRUE(TypeTable::sameType(copy, original, true));
    copy->list->name = "renamed";
    EXPECT_EQ(original->list->name, "a");
}

TEST_F(SymbolTableTest, NullChainsAreInternalErrors) {
    TypeNode* none = nullptr;
    types.internType(none);
    // Fatal so that messages[0] exists for the next line. The sink is cleared between the cases to
    // keep each expected list at one entry.
    ASSERT_EQ(sink.numbers(), std::vector<int>{msg::internalError});
    EXPECT_EQ(sink.messages[0].arg1, "null type");
    sink.clear();
    types.copyType(none);
    ASSERT_EQ(sink.numbers(), std::vector<int>{msg::internalError});
    EXPECT_EQ(sink.messages[0].arg1, "cti");
    // This node sits on the stack and was never interned, so the table has no number for it.
    TypeNode stray{tkind::farPointer, 4, 0, nullptr, nullptr, nullptr};
    sink.clear();
    types.typeNumber(&stray);
    ASSERT_EQ(sink.numbers(), std::vector<int>{msg::internalError});
    EXPECT_EQ(sink.messages[0].arg1, "gti");
}

TEST_F(SymbolTableTest, TypedefGetsATypeElementOfItsOwn) {
    Symbol* td = symbols.insertSymbol("word", symkind::ordinary);
    td->storage = storage::typedefName;
    td->type = types.baseType(tkind::uint);
    td->size = 2;
    std::uint16_t number = types.typedefTypeNumber(td);
    // The typedef does not reuse the number of its base type, which lies below 32, but takes the
    // first derived one.
    EXPECT_EQ(number, 32);
    std::uint16_t cursor = 0;
    TypeNode* t = types.nextNumberedType(cursor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, tkind::typedefType);
    EXPECT_EQ(t->tag, td);
    EXPECT_EQ(t->next, td->type);
    EXPECT_EQ(t->size, 2u);
    // Another name for the same type is a record of its own; the same name keeps its number.
    Symbol* other = symbols.insertSymbol("count", symkind::ordinary);
    other->storage = storage::typedefName;
    other->type = td->type;
    other->size = 2;
    EXPECT_EQ(types.typedefTypeNumber(other), 33);
    // Asking again must not create another record: "word" stays at 32 after "count" has taken 33.
    EXPECT_EQ(types.typedefTypeNumber(td), 32);
}

}  // namespace
}  // namespace pelcor::test
