// RavoTerminateAddFile: ends the growth of an add-file for good. Every page of
// its chain, as the job will leave it (bytes appended in the same job
// included), is to be programmed as a 29-byte packet, the last page's link
// becomes 0, and the directory entry gets the page count. A file whose
// termination a cut run left half done (some pages already packets, the
// entry still open) is terminated again the same way.
#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/names.h"
#include "jobs/add_file.h"
#include "jobs/job_pages.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// After the page: the replacing page, 0 when not redirected.
constexpr int kRedirectionIndex = kPageBytes;

struct ChainPage {
    uint8_t page;
    bool terminated;  // already a packet on the device: a cut run terminated it
    uint8_t bytes[kPageBytes];
};

struct Chain {
    int count = 0;
    ChainPage pages[kDevicePages];
};

// Reads page from the device, then lays what the job holds for it on top.
int32_t ReadAsJobLeavesIt(int32_t handle, void *buffer, const JobArea &job, ChainPage &entry) {
    const uint8_t page = entry.page;
    uint8_t *out = entry.bytes;
    uint8_t raw[kPageReadBufferBytes];
    const int32_t r = DevicePageRead(handle, buffer, page, raw);
    if (r < 0) return PageReadFailure(r);
    if (r < kPageBytes) return RAVO_E_PACKET;
    entry.terminated = TerminatedOnDevice(raw, page) && raw[kRedirectionIndex] == 0 &&
                       raw[kAddFileLinkByte] != kErased && !HoldsAnything(job.jobPages[page]);
    if (entry.terminated) {
        std::memcpy(out, raw, kPageBytes);
        return 1;
    }
    // An open page, or one whose termination a cut run began: its length
    // byte can still become 29, and programming the packet again finishes
    // it (where its check bytes cannot take the code, the run moves it).
    const bool lengthReachable = (raw[0] & kJobImageBytes) == kJobImageBytes;
    const bool checkBytesErased = raw[kAddFileLinkByte + 1] == kErased && raw[kAddFileLinkByte + 2] == kErased;
    if (!lengthReachable || (raw[0] == kErased && !checkBytesErased) || raw[kRedirectionIndex] != 0) {
        return RAVO_E_TERMINATED;
    }
    const JobPageRecord &record = job.jobPages[page];
    if (PendingOf(record) == kBytesPending) std::memcpy(raw + 1, record.image, kJobImageBytes);
    else if (PendingOf(record) != kNothingPending) return RAVO_E_TERMINATED;
    std::memcpy(out, raw, kPageBytes);
    return 1;
}

// Reads and checks the whole chain before anything of the job is changed.
int32_t ReadChain(int32_t handle, void *buffer, const JobArea &job, uint8_t start, uint8_t maxPage, Chain &chain) {
    uint8_t page = start;
    for (;;) {
        if (chain.count > maxPage) return RAVO_E_UNSUPPORTED;
        ChainPage &entry = chain.pages[chain.count];
        entry.page = page;
        const int32_t r = ReadAsJobLeavesIt(handle, buffer, job, entry);
        if (r != 1) return r;
        ++chain.count;
        const uint8_t link = entry.bytes[kAddFileLinkByte];
        // The last page links nowhere, or to 0 once its termination began.
        if (link == kErased || link == kTerminatedLink) return 1;
        page = link;
    }
}

int32_t RecordPageCount(int32_t handle, void *buffer, const FileHandle &loc, int count) {
    uint8_t data[kMaxPagePacketLength];
    uint8_t page = loc.entryPage;
    const int32_t length = ReadPacketRetrying(handle, buffer, data, kDataPacket, page);
    if (length < 0) return length;
    const int countIndex = loc.entryOffset + kEntryPageCount;
    if (countIndex >= length - 1) return RAVO_E_UNSUPPORTED;
    data[countIndex] = static_cast<uint8_t>(count);
    return WritePacketRetrying(handle, buffer, data, page, static_cast<int16_t>(length));
}

// Every page of the chain not yet terminated on the device is to be
// programmed as a packet, the last page's link becomes 0 unless a cut run
// has already terminated it, and the entry gets the page count.
int32_t RecordTermination(int32_t handle, void *buffer, const FileHandle &loc, uint8_t maxPage) {
    JobArea *job = JobAreaOf(handle, buffer);
    Chain chain;
    int32_t r = ReadChain(handle, buffer, *job, loc.startPage, maxPage, chain);
    if (r != 1) return r;
    for (int i = 0; i < chain.count; ++i) {
        if (chain.pages[i].terminated) continue;
        r = JobTerminatePage(handle, buffer, chain.pages[i].page, chain.pages[i].bytes);
        if (r < 0) return r;
    }
    const ChainPage &last = chain.pages[chain.count - 1];
    if (!last.terminated) JobSetByte(handle, buffer, last.page, kAddFileLinkByte, kTerminatedLink, kJobSetValue);
    r = RecordPageCount(handle, buffer, loc, chain.count);
    return r == 1 ? 1 : r;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoTerminateAddFile(int32_t session, void *state, FileEntry *entry) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    if (!IsEpromMemory(props.memoryType)) return RAVO_E_NO_JOB;
    JobArea *job = JobAreaOf(session, state);
    if (job == nullptr) return RAVO_E_JOB;
    if (!ValidEntryName(entry)) return RAVO_E_NAME;
    if (ExtensionOf(entry->extension) != kAddFileExtension) return RAVO_E_NAME;

    if (FileHandle *open = OpenRecordFor(*record, *entry)) Release(*open);
    FileHandle loc{};
    int32_t r = FindInCurrentDirectory(session, state, entry->name, kAddFileExtension, loc);
    if (r < 0) return r;
    if (loc.pageCount != 0) return RAVO_E_TERMINATED;

    // A failure part-way leaves the job as it was: pages to be terminated
    // without the page count in the entry would make a file that reads as
    // neither open nor terminated.
    const JobArea jobBefore = *job;
    r = RecordTermination(session, state, loc, props.maxPage);
    if (r != 1) *job = jobBefore;
    return r;
}
