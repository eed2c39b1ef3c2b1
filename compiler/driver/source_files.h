#pragma once
// The source file and its include files on a stack of open files, read one character at a time,
// and the output file.
#include "platform/base/file_io.h"
#include "toolkit/memory_pool.h"

#include <cstdint>
#include <string>

namespace pelcor {

constexpr int MaxIncludeDepth = 256;
constexpr std::size_t SourceBufferSize = 31744;
constexpr int EndMark = 26;

// The main source's name; while files are open the current file's full name is currentFileName().
std::string& sourceName();

const char* currentFileName();  // null when no file is open
int currentLine();              // the line being read (1 for the first), 0 when no file is open
std::uint32_t
lineCounter();  // lines of the current file already ended (32 bits: no wrap after 65,535)
const char* currentLineText();
int includeDepth();
std::uint32_t lastOpenedStamp();
std::uint32_t linesRead();  // line ends read for the current main source, includes too
tool::PointerArray& fileNameList();

void openMainSource(const std::string& name);
int openSource(const char* path, int savedLevel);
// The name as given, else along the include paths. With level != 0 the file is opened as an
// include (level - 1 saved as the parent's conditional count) and its first character read.
int findFile(const char* name, std::string* foundName, int level);

int nextSourceChar();
int getChar();
void pushBackChar();
// The scanner's look-ahead character, saved and restored across include files.
int& lookAheadChar();

int closeInclude();
void closeAllIncludes();

platform::OutputFile* openOutput(const std::string& sourceName);
void closeOutput();
// Closes and deletes the output without reporting (after a user break).
void abandonOutput();
// The open output, or null.
platform::OutputFile* outputFile();
const std::string& outputName();
// Makes the next output file name (the -H object name or the output folder and base name).
std::string outputBaseName(const std::string& sourceName);

struct ScannerSnapshot {
    std::string line;
    std::uint32_t lineCounter = 0;
    int lookAhead = 0;
    void* file = nullptr;
    std::size_t position = 0;
    std::size_t fill = 0;
    unsigned refills = 0;
};
ScannerSnapshot* saveScannerState();
void restoreScannerState(ScannerSnapshot* snapshot, bool freeCopy);

}  // namespace pelcor
