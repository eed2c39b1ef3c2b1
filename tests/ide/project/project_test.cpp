// The project object: its groups, the locate list that follows them, models and the title.
#include "ide/project/project.h"

#include "platform/base/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace project;

namespace {

// The record is built with its kind alone. The first test expects InsertItem to give it its
// itemName.
std::shared_ptr<FDX> record(FDXKind kind) { return std::make_shared<FDX>("", kind); }

// Item texts in stored order, so comparing the list checks the sorting as well as the contents.
std::vector<std::string> texts(const ProjectGroup& group) {
    std::vector<std::string> list;
    for (const auto& item : group.items) list.push_back(item.text);
    return list;
}

TEST(Project, ItemsGoToTheGroupOfTheirKindInSortedOrderAndIntoTheLocateList) {
    ProjectForm project;
    project.InsertItem("main.c", record(kCSource));
    project.InsertItem("Boot.asm", record(kAsmSource));
    project.InsertItem("adc.c", record(kCSource));
    project.InsertItem("lib/PelcorLIB.lib", record(kLibraryFile));
    // This reference is read again after cstart.obj goes in, so an insert into another group must
    // not move the item.
    ProjectItem& util = project.InsertItem("Util.c", record(kCSource));
    project.InsertItem("cstart.obj", record(kObjectFile));

    EXPECT_EQ(texts(project.asmGroup), (std::vector<std::string>{"Boot.asm"}));
    // The order ignores case: by byte values the capital U would put Util.c ahead of adc.c.
    EXPECT_EQ(texts(project.cGroup), (std::vector<std::string>{"adc.c", "main.c", "Util.c"}));
    // Object files share the library group; they have no group of their own here.
    EXPECT_EQ(texts(project.libGroup),
              (std::vector<std::string>{"cstart.obj", "lib/PelcorLIB.lib"}));
    EXPECT_EQ(util.image, kImageAdded);
    EXPECT_EQ(util.record->itemName, "Util.c");
    // One record for each insert: one assembler, three C and two library or object files.
    ASSERT_EQ(project.linkOptions.locateList.size(), 6u);

    // The walk visits the groups in tree order and stops when a step says so.
    std::vector<std::string> visited;
    // The step records the item before it answers, so main.c is listed although it ends the walk.
    // Util.c and the library group are not reached, and WalkTree returns false because it was
    // stopped.
    EXPECT_FALSE(project.WalkTree([&](ProjectGroup&, ProjectItem& item) {
        visited.push_back(item.text);
        return item.text != "main.c";
    }));
    EXPECT_EQ(visited, (std::vector<std::string>{"Boot.asm", "adc.c", "main.c"}));

    // Deleting the selected item must also clear selectedItem, or it would point at an item that
    // is gone.
    project.selectedItem = &util;
    // The reference util must not be used after DeleteItem. This copy keeps the record alive, so
    // the search of the locate list below compares with a valid pointer.
    std::shared_ptr<FDX> kept = util.record;
    project.DeleteItem(&util);
    EXPECT_EQ(project.selectedItem, nullptr);
    EXPECT_EQ(texts(project.cGroup), (std::vector<std::string>{"adc.c", "main.c"}));
    EXPECT_EQ(std::count(project.linkOptions.locateList.begin(),
                         project.linkOptions.locateList.end(), kept),
              0);
    EXPECT_EQ(project.linkOptions.locateList.size(), 5u);
    // The lookup matches "./main.c" with the item inserted as "main.c", which is last in its group
    // now that Util.c is gone.
    EXPECT_EQ(project.FindItem("./main.c"), &project.cGroup.items.back());
    EXPECT_EQ(project.FindItem("other.c"), nullptr);
}

TEST(Project, NewProjectStateAndModels) {
    ProjectForm project;
    EXPECT_EQ(ProjectForm::projectForm, &project);
    EXPECT_EQ(project.projectName, "Untitled");
    // Model indexes count from 0, so -1 means that none is selected.
    EXPECT_EQ(project.currentModel, -1);
    EXPECT_TRUE(project.linked);
    EXPECT_TRUE(project.buildingSelectedModel);
    EXPECT_TRUE(project.autoLocate);
    EXPECT_EQ(project.asmDefaults.kind, kAsmSource);
    EXPECT_EQ(project.cDefaults.kind, kCSource);
    EXPECT_TRUE(project.cDefaults.farFunctions);
    EXPECT_FALSE(project.cDefaults.fastFloat);
    EXPECT_TRUE(project.linkOptions.TVX_cb);
    EXPECT_FALSE(project.linkOptions.shortNames);

    modelFDX debug, release;
    debug.name = "Debug";
    release.name = "Release";
    release.inactive = true;
    project.models.Append(debug);
    project.models.Append(release);
    // With true the inactive Release counts too, giving 2; with false only Debug is left.
    EXPECT_EQ(project.CountModels(true), 2);
    EXPECT_EQ(project.CountModels(false), 1);

    project.ResetProject(false, true);
    EXPECT_EQ(project.models.size(), 0);
    EXPECT_FALSE(project.IsProgramProject());
    EXPECT_TRUE(project.modified);
}

TEST(Project, TakingAPathNamesTheProjectAndMovesIntoItsFolder) {
    // The space in the folder name checks that the path is taken whole. The folder has to exist
    // before UpdateTitle makes it the current one.
    const std::filesystem::path folder = std::filesystem::current_path() / "my projects" / "blink";
    std::filesystem::create_directories(folder);
    ProjectForm project;
    // The extension given is replaced: Blink.txt becomes Blink.prj, and the bare name Blink also
    // becomes the default output name for linker and librarian.
    project.UpdateTitle((folder / "Blink.txt").string());
    EXPECT_EQ(project.projectPath, (folder / "Blink.prj").string());
    EXPECT_EQ(project.GetProjectPath(), project.projectPath);
    EXPECT_EQ(project.projectName, "Blink");
    EXPECT_EQ(project.rootItem, (folder / "Blink").string());
    EXPECT_EQ(project.linkOptions.ROMable_tb, "Blink");
    EXPECT_EQ(project.libOptions.outFilePath, "Blink");
    EXPECT_EQ(project.workFolder, folder.string());
    EXPECT_EQ(platform::currentFolder(), folder.string());
}

}  // namespace
