#!/usr/bin/env python3
"""Vantry on cross-reference files of 100k symbols: wall time, CPU time and peak memory.

Writes 50 modules of 2000 symbols each (the format's limit is 2046 a module), every symbol
defined once and referenced four times, 100 of them public in each module (5000 globals, within
the global table), and reports them with all sections on.

    bench/vantry_bench.py --bin build/bin [--modules 50] [--symbols 2000] [--runs 3]
"""
import argparse, os, resource, struct, subprocess, tempfile, time


def name(text):
    data = text.encode() + b"\0"
    return bytes([len(data)]) + data


def module(index, symbols, public):
    out = bytearray(struct.pack("<HHH", 0, symbols, 0))
    out += struct.pack("<BBHH", 0, 0, 0xFFFF, 0) + name(f"/src/mod{index:03}.asm")
    out += struct.pack("<BBHH", 0, 1, 0xFFFF, 0) + name("/src/common.inc")
    for s in range(symbols):
        attr = 0x80 if s < public else 0
        sym = f"pub{index:03}_{s:04}" if s < public else f"loc_{s:05}"
        out += struct.pack("<BBHH", attr, 0x80, 0x8000 | s, s + 1) + name(sym)
    for r in range(4):
        for s in range(symbols):
            out += struct.pack("<BBHH", 0x80 if s < public else 0, r & 1, s, symbols + r * symbols + s)
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default="build/bin")
    ap.add_argument("--modules", type=int, default=50)
    ap.add_argument("--symbols", type=int, default=2000)
    ap.add_argument("--public", type=int, default=100)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    program = os.path.abspath(os.path.join(a.bin, "Vantry"))
    with tempfile.TemporaryDirectory() as work:
        names = []
        for i in range(a.modules):
            path = os.path.join(work, f"mod{i:03}.xrf")
            with open(path, "wb") as f:
                f.write(module(i, a.symbols, a.public))
            names.append(f"mod{i:03}")
        walls = []
        for _ in range(a.runs):
            start = time.perf_counter()
            run = subprocess.run([program, *names, "-LR", "-LU", "-Obench"], cwd=work,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            walls.append(time.perf_counter() - start)
            if run.returncode != 0:
                raise SystemExit(f"Vantry failed ({run.returncode}):\n{run.stdout[-2000:]}")
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        size = os.path.getsize(os.path.join(work, "bench.ref"))
        mem = [l for l in run.stdout.splitlines() if "Mem used" in l]
        print(f"Vantry: {a.modules * a.symbols} symbols in {a.modules} modules, report {size / 1e6:.1f} MB")
        print(f"  wall s: min {min(walls):.3f} median {sorted(walls)[len(walls) // 2]:.3f}")
        print(f"  CPU s (all runs): {usage.ru_utime + usage.ru_stime:.3f}")
        print(f"  peak RSS: {usage.ru_maxrss / 1024:.1f} MB; pool: {mem[0].strip() if mem else '?'}")


if __name__ == "__main__":
    main()
