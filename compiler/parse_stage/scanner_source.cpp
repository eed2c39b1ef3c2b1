/*
 * Hands tokens from the scanner to a parser that may read ahead on trial and go back. While a
 * checkpoint is live, nextToken keeps each token it reads, along with the messages that reading
 * raised. Restoring moves the cursor back, and the kept tokens are replayed before the scanner is
 * asked for more. A kept token's messages go out when it is replayed with no checkpoint live.
 */
#include "compiler/parse_stage/scanner_source.h"

namespace pelcor {

// Its lifetime marks the extent of a trial: it counts itself in and out of the owner, so nested
// trials simply raise the count. The owner must outlive it, since the destructor writes to the
// owner.
class ScannerTokenSource::Checkpoint : public ScanCheckpoint {
public:
    Checkpoint(ScannerTokenSource& owner, std::size_t position, Entry current, Entry previous)
        : owner_(owner), position(position), current(std::move(current)),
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
    // The file name is fixed now, because the scanner may be in another file by the time the token
    // is replayed.
    owner_.reading_.push_back({number, line, args, owner_.currentFile_ ? owner_.currentFile_() : ""});
}

void ScannerTokenSource::Deferring::reportIn(const std::string& file, int number, std::uint32_t line,
                                             const std::vector<MessageArg>& args) {
    if (owner_.liveCheckpoints_ == 0) {
        owner_.out_.reportIn(file, number, line, args);
        return;
    }
    owner_.reading_.push_back({number, line, args, file});
}

void ScannerTokenSource::deliver(Entry& entry) {
    for (const Message& m : entry.messages) {
        if (m.file.empty()) out_.report(m.number, m.line, m.args);
        else out_.reportIn(m.file, m.number, m.line, m.args);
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
    // Line ends and kind 0 are passed over, so previous_ still holds the token before a line end.
    if (current_.kind != tkLineEnd && current_.kind != 0) previous_ = current_;
    if (cursor_ < kept_.size()) {
        current_ = kept_[cursor_++];
        if (liveCheckpoints_ == 0) {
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
                e.text = e.kind == tkLineEnd ? "\n" : e.kind == tkEndOfFile ? "\x1a" : scanner_->tokenText();
                if (currentFile_) e.file = currentFile_();
            } catch (const FatalStop&) {
                // A fatal error held back by a trial parse: the input ends at it.
                if (liveCheckpoints_ == 0) throw;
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
    // Checkpoints hold indexes into kept_, so it is emptied only when none is live and the cursor
    // has reached its end. With two kept tokens and the cursor restored to 0, the second replay
    // brings the cursor to 2 and clears both.
    if (liveCheckpoints_ == 0 && cursor_ >= kept_.size()) {
        kept_.clear();
        cursor_ = 0;
    }
    return current_.kind;
}

std::unique_ptr<ScanCheckpoint> ScannerTokenSource::saveState() {
    return std::make_unique<Checkpoint>(*this, cursor_, current_, previous_);
}

void ScannerTokenSource::restoreState(const ScanCheckpoint& checkpoint) {
    // The scanner itself is not rewound; the cast needs a checkpoint that came from saveState.
    const auto& c = static_cast<const Checkpoint&>(checkpoint);
    cursor_ = c.position;
    current_ = c.current;
    previous_ = c.previous;
}

}  // namespace pelcor
