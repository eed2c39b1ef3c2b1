#pragma once
// A form with a tab control run as a wizard: the tab control's pages show one at a time in its
// place, Back and Next move between the enabled pages and Next turns into Finish on the last one.
// The owner and the pages take part through the named events below.
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace project {

// The wizard's named events: ids of our own, above every id of the class library.
namespace xwizard {
constexpr WEventId XWBack = WEventId(1000);             // true: stay on the page
constexpr WEventId XWNext = WEventId(1001);             // true: stay on the page
constexpr WEventId XWFinish = WEventId(1002);           // true: do not finish, back to page 0
constexpr WEventId XWNextActivated = WEventId(1003);    // a later page was shown
constexpr WEventId XWBackActivated = WEventId(1004);    // an earlier page was shown
constexpr WEventId XWQueryNextActive = WEventId(1005);  // true: Next is not allowed here
// The event of a name ("XWNext"), WEventId::Null for none.
WEventId EventNamed(const std::string& name);
}  // namespace xwizard

class XWizard : public WEventGenerator {
public:
    XWizard() = default;
    ~XWizard() override;

    // Takes the tab control's pages into the form, each in the tab control's place and hidden;
    // the tab control itself is hidden. False when either is missing.
    bool Attach(WForm* form, WTabControl* tabs);
    // Binds the buttons; nothing moves before. False before Attach or without both buttons.
    bool SetButtons(WCommandButton* back, WCommandButton* next, const std::string& nextCaption,
                    const std::string& finishCaption);
    // False for a page out of range or the current page, which can be neither enabled nor
    // disabled.
    bool EnablePage(int page, bool enable);
    bool GoToPage(int page);
    // The nearest enabled page before the current one (page 0 when none), or after it up to
    // lastPage (lastPage when none).
    int FindPage(bool back) const;
    void OnBack();
    void OnNext();

    int CurrentPage() const { return currentPage_; }
    int PageCount() const { return int(pages_.size()); }
    bool PageEnabled(int page) const { return page >= 0 && page < PageCount() && enabled_[page]; }
    WWindow* PageWindow(int page) const {
        return page >= 0 && page < PageCount() ? pages_[page] : nullptr;
    }
    WCommandButton* NextButton() const { return next_; }
    WCommandButton* BackButton() const { return back_; }

    // The page on which Next turns into Finish; owners may lower it.
    int lastPage = 0;
    // Whether Next may be enabled on the page being shown; owners and pages set it.
    bool queryNextActive = true;
    std::string finishCaption, nextCaption;
    // Passed, unchanged, with every event raised.
    WEventData data;

private:
    bool Raise(WEventId id);
    void BindNext();

    bool buttonsBound_ = false;
    bool pageShown_ = false;
    std::vector<WWindow*> pages_;
    std::vector<bool> enabled_;
    WForm* form_ = nullptr;
    WTabControl* tabs_ = nullptr;
    WCommandButton* back_ = nullptr;
    WCommandButton* next_ = nullptr;
    WHandlerId backHandler_ = 0, nextHandler_ = 0;
    int currentPage_ = 0;
};

}  // namespace project
