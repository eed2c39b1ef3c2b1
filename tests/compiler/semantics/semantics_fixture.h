// Runs C text through the real scanner, the parser and the declaration and statement actions,
// with a code generator that records what it was asked to do.
#pragma once

#include "tests/support/test_files.h"
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/pipeline/scanner_source.h"
#include "compiler/semantics/semantic_actions.h"
#include "tests/compiler/parser/parser_fixture.h"

namespace pelcor::test {

// Generates nothing: nearly every request becomes one line of text in calls, in the order it came,
// and debug records go to a list of their own. Tests compare these lines literally, so a change of
// wording here changes expectations in the test files.
class RecordingCode : public CodeGenerator {
public:
    // The first label is 1. The count runs on through later compilations of the same object, so
    // tests that name a label start with a new one.
    int newLabel() override { return ++labels; }
    void placeLabel(int label) override { log("place L" + std::to_string(label)); }
    void jump(int label) override { log("jump L" + std::to_string(label)); }
    void setReachable(bool on) override { log(on ? "reachable" : "unreachable"); }
    void evaluate(SemValue& v, int use) override {
        log("evaluate " + describe(v) + " " + std::to_string(use));
    }
    void branchIfFalse(SemValue& v, int label) override {
        log("branch-false " + describe(v) + " L" + std::to_string(label));
    }
    void generateSaved(SemValue& v) override { log("step " + describe(v)); }
    void storeReturnValue(SemValue& v, const TypeNode*) override { log("return " + describe(v)); }
    bool assignInitialiser(Symbol* s, SemValue& v) override {
        log("assign " + s->name + " " + describe(v));
        return true;
    }
    // The hidden object is shown by its assembler name, which ties this line to the data line that
    // wrote it, as in "copy a from L4" after "data L4 DATA".
    void copyFromHidden(Symbol* local, Symbol* hidden) override {
        log("copy " + local->name + " from " + hidden->asmName);
    }
    // Cases are listed in the order they are passed, as in "dispatch 1:L3 2:L4 size 2 default L5".
    void switchDispatch(const std::vector<CaseEntry>& cases, std::uint32_t size, int def) override {
        std::string s = "dispatch";
        for (const CaseEntry& c : cases)
            s += " " + std::to_string(c.value) + ":L" + std::to_string(c.label);
        log(s + " size " + std::to_string(size) + " default L" + std::to_string(def));
    }
    // Leaves no trace, so the exact call lists in the tests do not mention it.
    void labelComplete(int) override {}
    void intrinsic(int code) override { log("intrinsic " + std::to_string(code)); }
    // An alignment of 0 is left out, so an ordinary function reads just "function f".
    void beginFunction(Symbol* f, int align) override {
        log("function " + f->name + (align ? " align " + std::to_string(align) : ""));
    }
    void prologue(Symbol* f) override { log("prologue " + f->name); }
    void epilogue(Symbol* f, std::uint32_t frame) override {
        log("epilogue " + f->name + " frame " + std::to_string(frame));
    }
    std::string staticLabelName(int label) override { return "L" + std::to_string(label); }
    // The size is read from the symbol at the moment of the call, so the line shows whether the
    // type was complete by then.
    void reserveStorage(Symbol* s, int seg) override {
        log("reserve " + s->name + " " + std::to_string(s->size) + " " + segment::name(seg));
    }
    void declareExternal(Symbol* s) override { log("extern " + s->name); }
    void nearCallStub(Symbol* s, bool) override { log("stub " + s->name); }
    // An assembler name is preferred when there is one, while endData uses the plain name. A
    // static local s with label 5 therefore opens as "data L5 DATA" and closes as "end s".
    void beginData(Symbol* s, int seg) override {
        log("data " + (s->asmName.empty() ? s->name : s->asmName) + " " + segment::name(seg));
    }
    void dataItem(const SemValue& v, const TypeNode*, std::uint32_t size) override {
        log("item " + describe(v) + " " + std::to_string(size));
    }
    // Records the number of bytes and not their content; the count includes the terminator when
    // the caller passes it.
    void dataString(const std::string& bytes, std::uint32_t size) override {
        log("string " + std::to_string(bytes.size()) + " into " + std::to_string(size));
    }
    // Both numbers are totals from the start of the object, so "pad 2 to 7" stands for 5 missing
    // bytes.
    void dataPad(std::uint32_t written, std::uint32_t size) override {
        log("pad " + std::to_string(written) + " to " + std::to_string(size));
    }
    // Reads the stream to its end, so the first number shows what it really held, apart from the
    // size the caller claims.
    void dataFromFile(std::istream& bytes, std::uint32_t size) override {
        const std::string got{std::istreambuf_iterator<char>(bytes), {}};
        log("file " + std::to_string(got.size()) + " into " + std::to_string(size));
    }
    void endData(Symbol* s) override { log("end " + s->name); }
    void fileDependency(const std::string& name, std::uint32_t) override {
        log("depends on " + name);
    }
    void debugRecord(DebugRecord kind, Symbol* s, std::uint32_t a, std::uint32_t b) override {
        // The names are picked by the value of the DebugRecord, so their order must follow the
        // enumeration; a kind added in the middle would shift every name after it.
        static const char* const names[] = {"function",  "function-end", "block",
                                            "block-end", "local",        "parameter",
                                            "global",    "static",       "line"};
        debug.push_back(std::string(names[static_cast<int>(kind)]) + (s ? " " + s->name : "") +
                        " " + std::to_string(a) + " " + std::to_string(b));
    }

    // The test for a constant comes first and prints the number, which for a float is its bit
    // pattern. A value with a symbol prints the name and any offset other than 0, as in "w+4".
    // Whatever has to be computed, such as n + 1, is just "value".
    static std::string describe(const SemValue& v) {
        if (v.kind == valuekind::expression && v.specifiers == operand::constant)
            return std::to_string(v.constant);
        if (v.symbol) return v.symbol->name + (v.constant ? "+" + std::to_string(v.constant) : "");
        return "value";
    }
    void log(const std::string& s) { calls.push_back(s); }
    // Matches a whole line, so "extern g" is not satisfied by a longer name that starts with g.
    bool has(const std::string& s) const {
        for (const std::string& c : calls)
            if (c == s) return true;
        return false;
    }
    std::string text() const {
        std::string out;
        for (const std::string& c : calls) out += c + "\n";
        return out;
    }

    std::vector<std::string> calls;
    std::vector<std::string> debug;  // debug records, apart from the code
    int labels = 0;
};

// Hands the lines to the scanner; a line "#asm" stands for an inline-assembly block and is
// read as an empty line.
class LineList : public LineSource {
public:
    LineList(const std::string& text, std::function<void()> asmBlock)
        : asmBlock_(std::move(asmBlock)) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
    }
    // The index moves on before it is used as the line number, so the first line is 1. An "#asm"
    // line must match exactly, and it keeps its number when emptied, so the lines after it are
    // still counted correctly.
    bool nextProgramLine(std::string& text, std::uint32_t& line) override {
        if (next_ >= lines_.size()) return false;
        text = lines_[next_++];
        line = static_cast<std::uint32_t>(next_);
        if (text == "#asm") {
            text.clear();
            if (asmBlock_) asmBlock_();
        }
        return true;
    }

private:
    std::function<void()> asmBlock_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// Passes scanner messages into the same sink as the others, so a test sees one list in the order
// of reporting. The line and the arguments are dropped; only the number survives.
class ScannerMessages : public Diagnostics {
public:
    explicit ScannerMessages(RecordingSink& sink) : sink_(sink) {}
    void report(int number, std::uint32_t, const std::vector<MessageArg>&) override {
        sink_.report(number, {}, {});
    }

private:
    RecordingSink& sink_;
};

// Owns a complete front end for one set of options and can compile several texts in turn, each
// from cleared tables. The members are built in the order they are declared, so the sink, the
// tables and the recorder must stay ahead of the parser and the actions that receive them.
class Compilation {
public:
    explicit Compilation(SemanticOptions options = {})
        : symbols(sink),
          types(sink),
          values(sink),
          parser(cGrammarTables, symbols, values, sink),
          actions(cGrammarTables, parser, symbols, types, values, sink, code, options) {
        parser.setActions(&actions);
        // tokens is looked up at each call and not captured once, because compile replaces it
        // every time. Before the first compile there is none and the line is 0.
        actions.setLineSource([this] { return tokens ? tokens->lineNumber() : 0; });
    }

    // Everything left by the previous text is reset before the new source is built, because
    // parsing starts filling the tables and records at once.
    void compile(const std::string& text) {
        sink.clear();
        code.calls.clear();
        code.debug.clear();
        symbols.initSymbolTable('M');
        types.initTypeTable();
        values.resetValueStack();
        parser.resetParser();
        actions.resetFile();
        lines = std::make_unique<LineList>(text, [this] { actions.noteAsmBlock(); });
        tokens = std::make_unique<ScannerTokenSource>(scannerMessages, "test.c");
        // The scanner needs the token source for its messages and the token source needs the
        // scanner for its words, so the source is made first and attached afterwards.
        scanner = std::make_unique<Scanner>(tokens->readerDiagnostics(), lines.get());
        tokens->attach(*scanner);
        parser.parseFile(*tokens);
        // After a fatal message the parse has stopped early, so the end-of-file checks are skipped
        // and cannot add messages about a half-read text.
        if (!sink.fatalSeen()) actions.checkFileSymbols();
    }

    Symbol* symbol(const std::string& name, std::uint8_t kind = symkind::ordinary) {
        return symbols.lookupSymbol(name, kind);
    }
    // The kinds of a type chain, outermost first, e.g. "[*I".
    static std::string shape(const TypeNode* t) {
        // Kinds below 128 are printable letters and print as themselves, larger ones as "#". A
        // function returning int gives "(I", and a null type gives an empty string.
        std::string s;
        for (; t; t = t->next)
            s += t->kind < 128 ? std::string(1, static_cast<char>(t->kind)) : "#";
        return s;
    }

    RecordingSink sink;
    RecordingCode code;
    SymbolTable symbols;
    TypeTable types;
    ValueStack values;
    Parser parser;
    SemanticActions actions;
    ScannerMessages scannerMessages{sink};
    std::unique_ptr<LineList> lines;
    std::unique_ptr<ScannerTokenSource> tokens;
    std::unique_ptr<Scanner> scanner;
};

using test_support::readFile;

}  // namespace pelcor::test
