// The tool message sink: what is kept and counted, what a console build prints, the label
// request, and the marks in open editors.
#include "ide/project/tool_messages.h"

#include "editor/engine.h"
#include "ide/project/fdx.h"
#include "ide/project/model_fdx.h"
#include "toolkit/tool_entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace project;
using Sink = ToolMessageSink;

namespace {

// Plays the main window for the sink: it counts the calls and gives the answers a test has set.
// The window flag chooses between the two ways the sink works, passing messages to a window or
// asking for one to be opened.
struct FakeHost : MessageHost {
    // The test owns the editors; these are plain pointers. The lookup is by exact path, case
    // included.
    std::map<std::string, CVMEditor*> editors;
    bool window = false;
    int added = 0, opened = 0, refreshed = 0, emptied = 0;
    std::vector<std::pair<const FDX*, int>> dropped;
    bool answerOk = true;
    std::string answer;
    std::string prompt;

    CVMEditor* FindEditor(const std::string& file) override {
        auto it = editors.find(file);
        return it == editors.end() ? nullptr : it->second;
    }
    void RefreshEditors() override { ++refreshed; }
    bool HasMessageWindow() override { return window; }
    void AddToMessageWindow(msgData*) override { ++added; }
    void DropFromMessageWindow(const FDX* item, int model) override {
        dropped.push_back({item, model});
        // The window deletes its entries through the sink.
        std::vector<msgData*> gone;
        // The entries are gathered first because Remove changes the very list this loop walks.
        for (const auto& m : Sink::Messages())
            if (m->item == item && m->model == model) gone.push_back(m.get());
        for (msgData* m : gone) Sink::Remove(m);
    }
    void EmptyMessageWindow() override { ++emptied; }
    void OpenMessageWindow() override { ++opened; }
    void ForwardBookmarkEvent(Bookmark*, int) override {}
    // The answer is handed out even when the box is refused, so the sink must go by the return
    // value and not by the text.
    bool InputBox(const std::string&, const std::string& text, std::string& out) override {
        prompt = text;
        out = answer;
        return answerOk;
    }
};

// The sink is static and keeps its messages, counts and current item from one test to the next, so
// SetUp resets them all before a test sends anything.
class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sink::SetHost(&host);
        Sink::SetModels(nullptr);
        Sink::Clear();
        Sink::ResetCounts();
        Sink::SetCurrentItem(nullptr, -1);
        // For a parameterized test the name contains a slash, as in
        // KeptAndCounted/compiler_repeat_kept, so the folder is nested and create_directories is
        // needed.
        dir = std::filesystem::temp_directory_path() /
              ("orvane-sink-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        Sink::Clear();
        // The error file lies in the test's folder, so it is closed before the folder is removed.
        Sink::CloseErrorFile();
        Sink::SetHost(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::unique_ptr<CVMEditor> editorOn(const std::string& name) {
        std::string p = (dir / name).string();
        std::ofstream(p) << "1\n2\n3\n4\n5\n6\n7\n8\n";
        return std::make_unique<CVMEditor>(32, p.c_str(), 0);
    }
    static int send(int severity, int number, const char* file, int line, const char* text,
                    int tool) {
        return Sink::Callback(severity, number, file, line, text, tool);
    }
    FakeHost host;
    std::filesystem::path dir;
};

// The arguments of one call to the sink, with the model that is current when it arrives.
struct Arrival {
    int severity, number;
    const char* file;
    int line;
    const char* text;
    int tool;
    int model;
};

struct KeepCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::size_t kept;
    int warnings, errors;
};

// Found by GoogleTest through the namespace; without it a failing case would be shown as raw bytes
// instead of its name.
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

// Severity 0 is plain text and counts as nothing, 1 is a warning, and 2 and 3 are both errors.
// Only the assembler's repeats are dropped, and a dropped one is not counted either. In the case
// with an older repeat three messages arrive, the third equals the first, and two stay: one
// warning and one fatal error.
const KeepCase kKeepCases[] = {
    {"assembler_pass_repeat_dropped",
     {{1, 5, "a.asm", 4, "w", ToolAssembler, -1}, {1, 5, "a.asm", 4, "w", ToolAssembler, -1}},
     1,
     1,
     0},
    {"compiler_repeat_kept",
     {{2, 9, "m.c", 3, "e", ToolCompiler, -1}, {2, 9, "m.c", 3, "e", ToolCompiler, -1}},
     2,
     0,
     2},
    {"assembler_other_file_kept",
     {{2, 7, "a.asm", 4, "e", ToolAssembler, -1}, {2, 7, "b.inc", 4, "e", ToolAssembler, -1}},
     2,
     0,
     2},
    {"librarian_repeat_kept",
     {{2, 30, "", 0, "Cannot open file 'a.obj'", ToolLibrarian, -1},
      {2, 30, "", 0, "Cannot open file 'a.obj'", ToolLibrarian, -1}},
     2,
     0,
     2},
    {"assembler_text_case_counts",
     {{2, 7, "a.asm", 4, "Bad", ToolAssembler, -1}, {2, 7, "a.asm", 4, "bad", ToolAssembler, -1}},
     2,
     0,
     2},
    {"other_model_not_a_repeat",
     {{1, 5, "a.asm", 4, "w", ToolAssembler, 0}, {1, 5, "a.asm", 4, "w", ToolAssembler, 1}},
     2,
     2,
     0},
    {"older_repeat_found_behind_newer",
     {{1, 5, "a.asm", 4, "w", ToolAssembler, -1},
      {3, 6, "a.asm", 8, "f", ToolAssembler, -1},
      {1, 5, "a.asm", 4, "w", ToolAssembler, -1}},
     2,
     1,
     1},
    {"text_line_zero_fatal_counts",
     {{0, 0, "", 0, "note", ToolLinker, -1}, {3, 201, "x.obj", 0, "gone", ToolLinker, -1}},
     2,
     0,
     1},
};

class SinkKeeping : public SinkTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(SinkKeeping, KeptAndCounted) {
    const KeepCase& c = GetParam();
    for (const Arrival& a : c.arrivals) {
        // A new run of the same item would take its earlier messages away.
        if (a.model != Sink::CurrentModel()) Sink::SetCurrentItem(nullptr, a.model);
        // A dropped repeat also answers 0, so the tool cannot tell that it was dropped.
        EXPECT_EQ(send(a.severity, a.number, a.file, a.line, a.text, a.tool), 0);
    }
    EXPECT_EQ(Sink::Messages().size(), c.kept);
    EXPECT_EQ(Sink::WarningCount(), c.warnings);
    EXPECT_EQ(Sink::ErrorCount(), c.errors);
    // No window: the first message asks the main window to open it.
    EXPECT_EQ(host.opened, static_cast<int>(c.kept));
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique;
// the case names keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, SinkKeeping, ::testing::ValuesIn(kKeepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SinkTest, ConsoleBuildPrintsAndWritesTheErrorFile) {
    ModelList models;
    modelFDX release;
    release.name = "Release";
    models.Append(release);
    Sink::SetModels(&models);
    const std::string project = (dir / "my app.prj").string();
    const std::string errors = (dir / "my app.err").string();
    // An error file left by an earlier build, to show that SetErrorFile removes it.
    std::ofstream(errors) << "stale";
    // Naming the error file is what switches the sink to printing; the next test does nothing else
    // and still gets its output. The name comes from the project's: "my app.prj" gives "my
    // app.err".
    Sink::SetErrorFile(project);
    EXPECT_FALSE(std::filesystem::exists(errors));  // deleted at once, made on the first line

    ::testing::internal::CaptureStdout();
    send(3, 201, "a.asm", 3, "Cannot open", ToolAssembler);
    // The first message was sent under model -1 and shows no model. From here model 0 is looked up
    // in the list and printed as <Release>. A line number of 0 drops the brackets, and the text
    // message of severity 0 is not printed at all.
    Sink::SetCurrentItem(nullptr, 0);
    send(1, 12, "m.c", 0, "unused", ToolCompiler);
    send(0, 0, "m.c", 0, "text only", ToolCompiler);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Closing comes before reading, so that everything written has reached the file.
    Sink::CloseErrorFile();

    const std::string expected =
        "a.asm[3] - Fatal error 201: Cannot open\r\nm.c<Release> - Warning 12: unused\r\n";
    EXPECT_EQ(out, expected);
    std::ifstream in(errors, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), expected);
    // Counted as in a window, for the build decides by the counts; not kept for a window.
    EXPECT_EQ(Sink::ErrorCount(), 1);
    EXPECT_EQ(Sink::WarningCount(), 1);
    EXPECT_TRUE(Sink::Messages().empty());
    EXPECT_EQ(host.opened, 0);
}

TEST_F(SinkTest, ErrorFileThatCannotBeMadeLeavesStandardOutput) {
    // The folder does not exist, so the file cannot be created. The line must still reach standard
    // output.
    Sink::SetErrorFile((dir / "no such folder" / "p.prj").string());
    ::testing::internal::CaptureStdout();
    send(2, 4, "b.asm", 1, "x", ToolAssembler);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "b.asm[1] - Error 4: x\r\n");
}

// A label request uses the text argument both ways: it brings the prompt and takes the answer
// back. "10" returns as "10" with a newline and result 1, a refusal gives 0 and an empty buffer,
// and 500 digits are cut to 399 with no newline.
TEST_F(SinkTest, LabelRequest) {
    const struct {
        bool ok;
        std::string answer;
        int result;
        std::string buffer;
    } cases[] = {
        {true, "10", 1, "10\n"},
        {false, "10", 0, ""},
        {true, std::string(500, '7'), 1, std::string(399, '7')},
    };
    for (const auto& c : cases) {
        // It must be a writable array of the full answer size, since the sink writes over the
        // prompt.
        char buffer[LabelInputAnswerSize];
        std::strcpy(buffer, "Value of COUNT?");
        host.answerOk = c.ok;
        host.answer = c.answer;
        EXPECT_EQ(send(0, LabelInputRequest, "", 0, buffer, ToolAssembler), c.result);
        EXPECT_EQ(host.prompt, "Value of COUNT?");
        EXPECT_EQ(std::string(buffer), c.buffer);
    }
    EXPECT_TRUE(Sink::Messages().empty());
    // With nobody to ask, the request ends like a refusal, and the prompt must not be left behind
    // as if it were the answer.
    Sink::SetHost(nullptr);
    char buffer[LabelInputAnswerSize] = "prompt";
    EXPECT_EQ(send(0, LabelInputRequest, "", 0, buffer, ToolAssembler), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(SinkTest, MarksInEditorsFollowTheMessages) {
    auto open = editorOn("main.c");
    host.editors[(dir / "main.c").string()] = open.get();
    FDX mainItem("", kCSource);
    FDX bootItem("", kAsmSource);

    Sink::SetCurrentItem(&mainItem, -1);
    send(2, 30, (dir / "main.c").c_str(), 5, "first", ToolCompiler);
    send(2, 31, (dir / "main.c").c_str(), 5, "second, same line", ToolCompiler);
    send(1, 32, (dir / "main.c").c_str(), 0, "no line", ToolCompiler);
    // A reference to the sink's own list, so the later checks see it change without fetching it
    // again.
    const auto& kept = Sink::Messages();
    ASSERT_EQ(kept.size(), 3u);
    ASSERT_NE(kept[0]->bookmark, nullptr);
    EXPECT_EQ(kept[0]->bookmark->kind, 4);
    EXPECT_EQ(kept[0]->bookmark->line, 5);
    // Two messages can share one mark, so removing messages must cope with a mark that has already
    // gone.
    EXPECT_EQ(kept[1]->bookmark, kept[0]->bookmark);  // the mark already on the line
    EXPECT_EQ(kept[2]->bookmark, nullptr);

    // Messages for a file opened later get their marks when its editor attaches.
    Sink::SetCurrentItem(&bootItem, -1);
    const std::string bootPath = (dir / "Boot.ASM").string();
    // The message says Boot.ASM and the editor opened below has boot.asm: attaching must match the
    // names without regard to case.
    send(1, 40, bootPath.c_str(), 2, "warn", ToolAssembler);
    EXPECT_EQ(kept.back()->bookmark, nullptr);
    auto later = editorOn("boot.asm");
    Sink::AttachEditor(later.get());
    ASSERT_NE(kept.back()->bookmark, nullptr);
    // A warning's mark is of kind 3, an error's of kind 4 as above.
    EXPECT_EQ(later->FindBookmark(3, 2), kept.back()->bookmark);

    // Building main.c again takes its old messages and marks away, and only those.
    int refreshed = host.refreshed;
    // Making an item current again with the same model starts a new build of it. Its three
    // messages go, and with them the mark that two of them shared, so only the one for boot.asm is
    // left.
    Sink::SetCurrentItem(&mainItem, -1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->item, &bootItem);
    EXPECT_EQ(open->FindBookmark(4, 5), nullptr);
    EXPECT_GT(host.refreshed, refreshed);
    // Another model's build of boot.asm keeps this one's messages.
    Sink::SetCurrentItem(&bootItem, 1);
    EXPECT_EQ(kept.size(), 1u);

    // Clearing takes the mark out of the editor as well. Both editors end with this test body,
    // before TearDown runs, and by then no message refers to them.
    Sink::Clear();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(later->FindBookmark(3, 2), nullptr);
}

TEST_F(SinkTest, WithAWindowTheWindowDropsAndRemoveBySeverity) {
    host.window = true;
    FDX item("", kAsmSource);
    Sink::SetCurrentItem(&item, 0);
    send(0, 0, "a.asm", 0, "text", ToolAssembler);
    send(1, 1, "a.asm", 1, "warning", ToolAssembler);
    send(2, 2, "a.asm", 2, "error", ToolAssembler);
    EXPECT_EQ(host.added, 3);
    EXPECT_EQ(host.opened, 0);

    // False picks out the warnings alone. They are dropped under the marker item and model -2, a
    // pair no real build here uses, so the window can be told to remove just these with its
    // ordinary call.
    Sink::RemoveBySeverity(false);
    ASSERT_EQ(host.dropped.size(), 1u);
    EXPECT_EQ(host.dropped[0].first, Sink::MarkerItem());
    EXPECT_EQ(host.dropped[0].second, -2);
    ASSERT_EQ(Sink::Messages().size(), 2u);
    EXPECT_EQ(Sink::Messages()[0]->severity, 0u);
    EXPECT_EQ(Sink::Messages()[1]->severity, 2u);
    EXPECT_EQ(Sink::CurrentItem(), Sink::MarkerItem());
    EXPECT_EQ(Sink::CurrentModel(), -2);
    EXPECT_EQ(Sink::WarningCount(), 1);  // counts are the build's, reset by the next one

    // Without a window the sink has to delete the messages itself. True takes the plain text, so
    // only the error is left.
    host.window = false;
    Sink::RemoveBySeverity(true);
    ASSERT_EQ(Sink::Messages().size(), 1u);
    EXPECT_EQ(Sink::Messages()[0]->text, "error");

    // The error still belongs to this item and model 0, although the marker was current in
    // between, so a new build removes it.
    Sink::SetCurrentItem(&item, 0);
    EXPECT_TRUE(Sink::Messages().empty());
}

}  // namespace
