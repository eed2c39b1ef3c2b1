// The default options pushed to the items, and the commands that use the program: what they
// ask, and what they leave to the debugger.
#include "ide/project/project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace project;
namespace fs = std::filesystem;

namespace {

// A scripted host: fields set by a test decide the answers, and each recorded call lands in a list
// or counter. Only the offered list clears itself, so a test that compares the others after
// several commands must clear them first.
class DefaultsHost : public ProjectHost {
public:
    Answer MessageBox(Level, const std::string& caption, const std::string& text,
                      Buttons) override {
        asked.push_back(caption + ": " + text);
        return answer;
    }
    bool AskSavePath(const std::string&, std::string&) override { return false; }
    // The dialog turns the listing on and applies to all files.
    bool EditSourceOptions(FDX& record, bool defaults) override {
        // Recorded before the ok check, so a cancelled dialog counts as shown too.
        edited.push_back(defaults);
        if (!ok) return false;
        record.genListing = true;
        record.updateAll = applyToAll;
        return true;
    }
    bool SelectLocalOptionItems(std::vector<ProjectItem*>& items) override {
        // The names are copied before the list is trimmed, so offered holds what the project
        // proposed, not what was picked.
        offered.clear();
        for (ProjectItem* item : items) offered.push_back(item->text);
        // The list is edited in place, and what remains in it is the selection. With take
        // "table.asm" only that item stays. A name that matches nothing leaves an empty list but
        // still returns true, a dialog confirmed with no pick, while an empty take returns false,
        // a cancel.
        std::erase_if(items, [this](ProjectItem* item) { return item->text != take; });
        return !take.empty();
    }
    void EditorResynch() override { ++resynchs; }
    void LoadProgram(const std::string& program, int kind) override {
        // Program and kind are joined into one string, such as "blink.tvx 1", so a single
        // comparison covers both.
        loads.push_back(program + " " + std::to_string(kind));
    }
    void FlashProgram(const std::string& program) override { flashes.push_back(program); }
    bool CompileItemEnabled() override { return compileEnabled; }
    void Beep() override { ++beeps; }

    Answer answer = kAnswerNo;
    bool ok = true, applyToAll = true, compileEnabled = false;
    std::string take;
    std::vector<bool> edited;
    std::vector<std::string> asked, offered, loads, flashes;
    int resynchs = 0, beeps = 0;
};

class Defaults : public ::testing::Test {
protected:
    void SetUp() override {
        project.SetHost(&host);
        for (const char* name : {"boot.asm", "irq.asm", "table.asm"}) {
            std::ofstream(name) << " nop\n";
            auto record = std::make_shared<FDX>(name, kAsmSource, &project.asmDefaults, false);
            // The size of the locate list before the insertion is the next free place: boot.asm
            // gets 0 and irq.asm 1, which the first test checks again after the update.
            record->locationIndex = static_cast<int>(project.linkOptions.locateList.size());
            project.InsertItem(name, record);
        }
        // table.asm has options of its own.
        own().localOptions = true;
        own().tabWidth = "3";
    }
    // The result of FindItem is dereferenced unchecked, so the name must be one that SetUp
    // inserted.
    FDX& item(const char* name) { return *project.FindItem(name)->record; }
    FDX& own() { return item("table.asm"); }
    // Declared before project, so it is destroyed after it and the pointer given to SetHost stays
    // valid for the project's whole life.
    DefaultsHost host;
    ProjectForm project;
};

TEST_F(Defaults, NewDefaultsReachTheItemsThatFollowThem) {
    std::ofstream("boot.obj") << "old object";
    // The object name now differs from the source name, so the two files on disk show which name
    // the deletion goes by.
    item("boot.asm").outName = "startup.obj";
    std::ofstream("startup.obj") << "old object";
    host.answer = ProjectHost::kAnswerYes;
    // Matches no item, so the selection is confirmed empty and table.asm keeps its own options.
    host.take = "none of them";
    project.EditAsmOptions(true);
    EXPECT_TRUE(project.modified);
    EXPECT_TRUE(project.asmDefaults.genListing);
    // The name set on boot.asm must not travel back into the shared defaults.
    EXPECT_TRUE(project.asmDefaults.outName.empty());
    EXPECT_EQ(host.offered, (std::vector<std::string>{"table.asm"}));
    EXPECT_EQ(host.asked, (std::vector<std::string>{
                              "Update project: Mark all assembly files in project for making?"}));
    EXPECT_TRUE(project.markUpdatedItems);
    // The items that follow the defaults take them, each keeping its place and object name; the
    // marked ones lose their outputs.
    for (const char* name : {"boot.asm", "irq.asm"}) {
        SCOPED_TRACE(name);
        const ProjectItem& i = *project.FindItem(name);
        EXPECT_TRUE(i.record->genListing);
        EXPECT_EQ(i.image, kImageNeedsBuild);
        EXPECT_TRUE(i.record->needsBuild);
        EXPECT_EQ(i.record->kind, kAsmSource);
    }
    EXPECT_EQ(item("boot.asm").outName, "startup.obj");
    EXPECT_EQ(item("boot.asm").locationIndex, 0);
    EXPECT_EQ(item("irq.asm").locationIndex, 1);
    EXPECT_FALSE(fs::exists("startup.obj"));
    // Survives because the item's output is startup.obj; a file that merely shares the source's
    // base name is not touched.
    EXPECT_TRUE(fs::exists("boot.obj"));
    EXPECT_FALSE(own().genListing);
    EXPECT_EQ(own().tabWidth, "3");
    EXPECT_EQ(host.resynchs, 1);

    // An item picked in "Local options" takes the defaults too; No leaves the outputs alone.
    host.take = "table.asm";
    host.answer = ProjectHost::kAnswerNo;
    // The scripted dialog never sets the tab width, so finding "8" in table.asm later shows that
    // the item takes the whole set of defaults, not just the option edited.
    project.asmDefaults.tabWidth = "8";
    std::ofstream("table.obj") << "kept object";
    project.EditAsmOptions(true);
    EXPECT_FALSE(project.markUpdatedItems);
    // Once it takes the defaults, the item follows them again.
    EXPECT_FALSE(own().localOptions);
    EXPECT_EQ(own().tabWidth, "8");
    EXPECT_TRUE(fs::exists("table.obj"));
}

// Each row stops the update at a different point: the dialog itself, its apply-to-all choice, the
// caller's argument, or the selection of local items.
TEST_F(Defaults, WhatLeavesTheItemsAlone) {
    struct Case {
        const char* name;
        bool ok, applyToAll, updateItems;
        std::string take;  // empty: "Local options" cancelled
        bool modified;
    } cases[] = {
        {"cancelled", false, true, true, "", false},
        {"not for all files", true, false, true, "", true},
        {"from the wizard", true, true, false, "irq.asm", true},
        {"local options cancelled", true, true, true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each row, since an accepted dialog leaves the modified flag and the
        // listing option set.
        ProjectForm fresh;
        fresh.SetHost(&host);
        auto record = std::make_shared<FDX>("irq.asm", kAsmSource, &fresh.asmDefaults, false);
        ProjectItem& follower = fresh.InsertItem("irq.asm", record);
        auto mine = std::make_shared<FDX>("table.asm", kAsmSource, &fresh.asmDefaults, false);
        mine->localOptions = true;
        fresh.InsertItem("table.asm", mine);
        host.ok = c.ok;
        host.applyToAll = c.applyToAll;
        host.take = c.take;
        host.asked.clear();
        fresh.EditAsmOptions(c.updateItems);
        EXPECT_EQ(fresh.modified, c.modified);
        // An accepted dialog changes the defaults even when no item receives them.
        EXPECT_EQ(fresh.asmDefaults.genListing, c.ok);
        EXPECT_FALSE(follower.record->genListing);
        // Holds in the last row too: cancelling the selection ends the update before the question
        // about marking files, and the follower is left unchanged as well.
        EXPECT_TRUE(host.asked.empty());
        EXPECT_TRUE(mine->localOptions || c.take == "irq.asm");
    }
}

TEST_F(Defaults, CommandsThatUseTheProgram) {
    // Nothing is built: the question names the program; Cancel stops, No goes on with it.
    project.UpdateTitle((fs::current_path() / "blink.prj").string());
    struct Case {
        ProjectHost::Answer answer;
        std::vector<std::string> loads, flashes;
    } cases[] = {
        {ProjectHost::kAnswerCancel, {}, {}},
        {ProjectHost::kAnswerNo, {"blink.tvx 1"}, {"blink.tvx"}},
    };
    // The names in the table are placeholders. The Cancel row has none to fill in, so this loop
    // first reads programFile after that row's commands have run.
    for (auto& c : cases) {
        // The program file by the name the check gives it.
        for (auto& name : c.loads) name = project.programFile + name.substr(name.find(' '));
        for (auto& name : c.flashes) name = project.programFile;
        host.answer = c.answer;
        host.asked.clear();
        host.loads.clear();
        host.flashes.clear();
        project.LoadIntoDebugger(true, false);
        project.FlashBinary();
        EXPECT_EQ(host.loads, c.loads);
        EXPECT_EQ(host.flashes, c.flashes);
        // One question from each of the two commands. It is an ASSERT because the next check
        // indexes the list.
        ASSERT_EQ(host.asked.size(), 2u);
        EXPECT_EQ(host.asked[0],
                  "Warning: Project or current model is not up to date.\n\nClick Yes to make "
                  "project before continuing\nor No to use out of date '" +
                      project.programFile + "'.");
    }
    // Loaded by the link step: no question, debug information only as asked.
    host.loads.clear();
    // The second argument decides the kind expected here: 2 when true, against 1 in the loop
    // above.
    project.LoadIntoDebugger(false, true);
    EXPECT_EQ(host.loads, (std::vector<std::string>{project.programFile + " 2"}));
    // Nothing built in either model.
    modelFDX model;
    project.models.Append(model);
    project.models.Append(model);
    EXPECT_FALSE(project.CheckAllModels());
    // Checking the models must leave none of them selected.
    EXPECT_EQ(project.currentModel, -1);

    // Compile forwarding: a beep while the popup's Compile is disabled.
    project.BeepIfDisabled();
    EXPECT_EQ(host.beeps, 1);
    host.compileEnabled = true;
    project.BeepIfDisabled();
    // Still 1, so the second call was silent.
    EXPECT_EQ(host.beeps, 1);
}

}  // namespace
