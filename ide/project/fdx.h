#pragma once
// The record behind every project entry (assembler or C source, segment definition, object or
// library file) and behind the project's default assembler and C options, and the tool command
// text built from it.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace project {

// The tool family of the installation (one IDE setting).
enum class TargetFamily { Rabbit, Rabbit4000, ADZ80, Z180, I8085, Z180Asm };

bool isZ180Family(TargetFamily family);
bool isRabbitFamily(TargetFamily family);

enum FDXKind : std::int32_t {
    kAsmSource = 0,
    kCSource = 1,
    kSegment = 2,
    kObjectFile = 3,
    kLibraryFile = 4,
};

// What a command text needs beyond the record: the installation's family, the bound compiler's
// version and where the program's Include folder is.
struct CommandContext {
    TargetFamily family = TargetFamily::Rabbit;
    int compilerMajor = 0;
    int compilerMinor = 0;
    // Empty: the running program's folder.
    std::string programFolder;
    // Checks the output folder, creating what is missing; true when it failed. Empty: missing
    // levels are created without asking (the windowed build passes the asking CheckFolder).
    std::function<bool(const std::string& folder)> checkFolder;
};

class FDX {
public:
    FDX();
    // A new entry for 'path': copied from 'copyFrom' when given (the options a new source
    // receives), else fresh with its object named after the path.
    FDX(const std::string& path, FDXKind kind, const FDX* copyFrom, bool keepFolder);
    // The default records ("@asm options", "@c options") and records read by the project reader.
    FDX(const std::string& pathText, FDXKind kind);
    FDX(const FDX&) = default;
    FDX& operator=(const FDX&) = default;
    virtual ~FDX() = default;

    void Clear();

    // The record's project-file section, lines ending in CR LF; 'defaults' selects the "@def "
    // headers of the default assembler and C records.
    void Write(std::ostream& stream, bool defaults) const;
    // The section body after its header line; fileVersion is the file's "@version". Missing lines
    // read as empty, missing flags as '0'.
    void Read(std::istream& stream, int fileVersion);

    static std::string GetFileVersion() { return "6"; }
    std::string GetSegmentKindName() const;

    // Kinds 0 and 1: the option text for the assembler or the C compiler; kind 2: the segment
    // clause of the linker text; kinds 3 and 4: empty. 'failed' is set when the output folder is
    // missing and was not created; the text then stops before the output switch and the caller
    // must not run the tool. modelIndex -1: no build model selected.
    std::string GetCommandLine(const CommandContext& context, int modelIndex, bool& failed) const;

    // Common fields.
    std::string itemName;
    FDXKind kind = kAsmSource;
    bool sourceDebug = false;
    bool ignoreModel = false;
    bool deleteDependency = false;
    bool alwaysBuild = false;
    bool localOptions = false;
    std::int32_t locationIndex = -1;
    bool needsBuild = false;  // up-to-date state, never saved
    bool disableAll = false;
    std::string outPath;
    std::string outName;
    std::vector<std::string> include_lb;
    std::vector<std::string> define_lb;
    std::vector<std::string> warning_lb;
    std::int32_t listSelection = -1;  // never saved
    bool updateAll = false;           // never saved
    bool fixed = false;               // never saved: the item cannot be deleted from the tree
    std::string objectFile;

    // Assembler fields.
    bool caseSensitive = false;
    bool passes2 = false;
    bool globalLabels = false;
    bool pass1include = false;
    bool IngnoreCescape = false;
    bool genXref = false;
    std::uint32_t asmCompat = 0;  // 0 default, 1 M80, 2 SLR, 4 HP64000
    bool expr16bit = false;
    std::uint32_t asmCpu = 0;
    bool genListing = false;
    bool byteOrder = false;
    std::string tabWidth;
    std::string lineWidth;
    std::string linesPage;

    // C fields.
    bool trigraphs = false;
    bool asmCase = false;
    bool nestedCmt = false;
    bool warningsErr = false;
    bool signedChars = false;
    bool intTrunc = false;
    bool stackCheck = false;
    bool printfFloat = false;
    bool scanfFloat = false;
    bool byteEnums = false;
    bool farFunctions = false;
    bool cZ80 = false;
    bool fastFloat = false;
    bool rst28stmt = false;
    bool rst28func = false;
    bool costate = false;
    bool keepAsm = false;
    bool cInAsm = false;
    bool autoStatic = false;
    bool inlineFrame = false;
    bool noMerge = false;
    bool preserveFrameReg = false;
    bool far32 = false;
    bool BCD = false;
    bool nearFunc = false;
    std::uint32_t BCDRst = 0;
    bool init0inBssz = false;
    bool optSize = false;
    bool optSpeed = false;
    bool opt_disable = false;
    bool opt_jump = false;
    bool opt_reg_track = false;
    bool opt_tail_merge = false;
    bool opt_peephole = false;
    bool opt_push_pop = false;
    bool opt_jr_jp = false;
    bool savePreOptimizedOutput = false;
    // Kept from the file and written back; no control and no switch.
    bool reservedC4 = false;
    bool reservedC38 = false;

    // Segment fields.
    std::string segment;
    bool follow = false;
    bool precede = false;
    std::string start;
    std::string at;
    std::string runat;
    std::string endAddr;
    bool alias = false;
    bool copy = false;
    std::int32_t aliasOrCopy = 0;
    std::string sourceSegment;
    std::uint32_t segmentKind = 0;  // CODE, DATA, STACK, BANKED, COMMON, OVERLAY, FARCODE
    std::string align;
    std::string maxsize;
    std::string maxendat;
    std::string group;
    std::string bank;
    bool exclude = false;
    bool next = false;
    bool overlap = false;
    bool samebank = false;

private:
    struct Blank {};
    explicit FDX(Blank) {}
    void appendCommon(const CommandContext& context, int modelIndex, bool& failed,
                      std::string& text) const;
    std::string segmentClause() const;
};

// Wrapped in single quotes, inner single quotes doubled: a folder or file argument of a tool.
std::string quoteArgument(const std::string& text);

}  // namespace project
