#pragma once
// The exported entries of libPelcorRabbit.so, for hosts that link against it.
#include "toolkit/tool_entry.h"

extern "C" {
int getVersion(VersionRecord* record);
int pelcorrabbitx(const char* commandLine, ToolMessageCallback message);
int crabbitmain(int hostVersion, AssembleCallback assemble, int argc, char** argv);
typedef int (*CompilerConsoleEntry)(int hostVersion, AssembleCallback assemble, int argc,
                                    char** argv);
}
