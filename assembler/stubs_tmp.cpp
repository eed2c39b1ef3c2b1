/*
 * Supplies do-nothing definitions of the listing, cross-reference, linker and make-file hooks, so
 * that their callers link and run without those features; the yes-or-no calls answer false and the
 * prefix is an empty string.
 */
#include "assembler/asm.h"

namespace dunmark {
int gXrefCurrentFile = 0;
void listingOpen() {}
void listingPassStart() {}
void listingLine() {}
void listingAbandon() {}
void listingPassEnd(bool) {}
void listingClose() {}
std::string listingPrefix() { return std::string(); }
void listingDirective(int) {}
void listingWriteRaw(const std::string&) {}
void listingSetTitle(bool, const std::string&) {}
bool listingActive() { return false; }
void xrefStart() {}
void xrefFile() {}
void xrefIncludeEnd(int) {}
void xrefSymbol(AsmSymbol*, bool) {}
void xrefFinish() {}
bool linkerHandOver() { return false; }
bool makeFileLine(const std::string&, std::string&, std::string&) { return false; }
}  // namespace dunmark
