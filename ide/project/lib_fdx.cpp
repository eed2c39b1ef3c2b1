#include "ide/project/lib_fdx.h"

#include "ide/project/fdx.h"
#include "ide/project/record_lines.h"

#include <istream>
#include <ostream>

namespace project {

void libFDX::Write(std::ostream& stream, bool) const {
    records::writeLine(stream, "@pomel options");
    records::writeLine(stream, pomelList ? "1" : "0");
    records::writeLine(stream, outFilePath);
    records::writeLine(stream, "@end");
}

void libFDX::Read(std::istream& stream) {
    records::LineReader in(stream, 254);
    pomelList = records::FlagLine(in.text()).at(0);
    outFilePath = in.text();
}

std::string libFDX::GetCommandLine(int modelIndex) const {
    std::string text = "-D ";
    if (pomelList) text += "-L ";
    // Inner quotes are doubled as in every other tool text, so that such a name reaches the
    // librarian whole.
    if (modelIndex == -1) text += quoteArgument(outFilePath) + " ";
    return text;
}

}  // namespace project
