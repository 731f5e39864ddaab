// Line speeds of a terminal's settings as baud rates.
#pragma once

#include <termios.h>

#include <cstdint>

namespace trelsim {

// The baud rate of a termios speed constant; 9600 for one not listed.
uint32_t BaudOfSpeed(speed_t speed);

// The termios speed constant of a baud rate; B0 for one not listed.
speed_t SpeedOfBaud(uint32_t baud);

}  // namespace trelsim
