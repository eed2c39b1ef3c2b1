/*
 * Carries out source statements one at a time. processStatement takes the line in A.line, lets
 * parseHead split off label and operation, and passes the rest to the macro, instruction,
 * conditional or directive code. Bytes leave through emitByte and emitValue and gaps through
 * reserve, which move the current segment's location in every pass but reach the object writer
 * only while A.file.writing is set. defineSymbol compares each value with the previous pass and
 * counts differences in A.file.labelChanges. passStart must run before the first statement of a
 * pass, because nearly everything here works on shared state in A.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>

#include "assembler/asm.h"

namespace dunmark {

// Letter case is ignored when fold is set. The cast to unsigned char is needed because toupper is
// undefined for negative char values.
bool sameName(const std::string& a, const std::string& b, bool fold) {
    if (a.size() != b.size()) return false;
    if (!fold) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Segments and location

Segment& currentSegment() {
    // An index that does not exist in this module falls back to 1, the CODE segment that
    // startModule creates. This can happen when SEG POP brings back an index pushed in another
    // module.
    Module& m = A.modules[A.curModule];
    if (A.curSeg < 0 || A.curSeg >= static_cast<int>(m.segments.size())) A.curSeg = 1;
    return m.segments[A.curSeg];
}

// The address a label gets here. Inside PHASE it is the phase address plus what was emitted since:
// with phaseStart 8000h, phaseSaved 100h and a real location of 105h the result is 8005h.
uint32_t location() {
    if (A.inStruct) return A.structOffset;
    Segment& s = currentSegment();
    if (A.inPhase) return A.phaseStart + (s.location - A.phaseSaved);
    return s.location;
}

namespace {

// Marks the module as holding code, which stops a later first MODULE from just renaming it.
// Message 114 is for code placed between ENDMOD and the next MODULE.
void noteCode() {
    Module& m = A.modules[A.curModule];
    m.codeGenerated = true;
    if (A.file.usesModules && !A.file.inModule) report(114);
}

// Moves the location on and raises the size if it was passed. The size is a high-water mark,
// because ORG can move the location of the absolute segment back. A location of exactly 100000h is
// still accepted.
void advance(uint32_t n) {
    Segment& s = currentSegment();
    s.location += n;
    if (s.location > s.size) s.size = s.location;
    if (s.location > 0x100000) report(211, s.name);
}

}  // namespace

namespace {
// Set while emitValue sends a constant through emitByte, so that the value becomes one entry in
// stmtItems and not one for each byte.
bool gInValue = false;
}

// The location moves in every pass, whether or not the object is written; labels would otherwise
// get different addresses from pass to pass.
void emitByte(uint8_t b) {
    noteCode();
    A.stmtBytes.push_back(b);
    if (!gInValue) A.stmtItems.push_back({1, b, 0, false});
    if (A.obj && A.file.writing) A.obj->emitByte(b);
    advance(1);
}

// Emits a value of size bytes, low byte first: 1234h as a word gives 34h, 12h. An undefined value
// takes the same path, so a forward reference occupies its full size and the labels after it do
// not move.
void emitValue(int size, const Value& v, objfile::Use use) {
    if (v.absolute() || v.undefined()) {
        gInValue = true;
        for (int i = 0; i < size; ++i) emitByte(static_cast<uint8_t>(v.value >> (8 * i)));
        gInValue = false;
        A.stmtItems.push_back({size, v.value, 0, false});
        return;
    }
    noteCode();
    {
        char mark = 0;
        // The mark tells the segments apart: an apostrophe for segment 1, a blank for segment 0
        // and a double quote for the others.
        if (v.relocatable()) mark = v.segment() == 1 ? '\'' : v.segment() == 0 ? ' ' : '"';
        A.stmtItems.push_back({size, v.value, mark, !v.relocatable()});
    }
    // Zeros hold the place of bytes that the linker works out, so stmtBytes has the right length
    // and processStatement sees that the statement made code.
    for (int i = 0; i < size; ++i) A.stmtBytes.push_back(0);
    if (A.obj && A.file.writing) {
        std::vector<objfile::ExprItem> items;
        for (const ExprItem& it : v.items) items.push_back({it.op, it.attr, it.value});
        objfile::Width w = size == 1   ? objfile::Width::Byte
                           : size == 2 ? objfile::Width::Word
                                       : objfile::Width::Long;
        // The object gets the expression itself and the line number instead of bytes, since the
        // final value is not known here.
        A.obj->emitValue(w, objfile::FixupValue::fromAttribute(v.attr, v.value, items),
                         static_cast<uint32_t>(A.lineNumber), use);
    }
    advance(static_cast<uint32_t>(size));
}

namespace {

Segment makeSegment(const std::string& name, int index, uint8_t cls) {
    Segment s;
    s.name = name;
    s.index = index;
    s.cls = cls;
    return s;
}

// Looks only in the current module, so two modules can each have a segment of the same name.
// foldNames() decides whether letter case counts.
Segment* findSegment(const std::string& name) {
    for (auto& s : A.modules[A.curModule].segments)
        if (sameName(s.name, name, foldNames())) return &s;
    return nullptr;
}

// Makes the segment current both here and in the object. For the absolute segment the location
// goes along, as its position is a real address; the others pass none.
void selectSegment(int index) {
    A.curSeg = index;
    Segment& s = currentSegment();
    if (A.obj && A.file.writing)
        A.obj->selectSegment(static_cast<uint8_t>(index),
                             s.index == 0 ? std::optional<uint32_t>(s.location) : std::nullopt);
}

// Finds a segment or adds it at the end of the list. cls and page0 count only when it is added;
// one that exists keeps what it has. The index is the position in the list, so the first one added
// after ABSOLUTE and CODE gets 2.
Segment& ensureSegment(const std::string& name, uint8_t cls, bool page0 = false) {
    Segment* s = findSegment(name);
    if (s) return *s;
    auto& list = A.modules[A.curModule].segments;
    list.push_back(makeSegment(name, static_cast<int>(list.size()), cls));
    list.back().page0 = page0;
    return list.back();
}

}  // namespace

// Opens the module in slot A.file.moduleNumber, which the caller must set first, and makes its
// CODE segment current. ABSOLUTE must be entry 0 and CODE entry 1, since ASEG and CSEG select them
// by these numbers.
void startModule(const std::string& name) {
    Module m;
    m.name = name;
    m.segments.push_back(makeSegment("ABSOLUTE", 0, 0x80));
    m.segments.push_back(makeSegment("CODE", 1, 0x40));
    if (static_cast<int>(A.modules.size()) <= A.file.moduleNumber)
        A.modules.resize(A.file.moduleNumber + 1);
    Module& slot = A.modules[A.file.moduleNumber];
    // Segments keep their definitions from pass to pass; locations restart.
    if (!slot.segments.empty() && (slot.name == name || A.file.pass > 1)) {
        // Only positions restart. Index, class and alignment stay, so a segment has the same
        // number in every pass and symbols that store it still compare equal.
        for (auto& s : slot.segments) {
            s.location = 0;
            s.size = 0;
        }
        slot.codeGenerated = false;
        slot.entryWritten = false;
        slot.name = name;
    } else {
        slot = m;
    }
    A.curModule = A.file.moduleNumber;
    A.curSeg = 1;
}

// ---------------------------------------------------------------------------------------------
// Symbols

bool isLocalLabel(const std::string& name) {
    // With the default settings, a '.' that must be doubled, "..a" is local while ".a" and ".."
    // are not. In single mode one leading character is enough, so ".a" is local as well.
    if (name.empty() || name[0] != A.llChar) return false;
    if (A.llSingle) return name.size() > 1;
    return name.size() > 2 && name[1] == A.llChar;
}

// Adds the block number as four hex digits, so "..loop" in block 10 is stored as "..loop000A". The
// mask keeps the number within the four digits that buf has room for.
std::string localName(const std::string& name) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", A.file.localBlock & 0xFFFF);
    return name + buf;
}

// A local label is looked for in the current block only, so after the next ordinary label the same
// spelling stands for another symbol. Returns null if there is none.
AsmSymbol* findUserSymbol(const std::string& name) {
    // Every register operand is looked up here: only a local label's name needs a copy.
    const auto module = static_cast<uint8_t>(A.curModule);
    if (!isLocalLabel(name)) return A.symbols.lookup(name, kKindLabel, module);
    return A.symbols.lookup(localName(name), kKindLabel, module);
}

void noteSymbolReference(AsmSymbol* s) {
    if (A.opt.xref) xrefSymbol(s, false);
}

namespace {

// Applies when the option or ALLPUBLIC asks for public labels. Local labels, names that begin with
// '?' and names with '?' as their sixth character, such as "abcde?1", stay private.
bool publicByDefault(const std::string& name) {
    if (!(A.opt.forcePublic || A.allPublic) || isLocalLabel(name)) return false;
    if (!name.empty() && name[0] == '?') return false;
    if (name.size() >= 6 && name[5] == '?') return false;
    return true;
}

// Defines a label, EQU or DEFL symbol with a value.
AsmSymbol* defineSymbol(const std::string& written, const Value& v, uint32_t kind, bool isPublic) {
    bool local = isLocalLabel(written);
    // An ordinary label closes the block of local labels before it, but only if that block defined
    // one. EQU and DEFL names do not close it, so they may stand between a local label and its
    // uses.
    if (!local && kind == kKindLabel && A.file.localUsed) {
        ++A.file.localBlock;
        A.file.localUsed = false;
    }
    if (local) A.file.localUsed = true;
    std::string name = local ? localName(written) : written;
    // Longer names are cut, so two names that agree in their first 260 characters are the same
    // symbol.
    if (name.size() > 260) name.resize(260);
    AsmSymbol* found = nullptr;
    // insert returns the new symbol, or null when the name is already there, in which case found
    // points to the old one.
    AsmSymbol* s = A.symbols.insert(name, kKindLabel, static_cast<uint8_t>(A.curModule), &found);
    bool fresh = s != nullptr;
    if (!s) s = found;
    if (!s) return nullptr;
    if (!fresh && (s->type & kSymExternal)) {
        report(86, written);
        return nullptr;
    }
    uint32_t attr = v.attr & ~kAttrThisPass;
    // A constant's attributes are rebuilt from its value, and only the word and long marks of the
    // expression are carried over.
    if (v.absolute()) attr = absoluteValue(v.value).attr | (v.attr & (kAttrWord | kAttrLong));
    bool definedThisPass = !fresh && s->defined() && s->pass == A.file.pass && s->definedLine != -1;
    uint32_t oldKind = s->type & 0xFF00;
    // A name cannot change between DEFL and a fixed kind: X DEFL 1 followed by X EQU 1 gives
    // message 10. Label against EQU passes this test and is judged by value below.
    if (!fresh && s->defined() && oldKind != kind &&
        (oldKind == kKindDefl) != (kind == kKindDefl)) {
        report(10, written);
        return nullptr;
    }
    // A second definition in one pass is accepted if it agrees: X EQU 5 twice is fine, while X EQU
    // 6 after it reports 10 and X stays 5. The mask compares the low four attribute bits and bits
    // 8 to 15, where the segment number is. DEFL skips this, as it may take a new value at any
    // time.
    if (definedThisPass && kind != kKindDefl) {
        if (s->value != v.value || (s->attr & 0xFF0F) != (attr & 0xFF0F)) report(10, written);
        return s;
    }
    if (!fresh && s->defined() && s->pass != A.file.pass) {
        bool changed = s->value != v.value || (s->attr & 0xFF0F) != (attr & 0xFF0F);
        if (kind == kKindDefl) changed = changed && s->firstPassDefined != A.file.pass && false;
        if (changed) {
            // Counts a value that differs from the previous pass, which means code assembled with
            // the old value is out of date.
            ++A.file.labelChanges;
            if (kind == kKindLabel) report(185, written);
        }
    }
    // The kind is replaced but PUBLIC is kept, because a PUBLIC line may come before the
    // definition.
    s->type = (s->type & 0xFF & ~0x0F) | kind | kSymDefined | (s->type & (kSymPublic));
    if (v.relocatable()) s->type |= kSymRelocatable;
    if (isPublic) s->type |= kSymPublic;
    s->value = v.value;
    s->attr = attr;
    s->segment = static_cast<uint8_t>(v.relocatable() ? v.segment() : 0);
    // Items are kept for complex expressions only; for other values value, attr and segment are
    // enough, and items of an earlier definition must not remain.
    s->items = v.complex() ? v.items : std::vector<ExprItem>();
    s->pass = static_cast<uint8_t>(A.file.pass);
    s->firstPassDefined = A.file.pass;
    s->definedLine = A.lineNumber;
    if (A.opt.xref && !local) xrefSymbol(s, true);
    return s;
}

// The current location as a value that labels can take. The segment index goes into bits 8 to 15
// of attr, so segment 2 adds 200h; defineSymbol relies on this when it compares definitions.
Value locationValue() {
    Value v;
    v.value = location();
    Segment& s = currentSegment();
    // phased code runs at the absolute address PHASE gave
    if (A.inStruct || A.inPhase || s.index == 0) return absoluteValue(v.value);
    v.attr = kAttrRelocatable | kAttrWord | (static_cast<uint32_t>(s.index) << 8);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Line head

struct Head {
    // What parseHead found at the start of a line; after it, A.pos stands at the operands.
    std::string label;
    bool hasLabel = false;
    bool colon = false;
    bool doubleColon = false;
    // Null with an empty opName means there was no operation, as with a label alone. Null with a
    // name in opName means it is unknown, and parseHead has already reported it.
    AsmSymbol* op = nullptr;  // operation entry
    std::string opName;
    bool macroCall = false;
};

// Macros are asked first, so a macro may replace a built-in directive or instruction of the same
// name. A name with a leading '.' is then tried without it, but only for directives and macros:
// ".LD" does not find the instruction LD. The kKindDirective lookup also finds instructions and
// prefixes.
AsmSymbol* lookupOperation(const std::string& name, bool& isMacro) {
    isMacro = false;
    const uint32_t hash = SymbolTable::hashOf(name);
    AsmSymbol* m = A.symbols.lookup(name, hash, kKindMacro, 255);
    if (m && m->macro) {
        isMacro = true;
        return m;
    }
    AsmSymbol* s = A.symbols.lookup(name, hash, kKindDirective, 255);
    if (s) return s;
    if (name.size() > 1 && name[0] == '.') {
        AsmSymbol* d = A.symbols.lookup(name.substr(1), kKindDirective, 255);
        if (d && (d->type & 0xFF00) != kKindOpcode && (d->type & 0xFF00) != kKindPrefix) return d;
        AsmSymbol* m2 = A.symbols.lookup(name.substr(1), kKindMacro, 255);
        if (m2 && m2->macro) {
            isMacro = true;
            return m2;
        }
    }
    return nullptr;
}

// Gives 0 for anything that is not a directive, so callers can compare the result with directive
// codes without testing for null or for an instruction.
uint32_t directiveCode(AsmSymbol* s) {
    if (!s) return 0;
    uint32_t k = s->type & 0xFF00;
    if (k == kKindOpcode || k == kKindPrefix || k == kKindMacro) return 0;
    return static_cast<uint32_t>(s->value);
}

// True for the operations that may turn the word before them into a label even when that word is
// itself an operation.
bool takesLabelOrIsMacro(AsmSymbol* s) {
    uint32_t c = directiveCode(s);
    return (c & dir::kKindMask) == dir::kTakesLabel || c == dir::kMacro;
}

Token operationToken() {
    // Names, and the CPU keyword 3000A, which begins with a digit.
    return nextToken(false);
}

// Whether a directive that takes the line's label, or MACRO, may have this name (a run of
// symbol characters): only those make a line's first name its label, so no other second name
// is looked up.
bool mayTakeLabel(std::string_view name) {
    struct Names {
        std::vector<std::string> folded;
        uint64_t lengths = 0;  // bit n: a name of n characters, with or without a leading '.'
    };
    // Built once, on the first call, from the directive table, with names in upper case for the
    // comparison below.
    static const Names names = [] {
        Names v;
        for (int i = 0; kDirectives[i].name; ++i) {
            const uint32_t code = kDirectives[i].code;
            if ((code & dir::kKindMask) != dir::kTakesLabel && code != dir::kMacro) continue;
            std::string n = kDirectives[i].name;
            // '=' is no name: the caller asks only about names (and takes '=' itself).
            if (!std::all_of(n.begin(), n.end(),
                             [](char c) { return isSymbolChar(static_cast<unsigned char>(c)); }))
                continue;
            for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Sets the bit for the name and for the name with a dot: a three-letter name sets bits
            // 3 and 4. Most other words are then turned away by length without comparing text.
            v.lengths |= (uint64_t{1} << n.size()) | (uint64_t{1} << (n.size() + 1));
            v.folded.push_back(n);
        }
        return v;
    }();
    // The size test must come first, because shifting a 64-bit value by 64 or more is undefined.
    if (name.size() >= 64 || !(names.lengths >> name.size() & 1)) return false;
    auto known = [](std::string_view n) {
        for (const std::string& d : names.folded) {
            if (d.size() != n.size()) continue;
            size_t i = 0;
            // Letters match either case, as the symbol table folds them.
            while (i < n.size() &&
                   (n[i] == d[i] || (n[i] >= 'a' && n[i] <= 'z' && n[i] - 'a' + 'A' == d[i])))
                ++i;
            if (i == n.size()) return true;
        }
        return false;
    };
    return known(name) || (name.size() > 1 && name[0] == '.' && known(name.substr(1)));
}

// Splits a line into label and operation. False means the line starts with neither a name, a
// number nor '=', and A.pos is put back. True does not promise an operation: h.op may be null, and
// any error has then been reported here.
bool parseHead(Head& h) {
    size_t save = A.pos;
    Token t = operationToken();
    if (t.kind != kTokName && t.kind != kTokNumber && !(t.kind == kTokChar && t.text == "=")) {
        A.pos = save;
        return false;
    }
    bool isMacro = false;
    if (t.kind == kTokChar) {
        // "= value" without a label
        h.op = lookupOperation("=", isMacro);
        h.opName = "=";
        return true;
    }
    std::string first = std::move(t.text);
    // A colon directly after the first word settles that it is a label, even if it is also the
    // name of an operation. A second colon makes it public.
    if (A.pos < A.line.size() && A.line[A.pos] == ':') {
        ++A.pos;
        h.hasLabel = true;
        h.colon = true;
        if (A.pos < A.line.size() && A.line[A.pos] == ':') {
            ++A.pos;
            h.doubleColon = true;
        }
        h.label = first;
        Token o = operationToken();
        if (o.kind == kTokEnd) return true;
        if (o.kind == kTokChar && o.text == "=") {
            h.op = lookupOperation("=", isMacro);
            h.opName = "=";
            return true;
        }
        h.opName = o.text;
        h.op = lookupOperation(o.text, isMacro);
        h.macroCall = isMacro;
        if (!h.op) report(31, o.text);
        return true;
    }
    // Without a colon the first word may be either label or operation, and the second word
    // decides.
    AsmSymbol* op1 = lookupOperation(first, isMacro);
    bool macro1 = isMacro;
    size_t afterFirst = A.pos;
    if (op1) {
        // Most lines: an operation and its operands, told without making the next token.
        const size_t p = afterBlanks(A.pos);
        const size_t e = afterName(p);
        const bool nameNext = e > p;
        // (A long name, an '=' and a string take the token: it reports what is wrong with them.)
        const char c = p < A.line.size() ? A.line[p] : 0;
        // The first word is the operation unless the next one could claim it as a label. In "LD
        // A,B" the A is no label-taking directive, so the line is settled here without making a
        // second token.
        if ((nameNext && e - p <= 260 &&
             !mayTakeLabel(std::string_view(A.line).substr(p, e - p))) ||
            (!nameNext && c != '=' && c != '\'' && c != '"')) {
            h.op = op1;
            h.opName = std::move(first);
            h.macroCall = macro1;
            return true;
        }
    }
    Token second = operationToken();
    AsmSymbol* op2 = nullptr;
    bool macro2 = false;
    if ((second.kind == kTokName || second.kind == kTokNumber) &&
        (!op1 || mayTakeLabel(second.text)))
        op2 = lookupOperation(second.text, macro2);
    else if (second.kind == kTokChar && second.text == "=")
        op2 = lookupOperation("=", macro2);
    // The first word stays the operation unless a built-in label-taking directive or MACRO
    // follows. So "LD EQU 5" defines a symbol LD, while in "LD A,5" the second token was an
    // operand and A.pos goes back in front of it.
    if (op1 && !(op2 && !macro2 && takesLabelOrIsMacro(op2))) {
        A.pos = afterFirst;
        h.op = op1;
        h.opName = first;
        h.macroCall = macro1;
        return true;
    }
    // A number was let through only because an operation such as 3000A starts with a digit; it
    // cannot be a label here. The rest of the line is dropped and the head stays empty, so nothing
    // is carried out.
    if (t.kind == kTokNumber) {
        report(27, first);
        A.pos = A.line.size();
        return true;
    }
    h.hasLabel = true;
    h.label = first;
    if (second.kind == kTokEnd) return true;
    h.opName = second.text;
    h.op = op2;
    h.macroCall = macro2;
    if (!op2) report(31, second.text);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Directives

void requireEnd() {
    if (!atEnd()) report(177);
}

// Reports a label that the statement cannot have; true tells the caller to give up.
bool labelNotAllowed(const Head& h) {
    if (h.hasLabel) {
        report(23, h.label);
        return true;
    }
    return false;
}

// Must run before the statement emits anything, or the label would point behind its own data.
// Inside STRUCT the label becomes a plain constant: with a start of 0, a label after DS 2 is 2.
void defineLineLabel(const Head& h) {
    if (!h.hasLabel) return;
    bool pub = h.doubleColon || publicByDefault(h.label);
    if (A.inStruct) {
        defineSymbol(h.label, absoluteValue(A.structOffset), kKindLabel, pub);
        return;
    }
    defineSymbol(h.label, locationValue(), kKindLabel, pub);
}

// Handles DB, DC, DZ, DW, DL and DF: a list of operands parted by commas, each emitted before the
// next is read. An error that returns early drops the remaining operands, but bytes already
// emitted stay.
void dataDirective(uint32_t code) {
    if (A.inStruct && code != dir::kDs) {
        report(66);
        return;
    }
    if (atEnd()) {
        report(42);
        return;
    }
    while (true) {
        skipBlanks();
        Token t = peekToken(true);
        size_t start = A.pos;
        if (t.kind == kTokString && (code == dir::kDb || code == dir::kDc || code == dir::kDz)) {
            nextToken(true);
            // a string followed by an operator is an expression
            Token after = peekToken(true);
            // A string of one or two characters can be a number, so 'A'+1 goes back to start and
            // through evaluate(). A longer string is text whatever follows it.
            bool expr = after.kind == kTokOperator && t.text.size() <= 2;
            if (!expr) {
                std::string s = t.text;
                // An empty string still gives one zero byte.
                if (s.empty()) emitByte(0);
                for (size_t i = 0; i < s.size(); ++i) {
                    uint8_t b = static_cast<uint8_t>(s[i]);
                    // DC marks the end of each string by setting the top bit of its last
                    // character: 'AB' gives 41h, C2h.
                    if (code == dir::kDc && i + 1 == s.size()) b |= 0x80;
                    emitByte(b);
                }
                goto next;
            }
            A.pos = start;
        }
        if (code == dir::kDf) {  // DF: decimal floating point
            std::string text;
            skipBlanks();
            // The number runs to a comma, a comment or the end of the line, and is taken from the
            // raw line because it is not read as an integer expression.
            while (A.pos < A.line.size() && A.line[A.pos] != ',' && A.line[A.pos] != ';')
                text += A.line[A.pos++];
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.pop_back();
            char* end = nullptr;
            errno = 0;
            double d = std::strtod(text.c_str(), &end);
            if (text.empty() || *end) {
                report(32, text);
                d = 0;
            }
            float f = static_cast<float>(d);
            // Catches values outside the range of a float: 1e40 becomes infinite and 1e-50 becomes
            // 0. The message is given, but the four bytes are emitted all the same, so later
            // addresses hold.
            if (std::isinf(f) || (d != 0 && f == 0)) report(48);
            uint32_t bits;
            // Copies the bit pattern rather than converting the number: 1.0 is 3F800000h and is
            // emitted as 00, 00, 80h, 3Fh.
            std::memcpy(&bits, &f, 4);
            emitValue(4, absoluteValue(bits));
            goto next;
        }
        {
            Value v = evaluate(false);
            int size = code == dir::kDw ? 2 : code == dir::kDl ? 4 : 1;
            if (v.stringLength > 2 || (size == 1 && v.stringLength > 1)) {
                // handled by the evaluator's error 26
            }
            if (v.absolute()) {
                int32_t s = static_cast<int32_t>(v.value);
                // Signed and unsigned notation are both accepted, so -1 and 255 give the same byte
                // FFh; 256 is refused.
                if (size == 1 && !(s >= -256 && s <= 255)) {
                    report(43);
                    return;
                }
                if (size == 2 && !(s >= -65536 && s <= 65535)) {
                    report(74);
                    return;
                }
                // For DC the last operand gets the top bit even when it is a number: DC 1,2 gives
                // 01h, 82h.
                if (code == dir::kDc && atEnd()) v.value |= 0x80;
            }
            emitValue(size, v);
        }
    next:
        skipBlanks();
        if (A.pos < A.line.size() && A.line[A.pos] == ',') {
            // Another operand must follow a comma; one at the end of the line is reported with 53.
            ++A.pos;
            if (atEnd()) {
                report(53);
                return;
            }
            continue;
        }
        break;
    }
    // DZ adds a single zero after the whole list, not one after each string.
    if (code == dir::kDz) emitByte(0);
}

// Leaves a gap of n bytes, or n words. In a STRUCT only the offset moves and the object sees
// nothing. A gap of zero returns before noteCode, so DS 0 does not count as code.
void reserve(uint32_t n, bool words) {
    if (words) n *= 2;
    if (A.inStruct) {
        A.structOffset += n;
        return;
    }
    if (n == 0) return;
    noteCode();
    if (A.obj && A.file.writing) A.obj->reserve(n);
    advance(n);
}

void storageDirective(uint32_t code) {
    Value n = evaluate(false);
    if (!requireAbsolute(n)) return;
    if (code == dir::kBlkw) {
        // The limit is in words: 7FFFh words are 65534 bytes.
        if (n.value > 0x7FFF) {
            report(45);
            return;
        }
        reserve(n.value, true);
        return;
    }
    skipBlanks();
    if (A.pos < A.line.size() && A.line[A.pos] == ',') {
        ++A.pos;
        Value fill = evaluate(false);
        if (A.inStruct) {
            report(66);
            return;
        }
        // DS with a fill value emits real bytes, one value at a time, whereas DS without one only
        // leaves a gap.
        for (uint32_t i = 0; i < n.value; ++i) emitValue(1, fill);
        return;
    }
    reserve(n.value, false);
}

// Reads a symbol name and reports 27 if there is none, so a caller that gets ok as false has
// nothing more to say. The first character is tested too, as a name token may begin with something
// that cannot start a symbol.
std::string readName(bool& ok) {
    Token t = nextToken(false);
    ok = t.kind == kTokName && isSymbolStart(static_cast<unsigned char>(t.text[0]));
    if (!ok) report(27, t.text);
    return t.text;
}

// Declares a list of names as PUBLIC or as one of the external kinds. A name may be followed by an
// expression, whose value is stored as its debugType. The symbol is created if needed, so PUBLIC
// works before the definition.
void declareNames(uint32_t code) {
    while (true) {
        bool ok = false;
        std::string name = readName(ok);
        if (!ok) return;
        uint32_t debugType = 0;
        skipBlanks();
        if (!atEnd() && A.line[A.pos] != ',') {
            Value v = evaluate(false);
            debugType = v.value;
        }
        AsmSymbol* found = nullptr;
        AsmSymbol* s =
            A.symbols.insert(name, kKindLabel, static_cast<uint8_t>(A.curModule), &found);
        if (!s) s = found;
        if (s) {
            if (code == dir::kPublic) {
                if (s->type & kSymExternal)
                    report(86, name);
                else
                    s->type |= kSymPublic;
            } else {
                if (s->type & kSymPublic)
                    report(86, name);
                else if (s->defined() && !(s->type & kSymExternal))
                    report(10, name);
                else {
                    // An external gets its number once and keeps it in value, so a repeated
                    // declaration, or the same line in the next pass, does not use up another
                    // number.
                    if (!(s->type & kSymExternal)) {
                        s->type |= kSymExternal | kSymDefined;
                        s->value = static_cast<uint32_t>(A.file.nextExternal++);
                        s->attr = kAttrExternal;
                    }
                    // These marks are added on each declaration, so EXTREF on a name that is
                    // already external still has effect.
                    if (code == dir::kExtbyte) s->type |= kSymExtByte;
                    if (code == dir::kExtref) s->type |= kSymExtRef;
                }
            }
            if (debugType) s->debugType = debugType;
        }
        skipBlanks();
        if (A.pos < A.line.size() && A.line[A.pos] == ',') {
            ++A.pos;
            continue;
        }
        break;
    }
    requireEnd();
}

// In the absolute segment ORG sets the address and may go either way. Elsewhere it can only move
// forward, to a number or a label of the same segment.
void orgDirective() {
    Value v = evaluate(false);
    if (v.undefined()) {
        report(46);
        return;
    }
    Segment& s = currentSegment();
    if (s.index == 0) {
        if (!v.absolute()) {
            report(13);
            return;
        }
        s.location = v.value;
        if (s.location > s.size) s.size = s.location;
        if (A.obj && A.file.writing) A.obj->org(v.value);
        return;
    }
    // a number is an offset in the current segment
    if (!v.absolute() && (!v.relocatable() || v.segment() != s.index)) {
        report(13);
        return;
    }
    if (v.value < s.location) {
        report(14);
        return;
    }
    // The way forward is reserved as a gap: ORG 20h at location 10h leaves 16 bytes.
    reserve(v.value - s.location, false);
}

// value is left as it was when the word is neither ON nor OFF.
bool onOff(bool& value) {
    Token t = nextToken(false);
    if (sameName(t.text, "ON", true))
        value = true;
    else if (sameName(t.text, "OFF", true))
        value = false;
    else {
        report(94);
        return false;
    }
    return true;
}

// Reads a segment name and its class and attributes in any order. The new segment is built in seg
// and added only after the whole line was accepted, so an error that returns early adds nothing.
void defsegDirective() {
    bool ok = false;
    Token t = nextToken(false);
    ok = t.kind == kTokName;
    if (!ok) {
        report(16, t.text);
        return;
    }
    std::string name = t.text;
    bool exists = findSegment(name) != nullptr;
    Segment seg = makeSegment(name, 0, 0);
    bool classGiven = false;
    bool attrsGiven = false;
    while (!atEnd()) {
        skipBlanks();
        if (A.line[A.pos] == ',') {
            ++A.pos;
            continue;
        }
        Token w = nextToken(false);
        std::string u = upper(w.text);
        if (u == "CLASS") {
            skipBlanks();
            if (A.pos < A.line.size() && A.line[A.pos] == '=')
                ++A.pos;
            else
                report(95);
            w = nextToken(false);
            u = upper(w.text);
        }
        struct ClassName {
            const char* name;
            uint8_t bits;
        };
        // PAGE0 has the same class bits as DATA and is told apart by the page0 flag alone.
        static const ClassName classes[] = {{"CODE", 0x40},   {"DATA", 0x20},   {"ABSOLUTE", 0x80},
                                            {"BANKED", 0x04}, {"COMMON", 0x10}, {"OVERLAY", 0x02},
                                            {"STACK", 0x08},  {"PAGE0", 0x20}};
        bool isClass = false;
        for (const auto& c : classes)
            if (u == c.name) {
                // A second class is reported, but the last one given is used.
                if (classGiven) report(18);
                classGiven = true;
                seg.cls = c.bits;
                if (u == "PAGE0") seg.page0 = true;
                isClass = true;
            }
        if (isClass) continue;
        // Each attribute has its own field and a bit in attrs that says it was given, so that a
        // given 0 can be told from no value.
        uint32_t* field = nullptr;
        uint8_t bit = 0;
        if (u == "START")
            field = &seg.start, bit = 0x01;
        else if (u == "ALIGN")
            field = &seg.align, bit = 0x02;
        else if (u == "MAXSIZE")
            field = &seg.maxsize, bit = 0x04;
        else if (u == "AT")
            field = &seg.at, bit = 0x10;
        if (!field) {
            report(17, w.text);
            return;
        }
        skipBlanks();
        if (A.pos < A.line.size() && A.line[A.pos] == '=')
            ++A.pos;
        else {
            report(95);
            return;
        }
        Value v = evaluate(false);
        requireAbsolute(v);
        if (seg.attrs & bit) report(19, u);
        seg.attrs |= bit;
        *field = v.value;
        attrsGiven = true;
    }
    if (!classGiven) seg.cls = 0x40;
    // An ABSOLUTE or BANKED segment takes no attributes; they are reported and cleared, and the
    // segment is still made.
    if ((seg.cls == 0x80 || seg.cls == 0x04) && attrsGiven) {
        report(206);
        seg.attrs = 0;
        seg.start = seg.at = seg.align = seg.maxsize = 0;
    }
    // A segment that exists keeps its definition. This is the normal case from the second pass on;
    // the line above was then read only for its errors.
    if (exists) return;
    auto& list = A.modules[A.curModule].segments;
    seg.index = static_cast<int>(list.size());
    list.push_back(seg);
}

// PUSH and POP are tested before segment names. PUSH stores the current index and changes nothing
// else; at most 16 can be stored.
void segDirective() {
    Token t = nextToken(false);
    if (sameName(t.text, "PUSH", true)) {
        if (A.segStack.size() >= 16) {
            report(246, "Segment");
            return;
        }
        A.segStack.push_back(A.curSeg);
        return;
    }
    if (sameName(t.text, "POP", true)) {
        if (A.segStack.empty()) {
            report(246, "Segment");
            return;
        }
        int s = A.segStack.back();
        A.segStack.pop_back();
        selectSegment(s);
        return;
    }
    Segment* s = findSegment(t.text);
    if (!s) {
        report(15, t.text);
        return;
    }
    selectSegment(s->index);
}

// Takes an optional name between slashes. No operand, or nothing between the slashes, selects the
// segment COMMON. Blanks are allowed inside the name.
void commonDirective() {
    skipBlanks();
    std::string name = "COMMON";
    if (!atEnd()) {
        if (A.line[A.pos] != '/') {
            report(29);
            return;
        }
        ++A.pos;
        size_t e = A.line.find('/', A.pos);
        if (e == std::string::npos) {
            report(29);
            return;
        }
        std::string n = A.line.substr(A.pos, e - A.pos);
        A.pos = e + 1;
        bool valid = true;
        for (char c : n)
            if (!isSymbolChar(static_cast<unsigned char>(c)) && c != ' ') valid = false;
        if (!valid) {
            report(28, n);
            return;
        }
        if (!n.empty()) name = n;
    }
    Segment& s = ensureSegment(name, 0x10);
    selectSegment(s.index);
}

// Starts a module, which needs the one before it closed by ENDMOD.
void moduleDirective(const Head& h) {
    (void)h;
    bool ok = false;
    Token t = nextToken(false);
    ok = t.kind == kTokName;
    if (!ok) {
        report(11, t.text);
        return;
    }
    if (A.file.inModule) {
        report(110);
        return;
    }
    if (A.file.pass == 1) {
        // Only earlier slots are compared, ignoring case, and only in the first pass, since later
        // passes would repeat the same message.
        for (int i = 0; i < static_cast<int>(A.modules.size()) && i < A.file.moduleNumber; ++i)
            if (sameName(A.modules[i].name, t.text, true) && A.file.usesModules) {
                report(111, t.text);
                return;
            }
    }
    Module& cur = A.modules[A.curModule];
    bool wasUsed = A.file.usesModules;
    if (!wasUsed && !cur.codeGenerated) {
        // The first MODULE names the module that is already open.
        A.file.usesModules = true;
        A.file.inModule = true;
        cur.name = upper(t.text) == t.text ? t.text : t.text;
        return;
    }
    A.file.usesModules = true;
    // Must come before the module number moves on, while A.curModule is still the module being
    // finished. With code before the first MODULE, slot 0 keeps that code and the named module
    // becomes slot 1.
    endModuleTables(false);
    ++A.file.moduleNumber;
    startModule(t.text);
    A.file.inModule = true;
    // startModule sets the current segment only in A, so the object has to be told of the change
    // to CODE here.
    if (A.obj && A.file.writing) A.obj->selectSegment(1, std::nullopt);
}

// Only the flag changes. The module stays current until the next MODULE, but code emitted before
// then gives message 114.
void endmodDirective() {
    if (!A.file.inModule) {
        report(112);
        return;
    }
    A.file.inModule = false;
}

// Ends the assembly, with an optional entry address that each module may give once. An error in
// the address still ends it, while an END inside an include is refused and reading goes on.
void endDirective(bool& stop) {
    if (inInclude()) {
        report(181);
        return;
    }
    if (!atEnd()) {
        Value v = evaluate(false);
        if (v.undefined())
            report(46);
        else if (v.external() || v.complex())
            report(85);
        else {
            Module& m = A.modules[A.curModule];
            if (m.entryWritten)
                report(113);
            else {
                m.entryWritten = true;
                if (A.obj && A.file.writing)
                    A.obj->entryPoint(v.relocatable() ? v.segment() : 0,
                                      static_cast<uint16_t>(v.value));
            }
        }
    }
    stop = true;
}

// Asks the user for a value and defines the label with it. The question is put in the first pass;
// later passes find the symbol and only mark it as seen in this pass, so the user is not asked
// again.
void inputDirective(const Head& h) {
    if (!h.hasLabel) {
        report(93);
        return;
    }
    std::string prompt = restOfLine();
    if (A.file.pass != 1) {
        AsmSymbol* s = findUserSymbol(h.label);
        if (s && s->defined()) {
            Value v;
            v.value = s->value;
            v.attr = s->attr;
            s->pass = static_cast<uint8_t>(A.file.pass);
            return;
        }
    }
    if (prompt.empty()) prompt = "Input value for " + h.label + ": ";
    std::string answer;
    if (A.run.hostMode) {
        askHost(prompt, answer);
        if (answer.empty()) {
            report(247, "Assembly terminated");
            return;
        }
    } else {
        consoleOut(prompt);
        std::fflush(stdout);
        // Read until a line that is not blank; the end of the input ends the assembly.
        while (true) {
            char buf[64];
            if (!std::fgets(buf, sizeof buf, stdin)) {
                report(247, "Assembly terminated");
                return;
            }
            std::string l = buf;
            // No newline at the end means the line did not fit into buf, which holds 63
            // characters. The rest is read away so that it is not taken as the answer to the next
            // question.
            bool full = !l.empty() && l.back() != '\n';
            while (full) {  // a longer line: drop the rest
                int c = std::fgetc(stdin);
                if (c == EOF || c == '\n') break;
            }
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            if (l.size() > 40) l.resize(40);
            bool blank = std::all_of(l.begin(), l.end(), [](char c) {
                return std::isspace(static_cast<unsigned char>(c));
            });
            if (!blank) {
                answer = l;
                break;
            }
        }
    }
    std::string savedLine = A.line;
    size_t savedPos = A.pos;
    // The answer may be an expression, so it is put in place of the source line and evaluated. The
    // line is put back before any of the messages below, which then belong to the INPUT statement.
    setLine(answer);
    Value v = evaluate(false);
    setLine(savedLine);
    A.pos = savedPos;
    if (v.undefined()) {
        report(46);
        return;
    }
    if (v.external() || v.complex()) {
        report(54);
        return;
    }
    defineSymbol(h.label, v, kKindLabel, false);
}

// Defines the label with the value of an expression: as a fixed value for EQU, as a changeable one
// for DEFL.
void equDirective(const Head& h, bool defl) {
    if (!h.hasLabel) {
        report(93);
        return;
    }
    Value v = evaluate(false);
    if (v.undefined()) {
        // a forward reference: defined in a later pass
        AsmSymbol* s = findUserSymbol(h.label);
        // The symbol had a value in an earlier pass but has none now, which counts as a change
        // just like a different value.
        if (s && s->defined() && s->pass != A.file.pass) ++A.file.labelChanges;
        return;
    }
    bool pub = h.doubleColon || publicByDefault(h.label);
    A.hasListValue = true;
    A.listValue = v.value;
    AsmSymbol* s = defineSymbol(h.label, v, defl ? kKindDefl : kKindEqu, pub);
    // A public symbol cannot have a complex expression as its value.
    if (s && v.complex() && (s->type & kSymPublic)) report(54);
}

// Reserves a named area in the BSS segment and returns to the segment that was current. Without a
// size the label is defined and nothing is reserved.
void bssDirective(bool makePublic) {
    bool ok = false;
    std::string name = readName(ok);
    if (!ok) return;
    uint32_t size = 0;
    skipBlanks();
    if (A.pos < A.line.size() && A.line[A.pos] == ',') {
        ++A.pos;
        Value v = evaluate(false);
        requireAbsolute(v);
        size = v.value;
    }
    // The index is saved and not a reference, because ensureSegment may add to the segment list.
    int saved = A.curSeg;
    Segment& s = ensureSegment("BSS", 0x20);
    A.curSeg = s.index;
    if (A.obj && A.file.writing) A.obj->selectSegment(static_cast<uint8_t>(s.index), std::nullopt);
    // Defined before the space is reserved, so that the name stands for the first byte.
    defineSymbol(name, locationValue(), kKindLabel, makePublic || publicByDefault(name));
    reserve(size, false);
    A.curSeg = saved;
    if (A.obj && A.file.writing)
        A.obj->selectSegment(
            static_cast<uint8_t>(saved),
            saved == 0 ? std::optional<uint32_t>(currentSegment().location) : std::nullopt);
}

void textDirective(uint32_t code) {
    std::string text = restOfLine();
    if (text.empty()) {
        report(100);
        return;
    }
    switch (code) {
    case dir::kError: report(75, text); break;
    case dir::kWarn: report(199, text); break;
    case dir::kFatal: report(247, text); break;
    case dir::kMsg: report(0, text); break;
    case dir::kPrintx:
        if (A.run.hostMode) {
            hostMessages().send(SeverityText, 0, currentFileName(), A.lineNumber, text.c_str());
        } else {
            consoleOut("\n" + text);
        }
        break;
    }
}

// Passes a check on to the linker, for expressions whose value is known only there. A constant is
// refused with 101, and so is a name still undefined in the final pass.
void linkerCheck(uint32_t code) {
    Value v = evaluate(false);
    // A label not defined yet is a forward reference (a later pass sees it), not an error.
    if (v.undefined() && !A.file.finalPass) {
        A.pos = A.line.size();
        return;
    }
    if (v.absolute() || v.undefined()) {
        report(101);
        return;
    }
    skipBlanks();
    if (A.pos >= A.line.size() || A.line[A.pos] != ',') {
        report(33, "");
        return;
    }
    ++A.pos;
    std::string text = restOfLine();
    // Placed after the operands are read, so that mistakes in them are found in passes that write
    // nothing.
    if (!(A.obj && A.file.writing)) return;
    std::vector<objfile::ExprItem> items;
    for (const ExprItem& it : v.items) items.push_back({it.op, it.attr, it.value});
    A.obj->linkerCheck(code == dir::kErriffalse,
                       objfile::FixupValue::fromAttribute(v.attr, v.value, items),
                       static_cast<uint32_t>(A.lineNumber), text);
}

void includeDirective(uint32_t code) {
    std::string name = restOfLine();
    // Quotes are taken off only when the same mark stands at both ends.
    if (name.size() >= 2 && (name[0] == '\'' || name[0] == '"') && name.back() == name[0])
        name = name.substr(1, name.size() - 2);
    // With includeOnce the file is read in the first pass alone, unless a cross-reference is
    // wanted, which needs its lines in later passes too. The next line does the same for MACLIB
    // without any option.
    if (code == dir::kInclude && A.opt.includeOnce && !A.opt.xref && A.file.pass > 1) return;
    if (code == dir::kMaclib && A.file.pass > 1 && !A.opt.xref) return;
    // Read again in every pass, because its bytes move the location and later labels depend on
    // that.
    if (code == dir::kBinclude) {
        std::string data;
        if (!openInclude(name, true, &data)) return;
        if (data.size() > 0xFFFF) data.resize(0xFFFF);
        for (unsigned char c : data) emitByte(c);
        return;
    }
    // Only opens the file; its lines come from the following readLine calls.
    openInclude(name, false, nullptr);
}

// The first character that is not blank is the delimiter. If it appears again on this line the
// comment is over; otherwise commentOpen makes processStatement drop lines up to and including the
// one that contains it.
void commentDirective() {
    skipBlanks();
    if (A.pos >= A.line.size()) {
        report(70);
        return;
    }
    char d = A.line[A.pos++];
    size_t e = A.line.find(d, A.pos);
    if (e != std::string::npos) {
        A.pos = A.line.size();
        return;
    }
    A.commentDelim = std::string(1, d);
    A.commentOpen = true;
    A.pos = A.line.size();
}

// Sets the character that begins local labels. A 1 directly after it means that one such character
// is enough. Nothing changes until the whole operand is accepted, and passStart restores the
// default.
void llcharDirective() {
    skipBlanks();
    if (A.pos >= A.line.size()) {
        report(70);
        return;
    }
    char c = A.line[A.pos++];
    bool single = false;
    if (A.pos < A.line.size() && !std::isspace(static_cast<unsigned char>(A.line[A.pos])) &&
        A.line[A.pos] != ';') {
        if (A.line[A.pos] == '1')
            single = true;
        else {
            report(70);
            return;
        }
        ++A.pos;
    }
    A.llChar = c;
    A.llSingle = single;
}

bool illegalInStruct(uint32_t code) {
    // Directives that emit data, change the segment or move the location have no meaning while
    // only an offset is counted. STRUCT is listed too, so structures do not nest.
    static const uint32_t bad[] = {
        dir::kLocal,  dir::kByte, dir::kDb,     dir::kDc,      dir::kDz,     dir::kDw,
        dir::kDf,     dir::kBss,  dir::kAseg,   dir::kCseg,    dir::kDseg,   dir::kBseg,
        dir::kCommon, dir::kOrg,  dir::kPhase,  dir::kDephase, dir::kDefseg, dir::kSeg,
        dir::kAlign,  dir::kName, dir::kEndmod, dir::kEnd,     dir::kStruct, dir::kPage0};
    return std::find(std::begin(bad), std::end(bad), code) != std::end(bad);
}

}  // namespace

void debugRecordLine();

// Carries out one directive; stop is set by END.
static void directive(uint32_t code, Head& h, bool& stop) {
    if (A.inStruct && illegalInStruct(code)) {
        report(66);
        return;
    }
    // Directives of this kind use the label themselves, as EQU does, so it must not be defined as
    // an address here.
    bool takesLabel = (code & dir::kKindMask) == dir::kTakesLabel;
    switch (code) {
    // BYTE has two uses: followed by a word such as EXTRN it declares byte externals, and
    // otherwise it is the same as DB, for which A.pos goes back to the operand.
    case dir::kByte: {  // BYTE
        size_t save = A.pos;
        Token t = nextToken(false);
        std::string u = upper(t.text);
        if (u == "EXT" || u == "EXTRN" || u == "EXTERN" || u == "EXTERNAL") {
            if (labelNotAllowed(h)) return;
            declareNames(dir::kExtbyte);
            return;
        }
        A.pos = save;
        defineLineLabel(h);
        dataDirective(dir::kDb);
        return;
    }
    case dir::kDb:
    case dir::kDc:
    case dir::kDz:
    case dir::kDw:
    case dir::kDl:
    case dir::kDf:
        defineLineLabel(h);
        dataDirective(code);
        return;
    case dir::kDs:
    case dir::kBlkw:
        defineLineLabel(h);
        storageDirective(code);
        return;
    default: break;
    }
    if (!takesLabel && h.hasLabel && code != dir::kMacro) {
        // Most directives do not take a label.
        static const uint32_t withLabel[] = {dir::kOrg, dir::kAlign, dir::kPhase, dir::kEnd};
        if (std::find(std::begin(withLabel), std::end(withLabel), code) != std::end(withLabel))
            defineLineLabel(h);
        else
            report(23, h.label);
    }
    switch (code) {
    case dir::kExitm: exitMacro(); break;
    case dir::kLocal: localDirective(); break;
    case dir::kPage:
    case dir::kList:
    case dir::kXlist:
    case dir::kSfcond:
    case dir::kLfcond:
    case dir::kTfcond:
    case dir::kXall:
    case dir::kLall:
    case dir::kSall:
    case dir::kMaclist:
    case dir::kLlen: listingDirective(code); break;
    case dir::kTitle: listingSetTitle(false, restOfLine().substr(0, 80)); break;
    case dir::kSubtitle: listingSetTitle(true, restOfLine().substr(0, 80)); break;
    case dir::kPrintx:
    case dir::kError:
    case dir::kWarn:
    case dir::kFatal:
    case dir::kMsg: textDirective(code); break;
    case dir::kBss: bssDirective(false); break;
    case dir::kGlobal:
        if (A.opt.globalReserves)
            bssDirective(true);
        else
            declareNames(dir::kPublic);
        break;
    case dir::kEqu: equDirective(h, false); break;
    case dir::kDefl: equDirective(h, true); break;
    case dir::kInput: inputDirective(h); break;
    case dir::kPublic:
    case dir::kExtern:
    case dir::kExtbyte:
    case dir::kExtref: declareNames(code); break;
    case dir::kAseg: selectSegment(0); break;
    case dir::kCseg: selectSegment(1); break;
    case dir::kDseg: selectSegment(ensureSegment("DATA", 0x20).index); break;
    case dir::kBseg: selectSegment(ensureSegment("BSS", 0x20).index); break;
    case dir::kPage0: selectSegment(ensureSegment("PAGE0", 0x20, true).index); break;
    case dir::kCommon: commonDirective(); break;
    case dir::kOrg: orgDirective(); break;
    case dir::kPhase: {
        Value v = evaluate(false);
        if (A.inPhase) {
            report(83);
            break;
        }
        if (!requireAbsolute(v)) break;
        A.inPhase = true;
        // The real location is kept so that location() can count from it. The segment itself goes
        // on as before, and bytes are stored at their real place.
        A.phaseSaved = currentSegment().location;
        A.phaseStart = v.value;
        break;
    }
    case dir::kDephase:
        if (!A.inPhase) report(84);
        A.inPhase = false;
        break;
    case dir::kDefseg: defsegDirective(); break;
    case dir::kSeg: segDirective(); break;
    // Fills up to the next multiple of n: at location 5, ALIGN 4 gives (4 - 1) % 4 = 3 bytes, and
    // at 8 it gives (4 - 0) % 4 = 0. The default is 2, and 0 is taken as 1 to avoid dividing by
    // zero.
    case dir::kAlign: {
        uint32_t n = 2;
        if (!atEnd()) {
            Value v = evaluate(false);
            if (requireAbsolute(v)) n = v.value;
        }
        if (n == 0) n = 1;
        Segment& s = currentSegment();
        // The segment keeps the largest alignment asked for, because an offset is aligned in the
        // final program only if the segment's start is too.
        if (n > s.align) s.align = n;
        s.attrs |= 0x20;
        uint32_t loc = location();
        uint32_t pad = (n - loc % n) % n;
        reserve(pad, false);
        break;
    }
    case dir::kRadix: {
        int saved = A.radix;
        // The operand is read as decimal whatever the radix is. Otherwise RADIX 16 given while the
        // radix is 16 would mean 22 and be refused.
        A.radix = 10;
        Value v = evaluate(false);
        A.radix = saved;
        if (!v.absolute() || v.value < 2 || v.value > 16) {
            report(45);
            A.radix = 10;
        } else {
            A.radix = static_cast<int>(v.value);
        }
        break;
    }
    case dir::kComment: commentDirective(); break;
    case dir::kInclude:
    case dir::kMaclib:
    case dir::kBinclude: includeDirective(code); break;
    case dir::kName: moduleDirective(h); break;
    case dir::kEndmod: endmodDirective(); break;
    case dir::kEnd: endDirective(stop); break;
    case dir::kLlchar: llcharDirective(); break;
    case dir::kFillchar: {
        Value v = evaluate(false);
        if (!v.absolute() || v.value > 255) {
            report(43);
            break;
        }
        if (A.obj && A.file.writing) A.obj->fillChar(static_cast<uint8_t>(v.value));
        break;
    }
    case dir::kPrtctrl: {
        std::string bytes;
        while (!atEnd()) {
            Value v = evaluate(false);
            bytes += static_cast<char>(v.value);
            skipBlanks();
            if (A.pos < A.line.size() && A.line[A.pos] == ',')
                ++A.pos;
            else
                break;
        }
        listingWriteRaw(bytes);
        break;
    }
    case dir::kAllpublic: {
        bool on = true;
        if (onOff(on)) A.allPublic = on;
        break;
    }
    case dir::kDebug: debugRecordLine(); break;
    case dir::kStruct: {
        uint32_t start = 0;
        if (!atEnd()) {
            Value v = evaluate(false);
            requireAbsolute(v);
            start = v.value;
        }
        // From here until ENDM, labels get offsets from start and storage moves only structOffset.
        A.inStruct = true;
        A.structOffset = start;
        break;
    }
    case dir::kObjcmt: {
        std::string t = restOfLine();
        if (A.obj && A.file.writing) A.obj->text(t);
        break;
    }
    case dir::kTstate: {
        bool on = false;
        Token t = nextToken(false);
        if (sameName(t.text, "ON", true))
            on = true;
        else if (!sameName(t.text, "OFF", true)) {
            report(100);
            break;
        }
        A.tstate = on;
        // Only ON clears the total; after OFF it can still be read.
        if (on) A.cycleTotal = 0;
        break;
    }
    case dir::kWarniffalse:
    case dir::kErriffalse: linkerCheck(code); break;
    case dir::kRabbit: A.file.cpu = isa::cpus::kRabbit2000; break;
    case dir::kZ180: break;
    case dir::kRabbit3000A: A.file.cpu = isa::cpus::kRabbit2000And3000A; break;
    case dir::kIrp:
    case dir::kIrpc:
    case dir::kRept: repeatBlock(code); break;
    case dir::kMacro:
        // The label is the macro's name. A colon after it is reported, but the macro is defined
        // first.
        defineMacro(h.label);
        if (h.colon) report(178, h.label);
        break;
    // ENDM also closes a STRUCT. When one arrives here with no STRUCT open, there is nothing for
    // it to end.
    case dir::kEndm:
        if (A.inStruct) {
            A.inStruct = false;
            break;
        }
        report(68);
        break;
    default: break;
    }
}

// Carries out the line in A.line. The statement's state is cleared first, then exactly one path is
// taken, and each ends with listingLine, unless the line was already listed, and lineEnd.
void processStatement() {
    A.stmtBytes.clear();
    A.stmtItems.clear();
    // Copied now because the statement may change the originals: an INCLUDE sets A.lineNumber to 0
    // and adds to the file stack before the line is listed.
    A.stmtLine = A.lineNumber;
    A.stmtInclude = inInclude();
    A.stmtMacro = A.fromMacro;
    A.stmtSkipping = A.skipping;
    A.stmtListed = false;
    A.hasListValue = false;
    A.stmtTimed = false;
    uint32_t startLoc = location();
    if (A.commentOpen) {
        // The whole line with the closing delimiter belongs to the comment, so nothing after the
        // delimiter is assembled.
        size_t e = A.line.find(A.commentDelim);
        if (e != std::string::npos) A.commentOpen = false;
        listingLine();
        lineEnd();
        return;
    }
    skipBlanks();
    if (A.pos >= A.line.size() || A.line[A.pos] == ';' || A.line[A.pos] == '*') {
        if (!A.skipping)
            listingLine();
        else
            listingLine();
        lineEnd();
        return;
    }
    Head h;
    size_t headStart = A.pos;
    if (A.skipping) {
        // Only conditional directives are looked at inside a false block.
        Token t = nextToken(false);
        bool isMacro = false;
        AsmSymbol* op = lookupOperation(t.text, isMacro);
        if (A.pos < A.line.size() && A.line[A.pos] == ':') {
            ++A.pos;
            Token o = nextToken(false);
            op = lookupOperation(o.text, isMacro);
        }
        // Inside a false block, IF and its relatives must still be seen so that nested blocks are
        // counted and the end is found. A macro that took over such a name is not expanded here.
        uint32_t code = isMacro ? 0 : directiveCode(op);
        bool handled = false;
        if (code >= dir::kIf && code <= dir::kIfdif)
            conditionalDirective(static_cast<int>(code), handled);
        listingLine();
        lineEnd();
        return;
    }
    A.pos = headStart;
    if (!parseHead(h)) {
        Token t = nextToken(true);
        report(31, t.text);
        listingLine();
        lineEnd();
        return;
    }
    bool stop = false;
    if (!h.op) {
        if (h.hasLabel && h.opName.empty()) {
            // a label alone
            if (A.inStruct)
                defineLineLabel(h);
            else
                defineLineLabel(h);
        }
    } else if (h.macroCall) {
        if (A.inStruct)
            report(66);
        else {
            // Defined before the expansion, so the label marks the first byte that the macro
            // makes.
            defineLineLabel(h);
            callMacro(h.op);
        }
    } else {
        uint32_t kind = h.op->type & 0xFF00;
        if (kind == kKindOpcode || kind == kKindPrefix) {
            int prefixes = 0;
            const OpcodeEntry* entry = h.op->opcode;
            std::string name = kind == kKindPrefix ? h.opName : std::string();
            bool bad = false;
            // Collects the prefixes in front of an instruction into bits and ends with entry at
            // the instruction itself.
            while (kind == kKindPrefix) {
                int bit = sameName(name, "ALTD", true)  ? 0x08
                          : sameName(name, "IOE", true) ? 0x10
                                                        : 0x20;
                // Refuses a prefix given twice, and two of the 10h and 20h prefixes together. ALTD
                // with IOE gives 08h + 10h = 18h and is accepted.
                if ((prefixes & bit) || ((bit & 0x30) && (prefixes & 0x30))) {
                    report(98, name);
                    bad = true;
                    break;
                }
                prefixes |= bit;
                Token n = nextToken(false);
                if (n.kind != kTokName) {
                    report(97, name);
                    bad = true;
                    break;
                }
                // Looks only among built-in names, so a macro cannot follow a prefix.
                AsmSymbol* next = A.symbols.lookup(n.text, kKindOpcode, 255);
                if (!next || ((next->type & 0xFF00) != kKindOpcode &&
                              (next->type & 0xFF00) != kKindPrefix)) {
                    report(97, name);
                    bad = true;
                    break;
                }
                name = n.text;
                kind = next->type & 0xFF00;
                entry = next->opcode;
            }
            if (!bad) {
                if (A.inStruct)
                    report(66);
                else {
                    // A missing colon is only reported; the label is defined all the same.
                    if (h.hasLabel && !h.colon) report(176, h.label);
                    defineLineLabel(h);
                    encodeInstruction(entry, prefixes);
                }
            }
        } else {
            uint32_t code = directiveCode(h.op);
            if (h.hasLabel && !h.colon && code != dir::kMacro &&
                (code & dir::kKindMask) != dir::kTakesLabel &&
                (code == dir::kDb || code == dir::kDc || code == dir::kDz || code == dir::kDw ||
                 code == dir::kDl || code == dir::kDs))
                report(176, h.label);
            bool handled = false;
            if (code >= dir::kIf && code <= dir::kIfdif) {
                if (h.hasLabel) report(23, h.label);
                conditionalDirective(static_cast<int>(code), handled);
            } else {
                directive(code, h, stop);
            }
        }
    }
    // Operands left over are reported only if the line has no message yet, as an earlier error
    // often leaves the rest unread.
    if (!stop && !atEnd() && A.lastDiagOfLine == 0) report(177);
    // Uses the location from before the statement, which is where its first byte went.
    if (!A.stmtBytes.empty() && A.obj && A.file.writing)
        A.obj->statementLine(startLoc, static_cast<uint32_t>(A.lineNumber));
    if (A.run.statementObserver && !A.stmtBytes.empty()) {
        StatementBytes sb;
        sb.line = A.lineNumber;
        sb.location = startLoc;
        sb.bytes = A.stmtBytes;
        extern std::vector<StatementBytes> gPassBytes;
        gPassBytes.push_back(sb);
    }
    if (!A.stmtListed) listingLine();
    lineEnd();
    // Set last, so that the END line is still listed like any other.
    if (stop) A.endSeen = true;
}

// The bytes of each statement, collected only when an observer is set. passStart empties it, so it
// holds one pass at a time.
std::vector<StatementBytes> gPassBytes;

// Puts the state back to its defaults, so that each pass sees the source under the same
// conditions. A.file.pass must be set before the call, because startModule uses it to decide
// whether segments are kept.
void passStart() {
    A.cond.clear();
    A.skipping = false;
    A.inPhase = false;
    A.inStruct = false;
    A.segStack.clear();
    A.radix = 10;
    A.file.localBlock = 0;
    A.file.localUsed = false;
    A.file.moduleNumber = 0;
    A.file.usesModules = false;
    A.file.inModule = false;
    A.file.macroLocalCounter = 0;
    A.commentOpen = false;
    A.endSeen = false;
    A.allPublic = false;
    A.llChar = '.';
    A.llSingle = false;
    A.frames.clear();
    A.errorLines.clear();
    gPassBytes.clear();
    // Needs the module number reset above. The first module takes the source file's name in
    // capitals, until a MODULE line may rename it.
    startModule(upper(baseNameOf(A.sourceName)));
    // An external keeps its number from pass to pass like any symbol keeps its value, so a use
    // before its EXTERN line (the compiler declares externals at the end of its output) resolves
    // in the next pass; only whether it is referred to is found out again.
    A.symbols.forEach([](AsmSymbol& s) {
        if ((s.type & 0xFF00) == kKindLabel && (s.type & kSymExternal)) s.type &= ~kSymReferenced;
    });
}

// Gives the labels from the options their values, as constants in module 0.
void defineCommandLabels() {
    for (const CommandLabel& l : A.opt.labels) {
        AsmSymbol* found = nullptr;
        AsmSymbol* s = A.symbols.insert(l.name, kKindLabel, 0, &found);
        if (!s) {
            s = found;
            if (s && s->defined() && s->pass != A.file.pass && A.file.pass == 1) report(10, l.name);
        }
        if (!s) continue;
        // The type is replaced whole, so marks left from an earlier pass, such as PUBLIC, are
        // dropped.
        s->type = kKindEqu | kSymDefined;
        s->value = l.value;
        s->attr = absoluteValue(l.value).attr;
        s->pass = static_cast<uint8_t>(A.file.pass);
    }
}

}  // namespace dunmark
