// What the new-project wizard's Finish makes of its answers, family by family: the segments of a
// located program in their order, the start-up module with its defines ahead of BCODE, the TCP/IP
// corrections of the stack and RAM, and the run-time libraries.
#include "ide/project/project_wizard.h"

#include "ide/project/project.h"
#include "tests/ide/project/wizard_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace project;
namespace fs = std::filesystem;

namespace {

using wizard_test::TellingHost;

// Holds the wizard's answers in record and the project they are poured into. A test changes the
// answers first, then fills the project and looks at the locate list, the defaults and what the
// host was told.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is taken as a full path before UpdateTitle changes the current folder; the
        // paths built from it stay right afterwards.
        root = fs::current_path() / "wizard";
        wizard_test::makeWizardFolders(root);
        record.projectFile = (root / "demo" / "demo.prj").string();
        record.cstartFile = (root / "program" / "CStart" / "CStart.asm").string();
        record.files = {(root / "demo" / "main.c").string()};
        project.SetHost(&host);
        project.UpdateTitle(record.projectFile);
    }
    // Family defaults go in before the project is filled, because FillWizardProject works from the
    // finished record. A test that needs its own stack size or Rabbit addresses calls
    // FillWizardProject itself, as WizardRam does.
    void fill(TargetFamily family) {
        record.runtimeLib = familyRuntimeLib(family);
        SetTargetDefaults(record, family);
        FillWizardProject(project, record, family, (root / "program").string());
    }
    // The locate list as names: segments by name, items by file name.
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        int i = 0;
        for (const auto& e : project.linkOptions.locateList) {
            EXPECT_EQ(e->locationIndex, i++);
            names.push_back(e->kind == kSegment ? e->segment
                                                : fs::path(e->itemName).filename().string());
        }
        return names;
    }
    // The pointer is borrowed from the locate list and is good only while the record stays there;
    // null when no segment has the name.
    const FDX* segment(const std::string& name) const {
        for (const auto& e : project.linkOptions.locateList)
            if (e->kind == kSegment && e->segment == name) return e.get();
        return nullptr;
    }
    // Segments are skipped and folders ignored, so "CStart.asm" finds the copy in the project
    // folder.
    const FDX* item(const std::string& name) const {
        for (const auto& e : project.linkOptions.locateList)
            if (e->kind != kSegment && fs::path(e->itemName).filename() == name) return e.get();
        return nullptr;
    }
    fs::path root;
    projectFDX record;
    // Declared ahead of project, which keeps a pointer to it: members are destroyed in reverse
    // order, so the host outlives the project.
    TellingHost host;
    ProjectForm project;
};

TEST_F(Wizard, ARabbitProgramWithTcpIpGetsAStackAndRamItCanRunIn) {
    record.tcpip = 1;
    fill(TargetFamily::Rabbit);
    // Segments come first, then the start-up module, the picked files and the libraries, with the
    // network library last.
    EXPECT_EQ(order(),
              (std::vector<std::string>{"CODE", "CONST", "DATA", "FARCODE", "FARCONST", "BSS",
                                        "BSSZ", "IDATA", "STACK", "FARBSS", "CStart.asm", "main.c",
                                        "PelcorLIB.lib", "PelcorRabbit.lib", "Netmoor-DHCP.lib"}));
    ASSERT_EQ(host.told.size(), 2u);
    // 8k is 2000h, and 1FFFFh - 2000h = 1DFFFh.
    EXPECT_EQ(host.told[0],
              "Extended memory: A TCP/IP application requires at least 8k of extended memory.  "
              "The physical end of RAM has been changed from 1FFFF to 1DFFFh.");
    EXPECT_EQ(host.told[1],
              "Stack size: A TCP/IP application requires at least a 2k stack to execute.  The "
              "stack size of 512 has been changed to 800h.");
    // The stack starts at the logical end address, and its endAddr is the RAM end after the
    // correction, not the 1FFFF of the defaults.
    EXPECT_EQ(segment("STACK")->start, "0DFFF");
    EXPECT_EQ(segment("STACK")->endAddr, "1DFFFh");
    EXPECT_EQ(segment("STACK")->segmentKind, 2u);
    EXPECT_EQ(segment("CODE")->start, "01100");  // above the debug kernel and the flash writer
    EXPECT_TRUE(segment("FARCODE")->overlap);
    EXPECT_TRUE(segment("BSS")->precede);
    EXPECT_EQ(segment("IDATA")->sourceSegment, "DATA");
    EXPECT_TRUE(segment("IDATA")->copy);
    EXPECT_EQ(segment("CODE")->group, "");  // groups are the ADZ80's only
    const FDX* start = item("CStart.asm");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->localOptions);
    // The define must carry the corrected size; with the earlier 512 the start-up module and the
    // wizard's message would disagree.
    EXPECT_EQ(start->define_lb, (std::vector<std::string>{"STACK_SIZE=800h"}));
    // The start-up file is copied into the project folder, so the project has a copy of its own.
    EXPECT_TRUE(fs::exists(root / "demo" / "CStart.asm"));
}

// The first three fields are answers given to the wizard, the next three what the record must hold
// afterwards, and captions the messages expected, in order.
struct RamCase {
    const char* stack;
    const char* ramEnd;
    const char* logEnd;
    const char* stackAfter;
    const char* ramAfter;
    const char* logAfter;
    std::vector<std::string> captions;
};

class WizardRam : public Wizard, public ::testing::WithParamInterface<RamCase> {};

TEST_P(WizardRam, TheStackAndRamChecksReadHexadecimal) {
    const RamCase& c = GetParam();
    record.tcpip = 2;
    record.stackSize = c.stack;
    record.endRAMbase = c.ramEnd;
    record.logBase = c.logEnd;
    // Called directly rather than through fill, so that no family default comes between the case's
    // values and the checks.
    FillWizardProject(project, record, TargetFamily::Rabbit, (root / "program").string());
    // The record itself is corrected. A replaced value is written with a trailing h, while an
    // accepted one stays exactly as typed.
    EXPECT_EQ(record.stackSize, c.stackAfter);
    EXPECT_EQ(record.endRAMbase, c.ramAfter);
    EXPECT_EQ(record.logBase, c.logAfter);
    std::vector<std::string> captions;
    // The caption is the part of the told text before its first colon.
    for (const std::string& t : host.told) captions.push_back(t.substr(0, t.find(':')));
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(segment("STACK")->start, c.logAfter);
    EXPECT_EQ(item("CStart.asm")->define_lb,
              (std::vector<std::string>{std::string("STACK_SIZE=") + c.stackAfter}));
}

// In the first case 1024 is read as 1024h, or 4132, which is above the 800h (2048) minimum and is
// kept; read as decimal it would have been raised. The logical end E000 comes down by one to
// DFFFh. In the second, 0x400 is 1024 and is raised to 800h, 3FFFFh - 2000h gives 3DFFFh, and
// 0DFFF is accepted as typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, WizardRam,
    ::testing::Values(
        RamCase{"1024", "1E000", "E000", "1024", "1E000", "DFFFh", {"Logical end address"}},
        RamCase{"0x400",
                "3FFFF",
                "0DFFF",
                "800h",
                "3DFFFh",
                "0DFFF",
                {"Extended memory", "Stack size"}}));

TEST_F(Wizard, ARabbit4000WithTcpIpKeepsItsRamAndAddsTheNetworkLibrariesLast) {
    record.tcpip = 1;
    record.BCDcb = true;
    fill(TargetFamily::Rabbit4000);
    const auto names = order();
    // BCDcb adds PelcorBCD.lib after the run-time library. For this family TCP/IP brings lwIP.lib
    // and Ethernet.lib in place of the Rabbit's Netmoor-DHCP.lib.
    EXPECT_EQ(names, (std::vector<std::string>{"CODE",
                                               "CONST",
                                               "FARCODE_CSTART",
                                               "DATA",
                                               "FARCODE",
                                               "FARCONST",
                                               "FARDATA",
                                               "__ENDCODE",
                                               "BSS",
                                               "BSSZ",
                                               "IDATA",
                                               "STACK",
                                               "FARBSS",
                                               "FARIDATA",
                                               "__START_DATA",
                                               "CStart.asm",
                                               "main.c",
                                               "PelcorLIB.lib",
                                               "PelcorRabbit4000.lib",
                                               "PelcorBCD.lib",
                                               "lwIP.lib",
                                               "Ethernet.lib"}));
    // The same default RAM end is lowered for the plain Rabbit with TCP/IP, but not here.
    EXPECT_EQ(segment("STACK")->endAddr, "1FFFF");
    ASSERT_EQ(host.told.size(), 1u);  // only the stack
    EXPECT_EQ(host.told[0].substr(0, 10), "Stack size");
}

TEST_F(Wizard, ABankedZ80ProgramPutsStartUpAndRuntimeAheadOfBcode) {
    record.banked = true;
    record.cpuType = 1;
    record.runtime = 3;
    record.z180LogBase = "8000";
    record.z180EndRAMbase = "18000";
    fill(TargetFamily::Z180);
    // Without banking all items follow the last segment. Here CStart.asm and Pelcor180.lib stand
    // before BCODE, while main.c and the other libraries still come at the end.
    EXPECT_EQ(order(),
              (std::vector<std::string>{"CODE", "BANK_CODE", "CONST", "DATA", "CStart.asm",
                                        "Pelcor180.lib", "BCODE", "BSS", "BSSZ", "IDATA", "STACK",
                                        "FARBSS", "main.c", "PelcorLIB.lib", "PelcorZ80.lib"}));
    // Defines follow a fixed order: stack size, banking, processor. The stack stays at 512 because
    // this test does not ask for TCP/IP.
    EXPECT_EQ(item("CStart.asm")->define_lb,
              (std::vector<std::string>{"STACK_SIZE=512", "IS_BANKED=1", "IS_Z80=1"}));
    // The processor answer reaches the project's defaults for both assembler and C, not just the
    // start-up module.
    EXPECT_EQ(project.asmDefaults.asmCpu, 1u);
    EXPECT_TRUE(project.cDefaults.cZ80);
    EXPECT_FALSE(project.cDefaults.farFunctions);
    // BSS takes both its addresses from the Z180 answers: start from z180LogBase and at from
    // z180EndRAMbase.
    EXPECT_EQ(segment("BSS")->start, "8000");
    EXPECT_EQ(segment("BSS")->at, "18000");
    EXPECT_TRUE(segment("BSSZ")->follow);
    EXPECT_EQ(segment("BCODE")->sourceSegment, "CODE");
    EXPECT_TRUE(segment("BCODE")->alias);
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_EQ(host.told[0].substr(0, 14), "Banked program");
}

TEST_F(Wizard, ALibraryGetsOnlyThePickedFiles) {
    record.outputType = 0;
    fill(TargetFamily::Rabbit);
    // A library is not located, so it gets no segments, start-up module or run-time libraries, and
    // nothing is copied into its folder.
    EXPECT_EQ(order(), (std::vector<std::string>{"main.c"}));
    EXPECT_FALSE(fs::exists(root / "demo" / "CStart.asm"));
    EXPECT_TRUE(host.told.empty());
}

TEST_F(Wizard, AStartUpFileThatCannotBeCopiedLeavesNoStartUpItem) {
    record.cstartFile = (root / "program" / "CStart" / "missing.asm").string();
    fill(TargetFamily::Rabbit);
    // A failed copy drops only the start-up item; the segments and picked files are still filled
    // in.
    EXPECT_EQ(item("missing.asm"), nullptr);
    EXPECT_NE(item("main.c"), nullptr);
    EXPECT_NE(segment("STACK"), nullptr);
}

TEST(WizardFamilies, PagesAndLibrariesByFamily) {
    // The Rabbit loses the pages for the Z180 processor, addresses and libraries. An
    // assembler-only family loses the C options, start-up and library pages instead.
    EXPECT_EQ(familyDisabledPages(TargetFamily::Rabbit),
              (std::vector<int>{kPageCPUType, kPageZ180Addr, kPageLibs180}));
    EXPECT_EQ(familyDisabledPages(TargetFamily::Z180Asm),
              (std::vector<int>{kPageCOpts, kPageCstart, kPageAddr, kPageLibs, kPageLibs180}));
    for (TargetFamily rabbit : {TargetFamily::Rabbit, TargetFamily::Rabbit4000}) {
        // A fresh record for each family, so that no default can be left over from the one before.
        projectFDX r;
        SetTargetDefaults(r, rabbit);
        EXPECT_EQ(r.flashBase, "01100") << "code starts above the debug kernel";
        EXPECT_EQ(r.endRAMbase, "1FFFF");
    }
    projectFDX adz;
    SetTargetDefaults(adz, TargetFamily::ADZ80);
    EXPECT_EQ(adz.flashBase, "00000");
    EXPECT_EQ(adz.endRAMbase, "4000FFFF");
    EXPECT_EQ(adz.logBase, "FFFF");
    projectFDX i8085;
    SetTargetDefaults(i8085, TargetFamily::I8085);
    EXPECT_EQ(i8085.endRAMbase, "");
    // SetTargetDefaults picks this run-time library by itself; familyRuntimeLib is not called for
    // the record.
    EXPECT_EQ(i8085.runtimeLib, "Pelcor8085S.lib");
    EXPECT_EQ(familyRuntimeLib(TargetFamily::Z180), "");
}

}  // namespace
