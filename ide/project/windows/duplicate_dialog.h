#pragma once
// The question of adding a source that the project holds already.
class WWindow;

namespace project {

// "Add Duplicate": both boxes clear when shown; false for Cancel.
bool AskDuplicateDialog(WWindow* parent, bool& merge, bool& addAnyway);

}  // namespace project
