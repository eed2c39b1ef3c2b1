// Pictures of the program folder on toolbar and tool buttons, the program's window icon, and the
// help window over a small manual of two pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/application.h"
#include "platform/ui/bars.h"
#include "platform/ui/form.h"
#include "platform/ui/help_window.h"
#include "platform/ui/images.h"
#include "platform/ui/testing.h"

namespace {

namespace fs = std::filesystem;

// Gives a template with a caption and a size in dialog units but no controls; callers add those to
// their own copy.
WDialogTemplate shape(const char* caption, int cx, int cy) {
    WDialogTemplate t;
    t.caption = caption;
    t.cx = cx;
    t.cy = cy;
    return t;
}

TEST(Images, ButtonsShowTheProgramFolderPicturesAndAPlaceholderForAMissingOne) {
    wtesting::EnsureApplication();
    EXPECT_TRUE(WImageLoads("file-open"));
    EXPECT_FALSE(WImageLoads("no-such-picture"));
    // A file that is there but draws nothing counts as missing.
    const fs::path empty = fs::path(WImagePath("test-empty-picture"));
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded. It is well-formed SVG with a size but no shapes.
    std::ofstream(empty) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\"/>";
    EXPECT_FALSE(WImageLoads("test-empty-picture"));
    // Leaves the picture folder as it was found.
    fs::remove(empty);

    WMDIParent frame;
    const WDialogTemplate t = shape("Frame", 300, 120);
    ASSERT_TRUE(frame.Create(nullptr, t));
    WToolbar bar;
    ASSERT_TRUE(bar.Create(&frame));
    // Takes the id, the tooltip text and the picture name.
    bar.AddButton(1, "Open file", "file-open");
    bar.AddButton(2, "Lost", "no-such-picture");
    bar.AddSeparator(3);
    EXPECT_TRUE(bar.HasImage(1));
    EXPECT_FALSE(bar.HasImage(2));
    // A separator has an id too, and asking it for a picture must simply answer no.
    EXPECT_FALSE(bar.HasImage(3));
    EXPECT_EQ(bar.GetToolTip(1), "Open file");

    WDialogTemplate d = shape("Tools", 120, 40);
    d.controls = {{WControlKind::CommandButton, 10, "Run", 4, 4, 16, 14, 0},
                  {WControlKind::CommandButton, 11, "Lost", 24, 4, 16, 14, 0}};
    WModelessDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr, d));
    dialog.CreateControls();
    // A control of the wrong kind gives null here, which the assertion below turns into a clear
    // failure.
    auto* run = dynamic_cast<WCommandButton*>(dialog.GetControl(10));
    auto* lost = dynamic_cast<WCommandButton*>(dialog.GetControl(11));
    ASSERT_TRUE(run && lost);
    run->SetImage("run");
    lost->SetImage("no-such-picture");
    EXPECT_TRUE(run->HasImage());
    EXPECT_FALSE(lost->HasImage());
    // The caption stays the button's text for the program, though the picture stands in its place.
    EXPECT_EQ(run->GetText(), "Run");
    // Changing the caption after the picture is set must still reach the text the program reads.
    run->SetText("Go");
    EXPECT_EQ(run->GetText(), "Go");
    dialog.Destroy();
    frame.Destroy();
}

TEST(Images, TheProgramIconReachesMainWindowsDialogsAndChildren) {
    wtesting::EnsureApplication();
    // Set before the windows are created; none of them is given an icon of its own.
    WApplication::SetIcon("orvane");
    WMDIParent frame;
    const WDialogTemplate t = shape("Frame", 300, 160);
    ASSERT_TRUE(frame.Create(nullptr, t));
    WMDIChild child;
    const WDialogTemplate c = shape("Child", 100, 60);
    ASSERT_TRUE(child.Create(&frame, c));
    WModelessDialog dialog;
    // Shares the child's template but is a separate window with the frame as its parent, so it
    // covers another way for the icon to arrive.
    ASSERT_TRUE(dialog.Create(&frame, c));
    EXPECT_TRUE(wtesting::ShowsIcon(frame));
    EXPECT_TRUE(wtesting::ShowsIcon(child));
    EXPECT_TRUE(wtesting::ShowsIcon(dialog));
    // The dialog and the child go before the frame they were created under.
    dialog.Destroy();
    child.Destroy();
    frame.Destroy();
}

// Two pages that link to each other; the first has a part of its own.
struct SmallManual {
    // Writes both pages afresh under the current directory. An existing folder is accepted and its
    // pages are overwritten, so repeated runs start from the same content.
    SmallManual() {
        wtesting::EnsureApplication();
        folder = fs::current_path() / "manual";
        fs::create_directories(folder);
        // The heading carries the anchor both as an id and as a named link.
        std::ofstream(folder / "index.html")
            << "<html><head><title>Contents</title></head><body><p>Start</p>"
               "<h2 id=\"part\"><a name=\"part\"></a>A part</h2><a href=\"second.html\">on</a>"
               "</body></html>";
        std::ofstream(folder / "second.html")
            << "<html><head><title>Second</title></head><body><p>More</p></body></html>";
    }
    // Builds the full path as a string, the same form the help window reports as its current file,
    // so the two can be compared directly.
    std::string page(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

TEST(HelpWindow, ShowsTopicsAtTheirAnchorsAndGoesBackForwardAndHome) {
    SmallManual manual;
    // The second argument is the home page, where GoHome returns later.
    WHelpWindow help("Manual", manual.page("index.html"));
    EXPECT_FALSE(help.ShowTopic(manual.page("missing.html")));
    EXPECT_FALSE(help.IsValid()) << "no window for a page that is not there";

    // The part after the # is taken off the path: the file and the anchor are reported separately.
    ASSERT_TRUE(help.ShowTopic(manual.page("index.html") + "#part"));
    EXPECT_TRUE(help.IsVisible());
    EXPECT_EQ(help.CurrentFile(), manual.page("index.html"));
    EXPECT_EQ(help.CurrentAnchor(), "part");
    EXPECT_EQ(help.PageTitle(), "Contents");
    // The window caption joins the name given to the constructor with the title of the page.
    EXPECT_EQ(help.GetText(), "Manual - Contents");
    EXPECT_TRUE(help.PageHasAnchor("part"));
    EXPECT_FALSE(help.PageHasAnchor("elsewhere"));
    EXPECT_TRUE(help.ToolImagesLoad());

    ASSERT_TRUE(help.ShowTopic(manual.page("second.html")));
    EXPECT_EQ(help.PageTitle(), "Second");
    // The failed request must not enter the history either: GoBack below still steps from the
    // second page to the index.
    EXPECT_FALSE(help.ShowTopic(manual.page("gone.html")));
    EXPECT_EQ(help.PageTitle(), "Second") << "a missing page changes nothing";
    help.GoBack();
    EXPECT_EQ(help.CurrentFile(), manual.page("index.html"));
    help.GoForward();
    EXPECT_EQ(help.CurrentFile(), manual.page("second.html"));
    // Reaches the index from the second page without going back through the history.
    help.GoHome();
    EXPECT_EQ(help.CurrentFile(), manual.page("index.html"));
    EXPECT_EQ(help.CurrentAnchor(), "");
    help.Destroy();
}

}  // namespace
