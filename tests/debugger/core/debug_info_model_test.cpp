// The debug-information model's lookups: symbols by name and address, address to line and back,
// functions, scopes, type texts and the shared text routines.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/core/value.h"
#include "platform/ui/testing.h"

namespace {

// Builds a heap symbol of type int; the caller passes it on to a list's Append and never deletes
// it here. The meaning of key depends on kind: a scope number for a local, a module number for
// globals and file-statics.
debug_symbol* symbol(const char* name, uint32_t address, uint8_t kind = kSymbolGlobal,
                     uint16_t key = 0) {
    auto* s = new debug_symbol;
    s->kind = kind;
    s->address = address;
    s->name = name;
    s->type = kBasicInt;
    if (kind == kSymbolLocal)
        s->scope = key;
    else
        s->module = key;
    return s;
}

// Makes a line group whose address range is given separately from its entries, so a test can have
// a range wider than its lines, or a range with no lines at all.
debug_line_group* group(uint16_t module, uint32_t low, uint32_t high,
                        std::vector<debug_line> entries) {
    auto* g = new debug_line_group;
    g->module = module;
    g->lowAddress = low;
    g->highAddress = high;
    g->entries = std::move(entries);
    // Starts at the highest 16-bit value so that the first entry always lowers it. With no entries
    // it stays 0xFFFF, above any line the tests ask for.
    g->lowLine = 0xFFFF;
    for (const debug_line& e : g->entries) {
        g->lowLine = std::min(g->lowLine, e.line);
        g->highLine = std::max(g->highLine, e.line);
    }
    return g;
}

// Gives each test a new Debugger with an empty model to fill by hand, without reading a file. Some
// lookups depend on debugger fields such as trackedModule, so the lists are used through a live
// debugger.
class Model : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetZ180, true, false));
        debugger = Debugger::GetDebugger();
        // Borrowed from the debugger: it is valid only until TearDown deletes its owner.
        info = debugger->debugInfo.get();
    }
    void TearDown() override { delete debugger; }
    Debugger* debugger = nullptr;
    DebugInfo* info = nullptr;
};

// The reach is inclusive: 0x700 is exactly 0x400 (1024) bytes above s3 at 0x300 and still gets its
// name, while 0x701 gets none. Nothing is found below the first symbol, as 0x80 shows.
TEST_F(Model, NearestGlobalBelowAnAddressWithin1024Bytes) {
    // The addresses are appended out of order, so the nearest-below search can only work on what
    // Sort has arranged. The name comes from the high byte: 0x300 >> 8 gives "s3".
    for (uint32_t a : {0x300u, 0x100u, 0x200u}) {
        std::string name = "s" + std::to_string(a >> 8);
        info->globals.Append(symbol(name.c_str(), a));
    }
    info->globals.Sort();
    struct Case {
        uint32_t address;
        const char* name;
        unsigned offset;
    } cases[] = {
        {0x250, "s2", 0x50}, {0x600, "s3", 0x300}, {0x700, "s3", 0x400}, {0x701, nullptr, 0},
        {0x80, nullptr, 0},  {0x100, "s1", 0},     {0x2FF, "s2", 0xFF},
    };
    for (const Case& c : cases) {
        // A value no case expects, so an offset that NameNear failed to write would show up.
        unsigned offset = 0xDEAD;
        const char* name = info->globals.NameNear(c.address, &offset);
        if (!c.name) {
            EXPECT_EQ(name, nullptr) << std::hex << c.address;
            continue;
        }
        ASSERT_NE(name, nullptr) << std::hex << c.address;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(offset, c.offset) << std::hex << c.address;
    }
    // The offset pointer also selects the kind of search: with nullptr the caller could not learn
    // the distance, so only a symbol exactly at the address is named.
    EXPECT_STREQ(info->globals.NameNear(0x200, nullptr), "s2");
    EXPECT_EQ(info->globals.NameNear(0x250, nullptr), nullptr);  // exact hits only
    unsigned offset = 0;
    EXPECT_STREQ(info->globals.SymbolText(0x210, offset), "s2");
    EXPECT_EQ(offset, 0x10u);
    // GetSymbol adds the distance in hex only when it is not zero: 0x210 - 0x200 gives "+0x10",
    // and 0x300 gives the bare name.
    EXPECT_STREQ(debugger->GetSymbol(0x210), "s2+0x10");
    EXPECT_STREQ(debugger->GetSymbol(0x300), "s3");
    EXPECT_EQ(debugger->GetSymbol(0x20), nullptr);
}

// Runs the same lookups under both settings of caseSensitive. The flag is set before Sort each
// time, so sorting and searching follow the same rule.
TEST_F(Model, GlobalNamesFollowTheCaseRule) {
    for (const char* n : {"main", "Main", "zeta", "alpha"}) info->globals.Append(symbol(n, 0x10));
    info->globals.caseSensitive = true;
    info->globals.Sort();
    int index = -1;
    ASSERT_TRUE(info->globals.IndexOfName("Main", index));
    EXPECT_EQ(info->globals.ByName(index)->name, "Main");
    ASSERT_TRUE(info->globals.IndexOfName("main", index));
    EXPECT_EQ(info->globals.ByName(index)->name, "main");
    EXPECT_FALSE(info->globals.IndexOfName("MAIN", index));
    // Empties the list for the second round; "main" and "Main" would be the same name once case is
    // ignored.
    info->globals.Clear();

    for (const char* n : {"main", "zeta", "alpha"}) info->globals.Append(symbol(n, 0x10));
    info->globals.caseSensitive = false;
    info->globals.Sort();
    value v;
    ASSERT_TRUE(info->globals.Find("MAIN", v));
    EXPECT_EQ(v.type, kBasicInt);
    EXPECT_EQ(v.v, 0x10u);
    EXPECT_FALSE(info->globals.Find("beta", v));
    TGlobalSymbolList empty;
    index = 77;
    EXPECT_FALSE(empty.IndexOfName("x", index));
    EXPECT_EQ(index, 77);  // an empty list leaves it
}

// File-statics of one name may exist in several modules, so a lookup by name alone takes the
// module from debugger->trackedModule. The value -1 means none is tracked, and then neither the
// name nor the address is found.
TEST_F(Model, FileStaticsNeedATrackedModule) {
    info->fileStatics.Append(symbol("counter", 0x400, kSymbolFileStatic, 1));
    info->fileStatics.Append(symbol("counter", 0x500, kSymbolFileStatic, 2));
    info->fileStatics.Sort();
    info->globals.Append(symbol("main", 0x3F0));
    info->globals.Sort();
    int index = 0;
    debugger->trackedModule = -1;
    EXPECT_FALSE(info->fileStatics.IndexOfName("counter", index));
    EXPECT_EQ(info->fileStatics.NameAt(0x400), nullptr);
    unsigned offset = 0;
    // The global list's SymbolText also consults the file-statics. Without a tracked module it
    // falls back to the nearest global: 0x400 - 0x3F0 gives main with offset 0x10.
    EXPECT_STREQ(info->globals.SymbolText(0x400, offset), "main");  // no file-static wins
    EXPECT_EQ(offset, 0x10u);
    debugger->trackedModule = 2;
    ASSERT_TRUE(info->fileStatics.IndexOfName("counter", index));
    EXPECT_EQ(info->fileStatics.ByName(index)->address, 0x500u);
    // The tracked module is 2, yet the symbol at 0x400 belongs to module 1: an address lookup
    // needs some module to be tracked, but not the symbol's own.
    EXPECT_STREQ(info->globals.SymbolText(0x400, offset), "counter");  // of any module
    EXPECT_EQ(offset, 0u);
    value v;
    // FindInModule takes the module as an argument, so it finds module 1's counter while module 2
    // is tracked.
    ASSERT_TRUE(info->fileStatics.FindInModule("counter", 1, v));
    EXPECT_EQ(v.v, 0x400u);
    EXPECT_FALSE(info->fileStatics.FindInModule("counter", 3, v));
}

// Both directions return 2 for an exact hit, 1 for a neighbouring line and 0 for none. They differ
// on a miss: LineOfAddress sets module and line to -1, while AddressOfLine leaves its arguments
// alone.
TEST_F(Model, AddressToLineAndBack) {
    // The last of several lines at one address wins; an address between entries gives the next
    // entry's line; the group's range decides which group answers.
    info->lines.Add(
        group(0, 0x0FF0, 0x1020, {{0x1000, 10}, {0x1004, 11}, {0x1004, 12}, {0x1010, 13}}));
    info->lines.Add(group(1, 0x2000, 0x2010, {{0x2000, 5}, {0x2008, 9}}));
    // A group without entries: 0x3002 lies in its range but has no line to give, so the result is
    // the same as for 0x4000, which no group covers.
    info->lines.Add(group(1, 0x3000, 0x3004, {}));
    struct Case {
        uint32_t address;
        int result, module, line;
    } cases[] = {
        {0x1000, 2, 0, 10}, {0x1004, 2, 0, 12},  {0x1006, 1, 0, 13},
        {0x1012, 1, 0, 13}, {0x0FF8, 1, 0, 13},  {0x2008, 2, 1, 9},
        {0x2004, 1, 1, 9},  {0x3002, 0, -1, -1}, {0x4000, 0, -1, -1},
    };
    for (const Case& c : cases) {
        int module = 99, line = 99;
        EXPECT_EQ(info->lines.LineOfAddress(c.address, module, line), c.result)
            << std::hex << c.address;
        EXPECT_EQ(module, c.module) << std::hex << c.address;
        EXPECT_EQ(line, c.line) << std::hex << c.address;
    }

    struct Back {
        int module, line, result, lineAfter;
        uint32_t address;
    } back[] = {
        {0, 11, 2, 11, 0x1004},  // exact
        {1, 7, 1, 9, 0x2008},    // between two lines with code: the following one
        {0, 13, 2, 13, 0x1010}, {1, 20, 0, 20, 0xAAAA},  // no group of the module holds it
        {2, 5, 0, 5, 0xAAAA},
    };
    for (const Back& b : back) {
        int line = b.line;
        uint32_t address = 0xAAAA;
        EXPECT_EQ(info->lines.AddressOfLine(b.module, line, address), b.result) << b.line;
        EXPECT_EQ(line, b.lineAfter) << b.line;
        EXPECT_EQ(address, b.address) << b.line;
    }

    uint32_t address = 0x1000;  // line 10; next line from 0x1001 lies in line 11 (or 12)
    EXPECT_EQ(info->lines.AddressOfNextLine(address), 2);
    EXPECT_EQ(address, 0x1004u);
    address = 0x5000;
    EXPECT_EQ(info->lines.AddressOfNextLine(address), 0);
    EXPECT_EQ(address, 0x5000u);

    std::vector<uint32_t> seen;
    info->lines.ForEachAddress([&](uint32_t a) { seen.push_back(a); }, 0x1001, 0x100F);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x1004, 0x1004}));

    // With no groups at all the search leaves the outputs as they were, unlike a miss in a filled
    // list, which sets them to -1.
    TLinesList empty;
    int module = 7, line = 7;
    EXPECT_EQ(empty.LineOfAddress(0x1000, module, line), 0);
    EXPECT_EQ(module, 7);  // unchanged
}

// FunctionAt must pass over entries that cover the address but are not functions of a module:
// labels, which have type 0, and those with kNoModule. The name it returns lacks the leading '_'
// or '$' of the stored one.
TEST_F(Model, FunctionsAndScopesOfAnAddress) {
    auto function = [](const char* name, uint16_t type, uint16_t module, uint32_t entry,
                       uint32_t last) {
        auto* f = new debug_function;
        f->name = name;
        f->type = type;
        f->module = module;
        f->entry = entry;
        f->last = last;
        return f;
    };
    info->functions.Add(function("_main", 40, 0, 0x100, 0x1FF));
    // Added before $helper and at the same entry address, so a search that stopped at the first
    // match would return the label.
    info->functions.Add(function("label", 0, 0, 0x200, 0x200));
    info->functions.Add(function("$helper", 41, 1, 0x200, 0x2FF));
    info->functions.Add(function("runtime", 42, kNoModule, 0x300, 0x3FF));
    const char* name = nullptr;
    const debug_function* f = info->FunctionAt(0x150, name);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(name, "main");
    f = info->FunctionAt(0x200, name);  // the label there is not a function
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(name, "helper");
    EXPECT_EQ(info->FunctionAt(0x350, name), nullptr);  // no module
    EXPECT_EQ(info->FunctionAt(0x400, name), nullptr);

    // Enclosing scopes come first in the file; the innermost is found from the end.
    for (auto [n, first, last, up] :
         std::vector<std::tuple<uint16_t, uint32_t, uint32_t, uint16_t>>{
             {0, 0x100, 0x1FF, 0}, {1, 0x120, 0x17F, 0}, {2, 0x130, 0x13F, 1}}) {
        // The last field is the number of the enclosing scope. Scope 0 names itself, which marks
        // the outermost one, so a walk outwards must stop there instead of following it again.
        info->scopes.Add(new debug_scope{n, first, last, up});
    }
    // 0x135 lies in all three scopes. Adding them in another order would break the search from the
    // end, which relies on inner scopes coming later.
    EXPECT_EQ(info->ScopeAt(0x135)->number, 2);
    EXPECT_EQ(info->ScopeAt(0x150)->number, 1);
    EXPECT_EQ(info->ScopeAt(0x110)->number, 0);
    EXPECT_EQ(info->ScopeAt(0x300), nullptr);

    // The locals visible from the innermost scope: its own, then its enclosing scopes'.
    info->locals.Append(symbol("outer", 4, kSymbolLocal, 0));
    info->locals.Append(symbol("b", 2, kSymbolLocal, 1));
    info->locals.Append(symbol("a", 6, kSymbolLocal, 1));
    info->locals.Append(symbol("inner", 8, kSymbolLocal, 2));
    info->locals.Sort();
    std::vector<std::string> names;
    // The cursor carries the position from one call to the next, so it must start at 0 for each
    // walk; nullptr ends the walk.
    int cursor = 0;
    while (const char* n = info->locals.FindInScopeFrom(info->ScopeAt(0x135), cursor))
        names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"inner", "a", "b", "outer"}));
    cursor = 0;
    EXPECT_EQ(info->locals.FindInScopeFrom(nullptr, cursor), nullptr);
}

// Separates the two levels of clearing: ClearSourceFiles drops modules and lines but keeps
// symbols, while Clear also empties the symbols and resets the debugger's fields for the program.
TEST_F(Model, ClearEmptiesEverythingAndResetsTheProgramFields) {
    // Without a display name the module is named after its path, less folder and extension, and a
    // backslash counts as a folder separator too. A given name, as for module 1, is used instead.
    info->AddModule(0, "src\\main.c", nullptr);
    info->AddModule(1, "lib/util.part.c", "Util");
    std::string text;
    info->modules.GetName(text, 0);
    EXPECT_EQ(text, "main");
    info->modules.GetName(text, 1);
    EXPECT_EQ(text, "Util");
    info->modules.GetSourcePath(1, text);
    EXPECT_EQ(text, "lib/util.part.c");  // kept as written
    info->globals.Append(symbol("x", 1));
    info->lines.Add(group(0, 0, 4, {{0, 1}}));
    // These three get values other than their cleared ones, so that the checks after Clear prove a
    // reset.
    debugger->trackedModule = 3;
    debugger->debugInfoLoaded = true;
    debugger->entryPoint = 0x100;
    info->ClearSourceFiles();
    EXPECT_EQ(info->modules.Count(), 0);
    EXPECT_EQ(info->lines.Count(), 0);
    EXPECT_EQ(info->globals.Count(), 1);
    info->Clear();
    EXPECT_EQ(info->globals.Count(), 0);
    EXPECT_EQ(debugger->trackedModule, -1);
    EXPECT_FALSE(debugger->debugInfoLoaded.load());
    EXPECT_EQ(debugger->entryPoint, 0xFFFFFFFFu);
}

// A corrupt file may describe a type that names other types over and over: twenty function types
// each taking the next one as result and parameter, or one that is its own result and
// parameter. Naming one does a bounded amount of work and says that it was cut short.
TEST(TypeText, ATypeThatNamesTypesOverAndOverIsCutShort) {
    TTypeList types;
    auto function = [&](uint16_t number, uint16_t named) {
        auto* t = new debug_type;
        t->kind = kKindFunction;
        t->number = number;
        t->target = named;
        t->parameters = {named};
        types.Add(t);
    };
    // Types 40 to 59 each name the next one twice, so the full text of type 40 would expand type
    // 60 about a million times (2 to the 20th). Type 32 names itself and would never end.
    for (uint16_t k = 0; k < 20; ++k) function(static_cast<uint16_t>(40 + k), 41 + k);
    function(60, kBasicInt);
    function(32, 32);
    for (uint16_t number : {40, 32}) {
        std::string text;
        typeText(types, text, number);
        EXPECT_LT(text.size(), 8192u) << number;
        EXPECT_NE(text.find("..."), std::string::npos) << number;
    }
    // A short chain keeps its whole name.
    std::string text;
    // Type 59 takes type 60 as result and as parameter, and 60 reads "int function (int )". The
    // result's text comes first, then "function (", the parameter's text and ")".
    typeText(types, text, 59);
    EXPECT_EQ(text, "int function (int )function (int function (int ))");
}

// The expected texts keep their exact spacing: a basic or struct name ends in a space, which is
// why a parameter list reads "(int , char *)". A typedef shows the type it stands for.
TEST(TypeText, ArraysShowTheirDimensionsBehindTheElement) {
    TTypeList types;
    auto add = [&](uint8_t kind, uint16_t number, uint16_t target, uint16_t elements = 0) {
        auto* t = new debug_type;
        t->kind = kind;
        t->number = number;
        t->target = target;
        t->elements = elements;
        types.Add(t);
        return t;
    };
    add(kKindArray, 32, kBasicChar, 4);  // char[4]
    add(kKindPointer, 33, 32);           // pointer to char[4]
    add(kKindPointer, 34, kBasicChar);   // char*
    add(kKindArray, 35, 34, 4);          // four char*
    add(kKindArray, 36, kBasicInt, 10);
    auto* s = add(kKindStruct, 37, 0);
    s->tag = "point";
    add(kKindFarPointer, 38, 37);
    auto* fn = add(kKindFunction, 39, kBasicLong);
    fn->parameters = {kBasicInt, 34};
    add(kKindTypedef, 40, 37);
    auto* self = add(kKindPointer, 41, 41);  // a corrupt file's loop ends
    (void)self;
    struct Case {
        uint16_t number;
        const char* text;
    } cases[] = {
        {33, "[4]char *"},
        {35, "char *[4]"},
        {36, "int [10]"},
        {38, "struct point far *"},
        {39, "long function (int , char *)"},
        {40, "struct point "},
        {kBasicULong, "unsigned long "},
        {kBasicBcd, "float "},
        {20, "unknown"},
        {99, "unknown"},
    };
    for (const Case& c : cases) {
        std::string text;
        typeText(types, text, c.number);
        EXPECT_EQ(text, c.text) << c.number;
    }
    std::string looped;
    typeText(types, looped, 41);
    EXPECT_NE(looped.find("unknown"), std::string::npos);
    TTypeList none;
    std::string text = "x";
    // An empty list clears the text, whereas an unknown number in a filled list, such as 99,
    // yields "unknown".
    typeText(none, text, 33);
    EXPECT_EQ(text, "");

    EXPECT_EQ(typeSize(types, kBasicLong), 4u);
    EXPECT_EQ(typeSize(types, 36), 0u);  // the description's own size field
    value v;
    v.type = kBasicInt;
    // Turns v into a pointer to its former type. The call is not given the list, yet types.Find
    // sees the new target, so the description behind kAddressOfType is shared state and not part
    // of v.
    setPointerType(v);
    EXPECT_EQ(v.type, kAddressOfType);
    EXPECT_EQ(types.Find(kAddressOfType)->target, kBasicInt);
    EXPECT_EQ(typeSize(types, kAddressOfType), 2u);
}

// Checks the fixed-width and escaping helpers, which need no debugger. The byte 0x80 must come out
// as two hex digits even where char is signed and its value is negative.
TEST(TextRoutines, EscapesHexAndCells) {
    struct Case {
        char c;
        const char* escaped;
    } cases[] = {{0x1B, "\\x1B"}, {'\n', "\\n"},  {'\a', "\\a"}, {'\r', "\\r"},     {'\'', "\\'"},
                 {'"', "\\\""},   {'\\', "\\\\"}, {'A', "A"},    {'\x80', "\\x80"}, {0, "\\x00"}};
    for (const Case& c : cases) {
        char out[8] = {};
        // The returned length bounds the comparison, so the zero-filled rest of the buffer does
        // not count.
        int n = escapeChar(c.c, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.escaped) << int(c.c);
    }
    EXPECT_STREQ(charLiteral('\''), "'\\''");
    EXPECT_STREQ(charLiteral('z'), "'z'");

    char buffer[16];
    // Four digits and two trailing spaces make 6. A value too wide for its digits loses the high
    // ones: 0xABCDE becomes BCDE.
    EXPECT_EQ(formatHex(buffer, 4, 2, 0xABCDE), 6);
    EXPECT_STREQ(buffer, "BCDE  ");
    EXPECT_EQ(padText(buffer, 5, "ab"), 5);
    EXPECT_STREQ(buffer, "ab   ");
    // Longer text is cut to the width, so padText fills exactly that many cells either way.
    padText(buffer, 3, "abcdef");
    EXPECT_STREQ(buffer, "abc");

    int width = 100, height = 64;
    bool partial = false;
    // Width and height go in as pixels and come back as cells, so they must be set again before
    // another call. 100 / 8 rounds down to 12 columns; 64 / 16 gives 4 rows plus one extra,
    // flagged partial.
    textCells(8, 16, width, height, partial);  // exactly four rows
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 5);
    EXPECT_TRUE(partial);
    width = 8;
    height = 16 * 4 + 14;  // the extra row shows 14/16 of a row
    textCells(8, 16, width, height, partial);
    EXPECT_EQ(height, 5);
    EXPECT_FALSE(partial);
}

}  // namespace
