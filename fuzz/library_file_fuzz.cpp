// Library files through the librarian (as an input it copies and lists) and the linker (as a
// library it searches for a program's externals).
#include "fuzz/fuzz_common.h"
#include "toolkit/tool_entry.h"

#include <fstream>
#include <iterator>

extern "C" int32_t brantelx(char* commandLine, ToolProgressCallback progress,
                            ToolMessageCallback message);
extern "C" int32_t pomel(char* commandLine, ToolProgressCallback progress,
                         ToolMessageCallback message);

namespace {

// A program whose externals the library must satisfy: the seed object of the fixtures.
std::string mainObject() {
    std::ifstream in(FUZZ_MAIN_OBJECT, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string program = mainObject();
    fuzz::writeInput("main.obj", reinterpret_cast<const std::uint8_t*>(program.data()),
                     program.size());
    fuzz::writeInput("in.lib", data, size);
    std::string archive = "out.lib +in.lib -L";
    pomel(archive.data(), fuzz::noProgress, fuzz::countMessage);
    std::string link = "-fh -md -oprog main.obj in.lib";
    brantelx(link.data(), fuzz::noProgress, fuzz::countMessage);
    fuzz::cleanFolder();
    return 0;
}
