// The editor on a very large source file: open, go to the last line, insert a character, undo,
// search for a word that is not there, save. Prints each time, when the snapshot of a file read
// on demand is copied, and the peak resident memory.
//
//     editor_bench [--size MB] [--file PATH]
//
// The file (default: editor-bench-<MB>.c in the current folder) is generated when missing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "editor/engine.h"
#include "platform/base/text_store_files.h"

namespace {

long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void generate(const std::string& path, long long bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string chunk;
    long long written = 0;
    for (long n = 0; written < bytes; ++n) {
        chunk.clear();
        for (int k = 0; k < 1000; ++k, ++n) {
            char line[160];
            int len =
                std::snprintf(line, sizeof line,
                              "static int value_%ld = %ld; /* register pair HL, table %ld */\r\n",
                              n, n * 7 % 1000, n % 97);
            chunk.append(line, len);
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        written += (long long)chunk.size();
    }
    std::fclose(f);
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// CPU seconds (user and system) of the calling thread, to 10 ms: on a busy machine the wall time
// of a step also holds the time it waited for a processor or the disk.
double threadCpu() {
    std::ifstream stat("/proc/thread-self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    long long ticks = 0;
    // After the name: state (field 3) .. utime (14), stime (15), in units of 1/100 s.
    for (int k = 3; k <= 15 && fields >> field; ++k)
        if (k >= 14) ticks += std::atoll(field.c_str());
    return double(ticks) / 100;
}

}  // namespace

int main(int argc, char** argv) {
    long mb = 1024;
    std::string file;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) mb = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--file")) file = argv[i + 1];
    }
    if (file.empty()) file = "editor-bench-" + std::to_string(mb) + ".c";
    if (!platform::pathExists(file)) generate(file, (long long)mb << 20);
    engineDefaults().options &= ~kKeepBackup;
    std::printf("file %s, %lld MB\n", file.c_str(),
                (long long)(platform::fileStamp(file).size >> 20));

    const auto opened = std::chrono::steady_clock::now();
    auto t = opened;
    double cpu = threadCpu();
    CVMEditor e(32, file.c_str(), 0);
    double open = since(t);
    t = std::chrono::steady_clock::now();
    e.Command(EditCommand::TextEnd, 0);
    e.Command(EditCommand::LineUp, 0);
    double end = since(t);
    cpu = threadCpu() - cpu;
    std::printf("open                 %8.3f s  (%ld lines)\n", open, e.lineCount());
    std::printf("go to last line      %8.3f s\n", end);
    std::printf("open and go to end   %8.3f s  (CPU %.3f s)\n", open + end, cpu);

    t = std::chrono::steady_clock::now();
    e.InsertChar('x', 0);
    e.Command(EditCommand::LineDown, 0);
    std::printf("insert a character   %8.3f s\n", since(t));
    t = std::chrono::steady_clock::now();
    e.Command(EditCommand::Undo, 0);
    std::printf("undo                 %8.3f s\n", since(t));

    FindRecord& f = findSettings();
    setFindField(f.findText, "nowhere_to_be_found");
    f.options = 0;
    f.fromStart = 1;
    t = std::chrono::steady_clock::now();
    cpu = threadCpu();
    int found = e.FindNext();
    std::printf("search (absent word) %8.3f s  (%s, CPU %.3f s)\n", since(t),
                found ? "found!" : "not found", threadCpu() - cpu);

    e.InsertChar('y', 0);
    t = std::chrono::steady_clock::now();
    int saved = e.SaveFile(nullptr);
    std::printf("save                 %8.3f s  (%s)\n", since(t), saved ? "saved" : "FAILED");
    std::printf("swap                 %c, %zu page writes\n", e.store()->swapState(),
                e.store()->swapWrites());
    // Lines read on demand come from a snapshot whose copy is made in the background.
    if (platform::FileSnapshot* s = e.store()->snapshot()) {
        while (s->copied() < s->size() && since(opened) < 120)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (s->copied() < s->size())
            std::printf("snapshot             copy incomplete after 120 s\n");
        else
            std::printf("snapshot copied      %8.3f s after the open began\n", since(opened));
    } else {
        std::printf("snapshot             none (the file was read into pages)\n");
    }
    std::printf("peak memory          %8ld KB\n", peakKb());
    return 0;
}
