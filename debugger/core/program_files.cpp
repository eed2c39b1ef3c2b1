#include "debugger/core/program_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/progress.h"
#include "debugger/core/value.h"
#include "platform/base/file_system.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/types.h"

namespace {

constexpr const char* kLoad = "Load";
constexpr const char* kProfile = "WIN.INI";
constexpr unsigned kHexWriteOut = 4096 - 256;
constexpr unsigned kBinarySavePiece = 16384;
constexpr unsigned kHexReadPiece = 1024;
constexpr unsigned kHexLineBytes = 32;
constexpr unsigned kDisassemblyBuffer = 1036;

TextPrompt& prompt() {
    static TextPrompt p;
    return p;
}

TargetInterface* targetOf(DebugInfo* info) {
    Debugger* d = info && info->debugger ? info->debugger : Debugger::GetDebugger();
    return d ? d->interface : nullptr;
}

WWindow* mainWindowOf(DebugInfo* info) {
    Debugger* d = info && info->debugger ? info->debugger : Debugger::GetDebugger();
    return d ? d->mainWindow : nullptr;
}

long fileLength(FILE* f) {
    long here = std::ftell(f);
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long length = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return length < 0 ? 0 : length;
}

// The progress window of an image operation, kept in the model while it runs.
std::unique_ptr<Progress> startProgress(DebugInfo* info, const std::string& title, long total) {
    auto p = std::make_unique<Progress>();
    p->Create(mainWindowOf(info), nullptr);
    p->Start(title, static_cast<int>(std::min<long>(total, 0x7FFFFFFF)), false);
    if (info) info->progress = p.get();
    return p;
}

// The target's physical memory holds the bytes; else message 570 with the first address that
// it cannot hold.
bool withinTarget(unsigned address, size_t count) {
    uint64_t top = targetAddressFormat.physicalMask;
    uint64_t last = uint64_t{address} + (count ? count - 1 : 0);
    if (address <= top && last <= top) return true;
    displayError(570, static_cast<unsigned long>(address > top ? address : top + 1));
    return false;
}

// After a block went to the target: whether the load goes on. A lost link ends it (its message
// has been told); bytes the target does not hold (a write that failed on a working link, or a
// first byte that reads back otherwise) are asked about with message 591 while checking is on.
bool blockTaken(TargetInterface& target, bool failed, unsigned address, uint8_t first,
                bool& checking) {
    if (failed && !target.LinkUp()) return false;
    if (!checking || (!failed && target.ReadByte(address) == first)) return true;
    if (displayError(591, static_cast<unsigned long>(address)) != IDYES) return false;
    checking = false;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are not read: the loader takes what the linker writes
}

// Two hex digits at text[at]; -1 when they are not there.
int hexByte(const char* text, size_t length, size_t at) {
    if (at + 2 > length) return -1;
    int high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void putHexByte(std::string& out, unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[value >> 4 & 15];
    out += digits[value & 15];
}

std::string nameOnly(const std::string& path) {
    size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool closeKept(FILE* f, const char* name) {
    if (std::fclose(f) != 0) {
        displayError(521, name);
        platform::removeFile(name);
        return false;
    }
    return true;
}

void closeAndDelete(FILE* f, const char* name) {
    std::fclose(f);
    platform::removeFile(name);
}

// Asks for "start, size"; false when cancelled or an item is missing or wrong.
bool askRange(DebugInfo* info, const std::string& title, const std::string& question,
              unsigned long& start, unsigned long& size) {
    if (!prompt()) return false;
    auto answer = prompt()(title, question, "", "MRUsave");
    if (!answer) return false;
    const char* text = answer->c_str();
    return evaluateItem(info, text, start) && evaluateItem(info, text, size);
}

}  // namespace

void setTextPrompt(TextPrompt p) { prompt() = std::move(p); }

bool evaluateItem(DebugInfo* info, const char*& text, unsigned long& result) {
    while (*text == ' ' || *text == '\t' || *text == ',') ++text;
    const char* start = text;
    while (*text && *text != ',') ++text;
    std::string item(start, static_cast<size_t>(text - start));
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    if (item.empty()) return false;
    if (std::isdigit(static_cast<unsigned char>(item[0]))) {
        std::string digits = item;
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.erase(0, 2);
        } else if (digits.back() == 'h' || digits.back() == 'H') {
            base = 16;
            digits.pop_back();
        } else if (digits.find_first_of("abcdefABCDEF") != std::string::npos) {
            base = 16;
        } else if (digits.size() > 1 && digits[0] == '0') {
            base = 8;
        }
        if (digits.empty()) return false;
        unsigned long value = 0;
        for (char c : digits) {
            int v = std::isdigit(static_cast<unsigned char>(c))
                        ? c - '0'
                        : (std::isxdigit(static_cast<unsigned char>(c))
                               ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                               : 99);
            if (v >= base) return false;
            value = (value * static_cast<unsigned long>(base) + static_cast<unsigned long>(v)) &
                    0xFFFFFFFFul;
        }
        result = value;
        return true;
    }
    if (!info) return false;
    value v;
    if (!info->globals.Find(item.c_str(), v) && !info->globals.Find(("_" + item).c_str(), v))
        return false;
    result = v.v;
    return true;
}

void saveLoadSettings(DebugInfo* info, int kind, const char* file, unsigned address,
                      unsigned length) {
    Debugger* d = info && info->debugger ? info->debugger : Debugger::GetDebugger();
    if (!d) return;
    d->profile.SetString(kLoad, "LoadPrev", file ? file : "", kProfile);
    d->profile.SetInt(kLoad, "LoadType", kind, kProfile);
    if (address == 0xFFFFFFFFu) return;
    d->profile.SetInt(kLoad, "LoadAddr", static_cast<int>(address), kProfile);
    d->profile.SetInt(kLoad, "LoadLen", static_cast<int>(length), kProfile);
}

// ---- loading images -----------------------------------------------------------------------

void loadImageFile(DebugInfo* info, int kind, const char* file) {
    bool hex = kind == kImageLoadHex;
    std::string name;
    unsigned long address = 0;
    if (!file) {
        auto chosen = WCommonDialogs::OpenFile(
            nullptr, hex ? "Load HEX file" : "Load binary file",
            "HEX files (*.hex *.HEX);;Binary files (*.bin *.BIN)", hex ? "*.HEX" : "*.BIN");
        if (!chosen) return;
        name = findByRealName(*chosen);
        if (!platform::isRegularFile(name)) {
            displayError(510, name.c_str());
            return;
        }
        if (!prompt()) return;
        auto answer =
            prompt()("Input", hex ? "HEX load offset" : "Binary load address", "0", "MRUload");
        if (!answer) return;
        const char* text = answer->c_str();
        if (!evaluateItem(info, text, address)) return;
    } else {
        // Names stay as written; the default load address is 0.
        name = findByRealName(file);
    }
    saveLoadSettings(info, kind, name.c_str(), static_cast<unsigned>(address), 0);
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        displayError(510, name.c_str());
        return;
    }
    unsigned char buffer[4096];
    if (hex)
        loadHexFile(info, static_cast<unsigned>(address), buffer, sizeof buffer, f, name.c_str());
    else
        loadBinaryFile(info, static_cast<unsigned>(address), buffer, sizeof buffer, f,
                       name.c_str());
    std::fclose(f);
}

bool loadBinaryFile(DebugInfo* info, unsigned address, unsigned char* buffer, unsigned size,
                    FILE* file, const char* name) {
    TargetInterface* target = targetOf(info);
    if (!target || !buffer || size == 0) return false;
    auto progress = startProgress(info, std::string("Loading: ") + name, fileLength(file));
    bool checking = true;
    for (;;) {
        size_t n = std::fread(buffer, 1, size, file);
        if (n == 0) break;
        if (!withinTarget(address, n)) return false;
        bool failed = target->WriteBlock(address, buffer, static_cast<uint32_t>(n));
        if (!blockTaken(*target, failed, address, buffer[0], checking)) return false;
        address += static_cast<unsigned>(n);
        progress->Update(static_cast<int>(std::ftell(file)), 0);
        if (progress->Cancelled()) return false;
        if (n < size) break;
    }
    return true;
}

bool loadHexFile(DebugInfo* info, unsigned offset, unsigned char* buffer, unsigned size, FILE* file,
                 const char* name) {
    TargetInterface* target = targetOf(info);
    if (!target || !buffer || size < 256) return false;
    auto progress = startProgress(info, std::string("Loading: ") + name, fileLength(file));
    // The record addresses are offsets from a base that segment (02) and linear (04) address
    // records set; the continuation is the full address the next record must have to extend the
    // block.
    unsigned buffered = 0, blockStart = 0, continuation = 0, base = 0;
    bool newBlock = true, checking = true;
    // The bytes gathered so far go to the target as one block.
    auto writeOut = [&]() {
        if (buffered) {
            bool failed = target->WriteBlock(blockStart, buffer, buffered);
            if (!blockTaken(*target, failed, blockStart, buffer[0], checking)) {
                buffered = 0;
                return false;
            }
        }
        buffered = 0;
        newBlock = true;
        return true;
    };
    char line[256];
    for (;;) {
        if (!std::fgets(line, 255, file)) return writeOut();  // no end record: keep what came
        size_t length = std::strlen(line);
        bool complete = length > 0 && line[length - 1] == '\n';
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
        if (!complete && !std::feof(file)) {  // longer than a line may be
            displayError(569);
            return false;
        }
        if (length == 0 && std::feof(file)) return writeOut();
        if (line[0] != ':') {
            displayError(569);
            return false;
        }
        int count = hexByte(line, length, 1), high = hexByte(line, length, 3),
            low = hexByte(line, length, 5), type = hexByte(line, length, 7);
        if (count < 0 || high < 0 || low < 0 || type < 0 ||
            length != 11 + 2 * static_cast<size_t>(count)) {
            displayError(569);
            return false;
        }
        unsigned sum = static_cast<unsigned>(count + high + low + type);
        unsigned char data[255];
        for (int i = 0; i < count; ++i) {
            int b = hexByte(line, length, 9 + 2 * static_cast<size_t>(i));
            if (b < 0) {
                displayError(569);
                return false;
            }
            data[i] = static_cast<unsigned char>(b);
            sum += static_cast<unsigned>(b);
        }
        int check = hexByte(line, length, 9 + 2 * static_cast<size_t>(count));
        if (check < 0 || ((sum + static_cast<unsigned>(check)) & 0xFF) != 0) {
            displayError(569);
            return false;
        }
        unsigned address = offset + base + static_cast<unsigned>(high << 8 | low);
        if (type != 0 || address != continuation || buffered >= kHexWriteOut ||
            buffered + static_cast<unsigned>(count) > size) {
            if (!writeOut()) return false;
        }
        if (type == 0) {
            if (!withinTarget(address, static_cast<size_t>(count))) return false;
            if (newBlock) {
                blockStart = address;
                newBlock = false;
            }
            continuation = address + static_cast<unsigned>(count);
            std::memcpy(buffer + buffered, data, static_cast<size_t>(count));
            buffered += static_cast<unsigned>(count);
        } else if ((type == 2 || type == 4) && count >= 2) {
            unsigned value = static_cast<unsigned>(data[0]) * 256 + data[1];
            base = type == 2 ? value * 16 : value << 16;
        }
        progress->Update(static_cast<int>(std::ftell(file)), 0);
        if (progress->Cancelled()) return false;
        if (type == 1) return true;
    }
}

// ---- saving images ------------------------------------------------------------------------

void saveImageFile(DebugInfo* info, int kind, const char* file) {
    bool hex = kind == kImageSaveHex;
    std::string name;
    unsigned long start = 0, size = 0;
    if (!file) {
        auto chosen = WCommonDialogs::SaveFile(nullptr, hex ? "Save HEX file" : "Save binary file",
                                               hex ? "HEX files (*.hex)" : "Binary files (*.bin)",
                                               hex ? "*.HEX" : "*.BIN");
        if (!chosen) return;
        name = *chosen;
    } else {
        name = file;
    }
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) {
        displayError(511, name.c_str());
        return;
    }
    if (!file &&
        !askRange(info, "Save binary file", "Enter starting address, size to write", start, size)) {
        std::fclose(f);
        return;
    }
    if (size == 0) {
        std::fclose(f);
        return;
    }
    saveLoadSettings(info, kind, name.c_str(), static_cast<unsigned>(start),
                     static_cast<unsigned>(size));
    if (hex)
        saveHexFile(info, static_cast<unsigned>(start), static_cast<unsigned>(size), f,
                    name.c_str());
    else
        saveBinaryFile(info, static_cast<unsigned>(start), static_cast<unsigned>(size), f,
                       name.c_str());
}

bool saveBinaryFile(DebugInfo* info, unsigned start, unsigned length, FILE* file,
                    const char* name) {
    TargetInterface* target = targetOf(info);
    if (!target) {
        closeAndDelete(file, name);
        return false;
    }
    auto progress = startProgress(info, std::string("Saving: ") + nameOnly(name), length);
    std::vector<uint8_t> piece(kBinarySavePiece);
    unsigned done = 0;
    while (done < length && !std::ferror(file)) {
        unsigned n = std::min(length - done, kBinarySavePiece);
        if (target->ReadBlock(start + done, piece.data(), n)) {
            closeAndDelete(file, name);
            return false;
        }
        if (std::fwrite(piece.data(), 1, n, file) != n) {
            std::fclose(file);
            displayError(521, name);
            platform::removeFile(name);
            return false;
        }
        done += n;
        progress->Update(static_cast<int>(done), 0);
        if (progress->Cancelled()) {
            closeAndDelete(file, name);
            return false;
        }
    }
    return closeKept(file, name);
}

bool saveHexFile(DebugInfo* info, unsigned start, unsigned length, FILE* file, const char* name) {
    TargetInterface* target = targetOf(info);
    if (!target) {
        closeAndDelete(file, name);
        return false;
    }
    auto progress = startProgress(info, std::string("Saving: ") + nameOnly(name), length);
    auto record = [&](unsigned count, unsigned address, unsigned type, const uint8_t* data) {
        std::string text = ":";
        unsigned sum = count + (address >> 8 & 0xFF) + (address & 0xFF) + type;
        putHexByte(text, count);
        putHexByte(text, address >> 8);
        putHexByte(text, address);
        putHexByte(text, type);
        for (unsigned i = 0; i < count; ++i) {
            putHexByte(text, data[i]);
            sum += data[i];
        }
        putHexByte(text, (0x100 - (sum & 0xFF)) & 0xFF);
        text += "\r\n";
        std::fwrite(text.data(), 1, text.size(), file);
    };
    // A range from 64 KB on, and every later 64 KB region it reaches, starts with its segment.
    auto segmentRecord = [&](unsigned address) {
        unsigned segment = (address / 0x10000) * 0x1000;
        uint8_t data[2] = {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)};
        record(2, 0, 2, data);
    };
    if (start >= 0x10000) segmentRecord(start);
    std::vector<uint8_t> piece(kHexReadPiece);
    unsigned done = 0;
    while (done < length) {
        unsigned n = std::min(length - done, kHexReadPiece);
        if (target->ReadBlock(start + done, piece.data(), n)) break;  // the file stays
        for (unsigned at = 0; at < n;) {
            unsigned address = start + done + at;
            unsigned count = std::min(n - at, kHexLineBytes);
            unsigned toRegionEnd = 0x10000 - (address & 0xFFFF);
            count = std::min(count, toRegionEnd);
            if ((address & 0xFFFF) == 0 && address != start) segmentRecord(address);
            record(count, address & 0xFFFF, 0, piece.data() + at);
            at += count;
        }
        done += n;
        progress->Update(static_cast<int>(done), 0);
        if (progress->Cancelled()) {
            closeAndDelete(file, name);
            return false;
        }
    }
    record(0, 0, 1, nullptr);
    return closeKept(file, name);
}

// ---- disassembly --------------------------------------------------------------------------

void saveDisassembly(DebugInfo* info) {
    auto chosen = WCommonDialogs::SaveFile(nullptr, "Save disassembly", "All files (*)", "*.dsm");
    if (!chosen) return;
    FILE* f = std::fopen(chosen->c_str(), "w");
    if (!f) {
        displayError(511, chosen->c_str());
        return;
    }
    unsigned long address = 0, length = 0;
    if (!askRange(info, "Write assembly", "Enter address, length", address, length)) {
        std::fclose(f);
        return;
    }
    saveDisassemblyRange(info, static_cast<unsigned>(address), static_cast<int>(length), f,
                         chosen->c_str());
}

bool saveDisassemblyRange(DebugInfo* info, unsigned address, int length, FILE* file,
                          const char* name) {
    TargetInterface* target = targetOf(info);
    if (!target) {
        closeAndDelete(file, name);
        return false;
    }
    const unsigned window =
        static_cast<unsigned>(std::max(targetAddressFormat.instructionWindow, 1));
    auto progress = startProgress(info, std::string("Saving: ") + nameOnly(name), length);
    uint8_t buffer[kDisassemblyBuffer + 16] = {};
    int remaining = length, done = 0;
    char text[256];
    while (remaining > 0 && !std::ferror(file)) {
        unsigned piece =
            std::min<unsigned>(static_cast<unsigned>(remaining), kDisassemblyBuffer - window);
        // The bytes after the piece too: an instruction that starts in its last bytes is decoded
        // whole.
        std::memset(buffer, 0, sizeof buffer);
        if (target->ReadBlock(address, buffer, piece + window) &&
            target->ReadBlock(address, buffer, piece)) {
            closeAndDelete(file, name);
            return false;
        }
        for (unsigned at = 0; at < piece && remaining > 0 && !std::ferror(file);) {
            text[0] = 0;
            int n = target->Disassemble(buffer + at, text, sizeof text, address, nullptr);
            if (n <= 0) n = 1;
            std::fputs(text, file);
            std::fputc('\n', file);
            address += static_cast<unsigned>(n);
            at += static_cast<unsigned>(n);
            remaining -= n;
            done += n;
            progress->Update(done, 0);
        }
        if (progress->Cancelled()) {
            closeAndDelete(file, name);
            return false;
        }
    }
    return closeKept(file, name);
}
