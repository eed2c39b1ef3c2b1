/*
 * Reads arguments one token at a time and stops whenever a source file is complete with its
 * options. nextSourceFile drives the loop: an open option or MAKE file is read through stepInFile
 * until it ends, and then the command text goes on from where it stopped. Both routes meet in
 * nextArgument, which applies options, opens '@' files or records a source name. The position is
 * kept in file-level state between calls, so a run must take its sources in sequence and end with
 * the null-argv call that restores the defaults.
 */
#include "compiler/driver/options.h"

#include "compiler/codegen/codegen.h"

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/make_mode.h"
#include "compiler/driver/run_state.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"
#include "compiler/driver/usage.h"
#include "toolkit/indirect_file.h"
#include "toolkit/path_names.h"
#include "platform/base/environment.h"
#include "platform/base/file_system.h"
#include "platform/base/text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace pelcor {

namespace {

// Longer PELCOROPT text is cut to this many characters, even in the middle of an option.
constexpr std::size_t OptionVariableLength = 255;

CompilerOptions options;
ArgumentState arguments;
std::string nextOutputName;

// Everything the tokenizer must remember between two calls of nextSourceFile. A fresh record means
// that no argument has been read yet.
struct Tokenizer {
    bool started = false;
    bool allConsumed = false;
    int index = 1;
    std::string variableText;
    // Points into an argv element or into variableText, so variableText must not change while it
    // is being read.
    const char* pos = nullptr;

    bool fileIsMake = false;
    // Points into the current line of argumentFile; it has to be set again after each successful
    // nextLine().
    const char* linePos = nullptr;
    // A source name has been read but not yet returned. Options that follow it are still applied
    // first, until a comma, another source, an '@' or the end of the arguments closes the group.
    bool sourcePending = false;
    // Set while the options behind an out-of-date C source are read from its MAKE line; the end of
    // that line then closes the group.
    bool makeLineOpen = false;
    bool sourceFound = false;
    // Bytes used so far, held against DefineArea and IncludeArea. They must be zeroed whenever the
    // matching list is cleared.
    std::size_t defineBytes = 0;
    std::size_t includeBytes = 0;
};

Tokenizer tokens;
tool::IndirectFile argumentFile;

const char* skipBlanks(const char* p) {
    while (tool::isBlank(*p)) ++p;
    return p;
}

// Line ends inside a command line or PELCOROPT separate words like blanks: they end a word, and a
// reader that stopped on one would otherwise never move past it.
const char* skipCommandBlanks(const char* p) {
    while (tool::isBlank(*p) || (*p && tool::isLineEnd(*p))) ++p;
    return p;
}

using platform::upper;

void subOptionError(char letter) { report(301, letter); }

bool endsWithNoCase(const std::string& text, const char* tail) {
    std::size_t n = std::strlen(tail);
    return text.size() >= n && tool::equalsNoCase(text.substr(text.size() - n), tail);
}

// Used when the compiler stages supply no test of their own. The comparison is exact, so case
// matters.
bool defaultReservedMacroName(const char* name) {
    static const char* const names[] = {
        "__cplusplus", "__LINE__",      "__FILE__",        "__DATE__",         "__TIME__",
        "__FAR__",     "__STDC__",      "__STDC_HOSTED__", "__STDC_VERSION__", "__INTRINSIC_IO__",
        "defined",     "__TIMESTAMP__", "__TIMESTAMPL__",  "__func__"};
    for (const char* n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// -CT# and -CTF#: the target's reading (default vector 38h; no restart the processor lacks).
bool targetOption(const std::string& argument) {
    // The argument is the whole option word with its leading C, so "CT" hands "T" to the parser.
    // The two forms are stored separately and one does not cancel the other.
    int vector = 0;
    bool eachFunction = false;
    if (argument.empty() || !cg::parseRstOption(argument.substr(1), vector, eachFunction))
        return false;
    (eachFunction ? options.rstEachFunction : options.rstEachStatement) = vector;
    return true;
}

// Splits at the first '=': "A=B=C" defines A as "B=C", and a name without '=' gets an empty text.
// The size counts two extra bytes per entry, so "A=1" uses 4. A definition over either limit is
// reported and leaves list and total unchanged.
void addDefine(const std::string& argument) {
    std::size_t eq = argument.find('=');
    std::string name = argument.substr(0, eq);
    std::string text = eq == std::string::npos ? std::string() : argument.substr(eq + 1);
    std::size_t bytes = name.size() + text.size() + 2;
    if (static_cast<int>(options.defines.size()) >= MaxDefines ||
        tokens.defineBytes + bytes > DefineArea) {
        report(1012);
        return;
    }
    tokens.defineBytes += bytes;
    options.defines.emplace_back(name, text);
}

// The path must not be empty, because back() is called on it; applyOption rejects that case. "inc"
// is stored as "inc/" and counts 5 bytes.
void addIncludePath(std::string path) {
    if (path.back() != '/') path += '/';
    if (static_cast<int>(options.includePaths.size()) >= MaxIncludePaths ||
        tokens.includeBytes + path.size() + 1 > IncludeArea) {
        report(303);
        return;
    }
    tokens.includeBytes += path.size() + 1;
    options.includePaths.push_back(path);
}

// Bits 8 and up stay as they are, so what -OO switched on survives a later -OJ.
void setMaskLowByte(std::uint8_t value) {
    options.optimiserMask = (options.optimiserMask & ~0xFFu) | value;
}

// The -OO letters or number; consumes the rest of the argument.
void setGlobalOptimiser(const char* p) {
    // A cleared mask gets its base bits back before anything is added: from 0, R gives 0x1FE. This
    // happens just once on entry, so "A-R" ends with 0x100 alone.
    if (options.optimiserMask == 0) options.optimiserMask = 0x000000FE;
    p = skipBlanks(p);
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        unsigned long value = std::strtoul(p, nullptr, 10);
        // A number other than 0 is ORed in, so it can add bits but not remove any; 0 clears the
        // whole mask.
        if (value == 0)
            options.optimiserMask = 0;
        else
            options.optimiserMask |= static_cast<std::uint32_t>(value);
        return;
    }
    while (*p) {
        if (tool::isBlank(*p)) {
            ++p;
            continue;
        }
        // The '-' comes after its letter: "RU-" sets 0x0100 and clears 0x0200.
        char letter = upper(*p++);
        bool off = *p == '-';
        if (off) ++p;
        std::uint32_t bit = 0;
        switch (letter) {
        // A replaces the whole mask instead of changing one bit, so letters before it in the same
        // option lose their effect; continue skips the single-bit step below.
        case 'A': options.optimiserMask = off ? 0 : 0x0000EFFF; continue;
        case 'R': bit = 0x0100; break;
        case 'U': bit = 0x0200; break;
        case 'T': bit = 0x0400; break;
        case 'P': bit = 0x0800; break;
        case 'O': bit = 0x2000; break;
        case 'S': bit = 0x0040; break;
        default: subOptionError('O'); return;
        }
        if (off)
            options.optimiserMask &= ~bit;
        else
            options.optimiserMask |= bit;
    }
}

// Names are only queued here, after an empty or reserved one has been refused. The test supplied
// by the compiler stages takes precedence over the built-in list.
void applyUndefine(const std::string& name) {
    if (name.empty()) {
        subOptionError('U');
        return;
    }
    auto reserved = compilerStages().isReservedMacroName;
    if (reserved ? reserved(name.c_str()) : defaultReservedMacroName(name.c_str())) {
        report(507);
        return;
    }
    options.pendingUndefines.push_back(name);
}

void applyWarningOption(const std::string& argument) {
    if (argument.empty()) {
        options.allWarningsOff = true;
    } else if (argument.size() == 1 && upper(argument[0]) == 'E') {
        options.warningsResult = true;
    } else if (argument.find_first_not_of("0123456789") == std::string::npos &&
               argument.size() <= 9) {
        // The limit of nine digits keeps the value within a 32-bit long. A number outside both
        // ranges, such as 100, is accepted without effect.
        long n = std::strtol(argument.c_str(), nullptr, 10);
        if ((n >= 750 && n <= 999) || (n >= 175 && n <= 255)) warningListed(static_cast<int>(n), 1);
    } else {
        subOptionError('W');
    }
}

// Options, option files and MAKE files are read one token at a time.
const char* nextArgument(const char* p, bool& groupEnd, bool inFile);

const char* openArgumentFile(const char* p, bool& groupEnd, bool inFile) {
    // The '@' is left unread: the pending source is returned first, and the next call meets the
    // same '@' again. Otherwise options from the file would reach the source before it.
    if (tokens.sourcePending) {
        groupEnd = true;
        return p;
    }
    // There is a single argumentFile, so a file cannot be opened from within another one and still
    // be resumed.
    if (inFile) report(1009);
    std::string word;
    const char* after = tool::readWord(p + 1, word, ",");
    std::string name = platform::fullPath(word);
    std::string ext = tool::extensionOf(word);
    // No extension or ".mak" means a MAKE file, any other extension an option file. "@build" tries
    // "build" first and then "build.mak", and a failure is reported with the second name.
    if (ext.empty() || tool::equalsNoCase(ext, ".mak")) {
        std::string tried = name;
        bool opened = platform::isRegularFile(tried) && argumentFile.open(tried);
        if (!opened) {
            tried = name + ".mak";
            opened = platform::isRegularFile(tried) && argumentFile.open(tried);
        }
        if (!opened) report(1020, tried.c_str());
        tokens.fileIsMake = true;
        arguments.makeFileInUse = true;
        arguments.makeFileName = tried;
    } else {
        if (word.empty() || !platform::isRegularFile(name) || !argumentFile.open(name))
            report(1008, name.c_str());
        tokens.fileIsMake = false;
        arguments.optionFileRead = true;
    }
    // A file without a single line is closed at once, so reading goes straight on with the command
    // text.
    if (argumentFile.nextLine())
        tokens.linePos = argumentFile.line();
    else
        argumentFile.close();
    if (*after == ',') {
        ++after;
        groupEnd = true;
    }
    return after;
}

const char* endOfLine(const char* p) { return p + std::strlen(p); }

// Returns where reading of the line goes on. While a source is pending the line is not touched, so
// it is handled in full on the next call.
const char* handleMakeLine(const char* p, bool& groupEnd) {
    if (tokens.sourcePending) {
        groupEnd = true;
        return p;
    }
    MakeLineOutcome outcome = makeFileLine(p);
    // The line has been dealt with inside makeFileLine, so all of it is consumed.
    if (!outcome.source) return endOfLine(p);
    if (outcome.assembler) {
        if (outcome.outOfDate) {
            // The options of an assembler source are not parsed as compiler options: they are kept
            // as text, without line end and trailing blanks, and the group ends right here.
            tokens.sourcePending = true;
            arguments.makeAsmPending = true;
            std::string rest = outcome.rest;
            std::size_t end = rest.find_first_of("\r\n\x1a");
            if (end != std::string::npos) rest.resize(end);
            while (!rest.empty() && tool::isBlank(rest.back())) rest.pop_back();
            arguments.makeAsmOptions = rest;
            groupEnd = true;
        } else {
            // makeFileLine has already set the name, so it is taken back for a source that needs
            // no work.
            sourceName().clear();
        }
        return endOfLine(p);
    }
    if (outcome.outOfDate) {
        tokens.sourcePending = true;
        // The rest of the line is returned and read as ordinary options. The group stays open
        // until stepInFile reaches the line end, so they are applied before the source is
        // returned.
        tokens.makeLineOpen = true;
    } else {
        sourceName().clear();
    }
    return outcome.rest;
}

// Consumes one token and returns where the next one starts; p comes back unconsumed when a pending
// source must be returned first. groupEnd is only ever set here, never cleared.
const char* nextArgument(const char* p, bool& groupEnd, bool inFile) {
    // In a file the line end must stay visible, because stepInFile uses it to fetch the next line.
    p = inFile ? skipBlanks(p) : skipCommandBlanks(p);
    if (!*p) return p;
    if (*p == '-') {
        std::string word;
        const char* after = tool::readWord(p + 1, word, ",");
        applyOption(word);
        if (*after == ',') {
            ++after;
            groupEnd = true;
        }
        return after;
    }
    if (*p == ',') {
        groupEnd = true;
        return p + 1;
    }
    if (*p == '@') return openArgumentFile(p, groupEnd, inFile);
    if (inFile && tokens.fileIsMake) return handleMakeLine(p, groupEnd);
    // In "a.c b.c" the second name is left unread and closes the group of the first; the next call
    // starts with b.c.
    if (tokens.sourcePending) {
        groupEnd = true;
        return p;
    }
    std::string word;
    const char* after = tool::readWord(p, word, ",");
    sourceName() = inFile ? tool::nativeSeparators(word) : word;
    tokens.sourcePending = true;
    tokens.sourceFound = true;
    if (*after == ',') {
        ++after;
        groupEnd = true;
    }
    return after;
}

// Handles one token of the open file, or moves on to its next line at a line end or a ';' comment.
void stepInFile(bool& groupEnd) {
    const char* p = skipBlanks(tokens.linePos);
    if (tool::isLineEnd(*p) || *p == ';') {
        if (tokens.makeLineOpen) {
            tokens.makeLineOpen = false;
            // The group ends before another line is fetched, so the position is left at the end of
            // this one and the next line waits for a later call.
            tokens.linePos = endOfLine(p);
            if (tokens.sourcePending) {
                groupEnd = true;
                return;
            }
        }
        if (argumentFile.nextLine()) {
            tokens.linePos = argumentFile.line();
        } else {
            // Closing is what sends nextSourceFile back to the command text, just behind the '@'
            // word.
            argumentFile.close();
        }
        return;
    }
    tokens.linePos = nextArgument(p, groupEnd, true);
}

// Covers all the file-level state declared above and the parser's action switch. New state that
// lasts across calls has to be added here, or it leaks into the next run.
void resetDefaults() {
    options = CompilerOptions{};
    arguments = ArgumentState{};
    nextOutputName.clear();
    argumentFile.close();
    tokens = Tokenizer{};
    parserView().actionsEnabled = true;
}

}  // namespace

CompilerOptions& compilerOptions() { return options; }
ArgumentState& argumentState() { return arguments; }
std::string& pendingOutputName() { return nextOutputName; }

// Later options override earlier ones, since each acts on the shared record at once. Bad letters
// are reported through 301 with the option's letter, unknown options through 302.
void applyOption(const std::string& word) {
    if (word.empty()) {
        report(302, '-');
        return;
    }
    const char letter = upper(word[0]);
    const std::string argument = word.substr(1);
    // Only the comparisons use the upper-case copy; names and paths are taken from argument with
    // their case intact.
    const std::string upperArgument = [&] {
        std::string u;
        for (char c : argument) u += upper(c);
        return u;
    }();
    switch (letter) {
    case '!': options.bang = true; break;
    case '*':
        for (char c : argument)
            if (upper(c) == 'O' || c == '-') parserView().actionsEnabled = false;
        break;
    case 'A':
        if (argument.empty())
            options.makeAll = true;
        else if (upperArgument == "D")
            options.makeDependencies = true;
        else
            subOptionError('A');
        break;
    case 'C':
        if (!targetOption(word)) subOptionError('C');
        break;
    case 'D':
        // "-D-" drops the definitions collected so far; ones given after it count from zero again.
        if (argument == "-") {
            options.defines.clear();
            tokens.defineBytes = 0;
        } else if (argument.empty() || argument[0] == '=') {
            subOptionError('D');
        } else {
            addDefine(argument);
        }
        break;
    case 'E':
        if (argument.empty())
            options.errorLog = true;
        else if (argument == "(")
            options.errorLog = options.parenBrackets = true;
        else if (argument == "*")
            options.errorLog = options.noErrorLimit = true;
        else if (argument == "-")
            options.errorLog = false;
        else
            subOptionError('E');
        break;
    case 'H':
        // "-Hx.obj" names the output of one source, since nextSourceFile clears that name on each
        // call. "-Hout" sets a folder that stays in force, and a bare "-H" goes back to the
        // current folder.
        if (endsWithNoCase(argument, ".obj")) {
            nextOutputName = platform::fullPath(argument);
        } else if (argument.empty()) {
            options.outputFolder.clear();
        } else {
            options.outputFolder = platform::fullPath(argument);
            if (options.outputFolder.back() != '/') options.outputFolder += '/';
        }
        break;
    case 'I':
        if (argument == "-") {
            options.includePaths.clear();
            tokens.includeBytes = 0;
        } else if (argument.empty()) {
            subOptionError('I');
        } else {
            addIncludePath(argument);
        }
        break;
    case 'N': options.linkAfterMake = false; break;
    case 'O': setOptimizeOptions(argument.c_str()); break;
    case 'P':
        if (argument.empty())
            options.preprocess = true;
        else if (argument == "-")
            options.preprocess = options.preprocessPlain = true;
        else
            subOptionError('P');
        break;
    case 'Q': options.quiet = true; break;
    case 'S':
        options.debugInfo = true;
        // Characters add up, so "-SA*" sets both switches, and a wrong one does not stop those
        // after it.
        for (char c : upperArgument) {
            if (c == '*')
                options.debugSourceComments = true;
            else if (c == 'A')
                options.debugNoAsmLines = true;
            else if (c == '-')
                options.debugNoAsmLines = options.debugDropIntermediate = true;
            else
                subOptionError('S');
        }
        break;
    case 'U': applyUndefine(argument); break;
    case 'V':
        if (argument.empty())
            options.verbose = true;
        else if (upperArgument == "M")
            options.verbose = options.verboseMemory = true;
        else
            subOptionError('V');
        break;
    case 'W': applyWarningOption(argument); break;
    case 'X': break;
    case 'Y':
        if (upperArgument.empty() || upperArgument == "C" || upperArgument == "D") {
            options.asmOnly = true;
            options.linkAfterMake = false;
            if (!upperArgument.empty()) options.asmComments = true;
            if (upperArgument == "D") options.noOutputFile = true;
        } else if (upperArgument == "K") {
            options.asmOnly = options.keepAsm = true;
        } else {
            subOptionError('Y');
        }
        break;
    case 'Z':
        options.syntaxOnly = true;
        arguments.writeOutput = false;
        break;
    default: report(302, word[0]); break;
    }
}

// Each letter may be followed by '-' to switch it off: "SU-" sets speed and clears
// caseInsensitiveAsm. Reading stops at the first wrong character, but the letters before it stay
// applied.
void setOptimizeOptions(const char* letters) {
    const char* p = letters;
    bool first = true;
    while (*p) {
        if (tool::isBlank(*p)) {
            ++p;
            continue;
        }
        const char c = *p;
        // The four symbols count only as the first character: "3S" is accepted, while "S3" is
        // reported at the 3.
        const bool special = c == '(' || c == ')' || c == '3' || c == '[';
        if (!std::isalpha(static_cast<unsigned char>(c)) && !(special && first)) {
            subOptionError('O');
            return;
        }
        ++p;
        first = false;
        const bool off = *p == '-';
        if (off) ++p;
        const bool on = !off;
        switch (upper(c)) {
        case 'A': options.autosStatic = on; break;
        case 'B': options.initZeroData = on; break;
        case 'C': options.signedChar = on; break;
        case 'E': options.enumChar = on; break;
        case 'F': options.inlineFrame = on; break;
        case 'H': break;
        // "J-" sets the low mask byte to 0x01. "J" alone or with a digit 1 to 9 sets it to 0xBF,
        // whichever digit it is, and "J0" changes nothing. The digit is consumed here, or the loop
        // would report it.
        case 'J':
            if (off) {
                setMaskLowByte(0x01);
            } else if (*p == '0') {
                ++p;
            } else {
                if (*p >= '1' && *p <= '9') ++p;
                setMaskLowByte(0xBF);
            }
            break;
        case 'K': options.stackCheck = on; break;
        case 'L': options.noStringMerge = on; break;
        case 'N': options.nestedComments = on; break;
        // Everything after this O belongs to the global optimiser, so it must be the last letter
        // of the option.
        case 'O': setGlobalOptimiser(p); return;
        case 'P': options.farPointers = on; break;
        case 'S': options.speed = on; break;
        case 'T': options.trigraphs = on; break;
        case 'U': options.caseInsensitiveAsm = on; break;
        case 'W': options.warnTruncate = on; break;
        case 'X': options.keepFramePointer = on; break;
        case 'Z': options.size = on; break;
        case '3': options.far32 = on; break;
        case '(': options.farFunctions = on; break;
        case ')': options.nearEntry = on; break;
        case '[': options.farArrays = on; break;
        default: subOptionError('O'); return;
        }
    }
}

int nextSourceFile(int argc, char** argv) {
    if (!argv) {
        resetDefaults();
        return 0;
    }
    // These belong to a single source and start empty on each call; the options themselves carry
    // over from one source to the next.
    sourceName().clear();
    nextOutputName.clear();
    arguments.makeAsmPending = false;
    arguments.makeAsmOptions.clear();
    if (tokens.allConsumed) return 0;

    if (!tokens.started) {
        tokens.started = true;
        if (argc < 2) {
            tokens.allConsumed = true;
            if (!runState().hostMode) printUsage();
            return 0;
        }
        std::optional<std::string> variable;
        if (!runState().hostMode) variable = platform::getEnvironment("PELCOROPT");
        if (variable) {
            // The variable's text is read before argv[1], so the command line can override it. The
            // copy in tokens keeps pos valid after this call returns.
            tokens.variableText = variable->substr(0, OptionVariableLength);
            tokens.pos = tokens.variableText.c_str();
            tokens.index = 1;
        } else {
            tokens.pos = argv[1] ? argv[1] : "";
            tokens.index = 2;
        }
    }

    bool groupEnd = false;
    for (;;) {
        // A group that ends without a source (a comma after options) does not end the arguments.
        if (groupEnd) {
            if (tokens.sourcePending || tokens.allConsumed) break;
            groupEnd = false;
        }
        // An open file comes before the command text, whose position stays untouched meanwhile.
        if (argumentFile.isOpen()) {
            stepInFile(groupEnd);
            continue;
        }
        // Moving to the next argv element does not end a group: with "a.c" and "-Q" as separate
        // elements, -Q is applied before a.c is returned.
        if (!tokens.pos || !*skipCommandBlanks(tokens.pos)) {
            if (tokens.index < argc) {
                tokens.pos = argv[tokens.index] ? argv[tokens.index] : "";
                ++tokens.index;
                continue;
            }
            tokens.allConsumed = true;
            break;
        }
        tokens.pos = nextArgument(tokens.pos, groupEnd, false);
    }

    // Reached with a source also when the arguments have just run out; the next call then returns
    // 0 at once.
    if (tokens.sourcePending) {
        tokens.sourcePending = false;
        tokens.makeLineOpen = false;
        // Sources from MAKE lines are marked here, as handleMakeLine does not do it.
        tokens.sourceFound = true;
        return 1;
    }
    const RunTotals& totals = runState().totals;
    const int fatal = fileDiagnostics().fatalCode;
    if (!arguments.makeFileInUse && !arguments.optionFileRead && fatal == 0 && !tokens.sourceFound)
        report(1026);
    // Said only when nothing was compiled and nothing failed, so an error is not covered by a
    // message of success.
    if (arguments.makeFileInUse && totals.filesCompiled == 0 && totals.errors == 0 &&
        totals.fatalFiles == 0 && fatal == 0)
        consolePrint("MAKE file is up to date\n");
    return 0;
}

}  // namespace pelcor
