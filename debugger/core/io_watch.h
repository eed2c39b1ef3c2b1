#pragma once
// The watched I/O locations of a session: the list outlives the I/O view, belongs to the
// Debugger, and is kept in the session file as the "@begin IO" block. Also the texts of a
// watched location's row and the readers of the add and write answers, which the I/O views use.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "debugger/core/io_register_names.h"

// One watched Rabbit location. shadow: the program symbol that holds the value of a write-only
// register, "*" for a write-only register without one, or empty.
struct RabbitIOItem {
    uint32_t address = 0;
    bool external = false;
    std::string shadow;
};

struct Z180IOItem {
    uint32_t address = 0;
};

class ViewIO_Data {
public:
    virtual ~ViewIO_Data();
    // Reads the block after its "@begin IO" line, leaving the "@end" line to the caller.
    virtual void Load(std::istream& in) = 0;
    // Writes the whole block, nothing when no location is watched.
    virtual void Save(std::ostream& out) = 0;
    virtual void Clear() = 0;
    virtual size_t Count() const = 0;

    // The open I/O view hears of a Load that listed locations and of a Clear.
    std::function<void(bool cleared)> changed;
};

class ViewIO_Rabbit_Data : public ViewIO_Data {
public:
    void Load(std::istream& in) override;
    void Save(std::ostream& out) override;
    void Clear() override;
    size_t Count() const override { return items.size(); }
    std::vector<std::unique_ptr<RabbitIOItem>> items;
};

class ViewIO_Z180_Data : public ViewIO_Data {
public:
    void Load(std::istream& in) override;
    void Save(std::ostream& out) override;
    void Clear() override;
    size_t Count() const override { return items.size(); }
    std::vector<std::unique_ptr<Z180IOItem>> items;
};

// The texts of a row: Address, Hex, Bin, Dec, Name, then (Rabbit) Shadow and I/E.
struct IORowTexts {
    std::string address, hex, bin, dec, name, shadow, ie;
};
// value < 0: not known (a write-only register without a usable shadow): "??" and "????????".
IORowTexts ioRowTexts(IORegisterSet set, uint32_t address, bool external, int value);
void ioValueTexts(int value, std::string& hex, std::string& bin, std::string& dec);

// The addresses of an add answer: register names of the set (internal I/O only) or
// expressions, separated by blanks or commas; the list ends at its end or at the first element
// that does not evaluate (the evaluator has reported it).
std::vector<uint16_t> parseIOAddressList(IORegisterSet set, bool internal, const std::string& text);
// The shadow variable of an internal Rabbit register: empty for a register without a name or
// one that reads back, else "sr" and the name.
std::string shadowNameOf(IORegisterSet set, uint16_t address);

// The writes of a write answer: value (its low byte) and an optional count (0 counts as 1).
struct IOWrite {
    uint8_t value;
    int count;
};
std::vector<IOWrite> parseIOWriteList(const std::string& text);
