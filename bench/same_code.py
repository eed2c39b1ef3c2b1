#!/usr/bin/env python3
"""Checks that two builds of the compiler write the same assembler text.

same_code.py OLD_BIN NEW_BIN [WORK]

Compiles the corpus (tests/fixtures/programs) and generated sources with the compiler of each
program folder under several option sets and compares the .asm files byte for byte. Used to show
that a change which should only make the compiler faster leaves its output alone.
"""
import filecmp
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "tests", "fixtures", "programs")
OPTION_SETS = [[], ["-OS"], ["-OZ"], ["-OP"], ["-OF", "-OX"], ["-O("], ["-OA"], ["-O0"],
               ["-O3"], ["-OR-", "-OP-"], ["-OT-"]]


def compile_all(bin_folder, folder, sources, options):
    outputs = {}
    for src in sources:
        stem = os.path.splitext(src)[0]
        asm = os.path.join(folder, stem + ".asm")
        if os.path.exists(asm):
            os.remove(asm)
        subprocess.run([os.path.join(bin_folder, "PelcorRabbit"), src, "-Q", "-Y"] + options,
                       cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        keep = os.path.join(folder, "%s.%s.asm" % (stem, os.path.basename(bin_folder.rstrip("/"))))
        if os.path.exists(asm):
            shutil.move(asm, keep)
        outputs[src] = keep
    return outputs


def main(argv):
    old_bin, new_bin = argv[1], argv[2]
    work = argv[3] if len(argv) > 3 else "/tmp/orvane-same-code"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    sources = []
    for name in sorted(os.listdir(CORPUS)):
        if name.endswith(".c") or name.endswith(".h"):
            shutil.copy(os.path.join(CORPUS, name), work)
            if name.endswith(".c"):
                sources.append(name)
    gen = os.path.join(HERE, "gen_c.py")
    for lines, seed in ((1000, 1), (10000, 2), (3000, 7)):
        name = "gen%d_%d.c" % (lines, seed)
        subprocess.run([sys.executable, gen, str(lines), os.path.join(work, name), str(seed)],
                       check=True)
        sources.append(name)
    for lines, seed in ((2000, 1), (10000, 3)):
        name = "switch%d_%d.c" % (lines, seed)
        subprocess.run([sys.executable, gen, "--switch", str(lines), os.path.join(work, name),
                        str(seed)], check=True)
        sources.append(name)
    differ = 0
    compared = 0
    for options in OPTION_SETS:
        # Both compilers run in one folder so that paths in the debug records agree.
        old = compile_all(os.path.abspath(old_bin), work, sources, options)
        old_named = {}
        for src, path in old.items():
            moved = path + ".old"
            if os.path.exists(path):
                shutil.move(path, moved)
            old_named[src] = moved
        new = compile_all(os.path.abspath(new_bin), work, sources, options)
        for src in sources:
            a, b = old_named[src], new[src]
            compared += 1
            if os.path.exists(a) != os.path.exists(b) or (
                    os.path.exists(a) and not filecmp.cmp(a, b, shallow=False)):
                differ += 1
                print("differs: %s %s" % (src, " ".join(options)))
    print("%d compared, %d differ" % (compared, differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
