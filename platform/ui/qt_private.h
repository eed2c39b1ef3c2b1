#pragma once
// Conversions between the layer's types and Qt's; included by the layer's sources only.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/types.h"

namespace wqt {

inline QString str(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::string str(const QString& s) { return s.toUtf8().toStdString(); }
inline QColor color(WColor c) { return QColor(c.Red(), c.Green(), c.Blue()); }
inline WColor color(const QColor& c) { return WColor(c.red(), c.green(), c.blue()); }
inline QRect rect(const WRect& r) { return QRect(r.x, r.y, r.w, r.h); }
inline WRect rect(const QRect& r) { return WRect{r.x(), r.y(), r.width(), r.height()}; }
QFont font(const WFont& f);
WFont font(const QFont& f);
// A check box or option button at least two lines of its font tall wraps a long caption.
inline bool tallChoice(const QWidget& button) {
    return button.height() >= 2 * QFontMetrics(button.font()).height();
}
// A caption as shown: each '&' that marks the next letter as the mnemonic is dropped.
inline QString withoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}
// Windows virtual-key numbers and Qt keys; 0 when there is no match.
int qtKey(int vk);
int virtualKey(int qtKey);
unsigned modifiers(Qt::KeyboardModifiers m);
Qt::KeyboardModifiers qtModifiers(unsigned m);
// The event type of posted user events.
int userEventType();
// An image of the program folder (platform/ui/images.h); ok tells whether its file drew, else
// the icon is the placeholder.
QIcon programImage(const std::string& name, bool* ok = nullptr);
// The icons of a list or tree's images (a null image gives an empty icon); `size` the widest.
std::vector<QIcon> icons(const std::vector<const WCanvas*>& images, int& size);
// Writes a PNG under a temporary name and renames it into place, so a reader never meets a
// half-written image when two processes save the same file.
bool savePng(const QImage& image, const std::string& path);

}  // namespace wqt
