// Every case of a window test binary run whole ends with nothing of its own left armed: an answer
// for a dialog that never showed, or a responder for message boxes and file dialogs, would meet a
// later case's dialog with what it captured gone. Start-up facts a case pretended go back too.
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

class FreshUiCase : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        wtesting::ForgetNextModal();
        WMessageBox::SetResponder({});
        WCommonDialogs::SetResponder({});
        WApplication::SetKeyboardModifiersForTesting(std::nullopt);
        WApplication::SetArgumentsForTesting(std::nullopt);
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUiCase);
    return true;
}();

}  // namespace
