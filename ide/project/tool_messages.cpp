/*
 * Receives each diagnostic of the build tools through one static callback and either stores it for
 * the windows or prints it. All methods work on one shared state: SetCurrentItem sets the item and
 * model that later messages are filed under, and the error path decides between storing and
 * printing. Stored records are owned here, while the message window and the editor bookmarks hold
 * plain pointers to them. Removal therefore has to detach the bookmarks and the window entries
 * before a record is freed.
 */
#include "ide/project/tool_messages.h"

#include "editor/engine.h"
#include "ide/project/fdx.h"
#include "ide/project/model_fdx.h"
#include "toolkit/tool_entry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace project {

namespace {

// One program-wide sink: the build worker and the user-interface thread take turns, never both.
struct SinkState {
    // Each record has its own allocation, so the pointers held by the window and the bookmarks
    // stay valid when the vector grows or shifts.
    std::vector<std::unique_ptr<msgData>> messages;
    int errors = 0;
    int warnings = 0;
    const FDX* item = nullptr;
    // -1 stands for no model, and FormatMessage then leaves out the model part.
    int model = -1;
    // Doubles as the switch for a console build: while it is not empty, messages are printed and
    // not stored.
    std::string errorPath;
    std::FILE* errorFile = nullptr;
    MessageHost* host = nullptr;
    const ModelList* models = nullptr;
};

SinkState& state() {
    static SinkState s;
    return s;
}

// Only the address of this item matters. It can equal no project item, so a message tagged with it
// belongs to the removal in RemoveBySeverity.
const FDX& marker() {
    static const FDX item;
    return item;
}

bool sameFileName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool dropBookmark(msgData& message) {
    if (!message.bookmark || !message.editor) return false;
    // The editor reports the removal to the message window, which must not take it for a line
    // the user deleted (and free the record under the caller).
    Bookmark* mark = message.bookmark;
    CVMEditor* editor = message.editor;
    message.bookmark = nullptr;
    message.editor = nullptr;
    editor->RemoveBookmarkPtr(mark);
    return true;
}

void markInEditor(msgData& message, CVMEditor* editor) {
    if (!editor || message.line == 0) return;
    // The record's own address goes along with the bookmark, so the record must neither move nor
    // be freed while the mark exists.
    Bookmark* mark = editor->AddBookmark(static_cast<int>(message.markKind), message.line,
                                         ToolMessageSink::OnBookmark, &message);
    // When no new mark is made, one of the same kind on that line is looked up, and several
    // messages may then share it.
    if (!mark) mark = editor->FindBookmark(static_cast<int>(message.markKind), message.line);
    message.editor = editor;
    message.bookmark = mark;
}

// A console build's text: on the console and in the ".err" file (made at the first text).
void writeConsole(SinkState& s, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // If the file cannot be opened, the console still gets the text and the next text tries again.
    if (!s.errorFile) s.errorFile = std::fopen(s.errorPath.c_str(), "wb");
    if (s.errorFile) {
        std::fwrite(text.data(), 1, text.size(), s.errorFile);
        std::fflush(s.errorFile);
    }
}

int answerLabelRequest(const char* prompt) {
    // The prompt buffer is also where the answer goes, so the prompt has to be used up before the
    // buffer is written. A refused request leaves an empty string in it and returns 0.
    char* buffer = const_cast<char*>(prompt);
    SinkState& s = state();
    std::string answer;
    if (!s.host || !s.host->InputBox("Dunmark label", prompt ? prompt : "", answer)) {
        if (buffer) buffer[0] = 0;
        return 0;
    }
    if (!buffer) return 0;
    answer += "\n";
    // One byte is kept for the closing zero. An answer too long for the buffer is cut and loses
    // the added line feed.
    std::size_t length = std::min<std::size_t>(answer.size(), LabelInputAnswerSize - 1);
    std::memcpy(buffer, answer.data(), length);
    buffer[length] = 0;
    return 1;
}

}  // namespace

int ToolMessageSink::Callback(int severity, int number, const char* file, int line,
                              const char* text, int tool) {
    // A label request is no diagnostic, so it is answered before anything is counted or stored.
    if (number == LabelInputRequest) return answerLabelRequest(text);
    SinkState& s = state();
    const std::string body = text ? text : "";
    // The assembler repeats its diagnostics in every pass; the same message from another file
    // (an include) or from another tool is a message of its own.
    if (tool == ToolAssembler) {
        const std::string_view from = file ? file : "";
        // The search runs from the newest message back and ends before the counting below, so an
        // error repeated in a second pass raises the error count once, not twice.
        for (auto it = s.messages.rbegin(); it != s.messages.rend(); ++it) {
            const msgData& kept = **it;
            if (kept.model == s.model && kept.severity == static_cast<std::uint32_t>(severity) &&
                kept.number == number && kept.line == line && kept.text == body &&
                kept.file == from)
                return 0;
        }
    }
    auto message = std::make_unique<msgData>();
    message->severity = static_cast<std::uint32_t>(severity);
    message->markKind = message->severity + 2;
    message->number = number;
    message->model = s.model;
    message->file = file ? file : "";
    message->line = line;
    message->text = body;
    message->item = s.item;

    // A console build's failures count as a window's do: they decide the link and the result.
    if (severity == SeverityWarning) ++s.warnings;
    if (severity == SeverityError || severity == SeverityFatal) ++s.errors;
    if (!s.errorPath.empty()) {
        writeConsole(s, FormatMessage(*message));
        return 0;
    }

    // The plain pointer is taken before the move, which leaves the unique pointer empty.
    msgData* kept = message.get();
    s.messages.push_back(std::move(message));
    // The record must already be in the list here, because a window that is only now being opened
    // fills itself from that list. Adding it separately is needed only for a window that exists.
    if (s.host) {
        if (s.host->HasMessageWindow())
            s.host->AddToMessageWindow(kept);
        else
            s.host->OpenMessageWindow();
        if (kept->line != 0) markInEditor(*kept, s.host->FindEditor(kept->file));
    }
    return 0;
}

void ToolMessageSink::SetHost(MessageHost* host) { state().host = host; }
void ToolMessageSink::SetModels(const ModelList* models) { state().models = models; }

void ToolMessageSink::Clear() {
    SinkState& s = state();
    bool removed = false;
    // The bookmarks go first and the window is emptied next, both while the records they refer to
    // still exist. The editors are redrawn once at the end, and only if a mark was removed.
    for (auto& message : s.messages) removed |= dropBookmark(*message);
    if (s.host) s.host->EmptyMessageWindow();
    s.messages.clear();
    if (removed && s.host) s.host->RefreshEditors();
}

void ToolMessageSink::SetCurrentItem(const FDX* item, int model) {
    SinkState& s = state();
    s.item = item;
    s.model = model;
    // For the marker item the model is not compared, so its messages go whatever model they carry.
    const bool isMarker = item == &marker();
    bool removed = false;
    bool any = false;
    // Starting a step on an item discards what the previous run left for the same item and model.
    // This pass only detaches bookmarks and erases nothing, so the iterators stay valid.
    for (auto it = s.messages.rbegin(); it != s.messages.rend(); ++it) {
        msgData& message = **it;
        if (message.item != item || (message.model != model && !isMarker)) continue;
        any = true;
        removed |= dropBookmark(message);
    }
    if (removed && s.host) s.host->RefreshEditors();
    if (!any) return;
    if (s.host && s.host->HasMessageWindow()) {
        // The window deletes the records itself through Remove, which erases them from the list;
        // the direct erase below is for when there is no window.
        s.host->DropFromMessageWindow(item, model);
        return;
    }
    std::erase_if(s.messages, [&](const std::unique_ptr<msgData>& message) {
        return message->item == item && (message->model == model || isMarker);
    });
}

void ToolMessageSink::ResetCounts() {
    state().errors = 0;
    state().warnings = 0;
}

void ToolMessageSink::AddError() { ++state().errors; }

void ToolMessageSink::Report(int severity, const std::string& text) {
    // Passing the linker as the tool keeps the report out of the assembler's repeat test, so the
    // same text reported twice is kept twice.
    Callback(severity, 0, "", 0, text.c_str(), ToolLinker);
}

void ToolMessageSink::Print(const std::string& text) {
    SinkState& s = state();
    if (!s.errorPath.empty()) writeConsole(s, text + "\r\n");
}

bool ToolMessageSink::WritesToConsole() { return !state().errorPath.empty(); }

void ToolMessageSink::RemoveBySeverity(bool texts) {
    const std::uint32_t severity = texts ? SeverityText : SeverityWarning;
    for (auto& message : state().messages) {
        if (message->severity != severity) continue;
        // Matching messages are moved to the marker item, whatever item they came from, so that
        // one SetCurrentItem call removes them all with their bookmarks and window entries. That
        // call also leaves the marker as the current item, so the real item must be set again
        // before the next tool runs.
        message->item = &marker();
        message->model = -2;
    }
    SetCurrentItem(&marker(), -2);
}

void ToolMessageSink::AttachEditor(CVMEditor* editor) {
    if (!editor || !editor->store()) return;
    const std::string& file = editor->store()->fileName;
    // Gives marks to messages that arrived before their file was open. Those that already have a
    // bookmark are skipped, which would otherwise lose the pointer to it.
    for (auto& message : state().messages)
        if (!message->bookmark && sameFileName(message->file, file)) markInEditor(*message, editor);
}

void ToolMessageSink::OnBookmark(Bookmark* bookmark, int event) {
    SinkState& s = state();
    if (s.host && s.host->HasMessageWindow()) s.host->ForwardBookmarkEvent(bookmark, event);
}

std::string ToolMessageSink::FormatMessage(const msgData& message) {
    static const char* const kNames[] = {"", "Warning", "Error", "Fatal error"};
    // Plain texts format to nothing, so a console build does not print them.
    if (message.severity == SeverityText) return {};
    std::string text = message.file;
    if (message.line != 0) text += "[" + std::to_string(message.line) + "]";
    if (message.model != -1) {
        const ModelList* models = state().models;
        // An index outside the model list, or no list at all, gives an empty name between the
        // brackets.
        std::string name = models && message.model >= 0 && message.model < models->size()
                               ? (*models)[message.model].name
                               : std::string();
        text += "<" + name + ">";
    }
    const char* severity = message.severity < 4 ? kNames[message.severity] : "Error";
    text += std::string(" - ") + severity;
    // The build's own messages have no number.
    if (message.number != 0) text += " " + std::to_string(message.number);
    text += ": " + message.text + "\r\n";
    return text;
}

void ToolMessageSink::Remove(msgData* message) {
    std::erase_if(state().messages, [message](const std::unique_ptr<msgData>& kept) {
        return kept.get() == message;
    });
}

void ToolMessageSink::SetErrorFile(const std::string& projectPath) {
    SinkState& s = state();
    // Must come before the new path is set, since closing also clears the path.
    CloseErrorFile();
    auto slash = projectPath.rfind('/');
    auto dot = projectPath.rfind('.');
    // A dot counts only in the file name: "/w/app.prj" gives "/w/app.err", but "/w.1/app" gives
    // "/w.1/app.err".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        s.errorPath = projectPath + ".err";
    else
        s.errorPath = projectPath.substr(0, dot) + ".err";
    // The file of an earlier build is deleted at once, because a new one is made only when there
    // is something to write.
    std::remove(s.errorPath.c_str());
}

void ToolMessageSink::CloseErrorFile() {
    SinkState& s = state();
    if (s.errorFile) std::fclose(s.errorFile);
    s.errorFile = nullptr;
    // The console build is over: later messages are kept as in the window.
    s.errorPath.clear();
}

const std::vector<std::unique_ptr<msgData>>& ToolMessageSink::Messages() {
    return state().messages;
}
int ToolMessageSink::ErrorCount() { return state().errors; }
int ToolMessageSink::WarningCount() { return state().warnings; }
const FDX* ToolMessageSink::CurrentItem() { return state().item; }
int ToolMessageSink::CurrentModel() { return state().model; }
const FDX* ToolMessageSink::MarkerItem() { return &marker(); }

}  // namespace project
