#!/usr/bin/env python3
"""Writes an assembler stream that this assembler, SDCC's Rabbit assembler and GNU as for the
Z180 all accept: no directives and no immediate operands (their syntaxes differ there), only
instructions on registers, memory through HL and labels, relative jumps back to the previous
label and absolute jumps, calls and loads to labels in the first 36 KB or so (the code of a 100k-line
stream passes 64 KB, where 16-bit operands end).

gen_asm.py LINES OUT [SEED]
"""
import random
import sys

BODY = [
    "ld a,b", "ld b,c", "ld c,d", "ld d,e", "ld e,h", "ld h,l", "ld l,a", "ld a,(hl)",
    "ld (hl),a", "ld b,(hl)", "ld (hl),c", "add a,b", "add a,c", "adc a,d", "sub e", "sbc a,h",
    "and l", "xor a", "or b", "cp c", "inc a", "dec b", "inc hl", "dec de", "inc bc", "add hl,de",
    "add hl,bc", "sbc hl,de", "adc hl,bc", "ex de,hl", "push hl", "pop hl", "push de", "pop de",
    "push bc", "pop bc", "rlca", "rrca", "rla", "rra", "scf", "ccf", "cpl", "neg", "ld sp,hl",
    "rl c", "rr d", "sla e", "sra h", "srl l", "bit 3,a", "set 5,b", "res 1,c", "ld a,(de)",
    "ld (bc),a", "ldir", "ret", "ret nz", "ret c",
]


TWO_BYTES = ("rl ", "rr ", "sla", "sra", "srl", "bit", "set", "res", "sbc hl", "adc hl", "neg",
             "ldir")


def size(instruction):
    return 2 if instruction.startswith(TWO_BYTES) else 1


def main(argv):
    lines_wanted, out = int(argv[1]), argv[2]
    rng = random.Random(int(argv[3]) if len(argv) > 3 else 1)
    lines = ["; generated"]
    labels = 0
    address = 0
    low_labels = 0  # labels below about 36 KB
    while len(lines) < lines_wanted:
        name = "L%d" % labels
        lines.append("%s:" % name)
        if address < 0x9000:
            low_labels = labels + 1
        for _ in range(rng.randint(8, 16)):
            instruction = rng.choice(BODY)
            lines.append("\t" + instruction)
            address += size(instruction)
        k = rng.randint(0, 5)
        if k == 0:
            lines.append("\tjr nz,%s" % name)
            address += 2
        elif k == 1:
            lines.append("\tdjnz %s" % name)
            address += 2
        elif labels:
            target = "L%d" % rng.randrange(low_labels)
            address += 3
            op = rng.choice(["jp ", "call ", "jp z,", "jp nc,"])
            lines.append("\t%s%s" % (op, target) if k < 4 else "\tld hl,(%s)" % target)
        labels += 1
        if labels % 3 == 0 and labels <= low_labels:
            lines.append("\tld (%s),hl" % name)
            lines.append("\tld a,(%s)" % name)
            address += 6
    with open(out, "w") as f:
        f.write("\n".join(lines[:lines_wanted]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
