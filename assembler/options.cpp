/*
 * Reads the environment variable, the command line and any option or MAKE files as one stream of
 * tokens, and hands out one source file per call with its options already applied. Tokens come
 * from the current text; when that is used up, the next text is a line of the open file, then a
 * waiting text, then the next argument. Options take effect at once in A.opt, while names and '@'
 * files steer the scan. The scan state lives between calls, so the caller keeps calling
 * nextSourceFile until it returns false, and a null argv resets everything for a new run.
 */
#include <cctype>
#include <cstring>

#include "assembler/asm.h"
#include "platform/base/environment.h"
#include "toolkit/indirect_file.h"

namespace dunmark {

// True means the line gave options and perhaps a source; an empty source then marks a line of
// options alone. False means there is nothing to scan on this line.
bool makeFileLine(const std::string& line, std::string& source, std::string& options);

namespace {

// The place reached in the token stream. It must survive between calls of nextSourceFile, because
// one argument or file can name several sources.
struct ScanState {
    // Holds the environment text and the unread tail of a text that was interrupted by an '@'
    // file.
    std::vector<std::string> texts;  // texts still to read, front first
    std::string text;                // current text
    size_t pos = 0;
    // Starts at 1 to pass over the program name.
    int argIndex = 1;
    bool envRead = false;
    // Set when an argument is taken from argv, not by the environment text, so a run with only the
    // variable set still shows the usage text.
    bool anyGiven = false;
    bool indirectOpen = false;  // reading lines of an indirect or MAKE file
    bool makeOpen = false;
    // Unlike makeOpen, this and indirectRead stay true after the file is used up; they choose the
    // closing message of a run that assembled nothing.
    bool makeRead = false;
    bool indirectRead = false;
    std::vector<std::string> fileLines;  // remaining lines of the open file
    // Kept after the MAKE file ends, because the linker's command file name is derived from it.
    std::string makeName;
    std::string pendingName;  // a file name read ahead for the next call
    bool pendingFromMake = false;
    std::string makeOptions;  // options of the pending MAKE line
};

ScanState S;

// Option and description pairs; an empty first column continues the option above.
const char* const kUsage[][2] = {
    {"file[.asm]", "Source file.  Wildcards '?' and '*' allowed in name."},
    {"@file[.mak]", "Assemble files with options from file.mak."},
    {"@file.???", "Get assembler options from indirect file."},
    {"-.ext", "Set default source file extension."},
    {"-2", "Force at most a 2-pass assembly."},
    {"-A", "Force MAKE to assemble all source files."},
    {"-B", "Generate a library file."},
    {"-CCPU", "Select CPU instruction set where CPU ="},
    {"", "  2000 - Rabbit 2000, 3000A - Rabbit 3000A new instructions."},
    {"-Dlabel[=value]", "Define a label and set it to value."},
    {"-E[( or * or -]", "Write errors and offending source lines file."},
    {"-F[x]", "Fill tabs with x spaces in listing file.  Default = 8."},
    {"-G", "Force all non-local symbols to be public."},
    {"-Hpath", "Define output directory."},
    {"-Ipath", "Define one or more include file search paths."},
    {"-K#", "Select compatibility adjustments where # ="},
    {"-L[path][*]", "Generate a final pass listing.  * for all files."},
    {"-MLlength", "Set listing page length."},
    {"-MWwidth", "Set listing page width."},
    {"-MB", "Set listing of words and dwords to two single bytes."},
    {"-N", "Disables execution of BRANTEL after a successful MAKE."},
    {"-O", "Optimize by reading include files only on pass 1."},
    {"-P", "Generate a pass 1 listing if -L specified."},
    {"-Q", "Quiet mode.  No console output except for signon."},
    {"-S[-]", "Turn on or off [-] source-level debug information."},
    {"-U", "Enable symbol case sensitivity."},
    {"-V", "Verbose.  Show module, segment and time stats."},
    {"-W[num]", "Suppress num warning message or all if num omitted."},
    {"-X", "Generate a cross reference of all symbols."},
    {"-Y", "Ignore \\ escape sequences."},
    {"-Z", "Syntax check source only.  No output file created."},
};

void usageText() {
    std::string t = "Usage: DunmarkRabbit file [opts] [file [opts]] ...";
    t += "\n\nAssembler Option   \tDescription\n";
    t += std::string(79, '-') + "\n";
    for (const auto& u : kUsage) t += std::string(u[0]) + "\t" + u[1] + "\n";
    t += std::string(79, '-') + "\n";
    consoleOut(t);
}

// Evaluates an option value as an expression.
bool optionValue(const std::string& text, uint32_t& value) {
    // The evaluator works on the assembler's current line, so that line and its position are saved
    // here and put back below, whatever the outcome.
    std::string savedLine = A.line;
    size_t savedPos = A.pos;
    setLine(text);
    int errs = A.file.errors;
    Value v = evaluate(false);
    // Success needs an absolute value, no new error and no text left over. The value is stored
    // even on failure, so callers must test the result before using it.
    bool ok = v.absolute() && A.file.errors == errs && atEnd();
    value = v.value;
    setLine(savedLine);
    A.pos = savedPos;
    return ok;
}

// An empty path stays empty; adding a slash would turn it into the root folder.
std::string withSlash(const std::string& p) {
    if (p.empty() || p.back() == '/' || p.back() == '\\') return p;
    return p + "/";
}

// Applies one option token, '-' included, to A.opt. The letter is case-insensitive and the rest of
// the token is its argument. Most settings last for later sources too; resetPerFileOptions names
// those that do not.
void applyOption(const std::string& tok) {
    if (tok.size() < 2) {
        report(2, " ");
        return;
    }
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(tok[1])));
    std::string arg = tok.substr(2);
    AsmOptions& o = A.opt;
    switch (letter) {
    case '.':
        // The dot and up to three characters are allowed: "-.asm" passes, "-.asmx" is refused.
        if (tok.size() - 1 > 4)
            report(3, tok);
        else
            o.defaultExt = tok.substr(1);
        break;
    case '2':
        o.twoPass = true;
        if (!arg.empty() && std::toupper(static_cast<unsigned char>(arg[0])) == 'C')
            o.twoPassC = true;
        else if (!arg.empty())
            report(1, tok);
        break;
    case 'A':
        if (arg.empty())
            o.makeAll = true;
        else if (sameName(arg, "D", true))
            o.makeDeps = true;
        else
            report(1, tok);
        break;
    case 'B': o.library = true; break;
    case 'C':
        if (arg == "2000" || sameName(arg, "Rabbit", true))
            o.commandCpu = isa::cpus::kRabbit2000;
        else if (sameName(arg, "3000A", true))
            o.commandCpu = isa::cpus::kRabbit2000And3000A;
        else if (sameName(arg, "Z180", true)) {
        } else {
            report(1, tok);
            break;
        }
        // fileCpu is what resetPerFileOptions restores from commandCpu, so both must change for
        // the option to hold for this source and the later ones.
        o.fileCpu = o.commandCpu;
        break;
    case 'D': {
        if (arg == "-") {
            o.labels.clear();
            break;
        }
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        bool validName = !name.empty() && isSymbolStart(static_cast<unsigned char>(name[0]));
        for (char c : name)
            if (!isSymbolChar(static_cast<unsigned char>(c))) validName = false;
        // "-DX" and "-DX=5" are accepted, "-DX=" is not: an '=' needs a value after it.
        if (!validName || (eq != std::string::npos && eq + 1 == arg.size())) {
            report(3, tok);
            break;
        }
        if (name.size() > 31) {
            report(3, tok);
            break;
        }
        // A label without a value is defined as 1.
        uint32_t value = 1;
        if (eq != std::string::npos && !optionValue(arg.substr(eq + 1), value)) break;
        if (o.labels.size() >= 64) {
            report(243);
            break;
        }
        o.labels.push_back({name, value});
        break;
    }
    case 'E':
        o.errorFile = true;
        // The characters are taken in order and may be combined: "-E(*" sets brackets and lifts
        // the error limit. The first unknown one is reported and ends the scan.
        for (char c : arg) {
            if (c == '(')
                o.bracketOpen = '(', o.bracketClose = ')';
            else if (c == '*')
                o.noErrorLimit = true;
            else if (c == '-')
                o.errorFile = false;
            else {
                report(1, tok);
                break;
            }
        }
        break;
    case 'F': {
        int w = 8;
        // At most two digits are read, so "-F123" means 12. Results outside 2 to 16, such as
        // "-F1", fall back to 8.
        if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) {
            w = arg[0] - '0';
            if (arg.size() > 1 && std::isdigit(static_cast<unsigned char>(arg[1])))
                w = w * 10 + arg[1] - '0';
        }
        if (w < 2 || w > 16) w = 8;
        o.tabWidth = w;
        break;
    }
    case 'G': o.forcePublic = true; break;
    case 'H':
        if (arg.empty()) {
            report(1, tok);
            break;
        }
        // A name ending in ".obj" with something before it sets the object file itself; anything
        // else is an output folder. Either way the listing folder follows only if none was set
        // before.
        if (arg.size() > 4 && sameName(arg.substr(arg.size() - 4), ".obj", true)) {
            o.objectName = fullPath(arg);
            if (o.listingFolder.empty()) {
                size_t p = o.objectName.find_last_of('/');
                o.listingFolder = o.objectName.substr(0, p + 1);
            }
        } else {
            o.outputFolder = withSlash(fullPath(arg));
            if (o.listingFolder.empty()) o.listingFolder = o.outputFolder;
        }
        break;
    case 'I': {
        if (arg == "-") {
            o.includePaths.clear();
            break;
        }
        // A trailing '+' is removed and the path is kept without a slash, so it can serve as a
        // bare prefix; other paths get one.
        std::string p = arg;
        if (!p.empty() && p.back() == '+')
            p.pop_back();
        else
            p = withSlash(p);
        // Each path counts as its length plus one: "inc/" uses 5 of the 2048. The new path is
        // included before the limits are tested.
        size_t total = p.size() + 1;
        for (const auto& q : o.includePaths) total += q.size() + 1;
        if (o.includePaths.size() >= 32 || total > 2048) {
            report(4);
            break;
        }
        o.includePaths.push_back(p);
        break;
    }
    case 'K': report(2, tok.substr(1)); break;
    case 'L': {
        std::string p = arg;
        // "-Lout*" lists all files into "out/"; "-Lout" lists just the next source returned.
        bool all = !p.empty() && p.back() == '*';
        if (all) p.pop_back();
        if (!p.empty()) o.listingFolder = withSlash(p);
        if (all)
            o.listAll = true;
        else
            o.listNext = true;
        break;
    }
    case 'M': {
        if (arg.empty()) {
            report(3, tok);
            break;
        }
        char m = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
        if (m == 'B')
            o.listBytes = true;
        else if (m == 'L' || m == 'W') {
            uint32_t v = 0;
            if (optionValue(arg.substr(1), v))
                (m == 'L' ? o.pageLength : o.pageWidth) = static_cast<int>(v);
        } else {
            report(1, tok);
        }
        break;
    }
    case 'N': o.linkAfterMake = false; break;
    case 'O': o.includeOnce = true; break;
    case 'P': o.passOneListing = true; break;
    case 'Q': o.verbosity = -1; break;
    case 'R': o.globalReserves = true; break;
    case 'S': o.sourceDebug = arg != "-"; break;
    case 'U': o.foldCase = false; break;
    case 'V':
        // Quiet wins over verbose: after -Q the level is -1 and -V leaves it there.
        if (o.verbosity >= 0) o.verbosity = 0;
        break;
    case 'W':
        if (arg.empty())
            o.noWarnings = true;
        else {
            bool digits = true;
            for (char c : arg)
                if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
            // The length test comes before stoi, which would throw on a number too large for int.
            // Non-numbers become 0 and, like numbers outside 175 to 199, are ignored.
            int n = digits && arg.size() < 6 ? std::stoi(arg) : 0;
            if (n >= 175 && n <= 199) o.suppressed.push_back(n);
        }
        break;
    case 'X': o.xref = true; break;
    case 'Y': o.noEscapes = true; break;
    case 'Z': o.writeOutput = false; break;
    case '!': o.plainNames = true; break;
    default: report(2, tok.substr(1)); break;
    }
    // Host mode stays quiet no matter which option was just applied.
    if (A.run.hostMode) o.verbosity = -1;
}

// The next token of the current text; false when the text is used up.
bool nextScanToken(std::string& tok, bool& isComma) {
    isComma = false;
    const std::string& t = S.text;
    while (S.pos < t.size() && static_cast<unsigned char>(t[S.pos]) <= 32) ++S.pos;
    if (S.pos >= t.size()) return false;
    // A comma is a token of its own, which lets it separate sources and their options.
    if (t[S.pos] == ',') {
        ++S.pos;
        isComma = true;
        tok = ",";
        return true;
    }
    tok.clear();
    bool option = t[S.pos] == '-';
    while (S.pos < t.size()) {
        char c = t[S.pos];
        if (static_cast<unsigned char>(c) <= 32) break;
        // Only names end at a comma: "a,b" gives three tokens, while "-DX=1,2" stays one.
        if (!option && c == ',') break;
        // Quotes may start inside a token and keep blanks and commas: -I'my dir' becomes "-Imy
        // dir". A doubled quote stands for one, so 'it''s' gives "it's". An unclosed quote runs to
        // the end of the text.
        if (c == '\'') {
            ++S.pos;
            while (S.pos < t.size()) {
                if (t[S.pos] == '\'') {
                    if (S.pos + 1 < t.size() && t[S.pos + 1] == '\'') {
                        tok += '\'';
                        S.pos += 2;
                        continue;
                    }
                    ++S.pos;
                    break;
                }
                tok += t[S.pos++];
            }
            continue;
        }
        tok += c;
        ++S.pos;
    }
    return true;
}

// An option or MAKE file through the tool kit's reader: lines of up to 511 characters, a longer
// one in pieces, without their line ends.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
    tool::IndirectFile file;
    // On failure the list is untouched, so openAtFile can try a second name with the same vector.
    if (!file.open(path)) return false;
    while (file.nextLine()) {
        std::string l = file.line();
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        lines.push_back(l);
    }
    return true;
}

// Opens an '@' file and puts its lines ahead of everything still waiting. The extension decides
// its kind: ".mak" or none is a MAKE file, any other holds plain options.
void openAtFile(const std::string& tok) {
    // A single set of file lines is kept, so a second file cannot be opened while one is being
    // read.
    if (S.indirectOpen) {
        report(210);
        return;
    }
    std::string name = fullPath(tok.substr(1));
    bool isMake = false;
    std::string ext = hasExtension(name) ? name.substr(name.rfind('.')) : std::string();
    std::vector<std::string> lines;
    if (sameName(ext, ".mak", true)) {
        isMake = true;
        if (!readLines(name, lines)) {
            report(240, name);
            return;
        }
    } else if (ext.empty()) {
        isMake = true;
        // Without an extension the name is tried as given, then with ".mak" added.
        if (!readLines(name, lines)) {
            name += ".mak";
            if (!readLines(name, lines)) {
                report(240, name);
                return;
            }
        }
    } else if (!readLines(name, lines)) {
        report(209, name);
        return;
    }
    S.indirectOpen = true;
    S.makeOpen = isMake;
    if (isMake) {
        S.makeRead = true;
        S.makeName = name;
    } else {
        S.indirectRead = true;
    }
    S.fileLines = lines;
    // the rest of the current text waits behind the file's lines
    S.texts.insert(S.texts.begin(), S.text.substr(S.pos));
    // The empty text makes the next token request fall through to nextText, which starts on the
    // file's lines.
    S.text.clear();
    S.pos = 0;
}

// Moves to the next text: a line of the open file, a waiting text, or the next argument.
bool nextText(int argc, char** argv) {
    if (S.indirectOpen) {
        // Lines are judged one at a time, as they are needed. A shell line in a MAKE file is
        // therefore reached only after the sources before it were returned, and sees the run's
        // totals at that point.
        while (!S.fileLines.empty()) {
            std::string l = S.fileLines.front();
            S.fileLines.erase(S.fileLines.begin());
            if (S.makeOpen) {
                std::string src, opts;
                if (!makeFileLine(l, src, opts)) {
                    // Without this test the scan would go on to further lines after a fatal error.
                    if (A.file.fatal) return false;
                    continue;
                }
                if (!src.empty()) {
                    S.pendingName = src;
                    S.pendingFromMake = true;
                }
                S.text = opts;
                S.pos = 0;
                return true;
            }
            // In an option file a ';' starts a comment. MAKE lines do not pass here, as
            // makeFileLine parses them itself.
            size_t sc = l.find(';');
            if (sc != std::string::npos) l = l.substr(0, sc);
            S.text = l;
            S.pos = 0;
            return true;
        }
        // The file closes only when a further text is asked for after its last line; until then
        // another '@' file is refused.
        S.indirectOpen = false;
        S.makeOpen = false;
    }
    if (!S.texts.empty()) {
        S.text = S.texts.front();
        S.texts.erase(S.texts.begin());
        S.pos = 0;
        return true;
    }
    if (!argv || S.argIndex >= argc) return false;
    const char* a = argv[S.argIndex++];
    S.text = a ? a : "";
    S.pos = 0;
    S.anyGiven = true;
    return true;
}

}  // namespace

// Clears what holds for one source only. It runs before the tokens of the next source are read, so
// that source's options are not wiped.
void resetPerFileOptions() {
    A.opt.passOneListing = false;
    A.opt.library = false;
    A.opt.objectName.clear();
    A.opt.fileCpu = A.opt.commandCpu;
    A.opt.listThis = false;
}

// Gives a new run its defaults and forgets the scan position, pending names and MAKE file name of
// the last one.
void resetOptionsForRun() {
    AsmOptions& o = A.opt;
    o.verbosity = 1;
    o.foldCase = true;
    o.twoPass = o.twoPassC = o.noEscapes = o.includeOnce = o.passOneListing = o.library = false;
    o.xref = o.errorFile = o.sourceDebug = o.noWarnings = o.plainNames = o.forcePublic = false;
    o.tabWidth = 0;
    o.labels.clear();
    o.includePaths.clear();
    o.outputFolder.clear();
    o.objectName.clear();
    o.listingFolder.clear();
    o.pageWidth = 80;
    o.pageLength = 66;
    o.listNext = false;
    S = ScanState();
}

// Options after a name belong to that name until another name or a comma: in "a -X b" the -X is
// applied before a is returned, in "a, -X b" only before b.
bool nextSourceFile(int argc, char** argv) {
    if (!argv) {
        resetOptionsForRun();
        return false;
    }
    resetPerFileOptions();
    // The variable is read once per run and queued first, so the command line can override its
    // options.
    if (!S.envRead) {
        S.envRead = true;
        auto env = platform::getEnvironment("DUNMARKOPT");
        if (env) {
            std::string t = *env;
            if (t.size() > 255) {
                // the variable holds at most 255 characters; the rest is refused, not read
                report(3, t.substr(255));
                t.resize(255);
            }
            S.texts.push_back(t);
        }
    }
    std::string file;
    bool fromMake = false;
    // A name read ahead by the last call starts this one.
    if (!S.pendingName.empty()) {
        file = S.pendingName;
        fromMake = S.pendingFromMake;
        S.pendingName.clear();
        S.pendingFromMake = false;
    }
    while (true) {
        std::string tok;
        bool comma = false;
        if (!nextScanToken(tok, comma)) {
            // A MAKE line ends its source's options, so the source goes out before the next line
            // is looked at. In a plain option file the following lines can still add options to
            // the current source.
            if (!file.empty() && S.pos >= S.text.size() && S.indirectOpen && S.makeOpen) break;
            if (!nextText(argc, argv)) break;
            if (!S.pendingName.empty()) {
                if (!file.empty()) break;  // the MAKE file's next source waits
                file = S.pendingName;
                fromMake = S.pendingFromMake;
                S.pendingName.clear();
                S.pendingFromMake = false;
            }
            continue;
        }
        if (comma) {
            // Commas with no name before them are skipped, so repeated ones do no harm.
            if (!file.empty()) break;
            continue;
        }
        if (tok[0] == '-') {
            applyOption(tok);
            if (A.file.fatal) return false;
            continue;
        }
        if (tok[0] == '@') {
            openAtFile(tok);
            if (A.file.fatal) return false;
            continue;
        }
        if (tok.size() >= 260) {
            // file names are kept to 259 characters
            report(3, tok);
            continue;
        }
        if (!file.empty()) {
            // the next file name stays for the next call
            S.pendingName = tok;
            S.pendingFromMake = false;
            break;
        }
        file = tok;
    }
    if (!file.empty()) {
        // listThis covers this source alone. listNext is used up here, while listAll keeps acting
        // on later sources.
        if (A.opt.listAll || A.opt.listNext) A.opt.listThis = true;
        A.opt.listNext = false;
        A.sourceName = file;
        if (fromMake) A.run.makeRun = true;
        return true;
    }
    if (!S.anyGiven && !A.run.hostMode && !A.run.embedded) usageText();
    // No error is given if an '@' file was read, since a MAKE file may rightly yield no source.
    if (!S.makeRead && !S.indirectRead && !A.file.fatal && A.run.filesAssembled == 0) report(208);
    // Claimed only for a MAKE run that assembled nothing and had no errors.
    if (S.makeRead && A.run.filesAssembled == 0 && A.run.totalErrors == 0 && !A.file.fatal)
        consoleOut("MAKE file is up to date\n");
    return false;
}

// Empty if no MAKE file was opened in this run.
std::string makeFileName() { return S.makeName; }

}  // namespace dunmark
