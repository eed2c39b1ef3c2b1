#pragma once
// What the fuzz targets share: a private working folder, the input written as a file there, and
// message callbacks that only count. Each target feeds one reader the bytes libFuzzer makes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Moves the process into a fresh folder of its own (once) and writes the bytes to `name` there.
void writeInput(const std::string& name, const std::uint8_t* data, std::size_t size);
// Removes every file the last run left in the working folder.
void cleanFolder();

// Message callback for the tools' host entries: counts, and checks that every text is sane.
int countMessage(int severity, int number, const char* file, int line, const char* text, int tool);
// Progress callback of the linker and librarian: never stops them.
int noProgress(int code, const char* text);

}  // namespace fuzz
