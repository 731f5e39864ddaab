// The file structure of the devices on a session's bus, by path: listings
// with each file's exact size, whole-file reads, writes (a new file, or a
// safe replacement), appends to add-files and their completion after a
// failure, renames, removal, attributes, directories, free pages and
// formats. Every operation makes its device current and works in the
// directory of its path; every change runs in a ChangeScope, so on EPROM it
// is programmed in one run at its end, or not at all.
//
// Callers rely on:
// - A listing reads each file once, for its size (and a counter file's
//   counter); a file that cannot be read keeps no size, unless the device
//   is gone, which fails the listing.
// - A replacement writes the new contents under a temporary name first:
//   the old file stays readable until they are complete, and without room
//   for both the replacement fails as no space with nothing changed.
// - A failure names its cause where the bus shows it (Session::explain).
// - The Check functions refuse, before any device is touched, the
//   arguments the operations would refuse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ravo_client/device_path.h"
#include "ravo_client/file_operations.h"
#include "ravo_client/rom_numbers.h"
#include "ravo_client/vocabulary.h"

namespace ravo_client {

class Session;

struct ListingEntry {
    FileEntry entry{};
    std::string path;                 // as shown: /SUB/NAME.EXT
    std::optional<std::size_t> size;  // a file's content bytes; none for a directory or an unreadable file
    std::optional<uint32_t> counter;  // counter files

    EntryKind kind() const { return KindOf(entry.extension); }
    bool isDirectory() const { return entry.extension == kDirectoryExtension; }
    // NAME.EXT, or NAME for a directory.
    std::string name() const { return EntryText(entry); }
};

struct DirectoryListing {
    std::string path;  // the directory as shown
    std::vector<ListingEntry> entries;
    std::array<uint8_t, 32> bitmap{};  // the device's page bitmap, as the listing gave it
};

enum class WriteMode { New, Replace };

// What a format will lose, asked before anything is written (or, on
// EPROM, programmed).
struct FormatPlan {
    bool eprom = false;
    int pagesLeft = -1;  // EPROM: the free pages the format will leave
};

struct FormatReport {
    bool eprom = false;
    int pagesLeft = -1;  // the free pages after the format; -1 when they cannot be read
};

// Arguments the operations refuse, checked before any device is touched;
// each throws ArgumentRefused.
void CheckWrite(const DevicePath &file, std::size_t size);
void CheckAppend(const DevicePath &file, std::size_t size);
void CheckRename(const DevicePath &file, const DevicePath &newName);
void CheckAttributePath(const DevicePath &path);
void CheckDirectoryChange(const DevicePath &directory, bool make);

class FileStructure {
  public:
    explicit FileStructure(Session &session) : session_(session) {}

    DirectoryListing list(const Rom &rom, const DevicePath &directory);
    // The entry the path names, with its size; none when the directory does
    // not hold it. The root is a directory entry of its own.
    std::optional<ListingEntry> find(const Rom &rom, const DevicePath &path);
    FileContent read(const Rom &rom, const DevicePath &file);

    // A new file; with Replace an existing one is replaced safely.
    void write(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data, WriteMode mode);
    // Appends to the add-file, making it when it is not there.
    void append(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data);
    // After an append that failed part way: makes the add-file hold
    // `intended` (what it held before and the bytes appended), writing only
    // what the device lacks and completing a byte left half programmed.
    void completeAppend(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &intended);
    // Ends the growth of an add-file for good.
    void terminate(const Rom &rom, const DevicePath &file);
    // Renames within the directory; the path the file has afterwards.
    DevicePath rename(const Rom &rom, const DevicePath &file, const DevicePath &newName);
    void remove(const Rom &rom, const DevicePath &file);
    void makeDirectory(const Rom &rom, const DevicePath &directory);
    void removeDirectory(const Rom &rom, const DevicePath &directory);
    // Protects a file (attribute 1), or flags a directory (attribute 2), or clears it.
    void setAttribute(const Rom &rom, const DevicePath &path, bool set);

    // The pages the device's page bitmap marks free; none for a device
    // whose memory holds no readable file structure.
    std::optional<int> freePages(const Rom &rom);
    // Lays down an empty file structure once `confirm` agrees with the plan;
    // OperationFailed (FormatNotConfirmed) with nothing changed when not.
    FormatReport format(const Rom &rom, const std::function<bool(const FormatPlan &)> &confirm);

  private:
    int enter(const Rom &rom, const std::vector<Name> &directories, const std::string &text);
    template <typename Body>
    void change(const Rom &rom, const DevicePath &path, const std::string &what, Body body);
    template <typename Body>
    auto explained(Body body) -> decltype(body());
    std::optional<std::size_t> sizeOf(ListingEntry &listed);
    void replace(const DevicePath &file, const std::vector<FileEntry> &entries, const FileEntry &old,
                 const std::vector<uint8_t> &data, bool usesJob);
    bool pageErased(int page);

    Session &session_;
};

}  // namespace ravo_client
