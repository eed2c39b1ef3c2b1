#pragma once
// Message numbers, their classes and texts.

namespace pelcor {

struct MessageEntry {
    int number;
    const char* text;
};

extern const MessageEntry messageTable[];
extern const int messageTableSize;

enum class MessageClass { Text, Error, Warning, Fatal };

// The class by number range: 0 text, 1-174 error, 175-199 warning, 200-255 fatal, 256-749 error,
// 750-999 warning, 1000 and above fatal.
MessageClass messageClass(int number);

// The severity a host's callback receives: 0 for 0, 2 below 750, 1 below 1000, else 3.
int callbackSeverity(int number);

// The text of a number, or null when it has none.
const char* messageText(int number);

}  // namespace pelcor
