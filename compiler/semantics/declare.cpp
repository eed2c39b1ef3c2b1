// Declaring identifiers: symbols, redeclaration checks, storage, function definitions, scopes
// and the end-of-scope checks.
#include <algorithm>
#include <cctype>

#include "compiler/semantics/semantic_actions.h"
#include "platform/base/text.h"

namespace pelcor {

namespace {

constexpr std::uint32_t farNear = qual::farBit | qual::nearBit;
constexpr std::uint32_t frameStorage = storage::autoBit | storage::registerBit | storage::parameter;
constexpr std::uint32_t maxFrameReach = 125;
constexpr std::uint32_t untypedParameter = 0x20;  // a prototype parameter without type specifiers

int parameterCount(const TypeNode* fn) {
    int n = 0;
    for (const MemberRecord* m = fn ? fn->list : nullptr; m; m = m->next) ++n;
    return n;
}

bool isPrototypeList(const TypeNode* fn) { return fn && fn->list && (fn->list->moreFlags & 0x10); }
bool isIdentifierList(const TypeNode* fn) {
    return fn && fn->list && !(fn->list->moreFlags & 0x10);
}

using platform::lower;

}  // namespace

namespace segment {
const char* name(int number) {
    static const char* const names[] = {"CODE",     "FARCODE", "LIT",       "CONST",  "FARCONST",
                                        "DATA",     "FARDATA", "BSS",       "FARBSS", "BSSZ",
                                        "INTERNAL", "INITBCD", "SWITCHDATA"};
    return number >= 0 && number < 13 ? names[number] : "?";
}
}  // namespace segment

void MissingCodeGenerator::missing() {
    if (reported_) return;
    reported_ = true;
    sink_.report(msg::internalError, "code generator not yet built");
}

SemanticActions::SemanticActions(const ParserTables& tables, Parser& parser, SymbolTable& symbols,
                                 TypeTable& types, ValueStack& values, DiagnosticSink& sink,
                                 CodeGenerator& code, SemanticOptions options)
    : GrammarHooks(tables, parser, values),
      symbols_(symbols),
      types_(types),
      sink_(sink),
      code_(code),
      options_(options) {
    code_.useFrameTemporaries(this);
}

void SemanticActions::resetFile() {
    phase_ = phase::outside;
    inFunction_ = 0;
    functionRecordIndex_ = -1;
    functionSymbol_ = nullptr;
    functionType_ = nullptr;
    returnType_ = nullptr;
    functionName_.clear();
    functionLine_ = 0;
    frameSize_ = largestFrame_ = 0;
    blockRecords_.clear();
    krFunctionIndex_ = -1;
    placeholders_.clear();
    temporaries_.clear();
    temporaryBytes_ = 0;
    bitsUsed_ = 0;
    roundWarned_ = false;
    levels_.clear();
    initSymbol_ = nullptr;
    lastStatement_ = 0;
    reachable_ = true;
    asmPending_ = false;
    lastWasAssignment_ = false;
    lastLineNoted_ = 0;
    caseLists_.clear();
    savedSteps_.clear();
    undefinedInExpression_.clear();
    reportedUndefined_.clear();
    bitStack_.clear();
    bodyClosed_ = false;
}

void SemanticActions::report(int number, std::string_view arg1, std::string_view arg2) {
    constexpr std::size_t bound = 254;
    sink_.report(number, arg1.substr(0, bound), arg2.substr(0, bound));
}

bool SemanticActions::isPointer(const TypeNode* t) {
    return t && (t->kind == tkind::nearPointer || t->kind == tkind::farPointer ||
                 t->kind == tkind::literal || t->kind == tkind::farLiteral);
}

bool SemanticActions::isAggregate(const TypeNode* t) {
    return t &&
           (t->kind == tkind::array || t->kind == tkind::structType || t->kind == tkind::unionType);
}

bool SemanticActions::isIntegral(const TypeNode* t) {
    if (!t) return false;
    switch (t->kind) {
    case tkind::schar:
    case tkind::uchar:
    case tkind::sshort:
    case tkind::ushort:
    case tkind::sint:
    case tkind::uint:
    case tkind::slong:
    case tkind::ulong:
    case tkind::enumType:
    case tkind::enumByte: return true;
    default: return false;
    }
}

bool SemanticActions::isFloating(const TypeNode* t) {
    return t && (t->kind == tkind::floatType || t->kind == tkind::doubleType ||
                 t->kind == tkind::longDouble);
}

MemberRecord* SemanticActions::membersOf(const TypeNode* t) {
    if (!t) return nullptr;
    if (t->tag && t->tag->type) return t->tag->type->list;
    return t->list;
}

TypeNode* SemanticActions::intType() { return types_.baseType(tkind::sint); }

std::uint32_t SemanticActions::sizeOfType(const TypeNode* t) {
    if (!t) return 0;
    switch (t->kind) {
    case tkind::array: return t->size * sizeOfType(t->next);
    case tkind::structType:
    case tkind::unionType:
    case tkind::enumType:
    case tkind::enumByte: return t->tag ? t->tag->size : t->size;
    case tkind::function: return 2;
    default: return t->size;
    }
}

int SemanticActions::dataSegmentOf(const TypeNode* chain) const {
    const TypeNode* t = chain;
    while (t && t->kind == tkind::array && t->next) t = t->next;
    std::uint32_t q = (chain ? chain->qualifiers : 0) | (t ? t->qualifiers : 0);
    bool far = (chain && (chain->qualifiers & qual::farBit)) != 0;
    if (q & qual::constBit) return far ? segment::farConst : segment::constData;
    return far ? segment::farBss : segment::bss;
}

bool SemanticActions::compatibleParameters(const MemberRecord* a, const MemberRecord* b) {
    if (!a || !b) return true;
    for (; a && b; a = a->next, b = b->next)
        if (!compatibleTypes(a->type, b->type, 1)) return false;
    return !a && !b;
}

bool SemanticActions::compatibleTypes(const TypeNode* a, const TypeNode* b, int mode) {
    while (a && b) {
        if (a == b) return true;
        if (isPointer(a) && a->next && a->next->kind == tkind::function &&
            b->kind == tkind::function)
            a = a->next;
        else if (isPointer(b) && b->next && b->next->kind == tkind::function &&
                 a->kind == tkind::function)
            b = b->next;
        if (a->kind != b->kind) {
            const bool aString = a->kind == tkind::literal || a->kind == tkind::farLiteral;
            const bool bString = b->kind == tkind::literal || b->kind == tkind::farLiteral;
            const bool aPointer = a->kind == tkind::nearPointer || a->kind == tkind::farPointer;
            const bool bPointer = b->kind == tkind::nearPointer || b->kind == tkind::farPointer;
            // A string fits a pointer to elements of its own size (char, or wchar_t when wide).
            if ((aString && bPointer &&
                 sizeOfType(b->next) == (a->next ? sizeOfType(a->next) : 1)) ||
                (bString && aPointer && sizeOfType(a->next) == (b->next ? sizeOfType(b->next) : 1)))
                return true;
            const bool aArray = a->kind == tkind::array, bArray = b->kind == tkind::array;
            if ((aPointer && bArray) || (aArray && bPointer)) {
                const TypeNode* p = aPointer ? a : b;
                const TypeNode* arr = aArray ? a : b;
                if (p->kind == tkind::farPointer && !(arr->qualifiers & qual::farBit)) return false;
                a = a->next;
                b = b->next;
                continue;
            }
            if (mode == -1 && isIntegral(a) && isIntegral(b)) return true;
            return false;
        }
        if (mode == 1) {
            if (a->kind == tkind::array && a->size && b->size && a->size != b->size) return false;
            const std::uint32_t cv = qual::constBit | qual::volatileBit;
            if ((b->qualifiers & cv & ~a->qualifiers) && !(a->next && isFunction(a->next)) &&
                a->kind != tkind::function)
                return false;
        }
        switch (a->kind) {
        case tkind::structType:
        case tkind::unionType:
        case tkind::enumType:
        case tkind::enumByte: return a->tag == b->tag;
        case tkind::function:
            if (mode != -1 && !compatibleParameters(a->list, b->list)) return false;
            break;
        default: break;
        }
        a = a->next;
        b = b->next;
    }
    return a == b || mode == -1;
}

Symbol* SemanticActions::declareName(SemValue& d, int mode, bool local) {
    const std::string name = declaredName(d);
    TypeNode* chain = buildFullChain(d);
    const bool isFn = chain->kind == tkind::function;
    const bool isTypedef = (d.storage & storage::typedefName) != 0;
    const bool isExtern = (d.storage & storage::externBit) != 0;

    if (!isFn && !isTypedef && !isExtern && !local && inFunction_ == 0 && mode == 0 &&
        (chain->qualifiers & qual::constBit))
        report(779, name);
    if (chain->kind == tkind::voidType && !isTypedef) {
        report(323, name);
        fail(d);
        return nullptr;
    }
    if (!local && options_.farArrays && chain->kind == tkind::array &&
        !(chain->qualifiers & qual::nearBit))
        chain->qualifiers |= qual::farBit;
    const int seg = dataSegmentOf(chain);

    Symbol* s = nullptr;
    Symbol* existing = nullptr;
    if (!isExtern && !isFn) {
        s = symbols_.insertSymbol(name, symkind::ordinary);
        if (!s) {
            existing = symbols_.lastFoundSymbol();
            if (existing && (existing->flags & symflag::implicit)) {
                reportedUndefined_.erase(existing);
                symbols_.deleteSymbol(existing, true);
                existing = nullptr;
                s = symbols_.insertSymbol(name, symkind::ordinary);
            } else {
                s = existing;
            }
        }
    } else {
        s = symbols_.lookupSymbol(name, symkind::ordinary);
        if (s && s->level != 1 && s->level != symbols_.scopeLevel() &&
            !(s->storage & (storage::externBit)) && !(s->type && isFunction(s->type))) {
            // An outer local of the same name is hidden, not redeclared: the name means the
            // file's object of that name, when there is one, until the block ends.
            s = nullptr;
            if (Symbol* file = symbols_.lookupFileSymbol(name, symkind::ordinary);
                file && !isFn && !(file->flags & symflag::implicit))
                return fileObjectInBlock(d, file, chain, seg);
        }
        if (s) {
            existing = s;
        } else {
            s = symbols_.insertSymbol(name, symkind::ordinary);
            if (!s) {
                existing = s = symbols_.lastFoundSymbol();
            } else {
                symbols_.setSymbolLevel(s, 1);
            }
        }
    }
    if (!s) return nullptr;
    if (existing && (existing->flags & symflag::implicit)) {
        existing->flags &= ~symflag::implicit;
        existing->type = nullptr;
        existing = nullptr;
    }

    if (existing && !redeclare(d, existing, chain, isFn, seg)) return nullptr;
    if (!existing) {
        s->storage = d.storage;
        s->terminal = static_cast<std::uint8_t>(seg);
    }
    if (!s->type) s->type = chain;

    if (mode == -1 && d.typedefSymbol && d.typedefSymbol->type && isFunction(d.typedefSymbol->type))
        report(360, name);

    if (isFn) mergeFunction(d, existing, chain, mode);
    if (isFn && (chain->qualifiers & qual::interrupt)) {
        if (chain->next && chain->next->kind != tkind::voidType) report(356);
        if (chain->qualifiers & qual::farBit) report(437, "far");
    }
    if (isFn && chain->next && chain->next->kind == tkind::function) report(345, name);

    std::uint32_t allowed = storage::typedefName | storage::externBit | storage::staticBit;
    if (!isFn) allowed |= storage::registerBit;
    if (!isFn && local) allowed |= storage::autoBit;
    if (d.storage & ~allowed) {
        report(324, name);
        fail(d);
    }
    if (chain->kind == tkind::array && chain->next && chain->next->kind == tkind::function) {
        report(323, name);
        fail(d);
    }
    if (d.error & declaratorError) {
        s->flags |= symflag::referenced | symflag::assigned | symflag::hasPlace;  // no cascade
        return s;
    }

    if (mode != -1) {
        types_.internType(chain);
        d.full = chain;
        if (!existing || !(existing->flags & symflag::dataDefined)) s->type = chain;
    }
    d.symbol = s;
    s->size = sizeOfType(chain);
    if (!isExtern && !isFn && !isTypedef && s->size > 65535 && !(chain->qualifiers & qual::farBit))
        report(344);
    if (!isExtern && !isFn && !isTypedef) s->flags |= symflag::definedHere;
    return s;
}

bool SemanticActions::redeclare(SemValue& d, Symbol* e, TypeNode*& chain, bool isFn, int seg) {
    const std::string name = declaredName(d);
    const bool bothTypedef =
        (e->storage & storage::typedefName) && (d.storage & storage::typedefName);
    const bool eAuto = (e->storage & frameStorage) != 0;
    const bool eTypedef = (e->storage & storage::typedefName) != 0;
    const bool newExtern = (d.storage & storage::externBit) != 0;
    if (bothTypedef) {
        if (!compatibleTypes(chain, e->type, 1)) {
            report(330, name);
            fail(d);
            return false;
        }
        return true;
    }
    const bool compatible = isFn && e->type && isFunction(e->type)
                                ? compatibleTypes(chain->next, e->type->next, 1) &&
                                      !((chain->qualifiers ^ e->type->qualifiers) & qual::interrupt)
                                : compatibleTypes(chain, e->type, 1);
    if (!eAuto && !eTypedef && (!(e->flags & symflag::dataDefined) || newExtern) && compatible) {
        const bool newPlain = !(d.storage & (storage::externBit | storage::staticBit));
        if (newPlain && (e->storage & storage::staticBit)) {
            if (!isFn) {
                report(326, name);
                fail(d);
                return false;
            }
        } else if ((d.storage & storage::staticBit) && (e->storage & storage::externBit)) {
            e->storage = (e->storage & ~storage::externBit) | storage::staticBit;
        } else if (!newExtern) {
            e->storage = (e->storage & ~storage::externBit) | (d.storage & ~storage::externBit);
        }
    } else if (isFn && e->type && isFunction(e->type) && (e->flags & symflag::identifierList) &&
               compatibleTypes(e->type->next, chain->next, 1)) {
        // An old-style declaration says nothing about the parameters.
    } else {
        fail(d);
        if (!(e->flags & symflag::dataDefined) && !eAuto && !eTypedef)
            report(325, name);
        else
            report(330, name);
        return false;
    }
    if (newExtern && chain->kind == tkind::array && chain->size == 0 && e->type) chain = e->type;
    if (e->type && ((e->type->qualifiers ^ chain->qualifiers) & farNear) && !isFn) {
        report(317, name);
    } else if (e->type && isFn && ((e->type->qualifiers ^ chain->qualifiers) & farNear)) {
        report(317, name);
    }
    if (!isFn && e->terminal != seg && !(e->storage & storage::externBit) && !newExtern)
        sink_.reportThree(786, name, segment::name(e->terminal), segment::name(seg));
    if (!isFn) e->terminal = static_cast<std::uint8_t>(seg);
    return true;
}

Symbol* SemanticActions::fileObjectInBlock(SemValue& d, Symbol* file, TypeNode*& chain, int seg) {
    if (!redeclare(d, file, chain, false, seg)) return nullptr;
    Symbol* s = symbols_.insertSymbol(file->name, symkind::ordinary);
    if (!s) return nullptr;
    s->storage = file->storage;
    s->flags = file->flags & ~(symflag::referenced | symflag::assigned);
    s->terminal = file->terminal;
    s->size = file->size;
    s->type = file->type;
    s->typeNumber = file->typeNumber;
    s->asmName = file->asmName;
    s->fileSymbol = file;
    return s;
}

void SemanticActions::mergeFunction(SemValue& d, Symbol* e, TypeNode* chain, int mode) {
    Symbol* s = e ? e : symbols_.lookupSymbol(declaredName(d), symkind::ordinary);
    if (!s) return;
    // Marks the declarator put on a placeholder belong to the declared name.
    if (d.symbol && d.symbol != s)
        s->flags |= d.symbol->flags & (symflag::prototype | symflag::identifierList);
    if (isIdentifierList(chain)) s->flags |= symflag::identifierList;
    if (isPrototypeList(chain)) s->flags |= symflag::prototype;
    if (e && e->type && isFunction(e->type) && e->type != chain) {
        const TypeNode* old = e->type;
        if (old->list && chain->list && parameterCount(old) != parameterCount(chain)) {
            report(346, declaredName(d));
        } else if (!chain->list && old->list) {
            chain->list = old->list;
        } else if (mode != -1 && isPrototypeList(old) && isPrototypeList(chain) &&
                   !compatibleParameters(old->list, chain->list)) {
            report(325, declaredName(d));
        }
    }
    if (mode != -1 && chain->list) {
        for (const MemberRecord* m = chain->list; m; m = m->next) {
            if (m->moreFlags & untypedParameter) {
                report(352);
                break;
            }
        }
    }
    if ((s->flags & symflag::prototype) && (s->flags & symflag::identifierList))
        report(763, declaredName(d));
}

void SemanticActions::enterFailed(SemValue& d) {
    const std::string name = declaredName(d);
    if (symbols_.lookupSymbol(name, symkind::ordinary)) return;
    if (Symbol* s = symbols_.insertSymbol(name, symkind::ordinary)) {
        s->type = buildFullChain(d);
        s->size = sizeOfType(s->type);
        s->storage = d.storage & ~storage::typedefName;
        s->flags |= symflag::referenced | symflag::assigned | symflag::hasPlace;
    }
}

int SemanticActions::declareIdentifier(std::int32_t mode) {
    SemValue& d = values_.topValue();
    if (d.kind != valuekind::declaration) return 0;
    if (mode != -1) parser_.clearTypedefGate();
    if (!d.hasName || d.error) {
        if (d.hasName) {
            ++d.memberCursor;
            enterFailed(d);
        }
        if (mode == -1) {
            krFunctionIndex_ = values_.topIndex();
            pelcor::pushDeclaration(values_);
        } else if (mode == 1) {
            beginInitialiser(d, nullptr, false);
        } else {
            resetDeclarator(d);
        }
        return 0;
    }
    Symbol* s = declareName(d, mode, false);
    ++d.memberCursor;
    if (mode == -1) {
        TypeNode* chain = d.full;
        if (chain && isFunction(chain) && isIdentifierList(chain)) phase_ = phase::krParameters;
        krFunctionIndex_ = values_.topIndex();
        pelcor::pushDeclaration(values_);
        return 0;
    }
    functionLine_ = 0;
    if (mode == 1) {
        beginInitialiser(d, s, false);
        return 0;
    }
    resetDeclarator(d);
    return 0;
}

int SemanticActions::declareLocal(std::int32_t withInitialiser) {
    SemValue& d = values_.topValue();
    if (d.kind != valuekind::declaration) return 0;
    parser_.clearTypedefGate();
    if (!d.hasName || d.error) {
        if (d.hasName) {
            ++d.memberCursor;
            enterFailed(d);
        }
        if (withInitialiser)
            beginInitialiser(d, nullptr, true);
        else
            resetDeclarator(d);
        return 0;
    }
    const std::string name = declaredName(d);
    if (phase_ == phase::krParameters) {
        TypeNode* chain = buildFullChain(d);
        if (chain->kind == tkind::array) {
            TypeNode* p = newType(tkind::nearPointer, 2);
            p->next = chain->next;
            chain = p;
        }
        TypeNode* fe = nullptr;
        if (krFunctionIndex_ >= 0 && krFunctionIndex_ < values_.topIndex()) {
            int top = values_.topIndex();
            values_.setTopIndex(krFunctionIndex_);
            fe = values_.topValue().full;
            values_.setTopIndex(top);
        }
        MemberRecord* m = fe ? TypeTable::findMember(fe, name.c_str()) : nullptr;
        if (!m) {
            report(349, name);
        } else if (m->moreFlags & 0x1) {
            report(333, name);
        } else {
            m->moreFlags |= 0x3;
            m->flags = d.storage | storage::parameter;
            if (d.storage & ~storage::registerBit) report(324, name);
            types_.internType(chain);
            const std::uint32_t size = sizeOfType(chain);
            const std::uint32_t oldSpan = m->size + (m->size & 1);
            const std::uint32_t newSpan = size + (size & 1);
            for (MemberRecord* later = m->next; later; later = later->next)
                later->offset = later->offset + newSpan - oldSpan;
            m->type = chain;
            m->size = size;
        }
        ++d.memberCursor;
        resetDeclarator(d);
        return 0;
    }

    TypeNode* chain = buildFullChain(d);
    if (isFunction(chain) || (d.storage & storage::externBit)) {
        d.storage |= storage::externBit;
        if (withInitialiser) report(336, name);
    }
    const bool isTypedef = (d.storage & storage::typedefName) != 0;
    const bool isExtern = (d.storage & storage::externBit) != 0;
    if (!isExtern && !isTypedef && (chain->qualifiers & qual::farBit) &&
        !(d.storage & storage::staticBit))
        report(365, name);
    if (options_.staticLocals && !withInitialiser && !isExtern && !isTypedef &&
        !isAggregate(chain) && !(d.storage & (storage::registerBit | storage::autoBit)))
        d.storage |= storage::staticBit;
    if (!withInitialiser && !isExtern && !isTypedef && (chain->qualifiers & qual::constBit))
        report(779, name);

    Symbol* s = declareName(d, withInitialiser && !isExtern ? 1 : 0, true);
    ++d.memberCursor;
    if (s && !(d.error & declaratorError) && !isExtern && !isTypedef) {
        if (d.storage & storage::staticBit) {
            int label = code_.newLabel();
            s->asmName = code_.staticLabelName(label);
            s->flags |= symflag::hasPlace;
            if (!withInitialiser) {
                code_.reserveStorage(s, s->terminal);
                code_.debugRecord(DebugRecord::staticLocal, s);
            }
        } else if (withInitialiser && isAggregate(chain)) {
            s->storage |= storage::autoBit;  // placed when its size is known
        } else {
            s->storage |= storage::autoBit;
            allocateFrame(s, false);
            if (!isAggregate(chain) && s->offset > maxFrameReach) report(785, name);
            code_.debugRecord(DebugRecord::local, s);
        }
    }
    if (withInitialiser) {
        beginInitialiser(d, isExtern ? nullptr : s, true);
        return 0;
    }
    resetDeclarator(d);
    return 0;
}

void SemanticActions::allocateFrame(Symbol* s, bool release) {
    const std::uint32_t n = static_cast<std::uint32_t>(options_.frameAlignment);
    // Pads up to the next multiple of the alignment.
    const std::uint32_t padding = n ? (n - s->size % n) % n : 0;
    if (release) {
        frameSize_ -= std::min(frameSize_, s->size + padding);
        return;
    }
    s->offset = static_cast<std::uint16_t>(frameSize_ + s->size - (s->size ? 1 : 0));
    frameSize_ += s->size + padding;
    largestFrame_ = std::max(largestFrame_, frameSize_);
    s->flags |= symflag::hasPlace;
}

Symbol* SemanticActions::takeFrameTemporary(std::uint32_t size) {
    if (inFunction_ == 0) return nullptr;
    const std::uint32_t n = static_cast<std::uint32_t>(options_.frameAlignment);
    const std::uint32_t padding = n ? (n - size % n) % n : 0;
    Symbol& t = temporaries_.emplace_back();
    t.name = "@temp";
    t.storage = storage::autoBit;
    t.size = size;
    // Above every live local: locals released since may reuse the bytes of dead temporaries,
    // never those of the expression in hand.
    t.offset = static_cast<std::uint16_t>(frameSize_ + temporaryBytes_ + size - (size ? 1 : 0));
    t.flags |= symflag::hasPlace;
    temporaryBytes_ += size + padding;
    largestFrame_ = std::max(largestFrame_, frameSize_ + temporaryBytes_);
    return &t;
}

SemValue* SemanticActions::functionRecord() {
    if (functionRecordIndex_ < 0 || functionRecordIndex_ > values_.topIndex()) return nullptr;
    int top = values_.topIndex();
    values_.setTopIndex(functionRecordIndex_);
    SemValue* f = &values_.topValue();
    values_.setTopIndex(top);
    return f;
}

int SemanticActions::beginFunctionBody(std::int32_t) {
    if (krFunctionIndex_ < 0 || krFunctionIndex_ > values_.topIndex()) return 0;
    values_.setTopIndex(krFunctionIndex_);
    krFunctionIndex_ = -1;
    SemValue& d = values_.topValue();
    functionRecordIndex_ = values_.topIndex();
    phase_ = phase::body;
    lastStatement_ = 0;
    functionName_ = declaredName(d);
    functionFailed_ = d.error != 0;
    TypeNode* chain = d.full ? d.full : buildFullChain(d);
    functionType_ = chain;
    returnType_ = isFunction(chain) ? chain->next : nullptr;
    Symbol* s = d.symbol;
    if (!s || !isFunction(chain) || d.error) {
        functionFailed_ = true;
        s = &placeholders_.emplace_back();
        s->name = functionName_;
        s->type = chain;
    }
    functionSymbol_ = s;
    returnedValue_ = returnedVoid_ = false;

    if (isPrototypeList(chain)) {
        for (const MemberRecord* m = chain->list; m; m = m->next) {
            if (m->name.empty() && m->type && m->type->kind != tkind::voidType &&
                m->type->kind != tkind::ellipsis) {
                report(350, functionName_);
                break;
            }
        }
    }
    if (s->flags & symflag::bodyDefined) report(351, functionName_);
    s->flags |= symflag::bodyDefined | symflag::definedHere;
    inFunction_ = 1;
    frameSize_ = largestFrame_ = 0;
    temporaries_.clear();
    temporaryBytes_ = 0;
    symbols_.enterScope();
    functionLevel_ = symbols_.scopeLevel();

    code_.beginFunction(s, (chain->qualifiers & qual::align4k) ? 4096 : 0);
    code_.debugRecord(DebugRecord::global, s);
    SemValue& control = pushControl(stmt::function);
    control.qualifiers = static_cast<std::uint32_t>(code_.newLabel());
    control.pointerQualifiers = static_cast<std::uint32_t>(code_.newLabel());
    control.storage = static_cast<std::uint32_t>(code_.newLabel());
    control.function = s;
    setReachable(true);
    code_.debugRecord(DebugRecord::functionBegin, s, functionLine_ ? functionLine_ : currentLine(),
                      currentLine());
    functionLine_ = 0;
    code_.prologue(s);

    const TypeNode* earlier =
        s->type != chain && s->type && isFunction(s->type) ? s->type : nullptr;
    const MemberRecord* before = earlier && isPrototypeList(earlier) ? earlier->list : nullptr;
    for (const MemberRecord* m = chain->list; m;
         m = m->next, before = before ? before->next : nullptr) {
        if (before && m->type && before->type && !compatibleTypes(before->type, m->type, 1))
            report(347, m->name);
        if (m->name.empty()) continue;
        Symbol* p = symbols_.insertSymbol(m->name, symkind::ordinary);
        if (!p) {
            report(333, m->name);
            continue;
        }
        // A one-byte prototype parameter's offset already names the upper byte of its word.
        p->offset = static_cast<std::uint16_t>(m->offset);
        p->size = m->size;
        p->type = m->type ? m->type : intType();
        p->storage = m->flags | storage::autoBit | storage::parameter;
        p->flags |= symflag::hasPlace;
        if (p->type->kind != tkind::voidType && p->type->kind != tkind::ellipsis)
            code_.debugRecord(DebugRecord::parameter, p);
    }
    if (!functionFailed_ && s != d.symbol) functionFailed_ = true;
    return 0;
}

void SemanticActions::endFunction() {
    SemValue* control = nullptr;
    if (functionRecordIndex_ >= 0 && functionRecordIndex_ + 1 <= values_.topIndex()) {
        int top = values_.topIndex();
        values_.setTopIndex(functionRecordIndex_ + 1);
        control = &values_.topValue();
        values_.setTopIndex(top);
    }
    if (returnType_ && returnType_->kind != tkind::voidType &&
        lastStatement_ != stmt::returnValue && reachable_)
        report(764);
    setReachable(true);
    if (control && !sink_.fatalSeen() && sink_.errorCount() == 0) {
        place(static_cast<int>(control->pointerQualifiers));
        code_.debugRecord(DebugRecord::functionEnd, functionSymbol_, currentLine());
        code_.epilogue(functionSymbol_, largestFrame_);
        code_.labelComplete(static_cast<int>(control->pointerQualifiers));
    }
    if (functionSymbol_) functionSymbol_->offset = static_cast<std::uint16_t>(largestFrame_);
    symbols_.leaveScope();
    if (functionRecordIndex_ >= 0) values_.setTopIndex(functionRecordIndex_ - 1);
    phase_ = phase::outside;
    inFunction_ = 0;
    functionRecordIndex_ = -1;
    functionSymbol_ = nullptr;
    functionType_ = returnType_ = nullptr;
    functionName_.clear();
    functionLine_ = 0;
    blockRecords_.clear();
    pelcor::pushDeclaration(values_);
}

int SemanticActions::openBlock(std::int32_t) {
    if (inFunction_ && blockRecords_.empty() && functionRecordIndex_ >= 0) {
        blockRecords_.push_back(functionRecordIndex_ + 1);
    } else {
        symbols_.enterScope();
        SemValue& control = pushControl(stmt::block);
        control.qualifiers = static_cast<std::uint32_t>(code_.newLabel());
        control.pointerQualifiers = static_cast<std::uint32_t>(code_.newLabel());
        blockRecords_.push_back(values_.topIndex());
        code_.debugRecord(DebugRecord::blockBegin, nullptr, control.qualifiers,
                          control.pointerQualifiers);
    }
    pelcor::pushDeclaration(values_);
    return 0;
}

void SemanticActions::closeScopeSymbols(bool functionScope) {
    for (Symbol* s : symbols_.scopeSymbols()) {
        if (s->kind == symkind::label) {
            if (functionScope && !(s->flags & symflag::assigned)) report(401, s->name);
            continue;
        }
        if (s->kind != symkind::ordinary) continue;
        if ((s->flags & symflag::hasPlace) && (s->storage & storage::autoBit) &&
            !(s->storage & storage::parameter))
            allocateFrame(s, true);
        checkSymbolAtScopeEnd(s);
    }
}

int SemanticActions::closeBlock(std::int32_t) {
    if (blockRecords_.empty()) return 0;
    const int index = blockRecords_.back();
    blockRecords_.pop_back();
    const bool outermost = inFunction_ && index == functionRecordIndex_ + 1;
    closeScopeSymbols(outermost);
    if (outermost) {
        endFunction();
        return 0;
    }
    values_.setTopIndex(index - 1);
    code_.debugRecord(DebugRecord::blockEnd, nullptr);
    symbols_.leaveScope();
    return 0;
}

void SemanticActions::checkSymbolAtScopeEnd(Symbol* s) {
    if (s->name.empty() || (s->storage & storage::typedefName)) return;
    if (s->flags & symflag::borrowedName) return;  // enumeration constants
    if (s->fileSymbol) {
        s->fileSymbol->flags |= s->flags & (symflag::referenced | symflag::assigned);
        return;
    }
    const bool isFn = s->type && isFunction(s->type);
    const bool used = (s->flags & (symflag::referenced | symflag::assigned)) != 0;
    const bool definedHere = (s->flags & (symflag::definedHere | symflag::bodyDefined)) != 0;
    // Mark B: the address was taken as a near code pointer; mark A: the definition was written
    // with its near-callable entry, which the stub enters.
    const bool nearCalled =
        (s->flags & symflag::nearStubB) || (isFn && (s->type->qualifiers & qual::nearCall));
    if (isFn && (s->type->qualifiers & qual::farBit) && nearCalled && (definedHere || used)) {
        if ((s->flags & symflag::bodyDefined) && !(s->flags & symflag::nearStubA))
            report(439, s->name);
        else
            code_.nearCallStub(s, !(s->flags & symflag::bodyDefined));
    }
    if (isFn || (s->storage & storage::externBit) || (s->flags & symflag::implicit)) {
        if (!definedHere && used) code_.declareExternal(s);
        return;
    }
    const bool frame = (s->storage & frameStorage) != 0 && !(s->storage & storage::staticBit);
    if (!frame && !(s->flags & symflag::hasPlace) && (used || !(s->storage & storage::staticBit))) {
        if (s->size == 0 || (s->type && sizeOfType(s->type) == 0)) {
            if (sink_.errorCount() == 0) report(337, s->name);
            return;
        }
        code_.reserveStorage(s, s->terminal);
        if (s->level <= 1) code_.debugRecord(DebugRecord::global, s);
        s->flags |= symflag::hasPlace;
        if ((s->terminal == segment::farBss || s->terminal == segment::farData) && s->type &&
            !isAggregate(s->type) && !isPointer(s->type))
            report(788, s->name);
        return;
    }
    // A definition that other files can see is not checked for use.
    if (!frame && !(s->storage & storage::staticBit) && s->level <= 1) return;
    const bool read = (s->flags & symflag::referenced) != 0;
    const bool written = (s->flags & symflag::assigned) != 0;
    if (written && !read) {
        report(757, s->name);
    } else if (!used) {
        if (s->storage & storage::parameter) {
            if (lower(s->name).find("notused") == std::string::npos) report(760, s->name);
        } else {
            report(758, s->name);
        }
    }
}

void SemanticActions::checkFileSymbols() {
    std::vector<Symbol*> all;
    for (Symbol* s = symbols_.newestSymbol(); s && s->level != 0; s = s->listLink)
        if (s->kind == symkind::ordinary && !s->name.empty()) all.push_back(s);
    std::reverse(all.begin(), all.end());
    for (Symbol* s : all) checkSymbolAtScopeEnd(s);
}

int SemanticActions::beginCall(std::int32_t) {
    SemValue* f = topExpression();
    if (f && f->symbol && (f->symbol->flags & symflag::implicit) &&
        !(f->symbol->type && isFunction(f->symbol->type))) {
        Symbol* s = f->symbol;
        TypeNode* fn = newType(tkind::function, 2);
        fn->next = intType();
        if (options_.farFunctions) fn->qualifiers |= qual::farBit;
        types_.internType(fn);
        s->type = fn;
        s->size = 2;
        f->derived = fn;
        report(774, s->name);
    }
    treeOperation(0xc);  // the back end's call record
    SemValue& call = values_.pushValue();
    call.clear();
    call.kind = valuekind::call;
    return 0;
}

int SemanticActions::callArgument(std::int32_t last) {
    if (last) {
        if (values_.topIndex() >= 0 && values_.topValue().kind == valuekind::call)
            values_.popValue();
        return 0;
    }
    if (values_.topIndex() >= 1 && values_.topValue().kind == valuekind::expression) {
        values_.popValue();
        treeOperation(0xd);  // the argument joins the back end's call
        if (values_.topValue().kind == valuekind::call) ++values_.topValue().jumpLabel;
    }
    return 0;
}

}  // namespace pelcor
