#pragma once

// The line format the option records of a project file share: lines end in CR LF, are cut at a
// record's own limit when read, and a list is its count followed by one line an element.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace project::records {

// The next line without its line end, cut to `limit` characters; empty at the end of the file.
std::string readLine(std::istream& stream, std::size_t limit);
void writeLine(std::ostream& stream, const std::string& text);
void writeList(std::ostream& stream, const std::vector<std::string>& list);
// Replaces `list` by the list that follows; a count larger than the file stops at its end.
void readList(std::istream& stream, std::vector<std::string>& list, std::size_t limit);

}  // namespace project::records
