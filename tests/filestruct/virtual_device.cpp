/*
 * Runs a simulated bus with one device inside the test process and drives the library's file calls
 * against it. The VirtualDevice constructor starts a server on a socket path, publishes that path
 * in RAVO_COM1 and opens a session. The free functions at the end pass that session and the state
 * buffer to the library and turn its codes and buffers into values a test can compare.
 */
#include "virtual_device.h"

#include <unistd.h>

#include <cstdlib>

#include "sim/bus_description.h"
#include "sim/families.h"

namespace filestruct_test {

trelsim::DeviceSpec DeviceOf(uint8_t family, Bytes memory) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = UniqueRom(family);
    deviceSpec.memory = std::move(memory);
    return deviceSpec;
}

// Pages without a packet stay 0xFF. std::copy checks no bounds, so each packet must end within
// pages * kPageSize bytes.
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

}  // namespace

// The server must listen and RAVO_COM1 must name its path before the session starts on port 1.
// setenv overwrites, so with two devices the variable names the later one.
VirtualDevice::VirtualDevice(const trelsim::DeviceSpec &deviceSpec) : rom_(deviceSpec.rom), state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
    trelsim::BusDescription description;
    description.devices.push_back(trelsim::DeviceDescription{deviceSpec, {}});
    server_ = std::make_unique<trelsim::Server>(description);
    path_ = SocketPath();
    server_->listen(path_);
    server_->start();
    ::setenv("RAVO_COM1", path_.c_str(), 1);
    session_ = RavoExtendedStartSession(1, RAVO_PORT_TYPE_SERIAL, nullptr);
    // A constructor cannot use ASSERT_*, so a failed start is only recorded and construction goes
    // on; the destructor therefore tests session_ before ending it.
    EXPECT_GT(session_, 0) << "no session on the virtual port";
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = rom_[i];
    EXPECT_EQ(RavoRom(session_, state(), number), 1);
}

VirtualDevice::~VirtualDevice() {
    if (session_ > 0) RavoEndSession(session_);
    server_->stop();
    ::unlink(path_.c_str());
}

trelsim::DeviceSpec VirtualDevice::snapshot() const { return server_->snapshot().devices.at(0).deviceSpec; }

Bytes VirtualDevice::memory() const {
    Bytes memory = snapshot().memory;
    const size_t size = trelsim::DataMemorySize(rom_[0]);
    // The snapshot may be shorter than the family's memory; the 0xFF tail lets page() index up to
    // the full size.
    if (memory.size() < size) memory.resize(size, 0xFF);
    return memory;
}

Bytes VirtualDevice::page(int page) const {
    const Bytes all = memory();
    return Bytes(all.begin() + page * kPageSize, all.begin() + (page + 1) * kPageSize);
}

uint64_t VirtualDevice::lineCharacters() const { return server_->stats().characters; }
void VirtualDevice::resetLineCount() { server_->resetStats(); }

void VirtualDevice::withDevice(const std::function<void(trelsim::ModelDevice &)> &action) {
    server_->withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) { action(*devices.at(0)); });
}

// Returns the create code if that is negative, otherwise the result of the write. maxSize is
// filled even when the create fails, with -1 if the call left room alone. content must fit
// int16_t, at most 32767 bytes.
int32_t WriteNewFile(VirtualDevice &device, const char *name, uint8_t extension, const Bytes &content,
                     int16_t *maxSize) {
    FileEntry entry = Entry(name, extension);
    int16_t room = -1;
    const int32_t h = RavoCreateFile(device.session(), device.state(), &room, &entry);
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
    if (r != RAVO_FILE_DELIVERED) {
        // An error becomes a list element, so a comparison with the expected names fails and shows
        // the code; a code of 0 gives an empty list.
        if (r != 0) names.push_back("error " + std::to_string(r));
        return names;
    }
    names.push_back(NameOf(entry));
    while ((r = RavoNextFile(device.session(), device.state(), &entry)) == 1) names.push_back(NameOf(entry));
    if (r != 0) names.push_back("error " + std::to_string(r));
    return names;
}

}  // namespace filestruct_test
