// Instruction model: line items, instruction parsing and the adders the compiler calls.
#include "optimiser.h"
#include "platform/base/text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "isa/isa.h"

namespace pelcor::opt {

namespace {

// The registers the model holds, in the order of its register indices.
const isa::Reg kModelRegs[kRegCount] = {isa::R_A,  isa::R_B,  isa::R_C,  isa::R_D,  isa::R_E,
                                        isa::R_H,  isa::R_L,  isa::R_BC, isa::R_DE, isa::R_HL,
                                        isa::R_SP, isa::R_IX, isa::R_IY};

// Names are compared and printed in lower case throughout this model.
std::string lowerName(isa::Reg r) {
    std::string n = isa::regName(r);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

// The jump conditions as the description names them.
const char* conditionName(int c) {
    // Static, so that the pointers returned below stay valid after the call. The carry condition
    // shares its name with register C. A condition outside the six gives an empty string, which
    // callers test to leave the condition out.
    static const std::string names[] = {lowerName(isa::C_Z), lowerName(isa::C_NZ),
                                        lowerName(isa::R_C), lowerName(isa::C_NC),
                                        lowerName(isa::C_M), lowerName(isa::C_P)};
    switch (c) {
    case kZ: return names[0].c_str();
    case kNZ: return names[1].c_str();
    case kC: return names[2].c_str();
    case kNC: return names[3].c_str();
    case kM: return names[4].c_str();
    case kP: return names[5].c_str();
    default: return "";
    }
}

using platform::isBlank;

// Copies nothing: the result points into the argument's storage and lives no longer than it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

using platform::lower;

}  // namespace

// Takes any letter case and surrounding blanks. A register that the instruction set knows but
// kModelRegs does not list gives kRegNone.
int registerIndex(std::string_view name) {
    std::string n = lower(trim(name));
    isa::Reg r = isa::regByName(n);
    // the register's own name only, not a condition's synonym of it (LT)
    if (!r || lowerName(r) != n) return kRegNone;
    for (int i = 0; i < kRegCount; ++i)
        if (kModelRegs[i] == r) return i;
    return kRegNone;
}

// A pair's mask is the union of its halves, so a plain bitwise and tells whether two registers
// overlap: HL and L do, HL and E do not. An index outside the table gives 0, which overlaps
// nothing.
uint32_t registerMask(int index) {
    static const uint32_t masks[kRegCount] = {
        kMaskA,          kMaskB,          kMaskC,          kMaskD,  kMaskE,  kMaskH, kMaskL,
        kMaskB | kMaskC, kMaskD | kMaskE, kMaskH | kMaskL, kMaskSP, kMaskIX, kMaskIY};
    return index >= 0 && index < kRegCount ? masks[index] : 0;
}

// Sorts an operand into kind 1 for a bare register, 2 for a 16-bit register alone in parentheses,
// and 3 for the rest. Numbers are kind 3 with isNumber set. The defaults are stored first, so each
// early return leaves a complete result.
void OptOperand::classify(std::string_view t) {
    kind = 3;
    reg = kRegNone;
    isNumber = false;
    value = 0;
    if (t.empty()) return;
    if (t.front() == '(' && t.back() == ')') {
        int r = registerIndex(t.substr(1, t.size() - 2));
        // "(hl)" passes, while "(c)", "(ix-1)" and a symbol in parentheses stay kind 3 with no
        // register noted.
        if (r >= kRegBC) {
            kind = 2;
            reg = static_cast<int8_t>(r);
        }
        return;
    }
    if (std::isdigit(static_cast<unsigned char>(t.front()))) {
        std::string s(t);
        char* end = nullptr;
        // Base 0 accepts "0x10" as 16 and reads "010" as octal 8. The whole text must be consumed,
        // so "5+x" is no number, and neither is "-1", which does not start with a digit. Values
        // are cut to 16 bits: 65537 becomes 1.
        long v = std::strtol(s.c_str(), &end, 0);
        if (end && *end == '\0') {
            isNumber = true;
            value = static_cast<uint16_t>(v);
        }
        return;
    }
    int r = registerIndex(t);
    if (r != kRegNone) {
        kind = 1;
        reg = static_cast<int8_t>(r);
    }
}

// On the heap the text's block starts with its length.
std::string_view LineText::view() const {
    if (!onHeap()) return std::string_view(bytes_, static_cast<unsigned char>(bytes_[kTag]));
    const char* p = nullptr;
    // The pointer is copied out bytewise because bytes_ is a character array, not a pointer
    // object.
    std::memcpy(&p, bytes_, sizeof p);
    size_t n = 0;
    std::memcpy(&n, p, sizeof n);
    return std::string_view(p + sizeof n, n);
}

// Texts shorter than kTag are kept in place, longer ones get a heap block owned by this object.
void LineText::assign(std::string_view s) {
    // The source may lie in this text itself: copy it before the old storage goes.
    if (s.size() < kTag) {
        char tmp[kTag];
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!s.empty()) std::memcpy(tmp, s.data(), s.size());
        release();
        if (!s.empty()) std::memcpy(bytes_, tmp, s.size());
        bytes_[kTag] = static_cast<char>(s.size());
        return;
    }
    size_t n = s.size();
    // Allocated and filled before the old storage is released, so a source inside this text is
    // still readable, and a failed allocation leaves the old text whole.
    char* p = new char[sizeof n + n];
    std::memcpy(p, &n, sizeof n);
    std::memcpy(p + sizeof n, s.data(), n);
    release();
    std::memcpy(bytes_, &p, sizeof p);
    bytes_[kTag] = static_cast<char>(kOnHeap);
}

// Leaves an empty in-place text behind when it frees a block, so a second call does not free it
// again.
void LineText::release() {
    if (!onHeap()) return;
    char* p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    delete[] p;
    bytes_[kTag] = 0;
}

// The size is taken from the caller; parse neither works it out nor changes it.
OptCode::OptCode(int sz, std::string_view instr, int pos) {
    linePos = pos;
    size = sz;
    parse(instr);
}

// Splits a line into prefixes, mnemonic and up to two operands, and packs the last three into one
// text without separators. "ld a,(ix-1)" is kept as "lda(ix-1)" with op1At_ = 2 and op2At_ = 3. It
// also clears the deleted mark, so parsing into an erased item brings it back.
void OptCode::parse(std::string_view instr) {
    prefix = 0;
    raw = false;
    deleted = false;
    std::string mnemonicText;
    std::string_view s = instr;
    // Prefix words may come in any order and number; the first other word is the mnemonic. An
    // empty line gives an empty mnemonic and so ends up raw.
    for (;;) {
        while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
        size_t n = 0;
        while (n < s.size() && !isBlank(s[n]) && s[n] != '\r' && s[n] != '\n') ++n;
        std::string word = lower(s.substr(0, n));
        s.remove_prefix(n);
        if (word == "ioe")
            prefix |= kIoe;
        else if (word == "ioi")
            prefix |= kIoi;
        else if (word == "altd")
            prefix |= kAltd;
        else {
            mnemonicText = std::move(word);
            break;
        }
    }
    // Directives, data and anything the model cannot hold are written back as they came.
    if (mnemonicText.empty() || mnemonicText.size() > 8 || mnemonicText[0] == '.' ||
        !std::isalpha(static_cast<unsigned char>(mnemonicText[0]))) {
        raw = true;
    }
    s = trim(s);
    // Set from the mnemonic alone, for raw lines as well.
    load = mnemonicText == "ld" || mnemonicText == "ldp";
    std::string_view a, b;
    if (s.empty()) {
        kind = kInstr0;
    } else {
        // Only the first comma splits, so any later one stays inside the second operand.
        size_t comma = s.find(',');
        if (comma == std::string_view::npos) {
            a = trim(s);
            kind = kInstr1;
        } else {
            a = trim(s.substr(0, comma));
            b = trim(s.substr(comma + 1));
            kind = kInstr2;
        }
    }
    op1.classify(a);
    op2.classify(b);
    // op2At_ has 16 bits and holds the length of mnemonic plus first operand. The limit of 8
    // characters on the mnemonic likewise keeps op1At_ within its byte.
    if (mnemonicText.size() + a.size() > UINT16_MAX) raw = true;
    if (raw) {
        // The full line is kept, prefixes included, since outputText adds nothing to a raw line.
        // Kind and operands have been filled in all the same.
        text = instr;
        op1At_ = op2At_ = 0;
        return;
    }
    std::string pieces = std::move(mnemonicText);
    op1At_ = static_cast<uint8_t>(pieces.size());
    pieces += a;
    op2At_ = static_cast<uint16_t>(pieces.size());
    pieces += b;
    // Stored last, because a and b point into instr, which may itself be a view of the old text.
    text = pieces;
}

// Replaces the text and offsets only; kind, size and operands keep their former values unless the
// caller sets them.
void OptCode::setRaw(std::string_view line) {
    text = line;
    op1At_ = op2At_ = 0;
    raw = true;
}

// Puts the line together again from its packed pieces. Prefixes come out in a fixed order whatever
// order they were read in. The deleted mark is not looked at here.
std::string OptCode::outputText() const {
    if (kind == kPlaceholder) return {};
    if (raw) return text.str();
    std::string r = "\t";
    if (prefix & kAltd) r += "altd ";
    if (prefix & kIoi) r += "ioi ";
    if (prefix & kIoe) r += "ioe ";
    r += mnemonic();
    if (kind >= kInstr1) {
        r += "\t";
        r += op1Text();
    }
    if (kind == kInstr2) {
        r += ",";
        r += op2Text();
    }
    return r;
}

// The number selects the kind: -1 is a return point, -2 a call label, anything else an ordinary
// label. None of them takes up bytes.
OptLabel::OptLabel(int n, int pos) : number(n) {
    linePos = pos;
    kind = n == -1 ? kReturnPoint : n == -2 ? kCallLabel : kLabel;
    size = 0;
}

// The two markers have negative numbers and so print nothing.
std::string OptLabel::outputText() const {
    return number > 0 ? "@" + std::to_string(number) + ":" : std::string();
}

// Erases a numbered label that was neither completed nor locked. The number test spares the -1 and
// -2 markers.
void OptLabel::reset() {
    refCount = 0;
    if (!complete && !locked && number > 0) erase();
}

// Starts with 2 bytes for the relative form and 3 for the absolute one; addJump corrects this to 1
// for a return.
OptJumpCode::OptJumpCode(int tgt, int cond, bool rel, int pos)
    : relative(rel), condition(cond), target(tgt) {
    linePos = pos;
    kind = kJump;
    size = rel ? 2 : 3;
}

// One item type covers returns, calls and jumps, told apart by isReturn and isCall. Only the last
// group uses `relative` and the label number, as in "jr z,@12".
std::string OptJumpCode::outputText() const {
    const char* cond = conditionName(condition);
    std::string r = "\t";
    if (isReturn()) {
        r += "ret";
        if (*cond) r += std::string("\t") + cond;
        return r;
    }
    if (isCall()) {
        r += "call\t";
        if (*cond) r += std::string(cond) + ",";
        r += callOperand.view();
        return r;
    }
    r += relative ? "jr\t" : "jp\t";
    if (*cond) r += std::string(cond) + ",";
    return r + "@" + std::to_string(target);
}

// ---------------------------------------------------------------------------------------------

Optimizer::Optimizer() { reset(); }
Optimizer::~Optimizer() = default;

// Brings the object back to the state of a new compile. Settings such as iterationLimit are not
// touched.
void Optimizer::reset() {
    code.clear();
    appended.clear();
    nonCode.clear();
    code.reserve(5000);
    appended.reserve(1000);
    nonCode.reserve(5000);
    linePos_ = 0;
    maxLabel_ = 0;
    totalBytes = 0;
    blockCounter = 0;
    replaceMode_ = false;
    replaceCursor_ = 0;
    placeholdersPending_ = false;
    placeholdersFrom_ = 0;
    pendingMaterialise_ = false;
    addrDirty_ = true;
}

// Code gets even positions and other lines odd ones, and the counter moves only on a change
// between the two. Two instructions, a data line and another instruction get 0, 0, 1 and 2, so
// positions tell the order of runs kept in separate lists.
int Optimizer::codePos() {
    if (linePos_ & 1) ++linePos_;
    return linePos_;
}

int Optimizer::nonCodePos() {
    if (!(linePos_ & 1)) ++linePos_;
    return linePos_;
}

// Text can name labels that were not added as items, and maxLabel_ has to cover those too: "@120"
// raises it to at least 120.
void Optimizer::noteLabelsIn(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '@' || i + 1 >= text.size() ||
            !std::isdigit(static_cast<unsigned char>(text[i + 1])))
            continue;
        // Ten characters are enough for any int, and strtol stops at the first non-digit. The
        // upper bound keeps the cast below from overflowing.
        long n = std::strtol(std::string(text.substr(i + 1, 10)).c_str(), nullptr, 10);
        if (n > maxLabel_ && n < 0x7FFFFFFF) maxLabel_ = static_cast<int>(n);
    }
}

// Gives the placeholder to fill next, or null outside replace mode and once the run is used up;
// callers then insert or append instead.
OptCode* Optimizer::replaceTarget() {
    if (!replaceMode_ || replaceCursor_ >= code.size()) return nullptr;
    OptCode* c = code[replaceCursor_].get();
    return c->kind == kPlaceholder && !c->deleted ? c : nullptr;
}

size_t Optimizer::insertIndexForReplace() {
    // More lines than placeholders: the rest goes in before the code that follows them.
    return replaceMode_ ? std::min(replaceCursor_, code.size()) : code.size();
}

// A line takes one of three ways: it fills the next placeholder, goes in at the cursor once none
// is left, or is appended outside replace mode. The cursor moves on in the first two, which keeps
// successive lines in order.
void Optimizer::addInstruction(int size, std::string_view text) {
    if (suppressed()) return;
    noteLabelsIn(text);
    addrDirty_ = true;
    if (OptCode* c = replaceTarget()) {
        int pos = c->linePos;
        c->parse(text);
        c->linePos = pos;
        c->size = size;
        // Reserving placeholders added nothing to the total, so the full size is due here.
        totalBytes += size;
        ++replaceCursor_;
        return;
    }
    size_t at = insertIndexForReplace();
    // An inserted line takes the position of the item it precedes; a new one from codePos could be
    // higher than those after it.
    int pos = replaceMode_ && at < code.size() ? code[at]->linePos : codePos();
    code.insert(code.begin() + static_cast<long>(at), std::make_unique<OptCode>(size, text, pos));
    if (replaceMode_) ++replaceCursor_;
    totalBytes += size;
}

// Kept in a list of its own: neither totalBytes nor the addresses of `code` take it into account.
void Optimizer::addAppendedInstruction(int size, std::string_view text) {
    if (suppressed()) return;
    noteLabelsIn(text);
    appended.push_back(std::make_unique<OptCode>(size, text, 0));
}

// A negative position means the end, or the cursor in replace mode; one beyond the list also means
// the end. Number 0 asks for a return point.
void Optimizer::addLabel(int number, int position, int linePos) {
    if (suppressed()) return;
    addrDirty_ = true;
    if (number == 0) {
        // Two return points in a row say no more than one, so the second is dropped.
        if (!code.empty() && code.back()->kind == kReturnPoint && !code.back()->deleted) return;
        number = -1;
    }
    if (number > maxLabel_) maxLabel_ = number;
    if (position < 0 && replaceMode_) position = static_cast<int>(insertIndexForReplace());
    if (position >= 0 && static_cast<size_t>(position) <= code.size()) {
        size_t at = static_cast<size_t>(position);
        int pos = linePos >= 0 ? linePos : at < code.size() ? code[at]->linePos : codePos();
        code.insert(code.begin() + static_cast<long>(at), std::make_unique<OptLabel>(number, pos));
        // An insertion at or before the cursor shifts the placeholder it points to, so the cursor
        // has to follow.
        if (replaceMode_ && at <= replaceCursor_) ++replaceCursor_;
        return;
    }
    code.push_back(std::make_unique<OptLabel>(number, linePos >= 0 ? linePos : codePos()));
}

void Optimizer::addJump(int target, int condition, int position, bool relative, int linePos) {
    if (suppressed()) return;
    addrDirty_ = true;
    if (target > maxLabel_) maxLabel_ = target;
    auto j = std::make_unique<OptJumpCode>(target, condition, relative, 0);
    // Target -1 is a return, which takes one byte. This has to be settled before the size goes
    // into totalBytes.
    if (target == -1) j->size = 1;
    // The first jump added after a materialise marker is locked, and the request is then used up.
    if (pendingMaterialise_) {
        j->locked = true;
        pendingMaterialise_ = false;
    }
    totalBytes += j->size;
    if (position < 0 && replaceMode_) position = static_cast<int>(insertIndexForReplace());
    if (position >= 0 && static_cast<size_t>(position) <= code.size()) {
        size_t at = static_cast<size_t>(position);
        j->linePos = linePos >= 0 ? linePos : at < code.size() ? code[at]->linePos : codePos();
        code.insert(code.begin() + static_cast<long>(at), std::move(j));
        if (replaceMode_ && at <= replaceCursor_) ++replaceCursor_;
        return;
    }
    j->linePos = linePos >= 0 ? linePos : codePos();
    code.push_back(std::move(j));
}

void Optimizer::addNonCode(std::string_view text) {
    if (suppressed()) return;
    noteLabelsIn(text);
    if (OptCode* c = replaceTarget()) {
        // A line that fills a placeholder is written verbatim and never rewritten.
        c->setRaw(text);
        // With this kind the item no longer counts as a placeholder, so switching replace mode off
        // does not erase it.
        c->kind = kInstr0;
        c->size = 0;
        c->deleted = false;
        ++replaceCursor_;
        return;
    }
    nonCode.push_back(std::make_unique<OptNonCode>(text, nonCodePos()));
}

void Optimizer::addNonCodeLabel(std::string_view name, bool isPublic) {
    addNonCode(std::string(name) + (isPublic ? "::" : ":"));
}

// Goes through addNonCode, so the number also reaches maxLabel_.
void Optimizer::addLabelLine(int number) { addNonCode("@" + std::to_string(number) + ":"); }

// Goes to the end of the code even in replace mode. eliminateLoads forgets all register contents
// at such an item.
void Optimizer::addBarrier() {
    if (suppressed()) return;
    code.push_back(std::make_unique<OptLabel>(-1, codePos()));
}

void Optimizer::addMaterialiseMarker() {
    if (suppressed()) return;
    code.push_back(std::make_unique<OptLabel>(-2, codePos()));
    pendingMaterialise_ = true;
}

// Searches backwards from the newest item and does nothing if there is no jump.
void Optimizer::lockLastJump() {
    for (size_t i = code.size(); i-- > 0;) {
        if (code[i]->kind == kJump) {
            static_cast<OptJumpCode*>(code[i].get())->locked = true;
            return;
        }
    }
}

// Locks the newest label with this number. A locked label survives OptLabel::reset, and
// eliminateLoads assumes nothing about the registers when it meets one.
void Optimizer::markLabel(int number) {
    for (size_t i = code.size(); i-- > 0;) {
        if (code[i]->kind == kLabel) {
            auto* l = static_cast<OptLabel*>(code[i].get());
            if (l->number == number) {
                l->locked = true;
                return;
            }
        }
    }
}

// Sets aside 20 empty items for lines that become known later; they all share one position.
// placeholdersFrom_ keeps the first index reserved since the last switch-off, not that of each
// run.
void Optimizer::reservePlaceholders() {
    if (suppressed()) return;
    int pos = codePos();
    if (!placeholdersPending_) {
        placeholdersFrom_ = code.size();
        placeholdersPending_ = true;
    }
    for (int i = 0; i < 20; ++i) {
        auto p = std::make_unique<OptCode>();
        p->kind = kPlaceholder;
        p->linePos = pos;
        code.push_back(std::move(p));
    }
}

void Optimizer::replaceMode(bool on) {
    if (on) {
        // The newest run of placeholders is the one of the function being finished.
        auto isFree = [&](size_t i) { return code[i]->kind == kPlaceholder && !code[i]->deleted; };
        // Here i is one past the item looked at. With placeholders at 5 to 24 in a list of 30, the
        // first loop stops at 25, the second at 6, and the cursor becomes 5. If none is free, the
        // mode stays as it was.
        size_t i = code.size();
        while (i > 0 && !isFree(i - 1)) --i;
        if (i == 0) return;
        while (i > 1 && isFree(i - 2)) --i;
        replaceMode_ = true;
        replaceCursor_ = i - 1;
        return;
    }
    // Every earlier placeholder went at the previous switch-off, and items are only ever
    // inserted, so the ones left lie at or after the first reserved since: a scan of the whole
    // file for each function would make the compile quadratic.
    if (placeholdersPending_)
        for (size_t i = placeholdersFrom_; i < code.size(); ++i)
            if (code[i]->kind == kPlaceholder) code[i]->erase();
    placeholdersPending_ = false;
    replaceMode_ = false;
}

// Searches from the end, where a label just added is found quickly. An unknown number is ignored.
void Optimizer::completeLabel(int number, int value) {
    if (suppressed()) return;
    for (size_t i = code.size(); i-- > 0;) {
        if (code[i]->kind != kLabel) continue;
        auto* l = static_cast<OptLabel*>(code[i].get());
        if (l->number == number) {
            l->complete = true;
            l->value = value;
            return;
        }
    }
}

// The addresses are a Fenwick tree over the item sizes: a size change at a known position is
// an update in log time, so the jump passes need no rebuild of the whole file after each change.
// Inserting items still marks the tree dirty, and the next query rebuilds it.
void Optimizer::rebuildAddresses() const {
    // The size comparison also notices items that were added without setting addrDirty_, as
    // reservePlaceholders does.
    if (!addrDirty_ && addr_.size() == code.size() + 1) return;
    size_t n = code.size();
    addr_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        addr_[i] += code[i - 1]->size;
        // Adding the lowest set bit gives the node that includes this one: from 6, which is 110 in
        // binary, to 8. Passing each finished sum up once builds the tree in linear time.
        size_t up = i + (i & (~i + 1));
        if (up <= n) addr_[up] += addr_[i];
    }
    addrDirty_ = false;
}

// Returns the bytes of all items before `index`, which is that item's offset. For index 6 it adds
// nodes 6 and 4. The tree must be current, so call rebuildAddresses first, as distance does.
long Optimizer::addressOf(size_t index) const {
    long sum = 0;
    for (size_t i = index; i > 0; i &= i - 1) sum += addr_[i];
    return sum;
}

// delta is the new size minus the old one. A tree that is already out of date is not patched, only
// left for the next rebuild. Otherwise, with 8 items, a change at index 4 updates nodes 5, 6 and
// 8.
void Optimizer::sizeChangedAt(size_t index, int delta) {
    if (addrDirty_ || addr_.size() != code.size() + 1 || index >= code.size()) {
        addrDirty_ = true;
        return;
    }
    for (size_t i = index + 1; i < addr_.size(); i += i & (~i + 1)) addr_[i] += delta;
}

// Counts item a but not item b, and is negative when b lies first. An index equal to the list's
// size stands for the end of the code; anything larger gives 0.
int Optimizer::distance(size_t a, size_t b) const {
    rebuildAddresses();
    if (a > code.size() || b > code.size()) return 0;
    return static_cast<int>(addressOf(b) - addressOf(a));
}

// Accepts the two indices in either order and looks strictly between them. Labels and markers have
// size 0 and do not count.
bool Optimizer::nothingBetween(size_t a, size_t b) const {
    if (b < a) std::swap(a, b);
    for (size_t i = a + 1; i < b && i < code.size(); ++i)
        if (code[i]->size != 0) return false;
    return true;
}

// The new item takes line position and block from the item it displaces, or from the last one when
// added at the end, which keeps positions in order. The list owns the item; the returned pointer
// survives later insertions, since only the owning pointers move.
OptLabel* Optimizer::insertLabel(size_t at, int number) {
    addrDirty_ = true;
    int pos = at < code.size() ? code[at]->linePos : at > 0 ? code[at - 1]->linePos : 0;
    auto l = std::make_unique<OptLabel>(number, pos);
    OptLabel* p = l.get();
    if (at < code.size())
        p->block = code[at]->block;
    else if (at > 0)
        p->block = code[at - 1]->block;
    code.insert(code.begin() + static_cast<long>(at), std::move(l));
    return p;
}

OptJumpCode* Optimizer::insertJump(size_t at, int target, int condition, bool relative) {
    addrDirty_ = true;
    int pos = at < code.size() ? code[at]->linePos : at > 0 ? code[at - 1]->linePos : 0;
    auto j = std::make_unique<OptJumpCode>(target, condition, relative, pos);
    OptJumpCode* p = j.get();
    if (at < code.size())
        p->block = code[at]->block;
    else if (at > 0)
        p->block = code[at - 1]->block;
    totalBytes += p->size;
    code.insert(code.begin() + static_cast<long>(at), std::move(j));
    return p;
}

// A caller that inserts at the end of a block must set the block itself, because the neighbour
// used here is the following item.
OptCode* Optimizer::insertInstruction(size_t at, int size, std::string_view text) {
    addrDirty_ = true;
    int pos = at < code.size() ? code[at]->linePos : at > 0 ? code[at - 1]->linePos : 0;
    auto c = std::make_unique<OptCode>(size, text, pos);
    OptCode* p = c.get();
    if (at < code.size())
        p->block = code[at]->block;
    else if (at > 0)
        p->block = code[at - 1]->block;
    totalBytes += size;
    code.insert(code.begin() + static_cast<long>(at), std::move(c));
    return p;
}

// The size is subtracted before the item is erased. The item keeps its place in the list, so
// indices held by a running pass stay right. Without an index the tree cannot be patched and is
// marked for a rebuild.
void Optimizer::dropItem(OptCode& c) {
    totalBytes -= c.size;
    c.erase();
    addrDirty_ = true;
}

// Knowing the index lets the address tree be patched in place, which avoids a rebuild after each
// removal.
void Optimizer::dropItemAt(size_t index) {
    OptCode& c = *code[index];
    int size = c.size;
    totalBytes -= size;
    c.erase();
    sizeChangedAt(index, -size);
}

// Finds the end of the run of items with the same block number, as an exclusive bound. It relies
// on a block's items lying next to each other.
size_t Optimizer::blockEnd(size_t from) const {
    if (from >= code.size()) return code.size();
    int b = code[from]->block;
    size_t e = from;
    while (e < code.size() && code[e]->block == b) ++e;
    return e;
}

// ---------------------------------------------------------------------------------------------

Optimizer& optimizer() {
    // Built on first use and shared by all the free functions below, so they work on one common
    // state.
    static Optimizer instance;
    return instance;
}

void optAddInstruction(int size, std::string_view text) { optimizer().addInstruction(size, text); }
void optAddLabel(int number, int position, int linePos) {
    optimizer().addLabel(number, position, linePos);
}
void optAddJump(int target, int condition, int position, bool relative, int linePos) {
    optimizer().addJump(target, condition, position, relative, linePos);
}
void optAddNonCode(std::string_view text) { optimizer().addNonCode(text); }
void optAddNonCodeLabel(std::string_view name, bool isPublic) {
    optimizer().addNonCodeLabel(name, isPublic);
}
void optAddLabelLine(int number) { optimizer().addLabelLine(number); }
void optReservePlaceholders() { optimizer().reservePlaceholders(); }
void optReplaceMode(bool on) { optimizer().replaceMode(on); }
void optCompleteLabel(int number, int value) { optimizer().completeLabel(number, value); }
void optAddAppendedInstruction(int size, std::string_view text) {
    optimizer().addAppendedInstruction(size, text);
}
// Kinds other than -1 and -2 are ignored.
void optAddBranchMarker(int kind) {
    if (kind == -1)
        optimizer().addBarrier();
    else if (kind == -2)
        optimizer().addMaterialiseMarker();
}
void optLockLastJump() { optimizer().lockLastJump(); }
void optMarkLabel(int number) { optimizer().markLabel(number); }
void optReset() { optimizer().reset(); }

}  // namespace pelcor::opt
