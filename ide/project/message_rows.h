#pragma once
// What the message window shows of a kept tool message, and the help topic of a message.
#include <string>

namespace project {

class ModelList;
struct msgData;

// The cells of one row: the file's name and extension, the model's name (none for -1), the line
// and the number (empty when 0), the text; and the row's image, the message kind.
struct MessageRow {
    std::string source;
    std::string model;
    std::string line;
    std::string number;
    std::string text;
    int image = 0;
};
MessageRow messageRowOf(const msgData& message, const ModelList* models);

// The help context of the focused message (none: 0): its number + 50000 when it has one, plus
// 5000 for the linker's messages (file "BRANTEL").
int messageHelpContext(const msgData* focused);

}  // namespace project
