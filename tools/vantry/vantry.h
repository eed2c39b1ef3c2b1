#pragma once
// Vantry: reads the assembler's ".xrf" cross-reference files and prints a paged ".ref" report.
// Plain procedural code with global state on one thread; XrefMain starts every run afresh, so a
// test may call it repeatedly in one process.
#include <cstdio>
#include <string>
#include <vector>

namespace vantry {

int XrefMain(int argc, char** argv);
// The program's arguments with each file name that holds '?' or '*' replaced by the names of the
// matching files of its folder (sorted; folders and hidden files left out); a pattern that
// matches nothing stays as it is, for the run to report.
std::vector<std::string> ExpandWildcards(int argc, char** argv);

// --- the run (command line, messages) ---
struct ModuleSymbol;
struct FileRecord {
    ModuleSymbol* symbols;
    char* path;
};

int ParseOptions(int argc, char** argv);
const char* ParseArgs(const char* text);
void ReportError(int number, const char* text = nullptr);
const char* MessageText(int number);
void ResetErrors();
void Usage();
void UserBreak();
// Polled between records and entries: a pending console break ends the run there.
bool BreakPending();

struct Options {
    bool global = true;
    bool unreferencedLocals = false;
    bool referencedLocals = false;
    bool fullPaths = false;
    bool ignoreCase = true;
};
extern Options options;
extern std::string reportName;
int errorCount();
bool fatalReported();
// The last message printed (for tests and the break path).
const std::string& lastMessage();

// --- reading and the report ---
void ReadXrefFiles();
void GlobalReport();
void InitSymbolTable(char sizeLetter);
void OpenReport();
void CloseReport();
void ResetReport();
void Tabify(char* text);

// The files named on the command line, in order.
int fileCount();
FileRecord* fileAt(int index);
bool addFile(FileRecord* record);

constexpr const char* Banner =
    "VANTRY ** Tarnwick, Inc. ** Cross Reference Utility ** Version 2.10";

}  // namespace vantry
