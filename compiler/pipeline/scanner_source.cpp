/*
 * Two token streams that let a parser read ahead and go back. The first draws on the scanner:
 * while a checkpoint lives, tokens collect in kept_ with their messages, restoring moves cursor_
 * back, and once no checkpoint is left the replayed tokens release those messages. The second cuts
 * one constant line into tokens up front, resolving "defined" on the way, so going back there is
 * only a change of index.
 */
#include "compiler/pipeline/scanner_source.h"

namespace pelcor {

// Its lifetime is the switch: while at least one exists, messages are held back and tokens kept.
// The destructor writes to the owner, so a checkpoint must not outlive its source.
class ScannerTokenSource::Checkpoint : public ScanCheckpoint {
public:
    Checkpoint(ScannerTokenSource& owner, std::size_t position, Entry current, Entry previous)
        : owner_(owner),
          position(position),
          current(std::move(current)),
          previous(std::move(previous)) {
        ++owner_.liveCheckpoints_;
    }
    ~Checkpoint() override { --owner_.liveCheckpoints_; }

    ScannerTokenSource& owner_;
    std::size_t position;
    Entry current;
    Entry previous;
};

ScannerTokenSource::ScannerTokenSource(Diagnostics& out, std::string fileName)
    : out_(out), deferring_(*this), fileName_(std::move(fileName)) {}

ScannerTokenSource::~ScannerTokenSource() = default;

void ScannerTokenSource::Deferring::report(int number, std::uint32_t line,
                                           const std::vector<MessageArg>& args) {
    // A fatal message of a trial parse is held back too: read quietly, it would be lost. The
    // reading stops there (nextToken), and the message comes when its token is read for real.
    if (owner_.liveCheckpoints_ == 0) {
        owner_.out_.report(number, line, args);
        return;
    }
    owner_.reading_.push_back(
        {number, line, args, owner_.currentFile_ ? owner_.currentFile_() : ""});
}

void ScannerTokenSource::Deferring::reportIn(const std::string& file, int number,
                                             std::uint32_t line,
                                             const std::vector<MessageArg>& args) {
    if (owner_.liveCheckpoints_ == 0) {
        owner_.out_.reportIn(file, number, line, args);
        return;
    }
    owner_.reading_.push_back({number, line, args, file});
}

void ScannerTokenSource::deliver(Entry& entry) {
    for (const Message& m : entry.messages) {
        if (m.file.empty())
            out_.report(m.number, m.line, m.args);
        else
            out_.reportIn(m.file, m.number, m.line, m.args);
    }
    entry.messages.clear();
}

bool ScannerTokenSource::readLine() {
    // After the first line the scanner moves on by itself when it is asked past a line end.
    if (started_) return true;
    started_ = true;
    return scanner_ && scanner_->nextLine();
}

int ScannerTokenSource::nextToken() {
    // Kind 0 is an entry not yet filled, so the first call leaves previous_ alone. Line ends are
    // passed over: after x, a line end and y, the token before y is still x.
    if (current_.kind != tkLineEnd && current_.kind != 0) previous_ = current_;
    if (cursor_ < kept_.size()) {
        current_ = kept_[cursor_++];
        if (liveCheckpoints_ == 0) {
            // Messages are sent from the kept entry, not from the copy; a replay under a live
            // checkpoint leaves them there for the real read.
            deliver(kept_[cursor_ - 1]);
            current_.messages.clear();
        }
    } else {
        Entry e;
        if (scanner_ && !stopped_) {
            reading_.clear();
            try {
                e.kind = scanner_->nextToken();
                e.token = scanner_->token();
                e.text = e.kind == tkLineEnd     ? "\n"
                         : e.kind == tkEndOfFile ? "\x1a"
                                                 : scanner_->tokenText();
                if (currentFile_) e.file = currentFile_();
            } catch (const FatalStop&) {
                // A fatal error held back by a trial parse: the input ends at it.
                if (liveCheckpoints_ == 0) throw;
                // From here on the scanner is not asked again, and reads beyond the kept tokens
                // give end of file. The fatal message stays in this entry until it is replayed
                // with no checkpoint live.
                stopped_ = true;
                e.kind = tkEndOfFile;
                e.text = "\x1a";
            }
            e.messages = std::move(reading_);
            reading_.clear();
        } else {
            e.kind = tkEndOfFile;
            e.text = "\x1a";
        }
        if (liveCheckpoints_ > 0) {
            kept_.push_back(e);
            cursor_ = kept_.size();
        }
        current_ = std::move(e);
    }
    // Checkpoints hold indexes into kept_, so it is emptied only when none is live and its tokens
    // have been handed out again.
    if (liveCheckpoints_ == 0 && cursor_ >= kept_.size()) {
        kept_.clear();
        cursor_ = 0;
    }
    return current_.kind;
}

std::unique_ptr<ScanCheckpoint> ScannerTokenSource::saveState() {
    return std::make_unique<Checkpoint>(*this, cursor_, current_, previous_);
}

// The cast is unchecked: the checkpoint must come from this class's saveState(). Saved at position
// 0, three tokens read bring cursor_ to 3; restoring sets it to 0 and the next three calls return
// the same tokens. Messages stay held until the checkpoint is destroyed as well.
void ScannerTokenSource::restoreState(const ScanCheckpoint& checkpoint) {
    const auto& c = static_cast<const Checkpoint&>(checkpoint);
    cursor_ = c.position;
    current_ = c.current;
    previous_ = c.previous;
}

namespace {

class LinePosition : public ScanCheckpoint {
public:
    LinePosition(std::size_t next, std::size_t current) : next(next), current(current) {}
    std::size_t next;
    std::size_t current;
};

// Counts the errors among the messages it passes on.
class ErrorCounting : public Diagnostics {
public:
    ErrorCounting(Diagnostics& inner, int& errors) : inner_(inner), errors_(errors) {}
    void report(int number, std::uint32_t line, const std::vector<MessageArg>& args) override {
        // Numbers 750 to 999 pass uncounted; 516 or 1000 adds one.
        if (number < 750 || number >= 1000) ++errors_;
        inner_.report(number, line, args);
    }

private:
    Diagnostics& inner_;
    int& errors_;
};

}  // namespace

ConstantLineTokens::ConstantLineTokens(const std::string& text, std::uint32_t line,
                                       std::string fileName, Diagnostics& diagnostics,
                                       const std::function<bool(const std::string&)>& isDefined)
    : line_(line), fileName_(std::move(fileName)) {
    ErrorCounting counting(diagnostics, errors_);
    Scanner scanner(counting, nullptr);
    scanner.setLine(text, line);
    std::vector<Lexeme> raw;
    for (;;) {
        const int kind = scanner.nextToken();
        raw.push_back({kind, kind == tkLineEnd     ? "\n"
                             : kind == tkEndOfFile ? "\x1a"
                                                   : scanner.tokenText()});
        if (kind == tkLineEnd || kind == tkEndOfFile) break;
    }
    // Either way the line now closes with a line end, the token that nextToken() later rests on.
    if (raw.back().kind == tkEndOfFile) raw.back() = {tkLineEnd, "\n"};
    if (tooDeep(raw)) {
        counting.report(510, line, {});
        tokens_.push_back({tkConstant, "0"});
        tokens_.push_back({tkLineEnd, "\n"});
        return;
    }
    auto is = [&](std::size_t i, const char* text) {
        return i < raw.size() && raw[i].kind == tkPunctuation && raw[i].text == text;
    };
    // For defined(X), i is 0 and j reaches 2; one constant is added and i moves to 3, the closing
    // parenthesis, so the loop resumes after it.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].kind != tkIdentifier || raw[i].text != "defined") {
            tokens_.push_back(raw[i]);
            continue;
        }
        std::size_t j = i + 1;
        const bool parenthesised = is(j, "(");
        if (parenthesised) ++j;
        if (j >= raw.size() || raw[j].kind != tkIdentifier) {
            counting.report(is(j, ")") ? 517 : 516, line, {});
            tokens_.push_back({tkConstant, "0"});
            // A closing parenthesis is consumed with the fault; any other token is left for the
            // next round, so the final line end is never swallowed.
            i = is(j, ")") ? j : j - 1;
            continue;
        }
        const std::string& name = raw[j].text;
        if (parenthesised && !is(j + 1, ")")) {
            counting.report(517, line, {});
            tokens_.push_back({tkConstant, "0"});
            i = j;
            continue;
        }
        tokens_.push_back({tkConstant, isDefined(name) ? "1" : "0"});
        i = parenthesised ? j + 1 : j;
    }
}

bool ConstantLineTokens::tooDeep(const std::vector<Lexeme>& raw) {
    // Parentheses, conditionals and runs of prefix operators, as deep as the line nests them.
    int parentheses = 0, conditionals = 0, prefixes = 0;
    // Tells a prefix from a binary sign: in a - -b only the second sign counts. The three counts
    // are added because they nest in one another: -(-(x reaches 4 before x sets the prefixes back
    // to 0.
    bool operandBefore = false;
    for (const Lexeme& p : raw) {
        const bool sign = p.kind == tkOperator &&
                          (p.text == "-" || p.text == "+" || p.text == "~" || p.text == "!");
        if (p.kind == tkPunctuation && p.text == "(")
            ++parentheses;
        else if (p.kind == tkPunctuation && p.text == ")")
            --parentheses;
        else if (p.kind == tkPunctuation && p.text == "?")
            ++conditionals;
        else if (p.kind == tkOperator && p.text == ":")
            --conditionals;
        if (sign && !operandBefore)
            ++prefixes;
        else if (p.kind == tkIdentifier || p.kind == tkConstant || p.kind == tkString)
            prefixes = 0;
        operandBefore = p.kind == tkIdentifier || p.kind == tkConstant || p.kind == tkString ||
                        (p.kind == tkPunctuation && p.text == ")");
        if (parentheses + conditionals + prefixes >= maxNesting) return true;
    }
    return false;
}

// Stops at the last token: with three tokens the calls give indexes 0, 1, 2, 2. The constructor
// stores at least a line end, so the index is valid.
int ConstantLineTokens::nextToken() {
    current_ = next_;
    if (next_ + 1 < tokens_.size()) ++next_;
    return tokens_[current_].kind;
}

std::unique_ptr<ScanCheckpoint> ConstantLineTokens::saveState() {
    // The tokens do not change after construction, so these two indexes are the whole state.
    return std::make_unique<LinePosition>(next_, current_);
}

void ConstantLineTokens::restoreState(const ScanCheckpoint& checkpoint) {
    const auto& p = static_cast<const LinePosition&>(checkpoint);
    next_ = p.next;
    current_ = p.current;
}

}  // namespace pelcor
