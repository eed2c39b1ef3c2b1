// The project tree's commands: adding, deleting, renaming and changing files, the popup items
// that fit the selection, file lists, the output files that options make old, and the close
// question.
#include "ide/project/project.h"
#include "ide/project/project_paths.h"
#include "ide/project/tool_messages.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace project;
namespace fs = std::filesystem;

namespace {

// Answers the questions in the order given (then OK / No / Cancel) and keeps what was asked.
class ScriptedHost : public ProjectHost {
public:
    // Joins caption and text with ": ", so expectations read "Warning: File ...". Once the script
    // runs out it gives the answer that declines: No for Yes/No questions, Cancel for the other
    // questions. An unplanned question therefore shows up in asked instead of stopping the test.
    Answer MessageBox(Level, const std::string& caption, const std::string& text,
                      Buttons buttons) override {
        asked.push_back(caption + ": " + text);
        if (!answers.empty()) {
            Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == kOk ? kAnswerOk : buttons == kYesNo ? kAnswerNo : kAnswerCancel;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    // Duplicate questions have their own counter and fixed answers. They neither take from the
    // answers queue nor appear in asked, so a test can count them apart from the message boxes. A
    // false duplicateOk plays the Cancel button.
    bool AskDuplicate(const std::string& path, bool& merge, bool& addAnyway) override {
        ++duplicateQuestions;
        duplicatePath = path;
        merge = mergeAnswer;
        addAnyway = addAnywayAnswer;
        return duplicateOk;
    }
    // The option comes in as what the caller offers and goes out as the choice, so it is recorded
    // before it is overwritten. An offer of 3 is answered with 0, whatever deleteChoice says.
    bool AskDeleteOptions(const std::string& title, int& option) override {
        deleteTitle = title;
        deleteOffered = option;
        option = option == 3 ? 0 : deleteChoice;
        return true;
    }
    int AskRenameOption(const std::string&, const std::string&, bool) override {
        return renameOption;
    }
    bool InputBox(const std::string&, const std::string&, std::string& answer) override {
        answer = inputAnswer;
        return true;
    }
    bool BrowseFolder(const std::string&, std::string&) override { return false; }
    // Only the first call succeeds. A caller that asks again after each export is told to stop by
    // the false of the second call.
    bool AskExport(ExportChoice& choice) override {
        if (exported) return false;
        exported = true;
        choice.asmFiles = exportAsm;
        return true;
    }
    void RequestFile(FileRequest request, const std::string& path, long line) override {
        requests.push_back(std::to_string(request) + " " + fs::path(path).filename().string() +
                           " " + std::to_string(line));
    }
    bool ExternalEditorDefinedAndOff() override { return external; }
    void UpdateToolbar(int selection) override { toolbar = selection; }
    // Plays a user who switches off the TVX and HEX outputs and confirms. The other formats keep
    // what the test set, which lets a test choose whether an output is left.
    bool EditLinkOptions(linkFDX& record, bool, bool) override {
        record.TVX_cb = record.HEX_cb = false;
        return true;
    }
    bool DebuggerLoading() override { return loading; }
    void CloseProjectWindow() override { closed = true; }
    // Without a function set by the test the dialog counts as cancelled. Otherwise the function
    // edits the choice in place and the dialog counts as confirmed.
    bool ChooseModel(ModelChoice& choice) override {
        if (!modelChoice) return false;
        modelChoice(choice);
        return true;
    }
    void UpdateProject() override { ++projectUpdates; }

    // Taken from the front, one for each message box. Tests assign a whole new list, which also
    // drops answers that an earlier step did not use.
    std::deque<Answer> answers;
    std::vector<std::string> asked;
    int duplicateQuestions = 0;
    std::string duplicatePath;  // the file the last question named
    bool mergeAnswer = false, addAnywayAnswer = false, duplicateOk = true;
    std::string deleteTitle;
    // The -1 is no real offer, so a test that expects 0 cannot pass merely because the question
    // was never asked.
    int deleteOffered = -1, deleteChoice = 0;
    int renameOption = 2;
    std::string inputAnswer;
    bool exported = false, exportAsm = true;
    std::vector<std::string> requests;
    bool external = false;
    int toolbar = -1;
    bool loading = false;
    bool closed = false;
    std::function<void(ModelChoice&)> modelChoice;
    int projectUpdates = 0;
};

// A project "p.prj" in a folder of its own, which becomes the current folder.
class TreeCommands : public ::testing::Test {
protected:
    // The current folder is saved before UpdateTitle, which moves to the project's folder; saved
    // later, it would name a folder that TearDown removes. The test's name is part of the folder
    // name, so tests do not meet each other's files.
    void SetUp() override {
        previous = fs::current_path();
        folder =
            fs::temp_directory_path() /
            ("tree-commands-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by a run that broke off would falsify the checks for missing and existing
        // files, so the folder starts empty.
        fs::remove_all(folder);
        fs::create_directories(folder);
        project.SetHost(&host);
        project.UpdateTitle((folder / "p").string());
    }
    // The order matters: the background check may still read files of the folder, so it ends
    // first. Then the process leaves the folder, because some systems refuse to remove the current
    // one.
    void TearDown() override {
        project.WaitForCheckThread();
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    // Creates the parent folders too, so "src/util.c" works in an empty project folder. The stream
    // is a temporary and closes at the end of the statement, so the text is on disk when the
    // method returns.
    void touch(const std::string& name, const std::string& text = "x") {
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name) << text;
    }
    // AddFile returns true when the user cancels, which gives a null pointer here. The null
    // pointer argument means that no record exists yet, and the true after it marks a new file;
    // files read from a project file pass false, as the test of missing sources does.
    ProjectItem* add(const std::string& name) {
        if (project.AddFile(name, nullptr, true, false, -1)) return nullptr;
        return project.FindItem(name);
    }
    // Keeps the order of the group, so comparing the result checks the sorting as well as the
    // content.
    std::vector<std::string> texts(const ProjectGroup& group) {
        std::vector<std::string> list;
        for (const auto& item : group.items) list.push_back(item.text);
        return list;
    }

    fs::path previous, folder;
    // Declared before the project, which holds its address, so that the project is destroyed first
    // and never outlives its host.
    ScriptedHost host;
    ProjectForm project;
};

// Runs all cases on one project, so the groups and the locate order fill up as the loop goes on.
// "MAIN2.C" shows that the case of the extension does not matter.
TEST_F(TreeCommands, AFileGoesToTheGroupAndImageOfItsExtension) {
    // The group is a pointer to a member, so the table can name a group without an object;
    // project.*c.group applies it to the fixture's project.
    const struct {
        const char* name;
        FDXKind kind;
        ProjectGroup ProjectForm::*group;
        int image;
    } cases[] = {
        {"main.c", kCSource, &ProjectForm::cGroup, kImageAdded},
        {"boot.asm", kAsmSource, &ProjectForm::asmGroup, kImageAdded},
        {"macros.inc", kAsmSource, &ProjectForm::asmGroup, kImageAdded},
        {"MAIN2.C", kCSource, &ProjectForm::cGroup, kImageAdded},
        {"extra.obj", kObjectFile, &ProjectForm::libGroup, kImageUpToDate},
        {"run.lib", kLibraryFile, &ProjectForm::libGroup, kImageUpToDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        touch(c.name);
        ProjectItem* item = add(c.name);
        // An ASSERT, because the next lines read through the pointer.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->record->kind, c.kind);
        EXPECT_EQ(item->image, c.image);
        EXPECT_EQ(project.GroupOf(item), &(project.*c.group));
        EXPECT_EQ((project.*c.group).image, kImageGroupExpanded);
    }
    EXPECT_TRUE(project.modified);
    // No question comes up because every file exists and neither extra.obj nor run.lib shares its
    // base name with a source. A name such as main.obj would ask first.
    EXPECT_TRUE(host.asked.empty());
    // Auto-located items go after one another.
    ASSERT_EQ(project.linkOptions.locateList.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(project.linkOptions.locateList[i]->locationIndex, static_cast<int>(i));
}

// Follows one duplicate through the three answers: Cancel, add anyway and merge. The merge answer
// stays in force in project.mergeDuplicates until an import clears it.
TEST_F(TreeCommands, DuplicatesAskOnceAndAMergeAnswerHoldsUntilAnImportEnds) {
    touch("a.c");
    ASSERT_NE(add("a.c"), nullptr);
    host.duplicateOk = false;
    // "A.C" counts as the file a.c already in the project, since duplicates are compared without
    // regard to case.
    EXPECT_TRUE(project.AddFile("A.C", nullptr, true, false, -1)) << "Cancel stops the series";
    EXPECT_EQ(host.duplicatePath, "A.C") << "the question names the file being added";

    host.duplicateOk = true;
    host.addAnywayAnswer = true;
    // The leading "./" does not hide the duplicate either. With the add anyway answer the group
    // then holds two items for the same file, and a message box warns about the base name "a".
    EXPECT_FALSE(project.AddFile("./a.c", nullptr, true, false, -1));
    EXPECT_EQ(project.cGroup.items.size(), 2u);
    ASSERT_FALSE(host.asked.empty());
    EXPECT_NE(host.asked.back().find("duplicate source file a being added"), std::string::npos);

    host.addAnywayAnswer = false;
    host.mergeAnswer = true;
    // Counting restarts here, so the two calls below must yield exactly one question: the first
    // asks and is told to merge, the second skips the file silently.
    host.duplicateQuestions = 0;
    EXPECT_FALSE(project.AddFile("a.c", nullptr, true, false, -1));
    EXPECT_FALSE(project.AddFile("a.c", nullptr, true, false, -1));
    EXPECT_EQ(host.duplicateQuestions, 1) << "merged duplicates are skipped without asking";
    EXPECT_EQ(project.cGroup.items.size(), 2u);

    // The list names a file that does not exist, so the import adds nothing and its effect here is
    // the end of the merge answer. The next duplicate is asked about again, which raises the count
    // from 1 to 2.
    touch("list.txt", "nothing.c\n");
    project.ImportFileList("list.txt");
    EXPECT_FALSE(project.mergeDuplicates);
    EXPECT_FALSE(project.AddFile("a.c", nullptr, true, false, -1));
    EXPECT_EQ(host.duplicateQuestions, 2);
}

// An object with the base name of a source in the project is likely to be that source's own
// output, so AddFile asks before it adds main.obj beside main.c.
TEST_F(TreeCommands, AnObjectNamedLikeASourceAsksFirst) {
    touch("main.c");
    touch("main.obj");
    add("main.c");
    const struct {
        ProjectHost::Answer answer;
        bool cancelled;
        std::size_t objects;
    } cases[] = {{ProjectHost::kAnswerNo, false, 0},
                 {ProjectHost::kAnswerCancel, true, 0},
                 {ProjectHost::kAnswerYes, false, 1}};
    // The cases share one project and Yes must come last: it adds main.obj, and a later case would
    // then meet a duplicate instead of this question. No skips the file, while Cancel also returns
    // true to end the series.
    for (const auto& c : cases) {
        host.answers = {c.answer};
        host.asked.clear();
        EXPECT_EQ(project.AddFile("main.obj", nullptr, true, false, -1), c.cancelled);
        EXPECT_EQ(project.libGroup.items.size(), c.objects);
        ASSERT_EQ(host.asked.size(), 1u);
        EXPECT_NE(host.asked[0].find("Filename 'main.obj' to be added matches a filename with the "
                                     "same base name 'main'"),
                  std::string::npos);
    }
}

// The third argument of AddFile picks the question. For a new file Yes adds it, but for a file
// named by the project file Yes drops it, so the same answer has opposite results.
TEST_F(TreeCommands, MissingSourcesAreAskedAboutByWhereTheyComeFrom) {
    // A new file: "Add to project anyway?"
    host.answers = {ProjectHost::kAnswerNo};
    EXPECT_FALSE(project.AddFile("gone.c", nullptr, true, false, -1));
    EXPECT_TRUE(project.cGroup.items.empty());
    host.answers = {ProjectHost::kAnswerYes};
    EXPECT_FALSE(project.AddFile("gone.c", nullptr, true, false, -1));
    EXPECT_EQ(project.cGroup.items.size(), 1u);
    EXPECT_EQ(host.asked[0], "Warning: File \"gone.c\" not found.\r\n\nAdd to project anyway?");

    // A file of the project file: "Delete file from project?"; Yes leaves it out, No keeps it.
    project.modified = false;
    // One answer for each of the three calls below: Yes drops old.asm, No keeps it and Cancel
    // returns true. Since the first call left nothing behind, the second one does not run into a
    // duplicate.
    host.answers = {ProjectHost::kAnswerYes, ProjectHost::kAnswerNo, ProjectHost::kAnswerCancel};
    auto record = [] { return std::make_shared<FDX>("old.asm", kAsmSource); };
    EXPECT_FALSE(project.AddFile("old.asm", record(), false, false, -1));
    EXPECT_TRUE(project.asmGroup.items.empty());
    // Dropping a file changes what the project file must say, so the project counts as modified
    // although nothing was added.
    EXPECT_TRUE(project.modified);
    EXPECT_FALSE(project.AddFile("old.asm", record(), false, false, -1));
    EXPECT_EQ(project.asmGroup.items.size(), 1u);
    EXPECT_TRUE(project.AddFile("old2.asm", record(), false, false, -1));
    // Index 2 is right because the two calls for gone.c above already put their questions at 0 and
    // 1.
    EXPECT_EQ(host.asked[2], "Warning: File \"old.asm\" not found.\r\n\nDelete file from project?");
}

// Locate order with two segments in front: main.c first gets index 2. When cstart.asm comes, it
// takes index 2 and pushes main.c to 3, while the segments keep 0 and 1.
TEST_F(TreeCommands, TheStartUpFileGoesFirstBehindLeadingSegments) {
    auto segment = [](int index) {
        auto s = std::make_shared<FDX>("", kSegment);
        s->locationIndex = index;
        return s;
    };
    // The indexes must match the positions in the list, because the expectations below read
    // locationIndex as the place in the locate order.
    project.linkOptions.locateList = {segment(0), segment(1)};
    touch("main.c");
    touch("cstart.asm");
    ProjectItem* main = add("main.c");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->record->locationIndex, 2);
    project.AddFiles({(folder / "cstart.asm").string()});
    ProjectItem* cstart = project.FindItem("cstart.asm");
    ASSERT_NE(cstart, nullptr);
    EXPECT_EQ(cstart->text, "cstart.asm") << "stored relative to the project";
    EXPECT_EQ(cstart->record->locationIndex, 2);
    EXPECT_EQ(main->record->locationIndex, 3);
    EXPECT_EQ(project.linkOptions.locateList[0]->locationIndex, 0);
    EXPECT_EQ(project.linkOptions.locateList[1]->locationIndex, 1);
}

// Three rules for names passed to AddFiles: a missing extension is filled in, absoluteNames
// decides the form that is stored, and one library name is replaced.
TEST_F(TreeCommands, AddCompletesMissingNamesByTheContextGroupAndObeysAbsoluteNames) {
    // The selected group supplies the extension: with the C group, "main" becomes "main.c". The
    // file does not exist, so the question shows the completed name, and No keeps the group empty
    // for the next step.
    project.SelectGroup(&project.cGroup);
    host.answers = {ProjectHost::kAnswerNo};
    project.AddFiles({(folder / "main").string()});
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0], "Warning: File \"main.c\" not found.\r\n\nAdd to project anyway?");

    touch("src/util.c");
    project.absoluteNames = true;
    project.AddFiles({(folder / "src/util.c").string()});
    ASSERT_EQ(project.cGroup.items.size(), 1u);
    EXPECT_EQ(project.cGroup.items.front().text, (folder / "src/util.c").string());
    // The work folder follows the file added last, here into src, even though the project itself
    // stays in its own folder.
    EXPECT_EQ(project.workFolder, (folder / "src").string());

    // The compiler's old run-time library name becomes its new one.
    touch("Pelcor2000.lib");
    project.absoluteNames = false;
    project.AddFiles({(folder / "Pelcor2000.lib").string()});
    ASSERT_EQ(project.libGroup.items.size(), 1u);
    EXPECT_EQ(project.libGroup.items.front().text, "PelcorRabbit.lib");
}

// A library of another folder is linked by the path it was added with, whatever folders the
// project's defaults or its model give objects.
TEST_F(TreeCommands, ALibraryOfAnotherFolderIsLinkedByThePathItWasAddedWith) {
    struct Case {
        const char* what;
        std::function<void(ProjectForm&)> setUp;
    };
    const Case cases[] = {
        {"plain project", [](ProjectForm&) {}},
        {"assembler output folder", [](ProjectForm& p) { p.asmDefaults.outPath = "obj/"; }},
        {"build model",
         [](ProjectForm& p) {
             p.models[0].name = "Debug";
             p.currentModel = 0;
         }},
    };
    touch("sub/x.lib");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a project of its own, so that the output folder or model of one case does
        // not reach the next.
        ProjectForm fresh;
        fresh.SetHost(&host);
        fresh.UpdateTitle((folder / "p").string());
        c.setUp(fresh);
        fresh.AddFiles({(folder / "sub/x.lib").string()});
        ASSERT_EQ(fresh.libGroup.items.size(), 1u);
        EXPECT_EQ(fresh.libGroup.items.front().text, "sub/x.lib");
        // The second argument is the index of the model, or -1 when the project has none, so the
        // build model case goes through the model's folders.
        const std::string line =
            fresh.linkOptions.GetCommandLine(CommandContext{}, fresh.HasModel() ? 0 : -1, "", "",
                                             "", true, true, false);
        // The blank and the opening quote belong to the search. A path with an output folder put
        // in front, such as 'obj/sub/x.lib', would not match.
        EXPECT_NE(line.find(" 'sub/x.lib'"), std::string::npos) << line;
        // The project dies at the end of this round. Its check must have ended by then, and the
        // host is detached before that.
        fresh.WaitForCheckThread();
        fresh.SetHost(nullptr);
    }
}

// Deletes an object, then a source, then the project itself. The locate order starts as a.c 0,
// b.obj 1, c.c 2 and must stay free of gaps after each step.
TEST_F(TreeCommands, DeleteOffersTheDiskFileOnlyForExistingSources) {
    touch("a.c");
    touch("b.obj");
    touch("c.c");
    ProjectItem* a = add("a.c");
    add("b.obj");
    add("c.c");
    ASSERT_EQ(project.linkOptions.locateList.size(), 3u);

    project.SelectItem(project.FindItem("b.obj"));
    project.RemoveFile();
    // An object gets offer 3, which the host answers with 0: the item leaves the project and the
    // file stays on disk. The existing source a.c further down gets offer 0.
    EXPECT_EQ(host.deleteOffered, 3);
    EXPECT_EQ(host.deleteTitle, " Delete 'b.obj'");
    EXPECT_TRUE(fs::exists(folder / "b.obj"));
    EXPECT_TRUE(project.libGroup.items.empty());
    // The later entries of the locate order close the gap.
    EXPECT_EQ(project.FindItem("c.c")->record->locationIndex, 1);

    // Choice 1 removes the file from disk together with the item. The pointer a is still good
    // here, because removing b.obj did not touch its item.
    host.deleteChoice = 1;
    project.SelectItem(a);
    project.RemoveFile();
    EXPECT_EQ(host.deleteOffered, 0);
    EXPECT_FALSE(fs::exists(folder / "a.c"));
    EXPECT_EQ(texts(project.cGroup), std::vector<std::string>{"c.c"});
    EXPECT_EQ(project.FindItem("c.c")->record->locationIndex, 0);
    EXPECT_TRUE(project.modified);

    // The root: the project file goes, the sources stay.
    touch("p.prj");
    project.SelectRoot();
    host.answers = {ProjectHost::kAnswerYes};
    project.RemoveFile();
    EXPECT_FALSE(fs::exists(folder / "p.prj"));
    EXPECT_TRUE(fs::exists(folder / "c.c"));
    EXPECT_TRUE(host.closed);
    // It was true just above. With the project deleted there is nothing left to save, so closing
    // must not ask about it.
    EXPECT_FALSE(project.modified);
}

// First the cases that leave the name alone, then a real rename with option 3, which changes the
// item, its record and the files on disk.
TEST_F(TreeCommands, RenameChecksTheNewNameAndMovesTheFile) {
    touch("a.c");
    touch("z.c");
    add("z.c");
    ProjectItem* a = add("a.c");
    const struct {
        const char* answer;
        int option;
        const char* message;  // empty: renamed
    } cases[] = {
        {"b.asm", 2, "Project file \"a.c\" can not be renamed to \"b.asm\"."},
        {"b.c", 2, "Project file \"a.c\" can not be renamed to \"b.c\"."},
        {"z.c", 2, "File \"z.c\" already exists in project."},
        {"b.c", 0, ""},
    };
    // The same item goes through every row, which works only because none of them changes its
    // name. With option 2 each row gives one message; with option 0 the rename ends without one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        host.asked.clear();
        host.inputAnswer = c.answer;
        host.renameOption = c.option;
        project.SelectItem(a);
        project.RenameFile();
        EXPECT_EQ(a->text, "a.c");
        if (*c.message) {
            ASSERT_EQ(host.asked.size(), 1u);
            EXPECT_NE(host.asked[0].find(c.message), std::string::npos) << host.asked[0];
        } else {
            EXPECT_TRUE(host.asked.empty());
        }
    }

    // An object made under the old name. After the rename the record expects y.obj, so a.obj would
    // be a stray file, and the rename removes it.
    touch("a.obj");
    host.inputAnswer = "y.c";
    host.renameOption = 3;
    project.SelectItem(a);
    project.RenameFile();
    EXPECT_EQ(a->text, "y.c");
    EXPECT_EQ(a->record->objectFile, "y.obj");
    EXPECT_EQ(a->record->outName, "y.obj");
    EXPECT_FALSE(fs::exists(folder / "a.c"));
    EXPECT_TRUE(fs::exists(folder / "y.c"));
    EXPECT_FALSE(fs::exists(folder / "a.obj")) << "the old object goes";
    // The renamed item stands before z.c although z.c was added first.
    EXPECT_EQ(texts(project.cGroup), (std::vector<std::string>{"y.c", "z.c"}));
    EXPECT_EQ(&project.cGroup.items.front(), a) << "the item keeps its place in memory";
}

// Turning a source into an object replaces the item in another group. The new entry must take over
// locate index 1 instead of going to the end of the list.
TEST_F(TreeCommands, ChangeToObjectFindsTheObjectInTheWorkFolderAndKeepsTheLocatePlace) {
    touch("x.c");
    touch("objs/x.obj");
    touch("first.c");
    add("first.c");
    ProjectItem* x = add("x.c");
    ASSERT_EQ(x->record->locationIndex, 1);
    // The object x.obj exists only in objs, so it can be found through the work folder alone. It
    // is stored relative to the project, as "objs/x.obj".
    project.workFolder = (folder / "objs").string();
    project.SelectItem(x);
    project.ChangeItemKind(kObjectFile);
    EXPECT_TRUE(project.cGroup.items.size() == 1);
    // The new item is read from the library group and not through x, whose item has left the C
    // group.
    ASSERT_EQ(project.libGroup.items.size(), 1u);
    EXPECT_EQ(project.libGroup.items.front().text, "objs/x.obj");
    EXPECT_EQ(project.libGroup.items.front().record->locationIndex, 1);
    EXPECT_EQ(project.linkOptions.locateList.size(), 2u);
}

// Selects each kind of item, a group and the root in turn, and compares the enabled popup
// commands, the context group, the compile caption and the toolbar value after UpdatePopupState.
TEST_F(TreeCommands, PopupItemsFollowTheSelection) {
    using P = ProjectForm;
    touch("s.asm");
    touch("debug/s.lst");
    touch("m.c");
    touch("o.obj");
    touch("l.lib");
    for (const char* name : {"s.asm", "m.c", "o.obj", "l.lib"}) add(name);
    // The list file lies in the output folder of this model. Without the model being current,
    // s.lst would not be found where the test puts it.
    modelFDX debug;
    debug.name = "Debug";
    debug.asmOutPath = "debug/";
    project.models.Append(debug);
    project.currentModel = 0;

    // Only commands in this list are compared. A command missing here could be enabled wrongly
    // without any case noticing it.
    const std::vector<int> all = {P::kPopupDelete,    P::kPopupRename,   P::kPopupOptions,
                                  P::kPopupCompile,   P::kPopupIncludes, P::kPopupOpen,
                                  P::kPopupOpenInIde, P::kPopupListFile, P::kPopupMarkRemake,
                                  P::kPopupToObj,     P::kPopupToC,      P::kPopupToAsm};
    const std::vector<int> source = {P::kPopupDelete,    P::kPopupRename,     P::kPopupOptions,
                                     P::kPopupCompile,   P::kPopupIncludes,   P::kPopupOpen,
                                     P::kPopupOpenInIde, P::kPopupMarkRemake, P::kPopupToObj};
    // An assembler source has one command more than a C source: its list file, which exists as
    // debug/s.lst.
    std::vector<int> assembler = source;
    assembler.push_back(P::kPopupListFile);
    // A row with neither an item name nor a group selects the root. The root follows the library
    // group, so its C context group cannot be a leftover of the row before.
    const struct {
        const char* item;  // empty: the group or root below
        ProjectGroup P::*group;
        std::vector<int> enabled;
        ProjectGroup P::*context;
        const char* caption;
        int toolbar;
    } cases[] = {
        {"s.asm", nullptr, assembler, &P::asmGroup, "&Assemble file\tAlt+A", 1},
        {"m.c", nullptr, source, &P::cGroup, "&Compile file\tAlt+C", 2},
        {"o.obj",
         nullptr,
         {P::kPopupDelete, P::kPopupRename, P::kPopupToC, P::kPopupToAsm},
         &P::libGroup,
         "&Compile",
         0},
        {"l.lib", nullptr, {P::kPopupDelete, P::kPopupRename}, &P::libGroup, "&Compile", 0},
        {"", &P::libGroup, {}, &P::libGroup, "&Compile", 0},
        {"", nullptr, {}, &P::cGroup, "&Compile", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        if (*c.item)
            project.SelectItem(project.FindItem(c.item));
        else if (c.group)
            project.SelectGroup(&(project.*c.group));
        else
            project.SelectRoot();
        project.UpdatePopupState();
        std::vector<int> enabled;
        for (int command : all)
            if (project.popup.Enabled(command)) enabled.push_back(command);
        std::vector<int> expected = c.enabled;
        // Both lists are sorted, so the tables above may name the commands in whatever order reads
        // best.
        std::sort(expected.begin(), expected.end());
        std::sort(enabled.begin(), enabled.end());
        EXPECT_EQ(enabled, expected);
        EXPECT_EQ(project.popup.contextGroup, &(project.*c.context));
        EXPECT_EQ(project.popup.compileCaption, c.caption);
        EXPECT_EQ(host.toolbar, c.toolbar);
    }
    // The last row selected the root, so no item may remain as context from the rows before it.
    EXPECT_EQ(project.popup.contextItem, nullptr);
    project.SelectItem(project.FindItem("s.asm"));
    project.UpdatePopupState();
    EXPECT_EQ(project.popup.listFile, "debug/s.lst");
    // A record marked fixed belongs to the project for good: its item can be opened and compiled,
    // but the delete command is off.
    project.FindItem("m.c")->record->fixed = true;
    project.SelectItem(project.FindItem("m.c"));
    project.UpdatePopupState();
    EXPECT_FALSE(project.popup.Enabled(P::kPopupDelete));
}

// The same command gives request 1 or 2 depending on whether the host reports an external editor
// that is defined but off. Opening the object makes no request, so the list ends after four
// entries.
TEST_F(TreeCommands, OpenCommandsAskTheMainWindow) {
    touch("m.c");
    touch("o.obj");
    add("m.c");
    add("o.obj");
    project.SelectItem(project.FindItem("m.c"));
    project.OpenItem(ProjectForm::kPopupOpen);
    project.OpenItem(ProjectForm::kPopupOpenInIde);
    host.external = true;
    project.OpenItem(ProjectForm::kPopupOpenInIde);
    project.OpenItem(ProjectForm::kPopupReplaceEditor);
    project.SelectItem(project.FindItem("o.obj"));
    project.OpenItem(ProjectForm::kPopupOpen);
    EXPECT_EQ(host.requests,
              (std::vector<std::string>{"0 m.c 0", "1 m.c 0", "2 m.c 0", "3 m.c 0"}));
}

// Goes through three outcomes of the model dialog: cancelled, another model chosen with a changed
// folder, and every model made inactive.
TEST_F(TreeCommands, TheChosenModelBecomesCurrentWithItsFolders) {
    for (const char* name : {"Debug", "Release"}) {
        modelFDX model;
        model.name = name;
        model.asmOutPath = model.cOutPath = std::string(name) + "/";
        model.linkOutput = std::string(name) + "/p";
        project.models.Append(model);
    }
    project.currentModel = 0;
    // Cancel changes nothing.
    project.ChooseModel();
    EXPECT_EQ(project.currentModel, 0);
    EXPECT_EQ(host.projectUpdates, 0);

    // Checks that the dialog starts with the current model, then changes both the choice and a
    // folder of the chosen model. The changed flag is set by hand, as the dialog has to report its
    // edits.
    host.modelChoice = [](ProjectHost::ModelChoice& choice) {
        EXPECT_EQ(choice.current, 0);
        choice.current = 1;
        choice.models[1].asmOutPath = "rel/asm/";
        choice.changed = true;
    };
    project.ChooseModel();
    project.WaitForCheckThread();
    EXPECT_EQ(project.currentModel, 1);
    EXPECT_TRUE(project.modified);
    EXPECT_EQ(project.models[1].asmOutPath, "rel/asm/");
    EXPECT_EQ(host.projectUpdates, 1);
    // The new assembler folder and the C folder "Release/" of the chosen model did not exist
    // before, so choosing the model must have made both.
    EXPECT_TRUE(fs::is_directory(folder / "rel/asm"));
    EXPECT_TRUE(fs::is_directory(folder / "Release"));

    // Every model made inactive: the project's own options apply.
    host.modelChoice = [](ProjectHost::ModelChoice& choice) {
        for (int i = 0; i < choice.models.size(); ++i) choice.models[i].inactive = true;
        choice.changed = true;
    };
    project.ChooseModel();
    project.WaitForCheckThread();
    EXPECT_EQ(project.currentModel, -1);
}

// A name ends at a blank, a quote, a semicolon or a bar unless it is quoted, and comment lines
// give an empty name. A colon belongs to the name only after a single drive letter: "C:dos.c"
// stays whole, but "ab:c.c" gives "ab".
TEST(ImportList, LinesGiveNamesAsAListFileWritesThem) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"  main.c  ", "main.c"},
        {"main.c other words", "main.c"},
        {"\"with blank.c\" rest", "with blank.c"},
        {"name\"quoted", "name"},
        {"; a comment", ""},
        {"# a number sign", ""},
        {"C:dos.c", "C:dos.c"},
        {"ab:c.c", "ab"},
        {"src/lib.c;x", "src/lib.c"},
        {"/abs/file.asm", "/abs/file.asm"},
        {".hidden.c|x", ".hidden.c"},
        {"", ""},
        {"main.c\r", "main.c"},
    };
    for (const auto& c : cases) EXPECT_EQ(importedName(c.line), c.name) << c.line;
}

// Names without an extension are tried as C source first. So gamma becomes gamma.c although
// gamma.asm exists too, while beta falls through to beta.asm.
TEST_F(TreeCommands, ImportAddsCThenAssemblerSourcesAndSkipsWhatIsMissing) {
    touch("alpha.c");
    touch("beta.asm");
    touch("gamma.asm");
    touch("gamma.c");
    // The lines mix both line endings on purpose. The last one names beta.asm again, which makes
    // the one duplicate question, and "missing" is skipped without a message box.
    touch("list.txt", "alpha\r\nbeta\n; comment\ngamma\nmissing\n\"beta.asm\"\n");
    host.mergeAnswer = true;
    project.ImportFileList("list.txt");
    EXPECT_EQ(texts(project.cGroup), (std::vector<std::string>{"alpha.c", "gamma.c"}));
    EXPECT_EQ(texts(project.asmGroup), (std::vector<std::string>{"beta.asm"}));
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(host.asked.empty()) << host.asked.front();
    EXPECT_EQ(host.duplicateQuestions, 1);
}

// The project file comes first, then the chosen groups, each name quoted with its full path and
// ended by CR LF. With asmFiles off, s.asm is left out.
TEST_F(TreeCommands, ExportWritesTheChosenGroupsQuoted) {
    touch("s.asm");
    touch("m.c");
    touch("o.obj");
    for (const char* name : {"s.asm", "m.c", "o.obj"}) add(name);
    host.exportAsm = false;
    project.ExportNames();
    const std::string f = folder.string();
    EXPECT_EQ(test_support::readFile(folder / "p.exp"),
              "\"" + f + "/p.prj\"\r\n\"" + f + "/m.c\"\r\n\"" + f + "/o.obj\"\r\n");
}

// Saving a source selects and marks its item, whereas saving a header only leads to a new check.
// Both are compared against a selection set before.
TEST_F(TreeCommands, SavingASourceMarksItAndSavingAHeaderKeepsTheSelection) {
    touch("m.c");
    touch("n.c");
    touch("m.h");
    add("m.c");
    ProjectItem* n = add("n.c");
    // A check that is still running could write the counters and marks after they are reset below,
    // so it must end first.
    project.WaitForCheckThread();
    project.asmToBuild = project.cToBuild = 0;
    for (auto& item : project.cGroup.items) item.record->needsBuild = false;
    project.SelectItem(n);

    project.OnSourceSaved("m.h");
    project.WaitForCheckThread();
    EXPECT_EQ(project.selectedItem, n);

    // Reset once more, because the check after saving the header may have counted files, and the
    // expected 1 must come from saving m.c.
    project.cToBuild = 0;
    for (auto& item : project.cGroup.items) item.record->needsBuild = false;
    project.OnSourceSaved((folder / "m.c").string());
    // Saved twice on purpose: an item already marked as needing a build must not be counted again,
    // so cToBuild stays at 1.
    project.OnSourceSaved((folder / "m.c").string());
    ProjectItem* m = project.FindItem("m.c");
    EXPECT_EQ(project.selectedItem, m);
    EXPECT_EQ(m->image, kImageNeedsBuild);
    EXPECT_TRUE(m->record->needsBuild);
    EXPECT_EQ(project.cToBuild, 1);
    EXPECT_TRUE(project.LocateEditorFile("n.c"));
    EXPECT_EQ(project.selectedItem, n);
    EXPECT_FALSE(project.LocateEditorFile("m.h"));
    EXPECT_TRUE(project.IsProjectSource((folder / "n.c").string()));
    // This comparison minds the case of the name, unlike the search for duplicates, which takes
    // "A.C" for a.c.
    EXPECT_FALSE(project.IsProjectSource((folder / "N.c").string()));
}

// Confirming the linker options marks the project modified and warns when no output format is
// left. The host's dialog clears TVX and HEX, so the HEX set here is gone when the warning is
// decided.
TEST_F(TreeCommands, NewLinkerOptionsMakeTheOutputOldAndAskForOutputs) {
    touch("p.hex");
    touch("p.tvx");
    project.linkOptions.ROMable_tb = "p";
    project.linkOptions.HEX_cb = true;
    project.EditLinkOptions();
    ASSERT_EQ(host.asked.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves the rest open.
    EXPECT_EQ(host.asked[0].rfind("No output: No output files have been selected.", 0), 0u);
    EXPECT_TRUE(project.modified);
    // Every format the linker writes counts as an output.
    for (bool linkFDX::*format :
         {&linkFDX::ELF_cb, &linkFDX::COMenabled, &linkFDX::Halvekenabled}) {
        host.asked.clear();
        project.linkOptions.*format = true;
        project.EditLinkOptions();
        EXPECT_TRUE(host.asked.empty());
        project.linkOptions.*format = false;
    }

    // A library project's output is its library.
    touch("q.lib");
    const auto written = fs::last_write_time(folder / "q.lib");
    project.linked = false;
    project.libOptions.outFilePath = "q";
    // The -1 means no model, so the library's own path "q" is used. Its time stamp is moved back
    // to 1980 with month, day and hour kept, which makes the library look older than its parts.
    project.UpdateOutputPath(-1);
    const auto aged = fs::last_write_time(folder / "q.lib");
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(fs::file_time_type::clock::to_sys(aged));
    const std::time_t before =
        std::chrono::system_clock::to_time_t(fs::file_time_type::clock::to_sys(written));
    std::tm now{}, then{};
    localtime_r(&seconds, &then);
    localtime_r(&before, &now);
    // tm_year counts from 1900, so 80 stands for 1980.
    EXPECT_EQ(then.tm_year, 80);
    EXPECT_EQ(then.tm_mon, now.tm_mon);
    EXPECT_EQ(then.tm_mday, now.tm_mday);
    EXPECT_EQ(then.tm_hour, now.tm_hour);
}

// OnQueryClose returns true when the window has to stay. A running build or a loading debugger
// refuses without a question, and only after that does an unsaved project ask.
TEST_F(TreeCommands, TheWindowClosesOnlyWhenNothingRunsAndTheProjectIsSaved) {
    const struct {
        bool programOnly, building, loading, modified;
        ProjectHost::Answer answer;
        bool refused;
        bool modifiedAfter;
    } cases[] = {
        {true, true, true, true, ProjectHost::kAnswerCancel, false, true},
        {false, true, false, false, ProjectHost::kAnswerCancel, true, false},
        {false, false, true, false, ProjectHost::kAnswerCancel, true, false},
        {false, false, false, true, ProjectHost::kAnswerCancel, true, true},
        {false, false, false, true, ProjectHost::kAnswerNo, false, false},
        // Yes with an untitled project: Save as is cancelled, so the window stays.
        {false, false, false, true, ProjectHost::kAnswerYes, true, true},
        {false, false, false, false, ProjectHost::kAnswerCancel, false, false},
    };
    // With this name, saving needs a path, and the host's AskSavePath always cancels. A Yes
    // therefore leaves the project modified and the window open.
    project.projectName = "Untitled";
    for (const auto& c : cases) {
        project.programOnly = c.programOnly;
        project.building = c.building;
        host.loading = c.loading;
        project.modified = c.modified;
        // Set anew for each case, because rows that ask nothing leave their answer in the queue
        // for the next row.
        host.answers = {c.answer};
        host.asked.clear();
        EXPECT_EQ(project.OnQueryClose(), c.refused);
        EXPECT_EQ(project.modified, c.modifiedAfter);
        if (c.modified && !c.programOnly && !c.building && !c.loading) {
            ASSERT_EQ(host.asked.size(), 1u);
            EXPECT_EQ(host.asked[0],
                      "Warning: Project \"Untitled\" has not been saved.\r\n\nSave it now?");
        }
    }
    project.building = false;
    project.modified = false;
    // The flag is set by hand, with no thread behind it, so the refusal can be tested without
    // depending on timing.
    project.checkRunning = true;
    EXPECT_FALSE(project.QuerySave()) << "not while the background check runs";
    project.checkRunning = false;
    EXPECT_TRUE(project.QuerySave());
}

}  // namespace
