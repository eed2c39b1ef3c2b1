#pragma once
// Fonts and the drawing canvas.
#include <memory>
#include <string>

#include "platform/ui/types.h"

class QPainter;
class QPaintDevice;
class QImage;
class WWindow;

// A font by family, size in points and weight. The Windows families the windowed code names map
// to the system's own: "MS Sans Serif", "Arial" and "Verdana" to the sans-serif font, "Courier
// New", "Terminal" and "Fixedsys" to the monospace font. An empty family is the system font.
class WFont {
public:
    WFont() = default;
    WFont(std::string family, int pointSize, bool bold = false, bool italic = false)
        : family_(std::move(family)), pointSize_(pointSize), bold_(bold), italic_(italic) {}
    // A form font as the windowed code writes it: "8.MS Sans Serif", "10.Courier New.Bold".
    static WFont FromDescription(const std::string& description);

    const std::string& GetFamily() const { return family_; }
    int GetPointSize() const { return pointSize_; }
    bool IsBold() const { return bold_; }
    bool IsItalic() const { return italic_; }
    bool IsNull() const { return family_.empty() && pointSize_ == 0; }
    bool operator==(const WFont&) const = default;

    // The family after the mapping above.
    std::string GetMappedFamily() const;

private:
    std::string family_;
    int pointSize_ = 0;
    bool bold_ = false;
    bool italic_ = false;
};

struct WTextMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int averageCharWidth = 0;
    int maxCharWidth = 0;
};

enum class WBackMode { Transparent, Opaque };

// Draws on a window (inside its Paint event) or on an image of its own.
class WCanvas {
public:
    // A canvas that measures and draws into an image of the given size (white).
    WCanvas(int width, int height);
    // A canvas on an existing painter (Paint events); platform code only.
    explicit WCanvas(QPainter* painter);
    ~WCanvas();
    WCanvas(const WCanvas&) = delete;
    WCanvas& operator=(const WCanvas&) = delete;

    void SetFont(const WFont& font);
    WFont GetFont() const { return font_; }
    WTextMetrics GetTextMetrics() const;
    int TextWidth(const std::string& text) const;

    void SetTextColor(WColor c) { textColor_ = c; }
    WColor GetTextColor() const { return textColor_; }
    void SetBackColor(WColor c) { backColor_ = c; }
    WColor GetBackColor() const { return backColor_; }
    void SetBackMode(WBackMode m) { backMode_ = m; }
    WBackMode GetBackMode() const { return backMode_; }

    void FillRectangle(const WRect& r, WColor c);
    void DrawLine(WPoint from, WPoint to, WColor c);  // both ends drawn
    void DrawRectangle(const WRect& r, WColor c);
    void DrawFocusRectangle(const WRect& r);
    void TextOut(int x, int y, const std::string& text);
    // Draws (or with DT_CALCRECT only measures) the text in r with the DT_ flags; r receives the
    // measured rectangle under DT_CALCRECT. Returns the text height.
    int DrawText(const std::string& text, WRect& r, unsigned flags);

    // The image of an image canvas (null otherwise); platform code only.
    QImage* GetImage() const { return image_.get(); }
    bool SaveImage(const std::string& pngPath) const;
    // A pixel of an image canvas (black outside it or for a painter canvas).
    WColor GetPixel(int x, int y) const;

private:
    std::unique_ptr<QImage> image_;
    std::unique_ptr<QPainter> ownPainter_;
    QPainter* painter_ = nullptr;
    WFont font_;
    WColor textColor_{0, 0, 0};
    WColor backColor_{255, 255, 255};
    WBackMode backMode_ = WBackMode::Opaque;
};
