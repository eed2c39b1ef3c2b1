/*
 * Keeps the build options of one project item, stores them as lines of text and turns them into
 * command-line options or, for a segment, a parenthesised clause. The kind field selects the
 * layout in Write and Read and the options in GetCommandLine, so it has to be right before any of
 * them runs. Write and Read depend on each other: the order of lines and the position of each flag
 * must agree. The constructors derive the output folder and name from the item's path, and
 * appendCommon later joins the two into the output option.
 */
#include "ide/project/fdx.h"

#include "ide/project/record_lines.h"

#include "platform/base/process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <ostream>
#include <iterator>
#include <system_error>
#include <utility>

namespace project {

// In GetCommandLine this group decides which processor names asmCpu indexes and whether -ks and -k
// may appear. ADZ80 is in neither this group nor the Rabbit one and is tested by itself.
bool isZ180Family(TargetFamily family) {
    return family == TargetFamily::Z180 || family == TargetFamily::I8085 ||
           family == TargetFamily::Z180Asm;
}

// Rabbit4000 counts here, but the -c choice for the assembler tests for Rabbit alone, so
// Rabbit4000 gets no processor option.
bool isRabbitFamily(TargetFamily family) {
    return family == TargetFamily::Rabbit || family == TargetFamily::Rabbit4000;
}

// Wraps the text in single quotes and doubles each quote inside, so it's becomes 'it''s'. Empty
// text gives a pair of quotes.
std::string quoteArgument(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    quoted += '\'';
    return quoted;
}

namespace {

// Drive and folder of a path, with its trailing '/'.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The counterpart of folderOf: the two results joined give the path back, which is why outPath +
// outName needs no separator added.
std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dot counts as an extension only after the last slash: src/main.c gives src/main.obj, while
// v1.2/main has its dot in the folder and gives v1.2/main.obj.
std::string withObjectExtension(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".obj";
    return path.substr(0, dot + 1) + "obj";
}

// Without a window nobody can be asked: the missing levels are created.
bool createFolder(const std::string& folder) {
    // Only the part up to the last slash is created, so out/asm/ makes both levels. Text without a
    // slash leaves nothing to create and is reported as no failure.
    std::string levels = folderOf(folder);
    if (levels.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(levels, error);
    // True means the folder is missing, the same sense as the checkFolder callback. The error from
    // creating it is not examined, because this test of the result decides.
    return !std::filesystem::is_directory(levels, error);
}

using records::FlagLine;
using records::writeLine;
using records::writeList;

}  // namespace

// The two source kinds write their own heading, flag line and extras, then leave the switch for
// the shared tail. Segments, objects and libraries write everything in their case and return. The
// defaults argument changes only the heading of the source kinds.
void FDX::Write(std::ostream& stream, bool defaults) const {
    FlagLine flags;
    switch (kind) {
    case kAsmSource:
        writeLine(stream, defaults ? "@def asm options" : "@asm options");
        flags.put({sourceDebug, caseSensitive, passes2, globalLabels, pass1include, IngnoreCescape,
                   genXref});
        flags.putCode(asmCompat);
        flags.put({genListing, byteOrder, disableAll, ignoreModel});
        flags.putCode(asmCpu);
        flags.put({deleteDependency, alwaysBuild, expr16bit, localOptions});
        writeLine(stream, flags.text());
        writeLine(stream, tabWidth);
        writeLine(stream, lineWidth);
        writeLine(stream, linesPage);
        break;
    case kCSource:
        writeLine(stream, defaults ? "@def c options" : "@c options");
        flags.put({sourceDebug, autoStatic,       signedChars, inlineFrame,
                   reservedC4,  stackCheck,       optSpeed,    cZ80,
                   optSize,     init0inBssz,      trigraphs,   asmCase,
                   intTrunc,    preserveFrameReg, noMerge,     nestedCmt,
                   disableAll,  byteEnums,        BCD,         nearFunc});
        flags.putCode(BCDRst);
        // The closing false fills position 27, which Read passes over. Without it every flag from
        // 28 on would be read one place off.
        flags.put({ignoreModel, deleteDependency, far32, keepAsm, cInAsm, alwaysBuild, false});
        flags.put({warningsErr, printfFloat, scanfFloat, fastFloat, localOptions, opt_disable});
        flags.put({opt_jump, opt_reg_track, opt_tail_merge, opt_peephole, reservedC38, opt_push_pop,
                   opt_jr_jp});
        flags.put({farFunctions, rst28stmt, rst28func, costate, savePreOptimizedOutput});
        writeLine(stream, flags.text());
        break;
    case kSegment:
        writeLine(stream, "@segment");
        flags.put({alias, copy, follow, next, overlap, samebank, exclude, precede});
        writeLine(stream, flags.text());
        for (const std::string* t : {&segment, &start, &at, &runat, &align, &maxsize, &maxendat,
                                     &group, &bank, &sourceSegment})
            writeLine(stream, *t);
        writeLine(stream, std::to_string(aliasOrCopy));
        writeLine(stream, std::to_string(segmentKind));
        writeLine(stream, std::to_string(locationIndex));
        writeLine(stream, endAddr);
        writeLine(stream, "@end");
        return;
    default:
        writeLine(stream, kind == kObjectFile ? "@obj options" : "@lib options");
        writeLine(stream, std::to_string(locationIndex));
        writeLine(stream, objectFile);
        writeLine(stream, "@end");
        return;
    }
    // Shared by both source kinds. objectFile is not written here; Read sets it from outName.
    writeLine(stream, std::to_string(locationIndex));
    writeLine(stream, outPath);
    writeLine(stream, outName);
    writeList(stream, include_lb);
    writeList(stream, define_lb);
    writeList(stream, warning_lb);
    writeLine(stream, "@end");
}

// Fills the record in the order Write uses. The kind must be set beforehand, since it picks the
// layout, and the heading that Write puts first is not interpreted here.
void FDX::Read(std::istream& stream, int fileVersion) {
    records::LineReader in(stream, 253);
    if (kind == kObjectFile || kind == kLibraryFile) {
        locationIndex = static_cast<std::int32_t>(in.number());
        objectFile = in.text();
        return;
    }
    const FlagLine flags(records::readLine(stream, 254));
    if (kind == kSegment) {
        flags.into(0, {&alias, &copy, &follow, &next, &overlap, &samebank, &exclude, &precede});
        for (std::string* t : {&segment, &start, &this->at, &runat, &align, &maxsize, &maxendat,
                               &group, &bank, &sourceSegment})
            *t = in.text();
        aliasOrCopy = static_cast<std::int32_t>(in.number());
        segmentKind = static_cast<std::uint32_t>(in.number());
        locationIndex = static_cast<std::int32_t>(in.number());
        // endAddr comes last, so files before version 4, which are read without it, keep the same
        // order for everything above.
        if (fileVersion >= 4) endAddr = in.text();
        return;
    }
    if (kind == kAsmSource) {
        // Positions follow the order of the put calls in Write: seven flags take 0 to 6, asmCompat
        // is 7, four flags take 8 to 11, asmCpu is 12 and the rest start at 13.
        flags.into(0, {&sourceDebug, &caseSensitive, &passes2, &globalLabels, &pass1include,
                       &IngnoreCescape, &genXref});
        asmCompat = flags.code(7);
        flags.into(8, {&genListing, &byteOrder, &disableAll, &ignoreModel});
        asmCpu = flags.code(12);
        flags.into(13, {&deleteDependency, &alwaysBuild, &expr16bit, &localOptions});
        tabWidth = in.text();
        lineWidth = in.text();
        linesPage = in.text();
        // Old files numbered the processors from 4. Whatever the digit, the choice read is one
        // the record can hold and write back as it is read again (digit 8 is not choice 4).
        asmCpu %= 4;
    } else {
        flags.into(0, {&sourceDebug, &autoStatic,       &signedChars, &inlineFrame,
                       &reservedC4,  &stackCheck,       &optSpeed,    &cZ80,
                       &optSize,     &init0inBssz,      &trigraphs,   &asmCase,
                       &intTrunc,    &preserveFrameReg, &noMerge,     &nestedCmt,
                       &disableAll,  &byteEnums,        &BCD,         &nearFunc});
        BCDRst = flags.code(20);
        flags.into(21, {&ignoreModel, &deleteDependency, &far32, &keepAsm, &cInAsm, &alwaysBuild});
        flags.into(28, {&warningsErr, &printfFloat, &scanfFloat, &fastFloat, &localOptions,
                        &opt_disable});
        const std::initializer_list<bool*> late = {&farFunctions, &rst28stmt, &rst28func, &costate,
                                                   &savePreOptimizedOutput};
        if (flags.size() < 34) {
            // Files from before the optimiser choices: those were all on.
            opt_jump = opt_reg_track = opt_tail_merge = opt_peephole = true;
            reservedC38 = opt_push_pop = opt_jr_jp = true;
            flags.into(34, late);
        } else {
            // A line from Write has 20 flags, BCDRst at 20, then groups starting at 21, 28, 34 and
            // 41. A flag inserted in the middle would shift all that follow and misread existing
            // files.
            flags.into(34, {&opt_jump, &opt_reg_track, &opt_tail_merge, &opt_peephole, &reservedC38,
                            &opt_push_pop, &opt_jr_jp});
            flags.into(41, late);
        }
    }
    locationIndex = static_cast<std::int32_t>(in.number());
    outPath = in.text();
    outName = in.text();
    objectFile = outName;
    in.list(include_lb);
    in.list(define_lb);
    in.list(warning_lb);
}

FDX::FDX() {
    // Clear builds its value with the Blank constructor; going through this one would recurse,
    // since it calls Clear itself.
    Clear();
    kind = kAsmSource;
    sourceDebug = true;
}

// Without copyFrom, the folder and name come straight from the path. With it, all options are
// taken from that record and only what depends on the new item is set again. keepFolder leaves an
// empty outPath empty instead of filling in the item's own folder.
FDX::FDX(const std::string& path, FDXKind kind, const FDX* copyFrom, bool keepFolder) {
    Clear();
    this->kind = kind;
    updateAll = true;
    itemName.clear();
    const bool source = kind == kAsmSource || kind == kCSource;
    if (copyFrom == nullptr) {
        objectFile = outName = nameOf(path);
        outPath = folderOf(path);
        // An object or library is linked by the path it was added with, whatever its folder.
        if (!source) objectFile = path;
        return;
    }
    *this = *copyFrom;
    // The assignment has just overwritten kind with that of the copied record, so it is set a
    // second time; updateAll likewise has to be set after the copy.
    this->kind = kind;
    updateAll = false;
    std::string target = source ? withObjectExtension(path) : path;
    if (!source) {
        // Neither the default output folder nor a model's folders hold it: it stays where it is.
        if (outPath.empty() && !keepFolder) outPath = folderOf(target);
        outName = objectFile = target;
        return;
    }
    // For src/main.c the target is src/main.obj: outName becomes main.obj, and outPath becomes
    // src/ only if the copied record had none. A folder from the copied record wins over the
    // item's own.
    if (outPath.empty() && !keepFolder) outPath = folderOf(target);
    objectFile = outName = nameOf(target);
}

FDX::FDX(const std::string& pathText, FDXKind kind) {
    Clear();
    this->kind = kind;
    updateAll = true;
    itemName = pathText;
}

// The member initialisers are the cleared state.
void FDX::Clear() { *this = FDX(Blank{}); }

std::string FDX::GetSegmentKindName() const {
    static const char* const names[] = {"CODE",   "DATA",    "STACK",  "BANKED",
                                        "COMMON", "OVERLAY", "FARCODE"};
    // segmentKind comes from the file without a range check, so a number above 6 gives an empty
    // name instead of reading past the table.
    return segmentKind < std::size(names) ? names[segmentKind] : "";
}

// Each option brings its own leading space, so the result can be appended to a program name; a
// segment gives its clause without one. Object and library kinds give empty text. When failed
// comes back true the text lacks its output option.
std::string FDX::GetCommandLine(const CommandContext& context, int modelIndex, bool& failed) const {
    failed = false;
    std::string text;
    auto add = [&text](bool on, const char* option) {
        if (on) text += option;
    };
    const TargetFamily family = context.family;
    if (kind == kAsmSource) {
        static const char* const z180Cpus[] = {"Z180", "Z80", "8085", "T6A84"};
        static const char* const rabbitCpus[] = {"2000", "3000A"};
        // The tables differ in length, so asmCpu is checked against the one in use: choice 1 is
        // Z80 in the first group and 3000A for Rabbit, while choice 2 or 3 gives Rabbit no -c at
        // all.
        if (isZ180Family(family) && asmCpu < std::size(z180Cpus))
            text += std::string(" -c") + z180Cpus[asmCpu];
        else if (family == TargetFamily::Rabbit && asmCpu < std::size(rabbitCpus))
            text += std::string(" -c") + rabbitCpus[asmCpu];
        add(sourceDebug, " -s");
        add(caseSensitive, " -u");
        add(passes2, " -2");
        add(globalLabels, " -g");
        add(pass1include, " -p");
        add(IngnoreCescape, " -y");
        add(genXref, " -x");
        if (isZ180Family(family)) {
            add(expr16bit, " -ks");
            if (asmCompat != 0) text += " -k" + std::to_string(asmCompat);
        }
        add(deleteDependency, " -!");
        add(disableAll, " -w");
        if (genListing) {
            text += " -l";
            add(byteOrder, " -mb");
            // Compared as text: exactly "0" leaves the tab option out, while the line width and
            // page length always go with a listing.
            if (tabWidth != "0") text += " -f" + tabWidth;
            text += " -mw" + lineWidth;
            text += " -ml" + linesPage;
        }
        appendCommon(context, modelIndex, failed, text);
    } else if (kind == kCSource) {
        // Old means 2.0 up to 2.49 and new means 2.50 onwards. A major version below 2 is neither,
        // so both tests are needed.
        const bool oldCompiler = context.compilerMajor == 2 && context.compilerMinor < 50;
        const bool newCompiler = context.compilerMajor > 2 ||
                                 (context.compilerMajor == 2 && context.compilerMinor >= 50);
        add(sourceDebug, " -s");
        add(disableAll, " -w");
        add(warningsErr, " -we");
        add(autoStatic, " -oa");
        add(signedChars, " -oc");
        add(costate, " -x");
        if (BCD) {
            text += " -obcd";
            // The number is multiplied by 8 and written in hexadecimal right after the option: 5
            // gives 40, so -obcd28. Zero leaves plain -obcd.
            if (BCDRst != 0) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%x", 8 * BCDRst);
                text += digits;
            }
        }
        add(inlineFrame, " -of");
        if (oldCompiler) add(!opt_jump, " -oj");
        add(stackCheck, " -ok");
        add(optSpeed, " -os");
        add(cZ80, " -cz80");
        add(optSize, " -oz");
        add(init0inBssz, " -ob");
        add(trigraphs, " -ot");
        add(intTrunc, " -ow");
        add(preserveFrameReg, " -ox");
        add(byteEnums, " -oe");
        add(nestedCmt, " -on");
        add(far32, " -o3");
        add(farFunctions, " -o(");
        add(nearFunc, " -o)");
        add(noMerge, " -ol");
        if (keepAsm) {
            text += " -yk";
            add(cInAsm, " -yc");
        }
        // rst28stmt takes precedence: when both are set, only -ct28 is passed.
        if (rst28stmt)
            text += " -ct28";
        else
            add(rst28func, " -ctf28");
        if (isRabbitFamily(family) || family == TargetFamily::ADZ80 || newCompiler) {
            std::string letters;
            // Outside the Rabbit family the letters always start with j, so -oo is always passed
            // there; for Rabbit it disappears when no letter is chosen. opt_disable holds back r,
            // t, p and o but not s, so with opt_jr_jp also set the result is -oojs.
            if (!isRabbitFamily(family)) letters += 'j';
            if (!opt_disable) {
                if (opt_reg_track) letters += 'r';
                if (opt_tail_merge) letters += 't';
                if (opt_peephole) letters += 'p';
                if (opt_push_pop) letters += 'o';
            }
            add(opt_jump, " -oj");
            if (opt_jr_jp) letters += 's';
            if (!letters.empty()) text += " -oo" + letters;
        }
        appendCommon(context, modelIndex, failed, text);
    } else if (kind == kSegment) {
        text = segmentClause();
    }
    return text;
}

void FDX::appendCommon(const CommandContext& context, int modelIndex, bool& failed,
                       std::string& text) const {
    // With disableAll the caller has already added -w, so the single warnings are left out.
    if (!disableAll)
        for (const auto& warning : warning_lb) text += " -w" + warning;
    for (const auto& folder : include_lb) text += " -i" + quoteArgument(folder);
    // The program's own Include folder is added after the item's folders, and comes from the
    // context if given there, otherwise from the platform.
    const std::string include =
        (context.programFolder.empty() ? platform::programFolder() : context.programFolder) +
        "/Include";
    text += " -i" + quoteArgument(include);
    if (kind == kCSource && context.family == TargetFamily::Rabbit4000) {
        text += " -i" + quoteArgument(include + "/lwip/src/include");
        text += " -i" + quoteArgument(include + "/lwip/src/include/ipv4");
    }
    for (const auto& definition : define_lb) text += " -d" + definition;
    // The output option is added only when no model is selected (-1) or the item ignores models.
    // In other cases the folder is neither checked nor created, and failed stays false.
    if (modelIndex == -1 || ignoreModel) {
        bool missing = context.checkFolder ? context.checkFolder(outPath) : createFolder(outPath);
        if (missing) {
            failed = true;
            return;
        }
        text += " -h" + quoteArgument(outPath + outName);
    }
}

// Builds a clause such as (seg=src,START=1000,CODE,ALIGN=2): the name, an optional source segment,
// the placement values, the kind, then limits and keywords. Empty values are left out together
// with their key.
std::string FDX::segmentClause() const {
    std::string text = "(" + segment;
    // = marks an alias and < a copy; if both flags are set, alias wins.
    if (alias)
        text += "=" + sourceSegment;
    else if (copy)
        text += "<" + sourceSegment;
    auto value = [&text](const char* key, const std::string& v) {
        if (!v.empty()) text += std::string(",") + key + "=" + v;
    };
    value("START", start);
    value("AT", at);
    value("RUNAT", runat);
    text += "," + GetSegmentKindName();
    value("ALIGN", align);
    value("MAXSIZE", maxsize);
    value("MAXENDAT", maxendat);
    value("ENDAT", endAddr);
    value("GROUP", group);
    value("BANK", bank);
    if (precede) text += ",PRECEDE";
    if (exclude) text += ",EXCLUDE";
    if (next) text += ",NEXT";
    if (overlap) text += ",OVERLAP";
    if (samebank) text += ",SAMEBANK";
    return text + ")";
}

}  // namespace project
