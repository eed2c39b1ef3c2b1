#pragma once
// What the new-project wizard collects and what its Finish makes of it: a new, empty project of
// the chosen kind gets the segment definitions of a located program, the start-up module copied
// into the project folder with its stack and model defines, the files the user picked and the
// run-time libraries of the target family.
#include <cstdint>
#include <string>
#include <vector>

#include "ide/project/fdx.h"

namespace project {

class ProjectForm;

// The record the wizard's pages share.
struct projectFDX {
    std::string projectFile;       // full path of the new project file
    std::string cstartFile;        // start-up source to copy
    std::uint32_t outputType = 1;  // 1 located and linked program, 0 library
    bool blankProject = false;
    bool cstart = true;
    std::string stackSize = "512";
    std::uint32_t tcpip = 0;  // 0 none, 1 with DHCP, 2 without DHCP
    std::string flashBase = "00000";
    std::string endRAMbase = "1FFFF";
    std::string logBase = "0DFFF";
    std::string z180FlashBase = "00000";
    std::string z180EndRAMbase;
    std::string z180LogBase;
    bool libs = true;
    bool banked = false;
    bool copy = false;
    std::uint32_t cpuType = 0;  // 0 Z180, 1 Z80
    std::uint32_t runtime = 0;  // 0 Z180 static, 1 Z180 reentrant, 2 Z80 static, 3 Z80 reentrant
    bool BCDcb = false;
    std::string runtimeLib;
    std::vector<std::string> files;
};

// The wizard's page numbers in tab order.
enum WizardPage {
    kPageOutput,
    kPageCPUType,
    kPageAsmOpts,
    kPageCOpts,
    kPageCstart,
    kPageAddr,
    kPageZ180Addr,
    kPageLinkOpts,
    kPageFiles,
    kPageLibs,
    kPageLibs180,
    kPageDone,
    kWizardPages
};

// The pages a family starts without.
std::vector<int> familyDisabledPages(TargetFamily family);
// The C run-time library the family names before Finish (empty: chosen at Finish, or none).
std::string familyRuntimeLib(TargetFamily family);
// The record's defaults by family, after the pages' own defaults.
void SetTargetDefaults(projectFDX& record, TargetFamily family);

// Finish on the project the first page created: fills it as the answers say. Messages go to the
// project's host; programFolder holds "lib/PelcorLIB.lib".
void FillWizardProject(ProjectForm& project, projectFDX& record, TargetFamily family,
                       const std::string& programFolder);

}  // namespace project
