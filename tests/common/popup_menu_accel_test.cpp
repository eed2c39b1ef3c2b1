/*
 * Checks a popup menu that shows accelerator keys beside its item texts and turns the key commands
 * of a form into clicks on its own items. An in-memory resource module supplies the menu, the
 * accelerator table and the dialog. Key presses on the form's list box become Command events,
 * which the attached popup either handles as item clicks or leaves to the form's own handler.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/popup_menu_accel.h"
#include "platform/ui/form.h"
#include "platform/ui/testing.h"

namespace {

// kSave stands in no menu entry, so it serves as a command that the popup cannot handle.
enum { kCopy = 10001, kClear = 10002, kDelete = 10003, kSave = 10004 };

WResourceModule& module() {
    // Built on the first call and then shared by the tests, which get a reference to it. The menu
    // and the accelerator table carry the same name, because the popup is given just one name for
    // both.
    static WResourceModule m = [] {
        WResourceModule r;
        r.AddMenu("ID_MessageForm_popup",
                  {{"&Copy", kCopy}, {"C&lear", kClear}, {}, {"&Delete", kDelete}});
        r.AddAccelerators("ID_MessageForm_popup",
                          {{'C', FCONTROL, kCopy}, {'L', FCONTROL, kClear}});
        WDialogTemplate t;
        t.caption = "Messages";
        t.cx = 200;
        t.cy = 80;
        t.controls = {{WControlKind::ListBox, 101, "", 0, 0, 200, 80, 0}};
        r.AddDialog("ID_MessageForm", t);
        return r;
    }();
    return m;
}

class PopupMenuAccelTest : public ::testing::Test {
protected:
    void SetUp() override { wtesting::EnsureApplication(); }
};

TEST_F(PopupMenuAccelTest, BothFlagsShowTheKeysOfTheTableOfTheSameName) {
    WPopupMenuAccel popup("ID_MessageForm_popup", module(), true, true);
    EXPECT_EQ(popup.FindItem(kCopy)->GetText(), "&Copy\tCtrl+C");
    EXPECT_EQ(popup.FindItem(kClear)->GetText(), "C&lear\tCtrl+L");
    EXPECT_EQ(popup.FindItem(kDelete)->GetText(), "&Delete");
    EXPECT_TRUE(wtesting::SaveMenuImage(popup, ORVANE_TEST_OUTPUT_DIR "/popup_menu_accel.png"));
    // With either flag off, the item text stays as the menu resource has it, without a tab and
    // key.
    for (auto [a, b] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
        WPopupMenuAccel plain("ID_MessageForm_popup", module(), a, b);
        EXPECT_EQ(plain.FindItem(kCopy)->GetText(), "&Copy");
    }
}

TEST_F(PopupMenuAccelTest, AcceleratorsOfTheFormChooseTheItems) {
    WModelessDialog form;
    ASSERT_TRUE(form.Create(nullptr, "ID_MessageForm", module()));
    form.CreateControls();
    // The form's own command handling is in place before the popup attaches.
    std::vector<intptr_t> formSaw;
    form.AddEventHandler(WEventId::Command, [&](WEventData& e) {
        formSaw.push_back(e.wParam);
        return true;
    });
    WPopupMenuAccel popup("ID_MessageForm_popup", module(), true, true);
    WAcceleratorTable table;
    ASSERT_TRUE(table.Load("ID_MessageForm_popup", module()));
    // Both keys must be in the table before the form takes it and the popup attaches. The popup's
    // own table has no key for kDelete, so the "Del" checked below can only come from the form.
    table.Add({VK_DELETE, 0, kDelete});  // a key of the form's own
    table.Add({'S', FCONTROL, kSave});   // a command the popup does not have
    form.SetAcceleratorTable(table);
    popup.AttachAccelerators(&form);
    EXPECT_EQ(popup.FindItem(kDelete)->GetText(), "&Delete\tDel");
    EXPECT_EQ(popup.FindItem(kCopy)->GetText(), "&Copy\tCtrl+C");

    std::vector<int> clicked;
    // The id is captured by value because the loop variable is gone by the time a key is pressed.
    for (int id : {kCopy, kClear, kDelete})
        popup.FindItem(id)->AddEventHandler(WEventId::Click, [&clicked, id](WEventData&) {
            clicked.push_back(id);
            return true;
        });

    WControl* list = form.GetControl(101);
    list->SetFocus();
    wtesting::ProcessEvents();
    wtesting::PressKey(*list, 'L', FCONTROL);
    wtesting::PressKey(*list, VK_DELETE);
    wtesting::PressKey(*list, 'S', FCONTROL);
    EXPECT_EQ(clicked, (std::vector<int>{kClear, kDelete}));
    // Ctrl+L and Delete never reach the form's handler, although it was added before the popup
    // attached. Only kSave does, with 1 in the high word for an accelerator: 65536 + 10004 =
    // 75540.
    EXPECT_EQ(formSaw, (std::vector<intptr_t>{(1 << 16) | kSave}));

    // A menu or control command with the same id is left to the form.
    WEventData menuCommand;
    // The high word is 0 here, which is what tells this command from the accelerator with the same
    // id.
    menuCommand.wParam = kCopy;
    EXPECT_FALSE(popup.OnFormCommand(menuCommand));
    EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(PopupMenuAccelTest, AFormThatOutlivesItsPopupIsSafe) {
    WModelessDialog form;
    ASSERT_TRUE(form.Create(nullptr, "ID_MessageForm", module()));
    form.SetAcceleratorTable(WAcceleratorTable({{'C', FCONTROL, kCopy}}));
    {
        WPopupMenuAccel popup("ID_MessageForm_popup", module(), true, true);
        popup.AttachAccelerators(&form);
    }
    WEventData e;
    // The same value that Ctrl+C would send. The popup is already destroyed, so its handler must
    // be gone from the form and nothing handles the event.
    e.wParam = (1 << 16) | kCopy;
    EXPECT_FALSE(form.CallEventHandler(WEventId::Command, e));
}

}  // namespace
