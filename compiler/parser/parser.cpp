/*
 * Runs an LR automaton over table slices, with one terminal of lookahead in next_. parseFile tries
 * tryShift, then tryReduce, then recoverFromError; a reduction changes the state stack at once,
 * but its action waits in queue_ until the next shift, so an error can still undo it. Terminals
 * come from readTerminal, which serves presets_ before the scanner and passes names and keywords
 * through tokenHook. parseConstantLine runs the same automaton in the middle of another parse by
 * saving and restoring its state. resetParser has to run before the first parseFile.
 */
#include "compiler/parser/parser.h"

#include <cctype>
#include <cstring>

namespace pelcor {

namespace {

// Longest token text put into a message.
constexpr std::size_t maxMessageText = 254;

std::string boundedText(std::string_view text) {
    // Character 26 is Ctrl-Z, the old end-of-file mark, so it is shown like an empty text.
    if (text.empty() || text[0] == 26) return "<eof>";
    return std::string(text.substr(0, maxMessageText));
}

// The test for '\0' is needed because strchr also finds the terminator of `set`, which would make
// a NUL character match.
bool startsWithOneOf(std::string_view text, const char* set) {
    return !text.empty() && text[0] != '\0' && std::strchr(set, text[0]) != nullptr;
}

}  // namespace

Parser::Parser(const ParserTables& tables, SymbolTable& symbols, ValueStack& values,
               DiagnosticSink& sink, GrammarActions* actions)
    : tables_(tables), symbols_(symbols), values_(values), sink_(sink), actions_(actions) {
    queue_.reserve(queueSize);
}

void Parser::resetParser() {
    state_ = 0;
    next_ = 0;
    rule_ = 0;
    stack_.fill(0);
    depth_ = 0;
    queue_.clear();
    setActionsEnabled(true);
    stopped_ = false;
    pending_.clear();
    hasPending_ = false;
    gate_ = nullptr;
    tags_ = TagTrack();
    setRecoveryLine(0, 0);
    echoed_ = false;
    tokenText_.clear();
    lastShiftText_.clear();
    presets_.clear();
    constantLine_ = false;
    fedEndOfLine_ = false;
    // The keywords go in before enterScope, so they lie outside the scope that the file's own
    // names are declared in.
    enterTerminals();
    symbols_.enterScope();
    pushDeclaration(values_);
}

// Only terminals that are words or operators of the language become keyword symbols; the
// class names ("identifier", "EOF", ...) stay free for the program's own names.
void Parser::enterTerminals() {
    for (int t = term::firstKeyword; t < tables_.terminalCount; ++t) {
        // A null result leaves that terminal without a keyword symbol. The number is kept in 8
        // bits, so terminal numbers have to stay below 256.
        if (Symbol* s = symbols_.insertSymbol(tables_.terminalNames[t], symkind::terminal)) {
            symbols_.setSymbolLevel(s, 0);
            s->terminal = static_cast<std::uint8_t>(t);
        }
    }
}

// The sink keeps its own view of this flag and of the recovery line. Change either through its
// setter, or the two get out of step.
void Parser::setActionsEnabled(bool on) {
    actionsEnabled_ = on;
    sink_.parserState(actionsEnabled_, recoveryLine_);
}

void Parser::setRecoveryLine(std::uint32_t line, int count) {
    recoveryLine_ = line;
    recoveriesOnLine_ = count;
    sink_.parserState(actionsEnabled_, recoveryLine_);
}

std::string Parser::takePendingName() {
    // A moved-from string has an unspecified value, hence the explicit clear.
    std::string name = std::move(pending_);
    pending_.clear();
    hasPending_ = false;
    return name;
}

void Parser::freePendingName() {
    pending_.clear();
    hasPending_ = false;
}

// The base type test comes first, so terminals 9 to 17 share one wording. A caller that wants the
// exact word reads terminalNames itself.
std::string Parser::messageName(int terminal) const {
    if (terminal >= term::firstBaseType && terminal <= term::lastBaseType) return "type specifier";
    if (terminal < 0 || terminal >= tables_.terminalCount) return "?";
    return tables_.terminalNames[terminal];
}

void Parser::echoOnce() {
    if (!source_) return;
    std::uint32_t line = source_->lineNumber();
    if (echoed_ && echoedLine_ == line) return;
    echoed_ = true;
    echoedLine_ = line;
    source_->echoSourceLine();
}

void Parser::message(int number, std::string_view arg1, std::string_view arg2) {
    // Trial parses run with the actions disabled, so their errors stay silent here.
    if (!actionsEnabled_) return;
    echoOnce();
    sink_.report(number, arg1, arg2);
}

void Parser::reportAtToken(int number, std::string_view tokenText) {
    message(number, boundedText(tokenText));
}

// stopped_ is set even when the message is suppressed; trialParse relies on that to end a trial
// and then clears the flag itself.
void Parser::internalStop(int number, std::string_view arg) {
    message(number, arg);
    stopped_ = true;
}

// Asked before `terminal` is noted. For "struct S x" the call at x finds previous = identifier and
// beforePrevious = struct, so the specifier is over; for "struct S {" the brace still belongs to
// it.
bool Parser::tagSpecifierEnded(int terminal) const {
    if (tags_.closedBody) return true;
    const int p = tags_.previous, b = tags_.beforePrevious;
    return terminal != term::openBrace && (p == term::identifier || p == term::typeName) &&
           (b == term::structKeyword || b == term::unionKeyword || b == term::enumKeyword);
}

void Parser::noteTerminal(int terminal) {
    if (terminal == term::endOfLine) return;  // a specifier may go on on the next line
    tags_.closedBody = false;
    if (terminal == term::openBrace) {
        const int p = tags_.previous, b = tags_.beforePrevious;
        auto tagWord = [](int t) {
            return t == term::structKeyword || t == term::unionKeyword || t == term::enumKeyword;
        };
        // One entry per open brace: true for "struct {" or "struct S {", false for a block. The
        // matching close brace pops it, so only the end of a tag body sets closedBody.
        tags_.braces.push_back(tagWord(p) ||
                               ((p == term::identifier || p == term::typeName) && tagWord(b)));
    } else if (terminal == term::closeBrace && !tags_.braces.empty()) {
        tags_.closedBody = tags_.braces.back();
        tags_.braces.pop_back();
    }
    tags_.beforePrevious = tags_.previous;
    tags_.previous = terminal;
}

// Turns a scanner class into a terminal. With T a typedef name, "T T" gives typeName and then
// identifier, because the first T sets gate_ and a set gate makes the next typedef name a plain
// identifier.
int Parser::tokenHook(int tokenClass, std::string_view text) {
    Symbol* s = symbols_.lookupSymbol(text, symkind::terminal);
    const int keyword = s && s->kind == symkind::terminal ? s->terminal : -1;
    // A struct, union or enum specifier is a whole type specifier, as a base type keyword is:
    // a typedef name after it is the declarator (a member or an inner-scope name).
    if (tagSpecifierEnded(keyword)) gate_ = &gateMarker_;
    if (keyword >= 0) {
        int t = keyword;
        if (t >= term::firstBaseType && t <= term::lastBaseType) gate_ = &gateMarker_;
        // An array size is an expression of its own: a typedef name in it is a type (a cast or
        // sizeof), whatever the declaration around it read.
        if (t == term::openBracket) gate_ = nullptr;
        return t;
    }
    if (tokenClass != term::identifier) return tokenClass;
    if (s && (s->storage & storage::typedefName) && !gate_) {
        gate_ = s;
        // A trial parse must leave the pending name alone, since recoverFromError does not restore
        // it. The gate may change because each trial resets it.
        if (actionsEnabled_) {
            pending_ = text;
            hasPending_ = true;
        }
        return term::typeName;
    }
    if (actionsEnabled_) {
        // Two names can arrive before an action takes the first. The older one then moves to the
        // top value: with "a" pending, reading "b" stores "a" there and leaves "b" pending.
        if (hasPending_) {
            SemValue& top = values_.topValue();
            top.name = takePendingName();
            top.hasName = true;
        }
        pending_ = text;
        hasPending_ = true;
    }
    return term::identifier;
}

int Parser::readTerminal() {
    // A preset skips tokenHook and noteTerminal. It therefore leaves the pending name, gate and
    // tag track unchanged, and whoever inserts an identifier has to set the pending name.
    if (!presets_.empty()) {
        Preset p = std::move(presets_.front());
        presets_.erase(presets_.begin());
        tokenText_ = std::move(p.text);
        return p.terminal;
    }
    // After its one line end, a constant line yields end of file on each further read without
    // touching the scanner.
    if (constantLine_ && fedEndOfLine_) {
        tokenText_.clear();
        return term::endOfFile;
    }
    for (;;) {
        int cls = source_->nextToken();
        tokenText_ = source_->tokenText();
        // Classes outside -8 to 8 count as errors, which keeps the table index below in range. An
        // error token is reported and skipped, while a negative class is reported and then used as
        // its positive one, so -5 is parsed as a number.
        if (cls > term::endOfFile || cls < -term::endOfFile) cls = term::error;
        if (cls == term::error) {
            reportAtToken(msg::misplacedIgnored, tokenText_);
            continue;
        }
        if (cls < 0) {
            reportAtToken(msg::syntaxError, tokenText_);
            cls = -cls;
        }
        if (constantLine_) {
            if (cls == term::endOfLine) fedEndOfLine_ = true;
            // Returned ahead of the hook, which would otherwise make "defined" an identifier and a
            // pending name.
            if (cls == term::identifier && tokenText_ == "defined") return term::number;
        }
        if (cls < tables_.hookClassCount && tables_.hookPerClass[cls] == 0)
            cls = tokenHook(cls, tokenText_);
        noteTerminal(cls);
        return cls;
    }
}

// Hides line ends from a file parse by reading on to the next line. Trials pass false, because a
// trial that crosses a line must not clear the recovery count that limits repairs.
int Parser::readFileTerminal(bool resetCounters) {
    for (;;) {
        int t = readTerminal();
        if (constantLine_ || t != term::endOfLine) return t;
        if (!source_->readLine()) {
            tokenText_.clear();
            return term::endOfFile;
        }
        if (resetCounters) setRecoveryLine(0, 0);
    }
}

// Looks for next_ among the targets in the state's slice of shiftTargets, where a state's
// accessing symbol is the terminal that leads to it. The result is also true on a stack overflow,
// so callers have to check stopped_ after a shift.
bool Parser::tryShift() {
    int target = -1;
    for (int i = tables_.shiftIndex[state_]; i < tables_.shiftIndex[state_ + 1]; ++i) {
        int s = tables_.shiftTargets[i];
        if (tables_.accessingSymbol[s] == next_) {
            target = s;
            break;
        }
    }
    if (target < 0) return false;
    if (actionsEnabled_ && actions_) {
        // The actions run in the order of their reductions and before the shift. tokenText_ is
        // then the token after the reduction, where a returned message number is reported, and
        // lastShiftText_ is still the one before it. A negative action means the rule has none.
        for (const Queued& q : queue_) {
            int action = tables_.ruleAction[q.rule];
            if (action < 0) continue;
            if (int number = actions_->runAction(action, tables_.ruleArgument[q.rule]))
                reportAtToken(number, tokenText_);
        }
    }
    queue_.clear();
    lastShiftText_ = tokenText_;
    if (depth_ >= stateStackSize) {
        internalStop(msg::stackFlow, "over");
        return true;
    }
    stack_[depth_++] = static_cast<std::uint16_t>(state_);
    state_ = target;
    return true;
}

int Parser::gotoState(int from, int nonterminal) {
    // Bounded by the state's own entries: a missing entry is a fault of the tables.
    for (int i = tables_.gotoIndex[from]; i < tables_.gotoIndex[from + 1]; ++i) {
        int s = tables_.gotoTargets[i];
        // Nonterminals are stored negated in accessingSymbol, which keeps them apart from
        // terminals.
        if (tables_.accessingSymbol[s] == -nonterminal) return s;
    }
    return -1;
}

// On false the caller has to look further: stopped_ means an overflow or table fault, rule_ == 0
// the accept, and a negative rule_ a syntax error.
bool Parser::tryReduce() {
    int rule = tables_.defaultRule[state_];
    for (int i = tables_.lookaheadIndex[state_]; i < tables_.lookaheadIndex[state_ + 1]; ++i) {
        if (tables_.lookaheads[i].terminal == next_) {
            rule = tables_.lookaheads[i].rule;
            break;
        }
    }
    rule_ = rule;
    if (rule <= 0) return false;
    if (depth_ >= stateStackSize || static_cast<int>(queue_.size()) >= queueSize) {
        internalStop(msg::stackFlow, "over");
        return false;
    }
    // The slot at depth_ is about to be overwritten, so its old word is kept for recoverFromError
    // to put back.
    queue_.push_back({stack_[depth_], static_cast<std::uint16_t>(rule)});
    // Pushing the current state first makes all lengths work alike. At depth 5, a rule of length 2
    // goes to 6, drops to 4 and takes its goto from stack_[3]; an empty rule stays at 6 and takes
    // it from the state just pushed.
    stack_[depth_++] = static_cast<std::uint16_t>(state_);
    int length = tables_.ruleLength[rule];
    // At least one state has to remain below the popped ones, as the goto reads stack_[depth_ -
    // 1].
    if (length >= depth_) {
        internalStop(msg::internalError, "goto");
        return false;
    }
    depth_ -= length;
    int target = gotoState(stack_[depth_ - 1], tables_.ruleLeft[rule]);
    if (target < 0) {
        internalStop(msg::internalError, "goto");
        return false;
    }
    state_ = target;
    return true;
}

void Parser::parseFile(TokenSource& source) {
    source_ = &source;
    constantLine_ = false;
    accepted_ = false;
    if (!source.readLine() || sink_.fatalSeen()) return;
    next_ = readFileTerminal(true);
    nextLine_ = shiftedLine_ = source.lineNumber();
    while (!stopped_) {
        if (tryShift()) {
            if (stopped_ || sink_.fatalSeen()) break;
            shiftedLine_ = nextLine_;
            next_ = readFileTerminal(true);
            nextLine_ = source.lineNumber();
            continue;
        }
        if (tryReduce()) continue;
        if (stopped_) break;
        if (rule_ == 0) {
            accepted_ = true;
            break;
        }
        if (!recoverFromError()) break;
    }
}

bool Parser::parseConstantLine(TokenSource& line, std::int32_t& result) {
    // The initialiser below fills these members by position, so a new one has to be added at the
    // same place in both lists.
    struct Saved {
        int state, next, rule, depth, valueTop;
        std::array<std::uint16_t, stateStackSize> stack;
        std::vector<Queued> queue;
        std::string pending;
        bool hasPending, actionsEnabled, stopped, constantLine, fedEndOfLine;
        Symbol* gate;
        TagTrack tags;
        std::uint32_t recoveryLine;
        int recoveries;
        std::string tokenText, lastShiftText;
        std::vector<Preset> presets;
        TokenSource* source;
    } saved{
        state_,         next_,    rule_,       depth_,          values_.topIndex(), stack_,
        queue_,         pending_, hasPending_, actionsEnabled_, stopped_,           constantLine_,
        fedEndOfLine_,  gate_,    tags_,       recoveryLine_,   recoveriesOnLine_,  tokenText_,
        lastShiftText_, presets_, source_};
    if (actions_) actions_->saveForConstantLine();

    source_ = &line;
    constantLine_ = true;
    fedEndOfLine_ = false;
    setActionsEnabled(true);
    stopped_ = false;
    state_ = 0;
    depth_ = 0;
    queue_.clear();
    presets_.clear();
    setRecoveryLine(0, 0);
    const int errorsBefore = sink_.errorCount();
    bool accepted = false;
    // The line is led in by a line end, which readFileTerminal withholds from a file parse, so
    // state 0 can tell a constant expression from a file.
    next_ = term::endOfLine;
    tokenText_.clear();
    if (tryShift() && !stopped_) {
        next_ = readTerminal();
        while (!stopped_ && !sink_.fatalSeen() && sink_.errorCount() == errorsBefore) {
            if (tryShift()) {
                if (!stopped_) next_ = readTerminal();
                continue;
            }
            if (tryReduce()) continue;
            if (stopped_) break;
            if (rule_ == 0) {
                accepted = true;
                break;
            }
            // Called for its report; the repaired input is not parsed any further.
            recoverFromError();
            break;
        }
    }
    bool failed = !accepted || stopped_ || sink_.errorCount() != errorsBefore;
    // The value has to be read before the value stack's old top is put back below.
    result = failed || values_.topIndex() < 0 ? 0 : values_.topValue().constant;

    if (actions_) actions_->restoreAfterConstantLine();
    values_.setTopIndex(saved.valueTop);
    state_ = saved.state;
    next_ = saved.next;
    rule_ = saved.rule;
    depth_ = saved.depth;
    stack_ = saved.stack;
    queue_ = std::move(saved.queue);
    pending_ = std::move(saved.pending);
    hasPending_ = saved.hasPending;
    setActionsEnabled(saved.actionsEnabled);
    stopped_ = saved.stopped;
    constantLine_ = saved.constantLine;
    fedEndOfLine_ = saved.fedEndOfLine;
    gate_ = saved.gate;
    tags_ = std::move(saved.tags);
    setRecoveryLine(saved.recoveryLine, saved.recoveries);
    tokenText_ = std::move(saved.tokenText);
    lastShiftText_ = std::move(saved.lastShiftText);
    presets_ = std::move(saved.presets);
    source_ = saved.source;
    return failed;
}

// Scores a repair by the terminals shifted, up to maxTrialShifts, plus one on reaching the accept.
// Actions must be off, since shifts would otherwise run them. The parser is left in the trial's
// state for the caller to restore.
int Parser::trialParse(const Snapshot& from, const ScanCheckpoint& scan,
                       std::vector<Preset> presets, bool& accepted) {
    stack_ = from.stack;
    depth_ = from.depth;
    state_ = from.state;
    queue_.clear();
    stopped_ = false;
    source_->restoreState(scan);
    presets_ = std::move(presets);
    next_ = readFileTerminal(false);
    int shifts = 0;
    accepted = false;
    for (;;) {
        if (tryShift()) {
            if (stopped_ || ++shifts >= maxTrialShifts) break;
            next_ = readFileTerminal(false);
            continue;
        }
        if (tryReduce()) continue;
        if (!stopped_ && rule_ == 0) accepted = true;
        break;
    }
    stopped_ = false;
    return shifts + (accepted ? 1 : 0);
}

// True means the parse can go on with next_, false that it has to end.
bool Parser::recoverFromError() {
    const std::uint32_t line = source_->lineNumber();
    const int earlierOnLine = line == recoveryLine_ ? recoveriesOnLine_ : 0;
    if (earlierOnLine >= maxRecoveriesPerLine) {
        // Guessing on at the end of the file would end the parse without a word about the
        // construct left open.
        if (next_ == term::endOfFile) internalStop(msg::unexpectedEof, source_->fileName());
        return false;
    }

    // Undo the reductions made since the last shift; every state met on the way tells which
    // terminals could have come next.
    std::vector<bool> acceptable(tables_.terminalCount, false);
    auto noteAcceptable = [&](int s) {
        for (int i = tables_.shiftIndex[s]; i < tables_.shiftIndex[s + 1]; ++i)
            acceptable[tables_.accessingSymbol[tables_.shiftTargets[i]]] = true;
        for (int i = tables_.lookaheadIndex[s]; i < tables_.lookaheadIndex[s + 1]; ++i)
            acceptable[tables_.lookaheads[i].terminal] = true;
    };
    noteAcceptable(state_);
    for (auto q = queue_.rbegin(); q != queue_.rend(); ++q) {
        // Reverses tryReduce, newest reduction first. A rule of length 2 that left depth 4 was
        // made at depth 4 + 2 - 1 = 5, where the state pushed then still stands.
        int pos = depth_ + tables_.ruleLength[q->rule] - 1;
        state_ = stack_[pos];
        stack_[pos] = q->savedWord;
        depth_ = pos;
        noteAcceptable(state_);
    }
    queue_.clear();

    const Snapshot snapshot{stack_, depth_, state_};
    std::unique_ptr<ScanCheckpoint> scan = source_->saveState();
    const std::vector<Preset> laterPresets = presets_;
    const bool savedFedEndOfLine = fedEndOfLine_;
    Symbol* const savedGate = gate_;
    const TagTrack savedTags = tags_;
    const int erroneous = next_;
    const std::string erroneousText = tokenText_;
    const std::string savedLastShift = lastShiftText_;
    const bool atEnd = erroneous == term::endOfFile;

    // Presets left over from an earlier repair come before the scanner's text, so each trial reads
    // them after its own.
    auto withLater = [&](std::vector<Preset> first) {
        first.insert(first.end(), laterPresets.begin(), laterPresets.end());
        return first;
    };
    auto runTrial = [&](std::vector<Preset> presets, bool& accepted) {
        fedEndOfLine_ = savedFedEndOfLine;
        gate_ = savedGate;
        tags_ = savedTags;
        return trialParse(snapshot, *scan, withLater(std::move(presets)), accepted);
    };

    setActionsEnabled(false);
    bool lastAccepted = false;
    // The best of the trials that begin with one acceptable terminal: the highest score, the
    // lower terminal on equal scores, and at once the first that reaches the accept.
    struct Best {
        int score = 0;
        int terminal = -1;
        bool accepted = false;
    };
    auto bestOf = [&](bool keepErroneous) {
        Best best;
        for (int t = 0; t < tables_.terminalCount; ++t) {
            if (!acceptable[t]) continue;
            std::vector<Preset> presets{{t, messageName(t)}};
            // With the erroneous terminal kept behind t the trial is an insertion, without it a
            // replacement.
            if (keepErroneous) presets.push_back({erroneous, erroneousText});
            bool accepted = false;
            int score = runTrial(std::move(presets), accepted);
            lastAccepted = accepted;
            if (accepted) return Best{score, t, true};
            if (score > best.score) best = Best{score, t, false};
        }
        return best;
    };
    const Best insertion = bestOf(true);
    const int insertScore = insertion.score, insertTerm = insertion.terminal;
    const bool insertAccepted = insertion.accepted;
    int replaceScore = -1, replaceTerm = -1, deleteScore = -1;
    bool replaceAccepted = false, deleteAccepted = false;
    if (!atEnd) {
        const Best replacement = bestOf(false);
        replaceScore = replacement.score;
        replaceTerm = replacement.terminal;
        replaceAccepted = replacement.accepted;
        // The extra 1 evens the scales, as a replacement also scores its new terminal. If three
        // following terminals shift, both get 4.
        deleteScore = 1 + runTrial({}, deleteAccepted);
        lastAccepted = deleteAccepted;
    }

    setActionsEnabled(true);
    stack_ = snapshot.stack;
    depth_ = snapshot.depth;
    state_ = snapshot.state;
    queue_.clear();
    source_->restoreState(*scan);
    scan.reset();  // what is read from here on is read for real
    presets_ = laterPresets;
    fedEndOfLine_ = savedFedEndOfLine;
    gate_ = savedGate;
    tags_ = savedTags;
    next_ = erroneous;
    tokenText_ = erroneousText;
    lastShiftText_ = savedLastShift;

    if (atEnd && insertScore < 1) {
        internalStop(msg::unexpectedEof, source_->fileName());
        return false;
    }

    int ins = insertScore, rep = replaceScore, del = deleteScore;
    // A repair that reaches the accept rules out the others, with deletion ahead of replacement
    // and replacement ahead of insertion.
    if (deleteAccepted) {
        ins = rep = -1;
    } else if (replaceAccepted) {
        ins = del = -1;
    } else if (insertAccepted) {
        rep = del = -1;
    }
    if (lastAccepted && del == rep && del > ins) ins = rep = -1;
    if (ins != 0 && insertTerm == term::identifier && rep <= ins) rep = -1;
    const std::string insertName = insertTerm >= 0 ? tables_.terminalNames[insertTerm] : "";
    const std::string replaceName = replaceTerm >= 0 ? tables_.terminalNames[replaceTerm] : "";
    if (startsWithOneOf(insertName, "<")) ins = -1;
    // In the first two recoveries on a line, brackets are neither replaced nor used as
    // replacements, since that would change the nesting.
    if (earlierOnLine < 2 &&
        (startsWithOneOf(replaceName, "<{([])}>") || startsWithOneOf(erroneousText, "<{([])}>")))
        rep = -1;
    // On a tie with deletion, inserting punctuation wins; any other insertion loses to deletion
    // further down.
    if (ins == del && !insertName.empty() &&
        std::ispunct(static_cast<unsigned char>(insertName[0])))
        del = -1;
    // If both repairs chose the same terminal, insertion wins because it keeps the erroneous
    // token; otherwise replacement does. With all three at 4, ";" to insert and another terminal
    // as the replacement, deletion falls first, then insertion, and replacement is left.
    if (ins == rep) {
        if (insertTerm == replaceTerm)
            rep = -1;
        else
            ins = -1;
    }
    if (ins == del) ins = -1;
    if (rep == del) del = -1;
    // Terminal -1 means that no trial of that kind shifted anything.
    if (insertTerm < 0) ins = -1;
    if (replaceTerm < 0) rep = -1;

    setRecoveryLine(line, earlierOnLine + 1);

    // Nothing was changed, so the same error comes up again until maxRecoveriesPerLine ends it.
    if (ins < 0 && rep < 0 && del < 0) return true;
    if (ins >= rep && ins >= del) {
        message(msg::expectedAssumed, messageName(insertTerm));
        // The erroneous terminal is read again right after the inserted one, ahead of older
        // presets.
        presets_.insert(presets_.begin(), Preset{erroneous, erroneousText});
        next_ = insertTerm;
        tokenText_ = insertName;
        if (insertTerm == term::identifier) {
            // The inserted identifier does not pass through tokenHook, so a made-up name is set
            // here for the actions to take.
            pending_ = "identifier";
            hasPending_ = true;
        }
    } else if (rep >= del) {
        std::string old =
            erroneous == term::identifier ? boundedText(erroneousText) : messageName(erroneous);
        // messageName would say only "type specifier" here, so the word itself is taken from the
        // table.
        if (erroneous >= term::firstBaseType && erroneous <= term::lastBaseType)
            old = tables_.terminalNames[erroneous];
        message(msg::replacing, old, messageName(replaceTerm));
        next_ = replaceTerm;
        tokenText_ = replaceName;
        if (replaceTerm == term::identifier) {
            pending_ = "identifier";
            hasPending_ = true;
        }
    } else {
        // Reported before reading on, so that the echoed line is still the one with the error.
        reportAtToken(msg::misplacedIgnored, erroneousText);
        next_ = readFileTerminal(true);
    }
    return true;
}

}  // namespace pelcor
