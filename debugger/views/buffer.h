#pragma once
// A growable byte buffer whose storage grows in steps of 64 bytes. The bytes carry no
// terminating zero.
#include <cstdint>

class Buffer {
public:
    static constexpr int kStep = 64;
    Buffer() = default;
    Buffer(const Buffer& source);
    Buffer& operator=(const Buffer& source);
    ~Buffer();

    // Appends a byte; when the storage cannot grow, the byte is dropped and nothing changes.
    void Append(uint8_t byte);
    void Assign(const Buffer& source);
    // The characters without their terminating zero; an empty text empties the buffer.
    void Assign(const char* text);
    // Storage for n bytes of undefined content (none for 0).
    void Allocate(int n);

    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;

private:
    void Free();
};
