/*
 * Turns macro definitions, repeat blocks and conditional directives into the stream of source
 * lines the assembler reads. A body is captured once as text, with parameter and LOCAL names
 * swapped for two-byte markers. A call or a repeat then pushes a frame onto A.frames.
 * macroReadLine takes lines from the top frame, puts arguments and generated names in place of the
 * markers, and pops the frame when its text and repetitions run out. Conditional blocks keep their
 * levels in A.cond and their current effect in A.skipping. Each frame remembers how deep A.cond
 * was, so leaving a macro early can drop the levels opened inside it.
 */
#include <cctype>
#include <cstring>

#include "assembler/asm.h"

namespace dunmark {

namespace {

// A marker is followed by one byte holding 0x80 plus the index of the name, so the third parameter
// is FE 82. The reader consumes both bytes together, so an index byte that equals a marker value
// is not mistaken for one.
constexpr char kParamMark = '\xFE';
constexpr char kLocalMark = '\xFD';

bool isNestOpen(const std::string& u) {
    return u == "MACRO" || u == "REPT" || u == "IRP" || u == "IRPC" || u == "STRUCT" ||
           u == ".MACRO" || u == ".REPT" || u == ".IRP" || u == ".IRPC" || u == ".STRUCT";
}

bool isNestClose(const std::string& u) {
    return u == "ENDM" || u == "MEND" || u == "MACEND" || u == ".ENDM" || u == ".MEND" ||
           u == ".MACEND";
}

// The first two names of a line, upper case.
void lineNames(const std::string& line, std::string& a, std::string& b) {
    a.clear();
    b.clear();
    size_t p = 0;
    auto word = [&](std::string& out) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == ':')) ++p;
        size_t s = p;
        while (p < line.size() && isSymbolChar(static_cast<unsigned char>(line[p]))) ++p;
        out = upper(line.substr(s, p - s));
    };
    word(a);
    if (p < line.size() && line[p] == ';') return;
    word(b);
}

// Names collected while one body is read. The position of a name in its list is the index stored
// after the marker, so entries must not be reordered or removed during capture.
struct Capture {
    std::vector<std::string> params;
    std::vector<std::string> locals;
};

// Returns the position of the name or -1. Comparison follows foldNames(), so whether case matters
// is the same here as the current name setting.
int indexOf(const std::vector<std::string>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (sameName(list[i], name, foldNames())) return static_cast<int>(i);
    return -1;
}

// Tells an apostrophe that belongs to a register pair, as in "EX AF,AF'", from one that opens a
// string. The pair must stand alone: if a symbol character comes before the two letters, they are
// the tail of a longer name and the answer is false.
bool regTwoLetters(const std::string& out) {
    if (out.size() < 2) return false;
    std::string two = upper(out.substr(out.size() - 2));
    if (two != "AF" && two != "BC" && two != "DE" && two != "HL") return false;
    return out.size() == 2 || !isSymbolChar(static_cast<unsigned char>(out[out.size() - 3]));
}

// One body line with its parameter and LOCAL names replaced by markers.
std::string storeLine(const std::string& line, const Capture& c) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        char ch = line[i];
        if (ch == ';') {
            if (i + 1 < line.size() && line[i + 1] == ';') break;  // ";;" comments are dropped
            out += line.substr(i);
            break;
        }
        if ((ch == '\'' || ch == '"') && !(ch == '\'' && regTwoLetters(out))) {
            char q = ch;
            out += ch;
            ++i;
            // Inside quotes a parameter is replaced only when written with & before it, and the &
            // is then dropped. With parameter X, "&X" becomes a marker while "X" stays as text. An
            // & before some other name is copied unchanged, and LOCAL names are not looked up
            // here.
            while (i < line.size() && line[i] != q) {
                if (line[i] == '&' && i + 1 < line.size() &&
                    isSymbolStart(static_cast<unsigned char>(line[i + 1]))) {
                    size_t s = i + 1, e = s;
                    while (e < line.size() && isSymbolChar(static_cast<unsigned char>(line[e])))
                        ++e;
                    int n = indexOf(c.params, line.substr(s, e - s));
                    if (n >= 0) {
                        out += kParamMark;
                        out += static_cast<char>(0x80 + n);
                        i = e;
                        continue;
                    }
                }
                out += line[i++];
            }
            if (i >= line.size())
                report(24);
            else
                out += line[i++];
            continue;
        }
        // A ! or ^ in front of a name shields it from replacement: the sign is dropped and the
        // name is copied as it stands, even if it is a parameter.
        if ((ch == '!' || ch == '^') && i + 1 < line.size() &&
            isSymbolChar(static_cast<unsigned char>(line[i + 1])) &&
            (i == 0 || !isSymbolChar(static_cast<unsigned char>(line[i - 1])))) {
            size_t s = i + 1, e = s;
            while (e < line.size() && isSymbolChar(static_cast<unsigned char>(line[e]))) ++e;
            out += line.substr(s, e - s);
            i = e;
            continue;
        }
        if (isSymbolStart(static_cast<unsigned char>(ch))) {
            size_t e = i;
            while (e < line.size() && isSymbolChar(static_cast<unsigned char>(line[e]))) ++e;
            std::string name = line.substr(i, e - i);
            int n = indexOf(c.params, name);
            // A parameter hides a LOCAL of the same name, because the second list is searched only
            // when the first has no match.
            int l = n < 0 ? indexOf(c.locals, name) : -1;
            if (n >= 0) {
                out += kParamMark;
                out += static_cast<char>(0x80 + n);
            } else if (l >= 0) {
                out += kLocalMark;
                out += static_cast<char>(0x80 + l);
            } else {
                out += name;
            }
            i = e;
            continue;
        }
        // A number is copied whole, letters included. Otherwise, with a parameter named H, the H
        // at the end of 10H would be taken for the parameter.
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            size_t e = i;
            while (e < line.size() && isSymbolChar(static_cast<unsigned char>(line[e]))) ++e;
            out += line.substr(i, e - i);
            i = e;
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

// Reads the body up to the matching ENDM.
std::shared_ptr<MacroBody> captureBody(Capture& c, bool allowLocal) {
    auto body = std::make_shared<MacroBody>();
    int nest = 0;
    std::string line;
    // the opening line is listed before the body
    if (!A.stmtListed) {
        listingLine();
        A.stmtListed = true;
    }
    while (true) {
        if (!readLine(line)) {
            report(232);
            return body;
        }
        setLine(line);
        // Each body line gets fresh statement fields, so it is listed as a line of its own with no
        // bytes, items or value left from the one before.
        A.stmtLine = A.lineNumber;
        A.stmtInclude = inInclude();
        A.stmtMacro = A.fromMacro;
        A.stmtBytes.clear();
        A.stmtItems.clear();
        A.hasListValue = false;
        A.stmtTimed = false;
        listingLine();
        std::string a, b;
        lineNames(line, a, b);
        bool closes = isNestClose(a) || (!a.empty() && isNestClose(b));
        bool opens = isNestOpen(a) || isNestOpen(b);
        // Nested blocks stay in the text along with their closing lines, and only the close met at
        // depth 0 ends the capture. For MACRO, REPT, ENDM, ENDM the REPT raises nest to 1, the
        // first ENDM brings it back to 0 and is stored, and the second one stops the loop without
        // being stored.
        if (closes) {
            if (nest == 0) {
                lineEnd();
                break;
            }
            --nest;
        } else if (opens) {
            ++nest;
        }
        // LOCAL counts only at depth 0; one inside a nested block stays as text for that block's
        // own capture. Names take effect from this line on, so a use on an earlier body line has
        // already been stored as a plain name.
        if (nest == 0 && allowLocal && (a == "LOCAL" || a == ".LOCAL")) {
            size_t p = line.find_first_not_of(" \t");
            p += a.size();
            std::string rest = line.substr(p);
            size_t sc = rest.find(';');
            if (sc != std::string::npos) rest = rest.substr(0, sc);
            size_t s = 0;
            // Splits the names at commas and trims them. Empty entries are skipped, so "LOCAL
            // A,,B" adds just A and B.
            while (s < rest.size()) {
                size_t e = rest.find(',', s);
                std::string n = rest.substr(s, e == std::string::npos ? std::string::npos : e - s);
                size_t b1 = n.find_first_not_of(" \t"), e1 = n.find_last_not_of(" \t");
                if (b1 != std::string::npos) {
                    n = n.substr(b1, e1 - b1 + 1);
                    if (!n.empty()) c.locals.push_back(n);
                }
                if (e == std::string::npos) break;
                s = e + 1;
            }
            lineEnd();
            continue;
        }
        body->text += storeLine(line, c);
        body->text += '\n';
        lineEnd();
    }
    body->locals = static_cast<int>(c.locals.size());
    body->params = static_cast<int>(c.params.size());
    return body;
}

// Macro argument list: ',' separated; <...> groups; quotes kept; ! or ^ literal; %expr value.
std::vector<std::string> readArguments(bool& ok) {
    std::vector<std::string> args;
    ok = true;
    skipBlanks();
    if (atEnd()) return args;
    std::string cur;
    while (A.pos < A.line.size()) {
        char ch = A.line[A.pos];
        if (ch == ';') break;
        if (ch == ',') {
            ++A.pos;
            args.push_back(cur);
            cur.clear();
            skipBlanks();
            continue;
        }
        // The outer brackets are removed and inner pairs kept, so <A,<B,C>> yields the single
        // argument A,<B,C> and can be split again by a nested call. A ! or ^ inside takes the next
        // character literally, so !> does not close the group.
        if (ch == '<') {
            int depth = 0;
            ++A.pos;
            while (A.pos < A.line.size()) {
                char c = A.line[A.pos];
                if (c == '<')
                    ++depth;
                else if (c == '>') {
                    if (depth == 0) break;
                    --depth;
                } else if ((c == '!' || c == '^') && A.pos + 1 < A.line.size()) {
                    ++A.pos;
                    c = A.line[A.pos];
                }
                cur += c;
                ++A.pos;
            }
            if (A.pos >= A.line.size()) {
                report(67);
                ok = false;
                return args;
            }
            ++A.pos;
            continue;
        }
        if (ch == '>') {
            report(67);
            ok = false;
            return args;
        }
        // Quotes are copied along with the string, and commas, semicolons or brackets between them
        // do not end the argument.
        if (ch == '\'' || ch == '"') {
            cur += ch;
            ++A.pos;
            while (A.pos < A.line.size() && A.line[A.pos] != ch) cur += A.line[A.pos++];
            if (A.pos < A.line.size()) cur += A.line[A.pos++];
            continue;
        }
        if ((ch == '!' || ch == '^') && A.pos + 1 < A.line.size()) {
            cur += A.line[A.pos + 1];
            A.pos += 2;
            continue;
        }
        if (ch == '%') {
            // the expression is read in decimal and its value written in the current radix
            ++A.pos;
            int radix = A.radix;
            A.radix = 10;
            Value v = evaluate(false);
            // The radix goes back before the digits are made, because the loop below divides by
            // A.radix. In radix 8, %255 yields 377. The do loop runs at least once, so zero gives
            // "0" and not an empty argument.
            A.radix = radix;
            static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            uint32_t x = v.value;
            std::string s;
            do {
                s.insert(s.begin(), digits[x % static_cast<uint32_t>(A.radix)]);
                x /= static_cast<uint32_t>(A.radix);
            } while (x);
            cur += s;
            continue;
        }
        cur += ch;
        ++A.pos;
    }
    while (!cur.empty() && std::isspace(static_cast<unsigned char>(cur.back()))) cur.pop_back();
    // The last argument has no comma after it, so it is added here; this is also what makes a
    // trailing comma produce an empty argument.
    args.push_back(cur);
    for (auto& a : args) {
        size_t b = a.find_first_not_of(" \t");
        size_t e = a.find_last_not_of(" \t");
        a = b == std::string::npos ? std::string() : a.substr(b, e - b + 1);
    }
    return args;
}

// A macro that calls itself without end would take all memory: expansions nest this deep at most.
constexpr size_t kMaxExpansionDepth = 1000;

// Starts an expansion by making f the top frame. At the depth limit the frame is dropped after the
// report, and the existing frames stay as they are.
void pushFrame(MacroFrame f) {
    if (A.frames.size() >= kMaxExpansionDepth) {
        report(247, "Macro expansions are nested too deep");
        return;
    }
    // The number of conditional levels open now is the mark that exitMacro unwinds to.
    f.condDepth = static_cast<int>(A.cond.size());
    f.callLine = A.lineNumber;
    A.frames.push_back(std::move(f));
}

}  // namespace

bool macroActive() { return !A.frames.empty(); }
int macroDepth() { return static_cast<int>(A.frames.size()); }

// Lines and repetitions one pass may take from expansions: nested REPTs that emit no code are
// not stopped by the segment size limit. Eight times the lines that fill a 1 MB segment.
constexpr long kMaxExpansionSteps = 8L << 20;

// Delivers the next expanded line in out, or returns false when no frame is left. Finished frames
// are popped inside the loop, so the text of the enclosing expansion goes on where it stopped.
bool macroReadLine(std::string& out) {
    while (!A.frames.empty()) {
        // Every turn of the loop is counted, also those that only restart or end a frame. A REPT
        // with an empty body delivers no lines, yet its repetitions still count.
        if (++A.file.expandedLines > kMaxExpansionSteps)
            report(247, "Macro and repeat expansions exceed " + std::to_string(kMaxExpansionSteps) +
                            " lines and repetitions in one pass");
        MacroFrame& f = A.frames.back();
        const std::string& text = f.body->text;
        if (f.pos >= text.size()) {
            bool again = false;
            // The kinds are 0 for a macro call, 1 for REPT, 2 for IRP and 3 for IRPC. The first
            // pass began when the frame was pushed, so remaining is lowered at the end of each
            // pass: a count of 3 goes to 2, 1 and 0 and gives three passes.
            if (f.kind == 1 && --f.remaining > 0) again = true;
            if ((f.kind == 2 || f.kind == 3) && ++f.item < f.items.size()) {
                f.args.assign(1, f.items[f.item]);
                again = true;
            }
            if (again) {
                f.pos = 0;
                // Each repetition takes a new block of local numbers, so a label declared LOCAL in
                // the body gets a different name on each pass.
                f.localBase = A.file.macroLocalCounter;
                A.file.macroLocalCounter += f.body->locals;
                continue;
            }
            // f and text refer into the frame just removed, so neither may be used after this pop;
            // the loop fetches the new top frame.
            A.frames.pop_back();
            continue;
        }
        size_t e = text.find('\n', f.pos);
        std::string raw = text.substr(f.pos, e - f.pos);
        f.pos = e + 1;
        out.clear();
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == kParamMark && i + 1 < raw.size()) {
                size_t n = static_cast<unsigned char>(raw[++i]) - 0x80;
                // A parameter with no matching argument expands to nothing.
                if (n < f.args.size()) out += f.args[n];
            } else if (raw[i] == kLocalMark && i + 1 < raw.size()) {
                int n = static_cast<unsigned char>(raw[++i]) - 0x80;
                char buf[16];
                // The name is built from the base of this expansion plus the index. With localBase
                // 26 and index 1 the number is 27, which gives ?001B?.
                std::snprintf(buf, sizeof buf, "?%04X?", (f.localBase + n) & 0xFFFF);
                out += buf;
            } else {
                out += raw[i];
            }
        }
        return true;
    }
    return false;
}

// Runs with A.pos behind the macro's name, at its parameter list. An error in that list still lets
// the body be read, so its lines are not assembled as ordinary code.
void defineMacro(const std::string& name) {
    if (name.empty()) {
        report(65);
        // Without a name the body is read and thrown away, which moves the source past its ENDM.
        Capture c;
        captureBody(c, true);
        return;
    }
    Capture c;
    A.symbols.pushLevel();
    while (!atEnd()) {
        Token t = nextToken(false);
        if (t.kind != kTokName) {
            report(64, t.text);
            break;
        }
        // A repeated parameter is reported but not added, and reading of the list goes on. The
        // limit of 128 follows from the marker format: index 127 gives the byte 0xFF, the highest
        // there is.
        if (indexOf(c.params, t.text) >= 0)
            report(10, t.text);
        else if (c.params.size() >= 128) {
            report(63);
            break;
        } else {
            c.params.push_back(t.text);
        }
        skipBlanks();
        if (atEnd()) break;
        if (A.line[A.pos] != ',') {
            Token n = peekToken(false);
            report(33, n.text);
            break;
        }
        ++A.pos;
    }
    A.pos = A.line.size();
    std::string savedLine = A.line;
    auto body = captureBody(c, true);
    A.symbols.popLevel();
    AsmSymbol* found = nullptr;
    AsmSymbol* s = A.symbols.insert(name, kKindMacro, 255, &found);
    // When insert returns null, the symbol handed back in found is used instead, and its old body
    // is replaced. An expansion already running shares ownership of the old body through its frame
    // and can finish with it.
    if (!s) s = found;
    if (s) {
        s->macro = body;
        // The number of LOCAL names, cut to eight bits, is also kept in the low byte of the type.
        // Expansion does not rely on it and uses body->locals.
        s->type = kKindMacro | static_cast<uint32_t>(body->locals & 0xFF);
    }
    setLine(savedLine);
    A.pos = A.line.size();
}

// The symbol must already have a body, since m->macro is used without a test. Bad arguments cancel
// the call before a frame is pushed or local numbers are taken.
void callMacro(AsmSymbol* m) {
    bool ok = false;
    std::vector<std::string> args = readArguments(ok);
    A.pos = A.line.size();
    if (!ok) return;
    MacroFrame f;
    f.kind = 0;
    f.body = m->macro;
    f.args = std::move(args);
    // Reserves a block of numbers for this call. With the counter at 10 and three LOCAL names, the
    // call owns 10 to 12 and the next expansion starts at 13.
    f.localBase = A.file.macroLocalCounter;
    A.file.macroLocalCounter += m->macro->locals;
    pushFrame(std::move(f));
}

// Handles REPT, IRP and IRPC. In each case the body is captured before any decision not to expand,
// because its lines must be consumed even after an error or with nothing to repeat.
void repeatBlock(int code) {
    MacroFrame f;
    Capture c;
    if (code == dir::kRept) {
        int count = 0;
        if (atEnd())
            report(42);
        else {
            Value v = evaluate(false);
            if (v.undefined())
                report(46);
            else if (!v.absolute())
                report(44);
            else
                count = static_cast<int>(v.value);
        }
        A.pos = A.line.size();
        std::string saved = A.line;
        auto body = captureBody(c, true);
        setLine(saved);
        A.pos = A.line.size();
        // A count of zero or less assembles nothing. An operand error ends here too, because count
        // then keeps its starting value of 0.
        if (count <= 0) return;
        f.kind = 1;
        f.body = body;
        f.remaining = count;
    } else {
        Token t = nextToken(false);
        if (t.kind != kTokName) {
            report(64, t.text);
            A.pos = A.line.size();
            std::string saved = A.line;
            captureBody(c, true);
            setLine(saved);
            A.pos = A.line.size();
            return;
        }
        c.params.push_back(t.text);
        skipBlanks();
        std::vector<std::string> items;
        bool ok = true;
        if (A.pos < A.line.size() && A.line[A.pos] == ',') {
            ++A.pos;
            if (code == dir::kIrp) {
                skipBlanks();
                if (atEnd())
                    report(71), ok = false;
                else if (A.line[A.pos] == '<') {
                    ++A.pos;
                    std::string inner;
                    // Brackets are counted so that an inner pair does not end the list. They are
                    // copied into inner, where readArguments uses them for grouping: <1,<2,3>>
                    // gives the two items 1 and 2,3.
                    int depth = 0;
                    while (A.pos < A.line.size()) {
                        char ch = A.line[A.pos];
                        if (ch == '<') ++depth;
                        if (ch == '>') {
                            if (depth == 0) break;
                            --depth;
                        }
                        inner += ch;
                        ++A.pos;
                    }
                    if (A.pos >= A.line.size())
                        report(67), ok = false;
                    else
                        ++A.pos;
                    // readArguments works only on A.line, so the text between the brackets takes
                    // its place for a moment; line and position are put back after it.
                    std::string saved = A.line;
                    size_t savedPos = A.pos;
                    setLine(inner);
                    bool aok = false;
                    items = readArguments(aok);
                    setLine(saved);
                    A.pos = savedPos;
                } else {
                    bool aok = false;
                    items = readArguments(aok);
                }
            } else {
                // IRPC makes one item of each character, so ABC gives A, B and C. Bracketed text
                // ends at the first >, plain text at a blank, tab or semicolon.
                skipBlanks();
                std::string text;
                if (A.pos < A.line.size() && A.line[A.pos] == '<') {
                    size_t e = A.line.find('>', A.pos);
                    text = A.line.substr(
                        A.pos + 1, e == std::string::npos ? std::string::npos : e - A.pos - 1);
                } else {
                    size_t e = A.line.find_first_of(" \t;", A.pos);
                    text = A.line.substr(A.pos,
                                         e == std::string::npos ? std::string::npos : e - A.pos);
                }
                for (char ch : text) items.push_back(std::string(1, ch));
            }
        } else {
            report(71);
            ok = false;
        }
        A.pos = A.line.size();
        std::string saved = A.line;
        auto body = captureBody(c, true);
        setLine(saved);
        A.pos = A.line.size();
        if (!ok || items.empty()) return;
        f.kind = code == dir::kIrp ? 2 : 3;
        f.body = body;
        f.items = items;
        f.item = 0;
        // The body has one parameter, so args holds just the current item. macroReadLine
        // overwrites it with the next one at the end of each pass.
        f.args.assign(1, items[0]);
    }
    f.localBase = A.file.macroLocalCounter;
    A.file.macroLocalCounter += f.body->locals;
    pushFrame(std::move(f));
}

// Ends only the innermost frame. Inside a REPT that is the repeat with all its remaining passes,
// while a macro around it carries on.
void exitMacro() {
    if (A.frames.empty()) {
        report(73);
        return;
    }
    MacroFrame& f = A.frames.back();
    // Conditional levels opened in this expansion go with it.
    while (static_cast<int>(A.cond.size()) > f.condDepth) {
        uint8_t lvl = A.cond.back();
        A.cond.pop_back();
        // Bit 1 marks a level opened while code was being assembled, so dropping it returns to
        // that state. This must happen before the pop below, as f.condDepth lives in the frame.
        if (lvl & 1) A.skipping = false;
    }
    A.frames.pop_back();
}

// Records no names: captureBody has already taken the LOCAL lines it recognises out of the body.
// Here just the place is checked and the rest of the line passed over.
void localDirective() {
    if (A.frames.empty()) report(73);
    A.pos = A.line.size();
}

// ---------------------------------------------------------------------------------------------
// Conditional assembly

namespace {

bool evalCondition(int code) {
    skipBlanks();
    switch (code) {
    case dir::kIf:
    case dir::kIff: {
        if (atEnd()) {
            report(100);
            return false;
        }
        Value v = evaluate(false);
        // IFF is also true for a value that is not absolute, where IF reports an error and counts
        // as false.
        if (code == dir::kIff) return !v.absolute() || v.value == 0;
        if (v.undefined()) {
            report(46);
            return false;
        }
        if (!v.absolute()) {
            report(44);
            return false;
        }
        return v.value != 0;
    }
    case dir::kIf1: return A.file.pass == 1;
    case dir::kIf2: return A.file.pass != 1;
    case dir::kIfdef:
    case dir::kIfndef: {
        Token t = nextToken(false);
        if (t.kind != kTokName) {
            report(90, t.text);
            return false;
        }
        AsmSymbol* s = findUserSymbol(t.text);
        bool def = s && s->defined() && !(s->type & kSymExternal && false);
        return code == dir::kIfdef ? def : !def;
    }
    case dir::kIfb:
    case dir::kIfnb: {
        bool ok = false;
        std::vector<std::string> args = readArguments(ok);
        // Only the first argument matters. Both a missing operand and <> count as blank.
        bool blank = args.empty() || args[0].empty();
        return code == dir::kIfb ? blank : !blank;
    }
    case dir::kIfidn:
    case dir::kIfdif: {
        bool ok = false;
        // The comma is looked for before readArguments moves A.pos. It serves only to choose the
        // error when fewer than two arguments come back.
        size_t comma = A.line.find(',', A.pos);
        std::vector<std::string> args = readArguments(ok);
        if (args.size() < 2) {
            if (comma == std::string::npos)
                report(33, "");
            else
                report(71);
            return false;
        }
        // The fixed true makes this comparison independent of foldNames(), unlike the name lookups
        // in indexOf.
        bool same = sameName(args[0], args[1], true);
        return code == dir::kIfidn ? same : !same;
    }
    default: return false;
    }
}

}  // namespace

// Each entry in A.cond holds three bits: 1 if the block began while code was being assembled, 2
// once ELSE was seen, 4 once a branch was taken. Bit 4 is set only together with bit 1. IF 0
// pushes 1 and skips; ELIF 1 makes it 5 and assembles; ELSE makes it 7 and skips again; ENDIF pops
// it and assembles.
bool conditionalDirective(int code, bool& handled) {
    handled = true;
    switch (code) {
    case dir::kElse: {  // ELSE
        if (A.cond.empty()) {
            report(80);
            return true;
        }
        uint8_t& lvl = A.cond.back();
        if (lvl & 2) {
            report(79);
            return true;
        }
        lvl |= 2;
        // Without bit 1 the whole block lies in skipped code, so ELSE is noted but must not switch
        // assembly on.
        if (lvl & 1) {
            if (lvl & 4)
                A.skipping = true;  // a branch was taken: the ELSE block is skipped
            else {
                A.skipping = false;
                lvl |= 4;
            }
        }
        A.pos = A.line.size();
        return true;
    }
    case dir::kElif: {  // ELIF
        if (A.cond.empty()) {
            report(78);
            return true;
        }
        uint8_t& lvl = A.cond.back();
        // Once a branch was taken, the condition is not evaluated at all, so its operands cannot
        // raise errors.
        if (lvl & 4) {
            A.skipping = true;
            A.pos = A.line.size();
            return true;
        }
        if (lvl & 1) {
            bool c = evalCondition(dir::kIf);
            A.skipping = !c;
            if (c) A.cond.back() |= 4;
        }
        return true;
    }
    case dir::kEndif: {  // ENDIF
        if (A.cond.empty()) {
            report(81);
            return true;
        }
        uint8_t lvl = A.cond.back();
        A.cond.pop_back();
        // Closing a block nested in skipped code leaves A.skipping on, because the outer block is
        // still being skipped.
        if ((lvl & 1) || A.cond.empty()) A.skipping = false;
        return true;
    }
    default: break;
    }
    if (A.cond.size() >= 64) {
        report(233);
        return true;
    }
    // An IF in skipped code still pushes a level, with no bits set and its condition unread, so
    // that its own ENDIF does not close the outer block.
    uint8_t lvl = A.skipping ? 0 : 1;
    if (!A.skipping) {
        bool c = evalCondition(code);
        A.skipping = !c;
        if (c) lvl |= 4;
    } else {
        A.pos = A.line.size();
    }
    A.cond.push_back(lvl);
    return true;
}

}  // namespace dunmark
