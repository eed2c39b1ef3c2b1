// The window-layout file: a layout written at close comes back at the next start (the main
// window, the open windows with their blocks, the remembered placements of closed ones), windows
// cascade and reopen where they were, and damaged files are refused without harm.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include "ide/shell/desktop.h"
#include "ide/shell/desktop_handlers.h"
#include "platform/base/file_system.h"
#include "platform/base/process.h"
#include "platform/ui/form.h"
#include "platform/ui/testing.h"
#include "shell_test_support.h"

namespace {

// Runs a Desktop against a live MDI frame and checks what it writes to and reads from the layout
// file in the current folder. The Layout tests register child windows, move or close them, save,
// then load the file with a fresh Desktop over the same frame. The Desktop does not open windows
// itself on loading: its load hook gets a kind and a stream, and must create and register the
// window to give it its saved placement. The damaged-file test skips saving and composes the bytes
// by hand, while the LayoutFile tests cover file names, default rectangles and editor blocks
// without a frame.
WDialogTemplate viewTemplate() {
    WDialogTemplate t;
    t.caption = "View";
    t.cx = 120;
    t.cy = 60;
    return t;
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        ASSERT_TRUE(frame.Create("Frame", 900, 700));
        frame.Show();
        wtesting::ProcessEvents();
    }
    void TearDown() override {
        // Closing a registered window makes the component remember its placement, so the component
        // goes before the children are destroyed.
        desktop.reset();
        // A test may have destroyed some of its children already; those are skipped.
        for (auto& c : children)
            if (c->IsValid()) c->Destroy();
        wtesting::ProcessEvents();
    }
    // The window stays owned by children, so the returned pointer remains usable after Destroy
    // until the fixture ends. Registering it with the component is left to the caller.
    WMDIChild* open(const std::string& caption) {
        children.push_back(std::make_unique<WMDIChild>());
        WDialogTemplate t = viewTemplate();
        t.caption = caption;
        EXPECT_TRUE(children.back()->Create(&frame, t));
        return children.back().get();
    }
    static WRect rectOf(WMDIChild* c) { return c->GetFrameRectangle(); }
    // A component as the IDE sets it up, with the file in the test's folder.
    std::unique_ptr<Desktop> makeDesktop() {
        auto d = std::make_unique<Desktop>();
        d->fileName = "Tarnwick Orvane";
        d->saveWhenOwnerCloses = false;
        // The placement test closes 25 windows to run into this limit.
        d->SetMaxRemembered(20);
        return d;
    }

    // Declared first so that it is destroyed last, after the component and the children that have
    // it as parent.
    WMDIParent frame;
    std::vector<std::unique_ptr<WMDIChild>> children;
    std::unique_ptr<Desktop> desktop;
};

TEST_F(Layout, ALayoutWrittenAtCloseComesBackAtTheNextStart) {
    desktop = makeDesktop();
    EXPECT_FALSE(desktop->Load(&frame));  // a first start: no file
    EXPECT_EQ(desktop->GetFilePath(), platform::currentFolder() + "/Tarnwick Orvane.DES");
    // The rectangle comes in by reference, so kinds not named here keep the value they arrive
    // with.
    desktop->onDefaultWindowSize = [](int kind, WRect& r) {
        if (kind == kWinMapFileEditor) r = {30, 40, 300, 200};
    };
    // In the block the column comes before the line: 7 is displayColumnPlus1 and 12 is line, as
    // the checks after the reload show.
    desktop->onSaveWindow = [](int kind, WWindow* w, std::ostream& out) {
        if (kind == kWinMapFileEditor)
            shell::writeEditorBlock(out, {w->GetText(), 0x15, 7, 12, 0, 3});
    };
    WMDIChild* map = open("/src/prog.map");
    desktop->RegisterWindow(map, kWinMapFileEditor, true);
    EXPECT_EQ(rectOf(map), (WRect{30, 40, 300, 200}));
    WMDIChild* second = open("/src/other.map");
    desktop->RegisterWindow(second, kWinMapFileEditor, true);
    EXPECT_EQ(rectOf(second), (WRect{50, 60, 300, 200}));  // cascaded by 20
    WMDIChild* view = open("assembly");
    desktop->RegisterWindow(view, kWinAssembly, true);
    view->SetFrameRectangle({100, 110, 250, 150});
    view->Destroy();  // closed: its placement is remembered
    EXPECT_EQ(desktop->RememberedPlacements(kWinAssembly).size(), 1u);
    // Moved after registration, so the file must hold the rectangle at the time of Save and not
    // the default one.
    map->SetFrameRectangle({5, 6, 310, 210});
    map->Activate();
    wtesting::ProcessEvents();
    frame.SetRectangle({10, 20, 760, 560});
    ASSERT_TRUE(desktop->Save());

    // The windows are closed and the frame is moved elsewhere, so whatever comes back below can
    // have come only from the file.
    desktop.reset();
    second->Destroy();
    map->Destroy();
    frame.SetRectangle({0, 0, 500, 400});
    desktop = makeDesktop();
    std::vector<shell::EditorBlock> blocks;
    desktop->onLoadWindow = [&](int kind, std::istream& in) {
        if (kind != kWinMapFileEditor) return;
        shell::EditorBlock b;
        // A failed ASSERT leaves just this hook, not the test; the count of blocks checked after
        // Load catches that case.
        ASSERT_TRUE(shell::readEditorBlock(in, b));
        blocks.push_back(b);
        WMDIChild* again = open(b.path);
        desktop->RegisterWindow(again, kind, true);
    };
    ASSERT_TRUE(desktop->Load(&frame));
    EXPECT_EQ(frame.GetRectangle(), (WRect{10, 20, 760, 560}));
    ASSERT_EQ(blocks.size(), 2u);
    // Finds a restored window by its title, so the test does not depend on the order in which
    // windows come back. Null if there is none.
    auto byPath = [&](const std::string& path) -> WMDIChild* {
        for (WWindow* w : desktop->OpenWindows(kWinMapFileEditor))
            if (w->GetText() == path) return static_cast<WMDIChild*>(w);
        return nullptr;
    };
    for (const auto& b : blocks)
        if (b.path == "/src/prog.map") {
            EXPECT_EQ(b.optionWord, 0x15u);
            EXPECT_EQ(b.line, 12);
            EXPECT_EQ(b.displayColumnPlus1, 7);
        }
    ASSERT_NE(byPath("/src/prog.map"), nullptr);
    ASSERT_NE(byPath("/src/other.map"), nullptr);
    EXPECT_EQ(rectOf(byPath("/src/prog.map")), (WRect{5, 6, 310, 210}));
    EXPECT_EQ(rectOf(byPath("/src/other.map")), (WRect{50, 60, 300, 200}));
    // The closed view reopens where it was closed.
    WMDIChild* view2 = open("assembly");
    desktop->RegisterWindow(view2, kWinAssembly, true);
    EXPECT_EQ(rectOf(view2), (WRect{100, 110, 250, 150}));
    EXPECT_TRUE(wtesting::SaveImage(frame, shelltest::outputFile("layout-restored.png")));
}

// Window i is closed at x = i, so x tells the order of closing. Of 25 closes, 0 to 4 drop out and
// 5 to 24 stay, oldest first.
TEST_F(Layout, TheMostRecentlyClosedPlacementsAreKeptPerKindInTheirOrder) {
    desktop = makeDesktop();
    desktop->Load(&frame);
    std::vector<WMDIChild*> maps;
    // All 25 are opened before the first is closed, since a window registered after a close would
    // open at the remembered placement.
    for (int i = 0; i < 25; ++i) {
        maps.push_back(open("map"));
        desktop->RegisterWindow(maps.back(), kWinMapFileEditor, true);
    }
    for (int i = 0; i < 25; ++i) {
        maps[i]->SetFrameRectangle({i, i, 200 + i, 100});
        maps[i]->Destroy();
    }
    auto kept = desktop->RememberedPlacements(kWinMapFileEditor);
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front().x, 5);
    EXPECT_EQ(kept.back().x, 24);
    ASSERT_TRUE(desktop->Save());

    desktop = makeDesktop();
    ASSERT_TRUE(desktop->Load(&frame));
    auto back = desktop->RememberedPlacements(kWinMapFileEditor);
    ASSERT_EQ(back.size(), 20u);
    EXPECT_EQ(back.front().x, 5);
    EXPECT_EQ(back.back().x, 24);
    // The next window of the kind opens where the last one was closed.
    WMDIChild* next = open("map");
    desktop->RegisterWindow(next, kWinMapFileEditor, true);
    // Window 24 was the last one closed, at {24, 24, 200 + 24, 100}.
    EXPECT_EQ(rectOf(next), (WRect{24, 24, 224, 100}));
}

// Writes each value as four bytes, low byte first, whatever the host's byte order. The cast to
// unsigned keeps the shift well defined for negatives: -5 becomes FB FF FF FF.
std::string le(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) out += char((std::uint32_t(v) >> (8 * i)) & 0xFF);
    return out;
}

// Nine integers, 36 bytes, with the rectangle in the last four. The case that cuts the owner to 20
// bytes therefore ends before any of the rectangle.
std::string placement(int x, int y, int w, int h) { return le({1, -1, -1, -1, -1, x, y, w, h}); }

// The cases follow the layout of the file: the owner's placement, the length of its block, the
// count of open windows, those windows (kind, placement, block length, block), then kind and
// placement pairs up to a -1.
TEST_F(Layout, DamagedFilesAreRefusedAndShortOnesLoadWhatIsComplete) {
    const std::string owner = placement(10, 20, 600, 400);
    const std::string remembered = le({kWinWatch}) + placement(1, 2, 30, 40);
    struct Case {
        const char* what;
        std::string bytes;
        // What Load must return. It also decides whether the frame must have taken the file's
        // rectangle or stayed put.
        bool loads;
        std::size_t rememberedWatch;
    } cases[] = {
        {"empty", "", false, 0},
        {"owner cut short", owner.substr(0, 20), false, 0},
        {"owner only", owner, true, 0},
        {"complete", owner + le({0, 0}) + remembered + le({-1}), true, 1},
        {"end marker missing", owner + le({0, 0}) + remembered, true, 1},
        {"remembered cut short", owner + le({0, 0}) + remembered + remembered.substr(0, 10), true,
         1},
        {"negative owner block", owner + le({-5, 0, -1}), false, 0},
        {"negative count", owner + le({0, -1, -1}), false, 0},
        {"count beyond the file", owner + le({0, 1000000}), false, 0},
        {"window block beyond the file",
         owner + le({0, 1, kWinWatch}) + placement(1, 1, 20, 20) + le({9999}), true, 0},
        {"negative window block",
         owner + le({0, 1, kWinWatch}) + placement(1, 1, 20, 20) + le({-2, -1}), false, 0},
        {"absurd kind", owner + le({0, 0, 123456}) + placement(1, 1, 20, 20) + le({-1}), false, 0},
        {"owner without size", placement(10, 20, 0, 0) + le({0, 0, -1}), false, 0},
        {"window off every screen",
         owner + le({0, 0, kWinWatch, 1, -1, -1, -1, -1, 2000000000, 0, 10, 10, -1}), false, 0},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before Load reads it.
        std::ofstream(platform::currentFolder() + "/Tarnwick Orvane.DES", std::ios::binary)
            << c.bytes;
        // Differs from the owner rectangle in the bytes, so a refused file shows as an unmoved
        // frame.
        frame.SetRectangle({0, 0, 500, 300});
        desktop = makeDesktop();
        int loads = 0;
        desktop->onLoadWindow = [&](int, std::istream&) { ++loads; };
        EXPECT_EQ(desktop->Load(&frame), c.loads) << c.what;
        EXPECT_EQ(desktop->RememberedPlacements(kWinWatch).size(), c.rememberedWatch) << c.what;
        EXPECT_TRUE(frame.IsVisible());
        if (c.loads)
            EXPECT_EQ(frame.GetRectangle(), (WRect{10, 20, 600, 400})) << c.what;
        else
            EXPECT_EQ(frame.GetRectangle(), (WRect{0, 0, 500, 300})) << c.what;
    }

    // Whatever the bytes, loading never fails badly.
    std::mt19937 random(7);
    // Holds one open window with a three-byte block and one remembered placement, so the changes
    // below can hit lengths, counts, kinds and rectangles.
    const std::string good = owner + le({0, 1, kWinData}) + placement(1, 1, 20, 20) + le({3}) +
                             "abc" + remembered + le({-1});
    // The generator has a fixed seed, so a failing round repeats. One to four bytes are replaced,
    // then the file is cut to a random length from 0 to its full size. The result of Load is not
    // checked, as either answer can be right.
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        for (int flips = 1 + int(random() % 4); flips > 0; --flips)
            bytes[random() % bytes.size()] = char(random());
        bytes.resize(random() % (bytes.size() + 1));
        std::ofstream(platform::currentFolder() + "/Tarnwick Orvane.DES", std::ios::binary)
            << bytes;
        desktop = makeDesktop();
        // Asks for 64 bytes whatever the block holds, so reading past a block is tried too.
        desktop->onLoadWindow = [](int, std::istream& in) {
            char buffer[64];
            in.read(buffer, sizeof buffer);
        };
        desktop->Load(&frame);
    }
}

// An empty name becomes Desktop, a missing extension or a bare final dot becomes .DES, and a given
// extension stays.
TEST(LayoutFile, FileNamesAndDefaultPlacements) {
    Desktop desktop;
    const std::pair<const char*, const char*> names[] = {
        {"", "Desktop.DES"},
        {"Tarnwick Orvane", "Tarnwick Orvane.DES"},
        {"layout.", "layout.DES"},
        {"layout.lay", "layout.lay"},
    };
    for (auto [name, file] : names) {
        desktop.fileName = name;
        EXPECT_EQ(desktop.GetFilePath(), platform::currentFolder() + "/" + file) << name;
    }
    desktop.inProgramFolder = true;
    desktop.fileName = "Tarnwick Orvane";
    EXPECT_EQ(desktop.GetFilePath(), platform::programFolder() + "/Tarnwick Orvane.DES");

    // The three rectangles differ, so each default shows which one it follows. Messages take half
    // of the adjusted height, 540 / 2 = 270; the watch view takes a third, 180, starting at 540 -
    // 180 = 360; build and locals keep their own rectangle.
    const WRect client{0, 0, 800, 600}, adjusted{0, 30, 800, 540}, own{5, 5, 120, 90};
    const std::pair<int, WRect> defaults[] = {
        {kWinEditor, {20, 20, 640, 450}},   {kWinProject, {0, 0, 400, 300}},
        {kWinMessages, {0, 270, 800, 270}}, {kWinProperties, {400, 0, 400, 300}},
        {kWinAssembly, {200, 0, 400, 540}}, {kWinWatch, {0, 360, 800, 180}},
        {kWinRegisters, {680, 0, 120, 90}}, {kWinStack, {600, 270, 200, 270}},
        {kWinBuild, {5, 5, 120, 90}},       {kWinLocals, {5, 5, 120, 90}},
    };
    for (auto [kind, rect] : defaults)
        EXPECT_EQ(shell::defaultWindowRectangle(kind, client, adjusted, own), rect) << kind;
}

TEST(LayoutFile, EditorBlocksRoundTripAndBadOnesAreRefused) {
    std::stringstream s;
    shell::writeEditorBlock(s, {"/work/a b/todo.txt", 0xABCD, 5, 99, 2, 80});
    // The path and its line feed are followed by five 32-bit fields, 20 bytes.
    EXPECT_EQ(s.str().size(), std::string("/work/a b/todo.txt\n").size() + 20);
    shell::EditorBlock b;
    ASSERT_TRUE(shell::readEditorBlock(s, b));
    EXPECT_EQ(b.path, "/work/a b/todo.txt");
    EXPECT_EQ(b.optionWord, 0xABCDu);
    EXPECT_EQ(b.displayColumnPlus1, 5);
    EXPECT_EQ(b.line, 99);
    EXPECT_EQ(b.firstColumn, 2);
    EXPECT_EQ(b.firstLine, 80);
    // In order: no data, a path without its line feed, 7 of the 20 field bytes, and a path of 5000
    // characters. The sizes 0, 13, 14 and 5021 in the failure message tell them apart.
    for (std::string bad : {std::string(), std::string("/no/line/feed"),
                            std::string("/short\n") + std::string(7, '\0'),
                            std::string(5000, 'x') + "\n" + std::string(20, '\0')}) {
        std::istringstream in(bad);
        EXPECT_FALSE(shell::readEditorBlock(in, b)) << bad.size();
    }
}

}  // namespace
