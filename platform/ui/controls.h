#pragma once
// The basic controls, each placed from a control table entry of its form and bound to a field of
// the form's record for data exchange: FDXIn loads the control from the record, FDXOut stores it
// back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/window.h"

class WForm;

class WControl : public WWindow {
public:
    WControl() = default;
    ~WControl() override;
    int GetID() const { return id_; }
    WControlKind GetKind() const { return kind_; }
    WForm* GetForm() const { return form_; }

    // Builds the control from the entry with this id in the form's template; false when the form has
    // no such entry or the entry is of another kind.
    bool Create(WForm* form, int id);
    // Builds the control from an entry under any window, in pixels from the given dialog units.
    bool Create(WWindow* parent, const WControlEntry& entry, const WDialogUnits& units);

    virtual bool FDXIn() { return true; }
    virtual bool FDXOut() { return true; }
    // A flag of the record set true when the user changes the control's value.
    void SetFDXModifiedPointer(bool* modified) { modified_ = modified; }

protected:
    // The kind this class builds (Custom accepts any entry).
    virtual WControlKind ExpectedKind() const = 0;
    // Makes the widget for the entry; platform code only.
    virtual QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) = 0;
    void MarkModified() {
        if (modified_) *modified_ = true;
    }

private:
    friend class WForm;
    int id_ = 0;
    WControlKind kind_ = WControlKind::Label;
    bool* modified_ = nullptr;
    WForm* form_ = nullptr;
};

// The system's standard icons a label can show in place of its text.
enum class WStockIcon { None = 0, Error = 1, Warning = 2, Information = 3 };

class WLabel : public WControl {
public:
    // The label's own text (an "&" marks the mnemonic, as in the template).
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    // Shows the icon (None returns to the text).
    void SetStockIcon(WStockIcon icon);
    WStockIcon GetStockIcon() const { return icon_; }

private:
    WStockIcon icon_ = WStockIcon::None;

protected:
    WControlKind ExpectedKind() const override { return WControlKind::Label; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};

class WGroupBox : public WControl {
protected:
    WControlKind ExpectedKind() const override { return WControlKind::GroupBox; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};

class WCommandButton : public WControl {
public:
    // The button's caption (an "&" marks the mnemonic).
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetDefault(bool on);
    void SetCancel(bool on) { cancel_ = on; }
    bool IsCancel() const { return cancel_; }
    void Click();  // as the user's click
    // Makes it a tool button: it shows the picture (platform/ui/images.h) in place of its
    // caption, which GetText still answers.
    void SetImage(const std::string& name);
    // True when it shows its own picture, not the placeholder of a missing one.
    bool HasImage() const { return hasImage_; }

protected:
    WControlKind ExpectedKind() const override { return WControlKind::CommandButton; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;

private:
    bool cancel_ = false;
    bool pictured_ = false;
    bool hasImage_ = false;
    std::string caption_;  // while pictured_
};

class WCheckBox : public WControl {
public:
    // The box's caption, as shown beside it.
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    bool GetCheck() const;
    void SetCheck(bool on);
    void SetDataSource(bool* flag) {
        flag_ = flag;
        number_ = nullptr;
    }
    void SetDataSource(uint32_t* number) {
        number_ = number;
        flag_ = nullptr;
    }
    bool FDXIn() override;
    bool FDXOut() override;

protected:
    WControlKind ExpectedKind() const override { return WControlKind::CheckBox; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;

private:
    bool* flag_ = nullptr;
    uint32_t* number_ = nullptr;
};

// One button of a group that shares one number of the record; the checked button writes its own
// value.
class WOptionButton : public WControl {
public:
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    bool GetCheck() const;
    void SetCheck(bool on);
    void SetDataSource(uint32_t* field, uint32_t value) {
        field_ = field;
        value_ = value;
    }
    bool FDXIn() override;
    bool FDXOut() override;
    // The buttons of one group (set by the form from the table's WS_GROUP marks) exclude each other.
    int GetGroup() const { return group_; }

protected:
    WControlKind ExpectedKind() const override { return WControlKind::OptionButton; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;

private:
    friend class WForm;
    uint32_t* field_ = nullptr;
    uint32_t value_ = 0;
    int group_ = 0;
};

class WTextBox : public WControl {
public:
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetTextLimit(int characters);
    void SetReadOnly(bool on);
    void SelectAll();
    // Multi-line boxes: the selected text, copied to the clipboard by Copy; the view scrolled so
    // that the line (0 the first) is the last one shown; drawing off while the text is replaced;
    // the system's own context menu on or off (off: RightButtonUpEvent alone).
    std::string GetSelectedText() const;
    void Copy();
    void ScrollToLine(int line);
    void SetPainting(bool on);
    void SetDefaultContextMenu(bool on);
    void SetDataSource(std::string* text) { source_ = text; }
    bool FDXIn() override;
    bool FDXOut() override;

protected:
    WControlKind ExpectedKind() const override { return WControlKind::TextBox; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;

private:
    std::string* source_ = nullptr;
    bool multiLine_ = false;
    bool settingText_ = false;
};

// Shared by the list box and the combo box: a list of texts with one selected entry (-1 none).
class WListControl : public WControl {
public:
    virtual int Add(const std::string& text) = 0;  // the new entry's index
    virtual int Insert(int index, const std::string& text) = 0;
    virtual bool Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int GetCount() const = 0;
    virtual std::string GetItemText(int index) const = 0;
    virtual int GetSelected() const = 0;
    virtual void SetSelected(int index) = 0;
    // The first entry equal to the text, or -1.
    int Find(const std::string& text) const;
    void SetDataSource(int32_t* selection) { selection_ = selection; }
    bool FDXIn() override;
    bool FDXOut() override;

private:
    int32_t* selection_ = nullptr;
};

class WListBox : public WListControl {
public:
    int Add(const std::string& text) override;
    int Insert(int index, const std::string& text) override;
    bool Delete(int index) override;
    void Clear() override;
    int GetCount() const override;
    std::string GetItemText(int index) const override;
    int GetSelected() const override;
    void SetSelected(int index) override;
    bool IsSelected(int index) const;
    // Scrolls the entry to the top of the list, or as far as the list scrolls; the first entry
    // shown (-1 for an empty list).
    void SetTopIndex(int index);
    int GetTopIndex() const;
    // A list that allows several selected entries: selects or clears one, keeping the others.
    void SetItemSelected(int index, bool selected);
    // The entries of the list as a record field, loaded and stored in order.
    void SetEntriesSource(std::vector<std::string>* entries) { entries_ = entries; }
    bool FDXIn() override;
    bool FDXOut() override;

protected:
    WControlKind ExpectedKind() const override { return WControlKind::ListBox; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;

private:
    std::vector<std::string>* entries_ = nullptr;
};

class WComboBox : public WListControl {
public:
    int Add(const std::string& text) override;
    int Insert(int index, const std::string& text) override;
    bool Delete(int index) override;
    void Clear() override;
    int GetCount() const override;
    std::string GetItemText(int index) const override;
    int GetSelected() const override;
    void SetSelected(int index) override;
    // The edit field's text (the selected entry's text for a drop-down list).
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetTextLimit(int characters);
    // Selects the whole edit text, so that what is typed next replaces it.
    void SelectAll();

protected:
    WControlKind ExpectedKind() const override { return WControlKind::ComboBox; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};

// Arrows that step the number in their buddy text box within a range.
class WUpDown : public WControl {
public:
    void SetBuddy(WTextBox* buddy) { buddy_ = buddy; }
    void SetRange(int low, int high);
    void SetPosition(int position);
    int GetPosition() const;
    void Step(int delta);  // as a click on an arrow: +1 up, -1 down

protected:
    WControlKind ExpectedKind() const override { return WControlKind::UpDown; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;

private:
    WTextBox* buddy_ = nullptr;
    int low_ = 0, high_ = 100, position_ = 0;
};

class WProgressBar : public WControl {
public:
    void SetRange(int low, int high);
    void SetPosition(int position);
    int GetPosition() const;

protected:
    WControlKind ExpectedKind() const override { return WControlKind::ProgressBar; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};

// Tabs, each showing one page window.
class WTabControl : public WControl {
public:
    int Add(int index, const std::string& caption);
    bool SetWindow(int index, WWindow* page);
    // The window shown on a tab (SetWindow), or null.
    WWindow* GetWindow(int index) const;
    // The height of the strip of tabs above the pages, in pixels.
    int GetTabHeight() const;
    bool Delete(int index);
    int GetCount() const;
    int GetSelected() const;
    void SetSelected(int index);
    void SetTabSize(int width);

protected:
    WControlKind ExpectedKind() const override { return WControlKind::TabControl; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};

// Column titles over a view; HeadingClickEvent and HeadingChangeEvent (wParam the column) tell of
// clicks and width changes.
class WColumnHeading : public WControl {
public:
    // Adds a column (index -1: at the end; alignment 1 right, 2 centred, else left); its index.
    int Add(int index, const std::string& title, int width, int alignment = 0);
    int GetCount() const;
    int GetWidth(int column) const;
    bool SetWidth(int column, int width);
    std::string GetTitle(int column) const;
    bool SetTitle(int column, const std::string& title);

protected:
    WControlKind ExpectedKind() const override { return WControlKind::ColumnHeading; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};

// Scroll codes of ScrollEvent (wParam; lParam is the position after the step).
enum WScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
};

class WScrollBar : public WControl {
public:
    void SetRange(int low, int high);
    void SetPageSize(int page);
    void SetPosition(int position);
    int GetPosition() const;
    // As the user's step on the bar (SB_LINEUP, SB_PAGEDOWN, ...).
    void Step(int code);

protected:
    WControlKind ExpectedKind() const override { return WControlKind::ScrollBar; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};

// A plain child window placed by a Custom entry, which draws through its Paint event.
class WPaintBox : public WControl {
protected:
    WControlKind ExpectedKind() const override { return WControlKind::Custom; }
    QWidget* MakeWidget(QWidget* parent, const WControlEntry& entry) override;
};
