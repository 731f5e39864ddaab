// Connects libfuse's callbacks to a BusFilesystem and serves the mount until it ends. ServeMount()
// builds the arguments and the callback table, mounts, runs the loop under the end signals'
// handlers, then unmounts. The callbacks fetch the filesystem from libfuse's context and pass on
// its results, negative for failures; an open file travels between them as an OpenHandle pointer
// in the file info. The signal handler works on globals, so one mount is served at a time. The API
// version has to be defined before fuse.h is included.
#define FUSE_USE_VERSION 35
#include "fuse_bridge.h"

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <stdexcept>

namespace ravo_mount {

namespace {

BusFilesystem &Filesystem() { return *static_cast<BusFilesystem *>(fuse_get_context()->private_data); }

// libfuse may pass no file info, as for a truncate by path; the filesystem then gets a null
// handle.
OpenHandle *HandleOf(const fuse_file_info *info) {
    return info ? reinterpret_cast<OpenHandle *>(static_cast<uintptr_t>(info->fh)) : nullptr;
}

void KeepHandle(fuse_file_info *info, OpenHandle *handle) {
    info->fh = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

void *Init(fuse_conn_info *connection, fuse_config *config) {
    // O_TRUNC comes with the open, not as a separate truncate the device would see.
    connection->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    // A file removed while open goes at once; the structure has no hidden names.
    config->hard_remove = 1;
    // The kernel keeps no name or attributes of its own: every lookup asks
    // the mount, so a name the mount refused, or a device that left, is never
    // shown from the kernel's memory. The mount answers from its listings.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // libfuse takes what init returns as the new private_data, so the pointer has to be handed
    // back or Filesystem() would lose it.
    return fuse_get_context()->private_data;
}

int GetAttr(const char *path, struct stat *out, fuse_file_info *) { return Filesystem().getattr(path, out); }

int ReadDirectory(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
                  fuse_readdir_flags) {
    std::vector<std::string> names;
    // The names are complete before the first fill, so a failure leaves no half-filled directory.
    // Offset 0 in the fill calls tells libfuse to take the whole directory in one pass, which is
    // why the offset asked for is ignored.
    int result = Filesystem().readdir(path, &names);
    if (result < 0) return result;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const std::string &name : names) fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char *path, fuse_file_info *info) {
    OpenHandle *handle = nullptr;
    int result = Filesystem().open(path, info->flags, &handle);
    // Kept on success alone: libfuse calls no release for an open that failed.
    if (result == 0) KeepHandle(info, handle);
    return result;
}

int Create(const char *path, mode_t, fuse_file_info *info) {
    OpenHandle *handle = nullptr;
    int result = Filesystem().create(path, &handle);
    if (result == 0) KeepHandle(info, handle);
    return result;
}

int Read(const char *, char *out, size_t size, off_t offset, fuse_file_info *info) {
    return Filesystem().read(HandleOf(info), out, size, offset);
}

int Write(const char *, const char *data, size_t size, off_t offset, fuse_file_info *info) {
    return Filesystem().write(HandleOf(info), data, size, offset);
}

int Truncate(const char *path, off_t size, fuse_file_info *info) {
    return Filesystem().truncate(path, size, HandleOf(info));
}

int Flush(const char *, fuse_file_info *info) { return Filesystem().flush(HandleOf(info)); }

// Does the same as a flush; the flag for syncing data alone makes no difference.
int Fsync(const char *, int, fuse_file_info *info) { return Filesystem().flush(HandleOf(info)); }

// Comes once per open, after the last descriptor is closed, while flush may come several times
// before. The kernel drops a result from release, so a failed write has to be reported by flush.
int Release(const char *, fuse_file_info *info) {
    Filesystem().release(HandleOf(info));
    return 0;
}

int Unlink(const char *path) { return Filesystem().unlink(path); }
int MakeDirectory(const char *path, mode_t) { return Filesystem().mkdir(path); }
int RemoveDirectory(const char *path) { return Filesystem().rmdir(path); }
int Rename(const char *from, const char *to, unsigned int flags) { return Filesystem().rename(from, to, flags); }
int ChangeMode(const char *path, mode_t mode, fuse_file_info *) { return Filesystem().chmod(path, mode); }

int ChangeOwner(const char *path, uid_t owner, gid_t group, fuse_file_info *) {
    return Filesystem().chown(path, owner, group);
}

// The structure keeps no times: setting them changes nothing and is no failure.
int SetTimes(const char *path, const struct timespec[2], fuse_file_info *) { return Filesystem().exists(path); }

int StatFilesystem(const char *path, struct statvfs *out) { return Filesystem().statfs(path, out); }

// value: size 0 asks for the length only.
int AnswerBytes(const std::string &bytes, char *value, size_t size) {
    if (size == 0) return static_cast<int>(bytes.size());
    // A buffer too small gets nothing, not a part: 10 bytes asked for with size 4 give -ERANGE,
    // and the caller can ask for the length and try again.
    if (size < bytes.size()) return -ERANGE;
    std::memcpy(value, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

int GetAttribute(const char *path, const char *name, char *value, size_t size) {
    std::string text;
    int result = Filesystem().getxattr(path, name, &text);
    return result < 0 ? result : AnswerBytes(text, value, size);
}

int ListAttributes(const char *path, char *list, size_t size) {
    std::vector<std::string> names;
    int result = Filesystem().listxattr(path, &names);
    if (result < 0) return result;
    std::string joined;
    // Each name keeps its closing NUL, as listxattr expects: "a" and "bc" give 5 bytes.
    for (const std::string &name : names) joined += name + '\0';
    return AnswerBytes(joined, list, size);
}

int SetAttribute(const char *, const char *, const char *, size_t, int) { return -ENOTSUP; }
int RemoveAttribute(const char *, const char *) { return -ENOTSUP; }

// Callbacks not set here stay null, which libfuse takes as not implemented. fuse_new() copies the
// table, so a local one will do.
fuse_operations Operations() {
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDirectory;
    operations.open = Open;
    operations.create = Create;
    operations.read = Read;
    operations.write = Write;
    operations.truncate = Truncate;
    operations.flush = Flush;
    operations.fsync = Fsync;
    operations.release = Release;
    operations.unlink = Unlink;
    operations.mkdir = MakeDirectory;
    operations.rmdir = RemoveDirectory;
    operations.rename = Rename;
    operations.chmod = ChangeMode;
    operations.chown = ChangeOwner;
    operations.utimens = SetTimes;
    operations.statfs = StatFilesystem;
    operations.getxattr = GetAttribute;
    operations.listxattr = ListAttributes;
    operations.setxattr = SetAttribute;
    operations.removexattr = RemoveAttribute;
    return operations;
}

// The end signals. A signal may reach any thread, the virtual bus's too;
// the loop's own thread waits on a semaphore that only a signal delivered to
// it interrupts, so the handler passes the signal on to that thread.
fuse_session *servedSession = nullptr;
pthread_t loopThread;
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Marks the session as ended, then wakes the loop's thread if the signal reached another one. On
// the loop's own thread nothing is passed on, so the signal does not go round for ever.
void EndOnSignal(int signal) {
    if (servedSession) fuse_session_exit(servedSession);
    if (!pthread_equal(pthread_self(), loopThread)) pthread_kill(loopThread, signal);
}

// Installs the handlers for the life of the object and puts the previous ones back. It must be
// made on the thread that runs the loop, as that is the thread it records.
class EndSignals {
  public:
    explicit EndSignals(fuse_session *session) {
        // Both globals are set before the first handler is installed, since a signal may arrive
        // right after; the destructor restores the handlers before it clears the session.
        servedSession = session;
        loopThread = pthread_self();
        // Zeroed, so SA_RESTART is not set: the loop's wait on its semaphore must be interrupted
        // by the signal, not resumed.
        struct sigaction action {};
        action.sa_handler = EndOnSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &action, &previous_[i]);
        struct sigaction ignore {};
        // A write to a closed pipe or socket then fails with EPIPE instead of ending the process.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previousPipe_);
    }
    ~EndSignals() {
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &previous_[i], nullptr);
        sigaction(SIGPIPE, &previousPipe_, nullptr);
        servedSession = nullptr;
    }
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

  private:
    struct sigaction previous_[std::size(kEndSignals)] {};
    struct sigaction previousPipe_ {};
};

class FuseArguments {
  public:
    explicit FuseArguments(const FuseSettings &settings) {
        // The first argument stands for the program's name and is not parsed as an option.
        add("ravo");
        if (settings.debug) add("-d");
        // Each option becomes a pair: allow_other is passed as "-o" and "allow_other".
        for (const std::string &option : settings.options) {
            add("-o");
            add(option);
        }
    }
    ~FuseArguments() { fuse_opt_free_args(&arguments_); }
    FuseArguments(const FuseArguments &) = delete;
    FuseArguments &operator=(const FuseArguments &) = delete;
    fuse_args *get() { return &arguments_; }

  private:
    void add(const std::string &argument) {
        if (fuse_opt_add_arg(&arguments_, argument.c_str()) != 0) throw std::bad_alloc();
    }
    fuse_args arguments_ = FUSE_ARGS_INIT(0, nullptr);
};

}  // namespace

// Blocks until the loop ends. filesystem becomes the callbacks' private_data, so it has to outlive
// the call.
void ServeMount(BusFilesystem &filesystem, const FuseSettings &settings, const std::function<void()> &ready) {
    FuseArguments arguments(settings);
    fuse_operations operations = Operations();
    fuse *mount = fuse_new(arguments.get(), &operations, sizeof operations, &filesystem);
    if (!mount) throw std::runtime_error("the mount options were not accepted");
    if (fuse_mount(mount, settings.mountpoint.c_str()) != 0) {
        fuse_destroy(mount);
        throw std::runtime_error("cannot mount on " + settings.mountpoint);
    }
    {
        // The inner scope restores the signal handlers before the session is destroyed, so no
        // handler reaches a dead session.
        EndSignals signals(fuse_get_session(mount));
        // The mount is in place but not yet served: ready() must not wait for an access to the
        // mountpoint, which is answered only once the loop runs.
        ready();
        fuse_loop_config config{};
        // Idle worker threads beyond this number end. Requests run on several threads at once, so
        // callbacks may enter the filesystem concurrently.
        config.max_idle_threads = 10;
        fuse_loop_mt(mount, &config);
    }
    fuse_unmount(mount);
    fuse_destroy(mount);
}

}  // namespace ravo_mount
