#pragma once
// The communication-error dialog (after a failed connect) and the break-error dialog (a target
// that does not stop). Each is a form over the library's dialog resource; the fields it shows
// are set before it is created, and its answer is read after it closed.
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class WResourceModule;
// The dialog resources of the debugger library.
const WResourceModule& ravelResources();

class __CommError_Base : public WDialog {
public:
    bool Create(WWindow* owner);

protected:
    WCommandButton cb_1;
    WCheckBox cb;
    WLabel info;
    WLabel icon;
};

class CommError : public __CommError_Base {
public:
    CommError();
    void SetTarget(int port, const std::string& processorName);
    static bool DontCheckForTarget();
    // The text the dialog shows.
    std::string InfoText() const;

private:
    int port_ = 0;
    std::string processor_;
};

class __BreakError_Base : public WDialog {
public:
    bool Create(WWindow* owner);

protected:
    WCommandButton cb_2;
    WCommandButton cb_1;
    WLabel icon;
    WTextBox info;
};

class BreakError : public __BreakError_Base {
public:
    BreakError() = default;
    explicit BreakError(std::string text) : text_(std::move(text)) {}
    const std::string& Text() const { return text_; }

private:
    friend class __BreakError_Base;
    std::string text_;
};
