// Encoded lengths of the instructions the code generator writes. The optimiser turns jumps into
// relative ones from these lengths, so where a form is not recognised the longest plausible
// length is taken: a jump then stays absolute rather than out of range.
#include "compiler/codegen/insn_size.h"

#include <cctype>
#include <string>

namespace pelcor::cg {

namespace {

bool isReg8(const std::string& s) {
    return s == "a" || s == "b" || s == "c" || s == "d" || s == "e" || s == "h" || s == "l";
}
bool isPair(const std::string& s) { return s == "bc" || s == "de" || s == "hl" || s == "sp"; }
bool isIndex(const std::string& s) { return s == "ix" || s == "iy"; }
bool isIndexed(const std::string& s) {
    return s.size() > 4 && s[0] == '(' && (s.compare(1, 2, "ix") == 0 || s.compare(1, 2, "iy") == 0);
}
bool isSpIndexed(const std::string& s) { return s.size() > 4 && s.compare(0, 3, "(sp") == 0; }
bool isIndirectPair(const std::string& s) { return s == "(hl)" || s == "(de)" || s == "(bc)"; }
bool isMemory(const std::string& s) {
    return !s.empty() && s[0] == '(' && !isIndexed(s) && !isIndirectPair(s) && !isSpIndexed(s) &&
           s != "(ix)" && s != "(iy)" && s != "(sp)";
}

}  // namespace

int instructionSize(const std::string& line) {
    std::string s;
    for (char c : line) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t p = 0;
    int prefix = 0;
    std::string mn;
    for (;;) {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
        std::size_t e = p;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
        mn = s.substr(p, e - p);
        p = e;
        if (mn == "ioi" || mn == "ioe" || mn == "altd") {
            ++prefix;
            continue;
        }
        break;
    }
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    std::string rest = s.substr(p);
    std::string a, b;
    std::size_t comma = rest.find(',');
    if (comma == std::string::npos) a = rest;
    else {
        a = rest.substr(0, comma);
        b = rest.substr(comma + 1);
    }
    auto trim = [](std::string& t) {
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    };
    trim(a);
    trim(b);
    int n = 3;
    if (mn == "nop" || mn == "rlca" || mn == "rla" || mn == "rrca" || mn == "rra" || mn == "cpl" ||
        mn == "ccf" || mn == "scf" || mn == "exx" || mn == "ret" || mn == "mul")
        n = a.empty() || mn == "ret" ? 1 : 3;
    else if (mn == "ldi" || mn == "ldd" || mn == "ldir" || mn == "lddr" || mn == "neg" ||
             mn == "ipres" || mn == "lret" || mn == "reti" || mn == "ipset")
        n = 2;
    else if (mn == ".dw")
        n = 2;
    else if (mn == "rst" || mn == "bool")
        n = isIndex(a) ? 2 : 1;
    else if (mn == "push" || mn == "pop")
        n = isIndex(a) || a == "ip" ? 2 : 1;
    else if (mn == "jp")
        n = a == "(hl)" ? 1 : (a == "(ix)" || a == "(iy)") ? 2 : 3;
    else if (mn == "jr" || mn == "djnz")
        n = 2;
    else if (mn == "call")
        n = 3;
    else if (mn == "lcall" || mn == "ljp")
        n = 4;
    else if (mn == "ex")
        // ex (sp),hl has a prefix; ex de,hl' is the prefixed form of ex de,hl.
        n = a == "(sp)" || b == "hl'" ? 2 : 1;
    else if (mn == "inc" || mn == "dec")
        n = isIndexed(a) ? 3 : isIndex(a) ? 2 : 1;
    else if (mn == "add" || mn == "adc" || mn == "sub" || mn == "sbc" || mn == "and" ||
             mn == "or" || mn == "xor" || mn == "cp") {
        std::string dst = b.empty() ? "a" : a;
        std::string src = b.empty() ? a : b;
        if (dst == "hl" && isPair(src)) n = (mn == "add") ? 1 : 2;
        else if (dst == "hl" && src == "de") n = 1;
        else if (dst == "sp") n = 2;
        else if (isIndex(dst)) n = 2;
        else if (isReg8(src) || src == "(hl)") n = 1;
        else if (isIndexed(src)) n = 3;
        else n = 2;
        if ((mn == "and" || mn == "or") && dst == "hl") n = 1;
    } else if (mn == "rr" || mn == "rl" || mn == "rlc" || mn == "rrc" || mn == "sra" ||
               mn == "sla" || mn == "srl")
        n = (a == "hl" || a == "de") ? 1 : isIndexed(a) ? 4 : 2;
    else if (mn == "res" || mn == "set" || mn == "bit")
        n = isIndexed(b) ? 4 : 2;
    else if (mn == "ldp")
        n = (isMemory(a) || isMemory(b)) ? 4 : 2;
    else if (mn == "ld") {
        if (isReg8(a) && isReg8(b)) n = 1;
        else if (a == "xpc" || b == "xpc") n = 2;
        else if (isReg8(a) && (isIndirectPair(b))) n = 1;
        else if (isIndirectPair(a) && isReg8(b)) n = 1;
        else if ((isReg8(a) && isIndexed(b)) || (isIndexed(a) && isReg8(b))) n = 3;
        else if ((a == "hl" && isIndexed(b)) || (isIndexed(a) && b == "hl")) n = 3;
        else if (a == "hl" && isSpIndexed(b)) n = 2;
        else if (isSpIndexed(a) && b == "hl") n = 2;
        else if (isPair(a) && isPair(b)) n = (a == "sp" && b == "hl") ? 1 : 2;
        else if ((isIndex(a) && b == "hl") || (a == "hl" && isIndex(b)) || (a == "sp" && isIndex(b)))
            n = 2;
        else if (a == "a" && isMemory(b)) n = 3;
        else if (isMemory(a) && b == "a") n = 3;
        else if (a == "hl" && isMemory(b)) n = 3;
        else if (isMemory(a) && b == "hl") n = 3;
        else if ((isPair(a) || isIndex(a)) && isMemory(b)) n = 4;
        else if (isMemory(a) && (isPair(b) || isIndex(b))) n = 4;
        else if (isReg8(a)) n = 2;
        else if (isPair(a)) n = 3;
        else if (isIndex(a)) n = 4;
        else if (isIndexed(a)) n = 4;
    }
    return n + prefix;
}

}  // namespace pelcor::cg
