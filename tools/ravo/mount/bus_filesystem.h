// The bus as a filesystem: the mount's operations on paths, independent of
// the kernel interface that calls them. Every operation takes the one lock
// that also guards the session; reads of files opened read-only are served
// from the copy taken at open, without it.
//
// Layout: /ROM/ per device, holding the device's file structure (NAME.EXT
// files, NAME directories) and the raw view /ROM/.ravo/ (raw_view.h).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

#include "device_files.h"

namespace ravo_tool {

struct MountSettings {
    std::chrono::milliseconds rescanInterval{2000};
    uid_t owner = 0;
    gid_t group = 0;
};

// A file's contents while it is open: a copy for readers, and one shared
// buffer per path for writers, written to the device at flush and fsync.
struct FileBuffer {
    std::string path;
    Rom rom{};
    std::vector<Name> directories;
    EntryName name;
    std::vector<uint8_t> bytes;
    std::size_t deviceSize = 0;  // add-files: bytes already on the device
    bool appendFailed = false;   // add-files: the device may hold part of the last append
    bool onDevice = false;       // the entry exists on the device
    bool dirty = false;
    bool unlinked = false;
    int writers = 0;
};

struct OpenHandle {
    std::shared_ptr<FileBuffer> buffer;
    bool writable = false;
};

class BusFilesystem {
  public:
    BusFilesystem(Session &session, const MountSettings &settings);

    // 0 or a negative errno, as the kernel interface answers.
    int getattr(const std::string &path, struct stat *out);
    int readdir(const std::string &path, std::vector<std::string> *names);
    int open(const std::string &path, int flags, OpenHandle **out);
    int create(const std::string &path, OpenHandle **out);
    int read(OpenHandle *handle, char *out, std::size_t size, off_t offset);  // bytes read
    int write(OpenHandle *handle, const char *data, std::size_t size, off_t offset);  // bytes taken
    int truncate(const std::string &path, off_t size, OpenHandle *handle);
    int flush(OpenHandle *handle);
    void release(OpenHandle *handle);
    int unlink(const std::string &path);
    int mkdir(const std::string &path);
    int rmdir(const std::string &path);
    int rename(const std::string &from, const std::string &to, unsigned int flags);
    int chmod(const std::string &path, mode_t mode);
    int chown(const std::string &path, uid_t owner, gid_t group);
    int exists(const std::string &path);
    int statfs(const std::string &path, struct statvfs *out);
    int getxattr(const std::string &path, const std::string &name, std::string *value);
    int listxattr(const std::string &path, std::vector<std::string> *names);

  private:
    struct Place;
    Place locate(const std::string &path);
    DeviceRecord device(const std::string &romText);
    template <typename Body>
    int guarded(const std::string &path, Body body);
    int failure(const std::string &path, int32_t code, const std::string &what);

    void fileStat(const Place &place, struct stat *out);
    void commit(FileBuffer &buffer);
    void commitAddFile(const DeviceRecord &device, FileBuffer &buffer, const ListedEntry *existing);
    std::shared_ptr<FileBuffer> writerFor(const Place &place, bool truncate);
    int freePages(const DeviceRecord &device);
    OpenHandle *keep(std::unique_ptr<OpenHandle> handle);

    MountSettings settings_;
    DirectoryCache cache_;
    DeviceFiles files_;
    DeviceRoster roster_;
    std::map<std::string, std::shared_ptr<FileBuffer>> writers_;
    // Every handle not yet released; the kernel may not release them all
    // before an unmount.
    std::map<OpenHandle *, std::unique_ptr<OpenHandle>> handles_;
    std::optional<Rom> deviceInUse_;  // the device of the operation under way
    std::chrono::system_clock::time_point mountedAt_;
    std::mutex lock_;
};

}  // namespace ravo_tool
