// Struct, union and enum specifiers: tags, member layout with bit fields, enumerators.
#include <algorithm>

#include "compiler/semantics/semantic_actions.h"

namespace pelcor {

namespace {
constexpr std::uint32_t structBit = 0x200;
constexpr std::uint32_t unionBit = 0x400;
constexpr std::uint32_t enumBit = 0x800;
constexpr std::uint32_t tagBits = structBit | unionBit | enumBit;
constexpr std::uint32_t unsignedBit = 0x40;
constexpr std::uint32_t typedefNameBit = 0x2000;
constexpr int maxBitField = 16;
}  // namespace

// Adds the open bit-field unit to the size in whole bytes: 8 used bits give (8 - 1) / 8 + 1 = 1
// byte, 9 give 2. With no bits in use it adds nothing, so callers may run it before any step that
// reads the size.
void SemanticActions::closeBitUnit(SemValue& s) {
    if (bitsUsed_ > 0) s.size += static_cast<std::uint32_t>((bitsUsed_ - 1) / 8 + 1);
    bitsUsed_ = 0;
}

// Handles the head of a tag specifier: mode 0 is a reference, -1 a definition without a name,
// other values a definition with one. The return value is 0 or a message number. A definition
// leaves two things for endTagSpecifier to undo: a saved bit count and a fresh declaration on the
// value stack.
int SemanticActions::declareTag(std::int32_t mode) {
    SemValue& d = values_.topValue();
    const bool definition = mode != 0;
    if (mode == -1) {
        d.name.clear();
        d.hasName = false;
    }
    if (d.error) {
        // A definition pushes both stacks even after an error, because endTagSpecifier pops them
        // without looking at the error flag.
        if (definition) {
            bitStack_.push_back(bitsUsed_);
            bitsUsed_ = 0;
            pelcor::pushDeclaration(values_);
        }
        return 0;
    }
    int result = 0;
    // Other specifiers beside the tag only mark the declaration as failed. The work goes on, so
    // that a definition still makes its two pushes.
    if (d.specifiers & ~tagBits & ~typedefNameBit) {
        fail(d);
        result = 322;
    }
    const std::uint32_t kindBit = d.specifiers & tagBits;
    const std::string name = declaredName(d);
    Symbol* tag = nullptr;
    if (!name.empty()) {
        tag = symbols_.lookupSymbol(name, symkind::tag);
        if (!tag) {
            // An unknown tag that is merely referenced inside a function is reported, yet still
            // inserted, so later code finds a symbol.
            if (inFunction_ && !definition) {
                report(358, name);
                fail(d);
            }
            tag = symbols_.insertSymbol(name, symkind::tag);
            if (tag) tag->storage = kindBit;
        } else if (definition && tag->level == symbols_.scopeLevel() &&
                   (tag->flags & symflag::bodyDefined)) {
            // Only a second body at the same scope level is a redefinition. A tag that was merely
            // referenced so far passes on and is completed by this body.
            report(331, name);
            fail(d);
        } else if (tag->storage != kindBit) {
            report(339, name);
            fail(d);
        } else if (definition && tag->level != symbols_.scopeLevel()) {
            // A body in an inner scope gets a new symbol that hides the outer tag instead of
            // changing it.
            tag = symbols_.insertSymbol(name, symkind::tag);
            if (tag) tag->storage = kindBit;
        } else {
            d.size = tag->size;
        }
    } else {
        tag = symbols_.insertSymbol("", symkind::tag);
        if (tag) tag->storage = kindBit;
    }
    d.tag = tag;
    // The type node is made once per tag and kept, so types built from an early reference see the
    // members and size filled in later. Until finishTagSpecifier sets the kind, it counts as a
    // struct of size 0.
    if (tag && !tag->type) {
        tag->type = newType(tkind::structType, 0);
        tag->type->tag = tag;
    }
    // The members of a definition start a declaration of their own; a reference is a whole
    // type specifier, so a typedef name after it (struct A T;) is the declarator.
    if (definition)
        parser_.clearTypedefGate();
    else
        parser_.setTypedefGate();
    d.name.clear();
    d.hasName = false;
    if (definition) {
        if (tag && !d.error) {
            // The flag is set before the members are read, so a further body for this tag at the
            // same level is caught even inside this one.
            tag->flags |= symflag::definedHere | symflag::bodyDefined;
            tag->type->list = nullptr;
        }
        // While the body is read, size collects the bytes of the members and runningOffset holds
        // the next enumerator value, so both start at 0.
        d.size = 0;
        d.runningOffset = 0;
        // A nested definition keeps the bit unit of the struct around it.
        bitStack_.push_back(bitsUsed_);
        bitsUsed_ = 0;
        pelcor::pushDeclaration(values_);
    }
    return result;
}

int SemanticActions::endTagSpecifier(std::int32_t afterBody) {
    if (!afterBody) return 0;
    values_.popValue();
    SemValue& d = values_.topValue();
    // The last bit unit has to be counted here, before bitsUsed_ is overwritten with the count of
    // the enclosing struct.
    if (!(d.specifiers & enumBit)) closeBitUnit(d);
    if (!bitStack_.empty()) {
        bitsUsed_ = bitStack_.back();
        bitStack_.pop_back();
    }
    // Tells finishTagSpecifier, which reads and clears the flag, that a body came before it rather
    // than a bare reference.
    bodyClosed_ = true;
    return 0;
}

int SemanticActions::finishTagSpecifier(std::int32_t) {
    SemValue& d = values_.topValue();
    const bool body = bodyClosed_;
    bodyClosed_ = false;
    if (Symbol* pending = parser_.typedefGateSymbol()) {
        report(330, pending->name);
        parser_.clearTypedefGate();
    }
    Symbol* tag = d.tag;
    // A failed reference stops here, but a body is still given its size and kind after an error.
    if (!tag || !tag->type || (d.error && !body)) return 0;
    if (!body) {
        // A reference leaves the tag as it is.
        d.size = tag->size;
        return 0;
    }
    std::uint32_t size = d.size;
    std::uint32_t kind = tkind::structType;
    if (d.specifiers & enumBit) {
        size = 2;
        // With sizedEnums an enum shrinks to one byte if no enumerator, whose value is kept in the
        // member offset, exceeds 255: values 0, 1 and 255 fit, a further 256 keeps two bytes. A
        // tag already sized at 2 is not shrunk.
        if (options_.sizedEnums && tag->size != 2 && tag->type->list) {
            bool small = true;
            for (const MemberRecord* m = tag->type->list; m; m = m->next)
                if (m->offset > 255) small = false;
            if (small) size = 1;
        }
        kind = size == 1 ? tkind::enumByte : tkind::enumType;
    } else if (d.specifiers & unionBit) {
        kind = tkind::unionType;
    }
    tag->size = size;
    tag->type->size = size;
    tag->type->kind = kind;
    d.size = size;
    functionLine_ = 0;
    return 0;
}

// Lays out one member in the struct or union below it on the value stack. Mode 1 has a bit-field
// width on top of the stack, -1 means no declarator was given, 0 is a plain member. The member's
// declaration is popped to reach the owner and pushed again, so the stack keeps its depth apart
// from the width.
int SemanticActions::declareMember(std::int32_t mode) {
    std::int32_t width = 0;
    bool widthKnown = false;
    if (mode == 1) {
        SemValue& w = values_.popValue();
        if (isConstant(w)) {
            width = w.constant;
            widthKnown = true;
        }
    }
    SemValue member = values_.popValue();
    SemValue& s = values_.topValue();
    SemValue& m = values_.pushValue();
    m = member;
    ++m.memberCursor;
    if (s.kind != valuekind::declaration || !s.tag || !s.tag->type) {
        resetDeclarator(m);
        return 0;
    }
    TypeNode* owner = s.tag->type;
    const bool inUnion = (s.specifiers & unionBit) != 0;

    if (mode == -1) {
        Symbol* inner = m.tag;
        const bool aggregate = (m.specifiers & (structBit | unionBit)) && inner && inner->type;
        int result = 0;
        if (!aggregate || m.error || s.error) {
            if (!aggregate) report(312, "identifier");
        } else {
            // The open bit unit must be counted first, since s.size is the base for the offsets
            // copied below.
            closeBitUnit(s);
            for (const MemberRecord* from = inner->type->list; from; from = from->next) {
                MemberRecord* copy = types_.addMember(owner, from->name);
                if (!copy) {
                    report(332, from->name);
                    continue;
                }
                // Copying the whole record also overwrites the name and the link. Both are put
                // right afterwards, or the owner's list would run on into the inner one.
                const std::string name = copy->name;
                *copy = *from;
                copy->next = nullptr;
                copy->name = name;
                // In a struct with 4 bytes so far, an inner member at offset 2 lands at 6. In a
                // union the inner offsets stay as they are.
                if (!inUnion) copy->offset += s.size;
            }
            if (inUnion)
                s.size = std::max(s.size, inner->size);
            else
                s.size += inner->size;
            result = 780;
        }
        m.clear();
        m.kind = valuekind::declaration;
        return result;
    }

    if (m.error || s.error) {
        resetDeclarator(m);
        return 0;
    }
    if (m.storage & storage::typedefName) {
        report(340);
        fail(m);
        resetDeclarator(m);
        return 0;
    }
    const std::string name = declaredName(m);
    MemberRecord* record = nullptr;
    // Unnamed members skip the duplicate test, so a struct may hold several unnamed bit fields.
    if (!name.empty() && TypeTable::findMember(owner, name.c_str())) {
        report(332, name);
        resetDeclarator(m);
        return 0;
    }
    record = types_.addMember(owner, name);
    TypeNode* chain = buildFullChain(m);
    // Functions, structs and unions are exempt because they get their own messages, 366 and 341,
    // further down.
    if (mode == 0 && sizeOfType(chain) == 0 && chain->kind != tkind::function &&
        chain->kind != tkind::structType && chain->kind != tkind::unionType)
        report(337, name);

    if (mode == 1) {
        if (isFloating(chain)) {
            report(362);
        } else if (!widthKnown || width > maxBitField || width < 0) {
            report(363);
        } else if (width == 0) {
            if (!name.empty()) report(364);
            // A zero width ends the current unit, so the next field starts on a new byte.
            closeBitUnit(s);
        } else if (options_.roundBitFields) {
            if (!roundWarned_) {
                roundWarned_ = true;
                report(769);
            }
            // A rounded field becomes an ordinary member, a one-byte char for widths under 8.
            // Setting mode to 0 sends it past the bit-field exit to the common layout code.
            if (width < 8) {
                chain = newType((m.specifiers & unsignedBit) ? tkind::uchar : tkind::schar, 1);
            }
            mode = 0;
        } else {
            types_.internType(chain);
            record->type = chain;
            record->size = sizeOfType(chain);
            record->width = static_cast<std::uint8_t>(width);
            // The position is recorded before the width is added. In a struct with 12 bits used, a
            // field of 6 gets bit offset 12 in the current unit; the sum 18 passes 16, so the size
            // grows by 2 and 2 bits count as used in the next unit.
            record->bitOffset = static_cast<std::uint8_t>(bitsUsed_);
            record->offset = inUnion ? 0 : s.size;
            bitsUsed_ += width;
            if (bitsUsed_ > maxBitField) {
                if (!inUnion) s.size += 2;
                bitsUsed_ -= maxBitField;
            }
            if (inUnion) s.size = std::max(s.size, record->size);
        }
        if (mode == 1) {
            resetDeclarator(m);
            return 0;
        }
    }

    // A plain member starts on a whole byte after any bit fields: 5 used bits cost one byte before
    // its offset is taken.
    closeBitUnit(s);
    int result = 0;
    // A struct or union without a size cannot be a member. This also catches a struct that
    // contains itself, as its tag gets a size only in finishTagSpecifier.
    if ((chain->kind == tkind::structType || chain->kind == tkind::unionType) &&
        (!chain->tag || chain->tag->size == 0)) {
        fail(s);
        result = 341;
    }
    types_.internType(chain);
    record->type = chain;
    record->size = sizeOfType(chain);
    if (chain->kind == tkind::array && chain->next && chain->next->kind == tkind::function)
        report(323, name);
    else if (chain->kind == tkind::function)
        report(366, name);
    if (inUnion) {
        record->offset = 0;
        s.size = std::max(s.size, record->size);
    } else {
        // Members follow each other without padding: sizes 1 and 2 give offsets 0 and 1 and a
        // total of 3.
        record->offset = s.size;
        s.size += record->size;
    }
    resetDeclarator(m);
    return result;
}

// Adds one enumerator to the enum being defined. Without a value, or with one that is not
// constant, it takes the counter that declareTag set to 0.
int SemanticActions::declareEnumerator(std::int32_t explicitValue) {
    std::int32_t value = 0;
    bool known = false;
    if (explicitValue) {
        SemValue& v = values_.popValue();
        if (isConstant(v)) {
            value = v.constant;
            known = true;
        }
    }
    SemValue& m = values_.popValue();
    const std::string name = declaredName(m);
    SemValue& s = values_.topValue();
    values_.pushValue();
    m.name.clear();
    m.hasName = false;
    if (!known) value = static_cast<std::int32_t>(s.runningOffset);
    int result = 0;
    if (value > 65535) result = 754;
    // The next value wraps like the 32-bit counter it is kept in.
    s.runningOffset = static_cast<std::uint32_t>(value) + 1u;
    if (name.empty() || !s.tag || !s.tag->type) return result;
    Symbol* e = symbols_.insertSymbol(name, symkind::ordinary);
    if (!e) {
        report(330, name);
        return result;
    }
    e->flags |= symflag::borrowedName;
    // The symbol keeps only the low 16 bits, so 65536 is stored as 0 here, after result 754 was
    // chosen.
    e->offset = static_cast<std::uint16_t>(value);
    const bool byte = value >= 0 && value <= 255;
    e->type = types_.baseType(byte ? tkind::schar : tkind::sint);
    e->size = byte ? 1 : 2;
    // Enumerators are also listed as members of the enum type, and finishTagSpecifier scans that
    // list to choose the enum's size.
    if (MemberRecord* r = types_.addMember(s.tag->type, name)) {
        r->offset = static_cast<std::uint32_t>(value);
        r->size = e->size;
        r->type = e->type;
    }
    return result;
}

}  // namespace pelcor
