#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Two flavours of the same INI text. Settings files must give back exactly the text that was
// stored, so values that a plain line cannot carry (line breaks, surrounding blanks, a leading
// quote) are written quoted with backslash escapes. Profile files follow the classic profile
// rules that hand-written files rely on: blanks around a value are dropped and one pair of
// surrounding quotes is removed, with no escapes.
enum class IniDialect { Settings, Profile };

// One INI text in memory. Lines the reader does not understand (comments, stray text) are kept
// and written back unchanged, so a hand-edited file survives a write. Section and key names
// compare without regard to ASCII case and keep the spelling they were first written with; of
// duplicate sections or keys the first one counts.
class IniDocument {
public:
    explicit IniDocument(IniDialect dialect = IniDialect::Settings);

    // Accepts LF and CR LF line ends and a UTF-8 byte-order mark.
    static IniDocument parse(std::string_view text, IniDialect dialect);
    // Writes CR LF when the parsed text used it, else LF.
    std::string serialize() const;

    IniDialect dialect() const { return dialect_; }

    bool hasSection(std::string_view section) const;
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Adds an empty section unless it exists. False when the name cannot be written as a header
    // (it holds ']' or a control character, or is blank).
    bool addSection(std::string_view section);
    // Stores the value, adding the section and key as needed. False, changing nothing, when the
    // name or the value cannot be written in this dialect.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    // False when the section or the key does not exist.
    bool remove(std::string_view section, std::string_view key);

private:
    struct Line {
        bool entry = false;  // false: kept verbatim (comment, blank line, stray text)
        std::string raw;     // the line as read, without its line end; empty once edited
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::string headerRaw;  // the header line as read; empty for a new section
        bool header = false;    // the lines before the first header have none
        std::vector<Line> lines;
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    static const Line* findKey(const Section& section, std::string_view key);

    IniDialect dialect_;
    std::vector<Section> sections_;
    bool crlf_ = false;
    bool bom_ = false;
};

}  // namespace platform
