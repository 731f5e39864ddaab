// RavoCreateProgramJob: opens a program job for the current EPROM device. From
// now on the file structure's writes for it collect in the job area.
#include <cstring>

#include "filestruct/device_identity.h"
#include "filestruct/page_bitmap.h"
#include "filestruct/page_cache.h"
#include "jobs/job_entry.h"
#include "jobs/job_pages.h"
#include "ravoapi.h"

namespace ravo {
namespace {

void ClearPageRecords(JobArea &job) {
    for (JobPageRecord &page : job.jobPages) {
        DropPending(page);
        std::memset(page.image, 0xFF, sizeof page.image);
    }
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoCreateProgramJob(int32_t session, void *state) {
    JobArea *job = nullptr;
    const int32_t entered = EnterJobOperation(session, state, job);
    if (entered != RAVO_OK) return entered;
    if (RavoPortSetup(session) != 1) return RAVO_E_PACKET;
    RavoFamilyProperties props{};
    if (GetFamilySpec(session, state, &props) != 1) return RAVO_E_NOT_SERVED;
    int16_t number[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (RavoRom(session, state, number) != 1) return RAVO_E_NOT_SERVED;

    EndJob(session, state);
    if (!IsEpromMemory(props.memoryType)) return RAVO_E_FAMILY;

    CacheReset();
    // Bytes the device's bitmap does not reach stay 0 (free, and never tested).
    std::memset(job->jobBitmap, 0, sizeof job->jobBitmap);
    const int32_t r = ReadBitmap(session, state, job->jobBitmap);
    if (r < 0) return r;
    std::memcpy(job->jobBaseBitmap, job->jobBitmap, sizeof job->jobBaseBitmap);
    ClearPageRecords(*job);
    uint8_t rom[kRomBytes];
    for (int i = 0; i < kRomBytes; ++i) rom[i] = static_cast<uint8_t>(number[i]);
    OpenJob(session, state, rom);
    return 1;
}
