#pragma once
// The user manual: HTML pages in the program folder's Help folder, shown in the program's one help
// window, which the Help menu, Help on error and the dialogs' help buttons share.
#include <string>

class WHelpWindow;

namespace manual {

// Below the program folder.
inline constexpr const char* kMainPage = "Help/Tarnwick Orvane.html";
inline constexpr const char* kCaption = "Tarnwick Orvane Help";

// Shows a topic (a page's full path, "#anchor" optional), making the window at the first call;
// its contents button leads to the main page of the program folder the page is in. A page that
// does not exist shows nothing (false).
bool ShowTopic(const std::string& topic);
// The help window, null until a topic was shown; closing deletes it.
WHelpWindow* Window();
void CloseWindow();

}  // namespace manual
