#pragma once
// Keys to engine commands: one table for every editor window, with second-level tables for the
// two-key prefixes (Ctrl+Q, Ctrl+K). Keys are the Windows virtual-key codes; modifiers 1 Shift,
// 2 Ctrl, 4 Alt.
#include <memory>
#include <vector>

namespace vk {
enum : int {
    Back = 0x08,
    Tab = 0x09,
    Return = 0x0D,
    Shift = 0x10,
    Control = 0x11,
    Menu = 0x12,
    Capital = 0x14,
    Prior = 0x21,
    Next = 0x22,
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    Insert = 0x2D,
    Delete = 0x2E,
    F2 = 0x71,
    F3 = 0x72,
    F4 = 0x73,
    NumLock = 0x90,
};
}
enum KeyModifier { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

class EditorCommands {
public:
    struct keyCommand {
        int modifiers;
        int key;
        int command;
        std::unique_ptr<EditorCommands> subTable;
    };
    // Null when the modifiers and key are bound already; with opensSubTable the new
    // second-level table, else this table.
    EditorCommands* Add(int modifiers, int key, int command, bool opensSubTable = false);
    // The command of the key (0 when none). After a key that opens a second-level table, the
    // next lookup (in any window) searches that table and ignores the modifiers.
    int Lookup(int modifiers, int key);
    // Whether Lookup would find a command for the key, without its effect on the pending table.
    bool Binds(int modifiers, int key) const;
    bool built = false;
    std::size_t size() const { return entries_.size(); }

    // The process-wide table, filled with the default bindings by the first editor window.
    static EditorCommands& global();
    static void BuildDefaults();
    static void ClearPending();
    static bool Pending();

private:
    std::vector<keyCommand> entries_;
};
