#pragma once
// The application object and event loop, timers and the clipboard.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window.h"

class WApplication {
public:
    // Creates the application object when there is none yet (with the program's arguments, or
    // none); every other call needs one. withoutDisplay: windows are drawn off screen whatever
    // display there is (a console build shows nothing and needs no display).
    static void Initialize(int* argc = nullptr, char** argv = nullptr,
                           bool withoutDisplay = false);
    static bool IsInitialized();
    // The program's arguments after its own name, without the options the toolkit took.
    static std::vector<std::string> Arguments();
    // Tests set the arguments the program is started with (nullopt: the process's own again).
    static void SetArgumentsForTesting(std::optional<std::vector<std::string>> arguments);
    // True when windows can be shown to a user: an application object on a real display (not the
    // offscreen platform of the tests, not a console build).
    static bool HasDisplay();
    static int Run();
    static void Quit(int code = 0);
    // Runs queued events (posted user events, timers that are due, repaints) and returns.
    static void ProcessEvents();
    // Runs the function on the user-interface thread: at once when called there, else queued; with
    // wait, the caller waits until it has run.
    static void Invoke(std::function<void()> fn, bool wait);
    // Keeps handling events until done() answers true (checked at least every few milliseconds),
    // so that a worker the user-interface thread waits for can still reach the windows.
    static void WaitWhileHandlingEvents(const std::function<bool()>& done);
    // The modifier keys held now (FSHIFT, FCONTROL, FALT). Tests set what it answers; nothing
    // returns to the keyboard.
    static unsigned KeyboardModifiers();
    static void SetKeyboardModifiersForTesting(std::optional<unsigned> modifiers);
    // The desktop session is about to end (the session manager asks; tests ask the same way):
    // false when the main form refused, else the form has been told that the session ends.
    static bool EndSession();
    // The caption of message boxes that name none.
    static void SetName(const std::string& name);
    static std::string GetName();
    // The icon (an image name, platform/ui/images.h) of every window of the program that has none
    // of its own: main windows, dialogs, message boxes and the children of a frame made after.
    static void SetIcon(const std::string& imageName);
    // The primary screen's area in pixels.
    static WRect ScreenRectangle();
};

// Raises TimerEvent on itself, once or repeatedly.
class WTimer : public WEventGenerator {
public:
    WTimer();
    ~WTimer() override;
    // Starts (or restarts) the timer; with count 1 it fires once, with 0 until stopped.
    void Start(int milliseconds, int count = 0);
    void Stop();
    bool IsRunning() const;

private:
    class QTimer* timer_;
    int remaining_ = 0;
};

class WClipboard {
public:
    static void SetText(const std::string& text);
    static std::string GetText();
    static bool HasText();
};
