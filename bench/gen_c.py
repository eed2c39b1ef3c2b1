#!/usr/bin/env python3
"""Writes C89 sources that both compilers of the benchmark accept.

gen_c.py LINES OUT.c [SEED]      one file of about LINES lines
gen_c.py --project N DIR [SEED] [LINES]
                                 N files of about LINES lines each (default 50), each calling
                                 into the one before; the last holds main
gen_c.py --switch LINES OUT.c [SEED]
                                 one file of about LINES lines in functions of about 100 lines,
                                 each a loop around a large switch over nested structures
"""
import random
import sys


def function(rng, name, callees, statements=(6, 10)):
    """One function of about 30 lines: char, int and long arithmetic, loops, arrays, calls."""
    lines = []
    kind = rng.choice(["int", "unsigned", "char", "long"])
    lines.append("/* %s: a generated function */" % name)
    lines.append("%s %s(int a, int b)" % (kind, name))
    lines.append("{")
    lines.append("    int i = b & 7;")
    lines.append("    int x = a;")
    lines.append("    unsigned char c = (unsigned char)b;")
    lines.append("    long l = (long)a * %d;" % rng.randint(2, 300))
    for _ in range(rng.randint(*statements)):
        # Most statements are short straight-line int arithmetic (no labels, little code) and
        # half carry a comment: a 100k-line file stays inside the 41142 symbols and the 1 MB of
        # code of one assembly, so its figures are of a whole compile and assembly.
        k = rng.randint(0, 19)
        v = rng.randint(1, 99)
        if rng.randint(0, 1) == 0:
            lines.append("    /* step %d */" % v)
        if k == 0:
            lines.append("    for (i = 0; i < %d; i++) {" % rng.randint(2, 20))
            lines.append("        x += g_table[i & 15] ^ %d;" % v)
            lines.append("        c = (unsigned char)(c + %d);" % v)
            lines.append("    }")
        elif k == 1:
            lines.append("    if (x > %d && c != %d) {" % (v, v % 7))
            lines.append("        x = x - b * %d;" % (v % 9 + 1))
            lines.append("    } else {")
            lines.append("        x = (x << 2) + %d;" % (v % 4))
            lines.append("    }")
        elif k == 2:
            lines.append("    l = l + (long)x * %dL - (l >> 3);" % v)
        elif k == 3:
            lines.append("    c = (unsigned char)((c << 1) ^ (c >> 3) ^ %d);" % v)
            lines.append("    g_bytes[c & 31] = c;")
        elif k == 4:
            lines.append("    while (x > %d) {" % (v * 10))
            lines.append("        x = x / 2 - %d;" % (v % 5))
            lines.append("    }")
        elif k == 5 and callees:
            lines.append("    x += (int)%s(x, %d);" % (rng.choice(callees), v))
        elif k == 6:
            lines.append("    switch (x & 3) {")
            lines.append("    case 0: x += %d; break;" % v)
            lines.append("    case 1: x -= %d; break;" % v)
            lines.append("    case 2: x ^= %d; break;" % v)
            lines.append("    default: x = -x; break;")
            lines.append("    }")
        elif k == 7:
            lines.append("    g_point.x = g_point.y + x;")
            lines.append("    g_point.y = (int)(l & 0x7fff) - %d;" % v)
        elif k % 4 == 0:
            lines.append("    x += %d;" % v)
        elif k % 4 == 1:
            lines.append("    c = (unsigned char)(c ^ %d);" % v)
        elif k % 4 == 2:
            lines.append("    g_table[%d] = x;" % (v % 16))
        else:
            lines.append("    x = x - b;")
    lines.append("    return (%s)(x + c + (int)l + i);" % kind)
    lines.append("}")
    lines.append("")
    return kind, lines


HEADER = [
    "struct point { int x; int y; };",
]


def globals_block(static):
    q = "static " if static else ""
    init = " = { 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597 }"
    return [
        "%sint g_table[16]%s;" % (q, init),
        "%sunsigned char g_bytes[32];" % q,
        "%sstruct point g_point;" % q,
        "",
    ]


def one_file(rng, lines_wanted, prefix, extern_names=None, static_globals=False):
    """Functions of this file call the newest ones before them and those in extern_names, which
    another file defines: (kind, name) pairs."""
    out = list(HEADER) + globals_block(static_globals)
    names = []
    for kind, name in extern_names or []:
        out.append("%s %s(int a, int b);" % (kind, name))
        names.append(name)
    kinds = []
    body = []
    n = 0
    while len(out) + len(body) < lines_wanted:
        name = "%s_f%d" % (prefix, n)
        kind, f = function(rng, name, names[-8:], (1, 2) if lines_wanted < 20 else (6, 10))
        body.append("%s %s(int a, int b);" % (kind, name))
        body += f
        names.append(name)
        kinds.append((kind, name))
        n += 1
    return out + body, kinds


SWITCH_HEADER = [
    "struct vec { int x; int y; };",
    "struct part { unsigned char kind; unsigned char flags; int count; struct vec pos;",
    "              struct vec vel; };",
    "struct unit { struct part parts[4]; struct vec origin; long ticks; int state; };",
    "struct unit g_units[4];",
    "",
]

# The cases' bodies, two or three lines each; {v} is a small constant and {w} a member of
# struct vec. They read and write members of structures inside structures through the loop's
# pointers.
SWITCH_CASES = [
    ["p->pos.{w} += p->vel.{w} + {v};"],
    ["u->origin.{w} = p->pos.{w} - {v};", "p->count++;"],
    ["if (p->flags & {v}) acc += p->count;"],
    ["u->ticks += (long)p->pos.{w} * {v};"],
    ["p->vel.{w} = -p->vel.{w};", "p->flags ^= {v};"],
    ["acc += u->parts[{v} & 3].pos.{w};"],
    ["p->pos.{w} = u->origin.{w} >> 1;"],
    ["acc -= p->count ^ {v};"],
    ["u->state = acc + {v};"],
    ["p->count = (int)(u->ticks & {v});"],
]


def switch_function(rng, name, callee, far):
    """One function of about 100 lines: a loop around a switch of 24 cases, each a few lines
    on nested structures."""
    lines = [
        "/* %s: a generated state machine */" % name,
        "%sint %s(struct unit *u, int n)" % ("far " if far else "", name),
        "{",
        "    int i;",
        "    int acc = %d;" % rng.randint(0, 99),
        "    struct part *p;",
        "    for (i = 0; i < n; i++) {",
        "        p = &u->parts[i & 3];",
        "        switch (p->kind) {",
    ]
    for case in range(24):
        lines.append("        case %d:" % case)
        for text in rng.choice(SWITCH_CASES):
            lines.append("            " + text.format(v=rng.randint(1, 99),
                                                      w=rng.choice("xy")))
        lines.append("            break;")
    lines += [
        "        default:",
        "            acc ^= u->state;",
        "            break;",
        "        }",
        "        p->kind = (unsigned char)((p->kind + %d) & 31);" % rng.randint(1, 7),
        "    }",
    ]
    if callee:
        lines.append("    acc += %s(u + 1, n - 1);" % callee)
    lines += ["    return acc;", "}", ""]
    return lines


def switch_file(rng, lines_wanted):
    """Every other function is far: 100k lines hold about 1.1 MB of code, more than one segment
    of an assembly takes, and CODE and FARCODE then hold about half each."""
    out = list(SWITCH_HEADER)
    name = None
    n = 0
    while len(out) < lines_wanted:
        callee = name if n % 4 else None
        name = "s%d" % n
        out += switch_function(rng, name, callee, n % 2 == 1)
        n += 1
    out += ["int main(void)", "{", "    return %s(g_units, 3);" % name, "}"]
    return out


def main(argv):
    if len(argv) >= 3 and argv[1] == "--switch":
        lines_wanted, out = int(argv[2]), argv[3]
        rng = random.Random(int(argv[4]) if len(argv) > 4 else 1)
        with open(out, "w") as f:
            f.write("\n".join(switch_file(rng, lines_wanted)) + "\n")
        return 0
    if len(argv) >= 3 and argv[1] == "--project":
        count, folder = int(argv[2]), argv[3]
        rng = random.Random(int(argv[4]) if len(argv) > 4 else 1)
        per_file = int(argv[5]) if len(argv) > 5 else 50
        import os
        os.makedirs(folder, exist_ok=True)
        files = []
        previous = []
        for k in range(count):
            text, defined = one_file(rng, per_file, "m%d" % k, previous[-2:],
                                     static_globals=True)
            previous = defined
            if k == count - 1:
                text += ["int main(void)", "{", "    return (int)%s(1, 2);" % defined[-1][1], "}"]
            path = os.path.join(folder, "m%03d.c" % k)
            with open(path, "w") as f:
                f.write("\n".join(text) + "\n")
            files.append(path)
        return 0
    lines_wanted, out = int(argv[1]), argv[2]
    rng = random.Random(int(argv[3]) if len(argv) > 3 else 1)
    text, defined = one_file(rng, lines_wanted, "f")
    text.append("int main(void)")
    text.append("{")
    text.append("    return (int)%s(1, 2);" % defined[-1][1])
    text.append("}")
    with open(out, "w") as f:
        f.write("\n".join(text) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
