// The cross-reference file: one record for every definition and reference of a symbol and one for
// every source file read, rewritten in every pass.
#include <cstdio>
#include "platform/base/file_io.h"
#include "platform/base/file_system.h"

#include "assembler/asm.h"

namespace dunmark {

// Collects cross-reference records in memory during a pass and writes them out once, after the
// last one. xrefStart must come first in each pass, since it empties the buffer and restarts the
// numbering. xrefFile and xrefSymbol then append records, and xrefIncludeEnd puts back the number
// of the including file. xrefFinish adds a header and writes the result, or removes the file if
// anything failed.
int gXrefCurrentFile = 0;

namespace {

struct XrefState {
    bool on = false;
    std::string name;
    std::vector<uint8_t> records;
    int nextSlot = 0;
    int nextFile = 0;
};

XrefState X;

void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// The length byte counts the closing zero, so "abc" is stored as 4, a, b, c, 0. Cutting at 254
// characters keeps that count within 255.
void putName(std::vector<uint8_t>& v, const std::string& s) {
    std::string n = s.size() > 254 ? s.substr(0, 254) : s;
    v.push_back(static_cast<uint8_t>(n.size() + 1));
    v.insert(v.end(), n.begin(), n.end());
    v.push_back(0);
}

// The 7- and 15-bit fields share their bytes with flags: a value beyond them is an error.
bool fits(int module, int file, int slot) {
    const char* what = nullptr;
    if (module > 0x7F)
        what = "Cross reference file holds at most 128 modules";
    else if (file > 0x7F)
        what = "Cross reference file holds at most 128 source files";
    else if (slot > 0x7FFE)
        what = "Cross reference file holds at most 32767 symbols";
    if (!what) return true;
    // Stays off in later passes too, as only the first pass turns it on; xrefFinish then treats
    // the output as bad.
    X.on = false;
    report(75, what);
    return false;
}

void fileRecord(int index) {
    if (!fits(A.curModule, index, 0)) return;
    X.records.push_back(static_cast<uint8_t>(A.curModule & 0x7F));
    X.records.push_back(static_cast<uint8_t>(index & 0x7F));
    // Marks a file record. Symbol slot 0x7FFF with its first-use bit 0x8000 would read the same,
    // which is why fits stops at 0x7FFE.
    put16(X.records, 0xFFFF);
    put16(X.records, 0);
    putName(X.records, currentFileName());
}

}  // namespace

void xrefStart() {
    if (A.file.pass <= 1) {
        std::string src = fullPath(A.sourceName);
        if (!hasExtension(src)) src += A.opt.defaultExt;
        X = XrefState();
        X.name = replaceExtension(src, ".xrf");
        if (A.opt.verbosity >= 0) consoleOut("Writing: " + X.name + "\n");
        platform::OutputFile probe;
        if (!probe.open(X.name)) {
            report(204, X.name);
            return;
        }
        X.on = true;
    }
    X.records.clear();
    X.nextSlot = 0;
    X.nextFile = 0;
    gXrefCurrentFile = 0;
    if (X.on) fileRecord(0);
}

void xrefFile() {
    // Counts on from the highest number given, not the current one: after file 0 includes file 1
    // and resumes, the next include is 2.
    gXrefCurrentFile = ++X.nextFile;
    if (X.on) fileRecord(gXrefCurrentFile);
}

void xrefIncludeEnd(int restored) { gXrefCurrentFile = restored; }

void xrefSymbol(AsmSymbol* s, bool defining) {
    if (!X.on || !s || !A.file.writing) return;
    if (s->name.empty() || s->name[0] == '@') return;
    // The first mention in each pass takes a new slot, so numbering follows the order of that pass
    // alone.
    bool fresh = s->xrefPass != A.file.pass;
    int slot = fresh ? X.nextSlot : s->xrefSlot;
    if (!fits(A.curModule, gXrefCurrentFile, slot)) return;
    if (fresh) {
        s->xrefSlot = static_cast<uint16_t>(X.nextSlot++);
        s->xrefPass = static_cast<uint8_t>(A.file.pass);
    }
    bool visible = (s->type & (kSymPublic | kSymExternal)) != 0;
    X.records.push_back(static_cast<uint8_t>((A.curModule & 0x7F) | (visible ? 0x80 : 0)));
    X.records.push_back(static_cast<uint8_t>((gXrefCurrentFile & 0x7F) | (defining ? 0x80 : 0)));
    // Slot 5 is written as 0x8005 with the name at first mention, then as 0x0005 without it.
    put16(X.records, static_cast<uint32_t>(slot) | (fresh ? 0x8000u : 0));
    put16(X.records, static_cast<uint32_t>(A.lineNumber));
    if (fresh) putName(X.records, s->name);
}

void xrefFinish() {
    if (X.name.empty()) return;
    std::string name = X.name;
    // Makes a second call do nothing.
    X.name.clear();
    bool bad = A.file.errors || A.file.fatal || !X.on;
    if (!bad) {
        std::vector<uint8_t> out;
        put16(out, 0);
        put16(out, static_cast<uint32_t>(X.nextSlot));
        put16(out, 0);
        out.insert(out.end(), X.records.begin(), X.records.end());
        if (!platform::writeWholeFile(name, out.data(), out.size())) {
            bad = true;
            report(207, name);
        }
    }
    if (bad || A.file.errors || A.file.fatal) platform::removeFile(name);
    X.on = false;
}

}  // namespace dunmark
