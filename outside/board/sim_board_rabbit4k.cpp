// The Rabbit 4000/5000 board's register image, as its kernel reports and takes it: 71 bytes with
// JK, the 32-bit pointer registers, 12-bit segment registers and a 16-bit XPC.
#include "outside/board/sim_board.h"

namespace board {

namespace {

// Stores the low byte first. The target must already reach at + 2 bytes, since nothing here grows
// or checks it.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t get32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return v;
}

// The registers fill offsets 0 to 69, so the last byte, at 70, is reported as 0 and not read back.
constexpr size_t kImageSize4k = 71;

}  // namespace

// Must keep the same offsets as setRegisterImage4k, so that an image read and sent back leaves the
// registers as they were. From offset 57 on, 16-bit values start at odd offsets too, which is why
// they go through put16 byte by byte.
Bytes SimBoard::registerImage4k() const {
    const RabbitCpu& c = cpuState_;
    Bytes b(kImageSize4k, 0);
    put16(b, 0, c.iy);
    put16(b, 2, c.ix);
    b[4] = c.alt.l, b[5] = c.alt.h;
    put16(b, 6, c.jkAlt);
    b[8] = c.alt.e, b[9] = c.alt.d, b[10] = c.alt.c, b[11] = c.alt.b;
    b[12] = c.alt.f, b[13] = c.alt.a;
    b[14] = c.main.l, b[15] = c.main.h;
    put16(b, 16, c.jk);
    b[18] = c.main.e, b[19] = c.main.d, b[20] = c.main.c, b[21] = c.main.b;
    b[22] = c.main.f, b[23] = c.main.a;
    // The alternate set takes offsets 24 to 39 and the main set 40 to 55; register 2, for example,
    // lies at 32 and 48.
    for (int i = 0; i < 4; ++i) {
        put32(b, 24 + 4 * i, c.pwAlt[i]);
        put32(b, 40 + 4 * i, c.pw[i]);
    }
    b[56] = c.ip;
    put16(b, 57, c.sp);
    put16(b, 59, c.pc);
    b[61] = c.iir;
    put16(b, 62, c.stackseg);
    put16(b, 64, c.dataseg);
    b[66] = c.segsize;
    put16(b, 67, c.xpc);
    b[69] = c.su;
    return b;
}

// An image shorter than 71 bytes changes no register at all, rather than some of them; bytes
// beyond the 71 are ignored.
void SimBoard::setRegisterImage4k(const Bytes& b) {
    if (b.size() < kImageSize4k) return;
    RabbitCpu& c = cpuState_;
    c.iy = get16(b, 0);
    c.ix = get16(b, 2);
    c.alt.l = b[4], c.alt.h = b[5];
    c.jkAlt = get16(b, 6);
    c.alt.e = b[8], c.alt.d = b[9], c.alt.c = b[10], c.alt.b = b[11];
    c.alt.f = b[12], c.alt.a = b[13];
    c.main.l = b[14], c.main.h = b[15];
    c.jk = get16(b, 16);
    c.main.e = b[18], c.main.d = b[19], c.main.c = b[20], c.main.b = b[21];
    c.main.f = b[22], c.main.a = b[23];
    for (int i = 0; i < 4; ++i) {
        c.pwAlt[i] = get32(b, 24 + 4 * i);
        c.pw[i] = get32(b, 40 + 4 * i);
    }
    c.ip = b[56];
    c.sp = get16(b, 57);
    c.pc = get16(b, 59);
    c.iir = b[61];
    // Keeps the low 12 bits, so an image value of 0xF123 is held as 0x123.
    c.stackseg = get16(b, 62) & 0xFFF;
    c.dataseg = get16(b, 64) & 0xFFF;
    c.segsize = b[66];
    c.xpc = get16(b, 67) & 0xFFF;
    c.su = b[69];
}

}  // namespace board
