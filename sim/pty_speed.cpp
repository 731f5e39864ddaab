/*
 * Converts between termios speed constants and baud rates by scanning one table, so a listed pair
 * converts back to itself.
 */
#include "sim/pty_speed.h"

namespace trelsim {

namespace {

struct SpeedBaud {
    speed_t speed;
    uint32_t baud;
};

constexpr SpeedBaud kSpeeds[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
    {B921600, 921600},
};

}  // namespace

uint32_t BaudOfSpeed(speed_t speed) {
    for (const auto &entry : kSpeeds)
        if (entry.speed == speed) return entry.baud;
    return 9600;
}

speed_t SpeedOfBaud(uint32_t baud) {
    for (const auto &entry : kSpeeds)
        if (entry.baud == baud) return entry.speed;
    // In termios B0 means hang up, so a caller must check for it before setting a speed.
    return B0;
}

}  // namespace trelsim
