/*
 * Reads cross-reference records into symbols and prints them as paged text. ReadXrefFiles passes
 * each file to ReadXref, which prints that module's local listings at once and, when globals are
 * wanted, hands public symbols to a hash table kept for the whole run. GlobalReport then sorts and
 * prints this table. Text goes out through putLine, which counts lines and starts pages, while
 * AddRef gathers line numbers in a pending line. InitSymbolTable and OpenReport must come before
 * reading, and GlobalReport comes last, since its sort destroys the hash order.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "toolkit/memory_pool.h"
#include "tools/vantry/vantry.h"

namespace vantry {

struct GlobalEntry;

// References in groups of four, chained in reading order. Six references make one full block and a
// second of which only the first two places count; that count is the symbol's lastCount.
struct RefBlock {
    unsigned line[4];
    const char* file[4];
    RefBlock* next;
};

// One symbol as a single module sees it. It starts as an element of ReadXref's array; if it is
// tied to a global entry, a copy goes on that entry's chain and takes over the name and the
// reference blocks.
struct ModuleSymbol {
    GlobalEntry* global;
    RefBlock* refs;
    RefBlock* lastBlock;
    int lastCount;  // references in the last block, 0 to 4
    // The defining file or, until a definition turns up, the file of the first reference.
    const char* defFile;
    unsigned attributes;
    char* name;
    unsigned defLine;  // 0: not defined in this module
    ModuleSymbol* next;
};

// One public name over all modules. The def fields describe the first definition read, and the
// chain holds the modules' copies in reading order.
struct GlobalEntry {
    GlobalEntry* next;  // creation order
    FileRecord* defModule;
    const char* defFile;
    unsigned defLine;
    ModuleSymbol* chain;
    ModuleSymbol* chainEnd;
    // The whole name: names that share their first characters stay apart.
    char* name;
};

void putLine(std::string text);

namespace {

constexpr unsigned PublicBit = 0x80;
constexpr int PageWidth = 80;
constexpr int PageLength = 64;
// Seven bits of file index in a record.
constexpr int MaxFileIndexes = 128;
constexpr unsigned MaxModuleSymbols = 2046;

// --- run-wide state ---
tool::PointerArray fileNames;

// A hash table with open addressing until SortSymbols packs and sorts it; FindSymbol and AddSymbol
// work only before that.
GlobalEntry** table = nullptr;
unsigned tableSize = 0;
unsigned stepModulus = 0;
unsigned entryCount = 0;
// The free slot at which the last failed FindSymbol stopped. AddSymbol fills it, so no other
// search may come in between.
unsigned rememberedSlot = 0;
GlobalEntry* current = nullptr;
GlobalEntry* firstEntry = nullptr;
GlobalEntry* lastEntry = nullptr;

std::FILE* report = nullptr;
std::string reportPath;
// Number of the page line to be written next; 0 asks for a new page.
int lineCounter = 0;
int pageNumber = 0;
std::string title;
char dateLine[32] = {};
std::string pending;
// True between FileLine and the first number after it, so that this number gets no comma.
bool firstRef = false;
const char* lastRefFile = nullptr;
size_t lastPrintedLength = 0;

int compareNames(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    if (!options.ignoreCase) return std::strcmp(a, b);
    for (;; ++a, ++b) {
        int x = std::toupper(static_cast<unsigned char>(*a));
        int y = std::toupper(static_cast<unsigned char>(*b));
        if (x != y || !x) return x - y;
    }
}

const char* shownFile(const char* file) {
    if (!file) return "";
    if (options.fullPaths) return file;
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

void writePending() {
    if (!pending.empty()) putLine(pending);
}

}  // namespace

// --- report lines ---

void PageHeader() {
    if (!report) return;
    ++pageNumber;
    std::fputs(pageNumber == 1 ? "\n" : "\f\n", report);
    int len = static_cast<int>(std::strlen(Banner));
    std::fprintf(report, "%*s%s\n", (PageWidth - len) / 2, "", Banner);
    int dateLen = static_cast<int>(std::strlen(dateLine));
    // The 9 is the width of "Page: " and a three-digit number. A 25-character date gives a pad of
    // 23, and 23 + 25 + 23 + 9 fills the 80 columns.
    int pad = (PageWidth - dateLen - 9) / 2;
    std::fprintf(report, "%*s%s%*sPage: %3d\n", pad, "", dateLine, pad, "", pageNumber);
    if (!title.empty()) {
        std::fprintf(report, "%s\n\n", title.c_str());
        lineCounter = 6;
    } else {
        lineCounter = 4;
    }
}

// Columns count as the line shows them (a tab moves to the next multiple of 8), so that lines
// which already hold tabs keep their look.
void Tabify(char* text) {
    char* out = text;
    int cellBlanks = 0;  // blanks written at the end of the output within the current cell
    int col = 1;
    for (const char* in = text; *in; ++in) {
        char c = *in;
        if (col % 8 == 1) cellBlanks = 0;
        if (c == '\t') {
            *out++ = c;
            cellBlanks = 0;
            col = (col - 1) / 8 * 8 + 9;
            continue;
        }
        // At the last column of a cell, a blank followed by another blank turns the cell's
        // trailing blanks into one tab. "ab", eight blanks and "c" become "ab", a tab, two blanks
        // and "c". A cell followed directly by text keeps its blanks.
        if (col % 8 == 0 && c == ' ' && in[1] == ' ') {
            out -= cellBlanks;
            *out++ = '\t';
            cellBlanks = 0;
        } else {
            *out++ = c;
            cellBlanks = c == ' ' ? cellBlanks + 1 : 0;
        }
        ++col;
    }
    *out = 0;
}

void putLine(std::string text) {
    // The by-value parameter matters here: writePending passes pending itself, which is emptied
    // before the text is written. Any other caller has to run writePending first or lose what was
    // gathered.
    pending.clear();
    if (!report) return;
    if (lineCounter == 0 || lineCounter >= PageLength) PageHeader();
    if (!text.empty()) {
        Tabify(text.data());
        text.resize(std::strlen(text.c_str()));
    }
    std::fputs(text.c_str(), report);
    std::fputc('\n', report);
    ++lineCounter;
}

void SetTitle(const char* newTitle, bool newPage) {
    writePending();
    title = newTitle;
    if (newPage) lineCounter = 0;
}

void ModuleLine(const char* path) {
    writePending();
    // Forces a new page. The empty line that follows prints the header with the current title, so
    // SetTitle must have run before.
    lineCounter = 0;
    putLine("");
    const char* name = options.fullPaths ? path : shownFile(path);
    const char* dot = std::strrchr(name, '.');
    const char* sep = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') sep = p;
    // The extension is cut only if the dot lies in the last path part. With -P, "out/main.xrf"
    // shows as "out/main", while "out.d/main" stays whole.
    size_t n = dot && (!sep || dot > sep) ? static_cast<size_t>(dot - name) : std::strlen(name);
    putLine("Module: " + std::string(name, n));
}

void SymbolLine(ModuleSymbol* symbol, const char* file) {
    writePending();
    // With one line left, an extra blank fills the page, so the symbol moves to the next page
    // together with the blank line above it.
    if (lineCounter + 1 == PageLength) putLine("");
    putLine("");
    const char* name = symbol->name ? symbol->name : "";
    size_t n = std::strlen(name);
    if (n > 37) n = 37;
    // Tabs bring the file name to column 41 whatever the symbol's length. Five characters end at
    // column 7 and take 32 / 8 + 1 = 5 tabs; the full 37 end at column 39 and take one.
    size_t tabs = (37 - n) / 8 + 1;
    std::string line;
    if (symbol->defLine) {
        line += (symbol->attributes & PublicBit) ? '*' : ' ';
        line += ' ';
        line.append(name, n);
        line.append(tabs, '\t');
        line += shownFile(file);
        line += '[' + std::to_string(symbol->defLine) + ']';
    } else {
        line += "  ";
        line.append(name, n);
        line.append(tabs, '\t');
        line += "<External>";
    }
    putLine(line);
}

void FileLine(const char* file) {
    writePending();
    putLine("");
    if (lineCounter + 1 == PageLength) putLine("");
    std::string shown = shownFile(file);
    pending = "\t" + shown;
    if (shown.size() < 28) pending.append(28 - shown.size(), ' ');
    firstRef = true;
}

void RefFileLine(const char* file) {
    writePending();
    if (lineCounter + 1 == PageLength) putLine("");
    putLine("");
    std::string shown = shownFile(file);
    if (shown.size() > 37) shown.resize(37);
    putLine("References in source file:\t\t" + shown);
}

// Numbers are at least five wide, and a line is written once it holds 69 characters. That is six
// numbers after a file name padded to 28, or ten on a continuation line: a tab, 5, then nine times
// 7.
void AddRef(unsigned line) {
    if (pending.empty())
        pending = "\t";
    else if (!firstRef)
        pending += ", ";
    char number[16];
    std::snprintf(number, sizeof number, "%5u", line);
    pending += number;
    firstRef = false;
    if (pending.size() + 11 >= static_cast<size_t>(PageWidth)) writePending();
}

void ResetReport() {
    fileNames = tool::PointerArray();
    table = nullptr;
    tableSize = stepModulus = entryCount = rememberedSlot = 0;
    current = firstEntry = lastEntry = nullptr;
    if (report) std::fclose(report);
    report = nullptr;
    reportPath.clear();
    lineCounter = pageNumber = 0;
    title.clear();
    pending.clear();
    firstRef = false;
    lastRefFile = nullptr;
    lastPrintedLength = 0;
}

void OpenReport() {
    lineCounter = 0;
    pageNumber = 0;
    title.clear();
    std::string name = reportName;
    size_t base = name.find_last_of("/\\");
    if (name.find('.', base == std::string::npos ? 0 : base + 1) == std::string::npos)
        name += ".ref";
    std::error_code ec;
    std::string full = std::filesystem::absolute(name, ec).lexically_normal().string();
    if (ec) full = name;
    reportPath = full;
    report = std::fopen(full.c_str(), "w");
    if (!report) {
        ReportError(202, full.c_str());
        return;
    }
    if (void* buffer = tool::poolAlloc(32767))
        std::setvbuf(report, static_cast<char*>(buffer), _IOFBF, 32767);
    std::printf("Writing: %s\n", full.c_str());
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    int hour = local.tm_hour % 12;
    if (hour == 0) hour = 12;
    std::snprintf(dateLine, sizeof dateLine, "%s %s %2d, %04d; %02d:%02d%s",
                  days[local.tm_wday % 7], months[local.tm_mon % 12], local.tm_mday,
                  local.tm_year + 1900, hour, local.tm_min, local.tm_hour < 12 ? "am" : "pm");
}

void CloseReport() {
    if (!report) return;
    writePending();
    std::fputc('\f', report);
    // The error flag has to be read before fclose ends the stream. fclose can also fail by itself,
    // when it flushes the last of the buffer.
    bool failed = std::ferror(report) != 0;
    if (std::fclose(report) != 0) failed = true;
    report = nullptr;
    if (failed) ReportError(203, reportPath.c_str());
    if (errorCount() || fatalReported()) std::remove(reportPath.c_str());
}

// --- the global symbol table ---

void InitSymbolTable(char sizeLetter) {
    // The sizes are prime, so a probe step from 1 to tableSize - 2 comes by every slot before it
    // repeats. 'L' takes the default of 6091.
    switch (sizeLetter) {
    case 'S': tableSize = 1021; break;
    case 'M': tableSize = 3121; break;
    case 'H': tableSize = 10009; break;
    default: tableSize = 6091; break;
    }
    stepModulus = tableSize - 2;
    entryCount = 0;
    firstEntry = lastEntry = current = nullptr;
    table = static_cast<GlobalEntry**>(tool::poolAlloc(tableSize * sizeof(GlobalEntry*)));
    if (!table) {
        ReportError(254);
        return;
    }
    std::memset(table, 0, tableSize * sizeof(GlobalEntry*));
}

namespace {

// Only the first eight characters count, as four 16-bit pairs joined by xor. Longer names with the
// same start share slot and step and are told apart by compareNames. The case setting enters the
// hash, so options.ignoreCase must not change once a symbol is stored.
unsigned hashName(const char* name) {
    unsigned char bytes[8] = {};
    for (int i = 0; i < 8 && name[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Names that compare equal must hash alike.
        bytes[i] = options.ignoreCase ? static_cast<unsigned char>(std::toupper(c)) : c;
    }
    unsigned x = 0;
    for (int i = 0; i < 8; i += 2) x ^= bytes[i] | bytes[i + 1] << 8;
    return x;
}

}  // namespace

GlobalEntry* FindSymbol(const char* name) {
    if (!table) return nullptr;
    unsigned x = hashName(name);
    unsigned slot = x % tableSize;
    unsigned step = 0;
    for (;;) {
        GlobalEntry* e = table[slot];
        if (!e) {
            rememberedSlot = slot;
            return nullptr;
        }
        if (compareNames(e->name, name) == 0) return e;
        // With case ignored, "ab" hashes to 0x4241 = 16961. In a table of 6091 that is slot 4779;
        // if it is taken, the step is 16961 % 6089 + 1 = 4784, which leads to 9563 - 6091 = 3472.
        // The + 1 keeps the step from being 0.
        if (!step) step = x % stepModulus + 1;
        slot += step;
        if (slot >= tableSize) slot -= tableSize;
    }
}

GlobalEntry* CurrentSymbol() { return current; }

// Returns the new entry, and null both for a name that exists and for a failure. After null the
// caller asks fatalReported; if that is false, CurrentSymbol is the existing entry.
GlobalEntry* AddSymbol(const char* name) {
    if (!table) return nullptr;
    if (GlobalEntry* e = FindSymbol(name)) {
        current = e;
        return nullptr;
    }
    // One slot stays empty, because FindSymbol's loop has no other stop for an unknown name. A
    // table of 6091 takes 6090 names.
    if (entryCount + 1 >= tableSize) {
        ReportError(251);
        return nullptr;
    }
    auto* e = static_cast<GlobalEntry*>(tool::poolAlloc(sizeof(GlobalEntry)));
    char* copy = e ? tool::poolDupString(name, std::strlen(name)) : nullptr;
    if (!e || !copy) {
        ReportError(254);
        return nullptr;
    }
    std::memset(e, 0, sizeof *e);
    e->name = copy;
    table[rememberedSlot] = e;
    ++entryCount;
    if (lastEntry)
        lastEntry->next = e;
    else
        firstEntry = e;
    lastEntry = e;
    current = e;
    return e;
}

void SortSymbols() {
    if (!table) return;
    // Packs the entries to the front before sorting, so the first null ends the list. n never
    // passes i, so no unread slot is overwritten.
    unsigned n = 0;
    for (unsigned i = 0; i < tableSize; ++i)
        if (table[i]) table[n++] = table[i];
    for (unsigned i = n; i < tableSize; ++i) table[i] = nullptr;
    std::qsort(table, n, sizeof(GlobalEntry*), [](const void* a, const void* b) {
        return compareNames((*static_cast<GlobalEntry* const*>(a))->name,
                            (*static_cast<GlobalEntry* const*>(b))->name);
    });
}

// --- reading ---

const char* InternFileName(const char* name) {
    // File names compare exactly: they are case-sensitive here.
    for (std::uint32_t i = 0; i < fileNames.count; ++i)
        if (std::strcmp(static_cast<const char*>(fileNames.items[i]), name) == 0)
            return static_cast<const char*>(fileNames.items[i]);
    // One copy per distinct name is what lets the report compare files by address instead of by
    // text. Null means out of memory.
    char* copy = tool::poolDupString(name, std::strlen(name));
    if (!copy || tool::pointerArrayAdd(&fileNames, copy) < 0) return nullptr;
    return copy;
}

// The length byte, or -1 when the name is cut short. The buffer holds 256 bytes: a length byte
// cannot ask for more, so no name overruns it.
int ReadName(std::FILE* file, char* buffer) {
    int length = std::fgetc(file);
    if (length == EOF) return -1;
    if (length > 0 &&
        std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length))
        return -1;
    buffer[length] = 0;
    return length;
}

int CompareSymbolNames(const ModuleSymbol* a, const ModuleSymbol* b) {
    return compareNames(a->name, b->name);
}

namespace {

void forEachRef(const ModuleSymbol* symbol, auto&& visit) {
    for (const RefBlock* b = symbol->refs; b; b = b->next) {
        int n = b == symbol->lastBlock ? symbol->lastCount : 4;
        for (int i = 0; i < n; ++i) visit(b->line[i], b->file[i]);
    }
}

bool appendRef(ModuleSymbol* symbol, unsigned line, const char* file) {
    if (!symbol->lastBlock || symbol->lastCount == 4) {
        auto* block = static_cast<RefBlock*>(tool::poolAlloc(sizeof(RefBlock)));
        if (!block) return false;
        std::memset(block, 0, sizeof *block);
        if (symbol->lastBlock)
            symbol->lastBlock->next = block;
        else
            symbol->refs = block;
        symbol->lastBlock = block;
        symbol->lastCount = 0;
    }
    symbol->lastBlock->line[symbol->lastCount] = line;
    symbol->lastBlock->file[symbol->lastCount] = file;
    ++symbol->lastCount;
    return true;
}

// Frees what the symbol owns, not the symbol itself, which is an array element. The pointers are
// left as they were, so this may run only once per symbol.
void freeSymbol(ModuleSymbol* symbol) {
    for (RefBlock* b = symbol->refs; b;) {
        RefBlock* next = b->next;
        tool::poolFree(b);
        b = next;
    }
    if (symbol->name) tool::poolFree(symbol->name);
}

}  // namespace

// Prints the symbol's references in one file. The headings wait for the first match, so a symbol
// with none there prints nothing, and the file heading appears only when the file changes.
void PrintLocalRefs(ModuleSymbol* symbol, const char* file) {
    bool first = true;
    forEachRef(symbol, [&](unsigned line, const char* refFile) {
        if (refFile != file) return;
        if (first) {
            first = false;
            if (file != lastRefFile) {
                RefFileLine(file);
                lastRefFile = file;
            }
            SymbolLine(symbol, symbol->defFile);
        }
        AddRef(line);
    });
}

// Reads one module, prints its local listings and moves its global symbols to the chains. Returns
// 1 after an error or a break, 0 otherwise; what no chain has taken over is freed either way.
int ReadXref(std::FILE* file, FileRecord* module) {
    auto bad = [&] {
        ReportError(205, module->path);
        return 1;
    };
    unsigned char header[6];
    if (std::fread(header, 1, 6, file) != 6) return bad();
    unsigned count = header[2] | header[3] << 8;
    if (count > MaxModuleSymbols) return bad();

    auto* symbols =
        static_cast<ModuleSymbol*>(tool::poolAlloc((count ? count : 1) * sizeof(ModuleSymbol)));
    if (!symbols) {
        ReportError(254);
        return 1;
    }
    std::memset(symbols, 0, (count ? count : 1) * sizeof(ModuleSymbol));
    module->symbols = symbols;
    const char* files[MaxFileIndexes] = {};
    bool used[MaxFileIndexes] = {};
    int fileTableCount = 0;
    char name[256];

    // Frees what the module holds when it is abandoned.
    auto abandon = [&](int result) {
        for (unsigned i = 0; i < count; ++i) freeSymbol(&symbols[i]);
        tool::poolFree(symbols);
        module->symbols = nullptr;
        return result;
    };
    auto fail = [&] {
        bad();
        return abandon(1);
    };
    auto noMemory = [&] {
        ReportError(254);
        return abandon(1);
    };

    for (;;) {
        if (BreakPending()) return abandon(1);
        unsigned char r[6];
        size_t got = std::fread(r, 1, 6, file);
        // Only an end exactly between two records is a normal one; one to five bytes left over
        // make the file bad.
        if (got == 0 && std::feof(file)) break;
        if (got != 6) return fail();
        unsigned attributes = r[0];
        unsigned index = r[1] & 0x7F;
        bool defining = (r[1] & 0x80) != 0;
        unsigned slot = r[2] | r[3] << 8;
        unsigned line = r[4] | r[5] << 8;

        // Tested on the unmasked slot, since the masked value would be taken for a symbol number.
        // The name that follows gets the next file index, counting from 0.
        if (slot == 0xFFFF) {
            if (ReadName(file, name) < 0) return fail();
            const char* interned = InternFileName(name);
            if (!interned) return noMemory();
            // Records reach only 128 file indexes; further file records are never referred to.
            if (fileTableCount < MaxFileIndexes) files[fileTableCount++] = interned;
            continue;
        }
        unsigned s = slot & 0x7FFF;
        if (s >= count) return fail();
        // A record must name a file that the module has listed.
        if (static_cast<int>(index) >= fileTableCount) return fail();
        ModuleSymbol* symbol = &symbols[s];
        if (slot & 0x8000) {
            if (ReadName(file, name) < 0) return fail();
            // Copied before the old name is freed, so that after a failed copy the symbol still
            // holds a pointer that abandon can free.
            char* copy = tool::poolDupString(name, std::strlen(name));
            if (!copy) return noMemory();
            if (symbol->name) tool::poolFree(symbol->name);
            symbol->name = copy;
        }
        // A slot used before its name was given has nothing to be reported under.
        if (!symbol->name) return fail();
        symbol->attributes = attributes;
        used[index] = true;
        const char* where = files[index];
        bool isPublic = (attributes & PublicBit) != 0;

        if (defining) {
            symbol->defFile = where;
            if (options.global && isPublic) {
                GlobalEntry* e = AddSymbol(symbol->name);
                if (!e && fatalReported()) return abandon(1);
                if (!e) e = CurrentSymbol();
                // The first definition read claims the entry. A later one leaves it alone and does
                // not set symbol->global here.
                if (e && !e->defModule) {
                    e->defFile = where;
                    e->defModule = module;
                    e->defLine = line;
                    symbol->global = e;
                }
            }
            symbol->defLine = line;
        } else {
            if (!symbol->defFile) symbol->defFile = where;
            if (options.global && isPublic) {
                GlobalEntry* e = AddSymbol(symbol->name);
                if (!e && fatalReported()) return abandon(1);
                if (!e) e = CurrentSymbol();
                // A reference ties the symbol to the entry even if no definition has been read
                // yet, so modules can come in any order.
                symbol->global = e;
            }
            if (!appendRef(symbol, line, where)) return noMemory();
        }
    }
    if (std::ferror(file)) return fail();

    // From here on the array is in name order and the records' slot numbers no longer fit it.
    // Unnamed slots come first and are passed over below.
    if (count > 1)
        std::qsort(symbols, count, sizeof(ModuleSymbol), [](const void* a, const void* b) {
            return CompareSymbolNames(static_cast<const ModuleSymbol*>(a),
                                      static_cast<const ModuleSymbol*>(b));
        });

    if (options.referencedLocals) {
        SetTitle(options.global ? "Referenced local program symbols.  * = public/external" : "",
                 false);
        ModuleLine(module->path);
        for (int f = 0; f < fileTableCount; ++f) {
            if (!used[f]) continue;
            for (unsigned i = 0; i < count; ++i)
                if (symbols[i].name && symbols[i].refs) PrintLocalRefs(&symbols[i], files[f]);
        }
    }
    if (options.unreferencedLocals) {
        bool first = true;
        for (unsigned i = 0; i < count; ++i) {
            ModuleSymbol* symbol = &symbols[i];
            // Public symbols are left out, since another module may refer to them.
            if (!symbol->name || symbol->refs || (symbol->attributes & PublicBit)) continue;
            if (first) {
                first = false;
                SetTitle("Unreferenced local program symbols.  * = public/external", false);
                ModuleLine(module->path);
            }
            SymbolLine(symbol, symbol->defFile);
        }
    }

    for (unsigned i = 0; i < count; ++i) {
        ModuleSymbol* symbol = &symbols[i];
        if (!symbol->global) {
            freeSymbol(symbol);
            continue;
        }
        // A flat copy: the name and the blocks pass to it, so the original must not go through
        // freeSymbol.
        auto* copy = static_cast<ModuleSymbol*>(tool::poolAlloc(sizeof(ModuleSymbol)));
        if (!copy) {
            ReportError(254);
            // Symbols before i are already freed or owned by a chain, so the cleanup starts at i.
            for (unsigned j = i; j < count; ++j) freeSymbol(&symbols[j]);
            tool::poolFree(symbols);
            module->symbols = nullptr;
            return 1;
        }
        *copy = *symbol;
        copy->next = nullptr;
        GlobalEntry* e = symbol->global;
        if (e->chainEnd)
            e->chainEnd->next = copy;
        else
            e->chain = copy;
        e->chainEnd = copy;
    }
    tool::poolFree(symbols);
    module->symbols = nullptr;
    return 0;
}

void ReadXrefFiles() {
    if (errorCount()) return;
    for (int i = 0; i < fileCount() && !fatalReported(); ++i) {
        FileRecord* record = fileAt(i);
        std::FILE* file = std::fopen(record->path, "rb");
        if (!file) {
            ReportError(200, record->path);
            break;
        }
        // The carriage return goes back over the last path, and the padding wipes its rest: after
        // 20 characters, a path of 12 is followed by 8 blanks.
        std::printf("\rReading: %-*s", static_cast<int>(lastPrintedLength), record->path);
        std::fflush(stdout);
        lastPrintedLength = std::strlen(record->path);
        int result = ReadXref(file, record);
        std::fclose(file);
        if (result == 1 || errorCount()) break;
    }
}

void GlobalReport() {
    std::printf("\nProcessing program globals:     ");
    SortSymbols();
    SetTitle("Cross reference of global program symbols.", true);
    for (unsigned i = 0; i < tableSize && table && table[i]; ++i) {
        if (BreakPending()) return;
        GlobalEntry* e = table[i];
        std::printf("\b\b\b\b%4u", i + 1);
        if (!e->defModule || e->defLine == 0 || !e->chain) continue;
        ModuleSymbol* first = e->chain;
        // The first copy of the chain is lent to SymbolLine as the heading. Clearing the bit drops
        // the '*', and taking the entry's line shows the definition even if this module only
        // refers to the name.
        first->attributes &= ~PublicBit;
        first->defLine = e->defLine;
        SymbolLine(first, e->defFile);
        const char* lastNamed = nullptr;
        auto list = [&](unsigned line, const char* file) {
            if (file != lastNamed) {
                FileLine(file);
                lastNamed = file;
            }
            AddRef(line);
        };
        for (ModuleSymbol* copy = e->chain; copy; copy = copy->next) {
            // A different definition line in another copy is listed like a reference. Equal lines
            // are skipped, which also leaves out the first copy, whose line was just set.
            if (copy->defLine != 0 && copy->defLine != e->defLine)
                list(copy->defLine, copy->defFile);
            forEachRef(copy, list);
        }
    }
    // The last reference line may still be pending here; CloseReport writes it.
    std::printf("\n");
}

}  // namespace vantry
