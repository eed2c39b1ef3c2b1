/*
 * Builds by hand the symbols, types, scopes and line records that a linker would supply, and puts
 * matching values into a byte vector that plays the target. SetUp creates the real Debugger,
 * attaches the target, fills the debugger's own DebugInfo through BuildModel and then the memory
 * through FillMemory. Eval then looks names up in the model and reads their values from the
 * target. The address constants and type numbers are all that ties the two halves together, so a
 * change to a variable has to be made in both. Values are copied in the host's byte order, which
 * has to be little-endian to match the register image.
 */
#pragma once
// A small program's debug information over a target that is plain memory: the evaluator and the
// inspectors read symbols, types, registers and target bytes through the real Debugger, its
// model and the TargetInterface operations, without a board.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "tests/debugger/core/message_log.h"

namespace ravel_test {

// Memory of a 20-bit address space; addresses below 0x10000 are also logical ones, mapped one
// to one but for the segment at 0xE000, which lies at 0x40000.
class MemoryTarget : public TargetInterface {
public:
    MemoryTarget() : memory(0x100000, 0) {
        // Each row is name, size in bytes and offset into image, and the null name ends the table.
        // GetPC, GetSP and GetFramePhysical use the offsets 7, 5 and 3 directly, so they must
        // change with the table. It is static because registerTable keeps pointing at it after the
        // constructor returns.
        static const RegisterEntry registers[] = {{"A", 1, 0},  {"HL", 2, 1}, {"IX", 2, 3},
                                                  {"SP", 2, 5}, {"PC", 2, 7}, {nullptr, 0, 0}};
        registerTable = registers;
        // The base class looks at the same bytes that SetWord changes, so no copying step is
        // needed after a register is set.
        currentImage_ = image;
    }
    uint8_t image[16] = {};
    std::vector<uint8_t> memory;
    // Counts read calls, not bytes: a ReadBlock of any length adds one, and ReadPointer adds one
    // through ReadWord. Put and Get used directly leave both counters alone.
    int reads = 0;
    int writes = 0;

    // Low byte first: SetWord(7, 0x1104) stores 0x04 at offset 7 and 0x11 at offset 8.
    void SetWord(int offset, uint16_t v) {
        image[offset] = static_cast<uint8_t>(v);
        image[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    uint16_t Word(int offset) const {
        return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
    }
    // Takes a physical address without masking or a range check, so address + n must not exceed
    // 0x100000.
    void Put(uint32_t address, const void* data, size_t n) {
        std::memcpy(&memory[address], data, n);
    }
    // The width written is the size of T, so callers with literals name the type: Put<int16_t>(a,
    // -5) writes two bytes, where a plain -5 would write four and overrun the neighbour.
    template <typename T>
    void Put(uint32_t address, T v) {
        Put(address, &v, sizeof v);
    }
    // Copying the bytes allows odd addresses, which a cast pointer would not portably do.
    template <typename T>
    T Get(uint32_t address) const {
        T v;
        std::memcpy(&v, &memory[address], sizeof v);
        return v;
    }

    bool AfterConnect() override { return false; }
    void ClearAllBreakpoints() override {}
    bool ResetTargetState() override { return false; }
    // The failure flag is optional and may be null. It is always cleared, as the mask keeps each
    // address inside the vector.
    uint8_t ReadByte(uint32_t a, bool* failed) override {
        if (failed) *failed = false;
        ++reads;
        return memory[a & 0xFFFFF];
    }
    // False means the write succeeded, as with the other bool operations that access memory here.
    bool WriteByte(uint32_t a, uint8_t v) override {
        ++writes;
        memory[a & 0xFFFFF] = v;
        return false;
    }
    uint16_t ReadWord(uint32_t a) override {
        ++reads;
        return Get<uint16_t>(a & 0xFFFFF);
    }
    bool WriteWord(uint32_t a, uint16_t v) override {
        ++writes;
        Put(a & 0xFFFFF, v);
        return false;
    }
    // The stored word is a logical address and the result a physical one: a stored 0x2040 stays
    // 0x2040, while 0xE010 comes back as 0x40010.
    uint32_t ReadPointer(uint32_t a) override { return LogicalToPhysical(ReadWord(a)); }
    // Anything above 0xFFFF is taken to be physical already and passes unchanged. Of the logical
    // addresses, 0xDFFF stays as it is and 0xE123 becomes 0x40123.
    uint32_t LogicalToPhysical(uint32_t a) override {
        if (a > 0xFFFF) return a;
        return a >= 0xE000 ? a - 0xE000 + 0x40000 : a;
    }
    // Here true means success, unlike the memory operations. An address above 0xFFFF has no
    // logical form in this mapping, and *l is then left untouched.
    bool PhysicalToLogical(uint32_t p, uint16_t* l) override {
        if (p > 0xFFFF) return false;
        *l = static_cast<uint16_t>(p);
        return true;
    }
    uint32_t ReadLong(uint32_t a) override {
        ++reads;
        return Get<uint32_t>(a & 0xFFFFF);
    }
    bool WriteLong(uint32_t a, uint32_t v) override {
        ++writes;
        Put(a & 0xFFFFF, v);
        return false;
    }
    bool ReadBlock(uint32_t a, uint8_t* buffer, uint32_t count) override {
        ++reads;
        std::memcpy(buffer, &memory[a & 0xFFFFF], count);
        return false;
    }
    bool WriteBlock(uint32_t a, const uint8_t* data, uint32_t count) override {
        ++writes;
        Put(a & 0xFFFFF, data, count);
        return false;
    }
    // Changes nothing and reports no error; the fixture's FillMemory, which takes no arguments, is
    // a separate method that does the real filling.
    bool FillMemory(uint32_t, uint32_t, uint8_t) override { return false; }
    uint16_t ReadInternalIO(uint16_t) override { return 0; }
    bool WriteInternalIO(uint16_t, uint8_t) override { return false; }
    bool ReadRegisters() override { return false; }
    bool WriteRegisters() override { return false; }
    bool ClearBreakpoint(uint32_t) override { return false; }
    bool SetBreakpoint(uint32_t, int) override { return false; }
    bool SetExecBreakpoint(uint32_t) override { return false; }
    // Leaves registers and memory alone, so a test that wants another program position sets the PC
    // itself.
    void Run(bool, uint32_t, uint32_t) override {}
    int HandleStop(int, bool) override { return 0; }
    int BackStep() override { return 0; }
    uint32_t ReadReturnAddress(int, bool) override { return 0; }
    uint32_t BranchTarget(const InstructionInfo*) override { return 0; }
    // Class 0 holds an absolute address; any other class is an offset from the frame in IX. With
    // IX at 0x5000, a value of 4 gives 0x5004, where FillMemory puts n. A null location gives 0.
    uint32_t VariableAddress(const LocationRecord* location) override {
        if (!location) return 0;
        if (location->storageClass == 0) return location->value;
        return GetFramePhysical() + location->value;
    }
    uint32_t GetPCPhysical() override { return LogicalToPhysical(GetPC()); }
    uint16_t GetPC() override { return Word(7); }
    bool SetPC(uint16_t pc) override {
        SetWord(7, pc);
        return false;
    }
    uint16_t GetSP() override { return Word(5); }
    uint32_t GetSPPhysical() override { return LogicalToPhysical(GetSP()); }
    void SetSP(uint16_t sp) override { SetWord(5, sp); }
    uint32_t GetFramePhysical() override { return LogicalToPhysical(Word(3)); }
    // Gives 0 for any number; the register contents set by the fixture lie in image, laid out by
    // registerTable.
    uint16_t GetRegister(int) override { return 0; }
    // Reports no connection, so this target is attached by SetUp instead of being connected to.
    TdetectResult bootStrap(int, serialRate) override { return kNotConnected; }
    int Disassemble(const uint8_t*, char*, size_t, uint32_t, InstructionInfo*) override {
        return 0;
    }
    int Assemble(const char*, uint8_t*, uint32_t) override { return 0; }
    std::string CpuName() override { return "Memory"; }
    bool ShowBreakError() override { return false; }
    bool InsertBreakpoints() override { return false; }
    bool RemoveBreakpoints() override { return false; }
    std::string TargetName() override { return "Memory"; }
};

// Type numbers of the program below.
enum : uint16_t {
    // The numbers start above the 0 to 15 that SetUp maps to themselves. They have to be unique,
    // since types refer to each other by number.
    kIntPointer = 32,
    kIntArray5 = 33,
    kRecord = 34,
    kCharArray4 = 35,
    kRecordPointer = 36,
    kRecordArray3 = 37,
    kCharPointer = 38,
    kFarLongPointer = 39,
    kIntFunction = 40,
    kLongOrBytes = 41,
    kIntPointerPointer = 42,
    kVoidPointer = 43,
    kIntArray600 = 44,
    kColour = 45,  // an enumeration
    kIntTypedef = 46,
};

// The program, as C:
//   struct rec { int x; long y; char name[4]; struct rec* next; float f; };   (16 bytes)
//   union bytes { long l; char b[4]; };
//   int counter = -5;  unsigned ucount = 40000;  long big = 100000;  unsigned long ubig;
//   char ch = -3;  unsigned char uch = 200;  float fl = 2.5;  int table[5] = {10, ..., 50};
//   int* ptr = &table[1];  struct rec rec = {7, -70000, "abc", &recs[0], 1.25};
//   struct rec recs[3];  struct rec* rp = &rec;  char* text = "hello";  far long* farp = &big;
//   int** pp = &ptr;  union bytes u;  void* nothing = 0;  int main();  int ff = 0x77;
//   int many[600];  enum colour hue;
//   util.c: static int limit = 99;   main.c: static int limit = 11;
//   main(): locals int n (frame +4), register int r, in scope 0 (0x1100..0x11FF) and
//           long deep (frame +6) in scope 1 (0x1110..0x111F).
class ExpressionProgram : public ::testing::Test {
protected:
    // The gaps must hold each variable's full size: recs takes 3 * 16 bytes, 0x2060 to 0x208F, and
    // many takes 1200, 0x3000 to 0x34AF. All the addresses lie below 0xE000, where logical and
    // physical are equal, so they can be stored as they are in 16-bit pointers.
    static constexpr uint32_t kCounter = 0x2000, kUCount = 0x2002, kBig = 0x2004, kUBig = 0x2008,
                              kCh = 0x200C, kUCh = 0x200D, kFl = 0x2010, kTable = 0x2020,
                              kPtr = 0x2030, kRp = 0x2034, kText = 0x2036, kFarp = 0x2038,
                              kPp = 0x203C, kRec = 0x2040, kRecs = 0x2060, kU = 0x20A0,
                              kNothing = 0x20A4, kFf = 0x20A6, kHue = 0x20A8, kBcd = 0x20B0,
                              kUtilLimit = 0x20C0, kMainLimit = 0x20C2, kHello = 0x2100,
                              kMany = 0x3000, kMain = 0x1100, kFrame = 0x5000;

    void SetUp() override {
        // This kind is created without an interface, which leaves the place free for the memory
        // target.
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
        debugger = Debugger::GetDebugger();
        target = new MemoryTarget();
        // The link is needed in both directions: the target gets its debugger, and the debugger
        // reaches memory through its interface.
        target->debugger = debugger;
        debugger->interface = target;
        // Borrowed from the debugger, so it is valid only until TearDown deletes that.
        info = debugger->debugInfo.get();
        std::memset(basicTypeMap, 0, sizeof basicTypeMap);
        // The map lives outside the fixture, so it is put back to identity before and after each
        // test; an entry left changed would turn one basic type into another.
        for (int i = 0; i < 16; ++i) basicTypeMap[i] = static_cast<uint8_t>(i);
        // Also kept outside the fixture, so a value set by an earlier test would carry over.
        bareHexWordsOff = false;
        BuildModel();
        FillMemory();
        target->SetWord(3, kFrame);     // IX
        // 0x1104 lies in scope 0 (0x1100 to 0x11FF) but before scope 1 (0x1110 to 0x111F), so n
        // and r are in scope at the start and deep is not. A test that wants deep moves the PC to
        // 0x1110 or just beyond.
        target->SetWord(7, kMain + 4);  // PC in main's outer scope
        target->image[0] = 0x5A;        // A
        target->SetWord(1, 0xBEEF);     // HL
    }
    void TearDown() override {
        for (int i = 0; i < 16; ++i) basicTypeMap[i] = static_cast<uint8_t>(i);
        // A test may have marked the target as running; the debugger is destroyed in the stopped
        // state.
        debugger->running = false;
        delete debugger;
    }

    // The parameter target is a type number (what is pointed to, contained, returned or renamed,
    // and 0 where there is none) and hides the fixture's member of that name. The elements count
    // matters for arrays.
    void Type(uint16_t number, uint8_t kind, uint16_t size, uint16_t target, uint16_t elements,
              std::vector<debug_member> members = {}, const char* tag = "") {
        auto* t = new debug_type();
        t->kind = kind;
        t->number = number;
        t->size = size;
        t->target = target;
        t->elements = elements;
        t->members = std::move(members);
        t->tag = tag;
        info->types.Add(t);
    }
    // Appends without regard to order; BuildModel sorts the table once, after the last entry.
    void Global(const char* name, uint16_t type, uint32_t address) {
        auto* s = new debug_symbol();
        s->kind = kSymbolGlobal;
        s->name = name;
        s->type = type;
        s->address = address;
        info->globals.Append(s);
    }
    // The module number is what separates two statics of one name, as with limit below.
    void FileStatic(const char* name, uint16_t type, uint32_t address, uint16_t module) {
        auto* s = new debug_symbol();
        s->kind = kSymbolFileStatic;
        s->name = name;
        s->type = type;
        s->address = address;
        s->module = module;
        info->fileStatics.Append(s);
    }
    // For a frame variable the address field holds the offset from IX, not an address. The scope
    // must be the number of one of the scopes BuildModel adds.
    void Local(const char* name, uint16_t type, uint8_t storage, uint32_t offset, uint16_t scope) {
        auto* s = new debug_symbol();
        s->kind = kSymbolLocal;
        s->name = name;
        s->type = type;
        s->storageClass = storage;
        s->address = offset;
        s->scope = scope;
        info->locals.Append(s);
    }

    void BuildModel() {
        Type(kIntPointer, kKindPointer, 2, kBasicInt, 0);
        Type(kIntArray5, kKindArray, 10, kBasicInt, 5);
        // The offsets are packed: 2 + 4 + 4 + 2 + 4 bytes make 16. PutRecord writes by the same
        // offsets, so the two must change together.
        Type(kRecord, kKindStruct, 16, 0, 0,
             {{kBasicInt, 0, "x"},
              {kBasicLong, 2, "y"},
              {kCharArray4, 6, "name"},
              {kRecordPointer, 10, "next"},
              {kBasicFloat, 12, "f"}},
             "rec");
        // The record above already names this type and the pointer type below. References go by
        // number, so the order of these calls is free and a record can point to its own kind.
        Type(kCharArray4, kKindArray, 4, kBasicChar, 4);
        Type(kRecordPointer, kKindPointer, 2, kRecord, 0);
        Type(kRecordArray3, kKindArray, 48, kRecord, 3);
        Type(kCharPointer, kKindPointer, 2, kBasicChar, 0);
        Type(kFarLongPointer, kKindFarPointer, 4, kBasicLong, 0);
        Type(kIntFunction, kKindFunction, 0, kBasicInt, 0);
        // Both members start at offset 0, so they show the same four bytes.
        Type(kLongOrBytes, kKindUnion, 4, 0, 0, {{kBasicLong, 0, "l"}, {kCharArray4, 0, "b"}},
             "bytes");
        Type(kIntPointerPointer, kKindPointer, 2, kIntPointer, 0);
        Type(kVoidPointer, kKindPointer, 2, kBasicVoid, 0);
        Type(kIntArray600, kKindArray, 1200, kBasicInt, 600);
        // For an enumeration the second field is the constant's value, not an offset; hue holds 5,
        // which is blue.
        Type(kColour, kKindEnum, 2, 0, 0, {{0, 0, "red"}, {0, 1, "green"}, {0, 5, "blue"}},
             "colour");
        Type(kIntTypedef, kKindTypedef, 2, kBasicInt, 0);

        Global("counter", kBasicInt, kCounter);
        Global("ucount", kBasicUInt, kUCount);
        Global("big", kBasicLong, kBig);
        Global("ubig", kBasicULong, kUBig);
        Global("ch", kBasicChar, kCh);
        Global("uch", kBasicUChar, kUCh);
        Global("fl", kBasicFloat, kFl);
        Global("table", kIntArray5, kTable);
        Global("ptr", kIntPointer, kPtr);
        Global("rp", kRecordPointer, kRp);
        Global("text", kCharPointer, kText);
        Global("farp", kFarLongPointer, kFarp);
        Global("pp", kIntPointerPointer, kPp);
        Global("rec", kRecord, kRec);
        Global("recs", kRecordArray3, kRecs);
        Global("u", kLongOrBytes, kU);
        // FillMemory does not write this address, so the zeroed memory makes it a null pointer.
        // The bytes of bcd stay zero in the same way.
        Global("nothing", kVoidPointer, kNothing);
        Global("ff", kBasicInt, kFf);
        Global("hue", kColour, kHue);
        Global("many", kIntArray600, kMany);
        Global("main", kIntFunction, kMain);
        Global("bcd", kBasicBcd, kBcd);
        info->globals.Sort();

        info->AddModule(1, "src\\util.c", nullptr);
        info->AddModule(2, "src\\main.c", nullptr);
        // One name in two modules with different values, 99 here and 11 in module 2, so a result
        // shows which of them was found.
        FileStatic("limit", kBasicInt, kUtilLimit, 1);
        FileStatic("limit", kBasicInt, kMainLimit, 2);
        info->fileStatics.Sort();

        auto* outer = new debug_scope();
        outer->number = 0;
        outer->first = kMain;
        outer->last = kMain + 0xFF;
        // Scope 0 names itself as its enclosing scope, being the outermost; the inner scope's 0
        // refers to this one.
        outer->enclosing = 0;
        info->scopes.Add(outer);
        auto* inner = new debug_scope();
        inner->number = 1;
        inner->first = kMain + 0x10;
        inner->last = kMain + 0x1F;
        inner->enclosing = 0;
        info->scopes.Add(inner);
        Local("n", kBasicInt, kStorageFrame, 4, 0);
        Local("r", kBasicInt, kStorageRegister, 0, 0);
        Local("deep", kBasicLong, kStorageFrame, 6, 1);
        info->locals.Sort();

        auto* group = new debug_line_group();
        group->module = 1;
        group->lowAddress = kMain;
        group->highAddress = kMain + 0x1F;
        group->lowLine = 10;
        group->highLine = 13;
        group->entries = {{kMain, 10}, {kMain + 4, 11}, {kMain + 0x10, 13}};
        info->lines.Add(group);
    }

    void FillMemory() {
        target->Put<int16_t>(kCounter, -5);
        // Chosen so that a wrong sign shows: 40000 read as a signed word is -25536. In the same
        // way ubig would read as -16 and uch as -56.
        target->Put<uint16_t>(kUCount, 40000);
        target->Put<int32_t>(kBig, 100000);
        target->Put<uint32_t>(kUBig, 0xFFFFFFF0u);
        target->Put<int8_t>(kCh, -3);
        target->Put<uint8_t>(kUCh, 200);
        target->Put<float>(kFl, 2.5f);
        for (int i = 0; i < 5; ++i)
            target->Put<int16_t>(kTable + 2 * i, static_cast<int16_t>(10 * (i + 1)));
        // Holds 0x2022, the address of table[1], so *ptr is 20; pp in turn holds the address of
        // ptr.
        target->Put<uint16_t>(kPtr, kTable + 2);
        target->Put<uint16_t>(kRp, kRec);
        target->Put<uint16_t>(kText, kHello);
        target->Put<uint32_t>(kFarp, kBig);
        target->Put<uint16_t>(kPp, kPtr);
        PutRecord(kRec, 7, -70000, "abc", kRecs, 1.25f);
        // The elements get x = 100, 101, 102 and f = 0, 0.5, 1. Only recs[1] has a next, pointing
        // to rec; as rec points to recs[0], the list that starts at rec ends after two records.
        for (int i = 0; i < 3; ++i)
            PutRecord(kRecs + 16 * i, static_cast<int16_t>(100 + i), i, "r", i == 1 ? kRec : 0,
                      0.5f * i);
        // In memory order the bytes are 0x41 to 0x44, so b reads as "ABCD" with no terminating
        // zero inside the array.
        target->Put<int32_t>(kU, 0x44434241);
        // The name could also be read as the hex number 0xFF; the different value 0x77 tells the
        // variable from the number.
        target->Put<int16_t>(kFf, 0x77);
        target->Put<uint16_t>(kHue, 5);
        // Each element holds its own index: many[300], at 0x3258, is 300.
        for (int i = 0; i < 600; ++i) target->Put<int16_t>(kMany + 2 * i, static_cast<int16_t>(i));
        target->Put<int16_t>(kUtilLimit, 99);
        target->Put<int16_t>(kMainLimit, 11);
        // Six bytes, so that the terminating zero is written too.
        target->Put(kHello, "hello", 6);
        target->Put<int16_t>(kFrame + 4, 42);  // n
        // Follows n directly: n takes 0x5004 and 0x5005, deep 0x5006 to 0x5009.
        target->Put<int32_t>(kFrame + 6, -8);  // deep
    }

    // The parameter types decide how many bytes each Put writes, so they must match the member
    // sizes given in BuildModel.
    void PutRecord(uint32_t at, int16_t x, int32_t y, const char* name, uint16_t next, float f) {
        target->Put(at, x);
        target->Put(at + 2, y);
        char n[4] = {};
        // At most three characters are copied into the zeroed array, so the fourth byte always
        // ends the string; "abc" uses it fully.
        std::strncpy(n, name, 3);
        target->Put(at + 6, n, 4);
        target->Put(at + 10, next);
        target->Put(at + 12, f);
    }

    // Evaluates with messages on and values read; the messages go to `log`.
    bool Eval(const char* text, value& result) { return !evaluateInput(text, result, true, true); }

    MessageLog log;
    Debugger* debugger = nullptr;
    MemoryTarget* target = nullptr;
    DebugInfo* info = nullptr;
};

}  // namespace ravel_test
