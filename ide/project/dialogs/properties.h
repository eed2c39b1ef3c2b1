#pragma once
// The file properties window: for one source of the project, the include files its object file
// records and the segments it produced, on two tabs. One window at a time; the project window
// reaches it through Properties::Current.
#include <memory>
#include <string>

#include "common/popup_menu_accel.h"
#include "ide/options/option_form.h"
#include "ide/project/file_properties.h"
#include "platform/ui/listview.h"

namespace project {

struct NoRecord {};

// Where a page's controls go when the page changes size.
class PropertiesPageLayout {
public:
    enum Edge { kCorner, kBottom, kGrow };
    // The controls' places as built, followed from now on.
    void Take(WForm& page, std::initializer_list<std::pair<int, Edge>> controls);
    void Follow(const WRect& client);

private:
    struct Place {
        WControl* control;
        WRect built;
        Edge edge;
    };
    WRect built_;
    std::vector<Place> places_;
};

class SegmentsPage : public options::OptionPage<NoRecord> {
public:
    const options::FormLayout& Form() const override;
    WListView* List() const { return Get<WListView>(102); }
    std::function<void()> closeWindow;
    PropertiesPageLayout layout;

protected:
    void BindEvents() override;
    void Setup() override;
};

class IncludesPage : public options::OptionPage<NoRecord> {
public:
    const options::FormLayout& Form() const override;
    WListView* List() const { return Get<WListView>(104); }
    // Reads the object file and fills this list and the segments page's.
    void Fill(const std::string& source, const std::string& object);
    // The row's file goes to the main window, which opens it in an editor.
    void OpenRow(int row);
    // The list's popup menu: "Open" (Enter) for the selected row.
    WPopupMenu* Popup() const { return popup_.get(); }
    static constexpr int kPopupOpen = 10000;

    SegmentsPage* segments = nullptr;
    WWindow* mainWindow = nullptr;
    std::function<void()> closeWindow;
    std::function<void()> activateWindow;
    PropertiesPageLayout layout;
    std::string systemIncludeFolder;  // the program folder's "Include"

protected:
    void BindEvents() override;
    void Setup() override;

private:
    void openSelected();
    std::unique_ptr<WPopupMenuAccel> popup_;
    std::string source_, object_;
    std::vector<std::string> paths_;  // each row's full path, by the row's user data
};

class Properties : public options::FormOf<WMDIChild> {
public:
    Properties();
    ~Properties() override;
    const options::FormLayout& Form() const override;
    bool Create(WMDIParent* parent);
    // Shows the source's includes and segments; "Properties: " + source in the caption.
    void ShowFile(const std::string& source, const std::string& object, bool activate);
    const std::string& GetSourceFile() const { return source_; }
    static Properties* Current();

    IncludesPage includes;
    SegmentsPage segments;

protected:
    void Build() override;
    void Destroyed() override;

private:
    std::string source_;
};

}  // namespace project
