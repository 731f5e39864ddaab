// What each pending redirection does to the entries of a directory, so that
// the run can program those that add entries before those that take entries
// away. A directory packet is 7-byte groups (a header, which starts with the
// directory mark, or entries) and the continuation byte; an entry is known by
// its name and extension, so a changed start page, page count or attribute
// changes no entry. Linking a page into the chain adds what it holds,
// unlinking one takes it away. A packet of any other shape adds nothing.
#include <cstring>

#include "dispatch/bit_array.h"
#include "dispatch/job_area.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kKeyBytes = kEntryExtension + 1;
constexpr int kFollowLimit = kDevicePages + 1;

bool DirectoryShaped(int length) { return length >= 1 && (length - 1) % kEntrySize == 0; }

bool SameKey(const uint8_t *a, const uint8_t *b) {
    return std::memcmp(a, b, kEntryExtension) == 0 &&
           ExtensionOf(a[kEntryExtension]) == ExtensionOf(b[kEntryExtension]);
}

// True when packet `in` holds an entry that packet `from` does not.
bool HasEntryMissingFrom(const uint8_t *in, int inLength, const uint8_t *from, int fromLength) {
    for (int i = 0; i + kKeyBytes < inLength; i += kEntrySize) {
        if (HasDirectoryMark(in + i)) continue;
        bool found = false;
        for (int j = 0; j + kKeyBytes < fromLength && !found; j += kEntrySize) found = SameKey(in + i, from + j);
        if (!found) return true;
    }
    return false;
}

// The record whose image is the packet page gives once the job is programmed.
const JobPageRecord &JobPacketOf(const ProgramRun &run, int page) {
    int at = page;
    for (int hop = 0; hop < kFollowLimit; ++hop) {
        const JobPageRecord &record = run.job->jobPages[at];
        if (PendingOf(record) != kRedirectionPending || record.image[0] > run.maxPage) return record;
        at = record.image[0];
    }
    return run.job->jobPages[page];
}

EntryChange Compare(const uint8_t *was, int wasLength, const uint8_t *will, int willLength) {
    if (!DirectoryShaped(wasLength) || !DirectoryShaped(willLength)) return EntryChange::Adds;
    bool adds = HasEntryMissingFrom(will, willLength, was, wasLength);
    bool removes = HasEntryMissingFrom(was, wasLength, will, willLength);
    const uint8_t wasNext = was[wasLength - 1];
    const uint8_t willNext = will[willLength - 1];
    if (wasNext != willNext) {
        adds = adds || willNext != 0;
        removes = removes || wasNext != 0;
    }
    if (adds && removes) return EntryChange::Mixed;
    return removes ? EntryChange::Removes : EntryChange::Adds;
}

}  // namespace

int32_t ClassifyRedirections(ProgramRun &run) {
    for (int page = 0; page <= run.maxPage; ++page) {
        run.entryChange[page] = EntryChange::Adds;
        const JobPageRecord &record = run.job->jobPages[page];
        const uint8_t pending = PendingOf(record);
        const bool redirects = pending == kRedirectionPending ||
                               (pending == kPacketPending && (TestBit(run.used, page) || run.redirection[page] != 0));
        if (!redirects) continue;
        uint8_t was[kMaxPagePacketLength];
        // A page that does not read as a packet holds no entries to lose.
        const int32_t length = DevicePacketRead(run.handle, run.buffer, was, static_cast<uint8_t>(page));
        if (length < 0) continue;
        const JobPageRecord &will = JobPacketOf(run, page);
        const int willLength = will.length <= kJobImageBytes ? will.length : kJobImageBytes;
        run.entryChange[page] = Compare(was, length, will.image, willLength);
    }
    return 1;
}

}  // namespace ravo
