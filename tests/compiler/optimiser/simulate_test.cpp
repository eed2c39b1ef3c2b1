// Runs generated code before and after optimisation on a small model of the processor and
// compares what a caller can see at the return: registers, sp and memory outside the stack.
#include "opt_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace pelcor::opt::test {

namespace {

// Each instruction is read as text and carried out on plain fields, so a copied Machine gives a
// second run exactly the same start. Operand names are matched letter for letter, and reg8, pairHi
// and address each return -1 for text that is not theirs, which lets callers try them in turn.
struct Machine {
    // The order matters: the halves of bc, de and hl lie side by side, high byte first, so one
    // index names a whole pair.
    std::array<uint8_t, 7> r{};  // a b c d e h l
    bool z = false, c = false, s = false;
    // The stack starts above 0xF000, where the final comparison of memory ends, so bytes left
    // behind by pushes do not count as a result.
    uint16_t sp = 0xFF00;
    // Moves on with every I/O read into a register and is compared at the end, so a dropped or
    // repeated read shows even if its value is not used.
    uint8_t ioCounter = 0x5A;
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000);
    // ix can be a constant because no instruction handled by run changes it.
    static constexpr uint16_t kIx = 0x8000;

    static int reg8(const std::string& n) {
        static const char* const names[] = {"a", "b", "c", "d", "e", "h", "l"};
        for (int i = 0; i < 7; ++i)
            if (n == names[i]) return i;
        return -1;
    }
    static int pairHi(const std::string& n) {
        return n == "bc" ? 1 : n == "de" ? 3 : n == "hl" ? 5 : -1;
    }
    uint16_t pair(int hi) const { return static_cast<uint16_t>(r[hi] << 8 | r[hi + 1]); }
    void setPair(int hi, uint16_t v) {
        r[hi] = static_cast<uint8_t>(v >> 8);
        r[hi + 1] = static_cast<uint8_t>(v);
    }

    // Base 0 lets strtol read both decimal and 0x numbers; text that is no number gives 0.
    static long symbol(const std::string& t) {
        if (t == "_x") return 0x100;
        if (t == "_y") return 0x102;
        if (t == "_z") return 0x104;
        return std::strtol(t.c_str(), nullptr, 0);
    }
    // Adds up the terms between plus signs, so "_y+1" is 0x103. The words low and high bind to
    // their own term only: "low _y+3" is 2 + 3 = 5. The sum is not cut to 16 bits; callers mask or
    // cast it.
    static long expr(std::string t) {
        long sum = 0;
        size_t p = 0;
        while (p <= t.size()) {
            size_t q = t.find('+', p);
            std::string term = t.substr(p, q == std::string::npos ? std::string::npos : q - p);
            long v;
            if (term.rfind("low ", 0) == 0)
                v = symbol(term.substr(4)) & 0xFF;
            else if (term.rfind("high ", 0) == 0)
                v = (symbol(term.substr(5)) >> 8) & 0xFF;
            else
                v = symbol(term);
            sum += v;
            if (q == std::string::npos) break;
            p = q + 1;
        }
        return sum;
    }
    // Address of a memory operand, or -1.
    long address(const std::string& t) const {
        // Text without an opening bracket is no memory operand, and the -1 tells read8 and read16
        // to take it as an immediate value.
        if (t.size() < 2 || t.front() != '(') return -1;
        std::string in = t.substr(1, t.size() - 2);
        // strtol starts right after "ix" and so reads the sign too: "(ix+4)" is 0x8004 and
        // "(ix-2)" is 0x7FFE.
        if (in.rfind("ix", 0) == 0)
            return kIx + (in.size() > 2 ? std::strtol(in.c_str() + 2, nullptr, 0) : 0);
        if (pairHi(in) >= 0) return pair(pairHi(in));
        return expr(in);
    }
    // Tries a register, then memory, then an immediate, which is cut to its low byte: 0x1234 gives
    // 0x34.
    uint8_t read8(const std::string& t) const {
        int i = reg8(t);
        if (i >= 0) return r[i];
        long a = address(t);
        if (a >= 0) return mem[a & 0xFFFF];
        return static_cast<uint8_t>(expr(t));
    }
    // The operand must be a register or a bracketed address, since an immediate has no place to
    // store to.
    void write8(const std::string& t, uint8_t v) {
        int i = reg8(t);
        if (i >= 0)
            r[i] = v;
        else
            mem[address(t) & 0xFFFF] = v;
    }
    uint16_t read16(const std::string& t) const {
        if (pairHi(t) >= 0) return pair(pairHi(t));
        long a = address(t);
        // The low byte comes first in memory, and the second address wraps from 0xFFFF to 0.
        if (a >= 0) return static_cast<uint16_t>(mem[a & 0xFFFF] | mem[(a + 1) & 0xFFFF] << 8);
        return static_cast<uint16_t>(expr(t));
    }
    // Takes the uncut int result, so 255 + 1 = 256 still sets z and 0 - 1 = -1 sets s. Carry is
    // left to the caller because inc and dec must keep it.
    void flags8(int v) {
        z = (v & 0xFF) == 0;
        s = (v & 0x80) != 0;
    }
    // An empty condition counts as true; run relies on this for jumps without one.
    bool cond(const std::string& cc) const {
        if (cc == "z") return z;
        if (cc == "nz") return !z;
        if (cc == "c") return c;
        if (cc == "nc") return !c;
        return true;
    }

    // Runs the written lines up to a return; false when a line is not understood.
    bool run(const std::string& text, std::string& error) {
        std::vector<std::string> lines;
        std::map<std::string, size_t> labels;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            // A label is not stored as a line but maps to the index of the line after it. The key
            // keeps the @ and loses the colon, to match a jump's operand.
            if (!l.empty() && l[0] == '@' && l.back() == ':')
                labels[l.substr(0, l.size() - 1)] = lines.size();
            else
                lines.push_back(l);
        }
        size_t pc = 0;
        // The step limit ends an endless loop. Reaching it, or running off the last line, counts
        // as a normal end.
        for (int steps = 0; steps < 10000 && pc < lines.size(); ++steps) {
            // pc moves on before the instruction runs, so a taken jump simply overwrites it.
            std::string l = lines[pc++];
            bool io = l.rfind("ioi ", 0) == 0;
            if (io) l = l.substr(4);
            size_t sp1 = l.find(' ');
            std::string m = l.substr(0, sp1), a, b;
            if (sp1 != std::string::npos) {
                std::string ops = l.substr(sp1 + 1);
                size_t comma = ops.find(',');
                // Without a comma substr takes the whole operand text and b stays empty, which
                // later branches use to tell one operand from two.
                a = ops.substr(0, comma);
                if (comma != std::string::npos) b = ops.substr(comma + 1);
            }
            auto jumpTo = [&](const std::string& label) {
                auto it = labels.find(label);
                if (it == labels.end()) return false;
                pc = it->second;
                return true;
            };
            if (m == "ret") {
                // A conditional return whose condition fails goes on with the next line.
                if (a.empty() || cond(a)) return true;
            } else if (m == "jp" || m == "jr") {
                std::string cc = b.empty() ? "" : a, target = b.empty() ? a : b;
                // The label is looked up only when the jump is taken, so a missing one is no error
                // on a path not followed.
                if (cond(cc) && !jumpTo(target)) {
                    error = "no label " + target;
                    return false;
                }
            } else if (io && m == "ld") {
                // I/O space: every read gives a new value, writes leave memory alone.
                if (reg8(a) >= 0) r[reg8(a)] = ioCounter++;
            } else if (m == "ld" && pairHi(a) >= 0) {
                // Pair targets must be caught before the general ld, as write8 knows only single
                // registers and memory. "(hl)" with its brackets is not a pair name and goes on to
                // write8.
                setPair(pairHi(a), read16(b));
            } else if (m == "ld") {
                write8(a, read8(b));
            } else if ((m == "inc" || m == "dec") && pairHi(a) >= 0) {
                // The 16-bit forms leave all flags alone, while the 8-bit forms below set z and s.
                setPair(pairHi(a), static_cast<uint16_t>(pair(pairHi(a)) + (m == "inc" ? 1 : -1)));
            } else if (m == "inc" || m == "dec") {
                int v = read8(a) + (m == "inc" ? 1 : -1);
                write8(a, static_cast<uint8_t>(v));
                flags8(v);
            } else if (m == "add" && a == "hl") {
                // The int sum keeps the seventeenth bit: 0xFFFF + 1 is 0x10000, so hl becomes 0
                // and c is set. z and s stay as they were.
                int v = pair(5) + read16(b);
                setPair(5, static_cast<uint16_t>(v));
                c = v > 0xFFFF;
            } else if (m == "and" && a == "hl") {
                uint16_t v = pair(5) & pair(3);
                setPair(5, v);
                z = v == 0;
                s = v & 0x8000;
                c = false;
            } else if (m == "bool") {
                setPair(5, pair(5) ? 1 : 0);
                z = pair(5) == 0;
                s = c = false;
            } else if (m == "add" || m == "sub" || m == "and" || m == "or" || m == "xor" ||
                       m == "cp") {
                // "xor a" has its source in the first operand and "add a,c" in the second; the
                // target is register a either way. The hl forms must therefore be matched further
                // up.
                std::string src = b.empty() ? a : b;
                int x = r[0], y = read8(src), v = 0;
                if (m == "add") {
                    v = x + y;
                    c = v > 0xFF;
                } else if (m == "sub" || m == "cp") {
                    v = x - y;
                    // A borrow shows as a negative int: 3 - 5 = -2 sets c, and a becomes 0xFE.
                    c = v < 0;
                } else {
                    v = m == "and" ? (x & y) : m == "or" ? (x | y) : (x ^ y);
                    c = false;
                }
                flags8(v);
                // cp sets the flags like sub but keeps a.
                if (m != "cp") r[0] = static_cast<uint8_t>(v);
            } else if (m == "ex") {
                uint16_t t = pair(3);
                setPair(3, pair(5));
                setPair(5, t);
            } else if (m == "push") {
                // af is packed with a in the high byte, z in bit 6 and c in bit 0. s is not saved,
                // so a later pop of af leaves it alone.
                uint16_t v = a == "af" ? static_cast<uint16_t>(r[0] << 8 | z << 6 | c) : read16(a);
                // sp moves first and the low byte goes to the lower address; pop must read in the
                // same order.
                sp -= 2;
                mem[sp] = static_cast<uint8_t>(v);
                mem[sp + 1] = static_cast<uint8_t>(v >> 8);
            } else if (m == "pop") {
                uint16_t v = static_cast<uint16_t>(mem[sp] | mem[sp + 1] << 8);
                sp += 2;
                if (a == "af") {
                    r[0] = v >> 8;
                    z = v & 0x40;
                    c = v & 1;
                } else
                    setPair(pairHi(a), v);
            } else if (m == "set" || m == "res") {
                int bit = std::atoi(a.c_str());
                uint8_t v = read8(b);
                // "set 3" turns 0x01 into 0x09 and "res 3" turns 0xFF into 0xF7, with no change to
                // the flags.
                write8(b, static_cast<uint8_t>(m == "set" ? v | (1 << bit) : v & ~(1 << bit)));
            } else if (m == "nop") {
            } else {
                // An unknown instruction fails the test instead of being skipped, so new output
                // forms of the optimiser must be taught to run first.
                error = "cannot run: " + l;
                return false;
            }
        }
        return true;
    }
};

// Code shaped like what the code generator writes, with the runs the patterns look for.
std::string randomFunction(std::mt19937& rng) {
    // One entry may hold several lines. The labels 97 to 99 used here stay clear of the ones
    // counted up from 1 below, which cannot pass 17.
    static const char* const chunks[] = {
        "ld a,5 #2",
        "ld a,6 #2",
        "ld b,a",
        "ld c,5 #2",
        "ld a,(ix+2) #3",
        "ld (ix+3),a #3",
        "ld e,(ix+2) #3",
        "ld d,0 #2",
        "inc a",
        "dec b",
        "or a,a",
        "xor a",
        "cp 3 #2",
        "add a,c",
        "ld hl,0x1234 #3",
        "ld de,4 #3",
        "add hl,de",
        "ex de,hl",
        "ld (_x),a #3",
        "ld a,(_x) #3",
        "push hl",
        "pop hl",
        "push bc\nld b,7 #2\npop bc",
        "bool hl",
        "ld a,5 #2\nld hl,_y #3\nld (hl),a",
        "ld l,5 #2\nld hl,_y #3\nld (hl),l",
        "ld a,7 #2\nld l,(ix+2) #3\nld h,0 #2\nld (hl),a",
        "ld h,7 #2\nld l,2 #2\nld h,0x81 #2\nld (hl),h",
        "ld l,(ix+4) #3\nld h,(ix+5) #3\ninc hl\nld (ix+4),l #3\nld (ix+5),h #3",
        "ld a,(ix+3) #3\ninc a\nld (ix+3),a #3",
        "ld b,(hl)\ninc b\nld (hl),b",
        "ex de,hl\nex de,hl",
        "ld hl,0x2345 #3\nld c,l\nld b,h",
        "ld a,9 #2\nld (ix+4),a #3",
        "ld de,_x #3\nadd hl,de\nld de,4 #3\nadd hl,de",
        "and a,0x0f #2\nor a,a",
        "ld c,(ix+2) #3\nadd a,c",
        "ld e,0x10 #2\nsub a,e",
        "ld a,c\nadd a,a",
        "ld a,(ix+2) #3\nor a,0x08 #2\nld (ix+2),a #3",
        "ld a,(ix+2) #3\nand a,0xf7 #2\nld (ix+2),a #3",
        "ld a,(_x) #3\nor a,0x01 #2\nld (_x),a #3",
        "ld a,(_y) #3\nand a,0xfe #2\nld (_y),a #3",
        "inc hl\nld de,4 #3\nadd hl,de",
        "ld a,l\nbool hl\nld l,a",
        "and hl,de\nbool hl",
        "ex de,hl\nld hl,(_x) #3\nex de,hl",
        "ld bc,0x1205 #3\npush bc\npop bc\nld bc,0x1206 #3",
        "ld a,b\nld b,a",
        "or a,0 #2",
        "ld hl,0 #3\nbool hl",
        "ld a,1 #2\nld b,2 #2\njp @99",
        "ld c,1 #2\nld a,1 #2\nld b,2 #2\njp @99",
        "ioi ld a,(0x30) #4",
        "ld a,b\nioi ld a,(0x30) #4\nld (ix+2),a #3\nld a,b",
        "ioi ld (0x31),a #4",
        "jp @98\n@98:",
        "jp nz,@97\njp @99\n@97:",
    };
    // The upper bound of the distribution is inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, std::size(chunks) - 1);
    std::ostringstream s;
    // Gives 4 to 17 pieces.
    int n = 4 + static_cast<int>(rng() % 14), label = 1;
    for (int i = 0; i < n; ++i) {
        if (rng() % 6 == 0) {
            static const char* const cc[] = {"z", "nz", "c", "nc"};
            // About one piece in six is jumped over on a random condition, so the optimiser meets
            // values that are set on one path only.
            s << "jp " << cc[rng() % 4] << ",@" << label << "\n"
              << chunks[pick(rng)] << "\n@" << label << ":\n";
            ++label;
        } else {
            s << chunks[pick(rng)] << "\n";
        }
    }
    // Label 99 stands right before the return, so the chunks that jump to it leave the function
    // early.
    s << "@99:\nret\n=complete 99 1\n";
    return s.str();
}

}  // namespace

TEST(OptSimulation, OptimisedCodeComputesTheSame) {
    // The fixed seed makes a failure repeat. An added or removed rng call shifts all later
    // functions and start values.
    std::mt19937 rng(2026);
    for (int round = 0; round < 400; ++round) {
        std::string in = randomFunction(rng);
        // Both texts come out of optimise, with only the second argument different, so run needs
        // to read just one form of output.
        std::string before = optimise(in, 0), after = optimise(in, 0xEFFF);
        for (int start = 0; start < 3; ++start) {
            Machine m0;
            for (auto& v : m0.r) v = static_cast<uint8_t>(rng());
            for (int i = 0; i < 16; ++i) {
                // The random bytes cover ix-8 to ix+7 and 0x100 to 0x10F, which hold the ix
                // offsets and symbols the chunks use. Other memory starts as zero.
                m0.mem[Machine::kIx - 8 + i] = static_cast<uint8_t>(rng());
                m0.mem[0x100 + i] = static_cast<uint8_t>(rng());
            }
            m0.z = rng() & 1;
            m0.c = rng() & 1;
            // The copy must come after the last random value, or the two runs would start apart.
            Machine m1 = m0;
            std::string e0, e1;
            ASSERT_TRUE(m0.run(before, e0)) << e0;
            ASSERT_TRUE(m1.run(after, e1)) << e1 << "\n" << after;
            // Flags are left out, as the optimiser may change what they hold at the return. sp is
            // compared although the stack's content is not.
            bool same = m0.r == m1.r && m0.sp == m1.sp && m0.ioCounter == m1.ioCounter &&
                        std::equal(m0.mem.begin(), m0.mem.begin() + 0xF000, m1.mem.begin());
            ASSERT_TRUE(same) << "input:\n"
                              << in << "---\nbefore:\n"
                              << before << "---\nafter:\n"
                              << after;
        }
    }
}

}  // namespace pelcor::opt::test
