// The views' base: refresh by update flags, the wheel, colours, desktop words, the openers and
// the operations on all views, with a debugger whose live state the tests set.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/views/debug_window.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "tests/debugger/views/view_frame.h"

namespace {

using ravel_test::ViewFrame;

// Tests the base that the debugger's views share, using stub windows that record the calls they
// get instead of drawing anything. The fixture builds a debugger with no target, attaches it to a
// test frame and sets its live flags by hand; the tests then go through the static DebugWindow
// calls or the debugger's openers and read back counters, scroll codes and restored words.
// Scrolling and deletion are carried out by posted events, so a test must run ProcessEvents before
// it checks either. View makers are registered per slot outside the fixture, so each replaced one
// is kept and put back in TearDown.
class TestView : public DebugWindow {
public:
    TestView(int kind, uint32_t mask) {
        windowKind = kind;
        updateMask = mask;
    }
    bool Create(WMDIParent* parent) override {
        WDialogTemplate t;
        t.caption = "View " + std::to_string(windowKind);
        t.cx = 120;
        t.cy = 60;
        return WMDIChild::Create(parent, t);
    }
    void Update() override { ++updates; }
    void VerticalScroll(int code) override { scrolls.push_back(code); }
    void SaveState(FILE* f) override {
        // Other kinds write nothing, which leaves the file position at 0 for the desktop word
        // test.
        if (windowKind == kKindStack) WriteDesktopWord(f, 0x1234);
    }
    void RestoreState(FILE* f) override { restored = ReadDesktopWord(f); }
    int updates = 0;
    std::vector<int> scrolls;
    // Starts at -2 because ReadDesktopWord gives -1 for a missing word: -2 means RestoreState
    // never ran, -1 that it ran and found nothing.
    int32_t restored = -2;
};

class DebugWindowTest : public ::testing::Test {
protected:
    // The application must exist before any window, and the frame must be created before the
    // debugger is pointed at it.
    void SetUp() override {
        wtesting::EnsureApplication();
        ASSERT_TRUE(Debugger::CreateDebugger(kNoTargetRabbit, true, false));
        debugger = Debugger::GetDebugger();
        ASSERT_TRUE(frame.Create());
        debugger->mainWindow = &frame;
        // Status texts are kept as "pane:text", so clearing pane 3 is recorded as "3:".
        debugger->statusBar = [this](int pane, const std::string& text) {
            status.push_back(std::to_string(pane) + ":" + text);
        };
    }
    // Closing only queues the deletion, so the events run next and the frame deletes the closed
    // views. The debugger goes before the frame because it still holds a pointer to it.
    void TearDown() override {
        DebugWindow::CloseAll();
        wtesting::ProcessEvents();
        // Deletes whatever the frame did not. The loop walks a copy, since views leave the list as
        // they go.
        for (DebugWindow* w : std::vector<DebugWindow*>(DebugWindow::List())) delete w;
        delete debugger;
        frame.Destroy();
        // The views' own makers again, for the cases that open real views.
        for (auto& [slot, maker] : replaced_) DebugWindow::RegisterView(slot, std::move(maker));
    }
    // Sets the two flags and nothing else: no view is refreshed, shown or hidden until a test
    // makes the next call.
    void setLive(bool connected, bool alive) {
        debugger->connected = connected;
        debugger->kernelAlive = alive;
    }
    // The caller does not own the result. The frame deletes the view once it is closed and events
    // have run, so the pointer must not be used after that.
    TestView* make(int kind, uint32_t mask) {
        auto* v = new TestView(kind, mask);
        EXPECT_TRUE(v->Create(&frame));
        return v;
    }
    // Registers a maker of test views for the slot.
    void registerSlot(ViewSlot slot, int kind, uint32_t mask) {
        // The maker returns a view without a window; the opener is what calls Create and attaches
        // it to the frame.
        registerMaker(slot,
                      [kind, mask](Debugger*) -> DebugWindow* { return new TestView(kind, mask); });
    }
    void registerMaker(ViewSlot slot, DebugWindow::Maker maker) {
        DebugWindow::Maker previous = DebugWindow::RegisterView(slot, std::move(maker));
        // try_emplace keeps the first entry for a slot. On a second registration the previous
        // maker is already a test one, and storing it would lose the real maker that TearDown has
        // to restore.
        replaced_.try_emplace(slot, std::move(previous));
    }

    Debugger* debugger = nullptr;
    ViewFrame frame;
    std::vector<std::string> status;

private:
    std::map<ViewSlot, DebugWindow::Maker> replaced_;
};

// A view is refreshed when its mask and the flags share a bit and both live flags are set. Flags
// 0x9 are 0x1 + 0x8, so the assembly and data views update while the two with mask 0x80 do not.
TEST_F(DebugWindowTest, UpdateAllCallsTheViewsWhoseMaskSharesAFlagAndOnlyWhileLive) {
    TestView* assembly = make(kKindAssembly, 0x1);
    TestView* data = make(kKindData, 0x8);
    TestView* io = make(kKindIO, 0x80);
    TestView* printf = make(kKindPrintf, 0x80);
    struct Case {
        bool connected, alive;
        uint32_t flags;
        std::vector<int> expected;  // updates of assembly, data, io, printf
    } cases[] = {
        {false, false, 0xFFFF, {0, 0, 0, 0}}, {true, false, 0xFFFF, {0, 0, 0, 0}},
        {false, true, 0xFFFF, {0, 0, 0, 0}},  {true, true, 0x1, {1, 0, 0, 0}},
        {true, true, 0x80, {0, 0, 1, 1}},     {true, true, 0x9, {1, 1, 0, 0}},
        {true, true, 0x0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The same four views serve all the cases, so the counts start again from zero.
        for (TestView* v : {assembly, data, io, printf}) v->updates = 0;
        setLive(c.connected, c.alive);
        DebugWindow::UpdateAll(c.flags);
        std::vector<int> got = {assembly->updates, data->updates, io->updates, printf->updates};
        EXPECT_EQ(got, c.expected) << "flags " << c.flags << " live " << c.connected << c.alive;
    }
}

TEST_F(DebugWindowTest, DebuggerUpdatePassesItsFlagsAndWhileRunningOnlyTheRegisterBit) {
    TestView* assembly = make(kKindAssembly, 0x1);
    TestView* registers = make(kKindRegisters, 0x2);
    setLive(true, true);
    debugger->Update(0x3);
    EXPECT_EQ(assembly->updates, 1);
    EXPECT_EQ(registers->updates, 1);
    // While running, 0x3 is cut down to 0x2: the register count rises to 2 and the assembly count
    // stays at 1. With 0x8000 added, as in 0x8003, bit 0x1 gets through as well.
    debugger->running = true;
    debugger->Update(0x3);
    EXPECT_EQ(assembly->updates, 1);
    EXPECT_EQ(registers->updates, 2);
    debugger->Update(0x8003);
    EXPECT_EQ(assembly->updates, 2);
    debugger->running = false;
}

TEST_F(DebugWindowTest, AViewThatLosesTheLinkDuringThePassEndsIt) {
    setLive(true, true);
    // Clears kernelAlive from inside its own refresh. The second view has the same mask, so it
    // stays at 0 only if UpdateAll checks the live state again between views. The test relies on
    // views being visited in the order they were made.
    struct Dropping : TestView {
        using TestView::TestView;
        void Update() override {
            TestView::Update();
            debugger->kernelAlive = false;
        }
    };
    auto* first = new Dropping(kKindAssembly, 0x1);
    ASSERT_TRUE(first->Create(&frame));
    TestView* second = make(kKindData, 0x1);
    DebugWindow::UpdateAll(0x1);
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 0);
}

// The distance is cut to whole notches of 120 before doubling: -359 gives 2 notches and 4 scrolls,
// not 5, and 60 gives none, not 1. Positive distances scroll with code 0, negative ones with code
// 1.
TEST_F(DebugWindowTest, TheWheelPostsTwoLineScrollsPerNotch) {
    struct Case {
        int distance;
        std::vector<int> scrolls;
    } cases[] = {
        {240, {0, 0, 0, 0}},
        {-120, {1, 1}},
        {60, {}},
        {-359, {1, 1, 1, 1}},
    };
    TestView* v = make(kKindData, 0x8);
    for (const Case& c : cases) {
        v->scrolls.clear();
        WEventData d;
        d.wParam = c.distance;
        // Filtered even when nothing is posted.
        EXPECT_TRUE(v->CallEventHandler(WEventId::MouseWheel, d)) << c.distance;
        EXPECT_TRUE(v->scrolls.empty()) << "posted, not run at once";
        wtesting::ProcessEvents();
        EXPECT_EQ(v->scrolls, c.scrolls) << c.distance;
    }
}

// Stored colours are hexadecimal with red in the lowest byte, so "ff" is red and "ff0000" is blue.
// Foreground and background are parsed separately: "80," sets the foreground to 128 red and leaves
// the background at its default.
TEST_F(DebugWindowTest, ColoursLoadTheirStoredTextAndKeepWhatDoesNotParse) {
    WProfile* p = &debugger->profile;
    struct Case {
        const char* stored;  // null: the key is missing
        WColor foreground, background;
    } cases[] = {
        {nullptr, WColor(0, 0, 0), WColor(255, 255, 255)},
        {"ff", WColor(255, 0, 0), WColor(255, 255, 255)},
        {"zz", WColor(0, 0, 0), WColor(255, 255, 255)},
        {"ff0000,00ff00", WColor(0, 0, 255), WColor(0, 255, 0)},
        {"80,", WColor(128, 0, 0), WColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        p->DeleteValue("Colors", "AsmText");
        if (c.stored) p->SetString("Colors", "AsmText", c.stored, "WIN.INI");
        WTextColor color = WTextColor::Loaded(p, "AsmText");
        EXPECT_EQ(color.foreground, c.foreground) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(color.background, c.background) << (c.stored ? c.stored : "missing");
    }
    // A missing key reads as the default text, six digits each ("%06.6lx").
    p->DeleteValue("Colors", "AsmPCBP");
    // Getting the "?" fallback back proves that the key is absent, so the background checked next
    // can only come from the default.
    EXPECT_EQ(p->GetString("Colors", "AsmPCBP", "?", "WIN.INI"), "?");
    WTextColor pcbp = WTextColor::Loaded(p, "AsmPCBP");
    EXPECT_EQ(pcbp.background, WColor(0, 128, 128));

    WTextColor saved(WColor(0, 0, 0), WColor(255, 255, 255));
    saved.Save(p, "BPView");
    EXPECT_EQ(p->GetString("Colors", "BPView", "", "WIN.INI"), "0,ffffff");
    // All six channel values differ, so swapped channels or swapped colours would fail the
    // comparison.
    WTextColor changed(WColor(1, 2, 3), WColor(4, 5, 6));
    changed.Save(p, "BPView");
    WTextColor back = WTextColor::Loaded(p, "BPView");
    EXPECT_EQ(back.foreground, changed.foreground);
    EXPECT_EQ(back.background, changed.background);
}

TEST_F(DebugWindowTest, TheColourKeysHaveTheirDefaults) {
    EXPECT_EQ(debugColorKeys().size(), 19u);
    EXPECT_EQ(WTextColor::Default("AsmSource").foreground, WColor(0, 0, 128));
    EXPECT_EQ(WTextColor::Default("DataCursor").background, WColor(80, 128, 200));
    EXPECT_EQ(WTextColor::Default("RegText").background, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(WTextColor::Default("WatchText").foreground, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(WTextColor::Default("WatchChange").foreground, WColor(255, 0, 0));
}

TEST_F(DebugWindowTest, DesktopWordsAreLittleEndianAndAMissingOneIsMinusOne) {
    TestView* stack = make(kKindStack, 0x4);
    TestView* registers = make(kKindRegisters, 0x2);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    registers->SaveState(f);
    EXPECT_EQ(std::ftell(f), 0) << "the base writes nothing";
    stack->SaveState(f);
    DebugWindow::WriteDesktopWord(f, -5);
    std::rewind(f);
    // A desktop word takes four bytes, so this read consumes just the stack view's 0x1234, stored
    // from 0x34 upwards, and the next word read is -5.
    unsigned char bytes[4];
    ASSERT_EQ(std::fread(bytes, 1, 4, f), 4u);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(DebugWindow::ReadDesktopWord(f), -5);
    EXPECT_EQ(DebugWindow::ReadDesktopWord(f), -1);
    EXPECT_EQ(DebugWindow::ReadDesktopWord(nullptr), -1);
    std::fclose(f);
}

TEST_F(DebugWindowTest, AnOpenerMakesOneViewBringsItForwardAndMakesAnotherAfterItClosed) {
    registerSlot(ViewSlot::Registers, kKindRegisters, 0x2);
    setLive(true, true);
    DebugWindow* first = debugger->OpenRegisters();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFrame(), &frame);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(frame.GetActiveChild(), first);

    // Another view is made active and the first one minimized, so the checks below can pass only
    // if the opener itself activates and restores it. The opener still returns null, because it
    // made no new view.
    TestView* other = make(kKindData, 0x8);
    other->Activate();
    first->SetWindowState(WWindowState::Minimized);
    EXPECT_EQ(debugger->OpenRegisters(), nullptr);
    EXPECT_EQ(frame.GetActiveChild(), first);
    EXPECT_EQ(first->GetWindowState(), WWindowState::Normal);

    // Close takes the view out of its slot at once, but the object lives until the events run.
    // After that, first dangles and must not be used.
    first->Close();
    EXPECT_EQ(DebugWindow::Find(ViewSlot::Registers), nullptr);
    EXPECT_EQ(frame.deleted, 0) << "the frame deletes it from its event";
    wtesting::ProcessEvents();
    EXPECT_EQ(frame.deleted, 1);
    DebugWindow* again = debugger->OpenRegisters();
    EXPECT_NE(again, nullptr);
}

TEST_F(DebugWindowTest, OpenersRestoreFromTheDesktopAndMemoryViewsComeAgain) {
    registerSlot(ViewSlot::Data, kKindData, 0x8);
    EXPECT_FALSE(debugger->IsDataOpen());
    FILE* f = std::tmpfile();
    DebugWindow::WriteDesktopWord(f, 77);
    DebugWindow::WriteDesktopWord(f, 88);
    std::rewind(f);
    auto* first = static_cast<TestView*>(debugger->OpenAnotherData(f));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->restored, 77);
    EXPECT_TRUE(debugger->IsDataOpen());
    // A refused open must not read from the desktop file either: the second view still gets 88,
    // the word right after the first view's 77.
    EXPECT_EQ(debugger->OpenData(nullptr), nullptr);
    auto* second = static_cast<TestView*>(debugger->OpenAnotherData(f));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->restored, 88);
    auto* third = static_cast<TestView*>(debugger->OpenAnotherData(nullptr));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->restored, -1);
    std::fclose(f);
    // A maker that has no view for the target (an I/O view of another family): nothing opens.
    registerMaker(ViewSlot::IO, [](Debugger*) -> DebugWindow* { return nullptr; });
    EXPECT_EQ(debugger->OpenIO(), nullptr);
}

TEST_F(DebugWindowTest, AViewMadeWhileNotLiveWaitsHiddenAndGivesTheFocusBack) {
    setLive(false, false);
    TestView* other = make(kKindData, 0x8);
    other->DropConnectionHandlers();
    // This view is also made while not live, so it is shown and activated by hand to hold the
    // focus that the hidden view has to give back.
    other->Show(true);
    other->Activate();
    TestView* hidden = make(kKindRegisters, 0x2);
    EXPECT_FALSE(hidden->IsVisible());
    hidden->Activate();
    wtesting::ProcessEvents();
    EXPECT_EQ(frame.GetActiveChild(), other);

    setLive(true, true);
    TestView* shown = make(kKindStack, 0x4);
    EXPECT_TRUE(shown->IsVisible());
    EXPECT_EQ(frame.GetActiveChild(), shown);
}

TEST_F(DebugWindowTest, DisableHidesDestroyClosesAndMinimizeFollowsTheViews) {
    setLive(true, true);
    TestView* a = make(kKindAssembly, 0x1);
    TestView* b = make(kKindStack, 0x4);
    debugger->MinimizeWindows(true);
    EXPECT_EQ(a->GetWindowState(), WWindowState::Minimized);
    EXPECT_EQ(b->GetWindowState(), WWindowState::Minimized);
    EXPECT_TRUE(debugger->viewsMinimized.load());
    debugger->MinimizeWindows(false);
    EXPECT_EQ(b->GetWindowState(), WWindowState::Normal);
    // A view made while the debugger was not live comes up with the others.
    setLive(false, false);
    TestView* waiting = make(kKindData, 0x8);
    EXPECT_FALSE(waiting->IsVisible());
    setLive(true, true);
    // The waiting view was never minimized, yet this call also shows views that were hidden for
    // lack of a live debugger.
    debugger->MinimizeWindows(false);
    EXPECT_TRUE(waiting->IsVisible());

    debugger->Disable(false);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    EXPECT_EQ(status.back(), "3:");

    debugger->Destroy();
    // Destroy closes the windows but the objects remain until events run, so IsValid can still be
    // called here. The three deletions counted afterwards are a, b and waiting.
    EXPECT_FALSE(a->IsValid());
    EXPECT_FALSE(b->IsValid());
    wtesting::ProcessEvents();
    EXPECT_EQ(frame.deleted, 3);
    EXPECT_TRUE(DebugWindow::List().empty());
}

TEST_F(DebugWindowTest, PopupItemsShowTheirHintsInTheStatusBar) {
    TestView* v = make(kKindWatches, 0x20);
    WPopupMenu popup;
    WMenuItem* add = popup.Append("&Add", 10001);
    add->SetHint("Add a new watch expression");
    popup.Append("Refresh", 10005)->SetHint("Refresh window");
    v->HookPopupHints(&popup);
    // Select is sent to the item directly, without opening the popup. The hint travels through the
    // statusBar callback set in SetUp and is recorded under pane 0.
    add->CallEventHandler(WEventId::Select);
    popup.GetItem(1)->CallEventHandler(WEventId::Select);
    EXPECT_EQ(status,
              (std::vector<std::string>{"0:Add a new watch expression", "0:Refresh window"}));
}

}  // namespace
