// A generated program project of many C files (default 500) built through the build driver with
// the program folder's tool libraries, then the up-to-date check of the built project. Prints the
// build's wall time and the check's times (goal: under 100 ms), with the number of cores.
//
//     project_bench [--files N] [--folder PATH] [--checks N]
//
// The folder (default: project-bench-<N> in the current folder) is emptied and written anew.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ide/project/project.h"
#include "ide/project/tool_binding.h"
#include "ide/project/tool_messages.h"
#include "platform/base/process.h"

namespace fs = std::filesystem;

namespace {

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// File k calls into file k - 1 and uses the shared header, so every object names it. The files
// are small, so that 500 of them fit the board's memory.
void writeSources(const fs::path& folder, int files) {
    std::ofstream(folder / "common.h") << "#define SCALE 3\nint step(int value, int k);\n";
    for (int k = 0; k < files; ++k) {
        std::ofstream out(folder / ("m" + std::to_string(k) + ".c"));
        out << "#include \"common.h\"\n\n";
        if (k > 0) out << "int f" << k - 1 << "(int a);\n";
        out << "int f" << k << "(int a) {\n";
        out << "    if (a > " << k % 50 << ") a = step(a, " << k << ");\n";
        out << "    return " << (k > 0 ? "f" + std::to_string(k - 1) + "(a & 15)" : "a")
            << " + SCALE;\n}\n";
    }
    std::ofstream(folder / "step.c") << "#include \"common.h\"\n"
                                        "int step(int value, int k) { return value * SCALE + k; }\n"
                                        "int result;\n"
                                        "void main(void) { result = f"
                                     << files - 1 << "(5); }\n";
}

}  // namespace

int main(int argc, char** argv) {
    int files = 500;
    int checks = 20;
    std::string folderText;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--folder")) folderText = argv[i + 1];
        if (!std::strcmp(argv[i], "--checks")) checks = std::atoi(argv[i + 1]);
    }
    if (files < 1 || checks < 1) {
        std::fprintf(stderr, "usage: project_bench [--files N] [--folder PATH] [--checks N]\n");
        return 2;
    }
    const fs::path folder =
        fs::absolute(folderText.empty() ? "project-bench-" + std::to_string(files) : folderText);
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeSources(folder, files);
    const std::string bin = platform::programFolder();
    fs::copy_file(bin + "/CStart/CStart.asm", folder / "cstart.asm");

    // The sample project's linker options and segment layout, with the generated files as its
    // items and no build model.
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "samples/calc/calc.prj", folder / "bench.prj");
    project::ProjectForm form;
    form.UpdateTitle((folder / "bench.prj").string());
    if (form.ReadProject() != 0) {
        std::fprintf(stderr, "the sample project does not read: %s\n", form.readError.c_str());
        return 1;
    }
    std::vector<std::shared_ptr<project::FDX>> segments;
    for (const auto& entry : form.linkOptions.locateList)
        if (entry->kind == project::kSegment) segments.push_back(entry);
    for (project::ProjectGroup* group : form.Groups())
        while (!group->items.empty()) form.DeleteItem(&group->items.front());
    form.models.clear();
    form.currentModel = -1;
    form.linkOptions.ROMable_tb = "bench";
    int location = 0;
    auto add = [&](const std::string& name, project::FDXKind kind) {
        const project::FDX& defaults =
            kind == project::kCSource ? form.cDefaults : form.asmDefaults;
        auto record = std::make_shared<project::FDX>(name, kind, &defaults, false);
        record->locationIndex = location++;
        form.InsertItem(name, record);
    };
    add("cstart.asm", project::kAsmSource);
    add("step.c", project::kCSource);
    for (int k = 0; k < files; ++k) add("m" + std::to_string(k) + ".c", project::kCSource);
    add("PelcorRabbit.lib", project::kLibraryFile);
    for (const auto& segment : segments) segment->locationIndex = location++;

    form.BindTools(true);
    if (!project::toolBinding().compiler.Bound() || !project::toolBinding().assembler.Bound()) {
        std::fprintf(stderr, "the tool libraries of %s do not bind\n", bin.c_str());
        return 1;
    }
    const auto buildStart = std::chrono::steady_clock::now();
    form.Build();
    const double build = since(buildStart);
    const int errors = project::ToolMessageSink::ErrorCount();
    int shown = 0;
    for (const auto& message : project::ToolMessageSink::Messages())
        if (message->severity >= 2 && shown++ < 5)
            std::fprintf(stderr, "%s:%d: %s\n", message->file.c_str(), message->line,
                         message->text.c_str());

    std::vector<double> times;
    for (int i = 0; i < checks; ++i) {
        const auto start = std::chrono::steady_clock::now();
        form.StartUpToDateCheck(true, true, false);
        times.push_back(since(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    std::printf("project of %d C files, %u cores\n", files + 1,
                std::thread::hardware_concurrency());
    std::printf("full build:       %.2f s (result %d, %d errors)\n", build,
                static_cast<int>(form.lastResult), errors);
    std::printf(
        "up-to-date check: %.1f ms min, %.1f ms median over %d runs (goal: under 100 ms)%s\n",
        times.front(), times[times.size() / 2], checks,
        form.asmToBuild + form.cToBuild == 0 && !form.linkOptions.relink
            ? ""
            : " -- the project was not up to date");
    form.BindTools(false);
    return errors == 0 ? 0 : 1;
}
