// The Rabbit 4000's own instructions of the ED page that the debugger's run control leaves to
// the kernel (carried out of place) or that far code returns with.
#include "outside/board/rabbit_cpu.h"

namespace board {

bool RabbitCpu::executeEd4000(uint8_t op) {
    switch (op) {
    case 0x8B:  // llret: the address, then the 16-bit XPC
        pc = pop16();
        xpc = pop16() & 0xFFF;
        return true;
    case 0xFA: {  // llcall (jkhl)
        push16(xpc);
        push16(pc);
        xpc = jk & 0xFFF;
        pc = hl();
        return true;
    }
    case 0x83: {  // sysret: SU, then the address
        su = stackRead8(sp);
        sp = static_cast<uint16_t>(sp + 1);
        pc = pop16();
        return true;
    }
    default: return false;
    }
}

}  // namespace board
