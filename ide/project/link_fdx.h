#pragma once
// The linker/locator options of a project that produces a linked program, with its locate list,
// and the linker command text built from them.
#include "ide/project/fdx.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace project {

class linkFDX {
public:
    linkFDX() = default;
    virtual ~linkFDX() = default;

    // The "@brantel options" section, lines ending in CR LF.
    void Write(std::ostream& stream) const;
    // The section body after its header; fileVersion is the file's "@version" (the warning list
    // came with 2, the post-link processes with 3).
    void Read(std::istream& stream, int fileVersion);

    // The whole option text for the linker. modelIndex -1: no build model (the record names the
    // output); with a model, asmFolder and cFolder are its object folders, put after 'prefix' in
    // the paths of sources that follow the model. The three floats are the default C record's.
    std::string GetCommandLine(const CommandContext& context, int modelIndex,
                               const std::string& asmFolder, const std::string& cFolder,
                               const std::string& prefix, bool printfFloat, bool scanfFloat,
                               bool fastFloat) const;

    bool relink = false;  // run-time state, never saved
    std::string ROMable_tb;
    std::uint32_t EPROM_combo = 0;  // 0 none, 1..8: 8 K to 1024 K
    bool TVX_cb = false;
    bool SLD_cb = false;
    bool UBROF_cb = false;
    bool UBROF_D01_cb = false;
    bool ELF_cb = false;
    bool BIN_cb = false;
    bool Halvekenabled = false;
    bool HEX_cb = false;
    bool MOT_cb = false;
    bool COMenabled = false;
    std::string HEX_tb;
    bool MAPenable_cb = false;
    bool MAP1_cb = false;
    bool MAP2_cb = false;
    bool MAP3_cb = false;
    bool MAP4_cb = false;
    bool MAP5_cb = false;
    std::uint32_t MAPcase_combo = 0;  // 0 as written, 1 upper, 2 lower
    bool SYMenable_cb = false;
    bool SYM1_cb = false;
    bool SYM2_cb = false;
    bool SYM3_cb = false;
    bool SYM4_cb = false;
    bool SYM5_cb = false;
    bool SYM6_cb = false;
    std::string SYM_tb;
    std::string BINfill_tb;
    std::uint32_t binFill = 0xFF;  // 0xFF: no fill switch
    bool caseInsensitive = false;
    bool disableAll = false;
    bool dupSymWarning = false;
    bool disableTypechecking = false;
    bool unspecNoDefault = false;
    bool undef_cb = false;
    std::string undef_tb;
    bool warningsError = false;
    bool active = false;
    bool shortNames = true;
    bool excludeInySymbols = false;
    bool optimizeBanks = false;
    bool unbankModules = false;
    bool Z80glimmer_cb = false;
    std::uint32_t bankSize_combo = 0;  // 0 automatic, n: a window of n * 4 KB
    bool bankUseNums = false;
    bool bankUseVals = false;
    bool bankExclude = false;
    bool noTable = false;
    std::vector<std::string> search_lb;
    std::vector<std::string> define_lb;
    std::vector<std::string> rename_lb;
    std::vector<std::string> bank_lb;  // " 3:1Fh"
    std::vector<std::string> excludes_lb;
    std::vector<std::string> warning_lb;
    std::vector<std::string> process_lb;
    std::int32_t listSelection = -1;  // never saved
    // Project entries (shared with the project window) and segment definitions (the list's own),
    // placed by their locationIndex.
    std::vector<std::shared_ptr<FDX>> locateList;
};

// Whether the record names no output format at all (the "No output" warning after OK).
bool NoOutputSelected(const linkFDX& record);

}  // namespace project
