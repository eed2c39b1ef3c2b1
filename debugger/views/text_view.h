#pragma once
// What the printf and the terminal view share: a read-only text box showing a TerminalBuffer,
// its popup with Clear, Select all and Copy, and the keys that send bytes (typed characters and
// Ctrl+A to Ctrl+Z as the control codes 1 to 26).
#include <cstdint>
#include <functional>
#include <string>

class TerminalBuffer;
class WForm;
class WMenuItem;
class WPopupMenuAccel;
class WTextBox;
class WAcceleratorTable;

// Runs the function on the user-interface thread, queued when called from another one.
void runOnUiThread(std::function<void()> fn);

// The buffer's whole text into the box, scrolled to its last line; the changed flag cleared.
void showBufferText(TerminalBuffer& buffer, WTextBox& box);

// The item's click runs the function; its hint shows in the IDE's status bar.
void onMenuClick(WMenuItem* item, const char* hint, std::function<void()> fn);

// Adds Ctrl+A to Ctrl+Z as the commands firstCommand to firstCommand + 25.
void addControlKeys(WAcceleratorTable& table, int firstCommand);

// The form's keys and the box's popup: the control-key commands and typed characters go to
// send; a right click on the box shows the popup.
void bindTextKeys(WForm& form, WTextBox& box, WPopupMenuAccel& popup, int firstCommand,
                  std::function<void(uint8_t)> send);
