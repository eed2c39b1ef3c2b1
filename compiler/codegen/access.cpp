// Loads, stores and conversions: the access mode of every operand, the conversion code of every
// type change with its diagnostics, and the folding of converted constants.
#include <cmath>
#include <cstring>

#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

namespace {

// By storage class, not scope level: the declaration actions number file scope 1.
bool isLocal(const Symbol* s) {
    // A null symbol counts as not local. A static or extern bit outweighs the other storage bits,
    // so a static variable declared inside a function is reached like a global.
    return s && (s->storage & (storage::autoBit | storage::registerBit | storage::parameter)) &&
           !(s->storage & (storage::staticBit | storage::externBit)) &&
           CodeGen::kindOf(s->type) != tkind::function;
}

// Column of a source type in the conversion table.
int sourceRow(std::uint32_t k, const TypeNode* t) {
    // conversionCode relies on the order of these numbers: it tests ranges such as row >= 2 && row
    // <= 5 and indexes its codes[] table with rows 0 to 7. Renumbering a row means changing those
    // places too. The result -1 stands for a kind with no row, such as a structure.
    switch (k) {
    case tkind::schar: return 0;
    case tkind::uchar:
    case tkind::enumByte: return 1;
    case tkind::sshort: return 2;
    case tkind::ushort: return 3;
    case tkind::sint:
    case tkind::enumType: return 4;
    case tkind::uint:
    case tkind::nearPointer:
    case tkind::literal:
    case tkind::function: return 5;
    case tkind::slong: return 6;
    case tkind::ulong:
    case tkind::farPointer:
    case tkind::farLiteral: return 7;
    // An array converts as the address it decays to: four bytes wide and like an unsigned long
    // when it is far, otherwise like an unsigned int.
    case tkind::array: return (t && (t->qualifiers & qual::farBit)) ? 7 : 5;
    default: return isFloatingKind(k) ? 8 : -1;
    }
}

// Floating constants are kept as their bit pattern in value[0]. memcpy reads the pattern without
// breaking the aliasing rules, so 0x3F800000 comes back as 1.0f.
float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
std::uint32_t floatBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace

// An operand without a symbol, such as a placed string literal, carries its label in name. An
// explicit assembler name wins next and returns before the stub flag is touched. Although the
// method is const, it can set a flag on the symbol, so asking for a name has an effect.
std::string CodeGen::symbolName(const Operand& o) const {
    if (!o.symbol) return o.name;
    if (!o.symbol->asmName.empty()) return o.symbol->asmName;
    const TypeNode* t = stripType(o.symbol->type);
    // A far function's address as a code pointer names its near-callable stub: a call through
    // the pointer is a near call, and the far entry returns with lret.
    if (t && t->kind == tkind::function && (t->qualifiers & qual::farBit))
        o.symbol->flags |= symflag::nearStubB;
    return AsmOutput::asmName(o.symbol->name, false);
}

// extra reaches further bytes of the same object: with an offset of 4 and an extra of 2 the text
// addresses byte 6.
std::string CodeGen::memoryText(const Operand& o, std::int32_t extra, bool bare) const {
    return AsmOutput::addressText(symbolName(o), o.offset + extra, bare);
}

// Turns a string literal into the address of its characters. A second call changes nothing,
// because the state is then already literal; loadOperand and convertTo can therefore both call it.
void CodeGen::placeLiteral(Operand& o, bool far) {
    std::uint32_t k = kindOf(o.type);
    if (o.state == state::literal || (k != tkind::literal && k != tkind::farLiteral)) return;
    far = far || k == tkind::farLiteral;
    int label = 0;
    std::int32_t at = 0;
    // In unreachable or suppressed code the text is not put into the pool. The operand still gets
    // a fresh label, so later steps find it complete.
    if (out_.reachable() && !out_.suppressed())
        at = out_.stringLiteral(o.text, far, label);
    else
        label = out_.newLabel();
    o.label = label;
    // The text's place behind the label is added to the offset the operand already had: an offset
    // of 2 and a place of 10 give 12.
    o.offset += at;
    o.name = formatLine("@%u", static_cast<unsigned>(label));
    TypeNode* ch = basicType(options.plainCharUnsigned ? tkind::uchar : tkind::schar);
    o.type = pointerTo(ch, far);
    o.size = far ? 4 : 2;
    o.state = state::literal;
    o.address = true;
}

// Applies to a function named directly. With dereferences still queued, the operand is reached
// through a pointer and is left alone.
void CodeGen::functionToPointer(Operand& o, bool warn) {
    if (kindOf(o.type) != tkind::function || o.derefCount() > 0) return;
    if (warn) report(783);
    // Code pointers are near: a far function's address names its near-callable stub.
    o.type = pointerTo(o.type, false);
    o.size = 2;
    o.address = true;
}

// Brings the operand's value into a register and returns that register. An array yields its
// address, a structure behind a pointer the address of the structure, and a bit field its
// extracted value. Queued dereferences are worked off first, one pointer load for each, and the
// last load reads the object itself.
int CodeGen::loadValue(Operand& o, int) {
    // extractBitField clears bitWidth before it calls back into this method, which ends the
    // recursion.
    if (o.bitWidth) {
        extractBitField(o);
        return o.reg;
    }
    // After the report a void value is treated as an unsigned int, so that the rest of the load
    // has a type and a size to work with.
    std::uint32_t k = kindOf(o.type);
    if (k == tkind::voidType) {
        report(327);
        o.type = basicType(tkind::uint);
        o.size = 2;
    }
    // The variable already lives in its register, so no load is emitted; the register is just
    // claimed for this operand.
    if (o.state == state::registerVariable) {
        o.state = state::inRegister;
        markInUse(o.reg, o.regSize, &o);
        return o.reg;
    }
    // An array decays to a pointer to its first element. Setting address makes loadOperand fetch
    // where the array is instead of its contents.
    if (k == tkind::array && o.derefCount() == 0) {
        bool far = isFarObject(o);
        o.type = pointerTo(stripType(o.type)->next, far);
        o.size = far ? 4 : 2;
        o.address = true;
    }
    // For "**p" with near pointers, the first pass loads p, the second loads *p through that
    // register, and the loadOperand after the loop reads the object. After each full pass the
    // state is indirect, which tells the next load to go through the register.
    while (o.derefCount() > 0) {
        // A function behind a pointer is not read. Once the operand is no longer a named variable
        // the loop stops with the step still queued, and the register is returned below.
        if (kindOf(o.type) == tkind::function && o.state != state::named) break;
        // popDeref leaves the pointer's width in o.size, so the object's size and type are saved
        // here and put back once the pointer is loaded.
        std::uint32_t keepSize = o.size;
        TypeNode* keepType = o.type;
        // An array reached through a pointer stands for its address: the last dereference
        // reads nothing, the pointer's own value is the result.
        const bool arrayAddress = o.derefCount() == 1 && kindOf(keepType) == tkind::array;
        popDeref(o);
        std::uint8_t pointerSize = static_cast<std::uint8_t>(o.size);
        if (arrayAddress) {
            // With "int (*p)[3]", the expression *p becomes the value of p, typed as a pointer to
            // int.
            o.type = pointerTo(stripType(keepType)->next, pointerSize == 4);
            o.size = pointerSize;
            o.address = false;  // said of the array; what is loaded is the pointer
            loadOperand(o);
            setResultState(o);
            return o.reg;
        }
        // Load the pointer itself.
        o.type = pointerSize == 4 ? pointerTo(keepType, true) : pointerTo(keepType, false);
        bool wasAddress = o.address;
        loadOperand(o);
        o.address = wasAddress && false;
        o.type = keepType;
        o.size = keepSize;
        o.state = pointerSize == 4 ? state::farIndirect : state::nearIndirect;
        if (pointerSize == 4) o.offset = 0;
        // The offset belonged to the place the pointer was read from. Kept, it would be added
        // again to the address just loaded.
        o.offset = 0;
        operandSize(o);
    }
    k = kindOf(o.type);
    if (kindOf(o.type) == tkind::function && o.derefCount() > 0) return o.reg;
    if (o.reg < 0 && (o.state == state::inRegister || o.state == state::nearIndirect ||
                      o.state == state::farIndirect)) {
        // The value (or the address) was pushed meanwhile.
        markInUse(o.reg, o.regSize, &o);
        // A value that was pushed is complete once it is claimed again. A pushed address goes on,
        // because the object behind it still has to be read.
        if (o.state == state::inRegister) return o.reg;
    }
    // A structure does not go into a register; for one reached indirectly, the address already
    // held there is the result.
    if (isAggregateKind(k) && o.state != state::named) return o.reg;
    if (o.state == state::inRegister) return o.reg;
    if (!o.address) operandSize(o);
    loadOperand(o);
    setResultState(o);
    return o.reg;
}

// Picks the access mode from the operand's state and moves the state on. Mode 0 is a constant; 1,
// 2 and 5 read a near global, a far global and a local; 3 and 4 take a near or far address; 6 and
// 7 take a local's; 8 and 10 go through a register; 11 and 12 use a fixed address. A named value
// ends as inRegister, a loaded address as an indirect state.
void CodeGen::loadOperand(Operand& o) {
    std::uint32_t k = kindOf(o.type);
    if ((k == tkind::literal || k == tkind::farLiteral) && o.state != state::literal)
        placeLiteral(o, false);
    AccessRecord r;
    r.size = o.size;
    switch (o.state) {
    case state::constant:
        r.mode = 0;
        r.value = o.value[0];
        r.value2 = o.value[1];
        break;
    case state::inRegister:
        // Nothing is loaded for a value that is already in a register. A negative register number
        // means that it was pushed and has to be claimed again.
        if (o.reg < 0) markInUse(o.reg, o.regSize, &o);
        return;
    case state::named: {
        Symbol* s = o.symbol;
        // The flag is cleared with the report, so an implicitly declared symbol is reported once
        // and not at every use.
        if (s && (s->flags & symflag::implicit) && kindOf(s->type) != tkind::function) {
            report(400, s->name);
            s->flags &= ~symflag::implicit;
        }
        bool local = isLocal(s);
        if (o.address) {
            bool far = isFarObject(o) && !local;
            if (local) {
                // The size of an address is 4 when it is far; a structure's or an array's own
                // size says nothing about its address.
                const bool object = isAggregateKind(k) || k == tkind::array;
                r.mode = (isFarObject(o) || (o.size == 4 && !object)) ? 7 : 6;
                // With the address in a register, the operand now denotes the object behind it.
                // Callers that want the pointer itself follow up with setResultState.
                o.state = r.mode == 7 ? state::farIndirect : state::nearIndirect;
            } else {
                r.mode = far ? 4 : 3;
                o.state = far ? state::farIndirect : state::nearIndirect;
            }
            // What is loaded here is an address, so its width counts and not the object's: a
            // 20-byte array still loads 2 or 4 bytes.
            if (far || r.mode == 7)
                r.size = 4;
            else
                r.size = 2;
        } else {
            // Whether the object is far is read from the symbol's type, not the operand's, since
            // the operand's type may have changed by a conversion or a member access.
            if (local)
                r.mode = 5;
            else if (s && (stripType(s->type) && (stripType(s->type)->qualifiers & qual::farBit)))
                r.mode = 2;
            else
                r.mode = 1;
            o.state = state::inRegister;
        }
        break;
    }
    // The width of the address decides: a four-byte address is read with the far mode even when
    // the state says near.
    case state::nearIndirect: r.mode = o.regSize == 4 ? 10 : 8; break;
    case state::farIndirect: r.mode = 10; break;
    case state::nearAbsolute:
        r.mode = 11;
        r.value = o.value[0];
        break;
    case state::farAbsolute:
        r.mode = 12;
        r.value = o.value[0];
        break;
    case state::literal: {
        // placeLiteral has already chosen the pool; the pointer type it left tells which one.
        bool far = kindOf(o.type) == tkind::farPointer;
        o.state = far ? state::farIndirect : state::nearIndirect;
        r.mode = far ? 4 : 3;
        r.size = far ? 4 : 2;
        break;
    }
    default: internal("Load state"); return;
    }
    // The states above change even when no code is emitted, so operands go through the same steps
    // in suppressed code.
    if (emitting()) emitLoad(r, o);
    // The address has been taken. If the flag stayed set, the next load would ask for an address
    // again instead of the object.
    o.address = false;
    if (emitting() && o.state != state::named && o.reg == 0) internal("Load reg");
}

// A value computed into a register, pointers included (a pointer value is dereferenced
// through its queued steps, not through the state).
void CodeGen::setResultState(Operand& o) {
    // Register 0 means that nothing was loaded, as when no code is emitted, and the state then
    // stays as it is. A pushed value has a negative register and does count as loaded.
    if (o.reg == 0 && o.state != state::inRegister) return;
    o.state = state::inRegister;
}

// Loads one queued pointer and stops there, leaving the operand indirect so that it can be stored
// to as well as read. At least one step must be queued. o.size is left at the pointer's width,
// which is why store and storeBitField set the size again afterwards.
void CodeGen::performDeref(Operand& o) {
    std::uint8_t pointerSize = o.derefs.front();
    TypeNode* keep = o.type;
    popDeref(o);
    o.type = pointerTo(keep, pointerSize == 4);
    loadOperand(o);
    o.type = keep;
    o.offset = 0;
    o.state = pointerSize == 4 ? state::farIndirect : state::nearIndirect;
}

void CodeGen::loadAggregateAddress(Operand& o) {
    // A structure through a pointer ("*p", "p->s") is at the pointer's value, not at p.
    if (o.derefCount() > 0) {
        while (o.derefCount() > 0) performDeref(o);
    } else if (o.state == state::named) {
        // The address flag makes loadOperand fetch the structure's address; without it, the load
        // would ask for the contents.
        o.address = true;
        loadOperand(o);
    }
}

// ----- conversions -----

int CodeGen::conversionCode(const Operand& o, const TypeNode* target, bool explicitCast,
                            bool argument, int& diag, bool& markStruct) {
    // Decides how o gets to the target type without changing o or emitting anything. The result is
    // the code for emitConversion, or -1 when no code is needed, and diag is separate: a long
    // going to int yields code 39 together with 752. The target kinds are tested in turn, so the
    // order of the blocks matters.
    diag = 0;
    markStruct = false;
    const TypeNode* tt = stripType(target);
    const TypeNode* st = stripType(o.type);
    std::uint32_t tk = kindOf(tt), sk = kindOf(st);
    int row = sourceRow(sk, st);
    bool srcFarPtr = sk == tkind::farPointer || sk == tkind::farLiteral ||
                     (sk == tkind::array && st && (st->qualifiers & qual::farBit));
    bool srcPtr = isPointerLikeKind(sk) || sk == tkind::function;
    // Judges two pointers by what they point to. A void on either side or a string literal as the
    // source passes; two different character types get 771, and other unlike types get 750.
    auto pointerCheck = [&]() {
        const TypeNode* a = tt ? stripType(tt->next) : nullptr;
        const TypeNode* b = st ? stripType(st->next) : nullptr;
        if (tk == tkind::literal || tk == tkind::farLiteral) return;
        if (!a || !b || a->kind == tkind::voidType || b->kind == tkind::voidType) return;
        if (sk == tkind::literal || sk == tkind::farLiteral || o.state == state::literal) return;
        if (TypeTable::sameType(a, b, false)) {
            if (sizeOfType(b) < sizeOfType(a)) diag = 328;
            return;
        }
        if (isCharacterKind(a->kind) && isCharacterKind(b->kind)) {
            diag = 771;
            return;
        }
        diag = 750;
    };
    if (tk == tkind::voidType) return -1;
    // Structures are copied by store and not converted, so the types are just compared here, and a
    // cast skips even that.
    if (isAggregateKind(tk)) {
        if (!explicitCast && !TypeTable::sameType(tt, st, false)) diag = 329;
        return -1;
    }
    bool targetFar =
        tk == tkind::farPointer || tk == tkind::farLiteral ||
        ((tk == tkind::array || tk == tkind::function) && (tt->qualifiers & qual::farBit));
    bool targetNearPtr = tk == tkind::nearPointer || tk == tkind::literal ||
                         ((tk == tkind::array || tk == tkind::function) && !targetFar);
    if (targetFar) {
        // A near address always needs code to become far, but the pointed-to types are compared
        // just for a real near pointer, not for an array or a function.
        if (sk == tkind::nearPointer || sk == tkind::function ||
            (sk == tkind::array && !srcFarPtr)) {
            if (sk == tkind::nearPointer) pointerCheck();
            return 49;
        }
        // A literal brings its own address, so no code is needed. It suits a pointer to characters
        // or to void; other pointers get 750.
        if (sk == tkind::literal || o.state == state::literal) {
            const TypeNode* a = tt ? stripType(tt->next) : nullptr;
            if (a && !isCharacterKind(a->kind) && a->kind != tkind::voidType) diag = 750;
            return -1;
        }
        if (srcFarPtr) {
            pointerCheck();
            return -1;
        }
        // Integers widen with the codes that a long target uses for unsigned sources, 19 for
        // characters and 35 for rows 2 to 5, whatever the sign of the source. A long already has
        // the width.
        if (isCharacterKind(sk)) return 19;
        if (row >= 2 && row <= 5) return 35;
        if (row == 6 || row == 7) return -1;
        if (isAggregateKind(sk)) {
            diag = 327;
            markStruct = true;
            return -1;
        }
        if (isFloatingKind(sk) || sk == tkind::voidType) {
            diag = 327;
            return -1;
        }
        diag = 751;
        return -1;
    }
    if (targetNearPtr) {
        if (sk == tkind::nearPointer || sk == tkind::array || sk == tkind::function) {
            // A far array is not settled here. It falls through to the srcFarPtr test below, which
            // gives 368 and a narrowing code.
            if (!srcFarPtr) {
                pointerCheck();
                return -1;
            }
        }
        if (sk == tkind::literal || o.state == state::literal) {
            const TypeNode* a = tt ? stripType(tt->next) : nullptr;
            if (a && !isCharacterKind(a->kind) && a->kind != tkind::voidType) diag = 750;
            return -1;
        }
        if (isCharacterKind(sk)) return 17;
        if (row >= 2 && row <= 5 && !srcPtr) return -1;
        if (sk == tkind::slong || sk == tkind::ulong) {
            // A long constant is let through without a message, as convertTo folds it to the
            // pointer's width.
            if (!explicitCast && o.state != state::constant) diag = 328;
            return 43;
        }
        if (srcFarPtr) {
            diag = 368;
            return 43;
        }
        diag = 327;
        return -1;
    }
    if (isFloatingKind(tk)) {
        // The floating kinds convert into each other without code; a change of type is enough.
        if (isFloatingKind(sk)) return -1;
        if (srcFarPtr) {
            if (!explicitCast) diag = 328;
            return 44;
        }
        if (srcPtr) {
            diag = 328;
            return 36;
        }
        // Indexed by source row, so an int, row 4, takes 32. Row 8 has returned above, and a
        // source without a row ends in 327.
        static const int codes[] = {16, 20, 24, 28, 32, 36, 40, 44};
        if (row >= 0 && row < 8) return codes[row];
        diag = 327;
        return -1;
    }
    if (tk == tkind::sint || tk == tkind::enumType || tk == tkind::uint) {
        if (srcFarPtr) {
            if (!explicitCast) diag = 328;
            return 43;
        }
        if (srcPtr) {
            if (!explicitCast && !argument) diag = 750;
            return -1;
        }
        switch (row) {
        case 0: return 13;
        case 1: return 17;
        case 2: return 22;
        case 3: return 26;
        case 4:
        case 5: return -1;
        // The loss of the upper half is flagged here even for a cast; convertTo is the one that
        // keeps quiet when the cast is explicit.
        case 6: diag = 752; return 39;
        case 7: diag = 752; return 43;
        case 8: return 47;
        default: diag = 327; return -1;
        }
    }
    if (tk == tkind::sshort || tk == tkind::ushort) {
        if (srcFarPtr) {
            if (!explicitCast) diag = 328;
            return 42;
        }
        if (srcPtr) {
            if (!explicitCast) diag = 750;
            return 34;
        }
        switch (row) {
        case 0: return 14;
        case 1: return 18;
        // Signed and unsigned short share their bits, so only the type changes.
        case 2:
        case 3: return -1;
        case 4: return 30;
        case 5: return 34;
        case 6: diag = 752; return 38;
        case 7: diag = 752; return 42;
        case 8: return 46;
        default: diag = 327; return -1;
        }
    }
    if (isCharacterKind(tk)) {
        int code = -1;
        if (srcFarPtr) {
            if (!explicitCast) diag = 328;
            code = 41;
        } else if (srcPtr) {
            if (!explicitCast) diag = 328;
            code = 33;
        } else {
            switch (row) {
            case 0:
            // The same holds for the two character kinds: code stays -1, which also keeps the
            // truncation warning below away from them.
            case 1: code = -1; break;
            case 2: code = 21; break;
            case 3: code = 25; break;
            case 4: code = 29; break;
            case 5: code = 33; break;
            case 6:
                diag = 752;
                code = 37;
                break;
            case 7:
                diag = 752;
                code = 41;
                break;
            case 8: code = 45; break;
            default: diag = 327; return -1;
            }
        }
        // With the option on, narrowings that are otherwise silent are flagged too, such as int to
        // char with code 29. A diagnostic already chosen is not replaced.
        if (options.warnTruncate && diag == 0 && code > 0) diag = 752;
        return code;
    }
    if (tk == tkind::slong || tk == tkind::ulong) {
        if (srcFarPtr) {
            // Only an explicit cast of a real far pointer, with far32 off, needs code 50. In the
            // other cases the four bytes are taken over as they are.
            if (explicitCast && !options.far32 && sk == tkind::farPointer) return 50;
            if (!explicitCast && !argument) diag = 750;
            return -1;
        }
        if (sk == tkind::array) return -1;
        if (srcPtr) {
            if (!explicitCast) diag = 328;
            return 35;
        }
        switch (row) {
        case 0: return 15;
        case 1: return 19;
        case 2: return 23;
        case 3: return 27;
        case 4: return 31;
        case 5: return 35;
        case 6:
        case 7: return -1;
        case 8: return 48;
        default: diag = 327; return -1;
        }
    }
    diag = 327;
    return -1;
}

bool CodeGen::convertTo(Operand& o, const Operand& target, bool explicitCast, bool argument,
                        int number, const std::string& name) {
    // Places literals, reports, folds constants or emits the conversion, and finally gives the
    // operand its new type. It returns false when the conversion is an error, yet the operand
    // normally takes the target type even then, so the caller can go on. A null target type
    // changes nothing.
    const TypeNode* tt = stripType(target.type);
    if (!tt) return true;
    std::uint32_t tk = tt->kind;
    std::uint32_t sk = kindOf(o.type);
    // A string literal becomes the address of its characters first (in the far pool for a
    // far pointer), so that the conversion cannot turn it into a plain constant.
    if ((sk == tkind::literal || sk == tkind::farLiteral) && o.state != state::literal &&
        tk != tkind::array && tk != tkind::voidType) {
        placeLiteral(o, tk == tkind::farPointer);
        sk = kindOf(o.type);
    }
    // Equal types end here, before any diagnostic, and the operand keeps its own qualifiers and
    // size.
    if (o.type && TypeTable::sameType(stripType(o.type), tt, true)) return true;
    // Using a function as a value needs its address, so the symbol is marked as referenced.
    if (sk == tkind::function && o.derefCount() == 0 && tk != tkind::function) {
        if (o.symbol) o.symbol->flags |= symflag::referenced;
    }
    int diag = 0;
    bool markStruct = false;
    int code = conversionCode(o, tt, explicitCast, argument, diag, markStruct);
    if (markStruct) o.mark = 1;
    if (diag) {
        // A cast silences the warnings but not the errors. For an error, an argument number or
        // name, when given, replaces the plain message with 353, which tells the user which one is
        // meant.
        bool warning = diag >= 750 || (diag >= 175 && diag <= 255);
        if (warning) {
            if (!explicitCast) report(diag);
        } else if (number > 0 || !name.empty()) {
            report(353, name.empty() ? formatLine("#%d", number) : name);
        } else {
            report(diag);
        }
        if (diag == 771) o.type = target.type;
    }
    bool ok = diag == 0 || diag >= 750;
    // Constants fold.
    if (constKind(o) != 0) {
        // A constant is converted here and needs no code. value[0] holds either an integer or the
        // bits of a float, so source and target kind together choose the branch; between two
        // floating kinds it stays as it is.
        bool srcFloat = isFloatingKind(sk);
        bool dstFloat = isFloatingKind(tk);
        if (!srcFloat && dstFloat) {
            float f =
                isSignedType(o) ? static_cast<float>(o.ivalue()) : static_cast<float>(o.value[0]);
            // Below four bytes the upper bits of value[0] are not part of the value and are cut or
            // sign-extended first: a two-byte 0xFFFF becomes 65535.0 when unsigned and -1.0 when
            // signed.
            if (o.size < 4) {
                std::int32_t v = o.ivalue();
                if (o.size == 2) v = isSignedType(o) ? static_cast<std::int16_t>(v) : (v & 0xFFFF);
                if (o.size == 1) v = isSignedType(o) ? static_cast<std::int8_t>(v) : (v & 0xFF);
                f = static_cast<float>(v);
            }
            o.value[0] = floatBits(f);
        } else if (srcFloat && !dstFloat && tk != tkind::voidType) {
            float f = asFloat(o.value[0]);
            std::uint32_t tsize = sizeOfType(tt);
            bool tsigned = tk == tkind::schar || tk == tkind::sint || tk == tkind::slong ||
                           tk == tkind::sshort || tk == tkind::enumType;
            // Casting a NaN or an out-of-range double to an integer is undefined in C++, so NaN
            // becomes 0 and the limits are applied before the cast.
            if (std::isnan(f)) f = 0;
            // C drops the fraction towards zero, so -2.7 gives -2.
            double d = std::trunc(static_cast<double>(f));
            if (tsigned || tsize < 4) {
                // 1e10 stops at 2147483647. Unsigned targets below four bytes come this way too,
                // so a negative value passes through a signed cast.
                if (d > 2147483647.0) d = 2147483647.0;
                if (d < -2147483648.0) d = -2147483648.0;
                o.value[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(d));
            } else {
                if (d < 0) d = static_cast<double>(static_cast<std::int64_t>(d));
                if (d > 4294967295.0) d = 4294967295.0;
                // A negative value takes the way through a signed integer, so -1.0 becomes
                // 0xFFFFFFFF; a direct cast to unsigned would be undefined.
                o.value[0] = d < 0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(d))
                                   : static_cast<std::uint32_t>(d);
            }
        } else if (!srcFloat && !dstFloat && tk != tkind::voidType) {
            std::uint32_t tsize = sizeOfType(tt);
            bool tsigned = tk == tkind::schar || tk == tkind::sint || tk == tkind::slong ||
                           tk == tkind::sshort || tk == tkind::enumType;
            std::uint32_t v = o.value[0];
            // An operand without a size is read as two bytes wide.
            std::uint32_t ssize = o.size ? o.size : 2;
            // The source value as C sees it, then cut to the target's width.
            if (ssize < 4) {
                // A signed char 0xFF going to unsigned int first becomes 0xFFFFFFFF and is then
                // cut to 0xFFFF, which is 65535, as C requires.
                if (isSignedType(o))
                    v = ssize == 1 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v))
                                   : static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
                else
                    v &= ssize == 1 ? 0xFFu : 0xFFFFu;
            }
            // Signed results are kept sign-extended over all 32 bits: 200 going to signed char is
            // stored as 0xFFFFFFC8, or -56. A four-byte target passes all branches and keeps v
            // whole.
            if (tsize == 1)
                v = tsigned ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v)) : (v & 0xFF);
            else if (tsize == 2 && !isPointerLikeKind(tk))
                v = tsigned ? static_cast<std::uint32_t>(static_cast<std::int16_t>(v))
                            : (v & 0xFFFF);
            else if (tsize == 2)
                v &= 0xFFFF;
            o.value[0] = v;
        }
        code = -1;
    } else if (code > 0 && emitting()) {
        bool floating = isFloatingKind(sk) || isFloatingKind(tk);
        std::uint32_t tsize = sizeOfType(tt);
        bool farSource = sk == tkind::farPointer || sk == tkind::farLiteral;
        // A value still in memory narrows without code: it just gets the smaller size below, and
        // the later load reads fewer bytes. Floating values need a real conversion, and a far
        // pointer is loaded first. A literal already has its final address.
        bool inPlace =
            (o.state == state::named && !o.address && tsize <= o.size && !floating && !farSource) ||
            (o.derefCount() > 0 && tsize <= o.size && !floating && !farSource) ||
            o.state == state::literal;
        if (!inPlace) {
            bool load = floating || (!o.address && tsize > o.size) || sk == tkind::farPointer ||
                        o.state != state::inRegister;
            if (load) loadValue(o);
            // This must come before the type and size change below, because emitConversion
            // describes the source by o.size.
            emitConversion(code, o);
        }
    }
    // A structure keeps its own type: whether it is far says how its address is reached.
    if (isAggregateKind(tk) && isAggregateKind(sk)) return ok;
    // The target's qualifiers replace the operand's own only when it has some.
    std::uint32_t keepQual = o.qualifiers;
    o.type = target.type;
    o.size = sizeOfType(tt);
    // An array as target stands for its address, so the size is that of a pointer and not of all
    // its elements.
    if (tk == tkind::array) o.size = (tt->qualifiers & qual::farBit) ? 4 : 2;
    if (tk == tkind::voidType) o.size = o.size ? o.size : 0;
    o.qualifiers = target.qualifiers ? target.qualifiers : keepQual;
    o.member = target.member;
    // A register that holds the address of a pending dereference keeps its pointer's size.
    if (o.reg > 0 && o.state == state::inRegister && o.derefCount() == 0) {
        // The register table must agree with the new width: after int to char the same register is
        // claimed for one byte instead of two. Sizes other than 1, 2 and 4 do not fit a register
        // and are left alone.
        int rs = static_cast<int>(o.size);
        if (rs == 1 || rs == 2 || rs == 4) {
            if (rs != o.regSize) assignReg(o.reg, rs, &o);
        }
    }
    return ok;
}

// The usual arithmetic conversions, one direction: a takes b's type when b ranks higher.
int arithmeticRank(std::uint32_t k) {
    // Only the order of the ranks matters. Short, int and enum share one, so none of them converts
    // to another, and rank 0 keeps pointers and structures out of the arithmetic conversions.
    switch (k) {
    case tkind::schar: return 1;
    case tkind::uchar:
    case tkind::enumByte: return 2;
    case tkind::sshort:
    case tkind::sint:
    case tkind::enumType: return 3;
    case tkind::ushort:
    case tkind::uint: return 4;
    case tkind::slong: return 5;
    case tkind::ulong: return 6;
    case tkind::floatType:
    case tkind::doubleType:
    case tkind::longDouble: return 7;
    default: return 0;
    }
}

// Only a can change, so covering both directions takes a second call with the operands exchanged.
// With an int in a and a long in b, a becomes long; the other way round nothing happens. The
// conversion counts as explicit, which keeps it free of warnings.
void CodeGen::convertBoth(Operand& a, Operand& b, bool argument) {
    int ra = arithmeticRank(kindOf(a.type)), rb = arithmeticRank(kindOf(b.type));
    if (ra == 0 || rb == 0 || ra == 7) return;
    if (rb > ra) convertTo(a, b, true, argument);
}

// Wraps a basic type in an operand for convertTo. The conversion counts as implicit, so its
// warnings are reported.
bool CodeGen::convertToBasic(Operand& o, std::uint32_t kind, std::uint32_t size, bool argument,
                             int number, const std::string& name) {
    Operand t;
    t.type = basicType(kind);
    t.size = size;
    return convertTo(o, t, false, argument, number, name);
}

void CodeGen::emitConversion(int code, Operand& o) {
    AccessRecord r;
    r.code = code;
    r.size = o.size;
    r.offset = o.label;
    if (emitting()) emitIntermediate(r, o);
}

// ----- stores -----

namespace {
// Sets value[0] alone, which is enough for the integer masks and shift counts used below.
Operand constantOperand(std::uint32_t value, TypeNode* type, std::uint32_t size) {
    Operand c;
    c.state = state::constant;
    c.type = type;
    c.size = size;
    c.value[0] = value;
    return c;
}
}  // namespace

// Loads the whole unit and isolates the field. With width 3 and shift 2 in a 16-bit unit holding
// 22, an unsigned field gives 22 >> 2 = 5, and 5 & 7 = 5. A signed one is shifted up by 11 and
// down by 13, which gives -3.
void CodeGen::extractBitField(Operand& o) {
    const unsigned width = o.bitWidth, shift = o.bitShift;
    TypeNode* field = o.fieldType;
    // Cleared before loadValue, which would otherwise come straight back here.
    o.bitWidth = 0;
    const std::uint32_t unit = o.size;
    loadValue(o);
    Operand count;
    if (isSignedKind(kindOf(field))) {
        // The field's top bit to the top of a signed word, then an arithmetic shift down.
        const unsigned work = unit == 4 ? 32 : 16;
        // The conversion widens a one-byte unit to a word. The signed type is then just put on the
        // operand, so that the shift down copies the sign.
        convertToBasic(o, unit == 4 ? tkind::ulong : tkind::uint, unit == 4 ? 4 : 2, false);
        o.type = basicType(unit == 4 ? tkind::slong : tkind::sint);
        // A field that already ends at the top of the word, such as width 3 at shift 13 of 16
        // bits, needs no shift up.
        if (work - shift - width) {
            count = constantOperand(work - shift - width, basicType(tkind::sint), 2);
            genArith(op::shl, o, count);
        }
        if (work - width) {
            count = constantOperand(work - width, basicType(tkind::sint), 2);
            genArith(op::shr, o, count);
        }
    } else {
        if (shift) {
            count = constantOperand(shift, basicType(tkind::sint), 2);
            genArith(op::shr, o, count);
        }
        Operand mask = constantOperand((1u << width) - 1, o.type, o.size);
        genArith(op::bitAnd, o, mask);
    }
    Operand target;
    target.type = field;
    target.size = sizeOfType(stripType(field));
    convertTo(o, target, true, false);
    // loadValue returns o.reg straight after this call, so the result has to be in a register
    // whatever the conversion left.
    if (o.state != state::inRegister || o.reg <= 0) loadValue(o);
}

// Reads the unit, replaces the field's bits and writes the unit back. With width 3 and shift 2 in
// a byte holding 0xFF, storing 5 keeps 0xFF & 0xE3 = 0xE3, ors in 5 << 2 = 0x14 and writes 0xF7.
int CodeGen::storeBitField(Operand& dst, Operand& value) {
    const unsigned width = dst.bitWidth, shift = dst.bitShift;
    TypeNode* field = dst.fieldType;
    // With the width cleared, the call of store below writes the plain unit instead of coming back
    // here.
    dst.bitWidth = 0;
    TypeNode* unitType = dst.type;
    const std::uint32_t unit = sizeOfType(stripType(unitType));
    const std::uint32_t unitMask = unit == 4 ? 0xFFFFFFFFu : unit == 2 ? 0xFFFFu : 0xFFu;
    const std::uint32_t mask = (1u << width) - 1;
    Operand target;
    target.type = unitType;
    target.size = unit;
    // The value cut to the field and moved to its bits.
    convertTo(value, target, true, false);
    loadValue(value);
    Operand m = constantOperand(mask, unitType, unit);
    // Masking before the shift keeps surplus bits out of the neighbouring fields: 9 stored into
    // three bits becomes 1.
    genArith(op::bitAnd, value, m);
    if (shift) {
        Operand count = constantOperand(shift, basicType(tkind::sint), 2);
        genArith(op::shl, value, count);
        // Back to the unit's type after the shift, so that the or below works at the unit's width.
        convertTo(value, target, true, false);
    }
    if (value.state != state::inRegister || value.reg <= 0) loadValue(value);
    // The unit's other bits, read through a copy of the destination's address.
    while (dst.derefCount() > 0) {
        performDeref(dst);
        operandSize(dst);
    }
    dst.size = unit;
    dst.type = unitType;
    // The unit is read through old and written through dst. Both start with the same address
    // register, and loading old overwrites its own, so an indirect destination needs its address
    // twice. A named one can simply be addressed again.
    Operand old = dst;
    bool pushedAddress = false;
    if ((dst.state == state::nearIndirect || dst.state == state::farIndirect) && dst.reg > 0) {
        if (dst.state == state::nearIndirect && dst.regSize == 2 && firstFreePair()) {
            old.reg = 0;
            int to = allocReg(2, &old);
            ins(formatLine("\tld\t%s,%s", reg16(to), reg16(dst.reg)));
        } else {
            // No pair to copy a near address into, or a far one: it waits on the stack.
            const int reg = dst.reg;
            pushOperandRegs(&dst);
            // The push leaves the address in the registers as well. They now belong to old, which
            // reads through them, while dst stands for the copy on the stack; a four-byte address
            // also takes slot 7.
            slots_[reg].owner = &old;
            if (dst.regSize == 4) slots_[7].owner = &old;
            dst.pushedSlot = static_cast<std::int16_t>(reg);
            // A negative register number marks a pushed operand: -2 for four bytes, -1 for two.
            dst.reg = static_cast<std::int16_t>(dst.regSize == 4 ? -2 : -1);
            pushedAddress = true;
        }
    } else if (dst.state != state::named) {
        internal("Bit field store");
        return 0;
    }
    loadValue(old);
    // Ones everywhere except in the field: for a byte with width 3 and shift 2 this is 0xFF &
    // ~0x1C = 0xE3.
    Operand keep = constantOperand(unitMask & ~(mask << shift), unitType, unit);
    genArith(op::bitAnd, old, keep);
    genArith(op::bitOr, old, value);
    convertTo(old, target, true, false);
    if (old.state != state::inRegister || old.reg <= 0) loadValue(old);
    if (pushedAddress) {
        const int addressSize = dst.reg == -2 ? 4 : 2;
        // A four-byte value gives up its registers before the far address is claimed again, and is
        // claimed itself afterwards if it is still on the stack.
        if (addressSize == 4 && old.regSize == 4) {
            pushOperandRegs(&old);
            deallocReg(5, 4);
            old.reg = -2;
        }
        markInUse(dst.reg, addressSize, &dst);
        if (old.reg < 0) markInUse(old.reg, old.regSize, &old);
    }
    if (dst.reg > 0 && slots_[dst.reg].owner != &dst) slots_[dst.reg].owner = &dst;
    // The new unit is already in a register, so store is told not to load it.
    int size = store(dst, old, false);
    if (walkDepth_ > 1 || (walkKind_ != 6 && walkKind_ != 7)) {
        // The assignment's value is the field's.
        dst.bitWidth = static_cast<std::uint8_t>(width);
        dst.bitShift = static_cast<std::uint8_t>(shift);
        dst.fieldType = field;
        if (dst.state == state::inRegister && dst.reg > 0) {
            // After the store, dst still holds the whole unit in a register, so the field is taken
            // from there without another read. Storing 5 into a signed three-bit field thus yields
            // -3.
            extractBitField(dst);
            size = dst.regSize;
        } else {
            // There is no register to extract from; a width left set would make a later load try
            // it.
            dst.bitWidth = 0;
        }
    }
    return size;
}

// Converts value to the destination's type, brings it into a register when load is set, and writes
// it by the destination's state. Afterwards dst is the result of the assignment, normally in the
// value's register, and the size of that register is returned. With load false the caller must
// have loaded value already.
int CodeGen::store(Operand& dst, Operand& value, bool load) {
    if (dst.bitWidth) return storeBitField(dst, value);
    // Functions and arrays turn into addresses before convertTo runs, so that it compares pointers
    // with pointers.
    functionToPointer(value, false);
    if (kindOf(value.type) == tkind::array && value.derefCount() == 0) {
        bool far = isFarObject(value);
        value.type = pointerTo(stripType(value.type)->next, far);
        value.size = far ? 4 : 2;
        value.address = true;
    }
    std::uint32_t dk = kindOf(dst.type);
    bool aggregate = isAggregateKind(dk);
    if (dk != tkind::voidType) convertTo(value, dst, false, false);
    if (load) {
        if (dst.state == state::registerVariable &&
            (value.state == state::constant || value.state == state::named)) {
            // Asks for the value directly in the variable's register; when that works, the copy
            // further down falls away.
            preferSlot_ = dst.reg;
            preferSize_ = dst.regSize;
        }
        if (!aggregate)
            loadValue(value);
        else if (value.state == state::named || value.derefCount() > 0) {
            // The source address of a structure copy.
            if (value.derefCount() > 0)
                loadValue(value);
            else {
                // For a structure the copy needs the source's address, not its contents.
                value.address = true;
                loadOperand(value);
            }
        }
    }
    // Refuses a value in a register, a plain constant and the address of a named object.
    // Dereferences still queued make the first two valid targets, and a structure held by its
    // address in a register is allowed.
    bool notLvalue =
        (dst.state == state::inRegister && dst.derefCount() == 0 && !aggregate) ||
        (dst.state == state::constant && dst.derefCount() == 0) ||
        (dst.address && dst.derefCount() == 0 && dst.state == state::named && !aggregate);
    if (notLvalue) {
        report(403);
        if (value.reg > 0) deallocReg(value.reg, value.regSize);
        // The value stands in for the failed destination, so the caller still gets a usable
        // operand.
        dst = value;
        return 0;
    }
    if (kindOf(value.type) == tkind::farPointer && (dk == tkind::slong || dk == tkind::ulong))
        value.type = dst.type;
    // Constant destination addresses and pending dereferences.
    if (dst.state == state::constant && dst.derefCount() > 0) {
        // For a target such as *(char *)0x4000, popDeref leaves the pointer's width in dst.size,
        // which selects near or far. value[0] then serves as the address in the switch below.
        popDeref(dst);
        dst.state = dst.size == 4 ? state::farAbsolute : state::nearAbsolute;
        while (dst.derefCount() > 0) performDeref(dst);
    }
    if (!aggregate && dst.state == state::inRegister && dst.derefCount() == 1 &&
        dst.derefs.front() == 4 && dst.reg < 0 && dst.regSize == 4 && dst.offset == 0 &&
        value.reg == 5 && value.regSize == 4) {
        // A far address on the stack under a 4-byte value in BCDE stays there: popping it
        // would first have to push the value above it. The store takes it from the stack.
        popDeref(dst);
        dst.state = state::farIndirect;
    }
    while (dst.derefCount() > 0) performDeref(dst);
    if (dst.state == state::nearIndirect && dst.reg > 0) markInUse(dst.reg, dst.regSize, &dst);
    // performDeref left the width of the last pointer here, so the object's own size is set again.
    dst.size = sizeOfType(stripType(dst.type));
    // A const local takes its initial value by a store like any other.
    if (initialising) {
    } else if (dst.state == state::named && dst.symbol && (dst.qualifiers & qual::constBit))
        report(404, dst.symbol->name);
    else if (stripType(dst.type) && (stripType(dst.type)->qualifiers & qual::constBit) &&
             dst.state == state::named && dst.symbol)
        report(404, dst.symbol->name);
    AccessRecord r;
    r.reg = value.reg;
    r.size = sizeOfType(stripType(value.type));
    if (aggregate) {
        // The number of bytes copied comes from the destination's type.
        r.size = sizeOfType(stripType(dst.type));
        if (r.size > 65536) report(440, std::to_string(r.size));
        // Both addresses into registers.
        if (dst.state == state::named) {
            dst.address = true;
            loadOperand(dst);
        }
        // One far address is enough to make the whole copy use the far mode.
        bool farSide = dst.regSize == 4 || value.regSize == 4;
        dst.state = state::structCopy;
        r.mode = farSide ? 15 : 13;
        if (emitting()) emitStore(r, dst, value);
        dst.stored = -1;
        if (!farSide && dst.reg > 0) {
            // The copy leaves the destination's address in its register: the assignment's
            // value is the object there (the source of the next copy in "e = a = c").
            dst.state = state::nearIndirect;
            dst.offset = 0;
            return dst.regSize;
        }
        dst.state = state::named;
        dst.reg = value.reg;
        dst.regSize = value.regSize;
        return dst.regSize;
    }
    if (dst.state == state::registerVariable) {
        // A register pair holds two bytes, so a four-byte value is cut down first.
        if (value.size > 2 && dst.regSize == 2) convertToBasic(value, tkind::uint, 2, false);
        if (value.reg > 0 && value.reg != dst.reg) {
            // Whatever occupies the variable's register has to leave before the value is copied
            // in.
            if (!regAvailable(dst.reg, dst.regSize)) freeReg(dst.reg, dst.regSize);
            copyReg(value.reg, dst.reg, dst.regSize);
        }
        fixReg(dst.reg, dst.regSize);
        dst.state = state::inRegister;
        dst.stored = -1;
        return dst.regSize;
    }
    // Register variables and structures have returned above, so this marks symbols written by the
    // access modes below.
    if (dst.symbol) dst.symbol->flags |= symflag::assigned;
    // The modes mean the same places here as in loadOperand, written instead of read.
    switch (dst.state) {
    case state::constant:
        r.mode = 0;
        r.value = dst.value[0];
        break;
    case state::named:
        if (isLocal(dst.symbol)) {
            r.mode = 5;
            r.offset = dst.symbol ? dst.symbol->offset : 0;
        } else if (dst.symbol && stripType(dst.symbol->type) &&
                   (stripType(dst.symbol->type)->qualifiers & qual::farBit)) {
            r.mode = 2;
        } else {
            if (dst.symbol && (dst.symbol->flags & symflag::implicit)) {
                report(400, dst.symbol->name);
                dst.symbol->flags &= ~symflag::implicit;
            }
            r.mode = 1;
        }
        break;
    case state::nearIndirect:
        r.mode = (kindOf(dst.type) == tkind::farPointer && dst.regSize == 4) ? 10 : 8;
        // As for loads, a four-byte address calls for the far mode whatever the state says.
        if (dst.regSize == 4) r.mode = 10;
        break;
    case state::farIndirect: r.mode = 10; break;
    case state::nearAbsolute:
        r.mode = 11;
        r.value = dst.value[0];
        break;
    case state::farAbsolute:
        r.mode = 12;
        r.value = dst.value[0];
        break;
    default: internal("Store state"); return 0;
    }
    if (emitting()) emitStore(r, dst, value);
    dst.state = state::named;
    // The result is the value's register, so in "a = b = c" the outer assignment can use it
    // without reading b again.
    dst.reg = value.reg;
    dst.regSize = value.regSize;
    dst.stored = -1;
    if (dst.reg > 0) {
        // The stored value stays in its register as the result, which owns it from now on
        // (the table may name a copy the value came through).
        if (slots_[dst.reg].state == 2) slots_[dst.reg].owner = &dst;
        if (dst.regSize == 4 && slots_[7].state == 2) slots_[7].owner = &dst;
        // The register has passed to dst; left in value as well, it would have two operands
        // claiming it.
        value.reg = 0;
        dst.state = state::inRegister;
    }
    return dst.regSize;
}

}  // namespace pelcor::cg
