/*
 * Runs short assembly cases on a Rabbit simulator and hands back the registers and memory they
 * leave. Adding a case only builds its text; the run then splits the cases into batches, and each
 * batch becomes one program that is assembled, linked and simulated. The generated code stores the
 * registers of each case in a fixed record, which is decoded afterwards, so the store offsets and
 * the decoding must change together. The free functions supply operand text and boundary values
 * for building cases.
 */
#include "tests/compiler/runtime/runtime_driver.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/tool_host.h"

namespace runtime_test {

namespace {

constexpr uint32_t kResults = 0x8000;
// Bytes 0 to 13 hold DE, BC, HL, F, A, IX, IY and SP in that order. A full batch takes 400 * 16 =
// 6400 bytes, 8000h to 98FFh.
constexpr uint32_t kRecord = 16;
constexpr uint32_t kStop = 0x7F00;
constexpr size_t kBatch = 400;  // cases per program: code below kStop, records below kScratch

std::string bin(const std::string& name) { return std::string(ORVANE_BIN_DIR) + "/" + name; }
std::string library() { return bin("Lib/PelcorRabbit.lib"); }

}  // namespace

// Keeps the low 16 bits only, so callers can pass a whole long for its low word. The leading 0
// makes the number start with a digit: B300h would read as a name, 0B300h does not.
std::string hex16(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0%04Xh", static_cast<unsigned>(v & 0xFFFF));
    return b;
}

// The high word goes first, so the long lies in memory low byte first: 44332211h pushes 4433h,
// then 2211h. HL is overwritten, so a setup loads HL after this.
std::string pushLong(uint32_t v) {
    return "\tld\thl," + hex16(v >> 16) + "\n\tpush\thl\n\tld\thl," + hex16(v) + "\n\tpush\thl\n";
}

std::string loadBCDE(uint32_t v) {
    return "\tld\tde," + hex16(v) + "\n\tld\tbc," + hex16(v >> 16) + "\n";
}

// Names the first missing tool; an empty result means that all are present.
std::string missingForRuntimeTests() {
    for (const char* tool : {"DunmarkRabbit", "Brantel", "Lib/PelcorRabbit.lib"})
        if (!std::filesystem::exists(bin(tool)))
            return std::string("the run-time tests need ") + tool + " in the program folder " +
                   ORVANE_BIN_DIR;
    return "";
}

// The cases of a batch run one after another in one program, so memory written by one is visible
// to the next. With an empty routine the setup is the whole case.
void Driver::add(const std::string& setup, const std::string& routine) {
    // The slot restarts with each batch: case 401 gets 401 % 400 = 1, the record at 8010h.
    std::string r = std::to_string(kResults + kRecord * (cases_.size() % kBatch));
    std::string text = "\tld\tsp," + hex16(kStackTop) + "\n\tld\tix," + hex16(kIX) + "\n\tld\tiy," +
                       hex16(kIY) + "\n" + setup +
                       (routine.empty() ? "" : "\tcall\t__" + routine + "##\n");
    // HL is stored first because it then carries AF and SP. The loads leave the flags alone, so AF
    // is still the routine's when pushed, and the pop restores SP before it is measured.
    text += "\tld\t(" + r + "+4),hl\n\tld\t(" + r + "+0),de\n\tld\t(" + r + "+2),bc\n\tld\t(" + r +
            "+8),ix\n\tld\t(" + r + "+10),iy\n\tpush\taf\n\tpop\thl\n\tld\t(" + r +
            "+6),hl\n\tld\thl,0\n\tadd\thl,sp\n\tld\t(" + r + "+12),hl\n";
    cases_.push_back(text);
}

bool Driver::run(std::string& failure) {
    after_.clear();
    memory_.clear();
    // Without cases one pass still runs, so requested memory can be read; 801 cases give batches
    // of 400, 400 and 1.
    for (size_t first = 0, batch = 0; first < cases_.size() || first == 0;
         first += kBatch, ++batch) {
        if (!runBatch(first, std::min(kBatch, cases_.size() - first), batch, failure)) return false;
        if (cases_.empty()) break;
    }
    return true;
}

bool Driver::runBatch(size_t first, size_t count, size_t batch, std::string& failure) {
    // Needs a running test, as there is no current test info outside one. Replacing characters
    // such as the / of parameterised names keeps the files in the current folder.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    name += "_" + std::to_string(batch);
    std::ostringstream s;
    s << "\tcseg\n";
    for (size_t i = first; i < first + count; ++i) s << cases_[i];
    // The jump keeps execution from running on into the extra text.
    s << "\tjp\t" << hex16(kStop) << "\n"
      << extra_ << "\taseg\n\torg\t" << hex16(kStop) << "\nstop:\tjr\tstop\n\tend\n";
    std::ofstream(name + ".asm") << s.str();
    std::string folder = std::filesystem::current_path().string();
    auto as = test_support::runProgramCaptured(bin("DunmarkRabbit"), {name + ".asm"}, folder);
    if (as.status != 0 || !std::filesystem::exists(name + ".obj")) {
        failure = "assembling the driver failed:\n" + as.out + as.err;
        return false;
    }
    auto ln = test_support::runProgramCaptured(
        bin("Brantel"), {"-fhi16", "-mn+", "-o" + name, name + ".obj", library(), "(CODE,START=0)"},
        folder);
    if (ln.status != 0 || !std::filesystem::exists(name + ".hex")) {
        failure = "linking the driver failed:\n" + ln.out + ln.err;
        return false;
    }
    test_support::SimRequest request;
    request.imageFile = name + ".hex";
    request.stopAt = kStop;
    request.stepLimit = 20'000'000;
    // The records must be the first read, since the decoding below takes its offsets from there.
    // The length is at least one record, even without cases.
    request.reads = {{kResults, static_cast<uint32_t>(kRecord * std::max<size_t>(count, 1))}};
    for (const auto& r : reads_) request.reads.push_back(r);
    test_support::SimResult result = test_support::runOnSimulator(request);
    // One case that goes astray fails the whole batch, and none of its records are decoded.
    if (result.end != test_support::SimEnd::ReachedStop) {
        failure = std::string("the driver did not reach its end: ") +
                  test_support::simEndName(result.end) + " at " +
                  std::to_string(result.registers.pc) + ": " + result.message;
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        size_t o = i * kRecord;
        After a;
        a.de = result.word(o);
        a.bc = result.word(o + 2);
        a.hl = result.word(o + 4);
        // AF was stored through HL, low byte first, so F comes before A.
        a.f = result.byte(o + 6);
        a.a = result.byte(o + 7);
        a.ix = result.word(o + 8);
        a.iy = result.word(o + 10);
        a.sp = result.word(o + 12);
        after_.push_back(a);
    }
    // Drops the records, so index 0 is the first range the test asked for.
    memory_.assign(result.memory.begin() + 1, result.memory.end());  // of the last batch
    return true;
}

// Includes both sides of the byte, word and sign boundaries, such as FFFFh and 10000h, where a
// carry between words would show.
const std::vector<uint32_t>& longEdges() {
    static const std::vector<uint32_t> v = {
        0,          1,          2,          3,          7,          0x7F,
        0x80,       0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,
        0x10000,    0x12345678, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF,
        0xFFFFFFFE, 0xFFFF0000, 0x00FF00FF, 0xDEADBEEF, 0x0000FFFE, 0xFFFE0001};
    return v;
}

const std::vector<uint16_t>& wordEdges() {
    static const std::vector<uint16_t> v = {0,      1,      2,      3,      7,      0x7F,
                                            0x80,   0xFF,   0x100,  0x1234, 0x7FFE, 0x7FFF,
                                            0x8000, 0x8001, 0xFFFE, 0xFFFF, 0xFF00, 0xA5A5};
    return v;
}

const std::vector<uint8_t>& byteEdges() {
    static const std::vector<uint8_t> v = {0,    1,    2,    3,    5,    7,    0x10,
                                           0x7E, 0x7F, 0x80, 0x81, 0xC0, 0xFE, 0xFF};
    return v;
}

}  // namespace runtime_test
