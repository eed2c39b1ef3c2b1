/*
 * Builds the Z80 description on the first call to z80() from tables that end in null entries. Two
 * cycle tables fill separate fields of the same forms, clocks and z180Clocks.
 */
#include "isa/isa.h"

namespace isa {

namespace {

const char* const kZ80Forms[] = {
#include "isa/z80_forms.def"
    nullptr,
};

const CycleRow kZ80Cycles[] = {
#include "isa/z80_cycles.def"
    {nullptr, 0, 0, 0},
};

const CycleRow kZ180Cycles[] = {
#include "isa/z180_cycles.def"
    {nullptr, 0, 0, 0},
};

}  // namespace

const Description& z80() {
    static const Description d = [] {
        Description r;
        r.name = "Z80";
        for (int i = 0; kZ80Forms[i]; ++i) {
            r.forms.push_back(parseForm(kZ80Forms[i]));
            bool seen = false;
            // Scans the names gathered so far, so each mnemonic is listed once, in order of first
            // appearance.
            for (const std::string& m : r.mnemonics) seen = seen || m == r.forms.back().mnemonic;
            if (!seen) r.mnemonics.push_back(r.forms.back().mnemonic);
        }
        applyCycles(r, kZ80Cycles, &Form::clocks);
        applyCycles(r, kZ180Cycles, &Form::z180Clocks);
        indexRows(r);
        return r;
    }();
    return d;
}

}  // namespace isa
