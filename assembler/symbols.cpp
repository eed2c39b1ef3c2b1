/*
 * Keeps the assembler's symbols in a pointer table probed by double hashing, where inner levels
 * can shadow outer names. A second index chains the taken slots by full name hash, so lookup can
 * often answer without probing. place keeps both views in step, and insert and popLevel change
 * slots through it. Entries live in pool memory and leave newest first, which the probing depends
 * on. create has to succeed before insert or lookup can return an entry.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "assembler/asm.h"
#include "isa/isa.h"
#include "toolkit/memory_pool.h"

namespace dunmark {

namespace {

// The first eight characters as two little-endian words; case folded with 0x5F.
void hashKey(const std::string& name, bool fold, uint32_t& w0, uint32_t& w1) {
    // Short names leave zero bytes: "AB" gives w0 0x4241 and w1 0. Names alike in their first
    // eight characters share one probe sequence.
    uint8_t k[8] = {0};
    for (size_t i = 0; i < 8 && i < name.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(name[i]);
        k[i] = fold ? (c & 0x5F) : c;
    }
    w0 = k[0] | (k[1] << 8) | (k[2] << 16) | (uint32_t(k[3]) << 24);
    w1 = k[4] | (k[5] << 8) | (k[6] << 16) | (uint32_t(k[7]) << 24);
}

// Names equal as equalFolded takes them have equal hashes: every character that folds to a
// letter hashes as that letter.
uint32_t foldedHash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        if ((c & 0x5F) >= 'A' && (c & 0x5F) <= 'Z') c &= 0x5F;
        h = (h ^ c) * 16777619u;
    }
    return h;
}

bool equalFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x == y) continue;
        // The letter test matters: '[' (0x5B) and '{' (0x7B) also agree under 0x5F, yet have to
        // stay different.
        if ((x & 0x5F) != (y & 0x5F) || !((x | 0x20) >= 'a' && (x | 0x20) <= 'z')) return false;
    }
    return true;
}

}  // namespace

bool foldNames() { return A.opt.foldCase; }

void SymbolTable::destroy() {
    for (AsmSymbol* s : store_) s->~AsmSymbol();  // the pool takes the memory back as a whole
    store_.clear();
    slots_ = nullptr;
    tags_.clear();
    perHash_.clear();
    bucketFirst_.clear();
    bucketNext_.clear();
    newest_ = nullptr;
    count_ = 0;
    level_ = 0;
    registerNamed_ = false;
}

void SymbolTable::create() {
    destroy();
    void* mem = tool::poolAlloc(kSlots * sizeof(AsmSymbol*));
    if (!mem) {
        report(254);
        return;
    }
    slots_ = static_cast<AsmSymbol**>(mem);
    std::memset(slots_, 0, kSlots * sizeof(AsmSymbol*));
    tags_.assign(kSlots, 0);
    perHash_.assign(kHashBuckets, 0);
    bucketFirst_.assign(kHashBuckets, kNoSlot);
    bucketNext_.assign(kSlots, kNoSlot);
}

// A null s empties the slot. The old entry's hash is read here, so that entry must still be alive;
// popLevel therefore releases it afterwards.
void SymbolTable::place(uint32_t slot, AsmSymbol* s) {
    if (AsmSymbol* old = slots_[slot]) {
        const uint32_t bucket = old->nameHash % kHashBuckets;
        --perHash_[bucket];
        // link points at the link itself, so removing the head of the chain needs no special case.
        uint32_t* link = &bucketFirst_[bucket];
        while (*link != slot) link = &bucketNext_[*link];
        *link = bucketNext_[slot];
    }
    slots_[slot] = s;
    tags_[slot] = s ? s->nameHash : 0;
    if (s) {
        const uint32_t bucket = s->nameHash % kHashBuckets;
        ++perHash_[bucket];
        bucketNext_[slot] = bucketFirst_[bucket];
        bucketFirst_[bucket] = slot;
    }
}

AsmSymbol* SymbolTable::make(const std::string& name) {
    void* mem = tool::poolAlloc(sizeof(AsmSymbol));
    if (!mem) {
        report(254);
        return nullptr;
    }
    AsmSymbol* s = new (mem) AsmSymbol();
    s->name = name;
    s->nameHash = foldedHash(name);
    store_.push_back(s);
    return s;
}

void SymbolTable::release(AsmSymbol* s) {
    // Entries leave newest first: from the end the search is short.
    auto it = std::find(store_.rbegin(), store_.rend(), s);
    // base() of a reverse iterator lies one element past it, so next is needed to erase s itself.
    if (it != store_.rend()) store_.erase(std::next(it).base());
    s->~AsmSymbol();
    tool::poolFree(s);
}

// Of kind, just the 0x0F00 bits count: 0x8100 matches an entry of type 0x0100. With folding off,
// "Foo" and "foo" still share a hash, and the string comparison tells them apart.
bool SymbolTable::matches(const AsmSymbol& s, const std::string& name, uint32_t hash,
                          uint32_t kind, uint8_t key, bool fold) const {
    if ((s.type & 0x0F00) != (kind & 0x0F00) || s.key != key || s.nameHash != hash) return false;
    return fold ? equalFolded(s.name, name) : s.name == name;
}

uint32_t SymbolTable::hashOf(const std::string& name) { return foldedHash(name); }

AsmSymbol* SymbolTable::lookup(const std::string& name, uint32_t kind, uint8_t key) {
    return lookup(name, foldedHash(name), kind, key);
}

AsmSymbol* SymbolTable::lookup(const std::string& name, uint32_t full, uint32_t kind, uint8_t key) {
    // perHash_ is empty while slots_ is null, so this test must come before the indexing below.
    if (!slots_) return nullptr;
    const uint16_t sharing = perHash_[full % kHashBuckets];
    if (!sharing) return nullptr;
    bool builtin = kind & 0x8000;
    bool fold = builtin || foldNames();
    // The probe hash only tells entries that match apart: a name its bucket lacks needs none.
    uint32_t h = 0;
    bool haveProbeHash = false;
    auto probeHash = [&] {
        if (!haveProbeHash) {
            uint32_t w0, w1;
            hashKey(name, fold, w0, w1);
            h = w0 ^ w1;
            haveProbeHash = true;
        }
        return h;
    };
    // An entry probed from the same hash is on this probe sequence with no free slot before
    // it: entries leave in the reverse order of their arrival, so the slots an entry passed
    // stay taken while it lives. A single such match is what the probe would find; anything
    // else (several matches, or one from another hash) takes the probe itself.
    AsmSymbol* only = nullptr;
    bool probeNeeded = false;
    for (uint32_t at = bucketFirst_[full % kHashBuckets]; at != kNoSlot; at = bucketNext_[at]) {
        if (tags_[at] != full || !matches(*slots_[at], name, full, kind, key, fold)) continue;
        if (only || slots_[at]->probeHash != probeHash()) {
            probeNeeded = true;
            break;
        }
        only = slots_[at];
    }
    if (!probeNeeded) return only;
    uint32_t probe = probeHash() % kSlots;
    // The step runs from 1 to kSlots - 2, so it is never zero and one subtraction is enough to
    // wrap. If kSlots were 11, h = 25 would start at slot 3 with step 8 and visit 3, 0, 8, 5. h is
    // valid only after the probeHash call above.
    uint32_t step = h % (kSlots - 2) + 1;
    AsmSymbol* last = nullptr;
    for (uint32_t n = 0; n < kSlots; ++n) {
        AsmSymbol* s = slots_[probe];
        if (!s) break;
        if (tags_[probe] == full && matches(*s, name, full, kind, key, fold)) {
            // With one entry in the bucket no later match can exist, so a directive may stop here
            // too.
            if (!builtin || sharing == 1) return s;
            last = s;  // directives: the last match counts
        }
        probe += step;
        if (probe >= kSlots) probe -= kSlots;
    }
    return last;
}

// Returns null if the name already exists at the current level. found is written only on a match,
// whether a duplicate or an outer entry about to be shadowed, so a caller that tests it has to
// clear it first.
AsmSymbol* SymbolTable::insert(const std::string& name, uint32_t kind, uint8_t key,
                               AsmSymbol** found) {
    if (!slots_) return nullptr;
    bool fold = (kind & 0x8000) || foldNames();
    uint32_t w0, w1;
    hashKey(name, fold, w0, w1);
    const uint32_t full = foldedHash(name);
    uint32_t h = w0 ^ w1;
    uint32_t probe = h % kSlots;
    uint32_t step = h % (kSlots - 2) + 1;
    uint32_t n = 0;
    for (; n < kSlots; ++n) {
        AsmSymbol* s = slots_[probe];
        if (!s) break;
        if (tags_[probe] == full && matches(*s, name, full, kind, key, fold)) {
            if (found) *found = s;
            if (s->level == level_) return nullptr;
            break;  // shadow the outer entry
        }
        probe += step;
        if (probe >= kSlots) probe -= kSlots;
    }
    if (n == kSlots) {
        report(251);
        return nullptr;
    }
    AsmSymbol* p = make(name);
    if (!p) return nullptr;
    // The flag stays set until destroy, even after popLevel has removed the label.
    if ((kind & 0x0F00) == (kKindLabel & 0x0F00) && isa::regByName(name)) registerNamed_ = true;
    p->type = kind;
    p->key = key;
    p->level = static_cast<uint8_t>(level_);
    p->pass = static_cast<uint8_t>(A.file.pass);
    p->slot = probe;
    p->probeHash = h;
    // The new entry takes over the slot of the one it hides, so lookups meet the inner one and
    // popLevel can put the outer one back.
    p->shadowed = slots_[probe];
    p->created = newest_;
    newest_ = p;
    place(probe, p);
    // count_ counts taken slots, not entries, so a shadowing entry adds nothing.
    if (!p->shadowed && ++count_ >= kSlots - 1) {
        report(251);
        return nullptr;
    }
    return p;
}

// Undoes insertions by following created from the newest entry. If x exists at levels 0 and 1,
// popping level 1 puts the level 0 x back in its slot. Both shadowed and created must be read
// before release destroys the entry.
void SymbolTable::popLevel() {
    while (newest_ && newest_->level == level_) {
        AsmSymbol* s = newest_;
        place(s->slot, s->shadowed);
        if (!s->shadowed) --count_;
        newest_ = s->created;
        release(s);
    }
    if (level_ > 0) --level_;
}

// Shadowed entries are left out, since they hold no slot. Names sort by character value, so "Z"
// comes before "a".
std::vector<AsmSymbol*> SymbolTable::sorted() const {
    std::vector<AsmSymbol*> out;
    for (uint32_t i = 0; slots_ && i < kSlots; ++i)
        if (slots_[i]) out.push_back(slots_[i]);
    std::sort(out.begin(), out.end(), [](AsmSymbol* a, AsmSymbol* b) { return a->name < b->name; });
    return out;
}

// Goes through store_ in creation order and so reaches shadowed entries as well. f must not insert
// or pop levels, as that would change store_ during the loop.
void SymbolTable::forEach(const std::function<void(AsmSymbol&)>& f) {
    for (AsmSymbol* s : store_) f(*s);
}

}  // namespace dunmark
