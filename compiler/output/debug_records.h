// The debug record lines the compiler writes into its assembler text ("\t.debug\t" with a
// record letter and its fields): source and include names with their dates, line numbers,
// function and block bounds, variables, the processor and the type table. The assembler turns
// them into the object file's debug and dependency records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/output/asm_output.h"
#include "objfile/debug_records.h"

namespace pelcor {

class DebugRecords {
public:
    DebugRecords(AsmOutput& out, TypeTable& types, DiagnosticSink& sink);

    bool fullInfo = false;      // -S: the records beyond the always-written ones
    bool offsetLabels = false;  // #pragma offset_labels
    // False while the parser's actions are off (trial parses).
    std::function<bool()> actionsEnabled;
    // The -CT trace before a } record (the code generator raises it at every source line,
    // before the # record, whether or not -S is given).
    std::function<void()> traceEvent;

    void sourceName(const std::string& fullName, std::uint32_t dosStamp);  // N
    void includeBegin(const std::string& fullName, std::uint32_t dosStamp,
                      bool initFile = false);  // I or i
    void includeEnd();                         // I
    void line(std::uint32_t number);           // #
    void functionBegin(const std::string& asmName, int typeNumber, std::uint32_t line, int labelA,
                       int labelB);                                       // {
    void functionEnd(int label, std::uint32_t line);                      // }
    void blockBegin(int startLabel, int endLabel);                        // <
    void blockEnd();                                                      // >
    void local(const std::string& name, int offset, int typeNumber);      // L
    void parameter(const std::string& name, int offset, int typeNumber);  // A
    // F (static, -S only) or G (global); attributes 1 function, 2 interrupt or no-step, 8 far.
    void global(const std::string& asmName, int typeNumber, int attributes, bool isStatic);
    void staticLocal(const std::string& name, const std::string& label, int typeNumber);  // S
    void processor(int number);                                                           // P or p
    void target(int a, int b);                                                            // X
    // Every type numbered 32 or more, in number order.
    void typeRecords();

    // Builds one T record: mode 1 appends bytes, -1 a counted name, 0 appends and writes.
    void appendTypeBytes(const std::uint8_t* bytes, std::size_t count, int mode);

private:
    bool silent() const;
    void write(const std::string& text);
    void record(const objfile::DebugRecordLine& line);
    void typeRecord(const TypeNode* t, std::uint16_t number);
    std::uint16_t numberOf(TypeNode* t);
    void u8(std::uint8_t v) { appendTypeBytes(&v, 1, 1); }
    void u16(std::uint16_t v);
    void countedName(const std::string& name);
    void bitLayout(const TypeNode* owner);

    // Opens the bit layout that may follow a structure's or union's members.
    static constexpr std::uint8_t kBitLayoutMark = 1;

    AsmOutput& out_;
    TypeTable& types_;
    DiagnosticSink& sink_;
    std::vector<std::uint8_t> record_;
};

}  // namespace pelcor
