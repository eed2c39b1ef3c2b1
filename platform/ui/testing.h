#pragma once
// Tools for tests of windows: input as the user gives it, images of windows, modal dialogs.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/types.h"

class WWindow;
class WDialog;
class WMenu;

namespace wtesting {

// Creates the application object for tests (offscreen platform) when there is none.
void EnsureApplication();
// Runs queued events.
void ProcessEvents();
// Handles events until the condition holds (true) or the time is up (false).
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000);
// Types the text into the window that has the focus inside the given window (or the window).
void TypeText(WWindow& window, const std::string& text);
// Presses and releases a key (WKey) with modifiers (FSHIFT, FCONTROL, FALT) on the focused widget
// of the window.
void PressKey(WWindow& window, int key, unsigned modifiers = 0);
// Presses and releases the key as a display delivers it: to the top-level window of the
// window's focused widget, which tries the shortcuts and then hands the key to that widget.
void DeliverKey(WWindow& window, int key, unsigned modifiers = 0);
// Clicks with the left button at a point of the window's client area (double: a double click).
void Click(WWindow& window, WPoint point, bool doubleClick = false);
void RightClick(WWindow& window, WPoint point);
// Where on the screen those clicks at a point of the window land.
WPoint ClickedOnScreen(WWindow& window, WPoint point);
// Presses the left button at one point, moves with it held through the others, releases at the
// last.
void Drag(WWindow& window, const std::vector<WPoint>& points);
// Presses the left button at a point of one window, moves it to a point of another and lets go
// there, as the user drags items from one list to another (each point in its window's client
// area; the events go to the first window, which holds the mouse while the button is down).
void DragTo(WWindow& from, WPoint start, WWindow& to, WPoint end);
// Drops files from a file manager at a point of the window's client area: the drag enters the
// widget under the point, or the nearest one around it that takes drops, and is dropped there.
// False when no widget took the drag.
bool DropFiles(WWindow& window, WPoint point, const std::vector<std::string>& paths);
// Moves the mouse over a point of the window with no button held.
void Hover(WWindow& window, WPoint point);
// The tool tip the window shows now (empty: none).
std::string ToolTipOf(WWindow& window);
// Turns the mouse wheel over a point of the window (120 per notch, positive away from the user).
void Wheel(WWindow& window, WPoint point, int delta);
// Clicks the title of a heading column of a tree view.
void ClickHeading(WWindow& tree, int column);
// Drags the right edge of a heading column of a tree view by dx pixels, as the user widens or
// narrows the column.
void DragHeadingEdge(WWindow& tree, int column, int dx);
// Saves an image of a menu as it shows when it pops up.
bool SaveMenuImage(WMenu& menu, const std::string& path);
// Opens a popup of a menu bar as the user does and closes it again without choosing anything.
void OpenMenu(WMenu& popup);
// Saves an image of the window as a PNG file; false when it cannot be written.
bool SaveImage(WWindow& window, const std::string& path);
// Saves the whole screen of the display the application runs on (every program's windows) as a
// PNG file; false when there is no screen or the file cannot be written.
bool SaveScreenImage(const std::string& path);
// The colour of one pixel of an image of the window.
WColor PixelAt(WWindow& window, WPoint point);
// Runs the function once the next modal dialog is showing; the function ends the dialog.
void OnNextModal(std::function<void(WDialog&)> fn);
// Drops the function OnNextModal installed when no dialog has run it.
void ForgetNextModal();
// Runs the function once the next file dialog (one no responder answers) has listed its
// folder: it gets the names of the files it shows under its first filter; the dialog is then
// cancelled.
void OnNextFileDialog(std::function<void(const std::vector<std::string>& listed)> fn);
// True when the window's title bar (its own, or its frame's for a child window) shows an icon
// with something drawn in it.
bool ShowsIcon(WWindow& window);
// A widget of the window found by its name (WWindow::SetName).
WWindow* FindByName(WWindow& root, const std::string& name);
// The plain layout faults among the controls the window shows now, one line each naming the
// control: a caption that does not fit its control's rectangle (labels and tall check boxes and
// option buttons wrap theirs), or a control that reaches past the window holding it.
std::vector<std::string> LayoutFaults(WWindow& window);

}  // namespace wtesting

namespace wtesting::detail {
// The function OnNextModal installed; WDialog runs it once its dialog shows.
std::function<void(WDialog&)>& modalHook();
// The function OnNextFileDialog installed; the file dialogs run it with the names they list.
std::function<void(const std::vector<std::string>&)>& fileDialogHook();
}  // namespace wtesting::detail
