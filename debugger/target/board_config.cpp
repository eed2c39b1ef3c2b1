/*
 * Reads a board list line by line into Board records and writes one board's constants as an
 * assembler include file. Loading skips the text before the first line that starts with '@', then
 * a nesting level and a set of seen flags decide which keyword may come next. The current line
 * lives in line_, which the main loop and the define and I/O sections hand to each other. A fault
 * goes to ReportError and ends the load; the boards read up to then stay in the list.
 */
#include "debugger/target/board_config.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "debugger/target/strings.h"
#include "platform/base/process.h"
#include "platform/ui/messagebox.h"

namespace {

// Text of blanks only leaves b equal to e and gives an empty string. The carriage return of a CR
// LF line end counts as a blank and goes too.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The keyword must be given in lower case, since only the line is folded.
bool startsWith(const std::string& line, const char* keyword) {
    return lower(line).rfind(keyword, 0) == 0;
}

// A C integer (decimal, 0x hexadecimal, leading-0 octal, optional sign) at the start of the text;
// `end` receives the index after it.
std::optional<long long> cInteger(const std::string& text, size_t& end,
                                  bool leadingBlanks = false) {
    const char* start = text.c_str();
    if (leadingBlanks)
        while (*start == ' ' || *start == '\t') ++start;
    // strtoll would skip blanks by itself, so they are refused here: "@board id= 5" is a syntax
    // error, while the I/O lines allow blanks through leadingBlanks.
    if (!*start || std::isspace(static_cast<unsigned char>(*start))) return std::nullopt;
    char* stop = nullptr;
    errno = 0;
    // Base 0 takes the radix from the prefix: "0x10" gives 16 with end 4. "08" stops after the 0
    // with end 1, and the caller's endsWord test then refuses it.
    long long v = std::strtoll(start, &stop, 0);
    if (stop == start || errno == ERANGE) return std::nullopt;
    // Counted from the start of the whole text, skipped blanks included, so that the caller can
    // index its own string with it.
    end = static_cast<size_t>(stop - text.c_str());
    return v;
}

bool endsWord(const std::string& text, size_t at) {
    return at >= text.size() || std::isspace(static_cast<unsigned char>(text[at]));
}

}  // namespace

void BoardConfig::Load() { Load(platform::programFolder() + "/BoardConfig.ide"); }

// Shows only the first error of this object; later ones are dropped without a message.
void BoardConfig::ReportError(const std::string& text) {
    if (errorShown_) return;
    errorShown_ = true;
    WMessageBox::Show(nullptr, ravel::formatString(169, lineNumber_, text.c_str()),
                      ravel::stringText(170), MB_ICONEXCLAMATION);
}

void BoardConfig::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        WMessageBox::Show(nullptr, ravel::stringText(171), ravel::stringText(170),
                          MB_ICONEXCLAMATION);
        return;
    }
    // Counts each line as it is read, so that an error names the line now in line_. At the end of
    // the file both stay as they were.
    auto next = [&]() -> bool {
        std::string raw;
        if (!std::getline(in, raw)) return false;
        ++lineNumber_;
        line_ = trim(raw);
        return true;
    };
    // Header: everything before the first keyword line.
    bool have = false;
    while ((have = next()))
        if (!line_.empty() && line_[0] == '@') break;
    if (!have) return;

    // 0 is outside a board, 1 inside a board, 2 inside its define or I/O section. "@board id" and
    // the section keywords raise it, and each "@end" lowers it by one.
    int level = 0;
    bool idSeen = false, nameSeen = false, descSeen = false, separatorSeen = false,
         definesSeen = false, ioSeen = false;
    Board* board = nullptr;
    auto fail = [&](const std::string& text) { ReportError(text); };
    // Reads the lines of a define or I/O section up to the next keyword line (left in line_); at
    // the end of the file the empty line read there is handled like any other.
    auto section = [&](const std::function<bool(const std::string&)>& take) -> bool {
        // A section has no blank or comment lines: both kinds of `take` refuse a line without '='.
        // A file that ends inside a section therefore reports that section's syntax error, one
        // line past the last.
        while (true) {
            if (!next()) {
                ++lineNumber_;  // the empty line read at the end
                line_.clear();
                take(line_);
                return false;
            }
            if (!line_.empty() && line_[0] == '@') return true;
            if (!take(line_)) return false;
        }
    };

    while (true) {
        // Back at level 0 the board is closed, and clearing the flags lets the next "@board id"
        // through. While idSeen is set, `board` points to the board being read, so the idSeen
        // tests below also guard that pointer.
        if (level == 0) idSeen = nameSeen = descSeen = separatorSeen = definesSeen = ioSeen = false;
        const std::string& l = line_;
        bool consumedNext = false;
        if (l.empty() || l[0] == ';') {
            // skipped
        } else if (startsWith(l, "@separator")) {
            if (!idSeen) return fail("Expecting '@board id' before '@separator'");
            if (separatorSeen) return fail("Extra or misplaced '@separator'");
            separatorSeen = true;
            board->separator = true;
        } else if (startsWith(l, "@board id")) {
            if (idSeen || nameSeen || descSeen || separatorSeen || definesSeen || ioSeen)
                return fail("Expecting '@board id'");
            // The length of "@board id"; the '=' must follow at once. The name and description
            // lines do the same with 11.
            const size_t k = 9;
            if (l.size() <= k || l[k] != '=') return fail("board id syntax error");
            std::string text = l.substr(k + 1);
            size_t end = 0;
            auto id = cInteger(text, end);
            if (!id || !endsWord(text, end)) return fail("board id syntax error");
            // Each board is allocated by itself, so `board` and the pointers FindBoard returns
            // stay valid when the vector grows.
            boards_.push_back(std::make_unique<Board>());
            board = boards_.back().get();
            board->boardId = static_cast<uint32_t>(*id);
            // The ID becomes the first define, in the spelling of the file.
            board->defines.push_back({"__BOARD_ID", text});
            idSeen = true;
            ++level;
        } else if (startsWith(l, "@board name")) {
            if (!idSeen) return fail("Expecting '@board id' before '@board name'");
            if (nameSeen) return fail("Extra or misplaced '@board name'");
            if (l.size() <= 11 || l[11] != '=') return fail("board name syntax error");
            board->name = l.substr(12);
            nameSeen = true;
        } else if (startsWith(l, "@board desc")) {
            if (!idSeen) return fail("Expecting '@board id' before '@board desc'");
            if (descSeen) return fail("Extra or misplaced '@board desc'");
            if (l.size() <= 11 || l[11] != '=') return fail("board desc syntax error");
            board->description = l.substr(12);
            descSeen = true;
        } else if (lower(l) == "@build defines") {
            if (!idSeen) return fail("Expecting '@board id' before '@build defines'");
            if (!nameSeen) return fail("'@board name' is required before '@build defines'");
            if (definesSeen) return fail("Extra or misplaced '@build defines'");
            // Sections don't nest: a second one before the first one's "@end" finds level 2 here.
            if (level != 1) return fail("Missing '@end'");
            definesSeen = true;
            level = 2;
            bool ok = true;
            bool more = section([&](const std::string& d) {
                // The first '=' splits the line, so a value may hold further ones.
                size_t eq = d.find('=');
                if (eq == std::string::npos) {
                    ok = false;
                    fail("board define syntax error");
                    return false;
                }
                std::string name = d.substr(0, eq);
                // The define made from "@board id" stands; one of the same name in the section is
                // skipped, or the include file would define it twice.
                if (name != "__BOARD_ID") board->defines.push_back({name, d.substr(eq + 1)});
                return true;
            });
            if (!ok) return;
            if (!more) break;
            // The section stopped at a keyword line that is still in line_; reading on here would
            // lose it, often the "@end".
            consumedNext = true;
        } else if (lower(l) == "@config io") {
            if (!idSeen) return fail("Expecting '@board id' before '@config io'");
            if (!nameSeen) return fail("'@board name' is required before '@config io'");
            if (ioSeen) return fail("Extra or misplaced '@config io'");
            if (level != 1) return fail("Missing '@end'");
            ioSeen = true;
            level = 2;
            bool ok = true;
            bool more = section([&](const std::string& s) {
                size_t eq = s.find('=');
                if (eq == std::string::npos) {
                    ok = false;
                    fail("config io syntax error");
                    return false;
                }
                std::string left = s.substr(0, eq), right = s.substr(eq + 1);
                size_t end = 0, vend = 0;
                // Blanks around the numbers are allowed and text after a blank is ignored: "0x10 =
                // 0x20 ; x" gives address 16 and value 32.
                auto address = cInteger(left, end, true);
                auto value = cInteger(right, vend, true);
                if (!address || !(end == left.size() || endsWord(left, end)) || !value ||
                    !endsWord(right, vend)) {
                    ok = false;
                    fail("io syntax error");
                    return false;
                }
                board->io.push_back(
                    {static_cast<uint32_t>(*address), static_cast<uint32_t>(*value)});
                return true;
            });
            if (!ok) return;
            if (!more) break;
            consumedNext = true;
        } else if (lower(l) == "@end") {
            // The first "@end" after a section closes the section, the next one the board.
            if (--level < 0) return fail("Misplaced '@end'");
        } else {
            return fail("Syntax error");
        }
        if (!consumedNext && !next()) break;
    }
    if (level > 0) fail("Missing '@end'");
}

// With duplicate IDs the first board in file order is found; null when there is none.
const BoardConfig::Board* BoardConfig::FindBoard(uint32_t boardId) const {
    for (const auto& b : boards_)
        if (b->boardId == boardId) return b.get();
    return nullptr;
}

// Without a board an existing file is left as it is; otherwise its content is replaced.
void BoardConfig::WriteInclude(const Board* board, const std::string& path) const {
    if (!board) return;
    std::ofstream out(path, std::ios::trunc);
    out << ravel::formatString(173, board->boardId);
    for (const BoardDefine& d : board->defines) {
        std::string name = d.name;
        // Fills short names to 20 columns so that the .equ words line up: "RAM" gets 17 blanks.
        if (name.size() < 20) name.resize(20, ' ');
        out << name << ".equ\t" << d.value << "\n";
    }
}
