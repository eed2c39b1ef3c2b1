#pragma once
// Plain value types of the windowed layer. No Qt here: code outside platform/ sees only these.
#include <cstdint>
#include <string>

struct WPoint {
    int x = 0;
    int y = 0;
};

// {x, y, width, height}, as the windowed code writes its rectangles.
struct WRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool Contains(WPoint p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    bool Intersects(const WRect& r) const {
        return x < r.x + r.w && r.x < x + w && y < r.y + r.h && r.y < y + h;
    }
    bool operator==(const WRect&) const = default;
};

// A colour as a Windows colour value: red in the low byte, then green, then blue.
class WColor {
public:
    constexpr WColor() = default;
    constexpr explicit WColor(uint32_t value) : value_(value & 0xFFFFFF) {}
    constexpr WColor(int red, int green, int blue)
        : value_(uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16) {
    }
    constexpr uint32_t GetValue() const { return value_; }
    constexpr int Red() const { return int(value_ & 0xFF); }
    constexpr int Green() const { return int(value_ >> 8 & 0xFF); }
    constexpr int Blue() const { return int(value_ >> 16 & 0xFF); }
    constexpr bool operator==(const WColor&) const = default;

private:
    uint32_t value_ = 0;
};

// System colour numbers as the windowed code names them.
enum WSysColor : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
};
// The colour the desktop theme gives a system colour number (black for an unknown one).
WColor GetSysColor(int index);

// Message-box styles and answers, with the values the windowed code uses.
enum WMessageBoxStyle : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
using WMessageBoxReturn = int;
enum WMessageBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Text drawing flags of WCanvas::DrawText.
enum WDrawTextFlags : unsigned {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_SINGLELINE = 0x20,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};

// Keys of accelerator tables and key events: the Windows virtual-key numbers ('A'..'Z' and
// '0'..'9' stand for themselves).
enum WKey : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12,
};
// Modifier bits of accelerator entries and key events.
enum WKeyModifier : unsigned {
    FSHIFT = 0x04,
    FCONTROL = 0x08,
    FALT = 0x10,
};
