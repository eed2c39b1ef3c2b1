/*
 * Checks the services around the windows: message boxes, common dialogs, fonts, drawing, timers,
 * the clipboard and menus. No display is available here, so boxes and dialogs are answered by a
 * responder that the test installs, or fall back to a default answer or a cancel. Responders are
 * shared by the whole program, and the fixture clears them after each test. Work started on
 * another thread or by a timer completes only while the test keeps handling events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"

namespace {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { wtesting::EnsureApplication(); }
    // The responders hold references to locals of the finished test, so they must not outlive it.
    // Other tests also rely on none being set.
    void TearDown() override {
        WMessageBox::SetResponder({});
        WCommonDialogs::SetResponder({});
    }
};

TEST_F(ServicesTest, MessageBoxesGoToTheResponder) {
    std::vector<WMessageBoxRequest> seen;
    WMessageBox::SetResponder([&](const WMessageBoxRequest& r) {
        seen.push_back(r);
        return IDNO;
    });
    EXPECT_EQ(WMessageBox::Show(nullptr, "Create it?", "Info", MB_YESNO | MB_ICONINFORMATION),
              IDNO);
    WApplication::SetName("Orvane");
    EXPECT_EQ(WMessageBox::Show(nullptr, "Plain"), IDNO);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Create it?");
    EXPECT_EQ(seen[0].caption, "Info");
    // MB_YESNO is 0x04 and MB_ICONINFORMATION is 0x40, so the style arrives unchanged as 0x44.
    EXPECT_EQ(seen[0].style, 0x44u);
    EXPECT_EQ(seen[1].caption, "Orvane");  // the default caption
}

TEST_F(ServicesTest, ABoxFromAWorkerIsShownByTheUserInterfaceThread) {
    std::thread::id uiThread = std::this_thread::get_id();
    bool answeredOnUi = false;
    WMessageBox::SetResponder([&](const WMessageBoxRequest&) {
        answeredOnUi = std::this_thread::get_id() == uiThread;
        return IDRETRY;
    });
    std::atomic<int> answer{0};
    std::thread worker([&] {
        answer = WMessageBox::Show(nullptr, "Target not responding", "Debugger", MB_RETRYCANCEL);
    });
    // Zero means no answer yet, which works because IDRETRY is not zero. Joining the worker first
    // would deadlock, since its box needs this thread to handle events.
    WApplication::WaitWhileHandlingEvents([&] { return answer.load() != 0; });
    worker.join();
    EXPECT_EQ(answer.load(), IDRETRY);
    EXPECT_TRUE(answeredOnUi);
}

TEST_F(ServicesTest, WithoutADisplayABoxTakesItsDefaultAnswer) {
    struct Case {
        unsigned style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
    };
    // A precondition for the table: with a display, Show would wait for a user.
    EXPECT_FALSE(WApplication::HasDisplay());
    for (const auto& c : cases) {
        EXPECT_EQ(WMessageBox::DefaultAnswer(c.style), c.answer) << c.style;
        // Show must agree with the computed default when no responder is set.
        EXPECT_EQ(WMessageBox::Show(nullptr, "text", "caption", c.style), c.answer) << c.style;
    }
}

TEST_F(ServicesTest, CommonDialogsAreAnsweredOrCancelled) {
    // No responder is installed yet, so both calls come back without a value.
    EXPECT_FALSE(WCommonDialogs::OpenFile(nullptr, "Open", "C files (*.c)"));
    EXPECT_FALSE(WCommonDialogs::BrowseFolder(nullptr, "Folder", "/tmp"));
    std::vector<WCommonDialogRequest> seen;
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        seen.push_back(r);
        WCommonDialogAnswer a;
        // Refuses only the save dialog although a path is filled in, which shows that the path is
        // ignored unless the answer is accepted.
        a.accepted = r.kind != WCommonDialogKind::SaveFile;
        a.path = "/work/proj";
        a.color = WColor(1, 2, 3);
        return a;
    });
    EXPECT_EQ(WCommonDialogs::BrowseFolder(nullptr, "Pick", "/start", "/root").value_or(""),
              "/work/proj");
    EXPECT_FALSE(WCommonDialogs::SaveFile(nullptr, "Save", "*"));
    EXPECT_EQ(WCommonDialogs::ChooseColor(nullptr, WColor(9, 9, 9)).value_or(WColor()),
              WColor(1, 2, 3));
    // The two calls made before the responder was set are not recorded, but the refused save is,
    // so the colour request is at index 2.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, WCommonDialogKind::Folder);
    EXPECT_EQ(seen[0].start, "/start");
    EXPECT_EQ(seen[0].root, "/root");
    EXPECT_EQ(seen[2].color, WColor(9, 9, 9));
}

TEST_F(ServicesTest, FontsMapWindowsFamiliesToTheSystemFonts) {
    // Parts are separated by dots: point size, family, then an optional weight.
    WFont courier = WFont::FromDescription("10.Courier New.Bold");
    EXPECT_EQ(courier.GetPointSize(), 10);
    EXPECT_TRUE(courier.IsBold());
    WFont sans = WFont::FromDescription("8.MS Sans Serif");
    EXPECT_EQ(sans.GetPointSize(), 8);
    EXPECT_FALSE(sans.IsBold());
    // Different Windows names may share one system family: both fixed-width names map alike, as do
    // the two proportional ones below.
    EXPECT_EQ(WFont("Terminal", 9).GetMappedFamily(), courier.GetMappedFamily());
    EXPECT_EQ(WFont("Verdana", 9).GetMappedFamily(), WFont("Arial", 9).GetMappedFamily());
    EXPECT_NE(courier.GetMappedFamily(), sans.GetMappedFamily());
    // The monospace font has one width for every character.
    WCanvas canvas(200, 50);
    canvas.SetFont(WFont("Courier New", 10));
    // Compares a narrow letter with a wide one; in a proportional font the widths would differ.
    EXPECT_EQ(canvas.TextWidth("iiii"), canvas.TextWidth("WWWW"));
    WTextMetrics m = canvas.GetTextMetrics();
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_GE(m.internalLeading, 0);
    EXPECT_LT(m.internalLeading, m.height);
}

TEST_F(ServicesTest, CanvasDrawsAndMeasures) {
    WCanvas canvas(100, 40);
    canvas.FillRectangle({0, 0, 100, 40}, WColor(255, 255, 255));
    canvas.FillRectangle({10, 10, 20, 10}, WColor(0, 0, 255));
    canvas.DrawLine({0, 35}, {99, 35}, WColor(255, 0, 0));
    WRect r{0, 0, 0, 0};
    // DT_CALCRECT writes the needed size into the rectangle instead of drawing, which is why it
    // can start out empty.
    canvas.DrawText("Hello", r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.w, canvas.TextWidth("Hello"));
    EXPECT_GT(r.h, 0);
    WRect amp{0, 0, 0, 0};
    // Without DT_NOPREFIX the ampersand marks the next letter and is not measured as a character.
    canvas.DrawText("&Hello", amp, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(amp.w, r.w);  // the mnemonic mark takes no room
    ASSERT_TRUE(canvas.SaveImage(ORVANE_TEST_OUTPUT_DIR "/canvas.png"));
}

TEST_F(ServicesTest, SystemColoursComeFromTheTheme) {
    // The theme chooses the actual colours, so only the contrast between background and text can
    // be checked.
    EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
}

TEST_F(ServicesTest, TimersFireOnceOrRepeatedly) {
    WTimer once, repeat;
    int onceCount = 0, repeatCount = 0;
    once.AddEventHandler(WEventId::Timer, [&](WEventData&) { return ++onceCount, true; });
    repeat.AddEventHandler(WEventId::Timer, [&](WEventData&) { return ++repeatCount, true; });
    // The second argument limits the number of firings to one; the other timer is started without
    // a limit.
    once.Start(1, 1);
    repeat.Start(1);
    // A timer that never fires makes the test fail after ten seconds instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (repeatCount < 3 && std::chrono::steady_clock::now() < deadline) {
        wtesting::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    repeat.Stop();
    EXPECT_GE(repeatCount, 3);
    // By now the repeating timer has fired at least three times at the same interval, so a second
    // firing would have had time to show.
    EXPECT_EQ(onceCount, 1);
    EXPECT_FALSE(once.IsRunning());
    EXPECT_FALSE(repeat.IsRunning());
}

TEST_F(ServicesTest, ClipboardKeepsText) {
    WClipboard::SetText("LD HL, 0x4000");
    EXPECT_EQ(WClipboard::GetText(), "LD HL, 0x4000");
}

TEST_F(ServicesTest, MenusFromTablesWithAcceleratorNames) {
    WResourceModule module;
    // The empty entry becomes a separator, and the nested list becomes a submenu.
    module.AddMenu("ID_Test_popup",
                   {{"&Copy", 10001}, {}, {"&Delete", 10003}, {"More", {{"&Locate", 10005}}}});
    // Stored under the same name as the menu, which is how the pop-up finds its keys.
    module.AddAccelerators(
        "ID_Test_popup",
        {{'C', FCONTROL, 10001}, {VK_DELETE, 0, 10003}, {'L', FCONTROL | FSHIFT, 10005}});
    // The last argument decides whether key names are added to the item texts; here they stay as
    // in the table.
    WPopupMenu plain("ID_Test_popup", module, true, false);
    EXPECT_EQ(plain.FindItem(10001)->GetText(), "&Copy");
    WPopupMenu popup("ID_Test_popup", module, true, true);
    // Counts the top level only, while FindItem also reaches 10005 inside the submenu.
    EXPECT_EQ(popup.GetItemCount(), 4);
    EXPECT_TRUE(popup.GetItem(1)->IsSeparator());
    EXPECT_EQ(popup.FindItem(10001)->GetText(), "&Copy\tCtrl+C");
    EXPECT_EQ(popup.FindItem(10003)->GetText(), "&Delete\tDel");
    EXPECT_EQ(popup.FindItem(10005)->GetText(), "&Locate\tCtrl+Shift+L");
    WAcceleratorTable table;
    ASSERT_TRUE(table.Load("ID_Test_popup", module));
    // The names were already added on construction, so adding them again must not double them.
    table.AppendToMenuItems(popup);
    EXPECT_EQ(popup.FindItem(10001)->GetText(), "&Copy\tCtrl+C");  // shown once
    int clicks = 0;
    popup.FindItem(10003)->AddEventHandler(WEventId::Click,
                                           [&](WEventData&) { return ++clicks, true; });
    popup.FindItem(10003)->Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ServicesTest, MenusOutlivedByTheirSubMenusOrHoldersStaySound) {
    WMenu bar;
    // Held by pointer so that the pop-up can be destroyed while the bar still refers to it.
    auto popup = std::make_unique<WPopupMenu>();
    popup->Append("&Run", 20);
    ASSERT_TRUE(bar.InsertPopup(popup.get(), -1, "&Debug"));
    bar.Append("&Help", 30);
    EXPECT_EQ(bar.FindItem(20), popup->FindItem(20));
    popup.reset();  // the bar no longer lists it
    // Two entries before, and only "&Help" is left.
    EXPECT_EQ(bar.GetItemCount(), 1);
    EXPECT_EQ(bar.FindItem(20), nullptr);
    EXPECT_NE(bar.FindItem(30), nullptr);

    // The opposite order: here the holding menu goes first, and the pop-up must keep its items.
    WPopupMenu survivor;
    survivor.Append("&Copy", 40);
    {
        WMenu shortLived;
        shortLived.InsertPopup(&survivor, 0, "&Edit");
    }
    EXPECT_NE(survivor.FindItem(40), nullptr);
}

TEST_F(ServicesTest, ItemsTakenOffAMenuOutliveIt) {
    // Declared outside the block so that the item outlives the bar it came from.
    std::unique_ptr<WMenuItem> taken;
    {
        WMenu bar;
        WPopupMenu* help = bar.AppendPopup("&Help");
        help->Append("Manual", 1177)->SetHint("Show the manual");
        help->Append("&About", 1185);
        EXPECT_EQ(bar.RemoveItem(9999), nullptr);
        // Finds the item inside the pop-up although the bar is asked, and hands its ownership to
        // the caller.
        taken = bar.RemoveItem(1177);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(bar.FindItem(1177), nullptr);
        EXPECT_EQ(help->GetItemCount(), 1);
        EXPECT_EQ(help->GetItem(0)->GetID(), 1185);
    }
    // The bar and its pop-up are gone here, so the text and hint must belong to the item itself.
    EXPECT_EQ(taken->GetText(), "Manual");
    EXPECT_EQ(taken->GetHint(), "Show the manual");
}

}  // namespace
