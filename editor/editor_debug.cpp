// The debugger's side of the editor windows: breakpoint and program-counter marks, the debug
// toolbar, run to cursor, set PC here, watches and hover values. The debugger is reached through
// the editor's debug link; it answers through the exports the IDE calls.
#include <algorithm>
#include <cstdio>

#include "debugger/core/debug_views.h"
#include "editor/dialogs.h"
#include "editor/editor_window.h"
#include "platform/base/registered_messages.h"
#include "platform/base/text.h"
#include "platform/base/text_store_files.h"
#include "platform/ui/messagebox.h"

namespace {

// Keeps a breakpoint in step with its mark. Removing the mark deletes the breakpoint, while
// closing the text just detaches it, so the breakpoint survives the window. bp->deleting tells
// that deletion has already begun elsewhere; deleting again here would free the object twice. bp
// must not be used after DeleteBreakpoint.
void breakpointMarkCallback(Bookmark* mark, int event) {
    auto* bp = static_cast<EditorBreakpoint*>(mark->data);
    if (!bp) return;
    if (event == kMarkMoved) {
        bp->line = mark->line;
    } else if (event == kMarkRemoved || event == kMarkClosed) {
        bp->mark = nullptr;
        if (event == kMarkRemoved && !bp->deleting && editorDebugLink())
            editorDebugLink()->DeleteBreakpoint(bp);
    }
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (platform::lower(a[i]) != platform::lower(b[i])) return false;
    return true;
}

// Tabs become blanks and blanks at both ends go.
std::string cleanExpression(std::string text) {
    // A tab, "count" and a blank become "count"; blanks inside the text stay. A text of blanks
    // alone gives an empty string.
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The debugger's breakpoints follow their marks as the text is edited.
class BreakpointMarks final : public SourceMarks {
public:
    long Line(const Bookmark& mark) const override { return mark.line; }
    void MoveTo(Bookmark& mark, long line) override { mark.line = line; }
};

BreakpointMarks breakpointMarks;

const bool marksRegistered = [] {
    registerSourceMarks(&breakpointMarks);
    return true;
}();

}  // namespace

// Turns the physical address of a line into a logical one by its distance from the program
// counter. With the PC at physical 0x74123 and logical 0xE123, a line at 0x74200 lies 0xDD further
// on and gives 0xE200. A line at 0x76100 would give 0x10100, outside the window, and is refused.
bool newProgramCounter(unsigned address, unsigned physicalPC, unsigned logicalPC,
                       unsigned& logical) {
    unsigned target = address - physicalPC + logicalPC;
    // The line must be reached through the same memory mapping as the program counter: inside
    // the XPC window when the PC is there, below it when it is not.
    bool inWindow = logicalPC >= 0xE000;
    // The arithmetic is unsigned: a line so far below the PC that the result would be negative
    // wraps to a huge value and fails either test.
    if (inWindow ? (target < 0xE000 || target > 0xFFFF) : target >= 0xE000) return false;
    logical = target & 0xFFFF;
    return true;
}

// Shows a breakpoint in the text. Without an open editor for its file nothing happens. An existing
// mark on the line is taken over: its data and callback now lead to bp, so that moving or removing
// the mark reaches this breakpoint.
void Editor::SetSourceBP(EditorBreakpoint* bp) {
    Editor* e = FindEditor(bp->file);
    if (!e) return;
    Bookmark* m = e->engine_->FindBookmark(kBreakpointMark, bp->line);
    if (!m) m = e->engine_->AddBookmark(kBreakpointMark, bp->line, breakpointMarkCallback, bp);
    if (!m) return;
    m->data = bp;
    m->callback = breakpointMarkCallback;
    bp->mark = m;
    e->engine_->Update(kUpdateAll, 1);
    e->afterCommand();
}

void Editor::ClearSourceBP(EditorBreakpoint* bp) {
    Editor* e = FindEditor(bp->file);
    if (!e) return;
    if (Bookmark* m = e->engine_->FindBookmark(kBreakpointMark, bp->line)) {
        // The debugger is deleting it already: the mark's removal must not delete it again.
        bool deleting = bp->deleting;
        // The mark's callback reads this flag during the removal; the earlier value is put back
        // because bp outlives this call.
        bp->deleting = true;
        e->engine_->RemoveBookmarkPtr(m);
        bp->deleting = deleting;
    }
    bp->mark = nullptr;
    e->engine_->Update(kUpdateAll, 1);
    e->afterCommand();
}

// A mark on the cursor's line decides between clearing and setting. The change is asked of the
// link; this method does not add or remove the mark itself.
void Editor::ToggleBreakpoint() {
    EditorDebugLink* link = editorDebugLink();
    if (!link) return;
    // debugLive_ is what DebugState last saw, so this refuses the change when a session is live
    // but this editor has not been brought into it.
    if (!debugLive_ && link->Live()) {
        WMessageBox::Show(this, "Breakpoints can only be set within an open project window.",
                          "Editor", MB_ICONWARNING);
        return;
    }
    long line = engine_->cursorLine();
    if (Bookmark* m = engine_->FindBookmark(kBreakpointMark, line))
        link->ClearSourceBP(m);
    else
        link->SetSourceBP(debugPath_, line);
    engine_->Update(kUpdateAll, 1);
    afterCommand();
}

void Editor::ClearBreakpoints() {
    // The marks are collected first, because removing one changes the list being walked.
    std::vector<Bookmark*> marks;
    for (Bookmark* m : engine_->store()->marks())
        if (m->kind == kBreakpointMark) marks.push_back(m);
    if (marks.empty()) return;
    // Removing a mark whose breakpoint the debugger does not keep deletes that breakpoint.
    for (Bookmark* m : marks) {
        auto* bp = static_cast<EditorBreakpoint*>(m->data);
        if (bp && !bp->deleting) engine_->RemoveBookmarkPtr(m);
    }
    engine_->Update(kUpdateAll, 1);
    afterCommand();
    if (EditorDebugLink* link = editorDebugLink()) link->Update(1);
}

void Editor::RunToCursor() {
    EditorDebugLink* link = editorDebugLink();
    if (link && link->Debugging()) link->RunTo(debugPath_, engine_->cursorLine());
}

void Editor::SetPCHere() {
    EditorDebugLink* link = editorDebugLink();
    if (!link || !link->Debugging()) return;
    unsigned address = 0, physical = 0, logical = 0, target = 0;
    // Each step needs the ones before it: the line's address, the present PC, the logical target,
    // then the write. The first failure ends the chain, so a line without an address or outside
    // the mapping leaves the PC untouched.
    if (!link->LineAddress(debugPath_, engine_->cursorLine(), address) ||
        !link->ProgramCounter(physical, logical) ||
        !newProgramCounter(address, physical, logical, target) ||
        !link->SetProgramCounter(target)) {
        link->ShowError(579);
        return;
    }
    link->Update(3);
    link->TrackSource();
}

std::string Editor::wordAtCursor() {
    std::string text = engine_->lineText(engine_->cursorLine());
    // The cursor may stand beyond the end of the text, so the index is brought down to its length;
    // word() answers false outside the text.
    int at = std::min(engine_->charIndex(), int(text.size()));
    int state = 0;
    auto word = [&](int i) {
        return i >= 0 && i < int(text.size()) &&
               engine_->IsWordChar(static_cast<unsigned char>(text[std::size_t(i)]), &state);
    };
    // A cursor right behind a word counts as on it: in "foo = bar" index 3 is a blank, so index 2
    // is taken and "foo" is returned.
    if (!word(at) && word(at - 1)) --at;
    if (!word(at)) return std::string();
    int from = at, to = at;
    while (word(from - 1)) --from;
    while (word(to + 1)) ++to;
    return text.substr(std::size_t(from), std::size_t(to - from + 1));
}

void Editor::AddWatch() {
    EditorDebugLink* link = editorDebugLink();
    if (!link || !link->Debugging()) return;
    // A selection wins over the word at the cursor, so that a whole expression such as p->next can
    // be watched.
    std::string expression = GetActiveSelection();
    if (expression.empty()) expression = wordAtCursor();
    expression = cleanExpression(expression);
    if (!expression.empty()) link->AddWatch(expression);
}

std::string Editor::HoverText(int x, int y) {
    EditorDebugLink* link = editorDebugLink();
    if (!link || !link->Live() || !link->Debugging()) return std::string();
    int column = 0;
    long line = 0;
    std::string expression = engine_->WordAtPoint(x, y, &column, &line);
    bool fromSelection = engine_->HasBlock() && engine_->IsInBlock(column - 1, line, false);
    if (fromSelection) expression = GetActiveSelection();
    expression = cleanExpression(expression);
    if (expression.empty()) return std::string();
    // A word that starts with a digit gets no tip, but a selection such as 2*n is evaluated.
    if (!fromSelection && expression[0] >= '0' && expression[0] <= '9') return std::string();
    if (link->Running()) return std::string();
    // Evaluate overwrites its argument, so expression is kept for the left side of the tip.
    std::string value = expression;
    if (!link->Evaluate(value)) return std::string();
    std::string tip = expression + " = " + value;
    if (tip.size() > 80) tip.resize(80);
    return tip;
}

// Recomputes what this editor may do in the present debug session and sets the toolbar to match;
// with toolbar false the bar is hidden even in a live session. Call it after filePath_ and
// debugPath_ are set, since both decide whether the text counts as program source.
void Editor::DebugState(bool toolbar) {
    EditorDebugLink* link = editorDebugLink();
    debugLive_ = debugSource_ = false;
    if (link && link->Live()) debugLive_ = true;
    if (link && link->Debugging() && filePath_ != "Untitled") {
        debugSource_ = link->HasSource(debugPath_) ||
                       sendToFrame("CMDisProjectSource", 0,
                                   reinterpret_cast<intptr_t>(filePath_.c_str())) != 0;
    }
    bool show = toolbar && debugLive_;
    if (show) {
        bool running = link->Running();
        // While the program runs, 102 is enabled and the buttons tied to debugSource_ are not;
        // once it stops, this is reversed for program source.
        if (running) debugSource_ = false;
        if (WCommandButton* b = ToolButton(true, 102)) b->Enable(running);
        for (int id : {103, 105, 106, 107, 108, 109, 110, 111})
            if (WCommandButton* b = ToolButton(true, id)) b->Enable(debugSource_);
    }
    for (int id : {113, 114, 115, 116, 117})
        if (WCommandButton* b = ToolButton(true, id)) b->Enable(show);
    if (!show)
        for (int id : {102, 103, 105, 106, 107, 108, 109, 110, 111})
            if (WCommandButton* b = ToolButton(true, id)) b->Enable(false);
    if (show != debugBarShown_) ShowToolbar(true, show);
    engine_->Update(kUpdateAll, 1);
    afterCommand();
}

void Editor::DebugToolCommand(int id) {
    EditorDebugLink* link = editorDebugLink();
    switch (id) {
    case 110:
        if (IsActiveEditor()) RunToCursor();
        return;
    case 113: sendToFrame("CMDopenDebugWindow", 10, 0); return;
    case 114: sendToFrame("CMDopenDebugWindow", 12, 0); return;
    case 115: sendToFrame("CMDopenDebugWindow", 11, 0); return;
    case 116: sendToFrame("CMDopenDebugWindow", 13, 0); return;
    case 117: sendToFrame("CMDopenDebugWindow", 14, 0); return;
    default:
        if (link) link->Command(id);
        return;
    }
}

// One editor at a time holds the mark: another holder is cleared first, and this one loses its old
// mark before the new line gets one.
void Editor::ShowPC(long line) {
    if (pcEditor && pcEditor != this) ClearPC();
    engine_->RemoveAllBookmarks(kPcMark, 1);
    if (line > 0) {
        engine_->AddBookmark(kPcMark, line, nullptr, nullptr);
        pcEditor = this;
        engine_->GotoLine(line, 1);
        engine_->Update(276, 1);
    }
    EditorDebugLink* link = editorDebugLink();
    setStatus(0, link && link->Debugging() && line > 0 ? link->BreakText() : std::string());
    afterCommand();
}

// Brings the mark and the status text in line with the debugger. Without debugging a mark is
// cleared wherever it is; with show false just the status text goes; otherwise the mark moves here
// if the program counter lies in this file.
void Editor::PCMark(bool show) {
    EditorDebugLink* link = editorDebugLink();
    bool debugging = link && link->Debugging();
    setStatus(0, debugging && show ? link->BreakText() : std::string());
    if (!debugging) {
        if (pcEditor) ClearPC();
        return;
    }
    if (!show) return;
    long line = 0;
    const char* file = link->PCSource(line);
    if (!file || line == 0 || !(sameNameIgnoringCase(file, debugPath_) || IsFile(file))) return;
    ShowPC(line);
}

void Editor::ClearPC() {
    if (Editor* e = pcEditor) {
        // The shared pointer is reset before the calls below, so that code they reach already sees
        // no editor holding the mark.
        pcEditor = nullptr;
        e->engine_->RemoveAllBookmarks(kPcMark, 1);
        e->engine_->Update(kUpdateAll, 1);
        e->afterCommand();
    }
    for (Editor* e : editorList) e->DebugState(true);
}

// Switching off needs the further pass: DebugState(true) would keep the toolbar up while the
// session is live, and DebugState(false) hides it.
void Editor::EnableDebugFunctions(bool on) {
    if (!on) ClearPC();
    for (Editor* e : editorList) e->DebugState(true);
    if (!on)
        for (Editor* e : editorList) e->DebugState(false);
}

// Returns the editor that shows file at line, or null if none can. With a null file, line is just
// a flag for PCMark, nonzero to show the mark, and goes to the editor that holds the mark and to
// the top editor; the result is then null.
Editor* Editor::FindReplaceEditor(const char* file, long line) {
    if (!file) {
        Editor* pc = pcEditor;
        if (pc) pc->PCMark(line != 0);
        Editor* top = GetTopEditor();
        if (top && top != pc) top->PCMark(line != 0);
        return nullptr;
    }
    Editor* top = GetTopEditor();
    if (Editor* e = FindEditor(file)) {
        // Read before the windows move, since BringForward may change their order. The found
        // editor is activated only if the top editor was active, so focus is not taken from
        // another window.
        bool topWasActive = top && top->IsActiveEditor();
        e->engine_->GotoLine(line, 1);
        e->afterCommand();
        e->BringForward();
        if (topWasActive) e->Activate();
        e->ShowPC(line);
        return e;
    }
    if (!top) return nullptr;
    if (!platform::pathExists(file)) {
        if (top->sendToFrame("CMDisProjectSource", 0, reinterpret_cast<intptr_t>(file)))
            WMessageBox::Show(top,
                              std::string("Cannot find or open program source file '") + file + "'",
                              "Editor", MB_ICONERROR);
        top->sendToFrame("CMDopenDebugWindow", 10, 0);
        return nullptr;
    }
    // The top editor's window shows the file, unless its own text has changes that are not
    // saved: those are never thrown away, the file gets a window of its own instead.
    if (top->engine_->isModified() || !top->GetFrame()) {
        Editor* e = nullptr;
        std::string path = file;
        if (OpenEditor(e, top->GetFrame(), path, unsigned(line), true) < 0) return nullptr;
        e->ShowPC(line);
        return e;
    }
    top->engine_->RemoveAllBookmarks(0, 0);
    // The mark belonged to the old text; if the load then fails, no editor is left registered as
    // holding it.
    if (pcEditor == top) pcEditor = nullptr;
    if (!top->LoadFile(file, true)) return nullptr;
    top->engine_->GotoLine(line, 1);
    // The same request as RefreshBreakpoints makes, sent after the load so that it applies to the
    // new text.
    if (EditorDebugLink* link = editorDebugLink()) link->Update(0x1000);
    top->engine_->Update(kUpdateAll, 1);
    top->afterCommand();
    top->BringForward();
    top->ShowPC(line);
    return top;
}
