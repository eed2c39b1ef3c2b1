/*
 * Prints the command-line help to the console: a usage line, a heading, and the option table
 * between two rules.
 */
#include "compiler/driver/usage.h"

#include "compiler/driver/run_state.h"

#include <string>

namespace pelcor {

namespace {

// Printed in this order, one entry per line. Descriptions start at the fourteenth character, so a
// new entry has to be padded to that column to stay aligned.
const char* const optionLines[] = {
    "file[.c]     Source file",
    "@file[.mak]  Compile or assemble the out-of-date files of a MAKE file",
    "@file.ext    Get compiler options from an indirect file",
    "-A           MAKE: compile or assemble every listed file",
    "-CT#         Insert RST # (# = 0, 8, ... 38) at each C statement",
    "-CTF#        Insert RST # (# = 0, 8, ... 38) at each C function",
    "-D-          Remove all -D definitions",
    "-Dname[=txt] Define a macro",
    "-E[(|*|-]    Error log; ( line numbers in parentheses; * no error limit; - off",
    "-Hpath       Output folder, or the output name when it ends in .obj",
    "-Ipath       Add an include search path; -I- removes all",
    "-N           Do not start the linker after MAKE",
    "-Oletters    Optimizer and code options (letter- turns one off)",
    "-P[-]        Preprocess only; - without line numbers and File lines",
    "-Q           Quiet: no statistics",
    "-S           Generate debug information",
    "-SA          Generate debug information, no line records in #asm blocks",
    "-Uname       Undefine a macro",
    "-V[M]        Verbose statistics; M with memory use",
    "-W[E|num]    Suppress all warnings; E result is the warning count; num one warning",
    "-Y[C|K]      Write the assembler file; C with C source comments; K assemble and keep",
    "-Z           Syntax check only: no output file",
};

}  // namespace

void printUsage() {
    // 79 dashes stay one short of an 80-column console, where a full row could wrap and show an
    // empty line after it.
    const std::string rule(79, '-');
    // This text ends without a line feed; the heading's two leading ones finish the line and leave
    // a blank one.
    consolePrint("Usage: PelcorRabbit file [opts] [file [opts]] ...");
    consolePrint("\n\nPelcorRabbit Option   Description\n");
    consolePrint("%s\n", rule.c_str());
    // Each entry is passed as an argument, not as the format, so a percent sign in an option text
    // would print literally.
    for (const char* line : optionLines) consolePrint("%s\n", line);
    consolePrint("%s\n", rule.c_str());
}

}  // namespace pelcor
