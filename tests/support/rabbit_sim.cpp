#include "tests/support/rabbit_sim.h"

#include "outside/board/rabbit_cpu.h"
#include "outside/board/z180_cpu.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace test_support {
using board::RabbitCpu;

namespace {

// Lines the command file prints between its sections, so that each answer can be found again.
constexpr long kMarkLoaded = 7340001;
constexpr long kMarkStepped = 7340002;
constexpr long kMarkRegisters = 7340003;
constexpr long kMarkDumpBase = 7341000;
// The simulator reads the step count as a signed 32-bit number.
constexpr uint64_t kMaxSteps = 0x7FFFFFFF;

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

const char* cpuName(SimCpu cpu) {
    switch (cpu) {
    case SimCpu::Rabbit2000: return "R2K";
    case SimCpu::Rabbit3000A: return "R3KA";
    case SimCpu::Z180: return "Z180";
    case SimCpu::Z80: return "Z80";
    }
    return "R3KA";
}

bool isExecutable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChildRun {
    bool started = false;
    bool timedOut = false;
    int status = -1;
};

// Runs program with stdin from inputFile and stdout and stderr into outputFile, killing it once
// timeoutSeconds have passed.
ChildRun runBounded(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& inputFile, const std::string& outputFile,
                    int timeoutSeconds) {
    ChildRun run;
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    run.started = true;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return run;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            run.timedOut = true;
            break;
        }
        struct timespec pause = {0, 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The index of the line that is exactly the marker number, or npos.
size_t findMark(const std::vector<std::string>& lines, long mark, size_t from = 0) {
    std::string text = std::to_string(mark);
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == text) return i;
    return std::string::npos;
}

bool parseRegisters(const std::vector<std::string>& lines, size_t from, size_t to,
                    SimRegisters& regs) {
    static const std::regex flagsA(R"(Flags= 0x([0-9a-fA-F]{2}).*A= 0x([0-9a-fA-F]{2}))");
    static const std::regex pairs(R"(\b(BC|DE|HL|IX|IY|SP)= 0x([0-9a-fA-F]{4}))");
    static const std::regex pcLine(R"(^0x([0-9a-fA-F]+)\s)");
    int found = 0;
    bool havePc = false;
    for (size_t i = from; i < to && i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::smatch m;
        if (std::regex_search(line, m, flagsA)) {
            regs.f = static_cast<uint8_t>(std::stoul(m[1], nullptr, 16));
            regs.a = static_cast<uint8_t>(std::stoul(m[2], nullptr, 16));
            ++found;
            continue;
        }
        bool anyPair = false;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), pairs);
             it != std::sregex_iterator(); ++it) {
            uint16_t value = static_cast<uint16_t>(std::stoul((*it)[2], nullptr, 16));
            std::string name = (*it)[1];
            if (name == "BC")
                regs.bc = value;
            else if (name == "DE")
                regs.de = value;
            else if (name == "HL")
                regs.hl = value;
            else if (name == "IX")
                regs.ix = value;
            else if (name == "IY")
                regs.iy = value;
            else
                regs.sp = value;
            ++found;
            anyPair = true;
        }
        // The disassembly line of the current instruction follows the register lines.
        if (!anyPair && found >= 7 && !havePc && std::regex_search(line, m, pcLine) &&
            line.find('=') == std::string::npos) {
            regs.pc = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
            havePc = true;
        }
    }
    return found >= 7 && havePc;
}

// Dump lines: the address, then one two-digit number per byte (the text column after them is
// not read: it may hold anything).
bool parseDump(const std::vector<std::string>& lines, size_t from, size_t to,
               const MemoryRange& range, std::vector<uint8_t>& bytes) {
    bytes.clear();
    for (size_t i = from; i < to && i < lines.size() && bytes.size() < range.length; ++i) {
        std::istringstream in(lines[i]);
        std::string address;
        in >> address;
        if (address.rfind("0x", 0) != 0) continue;
        uint32_t lineAddress = static_cast<uint32_t>(std::stoul(address.substr(2), nullptr, 16));
        if (lineAddress != range.address + bytes.size()) return false;
        uint32_t wanted =
            std::min<uint32_t>(16, range.length - static_cast<uint32_t>(bytes.size()));
        for (uint32_t k = 0; k < wanted; ++k) {
            std::string cell;
            if (!(in >> cell) || cell.size() != 2 ||
                !std::isxdigit(static_cast<unsigned char>(cell[0])) ||
                !std::isxdigit(static_cast<unsigned char>(cell[1])))
                return false;
            bytes.push_back(static_cast<uint8_t>(std::stoul(cell, nullptr, 16)));
        }
    }
    return bytes.size() == range.length;
}

SimResult failure(std::string message) {
    SimResult result;
    result.end = SimEnd::Failed;
    result.message = std::move(message);
    return result;
}

}  // namespace

std::string intelHex(const std::vector<ImageBlock>& blocks) {
    std::string text;
    char line[64];
    auto record = [&](uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
        unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + type;
        std::snprintf(line, sizeof line, ":%02X%04X%02X", static_cast<unsigned>(count), address,
                      type);
        text += line;
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "%02X", data[i]);
            text += line;
            sum += data[i];
        }
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    };
    uint32_t upper = 0;
    for (const ImageBlock& block : blocks) {
        for (size_t i = 0; i < block.bytes.size();) {
            uint32_t address = block.address + static_cast<uint32_t>(i);
            if ((address >> 16) != upper) {
                upper = address >> 16;
                uint8_t data[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
                record(4, 0, data, 2);
            }
            // A record stays within one 64K page.
            size_t count =
                std::min<size_t>({16, block.bytes.size() - i, 0x10000 - (address & 0xFFFF)});
            record(0, static_cast<uint16_t>(address), block.bytes.data() + i, count);
            i += count;
        }
    }
    record(1, 0, nullptr, 0);
    return text;
}

const char* simEndName(SimEnd end) {
    switch (end) {
    case SimEnd::ReachedStop: return "reached the stop address";
    case SimEnd::Halted: return "halted";
    case SimEnd::StepLimit: return "step limit reached";
    case SimEnd::InvalidInstruction: return "invalid instruction";
    case SimEnd::TimedOut: return "timed out";
    case SimEnd::Failed: return "failed";
    }
    return "failed";
}

uint8_t SimResult::byte(size_t offset, size_t range) const {
    if (range >= memory.size() || offset >= memory[range].size()) return 0;
    return memory[range][offset];
}

uint16_t SimResult::word(size_t offset, size_t range) const {
    return static_cast<uint16_t>(byte(offset, range) | (byte(offset + 1, range) << 8));
}

uint32_t SimResult::dword(size_t offset, size_t range) const {
    return word(offset, range) | (static_cast<uint32_t>(word(offset + 2, range)) << 16);
}

std::string findSimulator() {
    if (const char* chosen = std::getenv("ORVANE_SIMULATOR"); chosen && *chosen)
        return isExecutable(chosen) ? chosen : "";
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string path = std::string(folder) + "/sz80";
        if (isExecutable(path)) return path;
    }
    return "";
}

std::string simulatorMissingText() {
    return "no Rabbit simulator: install the sdcc-ucsim package (scripts/setup does), or point "
           "ORVANE_SIMULATOR at an sz80 program";
}

namespace {

SimResult runOnUcsim(const SimRequest& request) {
    std::string simulator = findSimulator();
    if (simulator.empty()) return failure(simulatorMissingText());
    if (request.imageFile.empty() || request.imageFile.find_first_of("\"\n\r") != std::string::npos)
        return failure("image file name is empty or holds a quote or line break: " +
                       request.imageFile);
    if (!std::ifstream(request.imageFile))
        return failure("cannot open the image " + request.imageFile);
    if (request.stepLimit == 0 || request.stepLimit > kMaxSteps)
        return failure("the step limit must be 1 to " + std::to_string(kMaxSteps));
    for (const MemoryRange& range : request.reads)
        if (range.length == 0 || range.address + static_cast<uint64_t>(range.length) > 0x100000)
            return failure("read range outside the 1M address space: " + hex(range.address));

    static int counter = 0;
    std::string base =
        "/tmp/orvane-sim-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    std::string commandFile = base + ".cmd", outputFile = base + ".out";
    {
        std::ofstream commands(commandFile);
        commands << "set option analyzer false\n"
                 << "fill rom 0 0xffff " << hex(request.fill) << "\n"
                 << "file \"" << request.imageFile << "\"\n"
                 << "expression " << kMarkLoaded << "\n"
                 << "pc " << hex(request.entry) << "\n";
        if (request.stopAt) commands << "break " << hex(*request.stopAt) << "\n";
        commands << "step " << request.stepLimit << "\n"
                 << "expression " << kMarkStepped << "\n"
                 << "expression " << kMarkRegisters << "\n"
                 << "info registers\n";
        for (size_t i = 0; i < request.reads.size(); ++i) {
            const MemoryRange& range = request.reads[i];
            commands << "expression " << kMarkDumpBase + static_cast<long>(i) << "\n"
                     << "dump rom " << hex(range.address) << " "
                     << hex(range.address + range.length - 1) << " 16\n";
        }
        commands << "expression " << kMarkDumpBase + static_cast<long>(request.reads.size()) << "\n"
                 << "quit\n";
        if (!commands) return failure("cannot write the command file " + commandFile);
    }

    ChildRun child = runBounded(simulator, {"-t", cpuName(request.cpu), "-b"}, commandFile,
                                outputFile, request.timeoutSeconds);
    std::string output = readWhole(outputFile);
    ::unlink(commandFile.c_str());
    ::unlink(outputFile.c_str());
    if (!child.started) return failure("cannot start the simulator " + simulator);
    if (child.timedOut) {
        SimResult result = failure("the simulator ran longer than " +
                                   std::to_string(request.timeoutSeconds) + " s and was killed");
        result.end = SimEnd::TimedOut;
        return result;
    }

    std::vector<std::string> lines = splitLines(output);
    SimResult result;
    size_t loaded = findMark(lines, kMarkLoaded);
    size_t stepped = findMark(lines, kMarkStepped);
    size_t registers = findMark(lines, kMarkRegisters);
    size_t end = findMark(lines, kMarkDumpBase + static_cast<long>(request.reads.size()));
    if (loaded == std::string::npos || stepped == std::string::npos ||
        registers == std::string::npos || end == std::string::npos)
        return failure("unexpected simulator output (status " + std::to_string(child.status) +
                       "):\n" + output);
    static const std::regex wordsRead(R"((\d+) words read from )");
    std::smatch read;
    if (output.find("no loadable file found") != std::string::npos ||
        !std::regex_search(output, read, wordsRead) || read[1] == "0")
        return failure("the simulator could not load " + request.imageFile);

    size_t registersEnd = request.reads.empty() ? end : findMark(lines, kMarkDumpBase, registers);
    if (!parseRegisters(lines, registers + 1, registersEnd, result.registers))
        return failure("cannot read the registers from the simulator output:\n" + output);

    static const std::regex stopLine(R"(Stop at 0x[0-9a-fA-F]+: \(\d+\) (.*))");
    static const std::regex ticksLine(R"(Simulated (\d+) ticks)");
    std::string stopText;
    for (size_t i = loaded + 1; i < stepped; ++i) {
        std::smatch m;
        if (std::regex_search(lines[i], m, stopLine)) stopText = m[1];
        if (std::regex_search(lines[i], m, ticksLine)) result.ticks = std::stoull(m[1]);
    }
    result.message = stopText;
    if (stopText.find("Breakpoint") != std::string::npos && request.stopAt &&
        result.registers.pc == *request.stopAt)
        result.end = SimEnd::ReachedStop;
    else if (stopText.find("Halted") != std::string::npos)
        result.end = SimEnd::Halted;
    else if (stopText.find("Invalid instruction") != std::string::npos)
        result.end = SimEnd::InvalidInstruction;
    else
        result.end = SimEnd::StepLimit;

    for (size_t i = 0; i < request.reads.size(); ++i) {
        size_t from = findMark(lines, kMarkDumpBase + static_cast<long>(i), registers);
        size_t to = findMark(lines, kMarkDumpBase + static_cast<long>(i) + 1, registers);
        std::vector<uint8_t> bytes;
        if (from == std::string::npos || to == std::string::npos ||
            !parseDump(lines, from + 1, to, request.reads[i], bytes))
            return failure("cannot read memory at " + hex(request.reads[i].address) +
                           " from the simulator output");
        result.memory.push_back(std::move(bytes));
    }
    return result;
}

void prepare(RabbitCpu& cpu, const SimRequest& request) {
    cpu.model = request.cpu == SimCpu::Rabbit2000 ? RabbitCpu::Model::Rabbit2000
                                                  : RabbitCpu::Model::Rabbit3000A;
    cpu.reset(request.fill);
}

void prepare(board::Z180Cpu& cpu, const SimRequest& request) {
    cpu.model = request.cpu == SimCpu::Z80 ? board::Z180Cpu::Model::Z80
                                           : board::Z180Cpu::Model::Z180;
    cpu.reset(request.fill);
}

bool halted(const RabbitCpu&) { return false; }
bool halted(const board::Z180Cpu& cpu) { return cpu.halted; }

template <typename Cpu>
SimResult runOnOwnCpu(const SimRequest& request) {
    std::ifstream in(request.imageFile, std::ios::binary);
    if (!in) return failure("cannot open the image " + request.imageFile);
    std::ostringstream text;
    text << in.rdbuf();
    Cpu cpu;
    prepare(cpu, request);
    std::string error;
    size_t loaded = 0;
    bool outside = false;
    if (!readIntelHex(
            text.str(),
            [&](uint32_t address, uint8_t value) {
                if (address >= Cpu::kMemorySize)
                    outside = true;
                else
                    cpu.memory()[address] = value, ++loaded;
            },
            error) ||
        outside || loaded == 0)
        return failure("the simulator could not load " + request.imageFile + ": " +
                       (outside       ? "data beyond the 1M address space"
                        : loaded == 0 ? "no data"
                                      : error));
    for (const MemoryRange& range : request.reads)
        if (range.length == 0 ||
            range.address + static_cast<uint64_t>(range.length) > Cpu::kMemorySize)
            return failure("read range outside the 1M address space: " + hex(range.address));
    if (request.entry > 0xFFFF || (request.stopAt && *request.stopAt > 0xFFFF))
        return failure("the entry and the stop address are logical addresses below 0x10000");

    SimResult result;
    cpu.pc = static_cast<uint16_t>(request.entry);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeoutSeconds);
    result.end = SimEnd::StepLimit;
    while (result.steps < request.stepLimit) {
        if (request.stopAt && cpu.pc == *request.stopAt) {
            result.end = SimEnd::ReachedStop;
            break;
        }
        if (!cpu.step()) {
            result.end = SimEnd::InvalidInstruction;
            uint32_t at = cpu.physical(cpu.pc);
            char text[64];
            std::snprintf(text, sizeof text, "invalid instruction %02X %02X at 0x%04X",
                          cpu.memory()[at], cpu.memory()[(at + 1) % Cpu::kMemorySize],
                          cpu.pc);
            result.message = text;
            break;
        }
        ++result.steps;
        if (halted(cpu)) {
            result.end = SimEnd::Halted;
            break;
        }
        if ((result.steps & 0xFFFF) == 0 && std::chrono::steady_clock::now() >= deadline) {
            result.end = SimEnd::TimedOut;
            result.message = "the run took longer than " + std::to_string(request.timeoutSeconds) +
                             " s and was stopped";
            break;
        }
    }
    if (result.end == SimEnd::StepLimit && request.stopAt && cpu.pc == *request.stopAt)
        result.end = SimEnd::ReachedStop;
    result.registers.a = cpu.main.a;
    result.registers.f = cpu.main.f;
    result.registers.bc = cpu.bc();
    result.registers.de = cpu.de();
    result.registers.hl = cpu.hl();
    result.registers.ix = cpu.ix;
    result.registers.iy = cpu.iy;
    result.registers.sp = cpu.sp;
    result.registers.pc = cpu.pc;
    result.ticks = cpu.cycles;
    for (const MemoryRange& range : request.reads)
        result.memory.emplace_back(cpu.memory().begin() + range.address,
                                   cpu.memory().begin() + range.address + range.length);
    return result;
}

SimResult runOnOwn(const SimRequest& request) {
    if (request.cpu == SimCpu::Z180 || request.cpu == SimCpu::Z80)
        return runOnOwnCpu<board::Z180Cpu>(request);
    return runOnOwnCpu<RabbitCpu>(request);
}

}  // namespace

SimResult runOnSimulator(const SimRequest& request) {
    if (request.imageFile.empty()) return failure("no image file");
    return request.engine == SimEngine::Ucsim ? runOnUcsim(request) : runOnOwn(request);
}

bool readIntelHex(const std::string& text, const std::function<void(uint32_t, uint8_t)>& store,
                  std::string& error) {
    std::istringstream in(text);
    uint32_t base = 0;
    int number = 0;
    bool ended = false;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string where = "line " + std::to_string(number) + ": ";
        if (ended) {
            error = where + "data after the end record";
            return false;
        }
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) {
            error = where + "not an Intel HEX record";
            return false;
        }
        std::vector<uint8_t> bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            if (!std::isxdigit(static_cast<unsigned char>(line[i])) ||
                !std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                error = where + "not a hexadecimal digit";
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        }
        unsigned sum = 0;
        for (uint8_t b : bytes) sum += b;
        if (bytes.size() != bytes[0] + 5u || (sum & 0xFF) != 0) {
            error =
                where + (bytes.size() != bytes[0] + 5u ? "wrong record length" : "wrong checksum");
            return false;
        }
        uint16_t offset = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
        const uint8_t* data = bytes.data() + 4;
        switch (bytes[3]) {
        case 0:
            for (unsigned i = 0; i < bytes[0]; ++i) store(base + offset + i, data[i]);
            break;
        case 1: ended = true; break;
        case 2:
            if (bytes[0] != 2) {
                error = where + "an address record holds two bytes";
                return false;
            }
            base = static_cast<uint32_t>(data[0] << 8 | data[1]) << 4;
            break;
        case 4:
            if (bytes[0] != 2) {
                error = where + "an address record holds two bytes";
                return false;
            }
            base = static_cast<uint32_t>(data[0] << 8 | data[1]) << 16;
            break;
        case 3:
        case 5: break;  // start addresses
        default: error = where + "unknown record type"; return false;
        }
    }
    if (!ended) error = "no end record";
    return ended;
}

bool altdIsIgnored() {
    // ld hl,0 ; exx ; ld hl,0 ; altd ld hl,0x1234 ; exx ; ld (0x8000),hl ; jr $
    static const std::vector<uint8_t> probe = {0x21, 0x00, 0x00, 0xD9, 0x21, 0x00, 0x00, 0x76, 0x21,
                                               0x34, 0x12, 0xD9, 0x22, 0x00, 0x80, 0x18, 0xFE};
    std::string file = "/tmp/orvane-sim-probe-" + std::to_string(::getpid()) + ".hex";
    std::ofstream(file) << intelHex({{0, probe}});
    SimRequest request;
    request.imageFile = file;
    request.engine = SimEngine::Ucsim;
    request.stopAt = static_cast<uint32_t>(probe.size() - 2);
    request.stepLimit = 100;
    request.reads = {{0x8000, 2}};
    SimResult result = runOnSimulator(request);
    ::unlink(file.c_str());
    return result.end != SimEnd::ReachedStop || result.word(0) != 0x1234;
}

}  // namespace test_support
