#include "sim/rom_device.h"

namespace trelsim {

namespace {
constexpr uint8_t kReadRom = 0x33;
constexpr uint8_t kMatchRom = kMatchRomCommand;
constexpr uint8_t kOverdriveMatchRom = 0x69;
constexpr uint8_t kSkipRom = 0xCC;
constexpr uint8_t kSearchRom = kSearchRomCommand;
constexpr uint8_t kAlarmSearchRom = 0xEC;
constexpr int kRomBits = 64;
}  // namespace

RomDevice::RomDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family) : spec_(deviceSpec), family_(family) {}

uint64_t RomDevice::now() const {
    // A device not attached to a bus keeps real time.
    static const BusClock unattached;
    return (clock_ != nullptr ? *clock_ : unattached).now();
}

// The event goes out before the state changes, so a subclass that falls silent on it still
// receives after an accepted reset. A normal reset ends overdrive; an overdrive reset keeps it.
bool RomDevice::onReset(Speed speed) {
    lineEvent(LineEvent::Reset);
    if (gone()) return false;
    // A device at normal speed does not notice the short reset of overdrive.
    if (speed == Speed::Overdrive && speed_ == Speed::Normal) return false;
    if (speed == Speed::Normal) speed_ = Speed::Normal;
    layer_ = Layer::RomCommand;
    setIo(Io::Receive);
    return true;
}

int RomDevice::onSlot(int hostBit, Speed speed) {
    lineEvent(LineEvent::Slot);
    if (gone()) return 1;
    // A slot at the other speed is not decoded and leaves the bit position alone, but still counts
    // towards leaveAfterSlots.
    const int level = speed == speed_ ? answerSlot(hostBit & 1) : 1;
    if (faults_.leaveAfterSlots > 0) --faults_.leaveAfterSlots;
    return level;
}

bool RomDevice::idleUntilReset() const {
    const bool countingSlots = faults_.leaveAfterSlots > 0;
    return !countingSlots && (gone() || layer_ == Layer::Idle);
}

bool RomDevice::awaitsRomCommand(Speed busSpeed) const {
    return layer_ == Layer::RomCommand && io_ == Io::Receive && bit_ == 0 && speed_ == busSpeed && !gone() &&
           faults_.leaveAfterSlots < 0;
}

void RomDevice::onProgramPulse(uint64_t durationNs) {
    if (!gone() && layer_ == Layer::Memory) memoryProgramPulse(durationNs);
}

void RomDevice::onStrongPullup(bool on) {
    lineEvent(on ? LineEvent::PullupOn : LineEvent::PullupOff);
}

// Without an override, any byte after selection silences the device.
void RomDevice::memoryByteReceived(uint8_t) { beSilent(); }

void RomDevice::receiveBytes() { setIo(Io::Receive); }
void RomDevice::sendBytes() { setIo(Io::Send); }
void RomDevice::beSilent() { setIo(Io::Silent); }

// Clears the bit position too, so the next byte starts at its first slot and a partial byte is
// dropped.
void RomDevice::setIo(Io io) {
    io_ = io;
    shift_ = 0;
    bit_ = 0;
}

int RomDevice::answerSlot(int hostBit) {
    // Tested before io_, which startSearch sets to Silent.
    if (layer_ == Layer::Search) return searchSlot(hostBit);
    switch (io_) {
        case Io::Receive:
            // The lowest bit comes first: 0x33 arrives as 1, 1, 0, 0, 1, 1, 0, 0.
            shift_ = static_cast<uint8_t>(shift_ | (hostBit << bit_));
            if (++bit_ == 8) {
                const uint8_t byte = shift_;
                shift_ = 0;
                bit_ = 0;
                byteReceived(byte);
            }
            return 1;
        case Io::Send: {
            // The bit position does not move while busy, so the host reads ones and the answer
            // goes on afterwards.
            if (layer_ == Layer::Memory && busy()) return 1;
            if (bit_ == 0) shift_ = byteToSend();
            // The level is taken before byteSent, which may call select and so clear shift_.
            const int level = (shift_ >> bit_) & 1;
            if (++bit_ == 8) {
                bit_ = 0;
                byteSent();
            }
            return level;
        }
        case Io::Silent:
            break;
    }
    return 1;
}

// Each bit of the number takes three slots: the bit, its complement, and the
// direction the host writes; a device whose bit differs leaves the search.
int RomDevice::searchSlot(int hostBit) {
    const int bit = (spec_.rom[static_cast<std::size_t>(romIndex_ / 8)] >> (romIndex_ % 8)) & 1;
    switch (searchPhase_) {
        case 0:
            searchPhase_ = 1;
            return bit;
        case 1:
            searchPhase_ = 2;
            return bit ^ 1;
        default:
            searchPhase_ = 0;
            if (hostBit != bit) {
                goIdle();
            } else if (++romIndex_ == kRomBits) {
                select();
            }
            return 1;
    }
}

void RomDevice::byteReceived(uint8_t byte) {
    switch (layer_) {
        case Layer::RomCommand:
            romCommand(byte);
            break;
        case Layer::MatchRom:
            if (byte != spec_.rom[static_cast<std::size_t>(romIndex_)]) romMatches_ = false;
            if (++romIndex_ < static_cast<int>(spec_.rom.size())) break;
            if (romMatches_) {
                select();
            } else {
                if (overdriveMatch_) speed_ = Speed::Normal;
                goIdle();
            }
            break;
        case Layer::Memory:
            memoryByteReceived(byte);
            break;
        default:
            break;
    }
}

uint8_t RomDevice::byteToSend() {
    if (layer_ == Layer::ReadRom) return spec_.rom[static_cast<std::size_t>(romIndex_)];
    if (layer_ == Layer::Memory) return nextMemoryByte();
    return 0xFF;
}

void RomDevice::byteSent() {
    if (layer_ == Layer::ReadRom && ++romIndex_ == static_cast<int>(spec_.rom.size())) select();
}

void RomDevice::romCommand(uint8_t command) {
    romIndex_ = 0;
    switch (command) {
        case kReadRom:
            layer_ = Layer::ReadRom;
            setIo(Io::Send);
            return;
        case kOverdriveMatchRom:
            if (!family_.overdriveCapable) break;
            speed_ = Speed::Overdrive;  // the number follows at overdrive speed
            [[fallthrough]];
        case kMatchRom:
            overdriveMatch_ = command == kOverdriveMatchRom;
            romMatches_ = true;
            layer_ = Layer::MatchRom;
            setIo(Io::Receive);
            return;
        case kSkipRom:
            select();
            return;
        case kAlarmSearchRom:
            // Without an alarm the device sits the search out; with one it takes part as in an
            // ordinary search.
            if (!inAlarm()) break;
            [[fallthrough]];
        case kSearchRom:
            startSearch();
            return;
        default:
            break;
    }
    goIdle();
}

void RomDevice::startSearch() {
    layer_ = Layer::Search;
    romIndex_ = 0;
    searchPhase_ = 0;
    setIo(Io::Silent);
}

void RomDevice::select() {
    layer_ = Layer::Memory;
    setIo(Io::Receive);
    beginMemoryCommand();
}

void RomDevice::goIdle() {
    layer_ = Layer::Idle;
    setIo(Io::Silent);
}

}  // namespace trelsim
