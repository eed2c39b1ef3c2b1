// Test tools for the parser: a small C token source over a text, a recording diagnostic sink
// and a fixture that sets up the tables the parser runs on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/parser/parser.h"

namespace pelcor::test {

struct Reported {
    int number;
    std::string arg1;
    std::string arg2;
};

// Keeps messages in order for the tests to compare, up to and including the first fatal one.
class RecordingSink : public DiagnosticSink {
public:
    void report(int number, std::string_view arg1, std::string_view arg2) override {
        // Later reports are dropped, so a fatal message is the last entry of the list.
        if (fatal_) return;
        messages.push_back({number, std::string(arg1), std::string(arg2)});
        // Numbers from 200 to 255 and from 1000 up are fatal. Of the rest, those below 750 other
        // than 0 count as errors, such as 334; 0 and 750 to 999 are only recorded.
        if (number >= 1000 || (number >= 200 && number <= 255))
            fatal_ = true;
        else if (number < 750 && number != 0)
            ++errors_;
    }
    bool fatalSeen() const override { return fatal_; }
    // The fatal mark must go too, or the next parse with this sink would record nothing.
    void clear() {
        messages.clear();
        fatal_ = false;
        errors_ = 0;
    }
    int errorCount() const override { return errors_; }

    std::vector<int> numbers() const {
        std::vector<int> out;
        for (const Reported& r : messages) out.push_back(r.number);
        return out;
    }
    std::string text() const {
        std::string out;
        for (const Reported& r : messages) {
            out += std::to_string(r.number) + " '" + r.arg1 + "'";
            if (!r.arg2.empty()) out += " '" + r.arg2 + "'";
            out += "\n";
        }
        return out;
    }

    std::vector<Reported> messages;

private:
    bool fatal_ = false;
    int errors_ = 0;
};

// Cuts C text into the scanner's token classes, one source line at a time.
class TextSource : public TokenSource {
public:
    explicit TextSource(const std::string& text) {
        std::size_t start = 0;
        // The loop may run once more with start at the very end, where nothing is added: "a\nb"
        // and "a\nb\n" both give two lines.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                if (start < text.size()) lines_.push_back(text.substr(start));
                break;
            }
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }

    // Called with each line before the parser sees it; a line for which it returns true is
    // taken as a directive and read as an empty line.
    std::function<bool(const std::string&)> directive;

    int nextToken() override {
        // Before the first readLine and after the last line there is only the end token.
        if (line_ < 0 || line_ >= static_cast<int>(lines_.size())) return token("\x1a", 8);
        const std::string& s = lines_[line_];
        // Loops because blanks or a further comment can follow a comment.
        for (;;) {
            while (col_ < s.size() && std::isspace(static_cast<unsigned char>(s[col_]))) ++col_;
            if (s.compare(col_, 2, "//") == 0) col_ = s.size();
            if (s.compare(col_, 2, "/*") != 0) break;
            // A comment left open ends with its line and does not reach into the next one.
            std::size_t end = s.find("*/", col_ + 2);
            col_ = end == std::string::npos ? s.size() : end + 2;
        }
        // The column stays at the end, so the line end is returned again until readLine moves on.
        if (col_ >= s.size()) return token("\n", 7);
        std::size_t begin = col_;
        unsigned char c = s[col_];
        if (std::isalpha(c) || c == '_') {
            while (col_ < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[col_])) || s[col_] == '_'))
                ++col_;
            // Keywords come out as plain words too; telling them apart is left to the parser's
            // side.
            return token(s.substr(begin, col_ - begin), 1);
        }
        // Letters belong to the number, so 0x1F and 10L are one token, while 1.5 is cut into
        // three.
        if (std::isdigit(c)) {
            while (col_ < s.size() && std::isalnum(static_cast<unsigned char>(s[col_]))) ++col_;
            return token(s.substr(begin, col_ - begin), 5);
        }
        if (c == '"' || c == '\'') {
            ++col_;
            while (col_ < s.size() && s[col_] != c) ++col_;
            // An open quote takes the rest of the line and gets a negative kind, as with 'xy; in
            // the test of malformed tokens.
            if (col_ >= s.size()) return token(s.substr(begin), -6);
            ++col_;
            return token(s.substr(begin, col_ - begin), c == '"' ? 6 : 5);
        }
        if (std::strchr("(),;?[]{}", c)) {
            ++col_;
            return token(s.substr(begin, 1), 3);
        }
        // The first match wins, so a longer operator must stand before its own beginning: with <<
        // ahead of <<=, the latter would be cut in two.
        static const char* const operators[] = {"...", "<<=", ">>=", "->", "++", "--", "<<", ">>",
                                                "<=",  ">=",  "==",  "!=", "&&", "||", "*=", "/=",
                                                "%=",  "+=",  "-=",  "&=", "^=", "|="};
        for (const char* op : operators) {
            if (s.compare(col_, std::strlen(op), op) == 0) {
                col_ += std::strlen(op);
                return token(op, 4);
            }
        }
        if (std::strchr("!%&*+-./:<=>^|~", c)) {
            ++col_;
            return token(s.substr(begin, 1), 4);
        }
        // A stray character such as @ is stepped over, so the next call makes progress.
        ++col_;
        return token(s.substr(begin, 1), 0);
    }
    // The view points into text_ and holds only until the next token or restoreState.
    std::string_view tokenText() const override { return text_; }
    bool readLine() override {
        for (;;) {
            ++line_;
            col_ = 0;
            if (line_ >= static_cast<int>(lines_.size())) return false;
            // An empty std::function throws when called, so it is tested first. A directive line
            // is blanked but still counted, which keeps later line numbers right.
            if (!directive || !directive(lines_[line_])) return true;
            lines_[line_].clear();
            return true;
        }
    }
    // Lines count from 1; 0 means that none has been read.
    std::uint32_t lineNumber() const override {
        return static_cast<std::uint32_t>(line_ < 0 ? 0 : line_ + 1);
    }
    std::string fileName() const override { return "test.c"; }

    // Holds the position and the current token but not the lines, so a line blanked as a directive
    // stays blank after a restore.
    struct Checkpoint : ScanCheckpoint {
        int line;
        std::size_t col;
        std::string text;
    };
    std::unique_ptr<ScanCheckpoint> saveState() override {
        auto c = std::make_unique<Checkpoint>();
        c->line = line_;
        c->col = col_;
        c->text = text_;
        return c;
    }
    void restoreState(const ScanCheckpoint& checkpoint) override {
        // The cast is unchecked: the checkpoint must come from saveState of this class.
        const auto& c = static_cast<const Checkpoint&>(checkpoint);
        line_ = c.line;
        col_ = c.col;
        text_ = c.text;
    }

private:
    int token(std::string text, int kind) {
        text_ = std::move(text);
        return kind;
    }

    std::vector<std::string> lines_;
    // Starts before the first line, so readLine has to come before the first useful nextToken.
    int line_ = -1;
    std::size_t col_ = 0;
    std::string text_;
};

// Records the grammar actions that run and clears the typedef gate where the declaration
// actions do, so that typedef names read as the grammar expects.
class RecordingActions : public GrammarActions {
public:
    RecordingActions(Parser& parser, const ParserTables& tables)
        : parser_(parser), tables_(tables) {}

    int runAction(int action, std::int32_t argument) override {
        std::string name = tables_.actionNames[action];
        // The name is recorded before its hook runs, so count includes actions whose hook returns
        // an error.
        run.push_back(name);
        // beginFunctionDeclarator clears the gate only with the argument 1.
        if (name == "finishDeclaration" || name == "useTypedefName" || name == "clearTypedefGate" ||
            name == "declareParameter" || (name == "beginFunctionDeclarator" && argument == 1))
            parser_.clearTypedefGate();
        if (name == "takeIdentifier") parser_.takePendingName();
        // The hook's result becomes the action's result: 0 means all is well, and another number
        // is reported by the parser as a diagnostic.
        if (auto it = hooks.find(name); it != hooks.end()) return it->second(argument);
        return 0;
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(run.begin(), run.end(), name));
    }

    std::vector<std::string> run;
    std::map<std::string, std::function<int(std::int32_t)>> hooks;

private:
    Parser& parser_;
    const ParserTables& tables_;
};

// A parser with its own tables, set up as the driver does before a source file.
struct StandaloneParser {
    // The sink is declared first because members are built in that order and the others are given
    // it.
    explicit StandaloneParser(const ParserTables& tables = cGrammarTables)
        : symbols(sink), values(sink), parser(tables, symbols, values, sink) {}
    // Has to be called before parse, which resets nothing itself. The actions may be null.
    void start(GrammarActions* actions) {
        parser.setActions(actions);
        symbols.initSymbolTable('M');
        values.resetValueStack();
        parser.resetParser();
    }
    void parse(const std::string& text) {
        TextSource source(text);
        parser.parseFile(source);
    }

    RecordingSink sink;
    SymbolTable symbols;
    ValueStack values;
    Parser parser;
};

class ParserFixture : public ::testing::Test {
protected:
    explicit ParserFixture(const ParserTables& tables = cGrammarTables)
        : tables_(tables),
          symbols(sink),
          types(sink),
          values(sink),
          parser(tables_, symbols, values, sink),
          actions(parser, tables_) {
        // The actions are built last, since they refer to the parser, and so can only be handed
        // over here.
        parser.setActions(&actions);
        reset();
    }

    // What the driver does before each source file; `beforeParse` then adds the test's own
    // declarations.
    void reset() {
        symbols.initSymbolTable('M');
        types.initTypeTable();
        values.resetValueStack();
        parser.resetParser();
        // Runs after the tables are set up, or its declarations would be lost. It is still empty
        // when the constructor calls reset, so it first takes effect in parse.
        if (beforeParse) beforeParse();
    }

    void parse(const std::string& text, std::function<bool(const std::string&)> directive = {}) {
        reset();
        // Clearing after reset also drops what the setup reported. Hooks and beforeParse are kept
        // from one parse to the next.
        sink.clear();
        actions.run.clear();
        source = std::make_unique<TextSource>(text);
        // Must be set before parseFile, because readLine asks it about each line from the first
        // on.
        source->directive = std::move(directive);
        parser.parseFile(*source);
    }

    std::function<void()> beforeParse;

    const ParserTables& tables_;
    RecordingSink sink;
    SymbolTable symbols;
    TypeTable types;
    ValueStack values;
    Parser parser;
    RecordingActions actions;
    // A member, so the source outlives the call to parse and is replaced by the next one.
    std::unique_ptr<TextSource> source;
};

}  // namespace pelcor::test
