/*
 * Stores symbols in hash buckets with nested scopes, and type chains in a list of unique entries
 * with debug numbers. Each symbol is linked three ways: in its bucket, in a list of the whole
 * table and in the list of its level; detach undoes these links together. insertSymbol adds at the
 * current level and leaveScope removes what that level gained. For types, a chain is built with
 * newType, passed through internType to get its shared form, and then numbered by typeNumber,
 * which expects an entry to exist. initTypeTable has to run first, since the numbering relies on
 * the base types being entered before others.
 */
#include "compiler/model/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pelcor {

SymbolTable::SymbolTable(DiagnosticSink& sink) : sink_(sink) {
    buckets_.assign(largeSize, nullptr);
}

SymbolTable::~SymbolTable() { clear(); }

// The table owns its symbols: those in the list and the retired tags are deleted here. The bucket
// array is left alone and still holds old pointers, so initSymbolTable refills it right after.
void SymbolTable::clear() {
    for (Symbol* s = head_; s;) {
        Symbol* older = s->listLink;
        delete s;
        s = older;
    }
    for (Symbol* s : retiredTags_) delete s;
    retiredTags_.clear();
    levels_.clear();
    levelZero_.clear();
    nextOrder_ = 0;
    head_ = nullptr;
    lastFound_ = nullptr;
    count_ = 0;
    level_ = 0;
}

void SymbolTable::initSymbolTable(char model) {
    clear();
    buckets_.assign(model == 'S' ? smallSize : largeSize, nullptr);
}

// Only the first six bytes count, taken as three little-endian 16-bit words joined by XOR. "ab"
// gives 0x6261 = 25185, which is bucket 1167 of 4003. Names that share their first six characters,
// such as "counter1" and "counter2", land in the same bucket.
std::uint16_t SymbolTable::hashName(std::string_view name, int bucketCount) {
    unsigned char buffer[6] = {};
    std::memcpy(buffer, name.data(), name.size() < 6 ? name.size() : 6);
    unsigned word = 0;
    for (int i = 0; i < 6; i += 2) word ^= static_cast<unsigned>(buffer[i] | buffer[i + 1] << 8);
    return static_cast<std::uint16_t>(word % static_cast<unsigned>(bucketCount));
}

Symbol* SymbolTable::lookupSymbol(std::string_view name, std::uint8_t kind) {
    // The bucket is stored even when nothing is found, because insertSymbol links the new symbol
    // there.
    lastBucket_ = hashName(name, bucketCount());
    if (name.empty()) return nullptr;
    for (Symbol* s = buckets_[lastBucket_]; s; s = s->bucketLink) {
        if (s->name != name) continue;
        // Asking for a terminal accepts any symbol except macros and tags; other kinds must match
        // exactly. Buckets run from newest to oldest, so an inner declaration is found before the
        // one it hides.
        if (kind == symkind::terminal ? (s->kind != symkind::macro && s->kind != symkind::tag)
                                      : s->kind == kind)
            return s;
    }
    return nullptr;
}

Symbol* SymbolTable::lookupFileSymbol(std::string_view name, std::uint8_t kind) {
    // Starts at the visible symbol and follows the bucket to older ones, skipping those declared
    // deeper than level 1.
    for (Symbol* s = lookupSymbol(name, kind); s; s = s->bucketLink)
        if (s->name == name && s->kind == kind && s->level <= 1) return s;
    return nullptr;
}

Symbol* SymbolTable::insertSymbol(std::string_view name, std::uint8_t kind) {
    // Kept for lastFoundSymbol, so a caller that gets null can see which symbol stood in the way.
    // A match from another level above 0 does not block the insertion; the new symbol hides it.
    lastFound_ = lookupSymbol(name, kind);
    if (lastFound_ && (lastFound_->level == 0 || lastFound_->level == level_)) return nullptr;
    auto* s = new Symbol;
    s->bucket = lastBucket_;
    s->level = static_cast<std::uint8_t>(level_);
    s->name = name;
    s->kind = kind;
    s->terminal = segment_;
    if (position_) position_(s->line, s->file);
    s->bucketLink = buckets_[lastBucket_];
    buckets_[lastBucket_] = s;
    s->listLink = head_;
    if (head_) head_->newerLink = s;
    head_ = s;
    // Numbers start at 1, which leaves 0 to mean that a symbol is not in the list.
    s->order = ++nextOrder_;
    if (auto* list = levelList(s->level)) list->push_back(s);
    if (s->level == 0) levelZero_.insert(s->order);
    ++count_;
    return s;
}

// Grows the table of levels on demand. Growing can move the inner vectors, so a pointer returned
// earlier must not be used after another call.
std::vector<Symbol*>* SymbolTable::levelList(int level) {
    if (level < 0 || level > 0xFF) return nullptr;
    if (levels_.size() <= static_cast<std::size_t>(level))
        levels_.resize(static_cast<std::size_t>(level) + 1);
    return &levels_[static_cast<std::size_t>(level)];
}

// A symbol is nearly always among the newest of its level: the lists are searched from the end.
void SymbolTable::setSymbolLevel(Symbol* symbol, std::uint8_t level) {
    if (symbol->level == level) return;
    if (auto* from = levelList(symbol->level)) {
        auto it = std::find(from->rbegin(), from->rend(), symbol);
        // A reverse iterator's base points one element past it, so stepping on by one first gives
        // the element to erase.
        if (it != from->rend()) from->erase(std::next(it).base());
    }
    if (symbol->level == 0) levelZero_.erase(symbol->order);
    symbol->level = level;
    if (level == 0) levelZero_.insert(symbol->order);
    if (auto* to = levelList(level)) {
        // Walks back past newer symbols to keep the list sorted by order, which closingCount
        // depends on. Moving order 6 into a list of 3, 5, 9 puts it before 9.
        auto at = to->end();
        while (at != to->begin() && (*std::prev(at))->order > symbol->order) --at;
        to->insert(at, symbol);
    }
}

void SymbolTable::detach(Symbol* symbol, bool fromLevel) {
    // link points at the pointer leading to the symbol, so the first symbol of a bucket needs no
    // special case.
    for (Symbol** link = &buckets_[symbol->bucket]; *link; link = &(*link)->bucketLink) {
        if (*link == symbol) {
            *link = symbol->bucketLink;
            break;
        }
    }
    // An order of 0 means the symbol was taken out before, so a repeated call leaves the count and
    // the lists as they are.
    if (symbol->order != 0) {  // in the list
        if (symbol->newerLink)
            symbol->newerLink->listLink = symbol->listLink;
        else
            head_ = symbol->listLink;
        if (symbol->listLink) symbol->listLink->newerLink = symbol->newerLink;
        --count_;
        if (fromLevel)
            if (auto* list = levelList(symbol->level)) {
                auto it = std::find(list->rbegin(), list->rend(), symbol);
                if (it != list->rend()) list->erase(std::next(it).base());
            }
        if (symbol->level == 0) levelZero_.erase(symbol->order);
        symbol->order = 0;
    }
    symbol->bucketLink = nullptr;
    symbol->listLink = nullptr;
    symbol->newerLink = nullptr;
    if (lastFound_ == symbol) lastFound_ = nullptr;
}

void SymbolTable::unlinkSymbol(Symbol* symbol) { detach(symbol, true); }

// Returns the size of the record plus its name length, and the asmName length if asked. The sum is
// taken before the delete, while the strings still exist.
std::size_t SymbolTable::deleteSymbol(Symbol* symbol, bool withAsmName) {
    unlinkSymbol(symbol);
    std::size_t freed = sizeof(Symbol) + symbol->name.size();
    if (withAsmName) freed += symbol->asmName.size();
    delete symbol;
    return freed;
}

// Counts from the newest end until a symbol older than the newest level-0 one appears. With orders
// 5, 7, 9 and a level-0 symbol of order 6, the result is 2.
std::size_t SymbolTable::closingCount(const std::vector<Symbol*>& list) const {
    const std::uint64_t barrier = levelZero_.empty() ? 0 : *levelZero_.rbegin();
    std::size_t n = 0;
    while (n < list.size() && list[list.size() - 1 - n]->order > barrier) ++n;
    return n;
}

std::vector<Symbol*> SymbolTable::scopeSymbols() const {
    if (level_ <= 0 || static_cast<std::size_t>(level_) >= levels_.size()) return {};
    const std::vector<Symbol*>& list = levels_[static_cast<std::size_t>(level_)];
    return {list.end() - static_cast<long>(closingCount(list)), list.end()};
}

// Symbols below the level-0 barrier stay in the list and in the table. At level 0 nothing is
// removed and the level does not drop.
void SymbolTable::leaveScope() {
    if (level_ > 0 && static_cast<std::size_t>(level_) < levels_.size()) {
        std::vector<Symbol*>& list = levels_[static_cast<std::size_t>(level_)];
        const std::size_t keep = list.size() - closingCount(list);
        for (std::size_t i = list.size(); i-- > keep;) {
            Symbol* s = list[i];
            // The level list is left untouched here, because the resize after the loop cuts all
            // removed symbols off at once.
            detach(s, false);
            if (s->kind == symkind::tag)
                retiredTags_.push_back(s);
            else
                delete s;
        }
        list.resize(keep);
    }
    if (level_ > 0) --level_;
}

void TypeTable::initTypeTable() {
    entries_.clear();
    nodes_.clear();
    members_.clear();
    counter_ = 0;
    static const struct {
        std::uint32_t kind, size;
    } base[] = {{'V', 0}, {'C', 1}, {'c', 1}, {'S', 2}, {'s', 2}, {'I', 2}, {'i', 2},
                {'L', 4}, {'l', 4}, {'F', 4}, {'D', 4}, {'d', 4}, {'.', 0}};
    // The 13 kinds differ, so each becomes an entry and they receive the numbers 1 to 13 in this
    // order.
    for (const auto& b : base) {
        TypeNode* t = newType(b.kind, b.size);
        internType(t);
        typeNumber(t);
    }
}

TypeNode* TypeTable::baseType(std::uint32_t kind) const {
    // Base types are the first 13 entries, so the search stops there and never returns a derived
    // type.
    for (std::size_t i = 0; i < entries_.size() && i < 13; ++i)
        if (entries_[i].chain->kind == kind) return entries_[i].chain;
    return nullptr;
}

TypeNode* TypeTable::newType(std::uint32_t kind, std::uint32_t size, std::uint32_t qualifiers,
                             TypeNode* next) {
    // A deque does not move its elements when it grows at the end, so pointers to earlier nodes
    // stay valid.
    TypeNode& t = nodes_.emplace_back();
    t.kind = kind;
    t.size = size;
    t.qualifiers = qualifiers;
    t.next = next;
    return &t;
}

MemberRecord* TypeTable::newMember() { return &members_.emplace_back(); }

MemberRecord* TypeTable::addMember(TypeNode* owner, std::string_view name) {
    MemberRecord** link = &owner->list;
    // Unnamed members never count as duplicates. When the loop runs through, link is the null
    // pointer at the end of the list, where the new record is attached.
    for (; *link; link = &(*link)->next)
        if (!name.empty() && (*link)->name == name) return nullptr;
    MemberRecord* m = newMember();
    m->name = name;
    *link = m;
    return m;
}

MemberRecord* TypeTable::findMember(const TypeNode* owner, const char* name) {
    std::string_view wanted = name ? name : "";
    if (wanted.empty()) return nullptr;
    for (MemberRecord* m = owner->list; m; m = m->next)
        if (m->name == wanted) return m;
    return nullptr;
}

// Compares two chains element by element. With withQualifiers set, qualifiers and parameter names
// must agree too; without it, "const int" equals "int".
bool TypeTable::sameType(const TypeNode* a, const TypeNode* b, bool withQualifiers) {
    for (; a && b; a = a->next, b = b->next) {
        // From a shared element on, the rest is the same memory, so no further comparison is
        // needed.
        if (a == b) return true;
        if (a->kind != b->kind) return false;
        if (withQualifiers && a->qualifiers != b->qualifiers) return false;
        switch (a->kind) {
        case tkind::enumType:
        case tkind::enumByte:
        case tkind::structType:
        case tkind::unionType:
            // Tagged types are equal only through the same tag symbol; their size and members are
            // not compared.
            if (a->tag != b->tag) return false;
            continue;
        case tkind::typedefType:
            // Each typedef name is a type record of its own, whatever it stands for.
            if (a->tag != b->tag) return false;
            break;
        default: break;
        }
        if (a->size != b->size) return false;
        if (a->kind == tkind::function) {
            const MemberRecord* pa = a->list;
            const MemberRecord* pb = b->list;
            for (; pa && pb; pa = pa->next, pb = pb->next) {
                if (!sameType(pa->type, pb->type, withQualifiers)) return false;
                if (withQualifiers && pa->name != pb->name) return false;
            }
            if (pa || pb) return false;
        }
    }
    return a == b;
}

std::size_t TypeTable::chainLength(const TypeNode* chain) {
    std::size_t n = 0;
    // Stops at maxChainLength + 1 elements, which is enough for the caller to see that the chain
    // is too long.
    for (; chain && n <= maxChainLength; chain = chain->next) ++n;
    return n;
}

// Replaces the caller's pointer with the equal entry if there is one. A chain that is null or too
// long is reported and not entered.
void TypeTable::internType(TypeNode*& chain) {
    if (!chain) {
        sink_.report(msg::internalError, "null type");
        return;
    }
    if (chainLength(chain) > maxChainLength) {
        sink_.report(msg::typeTooDeep, std::to_string(maxChainLength));
        return;
    }
    // Looking for the same pointer first spares already interned chains the costlier comparison.
    for (const Entry& e : entries_)
        if (e.chain == chain) return;
    for (const Entry& e : entries_) {
        if (sameType(e.chain, chain, true)) {
            // The given first element is dropped with the store at the next initTypeTable.
            chain = e.chain;
            return;
        }
    }
    // The tail is entered before the head, so every tail of an entry is an entry too and
    // typeNumber can find it. The length check above also bounds this recursion.
    if (chain->next) internType(chain->next);
    entries_.push_back({chain, 0});
}

std::uint16_t TypeTable::lastNumber() const {
    // The numbers skip from 13 to 32: a counter of 13 gives 13, a counter of 14 gives 32.
    return static_cast<std::uint16_t>(counter_ < 14 ? counter_ : counter_ + 18);
}

std::uint16_t TypeTable::typeNumber(const TypeNode* chain) {
    Entry* found = nullptr;
    for (Entry& e : entries_) {
        // Qualifiers are ignored and the first match wins, so "const int" takes the number of
        // "int".
        if (e.chain == chain || sameType(e.chain, chain, false)) {
            found = &e;
            break;
        }
    }
    if (!found) {
        sink_.report(msg::internalError, "gti");
        return 0;
    }
    if (found->number == 0) {
        ++counter_;
        // The number is set before the tail is visited, so an outer type comes before the types it
        // is built from: a new pointer may get 32 and its new array 33.
        found->number = lastNumber();
        std::uint16_t number = found->number;
        if (found->chain->next) typeNumber(found->chain->next);
        return number;
    }
    return found->number;
}

std::uint16_t TypeTable::debugNumber(TypeNode* chain) {
    if (!chain) return 0;
    internType(chain);
    return typeNumber(chain);
}

TypeNode* TypeTable::nextNumberedType(std::uint16_t& number) const {
    // Start with 0 and pass the same variable again for each next type; null ends the walk. Base
    // types are left out, since the first number tried is 32.
    number = number == 0 ? 32 : static_cast<std::uint16_t>(number + 1);
    if (counter_ < 14 || number > lastNumber()) return nullptr;
    for (const Entry& e : entries_)
        if (e.number == number) return e.chain;
    return nullptr;
}

// Gives the caller its own elements to change. Function parameters are copied along with their
// types, while other member lists, such as those of a struct, stay shared with the original.
void TypeTable::copyType(TypeNode*& chain) {
    if (!chain) {
        sink_.report(msg::internalError, "cti");
        return;
    }
    TypeNode** out = &chain;
    for (const TypeNode* from = chain; from; from = from->next) {
        TypeNode* copy = newType(from->kind, from->size, from->qualifiers);
        copy->tag = from->tag;
        copy->list = from->list;
        if (from->kind == tkind::function) {
            // copy->list still points to the original parameters here; it is emptied first so that
            // the copies form a separate list.
            MemberRecord** link = &copy->list;
            *link = nullptr;
            for (const MemberRecord* p = from->list; p; p = p->next) {
                MemberRecord* m = newMember();
                *m = *p;
                m->next = nullptr;
                if (m->type) copyType(m->type);
                *link = m;
                link = &m->next;
            }
        }
        *out = copy;
        out = &copy->next;
    }
    *out = nullptr;
}

std::uint16_t TypeTable::typedefTypeNumber(Symbol* typedefSymbol) {
    // The node is found by its tag, so a second call for an unchanged symbol reaches the same
    // entry and returns the same number.
    TypeNode* t = newType(tkind::typedefType, typedefSymbol->size, 0, typedefSymbol->type);
    t->tag = typedefSymbol;
    internType(t);
    return typeNumber(t);
}

}  // namespace pelcor
