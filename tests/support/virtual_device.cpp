/*
 * Puts simulated devices on a virtual port and drives them through the Ravo calls, with shorthands
 * for building memory and for writing, reading and listing files. A VirtualDevice owns the port,
 * one session on it and the state buffer that the file calls share. Those calls go through the
 * session, while memory, page and snapshot ask the simulation itself, so a test can compare what
 * the library reports with what the device holds.
 */
#include "tests/support/virtual_device.h"

#include <sys/wait.h>
#include <unistd.h>

#include "sim/families.h"

namespace filestruct_test {

trelsim::DeviceSpec DeviceOf(uint8_t family, Bytes memory) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = UniqueRom(family);
    deviceSpec.memory = std::move(memory);
    return deviceSpec;
}

// Packet bytes are copied to page * 32, so page 3 starts at byte 96. Each page must lie below
// pages, and a packet may take at most 32 bytes or it runs on into the next page.
Bytes MemoryWithPackets(int pages, const std::vector<std::pair<uint8_t, Bytes>> &packets) {
    Bytes memory(static_cast<size_t>(pages) * kPageSize, 0xFF);
    for (const auto &[page, data] : packets) {
        const Bytes packet = PacketBytes(page, data);
        std::copy(packet.begin(), packet.end(), memory.begin() + page * kPageSize);
    }
    return memory;
}

namespace {

std::string SocketPath() {
    static int serial = 0;
    return "/tmp/filestruct-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".sock";
}

trelsim::BusDescription BusOf(const std::vector<trelsim::DeviceSpec> &devices, trelsim::AdapterModel adapter) {
    trelsim::BusDescription description;
    description.adapter = adapter;
    for (const trelsim::DeviceSpec &deviceSpec : devices)
        description.devices.push_back(trelsim::DeviceDescription{deviceSpec, {}});
    return description;
}

}  // namespace

VirtualDevice::VirtualDevice(const trelsim::DeviceSpec &deviceSpec)
    : VirtualDevice(std::vector<trelsim::DeviceSpec>{deviceSpec}) {}

// The port is built before a session is started on it, and roms_ must be filled before makeCurrent
// looks up device 0; an empty list makes that lookup throw.
VirtualDevice::VirtualDevice(const std::vector<trelsim::DeviceSpec> &devices, trelsim::AdapterModel adapter)
    : port_(BusOf(devices, adapter), SocketPath()), state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
    for (const trelsim::DeviceSpec &deviceSpec : devices) roms_.push_back(deviceSpec.rom);
    startSession();
    makeCurrent(0);
}

// The destructor body runs before the members are destroyed, so the port still exists while the
// session ends.
VirtualDevice::~VirtualDevice() { endSession(); }

void VirtualDevice::makeCurrent(size_t device) {
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = roms_.at(device)[i];
    EXPECT_EQ(RavoRom(session_, state(), number), 1);
}

// Clearing session_ makes a second call do nothing, such as the destructor's after a test has
// ended the session itself.
void VirtualDevice::endSession() {
    if (session_ > 0) RavoEndSession(session_);
    session_ = 0;
}

void VirtualDevice::startSession() {
    session_ = RavoExtendedStartSession(1, RAVO_PORT_TYPE_SERIAL, nullptr);
    EXPECT_GT(session_, 0) << "no session on the virtual port";
}

trelsim::DeviceSpec VirtualDevice::snapshot(size_t device) const {
    return port_.server().snapshot().devices.at(device).deviceSpec;
}

Bytes VirtualDevice::memory(size_t device) const {
    Bytes memory = snapshot(device).memory;
    const size_t size = trelsim::DataMemorySize(roms_.at(device)[0]);
    // A snapshot may hold less than the whole data memory; the rest is filled with 0xFF, so that
    // every data page can be indexed.
    if (memory.size() < size) memory.resize(size, 0xFF);
    return memory;
}

Bytes VirtualDevice::page(int page, size_t device) const {
    const Bytes all = memory(device);
    return Bytes(all.begin() + page * kPageSize, all.begin() + (page + 1) * kPageSize);
}

uint64_t VirtualDevice::lineCharacters() const { return port_.server().stats().characters; }
void VirtualDevice::resetLineCount() { port_.server().resetStats(); }

void VirtualDevice::withDevice(const std::function<void(trelsim::ModelDevice &)> &action) {
    // The action gets the first device on the bus, whichever one makeCurrent chose.
    port_.server().withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) { action(*devices.at(0)); });
}

// work must not allocate: the child of a process with threads (the bus's
// server) may wait in a sanitizer's allocator for a lock held at the fork.
int RunInOtherProcess(const std::function<int()> &work) {
    const pid_t child = ::fork();
    // Only the low 8 bits of work's result come back: 3 arrives as 3, 256 as 0 and -1 as 255.
    // _exit skips the exit handlers copied from the parent.
    if (child == 0) ::_exit(work());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int32_t WriteNewFile(VirtualDevice &device, const char *name, uint8_t extension, const Bytes &content,
                     int16_t *maxSize) {
    FileEntry entry = Entry(name, extension);
    int16_t room = -1;
    const int32_t h = RavoCreateFile(device.session(), device.state(), &room, &entry);
    // Handed out before the failure check, so the caller gets a value even when no file was
    // created: -1 if the call left room alone.
    if (maxSize != nullptr) *maxSize = room;
    if (h < 0) return h;
    const int32_t r = RavoWriteFile(device.session(), device.state(), static_cast<int16_t>(h), content.data(),
                                    static_cast<int16_t>(content.size()));
    if (r < 0) RavoCloseFile(device.session(), device.state(), static_cast<int16_t>(h));
    return r;
}

ReadResult ReadWholeFile(VirtualDevice &device, const char *name, uint8_t extension, int16_t capacity) {
    FileEntry entry = Entry(name, extension);
    ReadResult result;
    const int32_t h = RavoOpenFile(device.session(), device.state(), &entry);
    if (h < 0) {
        result.code = h;
        return result;
    }
    Bytes buffer(static_cast<size_t>(capacity) + 8, 0);
    result.code = RavoReadFile(device.session(), device.state(), static_cast<int16_t>(h), buffer.data(), capacity);
    RavoCloseFile(device.session(), device.state(), static_cast<int16_t>(h));
    if (result.code >= 0) result.content.assign(buffer.begin(), buffer.begin() + result.code);
    return result;
}

std::vector<std::string> Listing(VirtualDevice &device) {
    std::vector<std::string> names;
    FileEntry entry{};
    int32_t r = RavoFirstFile(device.session(), device.state(), &entry);
    // An answer of 0 gives an empty list, while a failure of -5, say, gives the single element
    // "error -5".
    if (r != RAVO_FILE_DELIVERED) {
        if (r != 0) names.push_back("error " + std::to_string(r));
        return names;
    }
    names.push_back(NameOf(entry));
    while ((r = RavoNextFile(device.session(), device.state(), &entry)) == 1) names.push_back(NameOf(entry));
    // Names gathered before a failure are kept, with the error as the last element.
    if (r != 0) names.push_back("error " + std::to_string(r));
    return names;
}

}  // namespace filestruct_test
