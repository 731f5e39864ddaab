// What the run learns from EPROM status memory (laid out in
// dispatch/eprom_status.h). The used marks are read from the device rather
// than taken from the bitmap the job began with: a run that resumes a
// stopped one must see the pages that one has already programmed.
#include <cstring>

#include "dispatch/eprom_status.h"
#include "dispatch/memory_types.h"
#include "filestruct/cached_packets.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

int32_t ReadStatusPage(ProgramRun &run, uint8_t statusPage, uint8_t out[kStatusPageBytes]) {
    uint8_t data[kMaxPagePacketLength];
    uint8_t page = statusPage;
    const int32_t r = ReadPacketRetrying(run.handle, run.buffer, data, kStatusMemoryPage, page);
    if (r != kStatusPageBytes) return r < 0 ? r : RAVO_E_UNSUPPORTED;
    std::memcpy(out, data, kStatusPageBytes);
    return 1;
}

// Reads status pages from first on, complemented, into count bytes of out.
int32_t ReadComplemented(ProgramRun &run, uint8_t first, int count, uint8_t *out) {
    for (int done = 0, statusPage = first; done < count; ++statusPage) {
        uint8_t bytes[kStatusPageBytes];
        const int32_t r = ReadStatusPage(run, static_cast<uint8_t>(statusPage), bytes);
        if (r != 1) return r;
        for (int k = 0; k < kStatusPageBytes && done < count; ++k, ++done) out[done] = static_cast<uint8_t>(~bytes[k]);
    }
    return 1;
}

int32_t LoadSmallStatus(ProgramRun &run) {
    uint8_t s[kStatusPageBytes];
    const int32_t r = ReadStatusPage(run, 0, s);
    if (r != 1) return r;
    run.writeProtected[0] = SmallStatusWriteProtection(s[0]);
    run.used[0] = SmallStatusUsedMarks(s[0]);
    for (int p = 0; p < kSmallStatusPages; ++p)
        run.redirection[p] = static_cast<uint8_t>(~s[kSmallStatusRedirectionAddress + p]);
    return 1;
}

int32_t LoadPagedStatus(ProgramRun &run) {
    const int pages = run.maxPage + 1;
    const int bitmapBytes = (pages + 7) / 8;
    int32_t r = ReadComplemented(run, kUsedMarkStatusPage, bitmapBytes, run.used);
    if (r == 1) r = ReadComplemented(run, kWriteProtectStatusPage, bitmapBytes, run.writeProtected);
    if (r == 1) r = ReadComplemented(run, kRedirectProtectStatusPage, bitmapBytes, run.redirectProtected);
    if (r == 1) r = ReadComplemented(run, kRedirectionStatusPage, pages, run.redirection);
    return r;
}

}  // namespace

int32_t LoadStatusMemory(ProgramRun &run) {
    return run.memoryType == kEpromPagedStatus ? LoadPagedStatus(run) : LoadSmallStatus(run);
}

}  // namespace ravo
