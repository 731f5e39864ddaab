#include "sim/slot_tracer.h"

#include <cstdio>

namespace trelsim {

namespace {

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// The registration number in bus order, family code first.
std::string RomText(uint64_t littleEndianBits) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += Hex((littleEndianBits >> (8 * i)) & 0xFF, 2);
    return text;
}

const char *RomCommandName(uint8_t command) {
    switch (command) {
    case 0x33: return "read number";
    case 0x55: return "match number";
    case 0x69: return "overdrive match number";
    case 0xCC: return "skip number";
    case 0x3C: return "overdrive skip number";
    case 0xF0: return "search";
    case 0xEC: return "conditional search";
    default: return nullptr;
    }
}

const char *MemoryCommandName(uint8_t command) {
    switch (command) {
    case 0xF0: return "read memory";
    case 0xA5: return "extended read memory";
    case 0xC3: return "read memory with check code";
    case 0x0F: return "write (scratchpad or memory)";
    case 0xAA: return "read scratchpad";
    case 0x55: return "copy scratchpad or write status";
    default: return nullptr;
    }
}

}  // namespace

void SlotTracer::note(const std::string &line) {
    if (sink_) sink_(line);
}

void SlotTracer::onReset(bool presence, const char *cause) {
    if (!sink_) return;
    finishMemoryCommand();
    note(std::string("reset by ") + cause + (presence ? ": presence" : ": no presence"));
    phase_ = Phase::RomCommand;
    bits_ = 0;
    bitCount_ = 0;
}

void SlotTracer::onProgramPulse() {
    if (!sink_) return;
    note("programming pulse");
}

void SlotTracer::onSlot(int hostBit, int level) {
    if (!sink_) return;
    switch (phase_) {
    case Phase::Idle: return;
    case Phase::RomCommand:
        bits_ |= static_cast<uint64_t>(hostBit & 1) << bitCount_;
        if (++bitCount_ == 8) onRomCommand(static_cast<uint8_t>(bits_));
        return;
    case Phase::RomNumber: {
        // Match commands send the number; the read command reads it.
        const int bit = romCommand_ == 0x33 ? level : hostBit;
        bits_ |= static_cast<uint64_t>(bit & 1) << bitCount_;
        if (++bitCount_ == 64) {
            note(std::string(RomCommandName(romCommand_)) + " " + RomText(bits_));
            phase_ = Phase::Memory;
            memoryBytes_ = 0;
            bits_ = 0;
            bitCount_ = 0;
        }
        return;
    }
    case Phase::Search:
        if (searchSlot_ == 2) {
            bits_ |= static_cast<uint64_t>(hostBit & 1) << bitCount_;
            ++bitCount_;
        }
        searchSlot_ = (searchSlot_ + 1) % 3;
        if (bitCount_ == 64) {
            note(std::string(RomCommandName(romCommand_)) + " took " + RomText(bits_));
            phase_ = Phase::Memory;
            memoryBytes_ = 0;
            bits_ = 0;
            bitCount_ = 0;
        }
        return;
    case Phase::Memory:
        bits_ |= static_cast<uint64_t>(hostBit & 1) << bitCount_;
        if (++bitCount_ == 8) {
            onMemoryByte(static_cast<uint8_t>(bits_));
            bits_ = 0;
            bitCount_ = 0;
        }
        return;
    }
}

void SlotTracer::onRomCommand(uint8_t command) {
    romCommand_ = command;
    bits_ = 0;
    bitCount_ = 0;
    const char *name = RomCommandName(command);
    if (!name) {
        note("unknown number command 0x" + Hex(command, 2));
        phase_ = Phase::Idle;
        return;
    }
    if (command == 0xCC || command == 0x3C) {
        note(name);
        phase_ = Phase::Memory;
        memoryBytes_ = 0;
    } else if (command == 0xF0 || command == 0xEC) {
        phase_ = Phase::Search;
        searchSlot_ = 0;
    } else {
        phase_ = Phase::RomNumber;
    }
}

void SlotTracer::onMemoryByte(uint8_t hostByte) {
    if (memoryBytes_ == 0) {
        memoryCommand_ = hostByte;
        memoryAddress_ = 0;
    } else if (memoryBytes_ == 1) {
        memoryAddress_ = hostByte;
    } else if (memoryBytes_ == 2) {
        memoryAddress_ = static_cast<uint16_t>(memoryAddress_ | (hostByte << 8));
    }
    ++memoryBytes_;
}

void SlotTracer::finishMemoryCommand() {
    if (phase_ != Phase::Memory || memoryBytes_ == 0) return;
    const char *name = MemoryCommandName(memoryCommand_);
    std::string line = "memory command 0x" + Hex(memoryCommand_, 2);
    if (name) line += std::string(" (") + name + ")";
    if (memoryBytes_ >= 3) {
        line += " address 0x" + Hex(memoryAddress_, 4) + ", " + std::to_string(memoryBytes_ - 3) + " bytes";
    } else {
        line += ", " + std::to_string(memoryBytes_ - 1) + " bytes";
    }
    note(line);
    memoryBytes_ = 0;
}

}  // namespace trelsim
