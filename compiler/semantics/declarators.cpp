// Declaration specifiers, declarators and the type chains they build.
#include "compiler/semantics/semantic_actions.h"

namespace pelcor {

namespace {

namespace specbits {
// The bits gather in a record's specifiers as keywords are read. addTypeBits refuses a repeated
// one, and resolveBaseType turns the finished combination into a type code and size.
constexpr std::uint32_t voidBit = 0x1;
constexpr std::uint32_t charBit = 0x2;
constexpr std::uint32_t shortBit = 0x4;
constexpr std::uint32_t intBit = 0x8;
constexpr std::uint32_t longBit = 0x10;
constexpr std::uint32_t signedBit = 0x20;
constexpr std::uint32_t unsignedBit = 0x40;
constexpr std::uint32_t floatBit = 0x80;
constexpr std::uint32_t doubleBit = 0x100;
constexpr std::uint32_t structBit = 0x200;
constexpr std::uint32_t unionBit = 0x400;
constexpr std::uint32_t enumBit = 0x800;
constexpr std::uint32_t arrayBit = 0x1000;
// Set by beginFunctionDeclarator and masked out before resolveBaseType and declareParameter look
// at the type keywords.
constexpr std::uint32_t typedefName = 0x2000;
constexpr std::uint32_t pointerBit = 0x4000;
constexpr std::uint32_t tagBits = structBit | unionBit | enumBit;
// All the bits above are included, so a base type keyword that follows a typedef name looks like a
// repeated one to addTypeBits and is refused.
constexpr std::uint32_t afterTypedef = 0xFFFF;
}  // namespace specbits

// Both bits together are a contradiction, answered with 316; the mask also strips either one once
// a pointer or function has taken it over.
constexpr std::uint32_t farNear = qual::farBit | qual::nearBit;

// Plain char, struct, union and enum have no entry, because resolveBaseType settles them
// beforehand from the options or the tag.
struct BaseEntry {
    std::uint32_t specifiers;
    std::uint32_t code;
    std::uint32_t size;
};

// Every combination of base type keywords that names a type.
constexpr BaseEntry baseTypes[] = {
    {specbits::voidBit, tkind::voidType, 0},
    {specbits::signedBit | specbits::charBit, tkind::schar, 1},
    {specbits::unsignedBit | specbits::charBit, tkind::uchar, 1},
    {specbits::shortBit, tkind::sshort, 2},
    {specbits::shortBit | specbits::intBit, tkind::sshort, 2},
    {specbits::signedBit | specbits::shortBit, tkind::sshort, 2},
    {specbits::signedBit | specbits::shortBit | specbits::intBit, tkind::sshort, 2},
    {specbits::unsignedBit | specbits::shortBit, tkind::ushort, 2},
    {specbits::unsignedBit | specbits::shortBit | specbits::intBit, tkind::ushort, 2},
    {specbits::intBit, tkind::sint, 2},
    {specbits::signedBit, tkind::sint, 2},
    {specbits::signedBit | specbits::intBit, tkind::sint, 2},
    {specbits::unsignedBit, tkind::uint, 2},
    {specbits::unsignedBit | specbits::intBit, tkind::uint, 2},
    {specbits::longBit, tkind::slong, 4},
    {specbits::longBit | specbits::intBit, tkind::slong, 4},
    {specbits::signedBit | specbits::longBit, tkind::slong, 4},
    {specbits::signedBit | specbits::longBit | specbits::intBit, tkind::slong, 4},
    {specbits::unsignedBit | specbits::longBit, tkind::ulong, 4},
    {specbits::unsignedBit | specbits::longBit | specbits::intBit, tkind::ulong, 4},
    {specbits::floatBit, tkind::floatType, 4},
    {specbits::doubleBit, tkind::doubleType, 4},
    {specbits::longBit | specbits::doubleBit, tkind::longDouble, 4},
};

}  // namespace

// baseCode is zero until the base type is known, so an earlier failure is charged to the
// specifiers and a later one to the declarator. resetDeclarator relies on the difference.
void SemanticActions::fail(SemValue& d) {
    d.error |= d.baseCode == 0 ? specifierError : declaratorError;
}

TypeNode* SemanticActions::newType(std::uint32_t kind, std::uint32_t size,
                                   std::uint32_t qualifiers) {
    return types_.newType(kind, size, qualifiers);
}

// The last element is where the next derivation or the base type is linked on; null means the
// chain is still empty.
TypeNode* SemanticActions::lastElement(TypeNode* chain) {
    while (chain && chain->next) chain = chain->next;
    return chain;
}

// The walk does not stop at the first match: for function, pointer, function, int it returns the
// second function.
TypeNode* SemanticActions::lastFunctionElement(TypeNode* chain) {
    TypeNode* found = nullptr;
    for (; chain; chain = chain->next)
        if (chain->kind == tkind::function) found = chain;
    return found;
}

// Clears what belongs to a single declarator, so another can be read with the same specifiers,
// storage class and base type. An error in the specifiers is kept, since it spoils the following
// declarators as well.
void SemanticActions::resetDeclarator(SemValue& d) {
    d.error &= specifierError;
    d.derived = nullptr;
    d.full = nullptr;
    d.symbol = nullptr;
    d.name.clear();
    d.hasName = false;
    d.parameterCount = 0;
    d.runningOffset = 0;
    d.elementCount = 0;
    d.pointerQualifiers = 0;
}

std::string SemanticActions::declaredName(const SemValue& d) const {
    return d.hasName ? d.name : std::string();
}

int SemanticActions::pushDeclaration(std::int32_t) {
    pelcor::pushDeclaration(values_);
    return 0;
}

int SemanticActions::popValue(std::int32_t) {
    values_.popValue();
    return 0;
}

int SemanticActions::finishDeclaration(std::int32_t) {
    SemValue& d = values_.popValue();
    // memberCursor counts the declarators declared from this record.
    if (!d.error && d.memberCursor == 0 && !d.hasName) {
        // Nothing was declared. Without a tag that is an empty declaration (334); with one,
        // qualifiers have no object to apply to (367).
        if (!(d.specifiers & specbits::tagBits)) {
            report(334);
        } else if (d.qualifiers & (qual::constBit | qual::volatileBit | farNear)) {
            std::string tag = d.tag ? d.tag->name : std::string();
            const char* word = d.specifiers & specbits::unionBit  ? "union "
                               : d.specifiers & specbits::enumBit ? "enum "
                                                                  : "struct ";
            report(367, word + tag);
        }
    }
    // A fresh record takes the place of the popped one, so the next declaration finds a record on
    // top of the stack.
    pelcor::pushDeclaration(values_);
    parser_.clearTypedefGate();
    return 0;
}

int SemanticActions::setStorageClass(std::int32_t bit) {
    SemValue& d = values_.topValue();
    constexpr std::uint32_t classes = storage::typedefName | storage::externBit |
                                      storage::staticBit | storage::autoBit | storage::registerBit;
    // typedef shares the one slot with the real storage classes, so "static typedef" fails, and so
    // does the same word given twice.
    if (d.storage & classes) {
        fail(d);
        return 321;
    }
    d.storage |= static_cast<std::uint32_t>(bit);
    return 0;
}

int SemanticActions::addQualifiers(std::int32_t bits) {
    SemValue& d = values_.topValue();
    const auto b = static_cast<std::uint32_t>(bits);
    // The base can already be a near pointer when it came from a typedef. A far qualifier then
    // widens this record's copy from 2 to 4 bytes.
    if ((b & qual::farBit) && d.baseCode == tkind::nearPointer) {
        d.baseCode = tkind::farPointer;
        d.size = 4;
    }
    d.qualifiers |= b;
    // The test looks at the gathered bits, so a conflict is found in whichever order the keywords
    // come.
    if ((d.qualifiers & farNear) == farNear ||
        (d.qualifiers & (qual::stdcall | qual::fastcall)) == (qual::stdcall | qual::fastcall)) {
        fail(d);
        return 316;
    }
    return 0;
}

// These are kept apart from the declaration's own qualifiers until addTypeBits creates the pointer
// element, which takes them over and clears them for the next pointer.
int SemanticActions::addPointerQualifiers(std::int32_t bits) {
    SemValue& d = values_.topValue();
    d.pointerQualifiers |= static_cast<std::uint32_t>(bits);
    if ((d.pointerQualifiers & farNear) == farNear) {
        fail(d);
        return 316;
    }
    return 0;
}

// Handles array suffixes, pointers and base type keywords. An array is appended at the tail of the
// derived chain, while a pointer goes in front of it and points to what was there.
int SemanticActions::addTypeBits(std::int32_t bitsArg) {
    const auto bits = static_cast<std::uint32_t>(bitsArg);
    if (bits == specbits::arrayBit) {
        SemValue* top = &values_.topValue();
        std::uint32_t count = 0;
        bool zero = false;
        // A record above the declaration is the size expression; without one the brackets were
        // empty and count stays 0. After the pop, top must be fetched again, because the
        // declaration is now the top record.
        if (top->kind != valuekind::declaration) {
            SemValue sizeRecord = values_.popValue();
            top = &values_.topValue();
            if (isConstant(sizeRecord)) {
                if (sizeRecord.constant <= 0)
                    zero = true;
                else
                    count = static_cast<std::uint32_t>(sizeRecord.constant);
            }
        }
        SemValue& d = *top;
        ++d.parameterCount;
        TypeNode* element = newType(tkind::array, count, d.qualifiers);
        if (TypeNode* last = lastElement(d.derived))
            last->next = element;
        else
            d.derived = element;
        // The element is linked in before the error is returned, so the chain keeps its shape even
        // for a size of zero or less.
        if (zero) {
            fail(d);
            return 343;
        }
        return 0;
    }
    SemValue& d = values_.topValue();
    if (bits & specbits::tagBits) {
        if (parser_.hasPendingName()) {
            d.name = parser_.takePendingName();
            d.hasName = true;
        }
    }
    if (bits == specbits::pointerBit) {
        TypeNode* first = d.derived;
        // A pointer's size depends on what it points to: the first derived element if there is
        // one, otherwise the base type. With "far char *p" the far bit is the declaration's, and p
        // takes 4 bytes instead of 2.
        std::uint32_t pointee = first ? first->qualifiers : d.qualifiers;
        bool far = (pointee & qual::farBit) != 0;
        const bool toFunction =
            first ? isFunction(first) : d.typedefSymbol && isFunction(d.typedefSymbol->type);
        // The option widens only pointers whose target says neither far nor near and is not a
        // function. The choice is noted in the element, so that beginFunctionDeclarator can take
        // it back when a function follows.
        const bool byDefault =
            !far && options_.farPointers && !(pointee & qual::nearBit) && !toFunction;
        far = far || byDefault;
        TypeNode* p =
            newType(far ? tkind::farPointer : tkind::nearPointer, far ? 4 : 2, d.pointerQualifiers);
        p->farByDefault = byDefault;
        // The far or near bit is now expressed by the pointer's kind, so it is removed from the
        // target. For a function it is removed from the declaration, which had passed it on.
        if (first) {
            if (first->kind == tkind::function)
                d.qualifiers &= ~farNear;
            else
                first->qualifiers &= ~farNear;
        }
        p->next = first;
        d.derived = p;
        d.pointerQualifiers = 0;
        return 0;
    }
    // The earlier error state is read before fail changes it, so a record already in error does
    // not produce a second message.
    if (d.specifiers & bits) {
        const bool quiet = d.error != 0;
        fail(d);
        return quiet ? 0 : 322;
    }
    d.specifiers |= bits;
    return 0;
}

int SemanticActions::resolveBaseType(std::int32_t) {
    SemValue& d = values_.topValue();
    if (d.kind != valuekind::declaration) return 0;
    // A typedef name decides the type alone. useTypedefName set the code but not the size, which
    // is filled in here; a typedef without a type counts as int.
    if (d.typedefSymbol) {
        const TypeNode* t = d.typedefSymbol->type;
        d.baseCode = t ? t->kind : tkind::sint;
        d.size = sizeOfType(t);
        return 0;
    }
    const std::uint32_t s = d.specifiers & ~specbits::typedefName;
    // No type keyword was given, as in "static x;", so the type is int and 781 is reported.
    if (s == 0) {
        d.baseCode = tkind::sint;
        d.size = 2;
        report(781);
        return 0;
    }
    if (s == specbits::charBit) {
        d.baseCode = options_.plainCharUnsigned ? tkind::uchar : tkind::schar;
        d.size = 1;
        return 0;
    }
    if (s == specbits::structBit || s == specbits::unionBit) {
        d.baseCode = s == specbits::structBit ? tkind::structType : tkind::unionType;
        d.size = d.tag ? d.tag->size : 0;
        return 0;
    }
    if (s == specbits::enumBit) {
        // An enumeration has its tag's size, or 2 bytes when there is none yet; a size of 1
        // selects the byte-sized kind.
        d.size = d.tag && d.tag->size ? d.tag->size : 2;
        d.baseCode = d.size == 1 ? tkind::enumByte : tkind::enumType;
        return 0;
    }
    // The match is exact. "long int" is 0x10 | 0x8 = 0x18 and finds a 4-byte type; "long char" is
    // 0x12, finds nothing and falls through to the error.
    for (const BaseEntry& b : baseTypes) {
        if (b.specifiers == s) {
            d.baseCode = b.code;
            d.size = b.size;
            return 0;
        }
    }
    const bool quiet = d.error != 0;
    // The error is charged to the specifiers directly, and int stands in so that later steps have
    // a complete base type.
    d.error |= specifierError;
    d.baseCode = tkind::sint;
    d.size = 2;
    return quiet ? 0 : 322;
}

int SemanticActions::useTypedefName(std::int32_t) {
    SemValue& d = values_.topValue();
    Symbol* t = parser_.typedefGateSymbol();
    if (!t && parser_.hasPendingName()) {
        // A base type keyword right after the name has taken the gate over.
        Symbol* s = symbols_.lookupSymbol(parser_.pendingName(), symkind::ordinary);
        if (s && (s->storage & storage::typedefName)) t = s;
    }
    if (!t) {
        parser_.clearTypedefGate();
        return 0;
    }
    // The typedef name is the declaration's whole type specifier, as a base type keyword is: a
    // typedef name after a '*' is the declarator, and the declarator closes the gate.
    parser_.setTypedefGate();
    // The token hook handed the typedef's own name on as a pending name; it is not a declarator.
    if (d.hasName && d.name == t->name) {
        d.name.clear();
        d.hasName = false;
    }
    if (parser_.hasPendingName() && parser_.pendingName() == t->name) parser_.freePendingName();
    // The declarator has already begun, so a type name comes too late here.
    if (d.derived) {
        fail(d);
        return 359;
    }
    d.typedefSymbol = t;
    // A file-scope typedef gets its own type record when first used; a block's typedefs leave
    // with their block, before the records are written at the file's end.
    if (options_.debugInfo && t->type && t->level <= 1 && !t->typeNumber)
        t->typeNumber = types_.typedefTypeNumber(t);
    // The typedef bit is left out, because an object declared with a typedef name is not itself a
    // typedef.
    d.storage |= t->storage & ~storage::typedefName;
    if (t->type) {
        d.baseCode = t->type->kind;
        d.qualifiers |= t->type->qualifiers;
    }
    d.specifiers = specbits::afterTypedef;
    return 0;
}

// Links the derived elements to the base type and keeps the result in d.full, so repeated calls
// return the same chain. The elements are not copied: d.derived and d.full share them.
TypeNode* SemanticActions::buildFullChain(SemValue& d) {
    if (d.full) return d.full;
    TypeNode* base = nullptr;
    // far or near before a function's name is the function's: its result lives in registers or
    // in the caller's frame, never in far memory.
    const TypeNode* holder = lastElement(d.derived);
    const bool farNearMoved =
        d.derived && (isPointer(d.derived) || (holder && holder->kind == tkind::function));
    if (d.typedefSymbol && d.typedefSymbol->type) {
        base = d.typedefSymbol->type;
        // The declaration's qualifiers must go on a copy; on the typedef's own type they would
        // show up in its other uses.
        types_.copyType(base);
        base->qualifiers |= d.qualifiers;
        if (farNearMoved) base->qualifiers &= ~farNear;
    } else {
        std::uint32_t q = d.qualifiers;
        if (farNearMoved) q &= ~farNear;
        // A base type that was never resolved counts as a 2-byte int.
        std::uint32_t code = d.baseCode ? d.baseCode : tkind::sint;
        base = newType(code, d.baseCode ? d.size : 2, q);
        if (code == tkind::structType || code == tkind::unionType || code == tkind::enumType ||
            code == tkind::enumByte) {
            base->tag = d.tag;
            if (d.tag && d.tag->type) base->list = d.tag->type->list;
            base->size = d.tag ? d.tag->size : 0;
        }
    }
    if (TypeNode* last = lastElement(d.derived)) {
        last->next = base;
        d.full = d.derived;
    } else {
        d.full = base;
    }
    // From here on the pointer sizes are settled, so no later function declarator may shrink them
    // to near.
    for (TypeNode* t = d.derived; t && t != base; t = t->next) t->farByDefault = false;
    if (TypeTable::chainLength(d.full) > TypeTable::maxChainLength) {
        report(msg::typeTooDeep, std::to_string(TypeTable::maxChainLength));
        // Reached only while reports are off: the declaration goes on with its base type.
        d.derived = nullptr;
        d.full = base;
    }
    return d.full;
}

// Joins a declarator (upper) with the pointers written before it (lower). In "char *a[3]" upper
// holds the array and lower the pointer; putting upper's elements first gives an array of
// pointers. If upper has none, lower's pointers stay as they are.
int SemanticActions::applyPointerPrefix(std::int32_t) {
    SemValue upper = values_.popValue();
    SemValue& lower = values_.topValue();
    lower.name = upper.name;
    lower.hasName = upper.hasName;
    lower.symbol = upper.symbol;
    lower.parameterCount = upper.parameterCount;
    if (upper.error) lower.error |= declaratorError;
    TypeNode* pointers = lower.derived;
    if (TypeNode* last = lastElement(upper.derived)) {
        // The array takes over the qualifiers of the pointers it holds: in "char *const a[3]" it
        // becomes const as well.
        if (upper.derived->kind != tkind::function && pointers)
            last->qualifiers |= pointers->qualifiers;
        last->next = pointers;
        lower.derived = upper.derived;
    }
    lower.pointerQualifiers = 0;
    return 0;
}

// Appends a function element to the declarator and pushes a record for the first parameter.
// declareParameter then pops one record per parameter and pushes the next, so the function's
// record always lies just below.
int SemanticActions::beginFunctionDeclarator(std::int32_t named) {
    SemValue& d = values_.topValue();
    if (named) parser_.clearTypedefGate();
    if (d.typedefSymbol) {
        d.specifiers = 0;
        // The pointer's qualifiers in the record below move to this declarator. Popping exposes
        // that record and pushing restores the depth, while d stays in use throughout.
        if (d.baseCode == 0 && values_.topIndex() > 0) {
            values_.popValue();
            SemValue& lower = values_.topValue();
            if (lower.derived) {
                d.qualifiers |= lower.derived->qualifiers;
                lower.derived->qualifiers = 0;
            }
            values_.pushValue();
        }
    }
    TypeNode* fn = newType(tkind::function, 2, d.qualifiers);
    if (TypeNode* last = lastElement(d.derived)) {
        // Code is reached through near pointers; only a far qualifier makes one far (438).
        if (last->farByDefault) {
            last->kind = tkind::nearPointer;
            last->size = 2;
            last->farByDefault = false;
        }
        last->next = fn;
    } else {
        d.derived = fn;
    }
    d.specifiers |= specbits::typedefName;

    std::string name = named ? declaredName(d) : std::string();
    // The first function declarator fixes the line; those nested in its parameter list find it set
    // and leave it alone.
    if (functionLine_ == 0) functionLine_ = currentLine();
    d.runningOffset = 0;
    d.parameterCount = 0;
    int result = 0;
    if (Symbol* s = symbols_.lookupSymbol(name, symkind::ordinary)) {
        d.symbol = s;
        // A far or near from an earlier declaration carries over to this one, so a redeclaration
        // that says the opposite ends up with both bits and gets 316.
        if (s->type) {
            d.qualifiers |= s->type->qualifiers & farNear;
            fn->qualifiers |= s->type->qualifiers & farNear;
        }
        if ((d.qualifiers & farNear) == farNear) {
            fail(d);
            result = 316;
        }
    } else {
        // An unknown name gets a placeholder symbol, so the parameter actions have somewhere to
        // set their flags.
        d.symbol = &placeholders_.emplace_back();
    }
    // main becomes far unless it is declared near, whatever the option for far functions says.
    if (name == "main" && !(d.qualifiers & qual::nearBit)) {
        fn->qualifiers |= qual::farBit;
        d.qualifiers |= qual::farBit;
    }
    if (options_.farFunctions &&
        !(fn->qualifiers & (qual::nearBit | qual::interrupt | qual::fast | qual::plainReturn))) {
        fn->qualifiers |= qual::farBit;
    }
    if (d.derived && !d.derived->farByDefault &&
        (d.derived->kind == tkind::farPointer ||
         (d.derived->kind == tkind::nearPointer && (d.derived->qualifiers & qual::farBit))))
        report(438);
    pelcor::pushDeclaration(values_);
    return result;
}

int SemanticActions::declareParameter(std::int32_t) {
    parser_.clearTypedefGate();
    SemValue param = values_.popValue();
    SemValue& fn = values_.topValue();
    TypeNode* fe = lastElement(fn.derived);
    // The parameter is dropped, but a new record is still pushed, because the next parameter
    // expects one above the function's.
    if (fn.error || !fe || fe->kind != tkind::function || param.kind != valuekind::declaration) {
        pelcor::pushDeclaration(values_);
        return 0;
    }
    std::string name = declaredName(param);
    // With a structure or union as base type the first parameter starts at offset 2 instead of 0.
    if (!fe->list && (fn.baseCode == tkind::structType || fn.baseCode == tkind::unionType) &&
        fe == lastElement(fn.derived))
        fn.runningOffset = 2;
    int result = 0;
    MemberRecord* m = nullptr;
    if (!name.empty() && TypeTable::findMember(fe, name.c_str())) {
        report(333, name);
        fail(fn);
    } else {
        m = types_.addMember(fe, name);
    }
    TypeNode* chain = buildFullChain(param);
    // An array parameter becomes a pointer to its element type, so "char a[10]" takes 2 bytes, or
    // 4 when far. The kind now expresses far or near, and the bits are dropped from the
    // qualifiers.
    if (chain->kind == tkind::array) {
        bool far = (chain->qualifiers & qual::farBit) || options_.farArrays;
        TypeNode* p = newType(far ? tkind::farPointer : tkind::nearPointer, far ? 4 : 2,
                              chain->qualifiers & ~farNear);
        p->next = chain->next;
        chain = p;
    } else if (chain->kind == tkind::function) {
        // A function parameter becomes a near pointer to that function.
        TypeNode* p = newType(tkind::nearPointer, 2);
        p->next = chain;
        chain = p;
    }
    // A duplicate name has no member record, so it takes up no parameter space and is not counted.
    if (m) {
        if (fe->list) fe->list->moreFlags |= 0x10;
        if (fn.symbol) fn.symbol->flags |= symflag::prototype;
        ++fn.parameterCount;
        types_.internType(chain);
        m->type = chain;
        m->size = sizeOfType(chain);
        m->offset = fn.runningOffset;
        // A one-byte argument is pushed from A as the word of AF: its byte is the upper one.
        const std::uint32_t k = chain->kind;
        if (m->size == 1 && k != tkind::structType && k != tkind::unionType) m->offset += 1;
        m->flags = param.storage | storage::parameter;
        if ((param.specifiers & ~specbits::typedefName) == 0 && !param.typedefSymbol)
            m->moreFlags |= 0x20;
        // Each parameter occupies whole words. A char at running offset 0 is recorded at offset 1
        // and the next parameter starts at 2; a long moves the offset on by 4.
        fn.runningOffset += m->size + (m->size & 1);
    }
    pelcor::pushDeclaration(values_);
    return result;
}

// Positions count from 0. The result is null when the function has no prototype or its list is
// shorter.
const MemberRecord* SemanticActions::prototypeParameter(const Symbol* function, int position) {
    if (!function || !(function->flags & symflag::prototype) || !isFunction(function->type))
        return nullptr;
    const MemberRecord* m = function->type->list;
    for (int i = 0; m && i < position; ++i) m = m->next;
    return m;
}

// Adds one name of an old-style identifier list. The top record is cleared for reuse and stepped
// over to reach the function's record, then pushed back for the next name.
int SemanticActions::declareListedParameter(std::int32_t) {
    SemValue& p = values_.topValue();
    std::string name = parser_.hasPendingName() ? parser_.takePendingName() : std::string();
    p.clear();
    p.kind = valuekind::declaration;
    if (values_.topIndex() < 1) return 0;
    values_.popValue();
    SemValue& fn = values_.topValue();
    TypeNode* fe = lastElement(fn.derived);
    int result = 0;
    if (!fn.error && fe && fe->kind == tkind::function) {
        if (!fe->list && (fn.baseCode == tkind::structType || fn.baseCode == tkind::unionType))
            fn.runningOffset = 2;
        // An identifier list after a prototype redeclares the parameter the prototype already
        // declared at this position; the list is still taken (763 follows).
        if (const MemberRecord* earlier = prototypeParameter(fn.symbol, fn.parameterCount))
            if (earlier->type && earlier->type->kind != tkind::ellipsis &&
                earlier->type->kind != tkind::voidType)
                report(333, name);
        if (TypeTable::findMember(fe, name.c_str())) {
            fail(fn);
            report(333, name);
        } else if (MemberRecord* m = types_.addMember(fe, name)) {
            // A bare name carries no type, so it is entered as a 2-byte int and moves the offset
            // on by one word.
            m->type = intType();
            m->size = 2;
            m->offset = fn.runningOffset;
            m->flags = storage::parameter;
            fn.runningOffset += 2;
            ++fn.parameterCount;
            if (fn.symbol) fn.symbol->flags |= symflag::identifierList;
        }
    }
    values_.pushValue();
    return result;
}

int SemanticActions::addEllipsis(std::int32_t) {
    if (values_.topIndex() < 1) return 0;
    values_.popValue();
    SemValue& fn = values_.topValue();
    values_.pushValue();
    TypeNode* fe = lastElement(fn.derived);
    if (!fe || fe->kind != tkind::function) return 0;
    // "void" takes no company, not even "...".
    if (!fe->list || (fe->list->type && fe->list->type->kind == tkind::voidType)) return 354;
    // A nameless member of size 0 ends the list; its offset is the first one after the named
    // parameters.
    if (MemberRecord* m = types_.addMember(fe, "")) {
        m->type = types_.baseType(tkind::ellipsis);
        m->size = 0;
        m->offset = fn.runningOffset;
    }
    return 0;
}

}  // namespace pelcor
