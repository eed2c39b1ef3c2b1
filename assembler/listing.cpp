// The listing file: every line with its number, location and bytes, in pages, then the symbol
// table of each module and the segment table.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "assembler/asm.h"
#include "platform/base/file_io.h"

namespace dunmark {

std::string bannerText() { return "DunmarkRabbit Advanced Macro Cross Assembler  Version 3.14.00"; }

namespace {

struct ListState {
    bool active = false;     // a listing is written for this file
    bool abandoned = false;  // this pass stopped writing it
    std::string name;
    // Gathered in memory and written by listingClose. Every pass starts it afresh, so the file
    // shows the last pass.
    std::string text;  // the pass's listing
    int pageLine = 0;
    int page = 0;
    std::string title, subtitle, date;
    // Bit 0x80 turns the listing on and 0x40 lists the lines of false blocks. 0x30 is the macro
    // mode: 0 lists no macro lines, 0x10 only those that produce bytes, 0x20 all of them. The
    // start value lists source lines and macro lines with bytes, but no false blocks.
    uint8_t flags = 0x80 | 0x10;
    std::vector<uint8_t> stack;
};

ListState L;

std::string dateText() {
    std::time_t t = std::time(nullptr);
    std::tm* lt = std::localtime(&t);
    if (!lt) return std::string();
    char c[32];
    std::strftime(c, sizeof c, "%a %b %d", lt);
    // Twelve-hour clock: hours 0 and 12 both leave 0 and are shown as 12, while 13 becomes 1 with
    // pm below.
    int h = lt->tm_hour % 12;
    if (h == 0) h = 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10s, %04d; %d:%02d%s", c, lt->tm_year + 1900, h, lt->tm_min,
                  lt->tm_hour < 12 ? "am" : "pm");
    return buf;
}

std::string centred(const std::string& s, int width) {
    int pad = (width - static_cast<int>(s.size())) / 2;
    return std::string(pad > 0 ? static_cast<size_t>(pad) : 0, ' ') + s;
}

void pageHeader() {
    ++L.page;
    if (L.page > 1) L.text += '\f';
    int width = A.opt.pageWidth;
    if (L.page == 1) L.text += centred(bannerText(), width) + "\n";
    L.text += "\n";
    std::string src = currentFileName().empty() ? A.sourceName : fullPath(A.sourceName);
    char page[32];
    std::snprintf(page, sizeof page, "Page: %3d", L.page);
    int room = width - static_cast<int>(std::strlen(page)) - static_cast<int>(L.date.size()) - 4;
    // Halving first rounds the room down to an even number, 51 to 50. A longer path keeps its
    // first three characters, then dots and the bare file name.
    if (static_cast<int>(src.size()) > room / 2 + room / 2 && src.size() > 3)
        src = src.substr(0, 3) + "..." + fileNameOf(src);
    std::string line = src;
    int mid = (width - static_cast<int>(L.date.size())) / 2;
    if (static_cast<int>(line.size()) + 1 < mid)
        line += std::string(static_cast<size_t>(mid) - line.size(), ' ');
    else
        line += ' ';
    line += L.date;
    int right = width - static_cast<int>(std::strlen(page));
    if (static_cast<int>(line.size()) + 1 < right)
        line += std::string(static_cast<size_t>(right) - line.size(), ' ');
    else
        line += ' ';
    L.text += line + page + "\n";
    L.pageLine = 3 + (L.page == 1 ? 1 : 0);
    if (!L.title.empty()) {
        L.text += L.title + "\n";
        ++L.pageLine;
    }
    if (!L.subtitle.empty()) {
        L.text += L.subtitle + "\n";
        ++L.pageLine;
    }
    L.text += "\n";
    ++L.pageLine;
}

void put(const std::string& line) {
    // The header is written just before a line needs it, so setting L.pageLine to the page length
    // is enough to make the next line open a new page.
    if (L.page == 0 || L.pageLine >= A.opt.pageLength) pageHeader();
    std::string out = line;
    if (static_cast<int>(out.size()) > A.opt.pageWidth && A.opt.pageWidth > 0)
        out.resize(static_cast<size_t>(A.opt.pageWidth));
    L.text += out + "\n";
    ++L.pageLine;
}

// startColumn is where the text will stand on the listing line, since stops count from its left
// edge: with width 8, a tab at column 35 becomes five blanks and ends at 40.
std::string expandTabs(const std::string& s, int startColumn) {
    if (A.opt.tabWidth <= 0) return s;
    std::string out;
    int col = startColumn;
    for (char c : s) {
        if (c == '\t') {
            int n = A.opt.tabWidth - (col % A.opt.tabWidth);
            out.append(static_cast<size_t>(n), ' ');
            col += n;
        } else {
            out += c;
            ++col;
        }
    }
    return out;
}

bool writing() { return L.active && !L.abandoned; }

// Where the source keeps its tabs, the prefix uses tabs at every eighth column too.
std::string withTabs(const std::string& p) {
    std::string out;
    size_t col = 0, spaces = 0;
    for (char c : p) {
        ++col;
        if (c == ' ') {
            ++spaces;
            if (col % 8 == 0) {
                // At a stop, two or more blanks shrink to a tab and a lone one stays: ab with six
                // blanks becomes ab and one tab.
                out += spaces > 1 ? std::string("\t") : std::string(" ");
                spaces = 0;
            }
            continue;
        }
        out.append(spaces, ' ');
        spaces = 0;
        out += c;
    }
    out.append(spaces, ' ');
    return out;
}

}  // namespace

bool listingActive() { return writing() && (L.flags & 0x80); }

std::string listingPrefix() {
    char buf[64];
    std::string p;
    std::snprintf(buf, sizeof buf, "%5d", A.stmtLine);
    p = buf;
    if (A.stmtMacro) {
        p[0] = 'm';
        p[1] = static_cast<char>('0' + std::min(9, std::max(1, macroDepth())));
    } else if (A.stmtInclude) {
        p[0] = 'i';
    }
    p += ' ';
    return p;
}

std::string listingFileName() {
    std::string src = fullPath(A.sourceName);
    std::string base = replaceExtension(src, ".lst");
    if (!hasExtension(src)) base = src + ".lst";
    if (!A.opt.listingFolder.empty()) {
        std::string folder = A.opt.listingFolder;
        if (folder.back() != '/') folder += '/';
        base = folder + fileNameOf(base);
    }
    return base;
}

void listingPassStart() {
    A.tstate = false;
    A.cycleTotal = 0;
    L.abandoned = false;
    L.text.clear();
    L.page = 0;
    L.pageLine = 0;
    L.flags = 0x80 | 0x10;
    L.stack.clear();
    L.title.clear();
    L.subtitle.clear();
    L.date = dateText();
    // Whether and where to list is settled in the first pass and holds for the later ones.
    if (A.file.pass == 1) {
        L.active = A.opt.listThis;
        if (L.active) {
            L.name = listingFileName();
            if (L.name.rfind("/dev/", 0) == 0) {
                report(249);
                L.active = false;
                return;
            }
            if (A.opt.verbosity >= 0) consoleOut("Writing: " + L.name + "\n");
            // Opening the file now brings up a bad path at the start, though the text is written
            // only by listingClose.
            platform::OutputFile probe;
            if (!probe.open(L.name)) {
                L.active = false;
                report(204, L.name);
            }
        }
    }
}

void listingAbandon() { L.abandoned = true; }

// One statement with its prefix: location and bytes.
void listingLine() {
    if (!writing()) return;
    bool on = (L.flags & 0x80) != 0;
    if (!on) return;
    // the lines of a false block; the conditional lines that open or close it are listed
    if (A.stmtSkipping && A.skipping && !(L.flags & 0x40)) return;
    if (A.stmtMacro) {
        int mode = L.flags & 0x30;
        if (mode == 0) return;
        if (mode == 0x10 && A.stmtBytes.empty()) return;
    }
    std::string p = listingPrefix();
    char buf[64];
    if (!A.stmtBytes.empty()) {
        // The location already stands behind the statement, so its size is taken off: location
        // 0x105 with 3 bytes prints 0102.
        uint32_t start = location() - static_cast<uint32_t>(A.stmtBytes.size());
        Segment& s = currentSegment();
        std::snprintf(buf, sizeof buf, start > 0xFFFF ? "%05X" : "%04X", start);
        p += buf;
        p += s.index == 0 ? ' ' : s.index == 1 ? '\'' : '"';
    } else if (A.hasListValue && !A.skipping) {
        std::snprintf(buf, sizeof buf, A.listValue > 0xFFFF ? "%05X=" : "%04X=", A.listValue);
        p += buf;
    } else {
        p += "     ";
    }
    while (p.size() < 11) p += ' ';
    if (!A.cond.empty()) {
        // Shows how many conditionals are open, with 9 as the ceiling so that the column stays two
        // characters wide.
        std::snprintf(buf, sizeof buf, "c%d", static_cast<int>(std::min<size_t>(9, A.cond.size())));
        p += buf;
    } else {
        p += "  ";
    }
    size_t shown = 0;
    for (const auto& it : A.stmtItems) {
        // Nine bytes are the limit, tested before each item. An item printed whole may pass it:
        // after 8 bytes, one of size 4 still appears.
        if (shown >= 9) break;
        int size = it.size;
        if (A.opt.listBytes && size > 1 && !it.linker) {
            // Splits the value low byte first, so 0x1234 appears as 34 12.
            for (int i = 0; i < size && shown < 9; ++i, ++shown) {
                std::snprintf(buf, sizeof buf, " %02X", (it.value >> (8 * i)) & 0xFF);
                p += buf;
            }
            if (it.mark) p += it.mark;
            continue;
        }
        if (it.linker)
            p += " " + std::string(static_cast<size_t>(size * 2), '?');
        else {
            // Size 4 goes past the mask because shifting 1u by 32 bits is undefined; for size 2
            // the mask is 0xFFFF.
            std::snprintf(buf, sizeof buf, " %0*X", size * 2,
                          size == 4 ? it.value : it.value & ((1u << (8 * size)) - 1));
            p += buf;
        }
        if (it.mark) p += it.mark;
        shown += static_cast<size_t>(size);
    }
    if (A.stmtTimed) {
        if (A.stmtConditional)
            std::snprintf(buf, sizeof buf, " %u/%u", A.stmtCycles, A.stmtCycles2);
        else
            std::snprintf(buf, sizeof buf, " %u", A.stmtCycles);
        p += buf;
        std::snprintf(buf, sizeof buf, " (%lu)", A.cycleTotal);
        p += buf;
        // A prefix that has already reached column 32 gets no padding from the loop below, so one
        // blank keeps it apart from the source.
        if (p.size() >= 32) p += ' ';
    }
    while (p.size() < 32) p += ' ';
    if (A.opt.tabWidth <= 0) p = withTabs(p);
    put(p + expandTabs(A.line, 32));
}

void listingDirective(int code) {
    switch (code) {
    case dir::kPage: {
        // a new page at the next line; ODD or EVEN asks for its parity, then length and width
        L.pageLine = A.opt.pageLength;
        Token t = peekToken(false);
        if (sameName(t.text, "ODD", true) || sameName(t.text, "EVEN", true)) {
            nextToken(false);
            bool odd = sameName(t.text, "ODD", true);
            if (writing() && L.page > 0 && ((L.page + 1) % 2 == 1) != odd) pageHeader();
        }
        for (int* field : {&A.opt.pageLength, &A.opt.pageWidth}) {
            skipBlanks();
            if (A.pos < A.line.size() && A.line[A.pos] == ',') ++A.pos;
            if (atEnd()) break;
            Value v = evaluate(false);
            // Zero, like a refused value, leaves the old setting, and the end of the line leaves
            // whatever has not been reached.
            if (requireAbsolute(v) && v.value > 0) *field = static_cast<int>(v.value);
        }
        break;
    }
    case dir::kList: {
        Token t = nextToken(false);
        // PUSH and POP save and restore all the flags, false blocks and macro mode included, up to
        // 16 deep. A word that is not PUSH, POP or OFF, or none at all, turns the listing on.
        if (sameName(t.text, "PUSH", true)) {
            if (L.stack.size() >= 16)
                report(246, "List state");
            else
                L.stack.push_back(L.flags);
        } else if (sameName(t.text, "POP", true)) {
            if (L.stack.empty())
                report(246, "List state");
            else {
                L.flags = L.stack.back();
                L.stack.pop_back();
            }
        } else if (sameName(t.text, "OFF", true)) {
            L.flags &= static_cast<uint8_t>(~0x80);
        } else {
            L.flags |= 0x80;
        }
        break;
    }
    case dir::kXlist: L.flags &= static_cast<uint8_t>(~0x80); break;
    case dir::kSfcond: L.flags &= static_cast<uint8_t>(~0x40); break;
    case dir::kLfcond: L.flags |= 0x40; break;
    case dir::kTfcond: L.flags ^= 0x40; break;
    case dir::kXall: L.flags = static_cast<uint8_t>((L.flags & ~0x30) | 0x10); break;
    case dir::kLall: L.flags = static_cast<uint8_t>((L.flags & ~0x30) | 0x20); break;
    case dir::kSall: L.flags = static_cast<uint8_t>(L.flags & ~0x30); break;
    case dir::kMaclist: {
        // ON and OFF reach only modes 0x20 and 0; mode 0x10 comes back through XALL, a POP or the
        // next pass.
        Token t = nextToken(false);
        if (sameName(t.text, "ON", true))
            L.flags = static_cast<uint8_t>((L.flags & ~0x30) | 0x20);
        else if (sameName(t.text, "OFF", true))
            L.flags = static_cast<uint8_t>(L.flags & ~0x30);
        else
            report(94);
        break;
    }
    case dir::kLlen: {
        Value v = evaluate(false);
        if (requireAbsolute(v)) A.opt.pageWidth = static_cast<int>(v.value);
        break;
    }
    default: break;
    }
}

// A diagnostic follows its line in the listing.
void listingNote(const std::string& text) {
    // Asks writing and not the 0x80 flag, so a message appears even while the listing of lines is
    // off.
    if (writing()) put(text);
}

void listingWriteRaw(const std::string& bytes) {
    // Goes round put, so these bytes are neither cut to the width nor counted as lines of the
    // page.
    if (writing() && (L.flags & 0x80)) L.text += bytes;
}

// Shown from the next page header on; the current page is left as it is.
void listingSetTitle(bool subtitle, const std::string& text) {
    (subtitle ? L.subtitle : L.title) = text;
}

namespace {

// The first match wins: a public equate shows Pub, while a public Defl shows Defl.
const char* typeText(const AsmSymbol& s) {
    uint32_t k = s.type & 0xFF00;
    if (k == kKindMacro) return "Mac";
    if (s.type & kSymExternal) return "Ext";
    if (k == kKindDefl) return "Defl";
    if (s.type & kSymPublic) return "Pub";
    if (k == kKindEqu) return "Equ";
    if (s.type & kSymRelocatable) return "Rel";
    return "Abs";
}

void symbolTables() {
    std::vector<AsmSymbol*> all;
    A.symbols.forEach([&](AsmSymbol& s) { all.push_back(&s); });
    std::sort(all.begin(), all.end(), [](AsmSymbol* a, AsmSymbol* b) { return a->name < b->name; });
    // One entry takes 15 columns beside the name, so two take 30, and a page width of 132 leaves
    // 51 for each name.
    int nameWidth = (A.opt.pageWidth - 30) / 2;
    if (nameWidth < 1) nameWidth = 1;
    for (size_t m = 0; m < A.modules.size(); ++m) {
        L.subtitle = "Symbols in module: " + A.modules[m].name;
        L.pageLine = A.opt.pageLength;
        char head[128];
        std::snprintf(head, sizeof head, "Val      Type %-*s", nameWidth, "Label");
        put(std::string(head) + " " + head);
        std::string line;
        int col = 0;
        for (AsmSymbol* s : all) {
            uint32_t k = s->type & 0xFF00;
            // Macros pass for every module, so they are repeated in each table; labels appear only
            // in the table of their own module.
            bool macro = k == kKindMacro && s->key == 255;
            bool user = (k == kKindLabel || k == kKindEqu || k == kKindDefl) && s->key == m &&
                        s->level >= 1;
            if (!macro && !user) continue;
            if (user && (!s->defined() || (s->name.size() > 4 && isLocalLabel(s->name)))) continue;
            // An external's value is only its number, so 0 is printed in its place, as for macros.
            uint32_t v = (macro || (s->type & kSymExternal)) ? 0 : s->value;
            char buf[400];
            std::snprintf(buf, sizeof buf, "%-8.*lX %-4s %-*.*s ", v > 0xFFFF ? 8 : 4,
                          static_cast<unsigned long>(v), typeText(*s), nameWidth, nameWidth,
                          s->name.c_str());
            line += buf;
            if (++col == 2) {
                put(line);
                line.clear();
                col = 0;
            }
        }
        // An odd count leaves a half row, which still has to be written.
        if (!line.empty()) put(line);
    }
}

std::string className(uint8_t cls) {
    // The highest set bit decides: 0x30 gives DATA, not COMMON.
    if (cls & 0x80) return "ABSOLUTE";
    if (cls & 0x40) return "CODE";
    if (cls & 0x20) return "DATA";
    if (cls & 0x10) return "COMMON";
    if (cls & 0x08) return "STACK";
    if (cls & 0x04) return "BANKED";
    if (cls & 0x02) return "OVERLAY";
    if (cls & 0x01) return "INTERNAL";
    return "";
}

}  // namespace

std::string segmentTableText() {
    std::string t;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-16s  %-16s  Class      Hex      Dec\n", "Module ", "Segment");
    t += buf;
    t += std::string(59, '-') + "\n";
    for (const Module& m : A.modules)
        for (const Segment& s : m.segments) {
            if (s.size == 0) continue;
            std::snprintf(buf, sizeof buf, "%-16.16s  %-16.16s  %-9s  %05lX  %5lu\n",
                          m.name.c_str(), s.name.c_str(), className(s.cls).c_str(),
                          static_cast<unsigned long>(s.size), static_cast<unsigned long>(s.size));
            t += buf;
        }
    t += std::string(59, '-') + "\n";
    return t;
}

void listingClose() {
    if (!L.active) return;
    // Makes a second call return at once. put does not look at this flag, so the tables below
    // still get into the text.
    L.active = false;
    // After a fatal error or an abandoned pass the tables are left out, but the lines gathered so
    // far are still written.
    if (A.file.fatal == 0 && !L.abandoned) {
        symbolTables();
        L.subtitle = "Segment definitions and sizes:";
        L.pageLine = A.opt.pageLength;
        std::string table = segmentTableText();
        size_t s = 0;
        while (s < table.size()) {
            // Relies on the table ending with a newline. Without it find would return npos, e + 1
            // would wrap to 0 and the loop would start again from the top.
            size_t e = table.find('\n', s);
            put(table.substr(s, e - s));
            s = e + 1;
        }
        put("");
        put("");
        put(countText(static_cast<unsigned>(A.file.errors), "error", ".  ") +
            countText(static_cast<unsigned>(A.file.warnings), "warning", "."));
    }
    // The text is closed with a form feed and 0x1A, the end-of-file mark of old DOS text files.
    L.text += "\f\x1A";
    if (!platform::writeWholeFile(L.name, L.text.data(), L.text.size())) report(207, L.name);
    L.text.clear();
}

}  // namespace dunmark
