// Initialisers: the declared type is walked element by element while the values arrive; braces
// (written or implied) open levels, arrays of unknown size are completed, and each value
// becomes a data item or, for an auto scalar, an assignment.
#include "compiler/semantics/semantic_actions.h"

#include <cstring>

namespace pelcor {

namespace {
// The size of a string literal's elements: 1, or 2 for a wide literal.
std::uint32_t literalElementSize(const SemValue& literal) {
    // A literal without an element type in its chain counts as a string of single bytes.
    return literal.derived && literal.derived->next
               ? SemanticActions::sizeOfType(literal.derived->next)
               : 1;
}

// An array that a string literal of elements of `elementSize` bytes fills.
bool isStringArray(const TypeNode* t, std::uint32_t elementSize) {
    // The last test keeps arrays of arrays out. In char a[3][1] each element is also one byte
    // long, and without the test one string would be taken for the whole outer array.
    return t && t->kind == tkind::array && t->next &&
           SemanticActions::sizeOfType(t->next) == elementSize && t->next->kind != tkind::array;
}

// An unnamed bit field is no member: the initialiser's values pass it by.
MemberRecord* initialisedMember(MemberRecord* m) {
    while (m && m->name.empty()) m = m->next;
    // Null means that no named member is left, which levelFull() reads as a full structure.
    return m;
}
}  // namespace

// Resets the state for one declarator and pushes the root level. Must run before
// braceInitialiser(), nextInitialiser() and initialiseScalar(), which all work on levels_;
// finishInitialisedDeclarator() then ends the sequence. A null symbol or a faulty declarator sets
// initFailed_, so braces are still matched but no data is written.
void SemanticActions::beginInitialiser(SemValue& d, Symbol* s, bool local) {
    initRecord_ = &d;
    initSymbol_ = s;
    operandScopes_.clear();
    levels_.clear();
    partialWarned_ = tooManyWarned_ = false;
    initFailed_ = s == nullptr || (d.error & declaratorError) != 0;
    initStarted_ = false;
    initBraces_ = false;
    initSegment_ = -1;
    initHidden_ = nullptr;
    TypeNode* chain = d.full ? d.full : buildFullChain(d);
    const bool isStatic = s && (s->storage & storage::staticBit);
    // Plain automatic scalars are the only objects that take their value by assignment; for the
    // rest, initData_ sends the values out as data items.
    initData_ = !local || isStatic;
    initLocalAggregate_ = false;
    // An automatic aggregate is built as a hidden static object, and finishInitialisedDeclarator()
    // copies that into the frame. The hidden object shares the variable's name but has a fresh
    // static label of its own.
    if (s && local && !isStatic && isAggregate(chain)) {
        report(789, s->name);
        initLocalAggregate_ = true;
        initData_ = true;
        // A negative inFunction_ lasts only for this initialiser: finishInitialisedDeclarator()
        // sets it back to 1, as does initialiseScalar() when it drops the hidden copy.
        inFunction_ = -2;
        initHidden_ = &placeholders_.emplace_back();
        initHidden_->name = s->name;
        initHidden_->asmName = code_.staticLabelName(code_.newLabel());
        initHidden_->type = chain;
        initHidden_->storage = storage::staticBit;
    } else if (s && local && isStatic) {
        inFunction_ = -1;
    }
    // The root has no object: its single element is the declared object itself. One value or one
    // braced list therefore fills it, and it stays on the stack until the declarator is finished.
    InitLevel root;
    root.object = nullptr;
    root.element = chain;
    root.size = sizeOfType(chain);
    levels_.push_back(root);
}

// A zero result means the element cannot be initialised, and openLevel() reports it.
std::uint32_t SemanticActions::elementSize(const InitLevel& level) const {
    if (level.member) return level.member->size;
    return sizeOfType(level.element);
}

// Tells whether the level has room for another value. The root, a braced scalar and a union take
// one value, and a structure is full when its named members run out.
bool SemanticActions::levelFull(const InitLevel& level) const {
    if (!level.object) return level.values > 0;
    if (level.bracedScalar) return level.values > 0;
    switch (level.object->kind) {
    case tkind::structType: return level.member == nullptr;
    case tkind::unionType: return level.values > 0;
    // Arrays are measured in bytes: with two-byte elements, int a[3] is full when count reaches 6.
    // An array of unknown size has size 0 and is never full.
    default: return level.size != 0 && level.count >= level.size;
    }
}

// Steps past an element whose value has been dealt with. It keeps two measures: values counts the
// initialisers taken, while count is the byte offset reached, from which padding, overflow and
// missing dimensions are worked out.
void SemanticActions::advanceElement(InitLevel& level) {
    ++level.values;
    if (level.object && level.object->kind == tkind::structType && level.member) {
        // A bit field's bytes are counted when its run is written.
        if (!level.member->width) level.count = level.member->offset + level.member->size;
        level.member = initialisedMember(level.member->next);
        level.element = level.member ? level.member->type : nullptr;
        return;
    }
    if (level.object && level.object->kind == tkind::unionType) {
        level.count = level.size;
        return;
    }
    level.count += sizeOfType(level.element);
}

// A bit field's value goes into the bytes of its run: its bits from the run's first byte.
void SemanticActions::placeBitField(InitLevel& level, const MemberRecord& field,
                                    std::int32_t value) {
    // The first field of a run fixes its base. With base 4, a field of 6 bits at offset 5 and
    // bitOffset 3 starts at bit (5 - 4) * 8 + 3 = 11 and needs (11 + 6 + 7) / 8 = 3 bytes, as its
    // last bit is number 16.
    if (level.bits.empty()) level.bitsBase = field.offset;
    const std::uint32_t first = (field.offset - level.bitsBase) * 8 + field.bitOffset;
    const std::uint32_t bytes = (first + field.width + 7) / 8;
    if (level.bits.size() < bytes) level.bits.resize(bytes, 0);
    // Bits are only ever set, so fields already placed in the same byte survive. Value bits above
    // the width are dropped: -1 in a field of 3 bits sets three ones.
    for (std::uint32_t i = 0; i < field.width; ++i) {
        if (!((static_cast<std::uint32_t>(value) >> i) & 1u)) continue;
        const std::uint32_t bit = first + i;
        level.bits[bit / 8] = static_cast<std::uint8_t>(level.bits[bit / 8] | (1u << (bit % 8)));
    }
}

// The run of bit fields ends where the next plain member starts, or with the structure.
// Also the bytes of unnamed bit fields that the values passed by are written before the member.
void SemanticActions::flushBitFields(InitLevel& level) {
    if (level.bits.empty()) {
        const bool inStruct = level.object && level.object->kind == tkind::structType;
        // With no bits gathered, any gap before the next member is filled here. If a one-byte
        // member at offset 0 is followed by one at offset 2, count is 1 and the pad runs from 1 to
        // 2.
        if (inStruct && level.member && level.count < level.member->offset) {
            if (initData_ && initStarted_ && !initFailed_)
                code_.dataPad(level.count, level.member->offset);
            level.count = level.member->offset;
        }
        return;
    }
    // Members of the run that got no value are skipped, so their bytes are written as zeros. When
    // closeLevel() has cleared the member, the run extends to the end of the structure.
    const MemberRecord* next = level.member;
    while (next && next->width) next = next->next;
    std::uint32_t end = next ? next->offset : level.size;
    // Bytes already gathered must not be cut off by the resize below, even if the next member's
    // offset lies before their end.
    end = std::max<std::uint32_t>(end,
                                  level.bitsBase + static_cast<std::uint32_t>(level.bits.size()));
    // Output needs an opened data object and no earlier failure. The counts move on regardless, so
    // the levels stay consistent after an error.
    if (initData_ && initStarted_ && !initFailed_) {
        if (level.count < level.bitsBase) code_.dataPad(level.count, level.bitsBase);
        level.bits.resize(end - level.bitsBase, 0);
        TypeNode* byte = types_.baseType(tkind::uchar);
        for (std::uint8_t b : level.bits) {
            SemValue v;
            v.kind = valuekind::expression;
            v.specifiers = operand::constant;
            v.derived = byte;
            v.constant = b;
            code_.dataItem(v, byte, 1);
        }
    }
    level.count = end;
    level.bits.clear();
}

// Goes down into the parent's current element, either for a written brace or, when implied,
// because a value arrived for an aggregate. The new level becomes levels_.back(), so a caller must
// fetch it again rather than keep using the level it held.
void SemanticActions::openLevel(bool implied) {
    // The parent's pending bytes come before the new level's data, so they have to be written
    // first.
    flushBitFields(levels_.back());
    InitLevel& parent = levels_.back();
    InitLevel level;
    level.implied = implied;
    TypeNode* e = parent.element;
    if (e && (e->kind == tkind::structType || e->kind == tkind::unionType) && membersOf(e)) {
        level.object = e;
        level.member = initialisedMember(membersOf(e));
        level.element = level.member ? level.member->type : nullptr;
    } else if (e && e->kind == tkind::array) {
        level.object = e;
        level.element = e->next;
    } else {
        // One pair of braces round a scalar is accepted, as in int x = {1}. In {{1}} the second
        // brace finds a parent that is already a braced scalar and fails with 335.
        if (parent.bracedScalar) {
            report(335);
            initFailed_ = true;
        }
        level.object = e;
        level.element = e;
        level.bracedScalar = true;
    }
    level.size = sizeOfType(e);
    levels_.push_back(level);
    // The element's size is tested, not the level's: an array of unknown length is allowed, but
    // not an element without a size.
    if (elementSize(levels_.back()) == 0 && !initFailed_) {
        report(342);
        initFailed_ = true;
    }
}

// Ends the innermost level: writes its pending bits, pads it to its full size and credits the
// parent with one element. The root is never closed here.
void SemanticActions::closeLevel() {
    if (levels_.size() < 2) return;
    levels_.back().member = nullptr;  // what is left of a run of bit fields ends with it
    flushBitFields(levels_.back());
    InitLevel level = levels_.back();
    levels_.pop_back();
    // The excess is cut back to the level's size so that the parent's offsets stay right. Message
    // 338 is given once per initialiser.
    if (level.size && level.count > level.size) {
        level.count = level.size;
        if (!tooManyWarned_) {
            tooManyWarned_ = true;
            report(338);
        }
    }
    // Elements without a value are padded: int a[4] = {1, 2} with two-byte elements stops at 4 and
    // is padded to 8. A level of unknown size has no end to pad to.
    if (initData_ && initStarted_ && !initFailed_ && level.size && level.count < level.size)
        code_.dataPad(level.count, level.size);
    InitLevel& parent = levels_.back();
    // An array of unknown size passes on the bytes it really received. This is how the root's
    // count comes to hold the length that finishInitialisedDeclarator() turns into a dimension.
    const std::uint32_t done = level.size ? level.size : level.count;
    if (parent.object && parent.object->kind == tkind::structType && parent.member) {
        advanceElement(parent);
    } else if (parent.object && parent.object->kind == tkind::unionType) {
        ++parent.values;
        parent.count = parent.size;
    } else {
        ++parent.values;
        parent.count += done;
    }
}

// Non-zero stands for an opening brace and zero for a closing one. The first opening brace also
// chooses the segment and begins the data, before any value is seen, so a braced object never goes
// to the zeroed segment.
int SemanticActions::braceInitialiser(std::int32_t open) {
    if (levels_.empty()) return 0;
    if (open) {
        initBraces_ = true;
        if (initData_ && !initStarted_ && !initFailed_ && initSymbol_) {
            Symbol* target = initHidden_ ? initHidden_ : initSymbol_;
            const TypeNode* t = levels_.front().element;
            const bool far = t && (t->qualifiers & qual::farBit);
            // For an array the const may sit on the element type instead of on the array.
            const bool constant =
                t && ((t->qualifiers & qual::constBit) || (t->kind == tkind::array && t->next &&
                                                           (t->next->qualifiers & qual::constBit)));
            initSegment_ = constant ? (far ? segment::farConst : segment::constData)
                                    : (far ? segment::farData : segment::data);
            if (far && !constant) report(787, initSymbol_->name);
            code_.beginData(target, initSegment_);
            initStarted_ = true;
        }
        openLevel(false);
        return 0;
    }
    while (levels_.size() > 1 && levels_.back().implied) closeLevel();
    // Levels opened without a brace have none to close them, so they are closed first and this
    // brace then ends the level that a brace opened.
    closeLevel();
    return 0;
}

// Closes implied levels that have just filled up, so that the next value goes to the following
// element. In int a[2][2] = {1, 2, 3, 4} the implied level is full after 2, and 770 is reported
// once for the whole initialiser.
int SemanticActions::nextInitialiser(std::int32_t) {
    while (levels_.size() > 1 && levels_.back().implied && levelFull(levels_.back())) {
        if (!partialWarned_) {
            partialWarned_ = true;
            report(770);
        }
        closeLevel();
    }
    return 0;
}

// Takes one value from the value stack and stores it at the current position, by assignment or as
// data. The result is 0 or a message number for the caller; a returned error also sets
// initFailed_, which makes later values pass without effect.
int SemanticActions::initialiseScalar(std::int32_t) {
    SemValue value;
    if (values_.topIndex() >= 0 && values_.topValue().kind == valuekind::expression)
        value = values_.popValue();
    reportUndefined();
    if (levels_.empty() || initFailed_ || !initSymbol_) return 0;
    const bool isLiteral =
        value.kind == valuekind::expression && value.specifiers == operand::literal;
    const bool constant = isConstant(value);

    const TypeNode* root = levels_.front().element;
    if (initLocalAggregate_ && !initBraces_ && !initStarted_ && levels_.size() == 1 && !isLiteral &&
        root && (root->kind == tkind::structType || root->kind == tkind::unionType)) {
        // A local structure initialised from an expression of its type is assigned, as C
        // says; there is no hidden copy to fill.
        initLocalAggregate_ = false;
        initData_ = false;
        initHidden_ = nullptr;
        inFunction_ = 1;
        // The frame slot and debug record are made here because clearing initLocalAggregate_ keeps
        // finishInitialisedDeclarator() from making them.
        allocateFrame(initSymbol_, false);
        code_.debugRecord(DebugRecord::local, initSymbol_);
    }
    if (!initData_) {
        if (levels_.size() == 1 && isAggregate(levels_.back().element) &&
            !(root && (root->kind == tkind::structType || root->kind == tkind::unionType))) {
            initFailed_ = true;
            return 335;
        }
        // The expression tree must hold the value the variable takes.
        if (!code_.assignInitialiser(initSymbol_, value)) {
            initFailed_ = true;
            return 335;
        }
        InitLevel& level = levels_.back();
        advanceElement(level);
        return 0;
    }
    code_.discardDataTrees();

    // Static data can hold only what is known without running code: a constant, a string literal,
    // or an address. A named operand gives an address when it carries a storage class or is an
    // array or function.
    const bool address =
        value.kind == valuekind::expression && value.specifiers == operand::named &&
        (value.storage != 0 ||
         (value.derived && (value.derived->kind == tkind::array || isFunction(value.derived))));
    if (!constant && !address && !isLiteral) {
        initFailed_ = true;
        return 335;
    }
    // A function named as a value may be called through a near-callable stub.
    if (value.symbol && value.derived && isFunction(value.derived))
        value.symbol->flags |= symflag::nearStubB;
    TypeNode* rootType = levels_.front().element;
    // Without braces a structure or array cannot take a single value here, except for an array
    // filled by a string literal of matching element size.
    if (levels_.size() == 1) {
        if ((rootType &&
             (rootType->kind == tkind::structType || rootType->kind == tkind::unionType)) ||
            (rootType && rootType->kind == tkind::array &&
             !(isLiteral && isStringArray(rootType, literalElementSize(value))))) {
            initFailed_ = true;
            return 335;
        }
    }
    // No brace has begun the data, so the first value does it and also has a say in the segment.
    if (!initStarted_) {
        Symbol* target = initHidden_ ? initHidden_ : initSymbol_;
        const TypeNode* t = rootType;
        // The const of an array of arrays is looked for on the innermost element type.
        const TypeNode* base = t;
        while (base && base->kind == tkind::array && base->next) base = base->next;
        const bool far = t && (t->qualifiers & qual::farBit);
        const bool constData =
            (t && (t->qualifiers & qual::constBit)) ||
            (t && t->kind == tkind::array && base && (base->qualifiers & qual::constBit));
        if (constData) {
            initSegment_ = far ? segment::farConst : segment::constData;
        } else if (constant && convertConstant(value, value.derived) == 0 && !initBraces_ &&
                   !options_.zeroInitialised && !(target->flags & symflag::hasPlace)) {
            // A lone zero, as in int x = 0, needs no stored bytes. With braces, with the
            // zeroInitialised option, or when the symbol already has a place, it is written as
            // ordinary data.
            initSegment_ = segment::zeroed;
        } else {
            initSegment_ = far ? segment::farData : segment::data;
            if (far) report(787, initSymbol_->name);
        }
        // Zeroed data is taken as initialised at once: its storage comes with the definition.
        if (initSegment_ == segment::zeroed) target->size = levels_.back().size;
        code_.beginData(target, initSegment_);
        initStarted_ = true;
        if (initSegment_ == segment::zeroed) {
            // The object counts as completely filled, so no item or padding follows.
            InitLevel& root = levels_.back();
            root.count = root.size;
            ++root.values;
            return 0;
        }
    }

    // A full implied level gives way before the value.
    while (levels_.size() > 1 && levels_.back().implied && levelFull(levels_.back())) closeLevel();
    InitLevel* level = &levels_.back();
    if (level->object && level->object->kind == tkind::unionType && level->values > 0) {
        initFailed_ = true;
        return 335;
    }
    // A bit field's value joins the run being gathered; before any other value the run or gap must
    // be written, since data items go out in address order.
    if (!(level->member && level->member->width)) flushBitFields(*level);
    if (isLiteral && level->count == 0 && !level->implied && level->object &&
        isStringArray(level->object, literalElementSize(value)) &&
        level->element == level->object->next && !levelFull(*level) && level->values == 0 &&
        levels_.size() > 1) {
        // "{ "text" }" fills the braced array itself.
        code_.dataString(value.name, level->size);
        level->count = level->size ? level->size : static_cast<std::uint32_t>(value.elementCount);
        ++level->values;
        return 0;
    }
    if (isLiteral && isStringArray(level->element, literalElementSize(value))) {
        const std::uint32_t size = sizeOfType(level->element);
        code_.dataString(value.name, size);
        // One element of excess is tolerated so that the terminator may be left out. For char s[3]
        // = "abc" the literal has 4 bytes, and 4 > 3 + 1 is false; "abcd" has 5 and gives 338.
        if (size && value.elementCount > size + literalElementSize(value) && !tooManyWarned_) {
            tooManyWarned_ = true;
            report(338);
        }
        if (size) {
            advanceElement(*level);
        } else {
            // The element's own size is still 0 here, so advanceElement() would add nothing. The
            // literal's bytes are counted instead: char s[] = "abc" adds 4, which later becomes
            // the dimension.
            ++level->values;
            level->count += static_cast<std::uint32_t>(value.elementCount);
        }
        return 0;
    }
    // Opens implied levels until the element is a scalar, so in int a[2][2] = {1, 2, 3, 4} the
    // value 1 first opens a level for a[0]. This follows the string case because a string fills
    // its array as one value.
    if (initBraces_) {
        while (level->element && isAggregate(level->element) && !initFailed_) {
            openLevel(true);
            level = &levels_.back();
        }
    }
    if (initFailed_) return 0;
    // A value past the end is dropped: in int a[2] = {1, 2, 3} with two-byte elements, count is
    // already 4 when 3 arrives.
    if (level->size && level->count >= level->size && level->object) {
        if (!tooManyWarned_) {
            tooManyWarned_ = true;
            report(338);
        }
        return 0;
    }
    if (!level->object && level->values > 0) return 0;
    // Only a constant can be split into bits. It is held in the level's bytes and written when
    // flushBitFields() ends the run.
    if (level->member && level->member->width) {
        if (!constant) {
            initFailed_ = true;
            return 335;
        }
        placeBitField(*level, *level->member, convertConstant(value, level->element));
        advanceElement(*level);
        return 0;
    }
    // A far string's address fits only a far pointer.
    if (isLiteral && value.derived && value.derived->kind == tkind::farLiteral &&
        !(level->element && level->element->kind == tkind::farPointer)) {
        initFailed_ = true;
        return 327;
    }
    const std::uint32_t size = elementSize(*level);
    // The constant takes the element's type before it is written, so its bits suit the item's size
    // and kind.
    if (constant) {
        value.constant = convertConstant(value, level->element);
        // A floating element keeps its value beside the bits, which the data item writes.
        if (isFloating(level->element))
            std::memcpy(&value.floating, &value.constant, sizeof value.floating);
        value.derived = level->element;
    }
    code_.dataItem(value, level->element, size);
    advanceElement(*level);
    return 0;
}

// Gives an array declared extern with no size its contents from a stream and makes that
// declaration the definition. The dependency is recorded first, so it stands even if the array is
// then refused.
void SemanticActions::initialiseFromFile(const std::string& array, const std::string& fullName,
                                         std::uint32_t stamp, std::istream& bytes,
                                         std::uint64_t size) {
    code_.fileDependency(fullName, stamp);
    Symbol* s = symbols_.lookupSymbol(array, symkind::ordinary);
    TypeNode* t = s ? skipTypedefs(s->type) : nullptr;
    const TypeNode* element = t ? skipTypedefs(t->next) : nullptr;
    // The array must be extern, of unknown size, not yet defined, and of schar or uchar elements,
    // looking through typedefs. A second call for the same array fails here, since the first one
    // clears externBit and sets dataDefined.
    if (!s || !(s->storage & storage::externBit) || (s->flags & symflag::dataDefined) || !t ||
        t->kind != tkind::array || t->size != 0 || !element ||
        (element->kind != tkind::schar && element->kind != tkind::uchar)) {
        report(906, array);
        return;
    }
    if (size == 0) {
        report(907);
        return;
    }
    const bool far = (t->qualifiers & qual::farBit) != 0;
    // The limit is 65535 bytes, or 2147483647 for a far array, which also keeps the casts to 32
    // bits below from losing anything.
    if (size > (far ? 0x7FFFFFFFu : 0xFFFFu)) {
        report(344, array);
        return;
    }
    // The size goes into a new type node, so whatever else refers to the old one still sees an
    // array of unknown size.
    TypeNode* sized = newType(tkind::array, static_cast<std::uint32_t>(size), t->qualifiers);
    sized->next = t->next;
    types_.internType(sized);
    // The const may stand on the array, on the element as declared, or on the type behind its
    // typedef.
    const bool constant =
        ((t->qualifiers | t->next->qualifiers | element->qualifiers) & qual::constBit) != 0;
    const int seg = constant ? (far ? segment::farConst : segment::constData)
                             : (far ? segment::farData : segment::data);
    if (far && !constant) report(787, array);
    // The symbol gets its final type, size and segment before beginData() is called with it.
    s->storage &= ~storage::externBit;
    s->type = sized;
    s->size = static_cast<std::uint32_t>(size);
    s->terminal = static_cast<std::uint8_t>(seg);
    code_.beginData(s, seg);
    code_.dataFromFile(bytes, s->size);
    code_.endData(s);
    s->flags |= symflag::dataDefined | symflag::assigned | symflag::definedHere | symflag::hasPlace;
    code_.debugRecord(DebugRecord::global, s);
}

// Closes the levels still open, completes the type and symbol, and ends the data or copies the
// hidden object into the frame. The initialiser's record and symbol are cleared first, so a stray
// later value finds no target.
int SemanticActions::finishInitialisedDeclarator(std::int32_t) {
    while (levels_.size() > 1) closeLevel();
    SemValue* d = initRecord_;
    Symbol* s = initSymbol_;
    initRecord_ = nullptr;
    initSymbol_ = nullptr;
    if (inFunction_ < 0) inFunction_ = 1;
    if (!d) return 0;
    if (!s || levels_.empty() || (d->error & declaratorError)) {
        levels_.clear();
        resetDeclarator(*d);
        return 0;
    }
    const InitLevel root = levels_.front();
    levels_.clear();
    TypeNode* chain = d->full;
    int result = 0;
    if (sizeOfType(chain) == 0 && chain && !initFailed_) {
        // The first dimension without a count takes it from the bytes initialised.
        std::uint32_t scale = 1;
        // For int a[][3] = {1, 2, 3, 4, 5} with two-byte elements, the second row is padded, so
        // the root count is 12. The element size is 6 and the dimension becomes (12 + 5) / 6 / 1 =
        // 2. Known outer dimensions are multiplied into scale and divided out.
        for (TypeNode* t = chain; t && t->kind == tkind::array; t = t->next) {
            if (t->size == 0) {
                const std::uint32_t element = sizeOfType(t->next);
                if (element) t->size = (root.count + element - 1) / element / scale;
                break;
            }
            scale *= t->size;
        }
    }
    const std::uint32_t size = sizeOfType(chain);
    if (size == 0 && !initFailed_) {
        report(337, s->name);
        fail(*d);
    }
    // The type is interned only now, as its dimension may just have been filled in.
    types_.internType(chain);
    d->full = chain;
    s->type = chain;
    s->flags |= symflag::dataDefined | symflag::assigned | symflag::definedHere;
    s->size = size;
    // Data belongs to the hidden object if there is one, which also receives the completed type
    // and size here.
    Symbol* target = initHidden_ ? initHidden_ : s;
    if (initData_ && initStarted_) {
        target->type = chain;
        target->size = size;
        target->flags |= symflag::hasPlace;
        if (!initFailed_ && root.count < size && initSegment_ != segment::zeroed)
            code_.dataPad(root.count, size);
        // Called even after a failure, so that data once begun is also ended.
        code_.endData(target);
        if (!initLocalAggregate_)
            code_.debugRecord(inFunction_ ? DebugRecord::staticLocal : DebugRecord::global, s);
    }
    // The frame slot waits until now because the size of an array such as int a[] = {1, 2} was
    // unknown before. After a failure the variable still gets its slot, but nothing is copied into
    // it.
    if (initLocalAggregate_) {
        allocateFrame(s, false);
        code_.debugRecord(DebugRecord::local, s);
        if (!initFailed_) code_.copyFromHidden(s, initHidden_);
        initHidden_ = nullptr;
    }
    if (!initFailed_ && size && root.count > size && !tooManyWarned_) result = 338;
    resetDeclarator(*d);
    return result;
}

}  // namespace pelcor
