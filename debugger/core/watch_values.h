#pragma once
// Value inspectors: one piece of target data in the watch and locals views and in the evaluator.
// An inspector is made from a value, reads its bytes from the target, formats them by type and
// display format, writes a changed value back, and for pointers, arrays and structures builds
// child inspectors for the pointed-to object, the elements or the members. A Watch is one line
// of the watch or locals view with its expression, its inspector and its child lines.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/tree_view_multi_column.h"
#include "debugger/core/value.h"

struct debug_type;
class WWindow;

// Display format bits.
enum : unsigned { kFormatDecimal = 1, kFormatHex = 2, kFormatCharacter = 4 };
// String modes: 0 a char pointer or array shows as such, 1 as a string, 2 as a string after the
// pointer text.
enum : int { kStringsOff = 0, kStringsOn = 1, kStringsWithPointer = 2 };

class Inspect {
public:
    Inspect(const value& v, const debug_type* record);
    virtual ~Inspect();
    Inspect(const Inspect&) = delete;
    Inspect& operator=(const Inspect&) = delete;

    virtual void Read() {}
    virtual std::string Text() { return {}; }
    virtual void Write(const value&) {}

    // A pointer that is no string may be shown as an array.
    bool CanShowAsArray() const;
    // The element range of the next expansion.
    void SetIndexRange(int first, int last);

    value val;
    uint32_t address;
    unsigned format = kFormatDecimal;
    std::string name;
    std::string typeText;
    int childCount = 0;
    std::vector<std::unique_ptr<Inspect>> children;
    int firstIndex = 0;
    int lastIndex = -1;
    bool structure = false;
    bool showAsArray = false;
    bool ownBytes = false;
    // Where its bytes lie in its parent's copy (parent null: it reads the target).
    Inspect* parentBytes = nullptr;
    size_t parentOffset = 0;
    std::vector<uint8_t> byteCopy;
    const debug_type* record;
    bool expandable = false;
    // How far below the inspector the watch made it lies; a corrupt type description that holds
    // itself ends the nesting there.
    int depth = 0;

protected:
    // Its bytes, from the parent's copy or from the target; false when none could be had.
    bool Fetch(uint8_t* out, size_t count);
    bool InMemory() const { return val.storage == kValueInMemory; }
};

class InspectChar : public Inspect {
public:
    using Inspect::Inspect;
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
};
class InspectUChar : public InspectChar {
public:
    using InspectChar::InspectChar;
    std::string Text() override;
};
class InspectInt : public Inspect {
public:
    using Inspect::Inspect;
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
};
class InspectUInt : public InspectInt {
public:
    using InspectInt::InspectInt;
    std::string Text() override;
};
class InspectEnum : public InspectUInt {
public:
    using InspectUInt::InspectUInt;
    std::string Text() override;
};
class InspectByteEnum : public InspectEnum {
public:
    using InspectEnum::InspectEnum;
    void Read() override;
    void Write(const value& v) override;
};
class InspectPointer : public InspectUInt {
public:
    InspectPointer(const value& v, const debug_type* record, bool hasChildren = true);
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
    // The pointed-to type, 0 for a function.
    int Pointee() const;
    bool function = false;
};
class InspectFarPointer : public InspectPointer {
public:
    InspectFarPointer(const value& v, const debug_type* record);
    void Read() override;
    void Write(const value& v) override;
};
class InspectAddress : public InspectPointer {
public:
    InspectAddress(const value& v, const debug_type* record);
    void Read() override;
    void Write(const value& v) override;
};
class InspectLong : public Inspect {
public:
    using Inspect::Inspect;
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
};
class InspectULong : public InspectLong {
public:
    using InspectLong::InspectLong;
    std::string Text() override;
};
class InspectFloat : public Inspect {
public:
    using Inspect::Inspect;
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
};
class InspectBCDFloat : public Inspect {
public:
    using Inspect::Inspect;
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
};
class InspectString : public InspectPointer {
public:
    // At the characters' address, `length` of them.
    InspectString(const value& v, const debug_type* record, size_t length, bool pointerText,
                  uint32_t pointerValue);
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
    bool pointerText;
    size_t length;
    uint32_t pointerValue;  // the pointer that led to the characters
};
// A bit-field: its bits are cut out of the bytes that hold them and shown as its declared type.
class InspectBitField : public Inspect {
public:
    InspectBitField(const value& v, std::unique_ptr<Inspect> shown);
    void Read() override;
    std::string Text() override;
    void Write(const value& v) override;
    const Inspect* shown() const { return shown_.get(); }

private:
    size_t Bytes() const { return (val.bitShift + val.bitWidth + 7u) / 8u; }
    std::unique_ptr<Inspect> shown_;
};
class InspectStruct : public Inspect {
public:
    InspectStruct(const value& v, const debug_type* record);
    void Read() override;
    std::string Text() override;
};
class InspectArray : public Inspect {
public:
    InspectArray(const value& v, const debug_type* record);
    void Read() override;
    std::string Text() override;
    unsigned ElementSize() const;
};

// The inspector for the value's type, or null (void and typedefs tell why).
Inspect* createInspector(const value& v, unsigned format, const std::string& name, int stringMode);
// Builds the children anew.
void inspectorExpand(Inspect& inspector);

// The length at which structure and array texts stop growing (128 at first).
extern size_t inspectTextLimit;
// At most this many array elements at first; a string from a pointer covers this many
// characters.
inline constexpr int kMaxArrayElements = 500;
inline constexpr int kPointerStringLength = 256;
inline constexpr int kMaxInspectorDepth = 32;

// The input box of the change dialog: title, prompt, the key of its remembered answers and the
// text, which it may change; false on Cancel. The debugger's views install theirs.
using ValueAsker = std::function<bool(const std::string& title, const std::string& prompt,
                                      const char* mruKey, std::string& text)>;
ValueAsker setValueAsker(ValueAsker asker);
// Asks for a new value and writes it; true when one was written.
bool modifyValue(Inspect& inspector, WWindow* parent);

// The colours of a tree that shows watches: a line in `text` while its value stays, in `change`
// when the last update changed it. A view registers its tree while it shows watches.
void registerWatchTree(WTreeViewMultiColumn* tree, WColor text, WColor change);
void unregisterWatchTree(WTreeViewMultiColumn* tree);

// One line of the watch or locals view.
class Watch {
public:
    Watch(const std::string& expression, bool ownsInspector, WTreeViewMultiColumn* tree = nullptr,
          WTreeViewItem item = nullptr);
    virtual ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void SetNotAvailable();
    // The value text from the inspector, its colour by change, and the expanded children.
    void Update();
    // Sets the format of the watch, its inspector and the inspector's children, and formats
    // again without a change colour; the same for every child watch.
    void SetFormat(unsigned newFormat);

    bool ownsInspector;
    std::string expression;
    std::string valueText = "Not available";
    std::string previousText;
    Inspect* inspector = nullptr;
    unsigned format = kFormatDecimal;
    WTreeViewMultiColumn* tree;
    WTreeViewItem item;
    std::vector<std::unique_ptr<Watch>> children;
    // The line shows in the WatchChange colour (else WatchText).
    bool changed = false;
};
