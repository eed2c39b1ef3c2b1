/*
 * Reads the current termios2 settings before changing the rate, so the other line settings stay as
 * they were.
 */
#include "platform/base/serial_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform::serial_rate {

bool setAnyRate(int fd, int rate) {
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    // BOTHER selects the numeric speeds; the copy shifted by IBSHIFT does so for input.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(rate);
    tio.c_ospeed = static_cast<speed_t>(rate);
    return ioctl(fd, TCSETS2, &tio) == 0;
}

int currentRate(int fd) {
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
    return static_cast<int>(tio.c_ospeed);
}

}  // namespace platform::serial_rate
