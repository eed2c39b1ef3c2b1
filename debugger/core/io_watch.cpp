/*
 * Keeps the lists of watched I/O locations, reads and writes them as session text, and turns
 * values and typed answers into display strings, addresses and writes. Load replaces the list from
 * the lines Save produces, and both Load and Clear report through the changed callback when one is
 * set. The remaining functions hold no state: ioRowTexts builds on ioValueTexts, and the two
 * parsers walk a text pointer that the register lookup and the expression evaluator move forward.
 */
#include "debugger/core/io_watch.h"

#include <cstdio>
#include <istream>
#include <limits>
#include <ostream>

#include "debugger/core/expression.h"

ViewIO_Data::~ViewIO_Data() = default;

namespace {

// The rest of an item's line, as the block's reader skips it.
void skipRestOfLine(std::istream& in) { in.ignore(10, '\n'); }

template <class Items, class Same>
bool listed(const Items& items, Same same) {
    for (const auto& item : items)
        if (same(*item)) return true;
    return false;
}

}  // namespace

void ViewIO_Rabbit_Data::Load(std::istream& in) {
    // The old items go before anything is read, so an unreadable count leaves an empty list and no
    // call to changed.
    items.clear();
    long count = 0;
    if (!(in >> count)) return;
    skipRestOfLine(in);
    for (long i = 0; i < count; ++i) {
        auto item = std::make_unique<RabbitIOItem>();
        long address = 0, external = 0;
        if (!(in >> address >> external)) break;
        skipRestOfLine(in);
        std::string shadow;
        // The shadow has a line of its own, which may be empty, so it is read whole and not with
        // >>.
        std::getline(in, shadow);
        if (!shadow.empty() && shadow.back() == '\r') shadow.pop_back();
        if (shadow.size() > 99) shadow.resize(99);
        // Only the low 16 bits count, so 65537 is stored as 1 and is a duplicate of a listed 1 in
        // the same space.
        item->address = static_cast<uint32_t>(address) & 0xFFFF;
        item->external = external != 0;
        item->shadow = shadow;
        // A location listed twice would come back as a row after its twin was deleted.
        if (listed(items, [&](const RabbitIOItem& o) {
                // The shadow takes no part in the comparison: the first entry stays, with its own
                // shadow.
                return o.address == item->address && o.external == item->external;
            }))
            continue;
        items.push_back(std::move(item));
    }
    if (!items.empty() && changed) changed(false);
}

void ViewIO_Rabbit_Data::Save(std::ostream& out) {
    // An empty list writes no block at all, not one with a count of 0.
    if (items.empty()) return;
    out << "@begin IO\n" << items.size() << "\n";
    for (const auto& item : items)
        out << item->address << " " << (item->external ? 1 : 0) << "\n" << item->shadow << "\n";
    out << "@end\n";
}

void ViewIO_Rabbit_Data::Clear() {
    items.clear();
    if (changed) changed(true);
}

void ViewIO_Z180_Data::Load(std::istream& in) {
    items.clear();
    long count = 0;
    if (!(in >> count)) return;
    skipRestOfLine(in);
    for (long i = 0; i < count; ++i) {
        long address = 0;
        if (!(in >> address)) break;
        skipRestOfLine(in);
        auto item = std::make_unique<Z180IOItem>();
        item->address = static_cast<uint32_t>(address) & 0xFFFF;
        if (listed(items, [&](const Z180IOItem& o) { return o.address == item->address; }))
            continue;
        items.push_back(std::move(item));
    }
    if (!items.empty() && changed) changed(false);
}

void ViewIO_Z180_Data::Save(std::ostream& out) {
    if (items.empty()) return;
    out << "@begin IO\n" << items.size() << "\n";
    for (const auto& item : items) out << item->address << "\n";
    out << "@end\n";
}

void ViewIO_Z180_Data::Clear() {
    items.clear();
    if (changed) changed(true);
}

// Only the low byte is shown: 5 gives "05", "00000101" and "5", while 0x1A5 gives "A5", "10100101"
// and "165".
void ioValueTexts(int value, std::string& hex, std::string& bin, std::string& dec) {
    if (value < 0) {
        hex = dec = "??";
        bin = "????????";
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    hex = text;
    dec = std::to_string(value & 0xFF);
    bin.clear();
    for (int bit = 7; bit >= 0; --bit) bin += (value >> bit) & 1 ? '1' : '0';
}

IORowTexts ioRowTexts(IORegisterSet set, uint32_t address, bool external, int value) {
    IORowTexts t;
    char text[16];
    std::snprintf(text, sizeof text, "%02X", address & 0xFFFF);
    t.address = text;
    ioValueTexts(value, t.hex, t.bin, t.dec);
    // Register names belong to internal addresses, so an external row always reads "Undefined".
    // The shadow text is left empty here.
    if (!external) t.name = ioRegisterName(set, static_cast<uint16_t>(address));
    if (t.name.empty()) t.name = "Undefined";
    t.ie = external ? "Ext" : "Int";
    return t;
}

std::vector<uint16_t> parseIOAddressList(IORegisterSet set, bool internal,
                                         const std::string& text) {
    std::vector<uint16_t> addresses;
    const char* p = text.c_str();
    bool end = false;
    while (true) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (!*p) break;
        uint16_t address = 0;
        // A register name is tried before an expression; a failed lookup leaves p in place for the
        // evaluator.
        if (internal && findIORegister(set, p, address)) {
            addresses.push_back(address);
            continue;
        }
        value v = evaluateExpression(p, 9, end);
        // Addresses gathered before the failing element are still returned.
        if (end) break;
        addresses.push_back(static_cast<uint16_t>(v.v & 0xFFFF));
    }
    return addresses;
}

std::string shadowNameOf(IORegisterSet set, uint16_t address) {
    const char* name = ioRegisterName(set, address);
    if (!*name || isReadableRabbitRegister(address)) return {};
    return std::string("sr") + name;
}

std::vector<IOWrite> parseIOWriteList(const std::string& text) {
    std::vector<IOWrite> writes;
    const char* p = text.c_str();
    bool end = false;
    while (true) {
        value v = evaluateExpression(p, 9, end);
        if (end) break;
        int count = 1;
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        // Numbers pair up in order: "5 3 7" writes 5 three times, then 7 once, because the text
        // ends before a second count.
        if (*p) {
            value n = evaluateExpression(p, 9, end);
            // A count that does not evaluate drops its value too, since the pair is stored only
            // afterwards.
            if (end) break;
            count = static_cast<int>(n.v);
            if (count <= 0) count = 1;
        }
        writes.push_back({static_cast<uint8_t>(v.v & 0xFF), count});
    }
    return writes;
}
