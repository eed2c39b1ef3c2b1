// Optimiser driver: branch records, basic blocks, pass order and the assembler writer.
#include "optimiser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace pelcor::opt {

namespace {

// Label numbers: those up to the file's largest label in a table, the rest (numbers a text
// names beyond it) in a set. A tree of the whole file's numbers grows a level with each doubling.
class LabelNumbers {
public:
    explicit LabelNumbers(int largest)
        : table_(largest >= 0 && largest < (1 << 24) ? static_cast<size_t>(largest) + 1 : 0) {}
    void insert(int n) {
        if (n >= 0 && static_cast<size_t>(n) < table_.size())
            table_[static_cast<size_t>(n)] = true;
        else
            other_.insert(n);
    }
    bool contains(int n) const {
        return n >= 0 && static_cast<size_t>(n) < table_.size() ? table_[static_cast<size_t>(n)]
                                                                 : other_.count(n) > 0;
    }

private:
    std::vector<bool> table_;
    std::set<int> other_;
};

void collectLabelUses(std::string_view text, LabelNumbers& out) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '@' || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) continue;
        out.insert(static_cast<int>(
            std::strtol(std::string(text.substr(i + 1, 10)).c_str(), nullptr, 10)));
    }
}

bool isReturnInstruction(const OptCode& c) {
    return c.isInstruction() && !c.raw && !c.prefix && c.kind == kInstr0 &&
           (c.mnemonic() == "ret" || c.mnemonic() == "lret");
}

}  // namespace

std::vector<BranchRecord> Optimizer::collectBranchRecords() {
    // A label named in an instruction or a data line (switch tables, address loads) must stay
    // whatever the jumps do.
    LabelNumbers used(maxLabel_);
    for (auto& c : code)
        if (c->isInstruction() && !c->deleted) {
            if (c->raw) {
                collectLabelUses(c->text, used);
            } else {
                collectLabelUses(c->op1Text(), used);
                collectLabelUses(c->op2Text(), used);
            }
        }
    for (auto& c : appended) collectLabelUses(c->text, used);
    for (auto& n : nonCode) collectLabelUses(n->text, used);

    std::vector<BranchRecord> records;
    for (size_t i = 0; i < code.size(); ++i) {
        OptCode* c = code[i].get();
        if (c->deleted) continue;
        BranchRecord r;
        r.item = c;
        r.index = i;
        if (c->kind == kLabel) {
            auto* l = static_cast<OptLabel*>(c);
            if (used.contains(l->number)) l->locked = true;
            r.kind = BranchKind::Label;
            r.locked = l->locked;
        } else if (c->kind == kReturnPoint || c->kind == kCallLabel) {
            r.kind = c->kind == kReturnPoint ? BranchKind::Return : BranchKind::Label;
            r.locked = true;  // barriers and markers: nothing is moved across them
        } else if (c->kind == kJump) {
            auto* j = static_cast<OptJumpCode*>(c);
            if (j->isCall()) continue;
            r.kind = j->isReturn() ? BranchKind::Return : BranchKind::Jump;
            r.locked = j->locked;
        } else {
            continue;
        }
        records.push_back(r);
    }
    return records;
}

void Optimizer::linkBranchRecords(std::vector<BranchRecord>& records) {
    // The record of each label number, the last of a number counting. The compiler numbers its
    // labels from 1 up, so a table indexed by the number serves; a map over the whole file
    // misses the cache at each look-up, and takes the numbers that are not dense.
    int largest = 0;
    bool dense = true;
    for (const auto& r : records) {
        if (r.item->kind != kLabel) continue;
        const int n = static_cast<OptLabel*>(r.item)->number;
        largest = std::max(largest, n);
        dense = dense && n >= 0;
    }
    dense = dense && static_cast<size_t>(largest) <= 4 * records.size() + 1024;
    std::vector<int> labelRecord(dense ? static_cast<size_t>(largest) + 1 : 0, -1);
    std::unordered_map<int, int> sparseRecord;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].item->kind != kLabel) continue;
        auto* l = static_cast<OptLabel*>(records[i].item);
        l->refCount = 0;
        if (dense)
            labelRecord[static_cast<size_t>(l->number)] = static_cast<int>(i);
        else
            sparseRecord[l->number] = static_cast<int>(i);
    }
    for (auto& r : records) {
        if (r.kind != BranchKind::Jump) continue;
        auto* j = static_cast<OptJumpCode*>(r.item);
        int found = -1;
        if (!dense) {
            auto it = sparseRecord.find(j->target);
            if (it != sparseRecord.end()) found = it->second;
        } else if (j->target >= 0 && j->target <= largest) {
            found = labelRecord[static_cast<size_t>(j->target)];
        }
        if (found < 0) {
            // The target is outside the code list: the jump is left as it came.
            j->targetLabel = nullptr;
            r.target = -1;
            r.locked = true;
            continue;
        }
        r.target = found;
        j->targetLabel = static_cast<OptLabel*>(records[found].item);
        j->targetLabel->refCount++;
    }
    for (auto& r : records) {
        if (r.item->kind != kLabel) continue;
        auto* l = static_cast<OptLabel*>(r.item);
        if (l->refCount == 0 && !l->complete && !l->locked) l->reset();
    }
    addrDirty_ = true;
}

void Optimizer::numberBlocks() {
    blockCounter = 1;
    bool codeSinceStart = false;
    OptCode* prev1 = nullptr;  // newest live item
    OptCode* prev2 = nullptr;
    for (auto& up : code) {
        OptCode* c = up.get();
        if (c->deleted) {
            c->block = blockCounter;
            continue;
        }
        if (c->kind == kReturnPoint) {
            c->block = ++blockCounter;
            codeSinceStart = false;
        } else if (isReturnInstruction(*c)) {
            c->block = ++blockCounter;
            codeSinceStart = true;
        } else if (c->kind == kLabel) {
            auto* l = static_cast<OptLabel*>(c);
            bool afterJumpPair = prev1 && prev2 && prev1->kind == kJump && prev2->kind == kJump &&
                                 static_cast<OptJumpCode*>(prev2)->target == l->number &&
                                 static_cast<OptJumpCode*>(prev2)->isPlainJump();
            if (!afterJumpPair && codeSinceStart) {
                ++blockCounter;
                codeSinceStart = false;
            }
            c->block = blockCounter;
        } else {
            c->block = blockCounter;
            if (c->kind != kCallLabel && c->kind != kPlaceholder) codeSinceStart = true;
        }
        prev2 = prev1;
        prev1 = c;
    }
}

void Optimizer::runBlockPasses(uint32_t opts) {
    size_t i = 0;
    while (i < code.size()) {
        int block = code[i]->block;
        size_t end = blockEnd(i);
        if (opts & kOptCallAround) jumpAroundCall(i, end);
        if (opts & kOptPushPop) {
            for (size_t j = i; j < end; ++j) {
                const OptCode& c = *code[j];
                if (!c.deleted && c.isInstruction() && !c.raw && !c.prefix && c.mnemonic() == "push")
                    eliminatePushPop(j, end);
            }
        }
        if (opts & kOptPeephole) applyPatterns(i, end);
        if (opts & kOptLoads) eliminateLoads(i, end);
        if (opts & kOptPeephole) applyPatterns(i, end);
        if (opts & kOptLoads) eliminateLoads(i, end);
        while (i < code.size() && code[i]->block == block) ++i;
    }
}

void Optimizer::fixRelativeRanges() {
    // Every size change (conditional calls grow, threading moves targets) may leave a "jr"
    // the assembler refuses; such a jump goes back to "jp".
    // Jumps only change size here, nothing moves: the labels' places are taken once.
    // Where each live label is, by its number in a table; the labels whose number is taken
    // already or lies beyond the table, in a map.
    constexpr size_t none = static_cast<size_t>(-1);
    std::vector<size_t> byNumber(maxLabel_ >= 0 && maxLabel_ < (1 << 24) ? maxLabel_ + 1 : 0,
                                 none);
    std::unordered_map<const OptCode*, size_t> others;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i]->kind != kLabel || code[i]->deleted) continue;
        const int n = static_cast<const OptLabel*>(code[i].get())->number;
        if (n >= 0 && static_cast<size_t>(n) < byNumber.size() && byNumber[n] == none)
            byNumber[n] = i;
        else
            others[code[i].get()] = i;
    }
    auto placeOf = [&](const OptJumpCode* j) {
        const int n = j->target;
        if (n >= 0 && static_cast<size_t>(n) < byNumber.size() && byNumber[n] != none &&
            code[byNumber[n]].get() == j->targetLabel)
            return byNumber[n];
        auto it = others.find(j->targetLabel);
        return it == others.end() ? none : it->second;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t i = 0; i < code.size(); ++i) {
            if (code[i]->kind != kJump || code[i]->deleted) continue;
            auto* j = static_cast<OptJumpCode*>(code[i].get());
            if (!j->relative || !j->isPlainJump()) continue;
            bool ok = j->condition == kAlways || (j->condition >= kZ && j->condition <= kNC);
            if (ok && j->targetLabel) {
                const size_t at = placeOf(j);
                if (at == none) continue;
                int d = distance(i, at);
                ok = d >= -126 && d < 130;
            }
            if (!ok) {
                j->relative = false;
                sizeChangedAt(i, 3 - j->size);
                j->size = 3;
                totalBytes += 1;
                changed = true;
            }
        }
    }
}

void Optimizer::runPasses() {
    uint32_t opts = options & 0xFFFF & ~kOptCommonCode;
    uint32_t low = opts & 0xFF;
    {
        // Freed before the block passes, which change the list: the records are built again.
        auto records = collectBranchRecords();
        linkBranchRecords(records);
        if (low)
            optimiseJumps(records, low & 0xDE);
        else
            opts &= ~kOptCallAround;
    }
    // Only the block passes and cross-jumping read the block numbers: without them the two
    // walks of the whole file are left out.
    const uint32_t blockPasses = kOptCallAround | kOptPushPop | kOptPeephole | kOptLoads;
    if (opts & (blockPasses | kOptCrossJump)) numberBlocks();
    if (opts & blockPasses) runBlockPasses(opts);
    if (opts & kOptCrossJump) crossJump();
    auto records = collectBranchRecords();
    linkBranchRecords(records);
    if (low) optimiseJumps(records, low);
    fixRelativeRanges();
}

void Optimizer::run(const std::function<void(std::string_view)>& write, bool skipPasses) {
    if (!skipPasses) runPasses();

    // Each line goes once written, while it is still in the cache: freeing the whole file's
    // lines afterwards would walk them all again.
    auto emit = [&](auto& item) {
        if (item->writes()) {
            std::string t = item->outputText();
            t += "\r\n";
            write(t);
        }
        item.reset();
    };
    size_t ci = 0, ni = 0;
    long counter = 0;
    while (ci < code.size()) {
        if ((counter & 1) && ni < nonCode.size() && nonCode[ni]->linePos <= counter) {
            emit(nonCode[ni++]);
        } else if (!(counter & 1) && code[ci]->linePos <= counter) {
            emit(code[ci++]);
        } else {
            ++counter;
        }
    }
    for (auto& a : appended) emit(a);
    while (ni < nonCode.size()) emit(nonCode[ni++]);
    reset();
}

// ---------------------------------------------------------------------------------------------

void runOptimizer(const std::function<void(std::string_view)>& write, bool skipPasses,
                  uint32_t optionWord) {
    Optimizer& o = optimizer();
    o.options = optionWord & 0xFFFF;
    o.run(write, skipPasses);
}

bool runOptimizer(platform::OutputFile* out, bool skipPasses, uint32_t optionWord) {
    bool ok = out != nullptr;
    runOptimizer(
        [&](std::string_view s) {
            if (ok && !out->write(s)) ok = false;
        },
        skipPasses, optionWord);
    return ok;
}

}  // namespace pelcor::opt
