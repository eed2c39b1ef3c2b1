/*
 * Turns source characters into program lines: it runs directives, skips conditional groups, strips
 * comments and expands macros. A request for a line first works through directives, then builds
 * the text character by character. An expansion is pushed onto a stack of texts and read again
 * before the source goes on, which is how macros inside macros get expanded. The names being
 * expanded are kept in a parallel list so that a macro does not expand inside itself. Directive
 * text is expanded in isolation from the source, and startSource must run first, since it loads
 * the built-in macros.
 */
#include "compiler/preproc/preprocessor.h"

#include "compiler/preproc/const_eval.h"
#include "platform/base/local_time.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace pelcor {

namespace {

// Returned when an isolated text is used up. It is negative so that it cannot be mistaken for a
// character, which is read as 0 to 255.
constexpr int kEndOfText = -2;
constexpr int kEndMark = 26;
// Parameter positions are stored in macro text as one character, '0' plus the index, so 50
// parameters reach '0' + 49. Raising this must keep that sum within a char.
constexpr std::size_t kMaxParameters = 50;
constexpr std::size_t kMaxBody = 16383;
constexpr std::size_t kMaxExpansion = 16380;
constexpr std::size_t kMaxArgument = 8192;
// With this many names active, further expansions still happen, but their names are no longer
// recorded as being expanded.
constexpr std::size_t kMaxInExpansion = 100;
constexpr std::size_t kMaxErrorText = 255;
constexpr std::size_t kMaxIncludeName = 1023;
// Bounds of our own, so that no input can make a line or the pushed input grow without end.
constexpr std::size_t kMaxLine = 1u << 20;
constexpr std::size_t kMaxPushed = 1u << 22;
constexpr std::size_t kMaxLevels = 1u << 16;
// Expansions while one line is built: nested function-like macros can double the work with each
// level while the text stays short, so the length limits alone do not end them.
constexpr std::size_t kMaxExpansionsPerLine = 100000;
// Compared with the count of open conditionals before a new one is added: an #if is refused when
// 400 are open, an #ifdef or #ifndef when 401 are.
constexpr int kIfLimit = 400;
constexpr int kIfdefLimit = 401;

// The number selects the case in builtinText, so the table and that switch must change together.
struct Builtin {
    const char* name;
    int number;
};
const Builtin builtins[] = {
    {"__LINE__", 1},         {"__FILE__", 2}, {"__DATE__", 3},        {"__TIME__", 4},
    {"__FAR__", 5},          {"__STDC__", 6}, {"__STDC_HOSTED__", 7}, {"__STDC_VERSION__", 8},
    {"__INTRINSIC_IO__", 9}, {"defined", 10}, {"__TIMESTAMP__", 11},  {"__TIMESTAMPL__", 12},
    {"__func__", 13},
};

using platform::isLineSpace;

std::size_t skipBlanks(const std::string& s, std::size_t i) {
    while (i < s.size() && isLineSpace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

std::string trim(const std::string& s) {
    std::size_t b = skipBlanks(s, 0);
    std::size_t e = s.size();
    while (e > b && isLineSpace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Takes a run of name characters and moves i past it. The first character is not checked, so it
// also reads numbers such as 0x1F whole; it returns an empty string when there is no run.
std::string identAt(const std::string& s, std::size_t& i) {
    const std::size_t b = i;
    while (i < s.size() && isIdentChar(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(b, i - b);
}

bool joins(int a, int b) {
    // Negative values such as the end of an isolated text are no characters and must not reach the
    // class lookup.
    if (a < 0 || b < 0) return false;
    if (isIdentChar(a) && isIdentChar(b)) return true;
    return charClass(a) == ccOperator && charClass(b) == ccOperator;
}

// Replacement text without the parameter names, for comparing two definitions.
std::string withoutNames(const std::string& text) {
    // A parameter is stored as mark, index, name and end mark. Leaving out the name makes F(a)
    // with body a+1 equal to F(b) with body b+1.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == mbParameter && i + 1 < text.size()) {
            out += text[++i];
            while (i + 1 < text.size() && text[i + 1] != mbNameEnd) ++i;
        }
    }
    return out;
}

// Makes a string literal from an argument as it was written. Quotes and backslashes are escaped
// inside the argument's own literals, so the argument "a\n" becomes "\"a\\n\"". The marks that
// stop expansion are dropped, since they are not part of the source text.
std::string stringize(const std::string& raw) {
    std::string out = "\"";
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char ch = raw[i];
        if (ch == mbNoExpand) continue;
        if (quote) {
            if (ch == '\\') {
                out += "\\\\";
                // The character after a backslash is taken in the same step, so an escaped quote
                // does not end the literal.
                if (i + 1 < raw.size()) {
                    const char n = raw[++i];
                    if (n == '"')
                        out += "\\\"";
                    else if (n == '\\')
                        out += "\\\\";
                    else
                        out += n;
                }
                continue;
            }
            if (ch == '"')
                out += "\\\"";
            else
                out += ch;
            if (ch == quote) quote = 0;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            quote = ch;
            out += ch == '"' ? "\\\"" : "'";
            continue;
        }
        out += ch;
    }
    out += '"';
    return out;
}

using platform::upper;

}  // namespace

Clock systemClock() {
    // The returned function reads the time anew on each call, so two uses of __TIME__ in one file
    // can differ.
    return [] {
        ClockReading r;
        r.seconds = std::time(nullptr);
        r.local = platform::localTime(r.seconds);
        return r;
    };
}

Preprocessor::Preprocessor(SourceReader& reader, Diagnostics& diagnostics, PreprocHooks& hooks,
                           Clock clock)
    : reader_(reader), diagnostics_(diagnostics), hooks_(hooks), clock_(std::move(clock)) {}

// Does not return for numbers from 1000 up. Callers rely on that and go on after such a call as if
// the condition could not hold.
void Preprocessor::report(int number, std::uint32_t line, const std::vector<MessageArg>& args) {
    diagnostics_.report(number, line, args);
    if (number >= 1000) throw FatalStop(number);
}

void Preprocessor::reportHere(int number, const std::vector<MessageArg>& args) {
    report(number, reader_.currentLine(), args);
}

// Puts the state back for a new main source. Definitions made before this call are lost, and the
// built-ins must be loaded last because the table has just been emptied.
void Preprocessor::startSource() {
    macros_.clear();
    levels_.clear();
    inExpansion_.clear();
    pushedBytes_ = 0;
    expansions_ = 0;
    isolated_ = false;
    line_.clear();
    lineNumber_ = 0;
    noted_ = 0;
    ended_ = false;
    endFile_ = false;
    conditionals_.clear();
    fileConditionals_ = 0;
    asmState_ = 0;
    preprocessAsm_ = true;
    predefineBuiltins();
}

// ---- macros ----

bool Preprocessor::isReservedName(const std::string& name) {
    // This name is not in the table of built-ins, so it stays undefined, yet a program may not
    // define it either.
    if (name == "__cplusplus") return true;
    for (const Builtin& b : builtins)
        if (name == b.name) return true;
    return false;
}

// Writes to the table directly, past the checks of defineMacro. The count -3 marks a built-in,
// whose text is made at each use.
void Preprocessor::predefineBuiltins() {
    for (const Builtin& b : builtins) {
        Macro m;
        m.name = b.name;
        m.count = -3;
        m.builtin = b.number;
        macros_[m.name] = m;
    }
}

// The pointer holds until that macro is removed or the table is cleared.
const Macro* Preprocessor::findMacro(const std::string& name) const {
    const auto it = macros_.find(name);
    return it == macros_.end() ? nullptr : &it->second;
}

// The count is -1 for a macro without a parameter list, otherwise the number of parameters.
// Returns true when the macro is in the table with this meaning, which includes an identical
// second definition. On a conflict the first definition stays.
bool Preprocessor::defineMacro(const std::string& name, const std::string& text,
                               const std::vector<std::string>& parameters, int count,
                               bool varargs) {
    if (!hooks_.definitionsEnabled()) return false;
    // An entry in this list cancels one definition of the name: it is used up here and the
    // definition is dropped without a message.
    const auto pending = std::find(pendingUndefines_->begin(), pendingUndefines_->end(), name);
    if (pending != pendingUndefines_->end()) {
        pendingUndefines_->erase(pending);
        return false;
    }
    if (count != -3 && isReservedName(name)) {
        report(507, noted_);
        return false;
    }
    const auto it = macros_.find(name);
    if (it != macros_.end()) {
        const Macro& old = it->second;
        if (old.count == count && old.text == text && old.parameters == parameters) return true;
        // 505 is for definitions that differ in nothing but parameter names, 506 for a real
        // difference.
        const bool namesOnly =
            old.count == count && count >= 0 && withoutNames(old.text) == withoutNames(text);
        report(namesOnly ? 505 : 506, noted_, {name, old.file, static_cast<long long>(old.line)});
        return false;
    }
    Macro m;
    m.name = name;
    m.text = text;
    m.count = count;
    m.parameters = parameters;
    m.varargs = varargs;
    m.file = reader_.currentFileName();
    m.line = noted_;
    macros_[name] = std::move(m);
    return true;
}

// Removing an unknown name is silently accepted; built-ins and __cplusplus are refused with 507.
void Preprocessor::undefineMacro(const std::string& name) {
    const auto it = macros_.find(name);
    if ((it != macros_.end() && it->second.count == -3) || name == "__cplusplus") {
        report(507, noted_);
        return;
    }
    if (it != macros_.end()) macros_.erase(it);
}

// ---- input ----

int Preprocessor::readChar() {
    // A spent text is popped when the next character is wanted, not when its last one is read. Its
    // macro name therefore still counts as being expanded while a name at the very end of the text
    // is examined.
    while (!levels_.empty()) {
        Level& l = levels_.back();
        if (l.pos < l.text.size()) return static_cast<unsigned char>(l.text[l.pos++]);
        if (l.popsName && !inExpansion_.empty()) inExpansion_.pop_back();
        pushedBytes_ -= l.text.size();
        levels_.pop_back();
        boundary_ = true;
    }
    if (isolated_) return kEndOfText;
    return reader_.getChar();
}

int Preprocessor::peekChar() {
    // Looks through spent texts without popping them, so peeking changes neither the names being
    // expanded nor the boundary flag.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it)
        if (it->pos < it->text.size()) return static_cast<unsigned char>(it->text[it->pos]);
    if (isolated_) return kEndOfText;
    const int c = reader_.getChar();
    reader_.pushBackChar(c);
    return c;
}

// Must be asked before readChar. The answer tells a real end mark or a plain source byte from the
// same value inside a pushed text.
bool Preprocessor::nextFromSource() const {
    if (isolated_) return false;
    for (const Level& l : levels_)
        if (l.pos < l.text.size()) return false;
    return true;
}

std::string Preprocessor::readIdentifier(int first) {
    std::string s(1, static_cast<char>(first));
    // The text that supplied the first character is still on the stack, even if that was its last
    // one. An empty stack thus means that the character came from the source.
    if (!levels_.empty()) {
        // A name never runs on from an expansion text into what follows it.
        Level& l = levels_.back();
        while (l.pos < l.text.size() && isIdentChar(static_cast<unsigned char>(l.text[l.pos])))
            s += l.text[l.pos++];
        return s;
    }
    if (isolated_) return s;
    for (;;) {
        const int c = reader_.getChar();
        if (!isIdentChar(c)) {
            reader_.pushBackChar(c);
            return s;
        }
        s += static_cast<char>(c);
    }
}

bool Preprocessor::startsName(int c, bool fromSource) const {
    return isIdentStart(c) || (c == mbNoExpand && !fromSource);
}

// A name as read from the input. It must not expand when it came marked, or when it names a
// macro whose expansion is being read. Empty after a stray mark.
std::string Preprocessor::readName(int c, bool fromSource, bool& noExpand) {
    const bool marked = c == mbNoExpand && !fromSource;
    int first = c;
    if (marked) {
        // The mark is used up here even when no name follows it.
        if (!isIdentStart(peekChar())) return {};
        first = readChar();
    }
    std::string name = readIdentifier(first);
    // The name list matters for text from expansions; by the time the source is read again, the
    // spent texts and their names have been popped.
    noExpand = marked || (!fromSource && std::find(inExpansion_.begin(), inExpansion_.end(),
                                                   name) != inExpansion_.end());
    return name;
}

void Preprocessor::pushText(std::string text, bool popsName) {
    // 1013 is fatal, so nothing is pushed once a limit is reached.
    if (levels_.size() >= kMaxLevels || pushedBytes_ + text.size() > kMaxPushed) reportHere(1013);
    pushedBytes_ += text.size();
    levels_.push_back(Level{std::move(text), 0, popsName});
    boundary_ = true;
}

// ---- line building ----

void Preprocessor::skipComment(bool blockComment) {
    // The opening characters have already been read. A line comment stops before the line end,
    // which the caller still needs in order to finish its line.
    if (!blockComment) {
        if (nextFromSource()) hooks_.noteLine(reader_.currentLine());
        hooks_.lineComment(true);
        for (;;) {
            const int c = peekChar();
            if (c == '\n' || c == kEndMark || c == kEndOfText) break;
            readChar();
        }
        hooks_.lineComment(false);
        return;
    }
    const std::uint32_t start = reader_.currentLine();
    int depth = 1;
    for (;;) {
        const int c = readChar();
        // A comment left open in an isolated text just ends with that text; in the source it is
        // fatal error 1001.
        if (c == kEndOfText) return;
        if (c == kEndMark && nextFromSource()) {
            // The end mark goes back before the error, and the message names the line where the
            // comment began.
            reader_.pushBackChar(c);
            report(1001, start, {static_cast<long long>(start)});
        }
        if (c == '*' && peekChar() == '/') {
            readChar();
            if (--depth == 0) return;
        } else if (c == '/' && peekChar() == '*') {
            readChar();
            if (options_.nestedComments)
                ++depth;
            else
                reportHere(904);
        }
    }
}

// The opening quote has been read and stored by the caller. An unfinished literal stops before the
// line end without a message. Since the text is copied from here, names and comment signs inside
// it have no effect.
void Preprocessor::copyLiteral(int quote, std::string& out) {
    for (;;) {
        int c = peekChar();
        if (c == '\n' || c == kEndMark || c == kEndOfText) return;
        c = readChar();
        out += static_cast<char>(c);
        // A backslash and its partner are copied together, so \" does not close the literal.
        if (c == '\\') {
            const int n = peekChar();
            if (n == '\n' || n == kEndMark || n == kEndOfText) return;
            out += static_cast<char>(readChar());
            continue;
        }
        if (c == quote) return;
    }
}

// Modes: 1 a program line, -1 an #if line (the operand of "defined" stays), 0 a macro argument
// (names that must not expand keep their mark), 2 the text of another directive.
void Preprocessor::buildText(std::string& out, int mode) {
    // Follows the operand of "defined" on an #if line: 1 after the word, 2 after its '(', 0
    // otherwise. While it is above 0, the next name is not expanded.
    int definedState = 0;
    for (;;) {
        const bool fromSource = nextFromSource();
        const int c = readChar();
        // Set when a text was pushed or popped just before this character. It is taken and cleared
        // at once, so it concerns this character alone.
        const bool boundary = boundary_;
        boundary_ = false;
        if (out.size() > kMaxLine) reportHere(1013);
        if (c == kEndOfText) return;
        if (c == kEndMark && fromSource) {
            reader_.pushBackChar(c);
            return;
        }
        if (c == '\n') return;
        // Puts a space where an expansion meets its neighbour and the two would read as one token.
        // With N() defined as x, N()y gives "x y" and not "xy".
        auto put = [&](int first) {
            if (boundary && !out.empty() && joins(static_cast<unsigned char>(out.back()), first))
                out += ' ';
        };
        if (c == '/') {
            const int n = peekChar();
            if (n == '*' || n == '/') {
                readChar();
                skipComment(n == '*');
                continue;
            }
        }
        // In assembler text ';' begins a comment. Macro arguments are exempt, because there it may
        // be part of the argument.
        if (asmState_ && c == ';' && mode != 0) {
            skipComment(false);
            continue;
        }
        if (c == '"' || c == '\'') {
            definedState = 0;
            put(c);
            out += static_cast<char>(c);
            copyLiteral(c, out);
            continue;
        }
        if (startsName(c, fromSource)) {
            bool noExpand = false;
            const std::string name = readName(c, fromSource, noExpand);
            if (name.empty()) continue;
            // In "defined X" the name X must survive as written, since the evaluator asks whether
            // it is a macro.
            if (mode == -1 && definedState > 0) {
                definedState = 0;
                noExpand = true;
            } else if (!noExpand && expandAtScan(name, mode)) {
                continue;
            }
            put(static_cast<unsigned char>(name[0]));
            // In an argument the mark is kept, because the argument is read again after
            // substitution, when its macro may no longer be on the list.
            if (noExpand && mode == 0) out += static_cast<char>(mbNoExpand);
            out += name;
            if (mode == -1 && name == "defined") definedState = 1;
            continue;
        }
        // Letters that follow a digit belong to the number, so in 0x1F no macro named x1F is
        // looked up.
        if (charClass(c) == ccDigit) {
            definedState = 0;
            put(c);
            out += readIdentifier(c);
            continue;
        }
        // A directive's '#' at the start of a line has been handled before this point, so this one
        // is stray: it is reported and left out.
        if (c == '#' && !asmState_ && mode == 1) {
            reportHere(314, {'#', '#'});
            continue;
        }
        // Blanks and '(' may stand between "defined" and its operand; other characters end the
        // wait.
        if (!(mode == -1 && definedState > 0 && (isLineSpace(c) || c == '(')))
            definedState = 0;
        else if (c == '(')
            definedState = 2;
        put(c);
        out += static_cast<char>(c);
    }
}

// Expands a text on its own by setting the stack aside and cutting off the source, so a macro call
// cannot reach beyond the end of the text. The names being expanded stay in force, which keeps a
// macro from expanding within its own arguments. The expansion count goes on too, so nested work
// counts towards the line's limit.
std::string Preprocessor::expandText(const std::string& text, int mode) {
    std::vector<Level> saved;
    saved.swap(levels_);
    const std::size_t savedBytes = pushedBytes_;
    const bool savedIsolated = isolated_;
    const bool savedBoundary = boundary_;
    const std::size_t names = inExpansion_.size();
    auto restore = [&] {
        levels_.swap(saved);
        pushedBytes_ = savedBytes;
        isolated_ = savedIsolated;
        boundary_ = savedBoundary;
        // The list must not grow here: resizing upwards would add empty names.
        inExpansion_.resize(std::min(names, inExpansion_.size()));
    };
    pushedBytes_ = 0;
    isolated_ = true;
    std::string out;
    try {
        pushText(text, false);
        boundary_ = false;
        buildText(out, mode);
    } catch (...) {
        // A fatal error thrown midway must leave the stack, byte count and flags as they were
        // before the call.
        restore();
        throw;
    }
    restore();
    return out;
}

bool Preprocessor::collectArguments(const Macro& m, std::vector<std::string>& args,
                                    std::string& raw) {
    // The '(' has been read. Arguments are cut at commas outside inner parentheses; blanks at
    // either end are dropped and those within shrink to one space. Line ends count as blanks, so a
    // call may span lines, and a '#' that begins such a line is plain text, not a directive.
    int depth = 0;
    std::string cur;
    bool blank = false;
    auto put = [&](const std::string& s) {
        if (blank && !cur.empty()) cur += ' ';
        blank = false;
        cur += s;
        if (cur.size() > kMaxArgument) reportHere(1014);
    };
    raw.assign(1, '(');
    for (;;) {
        const bool fromSource = nextFromSource();
        const int c = readChar();
        // The isolated text ended before the ')'. What was read is put together in raw so that the
        // caller can give it back.
        if (c == kEndOfText) {
            args.push_back(cur);
            for (std::size_t i = 0; i < args.size(); ++i) raw += (i ? "," : "") + args[i];
            return false;
        }
        if (c == kEndMark && fromSource) {
            reader_.pushBackChar(c);
            reportHere(1014);
        }
        if (c == '\n' || isLineSpace(c)) {
            blank = true;
            continue;
        }
        if (c == '/' && (peekChar() == '*' || peekChar() == '/')) {
            const bool block = readChar() == '*';
            skipComment(block);
            blank = true;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::string lit(1, static_cast<char>(c));
            copyLiteral(c, lit);
            put(lit);
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') {
            if (depth == 0) {
                args.push_back(cur);
                break;
            }
            --depth;
        }
        // The last parameter of a variadic macro keeps its commas. With parameters (a, ...), the
        // call F(1,2,3) splits at the first comma, where 0+1 is below 2, but not at the second, so
        // the arguments are "1" and "2,3".
        if (c == ',' && depth == 0 && !(m.varargs && args.size() + 1 >= m.parameters.size())) {
            args.push_back(cur);
            cur.clear();
            blank = false;
            continue;
        }
        if (startsName(c, fromSource)) {
            bool noExpand = false;
            std::string name = readName(c, fromSource, noExpand);
            if (name.empty()) continue;
            // The argument will be read again later, so the ban on expanding this name has to
            // travel with it.
            if (noExpand) name.insert(name.begin(), static_cast<char>(mbNoExpand));
            put(name);
            continue;
        }
        put(std::string(1, static_cast<char>(c)));
    }
    for (std::size_t i = 0; i < args.size(); ++i) raw += (i ? "," : "") + args[i];
    raw += ")";
    return true;
}

namespace {

// Two characters that would read as one token when written side by side: parts of a name or
// number, or of a multi-character operator.
bool wouldGlue(char left, char right) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // strchr also finds the terminating zero, so a zero character must be ruled out first.
    auto op = [](char c) { return c != 0 && std::strchr("+-*/%&|^<>=!.#:", c) != nullptr; };
    return (word(left) && word(right)) || (op(left) && op(right));
}

}  // namespace

// Builds the replacement from the stored text: parameters take args, stringized ones take raw, and
// ## removes the blanks around it so that its neighbours touch. The result is not expanded here
// but when it is read back.
std::string Preprocessor::substitute(const Macro& m, const std::vector<std::string>& args,
                                     const std::vector<std::string>& raw) {
    std::string out;
    const std::string& t = m.text;
    bool skip = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char ch = t[i];
        if (skip && ch == ' ') continue;
        const bool joined = skip;  // right after ##
        skip = false;
        if (ch == mbParameter && i + 1 < t.size()) {
            // Undoes the '0' plus index coding of doDefine, then skips the stored name up to its
            // end mark.
            const auto idx = static_cast<std::size_t>(static_cast<unsigned char>(t[i + 1]) - '0');
            i += 2;
            while (i < t.size() && t[i] != mbNameEnd) ++i;
            if (idx >= args.size()) continue;
            // An argument stays its own tokens: it never joins the replacement text around it
            // (only ## joins).
            const std::string& arg = args[idx];
            // With F(a) defined as -a, F(-1) gives "- -1" and not a decrement.
            if (!arg.empty() && !out.empty() && !joined && wouldGlue(out.back(), arg.front()))
                out += ' ';
            out += arg;
            if (!arg.empty() && i + 1 < t.size() && wouldGlue(arg.back(), t[i + 1])) out += ' ';
        } else if (ch == mbStringize && i + 1 < t.size()) {
            const auto idx = static_cast<std::size_t>(static_cast<unsigned char>(t[++i]) - '0');
            if (idx < raw.size()) out += stringize(raw[idx]);
        } else if (ch == mbPaste) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            skip = true;
        } else {
            out += ch;
        }
        // The fatal limit is tested inside the loop, so repeated large arguments cannot build up a
        // huge text first.
        if (out.size() > kMaxExpansion) reportHere(1013);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Preprocessor::builtinText(const Macro& m) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[96];
    auto reading = [&] {
        // Without a clock the reading is all zeros. The weekday and month are clamped because they
        // index the tables above.
        ClockReading r = clock_ ? clock_() : ClockReading{};
        r.local.tm_wday = std::clamp(r.local.tm_wday, 0, 6);
        r.local.tm_mon = std::clamp(r.local.tm_mon, 0, 11);
        return r;
    };
    switch (m.builtin) {
    case 1:
        // The text of a directive has been read to its line end before it is expanded, so the
        // noted line is used for isolated text instead of the reader's position.
        std::snprintf(buf, sizeof buf, "%lu",
                      static_cast<unsigned long>(isolated_ ? noted_ : reader_.currentLine()));
        return buf;
    case 2: {
        std::string s = "\"";
        // Backslashes are doubled so that the name survives as a string literal: C:\a.c is written
        // as "C:\\a.c".
        for (char ch : reader_.currentFileName()) {
            if (ch == '\\' || ch == '"') s += '\\';
            s += ch;
        }
        return s + "\"";
    }
    case 3: {
        const ClockReading r = reading();
        // Here the date starts with the weekday, and the day fills three columns: weekday 6, month
        // 2, day 7 and year 120 give "Sat Mar  7 2020".
        std::snprintf(buf, sizeof buf, "\"%.3s %.3s%3d %d\"", days[r.local.tm_wday],
                      months[r.local.tm_mon], r.local.tm_mday, r.local.tm_year + 1900);
        return buf;
    }
    case 4: {
        const ClockReading r = reading();
        std::snprintf(buf, sizeof buf, "\"%.2d:%.2d:%.2d\"", r.local.tm_hour, r.local.tm_min,
                      r.local.tm_sec);
        return buf;
    }
    case 5: return options_.farPointers ? "1" : "0";
    case 6: return "0";
    case 7: return "1";
    case 8: return "1";
    case 9: return "1";
    // The word expands to itself once. Read back, it is on the list of names being expanded, so
    // buildText writes it out and starts to watch for its operand.
    case 10: return "defined";
    case 11: {
        const ClockReading r = reading();
        std::snprintf(buf, sizeof buf, "\"%.3s %.3s%3d %.2d:%.2d:%.2d %d\"", days[r.local.tm_wday],
                      months[r.local.tm_mon], r.local.tm_mday, r.local.tm_hour, r.local.tm_min,
                      r.local.tm_sec, r.local.tm_year + 1900);
        return buf;
    }
    case 12: {
        const ClockReading r = reading();
        std::snprintf(buf, sizeof buf, "%luL", static_cast<unsigned long>(r.seconds));
        return buf;
    }
    case 13: {
        // Outside a function the name itself becomes the string.
        const std::string f = hooks_.currentFunction();
        return "\"" + (f.empty() ? std::string("__func__") : f) + "\"";
    }
    default: return {};
    }
}

// Tries to replace a name that has just been read. True means that the expansion is on the stack
// and the caller writes nothing. False means that the caller writes the name itself, and what was
// read in search of arguments has been pushed back for it to read next.
bool Preprocessor::expandAtScan(const std::string& name, int mode) {
    (void)mode;
    const auto it = macros_.find(name);
    if (it == macros_.end()) return false;
    // Expanding never changes the macro table, so the entry stays put.
    const Macro& m = it->second;
    std::vector<std::string> raw;
    std::vector<std::string> args;
    if (m.count >= 0) {
        bool blanks = false;
        while (isLineSpace(peekChar())) {
            readChar();
            blanks = true;
        }
        // Assembler text is left out because its line ends separate instructions and must not be
        // crossed.
        if (peekChar() == '\n' && nextFromSource() && !asmState_) {
            // The '(' may stand on a later line; otherwise the line end is given back.
            int c = reader_.getChar();
            while (c == '\n' || isLineSpace(c)) c = reader_.getChar();
            // The character goes back to the reader and a line end is pushed in front of it, so
            // the current line still ends and a '#' found there can begin a directive. The blank
            // lines in between are gone.
            if (c != '(') {
                reader_.pushBackChar(c);
                pushText("\n", false);
                return false;
            }
            reader_.pushBackChar(c);
        }
        if (peekChar() != '(') {
            // The blanks that were read come back as one space.
            if (blanks) pushText(" ", false);
            return false;
        }
        readChar();
        std::string rawText;
        // The call is unfinished, so its text is pushed back and read as ordinary text after the
        // name.
        if (!collectArguments(m, raw, rawText)) {
            pushText(rawText, false);
            return false;
        }
        // F() always yields one empty argument, which is right for one parameter but must count as
        // none for a macro without parameters.
        if (m.count == 0 && raw.size() == 1 && raw[0].empty()) raw.clear();
        if (raw.size() != static_cast<std::size_t>(m.count)) {
            reportHere(523, {name, m.count});
            pushText(rawText, false);
            return false;
        }
        // Arguments are expanded on their own before they are put in. If the body has a ##
        // anywhere, they all go in as written, so that pasting sees the original names; what is
        // left is expanded when the result is read back.
        if (m.text.find(static_cast<char>(mbPaste)) == std::string::npos) {
            for (const std::string& a : raw) args.push_back(expandText(a, 0));
        } else {
            args = raw;
        }
    }
    if (++expansions_ > kMaxExpansionsPerLine)
        reportHere(1032, {std::to_string(kMaxExpansionsPerLine)});
    std::string text = m.count == -3 ? builtinText(m) : substitute(m, args, raw);
    // The flag and the list must agree: a text that pops a name it never added would remove the
    // name of an outer macro.
    const bool popsName = inExpansion_.size() < kMaxInExpansion;
    if (popsName) inExpansion_.push_back(name);
    pushText(std::move(text), popsName);
    return true;
}

// ---- lines and directives ----

bool Preprocessor::nextProgramLine(std::string& text, std::uint32_t& line) {
    // The number is that of the line where the text begins, though a macro call may have drawn in
    // later lines. The text can be empty, for instance when the line holds just a comment.
    if (!scanLine(1)) return false;
    text = line_;
    line = lineNumber_;
    return true;
}

bool Preprocessor::scanLine(int mode) {
    // This mode reads the rest of an #if line straight from the input, without looking for
    // directives.
    if (mode == -1) {
        line_.clear();
        buildText(line_, -1);
        return true;
    }
    if (ended_) return false;
    for (;;) {
        if (!readDirectiveLines()) return false;
        // Taken before the text is built, because building can move the reader to later lines.
        lineNumber_ = reader_.currentLine();
        line_.clear();
        if (asmState_) line_ = indent_;
        buildText(line_, 1);
        if (asmState_) {
            const std::string text = trim(line_);
            // Assembler lines go to the hook and the loop carries on, so a caller of
            // nextProgramLine does not see them.
            if (!text.empty()) hooks_.asmLine(line_, lineNumber_);
            continue;
        }
        return true;
    }
}

// Returns true when reading goes on in the including file and false at the end of the main source.
bool Preprocessor::atEndOfFile() {
    // The count covers the current file, so an #if must be closed in the file that opened it; the
    // message points to the line of the opening directive.
    if (fileConditionals_ > 0 && !conditionals_.empty()) {
        const std::uint32_t start = conditionals_.back().first;
        report(1002, start, {static_cast<long long>(start)});
    }
    if (reader_.inInclude()) {
        // The parent gets back the count that doInclude handed over when it opened this file.
        fileConditionals_ = reader_.closeInclude();
        return true;
    }
    if (asmState_) reportHere(1003);
    ended_ = true;
    return false;
}

bool Preprocessor::readDirectiveLines() {
    // Expansion texts are used up at a line end; drop what is left of them.
    while (!levels_.empty()) {
        if (levels_.back().popsName && !inExpansion_.empty()) inExpansion_.pop_back();
        levels_.pop_back();
    }
    pushedBytes_ = 0;
    // The limit on expansions applies per line, so the count starts again here.
    expansions_ = 0;
    indent_.clear();
    for (;;) {
        if (endFile_) {
            endFile_ = false;
            if (!atEndOfFile()) return false;
            continue;
        }
        const int c = reader_.getChar();
        if (c == '\n') {
            indent_.clear();
            continue;
        }
        if (isLineSpace(c)) {
            // Assembler text keeps its indentation.
            if (indent_.size() < kMaxLine) indent_ += static_cast<char>(c);
            continue;
        }
        if (c == kEndMark) {
            if (!atEndOfFile()) return false;
            continue;
        }
        if (c == '#') {
            // Messages about the directive use this line, since the reader moves on while the
            // directive is being read.
            noted_ = reader_.currentLine();
            hooks_.noteLine(noted_);
            handleDirective();
            indent_.clear();
            continue;
        }
        // The first character of a program line goes back, and the reader stands on it when this
        // method returns true.
        reader_.pushBackChar(c);
        // With preprocess_asm off the line is copied as it stands, comments and macro names
        // included. Directives are still recognized, because the '#' test comes first.
        if (asmState_ && !preprocessAsm_) {
            const std::uint32_t line = reader_.currentLine();
            std::string text = indent_;
            indent_.clear();
            for (;;) {
                const int d = reader_.getChar();
                if (d == '\n') break;
                // The mark goes back for the outer loop, and a last line without a line end is
                // still delivered.
                if (d == kEndMark) {
                    reader_.pushBackChar(d);
                    break;
                }
                if (text.size() < kMaxLine) text += static_cast<char>(d);
            }
            if (!trim(text).empty()) hooks_.asmLine(text, line);
            continue;
        }
        return true;
    }
}

// Reads to the line end, which it consumes, with comments turned into single spaces and macros
// left alone. The end mark is put back so that the main loop sees it.
std::string Preprocessor::readDirectiveRest() {
    std::string rest;
    for (;;) {
        const int c = readChar();
        if (c == '\n') break;
        if (c == kEndMark || c == kEndOfText) {
            if (c == kEndMark) reader_.pushBackChar(c);
            break;
        }
        if (c == '/' && (peekChar() == '*' || peekChar() == '/')) {
            const bool block = readChar() == '*';
            skipComment(block);
            rest += ' ';
            continue;
        }
        rest += static_cast<char>(c);
        // Copying the literal whole keeps a // inside quotes from starting a comment. An unmatched
        // apostrophe in an #error text simply runs to the line end.
        if (c == '"' || c == '\'') copyLiteral(c, rest);
        if (rest.size() > kMaxLine) reportHere(1013);
    }
    return rest;
}

// Discards characters without regard to comments or literals.
void Preprocessor::skipRestOfLine() {
    for (;;) {
        const int c = reader_.getChar();
        if (c == '\n') return;
        if (c == kEndMark) {
            reader_.pushBackChar(c);
            return;
        }
    }
}

void Preprocessor::handleDirective() {
    while (isLineSpace(peekChar())) readChar();
    const int c = peekChar();
    // A '#' alone on its line is accepted and does nothing.
    if (c == '\n') {
        readChar();
        return;
    }
    if (c == kEndMark) return;
    if (!isIdentStart(c)) {
        const std::string rest = trim(readDirectiveRest());
        std::size_t end = 0;
        while (end < rest.size() && end < kMaxErrorText &&
               !isLineSpace(static_cast<unsigned char>(rest[end])))
            ++end;
        report(500, noted_, {rest.substr(0, end)});
        return;
    }
    const std::string name = readIdentifier(readChar());
    // The whole line is read before the directive acts. An include therefore opens with its parent
    // already past the #include line, and a skipped group starts on the next line.
    const std::string rest = readDirectiveRest();
    auto nameArg = [&](std::string& out) {
        std::size_t i = skipBlanks(rest, 0);
        if (i >= rest.size() || !isIdentStart(static_cast<unsigned char>(rest[i]))) {
            report(502, noted_);
            return false;
        }
        out = identAt(rest, i);
        return true;
    };
    if (name == "define") {
        doDefine(rest);
    } else if (name == "undef") {
        std::string n;
        if (nameArg(n)) undefineMacro(n);
    } else if (name == "include") {
        doInclude(rest);
    } else if (name == "if") {
        // Checked before the evaluation, so an #if that is refused has its expression left unread.
        if (static_cast<int>(conditionals_.size()) >= kIfLimit) {
            report(510, noted_);
            return;
        }
        long value = 0;
        const bool errors = evaluate(rest, value);
        // An expression with errors counts as true here, whereas skipConditional treats a faulty
        // #elif as false.
        pushConditional(errors || value != 0, kIfLimit);
    } else if (name == "ifdef" || name == "ifndef") {
        std::string n;
        const bool defined = nameArg(n) && isMacro(n);
        // A missing name counts as undefined after error 502, so the #ifdef group is skipped and
        // the #ifndef group is read.
        pushConditional(defined == (name == "ifdef"), kIfdefLimit);
    } else if (name == "elif") {
        // An #elif or #else met here follows a group that was read, so the rest is skipped to the
        // #endif and the expression is not evaluated. The second member is -1 once a group was
        // taken, 0 while none was, and 1 after #else.
        if (fileConditionals_ == 0)
            report(515, noted_);
        else if (conditionals_.back().second == 1)
            report(513, noted_);
        else
            skipConditional(-1);
    } else if (name == "else") {
        if (fileConditionals_ == 0) {
            report(512, noted_);
        } else if (conditionals_.back().second == 1) {
            report(514, noted_);
        } else {
            conditionals_.back().second = 1;
            skipConditional(-1);
        }
    } else if (name == "endif") {
        // Testing this file's count, not the whole stack, keeps an include file from closing a
        // conditional of its parent.
        if (fileConditionals_ == 0) {
            report(511, noted_);
        } else {
            conditionals_.pop_back();
            --fileConditionals_;
        }
    } else if (name == "error") {
        std::string text = trim(rest);
        if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
        // 1000 is fatal, so reading stops at the #error.
        report(1000, noted_, {text});
    } else if (name == "line") {
        report(902, noted_);
    } else if (name == "asm") {
        if (asmState_) {
            report(508, noted_);
        } else if (static_cast<int>(conditionals_.size()) >= kIfLimit) {
            report(510, noted_);
        } else {
            asmState_ = 1;
            hooks_.asmBegin();
        }
    } else if (name == "endasm") {
        if (!asmState_) {
            report(509, noted_);
        } else {
            asmState_ = 0;
            hooks_.asmEnd();
        }
    } else if (name == "pragma") {
        doPragma(rest);
    } else {
        report(500, noted_, {name.substr(0, kMaxErrorText)});
    }
}

void Preprocessor::doDefine(const std::string& rest) {
    std::size_t i = skipBlanks(rest, 0);
    if (i >= rest.size() || !isIdentStart(static_cast<unsigned char>(rest[i]))) {
        report(502, noted_);
        return;
    }
    const std::string name = identAt(rest, i);
    std::vector<std::string> params;
    // Stays -1 unless a '(' follows the name directly. With a blank in between, the parenthesis
    // belongs to the replacement text.
    int count = -1;
    bool varargs = false;
    if (i < rest.size() && rest[i] == '(') {
        ++i;
        count = 0;
        i = skipBlanks(rest, i);
        if (i < rest.size() && rest[i] == ')') {
            ++i;
        } else {
            for (;;) {
                i = skipBlanks(rest, i);
                if (i < rest.size() && rest[i] == '.') {
                    std::size_t dots = 0;
                    while (i < rest.size() && rest[i] == '.') ++dots, ++i;
                    if (dots != 3) {
                        report(503, noted_);
                        return;
                    }
                    if (varargs) {
                        report(527, noted_, {name});
                        return;
                    }
                    // The variable part becomes an ordinary last parameter with this name, so the
                    // body refers to it like the others and the parameter count includes it.
                    params.push_back("__VA_ARGS__");
                    varargs = true;
                } else if (i < rest.size() && isIdentStart(static_cast<unsigned char>(rest[i]))) {
                    const std::string p = identAt(rest, i);
                    if (varargs) {
                        report(527, noted_, {name});
                        return;
                    }
                    params.push_back(p);
                } else {
                    report(503, noted_);
                    return;
                }
                if (params.size() > kMaxParameters) {
                    report(504, noted_);
                    return;
                }
                i = skipBlanks(rest, i);
                if (i < rest.size() && rest[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < rest.size() && rest[i] == ')') {
                    ++i;
                    break;
                }
                report(503, noted_);
                return;
            }
            count = static_cast<int>(params.size());
        }
    }
    auto paramIndex = [&](const std::string& id) {
        for (std::size_t k = 0; k < params.size(); ++k)
            if (params[k] == id) return static_cast<int>(k);
        return -1;
    };
    // The body is stored in coded form. Runs of blanks become one space, and for F(a) a parameter
    // a becomes mbParameter, '0', the name and mbNameEnd.
    std::string body;
    i = skipBlanks(rest, i);
    while (i < rest.size()) {
        const int ch = static_cast<unsigned char>(rest[i]);
        if (isLineSpace(ch)) {
            if (!body.empty() && body.back() != ' ') body += ' ';
            ++i;
        } else if (ch == '"' || ch == '\'') {
            const std::size_t b = i++;
            while (i < rest.size() && rest[i] != ch) i += rest[i] == '\\' ? 2 : 1;
            // A step of two over a final backslash can pass the end of the text, so the position
            // is brought back before copying.
            i = std::min(i + 1, rest.size());
            body.append(rest, b, i - b);
        } else if (ch == '\\') {
            report(900, noted_);
            body += '\\';
            ++i;
        } else if (ch == '#') {
            if (i + 1 < rest.size() && rest[i + 1] == '#') {
                body += static_cast<char>(mbPaste);
                i += 2;
                continue;
            }
            std::size_t k = skipBlanks(rest, i + 1);
            // A '#' before a parameter becomes a stringize mark. Before another name it is dropped
            // with message 901, and before anything else it stays as a character.
            if (k < rest.size() && isIdentStart(static_cast<unsigned char>(rest[k]))) {
                const std::string id = identAt(rest, k);
                const int idx = paramIndex(id);
                if (idx >= 0) {
                    body += static_cast<char>(mbStringize);
                    body += static_cast<char>('0' + idx);
                } else {
                    report(901, noted_);
                    body += id;
                }
                i = k;
            } else {
                body += '#';
                i = k;
            }
        } else if (isIdentStart(ch)) {
            const std::string id = identAt(rest, i);
            const int idx = paramIndex(id);
            if (idx >= 0) {
                body += static_cast<char>(mbParameter);
                body += static_cast<char>('0' + idx);
                // Substitution needs just the index; the name is kept so that defineMacro can tell
                // a mere renaming of parameters from a real change.
                body += id;
                body += static_cast<char>(mbNameEnd);
            } else {
                body += id;
            }
        } else if (charClass(ch) == ccDigit) {
            // The number is taken whole, so a parameter named x is not found inside 0x10.
            body += identAt(rest, i);
        } else {
            body += static_cast<char>(ch);
            ++i;
        }
        if (body.size() > kMaxBody) report(1011, noted_);
    }
    while (!body.empty() && body.back() == ' ') body.pop_back();
    defineMacro(name, body, params, count, varargs);
}

void Preprocessor::doInclude(const std::string& rest) {
    std::string text = trim(rest);
    // A name already in quotes or angle brackets is used as written; macros are expanded when the
    // text starts with something else.
    if (text.empty() || (text[0] != '"' && text[0] != '<')) text = trim(expandText(text, 2));
    if (text.empty() || (text[0] != '"' && text[0] != '<')) {
        report(501, noted_);
        return;
    }
    const std::size_t end = text.find(text[0] == '"' ? '"' : '>', 1);
    if (end == std::string::npos) {
        report(501, noted_);
        return;
    }
    const std::string name = text.substr(1, end - 1);
    if (name.empty() || name.size() > kMaxIncludeName ||
        name.find_first_of("\t\"*<>?|") != std::string::npos) {
        report(501, noted_);
        return;
    }
    // 1022 is fatal, so the next line runs just when the file was opened. The parent's count is
    // handed over with the call, and the new file starts with no open conditionals.
    if (!reader_.openInclude(name, fileConditionals_)) report(1022, noted_, {name});
    fileConditionals_ = 0;
}

void Preprocessor::pushConditional(bool taken, int limit) {
    if (static_cast<int>(conditionals_.size()) >= limit) {
        report(510, noted_);
        return;
    }
    conditionals_.emplace_back(noted_, taken ? -1 : 0);
    ++fileConditionals_;
    // The entry must be on the stack first, because skipping reads and changes its state.
    if (!taken) skipConditional(1);
}

// Skips groups by reading the source directly. Mode 1 stops at the first #else or true #elif of
// this level, mode -1 goes on to the matching #endif. On return the reader stands at the start of
// the line after the directive that ended the skipping, and the entry is updated or removed. At
// least one conditional must be open.
void Preprocessor::skipConditional(int mode) {
    int nest = 0;
    for (;;) {
        int c = reader_.getChar();
        while (isLineSpace(c)) c = reader_.getChar();
        if (c == kEndMark) {
            reader_.pushBackChar(c);
            const std::uint32_t start = conditionals_.back().first;
            report(1002, start, {static_cast<long long>(start)});
        }
        if (c == '\n') continue;
        if (c != '#') {
            skipRestOfLine();
            continue;
        }
        const std::uint32_t at = reader_.currentLine();
        c = reader_.getChar();
        while (isLineSpace(c)) c = reader_.getChar();
        if (!isIdentStart(c)) {
            // Without this, a lone '#' would have its line end swallowed, and skipRestOfLine would
            // take the following line as well.
            reader_.pushBackChar(c);
            skipRestOfLine();
            continue;
        }
        const std::string name = readIdentifier(c);
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            // Inner conditionals are just counted; their expressions and names are not looked at.
            ++nest;
            skipRestOfLine();
            continue;
        }
        if (name == "endif") {
            skipRestOfLine();
            if (nest > 0) {
                --nest;
                continue;
            }
            conditionals_.pop_back();
            --fileConditionals_;
            return;
        }
        if (nest > 0) {
            skipRestOfLine();
            continue;
        }
        auto& state = conditionals_.back().second;
        if (name == "else") {
            skipRestOfLine();
            if (state == 1) {
                report(514, at);
                continue;
            }
            // An #else is taken if no earlier group was. The state becomes 1 either way, so a
            // later #else or #elif is reported.
            const bool take = mode == 1 && state == 0;
            state = 1;
            if (take) return;
            continue;
        }
        if (name == "elif") {
            // Evaluation reports on the noted line, so it must move to this #elif first.
            noted_ = at;
            hooks_.noteLine(at);
            const std::string rest = readDirectiveRest();
            if (state == 1) {
                report(513, at);
                continue;
            }
            // The expression is evaluated just while a group is still wanted, so after a taken
            // group even a faulty one gives no message.
            if (mode == 1 && state == 0) {
                long value = 0;
                if (!evaluate(rest, value) && value != 0) {
                    conditionals_.back().second = -1;
                    return;
                }
            }
            continue;
        }
        skipRestOfLine();
    }
}

// Returns true when there were errors, whichever evaluator is used. An evaluator set from outside
// takes precedence over the built-in one.
bool Preprocessor::evaluate(const std::string& text, long& result) {
    const std::string expanded = expandText(text, -1);
    if (evaluator_) return evaluator_(expanded, noted_, result);
    return evaluateConstantLine(
        expanded, noted_, diagnostics_, [this](const std::string& name) { return isMacro(name); },
        result);
}

void Preprocessor::doPragma(const std::string& rest) {
    // The destructor ends the scope on early returns and also when a fatal error is thrown.
    struct Scope {
        Scope(PreprocHooks& h, std::uint32_t line) : hooks(h) { hooks.pragmaScope(true, line); }
        ~Scope() { hooks.pragmaScope(false, 0); }
        PreprocHooks& hooks;
    } scope(hooks_, noted_);
    std::size_t i = skipBlanks(rest, 0);
    if (i >= rest.size() || !isIdentStart(static_cast<unsigned char>(rest[i]))) {
        report(905, noted_);
        return;
    }
    const std::string word = identAt(rest, i);
    const std::string key = upper(word);
    const std::string args = rest.substr(i);
    auto misuse = [&] { report(524, noted_, {word}); };

    // Argument lists in parentheses, cut into tokens by the scanner.
    Scanner sc(diagnostics_, nullptr);
    // The scanner gets the unexpanded text, so macros have no effect in the forms parsed with it.
    sc.setLine(args, noted_);
    auto punct = [&](char p) {
        return sc.token().kind == tkPunctuation && sc.tokenText() == std::string(1, p);
    };

    if (key == "SEG") {
        std::string a, b;
        if (sc.nextToken() != tkPunctuation || !punct('(') || sc.nextToken() != tkIdentifier)
            return misuse();
        a = sc.tokenText();
        sc.nextToken();
        if (punct(',')) {
            if (sc.nextToken() != tkIdentifier) return misuse();
            b = sc.tokenText();
            sc.nextToken();
        }
        if (!punct(')') || sc.nextToken() != tkLineEnd) return misuse();
        if (!hooks_.mapSegment(a, b)) misuse();
    } else if (key == "WARN") {
        std::string s = trim(args);
        bool remove = false;
        // '+' asks for removal from the suppressed numbers; '-' or no sign adds. The rest is a
        // full expression, so 750+11 means 761. Values outside 750 to 999 are ignored.
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            remove = s[0] == '+';
            s.erase(0, 1);
        }
        long value = 0;
        if (!evaluate(s, value) && value >= 750 && value <= 999)
            hooks_.suppressWarning(static_cast<int>(value), remove);
    } else if (key == "OPTION") {
        hooks_.applyOptimizeOptions(trim(expandText(args, 2)));
    } else if (word == "endfile") {
        // Just a flag: the file ends when readDirectiveLines goes round again.
        endFile_ = true;
    } else if (word == "preprocess_asm" ||
               (word == "offset_labels" && trim(args).rfind('(', 0) != 0)) {
        const std::string s = trim(args);
        if (s != "on" && s != "off") return misuse();
        if (word == "preprocess_asm") {
            preprocessAsm_ = s == "on";
            hooks_.preprocessAsm(preprocessAsm_);
        } else
            hooks_.offsetLabels(s == "on");
    } else if (word == "offset_labels") {
        const std::string s = trim(args);
        if (s.size() < 2 || s.back() != ')') return misuse();
        std::vector<std::string> names;
        std::string cur;
        // Runs from 1 to the last but one character, which leaves out the parentheses. "(a, b)"
        // gives "a" and "b", and "()" gives one empty name that is refused below.
        for (std::size_t k = 1; k + 1 < s.size(); ++k) {
            if (s[k] == ',') {
                names.push_back(trim(cur));
                cur.clear();
            } else {
                cur += s[k];
            }
        }
        names.push_back(trim(cur));
        for (const std::string& n : names) {
            // Expansion comes after the split, so a macro whose text holds a comma does not add
            // names; it fails the test for a single name.
            const std::string name = trim(expandText(n, 2));
            std::size_t k = 0;
            if (name.empty() || !isIdentStart(static_cast<unsigned char>(name[0])) ||
                identAt(name, k).size() != name.size())
                return misuse();
            // Names are entered one by one, so those before a malformed one stay entered; an
            // undeclared one gets 400 and the loop goes on.
            if (!hooks_.offsetLabelsFor(name)) report(400, noted_, {name});
        }
        hooks_.offsetLabels(true);
    } else if (word == "init_file") {
        if (sc.nextToken() != tkPunctuation || !punct('(') || sc.nextToken() != tkIdentifier)
            return misuse();
        const std::string array = sc.tokenText();
        sc.nextToken();
        if (!punct(',') || sc.nextToken() != tkString) return misuse();
        std::string file = sc.token().literal;
        // The last character of the literal is dropped before use, as in the asm and MESSAGE
        // branches.
        if (!file.empty()) file.pop_back();
        sc.nextToken();
        if (!punct(')') || sc.nextToken() != tkLineEnd) return misuse();
        std::string full;
        // A missing file is fatal, so the hook is called with a full name that was found.
        if (!reader_.findFile(file, &full)) report(1022, noted_, {file});
        hooks_.initFile(array, full);
    } else if (word == "asm") {
        if (sc.nextToken() != tkPunctuation || !punct('(')) return misuse();
        std::vector<std::string> lines;
        for (;;) {
            if (sc.nextToken() != tkString) return misuse();
            std::string text = sc.token().literal;
            if (!text.empty()) text.pop_back();
            lines.push_back(text);
            sc.nextToken();
            if (punct(',')) continue;
            if (punct(')')) break;
            return misuse();
        }
        if (sc.nextToken() != tkLineEnd) return misuse();
        for (const std::string& l : lines) hooks_.asmLine(l, noted_);
    } else if (key == "MESSAGE") {
        if (sc.nextToken() != tkString) return misuse();
        std::string text = sc.token().literal;
        if (!text.empty()) text.pop_back();
        if (sc.nextToken() != tkLineEnd) return misuse();
        // The text goes out under number 0, far below the fatal range, so reading continues.
        report(0, noted_, {text});
    } else {
        report(905, noted_);
    }
}

}  // namespace pelcor
