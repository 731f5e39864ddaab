/*
 * Decodes the bus slot by slot with a state machine that a reset restarts. Eight host bits make a
 * number command, which leads to a 64-bit number, a search or straight to the memory phase, or to
 * idling until the next reset if it is unknown. The phases share bits_ and bitCount_, so both are
 * cleared whenever one phase hands over to the next. A memory command is reported only when the
 * next reset arrives, since its byte count is not known before. Without a sink, slots and resets
 * are ignored.
 */
#include "sim/slot_tracer.h"

#include <cstdio>

#include "sim/families.h"

namespace trelsim {

namespace {

// `digits` is a minimum width: shorter values are padded with zeros, longer ones are not cut. The
// buffer holds the 16 digits of a full 64-bit value.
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

// Null marks a code that is not a number command; onRomCommand() relies on this to stop decoding.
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

struct MemoryCommand {
    uint8_t code;
    const char *name;
    int addressBytes;
};

// One table per group of memory types, because the same code differs between them: 0xAA is "read
// scratchpad" without an address here, but "read status" with two address bytes in the EPROM
// table.
constexpr MemoryCommand kScratchpadCommands[] = {
    {0xF0, "read memory", 2},     {0x0F, "write scratchpad", 2},          {0xAA, "read scratchpad", 0},
    {0x55, "copy scratchpad", 2}, {0x5A, "copy scratchpad and count", 2}, {0xA5, "read pages with check code", 2},
};
constexpr MemoryCommand kEpromCommands[] = {
    {0xF0, "read memory", 2},           {0xAA, "read status", 2},    {0xC3, "read pages with CRC-8", 2},
    {0xA5, "read pages with CRC-16", 2}, {0x0F, "program memory", 2}, {0x55, "program status", 2},
};
constexpr MemoryCommand kSinglePageCommands[] = {
    {0xF0, "read memory", 1}, {0x0F, "write scratchpad", 1}, {0xAA, "read scratchpad", 1}, {0x55, "copy scratchpad", 1},
};
constexpr MemoryCommand kShortPagesCommands[] = {{0xAA, "read pages", 2}};

template <std::size_t n>
const MemoryCommand *Find(const MemoryCommand (&commands)[n], uint8_t code) {
    for (const MemoryCommand &command : commands) {
        if (command.code == code) return &command;
    }
    return nullptr;
}

// The command as the devices of the family take it; null when they do not
// know it, or when the family is not known (after "skip number").
const MemoryCommand *MemoryCommandOf(int family, uint8_t code) {
    // Must come before the cast below, which would turn -1 into family 0xFF.
    if (family < 0) return nullptr;
    switch (LookupFamily(static_cast<uint8_t>(family)).memoryType) {
    case MemoryType::Nvram:
    case MemoryType::CounterPages:
    case MemoryType::Eeprom:
    case MemoryType::EepromPaged:
        return Find(kScratchpadCommands, code);
    case MemoryType::Eprom:
    case MemoryType::EpromLarge:
    case MemoryType::EpromSmall:
        return Find(kEpromCommands, code);
    case MemoryType::SinglePage:
        return Find(kSinglePageCommands, code);
    case MemoryType::ShortPages:
        return Find(kShortPagesCommands, code);
    case MemoryType::None:
        break;
    }
    return nullptr;
}

}  // namespace

void SlotTracer::note(const std::string &line) {
    if (sink_) sink_(line);
}

void SlotTracer::onReset(bool presence, const char *cause) {
    if (!sink_) return;
    // Has to run before phase_ changes, as it reports only in the memory phase; this also puts the
    // command's line ahead of the reset that ended it.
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
        // Bits arrive least significant first: 0xCC comes as 0, 0, 1, 1, 0, 0, 1, 1.
        bits_ |= static_cast<uint64_t>(hostBit & 1) << bitCount_;
        if (++bitCount_ == 8) onRomCommand(static_cast<uint8_t>(bits_));
        return;
    case Phase::RomNumber: {
        // Match commands send the number; the read command reads it.
        const int bit = romCommand_ == 0x33 ? level : hostBit;
        bits_ |= static_cast<uint64_t>(bit & 1) << bitCount_;
        if (++bitCount_ == 64) {
            // The name cannot be null here or in the search below, since onRomCommand() enters
            // these phases only for commands it has a name for.
            note(std::string(RomCommandName(romCommand_)) + " " + RomText(bits_));
            family_ = static_cast<int>(bits_ & 0xFF);
            phase_ = Phase::Memory;
            memoryBytes_ = 0;
            bits_ = 0;
            bitCount_ = 0;
        }
        return;
    }
    case Phase::Search:
        // Each bit of a search takes three slots, and only the third, the host's choice, is kept.
        // A full number therefore needs 192 slots; a reset before that drops the search without a
        // line.
        if (searchSlot_ == 2) {
            bits_ |= static_cast<uint64_t>(hostBit & 1) << bitCount_;
            ++bitCount_;
        }
        searchSlot_ = (searchSlot_ + 1) % 3;
        if (bitCount_ == 64) {
            note(std::string(RomCommandName(romCommand_)) + " took " + RomText(bits_));
            family_ = static_cast<int>(bits_ & 0xFF);
            phase_ = Phase::Memory;
            memoryBytes_ = 0;
            bits_ = 0;
            bitCount_ = 0;
        }
        return;
    case Phase::Memory:
        // Only the host's bit is collected, so slots in which the host reads count towards the
        // bytes as well.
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
    // Forgets the device of the previous command. "Skip number" leaves it at -1, while a match,
    // read or search sets it from the low byte of the finished number.
    family_ = -1;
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
    } else if (memoryBytes_ <= 2) {
        // The low address byte comes first: 0x20 then 0x00 gives 0x0020. Two bytes are gathered
        // whatever the command, as its address length is looked up only in finishMemoryCommand().
        memoryAddress_ = static_cast<uint16_t>(memoryAddress_ | (hostByte << (8 * (memoryBytes_ - 1))));
    }
    ++memoryBytes_;
}

// "memory command 0x0F (write scratchpad) address 0x0020, 7 bytes": the
// command as the addressed device's family takes it, its address, and the
// bytes that followed them.
void SlotTracer::finishMemoryCommand() {
    if (phase_ != Phase::Memory || memoryBytes_ == 0) return;
    const MemoryCommand *command = MemoryCommandOf(family_, memoryCommand_);
    std::string line = "memory command 0x" + Hex(memoryCommand_, 2);
    if (command) {
        line += std::string(" (") + command->name + ")";
    } else if (family_ >= 0) {
        line += " (not a command of family " + Hex(static_cast<uint64_t>(family_), 2) + ")";
    }
    // Where the family is not known (after "skip number"), the usual two
    // address bytes; a command the family does not know has none.
    const int addressBytes = command ? command->addressBytes : family_ < 0 ? 2 : 0;
    if (addressBytes > 0 && memoryBytes_ > addressBytes) {
        // With a one-byte address, the high half may hold the first data byte and is masked off:
        // 0x0F, 0x04, 0x11 on a single-page device stores 0x1104 but prints address 0x04 and 1
        // byte.
        line += " address 0x" + (addressBytes == 1 ? Hex(memoryAddress_ & 0xFF, 2) : Hex(memoryAddress_, 4));
    }
    // Negative when the reset came before the address was complete, for example 2 - 1 - 2 = -1;
    // the line then has no address and says 0 bytes.
    const int following = memoryBytes_ - 1 - addressBytes;
    line += ", " + std::to_string(following > 0 ? following : 0) + (following == 1 ? " byte" : " bytes");
    note(line);
    memoryBytes_ = 0;
}

}  // namespace trelsim
