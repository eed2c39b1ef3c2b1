#pragma once
// MAKE mode: one line of a MAKE file, the out-of-date test and the programs a MAKE run starts.
#include <cstdint>
#include <string>

namespace pelcor {

struct MakeLineOutcome {
    bool source = false;     // the line named a source
    bool assembler = false;  // ... an assembler source
    bool outOfDate = false;
    const char* rest = "";  // the options text of the line
};

// Handles one MAKE line; a source's full name is left in sourceName().
MakeLineOutcome makeFileLine(const char* text);

// The object file a MAKE test compares with a source.
std::string makeObjectName(const std::string& sourceFullName, bool assembler);

// The programs of MAKE mode, in the program folder.
std::string assemblerProgramPath();
std::string linkerProgramPath();

}  // namespace pelcor
