// A bus for the gateway's tests, kept in memory: devices attached and
// detached by the test, a port that can be made to fail, operations that can
// be made slow, and a small file model (files and directories by path,
// without the device format) that answers with the client library's error
// categories. It records how many operations ran at once and every change it
// made.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gateway_bus.h"

namespace gatewaytest {

using ravo_gateway::Bytes;
using ravo_gateway::DeviceInfo;
using ravo_gateway::GatewayError;
using ravo_gateway::Rom;

// A device of family `family` with `pages` pages and a file structure.
DeviceInfo FakeDevice(uint8_t family, uint64_t serial, int pages = 16, const std::string &description = "fake NVRAM");

class FakeBus : public ravo_gateway::GatewayBus {
  public:
    // Test side; any thread.
    void Attach(const DeviceInfo &device, bool formatted = true);
    void Detach(const Rom &rom);
    void SetAlarm(const Rom &rom, bool alarm);
    // While set, Open and Watch fail with this error.
    void FailPort(std::optional<GatewayError> error);
    // Every device and file operation takes at least this long.
    void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }
    void PutFile(const Rom &rom, const std::string &path, const Bytes &data);
    std::optional<Bytes> File(const Rom &rom, const std::string &path) const;
    // Changes made (write, append, remove, mkdir, rmdir, rename, format).
    int changes() const { return changes_; }
    // The most operations that were ever running at once.
    int mostAtOnce() const { return mostAtOnce_; }
    // Changes of presence not yet reported by Watch.
    size_t unreported() const;
    int opens() const { return opens_; }
    // No operation is running.
    bool idle() const { return running_ == 0; }

    // The gateway's side.
    ravo_gateway::BusStatus Open() override;
    void Close() override;
    ravo_gateway::BusResult<std::vector<ravo_gateway::PresenceEvent>> Watch() override;
    ravo_gateway::BusResult<DeviceInfo> Info(const Rom &rom) override;
    ravo_gateway::BusResult<std::vector<ravo_gateway::EntryInfo>> List(const Rom &rom, const std::string &directory) override;
    ravo_gateway::BusResult<ravo_gateway::EntryInfo> Stat(const Rom &rom, const std::string &path) override;
    ravo_gateway::BusResult<ravo_gateway::FileData> Read(const Rom &rom, const std::string &path) override;
    ravo_gateway::BusResult<std::vector<ravo_gateway::PageImage>> Dump(const Rom &rom, int first, int count, bool status) override;
    ravo_gateway::BusStatus Write(const Rom &rom, const std::string &path, const Bytes &data, bool replace) override;
    ravo_gateway::BusStatus Append(const Rom &rom, const std::string &path, const Bytes &data) override;
    ravo_gateway::BusStatus Remove(const Rom &rom, const std::string &path) override;
    ravo_gateway::BusStatus MakeDirectory(const Rom &rom, const std::string &path) override;
    ravo_gateway::BusStatus RemoveDirectory(const Rom &rom, const std::string &path) override;
    ravo_gateway::BusStatus Rename(const Rom &rom, const std::string &path, const std::string &newName) override;
    ravo_gateway::BusStatus Format(const Rom &rom) override;

  private:
    struct Device {
        DeviceInfo info;
        bool formatted = true;
        std::map<std::string, Bytes> files;
        std::set<std::string> directories;
        Bytes memory;  // pages * 32 bytes, for dump
    };
    class Running;  // counts an operation while it runs

    // With lock_ held: the device's file model, or the error for it.
    ravo_gateway::BusResult<Device *> Files(const Rom &rom);
    void UpdateFreePages(Device &device);

    mutable std::mutex lock_;
    std::map<Rom, Device> devices_;
    std::vector<ravo_gateway::PresenceEvent> unreported_;
    std::optional<GatewayError> portError_;
    bool open_ = false;
    bool reportAll_ = false;
    std::atomic<std::chrono::milliseconds> delay_{std::chrono::milliseconds(0)};
    std::atomic<int> changes_{0};
    std::atomic<int> running_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<int> opens_{0};
};

}  // namespace gatewaytest
