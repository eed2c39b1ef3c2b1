/*
 * Links object modules and library modules into one program image and writes the requested output
 * files. OptionReader turns the command words into Options, and Linker::run then drives the stages
 * in a fixed order: load the inputs, link the object modules, pull in library modules for missing
 * names, locate the segments, check for overlaps, fill the image and write the files. Later stages
 * rely on earlier ones: symbol values mean nothing before the segments are located, and the image
 * is built only when no error has been reported so far. Segments have two addresses, a logical one
 * that code refers to and a physical one that indexes the image. Problems go to the shared
 * Reporter, whose state decides whether the link counts as failed.
 */
#include "outside/brantel/linker.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "objfile/object_file.h"
#include "toolkit/path_names.h"
#include "outside/brantel/command_text.h"
#include "outside/brantel/debug_info_writer.h"
#include "outside/brantel/image_files.h"
#include "platform/base/file_io.h"
#include "platform/base/file_system.h"
#include "outside/brantel/reporter.h"

namespace linker {

namespace {

constexpr std::uint32_t kPhysicalSpace = 0x100000;  // 1 MB physical memory
// Logical addresses are 16 bits wide: a segment may end exactly at this value, which is one past
// the last address.
constexpr std::uint32_t kLogicalSpace = 0x10000;
constexpr std::uint32_t kXpcWindow =
    0xE000;  // logical addresses from here on go through the XPC page

// At least five digits, more when the value needs them; the buffer holds the eight digits of any
// 32-bit value. The message about a 3-bit field cuts the first three digits off to show an opcode
// as two.
std::string hex5(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%05X", static_cast<unsigned>(v));
    return b;
}

// One parsed segment clause. An empty optional means the attribute was not written, which lets the
// values from the object modules apply instead. The names are stored in upper case, and text keeps
// the clause as it was written for messages.
struct SegmentClause {
    std::string text;
    std::string name;
    std::optional<std::uint32_t> start, at, runat, align, maxSize, maxEndAt, endAt;
    std::string kind;
    std::string copyOf;    // "<SOURCE": this segment is where SOURCE's contents run
    bool overlap = false;  // its logical addresses may be those of other segments
    bool precede = false;  // ends where the next located segment begins
};

struct Options {
    std::vector<std::string> searchFolders;
    bool hex = false;
    unsigned hexPerLine = 32;
    bool binary = false;
    bool debugInfo = false;
    bool map = false, mapDetail = false, mapAlpha = false, mapNumeric = false,
         mapUnreferenced = false;
    int mapCase = 0;  // 0 as written, 1 upper, 2 lower
    bool caseSensitive = false;
    bool ignoreUndefined = false;
    std::string undefinedTarget;
    // Fills the gaps between ranges in the binary file. The HEX file leaves gaps out, and bytes
    // reserved by a module take the fill character named in that module instead.
    std::uint8_t fill = 0xFF;
    std::vector<std::pair<std::string, std::uint32_t>> defines;
    std::vector<std::pair<std::string, std::string>> renames;
    std::string output;
    bool excludeInternal = false;
    bool duplicateWarning = false;
    bool warningsOff = false, warningsAsErrors = false;
    std::set<int> disabledWarnings;
    std::vector<std::string> inputs;
    // Located segments keep pointers to these elements, so the vector must not change once
    // locating has begun. The order of the clauses is the order in which their segments are
    // located.
    std::vector<SegmentClause> clauses;
};

// ---------------------------------------------------------------------------------------------
// Command line

class OptionReader {
public:
    OptionReader(Options& o, Reporter& r) : o_(o), r_(r) {}

    // The first character decides what a word is: '-' an option, '(' segment clauses, anything
    // else an input file. A bad word is reported and reading goes on, so one run shows all the
    // mistakes of a command line.
    void read(const std::vector<std::string>& words) {
        for (const std::string& w : words) {
            if (w.empty()) continue;
            if (w[0] == '-')
                option(w);
            else if (w[0] == '(')
                clauses(w);
            else
                o_.inputs.push_back(w);
        }
    }

private:
    void ignored(const std::string& w, const std::string& what) {
        r_.warning(msg::kOptionIgnored, "Option '" + w + "' (" + what +
                                            ") is not supported by this linker and is ignored");
    }
    void bad(const std::string& w, const std::string& why) {
        r_.error(msg::kBadOption, "Bad option '" + w + "': " + why);
    }

    // The option letter is read without regard to case. Names and folders are taken from rest,
    // which keeps their case, while lists of letters use the lower-case copy: "-LObj" adds the
    // folder "Obj", and "-WE" is read as "-we".
    void option(const std::string& w) {
        if (w.size() < 2) return bad(w, "no option letter");
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(w[1])));
        std::string rest = w.substr(2);
        std::string lower = rest;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        switch (letter) {
        case 'l':
            if (rest.empty()) return bad(w, "library folder missing");
            o_.searchFolders.push_back(rest);
            return;
        case 'f': return formats(w, lower);
        case 'z':
            if (!rest.empty()) return bad(w, "-z takes nothing");
            return;  // no output format
        case 'm': return mapOptions(w, lower);
        case 's': return ignored(w, "SYM file");
        case 't':
            if (lower.rfind("s", 0) == 0) return ignored(w, "SYM symbol length");
            return bad(w, "unknown option");
        case 'n':
            // Short names shape only the debug output, which keeps the names whole.
            if (!rest.empty()) return bad(w, "-n takes nothing");
            return;
        case 'e': return ignored(w, "EPROM splitting");
        case 'b': return ignored(w, "banking");
        case 'x': return ignored(w, "excluded address ranges");
        case 'y': return ignored(w, "no default values for unspecified addresses");
        case 'w': return warnings(w, lower);
        case 'u':
            if (!rest.empty()) return bad(w, "-u takes nothing");
            o_.caseSensitive = true;
            return;
        // The name after -i is optional. Without one, undefined externals become 0; with one, they
        // take the value of that symbol, which resolve() requires to be defined.
        case 'i':
            o_.ignoreUndefined = true;
            o_.undefinedTarget = rest;
            return;
        case 'g': {
            auto v = parseHexNumber(rest);
            if (!v || *v > 0xFF) return bad(w, "the fill value must be a byte in hexadecimal");
            o_.fill = static_cast<std::uint8_t>(*v);
            return;
        }
        case 'd': {
            // The first '=' splits the definition, so the name cannot contain one: in "-dSIZE=10"
            // the name is "SIZE" and "10" goes to the number reader.
            auto eq = rest.find('=');
            if (eq == std::string::npos || eq == 0) return bad(w, "a definition is name=value");
            auto v = parseValueNumber(rest.substr(eq + 1));
            if (!v) return bad(w, "the value is not a number");
            o_.defines.emplace_back(rest.substr(0, eq), *v);
            return;
        }
        case 'r': {
            // Both sides of a rename must be non-empty, unlike a definition, whose value is left
            // to the number reader to judge.
            auto eq = rest.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == rest.size())
                return bad(w, "a rename is old=new");
            o_.renames.emplace_back(rest.substr(0, eq), rest.substr(eq + 1));
            return;
        }
        case 'o':
            if (rest.empty()) return bad(w, "output name missing");
            o_.output = rest;
            return;
        default: return bad(w, "unknown option");
        }
    }

    // Reads the format letters from left to right, several in one option. "-fhi16d" asks for HEX
    // with 16 data bytes per line and for the debug file: 'h' swallows the 'i' after it, then the
    // digits, and 'd' is the next letter. Formats that are recognised but not written give a
    // warning and do not fail the option.
    void formats(const std::string& w, const std::string& f) {
        if (f.empty()) return bad(w, "no output format letters");
        std::size_t i = 0;
        auto notWritten = [&](const std::string& what) {
            r_.warning(msg::kFormatNotWritten,
                       "Output format " + what + " is not written by this linker");
        };
        while (i < f.size()) {
            // The long names are compared before the single letters, because "elf" begins with a
            // letter that would otherwise select HEX, and so does "halvek".
            if (f.compare(i, 3, "elf") == 0) {
                notWritten("ELF");
                i += 3;
                continue;
            }
            if (f.compare(i, 6, "halvek") == 0) {
                notWritten("Halvek application");
                i += 6;
                if (i < f.size() && f[i] == '*') ++i;
                continue;
            }
            char c = f[i++];
            switch (c) {
            case 'd': o_.debugInfo = true; break;
            case 's': notWritten("SLD"); break;
            case 'u':
                if (i < f.size() && f[i] == '+') ++i;
                notWritten("UBROF");
                break;
            case 'b': o_.binary = true; break;
            case 'c': notWritten("CP/M COM"); break;
            case 'm': notWritten("Motorola S record"); break;
            case 'h':
            case 'i':
            case 'e': {
                if (c == 'h' && i < f.size() && f[i] == 'i') ++i;
                std::size_t digits = i;
                while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
                o_.hex = true;
                if (i > digits) {
                    // At most six digits are converted, which keeps stoul from throwing on a long
                    // number. The index has already passed all the digits, and a number such as
                    // 1000000000 is read as 100000 and still rejected by the range check.
                    unsigned n = static_cast<unsigned>(
                        std::stoul(f.substr(digits, std::min<std::size_t>(i - digits, 6))));
                    if (n == 0 || n > 255)
                        return bad(w, "HEX data bytes per line must be 1 to 255");
                    // The program loader reads lines of at most 254 characters.
                    if (n > kMaxHexLineBytes) {
                        r_.warning(msg::kHexLine,
                                   "HEX lines of " + std::to_string(n) +
                                       " data bytes are too long for the program loader; " +
                                       std::to_string(kMaxHexLineBytes) + " are written");
                        n = kMaxHexLineBytes;
                    }
                    o_.hexPerLine = n;
                }
                break;
            }
            default: return bad(w, std::string("unknown output format '") + c + "'");
            }
        }
    }

    // The option asks for a MAP file even without letters; the letters add sections to it or
    // change how names are shown. When both case letters are given, the last one counts.
    void mapOptions(const std::string& w, const std::string& f) {
        o_.map = true;
        for (char c : f) {
            switch (c) {
            case 'd': o_.mapDetail = true; break;
            case 'a': o_.mapAlpha = true; break;
            case 'n': o_.mapNumeric = true; break;
            case '+': o_.mapUnreferenced = true; break;
            case 'b': ignored(w, "bank symbol information"); break;
            case 'u': o_.mapCase = 1; break;
            case 'l': o_.mapCase = 2; break;
            default: return bad(w, std::string("unknown MAP letter '") + c + "'");
            }
        }
    }

    void warnings(const std::string& w, const std::string& f) {
        if (f.empty()) {
            o_.warningsOff = true;
            return;
        }
        if (f == "e") {
            o_.warningsAsErrors = true;
            return;
        }
        if (f == "d") {
            o_.duplicateWarning = true;
            return;
        }
        if (f == "t") return;  // this linker does no type checking to disable
        if (f == "s") {
            o_.excludeInternal = true;
            return;
        }
        // An empty string was handled above; it matters because all_of is true for one. Fewer than
        // six digits always fit an int, so stoi cannot throw. "-w26" therefore disables warning
        // 26.
        if (std::all_of(f.begin(), f.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
            f.size() < 6) {
            o_.disabledWarnings.insert(std::stoi(f));
            return;
        }
        bad(w, "unknown warning control");
    }

    // "(NAME,attr,...)" with one or more clauses separated by ':'.
    void clauses(const std::string& w) {
        // This check also catches a lone "(", so the word has at least two characters when the
        // parentheses are cut off below.
        if (w.back() != ')')
            return r_.error(msg::kBadClause, "Segment clause '" + w + "' has no closing ')'");
        std::string body = w.substr(1, w.size() - 2);
        std::size_t from = 0;
        // The comparison includes the end of the text, so a trailing ':' yields one more, empty
        // clause, which is then reported as having no segment name. "(A,START=100:B)" gives the
        // clauses "A,START=100" and "B".
        while (from <= body.size()) {
            std::size_t to = body.find(':', from);
            if (to == std::string::npos) to = body.size();
            clause(w, body.substr(from, to - from));
            from = to + 1;
        }
    }

    // Splits the text at commas: the first part names the segment, optionally with the segment it
    // is a copy of, and the rest are attributes. A clause is stored only when it has been read to
    // the end without an error, so locate() never sees half of one.
    void clause(const std::string& whole, const std::string& text) {
        SegmentClause c;
        c.text = "(" + text + ")";
        std::vector<std::string> parts;
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t to = text.find(',', from);
            if (to == std::string::npos) to = text.size();
            parts.push_back(text.substr(from, to - from));
            from = to + 1;
        }
        // The loop above runs at least once, so there is a first part even for an empty clause.
        std::string head = parts[0];
        std::size_t src = head.find_first_of("=<");
        if (src != std::string::npos) {
            // The sign stays at the front of source so that the two forms can be told apart.
            // "RAMCODE<ROMCODE" gives the name RAMCODE and the copy source ROMCODE.
            std::string source = head.substr(src);
            head = head.substr(0, src);
            if (source.find('=') != std::string::npos) {
                r_.warning(msg::kClauseAttribute,
                           "Segment clause " + c.text +
                               ": moving out of another segment is not supported; the segment is "
                               "located on its own");
            } else {
                c.copyOf = upperCase(source.substr(1));
                bool name =
                    !c.copyOf.empty() && std::all_of(c.copyOf.begin(), c.copyOf.end(), [](char ch) {
                        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
                    });
                if (!name)
                    return r_.error(msg::kBadClause,
                                    "Segment clause " + c.text + " names no segment to copy from");
            }
        }
        if (head.empty())
            return r_.error(msg::kBadClause, "Segment clause '" + whole + "' has no segment name");
        c.name = upperCase(head);
        // The copy source is empty when none was given, and the name is not, so an ordinary clause
        // cannot match here.
        if (c.name == c.copyOf)
            return r_.error(msg::kBadClause,
                            "Segment clause " + c.text + ": a segment cannot be a copy of itself");
        static const std::set<std::string> kinds = {"CODE",   "DATA",    "STACK",  "BANKED",
                                                    "COMMON", "OVERLAY", "FARCODE"};
        static const std::set<std::string> unsupported = {"EXCLUDE", "OMIT", "NEXT", "SAMEBANK"};
        for (std::size_t i = 1; i < parts.size(); ++i) {
            // Attributes are compared in upper case; the messages quote the part as it was typed.
            std::string attr = upperCase(parts[i]);
            std::size_t eq = attr.find('=');
            if (eq == std::string::npos) {
                if (kinds.count(attr))
                    c.kind = attr;
                else if (attr == "OVERLAP")
                    c.overlap = true;
                else if (attr == "PRECEDE")
                    c.precede = true;
                else if (unsupported.count(attr))
                    r_.warning(msg::kClauseAttribute,
                               "Segment clause " + c.text + ": " + attr +
                                   " is not supported by this linker and is ignored");
                else
                    return r_.error(msg::kBadClause, "Segment clause " + c.text +
                                                         ": unknown attribute '" + parts[i] + "'");
                continue;
            }
            std::string key = attr.substr(0, eq);
            if (key == "GROUP" || key == "BANK") {
                r_.warning(msg::kClauseAttribute,
                           "Segment clause " + c.text + ": " + key +
                               " is not supported by this linker and is ignored");
                continue;
            }
            // Attribute values are hexadecimal without a prefix: START=8000 means 0x8000. GROUP
            // and BANK were skipped above, so their values need not be numbers.
            auto value = parseHexNumber(attr.substr(eq + 1));
            if (!value)
                return r_.error(msg::kBadClause, "Segment clause " + c.text + ": '" + parts[i] +
                                                     "' is not a hexadecimal address");
            if (key == "START")
                c.start = value;
            else if (key == "AT")
                c.at = value;
            else if (key == "RUNAT")
                c.runat = value;
            else if (key == "ALIGN")
                c.align = value;
            else if (key == "MAXSIZE")
                c.maxSize = value;
            else if (key == "MAXENDAT")
                c.maxEndAt = value;
            else if (key == "ENDAT")
                c.endAt = value;
            else
                return r_.error(msg::kBadClause, "Segment clause " + c.text +
                                                     ": unknown attribute '" + parts[i] + "'");
        }
        // A segment placed by its physical end has no physical start, and one that precedes the
        // next segment takes both its ends from that segment.
        if (c.at && c.endAt)
            return r_.error(msg::kBadClause,
                            "Segment clause " + c.text + ": AT and ENDAT exclude each other");
        if (c.precede && (c.at || c.endAt))
            return r_.error(msg::kBadClause, "Segment clause " + c.text +
                                                 ": a PRECEDE segment takes its physical place "
                                                 "from the next segment and cannot have " +
                                                 (c.at ? "AT" : "ENDAT"));
        o_.clauses.push_back(std::move(c));
    }

    Options& o_;
    Reporter& r_;
};

// ---------------------------------------------------------------------------------------------
// Link state

struct Input {
    std::string path;
    bool library = false;
    objfile::ObjectFile file;
};

// The place of one module's share within an output segment. The offset counts from the start of
// that output segment, not from an address.
struct Part {
    int output = -1;  // output segment
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A module that takes part in the link. Its position in Linker::modules_ is the module number that
// symbols, parts and cached values refer to, so entries are appended but not removed or reordered.
struct LinkedModule {
    const Input* input = nullptr;
    const objfile::Module* module = nullptr;
    bool fromLibrary = false;
    std::vector<Part> parts;     // by segment index; output -1 for absolute segments
    std::vector<bool> absolute;  // by segment index
    std::map<std::uint16_t, std::string> externals;  // external number -> name
};

// The segments of the same name from all the modules, joined. Its bytes are stored at
// logical/physical; references to its contents use the run addresses, which differ when another
// segment is declared as its copy.
struct OutputSegment {
    std::string name;
    std::uint8_t classBits = 0;
    std::uint32_t size = 0;
    std::uint32_t align = 1;
    // The start and physical address asked for by the modules. The first module that gives a value
    // decides, and a segment clause overrides it.
    std::optional<std::uint32_t> recordStart, recordAt;
    const SegmentClause* clause = nullptr;
    std::uint32_t logical = 0, physical = 0;
    // Where the contents run: the located addresses, or those of the segment that is their copy.
    std::uint32_t runLogical = 0, runPhysical = 0;
    int copyOf =
        -1;  // this segment is where that segment's contents run (the start-up copies them)
    int copiedTo = -1;  // the reverse
    // Stays false for a segment that got no address or only marks a place. Such a segment is left
    // out of the overlap check and the MAP file.
    bool placed = false;
    std::vector<std::tuple<int, std::uint32_t, std::uint32_t>>
        parts;  // linked module, offset, size
};

struct Symbol {
    std::string name;  // as defined
    int module = -1;   // linked module, -1 for -d definitions
    // Index into the segments of the defining module; value is an offset in that segment, or the
    // plain value for an absolute segment or a -d definition.
    std::uint8_t segment = 0;
    std::uint32_t value = 0;
    // Set by resolve() for symbols that an external leads to; by default the MAP file lists just
    // those.
    bool referenced = false;
};

// A resolved value: its logical address (or plain value) and the physical offset of its segment.
struct Value {
    std::uint32_t v = 0;
    // Physical minus logical address. It is signed because contents may run at a physical address
    // below the logical one: logical 0xE000 at physical 0x8000 gives -0x6000.
    std::int64_t delta = 0;
    bool relocatable = false;
};

// Addresses claimed by an ABSOLUTE segment of a module. They take no part in locating and are kept
// for the overlap check and the MAP file.
struct AbsoluteRange {
    int module;
    std::uint32_t start, size;
};

// The state of a single link, filled stage by stage by run(). An object serves one run: modules,
// symbols, image and entry point accumulate and are not reset.
class Linker {
public:
    Linker(ToolProgressCallback progress, Reporter& r) : progress_(progress), r_(r) {}

    int run(const std::vector<std::string>& words);
    void setResponseFiles(std::vector<std::string> files) { responseFiles_ = std::move(files); }

private:
    // Reports progress; any answer but 0 from the callback stops the link. The stop is remembered,
    // so later steps return false as well.
    bool step(int code, const std::string& text) {
        if (progress_ && progress_(code, text.c_str()) != 0) stopped_ = true;
        return !stopped_;
    }
    // Symbols are stored and looked up by this form of the name, folded to upper case unless -u
    // was given. A lookup in publics_ or libraryIndex_ with the bare name would miss symbols
    // written in lower case.
    std::string key(const std::string& name) const {
        return o_.caseSensitive ? name : upperCase(name);
    }
    std::string shown(const std::string& name) const {
        if (o_.mapCase == 1) return upperCase(name);
        if (o_.mapCase == 2) {
            std::string s = name;
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        }
        return name;
    }
    // The name an external is resolved by: -r renames it once (the last rename of a name counts).
    std::string renamed(const std::string& name) const {
        // The comparison uses the original name and not the result so far, so renames do not
        // chain: with a=b and b=c, a becomes b.
        std::string out = name;
        for (const auto& [from, to] : o_.renames)
            if (key(from) == key(name)) out = to;
        return out;
    }
    std::string moduleName(int m) const {
        const auto& lm = modules_[m];
        return lm.module->name + " (" + lm.input->path + ")";
    }

    bool loadInputs();
    std::string findFile(const std::string& name, bool library) const;
    bool isRegularFile(const std::string& path) const;
    void linkModule(const Input& input, const objfile::Module& module, bool fromLibrary);
    void addPublics(int m);
    void resolve();
    void locate();
    void linkCopies(const std::function<int(const std::string&)>& find);
    std::uint32_t alignment(const OutputSegment& s) const;
    bool hasPhysicalAddress(const OutputSegment& s) const;
    void place(OutputSegment& s, std::uint32_t& logicalCursor, std::uint32_t& physicalCursor);
    void placeBefore(const std::vector<int>& preceding, const OutputSegment& next);
    void checkLimits(const OutputSegment& s);
    void checkOverlaps();
    void build();
    Value symbolValue(const Symbol& s) const;
    std::optional<Value> externalValue(int m, std::uint16_t number, const std::string& file,
                                       int line);
    std::optional<Value> segmentValue(int m, std::uint16_t index, std::uint32_t offset);
    // Where an offset of a module's segment runs, logical and physical; nothing for a segment
    // the module does not define.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> runAddress(int m, std::uint8_t segment,
                                                                      std::uint32_t offset) const;
    std::optional<std::uint32_t> evaluate(int m, const objfile::Fixup& f, const std::string& file);
    void put(int m, std::uint8_t segment, std::uint32_t offset, std::uint8_t byte,
             const std::string& file, int line);
    void putRun(int m, std::uint8_t segment, std::uint32_t offset,
                const std::vector<std::uint8_t>& bytes, const std::string& file);
    std::uint8_t shownClass(const OutputSegment& s) const;
    bool writeOutputs();

    ToolProgressCallback progress_;
    Reporter& r_;
    Options o_;
    bool stopped_ = false;
    std::vector<std::string> responseFiles_;  // read for the command line

    // Complete before the first pointer into it is taken. Growing it afterwards would move the
    // elements and leave those pointers dangling.
    std::vector<Input> inputs_;
    std::vector<LinkedModule> modules_;
    // Keeps the first definition of a name. Its sorted order is also the order in which symbols
    // reach the debug and MAP files.
    std::map<std::string, Symbol> publics_;  // by key
    // For a symbol key, the library modules that define it, in the order of the command line.
    std::map<std::string, std::vector<std::pair<const Input*, const objfile::Module*>>>
        libraryIndex_;
    std::set<const objfile::Module*> linked_;
    // Values of externals already looked up, by module and external number. They contain located
    // addresses, so they may be filled only after locate().
    std::map<std::pair<int, std::uint16_t>, Value> resolved_;
    std::vector<OutputSegment> segments_;
    std::vector<AbsoluteRange> absoluteRanges_;
    // The first entry point met while building; later ones just give a warning.
    std::optional<std::pair<int, std::uint32_t>> entry_;  // module, logical address

    // Indexed by physical address. used_ tells written bytes from untouched ones, which the zero
    // in the image cannot do.
    std::vector<std::uint8_t> image_ = std::vector<std::uint8_t>(kPhysicalSpace, 0);
    std::vector<bool> used_ = std::vector<bool>(kPhysicalSpace, false);
    mutable std::map<std::string, bool> regularFiles_;
    // Bounds of the written bytes, both inclusive. With nothing written lowest_ stays above
    // highest_, and usedRanges then finds no range.
    std::uint32_t lowest_ = kPhysicalSpace, highest_ = 0;
};

// Each input is looked for several times (the outputs are checked against it before it is read):
// the answers of one run are kept.
bool Linker::isRegularFile(const std::string& path) const {
    auto [it, fresh] = regularFiles_.try_emplace(path, false);
    if (fresh) it->second = platform::isRegularFile(path);
    return it->second;
}

// The name as given comes before the search folders, and a name beginning with '/' is not searched
// for at all. With the folder "lib", "rt.lib" is tried as "lib/rt.lib". When nothing is found the
// plain name comes back, so the caller's message can show it.
std::string Linker::findFile(const std::string& name, bool library) const {
    std::string native = tool::nativeSeparators(name);
    if (isRegularFile(native) || (!native.empty() && native[0] == '/')) return native;
    if (library || !isRegularFile(native)) {
        for (const std::string& folder : o_.searchFolders) {
            std::string f = tool::nativeSeparators(folder);
            std::string candidate = f.empty() || f.back() == '/' ? f + native : f + "/" + native;
            if (isRegularFile(candidate)) return candidate;
        }
    }
    return native;
}

// A file that cannot be opened or read is reported and skipped, so that the remaining files are
// checked too. The result is false only for a stop by the user; the caller has to look at the
// error count as well.
bool Linker::loadInputs() {
    for (const std::string& name : o_.inputs) {
        bool library = tool::equalsNoCase(tool::extensionOf(name), ".lib");
        Input in;
        in.path = findFile(name, library);
        in.library = library;
        if (!step(1, in.path)) return false;
        if (!isRegularFile(in.path)) {
            r_.error(msg::kOpenFile, "Cannot open file '" + in.path + "'");
            continue;
        }
        objfile::ReadError err;
        if (!objfile::loadObjectFile(in.path, in.file, err)) {
            r_.error(msg::kBadObject,
                     "'" + in.path + "' is not a valid object or library file: " + err.text());
            continue;
        }
        // Moves the file with its modules into the list; pointers to modules are taken only after
        // this loop.
        inputs_.push_back(std::move(in));
    }
    return !stopped_;
}

// Adds a module to the link once, however often it is asked for: the insertion into linked_ fails
// the second time. The module must be in modules_ before its publics are added, because addPublics
// finds it by its number.
void Linker::linkModule(const Input& input, const objfile::Module& module, bool fromLibrary) {
    if (!linked_.insert(&module).second) return;
    LinkedModule lm;
    lm.input = &input;
    lm.module = &module;
    lm.fromLibrary = fromLibrary;
    for (const auto& e : module.externals) lm.externals[e.number] = e.name;
    modules_.push_back(std::move(lm));
    addPublics(static_cast<int>(modules_.size()) - 1);
}

// Enters a module's public symbols. A name that exists already keeps its first definition: a clash
// is an error for an object module, but for a library module merely a warning under -wd, since
// such a module may be pulled in for one symbol and bring others along.
void Linker::addPublics(int m) {
    const LinkedModule& lm = modules_[m];
    for (const auto& p : lm.module->publics) {
        auto [it, fresh] =
            publics_.try_emplace(key(p.name), Symbol{p.name, m, p.segment, p.value, false});
        if (fresh) continue;
        std::string earlier =
            it->second.module < 0 ? "a -d definition" : moduleName(it->second.module);
        if (lm.fromLibrary) {
            if (o_.duplicateWarning)
                r_.warning(msg::kLibraryDuplicate, "Symbol '" + p.name + "' of library module " +
                                                       moduleName(m) + " is already defined in " +
                                                       earlier + "; the first definition is used");
            continue;
        }
        r_.error(msg::kMultiple,
                 "Symbol '" + p.name + "' is defined in both " + earlier + " and " + moduleName(m));
    }
}

void Linker::resolve() {
    // Definitions are looked for under the renamed name, while messages below show the name as the
    // module wrote it.
    auto target = [&](const std::string& name) { return key(renamed(name)); };
    // Library modules come in while they define a name that is still missing.
    for (bool pulled = true; pulled;) {
        pulled = false;
        // The size is read anew in each step, so modules linked during the pass are visited in the
        // same pass and their own missing names are handled too. The outer loop ends after a pass
        // that links nothing.
        for (std::size_t m = 0; m < modules_.size(); ++m) {
            std::vector<std::string> missing;  // linking grows modules_, so collect first
            for (const auto& [number, name] : modules_[m].externals)
                if (!publics_.count(target(name))) missing.push_back(target(name));
            for (const std::string& k : missing) {
                auto lib = libraryIndex_.find(k);
                // The second test is needed because a module linked for an earlier name in this
                // list may have defined this one meanwhile.
                if (lib == libraryIndex_.end() || publics_.count(k)) continue;
                // The first module in command-line order that is not yet linked supplies the name,
                // and the rest are left alone.
                for (const auto& [input, module] : lib->second) {
                    if (linked_.count(module)) continue;
                    linkModule(*input, *module, true);
                    pulled = true;
                    break;
                }
            }
        }
    }
    if (o_.ignoreUndefined && !o_.undefinedTarget.empty()) {
        auto it = publics_.find(key(o_.undefinedTarget));
        // The substitute symbol counts as referenced, so the MAP file lists it even when no module
        // names it.
        if (it == publics_.end())
            r_.error(msg::kUndefined, "Symbol '" + o_.undefinedTarget +
                                          "' for undefined externals (-i) is not defined");
        else
            it->second.referenced = true;
    }
    // Runs after the libraries are exhausted, so what is missing now stays missing. The report
    // names each module that refers to the symbol, which may give several messages for one name.
    for (std::size_t m = 0; m < modules_.size(); ++m) {
        for (const auto& [number, name] : modules_[m].externals) {
            auto it = publics_.find(target(name));
            if (it != publics_.end()) {
                it->second.referenced = true;
                continue;
            }
            if (!o_.ignoreUndefined) {
                r_.error(msg::kUndefined, "Symbol '" + name +
                                              "' is not defined (referred to in module " +
                                              moduleName(static_cast<int>(m)) + ")");
            } else {
                std::string to = o_.undefinedTarget.empty() ? "0" : "'" + o_.undefinedTarget + "'";
                r_.warning(msg::kUndefinedIgnored,
                           "Symbol '" + name + "' is not defined (referred to in module " +
                               moduleName(static_cast<int>(m)) + "); it is set to " + to);
            }
        }
    }
}

// Gives every output segment its size and addresses. It first creates the segments, adds up the
// modules' shares, and links copies to their sources; only then are sizes final and addresses
// handed out in one pass over segments_. The position in that vector is the order of locating.
void Linker::locate() {
    // Segment clauses first, in their order; the other segments follow in the order they appear.
    auto find = [&](const std::string& name) -> int {
        // Segment names are compared without regard to case, whatever -u says about symbols.
        for (std::size_t i = 0; i < segments_.size(); ++i)
            if (tool::equalsNoCase(segments_[i].name, name)) return static_cast<int>(i);
        return -1;
    };
    for (const SegmentClause& c : o_.clauses) {
        int i = find(c.name);
        if (i >= 0) {
            r_.error(msg::kBadClause, "Segment '" + c.name + "' is named by two segment clauses");
            continue;
        }
        OutputSegment s;
        s.name = c.name;
        s.clause = &c;
        segments_.push_back(std::move(s));
    }
    for (std::size_t m = 0; m < modules_.size(); ++m) {
        LinkedModule& lm = modules_[m];
        const auto& recs = lm.module->segments;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const objfile::SegmentRecord& rec = recs[i];
            bool isAbsolute = (rec.classBits & objfile::segclass::kAbsolute) != 0;
            // Every index up to i gets its entry, so a later segment never leaves one without an output.
            lm.parts.resize(i + 1);
            lm.absolute.resize(i + 1, false);
            // Index 0 is treated like an absolute segment: offsets in it are plain values and it
            // has no output segment.
            if (isAbsolute || i == 0) {
                lm.absolute[i] = true;
                // A range of addresses an ABSOLUTE segment received.
                if (isAbsolute && i > 0 && rec.size > 0)
                    absoluteRanges_.push_back({static_cast<int>(m), rec.start, rec.size});
                continue;
            }
            int o = find(rec.name);
            if (o < 0) {
                OutputSegment s;
                s.name = rec.name;
                segments_.push_back(std::move(s));
                o = static_cast<int>(segments_.size()) - 1;
            }
            OutputSegment& s = segments_[o];
            // The first module with a share decides the class. The test has to come before the
            // share is added at the end of the loop.
            if (s.parts.empty()) s.classBits = rec.classBits;
            std::uint32_t align = rec.align > 1 ? rec.align : 1;
            // The strictest alignment of all the shares becomes that of the whole segment, so that
            // aligned offsets in it are aligned addresses as well.
            s.align = std::max(s.align, align);
            if ((rec.attributes & objfile::segattr::kStart) && !s.recordStart)
                s.recordStart = rec.start;
            if ((rec.attributes & objfile::segattr::kAt) && !s.recordAt) s.recordAt = rec.at;
            std::uint32_t offset = 0;
            // The shares of a COMMON segment lie on top of each other at offset 0, and the largest
            // sets the size. Other shares follow one another.
            if (rec.classBits & objfile::segclass::kCommon) {
                s.size = std::max(s.size, rec.size);
            } else {
                // Rounds up to the share's own alignment: after 5 bytes, a share aligned to 4
                // starts at (5 + 3) / 4 * 4 = 8.
                offset = (s.size + align - 1) / align * align;
                s.size = offset + rec.size;
            }
            // This limit applies to the share of one module. The MAXSIZE of a clause applies to
            // the whole segment and is tested in checkLimits. A recorded limit of 0 means none.
            if ((rec.attributes & objfile::segattr::kMaxSize) && rec.maxSize &&
                rec.size > rec.maxSize)
                r_.error(msg::kSegmentLimit,
                         "Segment '" + rec.name + "' of module " + moduleName(static_cast<int>(m)) +
                             " is larger than its MAXSIZE " + hex5(rec.maxSize) + "h");
            lm.parts[i] = Part{o, offset, rec.size};
            s.parts.emplace_back(static_cast<int>(m), offset, rec.size);
        }
    }
    for (std::size_t m = 0; m < modules_.size(); ++m)
        for (const auto& p : modules_[m].module->publics)
            if (p.segment >= modules_[m].parts.size())
                r_.error(msg::kBadObject, "Public '" + p.name + "' of module " +
                                              moduleName(static_cast<int>(m)) +
                                              " lies in segment " + std::to_string(p.segment) +
                                              ", which the module does not define");
    // Must follow the summing of sizes and precede the placing, because a copy takes over the
    // final size and alignment of its source.
    linkCopies(find);
    // The next free logical and physical address. place() moves both past the segment it placed,
    // also when that segment had addresses of its own.
    std::uint32_t logical = 0, physical = 0;
    std::vector<int> preceding;  // PRECEDE segments waiting for the segment they precede
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        OutputSegment& s = segments_[i];
        bool used = !s.parts.empty() || s.copyOf >= 0;
        // A layout names segments that many programs leave empty (far data, say); only a clause
        // that places its segment somewhere is worth a word when nothing fills it.
        const SegmentClause* c = s.clause;
        if (!used && c && (c->start || c->at || c->runat || c->endAt))
            r_.warning(msg::kClauseUnused, "Segment '" + s.name + "' of the segment clause " +
                                               c->text + " is not used by any module");
        // Cannot be placed yet, because its end is the start of the next located segment. It is
        // kept aside until that one has its address.
        if (c && c->precede) {
            if (used) preceding.push_back(static_cast<int>(i));
            continue;
        }
        // An unused segment takes no room, but still marks the place the segments before it end at.
        if (!used && preceding.empty()) continue;
        // Without an address of its own the next segment would simply follow the cursor, which
        // takes no account of the room the waiting segments need. The error drops them from the
        // list, and the segment itself is still placed.
        if (!preceding.empty() && !hasPhysicalAddress(s)) {
            r_.error(msg::kBadClause,
                     "Segment clause " + segments_[preceding.front()].clause->text + ": segment '" +
                         segments_[preceding.front()].name + "' precedes segment '" + s.name +
                         "', which has no physical address of its own to end at");
            preceding.clear();
        }
        place(s, logical, physical);
        // It was placed just to learn where it begins; now it is taken out again so that an empty
        // segment does not appear in the MAP file. The waiting segments still read its addresses.
        if (!used) s.placed = false;
        if (!preceding.empty()) placeBefore(preceding, s);
        preceding.clear();
    }
    if (!preceding.empty())
        r_.error(msg::kBadClause, "Segment clause " + segments_[preceding.back()].clause->text +
                                      ": no segment follows '" + segments_[preceding.back()].name +
                                      "' for it to precede");
    for (OutputSegment& s : segments_) {
        s.runLogical = s.logical;
        s.runPhysical = s.physical;
    }
    // A source's contents run where its copy lies. With a source located at 0x2000 and its copy at
    // logical 0xC000, symbols in the source get addresses from 0xC000 while its bytes go to 0x2000
    // of the image.
    for (OutputSegment& s : segments_)
        if (s.copyOf >= 0 && s.placed) {
            segments_[s.copyOf].runLogical = s.logical;
            segments_[s.copyOf].runPhysical = s.physical;
        }
}

// A copy segment takes the place the contents of its source run at: it holds nothing of its own
// and is as large and as aligned as the source, whose bytes stay where the source is located.
void Linker::linkCopies(const std::function<int(const std::string&)>& find) {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        OutputSegment& s = segments_[i];
        if (!s.clause || s.clause->copyOf.empty()) continue;
        const std::string what = "Segment clause " + s.clause->text;
        int from = find(s.clause->copyOf);
        if (from < 0) continue;  // nothing to copy: the segment stays empty
        // The position in segments_ is the order of locating, so a larger index means the source
        // would come later.
        if (from > static_cast<int>(i)) {
            r_.error(msg::kBadClause, what + ": segment '" + s.clause->copyOf +
                                          "' must be located before the segment copied from it");
            continue;
        }
        OutputSegment& source = segments_[from];
        // Copies do not chain and a source has one copy, since runLogical and copiedTo can
        // describe a single place.
        if (source.copyOf >= 0 || source.copiedTo >= 0) {
            r_.error(msg::kBadClause,
                     what + ": segment '" + source.name + "' is already part of a copy");
            continue;
        }
        // Modules may declare the copy segment, for example to ask for its address, as long as
        // their shares are empty.
        for (const auto& [m, offset, size] : s.parts)
            if (size > 0) {
                r_.error(msg::kBadClause,
                         what + ": module " + moduleName(m) + " places contents in '" + s.name +
                             "', which only receives a copy of '" + source.name + "'");
                break;
            }
        s.copyOf = from;
        source.copiedTo = static_cast<int>(i);
        // Nothing is lost by overwriting the size, as the shares checked above are all empty.
        s.size = source.size;
        s.align = std::max(s.align, source.align);
        if (s.parts.empty()) s.classBits = source.classBits;
    }
}

// The order of the list is the order of precedence; callers put the clause before the values
// recorded in the modules.
std::optional<std::uint32_t> firstGiven(std::initializer_list<std::optional<std::uint32_t>> list) {
    for (const auto& v : list)
        if (v) return v;
    return std::nullopt;
}

// The larger of the modules' alignment and the clause's ALIGN: a clause can tighten the alignment
// but not loosen it. The result is at least 1, so it is a valid divisor.
std::uint32_t Linker::alignment(const OutputSegment& s) const {
    const SegmentClause* c = s.clause;
    return std::max<std::uint32_t>(s.align, c && c->align && *c->align > 1 ? *c->align : 1);
}

// Names the same sources from which place() derives a physical address. RUNAT is missing on
// purpose of the rule: it fixes the logical address alone. A new way to give a physical address
// has to be added in both methods.
bool Linker::hasPhysicalAddress(const OutputSegment& s) const {
    const SegmentClause* c = s.clause;
    return (c && (c->at || c->start || c->endAt)) || s.recordAt || s.recordStart;
}

// Decides both addresses of one segment and moves the cursors past it. Explicit values win, and
// the cursors fill in what is left open. START=2000 with AT=12000 gives logical 0x2000 and
// physical 0x12000; AT=4000 alone gives 0x4000 for both. An early return after an error leaves the
// segment unplaced and the cursors where they were.
void Linker::place(OutputSegment& s, std::uint32_t& logicalCursor, std::uint32_t& physicalCursor) {
    const SegmentClause* c = s.clause;
    std::optional<std::uint32_t> runat = c ? c->runat : std::nullopt;
    std::uint32_t align = alignment(s);
    std::optional<std::uint32_t> logical, physical;
    if (c && c->endAt) {
        // Placed by its physical end: START, when given, is the logical end, and the start moves
        // down to the alignment.
        if (s.size > *c->endAt + 1) {
            r_.error(msg::kAddressSpace, "Segment '" + s.name + "' (" + hex5(s.size) +
                                             "h bytes) does not fit below its ENDAT " +
                                             hex5(*c->endAt) + "h");
            return;
        }
        // With ENDAT=FFFF and a size of 0x100 the segment starts at 0xFF00.
        physical = *c->endAt + 1 - s.size;
        logical = runat;
        if (!logical && c->start) {
            if (s.size > *c->start + 1) {
                r_.error(msg::kAddressSpace, "Segment '" + s.name + "' (" + hex5(s.size) +
                                                 "h bytes) does not fit below its logical end " +
                                                 hex5(*c->start) + "h (START)");
                return;
            }
            logical = *c->start + 1 - s.size;
        }
        if (!logical && *physical < kLogicalSpace) logical = physical;
        // Both addresses move down by the same amount, which keeps the mapping between them but
        // may leave the last bytes before ENDAT free. Size 0x10 below ENDAT=FFF8 starts at 0xFFE9,
        // and an alignment of 16 lowers that by 9 to 0xFFE0. A RUNAT address is taken as it
        // stands.
        if (logical && !runat) {
            std::uint32_t pad = *logical % align;
            if (pad > *physical) {
                r_.error(msg::kAddressSpace, "Segment '" + s.name + "' cannot be aligned to " +
                                                 hex5(align) + "h below its ENDAT " +
                                                 hex5(*c->endAt) + "h");
                return;
            }
            *logical -= pad;
            *physical -= pad;
        }
    } else {
        // The clause comes before the values in the object modules, separately for the start and
        // for the physical address, so a clause may override one and keep the other. Addresses
        // given this way are not moved to the alignment.
        std::optional<std::uint32_t> start =
            c ? firstGiven({c->start, s.recordStart}) : s.recordStart;
        std::optional<std::uint32_t> at = c ? firstGiven({c->at, s.recordAt}) : s.recordAt;
        physical = firstGiven({at, start});
        logical = firstGiven({runat, start});
        // Below 64 KB a physical address can serve as the logical one too. A higher one cannot,
        // and the logical address then comes from the cursor.
        if (!logical && at && *at < kLogicalSpace) logical = at;
        if (!logical && physical && *physical < kLogicalSpace) logical = physical;
    }
    // A segment that follows the previous one starts at its alignment.
    auto up = [&](std::uint32_t v) {
        // The sum is formed in 64 bits, because the cursor may be near the top of the 32-bit
        // range.
        return static_cast<std::uint32_t>((std::uint64_t{v} + align - 1) / align * align);
    };
    // The padding of the logical address is added to the physical one as well, so the distance
    // between them stays. Cursors 0x1003 and 0x21003 with an alignment of 4 give 0x1004 and
    // 0x21004.
    if (!logical && !physical) {
        std::uint32_t l = up(logicalCursor);
        physical = physicalCursor + (l - logicalCursor);
        logical = l;
    }
    if (!logical) logical = up(logicalCursor);
    // Reached with RUNAT but no physical address: the contents are stored right behind the
    // previous segment.
    if (!physical) physical = physicalCursor;
    s.logical = *logical;
    s.physical = *physical;
    s.placed = true;
    checkLimits(s);
    std::uint64_t physicalEnd = std::uint64_t{s.physical} + s.size;
    std::uint64_t logicalEnd = std::uint64_t{s.logical} + s.size;
    // Held at the largest 32-bit value instead of wrapping, which would start the next segment at
    // a low address again.
    logicalCursor = static_cast<std::uint32_t>(std::min<std::uint64_t>(logicalEnd, 0xFFFFFFFF));
    physicalCursor = static_cast<std::uint32_t>(std::min<std::uint64_t>(physicalEnd, 0xFFFFFFFF));
}

// Segments that precede the next one end where it begins, the last of them first; they take its
// mapping of logical to physical addresses unless they give a logical start of their own.
void Linker::placeBefore(const std::vector<int>& preceding, const OutputSegment& next) {
    std::uint32_t logicalEnd = next.logical, physicalEnd = next.physical;
    std::string below = next.name;
    // Backwards, because the last waiting segment touches the next one. If next begins at 0x8000
    // (physical 0x18000) and A (0x100 bytes) and B (0x80 bytes) wait in this order, B gets 0x7F80
    // and A gets 0x7E80, at physical 0x17F80 and 0x17E80.
    for (auto it = preceding.rbegin(); it != preceding.rend(); ++it) {
        OutputSegment& s = segments_[*it];
        const SegmentClause* c = s.clause;
        auto tooLarge = [&](const char* space, std::uint32_t end) {
            r_.error(msg::kAddressSpace, "Segment '" + s.name + "' (" + hex5(s.size) +
                                             "h bytes) does not fit below " + space + " address " +
                                             hex5(end) + "h, where segment '" + below +
                                             "' that it precedes begins");
        };
        // The lambda's return also leaves this method: the segments before the one that does not
        // fit have no end to aim at and stay unplaced.
        if (s.size > physicalEnd) return tooLarge("physical", physicalEnd);
        std::uint32_t physical = physicalEnd - s.size;
        // Here START is the logical start, unlike with ENDAT, where it is the logical end. A given
        // logical address is not aligned and leaves the physical place unchanged.
        std::optional<std::uint32_t> logical = firstGiven({c->runat, c->start, s.recordStart});
        if (!logical) {
            if (s.size > logicalEnd) return tooLarge("logical", logicalEnd);
            std::uint32_t l = logicalEnd - s.size;
            // Lowers both addresses to the alignment, as place() does for ENDAT, which can leave a
            // few bytes free before the next segment.
            std::uint32_t pad = l % alignment(s);
            if (pad > physical) return tooLarge("physical", physicalEnd);
            logical = l - pad;
            physical -= pad;
        }
        s.logical = *logical;
        s.physical = physical;
        s.placed = true;
        checkLimits(s);
        // The start just found is the end for the segment before this one, also when it came from
        // a logical address given in the clause.
        logicalEnd = s.logical;
        physicalEnd = s.physical;
        below = s.name;
    }
}

// Tests a placed segment against the address spaces and its clause. The ends are exclusive and
// computed in 64 bits, so a segment at 0xF000 with 0x1000 bytes ends at 0x10000 and still fits,
// and a sum beyond 32 bits is not mistaken for a small one.
void Linker::checkLimits(const OutputSegment& s) {
    const SegmentClause* c = s.clause;
    std::uint64_t physicalEnd = std::uint64_t{s.physical} + s.size;
    std::uint64_t logicalEnd = std::uint64_t{s.logical} + s.size;
    // The logical addresses of an OVERLAP segment are not those the processor reaches it by (far
    // code and far constants go through their physical addresses), nor are those of a segment
    // that begins in the XPC window (far data after the stack): such a segment may run past 64 KB.
    if (physicalEnd > kPhysicalSpace)
        r_.error(msg::kAddressSpace, "Segment '" + s.name + "' at " + hex5(s.physical) + "h (" +
                                         hex5(s.size) +
                                         "h bytes) lies outside the 1 MB address space");
    else if (logicalEnd > kLogicalSpace && !(c && c->overlap) && s.logical < kXpcWindow)
        r_.error(msg::kAddressSpace, "Segment '" + s.name + "' at logical " + hex5(s.logical) +
                                         "h (" + hex5(s.size) +
                                         "h bytes) runs past the 64 KB logical address space");
    if (c && c->maxSize && s.size > *c->maxSize)
        r_.error(msg::kSegmentLimit, "Segment '" + s.name + "' (" + hex5(s.size) +
                                         "h bytes) is larger than its MAXSIZE " +
                                         hex5(*c->maxSize) + "h");
    // MAXENDAT names the last byte allowed, so it is compared with the end minus 1. An empty
    // segment has no last byte and is left out.
    if (c && c->maxEndAt && s.size > 0 && physicalEnd - 1 > *c->maxEndAt)
        r_.error(msg::kSegmentLimit, "Segment '" + s.name + "' ends at " +
                                         hex5(static_cast<std::uint32_t>(physicalEnd - 1)) +
                                         "h, above its MAXENDAT " + hex5(*c->maxEndAt) + "h");
}

void Linker::checkOverlaps() {
    struct Range {
        std::uint64_t start, end;
        std::string what;
    };
    auto report = [&](std::vector<Range> ranges, const char* which) {
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const Range& a, const Range& b) { return a.start < b.start; });
        // Index of the range that reaches furthest so far. Comparing neighbours alone would miss
        // overlaps: with ranges 0-100, 10-20 and 50-60 the third lies clear of the second but
        // inside the first.
        std::size_t widest = 0;
        for (std::size_t i = 1; i < ranges.size(); ++i) {
            if (ranges[i].start < ranges[widest].end) {
                const Range& a = ranges[widest];
                const Range& b = ranges[i];
                r_.error(msg::kOverlap, std::string("Overlapping ") + which + a.what + " (" +
                                            hex5(static_cast<std::uint32_t>(a.start)) + "h-" +
                                            hex5(static_cast<std::uint32_t>(a.end - 1)) +
                                            "h) and " + b.what + " (" +
                                            hex5(static_cast<std::uint32_t>(b.start)) + "h-" +
                                            hex5(static_cast<std::uint32_t>(b.end - 1)) + "h)");
            }
            if (ranges[i].end > ranges[widest].end) widest = i;
        }
    };
    // Physical bytes belong to one segment; logical addresses too, unless a segment is OVERLAP.
    std::vector<Range> physical, logical;
    // Uses the addresses where segments are located. A copy segment counts with its own range
    // although no bytes are stored there, because its source's contents run in it.
    for (const OutputSegment& s : segments_) {
        if (!s.placed || s.size == 0) continue;
        std::string what = "segment '" + s.name + "'";
        physical.push_back({s.physical, std::uint64_t{s.physical} + s.size, what});
        if (!(s.clause && s.clause->overlap))
            logical.push_back({s.logical, std::uint64_t{s.logical} + s.size, what});
    }
    // Absolute ranges are checked among the physical addresses only, with their start taken as a
    // physical address.
    for (const AbsoluteRange& a : absoluteRanges_)
        physical.push_back({a.start, std::uint64_t{a.start} + a.size,
                            "absolute code of module " + moduleName(a.module)});
    report(physical, "segments: ");
    report(logical, "logical addresses: ");
}

// The address a symbol has when the program runs, so it is valid only after locate(). A value of 5
// in a share at offset 0x20 of a segment that runs at 0x1000 gives 0x1025. The delta carries the
// way to the physical address along for the operators that need it.
Value Linker::symbolValue(const Symbol& s) const {
    if (s.module < 0) return {s.value, 0, false};
    const LinkedModule& lm = modules_[s.module];
    if (s.segment >= lm.parts.size() || lm.absolute[s.segment]) return {s.value, 0, false};
    const Part& p = lm.parts[s.segment];
    const OutputSegment& o = segments_[p.output];
    return {o.runLogical + p.offset + s.value, std::int64_t{o.runPhysical} - o.runLogical, true};
}

// Finds the value of one of a module's externals and keeps it, since a module usually refers to
// the same one many times. The lookup order is the renamed name, then the -i substitute, then 0
// when undefined names are ignored.
std::optional<Value> Linker::externalValue(int m, std::uint16_t number, const std::string& file,
                                           int line) {
    auto cached = resolved_.find({m, number});
    if (cached != resolved_.end()) return cached->second;
    const LinkedModule& lm = modules_[m];
    auto ext = lm.externals.find(number);
    if (ext == lm.externals.end()) {
        r_.error(msg::kBadObject,
                 "Module " + moduleName(m) + " refers to external number " +
                     std::to_string(number) + ", which its external table does not hold",
                 file, line);
        return std::nullopt;
    }
    auto it = publics_.find(key(renamed(ext->second)));
    if (it == publics_.end() && o_.ignoreUndefined && !o_.undefinedTarget.empty())
        it = publics_.find(key(o_.undefinedTarget));
    // A default value is a plain 0, which is what an undefined external becomes under -i without a
    // name.
    Value v;
    if (it != publics_.end())
        v = symbolValue(it->second);
    else if (!o_.ignoreUndefined)
        return std::nullopt;  // reported by resolve()
    resolved_[{m, number}] = v;
    return v;
}

// The counterpart of symbolValue for a reference by segment number and offset. The offset is not
// checked against the share's size, so an address just past the end, or outside it, is a legal
// result.
std::optional<Value> Linker::segmentValue(int m, std::uint16_t index, std::uint32_t offset) {
    const LinkedModule& lm = modules_[m];
    if (index >= lm.parts.size()) {
        r_.error(msg::kBadObject, "Module " + moduleName(m) + " refers to segment " +
                                      std::to_string(index) + ", which it does not define");
        return std::nullopt;
    }
    if (lm.absolute[index]) return Value{offset, 0, false};
    const Part& p = lm.parts[index];
    const OutputSegment& o = segments_[p.output];
    return Value{o.runLogical + p.offset + offset, std::int64_t{o.runPhysical} - o.runLogical,
                 true};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Linker::runAddress(
    int m, std::uint8_t segment, std::uint32_t offset) const {
    const LinkedModule& lm = modules_[m];
    // Reports nothing, unlike segmentValue; the debug information just gets no address for such a
    // segment. An absolute segment has the same number for both addresses.
    if (segment >= lm.parts.size()) return std::nullopt;
    if (lm.absolute[segment]) return std::make_pair(offset, offset);
    const Part& p = lm.parts[segment];
    if (p.output < 0) return std::nullopt;
    const OutputSegment& o = segments_[p.output];
    return std::make_pair(o.runLogical + p.offset + offset, o.runPhysical + p.offset + offset);
}

// Computes what a fix-up puts into the code. There are three kinds: an offset in one of the
// module's segments, an external with or without an offset, and an expression. No result means
// that the reason has been reported, either here or earlier by resolve().
std::optional<std::uint32_t> Linker::evaluate(int m, const objfile::Fixup& f,
                                              const std::string& file) {
    namespace c = objfile::code;
    std::uint8_t code = f.code;
    auto fail = [&](const std::string& why) -> std::optional<std::uint32_t> {
        r_.error(msg::kExpression, why, file, f.line);
        return std::nullopt;
    };
    // Three consecutive codes stand for the widths of 1, 2 and 4 bytes; the width matters to
    // build() but not to the value.
    if (code >= c::kFixSegment && code <= c::kFixSegment + 2) {
        auto v = segmentValue(m, f.number, f.offset);
        if (!v) return std::nullopt;
        return v->v;
    }
    if ((code >= c::kFixExternal8 && code <= c::kFixExternal16 + 2) || code == c::kFixJumpTarget ||
        code == c::kFixCallTarget || (code >= c::kFixExtOffset8W && code <= c::kFixExtOffset16L)) {
        auto v = externalValue(m, f.number, file, f.line);
        if (!v) return std::nullopt;
        bool withOffset = code >= c::kFixExtOffset8W && code <= c::kFixExtOffset16L;
        return v->v + (withOffset ? f.offset : 0);
    }
    if (code < c::kFixComplex || code > c::kFixComplex + 2)
        return fail("Unknown fix-up record " + std::to_string(code));
    // The items are in postfix order and run on a stack: 5, 3 and operator 12 leave 2. The
    // attributes form a second stack in step with the first, so each push or pop of one must be
    // matched in the other.
    std::vector<Value> stack;
    std::vector<std::uint16_t> attributes;
    for (const objfile::ExprItem& item : f.items) {
        std::uint8_t op = item.op & static_cast<std::uint8_t>(~objfile::kExprLast);
        if (op == 0) {
            Value v{item.value, 0, false};
            if (item.attribute & objfile::kAttrExternal) {
                // For an external the item's value is the external number. For a relative item
                // below, it is an offset, and the segment number is in the upper byte of the
                // attribute.
                auto e = externalValue(m, static_cast<std::uint16_t>(item.value), file, f.line);
                if (!e) return std::nullopt;
                v = *e;
            } else if (item.attribute & objfile::kAttrRelative) {
                auto s =
                    segmentValue(m, static_cast<std::uint16_t>(item.attribute >> 8), item.value);
                if (!s) return std::nullopt;
                v = *s;
            }
            stack.push_back(v);
            attributes.push_back(item.attribute);
            continue;
        }
        // These operators take one operand. Others take two, including numbers that turn out to be
        // unknown in the switch further down.
        bool unary = (op >= 1 && op <= 5) || op == 13 || op == 20 || op == 22 ||
                     (op >= 26 && op <= 27) || (op >= 30 && op <= 35);
        std::size_t need = unary ? 1 : 2;
        // Guards the pops below against an empty stack when a module contains a broken expression.
        if (stack.size() < need)
            return fail("Malformed expression in a fix-up of module " + moduleName(m));
        Value b = stack.back();
        stack.pop_back();
        std::uint16_t battr = attributes.back();
        attributes.pop_back();
        Value r{0, 0, false};
        // For the segment operators the operand is a segment number of this module and not an
        // address. A null result means an absolute segment or a number the module does not define;
        // the caller tells the two apart.
        auto segmentOperand = [&]() -> const OutputSegment* {
            const LinkedModule& lm = modules_[m];
            if (b.v >= lm.parts.size() || lm.absolute[b.v]) return nullptr;
            return &segments_[lm.parts[b.v].output];
        };
        if (unary) {
            std::uint32_t x = b.v;
            switch (op) {
            // The one unary operator that keeps the link to a segment. The others give a plain
            // number, whose physical address is the number itself.
            case 1: r = b; break;
            case 2: r.v = 0u - x; break;
            case 3: r.v = ~x; break;
            case 4: r.v = x >> 8; break;
            case 5: r.v = x & 0xFF; break;
            case 13: r.v = x & 0xFFFF; break;
            // The count is reduced to 0 to 31, because a shift by the full width is undefined in
            // C++.
            case 20: r.v = 1u << (x % 32); break;
            case 22: r.v = x >> 16; break;
            // Rounds up to an even number: 5 becomes 6 and 4 stays 4.
            case 26: r.v = x + (x & 1); break;
            case 27: r.v = x == 0 ? 0xFFFFFFFFu : 0; break;
            case 30: r.v = battr; break;
            // Turns a logical address into the physical one: 0x2000 with a delta of 0x10000 gives
            // 0x12000. A plain number has a delta of 0 and stays as it is.
            case 31: r.v = static_cast<std::uint32_t>(std::int64_t{x} + b.delta); break;
            default: {
                const OutputSegment* s = segmentOperand();
                if (!s) {
                    if (b.v < modules_[m].absolute.size()) {
                        r.v = 0;
                        break;
                    }  // ABSOLUTE: everything at 0
                    return fail("Segment operator on segment " + std::to_string(b.v) +
                                ", which module " + moduleName(m) + " does not define");
                }
                // Operators 32 and 33 ask where the segment's bytes are stored, 34 where they run,
                // and 35 for its size. For a segment with a copy the first two and the third
                // differ.
                r.v = op == 32   ? s->logical
                      : op == 33 ? s->physical
                      : op == 34 ? s->runLogical
                                 : s->size;
            }
            }
            stack.push_back(r);
            attributes.push_back(objfile::kAttrAbsolute);
            continue;
        }
        Value a = stack.back();
        stack.pop_back();
        attributes.pop_back();
        std::uint32_t x = a.v, y = b.v;
        // A negative count shifts the other way. For a target at 0x8000, (0x8000 - 0xE000) >> 12
        // is 0xFFFFA000 >> 12 = 0xFFFFFFFA, which passes the byte test in build() and is stored as
        // 0xFA.
        auto shift = [](std::uint32_t v, std::uint32_t count, bool left) {
            auto n = static_cast<std::int32_t>(count);
            if (n < 0) {
                left = !left;
                n = -n;
            }
            n %= 32;
            // Right shifts keep the sign: a long call's XPC byte is (PHYS - 0xE000) >> 12, negative
            // for code below 0xE000, and must stay a byte that wraps like the MMU's page addition.
            return left ? v << n : static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> n);
        };
        switch (op) {
        case 6: r.v = x * y; break;
        case 7:
        case 8:
            if (y == 0) return fail("Division by 0 in a linker expression");
            r.v = op == 7 ? x / y : x % y;
            break;
        case 9: r.v = shift(x, y, false); break;
        case 10: r.v = shift(x, y, true); break;
        case 11:
            r.v = x + y;
            // An address plus a number is still an address of that segment and keeps its delta.
            // The sum of two addresses, or of two numbers, is a plain number.
            if (a.relocatable != b.relocatable) {
                r.relocatable = true;
                r.delta = a.relocatable ? a.delta : b.delta;
            }
            break;
        case 12:
            r.v = x - y;
            // Subtracting a number from an address leaves an address; the difference of two
            // addresses is a distance and has no delta.
            if (a.relocatable && !b.relocatable) {
                r.relocatable = true;
                r.delta = a.delta;
            }
            break;
        // Comparisons and logical operators give all ones for true, so that the bitwise operators
        // work on their results too. Operands are compared as unsigned numbers.
        case 14: r.v = x == y ? 0xFFFFFFFFu : 0; break;
        case 15: r.v = x != y ? 0xFFFFFFFFu : 0; break;
        case 16: r.v = x < y ? 0xFFFFFFFFu : 0; break;
        case 17: r.v = x > y ? 0xFFFFFFFFu : 0; break;
        case 18: r.v = x <= y ? 0xFFFFFFFFu : 0; break;
        case 19: r.v = x >= y ? 0xFFFFFFFFu : 0; break;
        case 21: r.v = x & y; break;
        case 23: r.v = x ^ y; break;
        case 25: r.v = x | y; break;
        case 28: r.v = x && y ? 0xFFFFFFFFu : 0; break;
        case 29: r.v = x || y ? 0xFFFFFFFFu : 0; break;
        default:
            return fail("Unknown operator " + std::to_string(op) + " in a fix-up of module " +
                        moduleName(m));
        }
        stack.push_back(r);
        attributes.push_back(objfile::kAttrAbsolute);
    }
    // A well-formed expression leaves exactly one value. An empty one leaves none and ends here as
    // well.
    if (stack.size() != 1)
        return fail("Malformed expression in a fix-up of module " + moduleName(m));
    return stack.back().v;
}

// Stores one byte at the physical address where its segment is located, not where it runs: the
// contents of a copied segment belong at the source's place in the image. A byte written twice
// keeps the later value.
void Linker::put(int m, std::uint8_t segment, std::uint32_t offset, std::uint8_t byte,
                 const std::string& file, int line) {
    const LinkedModule& lm = modules_[m];
    std::uint64_t address;
    if (segment >= lm.parts.size()) {
        r_.error(msg::kBadObject,
                 "Module " + moduleName(m) + " places bytes in segment " + std::to_string(segment) +
                     ", which it does not define",
                 file, line);
        return;
    }
    if (lm.absolute[segment]) {
        address = offset;
    } else {
        const Part& p = lm.parts[segment];
        // Beyond its share a module would write into that of the next module, which the overlap
        // check cannot see because it compares whole segments.
        if (offset >= p.size) {
            r_.error(msg::kBadObject,
                     "Module " + moduleName(m) + " places bytes beyond the size of its segment '" +
                         lm.module->segments[segment].name + "'",
                     file, line);
            return;
        }
        address = std::uint64_t{segments_[p.output].physical} + p.offset + offset;
    }
    if (address >= kPhysicalSpace) {
        r_.error(msg::kAddressSpace,
                 "Module " + moduleName(m) + " places bytes at " +
                     hex5(static_cast<std::uint32_t>(address)) +
                     "h, outside the 1 MB address space",
                 file, line);
        return;
    }
    image_[address] = byte;
    used_[address] = true;
    lowest_ = std::min(lowest_, static_cast<std::uint32_t>(address));
    highest_ = std::max(highest_, static_cast<std::uint32_t>(address));
}

// A code block's bytes: one check for the whole run when it fits, byte by byte otherwise, so that
// each misplaced byte is reported as put reports it.
void Linker::putRun(int m, std::uint8_t segment, std::uint32_t offset,
                    const std::vector<std::uint8_t>& bytes, const std::string& file) {
    const LinkedModule& lm = modules_[m];
    const std::uint64_t n = bytes.size();
    // Succeeds only if the whole run lies inside the share and the physical space. An empty run
    // falls through to the loop below, which then does nothing.
    if (n && segment < lm.parts.size()) {
        std::optional<std::uint64_t> address;
        if (lm.absolute[segment]) {
            address = offset;
        } else {
            const Part& p = lm.parts[segment];
            if (std::uint64_t{offset} + n <= p.size)
                address = std::uint64_t{segments_[p.output].physical} + p.offset + offset;
        }
        if (address && *address + n <= kPhysicalSpace) {
            const auto a = static_cast<std::uint32_t>(*address);
            std::copy(bytes.begin(), bytes.end(), image_.begin() + a);
            std::fill(used_.begin() + a, used_.begin() + a + static_cast<std::uint32_t>(n), true);
            lowest_ = std::min(lowest_, a);
            highest_ = std::max(highest_, a + static_cast<std::uint32_t>(n) - 1);
            return;
        }
    }
    for (std::uint8_t b : bytes) put(m, segment, offset++, b, file, 0);
}

// Replays the records of each module in order, keeping a write position per segment, and stores
// the resulting bytes in the image. It needs the final addresses from locate() and resolved
// externals. Errors are collected as it goes, so a single run can report many of them.
void Linker::build() {
    for (std::size_t mi = 0; mi < modules_.size() && !stopped_; ++mi) {
        int m = static_cast<int>(mi);
        const objfile::Module& module = *modules_[m].module;
        if (!step(2, module.name)) return;
        const std::string& file = module.header.sourceName;
        // Write position per segment number, as an offset from the start of the module's share. It
        // begins at 0 and is kept when the module switches to another segment, so switching back
        // continues where it stopped.
        std::map<std::uint8_t, std::uint32_t> location;
        std::uint8_t current = 1;
        // An opcode waiting for the 3-bit field of the next fix-up, or -1.
        int combine = -1;
        std::optional<std::uint8_t> fill;
        for (const objfile::BodyRecord& record : module.body) {
            if (r_.errors() > 50) return;  // a broken module says enough by then
            if (auto* block = std::get_if<objfile::CodeBlock>(&record)) {
                // The position moves on even when bytes were refused, so the records that follow
                // stay at their proper offsets.
                putRun(m, current, location[current], block->data, file);
                location[current] += static_cast<std::uint32_t>(block->data.size());
            } else if (auto* sel = std::get_if<objfile::SelectSegment>(&record)) {
                if (sel->index >= modules_[m].parts.size()) {
                    r_.error(msg::kBadObject, "Module " + moduleName(m) + " selects segment " +
                                                  std::to_string(sel->index) +
                                                  ", which it does not define");
                    return;
                }
                current = sel->index;
            } else if (auto* res = std::get_if<objfile::Reserve>(&record)) {
                // Reserved space is written only after the module has named a fill character.
                // Otherwise the addresses stay unmarked, and the HEX file leaves them out unless
                // something else writes there.
                if (fill)
                    for (std::uint32_t i = 0; i < res->count; ++i)
                        put(m, current, location[current] + i, *fill, file, 0);
                location[current] += res->count;
            } else if (auto* org = std::get_if<objfile::Org>(&record)) {
                // Sets the position as an offset in the current segment; for an absolute segment
                // that is the address itself.
                location[current] = org->address;
            } else if (auto* fc = std::get_if<objfile::FillChar>(&record)) {
                fill = fc->value;
            } else if (auto* ep = std::get_if<objfile::EntryPoint>(&record)) {
                // The entry point is kept as the logical address at which its segment runs.
                auto v = segmentValue(m, ep->segment, ep->address);
                if (!v) continue;
                if (entry_)
                    r_.warning(msg::kEntryPoints,
                               "Module " + moduleName(m) +
                                   " names a second program entry point; the first one is used");
                else
                    entry_ = std::make_pair(m, v->v);
            } else if (auto* cn = std::get_if<objfile::CombineNext>(&record)) {
                // Nothing is stored yet: the opcode becomes a byte once the next fix-up supplies
                // its bit field.
                combine = cn->opcode;
            } else if (auto* fx = std::get_if<objfile::Fixup>(&record)) {
                std::uint8_t code = fx->code;
                int width;
                namespace c = objfile::code;
                // Derives the number of bytes from the code. The ranges are tested from the
                // highest base down, because each test has no upper bound of its own; within a
                // range the distance 0, 1 or 2 from the base gives 1, 2 or 4 bytes.
                if (code == c::kFixJumpTarget || code == c::kFixCallTarget ||
                    code == c::kFixExtOffset8W || code == c::kFixExtOffset16W)
                    width = 2;
                else if (code == c::kFixExtOffset8L || code == c::kFixExtOffset16L)
                    width = 4;
                else if (code >= c::kFixComplex)
                    width = 1 << (code - c::kFixComplex);
                else if (code >= c::kFixExternal16)
                    width = 1 << (code - c::kFixExternal16);
                else if (code >= c::kFixExternal8)
                    width = 1 << (code - c::kFixExternal8);
                else
                    width = 1 << (code - c::kFixSegment);
                auto value = evaluate(m, *fx, file);
                // A value that could not be computed is stored as 0, so the bytes after it keep
                // their places and further errors refer to the right positions.
                std::uint32_t v = value.value_or(0);
                if (combine >= 0) {
                    if (value && v > 7)
                        r_.error(msg::kRange,
                                 "Value " + std::to_string(v) +
                                     " does not fit the 3-bit field of opcode " +
                                     hex5(static_cast<std::uint32_t>(combine)).substr(3) + "h",
                                 file, fx->line);
                    // Opcode and field share one byte, whatever width the fix-up's code implies.
                    // The value goes into bits 3 to 5: opcode 0x40 with 3 becomes 0x40 | 0x18 =
                    // 0x58.
                    put(m, current, location[current]++,
                        static_cast<std::uint8_t>(combine | ((v & 7) << 3)), file, fx->line);
                    combine = -1;
                    continue;
                }
                // A value fits as an unsigned or as a negative number. For a byte, 0xFF and
                // 0xFFFFFFFE (that is, -2, stored as 0xFE) pass, while 0x100 does not. Four bytes
                // hold anything.
                bool fits = width == 4 || (width == 2 ? (v <= 0xFFFF || v >= 0xFFFF0000u)
                                                      : (v <= 0xFF || v >= 0xFFFFFF00u));
                if (value && !fits)
                    r_.error(msg::kRange,
                             "Value " + hex5(v) + "h does not fit " +
                                 (width == 1 ? "a byte" : "a word") + " (module " + moduleName(m) +
                                 ")",
                             file, fx->line);
                // Lowest byte first: 0x1234 in a word is stored as 34 12.
                for (int i = 0; i < width; ++i)
                    put(m, current, location[current]++, static_cast<std::uint8_t>(v >> (8 * i)),
                        file, fx->line);
            } else if (auto* check = std::get_if<objfile::LinkerCheck>(&record)) {
                // A condition computed by the linker, false when it is 0. The module supplies the
                // text and decides between error and warning. If the value cannot be computed,
                // that has been reported already and the check is passed over.
                auto value = evaluate(m, check->value, file);
                if (value && *value == 0) {
                    if (check->error)
                        r_.error(msg::kErrIfFalse, check->text, file, check->value.line);
                    else
                        r_.warning(msg::kWarnIfFalse, check->text, file, check->value.line);
                }
            }
        }
    }
}

// The class a clause gives its segment stands in the MAP file, else the modules' own.
std::uint8_t Linker::shownClass(const OutputSegment& s) const {
    namespace sc = objfile::segclass;
    // Must have an entry for each kind that OptionReader::clause accepts, because at() throws for
    // a name that is not in the map.
    static const std::map<std::string, std::uint8_t> bits = {
        {"CODE", sc::kCode},      {"FARCODE", sc::kCode},  {"DATA", sc::kData},
        {"STACK", sc::kStack},    {"BANKED", sc::kBanked}, {"COMMON", sc::kCommon},
        {"OVERLAY", sc::kOverlay}};
    if (s.clause && !s.clause->kind.empty()) return bits.at(s.clause->kind);
    return s.classBits;
}

// Composes the contents of all requested files in memory and writes them afterwards, so nothing on
// disk is touched while they are being built.
bool Linker::writeOutputs() {
    std::string base = o_.output;
    // Has to give the same base name as outputBase in run(), which uses it to protect inputs and
    // to remove the outputs of a failed link.
    if (base.empty() && !inputs_.empty()) base = tool::withoutExtension(inputs_.front().path);
    base = tool::nativeSeparators(base);
    struct Out {
        std::string path, content;
    };
    std::vector<Out> outs;
    // Computed once and shared, so the HEX, binary, debug and MAP files describe the same bytes.
    std::vector<ImageRange> ranges = usedRanges(used_, lowest_, highest_);
    if (o_.hex) outs.push_back({base + ".hex", intelHex(image_, ranges, o_.hexPerLine)});
    if (o_.binary) outs.push_back({base + ".bin", binaryImage(image_, ranges, o_.fill)});
    if (o_.debugInfo) {
        DebugLinkInput d;
        for (std::size_t m = 0; m < modules_.size(); ++m) {
            // The function refers back to this object and captures the module number by value,
            // since the loop variable is gone by the time it is called. It is used within
            // debugInfoFile, while modules_ and segments_ are unchanged.
            d.modules.push_back({modules_[m].module, [this, m](std::uint8_t segment,
                                                               std::uint32_t offset) {
                                     return runAddress(static_cast<int>(m), segment, offset);
                                 }});
        }
        for (const auto& [k, s] : publics_) {
            // The debug file wants physical addresses, hence the delta. An absolute symbol or a -d
            // definition goes in with its plain value.
            Value v = symbolValue(s);
            std::uint32_t physical =
                v.relocatable ? static_cast<std::uint32_t>(std::int64_t{v.v} + v.delta) : v.v;
            d.publics.push_back({s.name, physical, s.module});
        }
        d.image = &image_;
        for (const ImageRange& r : ranges) d.ranges.emplace_back(r.start, r.size);
        if (entry_) d.entry = entry_->second;
        d.caseSensitive = o_.caseSensitive;
        std::vector<std::uint8_t> tvx = debugInfoFile(d);
        outs.push_back({base + ".TVX", std::string(tvx.begin(), tvx.end())});
    }
    if (o_.map) {
        MapData d;
        d.output = base;
        for (const Input& in : inputs_) d.inputs.push_back(in.path);
        for (std::size_t m = 0; m < modules_.size(); ++m) {
            const LinkedModule& lm = modules_[m];
            d.modules.push_back({lm.module->name, lm.input->path, lm.fromLibrary});
        }
        for (const OutputSegment& s : segments_) {
            if (!s.placed) continue;
            // The table shows where the bytes are stored; for a segment that runs elsewhere the
            // note adds the run address and the segment it runs in.
            MapSegment ms{s.name, shownClass(s), s.logical, s.physical, s.size, {}, {}};
            if (s.copiedTo >= 0)
                ms.note = "runs at " + hex5(s.runLogical) + "h (physical " + hex5(s.runPhysical) +
                          "h), in " + segments_[s.copiedTo].name;
            else if (s.copyOf >= 0)
                ms.note = "where " + segments_[s.copyOf].name + " runs";
            // The offsets of the shares are relative to the segment, so both addresses are formed
            // by adding them to its start.
            for (const auto& [m, offset, size] : s.parts)
                ms.parts.push_back(
                    {modules_[m].module->name, s.logical + offset, s.physical + offset, size});
            d.segments.push_back(std::move(ms));
        }
        for (const AbsoluteRange& a : absoluteRanges_)
            d.segments.push_back({"(absolute, " + modules_[a.module].module->name + ")",
                                  objfile::segclass::kAbsolute,
                                  a.start,
                                  a.start,
                                  a.size,
                                  {},
                                  {}});
        for (const auto& [k, s] : publics_) {
            // Symbols that nothing refers to are listed only with the MAP letter '+', and -ws also
            // drops names that begin with two underscores.
            if (!o_.mapUnreferenced && !s.referenced) continue;
            if (o_.excludeInternal && s.name.rfind("__", 0) == 0) continue;
            Value v = symbolValue(s);
            d.publics.push_back(
                {shown(s.name), v.v, static_cast<std::uint32_t>(std::int64_t{v.v} + v.delta),
                 v.relocatable,
                 s.module < 0 ? std::string("(-d)") : modules_[s.module].module->name});
        }
        d.detail = o_.mapDetail;
        d.alphabetic = o_.mapAlpha;
        d.numeric = o_.mapNumeric;
        d.entry = entry_ ? std::optional<std::uint32_t>(entry_->second) : std::nullopt;
        d.ranges = ranges;
        d.binaryOutput = o_.binary;
        outs.push_back({base + ".map", mapFile(d)});
    }
    // Everything goes to temporaries first, so a failed write leaves none of the outputs.
    std::vector<std::unique_ptr<platform::SafeFileWriter>> temps;
    bool ok = true;
    for (const Out& out : outs) {
        // The writers stay in this vector, in the same order as outs, until all files are written;
        // the commit loop pairs them by index.
        auto& f = *temps.emplace_back(std::make_unique<platform::SafeFileWriter>());
        if (!f.begin(out.path, {}, tool::baseName(out.path) + ".~tmp") ||
            !f.write(out.content.data(), out.content.size())) {
            r_.error(msg::kWriteFile, "Cannot write file '" + out.path + "'");
            ok = false;
            break;
        }
    }
    // Files take their final names only after the contents of all of them were written
    // successfully.
    for (std::size_t i = 0; i < outs.size() && ok; ++i) {
        if (!temps[i]->commit({}, false)) {
            r_.error(msg::kWriteFile, "Cannot write file '" + outs[i].path + "'");
            ok = false;
        }
    }
    if (ok)
        for (const Out& out : outs) r_.text("Writing: " + out.path);
    return ok;
}

// Runs the link from the command words to the written files. The result is 0 for success, -1 when
// the user stopped it and otherwise the number of errors, at least 1.
int Linker::run(const std::vector<std::string>& words) {
    OptionReader(o_, r_).read(words);
    r_.setWarningControls(o_.warningsOff, o_.disabledWarnings, o_.warningsAsErrors);
    auto outputBase = [&]() {
        std::string base = o_.output;
        if (base.empty() && !o_.inputs.empty())
            base = tool::withoutExtension(findFile(o_.inputs.front(), false));
        return tool::nativeSeparators(base);
    };
    // The common way out once the inputs are known to be distinct from the outputs. The extra
    // error explains a failure that consists of warnings alone; without it nothing would say why
    // the link failed.
    auto finish = [&]() {
        if (stopped_) r_.error(msg::kStopped, "Link stopped by the user");
        if (r_.errors() == 0 && r_.failed())
            r_.error(msg::kWarningsAsErrors, "The link failed: warnings count as errors (-we)");
        if (!r_.failed() && !stopped_) return 0;
        // A failed link leaves no program output behind, not even one of an earlier link.
        std::string base = outputBase();
        if (!base.empty())
            for (const char* ext : {".hex", ".bin", ".map"}) {
                // The second character of the extension identifies the format. Files of formats
                // that were not asked for in this run are left alone.
                bool asked = (ext[1] == 'h' && o_.hex) || (ext[1] == 'b' && o_.binary) ||
                             (ext[1] == 'm' && o_.map);
                if (asked && platform::isRegularFile(base + ext)) platform::removeFile(base + ext);
            }
        if (stopped_) return -1;
        return std::max(1, r_.errors());
    };
    // An output named like an input (-o naming a MAP file that is also read) would destroy it;
    // a failed link even deletes its outputs. Nothing is written or deleted then.
    {
        const std::string base = outputBase();
        // Response files are inputs as well: overwriting one would destroy the command line it
        // holds.
        std::vector<std::string> names = responseFiles_;
        for (const std::string& name : o_.inputs) {
            names.push_back(findFile(name, false));
            std::string library = findFile(name, true);
            if (library != names.back()) names.push_back(std::move(library));
        }
        const std::vector<platform::FileIdentity> read = platform::fileIdentities(names);
        for (const char* ext : {".hex", ".bin", ".map"}) {
            const bool asked = (ext[1] == 'h' && o_.hex) || (ext[1] == 'b' && o_.binary) ||
                               (ext[1] == 'm' && o_.map);
            if (!asked || base.empty()) continue;
            // Compares the files themselves and not their names, since different paths can lead to
            // the same file.
            const platform::FileIdentity output = platform::fileIdentity(base + ext);
            for (const platform::FileIdentity& input : read)
                if (platform::sameFile(output, input)) {
                    r_.error(msg::kWriteFile, "Output file '" + base + ext +
                                                  "' is also an input: nothing is written");
                    // Returns directly and not through finish(), which would delete the very file
                    // this check protects.
                    return std::max(1, r_.errors());
                }
        }
    }
    if (r_.errors() > 0) return finish();
    if (o_.inputs.empty()) {
        r_.error(msg::kNoModules, "No object or library files to link");
        return finish();
    }
    if (!loadInputs() || r_.errors() > 0) return finish();
    // Modules of object files are linked at once, in command-line order. Library modules are only
    // entered in the index under their public names, so one without publics is never linked.
    for (const Input& in : inputs_) {
        for (const objfile::Module& m : in.file.modules) {
            if (!in.library) {
                linkModule(in, m, false);
                continue;
            }
            for (const auto& p : m.publics) libraryIndex_[key(p.name)].emplace_back(&in, &m);
        }
    }
    // Entered before resolve(), so a -d definition satisfies externals without pulling in a
    // library module. Object modules come first, and a clash with one of their symbols is an
    // error.
    for (const auto& [name, value] : o_.defines) {
        auto [it, fresh] = publics_.try_emplace(key(name), Symbol{name, -1, 0, value, false});
        if (!fresh)
            r_.error(msg::kMultiple, "Symbol '" + name +
                                         "' of a -d definition is also defined in " +
                                         moduleName(it->second.module));
    }
    // At this point modules_ holds the object modules alone, as resolve() has not yet added any
    // from the libraries.
    if (modules_.empty()) {
        r_.error(msg::kNoModules, "No object modules to link (libraries alone give no program)");
        return finish();
    }
    // resolve() settles which modules take part, locate() needs all of them for the segment sizes,
    // and the overlap check needs the addresses. Errors of the three are collected before the link
    // gives up, and build() relies on there being none.
    resolve();
    locate();
    checkOverlaps();
    if (r_.errors() > 0) return finish();
    build();
    // Also true when warnings count as errors, so no file is written in that case.
    if (stopped_ || r_.failed()) return finish();
    writeOutputs();
    return finish();
}

}  // namespace

// The words are taken by value because response files are replaced by their contents in place. The
// names of those files are passed on so that an output cannot overwrite one of them. A response
// file that cannot be read ends the link with 1 before anything else is done.
int link(std::vector<std::string> words, ToolProgressCallback progress,
         ToolMessageCallback message) {
    Reporter reporter(message, ToolLinker);
    std::string error;
    std::vector<std::string> responseFiles;
    if (!expandResponseFiles(words, error, &responseFiles)) {
        reporter.error(msg::kOpenFile, error);
        return 1;
    }
    Linker run(progress, reporter);
    run.setResponseFiles(std::move(responseFiles));
    return run.run(words);
}

// For callers with one command string instead of separate words; a null pointer counts as an empty
// command line.
int linkCommandText(const char* commandLine, ToolProgressCallback progress,
                    ToolMessageCallback message) {
    return link(splitCommandText(commandLine ? commandLine : ""), progress, message);
}

}  // namespace linker
