// INI text with random damage: whatever is read is written back so that it reads the same, and
// every value the settings dialect accepts survives a write and a read unchanged.
#include "platform/base/ini_file.h"

#include <gtest/gtest.h>

#include <random>

using platform::IniDialect;
using platform::IniDocument;

namespace {

// Joins pieces that matter to an INI parser, such as brackets, quotes, escapes, line ends and a
// byte-order mark, so that damage hits the syntax far more often than plain noise would. About one
// piece in six is a single byte of any value, zero included.
std::string randomText(std::mt19937& random, std::size_t pieces) {
    static const char* const parts[] = {
        "[",  "]",  "=", "\"",  "\\",  "\\x4", "\\n",          ";",    "#",    " ",   "\t", "\r\n",
        "\n", "\r", "'", "Key", "key", "Sec",  "\xEF\xBB\xBF", "\x01", "\x7F", "\xFF"};
    std::string text;
    for (std::size_t n = 0; n < pieces; ++n) {
        if (random() % 6 == 0)
            text += static_cast<char>(random() % 256);
        else
            text += parts[random() % std::size(parts)];
    }
    return text;
}

struct Entry {
    std::string section, key, value;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const IniDocument& doc) {
    std::vector<Entry> out;
    for (const std::string& s : doc.sections())
        for (const std::string& k : doc.keys(s))
            out.push_back({s, k, doc.get(s, k).value_or("<none>")});
    return out;
}

}  // namespace

TEST(IniRobustness, DamagedTextReadsTheSameAfterAWrite) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // Extra carriage returns before a line end and a quote that is never closed are tried first,
    // in rounds 0 to 2; the 2000 random texts follow.
    const std::string cases[] = {"[S]\nk=v\r\r\nj=w\n", "[S]\r\nk=v\r\r\r\n", "[S]\nk=\"v\r\r\n"};
    for (int round = 0; round < 2000 + static_cast<int>(std::size(cases)); ++round) {
        const std::string text = round < static_cast<int>(std::size(cases))
                                     ? cases[round]
                                     : randomText(random, 1 + random() % 40);
        for (IniDialect dialect : {IniDialect::Settings, IniDialect::Profile}) {
            const IniDocument doc = IniDocument::parse(text, dialect);
            const IniDocument again = IniDocument::parse(doc.serialize(), dialect);
            // The entries are compared, not the bytes: a write may change the text as long as it
            // reads the same.
            ASSERT_EQ(entries(doc), entries(again)) << text;
        }
    }
}

TEST(IniRobustness, EveryStoredSettingsValueReadsBack) {
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        // Starting from damaged text makes the new entry share the document with broken lines and
        // perhaps an existing Options section.
        IniDocument doc =
            IniDocument::parse(randomText(random, random() % 20), IniDialect::Settings);
        const std::string key = randomText(random, 1 + random() % 4);
        const std::string value = randomText(random, random() % 8);
        // Some random keys cannot be stored, an outcome the dialect allows. Only a value that set
        // accepted has to come back.
        if (!doc.set("Options", key, value)) continue;
        const IniDocument read = IniDocument::parse(doc.serialize(), IniDialect::Settings);
        ASSERT_EQ(read.get("Options", key).value_or("<none>"), value) << "key '" << key << "'";
    }
}
