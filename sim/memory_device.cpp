#include "sim/memory_device.h"

#include <algorithm>

#include "sim/device_timing.h"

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
    // memoryAt and statusAt index the vectors up to these sizes, so they must be at least that
    // long.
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
    // The next piece is built only when the queue has run dry and the host asks for more.
    if (out_.empty()) refill();
    if (out_.empty()) return 0xFF;
    const uint8_t byte = out_.front();
    out_.pop_front();
    return byte;
}

// For 0x1234 the inverse is 0xEDCB, queued as 0xCB and then 0xED.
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

bool MemoryDevice::startCopy(std::size_t address, const uint8_t *bytes, std::size_t count) {
    settleCopy();
    if (copy_) {
        beSilent();
        return false;
    }
    if (faults_.copyPowerFailPrefix >= 0) {
        const std::size_t landed = std::min(count, static_cast<std::size_t>(faults_.copyPowerFailPrefix));
        faults_.copyPowerFailPrefix = -1;
        for (std::size_t i = 0; i < landed && address + i < dataSize_; ++i) spec_.memory[address + i] = bytes[i];
        beSilent();
        return false;
    }
    const CopyTiming timing = CopyTimingOf(family().memoryType);
    copy_ = RunningCopy{address, std::vector<uint8_t>(bytes, bytes + count), timing.ns, now() + timing.ns,
                        timing.needsPullup && spec_.busPowered};
    return true;
}

bool MemoryDevice::awaitsPullup() const { return copy_ && copy_->needsPullup && !copy_->pulledUp; }

void MemoryDevice::landCopy(DeviceSpec &into) const {
    for (std::size_t i = 0; i < copy_->bytes.size() && copy_->address + i < dataSize_; ++i)
        into.memory[copy_->address + i] = copy_->bytes[i];
    // With 32-byte pages, address 0x47 gives page start 0x40.
    copyLanded(into, copy_->address - copy_->address % pageLength());
}

void MemoryDevice::settleCopy() {
    if (!copy_ || awaitsPullup() || now() < copy_->doneAt) return;
    landCopy(spec_);
    copy_.reset();
}

// A copy that needs the strong pull-up gets it in time or is lost: any slot
// or reset before it is done, and the pull-up going off early, cut its power.
// Its time runs from the pull-up on, so that only line events count against
// it, never how late the host's switching request was served.
void MemoryDevice::lineEvent(LineEvent event) {
    settleCopy();
    if (!copy_ || !copy_->needsPullup) return;
    if (event == LineEvent::PullupOn) {
        if (!copy_->pulledUp) copy_->doneAt = now() + copy_->copyNs;
        copy_->pulledUp = true;
        return;
    }
    copy_.reset();
    beSilent();
}

bool MemoryDevice::busy() const { return copy_ && (awaitsPullup() || now() < copy_->doneAt); }

DeviceSpec MemoryDevice::snapshot() const {
    DeviceSpec described = spec_;
    if (copy_ && !busy()) landCopy(described);
    return described;
}

}  // namespace trelsim
