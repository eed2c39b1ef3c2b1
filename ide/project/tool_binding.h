#pragma once
// The compiler and assembler libraries that every project window of the program shares: bound
// when the first window opens, released when the last one closes.
#include "ide/project/fdx.h"
#include "ide/project/tool_library.h"

#include <string>

namespace project {

// The libraries of one [Settings] "Processor" value (default "Rabbit"); an empty compiler name
// binds no compiler. assemblerFallback is tried when the assembler's file is missing.
struct ToolSelection {
    std::string compiler;
    std::string assembler;
    std::string assemblerFallback;
    TargetFamily family = TargetFamily::Rabbit;
};
ToolSelection toolSelection(const std::string& processor);
// The stored "Processor" setting of the IDE.
std::string processorSetting();

// Every tool entry shares one contract: the host entry takes one command line, the plain entry
// the source and the options apart.
using PlainEntry = int (*)(const char* source, const char* options, ToolMessageCallback message);

struct BoundTool {
    ToolLibrary library;
    HostEntry host = nullptr;
    PlainEntry plain = nullptr;
    bool Bound() const { return host || plain; }
    // The tool's path for the messages about a missing tool.
    const std::string& Path() const { return library.Path(); }
    // Runs the tool once: the plain entry when there is one, else the host entry with source,
    // separator and options in one line.
    int Run(const std::string& source, const std::string& options, const std::string& separator,
            ToolMessageCallback message) const;
};

struct ToolBinding {
    BoundTool compiler;
    BoundTool assembler;
    TargetFamily family = TargetFamily::Rabbit;
    int references = 0;
    // The command context of the bound compiler: family and version, for the item command texts.
    CommandContext Context() const;
};

// The program's one binding.
ToolBinding& toolBinding();

// load: takes a reference, binding on the first by the "Processor" setting; !load: releases one,
// unbinding on the last. folder: where the libraries are (empty: the program folder).
void BindToolDlls(bool load, const std::string& folder = "");

}  // namespace project
