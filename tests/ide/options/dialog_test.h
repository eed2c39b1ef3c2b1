#pragma once
// What the option dialog tests share: the application, message boxes answered and recorded, a
// dialog run with a function that works it once it shows, and images of its pages.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace options_test {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        WMessageBox::SetResponder([this](const WMessageBoxRequest& r) {
            boxes.push_back(r);
            if (answers.empty()) return WMessageBox::DefaultAnswer(r.style);
            WMessageBoxReturn a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        WMessageBox::SetResponder({});
        wtesting::ProcessEvents();
    }

    // Runs the dialog over the record; work gets the dialog once it shows and must end it (a
    // dialog still open afterwards is a failure and is cancelled). The dialog's return value.
    template <class Dialog, class Record>
    int Run(Dialog& dialog, Record* record, const std::function<void(Dialog&)>& work) {
        wtesting::OnNextModal([&](WDialog&) {
            work(dialog);
            if (dialog.IsValid() && dialog.IsVisible()) {
                std::string shown;
                for (const WMessageBoxRequest& r : boxes) shown += "\n  box: " + r.text;
                ADD_FAILURE() << "the dialog was left open" << shown;
                dialog.Dismiss(0);
            }
        });
        EXPECT_TRUE(dialog.Create(nullptr, record));
        return dialog.GetReturnValue();
    }

    // The texts of the message boxes shown so far.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const WMessageBoxRequest& r : boxes) out.push_back(r.text);
        return out;
    }

    static std::string OutputFile(const std::string& name) {
        return std::string(ORVANE_TEST_OUTPUT_DIR) + "/" + name;
    }
    // Saves the dialog with each present tab selected in turn: prefix-<tab caption>.png.
    template <class Dialog>
    static void SavePages(Dialog& dialog, const std::string& prefix) {
        WTabControl* tabs = dialog.Tabs(101);
        ASSERT_NE(tabs, nullptr);
        int index = 0;
        for (auto& tab : dialog.tabs) {
            if (!tab.present) continue;
            tabs->SetSelected(index++);
            wtesting::ProcessEvents();
            std::string name;
            for (char c : tab.caption)
                name += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
            EXPECT_TRUE(wtesting::SaveImage(dialog, OutputFile(prefix + "-" + name + ".png")));
        }
        tabs->SetSelected(0);
    }

public:
    std::vector<WMessageBoxRequest> boxes;
    std::deque<WMessageBoxReturn> answers;  // answers in turn, then each box's default
};

// A control of a form by its name, of the expected class (a failure when missing).
template <class T>
T* Find(WForm& form, const std::string& name) {
    for (WControl* c : form.GetControls())
        if (c->GetName() == name) {
            T* t = dynamic_cast<T*>(c);
            EXPECT_NE(t, nullptr) << name << " is of another kind";
            return t;
        }
    ADD_FAILURE() << "no control " << name;
    return nullptr;
}

// The controls of a dialog's page (by the page's built tab position) as the user works them.
template <class T, class Dialog>
T* At(Dialog& d, int tab, const char* name) {
    return Find<T>(*d.PageAt(tab), name);
}
template <class Dialog>
void Type(Dialog& d, int tab, const char* name, const std::string& text) {
    At<WTextBox>(d, tab, name)->SetText(text);
}
template <class Dialog>
void Press(Dialog& d, int tab, const char* name) {
    At<WCommandButton>(d, tab, name)->Click();
}
// A check box's mark set as the program sets it, without its click handlers.
template <class Dialog>
void Set(Dialog& d, int tab, const char* name, bool on) {
    At<WCheckBox>(d, tab, name)->SetCheck(on);
}
// As the user's click: the mark changes, then the box's click handlers run.
template <class Dialog>
void Click(Dialog& d, int tab, const char* name, bool on) {
    auto* box = At<WCheckBox>(d, tab, name);
    box->SetCheck(on);
    box->CallEventHandler(WEventId::Click);
}
template <class Dialog>
bool Enabled(Dialog& d, int tab, const char* name) {
    return At<WControl>(d, tab, name)->IsEnabled();
}
template <class Dialog>
bool Checked(Dialog& d, int tab, const char* name) {
    return At<WCheckBox>(d, tab, name)->GetCheck();
}
// The entries of a list box of a page.
template <class Dialog>
std::vector<std::string> Entries(Dialog& d, int tab, const char* name) {
    auto* l = At<WListBox>(d, tab, name);
    std::vector<std::string> out;
    for (int i = 0; i < l->GetCount(); ++i) out.push_back(l->GetItemText(i));
    return out;
}

}  // namespace options_test
