#pragma once

// Rates without a standard termios code go through termios2, whose header cannot share a
// translation unit with <termios.h>; these two calls keep it apart.
namespace platform::serial_rate {

// Sets input and output rate of a terminal to any value; false with errno on failure.
bool setAnyRate(int fd, int rate);
// The output rate the driver reports; -1 with errno on failure.
int currentRate(int fd);

}  // namespace platform::serial_rate
