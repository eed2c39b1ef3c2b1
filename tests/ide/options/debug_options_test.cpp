// The debugger options dialog: what each page proposes from the debugger's settings store, what OK
// writes back, the COM port checks, the Rabbit 4000 key set and the colour table.
#include "ide/options/debug_options.h"

#include <set>

#include "common/manual.h"
#include "common/profile.h"
#include "debugger/core/debugger.h"
#include "debugger/views/debug_window.h"
#include "dialog_test.h"
#include "platform/base/process.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help_window.h"
#include "tests/ide/options/options_test_support.h"

namespace {

using namespace options;
using options_test::click;
using D = DebugOptions;

class DebugOptionsTest : public options_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        profile.SetRegistryKey("Software\\Tarnwick Inc\\Options Test", true);
        dialog.useDebugger = false;
        dialog.settings.profile = &profile;
        dialog.settings.portExists = [this](int port) { return ports.count(port) != 0; };
        dialog.settings.terminalPort = [this] { return terminal; };
    }
    int Run(const std::function<void(DebugOptions&)>& work) {
        return DialogTest::Run<DebugOptions, DebugOptionsFDX>(dialog, &record, work);
    }
    static WControl* control(D& d, int tab, int id) { return d.PageAt(tab)->GetControl(id); }
    static bool checked(D& d, int tab, int id) {
        if (auto* box = dynamic_cast<WCheckBox*>(control(d, tab, id))) return box->GetCheck();
        return dynamic_cast<WOptionButton*>(control(d, tab, id))->GetCheck();
    }
    int setting(const char* key, int otherwise = -99) {
        return profile.GetInt("Options", key, otherwise, "WIN.INI");
    }
    WProfile profile;
    DebugOptions dialog;
    DebugOptionsFDX record;
    std::set<int> ports{1, 2};
    int terminal = 0;
};

TEST_F(DebugOptionsTest, WithNoSettingsThePagesProposeTheDefaults) {
    const int result = Run([](D& d) {
        wtesting::ProcessEvents();  // the ports are tried once the page shows
        EXPECT_TRUE(checked(d, D::kCommTab, DebugOptionsComm::PortButton(1)));
        EXPECT_EQ(control(d, D::kCommTab, DebugOptionsComm::PortButton(1))->GetText(), "COM&1");
        EXPECT_EQ(control(d, D::kCommTab, DebugOptionsComm::PortButton(10))->GetText(), "COM10");
        EXPECT_FALSE(control(d, D::kCommTab, DebugOptionsComm::PortButton(3))->IsEnabled());
        EXPECT_TRUE(checked(d, D::kDebugTab, DebugOptionsOptions::kRam));
        EXPECT_TRUE(checked(d, D::kBootTab, DebugOptionsBoot::kBootStrap));
        EXPECT_TRUE(checked(d, D::kBootTab, DebugOptionsBoot::kBuiltIn));
        EXPECT_FALSE(control(d, D::kBootTab, DebugOptionsBoot::kColdBoot)->IsEnabled());
        EXPECT_EQ(control(d, D::kBootTab, DebugOptionsBoot::kColdBoot)->GetText(), "Coldboot.bin");
        EXPECT_EQ(control(d, D::kPrintfTab, 103)->GetText(), "250");
        EXPECT_EQ(control(d, D::kPrintfTab, 105)->GetText(), "80");
        EXPECT_TRUE(checked(d, D::kPrintfTab, 106));
        SavePages(d, "debug-options");
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(setting("COM Port"), 1);
    EXPECT_EQ(setting("BootStrap"), 1);
    EXPECT_EQ(setting("AutoOpen"), 1);
    EXPECT_EQ(profile.GetString("Options", "LineLimit", "", "WIN.INI"), "250");
    EXPECT_EQ(setting("FlashDebug"), -99);  // the same choice again writes nothing
}

TEST_F(DebugOptionsTest, OkWritesWhatThePagesShow) {
    profile.SetInt("Options", "COM Port", 2, "WIN.INI");
    const int result = Run([](D& d) {
        wtesting::ProcessEvents();
        EXPECT_TRUE(checked(d, D::kCommTab, DebugOptionsComm::PortButton(2)));
        click(control(d, D::kDebugTab, DebugOptionsOptions::kFlash));
        click(control(d, D::kBootTab, DebugOptionsBoot::kBuiltIn));
        EXPECT_TRUE(control(d, D::kBootTab, DebugOptionsBoot::kColdBoot)->IsEnabled());
        control(d, D::kBootTab, DebugOptionsBoot::kColdBoot)->SetText("My boot.bin");
        click(control(d, D::kBootTab, DebugOptionsBoot::kStatusCheck));
        control(d, D::kPrintfTab, 103)->SetText("x1");  // taken as typed
        click(control(d, D::kPrintfTab, 108));
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(setting("COM Port"), 2);
    EXPECT_EQ(setting("FlashDebug"), 1);
    EXPECT_EQ(setting("BuiltIn"), 0);
    EXPECT_EQ(setting("ignoreStatusCheck"), 1);
    EXPECT_EQ(profile.GetString("Options", "BootStrapFile", "", "WIN.INI"), "My boot.bin");
    EXPECT_EQ(profile.GetString("Options", "LineLimit", "", "WIN.INI"), "x1");
    EXPECT_EQ(setting("OnTop"), 1);

    // Cancel writes nothing.
    Run([](D& d) {
        click(control(d, D::kDebugTab, DebugOptionsOptions::kRam));
        d.Button(103)->Click();
    });
    EXPECT_EQ(setting("FlashDebug"), 1);
}

TEST_F(DebugOptionsTest, PortsAreCheckedWhenShownAndAgainOnOk) {
    // No port at all: string 183, None chosen, no speed.
    ports.clear();
    Run([this](D& d) {
        wtesting::ProcessEvents();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  "No COM ports are detected or are available for target debugging.");
        EXPECT_TRUE(checked(d, D::kCommTab, DebugOptionsComm::kNone));
        EXPECT_FALSE(control(d, D::kCommTab, DebugOptionsComm::kBaud)->IsEnabled());
        d.Button(103)->Click();
    });

    // The terminal's port counts as available; a port that went away keeps the dialog open.
    ports = {2};
    terminal = 3;
    profile.SetInt("Options", "COM Port", 3, "WIN.INI");
    const int result = Run([this](D& d) {
        wtesting::ProcessEvents();
        EXPECT_TRUE(checked(d, D::kCommTab, DebugOptionsComm::PortButton(3)));
        click(control(d, D::kCommTab, DebugOptionsComm::PortButton(2)));
        ports.clear();
        boxes.clear();
        d.Button(102)->Click();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_TRUE(boxes.empty());
        click(control(d, D::kCommTab, DebugOptionsComm::PortButton(3)));
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(setting("COM Port"), 3);
}

TEST_F(DebugOptionsTest, TheRabbit4000KeySetAndItsFixedBootstrap) {
    dialog.settings.rabbit4000 = true;
    profile.SetInt("Options", "BootStrap4k", 0, "WIN.INI");
    Run([](D& d) {
        EXPECT_FALSE(checked(d, D::kBootTab, DebugOptionsBoot::kBootStrap));
        EXPECT_TRUE(checked(d, D::kBootTab, DebugOptionsBoot::kBuiltIn));
        EXPECT_FALSE(control(d, D::kBootTab, DebugOptionsBoot::kBuiltIn)->IsEnabled());
        EXPECT_FALSE(control(d, D::kBootTab, DebugOptionsBoot::kColdBoot)->IsVisible());
        click(control(d, D::kBootTab, DebugOptionsBoot::kBootStrap));
        EXPECT_FALSE(control(d, D::kBootTab, DebugOptionsBoot::kBuiltIn)->IsEnabled());
        d.Button(102)->Click();
    });
    EXPECT_EQ(setting("BootStrap4k"), 1);
    EXPECT_EQ(profile.GetString("Options", "BootStrapFile4k", "", "WIN.INI"), "ColdBoot4k.bin");
    EXPECT_EQ(setting("BootStrap"), -99);
}

TEST_F(DebugOptionsTest, TheBootstrapHelpButtonOpensTheManualsPageAndIsGreyWithoutIt) {
    Run([](D& d) {
        WControl* help = control(d, D::kBootTab, DebugOptionsBoot::kHelp);
        ASSERT_TRUE(help->IsEnabled());
        click(help);
        ASSERT_NE(manual::Window(), nullptr);
        EXPECT_EQ(manual::Window()->CurrentFile(),
                  platform::programFolder() + "/Help/BootStrap.html");
        EXPECT_TRUE(manual::Window()->PageHasAnchor("rabbit4000"));
        d.Button(103)->Click();
    });
    manual::CloseWindow();
    // A program folder without the manual.
    dialog.settings.programFolder = (std::filesystem::current_path() / "bare").string();
    Run([](D& d) {
        EXPECT_FALSE(control(d, D::kBootTab, DebugOptionsBoot::kHelp)->IsEnabled());
        d.Button(103)->Click();
    });
}

TEST_F(DebugOptionsTest, ColoursChangedOrResetAreWrittenAndNoOthers) {
    WTextColor(WColor(1, 2, 3), WColor(4, 5, 6)).Save(&profile, "AsmText");
    WCommonDialogs::SetResponder([](const WCommonDialogRequest& r) {
        WCommonDialogAnswer a;
        a.accepted = r.kind == WCommonDialogKind::Color;
        a.color = WColor(10, 20, 30);
        EXPECT_EQ(r.title, "Background color for Stack: SP line color");
        return a;
    });
    Run([](D& d) {
        auto& colors = dynamic_cast<DebugOptionsColors&>(*d.PageAt(D::kColorsTab));
        ASSERT_EQ(colors.Table().size(), 19u);
        EXPECT_EQ(colors.Table()[0].text.GetValue(), WColor(1, 2, 3).GetValue());
        // Default on the first entry; a new background for the SP line.
        dynamic_cast<WCommandButton*>(colors.GetControl(DebugOptionsColors::kDefault))->Click();
        auto* list = dynamic_cast<WComboBox*>(colors.GetControl(DebugOptionsColors::kList));
        list->SetSelected(15);
        colors.ShowSelected();
        dynamic_cast<WCommandButton*>(colors.GetControl(DebugOptionsColors::kChangeBackground))
            ->Click();
        // A fixed text colour cannot be changed.
        list->SetSelected(7);
        colors.ShowSelected();
        EXPECT_FALSE(colors.GetControl(DebugOptionsColors::kChangeText)->IsEnabled());
        d.Button(102)->Click();
    });
    WCommonDialogs::SetResponder({});
    const WTextColor asm_ = WTextColor::Loaded(&profile, "AsmText");
    EXPECT_EQ(asm_.foreground.GetValue(), WColor(0, 0, 0).GetValue());
    EXPECT_EQ(asm_.background.GetValue(), WColor(255, 255, 255).GetValue());
    WTextColor sp(WColor(9, 9, 9), WColor(9, 9, 9));
    sp.Load(&profile, "StackSP");
    EXPECT_EQ(sp.background.GetValue(), WColor(10, 20, 30).GetValue());
    EXPECT_EQ(profile.GetString("Colors", "DataText", "none", "WIN.INI"), "none");
}

TEST_F(DebugOptionsTest, TheDebuggersOwnStoreAndRatesAreUsed) {
    ASSERT_TRUE(Debugger::CreateDebugger(kRabbitSerial, true, false));
    Debugger* debugger = Debugger::GetDebugger();
    debugger->profile.SetRegistryKey("Software\\Tarnwick Inc\\Options Test Debugger", true);
    debugger->profile.SetInt("Options", "COM Rate", 12345, "WIN.INI");
    DebugOptions own;
    own.settings.portExists = [](int port) { return port == 1; };
    DebugOptionsFDX values;
    const int result = DialogTest::Run<DebugOptions, DebugOptionsFDX>(own, &values, [](D& d) {
        wtesting::ProcessEvents();
        auto* rates = dynamic_cast<WComboBox*>(control(d, D::kCommTab, DebugOptionsComm::kBaud));
        ASSERT_GT(rates->GetCount(), 1);
        EXPECT_EQ(rates->GetSelected(), 1);  // a stored rate that is not offered
        d.Button(102)->Click();
    });
    EXPECT_EQ(result, 1);
    const int rate = debugger->profile.GetInt("Options", "COM Rate", 0, "WIN.INI");
    EXPECT_NE(rate, 12345);
    EXPECT_GT(rate, 0);
    delete debugger;
}

}  // namespace
