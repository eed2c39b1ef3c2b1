#pragma once
// What a make needs rebuilt: objects checked against their sources and the dependency records
// the assembler writes into them, with a program-wide cache of file stamps so that a header
// shared by many sources is looked at once per check; and the oldest linker output.
#include <cstdint>
#include <string>
#include <vector>

namespace project {

class linkFDX;

struct checkList {
    std::string path;
    std::uint32_t stamp = 0;  // DOS stamp when last looked at; 0 none yet
};

// Every cached stamp to 0, paths kept: the next comparisons look at the disk again.
void resetFileStamps();
// True when the file's current DOS stamp equals 'stamp'; a file that cannot be stamped gives
// false and no cache entry.
bool stampMatches(const std::string& path, std::uint32_t stamp);
// True when the object must be rebuilt: it is missing or unreadable, made from another state of
// the source, written in a format without dependency records, or one of the files it names
// changed or is gone.
bool checkObjectDependencies(const std::string& sourcePath, const std::string& objectPath);
// The oldest existing output that the linker options ask for, at basePath (the selected model's
// output) or, when that is empty, at the record's own output; a missing output sets relink.
std::string findLinkOutputs(linkFDX& link, const std::string& basePath);
// True when 'path' (looked up along searchFolders) was written after 'otherPath', or when either
// cannot be found.
bool isNewer(const std::string& path, const std::string& otherPath,
             const std::vector<std::string>& searchFolders);

// The path itself when it exists, else the first of each folder with the path's name (a name
// without extension also with ".obj", then ".lib"); the path unchanged when none exists.
std::string findAlongFolders(const std::string& path, const std::vector<std::string>& folders);

// How often the cache had to stamp a file on disk since the program started.
std::uint64_t fileStampReads();
const std::vector<checkList>& fileStampCache();

}  // namespace project
