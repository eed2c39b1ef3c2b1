#pragma once
// Small pieces the views' models share: the live test, addresses in the target's format, the
// "Cursor at:" status text and the target address of a drag on a spring-loaded scroll bar.
#include <cstdint>
#include <string>

class Debugger;

// The debugger is connected, its target kernel alive and an interface there.
bool debuggerLive(const Debugger* debugger);
// The address in `addressFormat` ("%5.5X", or six digits on the Rabbit 4000).
std::string addressText(uint32_t address);
// "Cursor at: " and the address; with a symbol of the loaded program at or below it (within
// its reach) " - name" or " - name+0xOFFSET".
std::string cursorStatus(Debugger* debugger, uint32_t address, bool withSymbol);
// The address a thumb drag at position (0..1024, the thumb resting at 512) shows: below the
// middle a share of the anchor, above it a share of what lies between the anchor and `end`.
// `middle` is where the upper half starts counting.
uint32_t dragAddress(uint32_t anchor, int position, uint32_t end, int middle);
