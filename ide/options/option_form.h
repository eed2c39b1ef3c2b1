#pragma once
// The pattern every option dialog, tab page and wizard page follows: a form built from its
// dialog resource over a record, its controls bound to the record's fields, loaded when the form
// is built and stored when the user confirms. A tab dialog shares its record with all its pages;
// OK asks the pages in tab order and the first that objects keeps the dialog open on its tab.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/hex_text_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace options {

// One control of a form's resource and what the form gives it once built.
struct ControlLayout {
    WControlKind kind = WControlKind::Label;
    int id = 0;
    const char* name = "";
    const char* text = "";
    int x = 0, y = 0, cx = 0, cy = 0;
    int help = 0;
    unsigned style = 0;
    int limit = 0;  // characters the user may type, 0: no limit of its own
    const char* toolTip = nullptr;
    bool number = false;  // a text box that takes numbers (HexTextBox)
    bool free = false;    // a number box outside the record, not checked at OK
};

// A form's dialog resource "ID_" + name: caption, size in dialog units and controls.
struct FormLayout {
    std::string name;  // the form's name; the resource is "ID_" + name
    std::string caption;
    int cx = 0, cy = 0;
    std::vector<ControlLayout> controls;
    std::string Resource() const { return "ID_" + name; }
    // Enters the resource into the program's resource module (once per name).
    void Register() const;
    const ControlLayout* Find(int id) const;
};

// Dialogs grow this much at the end of building where the IDE's themed-controls flag is set
// (always, here).
constexpr int kThemedExtraHeight = 10;
bool ThemedControls();

// Every enabled number box of the form that the record keeps holds a number; the first that does
// not says so and takes the focus, and the answer is false.
bool CheckNumberBoxes(WForm& form, const FormLayout& layout);

// Help ids of the framework's standard buttons.
constexpr int kHelpOk = 10002;
constexpr int kHelpCancel = 10003;
constexpr int kHelpBrowse = 10004;

// The building steps shared by dialogs and pages, over a form of the class library.
template <class Window>
class FormOf : public Window {
public:
    FormOf() {
        this->AddEventHandler(WEventId::Create, [this](WEventData&) {
            Build();
            return false;
        });
        this->AddEventHandler(WEventId::Destroy, [this](WEventData&) {
            Destroyed();
            return false;
        });
    }

    // The form's resource.
    virtual const FormLayout& Form() const = 0;

    template <class T>
    T* Get(int id) const {
        return dynamic_cast<T*>(this->GetControl(id));
    }
    WControl* Control(int id) const { return this->GetControl(id); }
    WCheckBox* CheckBox(int id) const { return Get<WCheckBox>(id); }
    WOptionButton* OptionButton(int id) const { return Get<WOptionButton>(id); }
    WTextBox* TextBox(int id) const { return Get<WTextBox>(id); }
    HexTextBox* NumberBox(int id) const { return Get<HexTextBox>(id); }
    WListBox* ListBox(int id) const { return Get<WListBox>(id); }
    WComboBox* ComboBox(int id) const { return Get<WComboBox>(id); }
    WCommandButton* Button(int id) const { return Get<WCommandButton>(id); }
    WUpDown* UpDown(int id) const { return Get<WUpDown>(id); }
    WTabControl* Tabs(int id) const { return Get<WTabControl>(id); }
    // The control with this name (SetName), or null.
    WControl* Named(const std::string& name) const {
        for (WControl* c : this->GetControls())
            if (c->GetName() == name) return c;
        return nullptr;
    }

    // Check boxes onto flags of the record, by id.
    void BindChecks(std::initializer_list<std::pair<int, bool*>> boxes) {
        for (auto [id, flag] : boxes) CheckBox(id)->SetDataSource(flag);
    }

    // A handler of one control's event; it reports the event handled.
    void On(int id, WEventId event, std::function<void()> fn) {
        if (WControl* c = this->GetControl(id))
            c->AddEventHandler(event, [fn = std::move(fn)](WEventData&) {
                fn();
                return true;
            });
    }

protected:
    // Steps 1 to 5 of building: the controls of the resource, number boxes as HexTextBox.
    void BuildControls() {
        const FormLayout& layout = Form();
        this->SetName(layout.name);
        for (const ControlLayout& c : layout.controls)
            if (c.number) this->Own(std::make_unique<HexTextBox>())->Create(this, c.id);
        this->CreateControls();
    }
    // Step 8: names, help ids, tool tips, text limits, the Enter and Esc buttons.
    void ApplySpec() {
        for (const ControlLayout& c : Form().controls) {
            WControl* control = this->GetControl(c.id);
            if (!control) continue;
            control->SetName(c.name);
            if (c.help) control->SetHelpID(c.help);
            if (c.toolTip) control->SetToolTip(c.toolTip);
            if (c.limit) {
                // A stored text longer than the limit is kept whole: the limit grows to it.
                if (auto* t = dynamic_cast<WTextBox*>(control))
                    t->SetTextLimit(std::max(c.limit, int(t->GetText().size())));
                if (auto* b = dynamic_cast<WComboBox*>(control)) b->SetTextLimit(c.limit);
            }
            if (auto* b = dynamic_cast<WCommandButton*>(control)) {
                if (c.style & BS_DEFPUSHBUTTON) b->SetDefault(true);
                if (c.style & BS_CANCEL) b->SetCancel(true);
            }
        }
    }
    virtual void Build() = 0;
    virtual void Destroyed() {}
};

// A page of a tab dialog (or of the wizard) over a record of type Record.
template <class Record>
class OptionPage : public FormOf<WModelessDialog> {
public:
    // Creates the page as a child of the container over its record (null: the record the page
    // holds, else its embedded one filled with the page's defaults). True when it was built.
    bool Create(WWindow* parent, Record* given) {
        if (given)
            record = given;
        else if (!record) {
            SetDefaults(defaultRecord);
            record = &defaultRecord;
        }
        Form().Register();
        return WModelessDialog::Create(parent, Form().Resource(), WResourceModule::Program(), true);
    }
    // Writes the page's defaults into the caller's record.
    virtual void SetDefaults(Record& /*record*/) {}
    // The page's OK check (OKEvent): true when the page objects to leaving the dialog; a page
    // that objects has said why.
    virtual bool OnOkCheck() { return false; }
    // Stores every bound control into the record; false, storing nothing, when a number box
    // does not hold a number.
    bool Store() { return CheckNumberBoxes(*this, Form()) && FDXUpdateControls(); }

    Record defaultRecord;
    Record* record = nullptr;

protected:
    // Step 6: binds the controls to the record's fields (the list boxes' selections, not their
    // entries).
    virtual void Bind(Record& /*record*/) {}
    // Step 9: the page's own handlers.
    virtual void BindEvents() {}
    // Step 11: binds each list box's entries and loads them.
    virtual void BindLists(Record& /*record*/) {}
    // Step 12: the page's own adjustments at the end of building.
    virtual void Setup() {}

    // A list box over a record array, loaded at once.
    void BindList(int id, std::vector<std::string>* entries) {
        if (WListBox* list = ListBox(id)) {
            list->SetEntriesSource(entries);
            list->FDXIn();
        }
    }

private:
    void Build() final {
        BuildControls();
        Bind(*record);
        FDXInitializeControls();
        ApplySpec();
        AddEventHandler(WEventId::OK, [this](WEventData&) { return OnOkCheck(); });
        BindEvents();
        BindLists(*record);
        Setup();
        Show();
    }
    void Destroyed() override {
        DeleteOwnedControls();
        record = nullptr;
    }
};

// A page whose defaults are its class's static Defaults, which its dialog also writes into a new
// record without building the page.
template <class Page, class Record, class Base = OptionPage<Record>>
class PageOf : public Base {
public:
    void SetDefaults(Record& r) override { Page::Defaults(r); }
};

// A dialog that ends with a result (1 OK, 0 Cancel) over a record of type Record: a tab dialog
// with its pages, or a single dialog without tabs.
template <class Record>
class OptionDialog : public FormOf<WDialog> {
public:
    using Page = OptionPage<Record>;

    // Runs the dialog modally over the record (null: the record it holds, else its embedded one
    // after PrepareDefault). True when the window was created; the result is GetReturnValue.
    bool Create(WWindow* parent, Record* given) {
        if (given)
            record = given;
        else if (!record) {
            PrepareDefault(defaultRecord);
            record = &defaultRecord;
        }
        owner_ = parent;
        Form().Register();
        // OK walks the pages in order and each stores as it passes, so a page that objects
        // leaves the earlier ones stored: Cancel puts the record back as it came.
        Record* edited = record;
        std::optional<Record> before;
        if constexpr (std::is_copy_assignable_v<Record>) before = *edited;
        const bool made = WDialog::Create(parent, Form().Resource());
        if constexpr (std::is_copy_assignable_v<Record>)
            if (made && GetReturnValue() == 0) *edited = *before;
        return made;
    }

    Record defaultRecord;
    Record* record = nullptr;

    // The pages in tab order as built; a page whose tab was removed stays here but leaves the
    // OK walk.
    struct Tab {
        std::string caption;
        std::unique_ptr<Page> page;
        bool present = true;
    };
    std::vector<Tab> tabs;
    // The page built at a tab position, or null.
    Page* PageAt(int position) const {
        return position >= 0 && position < int(tabs.size()) ? tabs[position].page.get() : nullptr;
    }
    // The tab index of a built position in the tab control now (-1 when removed).
    int TabIndex(int position) const {
        if (position < 0 || position >= int(tabs.size()) || !tabs[position].present) return -1;
        int index = 0;
        for (int i = 0; i < position; ++i) index += tabs[i].present ? 1 : 0;
        return index;
    }
    // Takes the tab at the built position out of the dialog and out of the OK walk.
    void RemoveTab(int position) {
        int index = TabIndex(position);
        if (index < 0) return;
        if (WTabControl* t = TabControl()) t->Delete(index);
        tabs[position].present = false;
    }
    // The pages still in the dialog, in tab order.
    std::vector<Page*> PresentPages() const {
        std::vector<Page*> out;
        for (const Tab& t : tabs)
            if (t.present) out.push_back(t.page.get());
        return out;
    }

    // OK (the OkButton's click): each present page in tab order is asked; the first that
    // objects, or whose controls refuse their text, gets its tab selected and the dialog stays
    // open (pages before it have stored). Then the dialog's own controls are stored, FinalCheck
    // runs, and the dialog ends with 1.
    void OnOk() {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (!tabs[i].present) continue;
            Page& page = *tabs[i].page;
            WEventData d;
            if (page.CallEventHandler(WEventId::OK, d) || !page.Store()) {
                if (WTabControl* t = TabControl()) t->SetSelected(TabIndex(int(i)));
                return;
            }
        }
        if (OnOkCheck() || !CheckNumberBoxes(*this, Form()) || !FDXUpdateControls()) return;
        if (FinalCheck()) return;
        Dismiss(1);
    }
    // Cancel: ends with 0 and stores nothing.
    void OnCancel() { Dismiss(0); }

protected:
    // The embedded record before a Create without a record uses it.
    virtual void PrepareDefault(Record& /*record*/) {}
    // The pages in tab order (a tab dialog); none for a single dialog.
    struct TabEntry {
        std::string caption;
        std::function<std::unique_ptr<Page>()> make;
    };
    virtual std::vector<TabEntry> Pages() { return {}; }
    // The tab control (id 101 unless the form says otherwise), OK and Cancel buttons.
    virtual int TabControlId() const { return 101; }
    virtual int OkId() const { return 102; }
    virtual int CancelId() const { return 103; }
    // A single dialog's own OK check, asked after the pages: true objects.
    virtual bool OnOkCheck() { return false; }
    // The last check before the dialog ends with 1: true keeps it open.
    virtual bool FinalCheck() { return false; }
    virtual void Bind(Record& /*record*/) {}
    virtual void BindEvents() {}
    virtual void BindLists(Record& /*record*/) {}
    virtual void Setup() {}
    // Whether the dialog grows for themed controls at the end of building.
    virtual bool GrowsForThemes() const { return true; }

    WTabControl* TabControl() const { return Tabs(TabControlId()); }
    WWindow* Owner() const { return owner_; }

private:
    void Build() final {
        Center(owner_);
        BuildControls();
        Bind(*record);
        FDXInitializeControls();
        ApplySpec();
        if (WCommandButton* ok = Button(OkId()))
            ok->AddEventHandler(WEventId::Click, [this](WEventData&) {
                OnOk();
                return true;
            });
        if (WCommandButton* cancel = Button(CancelId()))
            cancel->AddEventHandler(WEventId::Click, [this](WEventData&) {
                OnCancel();
                return true;
            });
        BindEvents();
        tabs.clear();
        if (WTabControl* t = TabControl()) {
            std::vector<TabEntry> layouts = Pages();
            for (std::size_t i = 0; i < layouts.size(); ++i) {
                Tab tab{layouts[i].caption, layouts[i].make(), true};
                tab.page->Create(this, record);
                t->Add(int(i), tab.caption);
                tabs.push_back(std::move(tab));
            }
            for (std::size_t i = 0; i < tabs.size(); ++i) t->SetWindow(int(i), tabs[i].page.get());
            t->SetTabSize(96);
        }
        BindLists(*record);
        Setup();
        if (GrowsForThemes() && ThemedControls()) SetHeight(GetHeight() + kThemedExtraHeight);
    }
    void Destroyed() override {
        for (Tab& t : tabs) t.page->Destroy();
        tabs.clear();
        DeleteOwnedControls();
        record = nullptr;
    }
    WWindow* owner_ = nullptr;
};

}  // namespace options
