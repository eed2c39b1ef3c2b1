/*
 * Resolves keys to command numbers through a tree of tables: a prefix key's entry owns a second
 * table, and Lookup leaves a pointer to it in pendingTable for the next key. That pointer is
 * shared by the whole process, so a prefix stays open across windows until a lookup uses it or
 * ClearPending drops it.
 */
#include "editor/key_bindings.h"

#include "editor/engine.h"

namespace {
EditorCommands* pendingTable = nullptr;
}

EditorCommands* EditorCommands::Add(int modifiers, int key, int command, bool opensSubTable) {
    for (const keyCommand& e : entries_)
        if (e.modifiers == modifiers && e.key == key) return nullptr;
    entries_.push_back(keyCommand{modifiers, key, command, nullptr});
    if (!opensSubTable) return this;
    // The new table lives on the heap, so the pointer handed out stays good when entries_ grows
    // and moves its elements.
    entries_.back().subTable = std::make_unique<EditorCommands>();
    return entries_.back().subTable.get();
}

int EditorCommands::Lookup(int modifiers, int key) {
    EditorCommands* table = this;
    bool anyModifiers = false;
    if (pendingTable) {
        table = pendingTable;
        // Cleared before the search, so an unknown second key gives 0 and still ends the prefix.
        pendingTable = nullptr;
        anyModifiers = true;
    }
    for (keyCommand& e : table->entries_)
        if (e.key == key && (anyModifiers || e.modifiers == modifiers)) {
            // Null for an ordinary key, which leaves nothing pending.
            pendingTable = e.subTable.get();
            return e.command;
        }
    return 0;
}

bool EditorCommands::Binds(int modifiers, int key) const {
    // Lookup picks its table by the same test, so the two must change together.
    const EditorCommands* table = pendingTable ? pendingTable : this;
    for (const keyCommand& e : table->entries_)
        if (e.key == key && (pendingTable || e.modifiers == modifiers)) return true;
    return false;
}

EditorCommands& EditorCommands::global() {
    static EditorCommands table;
    return table;
}

void EditorCommands::ClearPending() { pendingTable = nullptr; }
bool EditorCommands::Pending() { return pendingTable != nullptr; }

void EditorCommands::BuildDefaults() {
    EditorCommands& t = global();
    // A second run would find Ctrl+Q bound, get null from Add and call through it.
    if (t.built) return;
    namespace C = EditCommand;
    const int S = kModShift, Ct = kModCtrl, A = kModAlt;
    t.Add(Ct, 'S', 10018);
    t.Add(0, vk::F3, C::FindNext);
    t.Add(Ct, vk::Return, C::InsertLineAbove);
    t.Add(0, vk::Delete, C::Delete);
    t.Add(0, vk::Back, C::Backspace);
    t.Add(S, vk::Back, C::Backspace);
    t.Add(S | Ct, 'Y', C::DeleteLine);
    t.Add(Ct, vk::Back, C::DeleteWordLeft);
    t.Add(Ct, 'T', C::DeleteWordRight);
    t.Add(Ct, 'G', C::GotoLine);
    t.Add(Ct, 'L', C::FindNext);
    // Ctrl+B only: Ctrl+Shift+B belongs to the frame (the breakpoints view).
    t.Add(Ct, 'B', C::MatchBracket);
    t.Add(A, vk::Back, 10006);
    t.Add(Ct, 'Z', 10006);
    t.Add(S | A, vk::Back, 10007);
    t.Add(Ct, 'Y', 10007);
    t.Add(Ct, 'A', 10013);
    t.Add(Ct, vk::Delete, 10012);
    t.Add(Ct, vk::Insert, 10009);
    t.Add(Ct, 'C', 10009);
    t.Add(S, vk::Delete, 10010);
    t.Add(Ct, 'X', 10010);
    t.Add(S, vk::Insert, 10011);
    t.Add(Ct, 'V', 10011);
    t.Add(Ct, 'P', C::LiteralCharacter);
    // The second keys are bound without modifiers, but a pending lookup ignores them: Ctrl+Q
    // Ctrl+D gives LineEnd just like Ctrl+Q D.
    EditorCommands* q = t.Add(Ct, 'Q', C::PrefixQuick, true);
    q->Add(0, 'C', C::TextEnd);
    q->Add(0, 'D', C::LineEnd);
    q->Add(0, 'H', C::DeleteToLineStart);
    q->Add(0, 'L', C::RestoreLine);
    q->Add(0, 'R', C::TextStart);
    q->Add(0, 'S', C::LineStart);
    q->Add(0, 'Y', C::DeleteToLineEnd);
    EditorCommands* k = t.Add(Ct, 'K', C::PrefixBlock, true);
    k->Add(0, 'B', C::BlockBegin);
    k->Add(0, 'K', C::BlockEnd);
    k->Add(0, 'H', C::BlockHide);
    k->Add(0, 'C', C::CopyBlock);
    k->Add(0, 'V', C::MoveBlock);
    k->Add(0, 'Y', C::DeleteBlock);
    k->Add(0, 'I', C::Indent);
    k->Add(0, 'U', C::Unindent);
    k->Add(0, 'R', C::ReadBlock);
    k->Add(0, 'W', C::WriteBlock);
    t.built = true;
}
