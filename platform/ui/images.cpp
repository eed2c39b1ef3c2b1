/*
 * Turns image names into icons read from SVG files under the program folder. Both WImageLoads and
 * programImage go through load, which builds the path, test-renders the icon and keeps the outcome
 * in a map for the rest of the run, so they agree about a name.
 */
#include "platform/ui/images.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <map>

#include "platform/base/process.h"
#include "platform/ui/qt_private.h"

std::string WImagePath(const std::string& name) {
    return platform::programFolder() + "/Images/" + name + ".svg";
}

namespace {

// Any pixel drawn: a file that parses but draws nothing counts as missing.
bool draws(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(24, 24)).toImage();
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

// A grey frame crossed once: plainly not a picture of any command.
QIcon placeholder() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 150, 150), 1.5));
    painter.drawRect(QRectF(4.5, 4.5, 15, 15));
    painter.drawLine(QPointF(5, 19), QPointF(19, 5));
    return QIcon(pixmap);
}

struct Loaded {
    QIcon icon;
    bool ok;
};

const Loaded& load(const std::string& name) {
    static std::map<std::string, Loaded> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    const std::string path = WImagePath(name);
    QIcon icon(wqt::str(path));
    const bool ok = draws(icon);
    if (!ok) std::fprintf(stderr, "Image missing or unreadable: %s\n", path.c_str());
    // Failures are cached too, with the placeholder as their icon, so a file that appears later is
    // not noticed until the program restarts. A std::map does not move its entries when it grows,
    // so references returned earlier stay valid.
    return cache.emplace(name, Loaded{ok ? icon : placeholder(), ok}).first->second;
}

}  // namespace

bool WImageLoads(const std::string& name) { return load(name).ok; }

namespace wqt {

QIcon programImage(const std::string& name, bool* ok) {
    const Loaded& loaded = load(name);
    // ok may be null when the caller wants only the icon.
    if (ok) *ok = loaded.ok;
    return loaded.icon;
}

}  // namespace wqt
