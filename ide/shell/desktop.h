#pragma once
// The window-layout component: remembers where the main window and its MDI children were, writes
// that to the binary layout file when the IDE closes and restores it at the next start, and keeps
// per window kind the placements of recently closed windows.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"

// The window kinds of the layout file.
enum WinTypeId : int {
    kWinOwner = -1,
    kWinEditor = 0,
    kWinProject = 1,
    kWinMessages = 2,
    kWinMapFileEditor = 3,
    kWinToDoEditor = 4,
    kWinBuild = 5,
    kWinProperties = 6,
    kWinLocateModules = 7,
    kWinFindInFiles = 8,
    kWinUnused = 9,
    kWinAssembly = 10,
    kWinData = 11,
    kWinRegisters = 12,
    kWinStack = 13,
    kWinWatch = 14,
    kWinIO = 15,
    kWinPrintf = 16,
    kWinEditorFind = 17,
    kWinTerminal = 18,
    kWinProgram = 19,
    kWinBreakpoints = 20,
    kWinLocals = 21,
};

// The platform's window placement: nine 32-bit integers in the file's order.
struct WindowPlacement {
    std::int32_t showCmd = 1;  // 1 normal, 2 minimized, 3 maximized
    std::int32_t minX = -1, minY = -1;
    std::int32_t maxX = -1, maxY = -1;
    std::int32_t x = 0, y = 0, w = 0, h = 0;  // the normal rectangle
    bool operator==(const WindowPlacement&) const = default;
};
WindowPlacement GetWindowPlacement(WWindow* window);
// Places the window; a placement that no screen could show (no size, absurd numbers) is left out.
void SetWindowPlacement(WWindow* window, const WindowPlacement& placement);

class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    // The current component (the last one made).
    static Desktop* Current();

    // Settings.
    std::string fileName;          // empty: "Desktop.DES"; without an extension ".DES" is given
    bool inProgramFolder = false;  // false: the working folder
    std::string folder;            // when not empty, the folder of the file instead
    bool enabled = true;
    bool raiseLoadEvents = true;
    bool saveWhenOwnerCloses = true;
    int cascadeStep = 20;
    bool forgetOnOwnerMove = false;
    bool SetMaxRemembered(int n);
    int GetMaxRemembered() const { return maxRemembered_; }

    // The handlers the owner supplies (kind -1 is the owner). A load handler reads its block from
    // the stream, which holds that block alone; a save handler writes its block.
    std::function<void(int kind, std::istream& block)> onLoadWindow;
    std::function<void(int kind, WWindow* window, std::ostream& block)> onSaveWindow;
    std::function<void(int kind, WRect& normal)> onDefaultWindowSize;

    std::string GetFilePath() const;
    // Restores the layout over the owner; false when there was no layout to restore or the file
    // is damaged (nothing of a damaged file is applied). The owner is made visible either way.
    bool Load(WWindow* owner);
    // Writes the layout; false when it could not be written (the old file then stays).
    bool Save();
    void RegisterWindow(WWindow* window, int kind, bool show);
    void Clear();

    // What the component holds, for the owner's menus and for tests.
    std::vector<WWindow*> OpenWindows(int kind) const;
    std::vector<WindowPlacement> RememberedPlacements(int kind) const;  // oldest first
    // The registered windows, least recently activated first.
    const std::vector<WWindow*>& ZOrder() const { return zOrder_; }

    // The owner's position changed (the owner's platform window tells it).
    void OwnerMoved();

private:
    struct WinItem;
    struct WinType;
    WinType& TypeOf(int kind);
    WinItem* OpenEntryOf(WWindow* window, WinType** type = nullptr);
    void OnWindowDestroyed(WWindow* window);
    void OnWindowActivated(WWindow* window);
    void TrimRemembered(WinType& type);

    WWindow* owner_ = nullptr;
    int ownerCloseHandler_ = 0;
    int maxRemembered_ = 2;
    std::vector<std::unique_ptr<WinType>> kinds_;
    std::vector<WWindow*> zOrder_;
    int lastActivationIndex_ = -1;
};
