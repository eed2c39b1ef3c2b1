/*
 * Turns the wizard's answers into a project's contents. SetTargetDefaults prepares the answer
 * record for a target family, and FillWizardProject later hands record and project to a
 * short-lived Filler. For a linked program, that adds the segments first, then the start-up
 * module, the picked files and the libraries, all ending up in the project or its locate list. The
 * order matters, because the segment step corrects addresses in the record and notes where BCODE
 * stands, which later steps use. The record is changed along the way, so the caller sees the
 * corrected values.
 */
#include "ide/project/project_wizard.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/number.h"
#include "ide/project/project.h"
#include "platform/base/file_system.h"

namespace project {

namespace {

// Stored as plain numbers in FDX::segmentKind, so the values must not be renumbered; 4 and 5 have
// no name here.
enum SegmentKind : std::uint32_t { kCode = 0, kData = 1, kStack = 2, kBanked = 3, kFarCode = 6 };

// True for both Rabbit families. Code that concerns only one of them compares family_ directly.
bool rabbit(TargetFamily f) { return f == TargetFamily::Rabbit || f == TargetFamily::Rabbit4000; }

std::string hexText(std::uint32_t value) {
    // Eight digits, the h and the terminator need 10 characters, so a 32-bit value fits.
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", value);
    return text;
}

std::uint32_t hexValue(const std::string& text) {
    // The result of the parse is not examined; text from which no number is stored gives 0.
    std::uint32_t value = 0;
    parseNumberText(text, &value, 16);
    return value;
}

// Where far code starts on the Rabbit 4000 and 5000 boards: at E000h or above, so that a far
// call's XPC, (address - E000h) >> 12, needs no wrap; the root segments all end below E000h.
const char* const kFarCode4000 = "10000";

// Indexed by projectFDX::runtime, so the order must match its values 0 to 3: Z180 static, Z180
// reentrant, Z80 static, Z80 reentrant.
const char* const kRuntimeTable[] = {"Pelcor180S.lib", "Pelcor180.lib", "PelcorZ80S.lib",
                                     "PelcorZ80.lib"};

// Holds references to the project and the record, so it must not outlive them. One object serves
// one Run, since the BCODE position and the count of moved records are not reset.
class Filler {
public:
    Filler(ProjectForm& project, projectFDX& record, TargetFamily family,
           const std::string& programFolder)
        : p_(project), r_(record), family_(family), programFolder_(programFolder),
          boards4000_(family == TargetFamily::Rabbit && project.ForRabbit4000Boards()) {}

    void Run() {
        FDX& asmDefaults = p_.asmDefaults;
        FDX& cDefaults = p_.cDefaults;
        // This comes before the start-up item is made, because that item is built from asmDefaults
        // and its asmCpu decides whether IS_Z80 is defined.
        if (family_ == TargetFamily::Z180) {
            asmDefaults.asmCpu = r_.cpuType;
            cDefaults.cZ80 = r_.cpuType != 0;
            cDefaults.farFunctions = false;
        }
        if (family_ == TargetFamily::ADZ80) {
            p_.linkOptions.noTable = true;
            p_.linkOptions.bankSize_combo = 16;
        }
        // A library is not located, so it gets neither segments, start-up module nor run-time
        // libraries, only the picked files.
        if (r_.outputType == 0) {
            AddPickedFiles();
            return;
        }
        Segments();
        StartUpModule();
        AddPickedFiles();
        if (r_.libs) Libraries();
        // Numbered last, because moving records ahead of BCODE shifts the entries behind them. An
        // index given earlier would be out of date.
        auto& list = p_.linkOptions.locateList;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]) list[i]->locationIndex = static_cast<std::int32_t>(i);
        if (r_.banked)
            Tell("Banked program",
                 "Banked programs require non-banked modules to be placed AHEAD of segment BCODE "
                 "and banked module to be placed AFTER segment BCODE (or at the end).\n\nIf you "
                 "have added files, please move them as required.  As you add files to the "
                 "project, be aware of this requirement.  The standard C runtime library MUST be "
                 "in the non-banked area.");
    }

private:
    void Tell(const std::string& caption, const std::string& text) {
        p_.Message(ProjectHost::kInformation, caption, text, ProjectHost::kOk);
    }

    // Appends a segment to the locate list, so the order of calls is the order of the segments.
    // The returned reference stays good while the list grows, since the list holds shared pointers
    // and the record itself does not move.
    FDX& Segment(const char* name, std::uint32_t kind) {
        auto segment = std::make_shared<FDX>("", kSegment, nullptr, false);
        segment->segment = name;
        segment->segmentKind = kind;
        auto& list = p_.linkOptions.locateList;
        list.push_back(segment);
        // Remembers the index for AheadOfBcode. It stays -1 in a program that is not banked.
        if (segment->segment == "BCODE") bcode_ = static_cast<std::ptrdiff_t>(list.size()) - 1;
        return *segment;
    }

    void Segments() {
        const bool adz = family_ == TargetFamily::ADZ80;
        const bool z180 = family_ == TargetFamily::Z180;
        const bool r4k = family_ == TargetFamily::Rabbit4000;
        const bool rab = rabbit(family_);
        // Group numbers are set only for the ADZ80 family; for the others the call does nothing.
        auto group = [adz](FDX& s, const char* g) {
            if (adz) s.group = g;
        };
        FDX& code = Segment("CODE", kCode);
        // The Z180 has its own address page and therefore its own flash field. The other families
        // take flashBase, which SetTargetDefaults sets to 01100 for the Rabbits.
        code.start = z180 ? r_.z180FlashBase : r_.flashBase;
        group(code, "1");
        if (r_.banked) Segment("BANK_CODE", kCode).follow = true;
        FDX& constant = Segment("CONST", kData);
        constant.follow = true;
        group(constant, "1");
        if (r4k) Segment("FARCODE_CSTART", kCode).follow = true;
        FDX& data = Segment("DATA", kData);
        data.follow = true;
        group(data, "1");
        if (adz) {
            FDX& strings = Segment("STRINGS", kData);
            strings.follow = true;
            group(strings, "4");
        }
        if (r_.banked) {
            FDX& b = Segment("BCODE", kBanked);
            b.follow = true;
            // Source segments are given by name, here and for the copies below, so each text must
            // match a segment added in this function: CODE for BCODE, DATA for IDATA, STRINGS for
            // ISTRINGS and FARDATA for FARIDATA.
            b.sourceSegment = "CODE";
            b.alias = true;
        }
        // Adds a segment that both follows and overlaps. It returns the record so that the caller
        // can set more, as FARCODE does with its address.
        auto overlapping = [this](const char* name, std::uint32_t kind) -> FDX& {
            FDX& s = Segment(name, kind);
            s.follow = true;
            s.overlap = true;
            return s;
        };
        if (rab) {
            // The Rabbit 4000 and 5000 map the XPC window through 16 MB: a far call's 8-bit XPC
            // reaches physical E000h and above only, where the Rabbit 2000 and 3000 wrap at 1 MB.
            overlapping("FARCODE", kFarCode).at = boards4000_ ? kFarCode4000 : "";
            overlapping("FARCONST", kData);
        }
        if (r4k) {
            overlapping("FARDATA", kData);
            overlapping("__ENDCODE", kData);
        }
        FDX& bss = Segment("BSS", kData);
        if (rab) {
            bss.precede = true;
        } else {
            bss.start = r_.z180LogBase;
            bss.at = r_.z180EndRAMbase;
        }
        group(bss, "3");
        FDX& bssz = Segment("BSSZ", kData);
        (z180 ? bssz.follow : bssz.precede) = true;
        group(bssz, "3");
        FDX& idata = Segment("IDATA", kData);
        (z180 ? idata.follow : idata.precede) = true;
        idata.sourceSegment = "DATA";
        idata.copy = true;
        group(idata, "3");
        if (adz) {
            FDX& istrings = Segment("ISTRINGS", kData);
            istrings.precede = true;
            istrings.sourceSegment = "STRINGS";
            istrings.copy = true;
            group(istrings, "3");
        }
        // Must come before STACK, which copies logBase and endRAMbase. Run later, the corrections
        // would reach the record but not the segment.
        if (rab) RamChecks();
        FDX& stack = Segment("STACK", kStack);
        if (rab) {
            stack.start = r_.logBase;
            stack.endAddr = r_.endRAMbase;
        } else {
            stack.follow = true;
        }
        group(stack, "3");
        if (adz) {
            FDX& far = Segment("FARCODE", kBanked);
            // All three fields are text and get the same address.
            far.start = far.at = far.align = "10000";
            far.overlap = true;
            group(far, "2");
        }
        FDX& farbss = Segment("FARBSS", kData);
        farbss.follow = true;
        group(farbss, "4");
        if (r4k) {
            FDX& faridata = Segment("FARIDATA", kData);
            faridata.follow = true;
            faridata.sourceSegment = "FARDATA";
            faridata.copy = true;
            faridata.overlap = true;
            overlapping("__START_DATA", kData);
        }
    }

    // Corrects the two RAM addresses and tells the user about each change. Only the Rabbit
    // families come here, so the empty addresses that SetTargetDefaults leaves for some other
    // families are not judged.
    void RamChecks() {
        const std::uint32_t end = hexValue(r_.endRAMbase);
        // Only the three exact RAM ends listed are lowered; a different end is taken as the user's
        // own choice. 1FFFFh becomes 1DFFFh, which leaves 2000h bytes, or 8k, free above it. The
        // Rabbit4000 family is left alone.
        if (family_ == TargetFamily::Rabbit && r_.tcpip != 0 &&
            (end == 0x1FFFF || end == 0x3FFFF || end == 0x7FFFF)) {
            const std::string old = r_.endRAMbase;
            r_.endRAMbase = hexText(end - 0x2000);
            Tell("Extended memory",
                 "A TCP/IP application requires at least 8k of extended memory.  The physical "
                 "end of RAM has been changed from " +
                     old + " to " + r_.endRAMbase + ".");
        }
        // The comparison is by value, so the default "0DFFF" passes and keeps its spelling.
        if (hexValue(r_.logBase) != 0xDFFF) {
            r_.logBase = "DFFFh";
            Tell("Logical end address",
                 "It is extremely rare to use a logical address other than DFFFh.  Setting has "
                 "been restored to DFFF.  Please change this manually in cstart's options if this "
                 "change is required.");
        }
    }

    // Moves the record to the insertion point ahead of BCODE.
    void AheadOfBcode(const std::shared_ptr<FDX>& record) {
        // Without BCODE there is nothing to get ahead of, so callers need not test for a banked
        // program themselves.
        if (bcode_ < 0 || !record) return;
        auto& list = p_.linkOptions.locateList;
        auto at = std::find(list.begin(), list.end(), record);
        if (at == list.end()) return;
        // The positions hold only if the record stood behind BCODE; erasing one ahead of it would
        // move BCODE down by one.
        list.erase(at);
        list.insert(list.begin() + insertAt(), record);
        ++inserted_;
    }
    // bcode_ keeps the index BCODE had at first, and each moved record pushes it one further. With
    // BCODE at 4, the first record goes to 4 and BCODE to 5, then the second goes to 5, so moved
    // records keep the order of their calls.
    std::ptrdiff_t insertAt() const { return bcode_ + inserted_; }

    // Copies the start-up source into the project's folder, so that the project has its own to
    // change, and adds the copy with its defines.
    void StartUpModule() {
        if (!r_.cstart || r_.cstartFile.empty()) return;
        namespace fs = std::filesystem;
        const fs::path source(r_.cstartFile);
        const fs::path destination = fs::path(r_.projectFile).parent_path() / source.filename();
        std::error_code error;
        // An existing file of that name in the project folder is overwritten. If the copy fails no
        // item is added, and Run goes on with the picked files.
        if (!fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error) ||
            error)
            return;
        const std::string name = source.filename().string();
        auto item = std::make_shared<FDX>(name, kAsmSource, &p_.asmDefaults, false);
        // The defines below belong to this item alone, so it carries its own options.
        item->localOptions = true;
        // The stack is raised before STACK_SIZE is written, so the define carries the new value.
        // This applies to both Rabbit families, unlike the RAM end above.
        if (rabbit(family_) && r_.tcpip != 0 && hexValue(r_.stackSize) < 0x800) {
            const std::string old = r_.stackSize;
            r_.stackSize = "800h";
            Tell("Stack size",
                 "A TCP/IP application requires at least a 2k stack to execute.  The "
                 "stack size of " +
                     old + " has been changed to " + r_.stackSize + ".");
        }
        item->define_lb.push_back("STACK_SIZE=" + r_.stackSize);
        if (family_ == TargetFamily::Z180 && r_.banked) item->define_lb.push_back("IS_BANKED=1");
        if (family_ == TargetFamily::Z180 && item->asmCpu != 0)
            item->define_lb.push_back("IS_Z80=1");
        // The board's constants and the image mark that Load and Flash check on these boards.
        if (boards4000_) item->define_lb.push_back("BOARD_CONFIG=1");
        p_.AddFile(name, item, false, false, -1);
        AheadOfBcode(item);
    }

    // Stops at the first file for which AddFile returns true; the libraries are still added
    // afterwards.
    void AddPickedFiles() {
        for (const std::string& file : r_.files)
            if (p_.AddFile(file, nullptr, true, false, -1)) break;
    }

    std::shared_ptr<FDX> Library(const std::string& name) {
        auto item = std::make_shared<FDX>(name, kLibraryFile, nullptr, false);
        p_.AddFile(name, item, true, false, -1);
        return item;
    }

    // The order of the calls is the order in which the libraries join the project.
    void Libraries() {
        if (platform::isRegularFile(
                (std::filesystem::path(programFolder_) / "lib" / "PelcorLIB.lib").string()))
            Library("PelcorLIB.lib");
        // The bound keeps the index inside the table. The other families arrive with the name
        // already in runtimeLib, or with none.
        if (family_ == TargetFamily::Z180 && r_.runtime < 4)
            r_.runtimeLib = kRuntimeTable[r_.runtime];
        std::shared_ptr<FDX> last;
        if (!r_.runtimeLib.empty()) last = Library(r_.runtimeLib);
        // The Z80 choices add a second library, the Z180 one of the same kind: runtime 2 adds
        // entry 2 and then entry 0, runtime 3 adds entry 3 and then entry 1. runtimeLib ends up
        // naming the second.
        if (r_.runtime == 2 || r_.runtime == 3) {
            r_.runtimeLib = kRuntimeTable[r_.runtime - 2];
            last = Library(r_.runtimeLib);
        }
        // Does nothing if no run-time library was added, as last is then null.
        AheadOfBcode(last);
        if (r_.BCDcb) Library("PelcorBCD.lib");
        if (family_ == TargetFamily::Rabbit4000 && r_.tcpip == 1) {
            Library("lwIP.lib");
            Library("Ethernet.lib");
        }
        if (family_ == TargetFamily::Rabbit && r_.tcpip == 1) Library("Netmoor-DHCP.lib");
        if (family_ == TargetFamily::Rabbit && r_.tcpip == 2) Library("Netmoor.lib");
    }

    ProjectForm& p_;
    projectFDX& r_;
    TargetFamily family_;
    std::string programFolder_;
    // Index of BCODE when it was added, or -1; it is signed for that reason.
    std::ptrdiff_t bcode_ = -1;
    std::ptrdiff_t inserted_ = 0;
    // Not the same as the Rabbit4000 family: it is true when the plain Rabbit family is chosen and
    // the project is set for those boards.
    bool boards4000_;
};

}  // namespace

// The CPU page stays only for Z180 and Z180Asm, which are the families with a choice there. I8085
// shares the address and library pages of the Z180.
std::vector<int> familyDisabledPages(TargetFamily family) {
    switch (family) {
    case TargetFamily::Rabbit:
    case TargetFamily::Rabbit4000:
    case TargetFamily::ADZ80: return {kPageCPUType, kPageZ180Addr, kPageLibs180};
    case TargetFamily::Z180: return {kPageAddr, kPageLibs};
    case TargetFamily::I8085: return {kPageCPUType, kPageAddr, kPageLibs};
    case TargetFamily::Z180Asm:
        return {kPageCOpts, kPageCstart, kPageAddr, kPageLibs, kPageLibs180};
    }
    return {};
}

std::string familyRuntimeLib(TargetFamily family) {
    switch (family) {
    case TargetFamily::Rabbit: return "PelcorRabbit.lib";
    case TargetFamily::Rabbit4000: return "PelcorRabbit4000.lib";
    case TargetFamily::ADZ80: return "PelcorADZ80.lib";
    case TargetFamily::I8085: return "Pelcor8085S.lib";
    // For Z180 the name depends on the runtime answer and is picked in Libraries.
    default: return {};
    }
}

void SetTargetDefaults(projectFDX& record, TargetFamily family) {
    if (rabbit(family)) {
        // The debug kernel and the flash writer the program folder holds for the Rabbit boards
        // take the memory below 1100h, and the debugger loads nothing there: a program linked
        // from 0 could not be debugged.
        record.flashBase = "01100";
        // The RAM addresses keep the record's initial values, 1FFFF and 0DFFF, which RamChecks
        // examines at Finish.
        return;
    }
    if (family == TargetFamily::ADZ80) {
        record.endRAMbase = "4000FFFF";
        record.logBase = "FFFF";
        return;
    }
    // The remaining families take their addresses from the z180 fields, so these two are emptied.
    record.endRAMbase.clear();
    record.logBase.clear();
    if (family == TargetFamily::I8085) record.runtimeLib = "Pelcor8085S.lib";
}

void FillWizardProject(ProjectForm& project, projectFDX& record, TargetFamily family,
                       const std::string& programFolder) {
    Filler(project, record, family, programFolder).Run();
}

}  // namespace project
