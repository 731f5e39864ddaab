/*
 * Carries out device, file and page operations through a ravo_client session and hands the results
 * back in the gateway's own types. Open makes the session, and the operations use it without
 * checking, so Open must have succeeded first. Each public operation runs its body through Run and
 * Guard, which turn exceptions into a GatewayError; CheckPort and Describe throw instead and rely
 * on their caller for that. Paths are parsed and checked before the device is touched, so a
 * malformed one costs no bus traffic.
 */
#include "client_bus.h"

#include <exception>
#include <utility>

#include "device_number.h"
#include "ravo_client/device_path.h"
#include "ravo_client/errors.h"
#include "ravo_client/files.h"
#include "ravo_client/pages.h"
#include "ravo_client/port_diagnosis.h"
#include "ravo_client/vocabulary.h"

namespace ravo_gateway {

namespace {

using ravo_client::DevicePath;
using ravo_client::FileStructure;
using ravo_client::OperationFailed;

// Shared by List and Stat, so that both describe an entry alike. Size and counter come from the
// listing, the other numbers from the directory entry inside it.
EntryInfo EntryOf(const ravo_client::ListingEntry &listed) {
    EntryInfo entry;
    entry.name = listed.name();
    entry.kind = ravo_client::KindText(listed.kind());
    entry.extension = listed.entry.extension;
    entry.startPage = listed.entry.startPage;
    entry.pages = listed.entry.pageCount;
    entry.attribute = listed.entry.attribute;
    entry.size = listed.size;
    entry.counter = listed.counter;
    return entry;
}

// "KIND (PART)", as `ravo list` describes a device.
std::string ListedDescription(const ravo_client::FamilyDescription &text, bool known) {
    return known ? text.kind + " (" + text.part + ")" : "family not known";
}

// The bitmap page comes from the family's properties, everything else from its specification, so
// callers must fetch both for the same device.
void SetFamily(DeviceInfo &info, const RavoFamilySpec &familySpec, const RavoFamilyProperties &properties) {
    info.memoryType = familySpec.memoryType;
    info.pages = familySpec.pageCount;
    info.pageLength = familySpec.pageLength;
    info.statusPages = familySpec.statusPageCount;
    info.statusPageLength = familySpec.statusPageLength;
    info.bitmapPage = properties.bitmapPage;
    info.overdrive = familySpec.overdriveCapable != 0;
}

void SetDescription(DeviceInfo &info, const ravo_client::FamilyDescription &text, bool known) {
    info.known = known;
    info.part = text.part;
    info.variant = text.variant;
    info.kind = text.kind;
    info.description = ListedDescription(text, known);
}

}  // namespace

ClientBus::ClientBus(ravo_client::PortChoice port, std::string portName)
    : port_(port), portName_(std::move(portName)) {}

ClientBus::~ClientBus() { Close(); }

// Runs body and returns nothing on success. Clauses are tried in order, so the general
// std::exception one has to stay last. session_ is tested because Open also runs through here:
// when the Session constructor throws, there is no session yet to explain the failure.
std::optional<GatewayError> ClientBus::Guard(const std::function<void()> &body) {
    try {
        body();
        return std::nullopt;
    } catch (OperationFailed &failure) {
        if (session_) session_->explain(failure);
        return ErrorOf(failure);
    } catch (const ravo_client::ArgumentRefused &refused) {
        return ErrorOf(refused);
    } catch (const std::exception &error) {
        return Refusal(ErrorCategory::Other, error.what());
    }
}

template <typename T, typename Body>
BusResult<T> ClientBus::Run(Body body) {
    // The optional lets body's result out of the void function that Guard takes, without T needing
    // a default constructor. It is filled whenever Guard reports no error, so the dereference
    // below holds.
    std::optional<T> value;
    if (std::optional<GatewayError> error = Guard([&] { value = body(); })) return *error;
    return std::move(*value);
}

BusStatus ClientBus::Open() {
    // Gives up the old session before the new one is made, so the two never hold the port
    // together. If opening then fails, session_ stays empty.
    Close();
    return Run<Done>([&] {
        session_ = std::make_unique<ravo_client::Session>(port_, portName_);
        return Done{};
    });
}

void ClientBus::Close() {
    looks_.reset();
    session_.reset();
}

// Throws on trouble and returns nothing, so it belongs inside a Guard body.
void ClientBus::CheckPort() {
    const int32_t reset = RavoTouchReset(session_->handle());
    // Both 0 and 1 count as a working port. A negative result is a failure with its code; any
    // other value is reported as a missing adapter.
    if (reset == 0 || reset == 1) return;
    if (reset < 0) throw OperationFailed("resetting the bus", reset, ravo_client::Layer::Network);
    const std::string path = ravo_client::PortPath(port_.port);
    // Takes the first name there is: the one given at construction, then the port's path, then the
    // number, such as "port 3".
    const std::string shown = !portName_.empty() ? portName_ : !path.empty() ? path : "port " + std::to_string(port_.port);
    throw OperationFailed::Refusal("looking at the bus", ravo_client::Cause::NoAdapter, {{"path", shown}});
}

// Unlike Info, this accepts a family the table lacks and passes record.known on. It throws on
// failure.
DeviceInfo ClientBus::Describe(const Rom &rom) {
    // DescribeCurrent takes only the session, so the device must be made current before it.
    session_->makeCurrent(rom);
    const ravo_client::FamilyRecord record = ravo_client::DescribeCurrent(*session_);
    DeviceInfo info;
    info.rom = rom;
    SetDescription(info, record.description, record.known);
    SetFamily(info, record.familySpec, record.properties);
    return info;
}

BusResult<DeviceInfo> ClientBus::Info(const Rom &rom) {
    // As the tool's info: a family the table lacks fails as it fails there.
    return Run<DeviceInfo>([&] {
        // The family calls below take no ROM and answer for the selected device, so the selection
        // has to come first.
        session_->select(RomText(rom));
        const RavoFamilySpec familySpec = session_->familySpec();
        const RavoFamilyProperties properties = session_->familyProperties();
        DeviceInfo info;
        info.rom = rom;
        // Known is simply true here: an unknown family has already thrown above.
        SetDescription(info, ravo_client::SplitDescription(familySpec.description), true);
        SetFamily(info, familySpec, properties);
        info.freePages = FileStructure(*session_).freePages(rom);
        return info;
    });
}

BusResult<std::vector<EntryInfo>> ClientBus::List(const Rom &rom, const std::string &directory) {
    return Run<std::vector<EntryInfo>>([&] {
        const DevicePath path = ravo_client::ParseDirectoryPath(directory);
        std::vector<EntryInfo> entries;
        for (const ravo_client::ListingEntry &listed : FileStructure(*session_).list(rom, path).entries)
            entries.push_back(EntryOf(listed));
        return entries;
    });
}

BusResult<EntryInfo> ClientBus::Stat(const Rom &rom, const std::string &path) {
    return Run<EntryInfo>([&] {
        const DevicePath parsed = ravo_client::ParsePath(path);
        // A missing entry comes back as an empty optional, not as an exception, so the throw below
        // makes it the error a caller expects.
        std::optional<ravo_client::ListingEntry> found = FileStructure(*session_).find(rom, parsed);
        // As opening a file that is not there fails.
        if (!found) throw OperationFailed("finding " + parsed.text, RAVO_E_ADDRESS, ravo_client::Layer::Files);
        return EntryOf(*found);
    });
}

BusResult<FileData> ClientBus::Read(const Rom &rom, const std::string &path) {
    return Run<FileData>([&] {
        const DevicePath file = ravo_client::ParseFilePath(path);
        ravo_client::FileContent content = FileStructure(*session_).read(rom, file);
        FileData data{std::move(content.bytes), std::nullopt};
        // Only files with the counter extension report a counter; for others it stays unset,
        // whatever the read returned. Moving the bytes out above leaves content.counter intact.
        if (file.extension == ravo_client::kCounterFileExtension) data.counter = content.counter;
        return data;
    });
}

BusResult<std::vector<PageImage>> ClientBus::Dump(const Rom &rom, int first, int count, bool status) {
    return Run<std::vector<PageImage>>([&] {
        session_->makeCurrent(rom);
        const RavoFamilySpec familySpec = session_->familySpec();
        // Status pages have their own length. ReadPages takes the last page, not a count: first 4
        // and count 3 read pages 4 to 4 + 3 - 1 = 6.
        const int length = status ? familySpec.statusPageLength : familySpec.pageLength;
        std::vector<PageImage> pages;
        for (const ravo_client::PageImage &image :
             ravo_client::ReadPages(*session_, familySpec.memoryType, first, first + count - 1, length, status)) {
            PageImage page{image.page, image.bytes, std::nullopt, std::nullopt};
            // A negative counter or redirection means there is none and becomes an empty optional;
            // 0 is a real value and is kept.
            if (image.counter >= 0) page.counter = image.counter;
            if (image.redirectedTo >= 0) page.redirectedTo = image.redirectedTo;
            pages.push_back(std::move(page));
        }
        return pages;
    });
}

BusStatus ClientBus::Write(const Rom &rom, const std::string &path, const Bytes &data, bool replace) {
    return Run<Done>([&] {
        const DevicePath file = ravo_client::ParseFilePath(path);
        FileStructure(*session_).write(rom, file, data,
                                       replace ? ravo_client::WriteMode::Replace : ravo_client::WriteMode::New);
        return Done{};
    });
}

BusStatus ClientBus::Append(const Rom &rom, const std::string &path, const Bytes &data) {
    return Run<Done>([&] {
        const DevicePath file = ravo_client::ParseFilePath(path);
        // Refuses an unsuitable file or size before anything is read or written.
        ravo_client::CheckAppend(file, data.size());
        FileStructure files(*session_);
        // What the add-file is meant to hold once the bytes are in: an append
        // cut short is completed from it.
        Bytes intended;
        // Has to be read before the append, since afterwards old and new bytes could not be told
        // apart. A file of 10 bytes and data of 4 give 14 intended bytes; without a file, intended
        // is the data alone.
        if (files.find(rom, file)) intended = files.read(rom, file).bytes;
        intended.insert(intended.end(), data.begin(), data.end());
        try {
            files.append(rom, file, data);
        } catch (OperationFailed &failure) {
            // Only a failure that carries a code leads to the completion; one without is passed on
            // as it is.
            if (!failure.hasCode()) throw;
            // Explained before completeAppend uses the session again, as this failure may still be
            // the one reported.
            session_->explain(failure);
            try {
                files.completeAppend(rom, file, intended);
            } catch (const OperationFailed &) {
                // Reports the append's own failure. A bare throw here would pass on the
                // completion's instead. When the completion succeeds, the whole append counts as a
                // success.
                throw failure;
            }
        }
        return Done{};
    });
}

BusStatus ClientBus::Remove(const Rom &rom, const std::string &path) {
    return Run<Done>([&] {
        FileStructure(*session_).remove(rom, ravo_client::ParseFilePath(path));
        return Done{};
    });
}

BusStatus ClientBus::MakeDirectory(const Rom &rom, const std::string &path) {
    return Run<Done>([&] {
        const DevicePath directory = ravo_client::ParseDirectoryPath(path);
        // The flag tells the two directory changes apart: true for making one, false for removing
        // one as in RemoveDirectory.
        ravo_client::CheckDirectoryChange(directory, true);
        FileStructure(*session_).makeDirectory(rom, directory);
        return Done{};
    });
}

BusStatus ClientBus::RemoveDirectory(const Rom &rom, const std::string &path) {
    return Run<Done>([&] {
        const DevicePath directory = ravo_client::ParseDirectoryPath(path);
        ravo_client::CheckDirectoryChange(directory, false);
        FileStructure(*session_).removeDirectory(rom, directory);
        return Done{};
    });
}

BusStatus ClientBus::Rename(const Rom &rom, const std::string &path, const std::string &newName) {
    return Run<Done>([&] {
        const DevicePath file = ravo_client::ParseFilePath(path);
        // The new name is parsed as a file name, not a path, and CheckRename sees both names
        // before the device does.
        const DevicePath renamed = ravo_client::ParseFileName(newName);
        ravo_client::CheckRename(file, renamed);
        FileStructure(*session_).rename(rom, file, renamed);
        return Done{};
    });
}

BusStatus ClientBus::Format(const Rom &rom) {
    // The request's confirmation field has been checked: the plan is taken.
    return Run<Done>([&] {
        // The callback is asked to approve the plan and always agrees, so nothing here stops a
        // format: the caller must have settled the confirmation beforehand.
        FileStructure(*session_).format(rom, [](const ravo_client::FormatPlan &) { return true; });
        return Done{};
    });
}

}  // namespace ravo_gateway
