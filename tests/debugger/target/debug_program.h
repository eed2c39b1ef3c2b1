#pragma once
// Builds a C program as the IDE's build does for debugging: every file compiled with full debug
// information (-S) against the program folder's headers, the start-up code assembled, all linked
// with the C library above the simulated board's kernel into a HEX image and its
// debug-information file (.TVX).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ravel_test {

// Writes the files into the folder and builds `name` there; the tools' log on failure, else "".
// With kernelOutput the program's printf and putchar output goes to the board's debug kernel
// (Resources/KernelOutput.asm linked before the C library).
inline std::string buildDebugProgram(const std::string& folder,
                                     const std::vector<std::pair<std::string, std::string>>& files,
                                     const std::string& name, bool kernelOutput = false) {
    const std::string bin = ORVANE_BIN_DIR;
    std::filesystem::create_directories(folder);
    std::string cmd = "cd '" + folder + "'";
    std::string objects = "CStart.obj";
    for (const auto& [file, text] : files) {
        std::ofstream(folder + "/" + file, std::ios::binary) << text;
        if (file.size() < 2 || file.substr(file.size() - 2) != ".c") continue;
        cmd +=
            " && '" + bin + "/PelcorRabbit' -S '-I" + bin + "/Include/' '" + file + "' >>log 2>&1";
        objects += " '" + file.substr(0, file.size() - 2) + ".obj'";
    }
    if (kernelOutput) {
        cmd += " && '" + bin + "/DunmarkRabbit' -h$PWD/KernelOutput.obj '" + bin +
               "/Resources/KernelOutput.asm' >>log 2>&1";
        objects += " KernelOutput.obj";
    }
    cmd += " && '" + bin + "/DunmarkRabbit' -h$PWD/CStart.obj '" + bin +
           "/CStart/CStart.asm' >>log 2>&1 && '" + bin + "/Brantel' '-l" + bin +
           "/Lib' -fhi32d -mdan+ '-o" + name + "' " + objects +
           " PelcorLIB.lib PelcorRabbit.lib '(CODE,START=01100,CODE)' '(CONST,DATA)' "
           "'(DATA,DATA)' '(FARCODE,FARCODE,OVERLAP)' '(FARCONST,DATA,OVERLAP)' "
           "'(BSS,DATA,PRECEDE)' '(BSSZ,DATA,PRECEDE)' '(IDATA<DATA,DATA,PRECEDE)' "
           "'(STACK,START=0DFFF,STACK,ENDAT=1FFFF)' '(FARBSS,DATA)' >>log 2>&1";
    std::filesystem::remove(folder + "/log");
    if (std::system(cmd.c_str()) == 0) return std::string();
    std::ifstream log(folder + "/log");
    std::stringstream s;
    s << log.rdbuf();
    return "build failed: " + s.str();
}

}  // namespace ravel_test
