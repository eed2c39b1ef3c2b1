/*
 * Classifies message numbers by range and finds their texts; the range tests run in ascending
 * order, so each relies on the ones above it, and the lookup needs messageTable sorted by number.
 */
#include "compiler/driver/messages.h"

namespace pelcor {

MessageClass messageClass(int number) {
    if (number == 0) return MessageClass::Text;
    if (number < 175) return MessageClass::Error;
    if (number < 200) return MessageClass::Warning;
    if (number < 256) return MessageClass::Fatal;
    if (number < 750) return MessageClass::Error;
    if (number < 1000) return MessageClass::Warning;
    return MessageClass::Fatal;
}

// 180 gives 2 here although messageClass calls it a warning.
int callbackSeverity(int number) {
    if (number == 0) return 0;
    if (number < 750) return 2;
    if (number < 1000) return 1;
    return 3;
}

const char* messageText(int number) {
    int low = 0, high = messageTableSize - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        // An empty text counts as none.
        if (messageTable[mid].number == number)
            return *messageTable[mid].text ? messageTable[mid].text : nullptr;
        if (messageTable[mid].number < number)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

}  // namespace pelcor
