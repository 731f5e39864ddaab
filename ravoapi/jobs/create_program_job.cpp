// RavoCreateProgramJob: opens a program job for the current EPROM device. From
// now on the file structure's writes for it collect in the job area.
#include <cstring>

#include "dispatch/current_device.h"
#include "filestruct/page_bitmap.h"
#include "filestruct/page_cache.h"
#include "jobs/job_checks.h"
#include "jobs/job_pages.h"
#include "ravoapi.h"

namespace ravo {
namespace {

void ClearPageRecords(JobArea &job) {
    for (JobPageRecord &page : job.jobPages) ClearRecord(page);
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoCreateProgramJob(int32_t session, void *state) {
    JobArea *job = nullptr;
    const int32_t ready = CheckJobOperation(session, state, job);
    if (ready != RAVO_OK) return ready;
    if (RavoPortSetup(session) != 1) return RAVO_E_PACKET;
    CurrentDevice device;
    const int32_t loaded = ReadCurrentDevice(session, state, device);
    if (loaded != RAVO_OK) return loaded;

    EndJob(session, state);
    if (!IsEpromMemory(device.family.memoryType)) return RAVO_E_FAMILY;

    CacheReset();
    // Bytes the device's bitmap does not reach stay 0 (free, and never tested).
    std::memset(job->jobBitmap, 0, sizeof job->jobBitmap);
    const int32_t r = ReadBitmap(session, state, job->jobBitmap);
    if (r < 0) return r;
    std::memcpy(job->jobBaseBitmap, job->jobBitmap, sizeof job->jobBaseBitmap);
    ClearPageRecords(*job);
    OpenJob(session, state, device.rom);
    return 1;
}
