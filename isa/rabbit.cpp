/*
 * Builds the two instruction-set descriptions of the Rabbit family from tables that end in null
 * entries, each on its first call, and hands out references to the finished objects. rabbit()
 * copies the mnemonics, parses the form lines, attaches the clock counts and then indexes the
 * result. rabbit4000() starts from that description, so calling it first builds both; it keeps the
 * forms marked for its processor and appends its own.
 */
#include "isa/rabbit.h"

#include <algorithm>

namespace isa {

// The closing nullptr is what stops the copying loop in rabbit(), so new mnemonics go before it.
const char* const kRabbitMnemonics[] = {
    "ADC",   "ALTD", "IOE",   "IOI",    "ADD",   "AND",     "BIT",   "BOOL", "CALL",  "CCF",
    "CP",    "CPL",  "DEC",   "DJNZ",   "EX",    "EXX",     "IDET",  "INC",  "IPSET", "IPRES",
    "JP",    "JR",   "LCALL", "LD",     "LDD",   "LDDR",    "LDDSR", "LDP",  "LDI",   "LDIR",
    "LDISR", "LJP",  "LRET",  "LSDR",   "LSDDR", "LSIDR",   "LSIR",  "MUL",  "NEG",   "NOP",
    "OR",    "POP",  "PUSH",  "RDMODE", "RES",   "RET",     "RETI",  "RL",   "RLA",   "RLC",
    "RLCA",  "RR",   "RRA",   "RRC",    "RRCA",  "RST",     "SBC",   "SCF",  "SET",   "SLA",
    "SRA",   "SRL",  "SUB",   "SETUSR", "SURES", "SYSCALL", "UMA",   "UMS",  "XOR",   nullptr,
};

const char* const kRabbitForms[] = {
#include "isa/rabbit_forms.def"
    nullptr,
};

const CycleRow kRabbitCycles[] = {
#include "isa/rabbit_cycles.def"
    {nullptr, 0, 0, 0},
};

const CycleRow kRabbit4000Cycles[] = {
#include "isa/rabbit4k_cycles.def"
    {nullptr, 0, 0, 0},
};

const char* const kRabbit4000Forms[] = {
#include "isa/rabbit4k_forms.def"
    nullptr,
};

const Description& rabbit() {
    // A static local initialised by a lambda runs once, even when threads race to the first call.
    static const Description d = [] {
        Description r;
        r.name = "Rabbit";
        for (int i = 0; kRabbitMnemonics[i]; ++i) r.mnemonics.push_back(kRabbitMnemonics[i]);
        r.prefixMnemonics = {"ALTD", "IOE", "IOI"};
        for (int i = 0; kRabbitForms[i]; ++i) r.forms.push_back(parseForm(kRabbitForms[i]));
        applyCycles(r, kRabbitCycles, &Form::clocks);
        indexRows(r);
        return r;
    }();
    return d;
}

const Description& rabbit4000() {
    static const Description d = [] {
        Description r;
        r.name = "Rabbit 4000";
        r.mnemonics = rabbit().mnemonics;
        r.prefixMnemonics = rabbit().prefixMnemonics;
        for (const Form& f : rabbit().forms)
            if (any(f.cpu & Cpu::Rabbit4000)) r.forms.push_back(f);
        // Marks the index where the 4000's own forms begin, so that the cycle table below can be
        // applied from there.
        size_t shared = r.forms.size();
        for (int i = 0; kRabbit4000Forms[i]; ++i) {
            r.forms.push_back(parseForm(kRabbit4000Forms[i]));
            // This reference points into r.forms and dies when the next push_back moves the
            // vector, so it is used only within this round.
            const std::string& m = r.forms.back().mnemonic;
            if (std::find(r.mnemonics.begin(), r.mnemonics.end(), m) == r.mnemonics.end())
                r.mnemonics.push_back(m);
        }
        // The shared forms keep the counts of the Rabbit 2000/3000A.
        applyCycles(r, kRabbit4000Cycles, &Form::clocks, shared);
        indexRows(r);
        return r;
    }();
    return d;
}

}  // namespace isa
