#pragma once
// The processors' internal I/O register names: the name of an address, and the register whose
// name begins a typed text.
#include <cstdint>

enum class IORegisterSet { Rabbit2000, Rabbit4000, Rabbit5000, Z180 };

// The register's name; "" when the set names nothing there.
const char* ioRegisterName(IORegisterSet set, uint16_t address);
// When the text at `position` begins with a register name (any case) that no letter or digit
// follows, sets address to that register's (the lowest of equal names), moves position past the
// name and answers true; otherwise changes nothing.
bool findIORegister(IORegisterSet set, const char*& position, uint16_t& address);
// A Rabbit register whose value reads back, so that it needs no shadow variable in the program.
bool isReadableRabbitRegister(uint16_t address);
