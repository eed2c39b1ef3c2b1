#pragma once
// The compiler's options, the argument tokenizer over command lines, PELCOROPT, option files and
// MAKE files, and the end-of-run reset.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pelcor {

// Every option is a switch of the run. A default-constructed record holds the defaults that
// every run starts from.
struct CompilerOptions {
    bool bang = false;                   // -!
    bool makeAll = false;                // -A
    bool makeDependencies = false;       // -AD
    bool errorLog = false;               // -E
    bool parenBrackets = false;          // -E(
    bool noErrorLimit = false;           // -E*
    bool linkAfterMake = true;           // off with -N, -Y
    bool preprocess = false;             // -P
    bool preprocessPlain = false;        // -P-
    bool quiet = false;                  // -Q
    bool debugInfo = false;              // -S
    bool debugSourceComments = false;    // -S*: C source as comments, intermediate file kept
    bool debugNoAsmLines = false;        // -SA, -S-
    bool debugDropIntermediate = false;  // -S-
    bool verbose = false;                // -V
    bool verboseMemory = false;          // -VM
    bool allWarningsOff = false;         // -W
    bool warningsResult = false;         // -WE
    bool asmOnly = false;                // -Y (and -YC, -YD, -YK)
    bool asmComments = false;            // -YC, -YD
    bool noOutputFile = false;           // -YD
    bool keepAsm = false;                // -YK
    bool syntaxOnly = false;  // -Z was given; it clears the write-output flag of the next file
    // -O letters
    bool autosStatic = false, initZeroData = false, signedChar = false, enumChar = false;
    bool inlineFrame = false, stackCheck = false, noStringMerge = false, nestedComments = false;
    bool farPointers = false, speed = false, trigraphs = false, caseInsensitiveAsm = false;
    bool warnTruncate = false, keepFramePointer = false, size = false, far32 = false;
    bool farFunctions = false, nearEntry = false, farArrays = false;
    std::uint32_t optimiserMask = 0x000000FF;
    // -CT# and -CTF#: the rst vector, -1 when not given.
    int rstEachStatement = -1;
    int rstEachFunction = -1;

    std::vector<std::pair<std::string, std::string>> defines;
    std::vector<std::string> pendingUndefines;
    std::vector<std::string> includePaths;  // each ends in '/'
    std::string outputFolder;               // full path ending in '/', empty for the current folder
};

CompilerOptions& compilerOptions();

constexpr int MaxDefines = 128;
constexpr std::size_t DefineArea = 4096;
constexpr int MaxIncludePaths = 160;
constexpr std::size_t IncludeArea = 4096;

// The state of the tokenizer that the driver and MAKE mode read.
struct ArgumentState {
    bool makeFileInUse = false;   // a MAKE file was read in this run
    bool optionFileRead = false;  // an option file was read in this run
    std::string makeFileName;     // full name of the MAKE file last opened
    bool makeAsmPending = false;  // the pending source is an out-of-date assembler source
    std::string makeAsmOptions;   // its options from the MAKE line
    bool writeOutput = true;      // cleared by -Z
};

ArgumentState& argumentState();

// The output name of the next source (from -H with an ".obj" name), empty otherwise.
std::string& pendingOutputName();

// Reads arguments up to the next source file and applies the options met. Non-zero when a file
// was found (its name is then sourceName()). With a null argv: restores every default, returns 0.
int nextSourceFile(int argc, char** argv);

// Applies the letters of -O (also used by the OPTION pragma).
void setOptimizeOptions(const char* letters);

// Applies one option token (the text after '-'), as from the command line.
void applyOption(const std::string& option);

}  // namespace pelcor
