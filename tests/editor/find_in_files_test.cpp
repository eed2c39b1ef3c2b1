// Find in files on its worker thread, and the find dialog's request.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "editor/find_in_files.h"
#include "editor/find_request.h"
#include "tests/editor/engine_fixture.h"

namespace {

class FindInFiles : public EngineTest {};

TEST_F(FindInFiles, ListsHitsOfProjectAndPatternFiles) {
    write(path("main.c"), "int counter;\nvoid f(void) { counter++; }\n");
    write(path("io.c"), "/* no match here */\n");
    std::filesystem::create_directories(dir / "my dir");
    write(path("my dir/board.h"), "extern int counter;\n#define COUNTER 1\n");
    write(path("main.c~~"), "recovery data\n");
    FindInFilesSearch search;
    std::string where = "'" + path("my dir") + "/*.h' " + path("io.c");
    ASSERT_TRUE(search.Start("counter", false, true, true, {path("main.c")}, where));
    ASSERT_TRUE(search.Wait(20000));
    std::vector<FindInFilesHit> hits = search.Hits();
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].file, path("main.c"));
    EXPECT_EQ(hits[0].line, 1);
    EXPECT_EQ(hits[1].line, 2);
    EXPECT_EQ(hits[2].file, path("my dir/board.h"));
    EXPECT_EQ(hits[3].text, "#define COUNTER 1");
    EXPECT_EQ(search.Status(), "4 matches found");
    EXPECT_EQ(search.Done(), 3);
    // The search never offers or removes a recovery copy.
    EXPECT_TRUE(std::filesystem::exists(path("main.c~~")));
    EXPECT_EQ(script.count(kReqRecover), 0);
}

TEST_F(FindInFiles, WorkerKeepsItsOwnSearchSettings) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\tneedle\n";
    std::vector<std::string> files;
    for (int k = 0; k < 6; ++k) {
        files.push_back(path("f" + std::to_string(k) + ".c"));
        write(files.back(), text);
    }
    FindInFilesSearch search;
    ASSERT_TRUE(search.Start("needle", true, false, true, files, ""));
    // Meanwhile the options page changes how files are read, and the editors' own find changes
    // the library's settings.
    engineDefaults().options |= kTabsToBlanks;
    engineDefaults().tabSize = 2;
    auto e = engineWith("haystack\nneedle");
    for (int i = 0; i < 200 && search.Searching(); ++i) {
        setFindField(findSettings().findText, i % 2 ? "hay" : "zzz");
        findSettings().options = kFindWholeWords;
        findSettings().fromStart = 1;
        e->FindNext();
    }
    ASSERT_TRUE(search.Wait(60000));
    const std::vector<FindInFilesHit> hits = search.Hits();
    EXPECT_EQ(hits.size(), 6u * 3000u);
    // Every file was read as the options were when the search started.
    EXPECT_EQ(std::count_if(
                  hits.begin(), hits.end(),
                  [](const FindInFilesHit& h) { return h.text.find('\t') == std::string::npos; }),
              0);
}

TEST_F(FindInFiles, StopEndsTheSearchEarly) {
    // The first file is a pipe: the search waits in it until the stop has been asked.
    std::vector<std::string> files = {path("s0.c")};
    ASSERT_EQ(std::system(("mkfifo '" + files[0] + "'").c_str()), 0);
    for (int k = 1; k < 40; ++k) {
        files.push_back(path("s" + std::to_string(k) + ".c"));
        write(files.back(), std::string(20000, 'x') + "\nfind me\n");
    }
    FindInFilesSearch search;
    ASSERT_TRUE(search.Start("find", false, false, false, files, ""));
    {
        std::ofstream pipe(files[0]);  // open once the search reads it
        search.RequestStop();
        pipe << "find me\n";
    }
    ASSERT_TRUE(search.Wait(20000));
    EXPECT_LT(search.Done(), 40);
    EXPECT_EQ(search.Done(), 1);
    EXPECT_TRUE(search.Hits().empty());
}

TEST(FindRequest, CaretsAndFieldsThatDoNotFit) {
    EXPECT_EQ(caretConverted("a^ib^Z^1^"), std::string("a\tb\x1a^1^"));
    FindRecord r{};
    setFindField(r.findText, "old");
    FindDialogOptions o;
    o.startAtTop = true;
    o.caseSensitive = true;
    EXPECT_TRUE(buildFindRequest(r, "^iword", "new", o));
    EXPECT_STREQ(r.findText, "\tword");
    EXPECT_EQ(r.fromStart, 1);
    EXPECT_EQ(r.options & kFindMatchCase, kFindMatchCase);
    // 256 characters fit the combo box but not the request: refused, nothing cut.
    EXPECT_FALSE(buildFindRequest(r, std::string(256, 'x'), "", o));
    EXPECT_FALSE(buildFindRequest(r, "ok", std::string(80, 'y'), o));
    EXPECT_STREQ(r.findText, "\tword");
    EXPECT_TRUE(buildFindRequest(r, std::string(79, 'z'), "", o));
    char buffer[5];
    copyGotoText(buffer, sizeof buffer, "1234567890");
    EXPECT_STREQ(buffer, "1234");
}

}  // namespace
