// Assembly-level optimiser of the C compiler: holds every output line of one source file,
// rewrites the instruction list at the end of the file and writes the assembler text.
//
// Use per source file: optReset() before the file; the line functions add instructions, labels,
// jumps and non-code lines while it is compiled; at its end the driver calls
// runOptimizer(outputFile, fileHadErrors, optionMask), which runs the passes chosen by the
// option mask (none when the file had errors), writes every line followed by "\r\n" and
// empties the lists. Branch records are built here from the line list, once per jump round,
// over the whole file; the code generator only adds its markers (optAddBranchMarker).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_io.h"

namespace pelcor::opt {

// Item kinds of the code list.
enum OptKind : int32_t {
    kPlaceholder = 1,
    kLabel = 2,
    kJump = 3,
    kInstr0 = 4,
    kInstr1 = 5,
    kInstr2 = 6,
    kReturnPoint = 7,  // label -1: the function's return point, or a barrier marker
    kCallLabel = 8,    // label -2: marker written before a 0/1 materialisation
};

enum PrefixBits : uint8_t { kAltd = 0x1, kIoi = 0x2, kIoe = 0x4 };

// Jump conditions; inverting a condition flips its lowest bit.
enum Condition : int32_t { kAlways = 0, kZ = 2, kNZ = 3, kC = 4, kNC = 5, kM = 6, kP = 7 };

// Register indices and 8-bit register mask bits.
enum RegIndex : int {
    kRegA,
    kRegB,
    kRegC,
    kRegD,
    kRegE,
    kRegH,
    kRegL,
    kRegBC,
    kRegDE,
    kRegHL,
    kRegSP,
    kRegIX,
    kRegIY,
    kRegCount,
    kRegNone = -1
};
enum RegMask : uint32_t {
    kMaskB = 0x1,
    kMaskC = 0x2,
    kMaskD = 0x4,
    kMaskE = 0x8,
    kMaskH = 0x10,
    kMaskL = 0x20,
    kMaskA = 0x40,
    // Beyond the 8-bit registers the instruction model also knows these.
    kMaskF = 0x80,
    kMaskSP = 0x100,
    kMaskIX = 0x200,
    kMaskIY = 0x400,
    kMaskMem = 0x800,
    kMaskOther = 0x1000,  // registers outside the model (xpc, ip, eir, iir, su, alternates)
    kRegs8 = 0x7F,
};

// Optimisation option bits (the option word of the -O sub-options).
enum OptionBits : uint32_t {
    kOptJr = 0x01,
    kOptThread = 0x02,
    kOptJumpNext = 0x04,
    kOptJumpOverJump = 0x08,
    kOptDeadJumps = 0x10,
    kOptJumpToReturn = 0x20,
    kOptKeepShort = 0x40,
    kOptLoads = 0x100,
    kOptCommonCode = 0x200,
    kOptCrossJump = 0x400,
    kOptPeephole = 0x800,
    kOptCallAround = 0x1000,
    kOptPushPop = 0x2000,
};

int registerIndex(std::string_view name);  // kRegNone when the text is no register
uint32_t registerMask(int index);          // 8-bit register bits (plus sp/ix/iy bits)

// The operand's class, kept small: every instruction of the file carries two.
struct OptOperand {
    uint16_t value = 0;
    int8_t kind = 3;  // 1 register, 2 register pair in parentheses, 3 anything else
    int8_t reg = kRegNone;
    bool isNumber = false;
    void classify(std::string_view t);
    uint32_t mask() const { return kind == 3 ? 0 : registerMask(reg); }
};

// A line's text in 16 bytes: up to 15 characters in place, a longer text on the heap. The
// optimiser keeps every line of the file at once, and a std::string is twice the size.
class LineText {
public:
    LineText() { bytes_[kTag] = 0; }
    LineText(std::string_view s) : LineText() { assign(s); }
    LineText(const LineText& o) : LineText() { assign(o.view()); }
    LineText& operator=(const LineText& o) {
        if (this != &o) assign(o.view());
        return *this;
    }
    LineText& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    ~LineText() { release(); }

    std::string_view view() const;
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return view().size(); }
    bool empty() const { return size() == 0; }

private:
    static constexpr size_t kTag = 15;          // in place: the length; on the heap: kOnHeap
    static constexpr unsigned char kOnHeap = 0xFF;
    void assign(std::string_view s);
    void release();
    bool onHeap() const { return static_cast<unsigned char>(bytes_[kTag]) == kOnHeap; }

    alignas(8) char bytes_[16];  // on the heap: the pointer to the block
};

// A line that is not code: directive, comment, data, source line, public label.
class OptNonCode {
public:
    OptNonCode() = default;
    OptNonCode(std::string_view t, int pos) : text(t), linePos(pos) {}
    virtual ~OptNonCode() = default;
    virtual void parse(std::string_view) {}
    // The line as written, without the line end; items whose writes() is false leave no line.
    virtual std::string outputText() const { return text.str(); }
    virtual bool writes() const { return !dropped; }

    LineText text;
    int linePos = 0;
    bool dropped = false;  // a line record whose code a pass removed
};

// The optimiser holds every line of the file until its end, so a line record is kept small:
// one text holds the mnemonic and both operands back to back (a raw line keeps its text as it
// came and no pieces), the fields are narrow and nothing else is allocated per line.
class OptCode : public OptNonCode {
public:
    OptCode() = default;
    OptCode(int size, std::string_view instr, int pos);
    void parse(std::string_view instr) override;
    std::string outputText() const override;
    bool writes() const override { return !deleted && kind != kPlaceholder; }

    bool isInstruction() const { return kind >= kInstr0 && kind <= kInstr2; }
    bool isLabelLike() const {
        return kind == kLabel || kind == kReturnPoint || kind == kCallLabel;
    }
    bool live() const { return !deleted; }
    void erase() {
        deleted = true;
        size = 0;
    }
    // Lower case; empty for a raw line.
    std::string_view mnemonic() const { return text.view().substr(0, op1At_); }
    std::string_view op1Text() const { return text.view().substr(op1At_, op2At_ - op1At_); }
    std::string_view op2Text() const { return text.view().substr(op2At_); }
    // A text placed verbatim: written as it stands, never rewritten.
    void setRaw(std::string_view line);

    bool deleted : 1 = false;
    // A text placed verbatim (a non-code line that filled a placeholder); passes never touch it.
    bool raw : 1 = false;
    bool load : 1 = false;
    uint8_t prefix = 0;
    int8_t kind = kPlaceholder;

private:
    // Where the operands start in the text: the mnemonic has at most 8 characters, and a line
    // whose first operand is too long for the second offset is kept raw.
    uint8_t op1At_ = 0;
    uint16_t op2At_ = 0;

public:
    int32_t size = 0;
    int32_t block = 0;
    OptOperand op1, op2;
};

class OptLabel : public OptCode {
public:
    OptLabel(int number, int pos);
    void parse(std::string_view) override {}
    std::string outputText() const override;
    void reset();  // drops the references; an incomplete label is deleted

    int32_t number = 0;
    int32_t value = 0;     // 1: a return follows the label
    int32_t refCount = 0;  // jumps that reference it
    bool complete = false;
    bool locked = false;  // referenced from an instruction text or from data
};

class OptJumpCode : public OptCode {
public:
    OptJumpCode(int target, int condition, bool relative, int pos);
    void parse(std::string_view) override {}
    std::string outputText() const override;
    bool isReturn() const { return target == -1; }
    bool isCall() const { return target == -2; }
    bool isPlainJump() const { return target > 0; }

    bool relative = false;
    bool locked = false;
    int32_t condition = kAlways;
    int32_t target = 0;
    OptLabel* targetLabel = nullptr;
    LineText callOperand;  // operand of the call form
};

enum class BranchKind : uint8_t { Label = 0, Jump = 1, Return = 2, Threading = 4 };

struct BranchRecord {
    OptCode* item = nullptr;
    size_t index = 0;  // position of the item in the code list
    int target = -1;   // record index of a jump's target label
    BranchKind kind = BranchKind::Label;
    bool locked = false;
};

// What one instruction reads and writes (mask bits above).
struct Effects {
    uint32_t reads = 0;
    uint32_t mayWrite = 0;   // registers whose value may change
    uint32_t mustWrite = 0;  // registers certainly overwritten without being read first
    bool call = false;       // call, lcall, rst: control leaves and comes back
    bool endsFlow = false;   // ret, lret, reti, jp (hl) and other transfers
    bool unknown = false;    // not modelled: treat as reading and writing everything
    bool setsAllFlags = false;
};
Effects instructionEffects(const OptCode& item);
uint32_t operandRegisters(std::string_view text);  // registers an operand text uses

class Optimizer {
public:
    Optimizer();
    ~Optimizer();
    Optimizer(const Optimizer&) = delete;
    Optimizer& operator=(const Optimizer&) = delete;

    // Input (the compiler's line functions).
    void addInstruction(int size, std::string_view text);
    void addLabel(int number, int position = -1, int linePos = -1);
    void addJump(int target, int condition, int position = -1, bool relative = false,
                 int linePos = -1);
    void addNonCode(std::string_view text);
    void addNonCodeLabel(std::string_view name, bool isPublic);
    void addLabelLine(int number);
    void addAppendedInstruction(int size, std::string_view text);
    void addBarrier();            // code the passes must not move anything across
    void addMaterialiseMarker();  // the next jump belongs to a 0/1 materialisation
    void lockLastJump();          // the newest jump's target is open: leave it alone
    void markLabel(int number);   // a label referenced from data
    void reservePlaceholders();
    void replaceMode(bool on);
    void completeLabel(int number, int value);
    void reset();

    int distance(size_t a, size_t b) const;  // bytes from item a up to item b
    bool nothingBetween(size_t a, size_t b) const;

    // Output: runs the passes (unless skipPasses) and writes every line followed by "\r\n".
    void run(const std::function<void(std::string_view)>& write, bool skipPasses);
    void runPasses();  // the passes the option word selects, without writing

    // Passes, public for the tests; each works on the current lists.
    std::vector<BranchRecord> collectBranchRecords();
    void linkBranchRecords(std::vector<BranchRecord>& records);
    bool optimiseJumps(std::vector<BranchRecord>& records, uint32_t flags);
    void numberBlocks();
    void runBlockPasses(uint32_t options);
    bool crossJump();
    bool jumpAroundCall(size_t from, size_t to);
    bool eliminatePushPop(size_t push, size_t blockEnd, int depth = 0);
    bool registersModified(uint32_t set, size_t from, size_t to) const;
    bool applyPatterns(size_t from, size_t& to);
    bool eliminateLoads(size_t from, size_t& to);
    void fixRelativeRanges();

    uint32_t options = 0xFF;
    int blockCounter = 0;
    int iterationLimit = 6;
    int minCommonSequence = 6;
    long totalBytes = 0;
    std::function<bool()> fileHasErrors;

    std::vector<std::unique_ptr<OptCode>> code;
    std::vector<std::unique_ptr<OptCode>> appended;
    std::vector<std::unique_ptr<OptNonCode>> nonCode;

    // Helpers shared by the passes.
    // A label number no line uses yet; 0 when none is left.
    int newLabelNumber() { return maxLabel_ < 0x7FFFFFFF ? ++maxLabel_ : 0; }
    OptLabel* insertLabel(size_t at, int number);
    OptJumpCode* insertJump(size_t at, int target, int condition, bool relative);
    OptCode* insertInstruction(size_t at, int size, std::string_view text);
    size_t blockEnd(size_t from) const;
    void dropItem(OptCode& c);      // deletes an item and takes its bytes off the running total
    void dropItemAt(size_t index);  // the same for the item at a known position
    void sizeChangedAt(size_t index, int delta);  // the item at index grew by delta bytes
    bool flagsDeadAfter(size_t index) const;

private:
    bool suppressed() const { return fileHasErrors && fileHasErrors(); }
    int codePos();
    int nonCodePos();
    void noteLabelsIn(std::string_view text);
    void rebuildAddresses() const;
    long addressOf(size_t index) const;  // bytes before the item; the tree must be current
    OptCode* replaceTarget();
    size_t insertIndexForReplace();

    int linePos_ = 0;
    int maxLabel_ = 0;
    bool replaceMode_ = false;
    size_t replaceCursor_ = 0;
    bool placeholdersPending_ = false;  // placeholders reserved since replace mode last ended
    size_t placeholdersFrom_ = 0;       // the position of the first of them
    bool pendingMaterialise_ = false;
    mutable std::vector<int32_t> addr_;  // a file's code stays far below 2 GB
    mutable bool addrDirty_ = true;

    friend class JumpPasses;
};

// The compiler's single optimiser and the functional interface the other parts call.
Optimizer& optimizer();
void optAddInstruction(int size, std::string_view text);
void optAddLabel(int number, int position = -1, int linePos = -1);
void optAddJump(int target, int condition, int position = -1, bool relative = false,
                int linePos = -1);
void optAddNonCode(std::string_view text);
void optAddNonCodeLabel(std::string_view name, bool isPublic);
void optAddLabelLine(int number);
void optReservePlaceholders();
void optReplaceMode(bool on);
void optCompleteLabel(int number, int value);
void optAddAppendedInstruction(int size, std::string_view text);
// The code generator's branch markers: -1 a barrier (inline assembler), -2 the conditional jump
// that follows belongs to a 0/1 materialisation and is left alone.
void optAddBranchMarker(int kind);
void optLockLastJump();
void optMarkLabel(int number);
void optReset();
// Driver entry at the end of a source file: the option word is the global optimiser mask.
// Writes to the file and returns false when a write failed.
bool runOptimizer(platform::OutputFile* out, bool skipPasses, uint32_t optionWord);
void runOptimizer(const std::function<void(std::string_view)>& write, bool skipPasses,
                  uint32_t optionWord);

}  // namespace pelcor::opt
