#pragma once
// The console build of the command line's make and build modes, on the open project.
#include <string>

namespace project {
class ProjectForm;
}

namespace shell {

// Selects the model (-1: none given), sends the tools' messages to the console and to the
// project's ".err" file (an old one deleted first), runs the mode (1 make, 2 make all models,
// 3 build, 4 build all models) to its end, and answers the exit code: 0 when every model is
// left with nothing to build, else 1.
int runConsoleBuild(project::ProjectForm& project, const std::string& projectFile, int mode,
                    int model);

}  // namespace shell
