// The gateway's bus on a real port: GatewayBus on the client library. One
// ravo_client::Session on the port, the file structure by path
// (FileStructure: listings with sizes, the safe replace, appends completed
// after a cut), raw pages, and the looks at the bus (client_watch.cpp).
// Paths are parsed as the tool parses them (the lenient form), so a path
// the tool refuses is refused here with the same cause; every failure is
// the client's category and cause text, with the cause found on the bus
// where it shows one (a device that left, no file structure).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gateway_bus.h"
#include "ravo_client/session.h"

namespace ravo_gateway {

class ClientBus : public GatewayBus {
  public:
    // portName, when not empty, names the port in messages (as the tool's
    // --virtual does).
    explicit ClientBus(ravo_client::PortChoice port, std::string portName = "");
    ~ClientBus() override;
    ClientBus(const ClientBus &) = delete;
    ClientBus &operator=(const ClientBus &) = delete;

    BusStatus Open() override;
    void Close() override;
    BusResult<std::vector<PresenceEvent>> Watch() override;
    BusResult<DeviceInfo> Info(const Rom &rom) override;
    BusResult<std::vector<EntryInfo>> List(const Rom &rom, const std::string &directory) override;
    BusResult<EntryInfo> Stat(const Rom &rom, const std::string &path) override;
    BusResult<FileData> Read(const Rom &rom, const std::string &path) override;
    BusResult<std::vector<PageImage>> Dump(const Rom &rom, int first, int count, bool status) override;
    BusStatus Write(const Rom &rom, const std::string &path, const Bytes &data, bool replace) override;
    BusStatus Append(const Rom &rom, const std::string &path, const Bytes &data) override;
    BusStatus Remove(const Rom &rom, const std::string &path) override;
    BusStatus MakeDirectory(const Rom &rom, const std::string &path) override;
    BusStatus RemoveDirectory(const Rom &rom, const std::string &path) override;
    BusStatus Rename(const Rom &rom, const std::string &path, const std::string &newName) override;
    BusStatus Format(const Rom &rom) override;

  private:
    // Runs body, turning the client's failures into a GatewayError
    // (explained where the bus shows the cause); none when it succeeded.
    std::optional<GatewayError> Guard(const std::function<void()> &body);
    template <typename T, typename Body>
    BusResult<T> Run(Body body);
    // Throws OperationFailed (no adapter answers) when a reset of the bus
    // gets no usable echo: the port went away (a search there finds nothing
    // rather than failing).
    void CheckPort();
    // The record of a device a look found, from the family table alone (no
    // transfer: the free pages are left to Info); never fails for a family
    // the table lacks (known false).
    DeviceInfo Describe(const Rom &rom);

    // What the looks at the bus keep between them; client_watch.cpp holds it.
    class Looks;
    struct LooksDeleter {
        void operator()(Looks *looks) const;
    };

    ravo_client::PortChoice port_;
    std::string portName_;
    std::unique_ptr<ravo_client::Session> session_;
    std::unique_ptr<Looks, LooksDeleter> looks_;
};

}  // namespace ravo_gateway
