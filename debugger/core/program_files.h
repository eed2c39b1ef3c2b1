#pragma once
// Moving programs between files and the target: Intel HEX and binary images loaded into and
// saved from target memory, and target code saved as a disassembly listing. Each shows a
// progress window and may be cancelled.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

class DebugInfo;

// The kinds of the image dialogs, as [Load] "LoadType" stores them after the loads 1-5.
enum : int { kImageLoadHex = 6, kImageLoadBinary = 7, kImageSaveHex = 8, kImageSaveBinary = 9 };

// The file itself when it exists, else a file of the folder whose name differs only in case
// (the linker's outputs are found by their real names), else the path unchanged.
std::string findByRealName(const std::string& path);

// Asks for a text (the input box: title, prompt, initial text, MRU key); nothing for Cancel.
using TextPrompt = std::function<std::optional<std::string>(
    const std::string& title, const std::string& prompt, const std::string& initial,
    const std::string& mruKey)>;
// The prompt the image and disassembly dialogs use; without one they are cancelled.
void setTextPrompt(TextPrompt prompt);

// Reads the next comma-separated item of a typed answer: a number as the debugger reads numbers
// (decimal, octal with a leading 0, hexadecimal with "0x", a trailing "h" or the letters a-f) or
// a global symbol of the loaded program. False when the item is missing or names nothing.
bool evaluateItem(DebugInfo* info, const char*& text, unsigned long& result);

void saveLoadSettings(DebugInfo* info, int kind, const char* file, unsigned address,
                      unsigned length);

// kind 6 HEX or 7 binary; without a file the dialogs ask for it and for the address.
void loadImageFile(DebugInfo* info, int kind, const char* file);
// False when the load stopped early (cancelled, refused read-back, bad HEX line).
bool loadBinaryFile(DebugInfo* info, unsigned address, unsigned char* buffer, unsigned size,
                    FILE* file, const char* name);
bool loadHexFile(DebugInfo* info, unsigned offset, unsigned char* buffer, unsigned size, FILE* file,
                 const char* name);

// kind 8 HEX or 9 binary; without a file the dialogs ask for it and for the range.
void saveImageFile(DebugInfo* info, int kind, const char* file);
// True when the file was written and kept. Files that are not kept are deleted.
bool saveBinaryFile(DebugInfo* info, unsigned start, unsigned length, FILE* file, const char* name);
bool saveHexFile(DebugInfo* info, unsigned start, unsigned length, FILE* file, const char* name);

// The disassembly listing of a range; the dialog asks for the file and the range.
void saveDisassembly(DebugInfo* info);
bool saveDisassemblyRange(DebugInfo* info, unsigned address, int length, FILE* file,
                          const char* name);
