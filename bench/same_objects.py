#!/usr/bin/env python3
"""Checks that two builds of the assembler write the same files.

same_objects.py OLD_BIN NEW_BIN [WORK]

Assembles the compiler's text of the corpus (tests/fixtures/programs, compiled by NEW_BIN's
compiler), the assembler sources of the fixtures and samples, the start-up code and generated
streams of 10k and 100k lines with the assembler of each program folder, under several option
sets (listing, cross reference, source debugging, two passes), in the same folder one after the
other, and compares every file written and the console text byte for byte (but the elapsed time,
the memory figures and the program's own path). Used to show that a change which should only make
the assembler faster leaves its output alone.
"""
import filecmp
import glob
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
OPTION_SETS = [[], ["-L"], ["-X", "-L"], ["-S"], ["-L", "-2"]]
VARYING = ("Elapsed time", "LPS:", "Mem used")


def sources(new_bin, work):
    folder = os.path.join(work, "sources")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    corpus = os.path.join(TOP, "tests", "fixtures", "programs")
    for f in glob.glob(os.path.join(corpus, "*.[ch]")):
        shutil.copy(f, folder)
    for f in sorted(glob.glob(os.path.join(folder, "*.c"))):
        subprocess.run([os.path.join(new_bin, "PelcorRabbit"), os.path.basename(f), "-Q", "-Y"],
                       cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for pattern in ("tests/fixtures/**/*.asm", "samples/**/*.asm"):
        for f in glob.glob(os.path.join(TOP, pattern), recursive=True):
            shutil.copy(f, folder)
    shutil.copy(os.path.join(new_bin, "CStart", "CStart.asm"), folder)
    for lines in (10000, 100000):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_asm.py"), str(lines),
                        os.path.join(folder, "s%dk.s" % (lines // 1000))], check=True)
    return sorted(f for f in os.listdir(folder) if f.endswith((".asm", ".s")))


def assemble(bin_folder, source, options, folder, keep):
    """Assembles one source alone in `folder` and moves everything it wrote to `keep`."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy2(source, folder)
    program = os.path.join(bin_folder, "DunmarkRabbit")
    out = subprocess.run([program] + options + [os.path.basename(source)], cwd=folder,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL).stdout.decode("latin-1")
    kept = [line for line in out.splitlines()
            if program not in line and not any(v in line for v in VARYING)]
    with open(os.path.join(folder, "console.txt"), "w") as f:
        f.write("\n".join(kept))
    shutil.rmtree(keep, ignore_errors=True)
    shutil.move(folder, keep)


# A listing's page heading has the time of the run, to the minute.
STAMP = re.compile(rb"\w{3} \w{3} \d+, \d{4}; +\d+:\d{2}[ap]m")


def same_file(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        x, y = f.read(), g.read()
    if a.endswith((".lst", ".xrf")):
        x, y = STAMP.sub(b"", x), STAMP.sub(b"", y)
    return x == y


def same_tree(a, b):
    c = filecmp.dircmp(a, b)
    if c.left_only or c.right_only:
        return False
    return all(same_file(os.path.join(a, n), os.path.join(b, n)) for n in c.common_files)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    old_bin, new_bin = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    work = argv[3] if len(argv) > 3 else "/tmp/orvane-same-objects"
    names = sources(new_bin, work)
    src = os.path.join(work, "sources")
    run, old, new = (os.path.join(work, n) for n in ("run", "old", "new"))
    differ = []
    for options in OPTION_SETS:
        for name in names:
            assemble(old_bin, os.path.join(src, name), options, run, old)
            assemble(new_bin, os.path.join(src, name), options, run, new)
            if not same_tree(old, new):
                differ.append("%s %s" % (" ".join(options), name))
    for d in differ:
        print("differs:", d)
    print("%d of %d assemblies differ" % (len(differ), len(names) * len(OPTION_SETS)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
