// The trace names each memory command as the addressed device's family takes
// it: the same byte is another command on another family, and an address
// only where the command has one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/slot_tracer.h"

namespace {

// Sends bytes as the host's slots, least significant bit first, on a bus
// that reads back what the host sent.
void SendBytes(trelsim::SlotTracer &tracer, const std::vector<uint8_t> &bytes) {
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) tracer.onSlot((byte >> bit) & 1, (byte >> bit) & 1);
    }
}

// Selects the device by number, sends a memory command with what follows
// it, and ends it with a reset; the line the command gave.
std::string TraceOf(uint8_t family, const std::vector<uint8_t> &command) {
    std::vector<std::string> lines;
    trelsim::SlotTracer tracer;
    tracer.setSink([&lines](const std::string &line) { lines.push_back(line); });
    tracer.onReset(true, "break");
    SendBytes(tracer, {0x55, family, 1, 2, 3, 4, 5, 6, 0xAB});
    SendBytes(tracer, command);
    tracer.onReset(true, "break");
    return lines.size() == 4 ? lines[2] : "lines: " + std::to_string(lines.size());
}

TEST(SlotTracer, NamesMemoryCommandsAsTheFamilyTakesThem) {
    struct Case {
        uint8_t family;
        std::vector<uint8_t> command;
        const char *line;
    } cases[] = {
        {0x06, {0xAA, 0xFF, 0xFF, 0xFF}, "memory command 0xAA (read scratchpad), 3 bytes"},
        {0x13, {0xAA, 0x40, 0x00, 0xFF}, "memory command 0xAA (read status) address 0x0040, 1 byte"},
        {0x1A, {0x5A, 0x20, 0x00, 0x1F}, "memory command 0x5A (copy scratchpad and count) address 0x0020, 1 byte"},
        {0x14, {0x0F, 0x08, 0x41, 0x42}, "memory command 0x0F (write scratchpad) address 0x08, 2 bytes"},
        {0x0C, {0x5D, 0x00, 0x01}, "memory command 0x5D (not a command of family 0C), 2 bytes"},
    };
    for (const Case &c : cases) EXPECT_EQ(TraceOf(c.family, c.command), c.line);
}

}  // namespace
