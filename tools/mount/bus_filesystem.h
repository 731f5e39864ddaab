// The bus as a filesystem: the mount's operations on paths, independent of
// the kernel interface that calls them. Every operation takes the one lock
// that also guards the session; reads of files opened read-only are served
// from the copy taken at open, without it.
//
// Layout: /ROM/ per device, holding the device's file structure (NAME.EXT
// files, NAME directories) and the raw view /ROM/.ravo/ (raw_view.h), and
// the files under names the device cannot hold (temporary_files.h).
//
// What callers may rely on:
// - A name that getattr reports, open reaches; a refused create leaves
//   nothing behind, and the same call made again answers the same.
// - A write() the device has no room for answers ENOSPC, and so do the
//   flushes of its handle, which then write nothing.
// - A directory whose entry leads back to a page of the directories above
//   it answers EIO, and nothing below it is served or changed.
// - Counter files are read-only: the file operations write a file only
//   whole and new, and a counter belongs to its page, which a new copy
//   would not keep.
// - A file's contents are written once: at the first flush that holds
//   data, or at release for a file that stays empty. On EPROM devices a
//   change that would program nothing new is not run.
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
#include "file_buffer.h"
#include "temporary_files.h"

namespace ravo_mount {

struct MountSettings {
    std::chrono::milliseconds rescanInterval{2000};
    uid_t owner = 0;
    gid_t group = 0;
    std::size_t temporaryBytes = kDefaultTemporaryBytes;  // all files under temporary names together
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
    // At the unmount: logs and drops what was never written to a device.
    void unmounting();

  private:
    struct Place;
    Place locate(const std::string &path);
    DeviceRecord device(const std::string &romText);
    // Under the lock: the body's answer, or the errno of what it threw, logged.
    template <typename Body>
    int guarded(const std::string &path, Body body);
    template <typename Body>
    int attempt(const std::string &path, Body body);  // the lock already held
    int failure(const std::string &path, OperationFailed &failed);
    void checkLeadsNowhereBack(const Place &place, const FileEntry &directory, const std::vector<int> &walked);

    void statOf(const Place &place, struct stat *out);
    void fileStat(const Place &place, struct stat *out);
    void commit(FileBuffer &buffer);
    void commitAddFile(const DeviceRecord &device, FileBuffer &buffer);
    bool sameAsOnDevice(const DeviceRecord &device, const FileBuffer &buffer, const FileEntry &existing);
    static bool waitsForRelease(const FileBuffer &buffer);
    std::shared_ptr<FileBuffer> writerFor(const Place &place, bool truncate);
    // 0, or ENOSPC with the cause logged and kept on the buffer, for a
    // device file about to hold `size` bytes.
    int roomFor(FileBuffer &buffer, std::size_t size, const std::string &what);
    int roomForTemporary(const FileBuffer &buffer, std::size_t size, const std::string &what);
    OpenHandle *keep(std::unique_ptr<OpenHandle> handle);

    std::shared_ptr<FileBuffer> makeTemporary(const Place &place);
    void dropTemporary(const Place &place);
    void renameTemporaryOntoDevice(const Place &source, const Place &target, const EntryName &newName);
    void renameDeviceFile(const Place &source, int oldExtension, Place &target, const std::string &to,
                          const EntryName &newName);
    void park(const Place &source, const Place &target);
    void removeParked(const FileBuffer &temporary);
    void bufferMovedTo(const std::shared_ptr<FileBuffer> &buffer, const Place &target, const EntryName &newName);

    Session &session_;
    MountSettings settings_;
    DirectoryCache cache_;
    DeviceFiles files_;
    DeviceRoster roster_;
    std::map<std::string, std::shared_ptr<FileBuffer>> writers_;
    TemporaryFiles temporary_;
    // Every handle not yet released; the kernel may not release them all
    // before an unmount.
    std::map<OpenHandle *, std::unique_ptr<OpenHandle>> handles_;
    std::optional<Rom> deviceInUse_;  // the device of the operation under way
    std::chrono::system_clock::time_point mountedAt_;
    std::mutex lock_;
};

}  // namespace ravo_mount
