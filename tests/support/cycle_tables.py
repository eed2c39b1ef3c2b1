#!/usr/bin/env python3
"""Writes the clock-cycle tables of isa/ and their test fixtures from the reference tables.

The reference folder holds one tab-separated table per family (rabbit2000.tsv, rabbit4000.tsv,
z80.tsv, z180.tsv), one operand form a line, with the counts of several sources. The count a
table of isa/ takes:
  Rabbit 2000/3000A and 4000: the maker's manual; a form that only one emulator timed
    ("ticks only") takes that emulator's count as a lead, marked unconfirmed.
  Z80 and Z180: the consensus, the count two sources share; no consensus: no count (0).
A conditional form whose source gives no separate not-taken count costs the same either way.

Usage: cycle_tables.py <reference cycles folder> [source folder]
Writes isa/{rabbit,rabbit4k,z80,z180}_cycles.def and tests/fixtures/reference/cycles/*.tsv.
"""
import csv
import os
import re
import sys

FAMILIES = [
    # table, .def, forms .def, trusted column prefix, lead column prefix, fixture columns
    ('rabbit2000.tsv', 'rabbit_cycles.def', 'rabbit_forms.def', 'manual', 'ticks'),
    ('rabbit4000.tsv', 'rabbit4k_cycles.def', 'rabbit4k_forms.def', 'manual', None),
    ('z80.tsv', 'z80_cycles.def', 'z80_forms.def', 'consensus', None),
    ('z180.tsv', 'z180_cycles.def', 'z80_forms.def', 'consensus', None),
]
LEAD = 'ticks only'


def read(path):
    with open(path, newline='') as f:
        return list(csv.DictReader(f, delimiter='\t'))


def counts(row, prefix):
    per = row.get(prefix + '_per_iteration', row.get(prefix + '_per_extra_iteration', ''))
    return row[prefix + '_cycles'], row[prefix + '_not_taken'], per


def conditional(form):
    mnemonic, first, _ = form.split('|')
    return (first in ('cc', 'jc', 'zcc') or mnemonic in ('DJNZ', 'DWJNZ') or
            first in ('GT', 'GTU', 'LT', 'V', 'NZ', 'Z', 'NC', 'C'))


def choose(row, trusted, lead):
    """(count, not taken, per iteration, source) of a row; count 0 when it has none."""
    source = trusted
    c, nt, per = counts(row, trusted)
    if not c and lead and row['agreement'] == LEAD:
        c, nt, per = counts(row, lead)
        source = 'lead'
    if not c:
        return 0, 0, 0, 'none'
    c = int(c)
    nt = int(nt) if nt else (c if conditional(row['form']) else 0)
    return c, nt, int(per) if per else 0, source


def form_keys(path):
    text = open(path).read()
    body = '\n'.join(l for l in text.split('\n') if not l.lstrip().startswith('//'))
    return ['|'.join(f.split('|')[:3]) for f in re.findall(r'"([^"]+)"', body)]


HEADER = {
    'rabbit_cycles.def': 'the Rabbit 2000/3000A operand forms (rabbit_forms.def)',
    'rabbit4k_cycles.def': 'the Rabbit 4000 operand forms of rabbit4k_forms.def that have a count',
    'z80_cycles.def': 'the Z80 operand forms (z80_forms.def; the Z180-only forms have none)',
    'z180_cycles.def': 'the Z180 operand forms (z80_forms.def)',
}


def write_def(path, name, rows):
    out = ['// Clock cycles of ' + HEADER[name] + ', keyed by mnemonic and operand',
           '// patterns: the count (a conditional form\'s when its condition holds, a repeating block',
           '// form\'s for one iteration), the count when the condition fails, and what each further',
           '// iteration adds. 0: no count known. Written by tests/support/cycle_tables.py from the',
           '// makers\' manuals and independent emulators; "lead" marks a count that a single emulator',
           '// gave and no manual confirms.',
           '// Included where an array of {key, count, not taken, per iteration} is wanted.']
    for key, (c, nt, per, source) in rows:
        entry = '    {"%s", %d, %d, %d},' % (key.replace('\\', '\\\\'), c, nt, per)
        out.append(entry + ('  // lead' if source == 'lead' else ''))
    open(path, 'w').write('\n'.join(out) + '\n')


def main():
    reference = sys.argv[1]
    source = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    fixtures = os.path.join(source, 'tests', 'fixtures', 'reference', 'cycles')
    os.makedirs(fixtures, exist_ok=True)
    for table, def_name, forms_def, trusted, lead in FAMILIES:
        rows = read(os.path.join(reference, table))
        by_key = {r['form']: r for r in rows}
        keys = form_keys(os.path.join(source, 'isa', forms_def))
        if table == 'z80.tsv':
            keys = [k for k in keys if k in by_key]
        chosen = []
        for k in keys:
            if k not in by_key:
                sys.exit('%s: no row for form %s' % (table, k))
            c = choose(by_key[k], trusted, lead)
            if def_name != 'rabbit4k_cycles.def' or c[0]:
                chosen.append((k, c))
        write_def(os.path.join(source, 'isa', def_name), def_name, chosen)
        # The fixture keeps the facts the tests check: the chosen source's columns, the lead's,
        # and the agreement.
        columns = ['form'] + [c for c in rows[0].keys()
                              if c.startswith(trusted + '_') and not c.endswith(('_where', '_instruction', '_breakdown'))]
        if lead:
            columns += [c for c in rows[0].keys() if c.startswith(lead + '_') and c != lead + '_note']
        columns.append('agreement')
        with open(os.path.join(fixtures, table), 'w', newline='') as f:
            w = csv.writer(f, delimiter='\t', lineterminator='\n')
            w.writerow(columns)
            for r in rows:
                w.writerow([r[c] for c in columns])
        kinds = {}
        for _, c in chosen:
            kinds[c[3]] = kinds.get(c[3], 0) + 1
        print('%s: %d forms, %s' % (def_name, len(chosen), kinds))


if __name__ == '__main__':
    main()
