/*
 * Maps the font names of windowed code to system fonts and draws text, lines and rectangles
 * through a QPainter. A canvas either owns an image with a painter on it or borrows the painter of
 * a Paint event; drawing goes through painter_ both ways, but reading pixels and saving need the
 * own image. Text is measured with the painter's current font and device, so measured and drawn
 * sizes agree. The wqt functions beside it convert fonts, write PNG files and make icons from
 * image canvases.
 */
#include "platform/ui/canvas.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSaveFile>

#include <algorithm>
#include <cctype>

#include "platform/ui/application.h"
#include "platform/ui/qt_private.h"
#include "platform/base/text.h"

namespace {

using platform::lower;

enum class Mapped { Sans, Mono, Other };

// Only whole names match: "Arial" is Sans, but "Arial Narrow" is Other and keeps its own name.
Mapped mapFamily(const std::string& family) {
    const std::string f = lower(family);
    if (f == "ms sans serif" || f == "arial" || f == "verdana" || f == "ms shell dlg")
        return Mapped::Sans;
    if (f == "courier new" || f == "terminal" || f == "fixedsys" || f == "courier")
        return Mapped::Mono;
    return Mapped::Other;
}

}  // namespace

// Splits at the dots: "10.Courier New.Bold" gives 10 points, "Courier New" and bold. Without a
// leading number, as in "Arial.Bold", the first part is the family and the size stays 0.
WFont WFont::FromDescription(const std::string& description) {
    // "<points>.<family>[.Bold][.Italic]"
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = description.find('.', start);
        // The last part is added before the loop ends, so even an empty description yields one
        // empty part.
        parts.push_back(
            description.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    int size = 0;
    size_t first = 0;
    if (!parts.empty() && !parts[0].empty() &&
        std::all_of(parts[0].begin(), parts[0].end(),
                    [](unsigned char c) { return std::isdigit(c); })) {
        size = std::stoi(parts[0]);
        first = 1;
    }
    std::string family = first < parts.size() ? parts[first] : std::string();
    bool bold = false, italic = false;
    // Style words may come in either order; unknown ones are skipped.
    for (size_t i = first + 1; i < parts.size(); ++i) {
        std::string p = lower(parts[i]);
        if (p == "bold")
            bold = true;
        else if (p == "italic")
            italic = true;
    }
    return WFont(family, size, bold, italic);
}

std::string WFont::GetMappedFamily() const {
    switch (mapFamily(family_)) {
    case Mapped::Sans:
        return wqt::str(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    case Mapped::Mono:
        return wqt::str(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    case Mapped::Other: break;
    }
    return family_;
}

// The application object must exist before Qt's font database and default font are asked.
QFont wqt::font(const WFont& f) {
    WApplication::Initialize();
    QFont q;
    switch (mapFamily(f.GetFamily())) {
    case Mapped::Sans: q = QFontDatabase::systemFont(QFontDatabase::GeneralFont); break;
    case Mapped::Mono:
        q = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The hint makes Qt choose another fixed-width font should the family be missing.
        q.setStyleHint(QFont::Monospace);
        break;
    case Mapped::Other:
        q = QApplication::font();
        // An empty family keeps the application's font.
        if (!f.GetFamily().empty()) q.setFamily(str(f.GetFamily()));
        break;
    }
    // Size 0 keeps the size of the font chosen above. Bold and italic are set even when false, so
    // they replace the system font's own.
    if (f.GetPointSize() > 0) q.setPointSize(f.GetPointSize());
    q.setBold(f.IsBold());
    q.setItalic(f.IsItalic());
    return q;
}

// Qt answers -1 for a font sized in pixels; that becomes 0, which stands for no size.
WFont wqt::font(const QFont& f) {
    return WFont(str(f.family()), f.pointSize() > 0 ? f.pointSize() : 0, f.bold(), f.italic());
}

// Reads the palette at each call, so a change of theme shows in the next answer. An index not
// listed gives black.
WColor GetSysColor(int index) {
    WApplication::Initialize();
    QPalette p = QApplication::palette();
    switch (index) {
    case COLOR_WINDOW: return wqt::color(p.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return wqt::color(p.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return wqt::color(p.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return wqt::color(p.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return wqt::color(p.color(QPalette::Button));
    case COLOR_BTNSHADOW: return wqt::color(p.color(QPalette::Dark));
    case COLOR_GRAYTEXT: return wqt::color(p.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT: return wqt::color(p.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT: return wqt::color(p.color(QPalette::Light));
    default: return WColor(0, 0, 0);
    }
}

WCanvas::WCanvas(int width, int height) {
    WApplication::Initialize();
    // A QImage without width or height is null and cannot be painted on, hence at least 1 by 1.
    image_ =
        std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image_->fill(Qt::white);
    ownPainter_ = std::make_unique<QPainter>(image_.get());
    painter_ = ownPainter_.get();
    // SetFont writes to painter_, so it must follow the lines that set it.
    SetFont(WFont("MS Sans Serif", 8));
}

// The painter stays the caller's and must outlive the canvas. Its font is left alone, so GetFont
// answers a null font until SetFont is called.
WCanvas::WCanvas(QPainter* painter) : painter_(painter) {}

// The painter must end before the image under it is destroyed.
WCanvas::~WCanvas() { ownPainter_.reset(); }

void WCanvas::SetFont(const WFont& font) {
    font_ = font;
    painter_->setFont(wqt::font(font));
}

WTextMetrics WCanvas::GetTextMetrics() const {
    QFontMetrics m(painter_->font(), painter_->device());
    WTextMetrics t;
    t.height = m.height();
    t.ascent = m.ascent();
    t.descent = m.descent();
    t.externalLeading = std::max(0, m.leading());
    // Windows counts the room for accents inside the cell height as internal leading: the cell
    // height less the em size in pixels.
    QFont f = painter_->font();
    double dpi = painter_->device() ? painter_->device()->logicalDpiY() : 96;
    // A font sized in points is converted: 8 points at 96 dpi are 10.67, rounded to 11 pixels.
    // With a cell height of 13 the internal leading is then 2.
    int em = f.pixelSize() > 0 ? f.pixelSize() : int(f.pointSizeF() * dpi / 72.0 + 0.5);
    t.internalLeading = std::max(0, t.height - em);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // 52 letters divided by 26 give twice the average width; adding 1 before halving rounds it. A
    // total of 338 pixels gives 13, then 7.
    t.averageCharWidth = (m.horizontalAdvance(letters) / 26 + 1) / 2;
    t.maxCharWidth = m.maxWidth();
    return t;
}

int WCanvas::TextWidth(const std::string& text) const {
    QFontMetrics m(painter_->font(), painter_->device());
    return m.horizontalAdvance(wqt::str(text));
}

void WCanvas::FillRectangle(const WRect& r, WColor c) {
    painter_->fillRect(wqt::rect(r), wqt::color(c));
}

void WCanvas::DrawLine(WPoint from, WPoint to, WColor c) {
    painter_->save();
    // A pen of width 0 is cosmetic: one pixel wide whatever the painter's scale.
    painter_->setPen(QPen(wqt::color(c), 0));
    painter_->drawLine(from.x, from.y, to.x, to.y);
    painter_->restore();
}

void WCanvas::DrawRectangle(const WRect& r, WColor c) {
    // An empty rectangle must stop here, as the subtraction below would make its size negative.
    if (r.w <= 0 || r.h <= 0) return;
    painter_->save();
    painter_->setPen(QPen(wqt::color(c), 0));
    painter_->setBrush(Qt::NoBrush);
    // Qt's outline reaches one pixel past the given size, so a width of 10 is passed as 9 to cover
    // exactly 10 pixels.
    painter_->drawRect(r.x, r.y, r.w - 1, r.h - 1);
    painter_->restore();
}

void WCanvas::DrawFocusRectangle(const WRect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    painter_->save();
    QPen pen(Qt::black, 0, Qt::DotLine);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(r.x, r.y, r.w - 1, r.h - 1);
    painter_->restore();
}

// y is the top of the text cell, while Qt draws from the baseline; the ascent makes up the
// difference.
void WCanvas::TextOut(int x, int y, const std::string& text) {
    QFontMetrics m(painter_->font(), painter_->device());
    QString s = wqt::str(text);
    if (backMode_ == WBackMode::Opaque)
        painter_->fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), wqt::color(backColor_));
    painter_->setPen(wqt::color(textColor_));
    painter_->drawText(x, y + m.ascent(), s);
}

// The order matters: mnemonic marks go first so that they are not measured, measuring returns
// before anything is painted, and only drawn text is shortened.
int WCanvas::DrawText(const std::string& text, WRect& r, unsigned flags) {
    QFontMetrics m(painter_->font(), painter_->device());
    QString s = wqt::str(text);
    if (!(flags & DT_NOPREFIX)) {
        // '&' marks the mnemonic; "&&" is an ampersand.
        QString out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            // Skips the mark and copies the character after it: "A && B&ye" becomes "A & Bye". A
            // lone '&' at the end stays. The mnemonic letter is not underlined.
            if (s[i] == '&' && i + 1 < s.size()) ++i;
            out += s[i];
        }
        s = out;
    }
    if (flags & DT_CALCRECT) {
        // Wrapped text is measured within r.w, with a height large enough not to limit it. Only
        // the size of r changes, not its place.
        QRect b = (flags & DT_SINGLELINE)
                      ? QRect(0, 0, m.horizontalAdvance(s), m.height())
                      : m.boundingRect(QRect(0, 0, std::max(1, r.w), 100000), Qt::TextWordWrap, s);
        r.w = b.width();
        r.h = b.height();
        return b.height();
    }
    if (flags & DT_END_ELLIPSIS) s = m.elidedText(s, Qt::ElideRight, std::max(0, r.w));
    // When flags conflict, centring wins over right and bottom; left and top apply when none is
    // given.
    int align = 0;
    if (flags & DT_CENTER)
        align |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    if (flags & DT_VCENTER)
        align |= Qt::AlignVCenter;
    else if (flags & DT_BOTTOM)
        align |= Qt::AlignBottom;
    else
        align |= Qt::AlignTop;
    if (!(flags & DT_SINGLELINE)) align |= Qt::TextWordWrap;
    QRect area = wqt::rect(r);
    if (backMode_ == WBackMode::Opaque) painter_->fillRect(area, wqt::color(backColor_));
    painter_->save();
    // Intersecting keeps the clip a Paint event has already set, so the text stays inside both.
    painter_->setClipRect(area, Qt::IntersectClip);
    painter_->setPen(wqt::color(textColor_));
    QRect used;
    painter_->drawText(area, align, s, &used);
    painter_->restore();
    return used.height();
}

bool WCanvas::SaveImage(const std::string& pngPath) const {
    return image_ && wqt::savePng(*image_, pngPath);
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves an
// existing file as it was.
bool wqt::savePng(const QImage& image, const std::string& path) {
    QSaveFile file(str(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

WColor WCanvas::GetPixel(int x, int y) const {
    if (!image_ || x < 0 || y < 0 || x >= image_->width() || y >= image_->height())
        return WColor(0, 0, 0);
    QRgb p = image_->pixel(x, y);
    return WColor(qRed(p), qGreen(p), qBlue(p));
}

// Adds one icon per entry, an empty one for a null or imageless canvas, so icon indexes match
// those of the input. size becomes the widest image's width, or 0 without images.
std::vector<QIcon> wqt::icons(const std::vector<const WCanvas*>& images, int& size) {
    std::vector<QIcon> out;
    size = 0;
    for (const WCanvas* canvas : images) {
        QImage* image = canvas ? canvas->GetImage() : nullptr;
        out.push_back(image ? QIcon(QPixmap::fromImage(*image)) : QIcon());
        if (image) size = std::max(size, image->width());
    }
    return out;
}
