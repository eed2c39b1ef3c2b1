/*
 * Formats addresses and cursor texts for the views and turns a scroll-bar drag into an address,
 * keeping no state of its own.
 */
#include "debugger/views/view_text.h"

#include <algorithm>
#include <cstdio>

#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/target/target_interface.h"

bool debuggerLive(const Debugger* d) {
    return d && d->connected.load() && d->kernelAlive.load() && d->interface;
}

std::string addressText(uint32_t address) {
    char text[32];
    std::snprintf(text, sizeof text, targetAddressFormat.addressFormat, address);
    return text;
}

std::string cursorStatus(Debugger* d, uint32_t address, bool withSymbol) {
    std::string text = "Cursor at: " + addressText(address);
    if (!withSymbol || !d || !d->debugInfo) return text;
    unsigned offset = 0;
    if (const char* name = d->debugInfo->globals.SymbolText(address, offset)) {
        text += std::string(" - ") + name;
        if (offset != 0) {
            char more[24];
            std::snprintf(more, sizeof more, "+0x%X", offset);
            text += more;
        }
    }
    return text;
}

uint32_t dragAddress(uint32_t anchor, int position, uint32_t end, int middle) {
    // 64 bits are needed because anchor * 512 passes 32 bits from 0x800000 on. With anchor 0x4000,
    // end 0x10000 and middle 512, position 256 gives 0x2000 and position 768 gives 0x4000 + 256 *
    // 0xC000 / 512 = 0xA000.
    const uint64_t p = static_cast<uint64_t>(std::clamp(position, 0, 1024));
    const uint64_t a = anchor;
    if (p <= 512) return static_cast<uint32_t>(a * p / 512);
    return static_cast<uint32_t>(a + (p - static_cast<uint64_t>(middle)) * (end - a) / 512);
}
