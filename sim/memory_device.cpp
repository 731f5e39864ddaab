#include "sim/memory_device.h"

#include <algorithm>

namespace trelsim {

namespace {
// Memory as described, padded with erased bytes to the family's size.
void PadTo(std::vector<uint8_t> &bytes, std::size_t size) {
    if (bytes.size() < size) bytes.resize(size, 0xFF);
}
}  // namespace

MemoryDevice::MemoryDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family)
    : RomDevice(deviceSpec, family),
      dataSize_(std::size_t{family.pages} * family.pageLength),
      statusSize_(std::size_t{family.statusPages} * kStatusPageLength) {
    PadTo(spec_.memory, dataSize_);
    PadTo(spec_.status, statusSize_);
}

void MemoryDevice::beginMemoryCommand() {
    haveCommand_ = false;
    headerCount_ = 0;
    out_.clear();
}

void MemoryDevice::memoryByteReceived(uint8_t byte) {
    if (!haveCommand_) {
        haveCommand_ = true;
        command_ = byte;
        headerCount_ = 0;
        const int length = headerLength(byte);
        if (length == kUnknownCommand) {
            beSilent();
        } else if (length == 0) {
            commandReady();
        }
        return;
    }
    const int length = headerLength(command_);
    if (headerCount_ < length) {
        header_[headerCount_++] = byte;
        if (headerCount_ == length) commandReady();
        return;
    }
    dataByteReceived(byte);
}

uint8_t MemoryDevice::nextMemoryByte() {
    if (out_.empty()) refill();
    if (out_.empty()) return 0xFF;
    const uint8_t byte = out_.front();
    out_.pop_front();
    return byte;
}

void MemoryDevice::queueCrc16(uint16_t crc) {
    queue(static_cast<uint8_t>(~crc & 0xFF));
    queue(static_cast<uint8_t>((~crc >> 8) & 0xFF));
}

uint8_t MemoryDevice::memoryAt(std::size_t address) const {
    return address < dataSize_ ? spec_.memory[address] : 0xFF;
}

uint8_t MemoryDevice::statusAt(std::size_t address) const {
    return address < statusSize_ ? spec_.status[address] : 0xFF;
}

std::size_t MemoryDevice::bytesThatLand(std::size_t n, bool &powerFailed) {
    powerFailed = faults_.copyPowerFailPrefix >= 0;
    if (!powerFailed) return n;
    const std::size_t landed = std::min(n, static_cast<std::size_t>(faults_.copyPowerFailPrefix));
    faults_.copyPowerFailPrefix = -1;
    return landed;
}

}  // namespace trelsim
