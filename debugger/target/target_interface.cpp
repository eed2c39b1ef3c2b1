/*
 * Guards the conversation on the COM port with a named mutex that one thread may take repeatedly,
 * and holds what the processor-specific interfaces share: register lookup, recovery of a damaged
 * stop report and the end of a failed connect. Lock and Unlock must pair on the same thread;
 * ReleaseAll and Relock open a gap in that hold for another thread and then restore its depth.
 */
#include "debugger/target/target_interface.h"

#include "debugger/target/comm_error.h"
#include "debugger/target/strings.h"
#include "debugger/target/target_host.h"
#include "platform/base/serial_port.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"

TargetAddressFormat targetAddressFormat;
uint8_t* currentRegisters = nullptr;
uint8_t* previousRegisters = nullptr;

TargetInterface::TargetInterface() { targetAddressFormat = TargetAddressFormat(); }

TargetInterface::~TargetInterface() = default;

std::string TargetInterface::LockName(int port) {
    if (port <= 0) return "Orvane";
    // A real port may be opened by any program, so its lock is machine-wide, named after the
    // device; a simulated board lives in this process, and so does its lock.
    std::string device = platform::serialDevicePath(port);
    if (device.rfind("sim:", 0) == 0)
        return "Orvane." + std::to_string(platform::currentProcessId()) + "." + device;
    return "Orvane." + device;
}

platform::WMutexSemaphore& TargetInterface::PortMutex() {
    int number = port.GetPortNumber();
    std::lock_guard<std::mutex> guard(portMutexesGuard_);
    // The map holds pointers, so a mutex stays where it is when ports are added and held_ remains
    // valid.
    auto& mutex = portMutexes_[number];
    if (!mutex) {
        mutex = std::make_unique<platform::WMutexSemaphore>();
        mutex->Create(LockName(number), false);
    }
    return *mutex;
}

void TargetInterface::Lock() {
    uint32_t self = platform::currentThreadId();
    // Only the owner can find its own id here, so reading it before taking the mutex is enough.
    if (lockOwner_.load() == self) {
        ++lockCount_;
        return;
    }
    platform::WMutexSemaphore& mutex = PortMutex();
    mutex.Lock();
    // Unlock releases this very mutex, even if the port number has changed meanwhile.
    held_ = &mutex;
    lockCount_ = 1;
    lockOwner_.store(self);
}

void TargetInterface::Unlock() {
    if (lockOwner_.load() != platform::currentThreadId() || lockCount_ <= 0) return;
    if (--lockCount_ == 0) {
        // Cleared before the mutex goes: afterwards the store could wipe out the id of the next
        // owner.
        lockOwner_.store(0);
        platform::WMutexSemaphore* mutex = held_;
        held_ = nullptr;
        mutex->Unlock();
    }
}

int TargetInterface::ReleaseAll() {
    if (lockOwner_.load() != platform::currentThreadId()) return 0;
    int depth = lockCount_;
    // A count of 1 makes one Unlock let go entirely: depth 3 is returned as 3, and Relock(3) locks
    // once and sets the count back to 3.
    lockCount_ = 1;
    Unlock();
    return depth;
}

void TargetInterface::Relock(int depth) {
    if (depth <= 0) return;
    Lock();
    lockCount_ = depth;
}

bool TargetInterface::FindRegister(const char* name, uint32_t& contents, uint32_t& size) const {
    if (!registerTable || !currentImage_ || !name) return false;
    for (const RegisterEntry* e = registerTable; e->name; ++e) {
        if (platform::compareIgnoringCase(e->name, name) != 0) continue;
        if (e->size == 1) {
            size = 1;
            contents = currentImage_[e->offset];
        } else {
            size = 2;
            // Low byte first: 0x34 followed by 0x12 gives 0x1234.
            contents =
                static_cast<uint32_t>(currentImage_[e->offset] | currentImage_[e->offset + 1] << 8);
        }
        return true;
    }
    return false;
}

bool TargetInterface::RecoverStopReport(DebugReply* report) {
    // The rest of the spoilt report and the kernel's repeats of it go by first (bounded: a
    // program that still runs may send on).
    uint8_t byte = 0;
    for (int i = 0; i < 32 && !GetByte(&byte); ++i) {}
    if (!LinkUp() || ReadRegisters()) return true;
    uint16_t pc = GetPC();
    report->code = 0;
    report->length = 2;
    report->data[0] = static_cast<uint8_t>(pc);
    report->data[1] = static_cast<uint8_t>(pc >> 8);
    if (debugger) debugger->TimedStatus(ravel::stringText(176), 5000);
    return false;
}

TdetectResult TargetInterface::CommFailure(int port) {
    std::string name = CpuName();
    // The connect may run on the IDE's connect thread; dialogs belong to the user-interface thread.
    WApplication::Invoke(
        [&] {
            CommError dialog;
            dialog.SetTarget(port, name);
            dialog.Create(debugger ? debugger->mainWindow : nullptr);
        },
        true);
    // The dialog has to be over by now, since its answer is read here and the lambda borrows port
    // and name.
    TdetectResult result = CommError::DontCheckForTarget() ? kNotConnectedDontAsk : kNotConnected;
    Close();
    if (debugger) debugger->TimedStatus("", 0);
    return result;
}
