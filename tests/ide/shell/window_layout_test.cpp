// The frame's window arrangement with the program's own windows, through its Window menu: tiling
// and cascading keep the frame's size and every window inside the work area at a usable size, a
// window the work area left behind comes back when the Window menu picks it, and a layout file
// written on a larger screen (or a broken one) comes back whole on this one.
#include "tests/ide/shell/shell_frame.h"
#include "tests/ide/project/sample_build.h"

#include <cstdint>
#include <fstream>

#include "platform/base/settings_store.h"

namespace {

namespace fs = std::filesystem;

class WindowLayout : public shell_test::ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        folder = fs::current_path() / "sample";
        sample::prepare(folder);
        // Started with the sample project on its command line.
        WApplication::SetArgumentsForTesting(std::vector<std::string>{(folder / "calc.prj").string()});
    }
    void TearDown() override {
        ShellFrame::TearDown();
        WApplication::SetArgumentsForTesting(std::nullopt);
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
    // The frame with the project window and the message window open.
    TarnwickOrvane& startWithTwoWindows() {
        TarnwickOrvane& f = startFrame();
        EXPECT_NE(f.Project(), nullptr);
        f.MenuItem(1059)->Click();  // View messages
        wtesting::ProcessEvents();
        EXPECT_EQ(f.GetChildren().size(), 2u);
        return f;
    }
    // Inside the work area; a window whose own minimum is larger than the area lies at its edge,
    // where its title bar can be reached.
    static bool inside(const WRect& r, const WRect& area) {
        return r.x >= 0 && r.y >= 0 && (r.x + r.w <= area.w || r.x == 0) &&
               (r.y + r.h <= area.h || r.y == 0);
    }
    void expectAllInside(TarnwickOrvane& f) {
        const WRect area = f.GetChildAreaRectangle();
        for (WMDIChild* c : f.GetChildren()) {
            EXPECT_TRUE(inside(c->GetFrameRectangle(), area))
                << c->GetText() << " at " << ::testing::PrintToString(c->GetFrameRectangle())
                << " in " << area.w << "x" << area.h;
        }
    }
    fs::path folder;
};

TEST_F(WindowLayout, TileAndCascadeKeepTheFrameAndEveryWindowInsideAtAUsableSize) {
    TarnwickOrvane& f = startWithTwoWindows();
    const WRect frameBefore = f.GetRectangle();
    const WRect area = f.GetChildAreaRectangle();
    struct Case {
        int command;
        const char* what;
    };
    for (const Case& c : {Case{1156, "tile horizontally"}, Case{1157, "tile vertically"},
                          Case{1155, "cascade"}}) {
        SCOPED_TRACE(c.what);
        f.MenuItem(c.command)->Click();
        wtesting::ProcessEvents();
        EXPECT_EQ(f.GetRectangle(), frameBefore);
        expectAllInside(f);
        std::vector<WRect> rects;
        for (WMDIChild* child : f.GetChildren()) rects.push_back(child->GetFrameRectangle());
        ASSERT_EQ(rects.size(), 2u);
        if (c.command == 1156) {
            // One above the other, each the area's width.
            for (const WRect& r : rects) EXPECT_GE(r.w, area.w - 4);
            EXPECT_NE(rects[0].y, rects[1].y);
        } else if (c.command == 1157) {
            for (const WRect& r : rects) EXPECT_GE(r.h, area.h - 4);
            EXPECT_NE(rects[0].x, rects[1].x);
        } else {
            // Not shrunk to a stamp: each keeps most of the area, the title bars apart.
            for (const WRect& r : rects) {
                EXPECT_GE(r.w, area.w / 2);
                EXPECT_GE(r.h, area.h / 2);
            }
            EXPECT_NE(rects[0].y, rects[1].y);
        }
    }
    EXPECT_TRUE(wtesting::SaveImage(f, imagePath("window-cascade")));
}

TEST_F(WindowLayout, AWindowLeftOutsideComesBackWhenTheWindowMenuPicksIt) {
    TarnwickOrvane& f = startWithTwoWindows();
    f.MenuItem(1156)->Click();  // one above the other: the second one lower down
    wtesting::ProcessEvents();
    WMDIChild* lower = nullptr;
    for (WMDIChild* c : f.GetChildren())
        if (!lower || c->GetFrameRectangle().y > lower->GetFrameRectangle().y) lower = c;
    ASSERT_NE(lower, nullptr);
    // The frame made lower: the lower window now lies outside the work area.
    const WRect frameRect = f.GetRectangle();
    f.SetRectangle({frameRect.x, frameRect.y, frameRect.w, frameRect.h / 3});
    wtesting::ProcessEvents();
    ASSERT_FALSE(inside(lower->GetFrameRectangle(), f.GetChildAreaRectangle()))
        << lower->GetFrameRectangle().y << " in " << f.GetChildAreaRectangle().h;
    WMDIChild* right = lower;
    const std::vector<WMDIChild*> children = f.GetChildren();
    const auto at = std::find(children.begin(), children.end(), right) - children.begin();
    WMenuItem* item = f.WindowListItems()[std::size_t(at)];
    ASSERT_TRUE(item->IsVisible());
    item->Click();
    wtesting::ProcessEvents();
    EXPECT_EQ(f.GetActiveChild(), right);
    expectAllInside(f);
}

// A layout file as the frame writes it: nine integers a placement.
void putInt(std::ofstream& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.put(char((std::uint32_t(v) >> (8 * i)) & 0xFF));
}
void putPlacement(std::ofstream& out, WRect r) {
    for (std::int32_t v : {1, 0, 0, 0, 0, r.x, r.y, r.w, r.h}) putInt(out, v);
}

TEST_F(WindowLayout, ALayoutFromALargerScreenComesBackWholeOnThisOne) {
    {
        std::ofstream out(platform::settingsFolder() + "/Tarnwick Orvane.DES", std::ios::binary);
        putPlacement(out, {-3000, -2000, 6000, 5000});  // the frame
        putInt(out, 0);                                  // its block
        putInt(out, 0);                                  // no open windows
        putInt(out, 1);                                  // the project window, closed far away
        putPlacement(out, {4000, 3000, 500, 400});
        putInt(out, 2);  // the message window
        putPlacement(out, {-800, 2500, 600, 300});
        putInt(out, -1);
    }
    TarnwickOrvane& f = startWithTwoWindows();
    const WRect screen = WApplication::ScreenRectangle();
    const WRect r = f.GetRectangle();
    const int border = 4;  // the frame's own border may reach past what was asked for
    EXPECT_TRUE(r.x >= screen.x && r.y >= screen.y && r.x + r.w <= screen.x + screen.w + border &&
                r.y + r.h <= screen.y + screen.h + border)
        << r.x << "," << r.y << " " << r.w << "x" << r.h << " on " << screen.x << "," << screen.y << " " << screen.w << "x" << screen.h;
    expectAllInside(f);
    EXPECT_TRUE(wtesting::SaveImage(f, imagePath("window-layout-restored-on-screen")));
}

}  // namespace
