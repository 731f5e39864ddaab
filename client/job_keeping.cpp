/*
 * Runs program jobs on a session and carries one that was cut short across process runs, by way of
 * a file per device. A failed run that leaves its job open is thrown as a JobCut holding a copy of
 * the session's state buffer. The caller hands that to the keeping step, which encodes the copy
 * with a checked header and writes it under the device's registration number. Resuming goes the
 * other way: the file is read and verified, its bytes are put back into the state buffer, the
 * device is made current and the job runs again. While the file exists, other operations on that
 * device can be refused; a resume that succeeds, or finds the job changed, removes it.
 */
#include "ravo_client/job_keeping.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ravo_client/session.h"
#include "ravoapi.h"

namespace ravo_client {

namespace {

// Header layout: magic in bytes 0 to 7, byte order in 8, state length in 12 to 15, registration
// number in 16 to 23, CRC in 24 to 27; the rest stays zero. The raw state follows from byte 32. A
// change to this layout needs a different magic, or older files would be misread.
constexpr char kMagic[8] = {'R', 'A', 'V', 'O', 'J', 'O', 'B', '1'};
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kOrderByte = 8;
constexpr std::size_t kLengthAt = 12;
constexpr std::size_t kRomAt = 16;
constexpr std::size_t kCrcAt = 24;
constexpr std::size_t kJobRomAt = RAVO_STATE_SIZE;  // the job area starts with its device's number
constexpr std::size_t kFileBytes = kHeaderBytes + RAVO_STATE_SIZE_WITH_JOBS;

// The state is kept as the library's raw memory, so it is only usable on a machine of the same
// byte order. The 16-bit value 1 is stored as 01 00 where the low byte comes first, which gives
// 'L'.
char ByteOrderOfThisMachine() {
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1 ? 'L' : 'B';
}

// The reflected CRC-32, bit by bit. Negating the low bit gives a mask of all ones or all zeros, so
// the polynomial is applied only when the bit shifted out was 1. Empty input gives 0.
uint32_t Crc32(const uint8_t *data, std::size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Low byte first on every machine, unlike the state itself: 0x11223344 is stored as 44 33 22 11.
// The caller makes sure that four bytes exist from at on.
void Store32(std::vector<uint8_t> &bytes, std::size_t at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Load32(const std::vector<uint8_t> &bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

Rom RomAt(const std::vector<uint8_t> &bytes, std::size_t at) {
    Rom rom{};
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = bytes[at + i];
    return rom;
}

std::string HomeDirectory() {
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "";
}

// A relative XDG_STATE_HOME is ignored, so the place of a kept job does not depend on the working
// directory. An empty result means no directory is known, and callers test for it.
std::string KeptJobDirectory() {
    if (const char *state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::string(state) + "/ravo";
    }
    const std::string home = HomeDirectory();
    return home.empty() ? "" : home + "/.local/state/ravo";
}

// Reads errno, so it has to be called before any other call that could change it.
std::string SystemReason(const std::string &what) { return what + ": " + std::strerror(errno); }

// Makes every missing directory of path, owner-only.
void MakeDirectories(const std::string &path) {
    // The search starts at 1 to pass over the leading slash. "/home/a/x" gives "/home", "/home/a"
    // and, when no slash is left, the whole path as the last prefix.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error(SystemReason(prefix));
        if (slash == std::string::npos) return;
    }
}

void WriteAll(int fd, const std::vector<uint8_t> &bytes, const std::string &file) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        // A signal before any byte was written is no failure. A result of 0 is treated as one, so
        // the loop cannot spin without progress.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(SystemReason(file));
        written += static_cast<std::size_t>(n);
    }
}

// The whole file under a temporary name in its directory, then renamed
// over the old one.
void ReplaceFile(const std::string &file, const std::vector<uint8_t> &bytes) {
    // The temporary file lies beside the target because rename replaces a file in one step only
    // within a file system. mkstemp fills in the X's in place, so from here on the string is the
    // real name.
    std::string temporary = file + ".XXXXXX";
    const int fd = mkstemp(temporary.data());  // owner-only
    if (fd < 0) throw std::runtime_error(SystemReason(file));
    try {
        WriteAll(fd, bytes, temporary);
        // The contents must reach the disk before the rename, or a crash could leave the final
        // name on an incomplete file in place of the old job.
        if (fsync(fd) != 0) throw std::runtime_error(SystemReason(temporary));
    } catch (...) {
        close(fd);
        unlink(temporary.c_str());
        throw;
    }
    if (close(fd) != 0 || rename(temporary.c_str(), file.c_str()) != 0) {
        // Taken before unlink, which may overwrite errno.
        const std::string reason = SystemReason(file);
        unlink(temporary.c_str());
        throw std::runtime_error(reason);
    }
}

std::string DirectoryOf(const std::string &file) { return file.substr(0, file.rfind('/')); }

OperationFailed NotAKeptJob(const std::string &file) {
    return OperationFailed::Refusal("reading the kept job " + file, Cause::NotAKeptJob, {{"file", file}});
}

}  // namespace

void RunProgramJob(Session &session, const Rom &rom, const std::string &operation, Programming needs) {
    int32_t result = 0;
    {
        // The inner scope ends the progress step before the result is examined, so a front end has
        // finished drawing it when a failure is reported.
        ProgressStep step(session.progress(), operation);
        result = RavoDoProgramJob(session.handle(), session.state());
    }
    if (result == RAVO_OK) return;
    OperationFailed failure(operation, result, Layer::Job);
    if (result == RAVO_E_CHANGED) {
        // Ends the job that is still open; this failure therefore leaves as a plain
        // OperationFailed and never as a JobCut to be kept.
        session.discardState();
        failure.explain(Cause::JobChanged, {{"reason", failure.causeText()}});
        throw failure;
    }
    if (result == RAVO_E_JOB) {
        // Looks for a more exact cause in what the device and port can do. Without one, the code
        // falls through to the test for an open job.
        if (const std::optional<Cause> cause = ProgrammingRefusal(session, needs)) {
            failure.explain(*cause);
            throw failure;
        }
    }
    // Byte 0 of the state buffer says whether a job is open.
    const auto *state = static_cast<const uint8_t *>(session.state());
    if (state[0] != 0) throw JobCut(failure, KeptJob{rom, std::vector<uint8_t>(state, state + RAVO_STATE_SIZE_WITH_JOBS)});
    throw failure;
}

std::string KeptJobPath(const Rom &rom) {
    const std::string directory = KeptJobDirectory();
    return directory.empty() ? "" : directory + "/" + RomText(rom) + ".job";
}

// job.state must be exactly RAVO_STATE_SIZE_WITH_JOBS long, since the header states that length
// whatever the vector holds. The CRC covers the state only; the number in the header is checked
// against the one inside the job area instead.
std::vector<uint8_t> EncodeKeptJob(const KeptJob &job) {
    std::vector<uint8_t> bytes(kHeaderBytes, 0);
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    bytes[kOrderByte] = static_cast<uint8_t>(ByteOrderOfThisMachine());
    Store32(bytes, kLengthAt, RAVO_STATE_SIZE_WITH_JOBS);
    for (std::size_t i = 0; i < job.rom.size(); ++i) bytes[kRomAt + i] = job.rom[i];
    Store32(bytes, kCrcAt, Crc32(job.state.data(), job.state.size()));
    bytes.insert(bytes.end(), job.state.begin(), job.state.end());
    return bytes;
}

KeptJob DecodeKeptJob(const std::vector<uint8_t> &bytes, const std::string &file, const Rom &rom) {
    // The size is tested first, which keeps every fixed offset read below within the buffer.
    if (bytes.size() != kFileBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        bytes[kOrderByte] != static_cast<uint8_t>(ByteOrderOfThisMachine()) ||
        Load32(bytes, kLengthAt) != RAVO_STATE_SIZE_WITH_JOBS) {
        throw NotAKeptJob(file);
    }
    KeptJob job{RomAt(bytes, kRomAt), std::vector<uint8_t>(bytes.begin() + kHeaderBytes, bytes.end())};
    if (Load32(bytes, kCrcAt) != Crc32(job.state.data(), job.state.size()) || job.state[0] == 0 ||
        RomAt(job.state, kJobRomAt) != job.rom) {
        throw NotAKeptJob(file);
    }
    // The file is intact here but belongs to another device, for example after being renamed, so
    // it gets a cause that names both numbers.
    if (job.rom != rom) {
        throw OperationFailed::Refusal("reading the kept job " + file, Cause::KeptJobOfAnotherDevice,
                                       {{"file", file}, {"other", RomText(job.rom)}, {"rom", RomText(rom)}});
    }
    return job;
}

void WriteKeptJob(const std::string &file, const KeptJob &job) {
    try {
        MakeDirectories(DirectoryOf(file));
        ReplaceFile(file, EncodeKeptJob(job));
    } catch (const std::runtime_error &error) {
        throw OperationFailed::Refusal("keeping the program job in " + file, Cause::OutputFailed,
                                       {{"reason", error.what()}});
    }
}

std::optional<KeptJob> ReadKeptJob(const std::string &file, const Rom &rom) {
    FILE *stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) {
        // Only a missing file means that there is no kept job. Other errors are thrown, so a job
        // that exists but cannot be opened is not taken for none.
        if (errno == ENOENT) return std::nullopt;
        throw OperationFailed::Refusal("reading the kept job " + file, Cause::OutputFailed,
                                       {{"reason", SystemReason(file)}});
    }
    // One byte more than a kept job, to tell a longer file.
    std::vector<uint8_t> bytes(kFileBytes + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), stream);
    std::fclose(stream);
    bytes.resize(got);
    return DecodeKeptJob(bytes, file, rom);
}

void KeepCutJob(JobCut &cut) {
    const std::string rom = RomText(cut.job().rom);
    // Read before explain gives the failure a new cause, so that the message can still tell why
    // the job was cut.
    const std::string reason = cut.causeText();
    const std::string file = KeptJobPath(cut.job().rom);
    try {
        if (file.empty()) throw std::runtime_error("neither XDG_STATE_HOME nor a home directory is known");
        WriteKeptJob(file, cut.job());
    } catch (const std::exception &error) {
        cut.explain(Cause::JobNotKept, {{"reason", reason}, {"error", error.what()}});
        return;
    }
    cut.explain(Cause::JobKept, {{"reason", reason}, {"rom", rom}, {"file", file}});
}

void ResumeKeptJob(Session &session, const Rom &rom) {
    const std::string file = KeptJobPath(rom);
    std::optional<KeptJob> job = file.empty() ? std::nullopt : ReadKeptJob(file, rom);
    if (!job) {
        throw OperationFailed::Refusal("resuming the program job of " + RomText(rom), Cause::NoKeptJob,
                                       {{"rom", RomText(rom)}, {"file", file.empty() ? "~/.local/state/ravo" : file}});
    }
    // Replaces the session's whole state, including any job open in it. The decoder has already
    // fixed the length at RAVO_STATE_SIZE_WITH_JOBS, which the session's buffer must hold.
    std::memcpy(session.state(), job->state.data(), job->state.size());
    // Making the job's device current keeps its job; any other would end it.
    session.makeCurrent(rom);
    try {
        RunProgramJob(session, rom, "programming the rest of the kept job into " + RomText(rom), Programming::Packets);
    } catch (const OperationFailed &failure) {
        // The job is discarded: it can never run.
        if (failure.code() == RAVO_E_CHANGED) std::remove(file.c_str());
        // Rethrows the same object, so a job cut again still arrives as a JobCut that can be kept
        // anew. Until then the file stays with its earlier state.
        throw;
    }
    std::remove(file.c_str());
}

// Goes by the presence of the file alone and does not read it, so a damaged kept job also blocks
// the operation until its file is gone.
void RefuseWhileKept(const Rom &rom, const std::string &operation) {
    const std::string file = KeptJobPath(rom);
    struct stat status {};
    if (file.empty() || stat(file.c_str(), &status) != 0) return;
    throw OperationFailed::Refusal(operation, Cause::JobPending, {{"rom", RomText(rom)}, {"file", file}});
}

}  // namespace ravo_client
