// Object files through the object reader and the linker that places and fixes them up.
#include "fuzz/fuzz_common.h"
#include "objfile/object_file.h"
#include "toolkit/tool_entry.h"

extern "C" int32_t brantelx(char* commandLine, ToolProgressCallback progress,
                            ToolMessageCallback message);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeInput("in.obj", data, size);
    objfile::ObjectFile file;
    objfile::ReadError error;
    // The bytes written back are dropped; what counts is that the writer copes with whatever the
    // reader accepts.
    if (objfile::loadObjectFile("in.obj", file, error)) {
        std::vector<std::uint8_t> again;
        std::string why;
        objfile::serialize(file, again, &why);
    }
    // The linker runs even when the reader refused the file, so its own handling of bad input is
    // exercised too.
    std::string commandLine = "-fhb -md+ -oout in.obj";
    brantelx(commandLine.data(), fuzz::noProgress, fuzz::countMessage);
    fuzz::cleanFolder();
    return 0;
}
