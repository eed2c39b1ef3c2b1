// Feeds the parser from the compiler's token scanner. The trial parses of an error recovery read
// ahead through the source; the tokens they read are kept, with the messages that reading them
// produced, so that the parse can go back to the erroneous token and read them once more. The
// messages reach the compiler's diagnostics when their token is read for real.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/parser/parser.h"
#include "compiler/preproc/preproc_host.h"
#include "compiler/preproc/scanner.h"

namespace pelcor {

class ScannerTokenSource : public TokenSource {
public:
    // `out` receives every message of the scanner and the preprocessor in source order.
    ScannerTokenSource(Diagnostics& out, std::string fileName);
    ~ScannerTokenSource() override;

    // Give these diagnostics to the scanner and the preprocessor that feed this source.
    Diagnostics& readerDiagnostics() { return deferring_; }
    void attach(Scanner& scanner) { scanner_ = &scanner; }
    // Names the file of the line the scanner reads from, asked as each token is read (the
    // include files); without it every token belongs to the file given at construction.
    void followFiles(std::function<std::string()> currentFile) {
        currentFile_ = std::move(currentFile);
    }

    int nextToken() override;
    std::string_view tokenText() const override { return current_.text; }
    bool readLine() override;
    std::uint32_t lineNumber() const override { return current_.token.line; }
    // The file of the current token.
    std::string fileName() const override {
        return current_.file.empty() ? fileName_ : current_.file;
    }
    std::unique_ptr<ScanCheckpoint> saveState() override;
    void restoreState(const ScanCheckpoint& checkpoint) override;

    // The scanner's data of the current token, and of the token before it that was not a line
    // end (the one an action of the reduction it ended reads: a constant, a literal).
    const Token& token() const { return current_.token; }
    const Token& previousToken() const { return previous_.token; }
    const std::string& previousText() const { return previous_.text; }

private:
    struct Message {
        int number;
        std::uint32_t line;
        std::vector<MessageArg> args;
        std::string file;  // where it arose, when the files are followed
    };
    struct Entry {
        int kind = 0;
        Token token;
        std::string text;
        std::string file;
        std::vector<Message> messages;
    };
    class Deferring : public Diagnostics {
    public:
        explicit Deferring(ScannerTokenSource& owner) : owner_(owner) {}
        void report(int number, std::uint32_t line, const std::vector<MessageArg>& args) override;
        void reportIn(const std::string& file, int number, std::uint32_t line,
                      const std::vector<MessageArg>& args) override;

    private:
        ScannerTokenSource& owner_;
    };
    class Checkpoint;
    friend class Checkpoint;

    void deliver(Entry& entry);

    Diagnostics& out_;
    Deferring deferring_;
    std::string fileName_;
    Scanner* scanner_ = nullptr;
    std::function<std::string()> currentFile_;
    bool started_ = false;
    bool stopped_ = false;  // a fatal error was met while reading ahead
    int liveCheckpoints_ = 0;
    std::vector<Entry> kept_;       // tokens read while a checkpoint was live
    std::size_t cursor_ = 0;        // next kept token to hand out again
    std::vector<Message> reading_;  // messages of the token being read
    Entry current_;
    Entry previous_;
};

// The tokens of one preprocessor constant line (#if, #elif, #pragma WARN) for
// Parser::parseConstantLine. "defined" with its operand, in parentheses or not, becomes the
// constant 1 or 0; its faults are 516 and 517.
class ConstantLineTokens : public TokenSource {
public:
    ConstantLineTokens(const std::string& text, std::uint32_t line, std::string fileName,
                       Diagnostics& diagnostics,
                       const std::function<bool(const std::string&)>& isDefined);

    int nextToken() override;
    std::string_view tokenText() const override {
        return current_ < tokens_.size() ? std::string_view(tokens_[current_].text)
                                         : std::string_view();
    }
    bool readLine() override { return true; }
    std::uint32_t lineNumber() const override { return line_; }
    std::string fileName() const override { return fileName_; }
    std::unique_ptr<ScanCheckpoint> saveState() override;
    void restoreState(const ScanCheckpoint& checkpoint) override;
    // Errors met while the line was cut into tokens.
    int errors() const { return errors_; }

private:
    struct Lexeme {
        int kind;
        std::string text;
    };
    // A line nested this deep is refused (510) before the parser's stack could overflow.
    static constexpr int maxNesting = 256;
    static bool tooDeep(const std::vector<Lexeme>& raw);
    std::vector<Lexeme> tokens_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;
    std::uint32_t line_;
    std::string fileName_;
    int errors_ = 0;
};

}  // namespace pelcor
