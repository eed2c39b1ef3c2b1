// Rabbit 2000/3000 code for loads and stores through every access mode, far memory, structure
// copies, conversions, jumps on conditions, 0/1 values, register moves, switch dispatch and the
// statement intrinsics.
#include <algorithm>
#include <cctype>
#include <limits>

#include "compiler/codegen/codegen.h"

namespace pelcor::cg {

// Works out where an operand lies relative to IX and tells whether an indexed instruction reaches
// all its bytes. For a parameter d counts upwards from IX; for a local it counts downwards, so
// frameText turns it into "ix-d". A false result sends the caller to loadLocalAddress instead.
bool CodeGen::frameDisplacement(const Operand& o, int size, int& d, bool& parameter) {
    const Symbol* s = o.symbol;
    parameter = s && (s->storage & storage::parameter);
    if (parameter) {
        d = (s ? s->offset : 0) + argumentBase_ + o.offset;
        // The displacement is a signed byte, so the last byte of the value has to stay within
        // +127. With frameViaHl a long is refused here even when it is near enough.
        return d + size <= 127 && !(size == 4 && options.frameViaHl);
    }
    // A local's offset counts down from the frame pointer while o.offset counts up inside the
    // object. Symbol offset 5 with o.offset 2 gives d = 5 + 1 - 2 = 4, that is "(ix-4)". The reach
    // downwards is 128 bytes.
    d = (s ? s->offset : 0) + 1 - o.offset;
    return d <= 128 && d >= 1 && !(size == 4 && options.frameViaHl);
}

// "(ix+d)" for a parameter byte k, "(ix-d)" for a local byte k.
static std::string frameText(bool parameter, int d, int k) {
    if (parameter) return formatLine("(ix+%d)", d + k);
    // Higher bytes of a local lie closer to IX, so k is subtracted: d = 4, k = 1 gives "(ix-3)".
    // Once k passes d the sign turns: d = 1, k = 2 gives "(ix+1)".
    int v = d - k;
    return v >= 0 ? formatLine("(ix-%d)", v) : formatLine("(ix+%d)", -v);
}

// Puts the address of a frame object into HL, computed from SP rather than IX, so it has no
// displacement limit. The operand is left as an indirect one whose register holds the address; for
// a far address the pair is then widened to BCDE.
void CodeGen::loadLocalAddress(Operand& o, bool far) {
    bool parameter = o.symbol && (o.symbol->storage & storage::parameter);
    int slot = 3;
    if (!regAvailable(3, 2)) freeReg(3, 2);
    takeSlot(3, &o);
    o.reg = 3;
    o.regSize = 2;
    // This is computed after HL was freed, because a push made for that moves SP and therefore
    // changes depth_.
    int value;
    if (parameter)
        value = (o.symbol ? o.symbol->offset : 0) + argumentBase_ + o.offset + depth_;
    else
        value = depth_ - ((o.symbol ? o.symbol->offset : 0) + 1 - o.offset);
    ins(formatLine("\tld\t%s,%d+%s", reg16(slot), value, ref(frame_.frameLabel).c_str()));
    ins(formatLine("\tadd\t%s,sp", reg16(slot)));
    o.state = state::nearIndirect;
    if (far) {
        AccessRecord r;
        r.code = parameter ? 35 : 49;
        emitIntermediate(r, o);
        o.state = state::farIndirect;
    }
}

// Builds the physical address of a static object in BCDE: the low word in DE, the bits above it in
// C, or in BC with far32. It records no ownership, so the caller frees DE and BC beforehand and
// claims them afterwards where the address has to stay.
void CodeGen::loadFarAddressOfStatic(const Operand& o) {
    std::string a = memoryText(o, 0, true);
    ins(formatLine("\tld\tde,word (phys %s)", a.c_str()));
    if (options.far32)
        ins(formatLine("\tld\tbc,phys %s >> 16", a.c_str()));
    else
        ins(formatLine("\tld\tc,phys %s >> 16", a.c_str()));
}

// Does for a constant address what loadFarAddressOfStatic does for a symbol, with the same duties
// for the caller. Without far32, 0x12345 becomes DE = 0x2345 and C = 0x1, and B is not written.
void CodeGen::loadConstFarAddress(std::uint32_t address) {
    ins(formatLine("\tld\tde,%#x", address & 0xFFFF));
    if (options.far32)
        ins(formatLine("\tld\tbc,%#x", address >> 16));
    else
        ins(formatLine("\tld\tc,%#x", (address >> 16) & 0xFF));
}

// Reads one byte through the far address in BCDE and leaves it in A. ldp takes the upper address
// bits from A and the lower ones from HL, so both registers are needed whatever the allocator had
// in them.
void CodeGen::emitFarLoadByte(Operand& o) {
    // A carries the segment: a value living there moves out before it is overwritten.
    if (!regAvailable(1, 1) && slots_[1].owner != &o) freeReg(1, 1);
    bool pushed = !regAvailable(3, 2);
    if (pushed) emitPushPop(true, 3);
    ins("\tld\thl,de");
    ins("\tld\ta,c");
    // ldp reads a whole word; only L, the byte at the address itself, is wanted.
    ins("\tldp\thl,(hl)");
    ins("\tld\ta,l");
    if (pushed) emitPushPop(false, 3);
    // The address is no longer needed once the byte is in A, so DE and BC are given up before the
    // operand takes A.
    deallocReg(5, 4);
    takeSlot(1, &o);
    o.reg = 1;
    o.regSize = 1;
}

// Stores the byte in A through the far address in BCDE and leaves that byte in A as the result.
// Callers must have both in place. With the speed option the store is written inline, otherwise a
// runtime routine does it.
void CodeGen::emitFarStoreByte() {
    if (options.speed) {
        bool pushed = !regAvailable(3, 2);
        if (pushed) emitPushPop(true, 3);
        // DE reaches IY by way of HL; the second exchange puts both pairs back. IY then serves for
        // the read and for the write, while HL carries the data.
        ins("\tex\tde,hl");
        ins("\tld\tiy,hl");
        ins("\tex\tde,hl");
        // A must carry the segment for ldp, so the value waits in B. This overwrites the top byte
        // of the address.
        ins("\tld\tb,a");
        ins("\tld\ta,c");
        // ldp moves words only, so the word is read, its low byte replaced and the word written
        // back. The byte after the target is thereby rewritten with what was read from it.
        ins("\tldp\thl,(iy)");
        ins("\tld\tl,b");
        ins("\tldp\t(iy),hl");
        ins("\tld\ta,l");  // A held the segment: the stored byte is the result
        if (pushed) emitPushPop(false, 3);
        return;
    }
    runtimeCall("farst1");
}

// Loads a 1, 2 or 4-byte value from the frame, through IX where frameDisplacement allows it.
// Otherwise the address is computed into HL and the load goes back to emitLoad as a
// register-indirect one (mode 8).
void CodeGen::emitFrameLoad(AccessRecord& r, Operand& o, int) {
    int d;
    bool parameter;
    int size = static_cast<int>(r.size);
    if (!frameDisplacement(o, size, d, parameter)) {
        // Too far for IX: through a computed address. A long then takes HL for the address
        // and BCDE for the value: what lives there goes to the stack at once, in its order,
        // rather than HL's word first and the long above it.
        if (size == 4) spillLiveExcept(&o);
        loadLocalAddress(o, false);
        AccessRecord n;
        n.mode = 8;
        n.size = r.size;
        emitLoad(n, o);
        return;
    }
    if (size == 1) {
        int slot = allocReg(1, &o);
        ins(formatLine("\tld\t%s,%s", reg8(slot), frameText(parameter, d, 0).c_str()));
    } else if (size == 2) {
        int slot = allocReg(2, &o);
        if (slot == 3) {
            ins(formatLine("\tld\thl,%s", frameText(parameter, d, 0).c_str()));
        } else if (slot == 5) {
            // DE is loaded through HL: the first exchange parks the old HL in DE, and the second
            // puts it back while moving the loaded word into DE.
            ins("\tex\tde,hl");
            ins(formatLine("\tld\thl,%s", frameText(parameter, d, 0).c_str()));
            ins("\tex\tde,hl");
        } else {
            // BC is filled a byte at a time: reg8(slot) names the low half of a pair and reg8(slot
            // + 1) the high half.
            ins(formatLine("\tld\t%s,%s", reg8(slot), frameText(parameter, d, 0).c_str()));
            ins(formatLine("\tld\t%s,%s", reg8(slot + 1), frameText(parameter, d, 1).c_str()));
        }
    } else if (size == 4) {
        allocReg(4, &o);
        // With HL free both words pass through it. The high word goes first, since the final
        // exchange must leave the low word in DE.
        if (regAvailable(3, 2)) {
            ins(formatLine("\tld\thl,%s", frameText(parameter, d, 2).c_str()));
            ins("\tld\tbc,hl");
            ins(formatLine("\tld\thl,%s", frameText(parameter, d, 0).c_str()));
            ins("\tex\tde,hl");
        } else {
            // HL is busy, so its content waits in DE while the low word is read. C and B are then
            // loaded directly, and the last exchange restores HL and delivers the low word to DE
            // together.
            ins("\tex\tde,hl");
            ins(formatLine("\tld\thl,%s", frameText(parameter, d, 0).c_str()));
            ins(formatLine("\tld\tc,%s", frameText(parameter, d, 2).c_str()));
            ins(formatLine("\tld\tb,%s", frameText(parameter, d, 3).c_str()));
            ins("\tex\tde,hl");
        }
    } else {
        internal("Load size");
    }
}

// Brings a value or an address into registers; r.mode says where it comes from. Several modes only
// form an address and then call emitLoad again with mode 8 (pointer in a register) or mode 10 (far
// pointer in BCDE), so the operand's registers must be recorded before the nested call.
void CodeGen::emitLoad(AccessRecord& r, Operand& o) {
    int size = static_cast<int>(r.size);
    if (size != 1 && size != 2 && size != 4) {
        // These modes produce an address, so an odd object size does not matter: a far address (4,
        // 7) takes 4 bytes, a near one 2. A 6-byte structure in mode 7 therefore passes with size
        // 4.
        if (r.mode == 3 || r.mode == 4 || r.mode == 6 || r.mode == 7)
            size = r.mode == 4 || r.mode == 7 ? 4 : 2;
        else {
            internal("Load size");
            return;
        }
    }
    switch (r.mode) {
    case 0: {
        int slot = allocReg(size, &o);
        if (size == 1) {
            // The short form is possible for A alone, and unlike ld it changes the flags.
            if (slot == 1 && (r.value & 0xFF) == 0)
                ins("\txor\ta,a");
            else
                ins(formatLine("\tld\t%s,%#x", reg8(slot), r.value & 0xFF));
        } else if (size == 2) {
            // bool leaves HL as 0 or 1, so H is 0 in both cases and copying it to L clears the
            // pair. This too changes the flags.
            if (slot == 3 && (r.value & 0xFFFF) == 0) {
                ins("\tbool\thl");
                ins("\tld\tl,h");
            } else {
                ins(formatLine("\tld\t%s,%#x", reg16(slot), r.value & 0xFFFF));
            }
        } else {
            std::uint32_t lo = r.value & 0xFFFF, hi = r.value >> 16;
            ins(formatLine("\tld\tde,%#x", lo));
            // The high word is copied from registers where its bytes are already there. 0x12341234
            // copies DE to BC; 0x00001200 has E = 0, which serves for both C and B; other values
            // need a second immediate load.
            if (hi == lo) {
                ins("\tld\tc,e");
                ins("\tld\tb,d");
            } else if ((hi & 0xFF) == (hi >> 8) && (lo & 0xFF) == (hi & 0xFF)) {
                ins("\tld\tc,e");
                ins("\tld\tb,e");
            } else {
                ins(formatLine("\tld\tbc,%#x", hi));
            }
        }
        break;
    }
    case 1: {
        std::string mem = memoryText(o, 0, false);
        if (size == 1) {
            int slot = allocReg(1, &o);
            if (slot != 1) {
                // An absolute byte load goes through A, so for another target register whatever
                // lives in A has to leave first.
                if (!regAvailable(1, 1)) freeReg(1, 1);
                ins(formatLine("\tld\ta,%s", mem.c_str()));
                ins(formatLine("\tld\t%s,a", reg8(slot)));
            } else {
                ins(formatLine("\tld\ta,%s", mem.c_str()));
            }
        } else if (size == 2) {
            int slot = allocReg(2, &o);
            ins(formatLine("\tld\t%s,%s", reg16(slot), mem.c_str()));
        } else {
            allocReg(4, &o);
            ins(formatLine("\tld\tde,%s", mem.c_str()));
            ins(formatLine("\tld\tbc,%s", memoryText(o, 2, false).c_str()));
        }
        break;
    }
    case 2:
    case 12: {
        // DE and BC must be empty before the address is written into them, because the address
        // loaders do not check for live values.
        freeReg(5, 4);
        if (r.mode == 2)
            loadFarAddressOfStatic(o);
        else
            loadConstFarAddress(r.value);
        // A 4-byte value owns two slots, 5 for DE and 7 for BC. Claiming just one would let the
        // allocator hand out the other half.
        takeSlot(5, &o);
        takeSlot(7, &o);
        o.reg = 5;
        o.regSize = 4;
        AccessRecord n;
        n.mode = 10;
        n.size = r.size;
        emitLoad(n, o);
        break;
    }
    case 3: {
        std::string a = memoryText(o, 0, true);
        if (size == 4) {
            allocReg(4, &o);
            ins(formatLine("\tld\tde,%s", a.c_str()));
            // A near address asked for as 4 bytes is widened with a zero high word.
            ins("\tld\tbc,0");
        } else {
            int slot = allocReg(2, &o);
            ins(formatLine("\tld\t%s,%s", reg16(slot), a.c_str()));
        }
        break;
    }
    case 4: {
        freeReg(5, 4);
        // Here the far address is itself the result, so no mode 10 load follows as it does for
        // mode 2.
        loadFarAddressOfStatic(o);
        takeSlot(5, &o);
        takeSlot(7, &o);
        o.reg = 5;
        o.regSize = 4;
        break;
    }
    case 5: emitFrameLoad(r, o, 0); break;
    case 6:
    case 7: loadLocalAddress(o, r.mode == 7); break;
    case 8: {
        int ptr = o.reg;
        if (ptr <= 0) {
            internal("Load reg");
            return;
        }
        if (size == 1) {
            // With A free, the byte can be read through whichever pair holds the pointer, and that
            // pair is released. Otherwise the pointer moves to HL and the byte replaces it in L,
            // which leaves A alone.
            if (regAvailable(1, 1)) {
                deallocReg(ptr, 2);
                ins(formatLine("\tld\ta,(%s)", reg16(ptr)));
                takeSlot(1, &o);
                o.reg = 1;
                o.regSize = 1;
            } else {
                useReg(3, &o, 2);
                ins("\tld\tl,(hl)");
                // The slot shrinks from a pair to one byte, since only L holds something now.
                assignReg(3, 1, &o);
            }
        } else if (size == 2) {
            useReg(3, &o, 2);
            ins("\tld\thl,(hl)");
            o.regSize = 2;
        } else {
            useReg(3, &o, 2);
            // HL keeps the pointer while BCDE is filled byte by byte.
            Operand pointer;
            // A temporary operand owns HL, so that allocReg sees the pair as taken while it gives
            // o its four bytes.
            takeSlot(3, &pointer);
            pointer.reg = 3;
            pointer.regSize = 2;
            o.reg = 0;
            allocReg(4, &o);
            ins("\tld\te,(hl)");
            ins("\tinc\thl");
            ins("\tld\td,(hl)");
            ins("\tinc\thl");
            ins("\tld\tc,(hl)");
            ins("\tinc\thl");
            ins("\tld\tb,(hl)");
            // HL, advanced by 3 by now, is of no further use. It must be released before the
            // temporary operand that owns it goes out of scope.
            deallocReg(3, 2);
        }
        break;
    }
    case 10:
        if (o.reg != 5) useReg(5, &o, 4);
        if (size == 1) {
            emitFarLoadByte(o);
        } else {
            // The routines change HL: a value living there is kept around the call rather
            // than spilled, which would put it above operands already waiting on the stack.
            const bool keepHl = !regAvailable(3, 2) && slots_[3].owner != &o;
            if (keepHl) emitPushPop(true, 3);
            runtimeCall(size == 2 ? "farld2" : "farld4");
            if (keepHl) emitPushPop(false, 3);
            // A word comes back in DE alone, so BC is given up; a long stays in all of BCDE.
            if (size == 2) {
                deallocReg(5, 4);
                takeSlot(5, &o);
            }
            o.reg = 5;
            o.regSize = static_cast<std::int16_t>(size == 2 ? 2 : 4);
        }
        break;
    case 11: {
        unsigned a = r.value & 0xFFFF;
        if (size == 1) {
            int slot = allocReg(1, &o);
            if (slot != 1) {
                if (!regAvailable(1, 1)) freeReg(1, 1);
                ins(formatLine("\tld\ta,(%#x)", a));
                ins(formatLine("\tld\t%s,a", reg8(slot)));
            } else {
                ins(formatLine("\tld\ta,(%#x)", a));
            }
        } else if (size == 2) {
            int slot = allocReg(2, &o);
            ins(formatLine("\tld\t%s,(%#x)", reg16(slot), a));
        } else {
            allocReg(4, &o);
            ins(formatLine("\tld\tde,(%#x)", a));
            ins(formatLine("\tld\tbc,(%#x)", a + 2));
        }
        break;
    }
    default: internal("Load size");
    }
}

// Writes value to the place dst describes, with the same mode numbers as emitLoad and two added
// for copying blocks. As a rule the value remains in registers, because an assignment is itself an
// expression whose result may be used.
void CodeGen::emitStore(AccessRecord& r, Operand& dst, Operand& value) {
    int size = static_cast<int>(r.size);
    auto toA = [&] {
        if (value.reg != 1) useReg(1, &value, 1);
    };
    switch (r.mode) {
    case 0: internal("Store size"); return;
    case 1: {
        std::string mem = memoryText(dst, 0, false);
        if (size == 1) {
            toA();
            ins(formatLine("\tld\t%s,a", mem.c_str()));
        } else if (size == 2) {
            int s = value.reg > 0 ? value.reg : 3;
            if (s == 1) {
                useReg(3, &value, 2);
                s = 3;
            }
            ins(formatLine("\tld\t%s,%s", mem.c_str(), reg16(s)));
        } else if (size == 4) {
            ins(formatLine("\tld\t%s,de", mem.c_str()));
            ins(formatLine("\tld\t%s,bc", memoryText(dst, 2, false).c_str()));
        } else {
            internal("Store size");
        }
        return;
    }
    case 2:
    case 12:
    case 10: {
        if (r.mode == 10 && size == 4 && dst.reg < 0 && value.reg == 5 && value.regSize == 4) {
            // The address waits on the stack, the value is in BCDE: the routine takes them so
            // and removes the address.
            runtimeCall("farst4d");
            // The routine itself took the 4 address bytes off the stack, so depth_ has to follow.
            // It is changed only while code is being emitted, as otherwise there is no stack
            // movement to match.
            if (emitting()) depth_ = static_cast<std::int16_t>(depth_ - 4);
            dst.reg = 0;
            return;
        }
        if (size == 1)
            toA();
        else if (size == 2)
            useReg(3, &value, 2);
        else if (size == 4 && value.reg > 0) {
            // The far address needs BCDE, where a long also lives, so the long goes to the stack.
            // A register number of -2 marks a pushed 4-byte operand.
            pushOperandRegs(&value);
            deallocReg(5, 4);
            value.reg = -2;
        }
        if (r.mode != 10) {
            // BCDE is emptied before the address is formed. By now a byte is in A, a word in HL
            // and a long on the stack, so the value is not in the way.
            freeReg(5, 4);
            if (r.mode == 2)
                loadFarAddressOfStatic(dst);
            else
                loadConstFarAddress(r.value);
        } else if (dst.reg != 5) {
            useReg(5, &dst, 4);
        }
        if (size == 1) {
            emitFarStoreByte();
        } else if (size == 2) {
            runtimeCall("farst2");
        } else {
            runtimeCall("farst4p");
            // The pushed long is gone from the stack after the call, and the value is recorded as
            // being in BCDE again.
            if (emitting()) depth_ = static_cast<std::int16_t>(depth_ - 4);
            deallocReg(5, 4);
            takeSlot(5, &value);
            takeSlot(7, &value);
            value.reg = 5;
            value.regSize = 4;
            return;
        }
        // Only the address is released; a byte in A or a word in HL stays available as the result.
        deallocReg(5, 4);
        return;
    }
    case 5: {
        int d;
        bool parameter;
        if (!frameDisplacement(dst, size, d, parameter)) {
            // The address is computed in a copy, since loadLocalAddress changes the operand's
            // state. Its register is then handed to dst, and HL's slot must name dst because the
            // copy ends with this block.
            Operand address = dst;
            address.derefs.clear();
            loadLocalAddress(address, false);
            dst.reg = address.reg;
            dst.regSize = 2;
            takeSlot(3, &dst);
            // A value that waited in HL was pushed for the address: it comes back beside it.
            if (value.reg < 0) markInUse(value.reg, value.regSize, &value);
            AccessRecord n = r;
            n.mode = 8;
            emitStore(n, dst, value);
            return;
        }
        if (size == 1) {
            int s = value.reg > 0 ? value.reg : 1;
            ins(formatLine("\tld\t%s,%s", frameText(parameter, d, 0).c_str(), reg8(s)));
        } else if (size == 2) {
            int s = value.reg;
            if (s == 1) {
                useReg(3, &value, 2);
                s = 3;
            }
            if (s == 3) {
                ins(formatLine("\tld\t%s,hl", frameText(parameter, d, 0).c_str()));
            } else if (s == 5) {
                // DE is stored through HL. The second exchange restores both pairs, so the value
                // is still in DE afterwards.
                ins("\tex\tde,hl");
                ins(formatLine("\tld\t%s,hl", frameText(parameter, d, 0).c_str()));
                ins("\tex\tde,hl");
            } else {
                ins(formatLine("\tld\t%s,c", frameText(parameter, d, 0).c_str()));
                ins(formatLine("\tld\t%s,b", frameText(parameter, d, 1).c_str()));
            }
        } else if (size == 4) {
            // With HL free the long is stored as two words, high word first. The closing exchange
            // returns the low word to DE, so BCDE still holds the value.
            if (regAvailable(3, 2)) {
                ins("\tld\thl,bc");
                ins(formatLine("\tld\t%s,hl", frameText(parameter, d, 2).c_str()));
                ins("\tex\tde,hl");
                ins(formatLine("\tld\t%s,hl", frameText(parameter, d, 0).c_str()));
                ins("\tex\tde,hl");
            } else {
                // HL holds something live, so it sits in DE during the store: the low word is
                // written from HL, the high word byte by byte from C and B, and the exchange then
                // undoes the swap.
                ins("\tex\tde,hl");
                ins(formatLine("\tld\t%s,hl", frameText(parameter, d, 0).c_str()));
                ins(formatLine("\tld\t%s,c", frameText(parameter, d, 2).c_str()));
                ins(formatLine("\tld\t%s,b", frameText(parameter, d, 3).c_str()));
                ins("\tex\tde,hl");
            }
        } else {
            internal("Store size");
        }
        return;
    }
    case 8: {
        if (size == 1) {
            toA();
            // A pointer that was pushed while the value was computed has to come back into a pair
            // before it can be used.
            if (dst.reg <= 0) markInUse(dst.reg, 2, &dst);
            ins(formatLine("\tld\t(%s),a", reg16(dst.reg)));
        } else if (size == 2) {
            // A value in A is widened into DE and not HL, because HL is about to take the pointer.
            if (value.reg == 1) useReg(5, &value, 2);
            useReg(3, &dst, 2);
            int s = value.reg;
            // The low byte goes to the lower address, so a pair is written as reg8(s), then reg8(s
            // + 1).
            ins(formatLine("\tld\t(hl),%s", reg8(s)));
            ins("\tinc\thl");
            ins(formatLine("\tld\t(hl),%s", reg8(s + 1)));
        } else if (size == 4) {
            useReg(3, &dst, 2);
            ins("\tld\t(hl),e");
            ins("\tinc\thl");
            ins("\tld\t(hl),d");
            ins("\tinc\thl");
            ins("\tld\t(hl),c");
            ins("\tinc\thl");
            ins("\tld\t(hl),b");
        } else {
            internal("Store size");
            return;
        }
        // The pointer is used up, and for words and longs it no longer points to the start; the
        // value keeps its registers.
        deallocReg(dst.reg, 2);
        return;
    }
    case 11: {
        unsigned a = r.value & 0xFFFF;
        if (size == 1) {
            toA();
            ins(formatLine("\tld\t(%#x),a", a));
        } else if (size == 2) {
            int s = value.reg == 1 || value.reg <= 0 ? 3 : value.reg;
            if (value.reg != s) useReg(s, &value, 2);
            ins(formatLine("\tld\t(%#x),%s", a, reg16(s)));
        } else {
            ins(formatLine("\tld\t(%#x),de", a));
            ins(formatLine("\tld\t(%#x),bc", a + 2));
        }
        return;
    }
    case 13: {
        // Source address in HL, destination in DE.
        useReg(3, &value, 2);
        useReg(5, &dst, 2);
        // The copy instructions change BC, and the short forms pass a byte through A, so both are
        // emptied first.
        if (!regAvailable(1, 1)) freeReg(1, 1);
        if (!regAvailable(7, 2)) freeReg(7, 2);
        std::uint32_t n = r.size;
        if (n == 1) {
            ins("\tld\ta,(hl)");
            ins("\tld\t(de),a");
        } else if (n == 2) {
            // ldi copies one byte and advances both pointers; the second byte goes through A. dec
            // de then brings DE back to the start of the destination, which the expression may
            // still need.
            ins("\tldi");
            ins("\tld\ta,(hl)");
            ins("\tld\t(de),a");
            ins("\tdec\tde");
        } else {
            // ldir leaves DE behind the block, so the destination address is kept on the stack
            // around it.
            emitPushPop(true, 5);
            ins(formatLine("\tld\tbc,%u", static_cast<unsigned>(n)));
            ins("\tldir");
            emitPushPop(false, 5);
        }
        deallocReg(3, 2);
        value.reg = 0;
        return;
    }
    case 15: {
        // One far address in BCDE, the other pushed. A near address pushed meanwhile comes
        // back first: only a far one may wait on the stack for the routine.
        if (value.reg == -1) markInUse(value.reg, 2, &value);
        if (dst.reg == -1) markInUse(dst.reg, 2, &dst);
        // An operand that still has a 2-byte near address is converted to a 4-byte one through
        // code 49, since the routines work on far addresses.
        if (value.regSize == 2 && value.reg > 0) {
            AccessRecord c;
            c.code = 49;
            emitIntermediate(c, value);
        }
        if (dst.regSize == 2 && dst.reg > 0) {
            AccessRecord c;
            c.code = 49;
            emitIntermediate(c, dst);
        }
        // The two routines differ in which address waits on the stack: farcopyr is called when it
        // is the source, farcopy when it is the destination. The other address is in BCDE, the
        // byte count in HL.
        bool sourcePushed = value.reg < 0;
        if (!sourcePushed && dst.reg > 0) {
            // Both in registers cannot happen: BCDE holds one of them.
            pushOperandRegs(&dst);
            deallocReg(5, 4);
            dst.reg = -2;
        }
        if (!regAvailable(3, 2)) freeReg(3, 2);
        ins(formatLine("\tld\thl,%u", static_cast<unsigned>(r.size)));
        runtimeCall(sourcePushed ? "farcopyr" : "farcopy");
        // The pushed address is removed here by the caller, unlike with farst4d, and depth_ is
        // lowered to match.
        ins("\tadd\tsp,4");
        if (emitting()) depth_ = static_cast<std::int16_t>(depth_ - 4);
        deallocReg(5, 4);
        takeSlot(5, &value);
        takeSlot(7, &value);
        value.reg = 5;
        value.regSize = 4;
        return;
    }
    default: internal("Store size");
    }
}

// Copies a register or pair. Between HL and DE it uses an exchange, so the source ends up with the
// target's old content: the caller must regard the source as given up and the target as free of
// live values.
void CodeGen::emitRegCopy(int from, int to, int size) {
    if (size == 2 && ((from == 3 && to == 5) || (from == 5 && to == 3))) {
        ins("\tex\tde,hl");
        return;
    }
    if (size >= 2 && from != 1 && to != 1) {
        ins(formatLine("\tld\t%s,%s", reg16(to), reg16(from)));
        return;
    }
    ins(formatLine("\tld\t%s,%s", reg8(to), reg8(from)));
}

// Swaps two registers or pairs without losing either value. It emits code only; the slot records
// are left to the caller.
void CodeGen::emitRegExchange(int a, int b, int size) {
    if (size == 1) {
        int other = a == 1 ? b : a;
        // The scratch register is the high half of the pair that is not A, so that half must hold
        // nothing live. For A and E: ld d,a, ld a,e, ld e,d.
        const char* t = reg8(other + 1);
        ins(formatLine("\tld\t%s,%s", t, reg8(a)));
        ins(formatLine("\tld\t%s,%s", reg8(a), reg8(b)));
        ins(formatLine("\tld\t%s,%s", reg8(b), t));
        return;
    }
    if ((a == 3 && b == 5) || (a == 5 && b == 3)) {
        ins("\tex\tde,hl");
        return;
    }
    // A free third pair is looked for in the order BC, DE, HL, and serves as the temporary.
    int via = 0;
    for (int s : {7, 5, 3})
        if (!via && s != a && s != b && regAvailable(s, 2)) via = s;
    if (via) {
        ins(formatLine("\tld\t%s,%s", reg16(via), reg16(a)));
        ins(formatLine("\tld\t%s,%s", reg16(a), reg16(b)));
        ins(formatLine("\tld\t%s,%s", reg16(b), reg16(via)));
        return;
    }
    // Popping in the same order as pushing swaps the two pairs. The stack ends where it began, so
    // depth_ needs no change.
    ins(formatLine("\tpush\t%s", reg16(a)));
    ins(formatLine("\tpush\t%s", reg16(b)));
    ins(formatLine("\tpop\t%s", reg16(a)));
    ins(formatLine("\tpop\t%s", reg16(b)));
}

// Turns a condition code and the flags of the preceding test into jumps to label. Codes come in
// pairs that differ in bit 0 and are each other's opposite, which materialiseCondition relies on.
// No instruction that changes the flags may come between the test and this call.
void CodeGen::branchOnCondition(bool jumpIfTrue, std::uint32_t c, int label) {
    // "Greater" needs two facts, not equal and not less, so equality jumps over the second jump.
    auto skipThen = [&](int second) {
        int l = out_.newLabel();
        jumpTo(l, jc::z);
        jumpTo(label, second);
        place(l);
    };
    switch (c) {
    case 4: jumpTo(label, jumpIfTrue ? jc::z : jc::nz); return;
    case 5: jumpTo(label, jumpIfTrue ? jc::nz : jc::z); return;
    case 6: jumpTo(label, jumpIfTrue ? jc::c : jc::nc); return;
    case 7: jumpTo(label, jumpIfTrue ? jc::nc : jc::c); return;
    case 8:
    case 9:
    case 24:
    case 25: {
        // "or equal" forms: two jumps, or a skip over on z; 24 and 25 are the signed ones.
        bool isSigned = c >= 24;
        int less = isSigned ? jc::m : jc::c, notLess = isSigned ? jc::p : jc::nc;
        bool lessOrEqual = (c & 1) == 0;
        // Code 9 (greater) with jumpIfTrue false means "less or equal", so it takes the two direct
        // jumps. Code 25 with jumpIfTrue true skips on z and then jumps on p.
        if (jumpIfTrue == lessOrEqual) {
            jumpTo(label, less);
            jumpTo(label, jc::z);
        } else {
            skipThen(notLess);
        }
        return;
    }
    case 22: jumpTo(label, jumpIfTrue ? jc::m : jc::p); return;
    case 23: jumpTo(label, jumpIfTrue ? jc::p : jc::m); return;
    // Codes 32 and 33 are constant conditions, true and false: either an unconditional jump or no
    // code at all.
    case 32:
        if (jumpIfTrue) jumpTo(label, jc::always);
        return;
    case 33:
        if (!jumpIfTrue) jumpTo(label, jc::always);
        return;
    default: internal("br cond");
    }
}

// Sets the Z flag according to whether the operand is zero and records "not equal" as its
// condition, ready for branchOnCondition. An operand that already has a condition above 1 keeps
// the flags of its comparison.
void CodeGen::testValue(Operand& o) {
    if (o.condition > 1) return;
    // A register that holds an element's address with its dereference still pending is not
    // the value: an indexed element as a condition is read first.
    if (o.state != state::inRegister || o.reg <= 0 || o.derefCount() > 0) loadValue(o);
    int s = o.reg;
    std::uint32_t k = kindOf(o.type);
    bool floating = k == tkind::floatType || k == tkind::doubleType || k == tkind::longDouble;
    if (o.regSize == 1 || o.size == 1) {
        if (s == 1)
            ins("\tor\ta,a");
        else {
            // Incrementing and decrementing restores the register and leaves Z set exactly when it
            // was zero, with no need for A.
            ins(formatLine("\tinc\t%s", reg8(s)));
            ins(formatLine("\tdec\t%s", reg8(s)));
        }
    } else if (o.regSize == 4) {
        // The and with 7Fh drops the sign bit in A, so that -0.0 counts as zero, while B keeps it.
        if (floating && (regAvailable(1, 1) || slots_[1].owner == &o)) {
            ins("\tld\ta,b");
            ins("\tand\ta,7Fh");
            ins("\tor\ta,c");
            ins("\tor\ta,d");
            ins("\tor\ta,e");
        } else {
            // Through a copy in HL (saved around the test when busy); a float's sign bit is
            // cleared in the copy so that -0.0 tests as zero.
            bool hlBusy = !regAvailable(3, 2);
            if (hlBusy) emitPushPop(true, 3);
            ins("\tld\thl,bc");
            if (floating) ins("\tres\t7,h");
            ins("\tor\thl,de");
            // Popping HL does not touch the flags, so the result of the test survives it.
            if (hlBusy) emitPushPop(false, 3);
        }
    } else {
        if (s == 3) {
            // This replaces a nonzero HL by 1: afterwards the pair tells true from false but no
            // longer holds the original number.
            ins("\tbool\thl");
        } else if (regAvailable(1, 1)) {
            ins(formatLine("\tld\ta,%s", reg8(s)));
            ins(formatLine("\tor\ta,%s", reg8(s + 1)));
        } else {
            // A is taken: a copy in HL is tested, HL saved around it when busy.
            bool hlBusy = !regAvailable(3, 2);
            if (hlBusy) emitPushPop(true, 3);
            ins(formatLine("\tld\thl,%s", reg16(s)));
            ins("\tbool\thl");
            if (hlBusy) emitPushPop(false, 3);
        }
    }
    o.condition = cond::notEqual;
    // Tells materialiseCondition that the register holds 0 whenever the test says zero. That fails
    // for floats, where -0.0 tests as zero with its sign bit still set.
    o.zeroIfEqual = !floating;
}

// Emits the step that r.code names: type conversions, jumps, tests and the pushing of structures.
// A conversion changes both the emitted code and the slot records of o; where the wanted bytes are
// already in the right register, only the records change.
void CodeGen::emitIntermediate(AccessRecord& r, Operand& o) {
    auto retake = [&](int size) {
        // A new register for the converted value; the old one is given up.
        int old = o.reg;
        int oldSize = o.regSize;
        Operand tmp;
        // The value being converted is wanted first: the allocator never pushes it.
        tmp.liveSince = std::numeric_limits<std::uint32_t>::max();
        if (old > 0) {
            // The old register is given to a temporary owner during the allocation, so that the
            // allocator regards it as taken and o can receive another one.
            slots_[old].owner = &tmp;
            if (oldSize == 4) slots_[7].owner = &tmp;
            tmp.reg = static_cast<std::int16_t>(old);
            tmp.regSize = static_cast<std::int16_t>(oldSize);
        }
        o.reg = 0;
        int slot = allocReg(size, &o);
        if (tmp.reg > 0) {
            int s = tmp.reg;
            // The old slot is cleared only if the temporary still owns it; by now it may already
            // belong to o as part of its new registers.
            if (slots_[s].owner == &tmp) slots_[s] = Slot();
            if (oldSize == 4 && slots_[7].owner == &tmp) slots_[7] = Slot();
        }
        return std::make_pair(slot, tmp.reg);
    };
    auto toA = [&] {
        if (o.reg != 1) useReg(1, &o, 1);
    };
    auto toDE = [&] {
        if (o.reg == 1)
            useReg(5, &o, 2);
        else if (o.reg != 5)
            useReg(5, &o, 2);
    };
    auto bcde = [&] {
        // The 2-byte value in DE becomes the low word of a 4-byte value.
        if (!regAvailable(7, 2) && slots_[7].owner != &o) freeReg(7, 2);
        takeSlot(7, &o);
        o.regSize = 4;
    };
    auto floatRoutine = [&](const char* routine) {
        // The float conversions change A and HL: a value living there moves out first.
        if (!regAvailable(1, 1) && slots_[1].owner != &o) freeReg(1, 1);
        if (!regAvailable(3, 2) && slots_[3].owner != &o) freeReg(3, 2);
        runtimeCall(routine);
    };
    if (o.reg == -2 && (r.code == 37 || r.code == 41 || r.code == 38 || r.code == 39 ||
                        r.code == 42 || r.code == 43)) {
        // A pushed 4-byte value cut to a word or a byte: only its low word, on top, comes back,
        // into a free pair; popping it whole could want pairs that hold other values.
        if (int slot = firstFreePair()) {
            emitPushPop(false, slot);
            // The high word is thrown away into IY. This pop is written directly, so depth_ is
            // adjusted by hand.
            ins("\tpop\tiy");
            if (emitting()) depth_ = static_cast<std::int16_t>(depth_ - 2);
            takeSlot(slot, &o);
            o.reg = static_cast<std::int16_t>(slot);
            o.regSize = 2;
            if (r.code == 37 || r.code == 41) assignReg(slot, 1, &o);
            return;
        }
    }
    switch (r.code) {
    case 0:
        moveToAccumulator(&o);
        if (!regAvailable(7, 2)) freeReg(7, 2);
        // BC tells the routine how many bytes to push, and depth_ then grows by the same number,
        // so that SP-relative addresses stay right.
        ins(formatLine("\tld\tbc,%d", static_cast<int>(r.size)));
        runtimeCall("pushs");
        if (emitting()) depth_ = static_cast<std::int16_t>(depth_ + static_cast<int>(r.size));
        return;
    case 1: {
        AccessRecord s = r;
        s.mode = 13;
        emitStore(s, o, o);
        return;
    }
    case 4: jumpTo(r.offset, jc::always); return;
    case 6:
    case 7:
    case 8:
        if (o.condition <= 1) testValue(o);
        // Code 7 jumps when the condition holds and code 6 when it does not; code 8 only leaves
        // the condition in the flags. A zero offset means there is no target. After a jump the
        // condition counts as used.
        if (r.code != 8 && r.offset) {
            if (o.chainLabel) {
                branchOnCondition(r.code == 7, o.condition, r.offset);
            } else {
                branchOnCondition(r.code == 7, o.condition, r.offset);
            }
            o.condition = cond::none;
        }
        return;
    case 9:
        if (!regAvailable(1, 1)) freeReg(1, 1);
        ins("\txor\ta,a");
        o.condition = cond::notEqual;
        return;
    case 10:
        if (!regAvailable(1, 1)) freeReg(1, 1);
        ins("\tor\ta,1");
        o.condition = cond::equal;
        return;
    case 13:
    case 14: {
        toA();
        auto [slot, old] = retake(2);
        (void)old;
        if (slot == 1) slot = 3;
        ins(formatLine("\tld\t%s,a", reg8(slot)));
        // rlca moves the sign bit into carry, and sbc a,a turns carry into 0 or 0xFF. The byte
        // 0x85 gives 0xFF for the high half, so the word is 0xFF85.
        ins("\trlca");
        ins("\tsbc\ta,a");
        ins(formatLine("\tld\t%s,a", reg8(slot + 1)));
        return;
    }
    case 15:
        toA();
        retake(4);
        // The low byte is saved in E before A is turned into the sign byte that fills D, C and B.
        ins("\tld\te,a");
        ins("\trlca");
        ins("\tsbc\ta,a");
        ins("\tld\td,a");
        ins("\tld\tc,a");
        ins("\tld\tb,a");
        return;
    case 16:
        toA();
        retake(4);
        floatRoutine("ctof");
        return;
    case 17:
    case 18:
        if (o.reg == 1) {
            auto [slot, old] = retake(2);
            (void)old;
            if (slot == 3) {
                // bool clears H without touching A, and the byte then goes into L.
                ins("\tbool\thl");
                ins("\tld\tl,a");
            } else {
                ins(formatLine("\tld\t%s,a", reg8(slot)));
                ins(formatLine("\tld\t%s,0", reg8(slot + 1)));
            }
        } else {
            // The byte already sits in the low half of a pair, so clearing the high half is enough
            // to widen it.
            ins(formatLine("\tld\t%s,0", reg8(o.reg + 1)));
            assignReg(o.reg, 2, &o);
        }
        return;
    case 19: {
        int from = o.reg;
        if (from == 5) {
            // The byte is already in E, its final place, so only D and BC have to be cleared.
            ins("\tld\td,0");
            bcde();
            ins("\tld\tbc,0");
            return;
        }
        Operand tmp;
        tmp.liveSince = std::numeric_limits<std::uint32_t>::max();  // wanted first (see retake)
        if (from > 0) {
            slots_[from].owner = &tmp;
            tmp.reg = static_cast<std::int16_t>(from);
        }
        o.reg = 0;
        if (from == 5 || from == 7) {
            // Keep the byte while BCDE is taken.
            copyReg(from, 1, 1);
            from = 1;
        }
        allocReg(4, &o);
        if (from > 0 && slots_[from].owner == &tmp) slots_[from] = Slot();
        ins(formatLine("\tld\te,%s", reg8(from > 0 ? from : 1)));
        ins("\tld\tbc,0");
        // B was just set to 0 and supplies the zero for D.
        ins("\tld\td,b");
        return;
    }
    case 20:
        toDE();
        ins("\tld\td,0");
        bcde();
        floatRoutine("uitof");
        return;
    case 21:
    case 25:
    case 29:
    case 33:
    case 37:
    case 41:
    case 45:
        // A float must first become an integer; the other sources need no code. The low byte of a
        // pair or of BCDE is already a register of its own: 0x12345678 has 0x78 in E. Only the
        // slots shrink, and BC is given up for a 4-byte source.
        if (r.code == 45) floatRoutine("ftol");
        if (o.reg > 0) {
            if (o.regSize == 4) slots_[7] = Slot();
            assignReg(o.reg, 1, &o);
        }
        return;
    case 22:
    case 26:
    case 30:
    case 34: return;
    case 23:
    case 31:
        if (!regAvailable(1, 1) && slots_[1].owner != &o) freeReg(1, 1);
        toDE();
        bcde();
        // The sign is taken from D, the high byte of the word, and spread over C and B by way of
        // A.
        ins("\tld\ta,d");
        ins("\trlca");
        ins("\tsbc\ta,a");
        ins("\tld\tc,a");
        ins("\tld\tb,a");
        return;
    case 24:
    case 32:
    case 28:
    case 36:
        toDE();
        bcde();
        // The word is already in DE, and BC was claimed beforehand because the float result fills
        // all of BCDE. Codes 24 and 32 use the signed routine, 28 and 36 the unsigned one.
        floatRoutine(r.code == 24 || r.code == 32 ? "itof" : "uitof");
        return;
    case 27:
    case 35:
        toDE();
        bcde();
        ins("\tld\tbc,0");
        return;
    case 38:
    case 39:
    case 42:
    case 43:
    case 46:
    case 47:
        if (r.code == 46 || r.code == 47) floatRoutine("ftol");
        // The low word of a 4-byte value is already in DE, so cutting it to a word just gives up
        // BC.
        if (o.reg == 5) {
            slots_[7] = Slot();
            assignReg(5, 2, &o);
        }
        return;
    case 40: floatRoutine("ltof"); return;
    case 44: floatRoutine("ultof"); return;
    case 48: floatRoutine("ftol"); return;
    case 49:
        toDE();
        bcde();
        runtimeCall("farcvp");
        return;
    // Clears the top byte, which leaves the low 24 bits of the value in BCDE.
    case 50: ins("\tld\tb,0"); return;
    default: internal("IC op");
    }
}

// Turns a pending condition, or a chain of && and || jumps, into an int 0 or 1 in a register pair.
// Afterwards the operand is an ordinary 2-byte value with no condition, label or dereference left.
void CodeGen::materialiseCondition(Operand& o) {
    // The value of a comparison, !, && or || is an int also when one-byte operands were
    // compared: ~ and unary - of it, and one-byte arithmetic with it, see the whole word.
    if (o.chainLabel) {
        // A chain has two labels: chainLabel is where "true" arrives and chainLabel + 1 is
        // "false". The last condition jumps to "false" if it fails and otherwise falls into the
        // "true" part.
        if (o.condition > 1) branchOnCondition(false, o.condition, o.chainLabel + 1);
        if (o.reg > 0) deallocReg(o.reg, o.regSize);
        o.reg = 0;
        int slot = allocReg(2, &o);
        int m = out_.newLabel();
        place(o.chainLabel);
        ins(formatLine("\tld\t%s,1", reg16(slot)));
        jumpTo(m, jc::always);
        place(o.chainLabel + 1);
        if (slot == 3) {
            // The flags no longer matter at this point, so the shorter way of clearing HL may be
            // used.
            ins("\tbool\thl");
            ins("\tld\tl,h");
        } else {
            ins(formatLine("\tld\t%s,0", reg16(slot)));
        }
        place(m);
    } else {
        if (o.condition <= 1) testValue(o);
        int slot;
        // A tested value that is 0 when false can stay where it is if it fills its pair.
        bool keep = o.zeroIfEqual && o.condition == cond::notEqual && o.reg > 1 && o.size >= 2 &&
                    o.regSize >= 2;
        if (keep) {
            slot = o.reg;
            // For a long, the low word alone is kept as the result: it is 0 when the whole value
            // is 0, and in the other case it is overwritten with 1.
            if (o.regSize == 4) {
                slots_[7] = Slot();
            }
            assignReg(slot, 2, &o);
        } else {
            if (o.reg > 0) deallocReg(o.reg, o.regSize);
            o.reg = 0;
            slot = allocReg(2, &o);
        }
        const char* name = reg16(slot);
        int l = out_.newLabel();
        if (keep) {
            // A zero is already the right answer, so just a nonzero value has to be replaced by 1.
            jumpTo(l, jc::z);
            ins(formatLine("\tld\t%s,1", name));
        } else {
            // ld leaves the flags alone, which is needed here because the jump below still depends
            // on the test. The forms with bool or xor would destroy them.
            ins(formatLine("\tld\t%s,0", name));
            if (emitting()) out_.branchMarker(-2);
            // Both branches jump over the inc when the condition is false. An odd code is replaced
            // by its opposite with bit 0 flipped: code 5 false is the same as code 4 true.
            if (o.condition & 1)
                branchOnCondition(true, o.condition ^ 1, l);
            else
                branchOnCondition(false, o.condition, l);
            ins(formatLine("\tinc\t%s", name));
        }
        place(l);
    }
    o.condition = cond::none;
    o.chainLabel = 0;
    o.zeroIfEqual = false;
    o.type = basicType(tkind::sint);
    o.size = 2;
    o.state = state::inRegister;
    o.derefs.clear();
    o.address = false;
}

// Generates the jump of a switch, with the selector in A, HL or BCDE by its size. It picks a chain
// of comparisons or a jump table, whichever is estimated smaller, and sends unmatched values to
// defaultLabel. Case values have to be distinct, because the table loop advances past a case only
// when its value matches.
void CodeGen::genSwitch(std::vector<SwitchCase> cases, std::uint32_t size, int defaultLabel) {
    std::sort(cases.begin(), cases.end(),
              [](const SwitchCase& a, const SwitchCase& b) { return a.value < b.value; });
    if (stackDepth() > 0) {
        Operand& sel = top();
        if (sel.state != state::inRegister || sel.reg <= 0) loadValue(sel);
        // A comparison used as selector still exists only as flags or jumps and has to become 0 or
        // 1 first.
        if (sel.condition > 1 || sel.chainLabel) materialiseCondition(sel);
        if (size == 1)
            useReg(1, &sel, 1);
        else if (size == 2)
            useReg(3, &sel, 2);
        else
            useReg(5, &sel, 4);
    }
    if (cases.empty()) {
        jumpTo(defaultLabel, jc::always);
        resetRegs();
        return;
    }
    // 64-bit arithmetic keeps hi - lo from overflowing when the cases lie far apart.
    std::int64_t lo = cases.front().value, hi = cases.back().value;
    std::int64_t count = static_cast<std::int64_t>(cases.size());
    // A table costs 2 for each step between lowest and highest value plus a fixed part; a chain
    // costs a fixed amount per case. For byte values 0 to 4 this is 27 against 25, a chain; for 0
    // to 5 it is 29 against 30, a table.
    std::int64_t table = 0, chain = 0;
    if (size == 1) {
        table = (hi - lo) * 2 + 19;
        chain = count * 5;
    } else if (size == 2) {
        table = (hi - lo) * 2 + 22;
        chain = count * 8 + 1;
    }
    // A tie goes to the table. A 4-byte selector has no table form and uses the chain whatever the
    // costs.
    bool useChain = size == 4 || chain < table;
    if (useChain) {
        if (size == 1) {
            for (const SwitchCase& c : cases) {
                // Both tests leave A unchanged, so the selector is still there for the next case.
                if ((c.value & 0xFF) == 0)
                    ins("\tor\ta,a");
                else
                    ins(formatLine("\tcp\t%#x", static_cast<unsigned>(c.value) & 0xFF));
                jumpTo(c.label, jc::z);
            }
        } else if (size == 2) {
            // The selector moves to DE, where it survives, as each comparison below overwrites HL.
            ins("\tex\tde,hl");
            for (const SwitchCase& c : cases) {
                if ((c.value & 0xFFFF) == 0) {
                    ins("\tld\ta,d");
                    ins("\tor\ta,e");
                } else {
                    // Adding the negated case value gives 0 modulo 65536 only for a match: case 5
                    // loads 0xfffb, and 0xfffb + 5 wraps to 0. add does not set Z, so bool
                    // provides it.
                    ins(formatLine("\tld\thl,%#x", static_cast<unsigned>(-c.value) & 0xFFFF));
                    ins("\tadd\thl,de");
                    ins("\tbool\thl");
                }
                jumpTo(c.label, jc::z);
            }
        } else {
            for (const SwitchCase& c : cases) {
                std::uint32_t v = static_cast<std::uint32_t>(c.value);
                // The low words are compared first, and a mismatch skips the test of the high
                // words. DE and BC are only read, so the selector lasts through the whole chain.
                int skip = out_.newLabel();
                if ((v & 0xFFFF) == 0) {
                    ins("\tld\ta,d");
                    ins("\tor\ta,e");
                } else {
                    ins(formatLine("\tld\thl,%#x", (0x10000 - (v & 0xFFFF)) & 0xFFFF));
                    ins("\tadd\thl,de");
                    ins("\tbool\thl");
                }
                jumpTo(skip, jc::nz);
                std::uint32_t high = v >> 16;
                if (high == 0) {
                    ins("\tld\ta,b");
                    ins("\tor\ta,c");
                } else {
                    ins(formatLine("\tld\thl,%#x", (0x10000 - high) & 0xFFFF));
                    ins("\tadd\thl,bc");
                    ins("\tbool\thl");
                }
                jumpTo(c.label, jc::z);
                place(skip);
            }
        }
        jumpTo(defaultLabel, jc::always);
    } else {
        std::int64_t span = hi - lo + 1;
        if (size == 1) {
            // Moves the lowest case to index 0. A selector below it wraps round to a large
            // unsigned number, so the single compare that follows catches both ends: with cases 10
            // to 20, selector 5 becomes 251, which is not below 11.
            if (lo == 1)
                ins("\tdec\ta");
            else if (lo == -1)
                ins("\tinc\ta");
            else if (lo != 0)
                ins(formatLine("\tsub\t%d", static_cast<int>(lo)));
            // A table of 256 entries covers every byte: no range check is needed (nor
            // possible as one compare).
            if (span < 256) {
                ins(formatLine("\tcp\t%d", static_cast<int>(span)));
                jumpTo(defaultLabel, jc::nc);
            }
            ins("\tld\tc,a");
            ins("\tld\tb,0");
        } else {
            // Up to three single steps are used for a small lowest value, and an addition for
            // others.
            if (lo >= -3 && lo <= 3) {
                for (std::int64_t i = 0; i < (lo < 0 ? -lo : lo); ++i)
                    ins(lo > 0 ? "\tdec\thl" : "\tinc\thl");
            } else {
                ins(formatLine("\tld\tde,%d", static_cast<int>(-lo)));
                ins("\tadd\thl,de");
            }
            // The index is saved in BC before the range check, which destroys HL.
            ins("\tld\tbc,hl");
            // Adds minus the number of table entries, so carry appears exactly when the index is
            // too high. For cases 100 to 110 this is -11: index 10 gives no carry, index 11 does.
            ins(formatLine("\tld\tde,%d", static_cast<int>(lo - hi - 1)));
            ins("\tadd\thl,de");
            jumpTo(defaultLabel, jc::c);
        }
        int t = out_.newLabel();
        ins(formatLine("\tld\thl,%s", ref(t).c_str()));
        // BC is added twice because a table entry is a 2-byte address.
        ins("\tadd\thl,bc");
        ins("\tadd\thl,bc");
        ins("\tld\thl,(hl)");
        ins("\tjp\t(hl)");
        if (emitting()) {
            int previous = out_.currentSegment();
            // The table is data and goes to its own segment; the segment in use before, or code if
            // there was none, is selected again afterwards.
            out_.switchSegment(seg::switchData);
            out_.emitText(formatLine("@%u:", static_cast<unsigned>(t)));
            std::size_t at = 0;
            for (std::int64_t v = lo; v <= hi; ++v) {
                // Values between the cases that have no case of their own get the default label.
                // This walk relies on the cases being sorted.
                int label = defaultLabel;
                if (at < cases.size() && cases[at].value == v) label = cases[at++].label;
                out_.jumpTableEntry(label);
            }
            out_.switchSegment(previous < 0 ? seg::code : previous);
        }
    }
    // Control has left through a jump on every path, so what follows cannot be reached by falling
    // through, and the register records are dropped.
    out_.beginUnreachable(false);
    resetRegs();
}

// Emits the instruction for a statement intrinsic, selected by number. Nothing is loaded here: for
// code 18 the new value must already be in A, and code 19 leaves its result there.
void CodeGen::genIntrinsic(int code) {
    noteSourceLine(0);
    switch (code) {
    case 0: ins("\tnop"); return;
    case 5: ins("\tipres"); return;
    case 6:
    case 7:
    case 8:
    // Codes 6 to 9 stand for the priorities 0 to 3.
    case 9: ins(formatLine("\tipset\t%d", code - 6)); return;
    case 18: ins("\tld\txpc,a"); return;
    case 19: ins("\tld\ta,xpc"); return;
    default: break;
    }
    if (code >= 10 && code <= 17) {
        // Codes 10 to 17 map to vectors 0 to 38h in steps of 8; code 15, for example, gives 28h.
        int vector = (code - 10) * 8;
        // The processor has no restart at 0, 8 or 30h: these vectors are taken by other
        // instructions and the assembler refuses them.
        if (vector == 0 || vector == 8 || vector == 0x30) {
            report(436);
            return;
        }
        ins(formatLine("\trst\t%02xh", vector));
        return;
    }
    if (code >= 1 && code <= 4) {
        report(436);
        return;
    }
    internal("intrinsic");
}

// Parses "t", an optional "f", then an optional hexadecimal vector with an optional final "h", in
// either case. "tf28h" gives vector 0x28 with eachFunction set. On failure vector is left
// unchanged, but eachFunction may already have been written.
bool parseRstOption(const std::string& text, int& vector, bool& eachFunction) {
    std::size_t p = 0;
    if (p >= text.size() || std::tolower(static_cast<unsigned char>(text[p])) != 't') return false;
    ++p;
    eachFunction = false;
    // An f straight after the t is taken as the flag and not as a hexadecimal digit.
    if (p < text.size() && std::tolower(static_cast<unsigned char>(text[p])) == 'f') {
        eachFunction = true;
        ++p;
    }
    // 38h is the vector when the text gives none.
    int v = 0x38;
    if (p < text.size()) {
        v = 0;
        for (; p < text.size(); ++p) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[p])));
            if (c == 'h' && p + 1 == text.size()) break;
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
            // Stopping here also keeps a long row of digits from overflowing v.
            if (v > 0xFF) return false;
        }
    }
    // A restart vector is a multiple of 8 below 40h; the next line refuses the same three that
    // genIntrinsic reports.
    if (v % 8 != 0 || v >= 0x40) return false;
    if (v == 0 || v == 8 || v == 0x30) return false;
    vector = v;
    return true;
}

}  // namespace pelcor::cg
