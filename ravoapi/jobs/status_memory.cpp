// What the run learns from EPROM status memory, where a programmed bit reads 0.
// Memory types 2 and 4 keep everything in status page 0: bits 0-3 of byte 0
// the write protection of pages 0 to 3, bits 4-7 their used marks, bytes 1 to
// 4 their redirection bytes. Memory type 3 keeps one bit per page in status
// pages 0 on (write protection), 4 on (redirection protection) and 8 on (used
// marks), and the redirection byte of page p at status address 256 + p. The
// used marks are read from the device rather than taken from the bitmap the
// job began with: a run that resumes a stopped one must see the pages that
// run has already programmed.
#include <cstring>

#include "filestruct/cached_packets.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr uint8_t kWriteProtectStatusPage = 0;
constexpr uint8_t kRedirectProtectStatusPage = 4;
constexpr uint8_t kRedirectionStatusPage = 32;

int32_t ReadStatusPage(ProgramRun &run, uint8_t statusPage, uint8_t out[kStatusPageBytes]) {
    uint8_t data[kMaxPacketLength];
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
    run.writeProtected[0] = static_cast<uint8_t>(~s[0] & 0x0F);
    run.used[0] = static_cast<uint8_t>(~(s[0] >> 4) & 0x0F);
    for (int p = 0; p < 4; ++p) run.redirection[p] = static_cast<uint8_t>(~s[1 + p]);
    return 1;
}

int32_t LoadPagedStatus(ProgramRun &run) {
    const int pages = run.maxPage + 1;
    const int bitmapBytes = (pages + 7) / 8;
    int32_t r = ReadComplemented(run, run.bitmapPage, bitmapBytes, run.used);
    if (r == 1) r = ReadComplemented(run, kWriteProtectStatusPage, bitmapBytes, run.writeProtected);
    if (r == 1) r = ReadComplemented(run, kRedirectProtectStatusPage, bitmapBytes, run.redirectProtected);
    if (r == 1) r = ReadComplemented(run, kRedirectionStatusPage, pages, run.redirection);
    return r;
}

}  // namespace

int32_t LoadStatusMemory(ProgramRun &run) {
    return run.memoryType == 3 ? LoadPagedStatus(run) : LoadSmallStatus(run);
}

}  // namespace ravo
