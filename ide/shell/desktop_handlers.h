#pragma once
// What the IDE gives the layout component: each window kind's default placement and the state
// block of the editors that the layout file brings back.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/ui/types.h"

namespace shell {

// The default normal rectangle of a window of the kind: client is the main window's client
// rectangle, adjusted the same without the frame's bars, own the window's own rectangle (which
// kinds without a default keep).
WRect defaultWindowRectangle(int kind, const WRect& client, const WRect& adjusted,
                             const WRect& own);

// The block of a MAP-file or to-do editor: its file, a line feed, then five 32-bit integers.
struct EditorBlock {
    std::string path;
    std::uint32_t optionWord = 0;
    std::int32_t displayColumnPlus1 = 1;
    std::int32_t line = 1;
    std::int32_t firstColumn = 0;
    std::int32_t firstLine = 1;
};
void writeEditorBlock(std::ostream& out, const EditorBlock& block);
// False when the block is not one (a path line over 4095 characters, numbers missing).
bool readEditorBlock(std::istream& in, EditorBlock& block);

}  // namespace shell
