#pragma once
// The source-level debug information of the loaded program: modules, line groups, C functions,
// scopes, global, file-static and local symbols and type descriptions, filled from the linker's
// ".TVX" file and queried by run control, breakpoints, the evaluator and the views. No lock
// guards it: the loading thread writes it while the commands that read it are greyed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debugger/core/ordered_list.h"

class Debugger;
class DebugInfo;
class Progress;
struct value;
enum TloadWhat : int;

// ---- records, as the ".TVX" file carries them ----------------------------------------------

// Symbol kinds and local storage classes.
enum : uint8_t { kSymbolGlobal = 0, kSymbolFileStatic = 1, kSymbolLocal = 2 };
enum : uint8_t {
    kStorageStatic = 0,
    kStorageFrame = 1,
    kStorageArgument = 2,
    kStorageRegister = 3
};

struct debug_symbol {
    uint8_t kind = 0;
    uint32_t address = 0;      // a local's location, turned into an address by the target interface
    uint16_t type = 0;         // basic type below 32, else a type description's number
    uint16_t attributes = 0;   // globals and file-statics: merged into the function of the name
    uint16_t module = 0;       // globals and file-statics
    uint8_t storageClass = 0;  // locals
    uint16_t scope = 0;        // locals: the scope that holds it
    std::string name;
};

// Function flags.
enum : uint16_t {
    kFunctionLabel = 0x0001,  // made from a label at a line start
    kFunctionNoEntryBreak = 0x0002,
    kFunctionFarReturn = 0x0008,
    kFunctionNoEntryBreakToo = 0x8000,
};
inline constexpr uint16_t kNoModule = 0xFFFF;

struct debug_function {
    uint16_t type = 0;  // a function type description; 0 for a label
    uint16_t module = 0;
    uint16_t reserved = 0;
    uint16_t line = 0;
    uint16_t flags = 0;
    uint32_t entry = 0;         // first address
    uint32_t last = 0;          // last address
    uint16_t returnOffset = 0;  // return address relative to SP once the entry code has run
    std::string name;
};

struct debug_line {
    uint32_t address = 0;  // first instruction of the line
    uint16_t line = 0;
};

struct debug_line_group {
    uint16_t module = 0;
    uint32_t lowAddress = 0, highAddress = 0;
    uint16_t lowLine = 0, highLine = 0;
    std::vector<debug_line> entries;  // ascending addresses
};

struct debug_scope {
    uint16_t number = 0;  // its index in the scope list
    uint32_t first = 0, last = 0;
    uint16_t enclosing = 0;  // its own number for an outermost scope
};

// The kinds of type descriptions.
enum : uint8_t {
    kKindPointer = 0,
    kKindArray = 1,
    kKindFunction = 2,
    kKindStruct = 3,
    kKindUnion = 4,
    kKindEnum = 5,
    kKindTypedef = 6,
    kKindOpaque = 7,
    kKindFarPointer = 8,
    kKindByteEnum = 9,
};
// Basic type numbers.
enum : uint16_t {
    kBasicVoid = 1,
    kBasicChar = 2,
    kBasicUChar = 3,
    kBasicShort = 4,
    kBasicUShort = 5,
    kBasicInt = 6,
    kBasicUInt = 7,
    kBasicLong = 8,
    kBasicULong = 9,
    kBasicFloat = 10,
    kBasicDouble = 11,
    kBasicLongDouble = 12,
    kBasicEllipsis = 13,
    kBasicBcd = 14,
};
inline constexpr uint16_t kFirstDescribedType = 32;
inline constexpr uint16_t kAddressOfType = 10000;  // the built-in pointer of setPointerType

struct debug_member {
    uint16_t type = 0;   // struct and union members
    uint16_t value = 0;  // the byte offset in a struct or union; an enumerator's value
    std::string name;
    // A bit-field: `bitWidth` bits from bit `bitOffset`, counted from the byte at `value`.
    uint8_t bitOffset = 0;
    uint8_t bitWidth = 0;
};
// Opens the bit layout that may follow the members of a struct or union record.
inline constexpr uint8_t kBitLayoutMark = 1;

struct debug_type {
    uint8_t kind = 0;
    uint16_t number = 0;
    uint16_t size = 0;  // bytes; for a function the number of parameters
    // Pointers: the type pointed to; arrays: the element; functions: the return type;
    // typedefs: the type named.
    uint16_t target = 0;
    uint16_t elements = 0;             // arrays
    std::vector<uint16_t> parameters;  // functions
    std::string tag;                   // structs, unions, enumerations
    std::vector<debug_member> members;
};

struct moduleInfo {
    uint32_t number = 0;  // as the reader numbered it, unique across merges
    std::string displayName;
    std::string sourcePath;
};

// ---- lists -------------------------------------------------------------------------------

class TFuncList : public TSortedList<debug_function> {
public:
    TFuncList() : TSortedList(true) {}
    int Compare(debug_function* item, debug_function* key) override {
        return CompareNames(item->name.c_str(), key->name.c_str());
    }
    // The function of that name, or null.
    debug_function* FindByName(const char* name);
};

class TModuleList : public TSortedList<moduleInfo> {
public:
    TModuleList() : TSortedList(false) { allowDuplicates = true; }
    int Compare(moduleInfo* item, moduleInfo* key) override;
    // Module numbers (not list positions), -1 when absent; names compare without case.
    int FindByName(const char* name) const;
    int FindByPath(const char* path) const;
    const moduleInfo* FindByNumber(uint32_t number) const;
    void GetSourcePath(uint32_t number, std::string& out) const;
    void GetName(std::string& out, uint32_t number) const;
};

class TLinesList : public TList<debug_line_group> {
public:
    // 2: the address is the first of a source line; 1: inside a line; 0: no line (module and line
    // -1, or unchanged when the list is empty).
    int LineOfAddress(uint32_t address, int& module, int& line) const;
    // 2: the line has this address; 1: the address and number of the next line with code (or
    // unchanged when there is none in its group); 0: no group of the module holds the line.
    int AddressOfLine(int module, int& line, uint32_t& address) const;
    // The line after the one that holds address + 1 (results as AddressOfLine).
    int AddressOfNextLine(uint32_t& address) const;
    // Every line address in [low, high] of the groups whose range holds low.
    void ForEachAddress(const std::function<void(uint32_t)>& callback, uint32_t low,
                        uint32_t high) const;
};

class TScopeList : public TList<debug_scope> {};

class TTypeList : public TList<debug_type> {
public:
    // 10000 is the built-in pointer of setPointerType; others by number in list order.
    const debug_type* Find(uint16_t number) const;
};

// The symbol lists keep two arrays of their own: by name (in the list's order) and by address.
// Filled unsorted while a load runs and sorted once at its end; every lookup needs them sorted.
class TSymbolList {
public:
    explicit TSymbolList(bool keepAddressIndex) : noAddressIndex(!keepAddressIndex) {}
    virtual ~TSymbolList() { Clear(); }
    TSymbolList(const TSymbolList&) = delete;
    TSymbolList& operator=(const TSymbolList&) = delete;

    // False when the arrays could not grow (the symbol is then dropped).
    bool Append(debug_symbol* symbol);
    // True when it failed.
    bool Reserve(int n);
    void Sort();
    void Clear();

    int Count() const { return static_cast<int>(byName.size()); }
    int Capacity() const { return capacity_; }
    debug_symbol* ByName(int i) const { return byName[static_cast<size_t>(i)]; }
    debug_symbol* ByAddress(int i) const { return byAddress[static_cast<size_t>(i)]; }

    virtual bool IndexOfName(const char* name, int& index) = 0;
    virtual const char* NameOfAddress(uint32_t address, unsigned* offset) = 0;

    int CompareNames(const char* a, const char* b) const;

    bool caseSensitive = false;
    bool noAddressIndex;
    DebugInfo* owner = nullptr;

protected:
    // Name-array bisection by (key, name) on keyed lists (module or scope), by name otherwise;
    // on a miss index receives the upper bound.
    bool SearchName(const char* name, uint16_t key, int& index) const;
    // Address-array bisection: exact hit with offset 0, or with an offset wanted the nearest
    // entry below within 1024 bytes.
    const debug_symbol* SearchAddress(uint32_t address, unsigned* offset) const;
    virtual uint16_t KeyOf(const debug_symbol*) const { return 0; }
    virtual bool Keyed() const { return false; }

    std::vector<debug_symbol*> byName;
    std::vector<debug_symbol*> byAddress;
    int capacity_ = 50;
};

class TGlobalSymbolList : public TSymbolList {
public:
    TGlobalSymbolList() : TSymbolList(true) {}
    bool IndexOfName(const char* name, int& index) override;
    const char* NameOfAddress(uint32_t address, unsigned* offset) override {
        return NameNear(address, offset);
    }
    // The symbol at the address, or with `offset` the nearest one below within 1024 bytes.
    const char* NameNear(uint32_t address, unsigned* offset);
    // A file-static exactly at the address (while a module is tracked) wins over NameNear.
    const char* SymbolText(uint32_t address, unsigned& offset);
    bool Find(const char* name, value& out);
};

class TFileSymbolList : public TSymbolList {
public:
    TFileSymbolList() : TSymbolList(true) {}
    // In the Debugger's tracked module; false while none is tracked.
    bool IndexOfName(const char* name, int& index) override;
    const char* NameOfAddress(uint32_t address, unsigned*) override { return NameAt(address); }
    // A file-static of any module exactly at the address; null while no module is tracked.
    const char* NameAt(uint32_t address);
    bool FindInModule(const char* name, unsigned module, value& out);

protected:
    uint16_t KeyOf(const debug_symbol* s) const override { return s->module; }
    bool Keyed() const override { return true; }
};

class TLocalSymbolList : public TSymbolList {
public:
    TLocalSymbolList() : TSymbolList(false) {}
    // From the innermost scope of the physical program counter outwards.
    bool IndexOfName(const char* name, int& index) override;
    const char* NameOfAddress(uint32_t, unsigned*) override { return nullptr; }
    // The value keeps the symbol; its address comes from the target interface.
    bool Find(const char* name, value& out);
    // The locals visible from the program counter, one a call, each scope's in name order and
    // then its enclosing scope's: cursor 0 starts, each call advances it; null at the end.
    const char* FindInScope(int& cursor);
    // The same from a given innermost scope (FindInScope starts at the program counter's).
    const char* FindInScopeFrom(const debug_scope* innermost, int& cursor);
    // The symbol FindInScope returned last.
    const debug_symbol* LastFound() const { return last_; }

protected:
    uint16_t KeyOf(const debug_symbol* s) const override { return s->scope; }
    bool Keyed() const override { return true; }

private:
    int FirstOfScope(uint16_t scope) const;
    const debug_symbol* last_ = nullptr;
    int walkScope_ = -1;
    int position_ = 0;
};

// ---- the model ---------------------------------------------------------------------------

class DebugInfo {
public:
    explicit DebugInfo(Debugger* owner = nullptr);
    virtual ~DebugInfo();
    DebugInfo(const DebugInfo&) = delete;
    DebugInfo& operator=(const DebugInfo&) = delete;

    // Empties everything and resets the Debugger's program fields.
    void Clear();
    // Modules and lines only.
    void ClearSourceFiles();
    // Display name: the given one, else the file's last part without its extension. Never fails
    // (false).
    bool AddModule(unsigned number, const char* file, const char* displayName);

    // The C function whose entry and last addresses enclose the address (labels and functions
    // without a module are not found); `name` skips a first '_' or '$'.
    const debug_function* FunctionAt(uint32_t address, const char*& name);
    // The innermost scope that holds the address.
    const debug_scope* ScopeAt(uint32_t address) const;
    void ForgetFunctionCache() { functionCache_ = nullptr; }

    // Reads a ".TVX" file (the loading thread). `abort` is cleared at the start, set when the
    // read gives up, and ends the read between records when set. True when read to its end.
    bool LoadFile(TloadWhat what, const char* file, std::atomic<bool>& abort);

    TFuncList functions;
    TLinesList lines;
    TModuleList modules;
    TScopeList scopes;
    TGlobalSymbolList globals;
    TFileSymbolList fileStatics;
    TLocalSymbolList locals;
    TTypeList types;
    Progress* progress = nullptr;  // of the load in progress; not owned
    bool beepWhenDone = false;
    Debugger* debugger;
    int frameMode = 0;  // 0 locals from the frame base IX, 1 from SP; every file read gives 0

    // The 28-byte header of the last header record read.
    uint8_t header[28] = {};

private:
    const debug_function* functionCache_ = nullptr;
};

// ---- library-wide data that comes with a loaded file ----------------------------------------

// Entry n: the basic kind used for basic type n (identity at start; record 10 changes it).
extern uint8_t basicTypeMap[16];
extern bool bankedProgram;
extern uint32_t bankCallAddress, bankStackAddress, bankReturnAddress;

// Bytes of a type; below 32 by basicTypeMap, 10000 is 2.
unsigned typeSize(const TTypeList& types, uint16_t number);
int basicTypeKind(uint16_t number);
// The program's float is the 8-byte BCD real.
bool isBcdFloat();
// The built-in type 10000 becomes a pointer to the value's type, and the value takes it.
void setPointerType(value& v);
const debug_type* addressOfType();
// Appends the C text of a type to the buffer.
void typeName(const TTypeList& types, uint16_t number, std::string& buffer);
// The type as the views show it (an outermost array's dimensions behind the element).
void typeText(const TTypeList& types, std::string& out, uint16_t number);

// ---- text routines shared by the disassemblers, inspectors and views ----------------------

// The C escape of c; returns the number of characters written (at most 4, no NUL).
int escapeChar(char c, char* out);
// The escape between single quotes, in one library-wide buffer (valid until the next call).
const char* charLiteral(char c);
// The low `digits` hex digits, upper case, then `pad` spaces and a NUL; returns digits + pad.
int formatHex(char* buffer, int digits, int pad, unsigned value);
// The text cut or padded with spaces to `width`, then a NUL; returns width.
int padText(char* buffer, int width, const char* text);
// A client size in pixels as text cells of a font: width / charWidth, height / charHeight + 1,
// partialRow when the extra row shows less than 0.8125 of a row.
void textCells(int charWidth, int charHeight, int& width, int& height, bool& partialRow);
