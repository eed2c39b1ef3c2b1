#pragma once
// The window parts that the disassembly, register, stack and memory views share: an optional
// row of tool buttons, a column heading, the painted rows in the view font, an optional
// spring-loaded vertical scroll bar (0 to 1024, back to 512 after every event), a status bar of
// panes and the form's popup menu with its accelerators. The views paint their rows and take
// the keys, characters, clicks and scroll codes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debugger/views/debug_window.h"

class WColumnHeading;
class WCommandButton;
class WLabel;
class WPaintBox;
class WPopupMenuAccel;
class WScrollBar;

class TextRowsView : public DebugWindow {
public:
    struct Tool {
        int id;
        std::string text;  // the button's caption
        std::string tip;
        std::string image;  // the picture it shows in place of the caption
    };
    struct Shape {
        std::string caption;
        int width = 300, height = 200;  // client pixels at creation
        std::vector<Tool> tools;
        // Title and width in characters of the view font (plus one pixel); -1 takes the rest.
        std::vector<std::pair<std::string, int>> headings;
        bool scrollBar = true;
        std::vector<int> statusEdges;  // right edges of the panes; -1 the window's edge
        std::string popup;             // the menu resource (and its accelerators) of the popup
    };

    TextRowsView();

    // The text area's character cell and rows.
    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    int AreaWidth() const;
    int AreaHeight() const;
    std::string StatusText(int pane) const;
    WPopupMenuAccel* Popup() const { return popup_.get(); }
    WPaintBox* Area() const { return area_; }
    WScrollBar* ScrollBar() const { return vsb_; }
    WCommandButton* Tool(int id) const;

    // The views' one-line prompts (the input box over the view, with its MRU list): the answer
    // in text; `first` a character typed into the view that starts it. False for Cancel.
    bool Ask(std::string& text, const std::string& title, const std::string& prompt,
             const std::string& mruKey, int first = 0);
    // An address expression (title "Input", prompt "Enter address"); false unless it evaluated.
    bool AskAddress(unsigned& address, const std::string& mruKey);

    // Tests and the wheel: as the scroll bar's event.
    void ScrollCode(int code, int position = 512) { Scrolled(code, position); }

protected:
    bool CreateRows(WMDIParent* parent, const Shape& shape);
    void SetStatus(int pane, const std::string& text);
    void Repaint();
    // Fills one row of text at the row's place in the colours, each character in its cell.
    void PaintRow(WCanvas& canvas, int row, const std::string& text, WColor fg, WColor bg) const;
    void PaintText(WCanvas& canvas, int column, int row, const std::string& text, WColor fg) const;
    // The bar between the address column and the data (in the last blank after the address).
    void PaintSeparator(WCanvas& canvas) const;
    // A row of the area under a point of it (negative above it).
    int RowAt(WPoint p) const { return lineHeight_ ? p.y / lineHeight_ : 0; }
    int ColumnAt(WPoint p) const { return charWidth_ ? p.x / charWidth_ : 0; }
    void OpenPopup(WPoint p);
    // Page Up/Down, End, Home, Up, Down, and with leftRight Left and Right.
    static bool NavigationKey(int key, bool leftRight);

    // What a view does.
    virtual void PaintRows(WCanvas& canvas, int width, int height) = 0;
    virtual void LayoutRows(int rows, bool partialLastRow, int columns) = 0;
    virtual bool KeyPressed(int, unsigned) { return false; }
    virtual void CharacterTyped(int) {}
    virtual void Clicked(WPoint, bool /*right*/) {}
    virtual void DoubleClicked(WPoint) {}
    virtual void Scrolled(int, int) {}
    virtual void Command(int) {}
    virtual void Activated(bool) {}

    WFont font_;
    int charWidth_ = 8, lineHeight_ = 16;
    WColumnHeading* heading_ = nullptr;
    WPaintBox* area_ = nullptr;
    WScrollBar* vsb_ = nullptr;
    std::vector<WLabel*> status_;
    std::vector<WCommandButton*> tools_;
    std::unique_ptr<WPopupMenuAccel> popup_;

private:
    void Place();
    Shape shape_;
    int toolHeight_ = 0, headingHeight_ = 0, statusHeight_ = 0;
};

// A view over a model that refreshes by Update and takes the scroll bar's codes itself.
template <class M>
class ModelRowsView : public TextRowsView {
public:
    ModelRowsView() : model_(debugger) {}

    void Update() override { model_.Update(); }
    void VerticalScroll(int code) override { model_.OnScroll(code, 512); }
    M& Model() { return model_; }

protected:
    void Scrolled(int code, int position) override { model_.OnScroll(code, position); }
    // A printable character typed into the view starts its change at the cursor with it.
    void CharacterTyped(int c) override {
        if (c >= 0x20 && c < 0x7F) TypedChange(c);
    }
    virtual void TypedChange(int first) = 0;

    M model_;
};

// The memory and stack views: a typed character or a double click asks for the data to write at
// the cursor, and the window shows an address column beside the data above three status panes.
template <class M>
class MemoryRowsView : public ModelRowsView<M> {
public:
    // `first`: a character typed into the view that starts the answer.
    virtual void ChangeData(int first = 0) = 0;
    // Asks for "address, count, value" and fills.
    void Fill() {
        std::string text;
        if (this->Ask(text, "Fill", "Enter address, count, value", "MRUfill"))
            this->model_.Fill(text);
    }

protected:
    // Asks for an address and shows the memory there.
    void GotoAddress() {
        unsigned address = 0;
        if (this->AskAddress(address, "MRUaddr")) this->model_.Goto(address);
    }

    using Shape = TextRowsView::Shape;
    static Shape AddressShape(std::string caption, int width, int height, std::string data,
                              std::string popup) {
        Shape shape;
        shape.caption = std::move(caption);
        shape.width = width;
        shape.height = height;
        shape.headings = {{" Addr", 8}, {std::move(data), -1}};
        shape.statusEdges = {200, 300, -1};
        shape.popup = std::move(popup);
        return shape;
    }

    void TypedChange(int first) override { ChangeData(first); }
    void DoubleClicked(WPoint) override { ChangeData(); }
};
