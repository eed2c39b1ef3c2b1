// The Rabbit 4000 interface: identity, routine calls, reset, and the disassembler and line
// assembler over the Rabbit 4000 table.
#include "debugger/target/interface_rabbit4k.h"

#include <algorithm>
#include <cstring>

#include "debugger/core/debugger.h"
#include "debugger/core/value.h"
#include "debugger/target/comm_error.h"
#include "debugger/target/disassembler.h"
#include "debugger/target/strings.h"
#include "platform/ui/application.h"

namespace {

const char* const kRates[] = {"460800", "403200", "384000", "345600", "230400",
                              "115200", "57600",  "38400",  "19200"};

// What the disassembler asks of the target: its MMU, the symbols of the loaded program and the
// current register values for the line assembler's expressions.
class Rabbit4kDisassemblyHost : public DisassemblyHost {
public:
    explicit Rabbit4kDisassemblyHost(TargetInterface& target) : target_(target) {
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

int InterfaceRabbit4k::Disassemble(const uint8_t* code, char* text, size_t capacity,
                                   uint32_t address, InstructionInfo* info) {
    Rabbit4kDisassemblyHost host(*this);
    return disassembleInstruction(rabbit4kInstructionSet(), host, code, text, capacity, address,
                                  info);
}

int InterfaceRabbit4k::Assemble(const char* text, uint8_t* out, uint32_t address) {
    Rabbit4kDisassemblyHost host(*this);
    return assembleLine(rabbit4kInstructionSet(), host, text, out, address);
}

bool InterfaceRabbit4k::CallFunction(const uint8_t* request, int length, uint8_t* result,
                                     size_t resultCapacity) {
    if (length < 0 || length > 255 || !debugger) return true;
    int timeout = debugger->profile.GetInt("Options", "FlashTimeout", 10000, "WIN.INI");
    if (Transact(0x1A, request, static_cast<uint16_t>(length), &replyRecord,
                 static_cast<uint32_t>(std::max(timeout, 1))) != 0)
        return true;
    if (result) {
        // As many bytes as arrived, and never more than the caller's buffer holds.
        size_t room = resultCapacity ? resultCapacity : sizeof replyRecord.data;
        result[0] = 0;
        std::memcpy(result, replyRecord.data,
                    std::min({size_t{replyRecord.length}, room, sizeof replyRecord.data}));
    }
    return false;
}

bool InterfaceRabbit4k::ResetTarget() { return ResetByDTR(true); }

std::string InterfaceRabbit4k::CpuName() {
    switch (cpuId.load()) {
    case 3: return "Rabbit 5000";
    case 2: return "Rabbit 4000";
    default: return "Rabbit";
    }
}

std::string InterfaceRabbit4k::TargetSuffix() {
    return debugger && debugger->flashDebug.load() ? " (Flash)" : "";
}

const char* InterfaceRabbit4k::RateText(int index) {
    if (index < 0 || index > 8) return nullptr;
    return kRates[index];
}

bool InterfaceRabbit4k::ShowBreakError() {
    // Asked from whatever thread stops the target; dialogs belong to the user-interface thread.
    int answer = 0;
    WApplication::Invoke(
        [&] {
            BreakError dialog(ravel::stringText(164));
            dialog.Create(debugger ? debugger->mainWindow : nullptr);
            answer = dialog.GetReturnValue();
        },
        true);
    return answer != 0;
}
