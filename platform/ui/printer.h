#pragma once
// Printing through Qt's print support: pages drawn on a canvas, to a printer or a PDF file.
#include <memory>
#include <string>

#include "platform/ui/canvas.h"

class WPrinter {
public:
    WPrinter();
    ~WPrinter();
    WPrinter(const WPrinter&) = delete;
    WPrinter& operator=(const WPrinter&) = delete;
    // Output to a PDF file instead of a printer (tests, "print to file").
    bool BeginPdf(const std::string& path, const std::string& title);
    // The canvas of the current page; valid between BeginPdf and End.
    WCanvas* Canvas() { return canvas_.get(); }
    bool NewPage();
    bool End();
    int DpiX() const;
    int DpiY() const;
    int PageWidth() const;  // printable area in device pixels
    int PageHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<WCanvas> canvas_;
};
