/*
 * Keeps the one registered session host for callers that have no interface at hand, puts
 * breakpoint bytes back into target memory, and shows numbered messages. The host pointer and the
 * message count are atomics, so any thread can read them. Message boxes take their parent window
 * from the registered host, if there is one.
 */
#include "debugger/target/target_host.h"

#include <cstdarg>
#include <cstdio>

#include "debugger/target/strings.h"
#include "debugger/target/target_interface.h"
#include "platform/ui/messagebox.h"

namespace {

std::atomic<TargetHost*> currentHost{nullptr};
std::atomic<unsigned> displayedErrors{0};

}  // namespace

TargetHost::~TargetHost() { Unregister(this); }

TargetHost* TargetHost::Current() { return currentHost.load(); }

void TargetHost::Register(TargetHost* host) { currentHost.store(host); }

void TargetHost::Unregister(TargetHost* host) {
    // Succeeds only for the host still registered, so destroying an older one leaves its successor
    // in place.
    currentHost.compare_exchange_strong(host, nullptr);
}

void TSWBreakPointList::RestoreAll(TargetHost& host) {
    if (!host.connected.load() || !host.kernelAlive.load() || !host.interface) return;
    for (size_t i = entries_.size(); i-- > 0;) {
        TSWBreakPoint& b = entries_[i];
        if (!b.planted) continue;
        host.interface->WriteByte(b.address, b.replaced);
        b.planted = false;
    }
}

unsigned displayedErrorCount() { return displayedErrors.load(); }

int displayError(int id, ...) {
    ++displayedErrors;
    const char* format = ravel::stringText(id);
    va_list args;
    va_start(args, id);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    unsigned style;
    // Id 595 asks Yes or No, 602 adds Cancel, 610 offers just OK.
    if (id < 590)
        style = MB_ICONHAND | MB_OK;
    else if (id < 600)
        style = MB_ICONEXCLAMATION | MB_YESNO;
    else if (id < 605)
        style = MB_ICONEXCLAMATION | MB_YESNOCANCEL;
    else if (id < 620)
        style = MB_ICONEXCLAMATION | MB_OK;
    else
        style = MB_ICONQUESTION | MB_YESNO;
    TargetHost* host = TargetHost::Current();
    return WMessageBox::Show(host ? host->mainWindow : nullptr, text, "Debugger", style);
}
