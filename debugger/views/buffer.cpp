/*
 * Keeps the bytes in one heap array that each object owns alone, so copies are deep, and a failed
 * allocation shows only in the fields, never as an exception.
 */
#include "debugger/views/buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Rounds up to a multiple of the step: 1 gives 64, 64 stays 64 and 65 gives 128.
int32_t roundUp(int32_t n) { return (n + Buffer::kStep - 1) / Buffer::kStep * Buffer::kStep; }
}  // namespace

Buffer::Buffer(const Buffer& source) { Assign(source); }

Buffer& Buffer::operator=(const Buffer& source) {
    if (this != &source) Assign(source);
    return *this;
}

Buffer::~Buffer() { Free(); }

void Buffer::Free() {
    delete[] data;
    data = nullptr;
    length = 0;
    capacity = 0;
}

void Buffer::Append(uint8_t byte) {
    if (length == capacity) {
        int32_t grown = capacity + kStep;
        auto* bigger = new (std::nothrow) uint8_t[size_t(grown)];
        if (!bigger) return;
        if (length) std::memcpy(bigger, data, size_t(length));
        delete[] data;
        data = bigger;
        capacity = grown;
    }
    data[length++] = byte;
}

// The old bytes go before the new storage is requested, so a failed copy leaves this buffer empty.
void Buffer::Assign(const Buffer& source) {
    if (this == &source) return;
    Free();
    if (!source.data) return;
    data = new (std::nothrow) uint8_t[size_t(source.capacity)];
    if (!data) return;
    std::memcpy(data, source.data, size_t(source.length));
    length = source.length;
    capacity = source.capacity;
}

void Buffer::Assign(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0) {
        Free();
        return;
    }
    // Storage that is large enough is reused; otherwise the old array is freed only once the
    // larger one exists, so a failure keeps the previous text.
    if (int32_t(n) > capacity) {
        int32_t wanted = roundUp(int32_t(n));
        auto* bigger = new (std::nothrow) uint8_t[size_t(wanted)];
        if (!bigger) return;
        delete[] data;
        data = bigger;
        capacity = wanted;
    }
    std::memcpy(data, text, n);
    length = int32_t(n);
}

void Buffer::Allocate(int n) {
    Free();
    if (n <= 0) return;
    int32_t wanted = roundUp(n);
    data = new (std::nothrow) uint8_t[size_t(wanted)];
    if (!data) return;
    length = n;
    capacity = wanted;
}
