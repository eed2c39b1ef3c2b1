/*
 * Supplies the starting rectangles for each window kind and the byte form of an editor window's
 * saved state. The rectangles are computed from the sizes passed in. The write and read functions
 * mirror each other, so a change to the fields or their order has to be made in both.
 */
#include "ide/shell/desktop_handlers.h"

#include <istream>
#include <ostream>

#include "ide/shell/desktop.h"

namespace shell {

WRect defaultWindowRectangle(int kind, const WRect& c, const WRect& a, const WRect& own) {
    switch (kind) {
    case kWinEditor:
    case kWinMapFileEditor:
    // With c at 1000 by 800 this gives 800 by 600 at 20, 20.
    case kWinToDoEditor: return {20, 20, 4 * c.w / 5, 3 * c.h / 4};
    case kWinProject: return {c.x, c.y, c.w / 2, c.h / 2};
    case kWinMessages: return {c.x, a.h / 2, a.w, a.h / 2};
    case kWinProperties:
    case kWinIO: return {c.w / 2, c.y, c.w / 2, c.h / 2};
    case kWinAssembly: return {a.w / 4, 0, a.w / 2, a.h};
    case kWinData:
    case kWinWatch:
    case kWinPrintf: return {c.x, 2 * a.h / 3, a.w, a.h / 3};
    // Keeps its own size against the right edge: 1000 - 300 puts it at x 700.
    case kWinRegisters: return {c.w - own.w, 0, own.w, own.h};
    // Subtracting the quarter keeps the right edge exact despite integer division: for 1002, 752 +
    // 250.
    case kWinStack: return {a.w - a.w / 4, a.h / 2, a.w / 4, a.h / 2};
    default: return own;
    }
}

namespace {

// Paths here may be longer than the 127 characters of the original block's reader.
constexpr std::size_t kMaxPath = 4095;

void putInt(std::ostream& out, std::uint32_t v) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = char((v >> (8 * i)) & 0xFF);
    out.write(bytes, 4);
}

bool getInt(std::istream& in, std::uint32_t& v) {
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) return false;
    v = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
        std::uint32_t(bytes[3]) << 24;
    return true;
}

}  // namespace

// The newline ends the path, and the five integers follow without separators.
void writeEditorBlock(std::ostream& out, const EditorBlock& b) {
    out << b.path << '\n';
    for (std::uint32_t v :
         {b.optionWord, std::uint32_t(b.displayColumnPlus1), std::uint32_t(b.line),
          std::uint32_t(b.firstColumn), std::uint32_t(b.firstLine)})
        putInt(out, v);
}

bool readEditorBlock(std::istream& in, EditorBlock& b) {
    std::string path;
    for (;;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) return false;
        if (c == '\n') break;
        // An overlong path fails the read instead of being cut.
        if (path.size() >= kMaxPath) return false;
        path += char(c);
    }
    std::uint32_t v[5];
    for (std::uint32_t& x : v)
        if (!getInt(in, x)) return false;
    // Assigned only after everything was read, so a failed read leaves the caller's block
    // unchanged.
    b.path = path;
    b.optionWord = v[0];
    b.displayColumnPlus1 = std::int32_t(v[1]);
    b.line = std::int32_t(v[2]);
    b.firstColumn = std::int32_t(v[3]);
    b.firstLine = std::int32_t(v[4]);
    return true;
}

}  // namespace shell
