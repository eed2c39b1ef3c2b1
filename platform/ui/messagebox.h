#pragma once
// Every message box of the system goes through WMessageBox::Show. Tests install a responder that
// answers the boxes; without a display (a console build, the offscreen platform) a box is written
// to the console and takes its default answer.
#include <functional>
#include <string>

#include "platform/ui/types.h"

class WWindow;

struct WMessageBoxRequest {
    WWindow* owner = nullptr;
    std::string text;
    std::string caption;
    unsigned style = MB_OK;
};

class WMessageBox {
public:
    using Responder = std::function<WMessageBoxReturn(const WMessageBoxRequest&)>;

    // Shows the box and returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO, ...). An empty
    // caption shows the application's name.
    static WMessageBoxReturn Show(WWindow* owner, const std::string& text,
                                  const std::string& caption = {}, unsigned style = MB_OK);
    // Installs the responder (an empty one removes it) and returns the one it replaces.
    static Responder SetResponder(Responder responder);
    // The answer of a box that nobody answers: its default button.
    static WMessageBoxReturn DefaultAnswer(unsigned style);
};

// Sounds the beep of a message-box kind (MB_ICONEXCLAMATION, MB_ICONINFORMATION, ...); safe from
// any thread. A hook, when installed, receives the kind instead (tests count the beeps).
void WMessageBeep(unsigned type);
using WBeepHook = std::function<void(unsigned type)>;
// Installs the hook (an empty one removes it) and returns the one it replaces.
WBeepHook SetBeepHook(WBeepHook hook);
