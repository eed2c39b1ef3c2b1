// The converter window over its model: controls, an Open click with the answers a user gives, the
// settings saved when the window goes, and an image of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"
#include "tests/support/test_files.h"
#include "tools/lomax/lomax_form.h"

namespace fs = std::filesystem;

// The order of steps carries this test: the dialog answers are installed before the form exists,
// the form is destroyed before they are put back, and the settings are read once the form is gone.
// Paths are relative to the current folder, so it must hold no Lomax.INI at the start.
TEST(LomaxWindow, ConvertsAChosenLibraryAndShowsTheLog) {
    wtesting::EnsureApplication();
    std::string here = fs::current_path().string();
    std::ofstream(here + "/io.dc")
        << "/*** BeginHeader f */\nint f(void);\n/*** EndHeader */\nint f(void) { return 3; }\n";
    std::ofstream(here + "/gp.dc")
        << "/*** BeginHeader g */\nint g(void);\n/*** EndHeader */\nint g(void) { return 4; }\n";
    // The responder stands in for the user at the file dialog. It captures the local folder string
    // by reference, so it must be replaced before the test returns.
    auto previous = WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        EXPECT_EQ(r.title, "Select DC LIB");
        EXPECT_TRUE(r.multiple);
        WCommonDialogAnswer a;
        a.accepted = true;
        a.paths = {here + "/io.dc", here + "/gp"};
        return a;
    });
    {
        lomax::Lomax form(here);
        ASSERT_TRUE(form.CreateForm());
        EXPECT_EQ(form.GetText(), "Lomax C & H converter - Version 1.9");
        EXPECT_TRUE(wtesting::ShowsIcon(form));
        EXPECT_TRUE(form.noPrompt.GetCheck());
        EXPECT_FALSE(form.multipleFiles.GetCheck()) << "not ticked without settings";
        form.addLines.SetText("#define BOARD 1\r\n");
        form.incFolder.SetText("inc");
        // The output folder is made before Open is clicked. The relative "inc" is taken against
        // the folder given to the form, which is why the log is expected to show full paths.
        fs::create_directory("inc");
        ASSERT_NE(form.GetMenu(), nullptr);
        WMenuItem* file = form.menu.GetItem(0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetText(), "&File");
        ASSERT_NE(form.menu.FindItem(lomax::Lomax::CmOpen), nullptr);
        EXPECT_EQ(form.menu.FindItem(lomax::Lomax::CmOpen)->GetText(), "&Open");
        ASSERT_NE(form.menu.FindItem(lomax::Lomax::CmExit), nullptr);
        EXPECT_EQ(form.menu.FindItem(lomax::Lomax::CmExit)->GetText(), "&Exit");
        form.menu.FindItem(lomax::Lomax::CmOpen)->Click();
        wtesting::ProcessEvents();
        // The conversion writes the folder back to its control with a slash added; the same
        // spelling is expected later in the settings.
        EXPECT_EQ(form.incFolder.GetText(), "inc/");
        std::string log = form._log.GetText();
        EXPECT_NE(log.find("Processed '" + here + "/inc/io.h' and 1 C files."), std::string::npos)
            << log;
        EXPECT_NE(log.find("Processed '" + here + "/inc/gp.h' and 1 C files."), std::string::npos)
            << "a name without extension is read as a .dc library: " << log;
        EXPECT_LT(log.find("io.h"), log.find("gp.h")) << "in the order chosen";
        // "Done...\n" is exactly 8 characters, so this compares the very end of the log.
        EXPECT_EQ(log.substr(log.size() - 8), "Done...\n");
        EXPECT_NE(test_support::readFile("io.c").find("#define BOARD 1\n#include \"io.h\""),
                  std::string::npos);
        ASSERT_TRUE(
            wtesting::SaveImage(form, std::string(ORVANE_TEST_OUTPUT_DIR) + "/lomax_window.png"));
        // Checked before Exit, so that the file found afterwards can only come from closing the
        // window.
        EXPECT_FALSE(fs::exists("Lomax.INI"));
        form.menu.FindItem(lomax::Lomax::CmExit)->Click();
        wtesting::ProcessEvents();
        EXPECT_TRUE(fs::exists("Lomax.INI")) << "Exit closes the window, which saves the settings";
    }
    WCommonDialogs::SetResponder(previous);
    std::string ini = test_support::readFile("Lomax.INI");
    EXPECT_NE(ini.find("Text1=#define BOARD 1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("IncFolder=inc/"), std::string::npos) << ini;
    EXPECT_GT(fs::file_size(std::string(ORVANE_TEST_OUTPUT_DIR) + "/lomax_window.png"), 1000u);
}
