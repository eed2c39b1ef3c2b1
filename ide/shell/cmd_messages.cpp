/*
 * Gives the IDE's commands their process-wide message numbers. The numbers are registered in one
 * pass over kNames and kept in a static table, from which CmdNumber reads.
 */
#include "ide/shell/cmd_messages.h"

#include <array>

#include "platform/base/registered_messages.h"

namespace shell {

namespace {

// The order must be that of CmdMessage, because the enum value is the index. The string itself
// identifies the message: another library gets the same number by registering the same text.
constexpr std::array<const char*, kCmdMessageCount> kNames = {
    "CMDregisterChildWindow", "CMDopenFile",
    "CMDopenFileOpt",         "CMDeditorOpen",
    "CMDopenFileOrvane",      "CMDeditorSave",
    "CMDupdateToolbar",       "CMDupdateBuild",
    "CMDupdateProject",       "CMDlocateFind",
    "CMDopenMessages",        "CMDeditorFindReplace",
    "CMDisProjectSource",     "CMDupdateMenus",
    "CMDsouceGetLine",        "CMDsetClearSourceBP",
    "CMDopenDebugWindow",     "CMDreconnect",
    "CMDgetActiveSelection",  "CMDeditUnloadDebug",
    "CMDgetTopEditorZOrder",  "CMDextEditorDefinedAndOff",
    "CMDopenFileExtEditor",   "CMDtimedStatus",
    "CMDnotifyTarget",
};

std::array<uint32_t, kCmdMessageCount> registerAll() {
    std::array<uint32_t, kCmdMessageCount> numbers{};
    for (size_t i = 0; i < kNames.size(); ++i)
        numbers[i] = platform::registerWindowMessage(kNames[i]);
    return numbers;
}

// The function-local static makes registration happen once, at the first call, even if another
// static initialiser asks for a number early.
const std::array<uint32_t, kCmdMessageCount>& numbers() {
    static const std::array<uint32_t, kCmdMessageCount> table = registerAll();
    return table;
}

// Registered in static initialisation, so that the IDE's order holds whatever runs first.
const bool registeredAtStart = (numbers(), true);

}  // namespace

// A value outside the enum's messages, kCmdMessageCount included, gives an empty name here and 0
// from CmdNumber.
const char* CmdName(CmdMessage message) {
    return message >= 0 && message < kCmdMessageCount ? kNames[size_t(message)] : "";
}

uint32_t CmdNumber(CmdMessage message) {
    return message >= 0 && message < kCmdMessageCount ? numbers()[size_t(message)] : 0;
}

}  // namespace shell
