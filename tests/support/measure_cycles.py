#!/usr/bin/env python3
"""Measures the clock cycles of every operand form of the assembler's opcode table.

Each form is assembled once with DunmarkRabbit (one instance line per form), and its bytes are
run in the ucsim Z80-family simulator (sz80): a short set-up loads BC and AF from memory, then
the form's instruction is stepped and the simulator's tick count for that step is read.
Conditional forms (cc, JR conditions, DJNZ) are run twice, with the condition met and not met.

A count is accepted only when the simulator times the family itself: a count of 1 means the
simulator has no timing for the opcode, and a count equal to the plain Z80 type's for the same
bytes is the Z80's timing, not the family's. Rejected counts are written as 0 with the reason.

Usage: measure_cycles.py <source folder> <DunmarkRabbit> [output file]
Writes the table (default: <source folder>/isa/rabbit_cycles.def) and prints a summary.
"""
import os
import re
import subprocess
import sys
import tempfile

INSTANCE = {
    'r': 'b', 'rr': 'bc', 'qq': 'bc', '(nn)': '(8010h)', '(ix+d)': '(ix+2)', '(iy+d)': '(iy+2)',
    '(hl+d)': '(hl+2)', '(sp+n)': '(sp+2)', 'n': '12h', 'nn': '1234h', 'e': '$', 'b': '3',
    'rst': '28h', 'ipn': '1', 'x': '5', 'p': '12345h', 'cc': 'z', 'jc': 'z',
}
SETUP = [0x31, 0x00, 0x80, 0xC1, 0xF1]  # LD SP,8000h; POP BC; POP AF
SETUP_STEPS = 3
TYPES = ['R2K', 'R3KA', 'Z180', 'Z80']


def read_forms(source):
    text = open(os.path.join(source, 'isa', 'rabbit_forms.def')).read()
    body = '\n'.join(l for l in text.split('\n') if not l.startswith('//'))
    return re.findall(r'"([^"]+)"', body)


def instance(form):
    mnem, a, b = form.split('|')[:3]
    ops = [INSTANCE.get(o.rstrip('?'), o.rstrip('?')) for o in (a, b) if o]
    return '\t' + mnem.lower() + ('\t' + ','.join(ops) if ops else '')


def conditional(form):
    f = form.split('|')
    return f[1] in ('cc', 'jc') or f[0] == 'DJNZ'


def assemble(assembler, forms):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, 'forms.asm')
        with open(src, 'w') as out:
            out.write('\taseg\n\torg 0\n')
            for f in forms:
                out.write('\torg 0\n' + instance(f) + '\n')
        subprocess.run([assembler, '-L', '-MB', '-C3000A', src], cwd=d, capture_output=True)
        lines = open(os.path.join(d, 'forms.lst'), encoding='latin-1').read().split('\n')
    result = []
    for line in lines:
        m = re.match(r'\s*(\d+) (\S{4})', line)
        if not m or int(m.group(1)) < 4 or int(m.group(1)) % 2:
            continue
        prefix = line.split('\t')[0]
        result.append([int(t, 16) for t in prefix.split()[2:] if re.fullmatch(r'[0-9A-F]{2}', t)])
    if len(result) != len(forms):
        sys.exit('assembled %d of %d forms' % (len(result), len(forms)))
    return result


def measure(cpu, runs):
    """runs: list of (code bytes, B, F); returns the ticks of the measured step of each run."""
    script = []
    for code, b, f in runs:
        script.append('reset')
        script.append('set mem rom 0 ' + ' '.join('0x%02x' % x for x in SETUP + code + [0] * 4))
        script.append('set mem rom 0x8000 0x00 0x%02x 0x%02x 0x00' % (b, f))
        script.append('pc 0')
        script += ['step'] * SETUP_STEPS + ['state', 'step', 'state']
    script.append('quit')
    out = subprocess.run(['sz80', '-t', cpu, '-b'], input='\n'.join(script) + '\n', capture_output=True,
                         text=True, errors='replace').stdout
    # The clock count of the state reports around the measured step; a measured step that stops
    # without stepping (an invalid instruction, a breakpoint) means the simulator does not run it.
    clocks = [int(c) for c in re.findall(r'Total time since last reset=[^(]*\((\d+) clks\)', out)]
    stops = re.findall(r'Stop at [^\n]*', out)
    if len(clocks) != 2 * len(runs) or len(stops) != len(runs) * (SETUP_STEPS + 1):
        sys.exit('%s: %d state and %d stop reports for %d runs' % (cpu, len(clocks), len(stops), len(runs)))
    ticks = []
    for n in range(len(runs)):
        stop = stops[n * (SETUP_STEPS + 1) + SETUP_STEPS]
        ran = not re.search(r'Invalid instruction|Breakpoint', stop)
        ticks.append(clocks[2 * n + 1] - clocks[2 * n] if ran else 0)
    return ticks


def main():
    source, assembler = sys.argv[1], os.path.abspath(sys.argv[2])
    output = sys.argv[3] if len(sys.argv) > 3 else os.path.join(source, 'isa', 'rabbit_cycles.def')
    forms = read_forms(source)
    codes = assemble(assembler, forms)
    runs = []  # (form index, met, code, B, F)
    for i, (form, code) in enumerate(zip(forms, codes)):
        if conditional(form):
            djnz = form.startswith('DJNZ')
            runs.append((i, True, code, 2 if djnz else 0, 0x00 if djnz else 0xFF))
            runs.append((i, False, code, 1 if djnz else 0, 0x00))
        else:
            runs.append((i, True, code, 0, 0x00))
    ticks = {t: measure(t, [(c, b, f) for _, _, c, b, f in runs]) for t in TYPES}

    rows = {}
    for n, (i, met, _, _, _) in enumerate(runs):
        family = forms[i].split('|')[3]
        rows.setdefault(i, []).append((met, ticks[family][n], ticks['Z80'][n], ticks['R3KA'][n], family))
    table, accepted, untimed, z80like, disagree = [], 0, 0, 0, []
    for i, form in enumerate(forms):
        key = '|'.join(form.split('|')[:3])
        counts, notes = [], []
        for met, fam, z80, r3ka, family in rows[i]:
            if family == 'R2K' and r3ka != fam:
                disagree.append(key)
            if fam == 0:
                counts.append(0)
                notes.append('%s does not run it' % family)
                untimed += 1
            elif fam == 1:
                counts.append(0)
                notes.append('%s untimed' % family)
                untimed += 1
            elif fam == z80:
                counts.append(0)
                notes.append('%s %d = Z80 %d' % (family, fam, z80))
                z80like += 1
            else:
                counts.append(fam)
                accepted += 1
        bytes_text = ' '.join('%02X' % b for b in codes[i])
        count = counts[0]
        second = counts[1] if len(counts) > 1 else 0
        note = '; '.join(notes) if notes else 'measured'
        table.append('    {"%s", %d, %d},%s// %s: %s' % (key, count, second, ' ' * max(1, 26 - len(key) - len(str(count)) - len(str(second))), bytes_text, note))
    with open(output, 'w') as out:
        out.write('// Clock cycles of the Rabbit operand forms, keyed by mnemonic and operand patterns: the count, and for\n'
                  '// conditional forms a second count (condition met, then not met). 0: no count known.\n'
                  '// Generated by tests/support/measure_cycles.py with the sz80 simulator; each comment keeps the\n'
                  '// form\'s bytes and the simulator\'s answer when it was not taken: "untimed" (one tick for\n'
                  '// an opcode it does not time), "does not run it", or "R2K n = Z80 n" (the plain Z80\'s count).\n'
                  '// Included where an array of {key, count, second} is wanted.\n')
        out.write('\n'.join(table) + '\n')
    print('%d forms, %d runs: %d counts taken, %d untimed, %d the Z80 timing' % (len(forms), len(runs), accepted, untimed, z80like))
    cond = [r for i in rows for r in rows[i] if conditional(forms[i])]
    print('branch distinction (Z80 type, met/not met): ' + ', '.join(
        '%s %d/%d' % ('|'.join(forms[i].split('|')[:3]), rows[i][0][2], rows[i][1][2]) for i in rows if conditional(forms[i])))
    own = sum(1 for n in range(len(runs)) if ticks['Z180'][n] > 1 and ticks['Z180'][n] != ticks['Z80'][n])
    print('Z180 type: %d of %d runs timed apart from the Z80 type' % (own, len(runs)))
    if disagree:
        print('R2K and R3KA differ on: ' + ', '.join(sorted(set(disagree))))


if __name__ == '__main__':
    main()
