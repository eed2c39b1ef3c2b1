/*
 * Saves and restores the linker options as a positional text section and turns them into the
 * linker's command text. Write and Read must agree on the place of every flag and the order of
 * every line, because the section carries no field names. Read also derives binFill from the fill
 * text, and GetCommandLine uses it to decide on the fill switch. GetCommandLine appends pieces
 * that bring their own leading space, then the placed entries of the locate list in location
 * order, and last the renames that depend on floating-point support.
 */
#include "ide/project/link_fdx.h"

#include "common/number.h"
#include "ide/project/record_lines.h"
#include "platform/base/process.h"

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <utility>
#include <iterator>

namespace project {

namespace {

using records::FlagLine;
using records::writeLine;
using records::writeList;

}  // namespace

// Map and symbol settings do not count as output: a record with only those on still gives true.
bool NoOutputSelected(const linkFDX& r) {
    return !r.TVX_cb && !r.ELF_cb && !r.SLD_cb && !r.UBROF_cb && !r.BIN_cb && !r.Halvekenabled &&
           !r.HEX_cb && !r.MOT_cb && !r.COMenabled;
}

void linkFDX::Write(std::ostream& stream) const {
    writeLine(stream, "@brantel options");
    FlagLine flags;
    // These 19 flags take positions 0 to 18, the two codes 19 and 20, the next four flags 21 to
    // 24, the bank size 25 and the last group 26 to 41. Inserting a flag anywhere but at the end
    // shifts the positions Read relies on.
    flags.put({TVX_cb, SLD_cb, UBROF_cb, BIN_cb, HEX_cb, MOT_cb, MAP1_cb, MAP2_cb, MAP3_cb, MAP4_cb,
               MAP5_cb, MAPenable_cb, SYMenable_cb, SYM1_cb, SYM2_cb, SYM3_cb, SYM4_cb, SYM5_cb,
               SYM6_cb});
    flags.putCode(EPROM_combo);
    flags.putCode(MAPcase_combo);
    flags.put({optimizeBanks, Z80glimmer_cb, bankUseNums, bankUseVals});
    // Coded from 'A', and Read has to pass the same base for position 25.
    flags.putCode(bankSize_combo, 'A', 26);
    flags.put({caseInsensitive, disableAll, dupSymWarning, disableTypechecking, unspecNoDefault,
               undef_cb, Halvekenabled, COMenabled, warningsError, unbankModules, active,
               shortNames, bankExclude, noTable, excludeInySymbols, ELF_cb});
    writeLine(stream, flags.text());
    for (const std::string* t : {&SYM_tb, &HEX_tb, &BINfill_tb, &undef_tb, &ROMable_tb})
        writeLine(stream, *t);
    for (const auto* list :
         {&search_lb, &define_lb, &rename_lb, &bank_lb, &excludes_lb, &warning_lb, &process_lb})
        writeList(stream, *list);
    writeLine(stream, "@end");
}

void linkFDX::Read(std::istream& stream, int fileVersion) {
    // The flag line must be taken from the stream before the LineReader starts on the lines that
    // follow it.
    const FlagLine flags(records::readLine(stream, 119));
    records::LineReader in(stream, 118);
    flags.into(0, {&TVX_cb, &SLD_cb, &UBROF_cb, &BIN_cb, &HEX_cb, &MOT_cb, &MAP1_cb, &MAP2_cb,
                   &MAP3_cb, &MAP4_cb, &MAP5_cb, &MAPenable_cb, &SYMenable_cb, &SYM1_cb, &SYM2_cb,
                   &SYM3_cb, &SYM4_cb, &SYM5_cb, &SYM6_cb});
    EPROM_combo = flags.code(19);
    MAPcase_combo = flags.code(20);
    flags.into(21, {&optimizeBanks, &Z80glimmer_cb, &bankUseNums, &bankUseVals});
    bankSize_combo = flags.code(25, 'A');
    flags.into(26, {&caseInsensitive, &disableAll, &dupSymWarning, &disableTypechecking,
                    &unspecNoDefault, &undef_cb, &Halvekenabled, &COMenabled, &warningsError,
                    &unbankModules, &active, &shortNames, &bankExclude, &noTable,
                    &excludeInySymbols, &ELF_cb});
    SYM_tb = in.text();
    HEX_tb = in.text();
    BINfill_tb = in.text();
    // An empty fill value is the default: no fill switch, as in a record never edited.
    std::uint32_t fill = 0xFF;
    // The text is parsed as base 16. An empty text skips the parse and leaves 0xFF, the value for
    // which GetCommandLine writes no -g.
    if (!BINfill_tb.empty() && parseNumberText(BINfill_tb, &fill, 16)) fill = 0;
    binFill = fill;
    undef_tb = in.text();
    ROMable_tb = in.text();
    for (auto* list : {&search_lb, &define_lb, &rename_lb, &bank_lb, &excludes_lb}) in.list(*list);
    // Cleared first because older files do not have these lists; without this, a reused record
    // would keep its previous entries. Version 2 fills the warnings only, version 3 both.
    warning_lb.clear();
    process_lb.clear();
    if (fileVersion >= 2) in.list(warning_lb);
    if (fileVersion >= 3) in.list(process_lb);
}

std::string linkFDX::GetCommandLine(const CommandContext& context, int modelIndex,
                                    const std::string& asmFolder, const std::string& cFolder,
                                    const std::string& prefix, bool printfFloat, bool scanfFloat,
                                    bool fastFloat) const {
    std::string text;
    auto add = [&text](bool on, const char* option) {
        if (on) text += option;
    };

    for (const auto& folder : search_lb) text += " -l" + quoteArgument(folder);
    // Quoted like every other folder, so that a quote in the program's path cannot end it.
    const std::string program =
        context.programFolder.empty() ? platform::programFolder() : context.programFolder;
    text += " -l" + quoteArgument(program + "/Lib");

    // The format codes are joined into a single -f switch. HEX comes last because its free text
    // follows "hi": BIN and HEX with "32" give " -fbhi32". With no format chosen, -z is written
    // instead.
    std::string formats;
    if (TVX_cb) formats += "d";
    if (ELF_cb) formats += "elf";
    if (SLD_cb) formats += "s";
    if (UBROF_cb) formats += UBROF_D01_cb ? "u+" : "u";
    if (BIN_cb) formats += Halvekenabled ? "halvek" : "b";
    if (COMenabled) formats += "c";
    if (MOT_cb) formats += "m";
    if (HEX_cb) formats += "hi" + HEX_tb;
    text += formats.empty() ? " -z" : " -f" + formats;

    // The letters attach directly to -m, and '+' goes before 'b': MAP1, MAP4 and MAP5 together
    // give " -md+b".
    if (MAPenable_cb) {
        text += " -m";
        add(MAP1_cb, "d");
        add(MAP2_cb, "a");
        add(MAP3_cb, "n");
        add(MAP5_cb, "+");
        add(MAP4_cb, "b");
        if (MAPcase_combo == 1) text += "u";
        if (MAPcase_combo == 2) text += "l";
    }
    if (SYMenable_cb) {
        text += " -s";
        add(SYM1_cb, "n");
        add(SYM2_cb, "*");
        add(SYM4_cb, "u");
        add(SYM5_cb, "m");
        add(SYM6_cb, "x");
        // Only a text other than "32" is written, so "16" gives " -ts16".
        if (SYM_tb != "32") text += " -ts" + SYM_tb;
    }
    add(shortNames, " -n");

    static const char* const eproms[] = {"8", "16", "32", "64", "128", "256", "512", "1024"};
    // The choice counts from 1, so 4 selects "64". The upper bound guards the table against a
    // larger code read from a file, and the switch needs BIN or HEX output.
    if (EPROM_combo != 0 && EPROM_combo <= std::size(eproms) && (BIN_cb || HEX_cb))
        text += std::string(" -e") + eproms[EPROM_combo - 1];

    if (bankSize_combo != 0) {
        char size[16];
        // The window is written in hexadecimal bytes: 4 becomes 4 * 0x1000, giving " -b4000".
        std::snprintf(size, sizeof size, "%X", bankSize_combo * 0x1000u);
        text += std::string(" -b") + size;
    }
    add(optimizeBanks, " -bo");
    add(unbankModules, " -bu");
    add(Z80glimmer_cb, " -bz");
    add(bankExclude, " -bx");
    add(noTable, " -bt");
    if (bankUseNums) {
        text += " -b#";
        if (bankUseVals) {
            bool first = true;
            for (const auto& entry : bank_lb) {
                if (!first) text += ".";
                first = false;
                // Drops the first three characters, the bank number and colon: " 3:1Fh" and "
                // 4:20h" give " -b#1Fh.20h". An entry without a value still gets its dot, so later
                // values keep their places.
                if (entry.size() > 3) text += entry.substr(3);
            }
        }
    }

    for (const auto& range : excludes_lb) text += " -x" + range;

    // A bare -w takes the place of the individual warnings, which stay in the record but are not
    // written.
    if (disableAll)
        text += " -w";
    else
        for (const auto& warning : warning_lb) text += " -w" + warning;

    // Inverted: the switch goes out when letter case matters.
    add(!caseInsensitive, " -u");
    add(warningsError, " -we");
    add(dupSymWarning, " -wd");
    add(disableTypechecking, " -wt");
    add(unspecNoDefault, " -y");
    add(excludeInySymbols, " -ws");
    if (undef_cb) text += " -i" + undef_tb;

    // A bare -g is an option the linker refuses: an empty fill value asks for no fill.
    if (binFill != 0xFF && !BINfill_tb.empty()) text += " -g" + BINfill_tb;

    for (const auto& definition : define_lb) text += " -d" + definition;
    for (const auto& rename : rename_lb) text += " -r" + rename;

    // With a build model selected, no -o is written here.
    if (modelIndex == -1) text += " -o" + quoteArgument(ROMable_tb);

    // The outer loop runs over positions and the inner one finds the entries for each, so a list
    // holding index 1 and then index 0 is written as 0, 1. Entries with equal indexes keep their
    // list order. Null entries, negative indexes and indexes not below the list's size produce no
    // text.
    for (std::size_t position = 0; position < locateList.size(); ++position) {
        for (const auto& entry : locateList) {
            if (!entry || entry->locationIndex < 0 ||
                static_cast<std::size_t>(entry->locationIndex) != position)
                continue;
            switch (entry->kind) {
            case kSegment: {
                bool failed = false;
                text += " " + entry->GetCommandLine(context, modelIndex, failed);
                break;
            }
            case kObjectFile:
            case kLibraryFile: text += " " + quoteArgument(entry->objectFile); break;
            default:
                // A source that follows the model takes its folder by kind: prefix "../", cFolder
                // "obj/" and "main.obj" give '../obj/main.obj'. No separator is added in either
                // branch, so the folder texts must end with their own.
                if (modelIndex != -1 && !entry->ignoreModel)
                    text += " " + quoteArgument(prefix +
                                                (entry->kind == kAsmSource ? asmFolder : cFolder) +
                                                entry->objectFile);
                else
                    text += " " + quoteArgument(entry->outPath + entry->objectFile);
                break;
            }
        }
    }

    // The first two pairs of renames are written when float support is off, the last one when
    // fastFloat is on. With all three arguments false, only the printf and scanf renames appear.
    if (!printfFloat) text += " -r__format=__iformat -r$_format=$_iformat";
    if (!scanfFloat) text += " -r_fscan=_iscan -r$fscan=$iscan";
    add(fastFloat, " -r__fmlt=__fmlt180");
    return text;
}

}  // namespace project
