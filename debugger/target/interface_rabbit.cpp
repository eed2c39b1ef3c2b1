// The Rabbit interface: identity, routine calls, reset, and the disassembler and line assembler
// over the Rabbit 2000/3000 table.
#include "debugger/target/interface_rabbit.h"

#include <cstdio>
#include <cstring>

#include "debugger/core/debugger.h"
#include "debugger/core/value.h"
#include "debugger/target/disassembler.h"

namespace {

const char* const kRates[] = {"460800", "403200", "384000", "345600", "230400",
                              "115200", "57600",  "38400",  "19200"};

}  // namespace

namespace {

// What the disassembler asks of the target: its MMU, the symbols of the loaded program and the
// current register values for the line assembler's expressions.
class TargetDisassemblyHost : public DisassemblyHost {
public:
    explicit TargetDisassemblyHost(TargetInterface& target) : target_(target) {
        addressDigits = targetAddressFormat.addressDigits;
        logicalMask = targetAddressFormat.logicalMask;
        physicalMask = targetAddressFormat.physicalMask;
    }
    uint32_t LogicalToPhysical(uint32_t logical) override {
        return target_.LogicalToPhysical(logical);
    }
    std::string SymbolAt(uint32_t physical, bool fileStatic) override {
        if (fileStatic || !target_.debugger) return "";
        const char* name = target_.debugger->GetSymbol(physical);
        return name ? name : "";
    }
    bool ValueOf(const std::string& name, uint32_t& result) override {
        value v{};
        if (!target_.GetRegisterByName(name.c_str(), &v)) return false;
        result = static_cast<uint32_t>(v.v);
        return true;
    }

private:
    TargetInterface& target_;
};

}  // namespace

int InterfaceRabbit::Disassemble(const uint8_t* code, char* text, size_t capacity, uint32_t address,
                                 InstructionInfo* info) {
    TargetDisassemblyHost host(*this);
    return disassembleInstruction(rabbitInstructionSet(), host, code, text, capacity, address,
                                  info);
}

int InterfaceRabbit::Assemble(const char* text, uint8_t* out, uint32_t address) {
    TargetDisassemblyHost host(*this);
    return assembleLine(rabbitInstructionSet(), host, text, out, address);
}

bool InterfaceRabbit::CallFunction(const uint8_t* arguments, int length, uint8_t* result,
                                   size_t resultCapacity) {
    if (length < 0 || length > 255) return true;
    if (Transact(0x1A, arguments, static_cast<uint16_t>(length), &replyRecord, 5000) != 0)
        return true;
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

std::string InterfaceRabbit::TargetSuffix() {
    return debugger && debugger->flashDebug.load() ? " (Flash)" : "";
}

const char* InterfaceRabbit::RateText(int index) {
    if (index < 0 || index > 8) return nullptr;
    return kRates[index];
}
