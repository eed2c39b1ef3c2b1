/*
 * Prints by keeping a QPainter open on a QPrinter and lending it out through a canvas. BeginPdf
 * comes first, NewPage separates the pages, and End finishes the document.
 */
#include "platform/ui/printer.h"

#include <QPainter>
#include <QPageLayout>
#include <QPrinter>

#include "platform/ui/qt_private.h"

struct WPrinter::Impl {
    // Declared before the painter, so it is destroyed after the painter that draws on it.
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
};

WPrinter::WPrinter() : impl_(std::make_unique<Impl>()) {}
WPrinter::~WPrinter() { End(); }

bool WPrinter::BeginPdf(const std::string& path, const std::string& title) {
    impl_->printer.setOutputFormat(QPrinter::PdfFormat);
    impl_->printer.setOutputFileName(QString::fromStdString(path));
    impl_->printer.setDocName(QString::fromStdString(title));
    impl_->printer.setResolution(300);
    if (!impl_->painter.begin(&impl_->printer)) return false;
    canvas_ = std::make_unique<WCanvas>(&impl_->painter);
    return true;
}

bool WPrinter::NewPage() { return impl_->printer.newPage(); }

bool WPrinter::End() {
    // The canvas draws through the painter, so it goes first. A repeated End finds the painter
    // inactive and returns true.
    canvas_.reset();
    if (impl_->painter.isActive()) return impl_->painter.end();
    return true;
}

int WPrinter::DpiX() const { return impl_->printer.logicalDpiX(); }
int WPrinter::DpiY() const { return impl_->printer.logicalDpiY(); }
int WPrinter::PageWidth() const { return impl_->printer.width(); }
int WPrinter::PageHeight() const { return impl_->printer.height(); }
