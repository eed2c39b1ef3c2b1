/*
 * Runs the pages of a tab control as a wizard on a form: one page shows at a time and two buttons
 * move between them. Attach takes the pages over, SetButtons binds the buttons, and GoToPage
 * refuses to show anything before both have succeeded. A click goes to OnBack or OnNext, which let
 * event handlers hold the move, then pick the target with FindPage and pass it to GoToPage.
 * GoToPage is where currentPage_ changes and where the buttons are set to match it.
 */
#include "ide/project/dialogs/xwizard.h"

namespace project {

WEventId xwizard::EventNamed(const std::string& name) {
    static const std::pair<const char*, WEventId> events[] = {
        {"XWBack", XWBack},
        {"XWNext", XWNext},
        {"XWFinish", XWFinish},
        {"XWNextActivated", XWNextActivated},
        {"XWBackActivated", XWBackActivated},
        {"XWQueryNextActive", XWQueryNextActive},
    };
    for (const auto& [n, id] : events)
        if (name == n) return id;
    return WEventId::Null;
}

// Only its own members: the buttons and pages belong to the form.
XWizard::~XWizard() = default;

bool XWizard::Attach(WForm* form, WTabControl* tabs) {
    if (!form || !tabs) return false;
    form_ = form;
    tabs_ = tabs;
    tabs->Hide();
    // Collected first: a page that leaves the tab control takes its tab with it.
    std::vector<WWindow*> windows;
    for (int i = 0; i < tabs->GetCount(); ++i) windows.push_back(tabs->GetWindow(i));
    // Counts the tab control's slots, including one without a window, which pages_ leaves out.
    // lastPage can therefore lie beyond the last index of pages_, so the paging code tests it
    // together with PageCount().
    lastPage = int(windows.size()) - 1;
    WRect place = tabs->GetRectangle();
    pages_.clear();
    for (WWindow* w : windows) {
        if (!w) continue;
        pages_.push_back(w);
        w->SetParent(form);
        w->SetRectangle(place);  // over the tab strip too
        w->Hide();
    }
    // A snapshot: disabling a page's window later does not make the wizard skip it, only
    // EnablePage does.
    enabled_.assign(pages_.size(), false);
    for (std::size_t i = 0; i < pages_.size(); ++i) enabled_[i] = pages_[i]->IsEnabled();
    return true;
}

bool XWizard::SetButtons(WCommandButton* back, WCommandButton* next,
                         const std::string& nextCaption_, const std::string& finishCaption_) {
    if (!form_ || !back || !next) return false;
    buttonsBound_ = true;
    back_ = back;
    next_ = next;
    backHandler_ = back->AddEventHandler(WEventId::Click, [this](WEventData&) {
        OnBack();
        return true;
    });
    BindNext();
    nextCaption = nextCaption_;
    finishCaption = finishCaption_;
    return true;
}

void XWizard::BindNext() {
    if (nextHandler_) next_->RemoveEventHandler(nextHandler_);
    nextHandler_ = next_->AddEventHandler(WEventId::Click, [this](WEventData&) {
        OnNext();
        return true;
    });
}

bool XWizard::EnablePage(int page, bool enable) {
    if (page < 0 || page >= PageCount() || page == currentPage_) return false;
    enabled_[page] = enable;
    return true;
}

bool XWizard::Raise(WEventId id) {
    // Handlers get a copy, so one that changes it leaves data as it was for the next event.
    WEventData d = data;
    return CallEventHandler(id, d);
}

bool XWizard::GoToPage(int page) {
    if (!buttonsBound_ || page < 0 || page >= PageCount()) return false;
    // currentPage_ is 0 before any page is visible, so pageShown_ lets a first call for page 0
    // through; that call raises no event, as page equals previous. A later call for the current
    // page only refreshes buttons, caption and focus.
    if (!(pageShown_ && page == currentPage_)) {
        pageShown_ = true;
        int previous = currentPage_;
        pages_[previous]->Hide();
        pages_[page]->Show();
        currentPage_ = page;
        if (page != previous)
            Raise(page > previous ? xwizard::XWNextActivated : xwizard::XWBackActivated);
    }
    // From here currentPage_ is read instead of page, because an activation handler may itself
    // have moved the wizard.
    back_->Enable(currentPage_ > 0);
    if (currentPage_ + 1 < PageCount() && currentPage_ < lastPage) {
        next_->SetText(nextCaption);
        // The query is raised only while the flag is still true, so a false from a page or an
        // earlier answer stands until something sets it again.
        if (queryNextActive) queryNextActive = !Raise(xwizard::XWQueryNextActive);
        next_->Enable(queryNextActive);
    } else {
        next_->SetText(finishCaption);
        next_->Enable(true);
    }
    if (auto* form = dynamic_cast<WForm*>(pages_[currentPage_]))
        for (WControl* c : form->GetControls()) {
            WControlKind k = c->GetKind();
            if (k == WControlKind::Label || k == WControlKind::GroupBox) continue;
            if (!c->IsEnabled() || !c->IsVisible()) continue;
            c->SetFocus();
            break;
        }
    if (form_->GetWindowState() == WWindowState::Minimized)
        form_->SetWindowState(WWindowState::Normal);
    return true;
}

int XWizard::FindPage(bool back) const {
    if (back) {
        for (int i = currentPage_ - 1; i >= 0; --i)
            if (enabled_[i]) return i;
        return 0;
    }
    for (int i = currentPage_ + 1; i <= lastPage && i < PageCount(); ++i)
        if (enabled_[i]) return i;
    return lastPage;
}

void XWizard::OnBack() {
    if (!buttonsBound_ || pages_.empty() || currentPage_ == 0) return;
    // Both buttons are off while the handler runs; GoToPage sets them again whether the move is
    // held or made.
    back_->Enable(false);
    next_->Enable(false);
    if (Raise(xwizard::XWBack)) {
        GoToPage(currentPage_);
        return;
    }
    if (currentPage_ + 1 == PageCount()) {
        next_->SetText(nextCaption);
        BindNext();
    }
    GoToPage(FindPage(true));
}

void XWizard::OnNext() {
    if (!buttonsBound_ || pages_.empty()) return;
    WEventData ok;
    // The page's own OK handler is asked first; true keeps the page with nothing changed, on the
    // finishing page too.
    if (pages_[currentPage_]->CallEventHandler(WEventId::OK, ok)) return;
    if (currentPage_ < lastPage && currentPage_ + 1 < PageCount()) {
        back_->Enable(false);
        next_->Enable(false);
        if (Raise(xwizard::XWNext)) {
            GoToPage(currentPage_);
            return;
        }
        if (currentPage_ + 2 == PageCount()) next_->SetText(finishCaption);
        GoToPage(FindPage(false));
        return;
    }
    if (Raise(xwizard::XWFinish))
        GoToPage(0);
    else
        form_->Close();
}

}  // namespace project
