// The Rabbit interface: identity, routine calls, reset, and the instruction lengths and flow
// kinds that the run control needs.
#include "debugger/target/interface_rabbit.h"

#include <cstdio>
#include <cstring>

#include "debugger/core/debugger.h"

namespace {

#include "debugger/target/rabbit_lengths.inc"

const char* const kRates[] = {"460800", "403200", "384000", "345600", "230400",
                              "115200", "57600",  "38400",  "19200"};

}  // namespace

// Length and flow kind of one Rabbit 2000/3000 instruction, the branch value as a physical
// address. The full disassembler with its text comes with the instruction-set tables; until then
// the text is the bytes in hexadecimal.
int rabbitInstructionStub(TargetInterface& target, const uint8_t* code, char* text, size_t capacity,
                          uint32_t address, InstructionInfo* info) {
  int prefixes = 0;
  while (prefixes < 2 && (code[prefixes] == 0x76 || code[prefixes] == 0xD3 || code[prefixes] == 0xDB)) ++prefixes;
  const uint8_t* op = code + prefixes;
  int length = 0;
  uint8_t kind = Sequential;
  uint32_t value = 0;
  auto logical = [&](uint16_t a) { return target.LogicalToPhysical(a); };
  auto relative = [&](int at) {
    auto e = static_cast<int8_t>(op[at]);
    return logical(static_cast<uint16_t>((address & 0xFFFF) + prefixes + at + 1 + e));
  };
  uint16_t nn = static_cast<uint16_t>(op[1] | op[2] << 8);
  if (op[0] == 0xED) {
    length = kEdLength[op[1]];
    if (op[1] == 0x45) kind = LongReturn;
    if (op[1] == 0x4D) kind = ReturnAlways;
    if (op[1] == 0x75) kind = SystemCall, length = length ? length : 2;
  } else if (op[0] == 0xDD || op[0] == 0xFD) {
    length = kIndexLength[op[1]];
    if (op[1] == 0xE9) kind = op[0] == 0xDD ? JumpIX : JumpIY;
  } else {
    length = kMainLength[op[0]];
    switch (op[0]) {
      case 0xCD: kind = Call, value = logical(nn); break;
      case 0xC3: kind = Jump, value = logical(nn); break;
      case 0x18: kind = Jump, value = relative(1); break;
      case 0x10:
      case 0x20:
      case 0x28:
      case 0x30:
      case 0x38: kind = Branch, value = relative(1); break;
      case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA:
        kind = Branch, value = logical(nn);
        break;
      case 0xC7:
      case 0xCF: {
        uint32_t far = nn >= 0xE000 ? (uint32_t{op[3]} * 0x1000 + nn) & 0xFFFFF : nn;
        kind = op[0] == 0xC7 ? Branch : LongCall;
        value = far;
        break;
      }
      case 0xE9: kind = JumpHL; break;
      case 0xC9: kind = ReturnAlways; break;
      case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
        kind = Return;
        break;
      case 0xD7: kind = 9; break;
      case 0xDF: kind = 10; break;
      case 0xE7: kind = 11; break;
      case 0xEF: kind = 12; break;
      case 0xFF: kind = 14; break;
      default: break;
    }
  }
  if (length == 0) length = 1;
  length += prefixes;
  if (info) {
    info->kind = kind;
    if (text) info->value = value;
  }
  if (text && capacity > 0) {
    std::string line;
    char hex[4];
    for (int i = 0; i < length; ++i) {
      std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", code[i]);
      line += hex;
    }
    std::snprintf(text, capacity, "%s", line.c_str());
  }
  return length;
}

int InterfaceRabbit::Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                                 InstructionInfo* info) {
  return rabbitInstructionStub(*this, code, text, capacity, address, info);
}

int InterfaceRabbit::Assemble(const char*, uint8_t*, uint32_t) { return 0; }

bool InterfaceRabbit::CallFunction(const uint8_t* arguments, int length, uint8_t* result, size_t resultCapacity) {
  if (length < 0 || length > 255) return true;
  if (Transact(0x1A, arguments, static_cast<uint16_t>(length), &replyRecord, 5000) != 0) return true;
  if (result) {
    // Never more than the caller's buffer holds.
    size_t room = resultCapacity ? resultCapacity : sizeof replyRecord.data;
    result[0] = 0;
    std::memcpy(result, replyRecord.data, std::min<size_t>(replyRecord.length, room));
  }
  return false;
}

bool InterfaceRabbit::ResetTarget() { return ResetByDTR(true); }

std::string InterfaceRabbit::CpuName() {
  uint8_t id = cpuId.load();
  if (id == 0xFF) return "Rabbit";
  return id == 0 ? "Rabbit 2000" : "Rabbit 3000";
}

std::string InterfaceRabbit::TargetSuffix() { return debugger && debugger->flashDebug.load() ? " (Flash)" : ""; }

const char* InterfaceRabbit::RateText(int index) {
  if (index < 0 || index > 8) return nullptr;
  return kRates[index];
}
