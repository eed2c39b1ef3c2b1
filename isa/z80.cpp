#include "isa/isa.h"

namespace isa {

namespace {

const char* const kZ80Forms[] = {
#include "isa/z80_forms.def"
    nullptr,
};

}  // namespace

const Description& z80() {
    static const Description d = [] {
        Description r;
        r.name = "Z80";
        for (int i = 0; kZ80Forms[i]; ++i) {
            r.forms.push_back(parseForm(kZ80Forms[i]));
            bool seen = false;
            for (const std::string& m : r.mnemonics) seen = seen || m == r.forms.back().mnemonic;
            if (!seen) r.mnemonics.push_back(r.forms.back().mnemonic);
        }
        indexRows(r);
        return r;
    }();
    return d;
}

}  // namespace isa
