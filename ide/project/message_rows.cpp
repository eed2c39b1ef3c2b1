/*
 * Turns a stored tool message into the display strings of one row and into a help topic number.
 */
#include "ide/project/message_rows.h"

#include "ide/project/model_fdx.h"
#include "ide/project/tool_messages.h"

#include <filesystem>

namespace project {

MessageRow messageRowOf(const msgData& message, const ModelList* models) {
    MessageRow row;
    row.source = std::filesystem::path(message.file).filename().string();
    // The range test keeps a model index beyond the current list as an empty cell.
    if (message.model >= 0 && models != nullptr && message.model < models->size())
        row.model = (*models)[message.model].name;
    if (message.line != 0) row.line = std::to_string(message.line);
    if (message.number != 0) row.number = std::to_string(message.number);
    row.text = message.text;
    // Severities above 3 share image 2.
    row.image = message.severity <= 3 ? static_cast<int>(message.severity) : 2;
    return row;
}

int messageHelpContext(const msgData* focused) {
    if (focused == nullptr) return 0;
    // Number 12 gives 50012, or 55012 from the linker; a linker message without a number gives
    // 5000.
    int context = focused->number != 0 ? focused->number + 50000 : 0;
    if (focused->file == "BRANTEL") context += 5000;
    return context;
}

}  // namespace project
