/*
 * Carries the message sink's requests to the user-interface thread and applies them there to the
 * editors and the message window. Each method wraps its work in onUiThread, which waits for it, so
 * references to the caller's arguments stay valid meanwhile. MessageForm::messageForm is tested
 * inside that work, because the window can close between two calls; while it is null, requests
 * about rows do nothing.
 */
#include "ide/project/windows/message_host.h"

#include "ide/project/windows/message_window.h"

#include "editor/editor_window.h"
#include "editor/engine.h"
#include "platform/base/file_system.h"
#include "platform/ui/application.h"

namespace project {

namespace {

template <typename Result>
Result onUiThread(const std::function<Result()>& fn) {
    // The result travels through a local captured by reference, which needs Invoke to wait, as the
    // argument true makes it do.
    Result result{};
    WApplication::Invoke([&] { result = fn(); }, true);
    return result;
}

void onUiThread(const std::function<void()>& fn) { WApplication::Invoke(fn, true); }

}  // namespace

CVMEditor* IdeMessageHost::FindEditor(const std::string& file) {
    return onUiThread<CVMEditor*>([&file]() -> CVMEditor* {
        Editor* editor = Editor::FindEditor(platform::fullPath(file));
        return editor ? editor->engine() : nullptr;
    });
}

void IdeMessageHost::RefreshEditors() {
    onUiThread([] { Editor::UpdateEditors(); });
}

bool IdeMessageHost::HasMessageWindow() {
    return onUiThread<bool>([] { return MessageForm::messageForm != nullptr; });
}

void IdeMessageHost::AddToMessageWindow(msgData* message) {
    onUiThread([message] {
        if (MessageForm::messageForm) MessageForm::messageForm->AddMessage(message);
    });
}

void IdeMessageHost::DropFromMessageWindow(const FDX* item, int model) {
    onUiThread([item, model] {
        if (MessageForm::messageForm) MessageForm::messageForm->DeleteItemMessages(item, model);
    });
}

// The sink frees its records right after: no row may keep one.
void IdeMessageHost::EmptyMessageWindow() {
    onUiThread([] {
        if (MessageForm::messageForm) MessageForm::messageForm->List()->DeleteAll();
    });
}

void IdeMessageHost::OpenMessageWindow() {
    onUiThread([this] {
        if (MessageForm::messageForm || frame_ == nullptr) return;
        // Once created, the window belongs to the frame, which deletes it after it closes; only a
        // failed one is deleted here.
        auto* window = new MessageForm();
        if (!window->Create(frame_)) {
            delete window;
            return;
        }
        window->Show();
    });
}

void IdeMessageHost::ForwardBookmarkEvent(Bookmark* bookmark, int event) {
    // The editor's mark events: removed, moved, and the editor closing.
    const int op = event == kMarkRemoved  ? 1
                   : event == kMarkMoved  ? 2
                   : event == kMarkClosed ? 3
                                          : 0;
    // Other events end here, without a switch of threads. The numbers are the cases of
    // UpdateForBookmark.
    if (op == 0) return;
    onUiThread([bookmark, op] {
        if (MessageForm::messageForm) MessageForm::messageForm->UpdateForBookmark(bookmark, op);
    });
}

bool IdeMessageHost::InputBox(const std::string& caption, const std::string& prompt,
                              std::string& answer) {
    // Without an inputBox the result is false and the answer stays untouched.
    return onUiThread<bool>([&] { return inputBox && inputBox(caption, prompt, answer); });
}

}  // namespace project
