/*
 * Numbers message names from one table that a mutex guards, keyed by the name in ASCII lower case.
 */
#include "platform/base/registered_messages.h"

#include <map>
#include <mutex>
#include <string>

namespace platform {

uint32_t registerWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static std::mutex mutex;
    static std::map<std::string, uint32_t> numbers;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = numbers.find(key);
    if (found != numbers.end()) return found->second;
    // The table size is the next offset: the first name gets 0xC000, the second 0xC001. When the
    // range is used up, known names still resolve.
    uint32_t next = kFirstRegisteredMessage + static_cast<uint32_t>(numbers.size());
    if (next > kLastRegisteredMessage) return 0;
    numbers.emplace(std::move(key), next);
    return next;
}

}  // namespace platform
