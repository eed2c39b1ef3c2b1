// A C program on the simulated Rabbit 4000 and 5000 boards through the IDE as a user drives it:
// a new project from the wizard, the board chosen from the Project menu in the same session, the
// C file added, a connect, Make, which builds the image the board check reads and loads it to
// main, and the run to the program's end with main's result.
#include "tests/ide/shell/shell_frame.h"

#include <fstream>

#include "debugger/core/debug_info.h"
#include "debugger/core/value.h"
#include "debugger/target/interface_rabbit4k.h"

namespace {

namespace fs = std::filesystem;

struct Board {
    const char* sim;
    const char* menuText;
    std::uint16_t id;
};

void PrintTo(const Board& b, std::ostream* os) { *os << b.sim; }

class FrameOnRabbit4k : public shell_test::BoardFrame,
                        public ::testing::WithParamInterface<Board> {
protected:
    FrameOnRabbit4k() { boardName = GetParam().sim; }
    void SetUp() override {
        BoardFrame::SetUp();
        setSetting("Debug Target", 2);
        folder = fs::current_path() / "p4k";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        BoardFrame::TearDown();
        std::error_code error;
        fs::current_path(folder.parent_path(), error);
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const WMessageBoxRequest& b : boxes) texts.push_back(b.text);
        return texts;
    }
    fs::path folder;
};

const char* kMain =
    "int result;\n"
    "int twice(int v) { return v * 2; }\n"
    "int main(void) {\n"
    "    result = twice(21);\n"
    "    return result + 1;\n"
    "}\n";

TEST_P(FrameOnRabbit4k, ANewProjectsCProgramStopsAtMainAndRunsToItsEnd) {
    const Board& b = GetParam();
    std::ofstream(folder / "main.c") << kMain;
    TarnwickOrvane& f = startFrame();
    ASSERT_NO_FATAL_FAILURE(newProjectFromMenu((folder / "p4k.prj").string()));
    ASSERT_NE(f.Project(), nullptr);

    // The board from the Project menu, before the project was ever read from its file.
    WPopupMenu* boards = f.Popup(shell::kBoardMenuCaption);
    ASSERT_NE(boards, nullptr);
    WMenuItem* item = nullptr;
    for (int i = 0; i < boards->GetItemCount(); ++i)
        if (boards->GetItem(i) && boards->GetItem(i)->GetText() == b.menuText)
            item = boards->GetItem(i);
    ASSERT_NE(item, nullptr);
    item->Click();
    wtesting::ProcessEvents();
    EXPECT_TRUE(fs::exists(folder / "BoardConfig.inc"));

    chooseFile((folder / "main.c").string());
    f.MenuItem(1012)->Click();
    awaitProjectCheck();
    f.MenuItem(1117)->Click();  // Connect
    ASSERT_TRUE(connected());

    // Make builds the image, whose board the load checks, and loads the program to main.
    ASSERT_TRUE(makeAndLoad(f)) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(f.Project()->lastResult, project::kBuilt);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxTexts());
    std::ifstream image(folder / "p4k.bin", std::ios::binary);
    ASSERT_TRUE(image.seekg(0x100));
    unsigned char mark[6] = {};
    image.read(reinterpret_cast<char*>(mark), sizeof mark);
    EXPECT_EQ(std::vector<int>(mark, mark + 6),
              (std::vector<int>{0xBB, 0xF4, 0x43, 0x69, b.id & 0xFF, b.id >> 8}));
    EXPECT_TRUE(waitFor([&] {
        return f.debugger->currentFunction && f.debugger->currentFunction->name == "$main";
    }));

    // On to the end, where main's result is in HL.
    auto* r4k = static_cast<InterfaceRabbit4k*>(f.debugger->interface);
    auto hl = [r4k] {
        return r4k->registerImage[InterfaceRabbit4k::kHL] |
               r4k->registerImage[InterfaceRabbit4k::kHL + 1] << 8;
    };
    ASSERT_TRUE(f.debugger->RunTo("__cstart_exit"));
    EXPECT_TRUE(waitFor([&] { return !f.debugger->running.load() && hl() == 43; }, 30000))
        << hl();
    value result;
    ASSERT_TRUE(f.debugger->debugInfo->globals.Find("_result", result));
    const auto bytes = board().readMemory(result.v, 2);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 42);
}

INSTANTIATE_TEST_SUITE_P(Boards, FrameOnRabbit4k,
                         ::testing::Values(Board{"rabbit4000", "Simulated Rabbit 4000 board",
                                                 0x0B40},
                                           Board{"rabbit5000", "Simulated Rabbit 5000 board",
                                                 0x0B50}),
                         [](const auto& info) { return std::string(info.param.sim); });

}  // namespace
