#pragma once
// Forms: windows built from a dialog template whose controls are placed in dialog units and bound
// to the fields of a record. Modal and modeless dialogs, the MDI frame and its children.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

enum class WWindowState { Normal, Minimized, Maximized };

class WForm : public WWindow {
public:
    WForm();
    ~WForm() override;

    const WDialogTemplate* GetTemplate() const { return template_; }
    const WDialogUnits& GetDialogUnits() const { return units_; }

    // Controls: a control built with WControl::Create(form, id) registers itself here; CreateControls
    // builds a default control of its entry's kind for every entry not yet built, owned by the form.
    void CreateControls();
    WControl* GetControl(int id) const;
    const std::vector<WControl*>& GetControls() const { return controls_; }
    template <class T>
    T* Own(std::unique_ptr<T> control) {
        T* raw = control.get();
        owned_.push_back(std::move(control));
        return raw;
    }
    void DeleteOwnedControls();

    // Data exchange over every registered control, in the order they were built. Update answers
    // false when a control refused its text (its value then did not reach the record).
    bool FDXInitializeControls();
    bool FDXUpdateControls();

    // The form's accelerator table: its keys raise the form's CommandEvent with the command in the
    // low word and 1 in the high word of wParam while the form or one of its controls has the focus.
    void SetAcceleratorTable(const WAcceleratorTable& table, bool replace = true);
    const WAcceleratorTable& GetAcceleratorTable() const { return accelerators_; }

    void SetWindowState(WWindowState state);
    WWindowState GetWindowState() const;
    // A top-level form without caption and frame, kept above other windows while topMost.
    void SetBorderless(bool topMost);
    // The program's main form: the one the end of the desktop session is sent to.
    void SetMainForm(bool on);
    bool IsMainForm() const { return mainForm_; }
    static WForm* MainForm();

protected:
    // Builds the form's window from the template (caption, font, size), then raises CreateEvent.
    // `placed` runs after the window exists and before CreateEvent (an MDI child enters its frame).
    bool CreateFromTemplate(WWindow* parent, const WDialogTemplate* t, QWidget* widget,
                            const std::function<void()>& placed = {});
    bool WidgetEvent(void* qevent) override;
    // The outermost widget of the form (the MDI child's frame window).
    virtual QWidget* OuterWidget() const;
    void InstallShortcuts();
    // Raises the CommandEvent of an accelerator with that command.
    void RunAccelerator(int command);
    WDialogTemplate ownTemplate_;  // a template given by value

private:
    friend class WControl;
    void Register(WControl* control);
    void Unregister(WControl* control);
    const WDialogTemplate* template_ = nullptr;
    WDialogUnits units_;
    std::vector<WControl*> controls_;
    std::vector<std::unique_ptr<WControl>> owned_;
    WAcceleratorTable accelerators_;
    std::vector<class QObject*> shortcuts_;
    bool mainForm_ = false;
};

// A dialog that runs modally inside Create and ends with a result.
class WDialog : public WForm {
public:
    // Builds the dialog from the module's template and runs it; true when it was created. The
    // result is then GetReturnValue.
    bool Create(WWindow* parent, const std::string& resource,
                const WResourceModule& module = WResourceModule::Program());
    bool Create(WWindow* parent, const WDialogTemplate& t);
    void Dismiss(int result);
    int GetReturnValue() const { return result_; }
    bool IsRunning() const { return running_; }

private:
    bool Run();
    int result_ = 0;
    bool running_ = false;
};

// A dialog that stays open beside its owner, or a page inside a tab control (asChild).
class WModelessDialog : public WForm {
public:
    bool Create(WWindow* parent, const std::string& resource,
                const WResourceModule& module = WResourceModule::Program(), bool asChild = false);
    bool Create(WWindow* parent, const WDialogTemplate& t, bool asChild = false);
    // Shows the menu as a bar above the controls; the window grows by the bar's height. The form
    // does not own the menu.
    void SetMenu(WMenu* menu);
    WMenu* GetMenu() const { return menu_; }

private:
    WMenu* menu_ = nullptr;
};

class WMDIChild;

// The MDI frame: a main window whose client area holds MDI children.
class WMDIParent : public WForm {
public:
    bool Create(WWindow* parent, const WDialogTemplate& t);
    bool Create(const std::string& caption, int width, int height);
    void SetMenu(WMenu* menu);
    WMenu* GetMenu() const { return menu_; }
    WMDIChild* GetActiveChild() const;
    // Where the children live: the client area without the menu, tool and status bars.
    WRect GetChildAreaRectangle() const;
    std::vector<WMDIChild*> GetChildren() const;
    // The stacking place of a child among its siblings, 0 the topmost; -1 for a window that is not
    // a child of this frame.
    int GetZIndex(const WMDIChild* child) const;
    // Puts the child at that place (0 topmost) without moving, sizing or activating it.
    void PlaceAt(WMDIChild* child, int zIndex);
    // Arranges the children that are shown and not minimized inside the child area: cascaded
    // from its top left corner, or tiled one above the other (horizontal) or side by side. The
    // frame keeps its size, and no child is made smaller than its own minimum.
    void Cascade();
    void Tile(bool horizontal = true);

private:
    friend class WMDIChild;
    class QMdiArea* Area() const;
    WMenu* menu_ = nullptr;
    WMDIChild* active_ = nullptr;
};

class WMDIChild : public WForm {
public:
    ~WMDIChild() override;
    void Show(bool visible = true) override;
    bool IsVisible() const override;
    bool Create(WMDIParent* parent, const std::string& resource,
                const WResourceModule& module = WResourceModule::Program());
    bool Create(WMDIParent* parent, const WDialogTemplate& t);
    // Brings the window to the front, moved back into the child area when it lies outside.
    void Activate();
    WMDIParent* GetFrame() const { return frame_; }
    // The outer window (title bar and frame) of the child. A rectangle that lies partly outside
    // the child area is moved (and, larger than the area, cut) so that the window can be reached.
    WRect GetFrameRectangle() const;
    void SetFrameRectangle(const WRect& r);
    void Destroy() override;

protected:
    QWidget* OuterWidget() const override;

private:
    friend class WMDIParent;
    WMDIParent* frame_ = nullptr;
    // The frame window around the body, found through the body so that it is never stale.
    class QMdiSubWindow* Sub() const;
};
