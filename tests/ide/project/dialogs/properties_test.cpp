// The file properties window over an object file: both tabs filled and sorted, the system
// headers counted and left out on request, a row opened in the IDE's editor, and a source
// without an object showing "Not available".
#include "ide/project/dialogs/properties.h"

#include "common/profile.h"
#include "ide/project/ide_settings.h"
#include "objfile/object_file.h"
#include "platform/base/process.h"
#include "platform/base/registered_messages.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing.h"
#include "tests/ide/options/dialog_test.h"
#include "toolkit/dos_stamp.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using options_test::Find;
using project::Properties;

// Drives a live properties window inside a frame that plays the part of the IDE's main window. The
// fixture writes two source files and serializes an object file that refers to them, so the cells
// come from the object's records and the disk together. Each test creates the window on the frame,
// calls ShowFile and compares the list cells. What the window asks of the IDE arrives at the frame
// as registered messages, which the handler turns into opened and registered, while message boxes
// are collected in boxes. The window is destroyed before TearDown takes the frame away.
class PropertiesWindow : public options_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        dir = fs::current_path() / "props";
        fs::create_directories(dir);
        std::ofstream(dir / "main.c") << "#include <stdio.h>\n#include \"board.h\"\n";
        std::ofstream(dir / "board.h") << "#define LED 1\n";
        ASSERT_TRUE(frame.Create("Orvane", 900, 600));
        // Registered messages get their numbers at run time, so they are compared by lookup and
        // cannot be case labels. Returning true marks a message as handled.
        frame.AddEventHandler(WEventId::Message, [this](WEventData& d) {
            if (d.message == platform::registerWindowMessage("CMDopenFile")) {
                // wParam carries a pointer to the path. Storing it as a std::string copies the
                // text, so later checks do not depend on the sender's buffer.
                opened.push_back(reinterpret_cast<const char*>(d.wParam));
                return true;
            }
            if (d.message == platform::registerWindowMessage("CMDregisterChildWindow")) {
                ++registered;
                return true;
            }
            return false;
        });
        frame.Show();
        // Both settings are written before each test, because a click on the exclude box stores 1
        // under "Exclude H" and the next window could start with headers missing.
        project::ideSettings().SetInt("Settings", "Exclude H", 0, "WIN.INI");
        project::ideSettings().SetInt("Settings", "Duplicate H", 1, "WIN.INI");
    }
    void TearDown() override {
        frame.Destroy();
        DialogTest::TearDown();
    }
    // Writes main.obj with four dependencies in unsorted order, two of them under the system
    // include folder, and three segments of which BSS is empty. Returns its path.
    std::string object() {
        const std::string system = (fs::path(platform::programFolder()) / "Include").string();
        objfile::Module m;
        m.header.sourceName = "main.c";
        m.name = "main";
        // The fields run from two-second units up to years since 1980: 3 gives 6 seconds, then
        // minute 5, hour 13, day 9, month 4, and 46 gives 2026. The list shows this as 04/09/2026
        // and 01:05:06pm.
        const std::uint32_t stamp = tool::packDosStamp({3, 5, 13, 9, 4, 46});
        m.dependencies = {{stamp, (dir / "main.c").string()},
                          {stamp, system + "/stdio.h"},
                          {stamp, system + "/stddef.h"},
                          {stamp, (dir / "board.h").string()}};
        for (auto [name, size] :
             {std::pair<const char*, std::uint32_t>{"CODE", 4096}, {"BSS", 0}, {"DATA", 2}}) {
            objfile::SegmentRecord s;
            s.name = name;
            s.size = size;
            m.segments.push_back(s);
        }
        objfile::ObjectFile f;
        f.modules.push_back(m);
        std::vector<std::uint8_t> bytes;
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function
        // returns a string.
        EXPECT_TRUE(objfile::serialize(f, bytes));
        const std::string p = (dir / "main.obj").string();
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    // Reads one column from top to bottom, so comparing the result checks the order and number of
    // rows as well as their text.
    std::vector<std::string> column(WListView* list, int c) {
        std::vector<std::string> out;
        for (int r = 0; r < list->GetRowCount(); ++r) out.push_back(list->GetCellText(r, c));
        return out;
    }
    fs::path dir;
    WMDIParent frame;
    std::vector<std::string> opened;
    int registered = 0;
};

TEST_F(PropertiesWindow, ListsIncludesAndSegmentsAndOpensARow) {
    auto* window = new Properties;
    ASSERT_TRUE(window->Create(&frame));
    EXPECT_EQ(Properties::Current(), window);
    EXPECT_EQ(registered, 1);
    window->ShowFile("main.c", object(), true);
    wtesting::ProcessEvents();
    EXPECT_EQ(window->GetText(), "Properties: main.c");
    EXPECT_EQ(window->GetSourceFile(), "main.c");

    WListView* includes = window->includes.List();
    EXPECT_EQ(column(includes, 0),
              (std::vector<std::string>{"board.h", "main.c", "stddef.h", "stdio.h"}));
    // The size is that of board.h on disk: 13 characters and a newline.
    EXPECT_EQ(includes->GetCellText(0, 1), "14");
    EXPECT_EQ(includes->GetCellText(0, 2), "04/09/2026");
    EXPECT_EQ(includes->GetCellText(0, 3), "01:05:06pm");
    EXPECT_EQ(Find<WCheckBox>(window->includes, "exclude")->GetText(),
              "Exclude 2 system header files");
    // BSS has size 0 and gets no row.
    EXPECT_EQ(column(window->segments.List(), 0), (std::vector<std::string>{"CODE", "DATA"}));
    EXPECT_EQ(window->segments.List()->GetCellText(0, 1), "1000");
    EXPECT_EQ(window->segments.List()->GetCellText(0, 2), "4096");
    EXPECT_TRUE(wtesting::SaveImage(*window, OutputFile("file-properties-includes.png")));

    // Open: the selected row's file goes to the main window.
    includes->SetSelected(0);
    Find<WCommandButton>(window->includes, "cb_Open")->Click();
    // The list shows the bare name, but the message carries the full path recorded in the object.
    EXPECT_EQ(opened, (std::vector<std::string>{(dir / "board.h").string()}));

    // Excluding the system headers is remembered and the list is read again.
    WCheckBox* exclude = Find<WCheckBox>(window->includes, "exclude");
    exclude->SetCheck(true);
    // The handler is called after the box is checked, so it reads the new state.
    exclude->CallEventHandler(WEventId::Click);
    EXPECT_EQ(project::ideSettingInt("Exclude H", 0), 1);
    EXPECT_EQ(column(includes, 0), (std::vector<std::string>{"board.h", "main.c"}));
    EXPECT_TRUE(boxes.empty());

    window->Destroy();
    delete window;
    EXPECT_EQ(Properties::Current(), nullptr);
}

// The list's popup menu opens the selected row as the Open button does, and so does Enter.
TEST_F(PropertiesWindow, ThePopupAndEnterOpenTheSelectedRow) {
    auto* window = new Properties;
    ASSERT_TRUE(window->Create(&frame));
    window->ShowFile("main.c", object(), true);
    wtesting::ProcessEvents();
    WListView* includes = window->includes.List();
    WPopupMenu* popup = window->includes.Popup();
    ASSERT_NE(popup, nullptr);
    WMenuItem* open = popup->FindItem(project::IncludesPage::kPopupOpen);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetText(), "Open\tEnter");
    EXPECT_EQ(open->GetHint(), "Open highlighted file");
    includes->SetSelected(0);
    open->Click();
    // A different row is used for the key than for the menu, so the two entries in opened show
    // that each way worked once and in this order.
    includes->SetSelected(1);
    includes->SetFocus();
    wtesting::PressKey(*includes, VK_RETURN);
    wtesting::ProcessEvents();
    EXPECT_EQ(opened, (std::vector<std::string>{(dir / "board.h").string(),
                                                (dir / "main.c").string()}));
    window->Destroy();
    delete window;
}

TEST_F(PropertiesWindow, WithoutAnObjectBothTabsSayNotAvailable) {
    auto* window = new Properties;
    ASSERT_TRUE(window->Create(&frame));
    window->ShowFile("main.c", (dir / "missing.obj").string(), false);
    // The notice is itself a row, which is why the list must also be disabled: otherwise it could
    // be selected like a file.
    EXPECT_EQ(column(window->includes.List(), 0), (std::vector<std::string>{"Not available"}));
    EXPECT_FALSE(window->includes.List()->IsEnabled());
    EXPECT_FALSE(window->includes.Named("cb_Open")->IsEnabled());
    EXPECT_FALSE(window->includes.Named("dups")->IsEnabled());
    EXPECT_EQ(column(window->segments.List(), 0), (std::vector<std::string>{"Not available"}));
    EXPECT_FALSE(window->segments.List()->IsEnabled());
    // A foreign file says so once.
    std::ofstream(dir / "other.obj") << "MZ not an object";
    window->ShowFile("main.c", (dir / "other.obj").string(), false);
    // The count covers both ShowFile calls: the missing object raised no box, and the foreign one
    // raised a single box although there are two tabs to fill. ASSERT guards the index below.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "\"" + (dir / "other.obj").string() + "\" is not a recognized Tarnwick object file!");
    window->Destroy();
    delete window;
}

}  // namespace
