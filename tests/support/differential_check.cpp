// Developer tool: random programs (tests/support/random_program.h) built for the host and for
// the target and compared, seed after seed; each differing value is listed with its source line.
//   differential_check [-k folder] [-n expressions] [-f] [-c option]... first [last]
// -f mixes float operands into the programs.
// The programs stay in folder/<seed>/ (default /tmp/differential-check), with the compiler's
// output beside them.
#include "tests/support/corpus.h"
#include "tests/support/random_program.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

int main(int argc, char** argv) {
    std::string keep = "/tmp/differential-check";
    int expressions = 40;
    std::vector<std::string> options;
    std::vector<unsigned> seeds;
    RandomProgramOptions shape;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-k" && i + 1 < argc)
            keep = argv[++i];
        else if (arg == "-n" && i + 1 < argc)
            expressions = std::stoi(argv[++i]);
        else if (arg == "-c" && i + 1 < argc)
            options.push_back(argv[++i]);
        else if (arg == "-f")
            shape.floats = true;
        else
            seeds.push_back(static_cast<unsigned>(std::stoul(arg)));
    }
    if (seeds.empty()) {
        std::fprintf(stderr,
                     "usage: differential_check [-k folder] [-n expressions] [-f] [-c option]... "
                     "first [last]\n");
        return 2;
    }
    unsigned first = seeds[0], last = seeds.size() > 1 ? seeds[1] : seeds[0];
    keep = std::filesystem::absolute(keep).string();
    int failed = 0;
    for (unsigned seed = first; seed <= last; ++seed) {
        std::string folder = keep + "/" + std::to_string(seed);
        std::filesystem::create_directories(folder);
        std::string file = "gen" + std::to_string(seed) + ".c";
        std::string source = randomProgram(seed, expressions, shape);
        std::ofstream(folder + "/" + file, std::ios::binary) << source;
        BothWaysCheck run = checkBothWays(file, folder, options, HostBuildKind::Generated);
        if (!run.ran) {
            ++failed;
            std::printf("seed %u: %s\n", seed, run.message.c_str());
            continue;
        }
        std::vector<std::string> lines(1);
        std::istringstream in(source);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (const CorpusDifference& d : run.differences) {
            std::string text = d.line > 0 && size_t(d.line) < lines.size() ? lines[d.line] : "";
            std::printf("seed %u line %d: expected %s, target %s   %s\n", seed, d.line,
                        d.expected.c_str(), d.actual.empty() ? "(missing)" : d.actual.c_str(),
                        text.c_str());
        }
        if (!run.differences.empty()) ++failed;
    }
    std::printf("%d of %u seeds differ or failed (files in %s)\n", failed, last - first + 1,
                keep.c_str());
    return failed ? 1 : 0;
}
