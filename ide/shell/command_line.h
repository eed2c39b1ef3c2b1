#pragma once
// The IDE's command line: a project or program file and the make, build, port and rate options.
#include <functional>
#include <string>
#include <vector>

namespace shell {

struct CommandLineResults {
    std::string file;       // the last file token (empty: none)
    int mode = 0;           // 1 make, 2 make all, 3 build, 4 build all; -1 a build without a file
    int model = -1;         // "=n" after a mode option
    bool keepOpen = false;  // "gui"
    int portOverride = 0;   // "com=" 1 to 8; 0 none
    int rateOverride = 0;   // "rate="; 0 none
    bool helpAsked = false;  // "?"
    bool badOption = false;  // an option that was reported as unknown
};

// A message of the parser: the string-table number (198, 202, 205; 0 the help box), its text and
// the box style (MB_ICONERROR, MB_ICONINFORMATION).
struct CommandLineMessage {
    int id = 0;
    std::string text;
    std::string caption;
    unsigned style = 0;
};
using CommandLineReporter = std::function<void(const CommandLineMessage&)>;

// The help text of the raw data resource "CMDLINEHELP".
extern const char* const kCommandLineHelp;

// Parses the program's arguments (without its own name). The shell has split the words already,
// so a word is one token whatever blanks it holds; quote characters inside it toggle quoting and
// are dropped, and a quote left open is reported as a bad option. A relative file is taken in
// 'folder' (the folder the program was started in) unless that is empty.
CommandLineResults parseCommandLine(const std::vector<std::string>& arguments,
                                    const CommandLineReporter& report,
                                    const std::string& folder = {});

}  // namespace shell
