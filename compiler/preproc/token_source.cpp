#include "compiler/preproc/token_source.h"

namespace pelcor {

namespace {

struct Checkpoint : ScanCheckpoint {
    Scanner::State scanner;
    Preprocessor::State preprocessor;
    std::unique_ptr<SourceReader::Checkpoint> reader;
    bool lineEnded = false;
    std::string text;
};

}  // namespace

void PreprocessedTokens::reset() {
    scanner_.reset();
    lineEnded_ = false;
    stopped_ = false;
    text_.clear();
}

int PreprocessedTokens::nextToken() {
    if (stopped_) {
        text_.assign(1, '\x1a');
        return tkEndOfFile;
    }
    // The parser asks for the next line itself; until then the line end repeats.
    if (lineEnded_) {
        text_.assign(1, '\n');
        return tkLineEnd;
    }
    int kind = tkEndOfFile;
    try {
        kind = scanner_.nextToken();
    } catch (const FatalStop&) {
        // A fatal error that nobody was told of (a trial parse reads quietly) ends the input
        // here; read again for real, it is reported.
        stopped_ = true;
    }
    if (kind == tkLineEnd) {
        lineEnded_ = true;
        text_.assign(1, '\n');
    } else if (kind == tkEndOfFile) {
        text_.assign(1, '\x1a');
    } else {
        text_ = scanner_.tokenText();
    }
    return kind;
}

bool PreprocessedTokens::readLine() {
    lineEnded_ = false;
    if (stopped_) return false;
    try {
        return scanner_.nextLine();
    } catch (const FatalStop&) {
        stopped_ = true;
        return false;
    }
}

std::unique_ptr<ScanCheckpoint> PreprocessedTokens::saveState() {
    auto c = std::make_unique<Checkpoint>();
    c->scanner = scanner_.saveState();
    c->preprocessor = preprocessor_.saveState();
    c->reader = reader_.saveState();
    c->lineEnded = lineEnded_;
    c->text = text_;
    return c;
}

void PreprocessedTokens::restoreState(const ScanCheckpoint& checkpoint) {
    const auto& c = static_cast<const Checkpoint&>(checkpoint);
    if (c.reader) reader_.restoreState(*c.reader);
    preprocessor_.restoreState(c.preprocessor);
    scanner_.restoreState(c.scanner);
    lineEnded_ = c.lineEnded;
    text_ = c.text;
    stopped_ = false;
}

}  // namespace pelcor
