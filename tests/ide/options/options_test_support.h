#pragma once
// What the locate editor's tests share: message boxes answered from a script and recorded, clicks
// on check boxes, and entries of a locate list.
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ide/project/project.h"
#include "tests/ide/options/sample_project.h"
#include "platform/ui/controls.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace options_test {

namespace fs = std::filesystem;

// Every box shown while it lives; each takes the next scripted answer, else its default.
class Boxes {
public:
    Boxes() {
        wtesting::EnsureApplication();
        previous_ = WMessageBox::SetResponder([this](const WMessageBoxRequest& request) {
            shown.push_back(request);
            if (answers.empty()) return WMessageBox::DefaultAnswer(request.style);
            const WMessageBoxReturn answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~Boxes() { WMessageBox::SetResponder(previous_); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : shown) texts.push_back(box.text);
        return texts;
    }
    std::vector<WMessageBoxRequest> shown;
    std::deque<WMessageBoxReturn> answers;

private:
    WMessageBox::Responder previous_;
};

// A click of the user on a check box or an option button: its state changes, then its handlers run.
inline void click(WControl* control) {
    if (auto* box = dynamic_cast<WCheckBox*>(control)) box->SetCheck(!box->GetCheck());
    if (auto* button = dynamic_cast<WOptionButton*>(control)) button->SetCheck(true);
    control->CallEventHandler(WEventId::Click);
}

inline std::shared_ptr<project::FDX> moduleEntry(const std::string& objectFile, int index,
                                                 project::FDXKind kind = project::kCSource) {
    auto entry = std::make_shared<project::FDX>();
    entry->kind = kind;
    entry->objectFile = objectFile;
    entry->locationIndex = index;
    return entry;
}

inline std::shared_ptr<project::FDX> segmentEntry(const std::string& name, int index,
                                                  std::uint32_t segmentKind = 0) {
    auto entry = std::make_shared<project::FDX>();
    entry->Clear();
    entry->kind = project::kSegment;
    entry->segment = name;
    entry->segmentKind = segmentKind;
    entry->locationIndex = index;
    return entry;
}

}  // namespace options_test
