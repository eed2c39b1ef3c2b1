// The I/O register views: locations added by register name and expression, their values read
// from the simulated board, a value written from the view reaching the board, shadow variables,
// deleting, and the Z180 variant.
#include "debugger/views/io_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/core/debugger.h"
#include "debugger/core/value.h"
#include "platform/ui/testing.h"
#include "tests/debugger/target/board_session_fixture.h"
#include "tests/debugger/target/debug_program.h"
#include "tests/debugger/views/view_frame.h"

namespace {

using ravel_test::ViewFrame;

// The rows of the list, each as its cells joined by '|'.
std::vector<std::string> rows(ViewIO& view) {
    std::vector<std::string> out;
    WListView& list = view.List();
    for (int r = 0; r < list.GetRowCount(); ++r) {
        std::string row;
        for (int c = 0; c < list.GetColumnCount(); ++c)
            row += (c ? "|" : "") + list.GetCellText(r, c);
        out.push_back(row);
    }
    return out;
}

// Answers the input boxes that come one after another, in order.
void reply(std::vector<std::string> typed) {
    if (typed.empty()) return;
    wtesting::OnNextModal([typed](WDialog& d) mutable {
        std::string text = typed.front();
        typed.erase(typed.begin());
        auto* input = static_cast<WComboBox*>(wtesting::FindByName(d, "_input"));
        input->SetText(text);
        if (!typed.empty()) reply(typed);
        static_cast<WCommandButton*>(wtesting::FindByName(d, "OkButton"))->Click();
    });
}

class RabbitIOView : public ravel_test::BoardSession {
protected:
    void SetUp() override {
        BoardSession::SetUp();
        ASSERT_TRUE(frame.Create());
        debugger->mainWindow = &frame;
        debugger->ioWatchList->Clear();
        ASSERT_EQ(connectToRunningKernel(), kConnected);
        view = dynamic_cast<ViewIO_Rabbit*>(debugger->OpenIO());
        ASSERT_NE(view, nullptr);
        wtesting::ProcessEvents();
    }
    void TearDown() override {
        DebugWindow::CloseAll();
        wtesting::ProcessEvents();
        BoardSession::TearDown();
        frame.Destroy();
    }
    void selectOnly(int row) {
        view->List().ClearSelection();
        view->List().SetSelected(row);
    }
    ViewFrame frame;
    ViewIO_Rabbit* view = nullptr;
};

TEST_F(RabbitIOView, WatchedLocationsReadAndWriteTheBoard) {
    // Locations by name and by expression; GOCR is write-only, so its shadow is srGOCR.
    reply({"GOCR, 0x10 padr"});
    view->AddIO(false);
    reply({"0x4000", ""});
    view->AddIO(true);
    ASSERT_EQ(rows(*view).size(), 4u);
    const uint8_t mmidr = board().cpuState().internalIo[0x10];
    char mmidrHex[3];
    std::snprintf(mmidrHex, sizeof mmidrHex, "%02X", mmidr);
    EXPECT_EQ(rows(*view)[0], "0E|??|????????|??|GOCR|srGOCR|Int");
    EXPECT_EQ(rows(*view)[1].substr(0, 6), std::string("10|") + mmidrHex + "|");
    EXPECT_EQ(rows(*view)[2].substr(rows(*view)[2].find("|PADR")), "|PADR||Int");
    EXPECT_EQ(rows(*view)[3].substr(rows(*view)[3].find("|Undefined")), "|Undefined||Ext");
    EXPECT_EQ(debugger->ioWatchList->Count(), 4u);

    // A location already watched adds nothing.
    reply({"PADR"});
    view->AddIO(false);
    EXPECT_EQ(rows(*view).size(), 4u);
    EXPECT_EQ(debugger->ioWatchList->Count(), 4u);

    // Written from the view, the value reaches the board and reads back.
    selectOnly(2);
    reply({"0x55"});
    view->WriteIO();
    EXPECT_EQ(board().cpuState().internalIo[0x30], 0x55);
    EXPECT_EQ(rows(*view)[2], "30|55|01010101|85|PADR||Int");
    selectOnly(3);
    reply({"0xA7 3"});
    view->WriteIO();
    EXPECT_EQ(board().cpuState().externalIo[0x4000], 0xA7);
    EXPECT_EQ(rows(*view)[3], "4000|A7|10100111|167|Undefined||Ext");
    // Changed behind the view's back, the value shows with the next refresh.
    ASSERT_FALSE(target->WriteInternalIO(0x30, 0x0F));
    view->Popup()->FindItem(ViewIO_Rabbit::kRefreshId)->Click();
    EXPECT_EQ(rows(*view)[2], "30|0F|00001111|15|PADR||Int");
    EXPECT_TRUE(
        wtesting::SaveImage(*view, std::string(ORVANE_TEST_OUTPUT_DIR) + "/debugger-io-view.png"));

    // Change asks for exactly one row.
    view->List().ClearSelection();
    view->WriteIO();
    view->List().SetSelected(0);
    view->List().SetSelected(1);
    view->WriteIO();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "This function requires that only a single item be selected.",
                              "This function requires that only a single item be selected."}));
    view->EnablePopupItems();
    EXPECT_FALSE(view->Popup()->FindItem(ViewIO_Rabbit::kChangeId)->IsEnabled());
    EXPECT_TRUE(view->Popup()->FindItem(ViewIO_Rabbit::kDeleteId)->IsEnabled());

    // Delete takes the selected rows out of the list; the list is the session's.
    view->DeleteSelected();
    EXPECT_EQ(rows(*view).size(), 2u);
    EXPECT_EQ(debugger->ioWatchList->Count(), 2u);
    EXPECT_EQ(rows(*view)[0].substr(0, 3), "30|");
    view->DeleteAll();
    EXPECT_EQ(rows(*view).size(), 0u);
    EXPECT_EQ(debugger->ioWatchList->Count(), 0u);
}

TEST_F(RabbitIOView, AShadowNameThatTheProgramLacksIsDropped) {
    auto* list = dynamic_cast<ViewIO_Rabbit_Data*>(debugger->ioWatchList.get());
    list->items.push_back(std::make_unique<RabbitIOItem>(RabbitIOItem{0x0E, false, "srGOCR"}));
    list->items.push_back(std::make_unique<RabbitIOItem>(RabbitIOItem{0x8000, true, "*"}));
    // Without debug information the shadows cannot be read.
    view->Update();
    EXPECT_EQ(rows(*view)[0], "0E|??|????????|??|GOCR|srGOCR|Int");
    EXPECT_EQ(rows(*view)[1], "8000|??|????????|??|Undefined|*|Ext");
    // With a program that does not define the symbol, the name goes and the register is read.
    debugger->debugInfoLoaded = true;
    ASSERT_FALSE(target->WriteInternalIO(0x0E, 0x3C));
    view->Update();
    EXPECT_TRUE(sawBox("Shadow RAM address for 'srGOCR' is not defined in the loaded program."));
    EXPECT_EQ(list->items[0]->shadow, "");
    view->Update();
    EXPECT_EQ(rows(*view)[0], "0E|3C|00111100|60|GOCR||Int");
    EXPECT_EQ(rows(*view)[1], "8000|??|????????|??|Undefined|*|Ext");
    debugger->debugInfoLoaded = false;
}

TEST_F(RabbitIOView, AWriteOnlyRegisterReadsAndWritesItsShadowInTheProgram) {
    const std::string folder = (std::filesystem::current_path() / "shadow").string();
    std::string error = ravel_test::buildDebugProgram(
        folder, {{"shadow.c", "unsigned char srGOCR = 0x5A;\nint main(void) { return 0; }\n"}},
        "shadow");
    ASSERT_TRUE(error.empty()) << error;
    debugger->Load(folder + "/shadow", kLoadAll);
    ASSERT_TRUE(waitFor([&] { return !debugger->Loading(); }, 30000));
    ASSERT_TRUE(
        waitFor([&] { return !debugger->running.load() && !debugger->monitorThread.IsActive(); }));
    ASSERT_TRUE(debugger->debugInfoLoaded.load());
    value shadow;
    ASSERT_TRUE(debugger->debugInfo->globals.Find("_srGOCR", shadow));
    ASSERT_FALSE(target->WriteInternalIO(0x0E, 0x11));

    // GOCR cannot be read back: its value is the program's srGOCR.
    reply({"gocr"});
    view->AddIO(false);
    ASSERT_EQ(rows(*view).size(), 1u);
    EXPECT_EQ(rows(*view)[0], "0E|5A|01011010|90|GOCR|srGOCR|Int");
    // A write goes to the shadow and to the register.
    view->List().SetSelected(0);
    reply({"0x66"});
    view->WriteIO();
    EXPECT_EQ(target->ReadByte(shadow.v), 0x66);
    EXPECT_EQ(board().cpuState().internalIo[0x0E], 0x66);
    EXPECT_EQ(rows(*view)[0], "0E|66|01100110|102|GOCR|srGOCR|Int");
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

TEST(Z180IOView, NamesAndAddressesOfTheZ180) {
    wtesting::EnsureApplication();
    ASSERT_TRUE(Debugger::CreateDebugger(kZ180Serial, true, false));
    Debugger* debugger = Debugger::GetDebugger();
    ViewFrame frame;
    ASSERT_TRUE(frame.Create());
    debugger->mainWindow = &frame;
    auto* view = dynamic_cast<ViewIO_Z180*>(debugger->OpenIO());
    ASSERT_NE(view, nullptr);
    reply({"cntla1 0x11"});
    view->AddIO();
    EXPECT_EQ(rows(*view), (std::vector<std::string>{"01||||CNTLA1", "11||||Undefined"}));
    std::ostringstream saved;
    debugger->ioWatchList->Save(saved);
    EXPECT_EQ(saved.str(), "@begin IO\n2\n1\n17\n@end\n");
    uint16_t address = 0;
    const char* text = "icr";
    EXPECT_STREQ(ViewIO_Z180::RegisterName(address, &text), "ICR");
    EXPECT_EQ(address, 0x3F);
    DebugWindow::CloseAll();
    wtesting::ProcessEvents();
    delete debugger;
    frame.Destroy();
}

}  // namespace
