// What the commands that also run through a gateway (--remote) do on a bus:
// list the devices, find the one an argument names, read its family record
// and free pages, list a directory with sizes, read, write, append, remove,
// make and remove a directory, and read pages. The commands keep their presentation
// to themselves and call only this, so a run through a gateway prints what
// a local run prints: LocalBus does it in the tool's session, RemoteBus
// (with the gateway) through the gateway's requests. Failures are the
// client's: OperationFailed with the category and cause text, and
// ArgumentRefused for an argument refused before any device is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client.h"

namespace ravo_tool {

// A device the search found, with what the family table says of it.
struct ListedDevice {
    Rom rom{};
    FamilyRecord family;  // known false for a family the table lacks
};

class BusAccess {
  public:
    virtual ~BusAccess() = default;

    // The devices the search of this kind finds, in search order.
    virtual std::vector<ListedDevice> devices(SearchKind kind, uint8_t family) = 0;
    // The device a pattern (ParseRomPattern) names, as Session::select finds it.
    virtual Rom select(const std::string &pattern) = 0;
    // The family record of a device select found; fails for a family the
    // table lacks, as Session::familySpec does.
    virtual FamilyRecord family(const Rom &rom) = 0;
    // The pages its page bitmap marks free; none without a file structure.
    virtual std::optional<int> freePages(const Rom &rom) = 0;

    virtual DirectoryListing list(const Rom &rom, const DevicePath &directory) = 0;
    virtual FileContent read(const Rom &rom, const DevicePath &file) = 0;
    virtual void write(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data, WriteMode mode) = 0;
    virtual void append(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data) = 0;
    virtual void remove(const Rom &rom, const DevicePath &file) = 0;
    virtual void makeDirectory(const Rom &rom, const DevicePath &directory) = 0;
    virtual void removeDirectory(const Rom &rom, const DevicePath &directory) = 0;
    // Pages first to last of the data (or status) memory of a device whose
    // record is `family`.
    virtual std::vector<PageImage> pages(const Rom &rom, const FamilyRecord &family, int first, int last,
                                         bool status) = 0;
};

// The bus of the tool's own session.
class LocalBus : public BusAccess {
  public:
    explicit LocalBus(Session &session) : session_(session) {}

    std::vector<ListedDevice> devices(SearchKind kind, uint8_t family) override;
    Rom select(const std::string &pattern) override;
    FamilyRecord family(const Rom &rom) override;
    std::optional<int> freePages(const Rom &rom) override;
    DirectoryListing list(const Rom &rom, const DevicePath &directory) override;
    FileContent read(const Rom &rom, const DevicePath &file) override;
    void write(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data, WriteMode mode) override;
    void append(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data) override;
    void remove(const Rom &rom, const DevicePath &file) override;
    void makeDirectory(const Rom &rom, const DevicePath &directory) override;
    void removeDirectory(const Rom &rom, const DevicePath &directory) override;
    std::vector<PageImage> pages(const Rom &rom, const FamilyRecord &family, int first, int last,
                                 bool status) override;

  private:
    Session &session_;
};

}  // namespace ravo_tool
