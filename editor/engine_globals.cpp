// Library-global records of the engine: defaults, find settings, the message hook, the
// debugger link and the beep.
#include <cstring>

#include "editor/engine.h"

namespace {
// Holds the state that the whole engine reads through small accessors: defaults, find settings,
// the message and beep hooks and the debugger link. Two thread-local values, this pointer and
// threadSilent, are consulted before the shared ones, so a worker thread can use its own defaults
// and get the silent answer without affecting other threads.
thread_local EngineDefaults* threadDefaults = nullptr;
}  // namespace

EngineDefaults& engineDefaults() {
    if (threadDefaults) return *threadDefaults;
    static EngineDefaults defaults;
    return defaults;
}

void setThreadEngineDefaults(EngineDefaults* defaults) { threadDefaults = defaults; }

int editorInsertMode() { return engineDefaults().insertMode; }

FindRecord& findSettings() {
    static FindRecord record = [] {
        FindRecord r{};
        r.options = 4;
        return r;
    }();
    return record;
}

bool setFindField(char (&field)[80], const std::string& text) {
    // The terminator needs a byte too, so 79 characters fit and 80 do not. A NUL inside the text
    // would cut the field short when read back.
    if (text.size() >= sizeof field || text.find('\0') != std::string::npos) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

namespace {
int silentHook(int, const void*, long, void*) { return 2; }
MessageHook currentHook = silentHook;
EditorDebugLink* debugLink = nullptr;
void (*beepHook)() = nullptr;
}  // namespace

MessageHook messageHook() { return currentHook; }
// Null puts silentHook back, so editorMessage can call the hook without testing it.
void setMessageHook(MessageHook hook) { currentHook = hook ? hook : silentHook; }
thread_local bool threadSilent = false;
void setThreadMessagesSilent(bool silent) { threadSilent = silent; }
int editorMessage(int code, const void* argument, long number, void* output) {
    if (threadSilent) return 2;
    return currentHook(code, argument, number, output);
}

EditorDebugLink* editorDebugLink() { return debugLink; }
void setEditorDebugLink(EditorDebugLink* link) { debugLink = link; }
void setBeepHook(void (*beep)()) { beepHook = beep; }
void editorBeep() {
    if (beepHook) beepHook();
}
