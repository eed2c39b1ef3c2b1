#pragma once
// The registered window messages through which the editor library, the debugger library and the
// IDE's own windows reach the main window, in the IDE's registration order.
#include <cstdint>

namespace shell {

enum CmdMessage : int {
    kCMDregisterChildWindow,
    kCMDopenFile,
    kCMDopenFileOpt,
    kCMDeditorOpen,
    kCMDopenFileOrvane,
    kCMDeditorSave,
    kCMDupdateToolbar,
    kCMDupdateBuild,
    kCMDupdateProject,
    kCMDlocateFind,
    kCMDopenMessages,
    kCMDeditorFindReplace,
    kCMDisProjectSource,
    kCMDupdateMenus,
    kCMDsouceGetLine,
    kCMDsetClearSourceBP,
    kCMDopenDebugWindow,
    kCMDreconnect,
    kCMDgetActiveSelection,
    kCMDeditUnloadDebug,
    kCMDgetTopEditorZOrder,
    kCMDextEditorDefinedAndOff,
    kCMDopenFileExtEditor,
    kCMDtimedStatus,
    kCMDnotifyTarget,
    kCmdMessageCount
};

// The message's name and its process-wide number (registered once, before the program's entry).
const char* CmdName(CmdMessage message);
uint32_t CmdNumber(CmdMessage message);

}  // namespace shell
