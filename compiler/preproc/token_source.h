#pragma once
// The parser's view of the front end: tokens of the preprocessed lines, one line at a time, and
// checkpoints for its trial parses that cover the scanner, the preprocessor and the reader.
#include "compiler/parser/parser.h"
#include "compiler/preproc/preprocessor.h"
#include "compiler/preproc/scanner.h"

#include <memory>
#include <string>

namespace pelcor {

class PreprocessedTokens : public TokenSource {
public:
    PreprocessedTokens(Scanner& scanner, Preprocessor& preprocessor, SourceReader& reader)
        : scanner_(scanner), preprocessor_(preprocessor), reader_(reader) {}

    // Back to the state of a new source: nothing read yet.
    void reset();

    int nextToken() override;
    std::string_view tokenText() const override { return text_; }
    bool readLine() override;
    std::uint32_t lineNumber() const override { return scanner_.lineNumber(); }
    std::string fileName() const override { return reader_.currentFileName(); }
    std::unique_ptr<ScanCheckpoint> saveState() override;
    void restoreState(const ScanCheckpoint& checkpoint) override;

private:
    Scanner& scanner_;
    Preprocessor& preprocessor_;
    SourceReader& reader_;
    bool lineEnded_ = false;
    bool stopped_ = false;
    std::string text_;
};

}  // namespace pelcor
