/*
 * Stores texts and lists as CR LF lines and reads them back, with each list call built on the
 * single-line call of its direction.
 */
#include "ide/project/record_lines.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <utility>

namespace project::records {

std::string readLine(std::istream& stream, std::size_t limit) {
    std::string line;
    if (!std::getline(stream, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limit) line.resize(limit);
    return line;
}

void writeLine(std::ostream& stream, const std::string& text) { stream << text << "\r\n"; }

void writeList(std::ostream& stream, const std::vector<std::string>& list) {
    writeLine(stream, std::to_string(list.size()));
    for (const auto& element : list) writeLine(stream, element);
}

void readList(std::istream& stream, std::vector<std::string>& list, std::size_t limit) {
    // Text that is no number gives 0, and a negative count fails the loop test at once; either way
    // the list ends up empty.
    long count = std::strtol(readLine(stream, limit).c_str(), nullptr, 10);
    list.clear();
    for (long i = 0; i < count; ++i) {
        std::string element = readLine(stream, limit);
        // A last element without a line end is kept, because reaching the end after reading
        // characters does not fail the stream.
        if (!stream) break;  // a count larger than the file
        list.push_back(std::move(element));
    }
}

}  // namespace project::records
