/*
 * Parses INI text into sections of lines, lets callers query and edit them, and writes them back
 * with untouched lines as they were read. Each line keeps its raw text beside the decoded key and
 * value; an edit clears the raw text, which makes serialize build that line anew. The dialect
 * chosen at construction governs quoting on both sides: Settings escapes keys and values, while
 * Profile only strips a matching outer pair when reading. Lookups ignore case and take the first
 * match, so later duplicates stay in the text but are not seen by get.
 */
#include "platform/base/ini_file.h"
#include "platform/base/text.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {

// The cast matters where char is signed: bytes from 80h up, as in UTF-8 text, would be negative
// and count as control characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Returns a view into the same text, valid only as long as the storage behind s.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool hasControl(std::string_view s) {
    for (char c : s)
        if (isControl(c)) return true;
    return false;
}

// The counterpart of unquote: what is escaped here is read back unchanged. A byte 01h becomes
// \x01, and bytes from 80h up pass through as they are.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (isControl(c)) {
                // Room for the backslash, the x, two digits and the terminating null.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                out += hex;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// Reads a quoted string starting at s[0] == '"'. Returns the unescaped text and sets `end` to the
// index after the closing quote, or nothing when the quote is not closed.
std::optional<std::string> unquote(std::string_view s, size_t& end) {
    std::string out;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            end = i + 1;
            return out;
        }
        // A backslash as the last character has nothing to escape and is taken literally; the loop
        // then ends without a closing quote, so the result is nothing.
        if (c != '\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        char e = s[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            // Both digits must be present: \x41 gives 4 * 16 + 1 = 65, the letter A. Otherwise the
            // x stands for itself and the characters after it are read as ordinary text.
            if (i + 2 < s.size() && hexDigitValue(s[i + 1]) >= 0 && hexDigitValue(s[i + 2]) >= 0) {
                out += static_cast<char>(hexDigitValue(s[i + 1]) * 16 + hexDigitValue(s[i + 2]));
                i += 2;
            } else {
                out += 'x';
            }
            break;
        default: out += e;  // \\, \" and unknown escapes stand for the character itself
        }
    }
    return std::nullopt;
}

// Names the keys that parse would misread when bare: outer blanks would be trimmed, a '=' would
// end the key early, and a leading '[', ';' or '#' would make the line a header or a comment. The
// key a=b is therefore written as "a=b" in quotes.
bool keyNeedsQuotes(std::string_view key) {
    if (key.empty() || key != trim(key) || hasControl(key)) return true;
    if (key.find('=') != std::string_view::npos) return true;
    char first = key.front();
    return first == '"' || first == '[' || first == ';' || first == '#';
}

// A '=' inside a value needs no quotes, because parse splits at the first one after the key. An
// empty value is also written bare and reads back as empty.
bool valueNeedsQuotes(std::string_view value) {
    if (value != trim(value) || hasControl(value)) return true;
    return !value.empty() && value.front() == '"';
}

// A line break would split the header line and a ']' would blur where the name ends, so both are
// refused.
bool validSectionName(std::string_view name) {
    return !trim(name).empty() && !hasControl(name) && name.find(']') == std::string_view::npos;
}

}  // namespace

// The opening section takes the lines that stand before the first header, and it keeps
// sections_.back() valid in parse and addSection.
IniDocument::IniDocument(IniDialect dialect) : dialect_(dialect) { sections_.push_back({}); }

IniDocument IniDocument::parse(std::string_view text, IniDialect dialect) {
    IniDocument doc(dialect);
    if (text.starts_with("\xEF\xBB\xBF")) {
        doc.bom_ = true;
        text.remove_prefix(3);
    }
    size_t lf = text.find('\n');
    // The first line end decides for the whole document: serialize ends every line with it, so
    // mixed line ends become uniform.
    doc.crlf_ = lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';

    while (!text.empty()) {
        size_t nl = text.find('\n');
        // Without a further line feed, nl is npos and substr takes the rest, so a last line
        // without a line end is read too. serialize gives that line one.
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Stray CRs before the line end belong to the line end: a value kept with one would lose it
        // in the next write, which ends the line with the document's own line end.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view t = trim(line);
        if (t.starts_with('[')) {
            // A header without a closing bracket still opens a section: "[main" is named "main".
            // Its raw text is kept, so it is written back as it stood.
            size_t close = t.rfind(']');
            std::string_view name =
                t.substr(1, close == std::string_view::npos || close == 0 ? std::string_view::npos
                                                                          : close - 1);
            // Lines that follow go to this section because they are appended to sections_.back().
            // A repeated name opens a separate section, which keeps the order of the file.
            doc.sections_.push_back({std::string(trim(name)), std::string(line), true, {}});
            continue;
        }
        Line entry;
        entry.raw = std::string(line);
        if (!t.empty() && t.front() != ';' && t.front() != '#') {
            size_t afterKey = std::string_view::npos;
            if (dialect == IniDialect::Settings && t.front() == '"') {
                size_t end = 0;
                if (auto key = unquote(t, end)) {
                    std::string_view rest = trim(t.substr(end));
                    if (rest.starts_with('=')) {
                        entry.key = *key;
                        // Since t is already trimmed, `rest` is its tail and the sizes give the
                        // position. In "a=b" = 1, with the quotes, t has 9 characters and rest has
                        // 3, so the value starts at 9 - 3 + 1 = 7, just after the '='.
                        afterKey = t.size() - rest.size() + 1;
                    }
                }
            }
            // Also reached when a quoted key was not closed or had no '=' after it; the line is
            // then split at its first '=' like any other.
            if (afterKey == std::string_view::npos) {
                size_t eq = t.find('=');
                if (eq != std::string_view::npos && eq > 0) {
                    entry.key = std::string(trim(t.substr(0, eq)));
                    afterKey = eq + 1;
                }
            }
            // Lines without a key or a '=' are not entries, yet they are kept with their raw text
            // and survive a rewrite.
            if (afterKey != std::string_view::npos && !entry.key.empty()) {
                std::string_view value = trim(t.substr(afterKey));
                entry.value = std::string(value);
                if (value.size() >= 2 && value.front() == '"') {
                    if (dialect == IniDialect::Settings) {
                        size_t end = 0;
                        auto unq = unquote(value, end);
                        // Unquoted only when the closing quote ends the value; "a" b keeps its
                        // quotes and is taken literally.
                        if (unq && end == value.size()) entry.value = *unq;
                    } else if (value.back() == '"') {
                        // Profile has no escapes: a backslash between the quotes is an ordinary
                        // character.
                        entry.value = std::string(value.substr(1, value.size() - 2));
                    }
                } else if (dialect == IniDialect::Profile && value.size() >= 2 &&
                           value.front() == '\'' && value.back() == '\'') {
                    entry.value = std::string(value.substr(1, value.size() - 2));
                }
                entry.entry = true;
            }
        }
        doc.sections_.back().lines.push_back(std::move(entry));
    }
    return doc;
}

std::string IniDocument::serialize() const {
    const char* eol = crlf_ ? "\r\n" : "\n";
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (const Section& section : sections_) {
        if (section.header)
            out += (section.headerRaw.empty() ? "[" + section.name + "]" : section.headerRaw) + eol;
        for (const Line& line : section.lines) {
            // Entries still carrying raw text keep their original spacing and quotes. Comments and
            // blank lines take this branch as well, a blank one adding only the line end.
            if (!line.entry || !line.raw.empty()) {
                out += line.raw;
            } else if (dialect_ == IniDialect::Settings) {
                out += keyNeedsQuotes(line.key) ? quote(line.key) : line.key;
                out += '=';
                out += valueNeedsQuotes(line.value) ? quote(line.value) : line.value;
            } else {
                out += line.key + "=" + line.value;
            }
            out += eol;
        }
    }
    return out;
}

IniDocument::Section* IniDocument::findSection(std::string_view name) {
    // as_const selects the const overload; without it this function would call itself endlessly.
    // Casting const away is allowed because this object is not const here.
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
    name = trim(name);
    for (const Section& section : sections_)
        if (section.header && sameName(section.name, name)) return &section;
    return nullptr;
}

const IniDocument::Line* IniDocument::findKey(const Section& section, std::string_view key) {
    for (const Line& line : section.lines)
        if (line.entry && sameName(line.key, key)) return &line;
    return nullptr;
}

bool IniDocument::hasSection(std::string_view section) const { return findSection(section); }

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    // Profile keys are trimmed because they can never hold outer blanks. In Settings a quoted key
    // can, so the key is compared as given.
    if (dialect_ == IniDialect::Profile) key = trim(key);
    const Line* line = findKey(*s, key);
    if (!line) return std::nullopt;
    return line->value;
}

std::vector<std::string> IniDocument::sections() const {
    std::vector<std::string> names;
    // Comparing addresses drops duplicates: with [A] and a later [a], findSection returns the
    // first for both, so only "A" is listed. keys filters repeated keys in the same way.
    for (const Section& section : sections_)
        if (section.header && findSection(section.name) == &section) names.push_back(section.name);
    return names;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section* s = findSection(section))
        for (const Line& line : s->lines)
            if (line.entry && findKey(*s, line.key) == &line) names.push_back(line.key);
    return names;
}

bool IniDocument::addSection(std::string_view section) {
    if (findSection(section)) return true;
    if (!validSectionName(section)) return false;
    Section& last = sections_.back();
    // Puts a blank line before the new header unless the last line is already blank. A document
    // with no lines and no header gets none, so its text does not begin with an empty line.
    if (!last.lines.empty() && (last.lines.back().entry || !trim(last.lines.back().raw).empty()))
        last.lines.push_back({});
    else if (last.lines.empty() && last.header)
        last.lines.push_back({});
    // The raw header stays empty, so serialize builds it from the name. Growing the vector may
    // move the sections, so pointers and references taken earlier must not be used after this.
    sections_.push_back({std::string(trim(section)), {}, true, {}});
    return true;
}

bool IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    // Profile cannot escape, so a key that would read back differently is refused, as is a value
    // with a line break. These tests come before addSection, so a call refused by them leaves no
    // new empty section behind.
    if (dialect_ == IniDialect::Profile) {
        key = trim(key);
        if (key.empty() || hasControl(key) || key.find('=') != std::string_view::npos ||
            key.front() == '[' || key.front() == ';' || key.front() == '#')
            return false;
        if (value.find_first_of("\r\n") != std::string_view::npos) return false;
    } else if (key.empty()) {
        return false;
    }
    if (!addSection(section)) return false;
    // Looked up after addSection, which may have moved the sections.
    Section& s = *findSection(section);
    if (const Line* line = findKey(s, key)) {
        Line* edited = const_cast<Line*>(line);
        edited->value = std::string(value);
        // With the raw text gone, serialize writes the new value; if it stayed, the old line would
        // come out again.
        edited->raw.clear();
        return true;
    }
    // New keys go after the last entry, ahead of trailing blank lines and comments. With a=1, a
    // comment, b=2 and a blank line, `at` is 3; without entries it is 0, directly under the
    // header.
    size_t at = 0;
    for (size_t i = 0; i < s.lines.size(); ++i)
        if (s.lines[i].entry) at = i + 1;
    Line line;
    line.entry = true;
    line.key = std::string(key);
    line.value = std::string(value);
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
}

// Only the first match goes, so if the key is repeated, get finds the next one afterwards. Comment
// lines around the entry stay.
bool IniDocument::remove(std::string_view section, std::string_view key) {
    Section* s = findSection(section);
    if (!s) return false;
    if (dialect_ == IniDialect::Profile) key = trim(key);
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->entry && sameName(it->key, key)) {
            s->lines.erase(it);
            // Returns at once because erase invalidates the iterator.
            return true;
        }
    }
    return false;
}

}  // namespace platform
