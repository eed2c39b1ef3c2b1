// Symbols of all kinds in one hashed table with scope levels, and the type chains that
// declarations build, interned so that equal types share one chain and one debug type number.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/model/diagnostic_sink.h"

namespace pelcor {

struct TypeNode;

// Symbol kinds.
namespace symkind {
constexpr std::uint8_t terminal = 9;  // also the keyword lookup of the token hook
constexpr std::uint8_t tag = 16;
constexpr std::uint8_t ordinary = 48;
constexpr std::uint8_t macro = 64;
constexpr std::uint8_t label = 80;
}  // namespace symkind

// Storage-class bits of a symbol (and of a declaration record).
namespace storage {
constexpr std::uint32_t typedefName = 0x1;
constexpr std::uint32_t externBit = 0x2;
constexpr std::uint32_t staticBit = 0x4;
constexpr std::uint32_t autoBit = 0x8;
constexpr std::uint32_t registerBit = 0x10;
constexpr std::uint32_t parameter = 0x20;
}  // namespace storage

// State flags of a symbol.
namespace symflag {
constexpr std::uint32_t dataDefined = 0x1;
constexpr std::uint32_t assigned = 0x2;    // of a label: defined
constexpr std::uint32_t referenced = 0x4;  // of a label: target of a goto
constexpr std::uint32_t prototype = 0x10;
constexpr std::uint32_t identifierList = 0x20;
constexpr std::uint32_t bodyDefined = 0x80;
constexpr std::uint32_t hasPlace = 0x100;
constexpr std::uint32_t definedHere = 0x800;
constexpr std::uint32_t implicit = 0x1000;
constexpr std::uint32_t borrowedName = 0x2000;
constexpr std::uint32_t nearStubA = 0x4000;
constexpr std::uint32_t nearStubB = 0x8000;
}  // namespace symflag

// Qualifier and modifier bits of a type element.
namespace qual {
constexpr std::uint32_t fast = 0x8;
constexpr std::uint32_t interrupt = 0x10;
constexpr std::uint32_t fastInterrupt = 0x18;
constexpr std::uint32_t nmiInterrupt = 0x30;
constexpr std::uint32_t plainReturn = 0x40;
constexpr std::uint32_t constBit = 0x80;
constexpr std::uint32_t volatileBit = 0x100;
constexpr std::uint32_t farBit = 0x200;
constexpr std::uint32_t nearBit = 0x400;
constexpr std::uint32_t restrictBit = 0x800;
constexpr std::uint32_t stdcall = 0x1000;
constexpr std::uint32_t fastcall = 0x2000;
constexpr std::uint32_t nearCall = 0x4000;
constexpr std::uint32_t noStep = 0x8000;
constexpr std::uint32_t align4k = 0x20000;
}  // namespace qual

// Kinds of type elements.
namespace tkind {
constexpr std::uint32_t voidType = 'V';
constexpr std::uint32_t schar = 'C';
constexpr std::uint32_t uchar = 'c';
constexpr std::uint32_t sshort = 'S';
constexpr std::uint32_t ushort = 's';
constexpr std::uint32_t sint = 'I';
constexpr std::uint32_t uint = 'i';
constexpr std::uint32_t slong = 'L';
constexpr std::uint32_t ulong = 'l';
constexpr std::uint32_t floatType = 'F';
constexpr std::uint32_t doubleType = 'D';
constexpr std::uint32_t longDouble = 'd';
constexpr std::uint32_t ellipsis = '.';
constexpr std::uint32_t enumType = 'E';
constexpr std::uint32_t enumByte = 0xC5;
constexpr std::uint32_t structType = '{';
constexpr std::uint32_t unionType = 0xFB;
constexpr std::uint32_t nearPointer = '*';
constexpr std::uint32_t farPointer = 'f';
constexpr std::uint32_t array = '[';
constexpr std::uint32_t function = '(';
constexpr std::uint32_t typedefType = 'T';
constexpr std::uint32_t literal = '@';
constexpr std::uint32_t farLiteral = 0xC0;
}  // namespace tkind

struct Symbol {
    Symbol* listLink = nullptr;    // next older symbol of the table
    Symbol* newerLink = nullptr;   // next newer symbol of the table
    Symbol* bucketLink = nullptr;  // next older symbol of the same bucket
    std::uint64_t order = 0;       // when it was entered: older symbols have lower numbers
    std::uint16_t bucket = 0;
    std::uint8_t level = 0;
    std::uint8_t kind = 0;
    std::string name;
    std::uint32_t line = 0;
    std::uint32_t file = 0;
    std::uint8_t terminal = 0;  // terminal number, or the data segment of an object
    std::uint32_t storage = 0;
    std::uint32_t flags = 0;
    std::uint16_t offset = 0;  // frame offset, enumeration value or label number
    std::uint32_t size = 0;
    std::uint16_t typeNumber = 0;
    std::uint8_t parameterCount = 0;
    TypeNode* type = nullptr;
    std::string asmName;
    // A block-scope extern that names a file-scope object hidden by a local: that object.
    Symbol* fileSymbol = nullptr;
};

// One member of a struct or union, parameter of a function or enumerator.
struct MemberRecord {
    std::uint32_t flags = 0;
    std::uint32_t moreFlags = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint8_t width = 0;
    std::uint8_t bitOffset = 0;
    TypeNode* type = nullptr;
    MemberRecord* next = nullptr;
    std::string name;
};

// One element of a type chain, read outermost first.
struct TypeNode {
    std::uint32_t kind = 0;
    std::uint32_t size = 0;  // bytes, element count of an array
    std::uint32_t qualifiers = 0;
    MemberRecord* list = nullptr;
    TypeNode* next = nullptr;
    Symbol* tag = nullptr;
    // A pointer made far only because plain pointers default to far; cleared once the
    // declarator is complete (a pointer to a function stays near).
    bool farByDefault = false;
};

// The type that a chain of typedef names stands for.
template <typename Node>
Node* skipTypedefs(Node* t) {
    while (t && t->kind == tkind::typedefType) t = t->next;
    return t;
}

class SymbolTable {
public:
    static constexpr int largeSize = 4003;
    static constexpr int smallSize = 1999;

    explicit SymbolTable(DiagnosticSink& sink);
    ~SymbolTable();
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // Empties the table; "S" selects the small bucket array, "L" and "M" the large one.
    void initSymbolTable(char model);

    Symbol* lookupSymbol(std::string_view name, std::uint8_t kind);
    // The symbol of the name at file scope, also while locals of the name hide it.
    Symbol* lookupFileSymbol(std::string_view name, std::uint8_t kind);
    // Null when a symbol of that name and kind exists at level 0 or at the current level.
    Symbol* insertSymbol(std::string_view name, std::uint8_t kind);
    Symbol* lastFoundSymbol() const { return lastFound_; }
    void setSymbolLevel(Symbol* symbol, std::uint8_t level);
    void unlinkSymbol(Symbol* symbol);
    std::size_t deleteSymbol(Symbol* symbol, bool withAsmName);
    void enterScope() { ++level_; }
    // Forgets the symbols of the current scope (tags live on for the types that use them) and
    // goes out to the enclosing one. It costs what the scope holds.
    void leaveScope();
    // The symbols that leaving the current scope forgets, oldest first: those of its level that
    // are newer than every level-0 symbol.
    std::vector<Symbol*> scopeSymbols() const;

    int scopeLevel() const { return level_; }
    int symbolCount() const { return count_; }
    Symbol* newestSymbol() const { return head_; }
    int bucketCount() const { return static_cast<int>(buckets_.size()); }

    // Where new symbols are declared: source line and file, and the data segment.
    void setSourcePosition(std::function<void(std::uint32_t& line, std::uint32_t& file)> source) {
        position_ = std::move(source);
    }
    void setCurrentSegment(std::uint8_t segment) { segment_ = segment; }

    static std::uint16_t hashName(std::string_view name, int bucketCount);

private:
    void clear();
    // Takes the symbol out of its bucket, the table's list and the level-0 set; out of its
    // level's list too when `fromLevel`.
    void detach(Symbol* symbol, bool fromLevel);
    std::vector<Symbol*>* levelList(int level);
    // The number of symbols of a level list that come after the newest level-0 symbol.
    std::size_t closingCount(const std::vector<Symbol*>& list) const;

    DiagnosticSink& sink_;
    std::vector<Symbol*> buckets_;
    Symbol* head_ = nullptr;
    std::uint64_t nextOrder_ = 0;
    // The symbols of each level, oldest first, and the order numbers of the level-0 symbols:
    // a scope's end reaches only its own symbols, and none older than a level-0 symbol.
    std::vector<std::vector<Symbol*>> levels_;
    std::set<std::uint64_t> levelZero_;
    int level_ = 0;
    int count_ = 0;
    std::uint16_t lastBucket_ = 0;
    Symbol* lastFound_ = nullptr;
    std::uint8_t segment_ = 0;
    std::function<void(std::uint32_t&, std::uint32_t&)> position_;
    // Tags that left their scope: types still point to them until the table is emptied.
    std::vector<Symbol*> retiredTags_;
};

// Interned type chains with their debug type numbers. The elements and member records of all
// chains live in this table's store until the next initTypeTable.
class TypeTable {
public:
    explicit TypeTable(DiagnosticSink& sink) : sink_(sink) {}

    void initTypeTable();

    TypeNode* newType(std::uint32_t kind, std::uint32_t size, std::uint32_t qualifiers = 0,
                      TypeNode* next = nullptr);
    // Appends a member named `name` to the list of `owner`; null when the name is there already.
    MemberRecord* addMember(TypeNode* owner, std::string_view name);
    static MemberRecord* findMember(const TypeNode* owner, const char* name);

    // Longer chains are refused (fatal 1031): comparing and numbering types walks chains, and
    // the deepest real declarations are a few dozen elements long.
    static constexpr std::size_t maxChainLength = 256;
    static std::size_t chainLength(const TypeNode* chain);

    void internType(TypeNode*& chain);
    static bool sameType(const TypeNode* a, const TypeNode* b, bool withQualifiers);
    std::uint16_t typeNumber(const TypeNode* chain);
    // The number of a chain that may not be an entry yet (a symbol's, member's or parameter's
    // own chain): it is interned first, so a debug record never meets "gti".
    std::uint16_t debugNumber(TypeNode* chain);
    TypeNode* nextNumberedType(std::uint16_t& number) const;
    void copyType(TypeNode*& chain);
    std::uint16_t typedefTypeNumber(Symbol* typedefSymbol);

    std::size_t entryCount() const { return entries_.size(); }
    TypeNode* baseType(std::uint32_t kind) const;

private:
    struct Entry {
        TypeNode* chain;
        std::uint16_t number;
    };
    MemberRecord* newMember();
    std::uint16_t lastNumber() const;

    DiagnosticSink& sink_;
    std::vector<Entry> entries_;
    int counter_ = 0;
    std::deque<TypeNode> nodes_;
    std::deque<MemberRecord> members_;
};

}  // namespace pelcor
