// The compiler's assembler text: every instruction, label, directive and data line of a source
// file goes through here into the optimiser's line lists, which write the file at its end.
// Also keeps the local label counter, the reachability of code, the segments and the pools of
// string literals.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/model/diagnostic_sink.h"
#include "compiler/model/symbol_table.h"

namespace pelcor::opt {
class Optimizer;
}

namespace pelcor {

// printf-style formatting into a string (lines are short; longer text is cut at 512).
std::string formatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logical segments of the output.
namespace seg {
constexpr int code = 0;
constexpr int farCode = 1;
constexpr int lit = 2;
constexpr int constData = 3;
constexpr int farConst = 4;
constexpr int data = 5;
constexpr int farData = 6;
constexpr int bss = 7;
constexpr int farBss = 8;
constexpr int bssz = 9;
constexpr int internal = 10;
constexpr int initBcd = 11;
constexpr int switchData = 12;
constexpr int builtIn = 13;
constexpr int maxDescriptors = 63;
}  // namespace seg

struct OutputOptions {
    bool noStringMerge = false;  // -OL
    bool verbose = false;        // -V: segment sizes
    bool noOutput = false;       // -Z: nothing is written
    bool nearEntries = false;    // every far function gets a near-callable entry
    bool plainCharUnsigned = true;
};

// One initialiser value (output event 5).
struct InitValue {
    bool address = false;  // an address (symbol or literal) rather than a constant
    bool literal = false;  // a string literal: its pool label and offset
    bool farLiteral = false;
    int poolLabel = 0;
    std::int32_t offset = 0;
    std::string name;  // assembler name of the addressed symbol
    std::uint32_t value[2] = {0, 0};
    std::uint32_t pointerSize = 2;  // bytes of the address to write (1, 2 or 4)
};

class AsmOutput {
public:
    AsmOutput(DiagnosticSink& sink, opt::Optimizer& lines);

    OutputOptions options;

    // True while no line may be added: the file has errors or nothing is written.
    bool suppressed() const;
    // Code emission (off while only the type of an operand is wanted, or in an arm that cannot
    // run); every instruction writer asks this first.
    bool emitting() const { return emission_ > 0; }
    void setEmission(bool on) { emission_ += on ? 1 : -1; }
    void resetEmission() { emission_ = 1; }

    // Line functions.
    void emitText(std::string_view text);
    void emitInstruction(int size, std::string_view text);
    void emitJump(int label, int condition);
    // Marker items of the code list: -1 a barrier, -2 the next jump belongs to a 0/1 value.
    void branchMarker(int kind);
    // The prologue of a function is known at its end: placeholders reserved at its entry are
    // filled in replace mode.
    void reservePrologue();
    void beginPrologue();
    void endPrologue();
    // Tells the optimiser that no more references to the label will come.
    void completeLabel(int label);
    void emitLabelLine(const std::string& name, bool isPublic, bool far);
    void emitLocalLabel(int n);
    // As emitLocalLabel, but unreachable code stays so unless a jump written so far goes to
    // the label: the labels of an expression in dead code (?:, && and ||) do not bring its
    // tail back.
    void emitReachedLabel(int n);
    std::string labelRef(int n, std::int32_t offset = 0);
    static std::string addressText(const std::string& name, std::int32_t offset, bool bare);
    static std::string asmName(const std::string& name, bool far);
    int newLabel() { return ++labels_; }
    int lastLabel() const { return labels_; }

    // Reachability of the code being written.
    void setReachable(bool flag);
    void endUnreachable();
    void beginUnreachable(bool warn);
    bool reachable() const { return reachable_; }
    // A jump or a jump table entry written so far goes to the label.
    bool jumpedTo(int label) const {
        return label > 0 && static_cast<std::size_t>(label) < jumpedTo_.size() &&
               jumpedTo_[static_cast<std::size_t>(label)];
    }

    // Segments.
    void switchSegment(int n);
    void pragmaSeg(const std::string& name, const std::string& target);
    std::string segmentName(int n) const;
    bool dataSegmentRedirected() const;
    int currentSegment() const { return current_; }
    int currentCodeSegment() const { return currentCode_; }
    void setInFunction(bool inside) { inFunction_ = inside; }
    // After the data of a static local the function's code goes on in its own segment.
    void closeData() {
        if (inFunction_ && current_ != currentCode_) switchSegment(-1);
    }
    std::uint32_t descriptorSize(const std::string& name) const;

    // Output events.
    void fileStart(const std::string& banner, const std::string& version,
                   const std::string& notice);
    void sourceLineComment(std::uint32_t line, const std::string& text);
    // Definition of a symbol's storage or entry (event 4); returns false when already defined.
    bool defineSymbol(int segment, Symbol* symbol, bool reserve, int alignment);
    void initialiser(const TypeNode* type, const InitValue& value);
    void dataByte(std::int32_t v);
    void dataWord(std::int32_t v);
    void dataLong(std::int32_t low, std::int32_t high);
    void arrayFromString(const std::string& bytes, std::uint32_t declaredSize);
    // Adds a literal to the near or far pool; its pool label and offset come back.
    std::int32_t stringLiteral(const std::string& bytes, bool far, int& poolLabel);
    void segmentEvent(int n);
    void pad(std::uint32_t written, std::uint32_t size);
    void fileEnd();
    std::string segmentSizes() const;
    void external(Symbol* symbol, int typeNumber);
    void jumpTableEntry(int label);
    void emitBytes(const std::string& bytes);
    // Up to size bytes read from the stream, written as emitBytes writes them; the count read.
    std::uint32_t bytesFromStream(std::istream& in, std::uint32_t size);

private:
    class ByteLines;
    struct Descriptor {
        std::string name;
        bool needsDefseg = false;
        bool declared = false;
        std::uint32_t size = 0;
    };
    struct Pool {
        std::string bytes;
        int label = 0;
    };

    void addSize(std::uint32_t n);
    void noteJumpTo(int label);
    int descriptorOf(int logical) const;
    void writeSegmentDirective(int logical);
    void flushPool(Pool& pool, int segment);

    DiagnosticSink& sink_;
    opt::Optimizer& lines_;
    int emission_ = 1;
    int labels_ = 0;
    bool reachable_ = true;
    bool saved_ = true;
    int unreachableState_ = 0;
    bool unreachableWarned_ = false;
    std::vector<bool> jumpedTo_;
    std::vector<Descriptor> descriptors_;
    int map_[seg::builtIn] = {};
    int current_ = -1;
    int currentCode_ = seg::code;
    bool inFunction_ = false;
    Pool nearPool_, farPool_;
};

}  // namespace pelcor
