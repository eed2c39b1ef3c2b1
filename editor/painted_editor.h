#pragma once
// The engine with a face: paints its visible lines (plain or in syntax colours) with the
// selection, the caret row and a gutter; turns mouse positions into cursor positions; prints
// page by page. TarnwickEditor adds the debugger gutter (breakpoints, program counter), tab
// sizes by file kind and printing with header and footer.
#include <memory>
#include <string>
#include <vector>

#include "editor/engine.h"
#include "editor/highlighter.h"
#include "platform/ui/canvas.h"

class WPrinter;

// Bytes shown one per cell: the text is 8-bit, so each byte is its own character.
std::string displayText(const char* text, int length);

class WEditor : public CVMEditor {
public:
    WEditor(int memoryKB, const char* fileName, int noLoad);
    ~WEditor() override;

    // This view shows the other view's text from now on: it leaves its own store (deleted when
    // no other view has it) and takes over the other view's position and settings.
    void ShareStore(WEditor* other);
    void SetFontAndColors(const WFont& font, WColor text, WColor background, WColor selectionText,
                          WColor selectionBackground);
    WFont GetFont() const { return font_; }
    void MeasureFont(WCanvas& canvas);
    void Resize(int width, int height);
    int CheckMargin(const char* text, int length, int index, int column, int* wrapIndex) override;

    // Paints the whole view into the canvas (width x height pixels), gutter included.
    virtual void Paint(WCanvas& canvas, int width, int height, bool useBuffer);
    virtual void PaintHighlighted(WCanvas& canvas, int width, int height, bool useBuffer);
    virtual void PaintGutter(WCanvas& canvas, int height) { (void)canvas, (void)height; }
    std::string StatusText() const;

    void MouseToCursor(int x, int y);
    void MouseDown(int x, int y, bool shift);
    bool MouseDrag(int x, int y);
    void MouseUp(int x, int y);
    void DoubleClick();
    // The identifier under a point (hover values): empty when none.
    std::string WordAtPoint(int x, int y, int* column, long* line);
    bool IsInBlock(int column, long line, bool oneLine) const;

    // Printing: pages of the text (or the block) at the printer's resolution.
    int PreparePrint(WPrinter& printer, bool selectionOnly);
    void PrintPage(WPrinter& printer, int page);
    void EndPrint() { pageTable_.clear(); }

    SHfile* highlighter() const { return highlighter_.get(); }
    void SetHighlighter(std::unique_ptr<SHfile> h) { highlighter_ = std::move(h); }
    int gutterWidth = 35;
    int charWidth = 8, rowHeight = 16;
    std::string headerText, footerText;
    // Page margins in thousandths of an inch.
    int marginLeft = 750, marginTop = 750, marginRight = 750, marginBottom = 750;

protected:
    void paintRow(WCanvas& canvas, long line, int y, int width, bool useBuffer, bool highlighted);
    WFont font_{"Courier New", 10};
    WColor text_{0, 0, 0}, background_{255, 255, 255}, selectionText_{255, 255, 255},
        selectionBack_{0, 0, 128};
    std::unique_ptr<SHfile> highlighter_;
    bool paintInComment_ = false;  // the row being painted begins inside a block comment
    std::vector<long> pageTable_;
    bool printSelection_ = false;
    int printLineHeight_ = 0, printCharWidth_ = 0, linesPerPage_ = 0;
    WRect printRect_;
    int viewPixelWidth_ = 0;
};

class TarnwickEditor : public WEditor {
public:
    TarnwickEditor(int memoryKB, const char* fileName, int noLoad);
    // Loads a file with the tab size its kind asks for; false when it cannot be read.
    bool LoadFile(const char* path);
    void PaintGutter(WCanvas& canvas, int height) override;
    bool IsWordChar(int character, int* state) override;
    // Prints the text (or the selection) with the header text on every page and "Page n of m"
    // (" of selection") in the footer; false when a page could not be ended.
    bool Print(WPrinter& printer, bool selectionOnly, const std::string& header);
    // The four extensions of the settings with their tab sizes (the options set them).
    struct ExtensionTab {
        std::string extension;
        int tab = 0;
    };
    static ExtensionTab extensionTabs[4];
};
