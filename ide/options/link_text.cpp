// The locate editor's linker text: built from the record one option per line, sent to the
// clipboard, an editor or a ".link" file, and read back from such a file.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "common/folders.h"
#include "common/number.h"
#include "ide/options/link_locate.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "ide/options/strings.h"
#include "platform/ui/messagebox.h"

namespace options {

// Puts each option on a line of its own by turning blanks outside single quotes into line ends.
// The first character is dropped, so the text is expected to start with a separator: " -Oout -L'a
// b'" becomes "-Oout" and "-L'a b'" on two lines. A doubled quote flips the state twice and so
// changes nothing. Texts of one character or none give an empty result.
std::string LinkTextLines(const std::string& commandText) {
    std::string text;
    bool quoted = false;
    for (std::size_t i = 1; i < commandText.size(); ++i) {
        const char c = commandText[i];
        if (c == '\'') quoted = !quoted;
        if (c == ' ' && !quoted)
            text += "\r\n";
        else
            text += c;
    }
    return text;
}

const std::string& LocateModel::BuildLinkText() {
    // The rows on screen are written back to the record first, because the command line is built
    // from the record.
    StoreLocations();
    linkText_ = LinkTextLines(record_->GetCommandLine(context, -1, "", "", "", true, true, false));
    // The caller gets a reference to the member, which the next build overwrites. The clipboard,
    // editor and file commands each build anew before they use it.
    return linkText_;
}

void LocateModel::CopyToClipboard() {
    if (BuildLinkText().empty()) return;
    WClipboard::SetText(linkText_);
}

void LocateModel::CopyToEditor() {
    if (BuildLinkText().empty()) return;
    std::string file = record_->ROMable_tb + ".link";
    // GetFullName changes the name in place. The editor callback is optional; without one nothing
    // happens.
    GetFullName(file);
    if (showInEditor) showInEditor(file, linkText_);
}

void LocateModel::ExportLinkFile() {
    if (BuildLinkText().empty() || !askExportFile) return;
    const auto path = askExportFile(record_->ROMable_tb + ".link");
    if (!path) return;
    // Binary mode matters: the text already holds CR LF pairs, and text mode would write a second
    // CR on Windows.
    std::FILE* file = std::fopen(path->c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(linkText_.data(), 1, linkText_.size(), file);
    std::fclose(file);
}

void LocateModel::ImportLinkFile() {
    // An import starts from an empty located list. If rows exist the user has to agree, then all
    // are selected and unlocated together. Rows that remain after that end the import before a
    // file is asked for.
    if (!rows_.empty()) {
        if (WMessageBox::Show(owner,
                              ideString(190),
                              "Warning", MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        for (auto& row : rows_) row.selected = true;
        UnlocateSelected(false);
        if (!rows_.empty()) return;
    }
    if (askImportFile) {
        if (auto path = askImportFile("*.link")) {
            importFile = *path;
            ImportLinkText();
        }
    }
    UpdateControls();
}

namespace {

// The end mark '\0' is not blank, which lets loops that skip blanks stop at the end of the text
// without a test of their own.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, and a plain char above 127 may be negative.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upperText(std::string text) {
    for (char& c : text) c = upper(c);
    return text;
}

// One pass over the text of a ".link" file into the record and the located list.
class LinkReader {
public:
    // The model and the record are held by reference and have to outlive the reader. Located
    // modules and new segments go out through the two callbacks, so the reader does not touch the
    // model's rows itself.
    LinkReader(LocateModel& model, project::linkFDX& record, std::string text, std::uint32_t choice,
               std::function<void(const std::string&, const Entry&)> locateModule,
               std::function<void(const Entry&)> addSegment)
        : model_(model),
          record_(record),
          text_(std::move(text)),
          choice_(choice),
          locateModule_(std::move(locateModule)),
          addSegment_(std::move(addSegment)) {
        // The zeros mark the end for the scan. A zero byte inside the file ends the reading in the
        // same way.
        text_.push_back('\0');
        text_.push_back('\0');
    }

    // The first character of an item selects its reader: '(' a segment list, '-' or '/' an option,
    // ';' a comment to the end of the line, anything else a module name. Each reader leaves p_
    // behind what it took. One comma after an item is passed over, so "a,b" and "a b" both name
    // two modules.
    void Run() {
        while (!stopped_) {
            skipBlanks();
            const char c = at();
            if (c == '\0') break;
            if (c == '(')
                segments();
            else if (c == '-' || c == '/')
                option();
            else if (c == ';')
                while (at() != '\0' && at() != '\n') ++p_;
            else
                moduleToken();
            if (at() == ',') ++p_;
        }
    }

private:
    // Reading past the end gives '\0', so the parsers can look at the next character without
    // checking the length first.
    char at() const { return p_ < text_.size() ? text_[p_] : '\0'; }
    void skipBlanks() {
        while (isBlank(at())) ++p_;
    }
    // Commas belong to the result here, unlike in quotedToken. At a blank the result is empty and
    // the position does not move.
    std::string toBlank() {
        const std::size_t start = p_;
        while (at() != '\0' && !isBlank(at())) ++p_;
        return text_.substr(start, p_ - start);
    }
    // Up to a blank or a comma outside single quotes (a doubled quote inside stays one).
    std::string quotedToken() {
        // The quotes stay in the result, and callers remove them with unquoteString: 'a b',c
        // yields 'a b' with its quotes. A quote that is never closed takes the rest of the text.
        const std::size_t start = p_;
        bool quoted = false;
        while (at() != '\0') {
            const char c = at();
            if (c == '\'') quoted = !quoted;
            if (!quoted && (isBlank(c) || c == ',')) break;
            ++p_;
        }
        return text_.substr(start, p_ - start);
    }
    // The stop character itself is left unread, so that the caller can look at it to see what
    // follows.
    std::string upTo(const char* stops) {
        const std::size_t start = p_;
        while (at() != '\0' && !isBlank(at()) && std::strchr(stops, at()) == nullptr) ++p_;
        return text_.substr(start, p_ - start);
    }

    // Message 154; Cancel stops the scan after the current item.
    void refuse(const std::string& label) {
        // After Cancel there are no further messages, even if the current item meets more problems
        // before the loops notice stopped_.
        if (stopped_) return;
        const std::string text = ideString(154, model_.importFile, label);
        if (WMessageBox::Show(model_.owner, text, "Import", MB_OKCANCEL | MB_ICONWARNING) ==
            IDCANCEL)
            stopped_ = true;
    }

    void option() {
        ++p_;  // '-' or '/'
        const char letter = upper(at());
        // A lone '-' at the end of the text has no letter and is dropped.
        if (letter == '\0') return;
        ++p_;
        auto& r = record_;
        switch (letter) {
        case 'B': bankOption(); break;
        case 'D': r.define_lb.push_back(toBlank()); break;
        case 'E': {
            const std::string word = toBlank();
            std::size_t n = 0;
            while (n < word.size() && std::isalnum(static_cast<unsigned char>(word[n]))) ++n;
            std::uint32_t value = 0;
            // The combo entry is the position in this table plus one: 64 stands at index 3 and
            // selects entry 4. A size that is not in the table, such as 100, is refused and leaves
            // the entry unchanged.
            static const std::uint32_t sizes[] = {8, 16, 32, 64, 128, 256, 512, 1024};
            bool known = false;
            if (!parseNumberText(word.substr(0, n), &value, 10))
                for (std::uint32_t i = 0; i < std::size(sizes); ++i)
                    if (sizes[i] == value) {
                        r.EPROM_combo = i + 1;
                        known = true;
                    }
            if (!known) refuse("-E");
            break;
        }
        case 'F': formats(); break;
        case 'G': {
            // The fill value is kept twice, as typed and as a number read in hex: -GFF stores "FF"
            // and 255. Text that is no number keeps its spelling but counts as 0.
            r.BINfill_tb = toBlank();
            std::uint32_t value = 0;
            if (parseNumberText(r.BINfill_tb, &value, 16)) value = 0;
            r.binFill = value;
            break;
        }
        case 'I':
            // The option works with or without a name. A name has to follow the letter directly,
            // since a blank ends the option.
            r.undef_cb = true;
            if (at() != '\0' && !isBlank(at())) r.undef_tb = quotedToken();
            break;
        case 'K':
            while (at() != '\0' && !isBlank(at()) && at() != ';') ++p_;
            break;
        case 'L': searchFolder(unquoteString(quotedToken())); break;
        case 'M': mapOption(); break;
        case 'N': r.shortNames = true; break;
        case 'O': r.ROMable_tb = unquoteString(quotedToken()); break;
        case 'R': r.rename_lb.push_back(toBlank()); break;
        case 'S': symOption(); break;
        case 'T':
            if (upper(at()) == 'S') {
                ++p_;
                r.SYM_tb = toBlank();
            } else {
                refuse("-T");
                r.SYM_tb = toBlank();
            }
            break;
        case 'U': r.caseInsensitive = false; break;
        case 'W': warningOption(); break;
        case 'X':
            // The range may be separated from the letter by blanks, so these are skipped before it
            // is read.
            skipBlanks();
            r.excludes_lb.push_back(toBlank());
            break;
        case 'Y': r.unspecNoDefault = true; break;
        default: break;  // only the letter is skipped
        }
    }

    // The program's own library folder is added by every command text: an export holds it,
    // and reading it back into the list would add it once more with each round.
    void searchFolder(const std::string& folder) {
        // A program folder set in the context takes precedence over the one the platform reports.
        const std::string program = model_.context.programFolder.empty()
                                        ? platform::programFolder()
                                        : model_.context.programFolder;
        if (folder != program + "/Lib") record_.search_lb.push_back(folder);
    }

    // Reads what follows -B. A hex digit starts a window size, and none of the letters tested
    // before it is a hex digit, so their order cannot hide a size such as C000.
    void bankOption() {
        auto& r = record_;
        const char c = upper(at());
        if (c == '#') {
            ++p_;
            r.bankUseNums = true;
            // The values after '#' are optional. Without them the bank numbers themselves are the
            // select values; with them custom values are switched on too.
            if (std::isxdigit(static_cast<unsigned char>(at()))) {
                const std::string values = toBlank();
                std::size_t start = 0;
                // Splits the values at dots. For "00.1F" start goes 0, 3, 6: the last piece has no
                // dot, so the end of the text stands in for one, and 6 is past the size of 5. The
                // two blanks put before each value are the place where the banking page writes its
                // position.
                while (start <= values.size()) {
                    std::size_t dot = values.find('.', start);
                    if (dot == std::string::npos) dot = values.size();
                    r.bank_lb.push_back("  :" + values.substr(start, dot - start));
                    r.bankUseVals = true;
                    start = dot + 1;
                }
            }
        } else if (c == 'O') {
            ++p_;
            r.optimizeBanks = true;
        } else if (c == 'U') {
            ++p_;
            r.unbankModules = true;
        } else if (c == 'Z') {
            ++p_;
            r.Z80glimmer_cb = true;
        } else if (c == 'X') {
            ++p_;
            r.bankExclude = true;
        } else if (c == 'T') {
            ++p_;
            r.noTable = true;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            std::uint32_t value = 0;
            // The size counts in steps of hex 1000: 4000 gives entry 4 and C000 entry 12. Text
            // that is no number leaves the entry as it was.
            if (!parseNumberText(toBlank(), &value, 16)) {
                // 10000 is the largest window (entry 16), not AUTO.
                const std::uint32_t windows = value / 0x1000;
                r.bankSize_combo = windows == 16 ? 16 : windows % 16;
            }
        } else {
            toBlank();
            refuse("-B");
        }
    }

    // Several formats can stand together after one -F: "-FBMS" switches on three. The two whole
    // words are tested before single letters at every position, since "elf" would otherwise be
    // taken as the letter E, followed by an unknown L.
    void formats() {
        auto& r = record_;
        while (!stopped_ && at() != '\0' && !isBlank(at())) {
            // The loop condition matters here as well: substr throws if p_ is past the end, and a
            // character other than '\0' proves that it is not.
            if (platform::startsIgnoringCase(std::string_view(text_).substr(p_), "halvek")) {
                p_ += 6;
                r.BIN_cb = r.Halvekenabled = true;
                if (at() == '*') ++p_;
                continue;
            }
            // The export writes "elf" for the ELF format; read it back into the same option.
            if (platform::startsIgnoringCase(std::string_view(text_).substr(p_), "elf")) {
                p_ += 3;
                r.ELF_cb = true;
                continue;
            }
            const char c = upper(at());
            ++p_;
            switch (c) {
            case 'B': r.BIN_cb = true; break;
            case 'C': r.COMenabled = true; break;
            case 'D': r.TVX_cb = true; break;
            case 'E':
            case 'H':
            case 'I': {
                r.HEX_cb = true;
                const std::size_t start = p_;
                while (std::isdigit(static_cast<unsigned char>(at()))) ++p_;
                if (p_ > start) r.HEX_tb = text_.substr(start, p_ - start);
                break;
            }
            case 'M': r.MOT_cb = true; break;
            case 'S': r.SLD_cb = true; break;
            case 'U':
                r.UBROF_cb = true;
                if (at() == '+') {
                    ++p_;
                    r.UBROF_D01_cb = true;
                }
                break;
            default: refuse("-F"); break;
            }
        }
    }

    void mapOption() {
        auto& r = record_;
        // A bare -M is enough to switch the map on; the letters only add to it. Of U and L, which
        // share one field, the later one counts.
        r.MAPenable_cb = true;
        while (!stopped_ && at() != '\0' && !isBlank(at())) {
            const char c = upper(at());
            // The position moves on before the switch, so an unknown letter is reported once and
            // cannot hold up the loop.
            ++p_;
            switch (c) {
            case 'D': r.MAP1_cb = true; break;
            case 'A': r.MAP2_cb = true; break;
            case 'N': r.MAP3_cb = true; break;
            case 'B': r.MAP4_cb = true; break;
            case '+': r.MAP5_cb = true; break;
            case 'U': r.MAPcase_combo = 1; break;
            case 'L': r.MAPcase_combo = 2; break;
            default: refuse("-M"); break;
            }
        }
    }

    void symOption() {
        auto& r = record_;
        r.SYMenable_cb = true;
        while (!stopped_ && at() != '\0' && !isBlank(at())) {
            const char c = upper(at());
            ++p_;
            switch (c) {
            case 'N': r.SYM1_cb = true; break;
            case '*': r.SYM2_cb = true; break;
            case 'L': r.SYM3_cb = true; break;
            case 'U': r.SYM4_cb = true; break;
            case 'M':
                r.SYM5_cb = true;
                // MX is read as a pair, so its X is used up here and does not come round the loop
                // again.
                if (upper(at()) == 'X') {
                    ++p_;
                    r.SYM6_cb = true;
                }
                break;
            // The export writes the extended format alone as "x".
            case 'X': r.SYM6_cb = true; break;
            default: refuse("-S"); break;
            }
        }
    }

    void warningOption() {
        auto& r = record_;
        const char c = upper(at());
        // -W with nothing after it turns all warnings off, so this case is tested before the
        // letters.
        if (c == '\0' || isBlank(c)) {
            r.disableAll = true;
        } else if (c == 'D' || c == 'T' || c == 'E' || c == 'S') {
            // The conditional picks the record field itself, not a copy of it, so the assignment
            // after it sets that field.
            ++p_;
            (c == 'D'   ? r.dupSymWarning
             : c == 'T' ? r.disableTypechecking
             : c == 'E' ? r.warningsError
                        : r.excludeInySymbols) = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // A number adds a single warning to the list: -W12 stores "12".
            const std::size_t start = p_;
            while (std::isdigit(static_cast<unsigned char>(at()))) ++p_;
            r.warning_lb.push_back(text_.substr(start, p_ - start));
        } else {
            toBlank();
            refuse("-W");
        }
    }

    // Reads a list such as (CODE:DATA,START=100), where ':' separates segments and ')' ends the
    // list. Each segment gets a fresh, cleared record, which is handed on once its name and
    // attributes are complete. The end of the text closes a list that has no ')'.
    void segments() {
        ++p_;  // '('
        while (!stopped_) {
            auto segment = std::make_shared<project::FDX>();
            segment->Clear();
            segment->kind = project::kSegment;
            skipBlanks();
            const std::string name = upperText(upTo("),:<="));
            attributes(*segment);
            segment->segment = name;
            addSegment_(segment);
            skipBlanks();
            if (at() == ':') {
                ++p_;
                continue;
            }
            if (at() == ')') ++p_;
            break;
        }
    }

    // Reads the attributes up to the end of one segment, leaving ')' or ':' for segments() to
    // judge. A comma introduces an attribute, but '=' and '<' may follow the name directly,
    // because they name a source: B<A copies B from A. They are therefore left unread for
    // attribute().
    void attributes(project::FDX& segment) {
        while (true) {
            skipBlanks();
            const char c = at();
            if (c == ')' || c == ':' || c == '\0') return;
            if (c == ',') {
                ++p_;
            } else if (c != '=' && c != '<') {
                ++p_;
                refuse("(segdef)");
                // What is left of this clause is not an attribute list either.
                while (at() != '\0' && at() != ')' && at() != ':') ++p_;
                return;
            }
            attribute(segment);
        }
    }

    void attribute(project::FDX& segment) {
        skipBlanks();
        bool source = false;
        // Up to two marks may stand before the source name; '=' means moved and '<' copied. With
        // either of them the next word is a segment name and is not looked up as an attribute,
        // even if it reads CODE.
        for (int i = 0; i < 2; ++i) {
            if (at() == '=') {
                segment.alias = source = true;
                ++p_;
            } else if (at() == '<') {
                segment.copy = source = true;
                ++p_;
            }
        }
        skipBlanks();
        const std::string word = upperText(upTo("),:="));
        skipBlanks();
        if (source) {
            segment.sourceSegment = word;
            return;
        }
        static const char* const kinds[] = {"CODE",   "DATA",    "STACK",  "BANKED",
                                            "COMMON", "OVERLAY", "FARCODE"};
        // The position in the table is the number stored as the class, so the order of the words
        // must not change.
        for (std::uint32_t i = 0; i < std::size(kinds); ++i)
            if (word == kinds[i]) {
                segment.segmentKind = i;
                return;
            }
        if (word == "EXCLUDE" || word == "OMIT") {
            segment.exclude = true;
            return;
        }
        // The pointer leads to the flag the word stands for, or is null if the word is none of
        // these and may still be a name with a value.
        bool* flag = word == "OVERLAP"    ? &segment.overlap
                     : word == "NEXT"     ? &segment.next
                     : word == "PRECEDE"  ? &segment.precede
                     : word == "SAMEBANK" ? &segment.samebank
                                          : nullptr;
        if (flag != nullptr) {
            *flag = true;
            return;
        }
        if (at() == '=') {
            ++p_;
            skipBlanks();
            std::string value = upperText(upTo("),:"));
            // Short values are filled up with zeros to six characters, so START=100 is stored as
            // "000100". Longer ones are kept whole.
            if (value.size() < 6) value.insert(0, 6 - value.size(), '0');
            std::string* field = word == "START"      ? &segment.start
                                 : word == "ALIGN"    ? &segment.align
                                 : word == "MAXSIZE"  ? &segment.maxsize
                                 : word == "AT"       ? &segment.at
                                 : word == "RUNAT"    ? &segment.runat
                                 : word == "ENDAT"    ? &segment.endAddr
                                 : word == "MAXENDAT" ? &segment.maxendat
                                 : word == "BANK"     ? &segment.bank
                                 : word == "GROUP"    ? &segment.group
                                                      : nullptr;
            // An unknown name falls through to the message below. Its value has been read by then,
            // so the scan goes on behind it.
            if (field != nullptr) {
                *field = value;
                return;
            }
        }
        refuse("(segdef,attr=?\?\?\?)");
    }

    void moduleToken() {
        const std::string raw = quotedToken();
        // The token is empty when a comma stands where an item should begin. It has to be stepped
        // over here, or Run would stay at the same place for ever.
        if (raw.empty()) {
            ++p_;
            return;
        }
        // Two forms are kept: token without quotes for the search, and shown as written in the
        // file for the message. Both are in lower case.
        std::string token = unquoteString(raw);
        std::string shown = raw;
        for (char& ch : token) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (char& ch : shown) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto slash = token.find_last_of("/\\");
        // Only the part after the last slash is tested for an extension, so the dot of a folder
        // does not count: "lib.v2/main" still gets ".obj".
        const std::string last = slash == std::string::npos ? token : token.substr(slash + 1);
        if (last.find('.') == std::string::npos) {
            token += ".obj";
            shown += ".obj";
        }
        // Folder and extension are left out of the comparison, so "obj/main.obj" finds a module
        // called "Main.c". The first module that matches is taken.
        const std::string base = baseName(token);
        for (const auto& module : model_.Modules()) {
            if (platform::compareIgnoringCase(baseName(module.text), base) == 0) {
                // The callback given by ImportLinkText erases the module from the model's list.
                // Its text and entry are therefore copied beforehand, and the loop is left at once
                // afterwards.
                const std::string text = module.text;
                const Entry entry = module.entry;
                locateModule_(text, entry);
                return;
            }
        }
        // A module that is not found is reported for choice 0 and passed over silently for the
        // others.
        if (choice_ == 0)
            WMessageBox::Show(model_.owner,
                              ideString(155, model_.importFile, shown),
                              {}, MB_OK | MB_ICONWARNING);
    }

    static std::string baseName(const std::string& path) {
        const auto slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // Only the last extension goes: "b.c.obj" gives "b.c".
        const auto dot = name.rfind('.');
        if (dot != std::string::npos) name.erase(dot);
        return name;
    }

    LocateModel& model_;
    project::linkFDX& record_;
    std::string text_;
    // The read position. It only moves forward, which makes the scan a single pass.
    std::size_t p_ = 0;
    std::uint32_t choice_;
    // Set when the user answers a message with Cancel; the reading loops test it to stop early.
    bool stopped_ = false;
    std::function<void(const std::string&, const Entry&)> locateModule_;
    std::function<void(const Entry&)> addSegment_;
};

}  // namespace

bool LocateModel::ImportLinkText() {
    std::ifstream file(importFile, std::ios::binary);
    std::string text;
    if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A missing file and an empty one get the same message. This and the choice below come before
    // anything is cleared, so an import that ends here leaves the record as it was.
    if (!file.is_open() || text.empty()) {
        WMessageBox::Show(owner, ideString(114, importFile, "opened"), {},
                          MB_OK | MB_ICONWARNING);
        return false;
    }
    std::uint32_t choice = 0;
    if (askImportChoice && !askImportChoice(choice)) return false;
    auto& r = *record_;
    // The reader appends to these lists, so they are emptied first. Check boxes and single values
    // are not reset: those the file does not mention keep their setting.
    r.search_lb.clear();
    r.define_lb.clear();
    r.rename_lb.clear();
    r.bank_lb.clear();
    r.excludes_lb.clear();
    r.warning_lb.clear();
    LinkReader reader(
        *this, r, std::move(text), choice,
        [this](const std::string& moduleText, const Entry& entry) {
            // Moves a module from the open list to the located rows, with its list text in the
            // first column. Erasing invalidates the iterator, so the loop has to stop right there.
            Row row = MakeRow(entry);
            row.texts[0] = moduleText;
            rows_.push_back(row);
            for (auto it = modules_.begin(); it != modules_.end(); ++it)
                if (it->entry == entry) {
                    modules_.erase(it);
                    break;
                }
        },
        [this](const Entry& segment) { AddSegmentRow(segment, -1); });
    // If the user cancels during the run, what was read up to then stays in the record and the
    // result is still true.
    reader.Run();
    return true;
}

}  // namespace options
